/*
 * Drives the state machine frame by frame without a window or the application. Three recorded
 * states write their callbacks to one log, and the tests call FrameUpdate by hand, then compare
 * the log and ActiveState. Both state pointers are globals, so the fixture resets them around each
 * test.
 */
#include "platform/State.h"
#include "graphics/Renderer.h"
#include "misc/Clock.h"

#include <gtest/gtest.h>

#include <string>

using namespace KV;

namespace {

// Every callback of the recorded states appends "<state>.<callback>" to the log.
std::string Log;
Bool InitResult = true;
State *RequestOnUpdate = nullptr;

// The letter is a template argument, so each state gets plain functions of its own without
// captured data.
template <char N> Bool Update() {
  Log += std::string(1, N) + ".update ";
  if (RequestOnUpdate) RequestOnUpdate->set();
  return true;
}
template <char N> void Draw() { Log += std::string(1, N) + ".draw "; }
template <char N> Bool Init() {
  Log += std::string(1, N) + ".init ";
  return InitResult;
}
template <char N> void Shut() { Log += std::string(1, N) + ".shut "; }

State A(Update<'A'>, Draw<'A'>, Init<'A'>, Shut<'A'>);
State B(Update<'B'>, Draw<'B'>, Init<'B'>, Shut<'B'>);
State C(Update<'C'>, Draw<'C'>, Init<'C'>, Shut<'C'>);

struct Frames : testing::Test {
  void SetUp() override {
    Log.clear();
    InitResult = true;
    RequestOnUpdate = nullptr;
    ActiveState = nullptr;
    NextState = &InitialState;
    // A zero-length fade clears what an earlier test may have left running.
    Renderer.startFade(0, false);
  }
  void TearDown() override {
    // Drops the pointer without running the state's shut callback.
    ActiveState = nullptr;
    NextState = &InitialState;
  }
};

} // namespace

TEST_F(Frames, WithoutARequestedStateTheFirstFrameEnds) {
  EXPECT_FALSE(FrameUpdate());
  EXPECT_EQ(ActiveState, &InitialState);
}

TEST_F(Frames, RequestingTheExitStateRunsShutAndEndsTheFrameWithoutDraw) {
  A.setNow();
  ASSERT_TRUE(FrameUpdate());
  ASSERT_TRUE(FrameDraw()); // no device: nothing is drawn, the loop goes on
  ExitState.set();
  EXPECT_FALSE(FrameUpdate());
  EXPECT_EQ(ActiveState, &ExitState);
  EXPECT_EQ(Log, "A.init A.update A.shut ");
}

TEST_F(Frames, AFailedInitEndsTheFrameAndLeavesTheStateForShutdown) {
  InitResult = false;
  B.setNow();
  EXPECT_FALSE(FrameUpdate());
  EXPECT_EQ(ActiveState, &B);
  // Shut runs even though init failed, so a state's shut must cope with a half-finished init.
  EndActiveState();
  EXPECT_EQ(ActiveState, nullptr);
  EXPECT_EQ(Log, "B.init B.shut ");
}

TEST_F(Frames, OnlyTheLastRequestOfAFrameIsSwitchedTo) {
  A.setNow();
  ASSERT_TRUE(FrameUpdate());
  B.set();
  C.set();
  ASSERT_TRUE(FrameUpdate());
  EXPECT_EQ(ActiveState, &C);
  // B was replaced before the switch, so none of its callbacks appear.
  EXPECT_EQ(Log, "A.init A.update A.shut C.init C.update ");
}

TEST_F(Frames, RequestingTheRequestedStateAgainStartsNoSecondFade) {
  // A fade needs its image; without a device a memory image stands for it.
  ASSERT_TRUE(Renderer.fadeImage.createTry(4, 4, 1, B8G8R8A8, IMAGE_SOFT, 1, false));
  B.set(0.5f, false);
  EXPECT_EQ(NextState, &B);
  EXPECT_FLOAT_EQ(Renderer.fadeTime, 0.5f);
  EXPECT_TRUE(Renderer.fadeCapture);
  // Moved by hand, so that a restarted fade would show as a changed value.
  Renderer.fadeProgress = 0.25f;
  B.set(2.0f, false);
  EXPECT_FLOAT_EQ(Renderer.fadeTime, 0.5f);
  EXPECT_FLOAT_EQ(Renderer.fadeProgress, 0.25f);
  Renderer.fadeImage.del();
  Renderer.startFade(0, false);
}

TEST_F(Frames, AStateWithoutUpdateEndsTheProgram) {
  State noUpdate(nullptr, Draw<'N'>, Init<'N'>, Shut<'N'>);
  noUpdate.setNow();
  EXPECT_FALSE(FrameUpdate());
  EXPECT_EQ(Log, "N.init ");
  // After the log check, because this adds "N.shut ", and before the local state goes out of
  // scope.
  EndActiveState();
}

TEST_F(Frames, TimeIsZeroInTheFirstUpdateThenSumsTheDeltas) {
  static Flt seen[3];
  static Int n;
  // Static variables outlive the test, so a repeated run must start counting again.
  n = 0;
  State timed([] { seen[n++] = ActiveState->time; return true; }, nullptr);
  timed.setNow();
  Clock.delta = 0.02f;
  for (Int i = 0; i < 3; i++) ASSERT_TRUE(FrameUpdate());
  EXPECT_EQ(seen[0], 0);
  EXPECT_FLOAT_EQ(seen[1], 0.02f);
  EXPECT_FLOAT_EQ(seen[2], 0.04f);
  // The state is a local object, and the global must not keep pointing to it.
  ActiveState = nullptr;
}
