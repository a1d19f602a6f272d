// The display the drawing benchmarks measure on: a w × h window on SDL's offscreen driver, with the
// engine's pak for its shaders. Needs KV_ENGINE_PAK (bench/CMakeLists.txt defines it).
#pragma once
#include "graphics/Display.h"
#include "misc/PakSet.h"

#include <cstdlib>

namespace KV {

inline void CreateBenchDisplay(Int w, Int h) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  Paks.add(Str(KV_ENGINE_PAK));
  Display.width = w;
  Display.height = h;
  Display.full = false;
  Display.create();
}

} // namespace KV
