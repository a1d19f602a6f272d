// Pictures of the front end from a headless run at 960 x 540 (a window larger than the offscreen
// desktop of 1024 x 768 gets the desktop's size), left in the build folder for a person to look at:
// the intro at 1 s and 4 s, the main menu, the new-game window, the credits and the options. Each
// is checked for not being black.
#include "GameRun.h"

#include "Source/Credits.h"
#include "Source/NewGame.h"
#include "Source/Options.h"

namespace KV {
namespace Test {
namespace {

Int LitPixels(const Picture &p) {
  Int n = 0;
  for (size_t i = 0; i < p.px.size(); i += 4) n += p.px[i] + p.px[i + 1] + p.px[i + 2] > 60;
  return n;
}

class Pictures : public GameRun {
 protected:
  std::string config() override { return "Fullscreen = 0\nWidth = 960\nHeight = 540\n"; }
};

TEST_F(Pictures, OfTheIntroMenuNewGameCreditsAndOptions) {
  ASSERT_TRUE(runUntil(IntroState));
  IntroState.time = 1;
  Picture intro1 = picture();
  save(intro1, "front_intro_1s.png");
  EXPECT_GT(LitPixels(intro1), 8000);
  IntroState.time = 4;
  Picture intro4 = picture();
  save(intro4, "front_intro_4s.png");
  EXPECT_GT(LitPixels(intro4), LitPixels(intro1));

  MenuState.setNow();
  ASSERT_TRUE(runUntil(MenuState));
  MenuState.time = 3; // past the ripple
  for (Int i = 0; i < 3; i++) frame();
  Picture menu = picture();
  save(menu, "front_menu.png");
  EXPECT_GT(LitPixels(menu), 80000);

  MenuNew();
  NewGameSet.selected = 1;
  for (Int i = 0; i < 30; i++) frame();
  Picture heroes = picture();
  save(heroes, "front_new_game.png");
  EXPECT_GT(LitPixels(heroes), 80000);
  NewGameSet.hide();

  MenuCredits();
  for (Int i = 0; i < 30; i++) frame();
  Picture credits = picture();
  save(credits, "front_credits.png");
  EXPECT_GT(LitPixels(credits), 80000);
  MenuCredits();

  for (Int i = 0; i < 30; i++) frame();
  ToggleOptions();
  for (Int i = 0; i < 30; i++) frame();
  Picture options = picture();
  save(options, "front_options.png");
  EXPECT_GT(LitPixels(options), 80000);
}

} // namespace
} // namespace Test
} // namespace KV
