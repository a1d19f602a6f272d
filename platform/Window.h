// The program's window: its creation from the display's requested size, the small window
// functions, dropped files, and WindowProc, which turns the window's events into calls on the
// application, the keyboard and the mouse.
#pragma once
#include "misc/Types.h"

namespace KV {

class Str;
namespace Wnd { struct Event; }

// Client size of a window that was asked for no size.
constexpr Int DEFAULT_WINDOW_WIDTH = 800, DEFAULT_WINDOW_HEIGHT = 600;

void SetWindowTitle(const Str &text);
// now: at once; else as a request of the user, which is refused without APP_MINIMIZABLE.
void MinimizeWindow(Bool now);
void RestoreWindow(Bool now);
void HideWindow();
// Restores the window when minimised and brings it to the front with the focus.
void BringWindowToFront();
// The next name of the drop being handled, null after the last one; valid only inside
// App.dropFiles.
CChar *NextDroppedFile();

void WindowProc(const Wnd::Event &event);

// A program's main after its own options: without a display and without headless it says so on
// standard error, naming the program, and returns 1; else it creates the application with the
// command line as one text, runs its loop, deletes it and returns 0.
int RunApplication(const char *program, Bool headless, int argc, char **argv);

} // namespace KV
