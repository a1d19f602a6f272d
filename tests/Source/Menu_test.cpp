// The main menu: the backgrounds and their cross-fade, the ripple, the entrance sound and the
// buttons; the new-game window's heroes, choice, keys and picture.
#include "GameRun.h"

#include "Source/GameState.h"

#include "Source/Credits.h"
#include "Source/NewGame.h"
#include "Source/Options.h"
#include "Source/Quest.h"
#include "Source/StartUp.h"
#include "game/ObjectParams.h"
#include "input/Touch.h"
#include "sound/Sound.h"

namespace KV {
namespace Test {
namespace {

// Exercises the running menu through its global objects. The fixture requests MenuState and runs
// the game until that state is reached, so each test starts with the menu's windows built. From
// there the tests call the update functions with chosen times, write mouse or touch state
// directly, push real key events and run frames, or invoke a button's callback. They then read the
// result from the shared globals or from the pixels of a rendered picture. Because those globals
// hold the state, the order of steps inside a test matters.
class Menu : public SmallGameRun {
 protected:
  void SetUp() override {
    SmallGameRun::SetUp();
    MenuState.setNow();
    ASSERT_TRUE(runUntil(MenuState));
  }
  static Window &MenuWindow() { return *static_cast<Window *>(MainMenuSet.get(Str(), GO_WINDOW)); }
};

TEST_F(Menu, BackgroundsSwitchAtSevenSecondsAndCrossFadeAboveSix) {
  ASSERT_EQ(MenuBackgrounds.images.count, 2);
  MainMenuSet.hide(); // the probes look at the pictures alone
  // The probe lies just inside the top-left corner: 0.1 right of the left edge and 0.2 below the
  // top, as screen y grows upwards.
  const Flt x = -Display.extent.x + 0.1f, y = Display.extent.y - 0.2f;
  MenuBackgrounds.timer = 0;
  // With the timer at 0 there is no blending, so these two pictures are the pure end points of the
  // fade.
  const Picture first = picture();
  MenuBackgrounds.current = 1;
  const Picture second = picture();
  MenuBackgrounds.current = 0;
  const Byte *a = first.atScreen(x, y), *b = second.atScreen(x, y);
  // Precondition for the loop below: if the images were nearly equal here, every blend would pass
  // its tolerance of 3 and prove nothing.
  ASSERT_GT(std::abs(a[0] - b[0]) + std::abs(a[2] - b[2]), 40) << "the two pictures differ at the probe";
  for (Flt timer : {5.9f, 6.25f, 6.5f, 6.9f}) {
    MenuBackgrounds.timer = timer;
    const Picture p = picture();
    // The share of the second picture grows from 0 at 6 s to 1 at 7 s. At 6.25 it is 0.25, so a
    // channel going from 100 to 180 should read 120.
    const Flt f = timer > 6 ? timer - 6 : 0;
    for (Int c = 0; c < 3; c++) EXPECT_NEAR(p.atScreen(x, y)[c], a[c] + (b[c] - a[c]) * f, 3) << timer << " channel " << c;
  }
  // 6.99 + 0.005 stays below 7 and keeps the picture; a further 0.01 gives 7.005 and switches. The
  // timer then restarts at exactly 0, without carrying over the excess.
  MenuBackgrounds.timer = 6.99f;
  MenuBackgroundsUpdate(0.005f);
  EXPECT_EQ(MenuBackgrounds.current, 0);
  MenuBackgroundsUpdate(0.01f);
  EXPECT_EQ(MenuBackgrounds.current, 1);
  EXPECT_EQ(MenuBackgrounds.timer, 0);
  MenuBackgrounds.timer = 7.5f;
  MenuBackgroundsUpdate(0);
  EXPECT_EQ(MenuBackgrounds.current, 0) << "wraps";
  // With one picture nothing moves.
  MenuBackgrounds.images.removeElm(&MenuBackgrounds.images[1]);
  // A step of 1 would take 6.5 past the switching time, so the unchanged timer shows that the
  // update leaves it alone altogether.
  MenuBackgrounds.timer = 6.5f;
  MenuBackgroundsUpdate(1);
  EXPECT_EQ(MenuBackgrounds.timer, 6.5f);
}

TEST_F(Menu, RippleRecordAmplitudeAndEnd) {
  Window &w = MenuWindow();
  ASSERT_EQ(w.effect, &MainMenuSet.ripple);
  // A reference, not a copy: the checks after each MenuRippleUpdate must see the values it has
  // just written.
  const RippleEffect &r = MainMenuSet.ripple;
  EXPECT_EQ(r.alphaScale, -4);
  const Vec2 centre = ScreenToUV(w.rect.center());
  EXPECT_FLOAT_EQ(r.center.x, centre.x);
  EXPECT_FLOAT_EQ(r.center.y, centre.y);
  EXPECT_EQ(r.xx, 60);
  EXPECT_EQ(r.yy, 35);
  EXPECT_FALSE(w.flags & WIN_MOVABLE);
  struct Case {
    Flt t, power;
  };
  for (const Case &c : {Case{0, 0.009f}, Case{1.2f, 0.005f}, Case{2.4f, 0.001f}}) {
    MenuRippleUpdate(c.t, 1.0f / 60, false);
    ASSERT_EQ(w.effect, &MainMenuSet.ripple) << c.t;
    EXPECT_NEAR(r.power, c.power, 1e-6f) << c.t;
    EXPECT_FLOAT_EQ(r.time, c.t + 0.3f);
    EXPECT_FLOAT_EQ(r.alphaAdd, c.t + 0.3f - 0.5f);
  }
  MenuRippleUpdate(2.7f, 1.0f / 60, false);
  EXPECT_EQ(w.effect, nullptr) << "gone by 2.7 s";
}

TEST_F(Menu, EscapeEndsTheRipple) {
  key(SDL_SCANCODE_ESCAPE, true);
  frame();
  EXPECT_EQ(MenuWindow().effect, nullptr);
}

TEST_F(Menu, TheEntranceSoundPlaysOnceAtHalfASecond) {
  // Rises in the channel count are taken as plays. The last count is refreshed at each step, so a
  // channel that ends in between does not hide a later start.
  const Int before = SoundChannels.count;
  Int plays = 0, last = before;
  for (Flt t = 0; t < 1; t += 0.05f) {
    MenuRippleUpdate(t, 0.05f, false);
    if (SoundChannels.count > last) {
      plays++;
      // Steps are 0.05 apart, so this accepts 0.2, 0.25 and 0.3; the extra 0.001 absorbs the
      // rounding of the summed float.
      EXPECT_NEAR(t, 0.25f, 0.051f) << "a = t + 0.3 reaches 0.6";
    }
    last = SoundChannels.count;
  }
  EXPECT_EQ(plays, 1);
}

TEST_F(Menu, Buttons) {
  // Calls the callback directly, with no cursor or hit test involved. A failed ASSERT here leaves
  // the lambda, not the test.
  auto press = [](const CChar *name) {
    Button &b = *static_cast<Button *>(MainMenuSet.get(name, GO_BUTTON));
    ASSERT_TRUE(b.callback);
    b.callback(b.callbackUser);
  };
  // A window that is fading counts as not shown, so a closing press can be checked at once,
  // without running frames until the fade ends.
  auto shown = [](const GuiObjSet &set) {
    const Window *w = static_cast<const Window *>(set.find(Str(), GO_WINDOW));
    return w && !w->isHiddenOrFading();
  };
  press(u"New");
  EXPECT_TRUE(shown(NewGameSet));
  EXPECT_EQ(Gui.activeWindow, NewGameSet.find(Str(), GO_WINDOW));
  NewGameSet.hide();
  // Options, Credits and Controls are toggles: each is pressed twice, and the second press must
  // close what the first one opened.
  press(u"Options");
  EXPECT_TRUE(IsOptionsShown());
  press(u"Options");
  EXPECT_FALSE(IsOptionsShown());
  press(u"Credits");
  EXPECT_TRUE(shown(CreditsSet));
  press(u"Credits");
  EXPECT_FALSE(shown(CreditsSet));
  press(u"Controls");
  EXPECT_TRUE(IsControlsShown());
  press(u"Controls");
  EXPECT_FALSE(IsControlsShown());
  press(u"Load"); // continues the saved game
  // The pending state is read straight after the press, with no frame run in between to act on it.
  EXPECT_EQ(NextState, &GameState);
  press(u"Exit");
  EXPECT_EQ(NextState, &ExitState);
  MenuState.setNow();
}

// --- the new-game window ---

using NewGame = Menu;

TEST_F(NewGame, HoverByThirdsClickChoosesOkWithoutAChoiceDoesNothing) {
  MenuNew();
  Viewport &view = *static_cast<Viewport *>(NewGameSet.get(Str(), GO_VIEWPORT));
  EXPECT_EQ(view.drawCallback, &NewGameViewportDraw);
  // 0.5235988 is pi / 6, a field of view of 30 degrees in radians.
  EXPECT_FLOAT_EQ(view.fov, 0.5235988f);
  const Flt x0 = view.screenPos().x, w = view.rect.width();
  struct Case {
    Flt at;
    Int hero;
  };
  // The cases sit on both sides of each boundary: 0.33 x 3 = 0.99 is still hero 0 and 0.34 x 3 =
  // 1.02 is hero 1; likewise 0.66 and 0.67 part heroes 1 and 2.
  for (const Case &c : {Case{0.05f, 0}, Case{0.33f, 0}, Case{0.34f, 1}, Case{0.66f, 1}, Case{0.67f, 2}, Case{0.95f, 2}})
    EXPECT_EQ(HeroAt(view, x0 + w * c.at), c.hero) << c.at;
  // -1 means no choice; asking HeroAt must not have changed it.
  EXPECT_EQ(NewGameSet.selected, -1);
  NewGameOk(&NewGameSet);
  EXPECT_EQ(NewGameHero, nullptr) << "OK without a choice";
  // The hovered hero comes from the Gui's mouse focus and the cursor's x.
  Gui.mouseFocus = &view;
  Mouse.pos.x = x0 + w * 0.8f;
  Mouse.buttons[0] = BUTTON_PUSHED | BUTTON_ON;
  NewGameUpdate();
  EXPECT_EQ(NewGameSet.hovered, 2);
  EXPECT_EQ(NewGameSet.selected, 2);
  // The double click lands on another hero than the one selected. The update has to take the new
  // choice before it starts the game, or it would start with hero 2.
  Mouse.buttons[0] = BUTTON_PUSHED | BUTTON_ON | BUTTON_DOUBLE;
  Mouse.pos.x = x0 + w * 0.1f;
  NewGameUpdate();
  EXPECT_EQ(NewGameSet.selected, 0);
  ASSERT_TRUE(NewGameHero) << "a double click starts with the hero";
  EXPECT_EQ(NewGameHero, ObjectParamsStore.find(u"obj/chr/fantasy/rogue/0.obj", nullptr, false));
  Mouse.buttons[0] = 0;
  Gui.mouseFocus = nullptr;
  NewGameUpdate();
  EXPECT_EQ(NewGameSet.hovered, -1);
}

TEST_F(NewGame, TouchesChooseByThirdsADoubleTapStartsATouchOutsideHides) {
  MenuNew();
  Viewport &view = *static_cast<Viewport *>(NewGameSet.get(Str(), GO_VIEWPORT));
  const Flt x0 = view.screenPos().x, w = view.rect.width();
  auto touch = [&](Flt at, Byte state, GuiObj *on) {
    Touches.clear();
    Touch &t = Touches.New();
    // The assignment replaces the whole touch, so the object and the state have to be set after
    // it.
    t = Touch(Vec2(x0 + w * at, 0), nullptr);
    t.guiObj = on;
    t.state = state;
    NewGameUpdate();
  };
  touch(0.5f, BUTTON_PUSHED | BUTTON_ON, &view);
  EXPECT_EQ(NewGameSet.selected, 1);
  EXPECT_EQ(NewGameHero, nullptr);
  touch(0.9f, BUTTON_PUSHED | BUTTON_ON | BUTTON_DOUBLE, &view);
  EXPECT_EQ(NewGameSet.selected, 2);
  EXPECT_EQ(NewGameHero, ObjectParamsStore.find(u"obj/chr/fantasy/sorceress/0.obj", nullptr, false)) << "a double tap";
  EXPECT_FALSE(NewGameSet.find(Str(), GO_WINDOW)->hidden);
  // The position is still over the middle third; what makes this touch an outside one is the
  // object it landed on, the menu's Exit button.
  touch(0.5f, BUTTON_PUSHED | BUTTON_ON, MainMenuSet.find(u"Exit", GO_BUTTON));
  EXPECT_TRUE(NewGameSet.find(Str(), GO_WINDOW)->hidden) << "a touch outside the window";
  // The touch list is global and would otherwise keep pointing at this menu's button.
  Touches.clear();
}

TEST_F(NewGame, EscapeOrTheRightButtonHidesOnlyIt) {
  // SDL_SCANCODE_UNKNOWN is a marker for the pass that uses the right mouse button instead of a
  // key.
  for (SDL_Scancode k : {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_UNKNOWN}) {
    MenuNew();
    frame();
    // Recorded before the input, to prove that Escape had a ripple to stop. The second pass skips
    // this check, as the first has already ended the effect.
    const Bool rippling = MenuWindow().effect != nullptr;
    ASSERT_EQ(Gui.activeWindow, NewGameSet.find(Str(), GO_WINDOW));
    if (k != SDL_SCANCODE_UNKNOWN) key(k, true);
    else button(SDL_BUTTON_RIGHT, true);
    frame();
    EXPECT_TRUE(NewGameSet.find(Str(), GO_WINDOW)->hidden);
    EXPECT_FALSE(MenuWindow().hidden) << "the menu stays";
    if (k != SDL_SCANCODE_UNKNOWN) {
      EXPECT_TRUE(rippling);
      EXPECT_EQ(MenuWindow().effect, nullptr) << "the same Escape stops the ripple";
    }
    // Releasing and running a frame lets the next pass begin with nothing held down.
    if (k != SDL_SCANCODE_UNKNOWN) key(k, false);
    else button(SDL_BUTTON_RIGHT, false);
    frame();
  }
}

// Leaving the menu and coming back builds its windows afresh; the heroes draw again.
TEST_F(NewGame, ReenteringTheMenuRebuildsItsWindows) {
  MenuNew();
  MenuCredits();
  for (Int i = 0; i < 3; i++) frame();
  IntroState.setNow();
  ASSERT_TRUE(runUntil(IntroState));
  EXPECT_EQ(MainMenuSet.windows.count, 0) << "cleared at the menu's shut";
  EXPECT_EQ(NewGameSet.windows.count, 0);
  MenuState.setNow();
  ASSERT_TRUE(runUntil(MenuState));
  ASSERT_EQ(NewGameSet.windows.count, 1);
  EXPECT_TRUE(NewGameSet.windows[0].hidden) << "a fresh hidden window";
  ASSERT_EQ(CreditsSet.windows.count, 1);
  EXPECT_TRUE(CreditsSet.windows[0].hidden) << "the credits too";
  EXPECT_EQ(NewGameSet.selected, -1);
  MenuNew();
  // With a hero chosen, the rebuilt window also has the pentagram to draw; the test then asks that
  // the menu is still the active state after three frames.
  NewGameSet.selected = 2;
  for (Int i = 0; i < 3; i++) frame();
  EXPECT_EQ(ActiveState, &MenuState);
}

// The hovered hero's name on a panel beside the cursor, and nothing of it elsewhere; on a screen
// where the letters are big enough to see.
class NewGameLabel : public GameRun {
 protected:
  std::string config() override { return "Fullscreen = 0\nWidth = 640\nHeight = 360\n"; }
};

TEST_F(NewGameLabel, TheHoveredHerosNameBesideTheCursor) {
  MenuState.setNow();
  ASSERT_TRUE(runUntil(MenuState));
  MainMenuSet.hide();
  Mouse.pos = Vec2(-0.4f, 0.3f);
  // The two pictures differ in the hovered hero alone, so any changed pixel belongs to the label.
  NewGameSet.hovered = -1;
  const Picture plain = picture();
  NewGameSet.hovered = 1;
  const Picture label = picture();
  save(label, "front_hovered_label.png");
  const Rectangle panel(Mouse.pos.x + 0.1f, Mouse.pos.y - 0.18f, Mouse.pos.x + 0.5f, Mouse.pos.y - 0.1f);
  Int inside = 0, bright = 0, outside = 0;
  for (Int y = 0; y < plain.h; y++)
    for (Int x = 0; x < plain.w; x++) {
      // Converts the pixel's centre to screen coordinates; rows run downwards while screen y runs
      // upwards, hence the opposite sign for sy.
      const Flt sx = (x + 0.5f) / plain.w * 2 * Display.extent.x - Display.extent.x;
      const Flt sy = Display.extent.y - (y + 0.5f) / plain.h * 2 * Display.extent.y;
      const Byte *a = plain.at(x, y), *b = label.at(x, y);
      const Bool differs = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 6;
      // Pixels in the panel count as inside and those more than 0.08 away as outside. The band
      // between is left out of both counts. Each test extends its own copy of the panel.
      if (Cuts(Vec2(sx, sy), Rectangle(panel).extend(0.001f))) {
        inside += differs;
        // The letters, inside the panel's frame line: lighter than the darkened sky around them.
        if (Cuts(Vec2(sx, sy), Rectangle(panel).extend(-0.015f))) bright += b[0] > 100 && b[1] > 100;
      } else if (!Cuts(Vec2(sx, sy), Rectangle(panel).extend(0.08f))) {
        outside += differs;
      }
    }
  EXPECT_GT(inside, 100) << "the panel darkens its rectangle";
  EXPECT_GT(bright, 8) << "the name's letters";
  EXPECT_EQ(outside, 0);
}

// The heroes in a small viewport: the golden, a probe on each figure, the pentagram under the
// chosen one only, and the hovered label.
class NewGamePicture : public GameRun {
 protected:
  std::string config() override { return "Fullscreen = 0\nWidth = 96\nHeight = 64\n"; }
};

TEST_F(NewGamePicture, HeroesWithThePentagramUnderTheChosenOne) {
  MenuState.setNow();
  ASSERT_TRUE(runUntil(MenuState));
  // The viewport's drawing over the whole screen, as the viewport hands it its view.
  Viewport &view = *static_cast<Viewport *>(NewGameSet.get(Str(), GO_VIEWPORT));
  Clock.appTime = 0; // the standing pose and the pentagram's turn at time 0
  NewGameSet.selected = 1;
  NewGameUpdate();
  Picture p;
  {
    DisplayLockScope lock;
    // Black everywhere first, so that the lit and red pixels counted later come from the drawing.
    ClearColorDepth(Color(0, 0, 0, 255));
    const Vec2 fov(view.fov, view.fov);
    Display.viewScreen(Rectangle(-Display.extent.x, -Display.extent.y, Display.extent.x, Display.extent.y), view.from,
                       view.range, &fov, view.fovMode);
    NewGameViewportDraw(view);
    p.w = Display.width;
    p.h = Display.height;
    p.px.resize(size_t(p.w * p.h * 4));
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, p.w, p.h, p.px.data()));
  }
  save(p, "front_new_game_small.png");
  ExpectGoldenRgba(p.px, p.w, p.h, std::string(KV_SOURCE_DIR) + "/tests/Source/golden/", "new_game_heroes.png", 2, 0.01f);
  // Each figure lights its third; the pentagram's red, in the bottom quarter, centres under the
  // chosen one and is gone without a choice.
  for (Int hero = 0; hero < 3; hero++) {
    // At a width of 96 each hero owns 32 columns; hero 1 has 32 to 63.
    Int lit = 0;
    for (Int y = 0; y < p.h; y++)
      for (Int x = hero * p.w / 3; x < (hero + 1) * p.w / 3; x++) {
        const Byte *c = p.at(x, y);
        lit += std::max({c[0], c[1], c[2]}) > 30;
      }
    EXPECT_GT(lit, 15) << "hero " << hero;
  }
  // Returns the mean column of the strongly red pixels in the bottom quarter and puts their number
  // in count. With none it returns -1 instead of dividing by zero.
  auto redCentre = [](const Picture &q, Int &count) {
    Flt sum = 0;
    count = 0;
    for (Int y = q.h * 3 / 4; y < q.h; y++)
      for (Int x = 0; x < q.w; x++) {
        const Byte *c = q.at(x, y);
        if (c[0] > 60 && c[1] < 40 && c[2] < 40) sum += x, count++;
      }
    return count ? sum / count : -1;
  };
  Int count = 0;
  EXPECT_NEAR(redCentre(p, count), p.w / 2.0f, 4);
  EXPECT_GT(count, 20);
  auto draw = [&] {
    Picture q;
    DisplayLockScope lock;
    ClearColorDepth(Color(0, 0, 0, 255));
    const Vec2 fov(view.fov, view.fov);
    Display.viewScreen(Rectangle(-Display.extent.x, -Display.extent.y, Display.extent.x, Display.extent.y), view.from,
                       view.range, &fov, view.fovMode);
    NewGameViewportDraw(view);
    q.w = Display.width;
    q.h = Display.height;
    q.px.resize(size_t(q.w * q.h * 4));
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, q.w, q.h, q.px.data()));
    return q;
  };
  NewGameSet.selected = 0;
  // The middle is column 48, so the mean must lie left of 38.
  EXPECT_LT(redCentre(draw(), count), p.w / 2.0f - 10) << "under the rogue";
  NewGameSet.selected = -1;
  // Called for count alone; the returned centre has no meaning here.
  redCentre(draw(), count);
  EXPECT_EQ(count, 0) << "no choice, no pentagram";
}

} // namespace
} // namespace Test
} // namespace KV
