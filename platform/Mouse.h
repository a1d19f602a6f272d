// The mouse as far as the window procedure and the frame call it: buttons from window events,
// whether the cursor is inside the window, and the per-loop clear. Position, movement, the wheel,
// the cursor image and clipping come with the mouse's own work.
#pragma once
#include "misc/Types.h"

namespace KV {

// Button state bits.
enum ButtonState : Byte {
  BUTTON_ON = 0x1,       // held
  BUTTON_PUSHED = 0x2,   // pushed this frame
  BUTTON_RELEASED = 0x4, // released this frame
  BUTTON_DOUBLE = 0x8,   // second push of a double click
};

struct MouseClass {
  Byte buttons[8] = {};
  Bool inWindow = false;
  Int lastButton = -1, clickButton = -1;
  Flt lastClickTime = 0;

  void push(Int button);          // above 7 ignored
  void releaseButton(Int button); // above 7 ignored
  void applyCursor();             // the cursor shown while inside the window
  void applyClip();               // re-applies the cursor clip after the window moved
  void drawCursor();              // the engine-drawn cursor, at the end of a frame
  void clear();                   // once per loop turn: press and release bits go
};
extern MouseClass Mouse;

} // namespace KV
