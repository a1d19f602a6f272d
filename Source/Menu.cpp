// The main menu state (Source/Menu.h). Sections: globals, building, buttons, the frame.
#include "Source/Menu.h"
#include "Source/GameState.h"

#include "Source/AreaLook.h"
#include "Source/Credits.h"
#include "Source/Game.h"
#include "Source/GameKeys.h"
#include "Source/NewGame.h"
#include "Source/Options.h"
#include "Source/Quest.h"
#include "Source/StartUp.h"
#include "graphics/Display.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "math/Color.h"
#include "misc/Clock.h"
#include "platform/State.h"
#include "sound/Music.h"
#include "sound/Sound.h"

#include <algorithm>

using namespace KV;

// --- globals ---
State MenuState(MenuUpdate, MenuDraw, MenuInit, MenuShut);
// Runs the main menu as an application state. MenuInit starts the music and builds the pictures
// and windows, MenuUpdate and MenuDraw serve each frame, and MenuShut takes down what was built.
// Button clicks pass through ButtonCall to plain functions that open a window or change the state.
// The menu window points at the ripple record in MainMenuSet until the effect dies out or Escape
// ends it.
MainMenuSetClass MainMenuSet;
MenuBackgroundsClass MenuBackgrounds;
static Playlist MenuPlaylist;

static constexpr Int KEY_ESCAPE = 1;

static Window *MainMenuWindow() { return static_cast<Window *>(MainMenuSet.find(Str(), GO_WINDOW)); }

// --- building ---
static void ButtonCall(Ptr user) { reinterpret_cast<void (*)()>(user)(); }

static void SetButton(CChar *name, void (*func)()) {
  // The function travels as the callback's user pointer; ButtonCall must cast it back to exactly
  // this type, without parameters or result.
  static_cast<Button *>(MainMenuSet.get(name, GO_BUTTON))->setCallback(ButtonCall, reinterpret_cast<Ptr>(func));
}

static void BuildMainMenu() {
  MainMenuSet.load(u"gui/menu.gobj");
  if (Gui.activeDesktop) MainMenuSet.addTo(*Gui.activeDesktop);
  Window &window = *static_cast<Window *>(MainMenuSet.get(Str(), GO_WINDOW));
  window.flags &= Byte(~WIN_MOVABLE);
  SetButton(u"New", MenuNew);
  SetButton(u"Load", MenuLoad);
  SetButton(u"Options", MenuOptions);
  SetButton(u"Credits", MenuCredits);
  SetButton(u"Controls", MenuControls);
  SetButton(u"Exit", MenuExit);
  // A fresh record each time the menu starts, so that its amplitude is never 0 here.
  MainMenuSet.ripple = RippleEffect();
  if (MainMenuSet.ripple.power != 0) {
    // The window keeps a pointer, not a copy: MenuRippleUpdate changes the record through it, and
    // setting it to null ends the effect.
    window.effect = &MainMenuSet.ripple;
    MainMenuSet.ripple.alphaScale = -4;
    MainMenuSet.ripple.center = ScreenToUV(window.rect.center());
  }
}

Bool MenuInit() {
  // The playlist outlives the state, so the song is added on the first start only.
  if (MenuPlaylist.songs.count == 0) MenuPlaylist.addSong(u"music/theme.ogg");
  Music.play(&MenuPlaylist);
  UpdateCursorVisibility();
  SetAreaLook(true);
  // A hero left from an earlier choice would make the Load button start a new game.
  NewGameHero = nullptr;
  MenuBackgrounds.images.New().load(u"gfx/background/0.gfx");
  MenuBackgrounds.images.New().load(u"gfx/background/1.gfx");
  MenuBackgrounds.current = 0;
  MenuBackgrounds.timer = 0;
  BuildMainMenu();
  BuildNewGame();
  BuildCredits();
  return true;
}

void MenuShut() {
  Music.play(nullptr);
  // MenuInit appends its pictures, so without this each return to the menu would add two more.
  MenuBackgrounds.images.del();
  MainMenuSet.clear();
  ClearNewGame();
  CreditsSet.clear();
}

// --- buttons ---
void MenuNew() {
  NewGameSet.show();
  NewGameSet.activate();
}
// No hero chosen: the game state continues the saved game.
void MenuLoad() { GameState.set(0.5f); }
void MenuOptions() { ToggleOptions(); }
void MenuCredits() {
  if (Window *w = static_cast<Window *>(CreditsSet.find(Str(), GO_WINDOW))) w->fadeToggle();
}
void MenuControls() { ToggleControls(); }
void MenuExit() { ExitState.set(); }

// --- the frame ---
void MenuBackgroundsUpdate(Flt dt) {
  if (MenuBackgrounds.images.count <= 1) return;
  MenuBackgrounds.timer += dt;
  // MenuDraw fades the next picture in during the last second, so it already covers the old one
  // when the index moves on. The remainder wraps the last picture to the first.
  if (MenuBackgrounds.timer > 7) {
    MenuBackgrounds.timer = 0;
    MenuBackgrounds.current = (MenuBackgrounds.current + 1) % MenuBackgrounds.images.count;
  }
}

void MenuRippleUpdate(Flt t, Flt dt, Bool escape) {
  Window *window = MainMenuWindow();
  if (!window) return;
  if (escape) window->effect = nullptr;
  if (!window->effect) return;
  RippleEffect &r = *window->effect;
  // The ripple starts 0.3 s into its course. At t = 1.2, a is 1.5, which gives a power of 0.005
  // and an alphaAdd of 1.
  const Flt a = t + 0.3f;
  r.time = a;
  r.power = std::clamp(1 - a / 3, 0.0f, 1.0f) * 0.01f;
  r.alphaAdd = a - 0.5f;
  // True only in the frame whose step crosses a = 0.6, about 0.3 s after the state starts, so the
  // sound plays once.
  if (0.6f >= a && 0.6f < a + dt) PlaySound(u"sound/gui/main.ogg", 0.5f, 0);
  if (r.power <= 0) window->effect = nullptr; // died out by t = 2.7 s
}

Bool MenuUpdate() {
  MenuBackgroundsUpdate(Clock.delta);
  // Read before the new-game window, which consumes the keys when it closes on Escape: that
  // Escape stops the ripple too.
  const Bool escape = Keyboard.keyState[KEY_ESCAPE] & KEY_PUSHED;
  NewGameUpdate();
  MenuRippleUpdate(MenuState.time, Clock.delta, escape);
  Gui.update();
  GameKeys();
  CountFrame();
  return true;
}

void MenuDraw() {
  ClearColor(Color(0, 0, 0, 255));
  const Int n = MenuBackgrounds.images.count;
  if (n > 0) {
    const Color none(0, 0, 0, 0);
    if (Image *now = MenuBackgrounds.images[MenuBackgrounds.current].resource())
      now->drawFs(Color(255, 255, 255, 255), none, 0, 0, 1, 0, 0, false);
    if (MenuBackgrounds.timer > 6)
      if (Image *next = MenuBackgrounds.images[(MenuBackgrounds.current + 1) % n].resource())
        next->drawFs(WhiteAlpha(MenuBackgrounds.timer - 6), none, 0, 0, 1, 0, 0, false);
  }
  Gui.draw();
  // Drawn after the Gui so that the hero's name lies over the windows.
  DrawHoveredHero();
}
