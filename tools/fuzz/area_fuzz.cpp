// Area files: whatever loads saves a file that loads back to the same file. Resources are never
// loaded (the stores find nothing), so names are dropped on the first load. Seeds: data with every
// chunk the writer knows (a terrain mesh, a decal, an overlay without parts, a water body, objects with parameters), and
// the empty data.
#include "tools/fuzz/Fuzz.h"
#include "game/Area.h"
#include "graphics/Display.h"
#include "mesh/Material.h"
#include "mesh/MeshBundle.h"
#include "mesh/Skeleton.h"
#include "mesh/Water.h"
#include "physics/PhysBody.h"

using namespace KVFuzz;

// Techniques are chosen by no shader here: every mesh part gets none.
static ShaderTech *NoTech(Int, const MaterialSet *, UInt, Int, Bool) { return nullptr; }
static ForwardTechSet *NoForward(const MaterialSet *, UInt, Int, Bool) { return nullptr; }
static BlendLightTechSet *NoBlendLight(const MaterialSet *, UInt) { return nullptr; }

static Bytes Saved(const Game::Area::Data &d) {
  File f;
  f.writeMemory();
  d.save(f);
  f.pos(0);
  return FileBytes(f);
}

void WriteSeeds(const std::string &folder) {
  Game::Area area(VecI2(0, 0));
  Game::Area::Data empty(&area);
  SaveSeed(folder, "empty", Saved(empty));
  Game::Area::Data d(&area);
  d.heightImage.createSoft(3, 3, 1, F32);
  d.materialImage.createSoft(3, 3, 1, I8);
  d.phys.parts(0).create(Box(Vec(0, 0, 0), Vec(1, 1, 1)), 1);
  EmbedInstance &e = d.embedded.New();
  e.flags = 3;
  GrassEntry &g = d.grass.New();
  g.instances.New();
  d.meshes.meshes.setNum(1);
  d.meshes.meshes[0].createParts(1).parts[0].geometry.createBox(Box(Vec(0, 0, 0), Vec(4, 1, 4)));
  d.meshes.meshes[0].computeBox();
  d.meshes.computeBox(false);
  Decal &decal = d.decals.New();
  decal.flags = 1;
  decal.matrix = Matrix(Vec(2, 0, 0), Vec(0, 1, 0), Vec(0, 0, 2), Vec(1, 0, 1));
  d.overlays.New();
  MeshGeometry w;
  w.create(3, 0, 1, 0, VTX_TEX0);
  w.vtx.pos[1] = Vec(1, 0, 0);
  w.vtx.pos[2] = Vec(0, 0, 1);
  w.tri.ind[0] = VecI(0, 1, 2);
  d.water.New().create(w, false, 1, nullptr);
  AreaObject &o = d.objects.New();
  o.params.setType(true, u"OBJ_STATIC");
  o.params.params.New().name = u"speed";
  d.constObjects.add(o);
  d.pathGrid = NewAreaPath();
  d.pathGrid->create(4);
  SaveSeed(folder, "full", Saved(d));
}

FUZZ_TARGET(data, size) {
  Display.setTechHook(NoTech);
  Display.setTechHook2(NoForward);
  Display.setTechHook3(NoBlendLight);
  MaterialStore.mode = RESOURCE_FIND;
  PhysBodyStore.mode = RESOURCE_FIND;
  MeshStore.mode = RESOURCE_FIND;
  SkeletonStore.mode = RESOURCE_FIND;
  WaterMaterialStore.mode = RESOURCE_FIND;
  EnumStore.mode = RESOURCE_FIND;
  ObjectParamsStore.mode = RESOURCE_FIND;
  Game::Area area(VecI2(0, 0));
  Game::Area::Data d(&area);
  File f(data, Long(size));
  d.load(f);
  const Bytes first = Saved(d);
  Game::Area::Data e(&area);
  File g(first.data(), Long(first.size()));
  e.load(g);
  if (Saved(e) != first) Finding("a saved area file does not load back the same");
  return 0;
}
