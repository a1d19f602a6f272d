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

// The device's counters over a run of frames, reported per frame: draws, clears and copies
// ("fills"), operations on another framebuffer than the one before ("switches") and read-backs.
struct FrameCounts {
  ULong draws, fills, switches, readBacks;
  FrameCounts()
      : draws(D3DDevice->draws), fills(D3DDevice->fills), switches(D3DDevice->targetSwitches), readBacks(D3DDevice->readBacks) {}
  template <typename State> void report(State &state) const {
    const Dbl n = state.iterations() ? Dbl(state.iterations()) : 1;
    state.counters["draws"] = Dbl(D3DDevice->draws - draws) / n;
    state.counters["fills"] = Dbl(D3DDevice->fills - fills) / n;
    state.counters["switches"] = Dbl(D3DDevice->targetSwitches - switches) / n;
    state.counters["readBacks"] = Dbl(D3DDevice->readBacks - readBacks) / n;
  }
};

} // namespace KV
