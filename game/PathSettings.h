// The walking agent and voxel grid of a world's navigation tiles: seven numbers with clamping
// setters and their record (version 0, then the seven Flt in field order).
// Plain values: whoever holds a PathSettings guards it (the world editor keeps its own copy).
#pragma once
#include "misc/Types.h"

namespace KV {

class File;

struct PathSettings {
  Flt areaSize;         // width of an area, and so of its tile, in world units
  Flt controllerRadius; // never negative
  Flt controllerHeight; // never negative
  Flt maxClimbHeight;   // never negative
  Flt maxSlopeAngle;    // radians, 0..pi/2
  Flt cellSize;         // above 0.001
  Flt cellHeight;       // above 0.001

  PathSettings() { reset(); }
  PathSettings &reset();

  PathSettings &setAreaSize(Flt v);
  PathSettings &setControllerRadius(Flt v);
  PathSettings &setControllerHeight(Flt v);
  PathSettings &setMaxClimbHeight(Flt v);
  PathSettings &setMaxSlopeAngle(Flt v);
  PathSettings &setCellSize(Flt v);
  PathSettings &setCellHeight(Flt v);

  void save(File &f) const;
  // Another version or a record cut short: the defaults, false.
  Bool load(File &f);
};

} // namespace KV
