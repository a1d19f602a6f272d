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
// ("fills"), operations on another framebuffer than the one before ("switches"), read-backs;
// with state, the register-file uploads ("uniforms", and the vec4 registers they sent), program
// and texture binds and sampler parameters sent.
struct FrameCounts {
  ULong draws, fills, switches, readBacks, uniforms, registers, programs, textures, samplers;
  FrameCounts()
      : draws(D3DDevice->draws), fills(D3DDevice->fills), switches(D3DDevice->targetSwitches), readBacks(D3DDevice->readBacks),
        uniforms(D3DDevice->uniformUploads), registers(D3DDevice->uniformRegisters), programs(D3DDevice->programBinds),
        textures(D3DDevice->textureBinds), samplers(D3DDevice->samplerSends) {}
  template <typename State> void report(State &state, Bool withState = false) const {
    const Dbl n = state.iterations() ? Dbl(state.iterations()) : 1;
    state.counters["draws"] = Dbl(D3DDevice->draws - draws) / n;
    state.counters["fills"] = Dbl(D3DDevice->fills - fills) / n;
    state.counters["switches"] = Dbl(D3DDevice->targetSwitches - switches) / n;
    state.counters["readBacks"] = Dbl(D3DDevice->readBacks - readBacks) / n;
    if (!withState) return;
    state.counters["uniforms"] = Dbl(D3DDevice->uniformUploads - uniforms) / n;
    state.counters["registers"] = Dbl(D3DDevice->uniformRegisters - registers) / n;
    state.counters["programs"] = Dbl(D3DDevice->programBinds - programs) / n;
    state.counters["textures"] = Dbl(D3DDevice->textureBinds - textures) / n;
    state.counters["samplers"] = Dbl(D3DDevice->samplerSends - samplers) / n;
  }
};

// The same state counts of a raw-GL loop, kept by the loop itself, reported per frame.
struct RawStateCounts {
  ULong uniforms = 0, registers = 0, programs = 0, textures = 0, samplers = 0;
  template <typename State> void report(State &state) const {
    const Dbl n = state.iterations() ? Dbl(state.iterations()) : 1;
    state.counters["uniforms"] = Dbl(uniforms) / n;
    state.counters["registers"] = Dbl(registers) / n;
    state.counters["programs"] = Dbl(programs) / n;
    state.counters["textures"] = Dbl(textures) / n;
    state.counters["samplers"] = Dbl(samplers) / n;
  }
};

} // namespace KV
