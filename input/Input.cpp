// Input devices: the per-frame cycle of every device.
#include "input/Input.h"
#include "misc/App.h"
#include "input/Joypad.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Touch.h"

namespace KV {

// Passes each step of the input cycle on to the keyboard, mouse, pads and touch in a fixed order;
// create() comes first and del() lets the devices go in the reverse order.
InputDevicesClass InputDevices;
InputGuiHooks InputGui;

Bool InputDevicesClass::create() {
  // Set before the devices are tried, so it stays true even when this returns false.
  created = true;
  if (!Keyboard.createDevice()) return false;
  if (!Mouse.createDevice()) return false;
  FindJoypads();
  if (App.active) acquire();
  return true;
}

void InputDevicesClass::update() {
  Keyboard.update();
  Mouse.update();
  UpdateJoypads();
  UpdateTouchEmulation();
}

void InputDevicesClass::clear() {
  Keyboard.clear();
  Mouse.clear();
  ClearTouches();
}

void InputDevicesClass::acquire() {
  Keyboard.acquire();
  Mouse.acquire();
  AcquireJoypads();
}

void InputDevicesClass::del() {
  ReleaseJoypads();
  Mouse.release();
  Keyboard.release();
  created = false;
}

} // namespace KV
