// Frame clock: the delta smoother's modes, and the clock's update on simulated time.
#include "misc/Clock.h"
#include "math/Scalar.h"
#include "port/os/Time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace KV;

// --- DeltaSmoother ---

TEST(DeltaSmoother, Modes) {
  const Flt w8[8] = {WyvillFalloff(0 / 8.f), WyvillFalloff(1 / 8.f), WyvillFalloff(2 / 8.f), WyvillFalloff(3 / 8.f),
                     WyvillFalloff(4 / 8.f), WyvillFalloff(5 / 8.f), WyvillFalloff(6 / 8.f), WyvillFalloff(7 / 8.f)};
  Flt w8sum = 0;
  for (Flt w : w8) w8sum += w;
  struct Case {
    Int mode;
    std::vector<Flt> inputs;
    Flt last; // result of the last input
  };
  const Case cases[] = {
      {0, {5, 1, 7}, 7},
      {1, {5, 1, 3}, 2},                  // (1 + 3) / 2
      {2, {9, 1, 2, 3, 4}, 2.5f},         // the 9 has left the ring of 4
      {3, {1, 2, 3, 4, 5, 6, 7, 8}, 4.5f},
      {4, {1, 3}, (3 * 1 + 1 * 0.5f) / 1.5f}, // weights 1 and 0.5
      {6, {1, 1, 1, 1, 1, 1, 1, 9}, (9 + (w8sum - 1)) / w8sum},
      {7, {10, 100, 1, 12}, 12},          // 10, then 20 (x2), 10 (x0.5), 12
      {8, {10, 100, 1}, 11.25f},          // 10, then 15 (x1.5), 11.25 (x0.75)
  };
  for (const Case &c : cases) {
    DeltaSmoother s(c.mode);
    Flt r = 0;
    for (Flt x : c.inputs) r = s.update(x);
    EXPECT_NEAR(r, c.last, 1e-5f) << "mode " << c.mode;
  }
  DeltaSmoother clampThen(7);
  EXPECT_EQ(clampThen.update(10), 10);
  EXPECT_EQ(clampThen.update(100), 20);
  EXPECT_EQ(clampThen.update(1), 10);
}

TEST(DeltaSmoother, WorkedExampleOfModeFive) {
  DeltaSmoother s(5);
  for (Int i = 0; i < 20; i++) s.update(0.010f);
  s.update(0.010f);
  s.update(0.010f);
  Flt third = s.update(0.100f);
  EXPECT_NEAR(third, (0.100f * 1 + 0.010f * 0.8544922f + 0.010f * 0.5f + 0.010f * 0.1435547f) / 2.4980469f, 1e-6f);
  EXPECT_NEAR(third, 0.0460, 0.0001);
}

TEST(DeltaSmoother, SetMode) {
  DeltaSmoother s(12);
  EXPECT_EQ(s.mode, 8);
  s.setMode(0);
  s.update(4);
  s.setMode(0); // the same mode: samples stay
  s.setMode(3);
  for (Flt v : s.samples) EXPECT_EQ(v, 4);
  EXPECT_EQ(s.mode, 3);
}

// A switch to a smaller ring must not leave the ring position outside it: the new value would
// otherwise be missing from the first average.
TEST(DeltaSmoother, SwitchToASmallerRingCountsTheNewValue) {
  DeltaSmoother s(3);
  for (Flt x : {2.f, 2.f, 2.f, 2.f, 2.f, 2.f}) s.update(x); // ring position 6
  s.setMode(1);
  EXPECT_FLOAT_EQ(s.update(10), 6); // (10 + 2) / 2
}

// --- ClockClass ---

namespace {
// Moves the clock's start so that secondsNow() reads about `seconds` (plus the microseconds the
// test itself takes).
void SetSeconds(ClockClass &clock, Dbl seconds) {
  clock.startCounter = Long(OS::PerfCounter() - ULong(seconds / clock.secondsPerTick));
}

void Frame(ClockClass &clock, Dbl seconds) {
  SetSeconds(clock, seconds);
  clock.update();
}
} // namespace

// Globals may read the one Clock before its constructor runs: it must need none.
TEST(Clock, IsConstantInitialised) {
  constexpr ClockClass clock;
  EXPECT_EQ(clock.frames, 0);
  EXPECT_EQ(clock.smoother.mode, 0);
}

TEST(Clock, Create) {
  ClockClass clock;
  clock.create();
  EXPECT_TRUE(clock.hasPerfCounter);
  EXPECT_DOUBLE_EQ(clock.secondsPerTick, 1e-9);
  EXPECT_EQ(clock.speed, 1);
  EXPECT_EQ(clock.smoother.mode, 5);
  EXPECT_LT(clock.secondsNow(), 1.0f);
  EXPECT_LT(clock.msNow(), 1000u);
}

TEST(Clock, FirstFrameStepsWithZeroThenFramesAreSmoothed) {
  ClockClass clock;
  clock.create();
  Frame(clock, 0.5);
  EXPECT_EQ(clock.delta, 0);
  EXPECT_NEAR(clock.rawDelta, 0.5, 1e-3);
  EXPECT_EQ(clock.frames, 1);
  EXPECT_FALSE(clock.skipSmoothingNext);
  Dbl t = 0.5;
  for (Int i = 0; i < 20; i++) Frame(clock, t += 0.010);
  EXPECT_NEAR(clock.delta, 0.010, 1e-4); // the zeros of the start have left the ring
  Frame(clock, t += 0.010);
  Frame(clock, t += 0.010);
  Frame(clock, t += 0.100);
  EXPECT_NEAR(clock.delta, 0.0460, 5e-4);
  EXPECT_NEAR(clock.curTime, t, 1e-3);
  EXPECT_EQ(clock.frames, 24);
}

TEST(Clock, SkipSmoothingKeepsThePreviousDelta) {
  ClockClass clock;
  clock.create();
  Dbl t = 0.1;
  for (Int i = 0; i < 10; i++) Frame(clock, t += 0.010);
  Flt before = clock.delta;
  clock.skipSmoothing();
  Frame(clock, t += 0.500);
  EXPECT_EQ(clock.delta, before);
  EXPECT_NEAR(clock.rawDelta, 0.5, 1e-3);
  Frame(clock, t += 0.050);
  EXPECT_GT(clock.delta, before); // smoothing is back, with the 0.5 s left out of the ring
  EXPECT_LT(clock.delta, 0.050f);
}

TEST(Clock, GameTimeFollowsSpeed) {
  ClockClass clock;
  clock.create();
  Dbl t = 0.1;
  for (Int i = 0; i < 10; i++) Frame(clock, t += 0.010);
  clock.speed = 2;
  Flt appBefore = clock.appTime, gameBefore = clock.gameTime;
  Frame(clock, t += 0.010);
  EXPECT_FLOAT_EQ(clock.gameDelta, 2 * clock.delta);
  EXPECT_NEAR(clock.appTime - appBefore, clock.delta, 1e-6);
  EXPECT_NEAR(clock.gameTime - gameBefore, clock.gameDelta, 1e-6);
}

TEST(Clock, FpsOnlyAfterASecondOfRawTime) {
  ClockClass clock;
  clock.create();
  Frame(clock, 0.25);
  Frame(clock, 0.50);
  Frame(clock, 0.75);
  EXPECT_EQ(clock.fps, 0);
  EXPECT_EQ(clock.fpsFrames, 3);
  Frame(clock, 1.01);
  EXPECT_NEAR(clock.fps, 4 / 1.01, 1e-3);
  EXPECT_EQ(clock.fpsFrames, 0);
  EXPECT_EQ(clock.fpsTime, 0);
  Frame(clock, 1.5);
  EXPECT_NEAR(clock.fps, 4 / 1.01, 1e-3); // unchanged until the next second
}

// Float seconds after 10 hours have a step of about 4 ms: 1/60 s frames would come out as 15.6
// or 19.5 ms.
TEST(Clock, DeltasStayExactAfterHours) {
  ClockClass clock;
  clock.create();
  Dbl t = 36000;
  Frame(clock, t);
  for (Int i = 0; i < 10; i++) {
    Frame(clock, t += 1.0 / 60);
    EXPECT_NEAR(clock.rawDelta, 1.0 / 60, 1e-4) << i;
  }
}

TEST(Clock, WithoutACounterCountsMilliseconds) {
  ClockClass clock;
  clock.create();
  clock.hasPerfCounter = false;
  clock.startMs = OS::TimerMs() - 5000u;
  EXPECT_NEAR(clock.secondsNow(), 5.0, 0.05);
  EXPECT_GE(clock.msNow(), 5000u);
}

TEST(Clock, SleepOfNoTimeReturnsAtOnce) {
  ClockClass clock;
  clock.create();
  auto start = std::chrono::steady_clock::now();
  clock.sleep(0);
  clock.sleep(-100000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  clock.sleep(20);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}
