// The universal mesh of physical meshes: made from the simulation mesh, kept in ".phys" parts,
// cooked from when the cooked bytes are gone, chosen by the storage forms; display geometry of
// parts; triangle-mesh parts from a mesh.
#include "PhysFixtures.h"
#include "PhysicsFixture.h"
#include "physics/PhysGeometry.h"
#include "mesh/Mesh.h"
#include "mesh/MeshGeometry.h"

namespace KV {
namespace Test {

namespace {
MeshGeometry &UnitBox(MeshGeometry &g, Flt h = 0.5f) {
  g.createBox(Box(Vec(-h, -h, -h), Vec(h, h, h)));
  return g;
}

Bytes SaveGeometry(const MeshGeometry &g) {
  File f;
  f.writeMemory();
  EXPECT_TRUE(g.save(f));
  Bytes out(size_t(f.size()));
  f.pos(0);
  f.get(out.data(), Int(out.size()));
  return out;
}
} // namespace

TEST(MeshGeometryStream, HandMadeBytesAndRoundTrip) {
  // Version 1, positions and triangles: one triangle over three vertexes, 8-bit indexes.
  ByteWriter w;
  w.u8(1).u32(VTX_POS | TRI_IND).u32(3).u32(0).u32(1).u32(0);
  for (Flt v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) w.f32(v);
  w.u8(8).u8(0).u8(1).u8(2);
  File f(w.b.data(), Long(w.b.size()));
  MeshGeometry g;
  ASSERT_TRUE(g.load(f));
  EXPECT_EQ(g.vtx.count, 3);
  ASSERT_EQ(g.tri.count, 1);
  EXPECT_EQ(g.tri.ind[0], VecI(0, 1, 2));
  EXPECT_EQ(g.vtx.pos[1], Vec(1, 0, 0));
  EXPECT_EQ(SaveGeometry(g), w.b);
  // Every other component rides along too.
  MeshGeometry box;
  UnitBox(box).computeNormals();
  const Bytes first = SaveGeometry(box);
  File bf(first.data(), Long(first.size()));
  MeshGeometry again;
  ASSERT_TRUE(again.load(bf));
  EXPECT_EQ(again.components(), box.components() & ~VTX_DUP);
  EXPECT_EQ(SaveGeometry(again), first);
}

TEST(MeshGeometryStream, DamagedStreamsFailEmpty) {
  ByteWriter base;
  base.u8(1).u32(VTX_POS | TRI_IND).u32(3).u32(0).u32(1).u32(0);
  for (Flt v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) base.f32(v);
  ByteWriter stray = base, huge, version, noPositions;
  stray.u8(8).u8(0).u8(1).u8(3); // index past the vertexes
  huge.u8(1).u32(VTX_POS).u32(0x10000000).u32(0).u32(0).u32(0);
  version.u8(2);
  noPositions.u8(1).u32(VTX_NRM).u32(0).u32(0).u32(0x3F000000).u32(0); // triangles without their indexes
  for (const Bytes &b : {stray.b, huge.b, version.b, noPositions.b, Bytes(base.b.begin(), base.b.end() - 5)}) {
    File f(b.data(), Long(b.size()));
    MeshGeometry g;
    EXPECT_FALSE(g.load(f));
    EXPECT_FALSE(g.is());
  }
  // Every cut of a good stream fails cleanly.
  MeshGeometry box;
  const Bytes good = SaveGeometry(UnitBox(box));
  for (size_t n = 0; n < good.size(); n++) {
    File f(good.data(), Long(n));
    MeshGeometry g;
    EXPECT_FALSE(g.load(f)) << n;
  }
}

TEST_F(PhysicsTest, MeshesKeepTheirGeometryAsTheUniversalForm) {
  MeshGeometry box;
  UnitBox(box);
  PhysBody b;
  ASSERT_TRUE(b.newPart().createConvex(box, 1, false));
  ASSERT_TRUE(b.newPart().createMesh(box));
  for (Int i = 0; i < 2; i++) {
    const MeshGeometry *u = b.parts[i].mesh->universal;
    ASSERT_NE(u, nullptr) << i;
    EXPECT_EQ(u->vtx.count, 8) << i;
    EXPECT_EQ(u->tri.count, 12) << i; // quads split, as the simulation mesh has them
    EXPECT_EQ(u->quad.count, 0) << i;
  }
  // Saved with the part, read back unchanged; all three forms when asked.
  ASSERT_TRUE(b.setStorage(true, true, true));
  ASSERT_TRUE(b.parts[1].mesh->hasBullet());
  const Bytes first = SaveBody(b);
  PhysBody again;
  ASSERT_TRUE(LoadBody(again, first));
  ASSERT_NE(again.parts[1].mesh->universal, nullptr);
  EXPECT_EQ(SaveBody(again), first);
  // The universal mesh alone: the simulation mesh is cooked from it when loaded.
  Bool changed = false;
  ASSERT_TRUE(again.setStorage(true, false, false, &changed));
  EXPECT_TRUE(changed);
  EXPECT_EQ(again.parts[0].mesh->cooked.count, 0);
  EXPECT_FALSE(again.parts[1].mesh->hasBullet());
  PhysBody universalOnly;
  ASSERT_TRUE(LoadBody(universalOnly, SaveBody(again)));
  ASSERT_NE(universalOnly.parts[0].mesh->convex, nullptr);
  ASSERT_NE(universalOnly.parts[1].mesh->triangles, nullptr);
  Physics.setStepMode(1);
  Actor ground, a;
  Ground(ground);
  PhysBody convex;
  convex.parts.setNum(1);
  convex.parts[0] = universalOnly.parts[0];
  ASSERT_TRUE(a.createTry(convex, 1));
  a.setPosition(Vec(0, 2, 0));
  Run(180);
  EXPECT_NEAR(a.getPosition().y, 0.5f, 0.02f);
  // The cooked form alone again.
  ASSERT_TRUE(universalOnly.setStorage(false, true, false));
  EXPECT_EQ(universalOnly.parts[0].mesh->universal, nullptr);
  EXPECT_GT(universalOnly.parts[0].mesh->cooked.count, 0);
  Box bounds;
  ASSERT_TRUE(universalOnly.getBox(bounds));
  EXPECT_EQ(bounds.max, Vec(0.5f, 0.5f, 0.5f));
}

TEST_F(PhysicsTest, DisplayGeometryOfParts) {
  MeshGeometry g;
  struct ShapeCase {
    Shape shape;
    Int vertexes; // of the mesher at the part's resolution
  };
  MeshGeometry ball16, capsule32;
  ball16.createShape(Shape(Ball(1, Vec(0, 0, 0))), 0, 16);
  capsule32.createShape(Shape(Capsule(0.5f, 2, Vec(0, 0, 0), Vec(0, 1, 0))), 0, 32);
  const ShapeCase cases[] = {{Shape(Ball(1, Vec(0, 0, 0))), ball16.vtx.count},
                             {Shape(Capsule(0.5f, 2, Vec(0, 0, 0), Vec(0, 1, 0))), capsule32.vtx.count}};
  for (const ShapeCase &c : cases) {
    PhysPart p;
    p.create(c.shape, 1);
    EXPECT_EQ(CreateFromPhysPart(g, p).vtx.count, c.vertexes) << c.shape.type;
  }
  MeshGeometry box;
  PhysPart convex;
  ASSERT_TRUE(convex.createConvex(UnitBox(box), 1, true));
  EXPECT_EQ(CreateFromPhysPart(g, convex).tri.count, convex.mesh->universal->tri.count);
  // Without the universal mesh: the simulation mesh's points and triangles.
  ASSERT_TRUE(convex.setStorage(false, true, false));
  ASSERT_EQ(convex.mesh->universal, nullptr);
  CreateFromPhysPart(g, convex);
  EXPECT_EQ(g.vtx.count, 8);
  EXPECT_EQ(g.tri.count, 12);
  EXPECT_FALSE(CreateFromConvex(g, nullptr));
  EXPECT_FALSE(g.is());
  PhysPart mesh;
  ASSERT_TRUE(mesh.createMesh(box));
  ASSERT_TRUE(CreateFromTriangleMesh(g, mesh.mesh->triangles));
  EXPECT_EQ(g.tri.count, 12);
  PhysPart none;
  EXPECT_FALSE(CreateFromPhysPart(g, none).is());
}

TEST_F(PhysicsTest, TriangleMeshPartFromAMesh) {
  // A flat grid of 3 × 3 quads: joined back into one flat face by the reduction.
  Mesh m;
  m.createParts(1);
  m.parts[0].geometry.makeGrid(4, 4);
  PhysPart p;
  ASSERT_TRUE(p.createMesh(m));
  EXPECT_EQ(p.type, PHYS_MESH);
  ASSERT_NE(p.mesh->triangles, nullptr);
  std::vector<Vec> points;
  std::vector<UInt> tris;
  ASSERT_TRUE(p.mesh->meshData(points, tris));
  EXPECT_LT(tris.size() / 3, 18u); // fewer than the grid's 9 quads split
  Mesh empty;
  EXPECT_TRUE(p.createMesh(empty));
  EXPECT_EQ(p.type, PHYS_NONE);
}

} // namespace Test
} // namespace KV
