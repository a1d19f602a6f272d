// The display the drawing benchmarks measure on: a w × h window on SDL's offscreen driver (or the one
// named: x11 under a virtual X screen for windows larger than the offscreen desktop), with the
// engine's pak for its shaders. Needs KV_ENGINE_PAK (bench/CMakeLists.txt defines it).
#pragma once
#include "graphics/Display.h"
#include "misc/PakSet.h"

#include <cstdlib>
#include <vector>

namespace KV {

inline void CreateBenchDisplay(Int w, Int h, const char *driver = "offscreen") {
  setenv("SDL_VIDEODRIVER", driver, 1);
  Paks.add(Str(KV_ENGINE_PAK));
  Display.width = w;
  Display.height = h;
  Display.full = false;
  Display.create();
}

// Pixels of an RGBA picture that are not black: both sides of a benchmark report it, so that a
// reference that draws a different picture shows.
inline Int CoveredPixels(const std::vector<Byte> &rgba) {
  Int n = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) n += rgba[i] || rgba[i + 1] || rgba[i + 2];
  return n;
}

// The mean of the colour channels of an RGBA picture (0..255): lit alike, both sides match.
inline Dbl MeanLevel(const std::vector<Byte> &rgba) {
  Dbl sum = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) sum += Dbl(rgba[i]) + rgba[i + 1] + rgba[i + 2];
  return rgba.size() >= 4 ? sum / Dbl(rgba.size() / 4 * 3) : 0;
}

} // namespace KV
