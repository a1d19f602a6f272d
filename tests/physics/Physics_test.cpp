// The manager: creation defaults, the step in both modes, step rate, group pairs and the game's
// start-up rules, the contact hook.
#include "PhysicsFixture.h"
#include "physics/Query.h"
#include "misc/EngineLocks.h"
#include "port/physics/Sdk.h"
#include "graphics/Camera.h"
#include "mesh/AnimatedSkeleton.h"

#include <atomic>
#include <thread>

namespace KV {
namespace Test {

// A plain TEST rather than the fixture, so no SetUp has made a scene. It relies on the fixture's
// TearDown, which deletes the scene after each test that made one.
TEST(PhysicsManager, NothingExistsBeforeCreation) {
  EXPECT_FALSE(Physics.isCreated());
  EXPECT_EQ(Physics.totalShapes(), 0);
  // The setters can still be chained without a scene, but they store nothing: the mode asked for
  // is 1 and stays 0.
  Physics.setStepMode(1).setStepRate(30).ignoreGroupPair(1, 2, true);
  EXPECT_EQ(Physics.stepMode, 0);
  // With nothing to simulate, beginStep must return without PhysicsLock. The endStep below must
  // then cope with a lock that was never taken.
  Physics.beginStep(1.f / 60);
  EXPECT_FALSE(PhysicsLock.ownedByCaller());
  EXPECT_FALSE(Physics.stepped);
  Physics.endStep();
  Actor a;
  EXPECT_FALSE(a.createTry(Ball(1, Vec(0, 0, 0))));
  EXPECT_FALSE(a.is());
}

TEST_F(PhysicsTest, CreationDefaults) {
  EXPECT_TRUE(Physics.isCreated());
  EXPECT_EQ(Physics.walkableGroup, -1);
  EXPECT_EQ(Physics.stepRate, 60);
  EXPECT_EQ(Physics.stepMode, 0);
  EXPECT_FLOAT_EQ(Physics.skinWidth, 0.005f);
  EXPECT_EQ(Physics.gravity, Vec(0, -9.8f, 0));
  // Bit g of a group's mask says whether it collides with group g. 0x3FFFFFFF lacks bits 30 and
  // 31, so group 29 ignores those two groups. Group 30's mask lacks bit 29, the same pair seen
  // from the other side.
  EXPECT_EQ(Physics.groupMasks[0], 0xFFFFFFFFu);
  EXPECT_EQ(Physics.groupMasks[29], 0x3FFFFFFFu);
  EXPECT_EQ(Physics.groupMasks[30], ~(1u << 29));
  Phys::Scene *s = PhysicsScene();
  EXPECT_FLOAT_EQ(s->material(0).restitution, 0.3f);
  EXPECT_FLOAT_EQ(s->material(0).staticFriction, 1.2f);
  EXPECT_FLOAT_EQ(s->material(254).dynamicFriction, 0); // rest mode 1
  EXPECT_EQ(s->material(254).restitutionCombine, Phys::COMBINE_MULTIPLY);
  EXPECT_FLOAT_EQ(s->material(255).dynamicFriction, 12);
  EXPECT_EQ(s->material(255).frictionCombine, Phys::COMBINE_MAX);
  // A second creation changes nothing.
  Physics.setStepMode(1);
  // The call succeeds because a scene already exists, yet its arguments are not applied. Had the
  // defaults been set again, the mode would have gone back from 1 to 0.
  EXPECT_TRUE(Physics.createTry(0, false, Str()));
  EXPECT_EQ(Physics.stepMode, 1);
}

TEST_F(PhysicsTest, FrameFittedSubSteps) {
  Physics.setStepMode(1);
  // Kept to show at the end that stepCount grows by one for a frame, whatever its number of
  // sub-steps.
  const UInt count = Physics.stepCount;
  struct Case {
    Flt dt;
    // Sub-steps expected for the frame at 60 per second. 1/30 s needs 2, a whole second would need
    // 60 but is capped at 16, and 0.004 s is shorter than one sub-step yet still gets one of its
    // own length.
    Int steps;
  } cases[] = {{1.f / 30, 2}, {1, 16}, {0.004f, 1}, {1.f / 60, 1}};
  for (const Case &c : cases) {
    Physics.beginStep(c.dt);
    EXPECT_TRUE(PhysicsLock.ownedByCaller());
    Physics.endStep();
    EXPECT_FALSE(PhysicsLock.ownedByCaller());
    Flt step;
    Int maxSteps, last;
    PhysicsScene()->timing(step, maxSteps, last);
    EXPECT_EQ(last, c.steps) << c.dt;
    // The sub-step must be a hair shorter than an equal share of the frame. Then the time handed
    // to the scene is sure to cover all the sub-steps, where rounding of an exact share could lose
    // the last one.
    EXPECT_LT(step, c.dt / c.steps) << c.dt;
    EXPECT_NEAR(step, c.dt / c.steps, c.dt * 1e-5f) << c.dt;
    EXPECT_TRUE(Physics.stepped);
    EXPECT_FLOAT_EQ(Physics.simulatedTime, c.dt);
  }
  // Many frames in a row: never one sub-step dropped by the carried remainder.
  for (Int i = 0; i < 600; i++) {
    // Since each sub-step is slightly short, a little time is left over in each frame. Over 600
    // frames that rest must not add up to an extra sub-step either, so the count has to be exactly
    // 1.
    Physics.beginStep(1.f / 60);
    Physics.endStep();
    Flt step;
    Int maxSteps, last;
    PhysicsScene()->timing(step, maxSteps, last);
    ASSERT_EQ(last, 1) << i;
  }
  // The 4 cases and the 600 frames make 604. Counting sub-steps instead would give more, as the
  // first two cases alone run 2 and 16.
  EXPECT_EQ(Physics.stepCount, count + 604);
}

TEST_F(PhysicsTest, PausedFrameTakesNoLock) {
  Physics.setStepMode(1);
  const UInt count = Physics.stepCount;
  Run(1);
  EXPECT_TRUE(Physics.stepped);
  // A frame of no time still moves the last frame's results into the "Before" fields:
  // steppedBefore turns true and simulatedTimeBefore becomes 1/60, while the current values are
  // cleared.
  Physics.beginStep(0);
  EXPECT_FALSE(PhysicsLock.ownedByCaller());
  EXPECT_FALSE(Physics.stepped);
  EXPECT_TRUE(Physics.steppedBefore);
  EXPECT_EQ(Physics.simulatedTime, 0);
  EXPECT_FLOAT_EQ(Physics.simulatedTimeBefore, 1.f / 60);
  Physics.endStep();
  EXPECT_EQ(Physics.stepCount, count + 1);
  EXPECT_GE(Physics.stepDuration, 0);
}

TEST_F(PhysicsTest, FixedStepsCarryTheRest) {
  // Mode 0 at 60 per second: a frame shorter than a sub-step simulates nothing, the rest carries.
  Physics.beginStep(0.01f);
  Physics.endStep();
  EXPECT_FALSE(Physics.stepped);
  EXPECT_EQ(Physics.simulatedTime, 0);
  // The carried 0.01 s and this 0.01 s make 0.02 s, enough for one sub-step of about 0.0167 s.
  // simulatedTime then holds the sub-step's length and not the frame's, and about 0.0033 s is
  // carried on.
  Physics.beginStep(0.01f);
  Physics.endStep();
  EXPECT_TRUE(Physics.stepped);
  EXPECT_FLOAT_EQ(Physics.simulatedTime, 1.f / 60);
  // At most 16 sub-steps.
  Physics.beginStep(1);
  Physics.endStep();
  EXPECT_FLOAT_EQ(Physics.simulatedTime, 16.f / 60);
}

TEST_F(PhysicsTest, StepRate) {
  // A negative rate is stored as a request of 0, which leaves the choice of the rate to the
  // manager.
  Physics.setStepRate(-5);
  EXPECT_EQ(Physics.stepRateRequested, 0);
  EXPECT_EQ(Physics.stepRate, 60); // no display: 60
  Physics.setStepRate(30);
  EXPECT_EQ(Physics.stepRate, 30);
  Physics.beginStep(1.f / 30);
  Physics.endStep();
  EXPECT_FLOAT_EQ(Physics.simulatedTime, 1.f / 30);
}

// The lock taken in beginStep stays with the calling thread until endStep, so another thread can't
// enter the physics between the two calls.
TEST_F(PhysicsTest, StepLockHoldsOtherThreadsOff) {
  Physics.setStepMode(1);
  Physics.beginStep(1.f / 60);
  std::atomic<Bool> got{false};
  std::thread other([&] {
    PhysicsLock.enter();
    got = true;
    PhysicsLock.leave();
  });
  // Gives the other thread time to reach enter(). If it starts later than this, got is still
  // false, so a slow machine can't make the check fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(got);
  // Must come before join: the other thread is waiting for the lock, and joining it while this
  // thread holds the lock would never return.
  Physics.endStep();
  other.join();
  EXPECT_TRUE(got);
}

TEST_F(PhysicsTest, GroupPairs) {
  // Groups run from 0 to 31. A pair with 32 has no bit in a mask and must leave the mask of group
  // 3 as it was.
  Physics.ignoreGroupPair(3, 32, true);
  EXPECT_EQ(Physics.groupMasks[3], 0xFFFFFFFFu);
  // A group can ignore itself. Both sides of the pair are then the same bit, and the mask becomes
  // 0xFFFFFFF7.
  Physics.ignoreGroupPair(3, 3, true);
  EXPECT_EQ(Physics.groupMasks[3], ~(1u << 3));
  Physics.ignoreGroupPair(3, 3, false);
  EXPECT_EQ(Physics.groupMasks[3], 0xFFFFFFFFu);
}

// The game's start-up calls, in its order.
void GameStartRules() {
  Physics.setGravity(Vec(0, -25, 0)).setStepMode(1);
  // Group 4 is paired with each group but 5, itself included, so only bit 5 stays in its mask:
  // 0x20. The call clears the bit on both sides, which is why the order of the two arguments
  // doesn't matter.
  for (Int g = 31; g >= 0; g--)
    if (g != 5) Physics.ignoreGroupPair(g, 4, true);
  Physics.ignoreGroupPair(5, 28, true).ignoreGroupPair(5, 1, true);
}

TEST_F(PhysicsTest, GameStartRules) {
  GameStartRules();
  EXPECT_EQ(Physics.groupMasks[4], 1u << 5);
  EXPECT_FALSE(Physics.groupMasks[5] >> 1 & 1);
  EXPECT_FALSE(Physics.groupMasks[5] >> 28 & 1);
  EXPECT_TRUE(Physics.groupMasks[5] >> 4 & 1);
  // The pairs 29/30 and 29/31 are ignored from creation on, and the start-up calls must not bring
  // them back.
  EXPECT_FALSE(Physics.groupMasks[29] >> 30 & 1);
  EXPECT_FALSE(Physics.groupMasks[31] >> 29 & 1);

  // A box of group 4 falls through one of group 0 and lands on one of group 5.
  Actor high, low, falling;
  ASSERT_TRUE(high.createTry(Box(Vec(-2, 3, -2), Vec(2, 4, 2)), 0));
  ASSERT_TRUE(low.createTry(Box(Vec(-2, 0, -2), Vec(2, 1, 2)), 0));
  ASSERT_TRUE(falling.createTry(Box(Vec(-0.5f, 6, -0.5f), Vec(0.5f, 7, 0.5f)), 1));
  high.setGroup(0);
  low.setGroup(5);
  falling.setGroup(4);
  Run(120);
  // The lower box's top is at y = 1 and the falling box's half height is 0.5, so its centre rests
  // at 1.5. Stopped by the upper box, it would rest at 4.5.
  EXPECT_NEAR(falling.getPosition().y, 1.5f, 0.02f);
}

TEST_F(PhysicsTest, ContactHookGetsBothActors) {
  // Static because a lambda without captures can reach nothing else of the function. The count is
  // reset below, as statics keep their value when the test is repeated in one process.
  static Int calls;
  static Ptr users[2];
  calls = 0;
  PhysicsContactHook = [](ActorBrief &a, ActorBrief &b, const Vec &n, const Vec &) {
    calls++;
    users[0] = a.user;
    users[1] = b.user;
  };
  Actor ground, box;
  Ground(ground);
  ASSERT_TRUE(box.createTry(Box(Vec(-0.5f, 0, -0.5f), Vec(0.5f, 1, 0.5f)), 1));
  Int tagA = 1, tagB = 2;
  ground.setUserData(&tagA);
  box.setUserData(&tagB);
  Run(30);
  EXPECT_EQ(calls, 0); // no report asked
  // Passing false does more than let the pair collide: it also asks for contact reports. The box
  // has been resting on the ground since the start, so the reports must begin without a new
  // impact.
  box.ignorePair(ground, false);
  Run(5);
  // The hook is a global that outlives this scene, so it is taken away before other tests step
  // theirs.
  PhysicsContactHook = nullptr;
  EXPECT_GT(calls, 0);
  // Either order of the two actors is accepted here, unlike the trigger hook, which puts the
  // trigger first.
  EXPECT_TRUE((users[0] == &tagA && users[1] == &tagB) || (users[0] == &tagB && users[1] == &tagA));
}

TEST_F(PhysicsTest, TriggerHookGetsTheTriggerFirst) {
  static Int calls;
  static Ptr first;
  calls = 0;
  PhysicsTriggerHook = [](ActorBrief &trigger, ActorBrief &) {
    calls++;
    first = trigger.user;
  };
  Physics.setStepMode(1);
  Actor zone, ball;
  ASSERT_TRUE(zone.createTry(Box(Vec(-2, 0, -2), Vec(2, 1, 2)), 0));
  zone.setTrigger(true);
  ASSERT_TRUE(ball.createTry(Ball(0.25f, Vec(0, 3, 0)), 1));
  Int tag = 0;
  zone.setUserData(&tag);
  Run(60);
  PhysicsTriggerHook = nullptr;
  EXPECT_GT(calls, 0);
  EXPECT_EQ(first, &tag);
  // The ball falls for 1 s, about 4.9 from y = 3, and ends near -1.9, below the zone's bottom at
  // 0.
  EXPECT_LT(ball.getPosition().y, 0); // a trigger stops nothing
}

TEST_F(PhysicsTest, CameraAndSkeletonsMeasureOverTheStep) {
  ASSERT_TRUE(CameraHooks.physicsStep && SkelPhysics.fixedSteps);
  // 0.02 s holds one whole sub-step at 60 per second. Camera and skeletons must therefore measure
  // 1/60 s, the time the bodies really moved, and not the frame's 0.02 s.
  Physics.beginStep(0.02f);
  Physics.endStep();
  CameraPhysicsStep step;
  ASSERT_TRUE(CameraHooks.physicsStep(step)); // mode 0
  EXPECT_TRUE(step.stepped);
  EXPECT_FLOAT_EQ(step.time, 1.f / 60);
  EXPECT_FLOAT_EQ(SkelPhysics.simulatedTime(), 1.f / 60);
  Physics.setStepMode(1);
  // In mode 1 the frame is simulated in full, so the hook answers false and there is no separate
  // step time to use.
  EXPECT_FALSE(CameraHooks.physicsStep(step));
  EXPECT_FALSE(SkelPhysics.fixedSteps());
  // Deleting the manager also unhooks the camera and the skeletons. The fixture's TearDown calls
  // del() a second time, so del() has to accept a manager that is already gone.
  Physics.del();
  EXPECT_EQ(CameraHooks.physicsStep, nullptr);
  EXPECT_EQ(SkelPhysics.fixedSteps, nullptr);
}

} // namespace Test
} // namespace KV
