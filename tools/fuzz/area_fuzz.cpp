// Area files: whatever loads saves a file that loads back to the same file. Resources are never
// loaded (the stores find nothing), so names stay names. Seeds: data with every chunk the writer
// knows, and the empty data.
#include "tools/fuzz/Fuzz.h"
#include "game/Area.h"
#include "mesh/Material.h"
#include "mesh/Skeleton.h"
#include "physics/PhysBody.h"

using namespace KVFuzz;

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
  e.mesh = "m";
  GrassEntry &g = d.grass.New();
  g.mesh = "g";
  g.instances.New();
  for (AreaRawChunk *raw : {&d.meshChunk, &d.decals, &d.overlays, &d.water}) raw->data.add(1);
  AreaObject &o = d.objects.New();
  o.params.setType(true, u"OBJ_STATIC");
  o.params.params.New().name = u"speed";
  d.constObjects.add(o);
  d.pathGrid = NewAreaPath();
  d.pathGrid->create(4);
  SaveSeed(folder, "full", Saved(d));
}

FUZZ_TARGET(data, size) {
  for (ResourceStore *s : std::initializer_list<ResourceStore *>{&MaterialStore, &PhysBodyStore, &MeshStore, &SkeletonStore,
                                                                   &EnumStore, &ObjectParamsStore})
    s->mode = RESOURCE_FIND;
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
