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
// - CreateCursor makes a colour cursor of w x h pixels (bytes b, g, r, a, rows top to bottom) with
//   its hot spot; null when the driver has no cursors (offscreen). SetCursor shows one over the
//   window, null the system's arrow; FreeCursor frees one (the arrow comes back if it was shown).
//   Every CreateCursor and FreeCursor is written into CursorLog, so what was asked is known on
//   drivers that can't show it.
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

struct Cursor;
Cursor *CreateCursor(const Byte *bgra, Int w, Int h, Int hotX, Int hotY);
void FreeCursor(Cursor *cursor);
void SetCursor(Cursor *cursor);

// The cursor requests so far (main thread).
struct CursorRecord {
  Int made = 0, freed = 0;         // CreateCursor and FreeCursor calls with a cursor
  Int asked = 0;                   // CreateCursor calls, also those that gave null
  Int w = 0, h = 0, hotX = 0, hotY = 0; // of the last request
  UInt firstPixel = 0;             // its top-left pixel, b | g << 8 | r << 16 | a << 24
};
extern CursorRecord CursorLog;

} // namespace MouseInput
} // namespace KV
