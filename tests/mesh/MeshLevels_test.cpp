// Mesh levels and parts: adding and removing levels, level ratios and the level chosen by
// distance, joining meshes and parts, hiding by name, sorting by material, renaming bones, copies
// and the whole-mesh transforms.
#include "mesh/Mesh.h"
#include "mesh/MeshBundle.h"
#include "mesh/Skeleton.h"

#include "SkelTestUtil.h"
#include "graphics/Camera.h"
#include "graphics/DisplayFixture.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

namespace KV {
namespace {

// FakeTech hands out the address of one of these and so never returns null: a null techs slot in
// the joining and reducing tests cannot have come from the hook.
ShaderTech Techs[PART_TECHS];
ShaderTech *FakeTech(Int pass, const MaterialSet *, UInt, Int, Bool) { return &Techs[pass]; }
ForwardTechSet *NoForward(const MaterialSet *, UInt, Int, Bool) { return nullptr; }
BlendLightTechSet *NoBlendLight(const MaterialSet *, UInt) { return nullptr; }

// n triangles side by side from x = at, each with its own three vertexes.
void Triangles(MeshPart &p, Int n, Flt at, CChar8 *name = "") {
  // No vertex is shared, so triangle i owns vertexes 3i to 3i + 2 and its first x is at + i. With
  // n = 3 and at = 10 the box runs from (10, 0, 0) to (13, 1, 0). Tests use these x values to
  // recognise a part after it has been moved or joined.
  MeshGeometry &g = p.geometry;
  g.create(3 * n, 0, n, 0, 0);
  for (Int i = 0; i < n; i++) {
    g.vtx.pos[3 * i] = Vec(at + Flt(i), 0, 0);
    g.vtx.pos[3 * i + 1] = Vec(at + Flt(i), 1, 0);
    g.vtx.pos[3 * i + 2] = Vec(at + Flt(i) + 1, 0, 0);
    g.tri.ind[i] = VecI(3 * i, 3 * i + 1, 3 * i + 2);
  }
  p.setName(name);
}

class MeshLevelsTest : public RecordedDisplay {
 protected:
  KV::Test::TempDir dir{"kv_meshlevels"};
  MaterialRef a, b;

  // Saves a default material under the given name and loads it back, so that a and b are
  // references to two different files. The sorting test relies on the order of those names.
  MaterialRef make(const char *name) {
    Material m;
    m.reset();
    Str file = KV::Test::S(dir / name);
    EXPECT_TRUE(m.save(file));
    MaterialRef r;
    r.load(file);
    return r;
  }
  void SetUp() override {
    RecordedDisplay::SetUp();
    Display.setTechHook(FakeTech);
    Display.setTechHook2(NoForward);
    Display.setTechHook3(NoBlendLight);
    a = make("a.mtrl");
    b = make("b.mtrl");
  }
  // Undoes SetUp with the base class last: the references and the vertex declarations go while the
  // recorded display still exists, and the hooks are cleared so that no later test picks the fake
  // techniques.
  void TearDown() override {
    a.release();
    b.release();
    Display.setTechHook(nullptr);
    Display.setTechHook2(nullptr);
    Display.setTechHook3(nullptr);
    VertexDecls.del();
    RecordedDisplay::TearDown();
  }
};

TEST_F(MeshLevelsTest, AddingRemovingAndRatiosOfLevels) {
  Mesh m;
  m.createParts(1);
  Triangles(m.parts[0], 4, 0);
  MeshLevel &l1 = m.addLevel();
  EXPECT_EQ(l1.distance, 0); // level 0's
  EXPECT_EQ(l1.parts.count, 0);
  l1.distance = 9;
  Triangles(l1.parts.add(), 2, 0);
  // The new level takes the distance of the last level, 9, and not that of level 0, which is still
  // 0.
  EXPECT_EQ(m.addLevel().distance, 9);
  ASSERT_EQ(m.levelCount(), 3);
  // Level 1 has 6 vertexes and 2 triangles against 12 and 4 in level 0, so both quotients are 0.5.
  EXPECT_FLOAT_EQ(m.levelRatio(1, 0), 0.5f); // half the vertexes, half the triangles
  EXPECT_FLOAT_EQ(m.levelRatio(0, 1), 2.0f);
  EXPECT_EQ(m.levelRatio(2, 0), 0); // an empty level
  EXPECT_FLOAT_EQ(m.levelRatio(0, 2), 1.0f); // both divisors 0
  // With three levels the valid indexes are 0 to 2. An index outside them, on either side, gives
  // 0.
  EXPECT_EQ(m.levelRatio(3, 0), 0);
  EXPECT_EQ(m.levelRatio(0, 7), 0);

  m.removeLevel(3); // not a level
  m.removeLevel(-1);
  EXPECT_EQ(m.levelCount(), 3);
  m.removeLevel(2);
  ASSERT_EQ(m.levelCount(), 2);
  m.removeLevel(0); // level 1 becomes the mesh's own, with its parts and distance
  ASSERT_EQ(m.levelCount(), 1);
  EXPECT_EQ(m.distance, 9);
  ASSERT_EQ(m.parts.count, 1);
  EXPECT_EQ(m.parts[0].geometry.tri.count, 2);
  // The count stays at 1 because the mesh itself is level 0; only its parts can go.
  m.removeLevel(0); // the only level: emptied
  EXPECT_EQ(m.levelCount(), 1);
  EXPECT_EQ(m.parts.count, 0);
}

TEST_F(MeshLevelsTest, LevelForTheDistanceToTheCamera) {
  // Camera and display settings are global, so they are put back at the end. The checks in between
  // are all EXPECT, which does not leave the function on failure, so the restoring lines are
  // reached.
  const Camera savedCamera = CurrentCamera;
  const Flt savedFactor = Display.lodFactor;
  const Int savedMode = Display.settings.fovMode;
  CurrentCamera.matrix.pos = Vec(0, 0, 0);
  Display.lodFactor = 1;
  Display.settings.fovMode = 0;
  Mesh m;
  m.createParts(1);
  // Level distances are compared with the squared distance to the camera: z 5 gives 25, below 50,
  // so level 0; 10 gives 100 and 14 gives 196, both level 1; 20 gives 400, past 200, so level 2.
  m.addLevel().distance = 50;
  m.addLevel().distance = 200;
  const MeshLevel *expected[] = {&m.level(0), &m.level(1), &m.level(2), &m.level(1)};
  const Flt z[] = {5, 10, 20, 14};
  for (Int i = 0; i < 4; i++) {
    Matrix at(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), Vec(0, 0, z[i]));
    EXPECT_EQ(&m.levelFor(at), expected[i]) << z[i];
  }
  // Twice the scale: a quarter of the value, as if four times closer in squared distance.
  Matrix big(Matrix3x3(Vec(2, 0, 0), Vec(0, 2, 0), Vec(0, 0, 2)), Vec(0, 0, 20));
  // 20 squared is 400, divided by the squared scale 4 is 100, which lies between 50 and 200.
  EXPECT_EQ(&m.levelFor(big), &m.level(1));
  CurrentCamera = savedCamera;
  Display.lodFactor = savedFactor;
  Display.settings.fovMode = savedMode;
}

TEST_F(MeshLevelsTest, MeshesJoinWithTheFirstOnesSkeleton) {
  Skeleton chain;
  KV::Test::MakeChain(chain, 2, 1);
  Mesh src[2];
  src[0].createParts(2);
  src[1].createParts(3);
  for (Int i = 0; i < 2; i++) Triangles(src[0].parts[i], 1, Flt(i));
  for (Int i = 0; i < 3; i++) Triangles(src[1].parts[i], 1, Flt(10 + i));
  // The source boxes are computed before joining because m gets its box from the join, with no
  // computeBox of its own: x 0 .. 2 and 10 .. 13 become 0 .. 13, with the centre at 6.5.
  src[0].computeBox();
  src[1].computeBox();
  src[0].bindSkeleton(&chain);
  Mesh m;
  m.createFromMeshes(src, 2, ~0u);
  ASSERT_EQ(m.levelCount(), 1);
  ASSERT_EQ(m.parts.count, 5);
  const Flt firstX[5] = {0, 1, 10, 11, 12};
  for (Int i = 0; i < 5; i++) EXPECT_EQ(m.parts[i].geometry.vtx.pos[0].x, firstX[i]) << i;
  EXPECT_EQ(m.skeleton, &chain);
  ASSERT_EQ(m.boneMapCount, 2);
  EXPECT_STREQ(m.boneMapName(1), "b1");
  EXPECT_EQ(m.box.max, Vec(13, 1, 0));
  EXPECT_EQ(m.center, Vec(6.5f, 0.5f, 0));

  MeshBundle bundle;
  bundle.meshes.setNum(2);
  // The order is reversed here, so the mesh without a skeleton comes first and the result has
  // none, even though m held the chain before. The count of 5 also shows that the earlier parts
  // are replaced, not added to.
  bundle.meshes[0].create(src[1], ~0u);
  bundle.meshes[1].create(src[0], ~0u);
  m.createFromBundle(bundle, ~0u);
  ASSERT_EQ(m.parts.count, 5);
  EXPECT_EQ(m.parts[0].geometry.vtx.pos[0].x, 10);
  EXPECT_EQ(m.skeleton, nullptr);
}

TEST_F(MeshLevelsTest, HidingAndShowingPartsByName) {
  Mesh m;
  m.createParts(2);
  Triangles(m.parts[0], 1, 0, "Door");
  Triangles(m.parts[1], 1, 0, "wall");
  MeshLevel &l = m.addLevel();
  l.parts.setNum(2);
  Triangles(l.parts[0], 1, 0, "DOOR");
  Triangles(l.parts[1], 1, 0, "doors");
  // The whole name must match, ignoring case, and every level is searched: "Door" and "DOOR" are
  // hidden, "doors" is not.
  m.hidePartsNamed("door");
  EXPECT_TRUE(m.parts[0].hidden());
  EXPECT_FALSE(m.parts[1].hidden());
  EXPECT_TRUE(l.parts[0].hidden());
  EXPECT_FALSE(l.parts[1].hidden());
  m.hidePartsNamed("WALL");
  m.showPartsNamed("Door");
  EXPECT_FALSE(m.parts[0].hidden());
  EXPECT_TRUE(m.parts[1].hidden());
  EXPECT_FALSE(l.parts[0].hidden());
  m.showAllParts();
  EXPECT_FALSE(m.parts[1].hidden());
}

TEST_F(MeshLevelsTest, JoiningPartsByMaterialAndName) {
  Mesh m;
  m.createParts(3);
  const MaterialRef *mats[3] = {&a, &b, &a};
  CChar8 *names[3] = {"x", "y", "X"};
  for (Int i = 0; i < 3; i++) {
    Triangles(m.parts[i], i + 1, Flt(10 * i), names[i]);
    m.parts[i].setMaterial(*mats[i], 0);
  }
  m.parts[2].flag = PART_FLOOR;
  m.level(0).distance = 3;

  Mesh byMat;
  byMat.create(m, ~0u);
  byMat.joinParts(true, false);
  ASSERT_EQ(byMat.parts.count, 2);
  // The last part, holding both A geometries, the first part's first; then B.
  const MeshPart &j = byMat.parts[0];
  EXPECT_EQ(j.materials[0].resource(), a.resource());
  EXPECT_STREQ(j.name, "X");
  EXPECT_EQ(j.flag, PART_FLOOR);
  ASSERT_EQ(j.geometry.tri.count, 4);
  EXPECT_EQ(j.geometry.vtx.pos[0].x, 0);
  EXPECT_EQ(j.geometry.vtx.pos[3].x, 20);
  // Joining leaves the part with neither techniques nor render data, only geometry and materials.
  EXPECT_EQ(j.techs[0], nullptr);
  EXPECT_EQ(j.render.vtx.vtxNum, 0);
  EXPECT_EQ(byMat.parts[1].materials[0].resource(), b.resource());
  EXPECT_EQ(byMat.parts[1].geometry.tri.count, 2);
  EXPECT_EQ(byMat.distance, 3);

  Mesh byName;
  byName.create(m, ~0u);
  byName.parts[2].setMaterial(b, 0); // same name as part 0, another material
  // With both keys set, both must match. Parts 0 and 2 share a name but not a material, parts 1
  // and 2 a material but not a name, so nothing joins. By name alone, 0 and 2 do.
  byName.joinParts(true, true);
  EXPECT_EQ(byName.parts.count, 3);
  byName.joinParts(false, true);
  EXPECT_EQ(byName.parts.count, 2);

  Mesh all;
  all.create(m, ~0u);
  all.parts[1].buildRender(false);
  ASSERT_EQ(all.parts[1].render.tris, 2u);
  all.parts[1].geometry.del(); // only its render left: read back
  // With neither key all parts become one, of 1 + 2 + 3 triangles. It keeps the first part's name,
  // unlike the join by material above, which kept the last one's.
  all.joinParts(false, false);
  ASSERT_EQ(all.parts.count, 1);
  EXPECT_STREQ(all.parts[0].name, "x");
  EXPECT_EQ(all.parts[0].geometry.tri.count, 6);
}

TEST_F(MeshLevelsTest, SortingBringsPartsOfSharedMaterialsTogether) {
  Mesh m;
  m.createParts(3);
  for (Int i = 0; i < 3; i++) Triangles(m.parts[i], 1, Flt(i));
  m.parts[0].setMaterial(a, 0);
  m.parts[1].setMaterial(b, 0);
  m.parts[2].setMaterials(b, a, MaterialRef(), MaterialRef(), 0);
  // Once its slots are sorted, the third part starts with a, like the first part, and moves ahead
  // of the part that has only b.
  m.sortByMaterial();
  // The third part's slots sorted by file name: a first, the empty slots after.
  EXPECT_EQ(m.parts[1].materials[0].resource(), a.resource());
  EXPECT_EQ(m.parts[1].materials[1].resource(), b.resource());
  EXPECT_FALSE(m.parts[1].materials[2]);
  EXPECT_EQ(m.parts[1].geometry.vtx.pos[0].x, 2);
  EXPECT_EQ(m.parts[2].geometry.vtx.pos[0].x, 1);
}

TEST_F(MeshLevelsTest, ReducingFacesInPlaceAndIntoAnotherLevel) {
  Mesh m;
  m.createParts(1);
  m.parts[0].geometry.makeGrid(6, 6);
  m.parts[0].setName("floor");
  m.parts[0].setMaterial(a, 0);
  m.parts[0].buildRender(false);
  m.distance = 2;
  MeshLevel &low = m.addLevel();
  // With a target level the result goes there and the source is left alone. The grid is flat, so
  // its 4 x 4 inner vertexes can go: 36 - 16 = 20.
  m.level(0).reduceFaces(0.99f, 0, 0, &low);
  ASSERT_EQ(low.parts.count, 1);
  EXPECT_EQ(low.distance, 2);
  EXPECT_EQ(low.parts[0].geometry.vtx.count, 20); // the border of the 6 x 6 grid
  EXPECT_STREQ(low.parts[0].name, "floor");
  EXPECT_EQ(low.parts[0].materials[0].resource(), a.resource());
  EXPECT_EQ(low.parts[0].techs[0], nullptr);
  EXPECT_EQ(low.parts[0].render.tris, 0u);
  EXPECT_EQ(m.parts[0].geometry.vtx.count, 36); // the source keeps its vertexes
  m.reduceFaces(0.99f, 0, 0);
  EXPECT_EQ(m.parts[0].geometry.vtx.count, 20);
}

TEST_F(MeshLevelsTest, RenamingABoneMapEntry) {
  Skeleton chain;
  KV::Test::MakeChain(chain, 3, 1);
  Mesh m;
  m.bindSkeleton(&chain);
  // The match ignores case. The new name is longer than the old one, so the entries after it must
  // keep their own names and parents, in the copy below as well.
  EXPECT_TRUE(m.renameBone("B1", "a much longer name"));
  EXPECT_FALSE(m.renameBone("none", "x"));
  ASSERT_EQ(m.boneMapCount, 3);
  EXPECT_STREQ(m.boneMapName(0), "b0");
  EXPECT_STREQ(m.boneMapName(1), "a much longer name");
  EXPECT_STREQ(m.boneMapName(2), "b2");
  EXPECT_EQ(m.boneMapParent(2), chain.bones[2].parent);
  Mesh copy;
  copy.create(m, ~0u);
  EXPECT_STREQ(copy.boneMapName(2), "b2");
}

TEST_F(MeshLevelsTest, TransformsMoveLevelsBoxAndCentre) {
  Mesh m;
  m.createParts(1);
  Triangles(m.parts[0], 1, 1);
  m.parts[0].tessellation = 6;
  m.addLevel().distance = 4;
  m.computeBox(); // (1, 0, 0) .. (2, 1, 0)
  m.scaleBy(Vec(2, -3, 1));
  // levels[0] is the first added level, since level 0 is the mesh itself. Distances are squared,
  // so they grow by the square of the largest absolute factor, 4 * 3 * 3 = 36, while tessellation
  // is divided by that factor, 6 / 3 = 2.
  EXPECT_EQ(m.levels[0].distance, 36);
  EXPECT_EQ(m.parts[0].tessellation, 2);
  // The negative factor swaps y's ends: the box is what computeBox finds for the scaled level.
  EXPECT_TRUE(Equal(m.box.min, Vec(2, -3, 0)));
  EXPECT_TRUE(Equal(m.box.max, Vec(4, 0, 0)));
  EXPECT_TRUE(Equal(m.parts[0].geometry.vtx.pos[1], Vec(2, -3, 0)));
  const Box scaled = m.box;
  ASSERT_TRUE(m.computeBox());
  EXPECT_TRUE(Equal(m.box.min, scaled.min) && Equal(m.box.max, scaled.max));

  m.mirrorX();
  EXPECT_TRUE(Equal(m.box.min, Vec(-4, -3, 0)));
  EXPECT_TRUE(Equal(m.box.max, Vec(-2, 0, 0)));
  EXPECT_EQ(m.center.x, -3);
  m.swapYZ();
  const Box swapped = m.box;
  const Vec c = m.center;
  ASSERT_TRUE(m.computeBox());
  EXPECT_TRUE(Equal(m.box.min, swapped.min));
  EXPECT_TRUE(Equal(m.box.max, swapped.max));
  EXPECT_TRUE(Equal(m.center, c));

  // A quarter turn about z with x stretched by 3. Each axis lands on another axis, so the moved
  // box still fits the vertexes exactly and can be compared with a recomputed one.
  Matrix t(Matrix3x3(Vec(0, 3, 0), Vec(-1, 0, 0), Vec(0, 0, 1)), Vec(5, 0, 0));
  m.transformBy(t);
  EXPECT_EQ(m.levels[0].distance, 36 * 9);
  EXPECT_FLOAT_EQ(m.parts[0].tessellation, 2.0f / 3);
  const Box moved = m.box;
  ASSERT_TRUE(m.computeBox());
  EXPECT_TRUE(Equal(m.box.min, moved.min) && Equal(m.box.max, moved.max));
}

} // namespace
} // namespace KV
