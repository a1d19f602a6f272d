// The input devices together: created after the window, updated before each frame, cleared after
// each loop turn, acquired on every activation change, deleted at shutdown.
#pragma once
#include "misc/Types.h"

namespace KV {

struct InputDevicesClass {
  Bool created = false;

  // The keyboard's and mouse's devices, and the pads attached now; false when the keyboard fails.
  Bool create();
  void update();
  void clear();
  void acquire();
  void del();
};
extern InputDevicesClass InputDevices;

} // namespace KV
