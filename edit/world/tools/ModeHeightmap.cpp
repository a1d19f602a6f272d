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
