// Up to four game pads: controllers (read by user, in place of XInput's pads) first, then
// every other game device as a joystick, the latter with its constant-force effect when it has
// force feedback. The input devices find the pads once when they are created, update them before
// each frame, acquire them on every activation change and release them at shutdown. A slot keeps
// its pad for the program's life: an unplugged pad reads idle (a controller) or centred (a
// joystick) until a pad is plugged in again in its place.
#pragma once
#include "misc/Types.h"
#include "math/Vec.h"

namespace KV {

namespace Pads {
struct Device;
}

struct Joypad {
  Vec2 dir{0, 0};                        // directional pad or hat, y up; length <= 1
  Vec2 stick[2] = {{0, 0}, {0, 0}};      // as read, each axis -1..1 (a square), y up
  Vec2 stickRound[2] = {{0, 0}, {0, 0}}; // the sticks on a disc: length = the larger axis
  Flt axis[8] = {};                      // -1..1; joystick: X, Y, Z, Rx, Ry, Rz, slider 0, 1
  Byte button[32] = {};                  // ButtonState bits 0x1, 0x2, 0x4
  Byte ffAxes = 0;                       // force-feedback axes of the effect, 0..2
  Byte xinputIndex = 0;                  // controller user + 1; 0 for a joystick
  Pads::Device *device = nullptr;        // a joystick's device; null for controllers
  Bool effect = false;                   // the device has its constant-force effect

  Joypad(); // fills JoypadButtonNames
  void update();
  void acquire();
  void release();
};

extern Joypad Joypads[4];
extern CChar *JoypadButtonNames[32]; // "Joypad1" .. "Joypad32"

Byte JoypadCount();

// For n buttons from n flags (non-zero: down now): held stays 0x1, a new push is 0x3, a release
// 0x4, otherwise 0; earlier push and release bits do not carry over.
void UpdateButtonStates(Byte *state, const Byte *down, Int n);

// Once, at the input devices' creation: controllers by user 0..3, then the other devices, into
// slots from 0 up while fewer than four are in use.
void FindJoypads();
// Per frame: the pads read their devices, from the last to the first.
void UpdateJoypads();
// On activation changes: controllers read only while the application is active; joysticks are
// acquired (their effect started) or let go, from the last to the first.
void AcquireJoypads();
// At shutdown: releases the four slots from the last to the first and closes the pad layer, which
// leaves the slots empty.
void ReleaseJoypads();

} // namespace KV
