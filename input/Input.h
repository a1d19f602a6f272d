// The input devices together: created after the window, updated before each frame, cleared after
// each loop turn, acquired on every activation change, deleted at shutdown.
#pragma once
#include "misc/Types.h"

namespace KV {

struct GuiObj;
struct Vec2;

// What the input devices ask of the Gui, which stands above them: the Gui installs these at
// start-up. Unset, no control has the focus and none is under any position.
struct InputGuiHooks {
  // The control with the keyboard focus is a text line: the keyboard allows composition then.
  Bool (*textLineFocused)() = nullptr;
  // The control under a screen position in the active desktop; null when none.
  GuiObj *(*hitTest)(const Vec2 &pos) = nullptr;
};
extern InputGuiHooks InputGui;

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
