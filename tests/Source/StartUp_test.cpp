// The game's start: the defaults without "config.txt", the name and flags, physics and its groups,
// the clouds, the stored Gui skin, the shadow splits and the cursor rules.
#include "GameRun.h"

#include "Source/Options.h"
#include "Source/Quest.h"
#include "Source/StartUp.h"
#include "game/World.h"
#include "graphics/Shadow.h"
#include "gui/GuiSkin.h"
#include "gui/GuiStyle.h"
#include "math/Solids.h"
#include "mesh/Clouds.h"
#include "mesh/Water.h"
#include "physics/Actor.h"
#include "physics/Physics.h"

namespace KV {
namespace Test {
namespace {

using StartUp = GameRun;

TEST_F(StartUp, WithoutConfigTheDefaultsNameFlagsAndPhysics) {
  const DisplaySettings &d = Display.settings;
  EXPECT_TRUE(Display.full);
  EXPECT_FALSE(d.hdr);
  EXPECT_FALSE(d.hpRt);
  EXPECT_EQ(d.shadowSoft, 1);
  EXPECT_TRUE(d.shadowJitter);
  EXPECT_EQ(d.shadowMapNum, 4);
  EXPECT_EQ(d.ambientMode, 1);
  EXPECT_EQ(d.ambientSoft, 1);
  EXPECT_TRUE(d.ambientNormal && d.ambientJitter && d.ambientHalfRes);
  EXPECT_EQ(d.motionMode, 2);
  EXPECT_TRUE(d.motionSmooth);
  EXPECT_EQ(d.motionLeaks, 2);
  EXPECT_FALSE(Water.reflection);
  EXPECT_EQ(std::string(AnsiStr(App.name()).text()), "Brennmoor");
  // The flags are compared as one whole value, so a start that sets one flag more or one less
  // fails here too.
  EXPECT_EQ(App.flags, 0xC0230u);
  EXPECT_EQ(Physics.gravity.y, -25);
  EXPECT_EQ(Physics.gravity.x, 0);
  EXPECT_EQ(Physics.stepMode, 1);
  EXPECT_FALSE(TheWorld.updateAfterPhysics);
  EXPECT_EQ(Gui.focusColor.a, 0);
  EXPECT_EQ(Mouse.image.resource(), ImageStore.find(u"Cursor/sword.gfx", nullptr, false));
  // The layers' own scales, 1.5 times.
  const Flt scales[4] = {0.35714287f, 0.41666666f, 0.5f, 0.625f};
  for (Int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(Clouds.layered.layer[i].scale, scales[i] * 1.5f) << i;
  // The leading :: names the global function, the same one the ShadowSplits test calls directly,
  // so the table checked there holds for the shadows as the game sets them up.
  EXPECT_EQ(ShadowSettings.split, &::ShadowSplitFraction);
  // Comes last so that the values above are read before this test runs the game on to its intro.
  ASSERT_TRUE(runUntil(IntroState));
}

// A box of group 4 falls through a floor of group 0 and comes to rest on one of group 5.
TEST_F(StartUp, GroupFourFallsThroughGroupZeroOntoGroupFive) {
  // The floors' tops lie at y = 0 and y = -5, and the box starts with its underside at y = 1,
  // clear of both. It therefore meets the upper floor first and can reach the lower one only by
  // passing through it.
  Actor upper, lower, box;
  ASSERT_TRUE(upper.createTry(Box(Vec(-5, -0.5f, -5), Vec(5, 0, 5)), 0));
  ASSERT_TRUE(lower.createTry(Box(Vec(-5, -5.5f, -5), Vec(5, -5, 5)), 0));
  ASSERT_TRUE(box.createTry(Box(Vec(-0.5f, 1, -0.5f), Vec(0.5f, 2, 0.5f)), 1));
  // The groups are set before the first step, so no step runs with the groups the actors were
  // created in.
  upper.setGroup(0);
  lower.setGroup(5);
  box.setGroup(4);
  // 180 steps of 1/60 make 3 seconds. Under the start's gravity of 25 the box covers the 6 units
  // down to the lower floor in about 0.7 seconds (the root of 2 * 6 / 25), which leaves over 2
  // seconds to settle.
  for (Int i = 0; i < 180; i++) {
    Physics.beginStep(1.0f / 60);
    Physics.endStep();
  }
  // The box is 1 high, so at rest on the top at -5 its centre is at -4.5. Stopped by the upper
  // floor, it would be at 0.5.
  EXPECT_NEAR(box.getPosition().y, -4.5f, 0.1f);
  EXPECT_NEAR(box.getVelocity().y, 0, 0.2f);
}

class StartUpSkin7 : public GameRun {
 protected:
  std::string config() override { return "GuiSkin = 7\n"; }
};

// A skin number without a style of its own keeps its value, 7, while the look comes from style 0.
// Only choosing a skin through SetGuiStyle replaces the number.
TEST_F(StartUpSkin7, AnUnknownSkinLoadsStyleZeroAndIsKept) {
  EXPECT_EQ(GuiSkin, 7);
  // This pointer into the store is kept across SetGuiStyle(2) below. The later comparison through
  // it shows that the style object is refilled in place, so whatever holds the pointer sees the
  // new skin without looking it up again.
  const GuiStyle *style = static_cast<const GuiStyle *>(GuiStyleStore.find(u"gui/style/0/0.gstl", nullptr, false));
  ASSERT_TRUE(style);
  // A separate copy loaded straight from the file, because the stored style no longer has these
  // colours once the skin changes.
  GuiStyle zero;
  ASSERT_TRUE(zero.load(u"gui/style/0/0.gstl"));
  EXPECT_EQ(style->backColor, zero.backColor);
  SetGuiStyle(2);
  GuiStyle dark;
  ASSERT_TRUE(dark.load(u"gui/style/2/0.gstl"));
  EXPECT_EQ(style->backColor, dark.backColor) << "the shared style takes the chosen file";
  // Needed for the comparison before it to mean anything: with equal colours in both files it
  // would hold even if the stored style had not changed.
  EXPECT_NE(dark.backColor, zero.backColor);
  EXPECT_EQ(GuiSkin, 2);
}

// One call of the split function: split number, number of splits, the view range set for it, and
// the fraction of that range expected back.
struct SplitCase {
  Int split, count;
  Flt range, want;
};

// The table's entries are distances divided by the view range and capped at 1. Split 3 of 4 lies
// at 80, which gives 80 / 650 outdoors, but 80 / 30 in a dungeon is past the range and becomes 1.
// A pair such as 5 of 6 gets the plain ratio 5 / 6.
TEST(ShadowSplits, TheTableTheFallbackAndTheClampAtTheDungeonsRange) {
  // The view range is shared by the whole program and no fixture resets it here, so it is put back
  // after the loop.
  const Flt saved = Display.settings.viewFar;
  const SplitCase cases[] = {
      {3, 3, 650, 1},           {2, 2, 650, 1},         {5, 6, 650, 5.0f / 6},   {1, 1, 650, 1},
      {1, 2, 650, 25.0f / 650}, {2, 3, 650, 40.0f / 650}, {3, 4, 650, 80.0f / 650}, {4, 6, 650, 70.0f / 650},
      {1, 5, 650, 2.0f / 650},  {3, 4, 30, 1},          {2, 3, 30, 1},           {2, 4, 30, 23.0f / 30},
      {1, 3, 30, 12.0f / 30},
  };
  for (const SplitCase &c : cases) {
    Display.settings.viewFar = c.range;
    EXPECT_FLOAT_EQ(::ShadowSplitFraction(c.split, c.count), c.want) << c.split << " of " << c.count << " at " << c.range;
  }
  Display.settings.viewFar = saved;
}

// The seven rules, in the intro (where the game hides the cursor) and in the menu.
TEST_F(StartUp, CursorRules) {
  ASSERT_TRUE(runUntil(IntroState));
  // Runs the rules before reading the cursor, because the lines below change view mode and windows
  // directly, with no frame in between to update it.
  auto shown = [] {
    UpdateCursorVisibility();
    return Mouse.visible();
  };
  EXPECT_FALSE(shown()) << "the intro, every window closed";
  ViewMode = 2;
  EXPECT_TRUE(shown()) << "view mode 2";
  ViewMode = 1;
  EXPECT_FALSE(shown());
  ShowQuestMessage(Str(u"Bring me three apples."));
  EXPECT_TRUE(shown()) << "the quest window";
  QuestSet.hide();
  EXPECT_FALSE(shown());
  Window &options = *static_cast<Window *>(OptionsSet.get(Str(), GO_WINDOW));
  options.show();
  EXPECT_TRUE(shown()) << "the options";
  // No frame runs after this, so the window is still on its way out when the cursor is read. The
  // hide() below ends the fade before the controls are tried.
  options.fadeOut();
  EXPECT_FALSE(shown()) << "fading out counts as closed";
  options.hide();
  Window &controls = *static_cast<Window *>(ControlsSet.get(Str(), GO_WINDOW));
  controls.show();
  EXPECT_TRUE(shown()) << "the controls";
  controls.hide();
  EXPECT_FALSE(shown());
  // A view mode other than 2, so that the menu itself has to be what shows the cursor.
  ViewMode = 0;
  MenuState.setNow();
  ASSERT_TRUE(runUntil(MenuState));
  EXPECT_TRUE(shown()) << "the main menu";
}

} // namespace
} // namespace Test
} // namespace KV
