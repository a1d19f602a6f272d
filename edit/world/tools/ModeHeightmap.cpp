// The terrain mode: the brush windows built, shown and hidden.
#include "edit/world/tools/ModeHeightmap.h"
#include "edit/EditorFrame.h"
#include "edit/world/tools/ColorBrush.h"
#include "edit/world/tools/HeightBrush.h"
#include "edit/world/tools/MaterialBrush.h"
#include "edit/world/tools/ObjBrush.h"
#include "edit/world/tools/HeightmapResize.h"
#include "edit/world/tools/TerrainImport.h"
#include "gui/Desktop.h"
#include "gui/Gui.h"
#include "edit/world/WorldEditor.h"
#include "misc/System.h"
#include "misc/Text.h"

namespace KV {
namespace Edit {

// Builds the terrain windows, shows and hides them with the mode, keeps a single terrain tool
// picked and routes dropped files to the window under the mouse. create puts TerrainDrop in front
// of the drop hook the world editor already had, and TerrainDrop hands on what it does not take
// itself. SelectTerrainTool works apart from that: it switches off the tools other than the one it
// is given.
EditModeHeightmap ModeHeightmap;

// 0 is the height brush, 1 the colour brush, 2 a material slot, and 3, 4 and 5 the "Scale", "Max
// 1" and "Max 2" buttons. A number outside these, such as -1, switches them all off. The picked
// tool itself is not switched on here.
void SelectTerrainTool(Int tool) {
  if (tool != 0 && HeightBrushWin.mode >= 0) HeightBrushWin.selectMode(-1);
  if (tool != 1 && ColorBrushWin.selected >= 0) ColorBrushWin.select(-1);
  MaterialBrush &m = MaterialBrushWin;
  if (tool != 2 && m.selected >= 0) m.selectSlot(-1);
  Button *buttons[3] = {&m.scaleButton, &m.max1Button, &m.max2Button};
  for (Int i = 0; i < 3; i++)
    if (tool != 3 + i && buttons[i]->on) buttons[i]->setState(false, true);
  // Copied after the loop, so the workers' flags match the buttons' final states.
  m.limitMax1 = m.max1Button.on;
  m.limitMax2 = m.max2Button.on;
}

namespace {

Bool (*OtherDrops)(const Str &path) = nullptr; // the drop hook installed before the terrain tools'

// Climbs from the object under the mouse through its parents, so a button or image inside a window
// counts as that window. With nothing under the mouse the answer is false.
Bool Over(const GuiObj &o) {
  for (const GuiObj *g = Gui.mouseOver; g; g = g->parent)
    if (g == &o) return true;
  return false;
}

// A file dropped on the stamp window becomes the stamp; a material on a slot fills the slot.
Bool TerrainDrop(const Str &path) {
  // Comes first and looks at no extension: over the stamp window even a material file is taken as
  // a stamp.
  if (!BrushClassWin.window.hidden && Over(BrushClassWin.window)) {
    BrushClassWin.setStamp(path);
    return true;
  }
  if (!MaterialBrushWin.hidden && EqualPath(PathExtension(path), u"mtrl"))
    for (Int i = 0; i < MaterialBrush::SLOTS; i++)
      if (Over(MaterialBrushWin.slotImages[i])) {
        MaterialRef m;
        m.get(path);
        MaterialBrushWin.setMaterial(i, m);
        return true;
      }
  if (!ObjBrushWin.hidden && EqualPath(PathExtension(path), u"obj") && Over(ObjBrushWin)) {
    ObjBrushWin.addObject(path);
    return true;
  }
  if (!MaterialImportWin.hidden && EqualPath(PathExtension(path), u"mtrl"))
    for (Int i = 0; i < 4; i++)
      if (Over(MaterialImportWin.slotImages[i])) {
        MaterialRef m;
        m.get(path);
        MaterialImportWin.setMaterial(i, m);
        return true;
      }
  // Any other file but the editor's own kinds over an import window is its image.
  TerrainImportWindow *imports[3] = {&HeightmapImportWin, &ColormapImportWin, &MaterialImportWin};
  // A material dropped beside the slots is therefore not tried as an image but goes on to the
  // earlier hook.
  const Bool own = EqualPath(PathExtension(path), u"mtrl") || EqualPath(PathExtension(path), u"obj");
  for (Int i = 0; i < 3 && !own; i++)
    if (!imports[i]->hidden && Over(*imports[i])) {
      if (i == 0) HeightmapImportWin.setImage(path);
      else if (i == 1) ColormapImportWin.setImage(path);
      else MaterialImportWin.setImage(path);
      return true;
    }
  // An object list is taken wherever the mouse is. The result is that of load, so a file that
  // cannot be opened counts as not taken.
  if (EqualPath(PathExtension(path), u"txt") && EqualPath(PathWithoutExt(PathFileName(path)), u"obj_list")) return ObjBrushWin.load(path);
  return OtherDrops ? OtherDrops(path) : false;
}

} // namespace

void EditModeHeightmap::create() {
  WorldEditor &we = WorldEditorObj;
  // Without this check a second create would store TerrainDrop as its own successor, and a drop
  // nobody takes would recurse without end.
  if (we.dropHook != TerrainDrop) {
    OtherDrops = we.dropHook;
    we.dropHook = TerrainDrop;
  }
  // The hook is already in place at this point; without a desktop just the windows are left out.
  if (!Gui.activeDesktop) return;
  Desktop &desk = *Gui.activeDesktop;
  BrushClassWin.create(desk);
  HeightBrushWin.create(desk);
  MaterialBrushWin.create(desk);
  ColorBrushWin.create(desk);
  HeightmapImportWin.create(desk);
  ColormapImportWin.create(desk);
  MaterialImportWin.create(desk);
  HeightmapResizeWin.create(desk);
  // The object mode's window lives here too until the object mode builds its own windows.
  ObjBrushWin.create(desk);
}

// Entering shows the four brush windows, while leaving also closes the import and resize windows,
// which may have been opened meanwhile. The object brush is left alone.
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
    HeightmapImportWin.hide();
    ColormapImportWin.hide();
    MaterialImportWin.hide();
    HeightmapResizeWin.hide();
  }
}

} // namespace Edit
} // namespace KV
