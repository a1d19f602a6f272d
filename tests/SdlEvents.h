// SDL events as the devices send them, for the tests that push them through SDL's queue, the window
// layer and the window procedure the way the loop takes them.
#pragma once
#include "port/window/Window.h"

#include "misc/Types.h"

#include <SDL2/SDL.h>

namespace KV {
namespace Test {

inline SDL_Event KeyEvent(SDL_Scancode code, Bool down) {
  SDL_Event e;
  SDL_zero(e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = code;
  e.key.keysym.sym = SDL_GetKeyFromScancode(code);
  return e;
}

// A single click of an SDL button number (SDL_BUTTON_LEFT ...) on the window.
inline SDL_Event ButtonEvent(Int sdlButton, Bool down) {
  SDL_Event e;
  SDL_zero(e);
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = SDL_GetWindowID(static_cast<SDL_Window *>(Wnd::NativeWindow()));
  e.button.button = Uint8(sdlButton);
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  return e;
}

} // namespace Test
} // namespace KV
