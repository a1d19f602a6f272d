/*
 * Checks the touch list that is emulated from the left mouse button: a press starts a touch,
 * holding moves it and a release ends it. Mouse is driven directly through push and releaseButton,
 * without a window or device. UpdateTouchEmulation reads the button bits and position from Mouse
 * and writes the entry in Touches; ClearTouches later strips the one-frame bits and removes ended
 * touches. The emulation switch, the mouse and the list are globals, so the fixture resets them
 * around each test.
 */
#include "input/Touch.h"
#include "misc/Clock.h"
#include "input/Mouse.h"

#include <gtest/gtest.h>

namespace KV {
namespace {

// The left button is driven as the window procedure drives it, and each frame runs as the input
// devices run it: the previous turn's clear, then the update.
class TouchTest : public testing::Test {
 protected:
  void SetUp() override {
    Mouse.consumeAll();
    // Forgets the last click, since the tests start at the same clock time and a first press could
    // otherwise read as a double one.
    Mouse.clickButton = -1;
    Mouse.pos = Vec2(0, 0);
    Touches.clear();
    TouchEmulation = true;
    Clock.appTime = 10;
  }
  void TearDown() override {
    TouchEmulation = false;
    Touches.clear();
    Mouse.consumeAll();
  }
  static void Frame() {
    Mouse.clear();
    ClearTouches();
    UpdateTouchEmulation();
  }
};

TEST_F(TouchTest, OffTheListStaysEmpty) {
  TouchEmulation = false;
  Mouse.push(0);
  Frame();
  Mouse.releaseButton(0);
  Frame();
  EXPECT_EQ(Touches.count, 0);
}

TEST_F(TouchTest, AClickIsPressedThenDownThenReleasedThenGone) {
  Mouse.pos = Vec2(0.25f, -0.5f);
  Clock.appTime = 12;
  Mouse.push(0);
  // Called without Frame because Mouse.clear would remove the pushed bit before the emulation
  // could see it.
  UpdateTouchEmulation();
  ASSERT_EQ(Touches.count, 1);
  const Touch &t = Touches[0];
  EXPECT_EQ(t.state, BUTTON_ON | BUTTON_PUSHED);
  EXPECT_EQ(t.owner, &Mouse);
  EXPECT_EQ(t.startTime, 12);
  EXPECT_EQ(t.startPos.x, 0.25f);
  EXPECT_EQ(t.guiObj, nullptr);
  EXPECT_EQ(t.reserved[0] | t.reserved[1], 0u);

  // Moving with the button held: pos follows, delta is this frame's movement, the start stays.
  const Vec2 path[] = {{0.5f, -0.5f}, {0.5f, 0.25f}};
  // The expected delta is measured from the previous frame and not from the start: the first step
  // gives 0.5 - 0.25 = 0.25 across, the second 0 across and 0.75 up.
  Vec2 prev = Mouse.pos;
  for (const Vec2 &p : path) {
    Mouse.pos = p;
    Frame();
    ASSERT_EQ(Touches.count, 1);
    EXPECT_EQ(Touches[0].state, BUTTON_ON);
    EXPECT_EQ(Touches[0].pos.x, p.x);
    EXPECT_FLOAT_EQ(Touches[0].delta.x, p.x - prev.x);
    EXPECT_FLOAT_EQ(Touches[0].delta.y, p.y - prev.y);
    EXPECT_EQ(Touches[0].startPos.y, -0.5f);
    prev = p;
  }

  Mouse.releaseButton(0);
  Mouse.pos = Vec2(1, 1);
  UpdateTouchEmulation();
  ASSERT_EQ(Touches.count, 1);
  EXPECT_EQ(Touches[0].state, BUTTON_RELEASED);
  EXPECT_EQ(Touches[0].pos.x, 1) << "the release takes the mouse position";
  // The ended touch stays in the list for the frame of its release; the next clear removes it.
  Frame();
  EXPECT_EQ(Touches.count, 0);
}

TEST_F(TouchTest, PressAndReleaseInOneFrameReadAsBoth) {
  Mouse.push(0);
  Mouse.releaseButton(0);
  UpdateTouchEmulation();
  ASSERT_EQ(Touches.count, 1);
  EXPECT_EQ(Touches[0].state, BUTTON_PUSHED | BUTTON_RELEASED);
  Frame();
  EXPECT_EQ(Touches.count, 0);
}

TEST_F(TouchTest, ADoubleClickMarksTheSecondPress) {
  Mouse.push(0);
  Mouse.releaseButton(0);
  UpdateTouchEmulation();
  Frame();
  ASSERT_EQ(Touches.count, 0);
  // Within the quarter second allowed for a double click.
  Clock.appTime += 0.2f;
  Mouse.push(0);
  UpdateTouchEmulation();
  ASSERT_EQ(Touches.count, 1);
  EXPECT_EQ(Touches[0].state, BUTTON_ON | BUTTON_PUSHED | BUTTON_DOUBLE);
  Frame();
  EXPECT_EQ(Touches[0].state, BUTTON_ON) << "the clear removes the press and double bits";
}

TEST_F(TouchTest, AHeldButtonWithoutATouchStartsOne) {
  // ON without PUSHED: the emulation has to start the touch from the held bit alone, and still
  // marks it as pushed.
  Mouse.buttons[0] = BUTTON_ON; // held since before the emulation was on
  Mouse.pos = Vec2(0.5f, 0);
  UpdateTouchEmulation();
  ASSERT_EQ(Touches.count, 1);
  EXPECT_EQ(Touches[0].state, BUTTON_ON | BUTTON_PUSHED);
  EXPECT_EQ(Touches[0].startPos.x, 0.5f);
}

TEST_F(TouchTest, ClearRemovesEndedTouchesByMovingTheLastIntoTheirPlace) {
  // The second entry is the one that ended. Removal moves the last touch into its place, so the
  // order 0, 1, 2, 3 becomes 0, 3, 2, and an index kept across a clear may mean another touch.
  const Byte states[] = {BUTTON_ON | BUTTON_PUSHED, BUTTON_RELEASED, BUTTON_ON | BUTTON_DOUBLE, BUTTON_ON};
  for (Int i = 0; i < Elms(states); i++) {
    Touch &t = Touches.New();
    t = Touch(Vec2(Flt(i), 0), nullptr);
    t.state = states[i];
  }
  ClearTouches();
  ASSERT_EQ(Touches.count, 3);
  EXPECT_EQ(Touches[0].pos.x, 0);
  EXPECT_EQ(Touches[1].pos.x, 3) << "the last touch took the removed one's place";
  EXPECT_EQ(Touches[2].pos.x, 2);
  EXPECT_EQ(Touches[0].state, BUTTON_ON);
  EXPECT_EQ(Touches[2].state, BUTTON_ON);

  // Touches of other owners are left to them while the mouse is up.
  UpdateTouchEmulation();
  EXPECT_EQ(Touches.count, 3);
  EXPECT_EQ(Touches[0].state, BUTTON_ON);
}

} // namespace
} // namespace KV
