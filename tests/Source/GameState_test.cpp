// The game state as a player reaches it: a new game loads the land through the loading screen,
// "Load" without a save file goes back to the menu, the quick keys save and load, and the end
// leaves no thread, music or world.
#include "GameRun.h"

#include "Source/GameState.h"
#include "Source/Save.h"
#include "Source/StartUp.h"
#include "game/ObjectParams.h"
#include "game/World.h"
#include "graphics/Camera.h"
#include "sound/Music.h"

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

} // namespace
} // namespace Test
} // namespace KV
