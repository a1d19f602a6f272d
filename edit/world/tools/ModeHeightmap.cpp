// The terrain mode: the brush windows built, shown and hidden.
#include "edit/world/tools/ModeHeightmap.h"
#include "edit/EditorFrame.h"
#include "edit/world/tools/ColorBrush.h"
#include "edit/world/tools/HeightBrush.h"
#include "edit/world/tools/MaterialBrush.h"
#include "edit/world/tools/ObjBrush.h"
#include "gui/Desktop.h"
#include "gui/Gui.h"

namespace KV {
namespace Edit {

EditModeHeightmap ModeHeightmap;

void SelectTerrainTool(Int tool) {
  if (tool != 0 && HeightBrushWin.mode >= 0) HeightBrushWin.selectMode(-1);
  if (tool != 1 && ColorBrushWin.selected >= 0) ColorBrushWin.select(-1);
  MaterialBrush &m = MaterialBrushWin;
  if (tool != 2 && m.selected >= 0) m.selectSlot(-1);
  Button *buttons[3] = {&m.scaleButton, &m.max1Button, &m.max2Button};
  for (Int i = 0; i < 3; i++)
    if (tool != 3 + i && buttons[i]->on) buttons[i]->setState(false, true);
  m.limitMax1 = m.max1Button.on;
  m.limitMax2 = m.max2Button.on;
}

void EditModeHeightmap::create() {
  if (!Gui.activeDesktop) return;
  Desktop &desk = *Gui.activeDesktop;
  BrushClassWin.create(desk);
  HeightBrushWin.create(desk);
  MaterialBrushWin.create(desk);
  ColorBrushWin.create(desk);
  // The object mode's window lives here too until the object mode builds its own windows.
  ObjBrushWin.create(desk);
}

void EditModeHeightmap::setActive(Bool on) {
  if (MainMenu.exists(u"Heightmap")) MainMenu.setEntryVisible(u"Heightmap", on);
  if (on) {
    BrushClassWin.show();
    HeightBrushWin.show();
    MaterialBrushWin.show();
    ColorBrushWin.show();
  } else {
    BrushClassWin.hide();
    HeightBrushWin.hide();
    MaterialBrushWin.hide();
    ColorBrushWin.hide();
  }
}

} // namespace Edit
} // namespace KV
