// Joints: break forces, the bone forms' limits, a door's hinge under torque, the saved form of all
// five kinds, a hand-made slider record, bad records; the grab carrying, turning soft against a
// wall and letting go.
#include "PhysFixtures.h"
#include "PhysicsFixture.h"
#include "physics/Joint.h"
#include "port/physics/Sdk.h"

#include <cmath>

namespace KV {
namespace Test {

namespace {
Bytes SaveJoint(const Joint &j) {
  File f;
  f.writeMemory();
  EXPECT_TRUE(j.save(f));
  Bytes out(size_t(f.size()));
  f.pos(0);
  f.get(out.data(), Int(out.size()));
  return out;
}

Bool LoadJoint(Joint &j, const Bytes &b, Actor &a, Actor *other) {
  File f(b.data(), Long(b.size()));
  return j.load(f, a, other);
}

// The box's turn about y from its pose's x axis.
Flt Yaw(const Actor &a) {
  const Matrix m = a.pose();
  return std::atan2(-m.x.z, m.x.x);
}
} // namespace

TEST_F(PhysicsTest, BreakForcesAndBoneLimits) {
  Actor a, b;
  ASSERT_TRUE(a.createTry(Box(Vec(-0.5f, 0, -0.5f), Vec(0.5f, 1, 0.5f)), 1));
  ASSERT_TRUE(b.createTry(Box(Vec(-0.5f, 1, -0.5f), Vec(0.5f, 2, 0.5f)), 1));
  Joint j;
  j.makeBoneBall(a, b, Vec(0, 1, 0), Vec(0, 1, 0), 2.7052603f, 0.43633232f);
  ASSERT_TRUE(j.is());
  EXPECT_FLOAT_EQ(j.joint->desc().swing, 1.2566371f);
  EXPECT_FLOAT_EQ(j.joint->desc().high, 0.43633232f);
  EXPECT_FLOAT_EQ(j.joint->desc().springK, 5e-5f);
  j.setBreakForce(-1, -1);
  EXPECT_EQ(j.joint->desc().maxForce, 3.4028235e38f);
  EXPECT_EQ(j.joint->desc().maxTorque, 3.4028235e38f);
  Joint none;
  none.setBreakForce(1, 1); // nothing without a joint
  EXPECT_FALSE(none.is());
}

TEST_F(PhysicsTest, AJointTornApartSavesAsNone) {
  Physics.setGravity(Vec(0, -10, 0)).setStepMode(1);
  Actor weight;
  ASSERT_TRUE(weight.createTry(Box(Vec(-0.5f, 4, -0.5f), Vec(0.5f, 5, 0.5f)), 10)); // 10 units of mass
  Joint j;
  j.makeHinge(weight, nullptr, Vec(0, 5, 0), Vec(1, 0, 0), -1, 1);
  ASSERT_TRUE(j.is());
  j.setBreakForce(20, 20); // less than its weight
  Run(30);
  EXPECT_TRUE(j.broken());
  EXPECT_LT(weight.getPosition().y, 3.5f);
  const Bytes saved = SaveJoint(j);
  EXPECT_EQ(saved, (Bytes{0, JOINT_SAVE_NONE}));
  Joint again;
  ASSERT_TRUE(LoadJoint(again, saved, weight, nullptr));
  EXPECT_FALSE(again.is());
}

TEST_F(PhysicsTest, ADoorOnTheWorldStaysWithinItsHinge) {
  Physics.setGravity(Vec(0, -10, 0)).setStepMode(1);
  Actor door;
  ASSERT_TRUE(door.createTry(Box(Vec(0, 0, -0.05f), Vec(1, 2, 0.05f)), 1));
  Joint hinge;
  hinge.makeHinge(door, nullptr, Vec(0, 1, 0), Vec(0, 1, 0), -0.2f, 1.5f);
  ASSERT_TRUE(hinge.is());
  Flt lowest = 0, highest = 0, opened = 0;
  for (Int i = 0; i < 360; i++) {
    door.applyTorque(Vec(0, i < 180 ? 0.5f : -0.5f, 0));
    Run(1);
    lowest = Min(lowest, Yaw(door));
    highest = Max(highest, Yaw(door));
    if (i == 179) opened = Yaw(door);
  }
  // Pushed both ways it rests at each limit; the swing past one when it strikes is small.
  EXPECT_NEAR(opened, 1.5f, 0.03f);
  EXPECT_NEAR(Yaw(door), -0.2f, 0.03f);
  EXPECT_LE(highest, 1.6f);
  EXPECT_GE(lowest, -0.3f);
  EXPECT_NEAR(door.getPosition().y, 1, 0.02f); // still on its hinge
}

TEST_F(PhysicsTest, EveryKindSavesAndLoadsTheSameBytes) {
  Actor a, b;
  ASSERT_TRUE(a.createTry(Box(Vec(-0.5f, 0, -0.5f), Vec(0.5f, 1, 0.5f)), 1));
  ASSERT_TRUE(b.createTry(Box(Vec(1, 0, -0.5f), Vec(2, 1, 0.5f)), 1));
  const Vec anchors[2] = {Vec(0.5f, 0.5f, 0), Vec(-0.5f, 0.5f, 0)}, axes[2] = {Vec(1, 0, 0), Vec(1, 0, 0)},
            normals[2] = {Vec(0, 1, 0), Vec(0, 1, 0)};
  const Flt swing = 0.5f, twist = 0.25f;
  const Vec2 spring(50, 5);
  Joint joints[7];
  joints[0].makeFixed(a, &b);
  joints[1].makeHinge(a, &b, Vec(1, 0.5f, 0), Vec(0, 0, 1), -0.5f, 0.75f, true);
  joints[2].makeBall(a, &b, Vec(1, 0.5f, 0), Vec(1, 0, 0), &swing, &twist);
  joints[3].makeSlider(a, &b, anchors, axes, normals, 0.1f, 0.4f);
  joints[4].makeDistance(a, &b, Vec(0, 0.5f, 0), Vec(0, 0.5f, 0), 0.5f, 2, &spring);
  joints[5].makeBoneHinge(a, b, Vec(1, 0.5f, 0), Vec(0, 0, 1), 0, 2.443461f);
  joints[6].makeBoneBall(a, b, Vec(1, 0.5f, 0), Vec(1, 0, 0), 0.5235988f, 0.6108652f);
  for (Int i = 0; i < 7; i++) {
    ASSERT_TRUE(joints[i].is()) << i;
    joints[i].setBreakForce(100 + Flt(i), 200);
    const Bytes first = SaveJoint(joints[i]);
    Joint again;
    ASSERT_TRUE(LoadJoint(again, first, a, &b)) << i;
    ASSERT_TRUE(again.is()) << i;
    EXPECT_EQ(SaveJoint(again), first) << i;
    EXPECT_EQ(again.joint->desc().limitHardness, joints[i].joint->desc().limitHardness) << i;
  }
  const Bytes hinge = SaveJoint(joints[1]);
  EXPECT_EQ(hinge.size(), 1u + 1 + 72 + 3 + 8 + 8);
  EXPECT_EQ(hinge[1], JOINT_SAVE_HINGE);
}

TEST_F(PhysicsTest, AHandMadeSliderKeepsItsOffset) {
  Actor box;
  ASSERT_TRUE(box.createTry(Box(Vec(-0.5f, 4.5f, -0.5f), Vec(0.5f, 5.5f, 0.5f)), 1));
  box.setGravity(true);
  // Version 0, slider; anchors (box centre, world point), axes x, normals y; d1 0.2, d2 1; no
  // collision; unbreakable.
  ByteWriter w;
  w.u8(0).u8(JOINT_SAVE_SLIDER);
  for (Flt v : {0.f, 0.f, 0.f, 0.f, 5.f, 0.f}) w.f32(v);
  for (Flt v : {1.f, 0.f, 0.f, 1.f, 0.f, 0.f}) w.f32(v);
  for (Flt v : {0.f, 1.f, 0.f, 0.f, 1.f, 0.f}) w.f32(v);
  w.f32(0.2f).f32(1).u8(0).f32(-1).f32(-1);
  Joint slider;
  ASSERT_TRUE(LoadJoint(slider, w.b, box, nullptr));
  ASSERT_TRUE(slider.is());
  Physics.setStepMode(1);
  // The world frame's offset from the box's along x stays in -1..-0.2: pushed each way the box
  // stops at 0.2 and 1.
  for (Flt g : {-10.f, 10.f}) {
    Physics.setGravity(Vec(g, 0, 0));
    Run(120);
    EXPECT_NEAR(box.getPosition().x, g < 0 ? 0.2f : 1, 0.03f) << g;
    EXPECT_NEAR(box.getPosition().y, 5, 0.02f);
  }
  const Bytes again = SaveJoint(slider); // the same, but unbreakable is written as the largest force
  ASSERT_EQ(again.size(), w.b.size());
  EXPECT_EQ(Bytes(again.begin(), again.end() - 8), Bytes(w.b.begin(), w.b.end() - 8));
}

TEST_F(PhysicsTest, BadJointRecordsFail) {
  Actor a;
  ASSERT_TRUE(a.createTry(Ball(0.5f, Vec(0, 0, 0)), 1));
  Joint j;
  const Bytes version1 = {1, JOINT_SAVE_FIXED}, kind6 = {0, 6}, cut = {0, JOINT_SAVE_HINGE, 0, 0};
  for (const Bytes &b : {version1, kind6, cut}) {
    EXPECT_FALSE(LoadJoint(j, b, a, nullptr));
    EXPECT_FALSE(j.is());
  }
}

TEST_F(PhysicsTest, GrabCarriesTurnsSoftAgainstAWallAndLetsGo) {
  Physics.setGravity(Vec(0, -10, 0)).setStepMode(1);
  Actor ground, wall, box;
  Ground(ground);
  ASSERT_TRUE(wall.createTry(Box(Vec(3, 0, -5), Vec(4, 5, 5)), 0));
  ASSERT_TRUE(box.createTry(Box(Vec(-0.25f, 0, -0.25f), Vec(0.25f, 0.5f, 0.25f)), 1));
  Run(10);
  GrabJoint grab;
  grab.attach(box, Vec(0, 0.25f, 0), 200);
  EXPECT_TRUE(grab.is());
  EXPECT_TRUE(grab.rigid);
  EXPECT_FALSE(grab.holder.collision());
  // Carried up and along: it follows the target rigidly.
  for (Int i = 0; i < 60; i++) {
    grab.setTarget(Vec(Flt(i) / 60, 0.25f + 1.5f * Flt(i) / 60, 0));
    Run(1);
  }
  EXPECT_TRUE(grab.rigid);
  EXPECT_LT((Vec(0, 0.25f, 0) * box.pose() - Vec(59.f / 60, 0.25f + 1.5f * 59 / 60, 0)).length(), 0.1f);
  // Into the wall: soft, and the box stays outside it.
  for (Int i = 0; i < 60; i++) {
    grab.setTarget(Vec(5, 1.75f, 0));
    Run(1);
  }
  EXPECT_FALSE(grab.rigid);
  EXPECT_LT(box.getPosition().x, 3);
  // Free again: rigid.
  for (Int i = 0; i < 30; i++) {
    grab.setTarget(Vec(1, 1.75f, 0));
    Run(1);
  }
  EXPECT_TRUE(grab.rigid);
  grab.release();
  EXPECT_FALSE(grab.is());
  EXPECT_FALSE(grab.holder.is());
  EXPECT_FALSE(grab.joint.is());
}

} // namespace Test
} // namespace KV
