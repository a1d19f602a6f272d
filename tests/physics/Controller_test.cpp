// The character controller: its clamps and saved record, and in a scene of gravity (0, -25, 0) at
// 60 Hz: resting, walking, steps, slopes, jumps, crouching under a ceiling, fly mode, rest modes.
#include "PhysFixtures.h"
#include "PhysicsFixture.h"
#include "physics/Controller.h"
#include "misc/Clock.h"

#include <cmath>

namespace KV {
namespace Test {

namespace {

struct ControllerScene : testing::Test {
  Byte restMode = 1;
  void SetUp() override { start(1); }
  void TearDown() override {
    Physics.del();
    Clock.gameDelta = 0;
  }
  void start(Byte mode) {
    Physics.del();
    restMode = mode;
    ASSERT_TRUE(Physics.createTry(mode, false, Str(u"Bin")));
    Physics.setGravity(Vec(0, -25, 0)).setStepMode(1);
    Clock.gameDelta = 1.f / 60;
  }
  // frames of the world update: the controller's step, then the physics step.
  static void Walk(Controller &c, Int frames, const Vec &v = Vec(0, 0, 0), Bool crouch = false, Flt jump = 0) {
    for (Int i = 0; i < frames; i++) {
      c.step(v, crouch, jump);
      Physics.beginStep(1.f / 60);
      Physics.endStep();
    }
  }
  // Feet of a standing capsule of 0.4 / 1.8 at x, z on the ground at height y.
  static Controller &Make(Controller &c, Flt x, Flt y, Flt z) {
    return c.create(0.4f, 1.8f, Vec(x, y + 0.9f + 0.01f, z));
  }
};

// A ramp of angle a (radians) rising along +x, its top face through the origin.
void Ramp(Actor &a, Flt angle) {
  Matrix m;
  m.setRotateZ(angle);
  m.pos = Vec(0, 0, 0);
  OrientedBox b(Box(Vec(-20, -1, -5), Vec(20, 0, 5)), m);
  ASSERT_TRUE(a.createTry(b, 0));
}

Bytes Save(const Controller &c) {
  File f;
  f.writeMemory();
  EXPECT_TRUE(c.save(f));
  Bytes out(size_t(f.size()));
  f.pos(0);
  f.get(out.data(), Int(out.size()));
  return out;
}

} // namespace

TEST_F(ControllerScene, CreationClampsTheCapsule) {
  struct Case {
    Flt r, h, radius, height;
  };
  const Case cases[] = {{0.4f, 1.8f, 0.4f, 1.8f},   // as asked
                        {1, 1.01f, 0.5f, 1.01f},    // radius cut to (h - 0.01) / 2
                        {0.001f, 1, 0.02f, 1},      // radius raised to 4 × skin width
                        {0.4f, 0.1f, 0.045f, 0.1f}}; // (0.1 - 0.01) / 2, then the height stays
  for (const Case &c : cases) {
    Controller k;
    k.create(c.r, c.h, Vec(0, 5, 0));
    EXPECT_NEAR(k.radius, c.radius, 1e-6f) << c.r << " " << c.h;
    EXPECT_NEAR(k.height, c.height, 1e-6f) << c.r << " " << c.h;
    EXPECT_NEAR(k.crouchHeight, c.height * 0.67f, 1e-6f);
    EXPECT_EQ(k.actor.getGroup(), 28u);
    EXPECT_EQ(k.actor.material(), 254u);
    EXPECT_TRUE(k.actor.frozenRotation());
    EXPECT_FLOAT_EQ(k.actor.damping(), 1);
  }
  Controller origin;
  const Vec o(1, 2, 3);
  origin.create(0.4f, 1.8f, Vec(1, 3, 3), &o);
  EXPECT_EQ(origin.offset, Vec(0, 1, 0));
  EXPECT_EQ(origin.actor.getPosition(), o);
}

TEST_F(ControllerScene, RecordRoundTripFixtureAndFailures) {
  Controller c;
  const Vec o(0, 0, 0);
  c.create(0.4f, 1.8f, Vec(2, 1, 3), &o);
  c.crouched = c.fly = true;
  c.airTime = 0.125f;
  c.hitNormal = Vec(0, 1, 0);
  const Bytes first = Save(c);
  ASSERT_EQ(first.size(), 1u + 85 + 1 + ACTOR_RECORD_BYTES);
  EXPECT_EQ(first[1], 0x11); // crouched and fly
  Controller again;
  File f(first.data(), Long(first.size()));
  ASSERT_TRUE(again.load(f));
  EXPECT_EQ(Save(again), first);
  EXPECT_EQ(again.offset, Vec(2, 1, 3));
  EXPECT_NEAR(again.currentHeight, 1.8f, 1e-6f);

  // By hand: version 0, the block of a crouched capsule, the actor's record of the saved one.
  ByteWriter w;
  w.u8(0).u8(0x01).f32(0.5f).f32(2).f32(1.34f).f32(1.34f).f32(0).f32(0);
  for (Int i = 0; i < 9; i++) w.f32(0); // velocity, ground normal, offset
  for (Int i = 0; i < 6; i++) w.f32(0); // hit position and normal
  w.bytes(Bytes(first.end() - 1 - ACTOR_RECORD_BYTES, first.end()));
  File hand(w.b.data(), Long(w.b.size()));
  ASSERT_TRUE(again.load(hand));
  EXPECT_TRUE(again.crouched);
  EXPECT_FLOAT_EQ(again.radius, 0.5f);
  Shape s = again.actor.firstShape(true);
  ASSERT_EQ(s.type, SHAPE_CAPSULE);
  EXPECT_NEAR(s.capsule.height, 1.34f, 1e-5f);
  EXPECT_NEAR(s.capsule.pos.y, (1.34f - 2) / 2, 1e-5f); // the feet where the standing capsule had them

  Bytes v1 = first, shortBlock(first.begin(), first.begin() + 60), noActor(first.begin(), first.begin() + 86);
  v1[0] = 1;
  for (const Bytes &b : {v1, shortBlock, noActor}) {
    File bf(b.data(), Long(b.size()));
    Controller k;
    EXPECT_FALSE(k.load(bf)) << b.size();
  }
}

TEST_F(ControllerScene, RestsWalksAndClimbsSmallSteps) {
  Actor ground;
  Ground(ground);
  Controller c;
  Make(c, 0, 0, 0);
  Walk(c, 60);
  EXPECT_NEAR(c.actor.getPosition().y, 0.9f, 0.02f); // no sinking
  EXPECT_TRUE(c.onGround);
  EXPECT_NEAR(c.hitNormal.y, 1, 1e-3f);
  const Flt x0 = c.actor.getPosition().x;
  Walk(c, 60, Vec(4, 0, 0));
  EXPECT_NEAR(c.actor.getPosition().x - x0, 4, 0.4f);
  EXPECT_NEAR(c.actor.getPosition().y, 0.9f, 0.03f);

  for (Flt step : {0.1f, 0.5f}) {
    Actor box;
    ASSERT_TRUE(box.createTry(Box(Vec(2, 0, -5), Vec(10, step, 5)), 0));
    Controller k;
    Make(k, 0, 0, 0);
    Walk(k, 30);
    Walk(k, 90, Vec(3, 0, 0));
    if (step < 0.2f) {
      EXPECT_GT(k.actor.getPosition().x, 3) << step;
      EXPECT_NEAR(k.actor.getPosition().y, 0.9f + step, 0.03f);
    } else {
      EXPECT_LT(k.actor.getPosition().x, 2) << step; // stopped at the edge
    }
  }
}

TEST_F(ControllerScene, SlopesHoldOrSlide) {
  Actor ramp;
  Ramp(ramp, 0.5235988f); // 30 degrees
  Controller c;
  Make(c, 0, 0, 0);
  Walk(c, 90);
  const Vec rest = c.actor.getPosition();
  Walk(c, 60);
  EXPECT_TRUE(c.onGround);
  EXPECT_EQ(c.actor.material(), 255u); // still on a slope
  EXPECT_LT((c.actor.getPosition() - rest).length(), 0.02f);
  Walk(c, 1, Vec(2, 0, 0));
  EXPECT_EQ(c.actor.material(), 254u);

  Actor steep;
  ramp.del();
  Ramp(steep, 1.0471976f); // 60 degrees: normal y 0.5
  Controller s;
  Make(s, 0, 0, 0);
  Walk(s, 30);
  const Vec start = s.actor.getPosition();
  Walk(s, 60);
  EXPECT_FALSE(s.groundContact);
  EXPECT_LT(s.actor.getPosition().y, start.y - 0.5f); // slid down
}

TEST_F(ControllerScene, JumpsOnceAndSleepKeepsTheTimer) {
  Actor ground;
  Ground(ground);
  Controller c;
  Make(c, 0, 0, 0);
  Walk(c, 30);
  Walk(c, 1, Vec(0, 0, 0), false, 8);
  EXPECT_TRUE(c.jumping);
  EXPECT_FALSE(c.onGround);
  const Flt vy = c.actor.getVelocity().y;
  EXPECT_GT(vy, 7);
  Walk(c, 1, Vec(0, 0, 0), false, 8); // while jumping: nothing more
  EXPECT_LT(c.actor.getVelocity().y, vy);
  Flt top = 0;
  for (Int i = 0; i < 60; i++) {
    Walk(c, 1);
    top = Max(top, c.actor.getPosition().y);
  }
  EXPECT_GT(top, 0.9f + 0.8f); // v² / 2g = 64 / 50 less what the damping takes
  EXPECT_NEAR(c.actor.getPosition().y, 0.9f, 0.02f);
  EXPECT_TRUE(c.onGround);
  // Asleep: neither the probe nor the timer runs.
  c.actor.setSleeping(true);
  c.airTime = 0.5f;
  c.groundContact = false;
  c.step(Vec(0, 0, 0), false, 0);
  EXPECT_TRUE(c.onGround);
  EXPECT_FLOAT_EQ(c.airTime, 0.5f);
}

TEST_F(ControllerScene, CrouchesUnderACeilingUntilItIsFree) {
  Actor ground;
  Ground(ground);
  Controller c;
  Make(c, 0, 0, 0);
  Walk(c, 30);
  Walk(c, 30, Vec(0, 0, 0), true);
  EXPECT_TRUE(c.crouched);
  EXPECT_NEAR(c.currentHeight, 1.8f * 0.67f, 1e-5f);
  Shape w = c.actor.firstShape(false);
  EXPECT_NEAR(w.capsule.pos.y - w.capsule.height / 2, 0, 0.02f); // feet in place
  Actor ceiling;
  ASSERT_TRUE(ceiling.createTry(Box(Vec(-3, 1.4f, -3), Vec(3, 2, 3)), 0));
  Walk(c, 30); // crouch released under the ceiling
  EXPECT_TRUE(c.crouched);
  EXPECT_NEAR(c.currentHeight, 1.8f * 0.67f, 1e-5f);
  w = c.actor.firstShape(false);
  EXPECT_NEAR(w.capsule.pos.y - w.capsule.height / 2, 0, 0.02f);
  ceiling.del();
  Walk(c, 30);
  EXPECT_FALSE(c.crouched);
  EXPECT_NEAR(c.currentHeight, 1.8f, 1e-5f);
  EXPECT_NEAR(c.actor.getPosition().y, 0.9f, 0.02f);
}

TEST_F(ControllerScene, FlyModeAndRestModes) {
  Controller c;
  Make(c, 0, 5, 0);
  c.setFlyMode(true);
  EXPECT_FALSE(c.actor.gravity());
  Walk(c, 30);
  EXPECT_NEAR(c.actor.getPosition().y, 5.91f, 0.01f); // hangs
  Walk(c, 30, Vec(0, 6, 0));
  EXPECT_GT(c.actor.getPosition().y, 6);
  c.setFlyMode(false);
  EXPECT_TRUE(c.actor.gravity());

  for (Byte mode : {Byte(2), Byte(3)}) {
    start(mode);
    Actor ramp;
    Ramp(ramp, 0.5235988f);
    Controller k;
    Make(k, 0, 0, 0);
    Walk(k, 90);
    ASSERT_TRUE(k.onGround) << int(mode);
    if (mode == 2) EXPECT_FALSE(k.actor.gravity());
    else EXPECT_TRUE(k.actor.frozenPosX() && k.actor.frozenPosZ());
    const Vec rest = k.actor.getPosition();
    Walk(k, 60);
    EXPECT_LT((k.actor.getPosition() - rest).length(), 0.05f) << int(mode);
    Walk(k, 1, Vec(2, 0, 0));
    if (mode == 2) EXPECT_TRUE(k.actor.gravity());
    else EXPECT_FALSE(k.actor.frozenPosX() || k.actor.frozenPosZ());
  }
}

} // namespace Test
} // namespace KV
