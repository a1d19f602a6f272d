// Presenting a frame in a real X window at 640 × 360 and 1280 × 720: the display's Present (the
// device's back buffer shown in the window, then the swap) against raw GL on the same context and
// window doing it the plain way (an off-screen renderbuffer of the window's size blitted into the
// window, then the swap) and against a bare swap of the window's own buffer. Every frame clears its
// image first and ends with glFinish, so that each side pays for the pixels it moves.
// SDL's offscreen driver has no window to show: this runs under a virtual X screen
// (xvfb-run -a -s "-screen 0 1920x1080x24"), whose DISPLAY picks SDL's X11 driver.
#include "BenchDisplay.h"
#include "graphics/Display.h"
#include "misc/PakSet.h"
#include "port/window/Window.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

using namespace KV;

namespace {

// The display in a shown window of w × h; false with the reason given to state.
struct WindowDisplay {
  Bool ok = false;
  SDL_Window *window = nullptr;
  WindowDisplay(benchmark::State &state, Int w, Int h) {
    if (!std::getenv("DISPLAY")) {
      state.SkipWithError("no X display: run under xvfb-run -a -s \"-screen 0 1920x1080x24\"");
      return;
    }
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Wnd::WindowDesc desc;
    desc.title = u"present";
    desc.width = w;
    desc.height = h;
    // Video stays up to the end: SDL's X11 driver does not come back after a stop in one process.
    if (!(Wnd::Started() || Wnd::Start()) || !Wnd::Create(desc)) {
      state.SkipWithError(("no X window: " + std::string(SDL_GetError())).c_str());
      return;
    }
    CreateBenchDisplay(w, h, "x11");
    window = static_cast<SDL_Window *>(Wnd::NativeWindow());
    Int dw = 0, dh = 0;
    if (window) SDL_GL_GetDrawableSize(window, &dw, &dh);
    if (!DeviceCreated() || Display.width != w || Display.height != h || dw != w || dh != h) {
      state.SkipWithError(("a window of " + std::to_string(dw) + " x " + std::to_string(dh)).c_str());
      return;
    }
    ok = true;
  }
  ~WindowDisplay() {
    Display.del();
    Paks.del();
    Wnd::Destroy();
  }
};

void Ours(benchmark::State &state) {
  const Int w = Int(state.range(0)), h = Int(state.range(1));
  WindowDisplay display(state, w, h);
  if (!display.ok) return;
  DisplayLockScope lock;
  Byte shade = 0;
  for (auto _ : state) {
    ClearColor(Color(shade++, 64, 128, 255));
    Present();
    glFinish();
  }
}
BENCHMARK(Ours)->Args({640, 360})->Args({1280, 720})->Unit(benchmark::kMillisecond);

// A renderbuffer of the window's size cleared, blitted 1:1 into the window and swapped.
void RawBlitSwap(benchmark::State &state) {
  const Int w = Int(state.range(0)), h = Int(state.range(1));
  WindowDisplay display(state, w, h);
  if (!display.ok) return;
  DisplayLockScope lock;
  SDL_Window *window = display.window;
  GLuint color, fbo;
  glGenRenderbuffers(1, &color);
  glBindRenderbuffer(GL_RENDERBUFFER, color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(1, 1, 1, 1);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  Byte shade = 0;
  for (auto _ : state) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glClearColor(shade++ / 255.0f, 0.25f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(window);
    glFinish();
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteRenderbuffers(1, &color);
}
BENCHMARK(RawBlitSwap)->Args({640, 360})->Args({1280, 720})->Unit(benchmark::kMillisecond);

// The window's own buffer cleared and swapped: what presenting costs with no copy at all.
void RawSwap(benchmark::State &state) {
  const Int w = Int(state.range(0)), h = Int(state.range(1));
  WindowDisplay display(state, w, h);
  if (!display.ok) return;
  DisplayLockScope lock;
  SDL_Window *window = display.window;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(1, 1, 1, 1);
  Byte shade = 0;
  for (auto _ : state) {
    glClearColor(shade++ / 255.0f, 0.25f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    glFinish();
  }
}
BENCHMARK(RawSwap)->Args({640, 360})->Args({1280, 720})->Unit(benchmark::kMillisecond);

} // namespace
