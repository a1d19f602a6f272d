// The window over SDL2: video, desktop, the window, events, clipboard, message box.
#include "port/window/Window.h"
#include "port/window/Keys.h"
#include "port/os/Utf8.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

namespace KV {
namespace Wnd {

// Keeps one SDL window and turns SDL's queue into the engine's own events. Start has to succeed
// before Create, and Create before the window calls do anything; otherwise they return false, zero
// or empty. TakeEvent polls SDL, hands each event to Translate and returns the result by value,
// with text already converted to UTF-16. The focus state is a by-product of that translation, so
// HasFocus changes only as the program drains the queue. Minimized, maximized and full-screen
// states are asked of SDL directly instead.
static Bool VideoStarted = false;
static SDL_Window *TheWindow = nullptr;
static Bool Focused = false;

// Queues a window event that looks like one from SDL: it carries the current window's ID, so
// Translate accepts it as ours. SDL copies the event, so a local is enough. The caller makes sure
// the window exists.
static void PushWindowEvent(Uint8 kind) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = kind;
  e.window.windowID = SDL_GetWindowID(TheWindow);
  SDL_PushEvent(&e);
}

// --- video ---

Bool Start() {
  // A repeated Start succeeds without touching SDL's subsystem count, so a single Stop undoes any
  // number of them.
  if (VideoStarted) return true;
  // Hints come before SDL_InitSubSystem, because SDL reads this one while the event subsystem
  // starts.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A click that activates the window also reaches the program: the left button activates it.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // A composition longer than a text event holds comes whole, as an extended editing event.
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  // Disabled types do not enter the queue. AcceptDrops can turn file drops on later; text drops
  // stay off.
  SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
  SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
  SDL_EventState(SDL_DROPBEGIN, SDL_DISABLE);
  SDL_EventState(SDL_DROPCOMPLETE, SDL_DISABLE);
  // Typed characters arrive only while text input is on; composition cannot be switched apart
  // from them.
  SDL_StartTextInput();
  VideoStarted = true;
  return true;
}

void Stop() {
  if (!VideoStarted) return;
  // The window goes while its video subsystem is still up.
  Destroy();
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  VideoStarted = false;
}

Bool Started() { return VideoStarted; }

std::string DriverName() {
  if (!VideoStarted) return std::string();
  const char *name = SDL_GetCurrentVideoDriver();
  return name ? std::string(name) : std::string();
}

// Null counts as a driver with a screen. Case is ignored because the name may come from the
// environment.
static Bool IsHeadlessDriver(const char *name) {
  return name && (SDL_strcasecmp(name, "offscreen") == 0 || SDL_strcasecmp(name, "dummy") == 0);
}

Bool Headless() {
  if (VideoStarted) return IsHeadlessDriver(SDL_GetCurrentVideoDriver());
  // Before video is up: what SDL would pick.
  const char *asked = std::getenv("SDL_VIDEODRIVER");
  // A named driver decides alone, whatever the displays say: "x11" gives false even when DISPLAY
  // is unset. An empty value counts as not set.
  if (asked && *asked) return IsHeadlessDriver(asked);
  const char *x = std::getenv("DISPLAY"), *wayland = std::getenv("WAYLAND_DISPLAY");
  return !(x && *x) && !(wayland && *wayland);
}

// The last argument 0 keeps a value that is already there. SDL reads the variable when video
// starts, so a later call has no effect on the running driver.
void AskHeadless() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }

// --- desktop ---

Bool DesktopSize(Int &width, Int &height) {
  width = height = 0;
  if (!VideoStarted) return false;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  width = mode.w;
  height = mode.h;
  return true;
}

Bool DesktopWorkArea(Int &left, Int &top, Int &right, Int &bottom) {
  left = top = right = bottom = 0;
  if (!VideoStarted) return false;
  SDL_Rect r;
  // A display without usable bounds, or with empty ones, counts as wholly free.
  if (SDL_GetDisplayUsableBounds(0, &r) != 0 || r.w <= 0 || r.h <= 0) {
    if (SDL_GetDisplayBounds(0, &r) != 0) return false;
  }
  left = r.x;
  top = r.y;
  // A 40-pixel panel on top of a 1920 by 1080 display leaves y 40 and h 1040, so top is 40 and
  // bottom 1080.
  right = r.x + r.w;
  bottom = r.y + r.h;
  return true;
}

Int RefreshRate() {
  if (!VideoStarted) return 0;
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(0, &mode) != 0) return 0;
  // SDL reports 0 for a rate it does not know.
  return mode.refresh_rate > 0 ? mode.refresh_rate : 0;
}

// --- the window ---

Bool Create(const WindowDesc &desc) {
  // A second window is refused, since TheWindow holds the only pointer to the first.
  if (!VideoStarted || TheWindow) return false;
  Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
  if (desc.hidden) flags |= SDL_WINDOW_HIDDEN;
  // Full screen over the desktop keeps the display's mode. The frame options are applied to
  // windowed creation only and are not remembered for a later SetFullScreen(false).
  if (desc.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  else {
    if (desc.borderless) flags |= SDL_WINDOW_BORDERLESS;
    if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
  }
  std::string title = OS::Utf8FromText(desc.title.c_str(), Int(desc.title.size()));
  // Sizes of zero or less become 1, so 0 by -5 opens as 1 by 1.
  Int w = desc.width > 0 ? desc.width : 1, h = desc.height > 0 ? desc.height : 1;
  TheWindow = SDL_CreateWindow(title.c_str(), desc.x, desc.y, w, h, flags | SDL_WINDOW_OPENGL);
  // A driver without OpenGL fails the first attempt; the second asks for the same window without
  // it.
  if (!TheWindow) TheWindow = SDL_CreateWindow(title.c_str(), desc.x, desc.y, w, h, flags);
  if (!TheWindow) return false;
  // Without a window manager nobody hands out the focus: a shown window takes it, as a new window
  // does on a desktop.
  if (!desc.hidden && IsHeadlessDriver(SDL_GetCurrentVideoDriver())) PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  return true;
}

void Destroy() {
  if (!TheWindow) return;
  SDL_DestroyWindow(TheWindow);
  TheWindow = nullptr;
  // Cleared here because a focus-lost event still queued for this window no longer passes
  // OursWindow.
  Focused = false;
}

Bool Exists() { return TheWindow != nullptr; }

// The window stays owned here; the pointer is dead after Destroy or Stop.
Ptr NativeWindow() { return TheWindow; }

void SetTitle(const std::u16string &title) {
  if (TheWindow) SDL_SetWindowTitle(TheWindow, OS::Utf8FromText(title.c_str(), Int(title.size())).c_str());
}

void Minimize() { if (TheWindow) SDL_MinimizeWindow(TheWindow); }
void Maximize() { if (TheWindow) SDL_MaximizeWindow(TheWindow); }
void Restore() { if (TheWindow) SDL_RestoreWindow(TheWindow); }
void Hide() { if (TheWindow) SDL_HideWindow(TheWindow); }
void Show() { if (TheWindow) SDL_ShowWindow(TheWindow); }

void Raise() {
  if (!TheWindow) return;
  // Raising alone does not bring back a minimized window, so it is restored first.
  if (SDL_GetWindowFlags(TheWindow) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(TheWindow);
  SDL_RaiseWindow(TheWindow);
}

void SetPosition(Int x, Int y) { if (TheWindow) SDL_SetWindowPosition(TheWindow, x, y); }

void GetPosition(Int &x, Int &y) {
  x = y = 0;
  if (TheWindow) SDL_GetWindowPosition(TheWindow, &x, &y);
}

void GetClientSize(Int &width, Int &height) {
  width = height = 0;
  if (TheWindow) SDL_GetWindowSize(TheWindow, &width, &height);
}

Bool SetFullScreen(Bool on) {
  if (!TheWindow) return false;
  return SDL_SetWindowFullscreen(TheWindow, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

// Asks SDL at the moment of the call, so the answer can be ahead of the events taken so far.
static Bool HasFlag(Uint32 flag) { return TheWindow && (SDL_GetWindowFlags(TheWindow) & flag) != 0; }

// SDL_WINDOW_FULLSCREEN_DESKTOP contains this bit, so the mode used here is matched too.
Bool FullScreen() { return HasFlag(SDL_WINDOW_FULLSCREEN); }
Bool Minimized() { return HasFlag(SDL_WINDOW_MINIMIZED); }
Bool Maximized() { return HasFlag(SDL_WINDOW_MAXIMIZED); }
Bool HasFocus() { return TheWindow && Focused; }

void FrameBorders(Int &left, Int &top, Int &right, Int &bottom) {
  left = top = right = bottom = 0;
  // SDL's order is top, left, bottom, right, unlike the parameters of this function. It fails when
  // the frame is unknown, and all four are then 0.
  if (TheWindow && SDL_GetWindowBordersSize(TheWindow, &top, &left, &bottom, &right) != 0)
    left = top = right = bottom = 0;
}

void AcceptDrops(Bool on) {
  if (!VideoStarted) return;
  Int state = on ? SDL_ENABLE : SDL_DISABLE;
  SDL_EventState(SDL_DROPBEGIN, state);
  SDL_EventState(SDL_DROPFILE, state);
  SDL_EventState(SDL_DROPCOMPLETE, state);
}

// --- events ---

static Bool OursWindow(Uint32 windowId) { return TheWindow && windowId == SDL_GetWindowID(TheWindow); }

// SDL numbers the middle button 2 and the right one 3, so the codes need a mapping, not a
// subtraction. Everything past the first side button becomes 4.
static Int MouseButton(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return 4;
  }
}

// The virtual-key code of a key: the layout's symbol for characters, the physical key otherwise.
static Int VirtualKey(const SDL_Keysym &key) {
  // On a French layout the key in the Q position has the symbol 'a' and gives 'A'. Its top-row
  // keys have symbols such as '&', so they go by scancode, like punctuation and function keys.
  SDL_Keycode sym = key.sym;
  if (sym >= 'a' && sym <= 'z') return Int(sym - 'a' + 'A');
  if (sym >= '0' && sym <= '9') return Int(sym);
  return VirtualKeyOfUsage(Int(key.scancode));
}

// Translates one SDL event; false for events that belong to another window.
static Bool Translate(const SDL_Event &e, Event &out) {
  // Clears what the caller's Event held before, so fields a type does not use read as 0 or empty.
  out = Event();
  switch (e.type) {
    case SDL_QUIT: out.type = EVENT_QUIT; return true;
    case SDL_WINDOWEVENT:
      // Events left over from a destroyed window fail here as well, since SDL gives a new window a
      // new ID.
      if (!OursWindow(e.window.windowID)) return false;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: out.type = EVENT_CLOSE; break;
        // SDL sends this for every size change, by the user or by the program. The RESIZED event
        // that can follow falls to EVENT_OTHER, so one change is reported once.
        case SDL_WINDOWEVENT_SIZE_CHANGED: out.type = EVENT_SIZE; out.a = e.window.data1; out.b = e.window.data2; break;
        case SDL_WINDOWEVENT_MINIMIZED: out.type = EVENT_MINIMIZED; break;
        case SDL_WINDOWEVENT_MAXIMIZED: out.type = EVENT_MAXIMIZED; break;
        case SDL_WINDOWEVENT_RESTORED: out.type = EVENT_RESTORED; break;
        case SDL_WINDOWEVENT_MOVED: out.type = EVENT_MOVED; out.a = e.window.data1; out.b = e.window.data2; break;
        case SDL_WINDOWEVENT_EXPOSED: out.type = EVENT_EXPOSED; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: out.type = EVENT_FOCUS_GAINED; Focused = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: out.type = EVENT_FOCUS_LOST; Focused = false; break;
        case SDL_WINDOWEVENT_ENTER: out.type = EVENT_MOUSE_ENTER; break;
        case SDL_WINDOWEVENT_LEAVE: out.type = EVENT_MOUSE_LEAVE; break;
        default: out.type = EVENT_OTHER; break;
      }
      return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out.type = e.type == SDL_KEYDOWN ? EVENT_KEY_DOWN : EVENT_KEY_UP;
      // SDL scancodes are numbered after the USB HID keyboard usages, so no table is needed.
      out.a = Int(e.key.keysym.scancode);
      out.b = VirtualKey(e.key.keysym);
      out.c = e.key.repeat ? 1 : 0;
      return true;
    case SDL_TEXTINPUT:
      out.type = EVENT_TEXT;
      out.text = OS::TextFromUtf8(e.text.text);
      return true;
    case SDL_TEXTEDITING:
      out.type = EVENT_TEXT_EDIT;
      out.text = OS::TextFromUtf8(e.edit.text);
      out.a = e.edit.start;
      out.b = e.edit.length;
      return true;
    // Same meaning as SDL_TEXTEDITING, but the text is allocated by SDL; TakeEvent frees it after
    // this copy.
    case SDL_TEXTEDITING_EXT:
      out.type = EVENT_TEXT_EDIT;
      out.text = OS::TextFromUtf8(e.editExt.text);
      out.a = e.editExt.start;
      out.b = e.editExt.length;
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      out.type = e.type == SDL_MOUSEBUTTONDOWN ? EVENT_MOUSE_DOWN : EVENT_MOUSE_UP;
      out.a = MouseButton(e.button.button);
      out.b = e.button.clicks;
      return true;
    case SDL_MOUSEMOTION:
      out.type = EVENT_MOUSE_MOVE;
      out.a = e.motion.x;
      out.b = e.motion.y;
      out.c = e.motion.xrel;
      out.d = e.motion.yrel;
      return true;
    case SDL_MOUSEWHEEL:
      out.type = EVENT_WHEEL;
      out.a = e.wheel.x;
      out.b = e.wheel.y;
      return true;
    case SDL_DROPBEGIN: out.type = EVENT_DROP_BEGIN; return true;
    case SDL_DROPCOMPLETE: out.type = EVENT_DROP_COMPLETE; return true;
    case SDL_DROPFILE:
      out.type = EVENT_DROP_FILE;
      out.text = OS::TextFromUtf8(e.drop.file);
      return true;
    // Unknown types count as taken, so the caller gets them one at a time too.
    default: out.type = EVENT_OTHER; return true;
  }
}

Bool TakeEvent(Event &event) {
  if (!VideoStarted) return false;
  SDL_Event e;
  // Events of other windows are skipped, so false means the queue is empty.
  while (SDL_PollEvent(&e)) {
    Bool ours = Translate(e, event);
    // These strings belong to whoever takes the event. They are freed after Translate has copied
    // them, and also for types it reports without text.
    if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) SDL_free(e.drop.file);
    if (e.type == SDL_TEXTEDITING_EXT) SDL_free(e.editExt.text);
    if (ours) return true;
  }
  return false;
}

Bool WaitEvent(Int timeoutMs) {
  if (!VideoStarted) return false;
  // The null pointer leaves the event in the queue. True does not promise that TakeEvent succeeds
  // next, as the event may belong to another window.
  return (timeoutMs < 0 ? SDL_WaitEvent(nullptr) : SDL_WaitEventTimeout(nullptr, timeoutMs)) != 0;
}

void PostClose() {
  if (TheWindow) PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
}

// --- clipboard ---

Bool SetClipboardText(const std::u16string &text) {
  if (!VideoStarted) return false;
  return SDL_SetClipboardText(OS::Utf8FromText(text.c_str(), Int(text.size())).c_str()) == 0;
}

std::u16string GetClipboardText() {
  if (!VideoStarted || !SDL_HasClipboardText()) return std::u16string();
  char *text = SDL_GetClipboardText();
  std::u16string out = text ? OS::TextFromUtf8(text) : std::u16string();
  // SDL hands over an allocated string, which must go back through SDL_free; null is allowed.
  SDL_free(text);
  return out;
}

// --- message box ---

Bool MessageBox(const std::u16string &caption, const std::u16string &text) {
  // Uses none of the shared variables and no parent window, so it depends on neither Start nor
  // Create.
  std::string c = OS::Utf8FromText(caption.c_str(), Int(caption.size()));
  std::string t = OS::Utf8FromText(text.c_str(), Int(text.size()));
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, c.c_str(), t.c_str(), nullptr) == 0;
}

} // namespace Wnd
} // namespace KV
