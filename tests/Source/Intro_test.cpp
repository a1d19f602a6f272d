// The intro: the logos' alpha by time, and every way out of it, once.
#include "GameRun.h"

#include "input/Touch.h"

#include <cmath>

namespace KV {
namespace Test {
namespace {

using Intro = SmallGameRun;

// The brightest pixel inside a screen rectangle of the picture drawn at t_full, and its value at t
// against what the alpha of the Part gives.
struct Probe {
  Int x = 0, y = 0, full = 0;
};
Probe Brightest(const Picture &p, const Rectangle &r) {
  Probe best;
  for (Int y = 0; y < p.h; y++)
    for (Int x = 0; x < p.w; x++) {
      const Flt sx = (x + 0.5f) / p.w * 2 * Display.extent.x - Display.extent.x;
      const Flt sy = Display.extent.y - (y + 0.5f) / p.h * 2 * Display.extent.y;
      if (sx < r.min.x || sx > r.max.x || sy < r.min.y || sy > r.max.y) continue;
      const Int v = p.at(x, y)[0];
      if (v > best.full) best = {x, y, v};
    }
  return best;
}
Int AlphaByte(Flt t) { return std::clamp(Int(std::lround(t * 255)), 0, 255); }

TEST_F(Intro, LogosFadeInByTime) {
  ASSERT_TRUE(runUntil(IntroState));
  const Flt w = Display.extent.x, h = Display.extent.y;
  IntroState.time = 5;
  const Picture full = picture();
  // The maker's logo fills the screen; the small ones sit in the bottom right corner.
  const Probe maker = Brightest(full, Rectangle(-w, -0.7f * h, w, h));
  const Probe graphics = Brightest(full, Rectangle(w - 0.3f, 0.1f - h, w - 0.1f, 0.3f - h));
  const Probe physics = Brightest(full, Rectangle(w - 0.6f, 0.1f - h, w - 0.4f, 0.3f - h));
  ASSERT_GT(maker.full, 150);
  ASSERT_GT(graphics.full, 150);
  ASSERT_GT(physics.full, 150);
  for (Flt t : {0.2f, 0.9f, 1.5f, 2.6f, 3.0f, 3.6f}) {
    IntroState.time = t;
    const Picture p = picture();
    auto expect = [&](const Probe &probe, Flt from, const char *what) {
      const Int want = (probe.full * AlphaByte(t - from) + 127) / 255;
      EXPECT_NEAR(p.at(probe.x, probe.y)[0], want, 2) << what << " at " << t;
    };
    expect(maker, 0.5f, "the maker's logo");
    expect(graphics, 2.5f, "the graphics logo");
    expect(physics, 2.5f, "the physics logo");
  }
  // Nothing of the picture outside the logos: black.
  IntroState.time = 0.2f;
  const Picture early = picture();
  Int lit = 0;
  for (size_t i = 0; i < early.px.size(); i += 4) lit += early.px[i] + early.px[i + 1] + early.px[i + 2] > 0;
  EXPECT_EQ(lit, 0);
}

// Each way out requests the menu with a 0.5 s fade, once.
TEST_F(Intro, EachInputOrSixSecondsRequestsTheMenuOnce) {
  struct Way {
    const char *what;
    void (*act)();
  };
  const Way ways[] = {
      {"Escape", [] { key(SDL_SCANCODE_ESCAPE, true); }},
      {"Space", [] { key(SDL_SCANCODE_SPACE, true); }},
      {"Enter", [] { key(SDL_SCANCODE_RETURN, true); }},
      {"the left button", [] { button(SDL_BUTTON_LEFT, true); }},
      {"the right button", [] { button(SDL_BUTTON_RIGHT, true); }},
      {"a touch", [] { Touches.New() = Touch(Vec2(0, 0), nullptr); }},
      {"six seconds", [] { IntroState.time = 6; }},
  };
  for (const Way &way : ways) {
    SCOPED_TRACE(way.what);
    IntroState.setNow();
    ASSERT_TRUE(runUntil(IntroState));
    Renderer.startFade(0, false); // none running
    frame();
    ASSERT_EQ(NextState, &IntroState) << "nothing happens by itself at first";
    // The touch must outlive the loop's clearing of touches: it is added after the events.
    way.act();
    if (Touches.count) {
      Wnd::Event e;
      while (Wnd::TakeEvent(e)) WindowProc(e);
      IntroUpdate();
    } else {
      frame();
    }
    EXPECT_EQ(NextState, &MenuState);
    EXPECT_TRUE(Renderer.fadeCapture || Renderer.fading) << "the fade waits for the next frame's picture";
    EXPECT_FLOAT_EQ(Renderer.fadeTime, 0.5f);
    // Held, or asked again: the fade is not started again (its time stays as marked).
    Renderer.fadeTime = 0.7f;
    IntroUpdate();
    EXPECT_FLOAT_EQ(Renderer.fadeTime, 0.7f);
    Touches.clear();
    key(SDL_SCANCODE_ESCAPE, false);
    key(SDL_SCANCODE_SPACE, false);
    key(SDL_SCANCODE_RETURN, false);
    button(SDL_BUTTON_LEFT, false);
    button(SDL_BUTTON_RIGHT, false);
    ASSERT_TRUE(runUntil(MenuState));
  }
}

} // namespace
} // namespace Test
} // namespace KV
