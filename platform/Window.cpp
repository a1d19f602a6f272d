// Window: creation and placement, window functions, dropped files, the window procedure.
#include "platform/Window.h"
#include "misc/App.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "platform/State.h"
#include "graphics/Display.h"
#include "misc/Memc.h"
#include "misc/Str.h"
#include "misc/Text.h"
#include "port/window/Window.h"

#include <string>

namespace KV {

// --- creation ---

// Client position of a window of the given outer size, from the alignment inside the work area.
static void PlaceWindow(Int outerW, Int outerH, Int &x, Int &y) {
  const RectangleI &w = App.workArea;
  if (App.xAlign <= -1) x = w.min.x;
  else if (App.xAlign == 0) x = w.min.x / 2 + w.max.x / 2 - outerW / 2;
  else x = w.max.x - outerW;
  if (App.yAlign >= 1) y = w.min.y;
  else if (App.yAlign == 0) y = w.min.y / 2 + w.max.y / 2 - outerH / 2;
  else y = w.max.y - outerH;
}

void AppClass::createWindow() {
  Wnd::WindowDesc desc;
  desc.title = std::u16string(name().text());
  desc.borderless = (flags & APP_NO_CAPTION) != 0;
  desc.resizable = (flags & APP_RESIZABLE) != 0;
  Bool windowed = !Display.full && Display.width < screenWidth && Display.height < screenHeight;
  if (windowed) {
    if (!Display.width) Display.width = DEFAULT_WINDOW_WIDTH;
    if (!Display.height) Display.height = DEFAULT_WINDOW_HEIGHT;
    windowedWidth = Display.width;
    windowedHeight = Display.height;
    // The frame is known only from a created window: it is placed without the frame first.
    PlaceWindow(windowedWidth + frameWidth, windowedHeight + frameHeight, windowX, windowY);
    desc.x = windowX;
    desc.y = windowY;
    desc.width = windowedWidth;
    desc.height = windowedHeight;
  } else {
    Display.full = true;
    if (!Display.width) Display.width = screenWidth;
    if (!Display.height) Display.height = screenHeight;
    desc.fullScreen = true;
    desc.width = screenWidth;
    desc.height = screenHeight;
    windowedWidth = DEFAULT_WINDOW_WIDTH;
    windowedHeight = DEFAULT_WINDOW_HEIGHT;
    windowX = windowY = -1;
  }
  Wnd::AcceptDrops(dropFiles != nullptr);
  if (!Wnd::Create(desc))
    ExitWithError(LanguageText(u"Can't create window", LANG_POLISH, u"Nie mo\u017Cna utworzy\u0107 okienka"));
  Int left, top, right, bottom;
  Wnd::FrameBorders(left, top, right, bottom);
  frameWidth = left + right;
  frameHeight = top + bottom;
  if (windowed && (frameWidth || frameHeight)) {
    PlaceWindow(windowedWidth + frameWidth, windowedHeight + frameHeight, windowX, windowY);
    Wnd::SetPosition(windowX + left, windowY + top);
  }
  Keyboard.ime(false);
}

void AppClass::destroyWindow() {
  Wnd::Destroy();
  Wnd::Stop();
}

// --- window functions ---

void SetWindowTitle(const Str &text) { Wnd::SetTitle(std::u16string(text.text())); }

void MinimizeWindow(Bool now) {
  if (now || (App.flags & APP_MINIMIZABLE)) Wnd::Minimize();
}

void RestoreWindow(Bool now) { Wnd::Restore(); }

void HideWindow() { Wnd::Hide(); }

void BringWindowToFront() { Wnd::Raise(); }

// --- dropped files ---

// The names of the drop being collected, handed out by NextDroppedFile.
static Memc<Str> DroppedFiles;
static Int DroppedFileIndex = 0;
static Bool Dropping = false;

CChar *NextDroppedFile() {
  if (DroppedFileIndex >= DroppedFiles.count) return nullptr;
  return DroppedFiles[DroppedFileIndex++].text();
}

static void DropComplete() {
  Dropping = false;
  if (App.dropFiles && DroppedFiles.count) {
    DroppedFileIndex = 0;
    App.dropFiles();
    if (!Display.full && !(App.flags & APP_WORK_IN_BACKGROUND)) FrameDraw();
  }
  DroppedFiles.del();
}

// --- window procedure ---

// Events of the system's window procedure that have no counterpart here: the taskbar button
// message, background erasing, data sent by other programs, input language changes, the input
// method's own windows and candidate lists, system menu commands (the window manager moves,
// sizes, minimises and maximises the window; the screen saver stays off while SDL video runs),
// modal size and move loops (the loop keeps running while the window is dragged), power
// broadcasts.
void WindowProc(const Wnd::Event &e) {
  switch (e.type) {
    case Wnd::EVENT_QUIT:
    case Wnd::EVENT_CLOSE: App.close(); break;

    case Wnd::EVENT_SIZE:
      App.maximized = Wnd::Maximized();
      App.minimized = Wnd::Minimized();
      if (!App.minimized && !Display.full && Display.created()) {
        App.resizePending = true;
        App.pendingWidth = e.a;
        App.pendingHeight = e.b;
      }
      break;
    case Wnd::EVENT_MINIMIZED: App.minimized = true; App.maximized = false; break;
    case Wnd::EVENT_MAXIMIZED: App.maximized = true; App.minimized = false; break;
    case Wnd::EVENT_RESTORED: App.minimized = App.maximized = false; break;

    case Wnd::EVENT_FOCUS_GAINED:
      // The window had no focus: show an up-to-date frame before frames resume.
      if (!App.active && !Display.full) FrameDraw();
      // A mouse that takes or confines the cursor waits for a click instead, so that coming back
      // to the window does not catch the cursor at once.
      if (!(Mouse.acquireWanted && ((App.flags & APP_EXCLUSIVE_MOUSE) || Mouse.clipRect || Mouse.clipWindow)))
        App.setActive(true);
      break;
    case Wnd::EVENT_FOCUS_LOST: App.setActive(false); break;

    case Wnd::EVENT_EXPOSED:
      // An active or background-working application draws from the loop.
      if (!(Display.full && !App.active) && !App.active && !(App.flags & APP_WORK_IN_BACKGROUND)) FrameDraw();
      break;

    case Wnd::EVENT_MOUSE_ENTER: Mouse.inWindow = true; Mouse.applyCursor(); break;
    case Wnd::EVENT_MOUSE_LEAVE: Mouse.inWindow = false; break;
    case Wnd::EVENT_MOVED: {
      Int left, top, right, bottom;
      Wnd::FrameBorders(left, top, right, bottom);
      App.windowX = e.a - left;
      App.windowY = e.b - top;
      Mouse.applyClip();
    } break;

    case Wnd::EVENT_KEY_DOWN: Keyboard.keyDown(e.a, e.b, e.c != 0); break;
    case Wnd::EVENT_KEY_UP: Keyboard.keyUp(e.a, e.b); break;
    case Wnd::EVENT_TEXT: Keyboard.typeText(e.text.c_str(), Int(e.text.size())); break;
    case Wnd::EVENT_TEXT_EDIT: Keyboard.setComposition(e.text.c_str(), Int(e.text.size()), e.a, e.b); break;

    case Wnd::EVENT_MOUSE_DOWN:
      if (e.a == 0) App.setActive(true);
      Mouse.windowButton(e.a, true);
      break;
    case Wnd::EVENT_MOUSE_UP: Mouse.windowButton(e.a, false); break;
    case Wnd::EVENT_MOUSE_MOVE: Mouse.windowMove(e.c, e.d); break;
    case Wnd::EVENT_WHEEL: Mouse.windowWheel(e.b); break;

    case Wnd::EVENT_DROP_BEGIN:
      DroppedFiles.del();
      Dropping = true;
      break;
    case Wnd::EVENT_DROP_FILE:
      DroppedFiles.New() = Str(e.text.c_str());
      if (!Dropping) DropComplete(); // a drop without its begin and end: one file
      break;
    case Wnd::EVENT_DROP_COMPLETE: DropComplete(); break;

    default: break;
  }
}

} // namespace KV
