// The three numbers that fix a world's grid: area size, heightmap resolution and 2D path
// resolution, with clamping setters and the world's "Settings" file (version 0, then Flt, Int, Int).
// Plain values: whoever holds a WorldSettings guards it (the world keeps its own while loaded).
#pragma once
#include "math/Vec.h"
#include "misc/Str.h"

namespace KV {

class File;

struct WorldSettings {
  Flt areaSize;     // above 3.5e-5
  Int heightmapRes; // a power of two plus 1, 2..129
  Int pathRes;      // 1..128

  WorldSettings() { reset(); }
  WorldSettings &reset();

  WorldSettings &setAreaSize(Flt v);
  WorldSettings &setHeightmapRes(Int n);
  WorldSettings &setPathRes(Int n);

  Bool operator==(const WorldSettings &o) const;
  Bool operator!=(const WorldSettings &o) const { return !(*this == o); }

  // The area cell of a world position (floor of x and z over the area size); NaN gives 0 and
  // coordinates beyond the Int range saturate.
  VecI2 cell(Flt x, Flt z) const;

  void save(File &f) const;
  // Version 0 with values the setters could have made: true. Another version, a cut record, a
  // non-finite or out-of-range value: the defaults, false.
  Bool load(File &f);
  Bool saveFile(const Str &path) const; // replaces the file atomically; false when it can't
  Bool loadFile(const Str &path);       // paks first, then disk; no cipher

  Str asText() const;
};

// Creates world + "/Game/Area" (with its parents), then writes world + "/Game/Settings".
Bool SaveWorldSettings(const Str &world, const WorldSettings &settings);

} // namespace KV
