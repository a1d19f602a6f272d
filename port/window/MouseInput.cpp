// The system mouse over SDL2: relative mode, clipping and holding, warping, button state, cursor
// position and visibility.
#include "port/window/MouseInput.h"
#include "port/window/Window.h"

#include <SDL2/SDL.h>

namespace KV {
namespace MouseInput {

// The pixel the cursor is held on (Clip with a one-pixel rectangle); guarded by the main thread.
static Bool Held = false;
static Int HeldX = 0, HeldY = 0;

static SDL_Window *TheWindow() { return static_cast<SDL_Window *>(Wnd::NativeWindow()); }

// Only X11 answers for the whole desktop; elsewhere SDL's global state is its window state.
static Bool HasGlobalState() { return Wnd::DriverName() == "x11"; }

// The cursor as the system has it now, without the hold.
static void SystemCursor(SDL_Window *w, VecI2 &desktop, VecI2 &client) {
  Int wx = 0, wy = 0;
  SDL_GetWindowPosition(w, &wx, &wy);
  int x = 0, y = 0;
  if (HasGlobalState()) {
    SDL_GetGlobalMouseState(&x, &y);
    desktop = VecI2(x, y);
    client = VecI2(x - wx, y - wy);
  } else {
    SDL_GetMouseState(&x, &y);
    client = VecI2(x, y);
    desktop = VecI2(x + wx, y + wy);
  }
}

Bool SetRelative(Bool on) {
  if (!TheWindow()) return false;
  return SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0;
}

Bool Relative() { return TheWindow() && SDL_GetRelativeMouseMode() == SDL_TRUE; }

void Clip(const RectangleI *rect) {
  SDL_Window *w = TheWindow();
  if (!w) {
    Held = false;
    return;
  }
  Int width = rect ? rect->max.x - rect->min.x : 0, height = rect ? rect->max.y - rect->min.y : 0;
  Held = rect && width <= 1 && height <= 1;
  if (!rect || Held) {
    SDL_SetWindowMouseRect(w, nullptr);
    SDL_SetWindowMouseGrab(w, SDL_FALSE);
    if (Held) {
      HeldX = rect->min.x;
      HeldY = rect->min.y;
      SDL_WarpMouseInWindow(w, HeldX, HeldY);
    }
    return;
  }
  SDL_Rect r;
  r.x = rect->min.x;
  r.y = rect->min.y;
  r.w = width > 0 ? width : 1;
  r.h = height > 0 ? height : 1;
  SDL_SetWindowMouseRect(w, &r);
  SDL_SetWindowMouseGrab(w, SDL_TRUE);
}

// A warp makes SDL forget the previous position, so the next motion reads as no movement: warping
// only when the cursor has left loses no motion.
void HoldCursor() {
  SDL_Window *w = TheWindow();
  if (!w || !Held) return;
  VecI2 desktop, client;
  SystemCursor(w, desktop, client);
  if (client.x != HeldX || client.y != HeldY) SDL_WarpMouseInWindow(w, HeldX, HeldY);
}

void Warp(Int x, Int y) {
  if (SDL_Window *w = TheWindow()) SDL_WarpMouseInWindow(w, x, y);
}

UInt ButtonsDown() {
  if (!TheWindow()) return 0;
  Uint32 sdl = SDL_GetGlobalMouseState(nullptr, nullptr);
  UInt out = 0;
  if (sdl & SDL_BUTTON_LMASK) out |= 0x1;
  if (sdl & SDL_BUTTON_RMASK) out |= 0x2;
  if (sdl & SDL_BUTTON_MMASK) out |= 0x4;
  if (sdl & SDL_BUTTON_X1MASK) out |= 0x8;
  if (sdl & SDL_BUTTON_X2MASK) out |= 0x10;
  return out;
}

void CursorPosition(VecI2 &desktop, VecI2 &client) {
  desktop = client = VecI2(0, 0);
  SDL_Window *w = TheWindow();
  if (!w) return;
  SystemCursor(w, desktop, client);
  if (Held) {
    desktop = VecI2(desktop.x - client.x + HeldX, desktop.y - client.y + HeldY);
    client = VecI2(HeldX, HeldY);
  }
}

void ShowCursor(Bool on) {
  if (TheWindow()) SDL_ShowCursor(on ? SDL_ENABLE : SDL_DISABLE);
}

CursorRecord CursorLog;

Cursor *CreateCursor(const Byte *bgra, Int w, Int h, Int hotX, Int hotY) {
  CursorLog.asked++;
  CursorLog.w = w, CursorLog.h = h, CursorLog.hotX = hotX, CursorLog.hotY = hotY;
  CursorLog.firstPixel = w > 0 && h > 0 ? UInt(bgra[0]) | UInt(bgra[1]) << 8 | UInt(bgra[2]) << 16 | UInt(bgra[3]) << 24 : 0;
  if (w < 1 || h < 1 || !TheWindow()) return nullptr;
  // SDL copies the pixels into the cursor: the surface only lends them.
  SDL_Surface *s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<Byte *>(bgra), w, h, 32, w * 4, SDL_PIXELFORMAT_BGRA32);
  if (!s) return nullptr;
  SDL_Cursor *c = SDL_CreateColorCursor(s, hotX, hotY);
  SDL_FreeSurface(s);
  if (c) CursorLog.made++;
  return reinterpret_cast<Cursor *>(c);
}

void FreeCursor(Cursor *cursor) {
  if (!cursor) return;
  CursorLog.freed++;
  SDL_FreeCursor(reinterpret_cast<SDL_Cursor *>(cursor));
}

void SetCursor(Cursor *cursor) {
  if (!TheWindow()) return;
  SDL_SetCursor(cursor ? reinterpret_cast<SDL_Cursor *>(cursor) : SDL_GetDefaultCursor());
}

} // namespace MouseInput
} // namespace KV
