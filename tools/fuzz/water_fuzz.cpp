// Water material records and water bodies: a load succeeds or reports false (a refused material
// keeps its values); what loads saves and loads back to the same bytes. The first byte picks the
// form. Image, material, skeleton and water material names find nothing (the stores only find).
// Seeds: a default material, a body of one quad.
#include "tools/fuzz/Fuzz.h"
#include "graphics/Display.h"
#include "mesh/Material.h"
#include "mesh/Skeleton.h"
#include "mesh/Water.h"

#include <cstring>

using namespace KVFuzz;

namespace {

template <typename T> Bytes Saved(const T &x) {
  File f;
  f.writeMemory();
  x.save(f);
  return FileBytes(f);
}

// A body's geometry may be a whole mesh file: its parts choose no techniques here.
ShaderTech *NoTech(Int, const MaterialSet *, UInt, Int, Bool) { return nullptr; }
ForwardTechSet *NoForward(const MaterialSet *, UInt, Int, Bool) { return nullptr; }
BlendLightTechSet *NoBlendLight(const MaterialSet *, UInt) { return nullptr; }

void Setup() {
  static Bool done = false;
  if (done) return;
  done = true;
  Display.setTechHook(NoTech);
  Display.setTechHook2(NoForward);
  Display.setTechHook3(NoBlendLight);
  ImageStore.mode = RESOURCE_FIND;
  WaterMaterialStore.mode = RESOURCE_FIND;
  MaterialStore.mode = RESOURCE_FIND; // a body's geometry may be a whole mesh file with materials
  SkeletonStore.mode = RESOURCE_FIND;  // and a skeleton
}

} // namespace

void WriteSeeds(const std::string &folder) {
  Setup();
  WaterMaterial m;
  Bytes a = {0};
  Bytes ms = Saved(m);
  a.insert(a.end(), ms.begin(), ms.end());
  SaveSeed(folder, "material", a);
  MeshGeometry g;
  g.create(4, 0, 0, 1, VTX_POS | VTX_TEX0);
  const Vec p[4] = {Vec(0, 0, 0), Vec(0, 0, 1), Vec(1, 0, 1), Vec(1, 0, 0)};
  for (Int i = 0; i < 4; i++) g.vtx.pos[i] = p[i], g.vtx.tex0[i] = Vec2(p[i].x, p[i].z);
  g.quad.ind[0] = VecI4(0, 1, 2, 3);
  WaterBody b;
  b.create(g, true, 1, nullptr);
  Bytes body = {1};
  Bytes bs = Saved(b);
  body.insert(body.end(), bs.begin(), bs.end());
  SaveSeed(folder, "body", body);
}

FUZZ_TARGET(data, size) {
  Setup();
  if (size < 1) return 0;
  File f(data + 1, Long(size - 1));
  if (data[0] & 1) {
    WaterBody b;
    if (!b.load(f)) return 0;
    Bytes saved = Saved(b);
    File back(saved.data(), Long(saved.size()));
    WaterBody again;
    if (!again.load(back)) Finding("a saved body does not load");
    if (Saved(again) != saved) Finding("a loaded body does not load back the same");
    return 0;
  }
  WaterMaterial m;
  m.density = 0.7f;
  if (!m.load(f)) {
    if (m.density != 0.7f) Finding("a refused material changed");
    return 0;
  }
  Bytes saved = Saved(m);
  File back(saved.data(), Long(saved.size()));
  WaterMaterial again;
  if (!again.load(back)) Finding("a saved material does not load");
  if (Saved(again) != saved) Finding("a loaded material does not load back the same");
  return 0;
}
