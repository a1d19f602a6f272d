// Waypoints: named polylines of a world ("WPNT" files under the world's "Waypoint/" folder) with
// the running path length at each point, and the store that shares them.
//
// A waypoint is written while it loads or is edited (one thread); once loaded it is only read.
#pragma once
#include "math/Vec.h"
#include "misc/Mems.h"
#include "misc/ResourceStore.h"

namespace KV {

class File;

enum WaypointLoopMode : Byte {
  WAYPOINT_SINGLE = 0,
  WAYPOINT_LOOP = 1,
  WAYPOINT_PING_PONG = 2,
};

struct WaypointPoint {
  Vec pos;
  Flt distance; // path length from the first point
};
static_assert(sizeof(WaypointPoint) == 16, "a point is stored as four floats");

namespace Game {

struct Waypoint {
  Byte loopMode = WAYPOINT_SINGLE;
  Mems<WaypointPoint> points;

  Waypoint &del();
  // The running lengths from the positions; loading keeps the stored ones.
  void updateDistances();

  Bool saveData(File &f) const;
  Bool loadData(File &f); // a failure leaves the waypoint empty
  Bool save(const Str &name) const; // replaces the file atomically
  Bool load(const Str &name);
};

} // namespace Game

// Elements are the store's header and one waypoint; mode 0.
extern ResourceStoreOf<Game::Waypoint> WaypointStore;

} // namespace KV
