// The intro state (Source/Intro.h).
#include "Source/Intro.h"

#include "Source/Game.h"
#include "Source/GameKeys.h"
#include "Source/Menu.h"
#include "Source/StartUp.h"
#include "graphics/Display.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Touch.h"
#include "math/Color.h"
#include "platform/State.h"

using namespace KV;

State IntroState(IntroUpdate, IntroDraw, IntroInit, IntroShut);
ImageRef IntroLogos[3];

static constexpr Int KEY_ESCAPE = 1, KEY_SPACE = 57;

Bool IntroInit() {
  UpdateCursorVisibility();
  // The graphics and physics logos name what the game really runs on here.
  IntroLogos[0].load(u"gfx/logo/kalvoran.gfx");
  IntroLogos[1].load(u"gfx/logo/graphics.gfx");
  IntroLogos[2].load(u"gfx/logo/physics.gfx");
  return true;
}

void IntroShut() {
  for (ImageRef &logo : IntroLogos) logo.clear();
}

Bool IntroUpdate() {
  const Flt t = IntroState.time;
  const Bool key = (Keyboard.keyState[KEY_ESCAPE] | Keyboard.keyState[KEY_SPACE] | Keyboard.keyState[KEY_ENTER]) & KEY_PUSHED;
  const Bool button = (Mouse.buttons[0] | Mouse.buttons[1]) & BUTTON_PUSHED;
  // set does nothing while the menu is already the next state: a held key does not restart the fade.
  if (key || button || Touches.count > 0 || t >= 6) MenuState.set(0.5f, false);
  GameKeys();
  CountFrame();
  return true;
}

void IntroDraw() {
  const Flt t = IntroState.time, w = Display.extent.x, h = Display.extent.y;
  ClearColorDepth(Color(0, 0, 0, 255));
  if (Image *maker = IntroLogos[0].resource()) maker->drawFs(WhiteAlpha(t - 0.5f), Color(0, 0, 0, 0), 0, 0, 1, 0, 0, false);
  const Color small = WhiteAlpha(t - 2.5f), none(0, 0, 0, 0);
  if (Image *graphics = IntroLogos[1].resource()) graphics->drawFitColor(small, none, Rectangle(w - 0.3f, 0.1f - h, w - 0.1f, 0.3f - h));
  if (Image *physics = IntroLogos[2].resource()) physics->drawFitColor(small, none, Rectangle(w - 0.6f, 0.1f - h, w - 0.4f, 0.3f - h));
}
