// The character's saved record, after the base record: whatever loads saves a record that loads
// back and saves the same (the skeleton root's floats to their last bits). The figure's skeleton and standard animations are built into a
// temporary folder at start, then the stores only find what is loaded (the record's names find
// nothing else), and a physics scene holds the controller and ragdoll actors. Seeds: a character
// standing, one walking to a target with a blended ragdoll, one dodging.
#include "tools/fuzz/Fuzz.h"
#include "game/Chr.h"
#include "mesh/Skeleton.h"
#include "physics/PhysBody.h"
#include "physics/Physics.h"
#include "tools/databuild/skeletons/CharacterAnimations.h"

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace KVFuzz;

namespace {

Mesh *Figure = nullptr;

// False when the figure can't be made: then nothing is fuzzed.
Bool Ready() {
  static Int state = 0; // 0 not tried, 1 ready, 2 failed
  if (state) return state == 1;
  state = 2;
  char pattern[] = "/tmp/kvchrfuzz_XXXXXX";
  if (!mkdtemp(pattern) || !BuildCharacterAnimations(pattern) || chdir(pattern) != 0) return false;
  MeshStore.mode = RESOURCE_FIND;
  MaterialStore.mode = RESOURCE_FIND;
  if (!Physics.createTry(1, false, Str(u"Bin"))) return false;
  Figure = new Mesh;
  Figure->createParts(1);
  Figure->box = Box(Vec(-0.4f, 0, -0.3f), Vec(0.4f, 1.8f, 0.3f));
  Figure->skeleton = SkeletonStore.get(u"obj/chr/figure/0.skel", nullptr, false);
  if (!Figure->skeleton) return false;
  // From here names in a record find what is loaded and load nothing more.
  SkeletonStore.mode = RESOURCE_FIND;
  PhysBodyStore.mode = RESOURCE_FIND;
  state = 1;
  return true;
}

Bytes Saved(Game::Chr &c) {
  File f;
  f.writeMemory();
  c.save(f);
  return FileBytes(f);
}

// Where the skeleton instance's root matrix lies in c's record: after the base record, the
// character's version, walk byte, five floats, the controller's record, the instance's version and
// scale.
size_t RootOffset(Game::Chr &c) {
  File f;
  f.writeMemory();
  c.Game::Obj::save(f);
  Long base = f.size();
  File g;
  g.writeMemory();
  c.ctrl.save(g);
  return size_t(base + 1 + 1 + 20 + g.size() + 1 + 4);
}

} // namespace

void WriteSeeds(const std::string &folder) {
  if (!Ready()) return;
  for (Int seed = 0; seed < 3; seed++) {
    Game::Chr c;
    ObjectParams p;
    p.matrix.identity();
    p.matrix.pos = Vec(1, 2, 3);
    p.setMesh(true, MeshRef::Of(Figure));
    c.create(p);
    if (seed == 1) {
      c.action = 1;
      c.actionTarget = Vec(4, 0, 5);
      c.startRagdollBlend();
    }
    if (seed == 2) {
      c.dodgeDir = -1;
      c.dodgeTime = 0.5f;
    }
    SaveSeed(folder, "chr" + std::to_string(seed), Saved(c));
  }
}

FUZZ_TARGET(data, size) {
  if (!Ready()) return 0;
  auto c = std::make_unique<Game::Chr>();
  File f(data, Long(size));
  if (!c->load(f)) return 0;
  const Bytes first = Saved(*c);
  auto back = std::make_unique<Game::Chr>();
  File g(first.data(), Long(first.size()));
  if (!back->load(g)) Finding("a saved record does not load");
  // The skeleton instance's load rescales the root's axes to the scale, which moves their last
  // bits: those 12 floats must agree closely, every other byte exactly.
  const Bytes second = Saved(*back);
  if (second.size() != first.size()) Finding("a saved record does not load back the same");
  const size_t root = RootOffset(*back);
  for (size_t i = 0; i < first.size(); i++) {
    if (i == root) {
      for (Int k = 0; k < 12; k++, i += 4) {
        Flt x, y;
        std::memcpy(&x, &first[i], 4);
        std::memcpy(&y, &second[i], 4);
        if (!(std::fabs(x - y) <= 1e-5f * (1 + std::fabs(x))) && !(x != x && y != y))
          Finding("a saved record does not load back the same");
      }
      i--;
    } else if (first[i] != second[i]) {
      Finding("a saved record does not load back the same");
    }
  }
  return 0;
}
