// The height brush: while a button is held over the terrain it changes the heightmaps of the
// areas under the stroke in one of six modes (down/up, level, flatten, average, soften, noise),
// carries waypoints and objects on the ground along, stitches the changed areas' shared borders
// and refreshes their meshes.
//
// Threads: the measuring and painting callbacks run on WorldEditor::forEachAreaParallel's workers,
// one area each, writing only their own area's heightmap and mesh geometry. `lock` guards level,
// levelDist, changedAreas and grounded while they run; it is a leaf. Soften reads the neighbours'
// samples from the copy taken before the walk. Everything else (waypoints, objects, stitching,
// uploads) happens on the Gui thread after the walk.
#pragma once
#include "edit/world/tools/Brush.h"
#include "gui/Tabs.h"

#include <vector>

namespace KV {
namespace Edit {

struct Area;
struct Obj;
struct Waypoint;

enum HeightBrushMode : Int {
  HEIGHT_DOWN_UP = 0,
  HEIGHT_LEVEL = 1,
  HEIGHT_FLATTEN = 2,
  HEIGHT_AVERAGE = 3,
  HEIGHT_SOFTEN = 4,
  HEIGHT_NOISE = 5,
};

struct HeightBrush : Window {
  struct WaypointPoint {
    Waypoint *waypoint;
    Int point;
  };
  // The heights of the areas around the stroke before a Soften walk, by cell.
  struct HeightCopy {
    RectangleI cells = RectangleI(0, 0, -1, -1);
    Int res = 0;
    std::vector<std::vector<Flt>> heights; // empty for a cell without heightmap
    const Flt *at(VecI2 cell) const;
  };

  Image noise[2]; // 0 rough, 1 soft: 256 x 256 I8, 0..1
  Tabs modeTabs;
  ThreadLock lock;
  Memc<Waypoint *> waypoints;
  Memc<WaypointPoint> waypointPoints;
  // The cells of the areas changed since the last finish: cells, not pointers, so that a world
  // closed or an area unloaded between two updates leaves nothing dangling.
  Memc<VecI2> changedAreas;
  Memc<Obj *> grounded; // the objects on the ground of the painted areas, moved after the walk
  Flt level = 0, levelDist = -1;
  Flt lastPaintTime = -1000;
  // The selected tab, kept by its callback for the workers; -1 none.
  Int mode = -1;
  // The buttons and keys of this update, read once (left, right held; left, right pushed; Alt).
  Bool leftOn = false, rightOn = false, leftPushed = false, rightPushed = false, altOn = false;
  HeightCopy softenCopy;

  void create(GuiObj &parent);
  void makeNoise();
  void selectMode(Int index);
  void update(const GuiContext &c) override;
  // The painting step of one update with the mouse and keyboard as they are now.
  void paintStep();
  void finish();
  // The changed areas' samples shared with their neighbours taken from the neighbours.
  void stitch();
};
extern HeightBrush HeightBrushWin;

} // namespace Edit
} // namespace KV
