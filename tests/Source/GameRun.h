// The game started as a player starts it, in a fresh temporary folder that holds only the built
// paks (and a "config.txt" when a test writes one): SDL's offscreen video and dummy audio, the
// user folders pointed into the temporary folder. Frames run one at a time with a fixed frame time;
// SDL events pushed between frames go through the window procedure; a picture is the active
// state's draw read back from the screen.
#pragma once
#include "Source/Game.h"
#include "Source/Intro.h"
#include "Source/Menu.h"
#include "Source/Quest.h"
#include "graphics/Display.h"
#include "graphics/Renderer.h"
#include "gui/Gui.h"
#include "input/Input.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "misc/App.h"
#include "misc/Clock.h"
#include "misc/EngineLocks.h"
#include "platform/State.h"
#include "platform/Window.h"
#include "port/window/Window.h"

#include "Golden.h"
#include "SdlEvents.h"
#include "TestUtil.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace KV {
namespace Test {

struct Picture {
  Int w = 0, h = 0;
  std::vector<Byte> px; // RGBA rows, top first
  const Byte *at(Int x, Int y) const { return &px[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
  // The pixel under a point in screen units.
  const Byte *atScreen(Flt x, Flt y) const {
    Int px = Int((x / Display.extent.x + 1) * 0.5f * w), py = Int((1 - y / Display.extent.y) * 0.5f * h);
    px = px < 0 ? 0 : px >= w ? w - 1 : px;
    py = py < 0 ? 0 : py >= h ? h - 1 : py;
    return at(px, py);
  }
};

class GameRun : public testing::Test {
 protected:
  TempDir dir{"brennmoor"};
  Bool created = false;

  // Lines of "config.txt" written before the start (none: no file).
  virtual std::string config() { return std::string(); }

  void SetUp() override {
    UseOffscreenVideo();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    namespace fs = std::filesystem;
    // The settings are read from the user's settings folder only: each test has its own.
    const std::string text = config();
    if (!text.empty()) {
      fs::create_directories(dir / "config/Brennmoor");
      std::ofstream(dir / "config/Brennmoor/config.txt") << text;
    }
    ASSERT_TRUE(App.create(""));
    created = true;
    App.active = true;
  }
  void TearDown() override {
    // The quest window belongs to the game state, whose end clears it.
    QuestSet.clear();
    if (created) App.del();
  }

  // One turn of the loop with the frame time dt: events, clock, devices, the state's update and draw.
  static void frame(Flt dt = 1.0f / 60) {
    Wnd::Event e;
    while (Wnd::TakeEvent(e)) WindowProc(e);
    // The clock steps with dt, its time sums included (animations and the AI read gameTime):
    // stepped with the measured delta, a loaded machine would play a different game from an idle
    // one. An update without smoothing keeps the delta it finds.
    Clock.delta = dt;
    Clock.skipSmoothing();
    Clock.update();
    InputDevices.update();
    Renderer.update();
    FrameUpdate();
    FrameDraw();
    InputDevices.clear();
  }
  // Frames until the state is active (at most n).
  static Bool runUntil(const State &state, Int n = 10) {
    for (Int i = 0; i < n && ActiveState != &state; i++) frame();
    return ActiveState == &state;
  }

  // The active state's picture as the frame draws it, before it is presented.
  static Picture picture() {
    Picture p;
    DisplayLockScope lock;
    Display.viewRect(nullptr);
    if (ActiveState && ActiveState->draw) ActiveState->draw();
    Renderer.drawFade();
    p.w = Display.width;
    p.h = Display.height;
    p.px.resize(size_t(p.w) * size_t(p.h) * 4);
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, p.w, p.h, p.px.data()));
    return p;
  }
  static void save(const Picture &p, const std::string &name) {
    EXPECT_TRUE(SaveRgbaPng(p.px, p.w, p.h, std::string(KV_TEST_OUTPUT) + "/" + name));
  }

  static void push(SDL_Event &e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
  static void key(SDL_Scancode code, Bool down) {
    SDL_Event e = KV::Test::KeyEvent(code, down);
    push(e);
  }
  static void button(Int sdlButton, Bool down) {
    SDL_Event e = KV::Test::ButtonEvent(sdlButton, down);
    push(e);
  }
};

// The same with a small windowed screen of 320 x 180 pixels.
class SmallGameRun : public GameRun {
 protected:
  std::string config() override { return "Fullscreen = 0\nWidth = 320\nHeight = 180\n"; }
};

} // namespace Test
} // namespace KV
