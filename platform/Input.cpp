// Input devices: the per-frame cycle of every device.
#include "platform/Input.h"
#include "platform/App.h"
#include "platform/Mouse.h"

namespace KV {

InputDevicesClass InputDevices;

Bool InputDevicesClass::create() {
  created = true;
  if (App.active) acquire();
  return true;
}

void InputDevicesClass::update() {}

void InputDevicesClass::clear() { Mouse.clear(); }

void InputDevicesClass::acquire() {}

void InputDevicesClass::del() { created = false; }

} // namespace KV
