// The built shape and figure meshes load from "data.pak" through MeshStore, with their levels,
// parts, materials and the figure's skeleton resolved inside the pak.
#include "Source/GameSettings.h"
#include "math/Ball.h"
#include "mesh/MeshBundle.h"
#include "mesh/Skeleton.h"
#include "misc/PakSet.h"
#include "misc/Secure.h"
#include "tools/databuild/skeletons/CharacterAnimations.h"

#include "graphics/DisplayFixture.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace KV {
namespace {

using KV::Test::S;

// The three hooks answer every request for a technique with null, so meshes and materials load
// here without one being picked.
ShaderTech *NoTech(Int, const MaterialSet *, UInt, Int, Bool) { return nullptr; }
ForwardTechSet *NoForward(const MaterialSet *, UInt, Int, Bool) { return nullptr; }
BlendLightTechSet *NoBlendLight(const MaterialSet *, UInt) { return nullptr; }

// Each test starts with the pak open and the hooks set. The stores fill as mesh() and the tests
// ask for resources, and TearDown empties them again, so no test sees what another one loaded.
class DataMeshes : public RecordedDisplay {
 protected:
  // The pak set is given this object's address. As a member it lives until after TearDown has
  // closed the paks.
  Secure cipher = DataPakSecure();
  void SetUp() override {
    RecordedDisplay::SetUp();
    Display.setTechHook(NoTech);
    Display.setTechHook2(NoForward);
    Display.setTechHook3(NoBlendLight);
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes looking for meshes
    // without the pak. TearDown still runs.
    ASSERT_TRUE(Paks.add(S(KV_DATA_PAK), &cipher));
  }
  void TearDown() override {
    MeshStore.del();
    MaterialStore.del();
    ClearAnimationStores();
    Paks.del();
    // Later suites of the program pick real techniques.
    Display.setTechHook(nullptr);
    Display.setTechHook2(nullptr);
    Display.setTechHook3(nullptr);
    RecordedDisplay::TearDown();
    // Counted last, after the stores and the base fixture have released what they hold, so a
    // buffer that any of them keeps fails the test.
    EXPECT_EQ(device.buffersLive, 0);
  }
  // ASSERT_NE needs a function returning void, so a missing mesh is reported with EXPECT_NE and an
  // empty mesh is returned in its place. That one is static because the caller keeps the
  // reference.
  const Mesh &mesh(const char *name) {
    const Mesh *m = static_cast<const Mesh *>(MeshStore.get(S(name)));
    EXPECT_NE(m, nullptr) << name;
    static const Mesh none;
    return m ? *m : none;
  }
};

Int Triangles(const MeshLevel &l) {
  Int n = 0;
  for (Int i = 0; i < l.parts.count; i++) n += l.parts[i].drawTriangleCount();
  return n;
}

// Every part with positions, normals, tangents and a compressed render, in the white material.
void ExpectShaded(const Mesh &m, const char *name) {
  for (Int l = 0; l < m.levelCount(); l++)
    for (Int i = 0; i < m.level(l).parts.count; i++) {
      const MeshPart &p = m.level(l).parts[i];
      EXPECT_GT(p.geometry.vtx.count, 0) << name;
      EXPECT_TRUE(p.geometry.vtx.nrm && p.geometry.vtx.tan) << name;
      EXPECT_TRUE(p.render.compressed()) << name;
      EXPECT_GT(p.render.tris, 0u) << name;
      EXPECT_NE(p.materials[0].resource(), nullptr) << name;
    }
}

TEST_F(DataMeshes, ShapesLoadFromThePak) {
  const Mesh &ball = mesh("obj/shape/ball.mesh");
  ASSERT_EQ(ball.levelCount(), 2);
  EXPECT_GT(ball.levels[0].distance, 0);
  // Level 0 is the detailed one and level 1 the coarser one.
  EXPECT_GT(Triangles(ball.level(0)), Triangles(ball.level(1)));
  const Material *white = static_cast<const Material *>(MaterialStore.get(u"mtrl/white.mtrl"));
  ASSERT_NE(white, nullptr);
  // Comparing addresses shows that the mesh's material is the very object the store returns for
  // that name, not an equal copy.
  EXPECT_EQ(ball.parts[0].materials[0].resource(), white);
  ExpectShaded(ball, "ball");
  EXPECT_NEAR(ball.box.max.y, 0.5f, 1e-4f);
  for (const char *name : {"obj/shape/box.mesh", "obj/shape/capsule.mesh", "obj/shape/tube.mesh", "obj/shape/cone.mesh",
                           "obj/shape/torus.mesh", "obj/shape/grid.mesh", "obj/shape/rock.mesh",
                           "obj/shape/ball-low.mesh", "obj/shape/wedge.mesh"}) {
    const Mesh &m = mesh(name);
    // Fatal, because the rock, box and wedge checks further down index parts[0] of these same
    // meshes.
    ASSERT_GE(m.parts.count, 1) << name;
    ExpectShaded(m, name);
  }
  EXPECT_LE(mesh("obj/shape/rock.mesh").parts[0].geometry.vtx.count, 32);
  EXPECT_LT(Triangles(mesh("obj/shape/ball-low.mesh").level(0)), Triangles(ball.level(0)));
  // The wedge is the box's half in front of the diagonal: nothing of it below y - z = 0.
  const MeshGeometry &w = mesh("obj/shape/wedge.mesh").parts[0].geometry;
  // A corner at y 0.5, z -0.5 gives 1 and one on the diagonal at y 0.5, z 0.5 gives 0, while y
  // -0.5, z 0.5 would give -1 and fail. The small negative bound allows for rounding on the cut
  // face.
  for (Int i = 0; i < w.vtx.count; i++) EXPECT_GE(w.vtx.pos[i].y - w.vtx.pos[i].z, -1e-4f);

  const Mesh &pair = mesh("obj/shape/pair.mesh");
  ASSERT_EQ(pair.parts.count, 2);
  EXPECT_NE(pair.parts[0].materials[0].resource(), pair.parts[1].materials[0].resource());
  // The .mshg and .mshb files come out of the same store as a .mesh and are read as a Mesh too.
  const Mesh &set = mesh("obj/shape/set.mshg");
  EXPECT_EQ(set.parts.count, 2);
  const Mesh &base = mesh("obj/shape/box.mshb");
  ASSERT_EQ(base.parts.count, 1);
  EXPECT_EQ(base.parts[0].geometry.vtx.count, mesh("obj/shape/box.mesh").parts[0].geometry.vtx.count);
}

TEST_F(DataMeshes, FigureMeshIsSkinnedToItsSkeleton) {
  const Mesh &fig = mesh("obj/chr/figure/0.mesh");
  const Skeleton *skel = static_cast<const Skeleton *>(SkeletonStore.get(u"obj/chr/figure/0.skel"));
  ASSERT_NE(skel, nullptr);
  EXPECT_EQ(fig.skeleton, skel);
  // The counts must agree before the loop uses one index for both the mesh's bone names and the
  // skeleton's bones.
  ASSERT_EQ(fig.boneMapCount, skel->bones.count);
  for (Int i = 0; i < skel->bones.count; i++) EXPECT_STREQ(fig.boneMapName(i), skel->bones[i].name);
  ASSERT_EQ(fig.parts.count, 1);
  const MeshGeometry &g = fig.parts[0].geometry;
  ASSERT_TRUE(g.vtx.matrix && g.vtx.blend);
  // Every vertex lies on the capsule of the bone it follows.
  for (Int v = 0; v < g.vtx.count; v++) {
    // Bone numbers in the vertices start at 1: a stored 3 means bones[2], and a stored 0 gives -1,
    // which the next line refuses.
    const Int bone = g.vtx.matrix[v].c[0] - 1;
    ASSERT_TRUE(bone >= 0 && bone < skel->bones.count) << v;
    const SkeletonBone &b = skel->bones[bone];
    const Vec d = g.vtx.pos[v] - b.pos;
    // The vertex is projected on the bone's axis and clamped to its ends, which relies on b.dir
    // having unit length. For a bone 0.4 long, -0.1 becomes 0, 0.25 stays and 0.6 becomes 0.4, so
    // the distance is taken to the nearest point of the segment, round caps included.
    const Flt along = Dot(d, b.dir), t = along < 0 ? 0 : along > b.length ? b.length : along;
    EXPECT_NEAR(Distance(g.vtx.pos[v], b.pos + b.dir * t), b.width * 0.5f, 2e-3f) << "vertex " << v;
  }
  EXPECT_TRUE(fig.parts[0].render.compressed());
}

} // namespace
} // namespace KV
