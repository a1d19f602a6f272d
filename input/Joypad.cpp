// Joypads: button names, button states, finding the pads, the two kinds of update, acquisition.
#include "input/Joypad.h"
#include "misc/App.h"
#include "input/Mouse.h"
#include "math/Scalar.h"
#include "port/window/Pads.h"

namespace KV {

// Before Joypads: their constructors fill it.
static Char ButtonNameText[32][9];
CChar *JoypadButtonNames[32];

// Slots below JoypadsInUse hold pads in the order found; an empty slot has neither xinputIndex nor
// device, so update() skips it.
Joypad Joypads[4];
static Byte JoypadsInUse = 0;

Joypad::Joypad() {
  for (Int i = 0; i < 32; i++) {
    CChar8 *prefix = "Joypad";
    Int n = 0;
    for (; prefix[n]; n++) ButtonNameText[i][n] = Char(prefix[n]);
    // The tens digit is written from the tenth name on: i = 9 gives '1' then '0', "Joypad10". With
    // the closing zero the longest name fills all 9 characters.
    if (i + 1 >= 10) ButtonNameText[i][n++] = Char(u'0' + (i + 1) / 10);
    ButtonNameText[i][n++] = Char(u'0' + (i + 1) % 10);
    ButtonNameText[i][n] = 0;
    JoypadButtonNames[i] = ButtonNameText[i];
  }
}

Byte JoypadCount() { return JoypadsInUse; }

// --- button states ---

void UpdateButtonStates(Byte *state, const Byte *down, Int n) {
  // A button down for two updates and then up for two goes 0x3, 0x1, 0x4, 0.
  for (Int i = 0; i < n; i++) {
    Bool was = state[i] & BUTTON_ON;
    if (down[i])
      state[i] = was ? Byte(BUTTON_ON) : Byte(BUTTON_ON | BUTTON_PUSHED);
    else
      state[i] = was ? Byte(BUTTON_RELEASED) : Byte(0);
  }
}

// --- finding the pads ---

void FindJoypads() {
  if (!Pads::Start()) return;
  Pads::Update();
  for (Int user = 0; user < Pads::USERS && JoypadsInUse < 4; user++) {
    Pads::ControllerState state;
    // Stored as user + 1 because 0 means no controller: user 0 becomes 1, and UpdateController
    // subtracts it again.
    if (Pads::ReadController(user, state)) Joypads[JoypadsInUse++].xinputIndex = Byte(user + 1);
  }
  // Controllers are served by user above; a fifth one is not taken here either.
  for (Int i = 0, count = Pads::DeviceCount(); i < count && JoypadsInUse < 4; i++) {
    if (Pads::DeviceIsController(i)) continue;
    Pads::Device *device = Pads::Open(i);
    if (!device) continue;
    Joypad &pad = Joypads[JoypadsInUse++];
    pad.device = device;
    pad.ffAxes = Byte(Pads::ForceAxes(device));
    pad.effect = Pads::HasEffect(device);
  }
}

void UpdateJoypads() {
  Pads::Update();
  for (Int i = JoypadsInUse - 1; i >= 0; i--) Joypads[i].update();
}

void AcquireJoypads() {
  Pads::EnableControllers(App.active);
  for (Int i = JoypadsInUse - 1; i >= 0; i--) Joypads[i].acquire();
}

void ReleaseJoypads() {
  for (Int i = 3; i >= 0; i--) Joypads[i].release();
  Pads::Stop();
  // release() resets only device and effect, so a fresh Joypad also clears xinputIndex and the
  // last readings.
  for (Joypad &pad : Joypads) pad = Joypad();
  JoypadsInUse = 0;
}

// --- update ---

static void RoundSticks(Joypad &pad) {
  for (Int i = 0; i < 2; i++) {
    Vec2 &r = pad.stickRound[i];
    r = pad.stick[i];
    Flt m = Max(Abs(r.x), Abs(r.y));
    // Stick (1, 1) has m = 1 and length 1.414, so it becomes (0.707, 0.707). The EPS test keeps a
    // centred stick from dividing by zero.
    if (m > EPS) r *= m / r.length();
  }
}

static void UpdateController(Joypad &pad) {
  Pads::ControllerState s;
  if (!Pads::ReadController(pad.xinputIndex - 1, s)) {
    // Unplugged: idle, with no release bits.
    for (Flt &a : pad.axis) a = 0;
    for (Byte &b : pad.button) b = 0;
    pad.dir = Vec2(0, 0);
    for (Int i = 0; i < 2; i++) pad.stick[i] = pad.stickRound[i] = Vec2(0, 0);
    return;
  }
  // The order here fixes the button indices: a is button 0, back is button 11. A trigger counts as
  // down from 30 of 255. Buttons 12 to 31 are not written and stay 0.
  const Byte down[12] = {s.a, s.b, s.x, s.y, s.leftShoulder, s.rightShoulder,
                         s.leftTrigger >= 30, s.rightTrigger >= 30, s.leftThumb, s.rightThumb,
                         s.start, s.back};
  UpdateButtonStates(pad.button, down, 12);
  pad.dir = Vec2(Flt(Int(s.right) - Int(s.left)), Flt(Int(s.up) - Int(s.down)));
  // Up and right together give (1, 1), cut to (0.707, 0.707); opposite directions have already
  // cancelled to 0.
  if (pad.dir.length2() > 1) pad.dir.normalize();
  pad.axis[0] = s.leftX / 32768.0f;
  pad.axis[1] = s.leftY / 32768.0f;
  pad.axis[3] = s.rightX / 32768.0f;
  pad.axis[4] = s.rightY / 32768.0f;
  // The thumbs' y is kept as read, up positive, as the joysticks' sticks give it.
  pad.stick[0] = Vec2(pad.axis[0], pad.axis[1]);
  pad.stick[1] = Vec2(pad.axis[3], pad.axis[4]);
  RoundSticks(pad);
  pad.axis[6] = s.leftTrigger / 255.0f;
  pad.axis[7] = s.rightTrigger / 255.0f;
}

static void UpdateJoystick(Joypad &pad) {
  Pads::JoystickState s;
  if (!Pads::ReadJoystick(pad.device, s)) {
    if (App.active) Pads::Acquire(pad.device);
    // 32768 is the centre, which becomes 0 below. Buttons still pass through UpdateButtonStates,
    // so one held when reading fails gets its release bit, unlike a controller's.
    for (Int &a : s.axis) a = 32768;
    s.hat = 0xFFFFFFFFu;
    for (Byte &b : s.button) b = 0;
  }
  UpdateButtonStates(pad.button, s.button, 32);
  if (s.hat == 0xFFFFFFFFu) {
    pad.dir = Vec2(0, 0);
  } else {
    // The hat counts hundredths of a degree clockwise from up: 0 gives (0, 1), 9000 gives angle 0
    // and so (1, 0).
    Flt angle = PI_2 - s.hat * 0.01f * (PI / 180);
    pad.dir = Vec2(Cos(angle), Sin(angle));
  }
  for (Int i = 0; i < 8; i++) pad.axis[i] = (s.axis[i] - 32768) / 32768.0f;
  // The device's y axes grow downward.
  pad.stick[0] = Vec2(pad.axis[0], -pad.axis[1]);
  pad.stick[1] = Vec2(pad.axis[2], -pad.axis[5]);
  RoundSticks(pad);
}

void Joypad::update() {
  if (xinputIndex)
    UpdateController(*this);
  else if (device)
    UpdateJoystick(*this);
}

// --- acquisition ---

void Joypad::acquire() {
  if (!device) return;
  if (App.active) {
    // The effect is started only once the device is acquired.
    if (Pads::Acquire(device) && effect) Pads::StartEffect(device);
  } else {
    Pads::Unacquire(device);
  }
}

void Joypad::release() {
  // Controllers and empty slots have no device and stop here, which lets ReleaseJoypads call this
  // on all four slots.
  if (!device) return;
  Pads::Unacquire(device);
  Pads::Close(device);
  device = nullptr;
  effect = false;
}

} // namespace KV
