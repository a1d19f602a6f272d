// The input devices together: created after the window, updated before each frame, cleared after
// each loop turn, acquired on every activation change, deleted at shutdown.
#pragma once
#include "misc/Types.h"

namespace KV {

struct InputDevicesClass {
  Bool created = false;

  // Keyboard and mouse come through the window's events and need no device of their own; pads
  // are found here once they exist.
  Bool create();
  void update();
  void clear();
  void acquire();
  void del();
};
extern InputDevicesClass InputDevices;

} // namespace KV
