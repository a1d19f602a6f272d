/*
 * Feeds button, motion and wheel input to the global Mouse and checks the button bits, positions,
 * deltas and clip rectangles that come out. The fixture opens a window of known size, saves the
 * App and Display globals it changes and puts them back afterwards. Events are pushed into SDL's
 * queue, taken out by Wnd::TakeEvent and handed to WindowProc; with a device acquired,
 * Mouse.update then turns the collected input into that frame's state. Clock.appTime is set by
 * hand, so the double-click timing does not depend on how fast the tests run.
 */
#include "input/Mouse.h"
#include "graphics/Display.h"
#include "misc/Clock.h"
#include "misc/App.h"
#include "input/Keyboard.h"
#include "platform/Window.h"
#include "port/window/MouseInput.h"
#include "port/window/Window.h"

#include "OffscreenWindow.h"
#include "SdlEvents.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace KV {
namespace {

// A display of 801 x 601 pixels over screen units of -1.25..1.25 by -1..1: a pixel is 1/320 of a
// unit across and 1/300 up, so the conversions come out in round numbers.
constexpr Int WIDTH = 801, HEIGHT = 601;

class MouseTest : public OffscreenWindowTest {
 protected:
  // Copies of the globals that SetUp overwrites. TearDown writes them back, so the window size and
  // activation used here do not reach tests that run later in the same process.
  Bool savedActive = false;
  UInt savedFlags = 0;
  Int savedWidth = 0, savedHeight = 0;
  Vec2 savedExtent = Vec2(1, 1);

  void SetUp() override {
    savedActive = App.active;
    savedFlags = App.flags;
    savedWidth = Display.width;
    savedHeight = Display.height;
    savedExtent = Display.extent;
    Wnd::WindowDesc desc;
    desc.title = u"mouse";
    desc.x = 40;
    desc.y = 30;
    desc.width = WIDTH;
    desc.height = HEIGHT;
    ASSERT_TRUE(Wnd::Create(desc));
    Display.width = WIDTH;
    Display.height = HEIGHT;
    Display.extent = Vec2(1.25f, 1);
    App.flags = 0;
    // Must be true before a test calls Device: Mouse.acquire takes the mouse for an active
    // application and lets go of it for an inactive one.
    App.active = true;
    Reset();
    Clock.appTime = 100;
  }
  void TearDown() override {
    Mouse.release();
    Reset();
    Wnd::Destroy();
    // Drains what is still queued before the globals are restored. WindowProc can change
    // App.active, so an event handled later could undo the restored value.
    Pump();
    App.active = savedActive;
    App.flags = savedFlags;
    Display.width = savedWidth;
    Display.height = savedHeight;
    Display.extent = savedExtent;
  }

  // Brings Mouse back to a state with no buttons, no click memory, no clipping and the origin as
  // position. Besides SetUp and TearDown, the double-click test calls it between its sequences.
  static void Reset() {
    Mouse.release();
    Mouse.consumeAll();
    Mouse.clear();
    // -1 stands for no button. With no remembered click button, the first press of a test cannot
    // pair up with one from an earlier test.
    Mouse.clickButton = Mouse.lastButton = -1;
    Mouse.frozen = Mouse.clipRect = Mouse.clipWindow = Mouse.keepInPlaceRequest = false;
    Mouse.acquired = false;
    Mouse.speed(1);
    Mouse.pos = Mouse.devicePos = Mouse.cursorPos = Mouse.delta = Vec2(0, 0);
    // The flags above are plain assignments that do not reach the window, so a confinement left on
    // it is lifted separately.
    ClipCursorToClient(nullptr);
  }
  // The device, acquired as the input devices do it for an active application.
  static void Device() {
    // ASSERT macros need a function returning void, and on failure they leave this helper, not the
    // test that called it.
    ASSERT_TRUE(Mouse.createDevice());
    Mouse.acquire();
    ASSERT_TRUE(Mouse.acquired);
  }

  // Events go through SDL's queue, the window layer and the window procedure, as in the loop.
  static void Pump() {
    Wnd::Event e;
    while (Wnd::TakeEvent(e)) WindowProc(e);
  }
  // Takes SDL's button number, which differs from the index into Mouse.buttons: left, right,
  // middle, X1 and X2 are 0, 1, 2, 3 and 4 there, while SDL counts the middle button before the
  // right one.
  static void Button(Int sdlButton, Bool down) {
    SDL_Event e = KV::Test::ButtonEvent(sdlButton, down);
    SDL_PushEvent(&e);
    Pump();
  }
  // Sends relative movement alone; the cursor itself stays where it is. Positive dy is downward as
  // in SDL, so it comes out as a negative y in Mouse.
  static void Motion(Int dx, Int dy) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    SDL_PushEvent(&e);
    Pump();
  }
  static void Wheel(Int steps) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = steps;
    SDL_PushEvent(&e);
    Pump();
  }
  // One loop turn: the previous turn's clear, then this frame's update.
  static void Frame() {
    // Motion and wheel steps pumped before this call survive the clear, because update fetches
    // them from the device. Button bits set directly by window events do not, so tests of those
    // bits read them before calling Frame.
    Mouse.clear();
    Mouse.update();
  }
};

// --- buttons ---

TEST_F(MouseTest, DoubleClickIsASecondPressOfTheSameButtonWithinAQuarterSecond) {
  struct Press {
    Int sdlButton;
    Flt time;
    Bool isDouble;
  };
  // The limit is inclusive: 100.25 - 100 is exactly 0.25 in a float and still counts, while 0.26
  // does not. In the fourth sequence the left presses are 0.2 apart, but the right press between
  // them breaks the pair.
  const std::vector<std::vector<Press>> sequences = {
      {{SDL_BUTTON_LEFT, 100, false}, {SDL_BUTTON_LEFT, 100.2f, true}, {SDL_BUTTON_LEFT, 100.3f, false},
       {SDL_BUTTON_LEFT, 100.5f, true}}, // the third press starts a new pair
      {{SDL_BUTTON_LEFT, 100, false}, {SDL_BUTTON_LEFT, 100.25f, true}},
      {{SDL_BUTTON_LEFT, 100, false}, {SDL_BUTTON_LEFT, 100.26f, false}},
      {{SDL_BUTTON_LEFT, 100, false}, {SDL_BUTTON_RIGHT, 100.1f, false}, {SDL_BUTTON_LEFT, 100.2f, false}},
      {{SDL_BUTTON_X2, 100, false}, {SDL_BUTTON_X2, 100.1f, true}},
  };
  for (size_t s = 0; s < sequences.size(); s++) {
    // The sequences start at time 100 again, so the click remembered from the one before has to be
    // forgotten.
    Reset();
    for (size_t i = 0; i < sequences[s].size(); i++) {
      const Press &p = sequences[s][i];
      Clock.appTime = p.time;
      Button(p.sdlButton, true);
      Button(p.sdlButton, false);
      // Covers the buttons used in the table: whatever is neither left nor right is taken as X2,
      // index 4. Another button in the table needs its own case here.
      Int b = p.sdlButton == SDL_BUTTON_LEFT ? 0 : p.sdlButton == SDL_BUTTON_RIGHT ? 1 : 4;
      EXPECT_EQ((Mouse.buttons[b] & BUTTON_DOUBLE) != 0, p.isDouble) << "sequence " << s << " press " << i;
      EXPECT_EQ(Mouse.buttons[b] & (BUTTON_PUSHED | BUTTON_RELEASED), BUTTON_PUSHED | BUTTON_RELEASED);
      // Drops the pushed, released and double bits, so that the next press is judged by its own
      // bits.
      Mouse.clear();
    }
  }
}

TEST_F(MouseTest, PushesAreRecordedInTheInputHistory) {
  Clock.appTime = 42;
  // The slot the coming entry will fill, so it has to be read before the press. The entry and time
  // arrays share this index.
  Byte next = InputHistory.next;
  Button(SDL_BUTTON_MIDDLE, true);
  const InputHistoryClass::Entry &e = InputHistory.entry[next];
  EXPECT_EQ(e.kind, HISTORY_MOUSE_BUTTON);
  EXPECT_EQ(e.code, 2);
  EXPECT_EQ(InputHistory.time[next], 42);
  EXPECT_EQ(Mouse.lastButton, 2);
}

TEST_F(MouseTest, ClearKeepsTheHeldBitAndConsumeRemovesEverything) {
  // The clock stands still at 100, so the second push of button 0 comes zero seconds after the
  // first and counts as double.
  Mouse.push(0);
  Mouse.push(0); // double
  Mouse.push(1);
  Mouse.releaseButton(1);
  Mouse.push(9); // no such button
  Mouse.releaseButton(9);
  EXPECT_EQ(Mouse.buttons[0], BUTTON_ON | BUTTON_PUSHED | BUTTON_DOUBLE);
  EXPECT_EQ(Mouse.buttons[1], BUTTON_PUSHED | BUTTON_RELEASED);
  Mouse.wheel = 1;
  Mouse.rawDelta = Vec2(1, 2);
  Mouse.clear();
  EXPECT_EQ(Mouse.buttons[0], BUTTON_ON);
  EXPECT_EQ(Mouse.buttons[1], 0);
  EXPECT_EQ(Mouse.wheel, 0);
  EXPECT_EQ(Mouse.rawDelta.x, 0);
  Mouse.releaseButton(1); // not held: no release bit
  EXPECT_EQ(Mouse.buttons[1], 0);

  Mouse.push(3);
  Mouse.consume(3);
  Mouse.consume(8);
  EXPECT_EQ(Mouse.buttons[3], 0);
  // Button 0 has been held since the first push and kept its ON bit through clear; consumeAll
  // takes that bit away too.
  Mouse.consumeAll();
  EXPECT_EQ(Mouse.buttons[0], 0);
}

TEST_F(MouseTest, AReleaseOutsideTheWindowIsSeenOnTheNextUpdate) {
  Device();
  // SDL never saw these presses, so the system reports the buttons up: as after a release that
  // happened outside the window and reached no window event.
  Button(SDL_BUTTON_LEFT, true);
  Button(SDL_BUTTON_X1, true);
  EXPECT_EQ(Mouse.buttons[0], BUTTON_ON | BUTTON_PUSHED);
  EXPECT_EQ(Mouse.lastButton, 3);
  // The update compares the held bits with the buttons the system reports. Those are up, so ON
  // turns into RELEASED; the pushed bits are already gone through Frame's clear.
  Frame();
  EXPECT_EQ(Mouse.buttons[0], BUTTON_RELEASED);
  EXPECT_EQ(Mouse.buttons[3], BUTTON_RELEASED);
  EXPECT_EQ(Mouse.lastButton, -1);
  Frame();
  EXPECT_EQ(Mouse.buttons[0], 0);
}

TEST_F(MouseTest, TheExclusiveMouseTakesButtonsAndMotionFromTheDevice) {
  App.flags = APP_EXCLUSIVE_MOUSE;
  Device();
  ASSERT_TRUE(Mouse.exclusive());
  Button(SDL_BUTTON_LEFT, true);
  EXPECT_EQ(Mouse.buttons[0], 0) << "the window's event only feeds the device";
  Button(SDL_BUTTON_RIGHT, true);
  Button(SDL_BUTTON_RIGHT, false);
  // At speed 1 a count is 0.005 units: 32 x 0.005 = 0.16 to the right, and -60 upward in SDL's
  // sense becomes +0.3. Starting from the origin, the position equals this movement.
  Motion(32, -60);
  Frame();
  EXPECT_EQ(Mouse.buttons[0], BUTTON_ON | BUTTON_PUSHED);
  EXPECT_EQ(Mouse.buttons[1], BUTTON_PUSHED | BUTTON_RELEASED);
  EXPECT_FLOAT_EQ(Mouse.rawDelta.x, 0.16f);
  EXPECT_FLOAT_EQ(Mouse.rawDelta.y, 0.3f); // y up
  EXPECT_FLOAT_EQ(Mouse.pos.x, 0.16f);
  EXPECT_FLOAT_EQ(Mouse.delta.y, 0.3f);
  Frame();
  EXPECT_EQ(Mouse.buttons[0], BUTTON_ON) << "held while the device holds it";
  EXPECT_EQ(Mouse.delta.x, 0);

  // The device position stays on the screen, or in the clip rectangle.
  Motion(100000, 100000);
  Frame();
  EXPECT_FLOAT_EQ(Mouse.pos.x, 1.25f);
  EXPECT_FLOAT_EQ(Mouse.pos.y, -1);
  const Rectangle box(-0.5f, -0.25f, 0.5f, 0.25f);
  // The second argument sets the window clip flag: 1 turns it on, 0 off, and -1 leaves it as it
  // is.
  Mouse.clip(&box, -1);
  Motion(-100000, -100000);
  Frame();
  EXPECT_FLOAT_EQ(Mouse.pos.x, -0.5f);
  EXPECT_FLOAT_EQ(Mouse.pos.y, 0.25f);

  Button(SDL_BUTTON_LEFT, false);
  Frame();
  EXPECT_EQ(Mouse.buttons[0], BUTTON_RELEASED);
}

// --- position, movement, wheel ---

TEST_F(MouseTest, TheCursorPositionComesInPixelsAndScreenUnits) {
  Device();
  MouseInput::Warp(400, 300);
  Pump();
  Frame();
  EXPECT_EQ(Mouse.windowPixel.x, 400);
  EXPECT_EQ(Mouse.windowPixel.y, 300);
  EXPECT_EQ(Mouse.desktopPixel.x, 440); // the window's client area starts at (40, 30)
  EXPECT_EQ(Mouse.desktopPixel.y, 330);
  EXPECT_FLOAT_EQ(Mouse.pos.x, 0);
  EXPECT_FLOAT_EQ(Mouse.pos.y, 0);

  // Pixel (0, 600) is 0 / 320 - 1.25 = -1.25 across and 1 - 600 / 300 = -1 up. The pixel delta
  // keeps the downward y, 630 - 330 = 300, while the delta in screen units is -1.
  MouseInput::Warp(0, 600);
  Pump();
  Frame();
  EXPECT_FLOAT_EQ(Mouse.cursorPos.x, -1.25f);
  EXPECT_FLOAT_EQ(Mouse.cursorPos.y, -1);
  EXPECT_FLOAT_EQ(Mouse.delta.x, -1.25f);
  EXPECT_FLOAT_EQ(Mouse.delta.y, -1);
  EXPECT_EQ(Mouse.desktopPixelDelta.x, -400);
  EXPECT_EQ(Mouse.desktopPixelDelta.y, 300);
  EXPECT_EQ(Mouse.rawDelta.x, 0) << "a warp is no movement of the device";
}

TEST_F(MouseTest, MotionIsScaledBySpeedAndTheWheelGivesItsSign) {
  Device();
  // Speed 2 makes a count worth 0.01 units. The two motions add up within the frame, (10 + 5) x
  // 0.01 = 0.15 across and 4 x 0.01 = 0.04 up; three wheel steps still read as 1.
  Mouse.speed(2);
  Motion(10, -4);
  Motion(5, 0);
  Wheel(3);
  Frame();
  EXPECT_FLOAT_EQ(Mouse.rawDelta.x, 0.15f);
  EXPECT_FLOAT_EQ(Mouse.rawDelta.y, 0.04f);
  EXPECT_EQ(Mouse.wheel, 1);
  EXPECT_TRUE(Mouse.moved);
  Wheel(-2);
  Frame();
  EXPECT_EQ(Mouse.wheel, -1);
  EXPECT_EQ(Mouse.rawDelta.x, 0);
  Mouse.consumeWheel();
  EXPECT_EQ(Mouse.wheel, 0);
}

TEST_F(MouseTest, SpeedRoundTrip) {
  const Flt settings[] = {1, 0.33f, 3, 2.5f};
  for (Flt s : settings) {
    Mouse.speed(s);
    EXPECT_FLOAT_EQ(Mouse.speedFactor, s * 0.005f) << s;
    EXPECT_FLOAT_EQ(Mouse.getSpeed(), s) << s;
  }
}

TEST_F(MouseTest, WithoutADeviceTheUpdateChangesNothing) {
  Mouse.push(0);
  Mouse.pos = Vec2(0.5f, 0.5f);
  Mouse.keepInPlace();
  MouseInput::Warp(10, 10);
  Pump();
  // Called without Frame, whose clear would remove the pushed bit that has to be found untouched.
  // The request from keepInPlace also has no effect, since it is the update that freezes the
  // cursor.
  Mouse.update();
  EXPECT_EQ(Mouse.buttons[0], BUTTON_ON | BUTTON_PUSHED);
  EXPECT_EQ(Mouse.pos.x, 0.5f);
  EXPECT_FALSE(Mouse.frozen);
  EXPECT_EQ(Mouse.windowPixel.x, 0);
}

// --- clipping ---

TEST_F(MouseTest, ScreenToPixelRoundsHalvesAwayFromZero) {
  struct Case {
    Vec2 screen;
    VecI2 pixel;
  };
  // The results are not clamped: -2.5 gives (-2.5 + 1.25) x 320 = -400. The halfway inputs are
  // multiples of 1/128, which a float holds exactly, so the .5 is real and not a rounding error.
  const Case cases[] = {
      {{-1.25f, 1}, {0, 0}},          {{1.25f, -1}, {800, 600}},
      {{0, 0}, {400, 300}},           {{-0.25f, 0.5f}, {320, 150}},
      {{-2.5f, 2}, {-400, -300}}, // outside the screen
      // (x + 1.25) x 320 = 2.5 and (1 - y) x 300 = 37.5 exactly: halves go away from zero.
      {{-1.2421875f, 0.875f}, {3, 38}}, {{-1.2578125f, 1.125f}, {-3, -38}},
  };
  for (const Case &c : cases) {
    VecI2 p = Mouse.screenToPixel(c.screen);
    EXPECT_EQ(p.x, c.pixel.x) << c.screen.x;
    EXPECT_EQ(p.y, c.pixel.y) << c.screen.y;
  }
}

TEST_F(MouseTest, ClipRectangleFollowsHoldRectangleAndWindow) {
  struct Case {
    Bool acquired, frozen, clipRect, clipWindow;
    Vec2 pos;
    Rectangle area;
    Bool clipped;
    RectangleI pixels;
  };
  const Rectangle box(-0.25f, -0.5f, 0.25f, 0.5f), wide(-2, -2, 2, 2), flat(0, 0, 0, 0);
  // The max side is one past the last pixel: box reaches from pixel 320 to 480 across, giving 320
  // to 481. A held cursor gets a rectangle of one pixel at pos, first moved inside whichever clip
  // is on: (1, 1) goes to box's corner (0.25, 0.5), pixel (480, 150). Even the flat rectangle
  // keeps one pixel.
  const Case cases[] = {
      {true, false, false, false, {0, 0}, box, false, {}},
      {false, true, true, true, {0, 0}, box, false, {}}, // nothing is clipped while unacquired
      {true, true, false, false, {-1.25f, 1}, box, true, {0, 0, 1, 1}},
      {true, true, false, true, {-2, 2}, box, true, {0, 0, 1, 1}},           // held inside the window
      {true, true, false, false, {-2, 2}, box, true, {-240, -300, -239, -299}},
      {true, true, true, false, {1, 1}, box, true, {480, 150, 481, 151}},    // held inside the rectangle
      {true, false, false, true, {0, 0}, box, true, {0, 0, WIDTH, HEIGHT}},
      {true, false, true, false, {0, 0}, box, true, {320, 150, 481, 451}},
      {true, false, true, true, {0, 0}, wide, true, {0, 0, WIDTH, HEIGHT}},
      {true, false, true, false, {0, 0}, flat, true, {400, 300, 401, 301}},
  };
  for (Int i = 0; i < Elms(cases); i++) {
    const Case &c = cases[i];
    // The fields are set directly, without acquire or clip, so that clipPixels is tested alone and
    // the window's real confinement is not touched.
    Mouse.acquired = c.acquired;
    Mouse.frozen = c.frozen;
    Mouse.clipRect = c.clipRect;
    Mouse.clipWindow = c.clipWindow;
    Mouse.clipRectangle = c.area;
    Mouse.pos = c.pos;
    RectangleI r(0, 0, 0, 0);
    ASSERT_EQ(Mouse.clipPixels(r), c.clipped) << "case " << i;
    if (!c.clipped) continue;
    EXPECT_EQ(r.min.x, c.pixels.min.x) << "case " << i;
    EXPECT_EQ(r.min.y, c.pixels.min.y) << "case " << i;
    EXPECT_EQ(r.max.x, c.pixels.max.x) << "case " << i;
    EXPECT_EQ(r.max.y, c.pixels.max.y) << "case " << i;
  }
}

TEST_F(MouseTest, AHeldCursorStaysOnItsPixelAndIsFreedWhenNoLongerKept) {
  Device();
  MouseInput::Warp(0, 0);
  Pump();
  Frame();
  ASSERT_FLOAT_EQ(Mouse.pos.x, -1.25f);
  ASSERT_FLOAT_EQ(Mouse.pos.y, 1);

  // A request for one frame: it has to be repeated before each update, and the first update
  // without it frees the cursor.
  Mouse.keepInPlace();
  Frame();
  ASSERT_TRUE(Mouse.frozen);
  RectangleI r;
  ASSERT_TRUE(Mouse.clipPixels(r));
  EXPECT_EQ(r.min.x, 0);
  EXPECT_EQ(r.max.x, 1);
  EXPECT_EQ(r.max.y, 1);

  // The user moves the mouse: the movement still reaches the device, the cursor goes back.
  Motion(20, 30);
  // Motion gives the device 20 counts, which is 0.1 units of rawDelta, and the warp moves the
  // cursor itself. The update has to undo the second and still report the first.
  MouseInput::Warp(20, 30);
  Pump();
  Mouse.keepInPlace();
  Frame();
  EXPECT_EQ(Mouse.windowPixel.x, 0);
  EXPECT_EQ(Mouse.windowPixel.y, 0);
  EXPECT_FLOAT_EQ(Mouse.rawDelta.x, 0.1f);
  EXPECT_EQ(Mouse.delta.x, 0);
  // Asks SDL as well, so that the test sees the real cursor go back and not just Mouse's own
  // fields. Starting at -1 shows that the call wrote the values.
  Int x = -1, y = -1;
  SDL_GetMouseState(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);

  Frame(); // not kept this frame
  EXPECT_FALSE(Mouse.frozen);
  MouseInput::Warp(20, 30);
  Pump();
  Frame();
  EXPECT_EQ(Mouse.windowPixel.x, 20);
}

TEST_F(MouseTest, ClippingConfinesTheCursorToTheRectangle) {
  Device();
  SDL_Window *w = static_cast<SDL_Window *>(Wnd::NativeWindow());
  const Rectangle box(-0.25f, -0.5f, 0.25f, 0.5f);
  // Pixels 320 to 480 and 150 to 450 are both inclusive, hence the size of 161 x 301 that SDL is
  // expected to hold.
  Mouse.clip(&box, 0);
  const SDL_Rect *r = SDL_GetWindowMouseRect(w);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->x, 320);
  EXPECT_EQ(r->y, 150);
  EXPECT_EQ(r->w, 161);
  EXPECT_EQ(r->h, 301);
  MouseInput::Warp(0, 0);
  Pump();
  Frame();
  EXPECT_EQ(Mouse.windowPixel.x, 320);
  EXPECT_EQ(Mouse.windowPixel.y, 150);

  Mouse.clip(nullptr, -1); // the window flag stays off
  EXPECT_EQ(SDL_GetWindowMouseRect(w), nullptr);
  Mouse.clip(nullptr, 1);
  r = SDL_GetWindowMouseRect(w);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->w, WIDTH);
  EXPECT_EQ(r->h, HEIGHT);

  // Unacquired, the cursor is free; acquired again, the clip comes back.
  App.active = false;
  // With App.active false, acquire lets go of the mouse and lifts the confinement, but clipWindow
  // stays set; that is how the second acquire can bring the clip back.
  Mouse.acquire();
  EXPECT_EQ(SDL_GetWindowMouseRect(w), nullptr);
  App.active = true;
  Mouse.acquire();
  EXPECT_NE(SDL_GetWindowMouseRect(w), nullptr);
}

TEST_F(MouseTest, AGrabbingMouseActivatesOnAClickRatherThanOnFocus) {
  Wnd::Event focus;
  // Handed straight to WindowProc without the queue, so that focus is the one thing that changes
  // between the two halves. With clipWindow set, the same event no longer activates and the click
  // has to.
  focus.type = Wnd::EVENT_FOCUS_GAINED;
  App.active = false;
  WindowProc(focus);
  EXPECT_TRUE(App.active);

  App.active = false;
  Mouse.clipWindow = true;
  WindowProc(focus);
  EXPECT_FALSE(App.active);
  Button(SDL_BUTTON_LEFT, true);
  EXPECT_TRUE(App.active);
}

} // namespace
} // namespace KV
