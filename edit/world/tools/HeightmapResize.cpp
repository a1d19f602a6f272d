// The heightmap and path resize windows and the rewrite of every area at the new resolution.
#include "edit/world/tools/HeightmapResize.h"
#include "edit/world/WorldEditor.h"
#include "game/AreaPath.h"
#include "misc/NumberText.h"
#include "misc/Text.h"

namespace KV {
namespace Edit {

HeightmapResize HeightmapResizeWin;
PathResize PathResizeWin;

namespace {
CChar8 *const SIZES[3] = {"32", "64", "128"};
CChar8 *const PATH_SIZES[3] = {"16", "32", "64"};

// Every area file loaded, brought to res (heightmap or path map), saved whole and freed; the
// settings take res after the last one.
Bool ResizeWorld(Bool paths, Int res) {
  WorldEditor &we = WorldEditorObj;
  WorldSettings &ws = we.settings.world;
  if (res == (paths ? ws.pathRes : ws.heightmapRes)) return false;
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
      if (!paths && a->heightmap) a->heightmap->setResolution(res);
      if (paths && a->data && a->data->pathMap) a->data->pathMap->resize(res);
      a->setChanged(false);
    }
    a->unloadData();
  }
  if (paths) ws.setPathRes(res);
  else ws.setHeightmapRes(res);
  we.worldChanged = true;
  we.saveSettings();
  return true;
}
} // namespace

void HeightmapResize::create(GuiObj &parent) {
  ClosableWindow::create(Rectangle(-0.35f, -0.2f, 0.35f, 0.2f), paths ? u"Resize Paths" : u"Resize Heightmap");
  closeButton().show();
  hide();
  parent.add(*this);
  fromLabel.create(Vec2(0.05f, -0.07f), u"From:");
  fromValue.create(Vec2(0.2f, -0.07f), Str());
  toLabel.create(Vec2(0.05f, -0.14f), u"To:");
  toCombo.create(Rectangle(0.2f, -0.17f, 0.5f, -0.11f)).setData(paths ? PATH_SIZES : SIZES, 3);
  toCombo.select(0, true);
  const Flt cx = clientRect.width() / 2, bottom = -clientRect.height() + 0.05f;
  resize.create(Rectangle(cx - 0.175f, bottom, cx + 0.175f, bottom + 0.07f), u"Resize");
  resize.setCallback([](Ptr u) { static_cast<HeightmapResize *>(u)->paths ? ResizePaths() : ResizeHeightmaps(); }, this);
  GuiObj *controls[5] = {&fromLabel, &fromValue, &toLabel, &toCombo, &resize};
  for (GuiObj *o : controls) add(*o);
}

void HeightmapResize::show() {
  const WorldSettings &ws = WorldEditorObj.settings.world;
  if (hidden) fromValue.setText(IntToText(paths ? ws.pathRes : ws.heightmapRes - 1));
  ClosableWindow::show();
}

void ResizeHeightmaps() {
  HeightmapResize &w = HeightmapResizeWin;
  w.Window::hide();
  WorldSettings pick;
  pick.setHeightmapRes(ParseInt(w.toCombo.face.text.text()));
  ResizeWorldHeightmaps(pick.heightmapRes);
}

void ResizePaths() {
  PathResize &w = PathResizeWin;
  w.Window::hide();
  WorldSettings pick;
  pick.setPathRes(ParseInt(w.toCombo.face.text.text()));
  ResizeWorldPaths(pick.pathRes);
}

Bool ResizeWorldHeightmaps(Int res) { return ResizeWorld(false, res); }
Bool ResizeWorldPaths(Int res) { return ResizeWorld(true, res); }

} // namespace Edit
} // namespace KV
