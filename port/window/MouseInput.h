// The system mouse over SDL2, in place of the system's cursor, clip and cursor-position functions
// and of DirectInput's exclusive mouse. Button, motion and wheel events arrive as the window's
// events (Window.h); this layer answers what the events do not carry.
// - SetRelative: relative mode hides the cursor, keeps it in the window and reports raw motion
//   (the relative components of EVENT_MOUSE_MOVE). It stands in for the exclusively acquired
//   device. Drivers without it (offscreen) return false and report motion as before.
// - Clip(rect) keeps the cursor inside a rectangle of client pixels (right and bottom exclusive)
//   through the window's mouse grab and mouse rectangle; Clip(nullptr) lets it go. A rectangle of
//   one pixel holds the cursor instead: it is warped there at once and again by every HoldCursor
//   (once a frame) that finds it elsewhere. Confining it that tightly would stop the motion that
//   the device must still report while a camera is turned with the cursor held.
// - ButtonsDown: the buttons held now, wherever the cursor is (bit 0 left, 1 right, 2 middle, 3
//   and 4 the side buttons), so that releases outside the window are noticed. Drivers without a
//   global state report what SDL itself last saw from the system, never an injected event.
// - CursorPosition: the cursor in desktop and in client pixels (either may lie outside the window);
//   the held pixel while the cursor is held.
// - ShowCursor: the system's arrow shown or hidden over the window.
// Every call needs the window (Wnd::Create) and does nothing (false, 0) without it. Main thread only.
#pragma once
#include "math/Vec.h"
#include "math/Rectangle.h"
#include "misc/Types.h"

namespace KV {
namespace MouseInput {

Bool SetRelative(Bool on);
Bool Relative();

void Clip(const RectangleI *rect);
void HoldCursor();
void Warp(Int x, Int y); // client pixels

UInt ButtonsDown();
void CursorPosition(VecI2 &desktop, VecI2 &client);

void ShowCursor(Bool on);

} // namespace MouseInput
} // namespace KV
