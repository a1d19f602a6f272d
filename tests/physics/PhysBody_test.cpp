// Physical bodies: ".phys" forms and fixtures, round trips, damaged files, mesh references and
// scaled copies, actors made from bodies.
#include "PhysFixtures.h"
#include "PhysicsFixture.h"
#include "misc/App.h"
#include "physics/Query.h"
#include "port/physics/Sdk.h"

#include <fstream>

namespace KV {
namespace Test {

// --- file forms ---

TEST(PhysBodyFile, HandMadeBodyOfEveryPartType) {
  ByteWriter w;
  BodyHeader(w, 4, 2.5f);
  w.u8(3).u8(PHYS_SHAPE).f32(1.5f).u8(0).u8(SHAPE_BALL).f32(0.75f).f32(1).f32(2).f32(3); // Shape::save
  MeshPartV3(w, PHYS_CONVEX, 2, CookedCube(0.5f));
  MeshPartV3(w, PHYS_MESH, 0, CookedQuad(4));
  w.u8(3).u8(PHYS_NONE).f32(0);
  PhysBody b;
  ASSERT_TRUE(LoadBody(b, w.b));
  EXPECT_FLOAT_EQ(b.density, 2.5f);
  ASSERT_EQ(b.parts.count, 4);
  EXPECT_EQ(b.parts[0].type, PHYS_SHAPE);
  EXPECT_FLOAT_EQ(b.parts[0].density, 1.5f);
  ASSERT_EQ(b.parts[0].shape.type, SHAPE_BALL);
  EXPECT_EQ(b.parts[0].shape.ball.pos, Vec(1, 2, 3));
  EXPECT_EQ(b.parts[1].type, PHYS_CONVEX);
  ASSERT_NE(b.parts[1].mesh, nullptr);
  EXPECT_EQ(b.parts[1].mesh->cooked.count, Int(CookedCube(0.5f).size()));
  EXPECT_EQ(b.parts[2].type, PHYS_MESH);
  EXPECT_EQ(b.parts[3].type, PHYS_NONE);
  // Saved again: the same bytes.
  EXPECT_EQ(SaveBody(b), w.b);
  Box box;
  ASSERT_TRUE(b.getBox(box)); // without physics the meshes aren't made: the ball's box only
  EXPECT_EQ(box.min, Vec(0.25f, 1.25f, 2.25f));
}

TEST(PhysBodyFile, OldPartForms) {
  // Version 0 with a ball: kind as u32, then 16 bytes of the ball and 56 skipped of the 72.
  ByteWriter v0;
  v0.str("PHSB").u8(0).u8(0xAA).u8(PHYS_SHAPE).f32(3).u32(SHAPE_BALL).f32(0.5f).f32(4).f32(5).f32(6);
  for (Int i = 0; i < 56; i++) v0.u8(0xEE);
  v0.u8(0x77); // what follows the block
  PhysBody b;
  File f(v0.b.data(), Long(v0.b.size()));
  ASSERT_TRUE(b.load(f));
  ASSERT_EQ(b.parts.count, 1);
  EXPECT_EQ(b.parts[0].shape.type, SHAPE_BALL);
  EXPECT_FLOAT_EQ(b.parts[0].shape.ball.radius, 0.5f);
  EXPECT_EQ(b.parts[0].shape.ball.pos, Vec(4, 5, 6));
  EXPECT_FLOAT_EQ(b.parts[0].density, 3);
  EXPECT_EQ(f.getByte(), 0x77);
  // "PHSP" of version 1: a mesh part with cooked bytes only.
  ByteWriter v1;
  const Bytes cooked = CookedCube(1);
  v1.str("PHSP").u8(1).u8(PHYS_CONVEX).f32(1).u32(UInt(cooked.size())).bytes(cooked);
  ASSERT_TRUE(LoadBody(b, v1.b));
  ASSERT_EQ(b.parts.count, 1);
  EXPECT_EQ(b.parts[0].type, PHYS_CONVEX);
  // Version 3 with Bullet bytes of an unknown version: skipped.
  ByteWriter v3;
  v3.str("PHSP").u8(3).u8(PHYS_MESH).f32(0).u8(0).u32(UInt(CookedQuad(1).size())).bytes(CookedQuad(1)).u8(7).u32(3).u8(1).u8(2).u8(3);
  ASSERT_TRUE(LoadBody(b, v3.b));
  EXPECT_FALSE(b.parts[0].mesh->hasBullet());
  // A universal mesh that ends early fails the part.
  ByteWriter universal;
  universal.str("PHSP").u8(2).u8(PHYS_MESH).f32(0).u8(1);
  EXPECT_FALSE(LoadBody(b, universal.b));
}

TEST(PhysBodyFile, VersionsMagicsAndCounts) {
  struct Case {
    const char *name;
    Bytes bytes;
  };
  ByteWriter v1, magic, bigCount, bigCooked, v4;
  v1.str("PHYS").u8(1).u8(0).u32(0).u8(0).f32(5);
  magic.str("PHYZ").u8(0);
  bigCount.str("PHYS").u8(0).u8(0).u32(0x7FFFFFFF).u8(0).f32(1);
  bigCooked.str("PHSP").u8(3).u8(PHYS_CONVEX).f32(1).u8(0).u32(0xFFFFFF00);
  v4.str("PHSP").u8(4).u8(PHYS_SHAPE).f32(1);
  const Case cases[] = {{"version 1", v1.b}, {"magic", magic.b}, {"part count", bigCount.b}, {"cooked size", bigCooked.b}, {"part version 4", v4.b}};
  for (const Case &c : cases) {
    PhysBody b;
    b.density = 7;
    EXPECT_FALSE(LoadBody(b, c.bytes)) << c.name;
    EXPECT_FLOAT_EQ(b.density, 1) << c.name;
    EXPECT_EQ(b.parts.count, 0) << c.name;
  }
}

TEST(PhysBodyFile, RoundTripsOfEveryForm) {
  PhysBody b;
  b.density = 0.5f;
  b.newPart().create(Box(Vec(0, 0, 0), Vec(1, 2, 3)), 2);
  b.newPart().create(Capsule(0.4f, 1.8f, Vec(0, 1, 0), Vec(0, 1, 0)), 1);
  ByteWriter w;
  MeshPartV3(w, PHYS_CONVEX, 3, CookedCube(0.5f));
  MeshPartV3(w, PHYS_MESH, 0, CookedQuad(2));
  File parts(w.b.data(), Long(w.b.size()));
  ASSERT_TRUE(b.newPart().load(parts));
  ASSERT_TRUE(b.newPart().load(parts));
  // Bullet bytes ride along.
  const Bytes bullet = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  b.parts[3].mesh->setBullet(bullet.data(), Int(bullet.size()));
  const Bytes first = SaveBody(b);
  PhysBody again;
  ASSERT_TRUE(LoadBody(again, first));
  EXPECT_EQ(SaveBody(again), first);
  ASSERT_TRUE(again.parts[3].mesh->hasBullet());
  EXPECT_EQ(Bytes(again.parts[3].mesh->bullet(), again.parts[3].mesh->bullet() + 9), bullet);
  // The part file of one part, and loadFile of each magic.
  File pf;
  pf.writeMemory();
  ASSERT_TRUE(b.parts[2].saveFile(pf));
  pf.pos(0);
  PhysPart p;
  ASSERT_TRUE(p.loadFile(pf));
  EXPECT_EQ(p.type, PHYS_CONVEX);
  EXPECT_FLOAT_EQ(p.density, 3);
  File body(first.data(), Long(first.size()));
  ASSERT_TRUE(p.loadFile(body));
  EXPECT_EQ(p.type, PHYS_SHAPE); // the body's first part
  EXPECT_EQ(p.shape.type, SHAPE_BOX);
  PhysBody empty;
  const Bytes none = SaveBody(empty);
  File nf(none.data(), Long(none.size()));
  EXPECT_FALSE(p.loadFile(nf));
  EXPECT_EQ(p.type, PHYS_NONE);
  // Through a disk file, replaced whole.
  TempDir dir;
  ASSERT_TRUE(b.save(S(dir / "a.phys")));
  PhysBody disk;
  ASSERT_TRUE(disk.load(S(dir / "a.phys")));
  EXPECT_EQ(SaveBody(disk), first);
  EXPECT_FALSE(disk.load(S(dir / "missing.phys")));
  EXPECT_EQ(disk.parts.count, 0);
}

TEST(PhysBodyFile, LoadAddAppendsAndAverages) {
  PhysBody a, b;
  a.density = 1;
  a.newPart().create(Box(Vec(0, 0, 0), Vec(1, 1, 1)), 1);
  b.density = 3;
  b.newPart().create(Shape(Ball(1, Vec(0, 0, 0))), 1);
  b.newPart().create(Shape(Ball(2, Vec(0, 0, 0))), 1);
  const Bytes bytes = SaveBody(b);
  File f(bytes.data(), Long(bytes.size()));
  ASSERT_TRUE(a.loadAdd(f));
  EXPECT_FLOAT_EQ(a.density, 2);
  ASSERT_EQ(a.parts.count, 3);
  EXPECT_EQ(a.parts[0].shape.type, SHAPE_BOX);
  EXPECT_FLOAT_EQ(a.parts[2].shape.ball.radius, 2);
  PhysBody fresh;
  File g(bytes.data(), Long(bytes.size()));
  ASSERT_TRUE(fresh.loadAdd(g));
  EXPECT_FLOAT_EQ(fresh.density, 3);
}

TEST(PhysBodyFile, EveryCutAndByteChangeLoadsOrFailsCleanly) {
  PhysBody b;
  b.newPart().create(Box(Vec(0, 0, 0), Vec(1, 1, 1)), 2);
  ByteWriter w;
  MeshPartV3(w, PHYS_CONVEX, 3, CookedCube(0.5f));
  File parts(w.b.data(), Long(w.b.size()));
  ASSERT_TRUE(b.newPart().load(parts));
  const Bytes good = SaveBody(b);
  for (size_t n = 0; n < good.size(); n++) {
    PhysBody cut;
    EXPECT_FALSE(LoadBody(cut, Bytes(good.begin(), good.begin() + Long(n)))) << n;
  }
  for (size_t i = 0; i < good.size(); i++)
    for (Byte v : {Byte(0x00), Byte(0xFF), Byte(good[i] ^ 0x80)}) {
      Bytes bad = good;
      bad[i] = v;
      PhysBody damaged;
      LoadBody(damaged, bad);
    }
  EXPECT_EQ(PhysMesh::live(), 1); // only b's mesh remains
}

// --- meshes, actors ---

TEST(PhysMeshRefs, OneReleaseTooManyEndsTheProgram) {
  PhysMesh local;
  local.kind = PHYS_CONVEX;
  PhysMesh *m = PhysMesh::make(local);
  PhysMesh *second = m;
  PhysMesh::addRef(m);
  PhysMesh::release(m);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(PhysMesh::live(), 1);
  // Another mesh lives on (made first, so that it can't take the freed one's address).
  PhysMesh keep;
  keep.kind = PHYS_MESH;
  PhysMesh *alive = PhysMesh::make(keep);
  PhysMesh *third = second;
  PhysMesh::release(second);
  EXPECT_EQ(PhysMesh::live(), 1);
  EXPECT_EXIT(PhysMesh::release(third), testing::ExitedWithCode(255), "PhysMesh has <0 references");
  PhysMesh::release(alive);
}

namespace {
// A body of one convex part of the cube of half extent h.
void ConvexBody(PhysBody &b, Flt h, Flt partDensity) {
  ByteWriter w;
  MeshPartV3(w, PHYS_CONVEX, partDensity, CookedCube(h));
  File f(w.b.data(), Long(w.b.size()));
  b.del();
  b.newPart().load(f);
}
} // namespace

TEST_F(PhysicsTest, ScaledMeshesAreCookedOnce) {
  PhysBody b;
  ConvexBody(b, 0.5f, 1);
  PhysPart &p = b.parts[0];
  p.build();
  Phys::ConvexMesh *unscaled = p.convexFor(1);
  ASSERT_NE(unscaled, nullptr);
  EXPECT_EQ(p.convexFor(1.00001f), unscaled);
  Phys::ConvexMesh *twice = p.convexFor(2);
  EXPECT_NE(twice, unscaled);
  EXPECT_EQ(p.convexFor(2), twice);
  EXPECT_EQ(p.mesh->scaled.size(), 1u);
  Box box;
  ASSERT_TRUE(b.getBox(box));
  EXPECT_EQ(box.max, Vec(0.5f, 0.5f, 0.5f));
}

TEST_F(PhysicsTest, BodiesSimulate) {
  Physics.setStepMode(1);
  Actor ground, shapeBox, convex, big, weighed;
  Ground(ground);
  ASSERT_TRUE(shapeBox.createTry(Box(Vec(-0.5f, 2, -0.5f), Vec(0.5f, 3, 0.5f)), 1));
  PhysBody cube;
  ConvexBody(cube, 0.5f, 1);
  ASSERT_TRUE(convex.createTry(cube, 1, 1));
  convex.setPosition(Vec(3, 2, 0));
  ASSERT_TRUE(big.createTry(cube, 1, 2));
  big.setPosition(Vec(6, 3, 0));
  Run(240);
  EXPECT_NEAR(shapeBox.getPosition().y, 0.5f, 0.02f);
  EXPECT_NEAR(convex.getPosition().y, 0.5f, 0.02f);
  EXPECT_NEAR(big.getPosition().y, 1, 0.02f); // twice as high at scale 2
  EXPECT_EQ(convex.meshes.count, 1);
  EXPECT_EQ(cube.parts[0].mesh->refs.load(), 3); // the part's and the two actors'

  // A unit box of part density 2 in a body of density 3, made with 0.5, weighs 3.
  PhysBody unit;
  unit.density = 3;
  unit.newPart().create(Box(Vec(0, 0, 0), Vec(1, 1, 1)), 2);
  ASSERT_TRUE(weighed.createTry(unit, 0.5f));
  EXPECT_NEAR(weighed.mass(), 3, 1e-4f);
  // Several parts: one actor of two shapes.
  unit.newPart().create(Shape(Ball(0.5f, Vec(0, 3, 0))), 1);
  ASSERT_TRUE(weighed.createTry(unit, 1));
  EXPECT_EQ(weighed.actor->shapes(), 2);
  // No parts: an empty actor and success.
  PhysBody none;
  ASSERT_TRUE(weighed.createTry(none));
  EXPECT_FALSE(weighed.is());
}

TEST_F(PhysicsTest, TriangleMeshesAreStatic) {
  PhysBody ground;
  ByteWriter w;
  MeshPartV3(w, PHYS_MESH, 0, CookedQuad(5));
  File f(w.b.data(), Long(w.b.size()));
  ASSERT_TRUE(ground.newPart().load(f));
  Actor a, dynamicTry;
  ASSERT_TRUE(a.createTry(ground));
  EXPECT_FALSE(a.cuts(~0u)); // mesh shapes aren't probed
  EXPECT_FALSE(dynamicTry.createTry(ground, 1, 1, false) && dynamicTry.actor->dynamic());
  PhysBody withBox = ground;
  withBox.density = 1;
  withBox.parts[0].density = 1;
  EXPECT_FALSE(dynamicTry.createTry(withBox, 1));
  // Rays report the triangle.
  QueryHit hit;
  ASSERT_TRUE(Physics.rayCast(Vec(2, 1, -2), Vec(0, -2, 0), &hit, ~0u));
  EXPECT_EQ(hit.face, 0u);
  ASSERT_TRUE(Physics.rayCast(Vec(-2, 1, 2), Vec(0, -2, 0), &hit, ~0u));
  EXPECT_EQ(hit.face, 1u);
  Physics.setStepMode(1);
  Actor box;
  ASSERT_TRUE(box.createTry(Box(Vec(-0.5f, 1, -0.5f), Vec(0.5f, 2, 0.5f)), 1));
  Run(120);
  EXPECT_NEAR(box.getPosition().y, 0.5f, 0.02f);
}

TEST_F(PhysicsTest, DamagedMeshPartEndsWithTheDiagnosis) {
  const Bytes cooked = CookedQuad(1);
  Bytes damaged = cooked;
  damaged[0] = 'X';
  PhysBody b;
  ByteWriter w;
  MeshPartV3(w, PHYS_MESH, 0, damaged);
  File f(w.b.data(), Long(w.b.size()));
  ASSERT_TRUE(b.newPart().load(f));
  EXPECT_EQ(b.parts[0].mesh->triangles, nullptr);
  Actor a;
  EXPECT_FALSE(a.createTry(b));
  EXPECT_EXIT(a.create(b), testing::ExitedWithCode(255),
              "Can't create actor from PHYS_MESH physical body\\.\nPhysics Library Used: PhysX\nUniversal Mesh Available: No\n"
              "PhysX Mesh Available: Yes\nBullet Mesh Available: No\nPhysBody file: \"\"\nPhysBody file is unknown");
}

TEST_F(PhysicsTest, SourceFormsFreedWhenAsked) {
  const UInt flags = App.flags;
  App.flags |= APP_RELEASE_PHYS_SOURCE;
  PhysBody b;
  ConvexBody(b, 0.5f, 1);
  App.flags = flags;
  EXPECT_EQ(b.parts[0].mesh->cooked.count, 0);
  EXPECT_NE(b.parts[0].mesh->convex, nullptr);
  Actor a;
  EXPECT_TRUE(a.createTry(b, 1));
}

} // namespace Test
} // namespace KV

namespace KV {
namespace Test {

TEST(PhysBodyStorage, CookedOnlyDropsTheBulletForm) {
  PhysBody b;
  b.newPart().create(Box(Vec(0, 0, 0), Vec(1, 1, 1)), 1);
  ByteWriter w;
  MeshPartV3(w, PHYS_MESH, 0, CookedQuad(1));
  File f(w.b.data(), Long(w.b.size()));
  ASSERT_TRUE(b.newPart().load(f));
  const Byte bytes[4] = {1, 2, 3, 4};
  b.parts[1].mesh->setBullet(bytes, 4);
  PhysMesh *shared = b.parts[1].mesh;
  PhysMesh::addRef(shared); // another holder
  Bool changed = false;
  EXPECT_TRUE(b.setStorage(false, true, false, &changed)); // what the model editor asks before saving
  EXPECT_TRUE(changed);
  EXPECT_FALSE(b.parts[1].mesh->hasBullet());
  EXPECT_GT(b.parts[1].mesh->cooked.count, 0);
  EXPECT_TRUE(shared->hasBullet()); // the other holder's mesh is untouched
  PhysMesh::release(shared);
  EXPECT_TRUE(b.setStorage(false, true, false, &changed));
  EXPECT_FALSE(changed);
}

} // namespace Test
} // namespace KV

#include "mesh/MeshGeometry.h"

namespace KV {
namespace Test {

TEST_F(PhysicsTest, PartsFromGeometry) {
  MeshGeometry box;
  box.createBox(Box(Vec(-0.5f, -0.5f, -0.5f), Vec(0.5f, 0.5f, 0.5f)));
  for (Bool fromFaces : {true, false}) {
    PhysBody b;
    ASSERT_TRUE(b.newPart().createConvex(box, 2, fromFaces)) << fromFaces;
    EXPECT_EQ(b.parts[0].type, PHYS_CONVEX);
    EXPECT_FLOAT_EQ(b.parts[0].density, 2);
    ASSERT_NE(b.parts[0].mesh->convex, nullptr);
    Physics.setStepMode(1);
    Actor ground, a;
    Ground(ground);
    ASSERT_TRUE(a.createTry(b));
    EXPECT_NEAR(a.mass(), 2, 1e-3f);
    a.setPosition(Vec(0, 2, 0));
    Run(180);
    EXPECT_NEAR(a.getPosition().y, 0.5f, 0.02f) << fromFaces;
  }
  PhysPart mesh;
  ASSERT_TRUE(mesh.createMesh(box));
  EXPECT_EQ(mesh.type, PHYS_MESH);
  EXPECT_EQ(mesh.density, 0);
  ASSERT_NE(mesh.mesh->triangles, nullptr);
  MeshGeometry empty;
  EXPECT_TRUE(mesh.createMesh(empty));
  EXPECT_EQ(mesh.type, PHYS_NONE);
}

TEST(PhysPartGeometry, CookingNeedsPhysics) {
  MeshGeometry box;
  box.createBox(Box(Vec(0, 0, 0), Vec(1, 1, 1)));
  PhysPart p;
  EXPECT_EXIT(p.createConvex(box, 1, true), testing::ExitedWithCode(255), "PhysPart::createConvex\nPhysics hasn't been created");
  EXPECT_EXIT(p.createMesh(box), testing::ExitedWithCode(255), "PhysPart::createMesh\nPhysics hasn't been created");
}

} // namespace Test
} // namespace KV
