// Cloth meshes and cloth: the parameters as the simulation takes them, cooking once per scale, a
// patch hanging from two pins, "CLMS" files of both versions with their bone maps, damaged maps.
#include "PhysFixtures.h"
#include "PhysicsFixture.h"
#include "physics/Cloth.h"
#include "mesh/Skeleton.h"
#include "port/physics/Sdk.h"

#include <cmath>
#include <cstring>
#include <fstream>

namespace KV {
namespace Test {

namespace {

// n × n vertexes over the unit square of the xy plane, triangles only.
void Patch(ClothMesh &m, Int n) {
  m.geometry.makeGrid(n, n, VTX_TEX0).splitQuads();
}

// The patch lying flat at y = 1, its first row along x at z = 0 and the rest toward +z.
Matrix Flat(Flt scale = 1) { return Matrix(Vec(scale, 0, 0), Vec(0, 0, scale), Vec(0, -scale, 0), Vec(0, 1, 0)); }

Bytes GeometryBytes(const MeshGeometry &g) {
  File f;
  f.writeMemory();
  g.save(f);
  Bytes b(size_t(f.size()));
  f.pos(0);
  f.get(b.data(), Int(b.size()));
  return b;
}

// "CLMS" of a version, with no material, the geometry and an empty render stream.
void ClothHeader(ByteWriter &w, Byte version, const MeshGeometry &g) {
  w.str("CLMS").u8(version).u32(0).bytes(GeometryBytes(g));
  w.u8(4).u8(0).u32(0).u32(0).u8(0).u8(0).u32(0); // version 4, empty vertex and index buffers
}

void Names(ByteWriter &w, std::initializer_list<std::pair<Byte, const char *>> bones) {
  std::string block;
  std::vector<UInt> offsets;
  for (auto &b : bones) {
    offsets.push_back(UInt(block.size()));
    block += b.second;
    block += '\0';
  }
  w.u32(UInt(bones.size())).u32(UInt(block.size()));
  Int i = 0;
  for (auto &b : bones) w.u8(b.first).u32(offsets[size_t(i++)]);
  w.raw(block.data(), block.size());
}

} // namespace

TEST_F(PhysicsTest, ClothParametersAsTheSimulationTakesThem) {
  ClothMesh m;
  Patch(m, 4);
  struct Case {
    ClothParams p;
    Flt bending, stretching, density, thickness;
    Bool bendingFlag, selfCollision;
  };
  ClothParams defaults, stiff, extreme;
  stiff.bending = 1;
  stiff.stretching = 1;
  stiff.density = 0;
  stiff.flags = CLOTH_FLAG_NO_SELF_COLLISION;
  extreme.thickness = 3;
  extreme.bending = -1;
  const Case cases[] = {{defaults, 1, 1, 1, 0.1f, true, true},
                        {stiff, 0, 2e-4f, 2e-4f, 0.1f, false, false},
                        {extreme, 1, 1, 1, 1, true, true}};
  for (const Case &c : cases) {
    Cloth cloth;
    ASSERT_TRUE(cloth.create(m, Matrix().identity(), c.p));
    const Phys::ClothDesc &d = cloth.cloth->desc();
    EXPECT_FLOAT_EQ(d.bendingStiffness, c.bending);
    EXPECT_FLOAT_EQ(d.stretchingStiffness, c.stretching);
    EXPECT_FLOAT_EQ(d.density, c.density);
    EXPECT_FLOAT_EQ(d.thickness, c.thickness);
    EXPECT_EQ((d.flags & Phys::CLOTH_BENDING) != 0, c.bendingFlag);
    EXPECT_EQ((d.flags & Phys::CLOTH_SELF_COLLISION) != 0, c.selfCollision);
    EXPECT_TRUE(d.flags & Phys::CLOTH_TWO_WAY); // a collision response of 0.2
    EXPECT_FALSE(d.flags & (Phys::CLOTH_DAMPING | Phys::CLOTH_ADHERE | Phys::CLOTH_PRESSURE | Phys::CLOTH_HARDWARE));
    EXPECT_FLOAT_EQ(d.friction, 0.5f);
    EXPECT_FLOAT_EQ(d.attachmentResponse, 0.2f);
    EXPECT_EQ(cloth.vertexCount(), 16u);
    cloth.setAdhere(0.2f); // the game's riding value
    EXPECT_TRUE(cloth.cloth->desc().flags & Phys::CLOTH_ADHERE);
    EXPECT_FLOAT_EQ(cloth.cloth->desc().minAdhereVelocity, 0.2f);
    cloth.setAdhere(0);
    EXPECT_FALSE(cloth.cloth->desc().flags & Phys::CLOTH_ADHERE);
    cloth.setGroup(5);
    EXPECT_EQ(cloth.cloth->group(), 5);
  }
  Cloth none;
  EXPECT_EQ(none.vertexCount(), 0u);
  EXPECT_EQ(none.vertexPosition(3), Vec(0, 0, 0));
  EXPECT_EQ(none.getBox().max, Vec(0, 0, 0));
}

TEST_F(PhysicsTest, ScalesCookOncePerScale) {
  ClothMesh m;
  Patch(m, 3);
  Cloth a, b, c;
  ASSERT_TRUE(a.create(m, Matrix().identity(), ClothParams()));
  ASSERT_TRUE(b.create(m, Matrix().identity().scale(2), ClothParams()));
  ASSERT_TRUE(c.create(m, Matrix().identity(), ClothParams()));
  EXPECT_EQ(m.cooked.size(), 2u);
  EXPECT_FLOAT_EQ(b.scale, 2);
  EXPECT_EQ(b.vertexPosition(8), Vec(2, 2, 0)); // the far corner, scaled
}

TEST(ClothNoPhysics, CookingNeedsPhysics) {
  ClothMesh m;
  Patch(m, 3);
  EXPECT_EXIT(m.cookedFor(1), testing::ExitedWithCode(255), "ClothMesh::create\nPhysics hasn't been created");
  Cloth c;
  EXPECT_FALSE(c.create(m, Matrix().identity(), ClothParams()));
}

TEST_F(PhysicsTest, APatchHangsFromTwoPins) {
  Physics.setStepMode(1);
  ClothMesh m;
  const Int n = 11;
  Patch(m, n);
  Cloth cloth;
  ASSERT_TRUE(cloth.create(m, Matrix().identity(), ClothParams())); // upright in the xy plane
  const UInt a = UInt((n - 1) * n), b = UInt(n * n - 1);          // the top corners
  const Vec pinA(0, 1, 0), pinB(1, 1, 0);
  cloth.attachVertex(a, pinA, nullptr);
  cloth.attachVertex(b, pinB, nullptr);
  Run(60);
  cloth.update();
  EXPECT_LT((cloth.vertexPosition(a) - pinA).length(), 1e-4f);
  EXPECT_LT((cloth.vertexPosition(b) - pinB).length(), 1e-4f);
  // Below the pins, and not fallen away or stretched: no edge of the grid longer by 10%.
  const Flt rest = 1.f / (n - 1);
  Flt highest = -10, lowest = 10, worst = 0;
  for (Int i = 0; i < n; i++)
    for (Int j = 0; j < n; j++) {
      const Vec p = cloth.vertices[size_t(i * n + j)].pos;
      highest = Max(highest, p.y);
      lowest = Min(lowest, p.y);
      if (j + 1 < n) worst = Max(worst, (cloth.vertexPosition(UInt(i * n + j + 1)) - p).length() / rest);
      if (i + 1 < n) worst = Max(worst, (cloth.vertexPosition(UInt((i + 1) * n + j)) - p).length() / rest);
    }
  EXPECT_LE(highest, 1.001f);
  EXPECT_GT(lowest, -0.1f);
  EXPECT_LT(lowest, 0.05f);
  EXPECT_LT(worst, 1.1f);
  const Box box = cloth.getBox();
  EXPECT_GT(box.max.y, 0.99f);
  EXPECT_LT(box.min.y, 0.05f);
  // Laid flat and pinned along one edge, it swings down below them.
  Cloth flat;
  ASSERT_TRUE(flat.create(m, Flat(), ClothParams()));
  flat.attachVertex(0, pinA, nullptr);
  flat.attachVertex(UInt(n - 1), pinB, nullptr);
  Flt farLowest = 10;
  for (Int f = 0; f < 60; f++) {
    Run(1);
    farLowest = Min(farLowest, flat.vertexPosition(UInt(n * n - 1)).y);
  }
  EXPECT_LT(farLowest, 0.2f);
}

TEST_F(PhysicsTest, ClothHangsOnAnActor) {
  Physics.setStepMode(1);
  ClothMesh m;
  Patch(m, 5);
  Actor post;
  ASSERT_TRUE(post.createTry(Box(Vec(-0.1f, 0.9f, -0.1f), Vec(0.1f, 1.1f, 0.1f)), 0));
  Cloth cloth;
  ClothParams hard;
  hard.attachmentResponse = 1; // the default 0.2 lets the anchor give
  ASSERT_TRUE(cloth.create(m, Flat(), hard));
  cloth.attachVertex(0, Vec(0, 1, 0), &post);
  Flt farLowest = 10;
  for (Int f = 0; f < 60; f++) {
    Run(1);
    farLowest = Min(farLowest, cloth.vertexPosition(24).y);
  }
  EXPECT_LT((cloth.vertexPosition(0) - Vec(0, 1, 0)).length(), 0.02f);
  EXPECT_LT(farLowest, 0.5f); // swung down from its corner
  post.del(); // its anchor goes with it
  Run(5);
}

TEST_F(PhysicsTest, ClothMeshFilesOfBothVersions) {
  MeshGeometry g;
  g.makeGrid(3, 3, VTX_TEX0).splitQuads();
  g.addComponents(VTX_MATRIX | VTX_BLEND);
  for (Int i = 0; i < g.vtx.count; i++) {
    g.vtx.matrix[i] = VecB4{{Byte(1 + i % 3), 0, 0, 0}}; // bones 0, 1, 2 of the file's map, 1-based
    g.vtx.blend[i] = 1;
  }
  // Version 0: no skeleton, no bone map.
  ByteWriter v0;
  ClothHeader(v0, 0, g);
  ClothMesh m;
  File f0(v0.b.data(), Long(v0.b.size()));
  ASSERT_TRUE(m.load(f0));
  EXPECT_EQ(m.geometry.vtx.count, 9);
  EXPECT_EQ(m.skeleton, nullptr);
  EXPECT_EQ(m.boneCount, 0);

  // Version 1 against a skeleton that lacks "arm": it takes its parent "body"'s new index.
  TempDir dir;
  Skeleton skel;
  skel.setBoneCount(2);
  std::strcpy(skel.bones[0].name, "spine");
  std::strcpy(skel.bones[1].name, "body");
  skel.bones[1].parent = 0;
  ASSERT_TRUE(skel.save(S(dir / "c.skel")));
  ByteWriter v1;
  ClothHeader(v1, 1, g);
  Names(v1, {{255, "spine"}, {0, "body"}, {1, "arm"}});
  v1.u32(6).str("c.skel"); // relative to the cloth mesh's folder
  const std::string path = dir / "cape.clothmesh";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(v1.b.data()), std::streamsize(v1.b.size()));
  }
  ClothMesh bound;
  ASSERT_TRUE(bound.load(S(path)));
  ASSERT_NE(bound.skeleton, nullptr);
  ASSERT_EQ(bound.boneCount, 2); // the skeleton's map now
  EXPECT_STREQ(bound.boneName(1), "body");
  EXPECT_EQ(bound.boneParent(1), 0);
  for (Int i = 0; i < 9; i++) {
    const Int stored = i % 3, expected = stored == 2 ? 1 : stored; // "arm" went to "body"
    EXPECT_EQ(bound.geometry.vtx.matrix[i].c[0], expected + 1) << i;
  }
  SkeletonStore.del();

  // Damaged maps fail: a count past the file, an offset outside the names, a name not ended.
  ByteWriter big, offset, unended;
  ClothHeader(big, 1, g);
  big.u32(1000000).u32(4);
  ClothHeader(offset, 1, g);
  offset.u32(1).u32(4).u8(255).u32(9).str("abc").u8(0).u32(0);
  ClothHeader(unended, 1, g);
  unended.u32(1).u32(3).u8(255).u32(0).str("abc").u32(0);
  ByteWriter version2;
  ClothHeader(version2, 2, g);
  for (const Bytes &b : {big.b, offset.b, unended.b, version2.b, Bytes(v0.b.begin(), v0.b.end() - 3)}) {
    File f(b.data(), Long(b.size()));
    ClothMesh d;
    EXPECT_FALSE(d.load(f)) << b.size();
    EXPECT_EQ(d.boneCount, 0);
    EXPECT_FALSE(d.geometry.is());
  }
}

TEST_F(PhysicsTest, TheClothsGroupDecidesWhatItMeets) {
  Physics.setStepMode(1);
  ClothMesh m;
  Patch(m, 6);
  Actor table;
  ASSERT_TRUE(table.createTry(Box(Vec(-1, -1, -1), Vec(2, 0.5f, 2)), 0));
  table.setGroup(3);
  Physics.ignoreGroupPair(5, 3, true);
  Cloth through, onTop;
  ASSERT_TRUE(through.create(m, Flat(), ClothParams()));
  ASSERT_TRUE(onTop.create(m, Flat(), ClothParams()));
  through.setGroup(5); // the cape's group, which the table's ignores
  Run(60);
  EXPECT_GT(onTop.vertexPosition(14).y, 0.45f); // lies on the table
  EXPECT_LT(through.vertexPosition(14).y, 0.3f); // fell through it
}

} // namespace Test
} // namespace KV
