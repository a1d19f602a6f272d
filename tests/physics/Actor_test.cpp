// Actors: the shape rules, simulation results, flags, the saved record, the exiting forms.
#include "PhysicsFixture.h"
#include "physics/Query.h"
#include "misc/File.h"
#include "port/physics/Sdk.h"
#include "TestUtil.h"

#include <cmath>
#include <cstring>

namespace KV {
namespace Test {

// --- shape rules ---

TEST_F(PhysicsTest, ShapeRulesKeepFourSkinWidths) {
  // One Actor is reused throughout: each createTry replaces what it held, which is why the total
  // at the end counts the tube's 4 shapes alone.
  Actor a;
  ASSERT_TRUE(a.createTry(Capsule(0.5f, 0.8f, Vec(0, 0, 0), Vec(0, 1, 0)), 1));
  // The height of 0.8 is less than two radii, so the radius gives way: a straight part of 0.01
  // stays and (0.8 - 0.01) / 2 = 0.395 is left for each cap.
  EXPECT_NEAR(a.actor->shapeRadius(0), 0.395f, 1e-6f);
  EXPECT_NEAR(a.actor->shapeHeight(0), 0.01f, 1e-6f);
  ASSERT_TRUE(a.createTry(Ball(0.001f, Vec(1, 2, 3)), 1));
  // Radii and half extents have a floor of 0.02, so a tiny ball grows to it, as does the flat side
  // of the box below.
  EXPECT_FLOAT_EQ(a.actor->shapeRadius(0), 0.02f);
  EXPECT_EQ(a.getPosition(), Vec(1, 2, 3));
  ASSERT_TRUE(a.createTry(Box(Vec(0, 0, 0), Vec(2, 0, 1)), 1));
  EXPECT_EQ(a.actor->shapeHalfExtents(0), Vec(1, 0.02f, 0.5f));
  EXPECT_EQ(a.getPosition(), Vec(1, 0, 0.5f));
  // A centre given: the actor sits there and the shape is offset.
  Vec centre(1, 0, 0);
  ASSERT_TRUE(a.createTry(Ball(0.5f, Vec(3, 0, 0)), 1, &centre));
  EXPECT_EQ(a.getPosition(), centre);
  // The offset is the ball's place less the given centre: 3 - 1 = 2 along x.
  EXPECT_EQ(a.actor->shapeLocalPose(0).pos, Vec(2, 0, 0));
  // A tube: four boxes of a quarter density each, the actor at the tube's centre.
  ASSERT_TRUE(a.createTry(Tube(1, 2, Vec(0, 5, 0), Vec(0, 1, 0)), 1));
  EXPECT_EQ(a.actor->shapes(), 4);
  EXPECT_EQ(Physics.totalShapes(), 4);
  EXPECT_NEAR(a.getPosition().y, 5, 1e-5f);
  EXPECT_NEAR(a.mass(), 4 * 2 * 2 * 1 * 0.25f, 1e-4f); // each box (√2)² × 2 × quarter
}

TEST_F(PhysicsTest, FirstShapeReadsBack) {
  Actor a;
  ASSERT_TRUE(a.createTry(Capsule(0.5f, 2, Vec(1, 2, 3), Vec(0, 1, 0)), 1));
  // The simulation holds only the straight part between the caps: 2 - 2 * 0.5 = 1. Reading the
  // shape back adds the caps again, giving the full height of 2.
  EXPECT_FLOAT_EQ(a.actor->shapeHeight(0), 1);
  Shape s = a.firstShape(false);
  ASSERT_EQ(s.type, SHAPE_CAPSULE);
  EXPECT_FLOAT_EQ(s.capsule.height, 2);
  EXPECT_FLOAT_EQ(s.capsule.radius, 0.5f);
  EXPECT_EQ(s.capsule.pos, Vec(1, 2, 3));
  // With true the shape is given relative to the actor, and this capsule sits at the actor's
  // origin.
  EXPECT_EQ(a.firstShape(true).capsule.pos, Vec(0, 0, 0));
  ASSERT_TRUE(a.createTry(Box(Vec(0, 0, 0), Vec(2, 2, 2)), 1));
  s = a.firstShape(false);
  // A box comes back as an oriented one: its extents lie around zero and the matrix carries the
  // centre.
  ASSERT_EQ(s.type, SHAPE_OBOX);
  EXPECT_EQ(s.obox.box.min, Vec(-1, -1, -1));
  EXPECT_EQ(s.obox.matrix.pos, Vec(1, 1, 1));
  ASSERT_TRUE(a.createTry(Plane(Vec(0, 2, 0), Vec(0, 1, 0))));
  s = a.firstShape(false);
  ASSERT_EQ(s.type, SHAPE_PLANE);
  EXPECT_EQ(s.plane.pos, Vec(0, 2, 0));
  Actor empty;
  EXPECT_EQ(empty.firstShape(false).type, SHAPE_NONE);
}

TEST_F(PhysicsTest, EmptyActorDefaults) {
  Actor a;
  // Setters on an empty actor do nothing but still return it, so a chain of them needs no check;
  // the getters below then give the defaults.
  a.setPosition(Vec(1, 2, 3)).setVelocity(Vec(1, 0, 0)).setGroup(3).setKinematic(true).setSleeping(true);
  EXPECT_FALSE(a.is());
  EXPECT_EQ(a.getPosition(), Vec(0, 0, 0));
  Matrix p = a.pose();
  EXPECT_EQ(p.x, Vec(1, 0, 0));
  EXPECT_EQ(p.pos, Vec(0, 0, 0));
  EXPECT_EQ(a.getVelocity(), Vec(0, 0, 0));
  EXPECT_EQ(a.getGroup(), 0u);
  EXPECT_FALSE(a.isKinematic());
  EXPECT_FALSE(a.isSleeping());
  // These three defaults are the flags an empty actor saves, 0xE0 in the round trip test.
  EXPECT_TRUE(a.gravity());
  EXPECT_TRUE(a.collision());
  EXPECT_TRUE(a.rayHits());
  EXPECT_FALSE(a.continuousCollision());
  EXPECT_EQ(a.mass(), 0);
  EXPECT_EQ(a.getUserData(), nullptr);
  EXPECT_EQ(a.getOwner(), nullptr);
  Actor b;
  Ball ball(1, Vec(0, 0, 0));
  ASSERT_TRUE(b.createTry(ball, 1));
  // The first call has an empty actor on one side, the second has the same actor on both; neither
  // may leave flags on the pair.
  a.ignorePair(b, true);
  b.ignorePair(b, true);
  EXPECT_EQ(PhysicsScene()->pairFlags(b.actor, b.actor), 0u);
  // An empty shape gives an empty actor and success; a kind without a rule fails.
  EXPECT_TRUE(b.createTry(Shape(), 1));
  EXPECT_FALSE(b.is());
  EXPECT_FALSE(b.createTry(Shape(Torus(1, 0.2f, Vec(0, 0, 0), Vec(0, 1, 0))), 1));
}

// --- simulation ---

TEST_F(PhysicsTest, BallFallsUnderGravity) {
  Physics.setGravity(Vec(0, -25, 0)).setStepMode(1);
  Actor ball;
  ASSERT_TRUE(ball.createTry(Ball(0.5f, Vec(0, 100, 0)), 1));
  // Sixty steps make one second, so the fall is 25 / 2 = 12.5. The tolerance leaves room for
  // stepping: adding to the velocity before the position would give 25 / 3600 * 1830 = 12.71.
  Run(60);
  EXPECT_NEAR(100 - ball.getPosition().y, 12.5f, 0.3f);
}

TEST_F(PhysicsTest, ShapesRestOnAPlane) {
  Physics.setStepMode(1);
  Actor ground, box, capsule;
  Ground(ground);
  ASSERT_TRUE(box.createTry(Box(Vec(-0.5f, 2, -0.5f), Vec(0.5f, 3, 0.5f)), 1));
  ASSERT_TRUE(capsule.createTry(Capsule(0.4f, 1.8f, Vec(5, 3, 0), Vec(0, 1, 0)), 1));
  // Without this the capsule could tip over and rest on its side, at its radius of 0.4 and not at
  // half its height, 0.9.
  capsule.freezeRotation(true);
  Run(240);
  EXPECT_NEAR(box.getPosition().y, 0.5f, 0.02f);
  EXPECT_NEAR(capsule.getPosition().y, 0.9f, 0.02f);
}

TEST_F(PhysicsTest, StaticAndKinematicByDensity) {
  Physics.setStepMode(1);
  Actor still, kin, heavy;
  // Density picks the kind of actor: 0 makes a static one without mass, 0 with the kinematic
  // argument a kinematic one weighed as if the density were 1, and a positive density a dynamic
  // one. The boxes have a volume of 1, so mass equals density.
  ASSERT_TRUE(still.createTry(Box(Vec(0, 5, 0), Vec(1, 6, 1)), 0));
  ASSERT_TRUE(kin.createTry(Box(Vec(3, 5, 0), Vec(4, 6, 1)), 0, nullptr, true));
  ASSERT_TRUE(heavy.createTry(Box(Vec(6, 5, 0), Vec(7, 6, 1)), 3));
  EXPECT_EQ(still.mass(), 0);
  EXPECT_TRUE(kin.isKinematic());
  EXPECT_FLOAT_EQ(kin.mass(), 1);
  EXPECT_FLOAT_EQ(heavy.mass(), 3);
  Run(30);
  EXPECT_FLOAT_EQ(still.getPosition().y, 5.5f);
  EXPECT_FLOAT_EQ(kin.getPosition().y, 5.5f);
  EXPECT_LT(heavy.getPosition().y, 5.4f);
}

TEST_F(PhysicsTest, KinematicActorPushesABox) {
  Physics.setStepMode(1);
  Actor ground, pusher, box;
  Ground(ground);
  ASSERT_TRUE(pusher.createTry(Box(Vec(-3, 0, -1), Vec(-1, 2, 1)), 0, nullptr, true));
  ASSERT_TRUE(box.createTry(Box(Vec(-0.5f, 0, -0.5f), Vec(0.5f, 1, 0.5f)), 1));
  // The box settles first, so that the start position is taken at rest.
  Run(30);
  const Flt startX = box.getPosition().x;
  Vec p = pusher.getPosition();
  for (Int i = 0; i < 60; i++) {
    p.x += 0.05f;
    // The target is set before each step, and the step carries the pusher there. Sixty moves of
    // 0.05 add up to 3, the first 0.5 of it closing the gap between the two.
    pusher.movePosition(p);
    Run(1);
  }
  EXPECT_NEAR(pusher.getPosition().x, -2 + 3, 1e-4f);
  EXPECT_GT(box.getPosition().x, startX + 2); // in front of the pusher's face at x = 0
  // The pusher's centre ends at 1 and its face at 2, so the box's centre must be at 2.5 or beyond,
  // less 0.05 for overlap.
  EXPECT_GE(box.getPosition().x, pusher.getPosition().x + 1 + 0.5f - 0.05f);
}

TEST_F(PhysicsTest, DampingIsARate) {
  Physics.setStepMode(1);
  Actor a;
  ASSERT_TRUE(a.createTry(Ball(0.5f, Vec(0, 0, 0)), 1));
  // Gravity is off so that damping alone changes the velocity and y stays exactly 0.
  a.setGravity(false).setDamping(1).setVelocity(Vec(10, 0, 0));
  EXPECT_FALSE(a.gravity());
  Run(60);
  // A damping of 1 held for one second leaves 10 / e, about 3.68. Were it a share taken off at
  // each step, the result would depend on the number of steps.
  EXPECT_NEAR(a.getVelocity().x, 10 * std::exp(-1.f), 0.02f * 10);
  EXPECT_NEAR(a.getVelocity().x / 10, 0.37f, 0.01f);
  EXPECT_EQ(a.getPosition().y, 0);
}

TEST_F(PhysicsTest, KinematicSwitch) {
  Actor a;
  ASSERT_TRUE(a.createTry(Ball(0.5f, Vec(0, 10, 0)), 1, nullptr, true));
  a.setKinematic(false);
  EXPECT_FALSE(a.isKinematic());
  EXPECT_FALSE(a.isSleeping());
  // The mass set by the density at creation holds after the switch: a ball of radius 0.5 has 4/3 *
  // pi * 0.125, about 0.52.
  EXPECT_FLOAT_EQ(a.mass(), 4.f / 3 * 3.14159265f * 0.125f);
  a.setKinematic(false); // nothing on a dynamic one
  EXPECT_FALSE(a.isKinematic());
  Physics.setStepMode(1);
  Run(10);
  // The fall shows that the simulation itself changed, not just the flag the actor reports.
  EXPECT_LT(a.getPosition().y, 10);
}

// A kinematic actor sleeps when told, and stays asleep through steps until it is woken or moved;
// a move wakes it and is reached, as an awake one's is.
TEST_F(PhysicsTest, KinematicActorSleepsUntilWokenOrMoved) {
  Physics.setStepMode(1);
  Actor a;
  ASSERT_TRUE(a.createTry(Box(Vec(-0.5f, -0.5f, -0.5f), Vec(0.5f, 0.5f, 0.5f)), 1, nullptr, true));
  EXPECT_FALSE(a.isSleeping());
  a.setSleeping(true);
  EXPECT_TRUE(a.isSleeping());
  Run(10);
  EXPECT_TRUE(a.isSleeping());
  a.setSleeping(false);
  EXPECT_FALSE(a.isSleeping());
  Run(200); // awake, a kinematic actor never falls asleep on its own
  EXPECT_FALSE(a.isSleeping());
  a.setSleeping(true);
  // The actor is asleep here, so being awake on the next line can only come from the move.
  a.movePosition(Vec(2, 0, 0));
  EXPECT_FALSE(a.isSleeping());
  Run(1);
  EXPECT_NEAR(a.getPosition().x, 2, 1e-4f);
  EXPECT_TRUE(a.isKinematic());
}

TEST_F(PhysicsTest, GroupsAboveThirtyBecomeThirtyOne) {
  Actor a;
  ASSERT_TRUE(a.createTry(Ball(0.5f, Vec(0, 0, 0)), 1));
  a.setGroup(40);
  EXPECT_EQ(a.getGroup(), 31u);
  // The simulation's own actor must hold the limited group too, not only the value the wrapper
  // returns.
  EXPECT_EQ(a.actor->group(), 31u);
  a.setGroup(30);
  EXPECT_EQ(a.getGroup(), 30u);
}

TEST_F(PhysicsTest, CollisionOffFallsThrough) {
  Physics.setStepMode(1);
  Actor ground, box;
  Ground(ground);
  ASSERT_TRUE(box.createTry(Box(Vec(-0.5f, 0, -0.5f), Vec(0.5f, 1, 0.5f)), 1));
  // The box is resting on the ground when collision goes off, so an existing contact has to be
  // dropped, not just new ones prevented.
  Run(10);
  box.setCollision(false);
  EXPECT_FALSE(box.collision());
  Run(30);
  // At rest the centre is at 0.5, so a centre below 0 means the box has sunk through the surface.
  EXPECT_LT(box.getPosition().y, 0);
}

TEST_F(PhysicsTest, IgnoredPairPassesThrough) {
  Physics.setStepMode(1);
  Actor ground, box;
  Ground(ground);
  ASSERT_TRUE(box.createTry(Box(Vec(-0.5f, 1, -0.5f), Vec(0.5f, 2, 0.5f)), 1));
  // Set while the box is still 1 above the ground, before the two ever touch.
  box.ignorePair(ground, true);
  QueryHit hit;
  // pairIgnored takes the other actor from a query hit; filling in this one field is enough to ask
  // about the pair.
  hit.actor = ground.actor;
  EXPECT_TRUE(box.pairIgnored(hit));
  Run(60);
  EXPECT_LT(box.getPosition().y, 0);
}

// --- saved record ---

// The record of a sleeping kinematic box at (1, 2, 3), group 7, material 254, user pointer
// 0xDEADBEEF, flags kinematic | gravity | ray hits | collision | sleeping | frozen rotation.
Bytes RecordFixture() {
  // Byte 0 is the version, bytes 1 to 3 hold the group and the material, and bytes 4 to 7 the
  // pointer, lowest byte first.
  Bytes b = {0x00, 7, 0, 254, 0xEF, 0xBE, 0xAD, 0xDE};
  const UInt flags = 0x10 | 0x20 | 0x40 | 0x80 | 0x200 | 0x08;
  // The first two are the mass and the damping that the load test reads back.
  const Flt values[4] = {2, 0.5f, 0.25f, 0.01f};
  const Flt vel[6] = {0, 0, 0, 0, 0, 0};
  // Three axis vectors of an identity rotation, then the position.
  const Flt pose[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3};
  // Appends raw memory, so the order and sizes of the calls below are the record's layout. With
  // the 8 bytes above, 4 + 16 + 24 + 48 bring it to 100: the version and a record of 99.
  auto put = [&](const void *p, size_t n) {
    const Byte *c = static_cast<const Byte *>(p);
    b.insert(b.end(), c, c + n);
  };
  put(&flags, 4);
  put(values, 16);
  put(vel, 24);
  put(pose, 48);
  return b;
}

TEST_F(PhysicsTest, RecordFixtureLoads) {
  Bytes fixture = RecordFixture();
  ASSERT_EQ(fixture.size(), 1u + ACTOR_RECORD_BYTES);
  Actor a;
  // A unit box of density 1 has mass 1, so the mass of 2 checked later can only come from the
  // record.
  ASSERT_TRUE(a.createTry(Box(Vec(-0.5f, -0.5f, -0.5f), Vec(0.5f, 0.5f, 0.5f)), 1));
  Int mine = 0;
  a.setUserData(&mine);
  File f(fixture.data(), Long(fixture.size()));
  ASSERT_TRUE(a.load(f));
  EXPECT_EQ(a.getGroup(), 7u);
  EXPECT_EQ(a.material(), 254u);
  EXPECT_EQ(a.getUserData(), &mine); // a saved pointer is stale: the present one stays
  EXPECT_TRUE(a.isKinematic());
  EXPECT_TRUE(a.isSleeping());
  EXPECT_TRUE(a.frozenRotation());
  EXPECT_FLOAT_EQ(a.mass(), 2);
  EXPECT_FLOAT_EQ(a.damping(), 0.5f);
  EXPECT_EQ(a.getPosition(), Vec(1, 2, 3));
  // A damaged version or a short record fails.
  fixture[0] = 1;
  File wrong(fixture.data(), Long(fixture.size()));
  EXPECT_FALSE(a.load(wrong));
  // The version is put back so that the missing last byte is the only reason left for the next
  // load to fail.
  fixture[0] = 0;
  File shortRecord(fixture.data(), Long(fixture.size() - 1));
  EXPECT_FALSE(a.load(shortRecord));
}

TEST_F(PhysicsTest, SaveAndLoadRoundTrip) {
  Actor a;
  ASSERT_TRUE(a.createTry(Box(Vec(-0.5f, -0.5f, -0.5f), Vec(0.5f, 0.5f, 0.5f)), 1));
  // The user pointer is set on purpose, so that the zeros checked in the saved bytes prove it was
  // left out.
  a.setUserData(&a).setGroup(9).setMaterial(3).setDamping(0.25f).setPosition(Vec(4, 5, 6));
  a.setSleeping(true);
  ASSERT_TRUE(a.isSleeping());
  File f;
  f.writeMemory();
  ASSERT_TRUE(a.save(f));
  EXPECT_EQ(f.size(), 1 + ACTOR_RECORD_BYTES);
  f.pos(0);
  Byte rec[1 + ACTOR_RECORD_BYTES];
  ASSERT_TRUE(f.get(rec, sizeof(rec)));
  EXPECT_EQ(std::memcmp(rec + 4, "\0\0\0\0", 4), 0); // no pointer in the file

  Actor b;
  ASSERT_TRUE(b.createTry(Box(Vec(-0.5f, -0.5f, -0.5f), Vec(0.5f, 0.5f, 0.5f)), 1));
  // The saved actor isn't frozen; freezing this one beforehand shows that loading adds frozen bits
  // and takes none away.
  b.freezeRotation(true);
  f.pos(0);
  ASSERT_TRUE(b.load(f));
  EXPECT_TRUE(b.isSleeping());
  EXPECT_TRUE(b.frozenRotation()); // frozen bits never clear on load
  EXPECT_EQ(b.getGroup(), 9u);
  EXPECT_EQ(b.material(), 3u);
  EXPECT_FLOAT_EQ(b.damping(), 0.25f);
  EXPECT_EQ(b.getPosition(), Vec(4, 5, 6));

  // Kinematic and sleeping survive together, also onto an awake actor.
  a.setKinematic(true).setSleeping(true);
  ASSERT_TRUE(a.isSleeping());
  File g;
  g.writeMemory();
  ASSERT_TRUE(a.save(g));
  // Woken first, so that sleeping after the load comes from the record and not from the earlier
  // one.
  b.setSleeping(false);
  g.pos(0);
  ASSERT_TRUE(b.load(g));
  EXPECT_TRUE(b.isKinematic());
  EXPECT_TRUE(b.isSleeping());

  // An empty actor saves zeros, the identity and gravity, ray hits and collision.
  Actor empty;
  File h;
  h.writeMemory();
  ASSERT_TRUE(empty.save(h));
  h.pos(0);
  ASSERT_TRUE(h.get(rec, sizeof(rec)));
  UInt flags;
  // The flags follow the version byte and the 7 bytes of group, material and pointer.
  std::memcpy(&flags, rec + 1 + 7, 4);
  // Gravity 0x20, ray hits 0x40 and collision 0x80.
  EXPECT_EQ(flags, 0xE0u);
  Flt pose[12];
  // The pose starts after the 7 bytes, the flags, four values and six velocities: 7 + 4 + 16 + 24
  // = 51. Elements 0, 4 and 8 are the diagonal of its rotation.
  std::memcpy(pose, rec + 1 + 51, 48);
  EXPECT_EQ(pose[0], 1);
  EXPECT_EQ(pose[4], 1);
  EXPECT_EQ(pose[8], 1);
}

// --- exiting forms ---

TEST(ActorExit, WithoutPhysics) {
  // A plain TEST without the fixture, so Physics isn't set up here. EXPECT_EXIT runs the statement
  // in a child process, so the exit doesn't end the test run.
  Actor a;
  EXPECT_EXIT(a.create(Ball(1, Vec(0, 0, 0))), testing::ExitedWithCode(255),
              "Attempting to create an actor without creating Physics first\\.");
}

TEST_F(PhysicsTest, ExitNamesTheShape) {
  // Where createTry returns false, create ends the process with a message listing its arguments.
  // The count of 0 shapes shows that the refused ball isn't counted.
  Actor a;
  // A position that isn't a number is refused by the simulation.
  EXPECT_EXIT(a.create(Ball(1, Vec(std::nanf(""), 0, 0)), 2), testing::ExitedWithCode(255),
              "Can't create actor:\nActor::create\\(Ball &ball, Flt density, Vec \\*center, Bool kinematic\\);\nball = "
              "Radius: 1.000, Pos: NaN, 0.000, 0.000\ndensity = 2.000\nkinematic = 0\nActor Shapes: 0 / 65536");
}

} // namespace Test
} // namespace KV
