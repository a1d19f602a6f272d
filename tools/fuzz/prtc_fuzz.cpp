// The particle file: a load succeeds or leaves an empty system, a loaded system keeps its counts
// and colour indexes within bounds, survives an update and its light centre, and its saved form
// loads back to the same bytes. Image names find nothing (the image store only finds).
// Seeds: systems as Particles::save writes them, with and without particles, an inactive one, and
// version 0's layout.
#include "tools/fuzz/Fuzz.h"
#include "math/Random.h"
#include "mesh/Particles.h"

using namespace KVFuzz;

namespace {

Bytes Saved(const Particles &p, Bool withParticles) {
  File f;
  f.writeMemory();
  p.save(f, withParticles, nullptr);
  return FileBytes(f);
}

void Setup() {
  static Bool done = false;
  if (done) return;
  done = true;
  ImageStore.mode = RESOURCE_FIND;
  RandomGen.seed(1, 2, 3);
}

} // namespace

void WriteSeeds(const std::string &folder) {
  Setup();
  Particles p;
  SaveSeed(folder, "inactive", Saved(p, true));
  p.setSourceShape(Shape(Ball(1, Vec(0, 1, 0))));
  p.emit = true;
  p.life = 2;
  p.radius = 0.5f;
  p.radiusGrowth = 1;
  p.follow = 0.5f;
  p.matrix.identity();
  p.particles.setNum(3);
  const ParticleColorRange ranges[2] = {{Color(255, 0, 0, 255), Color(0, 0, 255, 0)}, {Color(1, 2, 3, 4), Color(5, 6, 7, 8)}};
  p.setColors(ranges, 2);
  p.resetAll();
  SaveSeed(folder, "particles", Saved(p, true));
  SaveSeed(folder, "definition", Saved(p, false));
  // Version 0: no hasData byte and the 158-byte block (kind 1, no counts), no particles, an empty
  // name and an empty shape.
  Bytes v0 = {'P', 'R', 'T', 'C', 0};
  v0.resize(v0.size() + 158, 0);
  v0[5 + 5] = 1;
  v0.insert(v0.end(), {0, 0, 0, 0, 0, 0, 0});
  SaveSeed(folder, "v0", v0);
}

FUZZ_TARGET(data, size) {
  Setup();
  File f(data, Long(size));
  Particles p;
  if (!p.loadFile(f, nullptr)) {
    if (p.particles.count || p.colors.count || p.sourceKind != PARTICLE_SOURCE_NONE || p.image)
      Finding("a failed load left a system behind");
    return 0;
  }
  if (p.particles.count > PARTICLES_MAX || p.colors.count > PARTICLE_COLORS_MAX) Finding("counts past the limits");
  for (Int i = 0; i < p.particles.count; i++)
    if (p.particles[i].colorIndex && p.particles[i].colorIndex >= p.colors.count) Finding("a colour index past the ranges");
  // A short file may name up to a million fresh particles: their 44 bytes each are saved only for
  // small lists, so that an input stays within the time limit.
  const Bool withParticles = p.particles.count <= 4096;
  Bytes saved = Saved(p, withParticles);
  File back(saved.data(), Long(saved.size()));
  Particles again;
  if (!again.loadFile(back, nullptr)) Finding("a saved system does not load");
  if (Saved(again, withParticles) != saved) Finding("a loaded system does not load back the same");
  if (withParticles) {
    p.update(0.02f);
    Vec centre;
    p.lightCenter(&centre);
  }
  return 0;
}
