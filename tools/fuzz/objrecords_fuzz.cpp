// The saved records of the engine's world classes (Static, Kinematic, Item, Door, point light):
// the first byte picks the class, the rest is the record. Whatever loads saves a record that loads
// back and saves the same. Resources are only looked up (the stores find nothing), and there is no
// physics scene, so named bodies give no actor. Seeds: each class's record as it saves it.
#include "tools/fuzz/Fuzz.h"
#include "game/ObjClasses.h"
#include "mesh/Skeleton.h"

#include <memory>

using namespace KVFuzz;

namespace {

void FindOnly() {
  static Bool done = false;
  if (done) return;
  done = true;
  for (ResourceStore *s : std::initializer_list<ResourceStore *>{&MeshStore, &MaterialStore, &PhysBodyStore, &SkeletonStore})
    s->mode = RESOURCE_FIND;
}

std::unique_ptr<Game::Obj> Make(Byte kind) {
  switch (kind % 5) {
    case 0: return std::make_unique<Game::Static>();
    case 1: return std::make_unique<Game::Kinematic>();
    case 2: return std::make_unique<Game::Item>();
    case 3: return std::make_unique<Game::Door>();
    default: return std::make_unique<Game::ObjLightPoint>();
  }
}

Bytes Saved(Byte kind, Game::Obj &o) {
  File f;
  f.writeMemory();
  f.putByte(kind);
  o.save(f);
  f.pos(0);
  return FileBytes(f);
}

} // namespace

void WriteSeeds(const std::string &folder) {
  FindOnly();
  for (Byte kind = 0; kind < 5; kind++) {
    std::unique_ptr<Game::Obj> o = Make(kind);
    ObjectParams p;
    p.matrix.pos = Vec(1, 2, 3);
    o->create(p);
    SaveSeed(folder, "class" + std::to_string(kind), Saved(kind, *o));
  }
}

FUZZ_TARGET(data, size) {
  FindOnly();
  if (size < 1) return 0;
  const Byte kind = data[0];
  std::unique_ptr<Game::Obj> o = Make(kind);
  File f(data + 1, Long(size - 1));
  if (!o->load(f)) return 0;
  const Bytes first = Saved(kind, *o);
  std::unique_ptr<Game::Obj> back = Make(kind);
  File g(first.data() + 1, Long(first.size() - 1));
  if (!back->load(g)) Finding("a saved record does not load");
  if (Saved(kind, *back) != first) Finding("a saved record does not load back the same");
  return 0;
}
