// Touches, for code written for touch screens: the Gui's controls and the game walk Touches to find
// presses, drags and releases. Here the list is filled only by emulation: while TouchEmulation is
// on, the left mouse button acts as one finger. Main thread only, inside the input update and clear.
#pragma once
#include "math/Vec.h"
#include "misc/Memc.h"
#include "misc/Types.h"

namespace KV {

struct GuiObj;

struct Touch {
  UInt reserved[2] = {}; // zero; not used by the emulation
  Byte state = 0;        // the mouse button bits: held, pushed, released, double press
  Flt startTime = 0;     // Clock.appTime when the touch began
  Vec2 startPos = Vec2(0, 0); // in the mouse's screen units
  Vec2 prevPos = Vec2(0, 0);  // at the end of the previous update
  Vec2 pos = Vec2(0, 0);
  Vec2 delta = Vec2(0, 0);    // pos - prevPos of the last update
  CPtr owner = nullptr;       // the device that produced it: the Mouse for emulated touches
  GuiObj *guiObj = nullptr;   // the control under startPos when it began; null when none

  Touch() = default;
  // Begins at pos; the state is left to the caller.
  Touch(const Vec2 &pos, CPtr owner);
};

// Off at start; a program that wants touches from the mouse sets it.
extern Bool TouchEmulation;
// Removal moves the last touch into the freed place: the order is not kept.
extern Memc<Touch> Touches;

void UpdateTouchEmulation(); // once per frame, after the mouse update
void ClearTouches();         // once per loop turn, after the mouse clear

} // namespace KV
