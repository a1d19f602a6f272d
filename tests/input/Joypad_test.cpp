#include "input/Joypad.h"
#include "misc/App.h"
#include "input/Mouse.h"
#include "port/window/Pads.h"

#include "LeakCheck.h"

#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <deque>
#include <string>
#include <vector>

using namespace KV;

namespace {

constexpr Byte HELD = BUTTON_ON, PUSHED = BUTTON_PUSHED, RELEASED = BUTTON_RELEASED;

// A pad made by SDL's virtual joystick driver: a controller with SDL's own layout (buttons in
// SDL_GameControllerButton order, axes in SDL_GameControllerAxis order) or a plain joystick with
// 8 axes, 32 buttons and a hat.
struct VirtualPad {
  SDL_Joystick *joystick = nullptr;
  SDL_JoystickID id = -1;

  Bool attach(Bool controller) {
    Int index = controller ? SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                                       SDL_CONTROLLER_AXIS_MAX,
                                                       SDL_CONTROLLER_BUTTON_MAX, 0)
                           : SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 8, 32, 1);
    if (index < 0) return false;
    joystick = SDL_JoystickOpen(index);
    if (!joystick) return false;
    id = SDL_JoystickInstanceID(joystick);
    return true;
  }
  void detach() {
    if (!joystick) return;
    SDL_JoystickClose(joystick);
    joystick = nullptr;
    for (Int i = 0; i < SDL_NumJoysticks(); i++)
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
  }
  void button(Int b, Bool down) { SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0); }
  void axis(Int a, Int value) { SDL_JoystickSetVirtualAxis(joystick, a, Sint16(value)); }
  void hat(Uint8 value) { SDL_JoystickSetVirtualHat(joystick, 0, value); }
  // A trigger of 0..255: the virtual axis runs the whole signed range.
  void trigger(Int a, Int value) { axis(a, -32768 + value * 257); }
};

struct JoypadTest : testing::Test {
  std::deque<VirtualPad> pads; // a deque keeps references to earlier pads valid

  // The virtual devices belong to the test: its own hold on SDL's joysticks keeps them (and the
  // handles to them) alive when the pad layer stops.
  void SetUp() override {
    LeakCheckPause();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    App.active = true;
    ASSERT_TRUE(Pads::Start());
  }
  void TearDown() override {
    ReleaseJoypads();
    for (VirtualPad &p : pads) p.detach();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    App.active = false;
    LeakCheckResume();
  }

  VirtualPad &attach(Bool controller) {
    pads.emplace_back();
    EXPECT_TRUE(pads.back().attach(controller)) << SDL_GetError();
    return pads.back();
  }
  // As the input devices' creation does: find, then acquire.
  void find() {
    FindJoypads();
    AcquireJoypads();
  }
};

TEST(JoypadStates, ButtonNames) {
  EXPECT_EQ(std::u16string(JoypadButtonNames[0]), u"Joypad1");
  EXPECT_EQ(std::u16string(JoypadButtonNames[9]), u"Joypad10");
  EXPECT_EQ(std::u16string(JoypadButtonNames[31]), u"Joypad32");
}

TEST(JoypadStates, UpdateButtonStates) {
  struct Case {
    Byte before, down, after;
  };
  const Case cases[] = {
      {0, 0, 0},
      {0, 1, HELD | PUSHED},
      {HELD | PUSHED, 1, HELD},
      {HELD, 0x80, HELD},
      {HELD, 0, RELEASED},
      {HELD | PUSHED, 0, RELEASED}, // pushed and let go within two frames
      {RELEASED, 0, 0},
      {RELEASED, 1, HELD | PUSHED},
      {0x8, 0, 0}, // nothing else carries over
  };
  for (const Case &c : cases) {
    Byte state = c.before;
    UpdateButtonStates(&state, &c.down, 1);
    EXPECT_EQ(state, c.after) << Int(c.before) << " " << Int(c.down);
  }
}

TEST_F(JoypadTest, ButtonPushHoldRelease) {
  struct Case {
    Int pad, source, button;
  };
  // Controller buttons land in the order A, B, X, Y, shoulders, triggers, thumbs, Start, Back.
  const Case cases[] = {
      {0, SDL_CONTROLLER_BUTTON_A, 0},          {0, SDL_CONTROLLER_BUTTON_B, 1},
      {0, SDL_CONTROLLER_BUTTON_X, 2},          {0, SDL_CONTROLLER_BUTTON_Y, 3},
      {0, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 4}, {0, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 5},
      {0, SDL_CONTROLLER_BUTTON_LEFTSTICK, 8},  {0, SDL_CONTROLLER_BUTTON_RIGHTSTICK, 9},
      {0, SDL_CONTROLLER_BUTTON_START, 10},     {0, SDL_CONTROLLER_BUTTON_BACK, 11},
      {1, 0, 0},                                {1, 13, 13},
      {1, 31, 31},
  };
  attach(false); // found after the controller although attached first
  attach(true);
  find();
  ASSERT_EQ(JoypadCount(), 2);
  ASSERT_EQ(Joypads[0].xinputIndex, 1);
  ASSERT_EQ(Joypads[1].xinputIndex, 0);
  VirtualPad *source[2] = {&pads[1], &pads[0]};
  for (const Case &c : cases) {
    source[c.pad]->button(c.source, true);
    std::vector<Int> seen;
    for (Int frame = 0; frame < 5; frame++) {
      if (frame == 3) source[c.pad]->button(c.source, false);
      UpdateJoypads();
      seen.push_back(Joypads[c.pad].button[c.button]);
      for (Int p = 0; p < 2; p++)
        for (Int b = 0; b < 32; b++)
          if (p != c.pad || b != c.button) {
            EXPECT_EQ(Joypads[p].button[b], 0) << p << " " << b;
          }
    }
    EXPECT_EQ(seen, (std::vector<Int>{0x3, 0x1, 0x1, 0x4, 0})) << c.pad << " " << c.source;
  }
}

TEST_F(JoypadTest, DirectionalPad) {
  struct Case {
    Bool up, down, left, right;
    Vec2 dir;
  };
  const Case cases[] = {
      {false, false, false, false, {0, 0}},
      {true, false, false, false, {0, 1}},
      {false, false, true, false, {-1, 0}},
      {true, false, false, true, {0.7071f, 0.7071f}},
      {false, true, true, false, {-0.7071f, -0.7071f}},
      {true, true, false, false, {0, 0}},
      {true, true, true, false, {-1, 0}},
  };
  VirtualPad &pad = attach(true);
  find();
  for (const Case &c : cases) {
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_UP, c.up);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, c.down);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, c.left);
    pad.button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, c.right);
    UpdateJoypads();
    EXPECT_NEAR(Joypads[0].dir.x, c.dir.x, 1e-4f) << c.up << c.down << c.left << c.right;
    EXPECT_NEAR(Joypads[0].dir.y, c.dir.y, 1e-4f) << c.up << c.down << c.left << c.right;
    // The directional pad is not among the buttons.
    for (Int b = 0; b < 32; b++) EXPECT_EQ(Joypads[0].button[b], 0) << b;
  }
}

TEST_F(JoypadTest, HatDirections) {
  struct Case {
    Uint8 hat;
    Vec2 dir;
  };
  const Case cases[] = {
      {SDL_HAT_CENTERED, {0, 0}}, {SDL_HAT_UP, {0, 1}},
      {SDL_HAT_RIGHT, {1, 0}},    {SDL_HAT_DOWN, {0, -1}},
      {SDL_HAT_LEFT, {-1, 0}},    {SDL_HAT_RIGHTUP, {0.7071f, 0.7071f}},
      {SDL_HAT_LEFTDOWN, {-0.7071f, -0.7071f}}, {SDL_HAT_LEFTUP, {-0.7071f, 0.7071f}},
      {SDL_HAT_CENTERED, {0, 0}},
  };
  VirtualPad &pad = attach(false);
  find();
  for (const Case &c : cases) {
    pad.hat(c.hat);
    UpdateJoypads();
    EXPECT_NEAR(Joypads[0].dir.x, c.dir.x, 1e-4f) << Int(c.hat);
    EXPECT_NEAR(Joypads[0].dir.y, c.dir.y, 1e-4f) << Int(c.hat);
  }
}

// Sticks as SDL sees them (y down) and as the pad reads them (y up).
struct StickCase {
  Int x, y;
  Vec2 stick;
  Flt roundLength;
};
const StickCase StickCases[] = {
    {0, 0, {0, 0}, 0},
    {32767, -32768, {1, 1}, 1}, // a corner: length 1.414 as read, 1 on the disc
    {16384, 8192, {0.5f, -0.25f}, 0.5f},
    {-32768, 0, {-1, 0}, 1},
    {1, 0, {1 / 32768.0f, 0}, 1 / 32768.0f}, // below the tolerance: kept as it is
};

void ExpectStick(const Joypad &pad, Int i, const StickCase &c) {
  SCOPED_TRACE(testing::Message() << "stick " << i << " at " << c.x << "," << c.y);
  EXPECT_NEAR(pad.stick[i].x, c.stick.x, 1e-4f);
  EXPECT_NEAR(pad.stick[i].y, c.stick.y, 1e-4f);
  EXPECT_NEAR(pad.stickRound[i].length(), c.roundLength, 1e-4f);
  // The disc keeps the direction.
  Flt cross = pad.stick[i].x * pad.stickRound[i].y - pad.stick[i].y * pad.stickRound[i].x;
  EXPECT_NEAR(cross, 0, 1e-4f);
}

TEST_F(JoypadTest, ControllerSticks) {
  VirtualPad &pad = attach(true);
  find();
  const StickCase &centre = StickCases[0];
  const SDL_GameControllerAxis axes[2][2] = {{SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY},
                                             {SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY}};
  for (Int moved = 0; moved < 2; moved++)
    for (const StickCase &c : StickCases) {
      pad.axis(axes[moved][0], c.x);
      pad.axis(axes[moved][1], c.y);
      pad.axis(axes[1 - moved][0], 0);
      pad.axis(axes[1 - moved][1], 0);
      UpdateJoypads();
      const Joypad &j = Joypads[0];
      ExpectStick(j, moved, c);
      ExpectStick(j, 1 - moved, centre);
      EXPECT_EQ(j.axis[0], j.stick[0].x);
      EXPECT_EQ(j.axis[1], j.stick[0].y);
      EXPECT_EQ(j.axis[3], j.stick[1].x);
      EXPECT_EQ(j.axis[4], j.stick[1].y);
    }
  // Below the tolerance the disc is the stick itself.
  EXPECT_EQ(Joypads[0].stickRound[1].x, Joypads[0].stick[1].x);
  EXPECT_EQ(Joypads[0].stickRound[1].y, Joypads[0].stick[1].y);
}

TEST_F(JoypadTest, JoystickSticksAndAxes) {
  VirtualPad &pad = attach(false);
  find();
  for (const StickCase &c : StickCases) {
    pad.axis(0, c.x); // X, Y: the first stick
    pad.axis(1, c.y);
    pad.axis(2, c.x); // Z, Rz: the second
    pad.axis(5, c.y);
    UpdateJoypads();
    ExpectStick(Joypads[0], 0, c);
    ExpectStick(Joypads[0], 1, c);
  }
  for (Int a = 0; a < 8; a++) pad.axis(a, -32768 + 8192 * a);
  UpdateJoypads();
  for (Int a = 0; a < 8; a++) EXPECT_NEAR(Joypads[0].axis[a], -1 + 0.25f * a, 1e-6f) << a;
}

TEST_F(JoypadTest, TriggerThreshold) {
  struct Case {
    Int value;
    Bool pushed;
  };
  const Case cases[] = {{0, false}, {29, false}, {30, true}, {255, true}};
  VirtualPad &pad = attach(true);
  find();
  for (const Case &c : cases) {
    pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, c.value);
    pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    UpdateJoypads();
    EXPECT_EQ(Joypads[0].button[6] & HELD, c.pushed ? HELD : 0) << c.value;
    EXPECT_EQ(Joypads[0].button[7] & HELD, 0) << c.value;
    EXPECT_FLOAT_EQ(Joypads[0].axis[6], c.value / 255.0f) << c.value;
    EXPECT_EQ(Joypads[0].axis[7], 0);

    pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
    pad.trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, c.value);
    UpdateJoypads();
    EXPECT_EQ(Joypads[0].button[6] & HELD, 0) << c.value;
    EXPECT_EQ(Joypads[0].button[7] & HELD, c.pushed ? HELD : 0) << c.value;
    EXPECT_FLOAT_EQ(Joypads[0].axis[7], c.value / 255.0f) << c.value;
  }
}

TEST_F(JoypadTest, SlotsFilledControllersFirst) {
  struct Case {
    std::string attached;  // c: controller, j: joystick, in the order they are plugged in
    std::string slots;     // the kinds of the slots taken, from 0 up
  };
  const Case cases[] = {
      {"", ""},
      {"jcj", "cjj"},
      {"ccccj", "cccc"},  // four controllers take every slot
      {"cccccj", "cccc"}, // a fifth controller is ignored, and not taken as a joystick
      {"jjjjj", "jjjj"},
      {"jcjcj", "ccjj"},
  };
  for (const Case &c : cases) {
    for (char kind : c.attached) attach(kind == 'c');
    find();
    std::string slots;
    for (Int i = 0; i < JoypadCount(); i++) {
      slots += Joypads[i].xinputIndex ? 'c' : 'j';
      // Users go to controllers from 0 up; joysticks have a device of their own.
      if (Joypads[i].xinputIndex) {
        EXPECT_EQ(Joypads[i].xinputIndex, i + 1) << c.attached;
      }
      EXPECT_EQ(Joypads[i].device == nullptr, Joypads[i].xinputIndex != 0) << c.attached;
      EXPECT_EQ(Joypads[i].ffAxes, 0); // virtual devices have no force feedback
      EXPECT_FALSE(Joypads[i].effect);
    }
    EXPECT_EQ(slots, c.slots) << c.attached;
    TearDown();
    pads.clear();
    SetUp();
  }
}

TEST_F(JoypadTest, UnusedPadIsNotRead) {
  for (Int i = 0; i < 5; i++) attach(i < 4 ? true : false);
  find();
  ASSERT_EQ(JoypadCount(), 4);
  pads[4].button(2, true);
  UpdateJoypads();
  for (Int i = 0; i < 4; i++) EXPECT_EQ(Joypads[i].button[2], 0) << i;
}

TEST_F(JoypadTest, AttachedAndRemovedWhileRunning) {
  VirtualPad *controller = &attach(true);
  VirtualPad *joystick = &attach(false);
  find();
  ASSERT_EQ(JoypadCount(), 2);

  // An unplugged controller keeps its slot and reads idle at once, with no release bit.
  controller->button(SDL_CONTROLLER_BUTTON_A, true);
  controller->axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  controller->trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 255);
  UpdateJoypads();
  EXPECT_EQ(Joypads[0].button[0], HELD | PUSHED);
  EXPECT_EQ(Joypads[0].button[6], HELD | PUSHED);
  controller->detach();
  UpdateJoypads();
  EXPECT_EQ(JoypadCount(), 2);
  EXPECT_EQ(Joypads[0].xinputIndex, 1);
  EXPECT_EQ(Joypads[0].button[0], 0);
  EXPECT_EQ(Joypads[0].button[6], 0);
  EXPECT_EQ(Joypads[0].axis[0], 0);
  EXPECT_EQ(Joypads[0].axis[6], 0);
  EXPECT_EQ(Joypads[0].stick[0].x, 0);

  // A controller plugged in takes the free user and so the slot.
  controller = &attach(true);
  controller->button(SDL_CONTROLLER_BUTTON_X, true);
  UpdateJoypads();
  EXPECT_EQ(Joypads[0].button[2], HELD | PUSHED);
  // A second one finds no slot: the pads in use were counted at creation.
  attach(true).button(SDL_CONTROLLER_BUTTON_Y, true);
  UpdateJoypads();
  EXPECT_EQ(JoypadCount(), 2);
  EXPECT_EQ(Joypads[0].button[3], 0);
  EXPECT_EQ(Joypads[1].button[3], 0);

  // An unplugged joystick reads centred: its held button is released once.
  joystick->button(4, true);
  joystick->axis(0, 32767);
  UpdateJoypads();
  EXPECT_EQ(Joypads[1].button[4], HELD | PUSHED);
  joystick->detach();
  UpdateJoypads();
  EXPECT_EQ(Joypads[1].button[4], RELEASED);
  EXPECT_EQ(Joypads[1].axis[0], 0);
  UpdateJoypads();
  EXPECT_EQ(Joypads[1].button[4], 0);

  // One of its kind plugged in is taken up by the next failed read, and read the frame after.
  joystick = &attach(false);
  joystick->button(7, true);
  UpdateJoypads();
  EXPECT_EQ(Joypads[1].button[7], 0);
  UpdateJoypads();
  EXPECT_EQ(Joypads[1].button[7], HELD | PUSHED);
  EXPECT_EQ(JoypadCount(), 2);
}

TEST_F(JoypadTest, InactiveApplicationReadsIdle) {
  VirtualPad &controller = attach(true);
  VirtualPad &joystick = attach(false);
  find();
  controller.button(SDL_CONTROLLER_BUTTON_A, true);
  joystick.button(0, true);
  UpdateJoypads();
  EXPECT_EQ(Joypads[0].button[0], HELD | PUSHED);
  EXPECT_EQ(Joypads[1].button[0], HELD | PUSHED);

  App.active = false;
  AcquireJoypads();
  UpdateJoypads();
  EXPECT_EQ(Joypads[0].button[0], RELEASED);
  EXPECT_EQ(Joypads[1].button[0], RELEASED);
  UpdateJoypads(); // not acquired again while inactive
  EXPECT_EQ(Joypads[1].button[0], 0);

  App.active = true;
  AcquireJoypads();
  UpdateJoypads();
  EXPECT_EQ(Joypads[0].button[0], HELD | PUSHED);
  EXPECT_EQ(Joypads[1].button[0], HELD | PUSHED);
}

TEST_F(JoypadTest, ReleasedSlotsAreEmpty) {
  attach(true);
  attach(false);
  find();
  ASSERT_EQ(JoypadCount(), 2);
  ReleaseJoypads();
  EXPECT_EQ(JoypadCount(), 0);
  for (const Joypad &j : Joypads) {
    EXPECT_EQ(j.device, nullptr);
    EXPECT_EQ(j.xinputIndex, 0);
  }
  EXPECT_FALSE(Pads::Started());
  UpdateJoypads(); // nothing to read without the pad layer
  EXPECT_EQ(JoypadCount(), 0);
}

} // namespace
