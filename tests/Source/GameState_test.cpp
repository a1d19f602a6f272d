// The game state as a player reaches it: a new game loads the land through the loading screen,
// "Load" without a save file goes back to the menu, the quick keys save and load, and the end
// leaves no thread, music or world.
#include "GameRun.h"

#include "Source/GameMenu.h"
#include "Source/GameState.h"
#include "Source/Options.h"
#include "Source/Player.h"
#include "Source/Quest.h"
#include "Source/Save.h"
#include "Source/StartUp.h"
#include "game/ObjectParams.h"
#include "graphics/DrawBatch.h"
#include "game/World.h"
#include "graphics/Camera.h"
#include "input/Touch.h"
#include "sound/Music.h"
#include "sound/SoundBuffer.h"

namespace KV {
namespace Test {
namespace {

std::string S(const Str &s) { return AnsiStr(s).text(); }

class Play : public SmallGameRun {
 protected:
  void TearDown() override {
    EndActiveState();
    EXPECT_FALSE(WorldLoaderRunning());
    EXPECT_EQ(S(TheWorld.name), "");
    NewGameHero = nullptr;
    SmallGameRun::TearDown();
  }
  // A new game with the first hero, up to the first playing frame; the loading screen's picture.
  Picture enterLand() {
    NewGameHero = static_cast<ObjectParams *>(ObjectParamsStore.getOrExit(u"obj/chr/fantasy/rogue/0.obj", nullptr, false));
    GameState.setNow();
    EXPECT_TRUE(runUntil(GameState, 3));
    EXPECT_EQ(S(TheWorld.name), "world/land.world");
    frame(); // the start-loading frame
    EXPECT_TRUE(WorldLoaderRunning());
    Picture loading = picture();
    for (Int i = 0; i < 2000 && WorldLoaderRunning(); i++) frame();
    EXPECT_FALSE(WorldLoaderRunning()) << "the loader ended and the draw after it deleted it";
    EXPECT_TRUE(TheWorld.updated);
    return loading;
  }
};

TEST_F(Play, NewGameLoadsTheLandThroughTheLoadingScreen) {
  const Picture loading = enterLand();
  save(loading, "game_loading.png");
  // Black, "Loading..." near the bottom in white.
  EXPECT_LT(loading.atScreen(-Display.extent.x + 0.01f, Display.extent.y - 0.01f)[0], 20);
  for (Int i = 0; i < 90; i++) frame(); // past the 1 s fade
  const Picture land = picture();
  save(land, "game_land.png");
  // Sky in the upper half is lit, not black.
  const Byte *sky = land.atScreen(0, Display.extent.y * 0.8f);
  EXPECT_GT(Int(sky[0]) + sky[1] + sky[2], 60);
}

TEST_F(Play, QuickSaveThenQuickLoadRestores) {
  enterLand();
  CurrentCamera.setOrbit(Vec(10, 5, 10), 0.5f, -0.3f, 0, 6);
  ViewMode = 1;
  key(SDL_SCANCODE_F2, true);
  frame();
  key(SDL_SCANCODE_F2, false);
  frame();
  ASSERT_TRUE(std::filesystem::exists(dir / "data/Brennmoor/save.sav"));
  CurrentCamera.setOrbit(Vec(-10, 5, -10), 2, -0.3f, 0, 6);
  ViewMode = 2;
  key(SDL_SCANCODE_F3, true);
  frame();
  key(SDL_SCANCODE_F3, false);
  EXPECT_EQ(ViewMode, 1);
  EXPECT_EQ(S(TheWorld.name), "world/land.world");
}

TEST_F(Play, LoadWithoutASaveGoesBackToTheMenu) {
  NewGameHero = nullptr;
  GameState.setNow();
  frame();
  EXPECT_TRUE(runUntil(MenuState, 3));
  EXPECT_EQ(S(TheWorld.name), "");
}

TEST_F(Play, EscapeOpensAndClosesTheGameMenuAndItsButtonsWork) {
  enterLand();
  auto tap = [](SDL_Scancode code) {
    key(code, true);
    frame();
    key(code, false);
    frame();
  };
  EXPECT_FALSE(IsGameMenuShown());
  EXPECT_FALSE(Mouse.visible());
  tap(SDL_SCANCODE_ESCAPE);
  EXPECT_TRUE(IsGameMenuShown());
  EXPECT_TRUE(Mouse.visible());
  for (Int i = 0; i < 70; i++) frame(); // past the fade
  save(picture(), "game_menu.png");
  tap(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(IsGameMenuShown());
  EXPECT_FALSE(Mouse.visible());

  // "Save" writes the save file and closes the menu; "Options" and "Controls" swap the windows.
  ToggleGameMenu(GameMenuSet);
  CurrentCamera.setOrbit(Vec(236, 2.5f, 212), 1.25f, -0.3f, 0, 5);
  GameMenuSave(&GameMenuSet);
  EXPECT_FALSE(IsGameMenuShown());
  EXPECT_TRUE(std::filesystem::exists(dir / "data/Brennmoor/save.sav"));
  ToggleGameMenu(GameMenuSet);
  GameMenuOptions(&GameMenuSet);
  EXPECT_FALSE(IsGameMenuShown());
  EXPECT_TRUE(IsOptionsShown());
  ToggleOptions();
  ToggleGameMenu(GameMenuSet);
  GameMenuControls(&GameMenuSet);
  EXPECT_FALSE(IsGameMenuShown());
  EXPECT_TRUE(IsControlsShown());
  ToggleControls();
  // "Load" restores the save; "Exit" goes to the main menu, whose "Load" continues the saved game.
  CurrentCamera.setOrbit(Vec(0, 8, 0), 0, -0.4f, 0, 5);
  ToggleGameMenu(GameMenuSet);
  GameMenuLoad(&GameMenuSet);
  EXPECT_FALSE(IsGameMenuShown());
  EXPECT_FLOAT_EQ(CurrentCamera.yaw, 1.25f);
  GameMenuExit(&GameMenuSet);
  ASSERT_TRUE(runUntil(MenuState, 60));
  EXPECT_EQ(S(TheWorld.name), "");
  EXPECT_FALSE(WorldLoaderRunning());
  EXPECT_EQ(GameMenuSet.find(Str(), GO_WINDOW), nullptr);
  CurrentCamera.setOrbit(Vec(0, 8, 0), 0, -0.4f, 0, 5);
  MenuLoad();
  ASSERT_TRUE(runUntil(GameState, 60));
  EXPECT_EQ(S(TheWorld.name), "world/land.world");
  EXPECT_FLOAT_EQ(CurrentCamera.yaw, 1.25f);
  for (Int i = 0; i < 2000 && (WorldLoaderRunning() || !TheWorld.updated); i++) frame();
  for (Int i = 0; i < 90; i++) frame();
  save(picture(), "game_loaded.png");
}

TEST_F(Play, WithoutAPlayerTheMouseCameraMovesTheListener) {
  enterLand();
  // The land's player (made on the first frame of play) taken out of the world: its rules then find none.
  frame();
  ASSERT_TRUE(ThePlayer());
  ThePlayer()->leaveArea();
  Players.removeAt(0);
  for (Int i = 0; i < 3; i++) frame();
  EXPECT_FALSE(CursorTarget.valid);
  EXPECT_NEAR(SoundListener.position.x, CurrentCamera.at.x, 1e-3f);
  EXPECT_NEAR(SoundListener.position.z, CurrentCamera.at.z, 1e-3f);
  const Flt a = CurrentCamera.yaw + PI_2;
  EXPECT_NEAR(SoundListener.forward.x, std::cos(a), 1e-3f);
  EXPECT_NEAR(SoundListener.forward.z, std::sin(a), 1e-3f);
}

TEST_F(Play, KeysRowByRow) {
  enterLand();
  auto tap = [](SDL_Scancode code) {
    key(code, true);
    frame();
    key(code, false);
    frame();
  };
  const std::string shots = dir / "data/Brennmoor/Screenshot/";
  tap(SDL_SCANCODE_F12);
  EXPECT_TRUE(std::filesystem::exists(shots + "0.jpg"));
  tap(SDL_SCANCODE_F12);
  EXPECT_TRUE(std::filesystem::exists(shots + "1.jpg"));
  ShowStats = false;
  tap(SDL_SCANCODE_F1);
  EXPECT_TRUE(ShowStats);
  tap(SDL_SCANCODE_F1);
  EXPECT_FALSE(ShowStats);
  struct Case {
    SDL_Scancode key;
    Int spell;
  };
  for (const Case &c : {Case{SDL_SCANCODE_2, 1}, Case{SDL_SCANCODE_1, 0}, Case{SDL_SCANCODE_3, 2}}) {
    tap(c.key);
    EXPECT_EQ(SelectedSpell, c.spell);
  }
  tap(SDL_SCANCODE_RETURN);
  EXPECT_TRUE(IsOptionsShown());
  tap(SDL_SCANCODE_RETURN);
  EXPECT_FALSE(IsOptionsShown());
  // F3 without a save file changes nothing.
  std::filesystem::remove(dir / "data/Brennmoor/save.sav");
  ASSERT_TRUE(ThePlayer());
  ThePlayer()->yaw = 0.3f;
  tap(SDL_SCANCODE_F3);
  ASSERT_TRUE(ThePlayer());
  EXPECT_FLOAT_EQ(ThePlayer()->yaw, 0.3f);
  EXPECT_EQ(S(TheWorld.name), "world/land.world");

  // Key 3, then a drag of 0.2 along the diagonal on the spell icon: 2 + 1 wraps to the light.
  tap(SDL_SCANCODE_3);
  Touch &t = Touches.New();
  t.reserved[0] = TOUCH_SPELL;
  t.startPos = Vec2(0, 0);
  t.pos = t.delta = Vec2(0.1f, 0.1f);
  UpdateSpellSwipe();
  EXPECT_EQ(SelectedSpell, 0);
  t.pos = Vec2(0, 0); // back to the start: one step down
  t.delta = Vec2(-0.1f, -0.1f);
  UpdateSpellSwipe();
  EXPECT_EQ(SelectedSpell, 2);
  Touches.clear();

  // The grave key cycles third person, overhead (with the cursor), first person.
  ViewMode = 1;
  UpdateCursorVisibility();
  for (Int mode : {2, 0, 1}) {
    tap(SDL_SCANCODE_GRAVE);
    EXPECT_EQ(ViewMode, mode);
    EXPECT_EQ(Mouse.visible(), mode == 2) << mode;
  }

  // Motion blur is off only for a non-deferred render; the setting stays.
  Display.motionMode(2);
  frame();
  EXPECT_EQ(Display.settings.motionMode, 2);
}

TEST_F(Play, TouchZonesOnAWideScreen) {
  enterLand();
  const Flt w = Display.extent.x, h = Display.extent.y;
  ASSERT_NEAR(w / h, 16.0f / 9, 0.01f);
  struct Case {
    Flt x, y;
    UInt role;
  };
  const Case cases[] = {
      {0, 0, TOUCH_LOOK},
      {-0.9f, -0.5f, TOUCH_STICK},          {-0.9f + 0.19f, -0.5f, TOUCH_STICK},   {-0.9f + 0.21f, -0.5f, TOUCH_LOOK},
      {w - 0.05f, 0.05f - h, TOUCH_BOTTOM_RIGHT}, {w - 0.05f, h - 0.05f, TOUCH_TOP_RIGHT},
      {w - 0.15f, 0.15f - h, TOUCH_SPELL},  {w - 0.2f, 0.35f - h, TOUCH_ACTION_0}, {w - 0.1f, 0.35f - h + 0.05f, TOUCH_ACTION_1},
      {-w + 0.1f, h - 0.05f, TOUCH_LOOK},   {0.4f, h - 0.05f, TOUCH_LOOK},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    Touches.clear();
    Touch &t = Touches.New();
    t.state = BUTTON_PUSHED | BUTTON_ON;
    t.pos = t.startPos = Vec2(c.x, c.y);
    const Bool menu = IsGameMenuShown(), stats = ShowStats;
    UpdateTouchZones();
    EXPECT_EQ(t.reserved[0], c.role);
    const Bool topLeft = c.x <= 0.2f - w && c.y >= h - 0.1f, topCentre = !topLeft && std::fabs(c.x) <= 0.5f && c.y >= h - 0.1f;
    EXPECT_EQ(IsGameMenuShown(), topLeft ? !menu : menu);
    EXPECT_EQ(ShowStats, topCentre ? !stats : stats);
  }
  // A touch on a control keeps no role; one that did not start this frame is left alone.
  Touches.clear();
  Touch &t = Touches.New();
  t.state = BUTTON_ON;
  t.pos = Vec2(-0.9f, -0.5f);
  UpdateTouchZones();
  EXPECT_EQ(t.reserved[0], 0u);
  Touches.clear();
}

// A heads-up display piece drawn alone on black, read back.
template <typename F> Picture DrawnAlone(F draw) {
  Picture p;
  DisplayLockScope lock;
  Display.viewRect(nullptr);
  ClearColorDepth(Color(0, 0, 0, 255));
  draw();
  DrawBatch.flush();
  p.w = Display.width;
  p.h = Display.height;
  p.px.resize(size_t(p.w) * size_t(p.h) * 4);
  EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, p.w, p.h, p.px.data()));
  return p;
}

using Hud = SmallGameRun;

TEST_F(Hud, CrosshairFadesOutwardsAndHidesWithTheCursor) {
  Mouse.visible(false);
  FreeMouse = false;
  Picture p = DrawnAlone(DrawCrosshair);
  // At 320 pixels the arms are two pixels long: bright at the centre, dim at the ends, nothing beyond.
  const Flt px = 2 * Display.extent.x / Flt(p.w); // one pixel in screen units
  const Int centre = std::max(p.atScreen(0, 0)[0], p.atScreen(-px, 0)[0]);
  EXPECT_GT(centre, 150);
  EXPECT_LT(centre, 235);
  for (Flt end : {0.02f, -0.02f}) {
    const Int at = p.atScreen(end, 0)[0];
    EXPECT_GT(at, 10) << end;
    EXPECT_LT(at, centre - 60) << end;
  }
  EXPECT_EQ(p.atScreen(0.05f, 0)[0], 0);
  EXPECT_EQ(p.atScreen(0, 0.05f)[0], 0);
  FreeMouse = true;
  p = DrawnAlone(DrawCrosshair);
  EXPECT_LT(p.atScreen(0, 0)[0] + p.atScreen(-px, 0)[0], 3);
  FreeMouse = false;
  Mouse.visible(true);
  p = DrawnAlone(DrawCrosshair);
  EXPECT_LT(p.atScreen(0, 0)[0] + p.atScreen(-px, 0)[0], 3);
}

TEST_F(Hud, BarShowsTheGapFadedAndAnEmptyMaximumIsEmpty) {
  const Rectangle r(-0.5f, -0.05f, 0.5f, 0.05f);
  const Flt inner0 = r.min.x + 0.008f, innerW = r.max.x - r.min.x - 0.016f;
  const Picture p = DrawnAlone([&] { DrawBar(Color(255, 0, 0, 255), r, 0.5f, 0.8f); });
  const Byte *full = p.atScreen(inner0 + innerW * 0.25f, 0), *faded = p.atScreen(inner0 + innerW * 0.65f, 0),
             *none = p.atScreen(inner0 + innerW * 0.9f, 0);
  EXPECT_GT(full[0], 200);
  EXPECT_LT(full[1], 40);
  EXPECT_GT(faded[0], 60);
  EXPECT_LT(faded[0], 140);
  EXPECT_LT(none[0], 40);
  EXPECT_EQ(BarFraction(0, 0), 0);
  EXPECT_EQ(BarFraction(5, 10), 0.5f);
  const Picture empty = DrawnAlone([&] { DrawBar(Color(255, 0, 0, 255), r, BarFraction(0, 0), BarFraction(0, 0)); });
  EXPECT_LT(empty.atScreen(inner0 + innerW * 0.25f, 0)[0], 40);
}

TEST_F(Hud, SpellIconBySelection) {
  const Flt w = Display.extent.x, h = Display.extent.y;
  const Vec2 centre(w - 0.15f, -h + 0.15f);
  struct Case {
    Int spell;
    Bool red, blue;
  };
  // The light is white, the cross green, the flame's heart yellow.
  for (const Case &c : {Case{0, true, true}, Case{1, false, false}, Case{2, true, false}}) {
    SelectedSpell = c.spell;
    const Picture p = DrawnAlone(DrawSpellIcon);
    const Byte *at = p.atScreen(centre.x, centre.y);
    EXPECT_EQ(at[0] > 150, c.red) << c.spell;
    EXPECT_EQ(at[2] > 150, c.blue) << c.spell;
    EXPECT_GT(at[1], 150) << c.spell;
  }
  SelectedSpell = 3;
  EXPECT_LT(DrawnAlone(DrawSpellIcon).atScreen(centre.x, centre.y)[1], 3);
  SelectedSpell = 0;
}

} // namespace
} // namespace Test
} // namespace KV
