// A Gui driven as a user drives it: SDL events go through the window layer and the window
// procedure into the keyboard and the exclusive mouse (so positions move by device steps of
// 0.005 units a pixel), then one Gui update per frame. One offscreen window of 801 x 601 pixels
// over screen units of -1.25..1.25 by -1..1; no display: nothing draws.
#pragma once
#include "gui/Gui.h"
#include "gui/Window.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Touch.h"
#include "graphics/Display.h"
#include "misc/App.h"
#include "misc/Clock.h"
#include "platform/Window.h"
#include "port/window/Window.h"

#include "OffscreenWindow.h"
#include "SdlEvents.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>

namespace KV {

class GuiInput : public OffscreenWindowTest {
 protected:
  Bool savedActive = false;
  UInt savedFlags = 0;
  Vec2 savedExtent = Vec2(1, 1);
  Int savedWidth = 0, savedHeight = 0;
  ClockClass savedClock; // tests step game time by hand: the next test starts from the clock as it was

  void SetUp() override {
    savedClock = Clock;
    savedActive = App.active;
    savedFlags = App.flags;
    savedWidth = Display.width;
    savedHeight = Display.height;
    savedExtent = Display.extent;
    Wnd::WindowDesc desc;
    desc.title = u"gui";
    desc.width = 801;
    desc.height = 601;
    ASSERT_TRUE(Wnd::Create(desc));
    Display.width = 801;
    Display.height = 601;
    Display.extent = Vec2(1.25f, 1);
    App.flags = APP_EXCLUSIVE_MOUSE;
    App.active = true;
    resetDevices();
    ASSERT_TRUE(Mouse.createDevice());
    Mouse.acquire();
    ASSERT_TRUE(Keyboard.createDevice());
    Keyboard.acquire();
    Clock.appTime = 100;
    Clock.delta = 0.05f;
    Gui.create();
  }
  void TearDown() override {
    Gui.del();
    Touches.clear();
    resetDevices();
    Wnd::Destroy();
    pump();
    App.active = savedActive;
    App.flags = savedFlags;
    Display.width = savedWidth;
    Display.height = savedHeight;
    Display.extent = savedExtent;
    Clock = savedClock;
  }
  static void resetDevices() {
    Mouse.release();
    Mouse.consumeAll();
    Mouse.clear();
    Mouse.clickButton = Mouse.lastButton = -1;
    Mouse.acquired = false;
    Mouse.speed(1);
    Mouse.pos = Mouse.devicePos = Mouse.cursorPos = Mouse.delta = Vec2(0, 0);
    Keyboard.release();
    Keyboard.consumeAll();
    while (Keyboard.nextChar() || Keyboard.nextKey()) {}
    Keyboard.ctrl = Keyboard.shift = Keyboard.alt = Keyboard.win = false;
  }

  static void pump() {
    Wnd::Event e;
    while (Wnd::TakeEvent(e)) WindowProc(e);
  }
  static void push(SDL_Event &e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
  static void button(Int sdlButton, Bool down) {
    SDL_Event e = KV::Test::ButtonEvent(sdlButton, down);
    push(e);
  }
  // Device steps toward a point of the 0.005 grid.
  static void moveTo(Vec2 target) {
    Int dx = Int(std::lround((target.x - Mouse.pos.x) / 0.005f)), dy = -Int(std::lround((target.y - Mouse.pos.y) / 0.005f));
    if (!dx && !dy) return;
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    push(e);
  }
  static void wheel(Int steps) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = steps;
    push(e);
  }
  static void key(SDL_Scancode code, Bool down) {
    SDL_Event e = KV::Test::KeyEvent(code, down);
    push(e);
  }
  // One loop turn: the events, the previous turn's clear, the devices' update, the Gui's.
  static void frame() {
    pump();
    Keyboard.clear();
    Mouse.clear();
    ClearTouches();
    Keyboard.update();
    Mouse.update();
    UpdateTouchEmulation();
    Gui.update();
  }
  // A loop turn whose touches change as a device's would: after the clear, before the Gui.
  template <class Changes> static void touchFrame(Changes changes) {
    pump();
    Keyboard.clear();
    Mouse.clear();
    ClearTouches();
    Keyboard.update();
    Mouse.update();
    changes();
    UpdateTouchEmulation();
    Gui.update();
  }
  // Fingers put down by hand (no owner: the mouse's emulation leaves them alone). Touches moves
  // its elements, so a finger is its index.
  static Int putFinger(Vec2 at) {
    Int i = Touches.count;
    Touch &t = Touches.New();
    t = Touch(at, nullptr);
    t.state = BUTTON_ON | BUTTON_PUSHED;
    return i;
  }
  static void liftFinger(Int i) { Touches[i].state = Byte((Touches[i].state & ~BUTTON_ON) | BUTTON_RELEASED); }
  static void tapFinger(Vec2 at) {
    Int f = -1;
    touchFrame([&] { f = putFinger(at); });
    touchFrame([&] { liftFinger(f); });
    frame();
  }
  static void frames(Int n) {
    for (Int i = 0; i < n; i++) frame();
  }
  static void hover(Vec2 at) {
    moveTo(at);
    frame();
    frame();
  }
  static void click(Vec2 at) {
    hover(at);
    button(SDL_BUTTON_LEFT, true);
    frame();
    button(SDL_BUTTON_LEFT, false);
    frame();
  }
};

inline Int Fired = 0;
inline void CountFire(Ptr) { Fired++; }

} // namespace KV
