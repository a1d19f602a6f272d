// The heightmap resize window and the rewrite of every area at the new resolution.
#include "edit/world/tools/HeightmapResize.h"
#include "edit/world/WorldEditor.h"
#include "misc/NumberText.h"
#include "misc/Text.h"

namespace KV {
namespace Edit {

HeightmapResize HeightmapResizeWin;

namespace {
CChar8 *const SIZES[3] = {"32", "64", "128"};
}

void HeightmapResize::create(GuiObj &parent) {
  ClosableWindow::create(Rectangle(-0.35f, -0.2f, 0.35f, 0.2f), u"Resize Heightmap");
  closeButton().show();
  hide();
  parent.add(*this);
  fromLabel.create(Vec2(0.05f, -0.07f), u"From:");
  fromValue.create(Vec2(0.2f, -0.07f), Str());
  toLabel.create(Vec2(0.05f, -0.14f), u"To:");
  toCombo.create(Rectangle(0.2f, -0.17f, 0.5f, -0.11f)).setData(SIZES, 3);
  toCombo.select(0, true);
  const Flt cx = clientRect.width() / 2, bottom = -clientRect.height() + 0.05f;
  resize.create(Rectangle(cx - 0.175f, bottom, cx + 0.175f, bottom + 0.07f), u"Resize").setCallback([](Ptr) { ResizeHeightmaps(); }, nullptr);
  GuiObj *controls[5] = {&fromLabel, &fromValue, &toLabel, &toCombo, &resize};
  for (GuiObj *o : controls) add(*o);
}

void HeightmapResize::show() {
  if (hidden) fromValue.setText(IntToText(WorldEditorObj.settings.world.heightmapRes - 1));
  ClosableWindow::show();
}

void ResizeHeightmaps() {
  HeightmapResize &w = HeightmapResizeWin;
  w.Window::hide();
  WorldSettings pick;
  pick.setHeightmapRes(ParseInt(w.toCombo.face.text.text()));
  ResizeWorldHeightmaps(pick.heightmapRes);
}

Bool ResizeWorldHeightmaps(Int res) {
  WorldEditor &we = WorldEditorObj;
  if (res == we.settings.world.heightmapRes) return false;
  we.clearSnapshots();
  we.saveAndUnloadAll();
  Memc<VecI2> cells;
  we.listAreaFiles(cells);
  for (Int i = cells.count - 1; i >= 0; i--) {
    Area *a = we.getArea(cells[i]);
    if (!a) continue;
    // Loading keeps the old resolution (the settings'); the area is brought to the new one here
    // and written whole, so the settings can follow after the last.
    if (a->loadData()) {
      if (a->heightmap) a->heightmap->setResolution(res);
      a->setChanged(false);
    }
    a->unloadData();
  }
  we.settings.world.setHeightmapRes(res);
  we.worldChanged = true;
  we.saveSettings();
  return true;
}

} // namespace Edit
} // namespace KV
