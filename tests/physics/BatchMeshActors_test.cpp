// Batch meshes' physics actors: an owner puts scene actors in a loaded mesh's list; loading again,
// deletion and destruction release them from the scene through the physics layer's release, and
// without a scene the list is only emptied.
#include "PhysicsFixture.h"
#include "mesh/BatchMesh.h"
#include "misc/File.h"
#include "port/physics/Sdk.h"

#include <vector>

namespace KV {
namespace Test {
namespace {

// "SFBD", version 0, one 12-byte and one 16-byte table record, no levels.
std::vector<Byte> Sfbd() {
  std::vector<Byte> b = {'S', 'F', 'B', 'D', 0, 1, 0, 0, 0, 1, 0, 0, 0};
  b.insert(b.end(), 12, 0x11);
  b.insert(b.end(), 16, 0x22);
  b.insert(b.end(), {0, 0, 0, 0});
  return b;
}

Bool Load(BatchMesh &m) {
  std::vector<Byte> b = Sfbd();
  File f(b.data(), Long(b.size()));
  return m.load(f, nullptr);
}

Int SceneActors() { return PhysicsScene() ? PhysicsScene()->actors() : -1; }

struct BatchMeshActors : PhysicsTest {
  void SetUp() override {
    PhysicsTest::SetUp();
    saved = BatchMeshActorRelease;
    InstallBatchMeshActorRelease();
  }
  void TearDown() override {
    BatchMeshActorRelease = saved;
    PhysicsTest::TearDown();
  }
  // n boxes made in the scene and handed to the mesh, as an owner of the mesh would.
  static void Give(BatchMesh &m, Int n) {
    for (Int i = 0; i < n; i++) {
      Actor a;
      ASSERT_TRUE(a.createTry(Box(Vec(Flt(i), 0, 0), Vec(Flt(i) + 1, 1, 1))));
      m.actors.New() = BatchMeshActor{nullptr, a.actor};
      a.actor = nullptr;
    }
  }
  void (*saved)(Ptr) = nullptr;
};

TEST_F(BatchMeshActors, LoadingDeletionAndDestructionReleaseThem) {
  Int before = SceneActors();
  ASSERT_GE(before, 0);
  {
    BatchMesh m;
    ASSERT_TRUE(Load(m));
    EXPECT_EQ(m.countA, 1);
    Give(m, 2);
    ASSERT_EQ(SceneActors(), before + 2);
    ASSERT_TRUE(Load(m)); // a load starts by deleting
    EXPECT_EQ(SceneActors(), before);
    EXPECT_EQ(m.actors.count, 0);
    Give(m, 3);
    m.del();
    EXPECT_EQ(SceneActors(), before);
    EXPECT_EQ(m.actors.count, 0);
    ASSERT_TRUE(Load(m));
    Give(m, 1);
    EXPECT_EQ(SceneActors(), before + 1);
  }
  EXPECT_EQ(SceneActors(), before) << "the destructor releases them";
}

// The scene took its actors with it: deletion afterwards only empties the list.
TEST_F(BatchMeshActors, WithoutTheSceneTheListIsOnlyEmptied) {
  BatchMesh m;
  ASSERT_TRUE(Load(m));
  Give(m, 2);
  Physics.del();
  ASSERT_EQ(PhysicsScene(), nullptr);
  m.del();
  EXPECT_EQ(m.actors.count, 0);
}

} // namespace
} // namespace Test
} // namespace KV
