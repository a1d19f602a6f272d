// The mouse: eight buttons with push, release and double-click bits, the position in screen units
// and in pixels, the movement of the frame (raw, smoothed and as a change of position), the wheel,
// cursor clipping and holding, and the cursor's visibility. Buttons come from the window's events,
// or, while the mouse is exclusive (APP_EXCLUSIVE_MOUSE) and acquired, from the mouse device.
// Main thread only: the window procedure, the input update and clear, and the frame's readers.
#pragma once
#include "graphics/Image.h"
#include "math/Rectangle.h"
#include "math/Vec.h"
#include "misc/Clock.h"
#include "misc/Types.h"

namespace KV {

// Button state bits (the same as the key bits).
enum ButtonState : Byte {
  BUTTON_ON = 0x1,       // held
  BUTTON_PUSHED = 0x2,   // pushed this frame
  BUTTON_RELEASED = 0x4, // released this frame
  BUTTON_DOUBLE = 0x8,   // second push of a double click
};

// The mouse device in place of DirectInput's: fed with the window's button, motion and wheel events,
// it buffers up to 256 button records and sums the movement until its state is read. While
// unacquired it records nothing and cannot be read, like a lost device.
struct MouseDevice {
  struct Record {
    Byte button;
    Bool down;
  };
  struct State {
    Int x = 0, y = 0, wheel = 0; // movement since the previous read; y grows downwards
    Byte buttons[8] = {};        // 0x80 while down
  };
  Bool acquired = false;
  Bool overflowed = false; // records were dropped since the last take
  Int count = 0;
  Record records[256] = {};
  State state;

  void button(Int button, Bool down); // buttons above 7 are ignored
  void move(Int dx, Int dy);
  void wheel(Int steps);
  // Moves the buffered records into out (256 of them) and returns their count; -1 when unacquired.
  Int takeRecords(Record *out, Bool &overflow);
  // The state with the movement summed since the previous read, which starts again from zero;
  // false when unacquired.
  Bool readState(State &out);
  void unacquire(); // drops what was recorded; the buttons read as up
};

struct MouseClass {
  CChar *buttonNames[8];
  Byte buttons[8] = {};
  Bool inWindow = false;   // over the client area
  Bool shown = true;       // the cursor is visible
  Bool frozen = false;     // held on its pixel this frame
  Bool clipRect = false;   // clipped to clipRectangle
  Bool clipWindow = false; // clipped to the window
  Bool acquired = false;   // the device is acquired (exclusively with APP_EXCLUSIVE_MOUSE)
  Bool acquireWanted = true;
  Bool keepInPlaceRequest = false;
  Bool moved = false;      // smoothDelta or the wheel is not zero this frame
  Bool hardwareCursorWanted = false;
  Bool iconInUse = false;
  Int lastButton = -1;     // pushed last, while it stays down
  Int clickButton = -1;    // whose next push may be a double click
  Int wheel = 0;           // -1, 0 or 1
  Flt speedFactor = 0.005f;
  Flt lastClickTime = 0;   // Clock.appTime of clickButton's push
  Vec2 pos = Vec2(0, 0);   // the position the program uses, in screen units
  Vec2 smoothDelta = Vec2(0, 0);
  Vec2 delta = Vec2(0, 0);     // change of pos since the previous update
  Vec2 cursorPos = Vec2(0, 0); // the system cursor in screen units
  Vec2 devicePos = Vec2(0, 0); // moved by the device; pos while exclusive
  Vec2 rawDelta = Vec2(0, 0);  // the device's movement of the frame x speed, y up
  VecI2 windowPixel = VecI2(0, 0);
  VecI2 desktopPixel = VecI2(0, 0);
  VecI2 desktopPixelDelta = VecI2(0, 0);
  Rectangle clipRectangle = Rectangle(0, 0, 0, 0); // in screen units
  DeltaSmoother smoother[2] = {DeltaSmoother(5), DeltaSmoother(5)};
  MouseDevice *device = nullptr;
  ImageRef image;                         // the cursor image; null: the system's arrow
  MouseInput::Cursor *icon = nullptr;     // the hardware cursor made from image

  MouseClass();

  // The "MouseSpeed" setting: 1 is the normal speed.
  void speed(Flt setting);
  Flt getSpeed() const;

  void push(Int button);          // above 7 ignored
  void releaseButton(Int button); // above 7 ignored
  // Clears all four bits, so that later readers see nothing.
  void consume(Int button);
  void consumeAll();
  void consumeWheel() { wheel = 0; }
  // Holds the cursor on its pixel this frame; repeated every frame while it must stay.
  void keepInPlace() { keepInPlaceRequest = true; }
  // rect null: no rectangle; window < 0 leaves clipping to the window as it is.
  void clip(const Rectangle *rect, Int window);
  void applyClip(); // also after the window moved
  void visible(Bool on);
  Bool visible() const { return shown; }
  void applyCursor(); // the cursor shown while inside the window
  // The cursor image, shown as a hardware cursor when asked and the mouse isn't exclusive, else
  // drawn by the engine.
  void cursor(const ImageRef &image, Bool hardware);
  void rebuildCursor(); // after a display reset
  // The engine-drawn cursor, at the end of a frame: the image at its pixel size, top-left at pos.
  void drawCursor();
  void acquire();     // follows App.active
  Bool exclusive() const; // APP_EXCLUSIVE_MOUSE and acquired
  void update();      // once per frame
  void clear();       // once per loop turn: press and release bits go
  void release();     // at shutdown

  // --- from the window ---
  Bool createDevice();
  // Buttons reach the device always and the button bits unless the device gives them (exclusive).
  void windowButton(Int button, Bool down);
  void windowMove(Int dx, Int dy);
  void windowWheel(Int steps);

  // --- clipping in client pixels ---
  // The pixel of a point in screen units, halves rounded away from zero.
  VecI2 screenToPixel(const Vec2 &screen) const;
  // The rectangle the cursor is clipped to (right and bottom exclusive); false when it is free.
  Bool clipPixels(RectangleI &rect) const;
};
extern MouseClass Mouse;

// Clips the cursor to a rectangle of client pixels; null frees it.
void ClipCursorToClient(const RectangleI *rect);

} // namespace KV
