// The program's one window and the desktop it lives on, over SDL2 video, in place of the system's
// window, message queue, clipboard and message boxes.
// - Start: Start() brings SDL's video and event subsystems up (SDL's signal handlers are never
//   installed, so SIGTERM and SIGINT keep their default meaning); Stop() takes them down. Every
//   other call but Headless and MessageBox needs a successful Start and does nothing (false, 0,
//   empty) without one.
// - One window: Create() opens it, Destroy() closes it; sizes are client sizes in pixels, positions
//   are the client area's top-left in desktop pixels. The frame of a decorated window is known only
//   once the window manager has framed it (FrameBorders). Without a window manager (offscreen) a
//   shown window gets the focus at once, as it would on a desktop.
// - Events: TakeEvent() drains the queue one event at a time in the order they happened; WaitEvent()
//   blocks until one is waiting without taking it. Events of other windows are not reported.
// - Keys carry the USB HID usage (the physical key) and the virtual-key code of the engine's key
//   tables (letters and digits as their upper-case ASCII, 0x10 Shift, 0x11 Control, 0x12 Alt, ...).
// - Text is UTF-16 at this boundary; SDL's UTF-8 is converted here. Text input is on from Start:
//   typed characters and the composition arrive as EVENT_TEXT and EVENT_TEXT_EDIT.
// Main thread only, except MessageBox, which may be called from any thread.
#pragma once
#include "misc/Types.h"

#include <string>

namespace KV {
namespace Wnd {

// --- video ---
Bool Start();
void Stop();
Bool Started();
// The name of the video driver in use ("x11", "wayland", "offscreen", "dummy"); empty without one.
std::string DriverName();
// True when there is no screen to show anything on: no video, or the offscreen or dummy driver.
Bool Headless();
// Before Start: the offscreen driver is used unless SDL_VIDEODRIVER names another (a program run
// without a window on purpose).
void AskHeadless();

// --- desktop ---
// Size of the primary display's current mode.
Bool DesktopSize(Int &width, Int &height);
// The part of the primary display not taken by panels and docks (right and bottom exclusive).
Bool DesktopWorkArea(Int &left, Int &top, Int &right, Int &bottom);
// Refreshes a second of the primary display's current mode; 0 when unknown.
Int RefreshRate();

// --- the window ---
struct WindowDesc {
  std::u16string title;
  Int x = 0, y = 0, width = 0, height = 0; // client area
  Bool fullScreen = false;                 // covers the desktop without a frame
  Bool borderless = false;                 // windowed without a caption
  Bool resizable = false;
  Bool hidden = false;
};
// The window is made for OpenGL when the driver has it (not on the dummy driver).
Bool Create(const WindowDesc &desc);
void Destroy();
Bool Exists();
// The SDL_Window, for the GPU layer's device only; null without a window.
Ptr NativeWindow();

void SetTitle(const std::u16string &title);
void Minimize();
void Maximize();
void Restore();
void Hide();
void Show();
void Raise(); // to the front with the input focus
void SetPosition(Int x, Int y);
void GetPosition(Int &x, Int &y);
void GetClientSize(Int &width, Int &height);
// Switches between covering the desktop and the windowed frame; true on success.
Bool SetFullScreen(Bool on);
Bool FullScreen();
Bool Minimized();
Bool Maximized();
Bool HasFocus();
// Sizes of the window manager's frame around the client area; 0 when there is none.
void FrameBorders(Int &left, Int &top, Int &right, Int &bottom);
// Whether file drops are reported (off after Start).
void AcceptDrops(Bool on);

// --- events ---
enum EventType : Int {
  EVENT_NONE,
  EVENT_QUIT,          // the session asks the program to end
  EVENT_CLOSE,         // the user asks to close the window
  EVENT_SIZE,          // a, b: new client size
  EVENT_MINIMIZED,
  EVENT_MAXIMIZED,
  EVENT_RESTORED,
  EVENT_MOVED,         // a, b: new position
  EVENT_EXPOSED,       // the window needs to be drawn again
  EVENT_FOCUS_GAINED,  // keyboard focus: the window became the active one
  EVENT_FOCUS_LOST,
  EVENT_MOUSE_ENTER,
  EVENT_MOUSE_LEAVE,
  EVENT_KEY_DOWN,      // a: HID usage, b: virtual-key code (0: none), c: 1 when repeated
  EVENT_KEY_UP,        // a, b as above
  EVENT_TEXT,          // text: typed characters
  EVENT_TEXT_EDIT,     // text: composition, a: cursor, b: selection length
  EVENT_MOUSE_DOWN,    // a: button 0 left, 1 right, 2 middle, 3 and 4 the side buttons; b: clicks
  EVENT_MOUSE_UP,      // a: button
  EVENT_MOUSE_MOVE,    // a, b: position in the client area; c, d: relative motion
  EVENT_WHEEL,         // a, b: horizontal and vertical steps
  EVENT_DROP_BEGIN,
  EVENT_DROP_FILE,     // text: full path
  EVENT_DROP_COMPLETE,
  EVENT_OTHER,         // anything else (pads, audio devices): taken, nothing to report
};

struct Event {
  Int type = EVENT_NONE;
  Int a = 0, b = 0, c = 0, d = 0;
  std::u16string text;
};

// Takes the next waiting event; false when the queue is empty.
Bool TakeEvent(Event &event);
// Blocks until an event is waiting (at most timeoutMs when >= 0).
Bool WaitEvent(Int timeoutMs = -1);
// Puts a close request into the queue as if the user had asked (for tests and for posting).
void PostClose();

// --- clipboard (Unicode text) ---
Bool SetClipboardText(const std::u16string &text);
std::u16string GetClipboardText(); // empty when there is none

// --- message box ---
// An error box over every window; blocks until the user closes it. False when no box could be shown.
// Works with and without Start.
Bool MessageBox(const std::u16string &caption, const std::u16string &text);

} // namespace Wnd
} // namespace KV
