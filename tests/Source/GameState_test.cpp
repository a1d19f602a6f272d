// The game state as a player reaches it: a new game loads the land through the loading screen,
// "Load" without a save file goes back to the menu, the quick keys save and load, and the end
// leaves no thread, music or world.
#include "GameRun.h"

#include "Source/GameMenu.h"
#include "Source/NewGame.h"
#include "Source/GameState.h"
#include "Source/Item.h"
#include "Source/Options.h"
#include "Source/Player.h"
#include "Source/Quest.h"
#include "Source/Save.h"
#include "Source/StartUp.h"
#include "game/ObjClasses.h"
#include "game/ObjectParams.h"
#include "graphics/DrawBatch.h"
#include "game/World.h"
#include "graphics/Camera.h"
#include "input/Touch.h"
#include "sound/Music.h"
#include "sound/Sound.h"
#include "sound/SoundBuffer.h"

#include <algorithm>
#include <cstdlib>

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
    EXPECT_EQ(Music.playlist, nullptr);
    NewGameHero = nullptr;
    SmallGameRun::TearDown();
  }
  // A new game with the first hero, up to the first playing frame; the loading screen's picture.
  Picture enterLand() {
    NewGameHero = static_cast<ObjectParams *>(ObjectParamsStore.getOrExit(u"obj/chr/fantasy/rogue/0.obj", nullptr, false));
    GameState.setNow();
    EXPECT_TRUE(runUntil(GameState, 3));
    EXPECT_EQ(S(TheWorld.name), "world/land.world");
    EXPECT_TRUE(WorldLoaderRunning()) << "the state's first update is the start-loading frame";
    EXPECT_TRUE(Renderer.fading);
    EXPECT_EQ(Renderer.fadeTime, 0.5f);
    Picture loading = picture();
    for (Int i = 0; i < 2000 && WorldLoaderRunning(); i++) frame();
    EXPECT_FALSE(WorldLoaderRunning()) << "the loader ended and the draw after it deleted it";
    EXPECT_TRUE(Renderer.fading);
    EXPECT_EQ(Renderer.fadeTime, 1.0f) << "the draw that deleted the loader";
    EXPECT_TRUE(TheWorld.updated);
    return loading;
  }
};

// The loading screen's logo drawn alone, whole, on black.
Picture LogoAlone() {
  ImageRef logo;
  logo.load(u"gfx/logo/kalvoran.gfx");
  Picture p;
  DisplayLockScope lock;
  Display.viewRect(nullptr);
  ClearColorDepth(Color(0, 0, 0, 255));
  logo.resource()->drawFs(Color(255, 255, 255, 255), Color(0, 0, 0, 0), 0, 0, 1, 0, 0, false);
  p.w = Display.width;
  p.h = Display.height;
  p.px.resize(size_t(p.w) * size_t(p.h) * 4);
  EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, p.w, p.h, p.px.data()));
  return p;
}

TEST_F(Play, NewGameLoadsTheLandThroughTheLoadingScreen) {
  const Picture loading = enterLand();
  save(loading, "game_loading.png");
  const Flt w = Display.extent.x, h = Display.extent.y;
  // Black outside the logo; the logo at half opacity, away from the text and the bar.
  EXPECT_LT(loading.atScreen(-w + 0.01f, h - 0.01f)[0], 3);
  const Picture logo = LogoAlone();
  Int compared = 0;
  for (Int y = 0; y < logo.h; y++) {
    if (y > logo.h * 0.75f) break; // the text and the bar
    for (Int x = 0; x < logo.w; x++) {
      const Byte *full = logo.at(x, y), *half = loading.at(x, y);
      if (std::max({full[0], full[1], full[2]}) < 150) continue;
      compared++;
      for (Int c = 0; c < 3; c++) ASSERT_NEAR(half[c], full[c] * 128 / 255.0f, 2) << x << ", " << y << " channel " << c;
    }
  }
  EXPECT_GT(compared, 100);
  // "Loading..." in white, brighter than any of the half-opaque logo.
  Int brightest = 0;
  for (Flt x = -0.2f; x <= 0.2f; x += 0.005f)
    for (Flt y = 0.17f; y <= 0.23f; y += 0.005f) brightest = std::max<Int>(brightest, loading.atScreen(x, y - h)[0]);
  EXPECT_GT(brightest, 200);
  // Past the 1 s fade, and long enough for the items the land drops at its start to come to rest:
  // a frozen body keeps its velocity, and the blur rightly draws it moving.
  for (Int i = 0; i < 300; i++) frame();
  // Game time stands still for the pictures: walking and breathing characters blur as they should,
  // so only a still world shows what a still camera gives.
  const Flt speed = Clock.speed;
  Clock.speed = 0;
  for (Int i = 0; i < 3; i++) frame();
  const Picture land = picture();
  save(land, "game_land.png");
  // Sky in the upper half is lit, not black.
  const Byte *sky = land.atScreen(0, Display.extent.y * 0.8f);
  EXPECT_GT(Int(sky[0]) + sky[1] + sky[2], 60);
  // The game turns motion blur "High" on; under the still camera the land is the picture without
  // it (the blur once read the view depth as velocity and smeared every frame from the centre).
  ASSERT_EQ(Display.settings.motionMode, 2);
  Display.motionMode(0);
  const Picture sharp = picture();
  Display.motionMode(2);
  Int off = 0, worst = 0;
  for (Int y = 0; y < land.h; y++)
    for (Int x = 0; x < land.w; x++) {
      const Byte *a = land.at(x, y), *b = sharp.at(x, y);
      const Int d = std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
      off += d > 2;
      worst = std::max(worst, d);
    }
  Clock.speed = speed;
  // What runs on real time may still move between the two pictures and blur a few pixels; the
  // depth read as velocity changed nearly every pixel of the land.
  EXPECT_LE(off, land.w * land.h / 1000) << "pixels the motion blur changed, worst " << worst;
  if (off) save(sharp, "game_land_sharp.png");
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
  EXPECT_FLOAT_EQ(CurrentCamera.yaw, 0.5f);
  EXPECT_FLOAT_EQ(CurrentCamera.at.x, 10);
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
  EXPECT_FALSE(IsGameMenuShown());
  EXPECT_FALSE(Mouse.visible());
  auto tap = [](SDL_Scancode code) {
    key(code, true);
    frame();
    key(code, false);
    frame();
  };
  tap(SDL_SCANCODE_ESCAPE);
  EXPECT_TRUE(IsGameMenuShown());
  EXPECT_TRUE(Mouse.visible());
  for (Int i = 0; i < 70; i++) frame(); // past the fade
  save(picture(), "game_menu.png");
  tap(SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(IsGameMenuShown());
  EXPECT_FALSE(Mouse.visible());
  for (Int i = 0; i < 70; i++) frame();
  {
    // The menu sound plays on opening only: a new channel, which the sound thread cannot end while
    // the lock is held here.
    ThreadLockGuard sound(SoundLock);
    const Int sounds = SoundChannels.count;
    ToggleGameMenu(GameMenuSet);
    EXPECT_TRUE(IsGameMenuShown());
    EXPECT_EQ(SoundChannels.count, sounds + 1);
    ToggleGameMenu(GameMenuSet);
    EXPECT_FALSE(IsGameMenuShown());
    EXPECT_EQ(SoundChannels.count, sounds + 1);
  }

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

// The way a player goes: the main menu, "New", a hero, "OK", the loading screen, the land, F2,
// the game menu's "Exit", the main menu's "Load" and the saved world; a picture of each, large
// enough to read.
class Flow : public Play {
 protected:
  std::string config() override { return "Fullscreen = 0\nWidth = 640\nHeight = 360\n"; }
};

TEST_F(Flow, FromTheMenuThroughANewGameAndBackThroughLoad) {
  auto frames = [](Int n) {
    for (Int i = 0; i < n; i++) frame();
  };
  auto tap = [](SDL_Scancode code) {
    key(code, true);
    frame();
    key(code, false);
    frame();
  };
  MenuState.setNow();
  ASSERT_TRUE(runUntil(MenuState));
  frames(200); // the ripple has died out
  save(picture(), "game_flow_0_menu.png");
  MenuNew();
  NewGameSet.selected = 0;
  frames(30);
  save(picture(), "game_flow_1_new_game.png");
  NewGameOk(&NewGameSet);
  ASSERT_TRUE(runUntil(GameState, 60));
  EXPECT_EQ(S(TheWorld.name), "world/land.world");
  ASSERT_TRUE(WorldLoaderRunning());
  // The loading screen as late as the loader lets it be seen: past the fade from the menu, if the
  // loader runs that long.
  Picture loading = picture();
  for (Int i = 0; i < 2000 && WorldLoaderRunning(); i++) {
    if (i < 45) loading = picture();
    frame();
  }
  save(loading, "game_flow_2_loading.png");
  frames(90);
  save(picture(), "game_flow_3_land_burning.png");
  // The land's torches put out, saved so and loaded so: their flames' light flickers at random
  // over the ground this compares.
  for (Int i = 0; i < Items.count(); i++) {
    Items.elm(i).particles.del();
    Items.elm(i).sound.del();
  }
  frames(2);
  // What still moves (the hero breathing, an item rolling to rest) is left out of the comparison
  // below: the pixels that stay the same over one more second of play, looked at every tenth of
  // it, are the still view (two pictures alone can catch a swaying limb at one place twice).
  const Picture earlier = picture();
  std::vector<Picture> second;
  for (Int i = 0; i < 10; i++) {
    frames(6);
    second.push_back(picture());
  }
  const Picture land = second.back();
  save(land, "game_flow_3_land.png");
  // A blue sky above (white clouds drift over it), lit green ground below.
  Long red = 0, blue = 0;
  for (Int y = 0; y < land.h / 10; y++)
    for (Int x = 0; x < land.w; x++) red += land.at(x, y)[0], blue += land.at(x, y)[2];
  EXPECT_GT(blue, red) << "a blue sky";
  const Byte *ground = land.atScreen(Display.extent.x * 0.5f, -Display.extent.y * 0.8f);
  EXPECT_GT(ground[1], 100);
  EXPECT_GT(ground[1], ground[0] + 40);
  tap(SDL_SCANCODE_F2);
  ASSERT_TRUE(std::filesystem::exists(dir / "data/Brennmoor/save.sav"));
  const Flt yaw = CurrentCamera.yaw;
  tap(SDL_SCANCODE_ESCAPE);
  frames(70);
  save(picture(), "game_flow_4_game_menu.png");
  GameMenuExit(&GameMenuSet);
  ASSERT_TRUE(runUntil(MenuState, 60));
  EXPECT_EQ(S(TheWorld.name), "");
  CurrentCamera.setOrbit(Vec(0, 8, 0), yaw + 1, -0.4f, 0, 5);
  frames(200);
  save(picture(), "game_flow_5_menu_again.png");
  MenuLoad();
  ASSERT_TRUE(runUntil(GameState, 60));
  EXPECT_EQ(S(TheWorld.name), "world/land.world");
  EXPECT_FLOAT_EQ(CurrentCamera.yaw, yaw);
  for (Int i = 0; i < 2000 && (WorldLoaderRunning() || !TheWorld.updated); i++) frame();
  frames(90);
  const Picture loaded = picture();
  save(loaded, "game_flow_6_loaded.png");
  // The still ground as it was saved (the clouds above have drifted on).
  Int same = 0, compared = 0;
  for (Int y = land.h * 6 / 10; y < land.h; y++)
    for (Int x = 0; x < land.w; x++) {
      Bool moves = false;
      for (const Picture &p : second) moves = moves || std::abs(Int(p.at(x, y)[1]) - earlier.at(x, y)[1]) > 8;
      if (moves) continue;
      compared++;
      same += std::abs(Int(land.at(x, y)[1]) - loaded.at(x, y)[1]) <= 8;
    }
  EXPECT_GT(compared, land.w * land.h * 4 / 10 * 3 / 4) << "most of the ground stands still";
  EXPECT_GT(same, compared * 95 / 100) << "the saved view again";
}

TEST_F(Play, WithoutAPlayerTheMouseCameraMovesTheListener) {
  enterLand();
  // The land's player (out of its area once the loader loaded it) taken out of the world: its rules
  // then find none.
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

// A static that remembers the motion blur mode in effect while the world draws it, and leaves
// the world when told (its row goes back to the game's container only once it is gone).
struct Witness : Game::Static {
  static Int seenMotion;
  Bool gone = false;
  Bool update() override { return !gone; }
  UInt drawMain() override {
    seenMotion = Display.settings.motionMode;
    return Game::Static::drawMain();
  }
};
Int Witness::seenMotion = -1;
MemvOf<Witness> Witnesses(32);

TEST_F(Play, MotionBlurIsOffOnlyWhileANonDeferredPathDrawsAndTheSettingStays) {
  enterLand();
  TheWorld.registerObjType(Witnesses, 0);
  ObjectParams &slab = *static_cast<ObjectParams *>(ObjectParamsStore.getOrExit(u"obj/road.obj", nullptr, false));
  Matrix m;
  m.identity();
  m.pos = CurrentCamera.at;
  ASSERT_TRUE(TheWorld.createObject(slab, m));
  Display.motionMode(2);
  struct Case {
    RenderPath path;
    Int during;
  };
  for (const Case &c : {Case{RENDER_DEFERRED, 2}, Case{RENDER_FORWARD, 0}, Case{RENDER_DEFERRED, 2}}) {
    Renderer.setPath(c.path);
    Witness::seenMotion = -1;
    frame();
    EXPECT_EQ(Witness::seenMotion, c.during) << "path " << Int(c.path);
    EXPECT_EQ(Display.settings.motionMode, 2) << "path " << Int(c.path);
  }
  for (Int i = 0; i < Witnesses.count(); i++) Witnesses.elm(i).gone = true;
  frame();
  EXPECT_EQ(Witnesses.count(), 0);
  TheWorld.registerObjType(Statics, 0);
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

TEST_F(Hud, LoadingBarIsTwiceTheHalfWidthTimesTheProgress) {
  const Flt w = Display.extent.x, h = Display.extent.y, px = 2 * w / Flt(Display.width);
  for (Flt progress : {0.25f, 0.7f}) {
    SCOPED_TRACE(progress);
    TheWorld.loadProgress.store(progress);
    const Picture p = DrawnAlone(DrawLoadingScreen);
    const Flt end = -w + 2 * w * progress;
    EXPECT_NEAR(p.atScreen(end - 2 * px, -h + 0.004f)[0], 255, 2);
    EXPECT_NEAR(p.atScreen(-w + px, -h + 0.004f)[1], 255, 2);
    EXPECT_LT(p.atScreen(end + 2 * px, -h + 0.004f)[0], 3);
    EXPECT_LT(p.atScreen(end - 2 * px, -h + 0.03f)[0], 3) << "0.01 high";
  }
  TheWorld.loadProgress.store(0);
  EXPECT_LT(DrawnAlone(DrawLoadingScreen).atScreen(-w + px, -h + 0.004f)[0], 3);
}

TEST_F(Hud, MouseCameraFlagsByButtonAndWheelTarget) {
  BuildGameMenu(GameMenuSet); // a control that takes the wheel
  GuiObj *control = GameMenuSet.find(Str(), GO_WINDOW);
  ASSERT_NE(control, nullptr);
  struct Case {
    Bool left, right;
    Int wheel;
    GuiObj *target;
    UInt flags;
  };
  const Case cases[] = {
      {false, false, 0, nullptr, MOUSE_CAMERA_TURN},
      {true, false, 0, nullptr, MOUSE_CAMERA_PAN_GROUND},
      {false, true, 0, nullptr, MOUSE_CAMERA_PAN},
      {true, true, 0, nullptr, MOUSE_CAMERA_PAN_GROUND},
      {false, false, 1, nullptr, MOUSE_CAMERA_TURN | MOUSE_CAMERA_ZOOM},
      {false, true, -1, Gui.activeDesktop, MOUSE_CAMERA_PAN | MOUSE_CAMERA_ZOOM},
      {false, false, 1, control, MOUSE_CAMERA_TURN},
  };
  for (const Case &c : cases) {
    Mouse.buttons[0] = c.left ? BUTTON_ON : 0;
    Mouse.buttons[1] = c.right ? BUTTON_ON : 0;
    Mouse.wheel = c.wheel;
    Gui.wheelTarget = c.target;
    EXPECT_EQ(MouseCameraFlags(), c.flags) << c.left << c.right << c.wheel;
  }
  Mouse.buttons[0] = Mouse.buttons[1] = 0;
  Mouse.wheel = 0;
  Gui.wheelTarget = nullptr;
  GameMenuSet.clear();
}

// A screen large enough for the crosshair's arms to span several pixels.
class WideHud : public GameRun {
 protected:
  std::string config() override { return "Fullscreen = 0\nWidth = 960\nHeight = 540\n"; }
};

TEST_F(WideHud, CrosshairFadesOutwardsAndHidesWithTheCursor) {
  Mouse.visible(false);
  FreeMouse = false;
  Picture p = DrawnAlone(DrawCrosshair);
  save(p, "game_crosshair.png");
  // White lines whose alpha runs from 208 at the centre to 32 at the ends, 0.02 long: along an
  // arm a pixel shows the alpha at its centre. The lines lie on pixel edges: the lit one of the
  // two pixels beside it counts.
  const Flt unitPx = Flt(p.h) / (2 * Display.extent.y), armPx = 0.02f * unitPx;
  ASSERT_GT(armPx, 4);
  const Int cx = p.w / 2, cy = p.h / 2;
  auto lit = [&](Int x, Int y, Bool horizontal) {
    const Byte *a = p.at(x, y), *b = horizontal ? p.at(x, y - 1) : p.at(x - 1, y);
    return std::max(a[0], b[0]);
  };
  for (Int k = 1; k + 1 < armPx; k++) {
    const Flt t = (Flt(k) + 0.5f) / armPx, alpha = 208 + (32 - 208) * t;
    EXPECT_NEAR(lit(cx + k, cy, true), alpha, 2) << "right, pixel " << k;
    EXPECT_NEAR(lit(cx - 1 - k, cy, true), alpha, 2) << "left, pixel " << k;
    EXPECT_NEAR(lit(cx, cy + k, false), alpha, 2) << "down, pixel " << k;
    EXPECT_NEAR(lit(cx, cy - 1 - k, false), alpha, 2) << "up, pixel " << k;
  }
  EXPECT_EQ(lit(cx + Int(armPx) + 2, cy, true), 0);
  EXPECT_EQ(p.atScreen(0.03f, 0.03f)[0], 0);
  FreeMouse = true;
  p = DrawnAlone(DrawCrosshair);
  EXPECT_EQ(lit(cx + 2, cy, true) + lit(cx, cy + 2, false), 0);
  FreeMouse = false;
  Mouse.visible(true);
  p = DrawnAlone(DrawCrosshair);
  EXPECT_EQ(lit(cx + 2, cy, true) + lit(cx, cy + 2, false), 0);
}

// The bar's pieces drawn alone over rect: its back, and the fill over the whole inner width in
// colour.
struct BarPieces {
  Picture back, fill;
  BarPieces(const Rectangle &r, const Color &colour) {
    Image *bar = static_cast<Image *>(ImageStore.getOrExit(u"gfx/bar/bar.gfx", nullptr, false));
    Image *progress = static_cast<Image *>(ImageStore.getOrExit(u"gfx/bar/progress.gfx", nullptr, false));
    const Rectangle inner(r.min.x + 0.008f, r.min.y + 0.008f, r.max.x - 0.008f, r.max.y - 0.008f);
    back = DrawnAlone([&] { bar->drawColor(Color(255, 255, 255, 255), Color(0, 0, 0, 0), r); });
    fill = DrawnAlone([&] {
      progress->drawPart(colour, Color(0, 0, 0, 0), inner.min.x, inner.max.y, inner.max.x - inner.min.x, inner.max.y - inner.min.y, 0, 0, 1, 1);
    });
  }
};

// Probes along the bar's middle: the value's part in full colour, the gap to the shown value at
// 0.4 of it over the back, the rest the back alone.
void ExpectBar(const Picture &p, const BarPieces &pieces, const Rectangle &r, Flt low, Flt high) {
  const Flt inner0 = r.min.x + 0.008f, innerW = r.max.x - r.min.x - 0.016f, y = (r.min.y + r.max.y) / 2;
  for (Flt f = 0.05f; f < 0.97f; f += 0.1f) {
    if (std::fabs(f - low) < 0.04f || std::fabs(f - high) < 0.04f) continue; // the edges' pixels mix
    const Flt x = inner0 + innerW * f;
    const Byte *got = p.atScreen(x, y), *back = pieces.back.atScreen(x, y), *fill = pieces.fill.atScreen(x, y);
    for (Int c = 0; c < 3; c++) {
      const Flt want = f < low ? fill[c] : f < high ? fill[c] * 0.4f + back[c] * 0.6f : back[c];
      EXPECT_NEAR(got[c], want, 2) << "at " << f << " channel " << c;
    }
  }
}

TEST_F(Hud, BarShowsTheGapFadedAndAnEmptyMaximumIsEmpty) {
  const Rectangle r(-0.5f, -0.05f, 0.5f, 0.05f);
  const Color red(255, 0, 0, 255);
  const BarPieces pieces(r, red);
  ExpectBar(DrawnAlone([&] { DrawBar(red, r, 0.5f, 0.8f); }), pieces, r, 0.5f, 0.8f);
  ExpectBar(DrawnAlone([&] { DrawBar(red, r, 0.8f, 0.5f); }), pieces, r, 0.5f, 0.8f); // a gain shows faded too
  EXPECT_EQ(BarFraction(0, 0), 0);
  EXPECT_EQ(BarFraction(5, 10), 0.5f);
  ExpectBar(DrawnAlone([&] { DrawBar(red, r, BarFraction(0, 0), BarFraction(0, 0)); }), pieces, r, 0, 0);
}

TEST_F(Hud, PlayerBarsEaseAtFourTenthsASecondAndTheAirBarShowsBelow99) {
  const Flt w = Display.extent.x, h = Display.extent.y;
  const Rectangle health(-w + 0.05f, -h + 0.12f, -w + 0.45f, -h + 0.17f), mana(-w + 0.05f, -h + 0.05f, -w + 0.45f, -h + 0.10f),
      air(w - 0.7f, -h + 0.05f, w - 0.3f, -h + 0.10f);
  const Flt dt = Clock.delta;
  Clock.delta = 0.5f;
  HealthBarShown = 0.8f;
  ManaBarShown = 0.1f;
  // Health 50 of 100 shown from 0.8: 0.2 nearer after half a second; no magic: an empty bar.
  Picture p = DrawnAlone([] { DrawPlayerBars(50, 100, 0, 0, 1); });
  EXPECT_FLOAT_EQ(HealthBarShown, 0.6f);
  EXPECT_FLOAT_EQ(ManaBarShown, 0);
  ExpectBar(p, BarPieces(health, Color(255, 0, 0, 255)), health, 0.5f, 0.6f);
  ExpectBar(p, BarPieces(mana, Color(0, 100, 255, 255)), mana, 0, 0);
  const Byte *noAir = p.atScreen((air.min.x + air.max.x) / 2, (air.min.y + air.max.y) / 2);
  EXPECT_LT(noAir[0] + noAir[1] + noAir[2], 3) << "breath 1: no air bar";
  struct Case {
    Flt health, breath;
    Bool air;
  };
  for (const Case &c : {Case{50, 0.99f, false}, Case{50, 0.98f, true}, Case{0, 0.5f, false}}) {
    p = DrawnAlone([&] { DrawPlayerBars(c.health, 100, 0, 0, c.breath); });
    const Byte *at = p.atScreen(air.min.x + 0.02f, (air.min.y + air.max.y) / 2);
    EXPECT_EQ(at[2] > 100, c.air) << c.health << " " << c.breath;
  }
  ExpectBar(p = DrawnAlone([] { DrawPlayerBars(50, 100, 0, 0, 0.25f); }), BarPieces(air, Color(0, 173, 255, 255)), air, 0.25f, 0.25f);
  Clock.delta = dt;
  HealthBarShown = ManaBarShown = 0;
}

TEST_F(Hud, StatsLineWithShowStatsOnly) {
  const Flt h = Display.extent.y;
  auto brightest = [&](const Picture &p) {
    Int most = 0;
    for (Flt x = -0.4f; x <= 0.4f; x += 0.005f)
      for (Flt y = -0.13f; y <= -0.07f; y += 0.005f) most = std::max<Int>(most, p.atScreen(x, h + y)[0]);
    return most;
  };
  ShowStats = true;
  EXPECT_GT(brightest(DrawnAlone(DrawStats)), 200);
  ShowStats = false;
  EXPECT_LT(brightest(DrawnAlone(DrawStats)), 3);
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
