// The credits, quest and controls windows driven as a player drives them, and the options window's
// rows, mappings and visibility.
#include "GameRun.h"

#include "Source/AreaLook.h"
#include "Source/Credits.h"
#include "Source/Options.h"
#include "Source/Quest.h"
#include "Source/StartUp.h"
#include "game/World.h"
#include "gui/GuiSkin.h"
#include "input/Touch.h"
#include "mesh/Clouds.h"
#include "mesh/Sky.h"
#include "mesh/Water.h"
#include "sound/SoundVolume.h"

#include <cmath>

namespace KV {
namespace Test {
namespace {

// Each test starts in the menu, and those that need a hidden cursor go on to the intro themselves.
// A failed assertion in SetUp keeps the test's body from running, so no test works on a menu that
// was never reached.
class Windows : public SmallGameRun {
 protected:
  void SetUp() override {
    SmallGameRun::SetUp();
    MenuState.setNow();
    ASSERT_TRUE(runUntil(MenuState));
  }
};

// --- credits ---

TEST(CreditsText, FromTheFirstHttpToTheEndAnyCase) {
  struct Case {
    const CChar *text, *address;
  };
  const Case cases[] = {
      {u"Visit http://x.org for news", u"http://x.org for news"},
      {u"HTTPS://Y.org", u"HTTPS://Y.org"},
      {u"see hTtp://a and http://b", u"hTtp://a and http://b"},
      {u"no address here", u""},
      {u"htt", u""},
      {u"", u""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(std::string(AnsiStr(CreditsAddress(Str(c.text))).text()), std::string(AnsiStr(Str(c.address)).text()))
        << AnsiStr(Str(c.text)).text();
}

// Kept outside the test because RecordOpen is a plain function with no object to store into. The
// list outlives a test, so its user clears it first.
std::vector<std::string> Opened;
Bool RecordOpen(const Str &address) {
  Opened.push_back(AnsiStr(address).text());
  return true;
}

TEST_F(Windows, CreditsOpenTheAddressAndCloseOnlyWhileActive) {
  Opened.clear();
  // Installed before the first click, so that the addresses clicked below end up in Opened.
  CreditsOpen = RecordOpen;
  Window &credits = *static_cast<Window *>(CreditsSet.get(Str(), GO_WINDOW));
  // A click on each text: only the one with the address opens it.
  for (Int i = 0; i < CreditsSet.texts.count; i++) {
    Text &t = CreditsSet.texts[i];
    Gui.mouseFocus = &t;
    // Set anew for each text, so that each sees a fresh push whatever the update of the text
    // before did to the button.
    Mouse.buttons[0] = BUTTON_PUSHED | BUTTON_ON;
    t.update(GuiContext());
  }
  // The button and the focus are shared by the whole Gui, so the click is taken back before the
  // windows are tried.
  Mouse.buttons[0] = 0;
  Gui.mouseFocus = nullptr;
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(Opened[0], "http://localhost/brennmoor for news");
  // Escape and the right button close it only while it is the active window.
  CreditsClass::Window &w = static_cast<CreditsClass::Window &>(credits);
  // Pass 0 closes with Escape, pass 1 with the right button. Each pass opens the credits again,
  // because the one before ended with them closing.
  for (Int closer = 0; closer < 2; closer++) {
    SCOPED_TRACE(closer ? "the right button" : "Escape");
    MenuCredits();
    ASSERT_FALSE(w.isHiddenOrFading());
    // Opens something else after the credits, so that they stay open but are no longer the active
    // window.
    MenuNew();
    ASSERT_NE(Gui.activeWindow, &credits);
    auto push = [&] {
      if (closer) Mouse.buttons[1] = BUTTON_PUSHED | BUTTON_ON;
      else Keyboard.keyState[1] = KEY_PUSHED | KEY_ON;
    };
    // Pushed once for both updates. The inactive window must leave the push alone, since the same
    // push has to close the window after activate().
    push();
    w.update(GuiContext());
    EXPECT_FALSE(w.isHiddenOrFading()) << "not the active window";
    credits.activate();
    ASSERT_EQ(Gui.activeWindow, &credits);
    w.update(GuiContext());
    EXPECT_TRUE(w.isHiddenOrFading());
    EXPECT_EQ(closer ? Mouse.buttons[1] : Keyboard.keyState[1], 0) << "consumed";
    Mouse.buttons[1] = 0;
    Keyboard.keyState[1] = 0;
  }
}

// --- quest and controls ---

TEST_F(Windows, ASecondQuestMessageReplacesTheFirstAndOneOkClosesIt) {
  // The second call has to reuse the window: a count of 1 with the text "Second." rules out a
  // stack of windows that would need one OK each.
  ShowQuestMessage(Str(u"First."));
  ShowQuestMessage(Str(u"Second."));
  ASSERT_EQ(QuestSet.windows.count, 1);
  EXPECT_EQ(std::string(AnsiStr(static_cast<Text *>(QuestSet.get(u"Text", GO_TEXT))->text).text()), "Second.");
  EXPECT_TRUE(IsQuestShown());
  IntroState.setNow(); // where the cursor is hidden unless a window needs it
  ASSERT_TRUE(runUntil(IntroState));
  ShowQuestMessage(Str(u"Third."));
  EXPECT_TRUE(Mouse.visible());
  Button &ok = *static_cast<Button *>(QuestSet.get(u"OK", GO_BUTTON));
  // Calls the button's callback directly and runs no frame afterwards, so the callback itself must
  // both close the window and update the cursor.
  ok.callback(ok.callbackUser);
  EXPECT_FALSE(IsQuestShown());
  EXPECT_FALSE(Mouse.visible()) << "the cursor follows";
}

TEST_F(Windows, ControlsEscapeUpdatesTheCursorItsDoubleTapDoesNot) {
  IntroState.setNow();
  ASSERT_TRUE(runUntil(IntroState));
  Gui.update(); // the intro runs no Gui: the windows below are driven by hand
  ToggleControls();
  EXPECT_TRUE(Mouse.visible());
  ControlsClass::Window &w = *static_cast<ControlsClass::Window *>(ControlsSet.get(Str(), GO_WINDOW));
  w.activate();
  ASSERT_EQ(Gui.activeWindow, &w);
  Keyboard.keyState[1] = KEY_PUSHED | KEY_ON;
  w.update(GuiContext());
  EXPECT_TRUE(w.isHiddenOrFading());
  EXPECT_FALSE(Mouse.visible()) << "Escape updates the cursor";
  EXPECT_EQ(Keyboard.keyState[1], 0) << "the keys are consumed";
  // The Escape above left the window closing. Showing it and clearing fadeState makes it fully
  // open again, so that the next close can come only from the double tap.
  w.show();
  w.fadeState = 0;
  w.activate();
  // In the intro with its windows closed, the cursor rules would hide the cursor. Setting it
  // visible by hand makes a run of those rules noticeable: if the double tap ran them, it would be
  // hidden afterwards.
  Mouse.visible(true);
  // The lines below reach this touch as Touches[0], which relies on the list being empty before.
  Touches.New() = Touch(Vec2(0, 0), nullptr);
  Touches[0].guiObj = &w;
  Touches[0].state = BUTTON_PUSHED | BUTTON_DOUBLE | BUTTON_ON;
  w.update(GuiContext());
  EXPECT_TRUE(w.isHiddenOrFading());
  EXPECT_TRUE(Mouse.visible()) << "a double tap leaves the cursor as it was";
  // The touch points at the window and the list is shared, so it is emptied before the test ends.
  Touches.clear();
}

// --- options ---

ComboBox &Combo(CChar *name) { return *static_cast<ComboBox *>(OptionsSet.get(name, GO_COMBOBOX)); }
Slider &SliderNamed(CChar *name) { return *static_cast<Slider *>(OptionsSet.get(name, GO_SLIDER)); }
// Selects a row, then runs the box's callback by hand with its own user pointer, which carries the
// choice into the settings. The assertion ends only this function when it fails, so the caller's
// loop goes on to its own check.
void Choose(CChar *name, Int i) {
  ComboBox &c = Combo(name);
  c.select(i, true);
  ASSERT_TRUE(c.callback) << AnsiStr(Str(name)).text();
  c.callback(c.callbackUser);
}

TEST_F(Windows, OptionsComboRowsReachTheirSetters) {
  struct Row {
    const CChar *name;
    Int choice;
    Bool (*got)();
  };
  const DisplaySettings &d = Display.settings;
  // The rows hold plain function pointers, and a lambda converts to one only if it captures
  // nothing. The settings are therefore reached through a static pointer and not through the local
  // d.
  static const DisplaySettings *s;
  s = &d;
  // The choice is a row's index and often differs from the value stored: row 2 of "shadow number"
  // means 3 maps, and row 1 of "motion" means mode 2 without smoothing. The rows run in order on
  // the same settings, so a name listed again, such as "shadow size" with 3 and then 0, shows the
  // value moving both ways.
  const Row rows[] = {
      {u"sync", 1, [] { return s->sync; }},
      {u"super", 2, [] { return s->superSample == 2; }},
      {u"edge", 3, [] { return s->edgeSoften == 3; }},
      {u"shadow size", 3, [] { return s->shadowMapSize == 2048; }},
      {u"shadow size", 0, [] { return s->shadowMapSize == 512; }},
      {u"shadow number", 2, [] { return s->shadowMapNum == 3; }},
      {u"shadow soft", 2, [] { return s->shadowSoft == 2; }},
      {u"shadow jitter", 0, [] { return !s->shadowJitter; }},
      {u"bump", 2, [] { return s->bumpMode == 2; }},
      {u"motion", 0, [] { return s->motionMode == 0 && !s->motionSmooth; }},
      {u"motion", 1, [] { return s->motionMode == 2 && !s->motionSmooth; }},
      {u"motion", 2, [] { return s->motionMode == 2 && s->motionSmooth; }},
      {u"motion leaks", 3, [] { return s->motionLeaks == 3; }},
      {u"ao", 4, [] { return s->ambientMode == 4; }},
      {u"hdr", 1, [] { return s->hdr; }},
      {u"hprt", 1, [] { return s->hpRt; }},
      {u"shadow", 0, [] { return s->shadowMode == 0; }},
      {u"shadow", 1, [] { return s->shadowMode == 1; }},
      {u"skin", 3, [] { return GuiSkin == 3; }},
      {u"renderer", 1, [] { return Renderer.pathSetting == 1; }},
      {u"renderer", 0, [] { return Renderer.pathSetting == 0; }},
  };
  for (const Row &r : rows) {
    Choose(r.name, r.choice);
    EXPECT_TRUE(r.got()) << AnsiStr(Str(r.name)).text() << " " << r.choice;
  }
  // The choices of a few rows as the player sees them.
  EXPECT_EQ(Combo(u"edge").rowCount(), 5);
  EXPECT_EQ(Combo(u"super").rowCount(), 6);
  EXPECT_EQ(Combo(u"skin").rowCount(), 4);
  // These rows come from the display's own list of modes, which differs between machines, so no
  // fixed number is expected.
  EXPECT_EQ(Combo(u"mode").rowCount(), Display.modes.count);
}

TEST_F(Windows, OptionsSlidersAndTheScaleBar) {
  struct Row {
    const CChar *name;
    Flt value;
    Flt (*got)();
  };
  // Each getter turns the setting back into the slider's 0 to 1 scale. Gamma is stored 0.5 lower
  // than the slider, so 0.75 stands for 0.25, and the grass range is 100 times the slider, so 0.4
  // stands for 40.
  const Row rows[] = {
      {u"global", 0.3f, [] { return Flt(SoundVolume.global); }},
      {u"sounds", 0.4f, [] { return Flt(SoundVolume.sfx); }},
      {u"music", 0.6f, [] { return Flt(SoundVolume.music); }},
      {u"ambient", 0.7f, [] { return Flt(SoundVolume.ambient); }},
      {u"gamma", 0.75f, [] { return Display.settings.gamma + 0.5f; }},
      {u"grass", 0.4f, [] { return Display.settings.grassRange / 100; }},
  };
  for (const Row &r : rows) {
    Slider &s = SliderNamed(r.name);
    s.setValue(r.value, true);
    s.callback(s.callbackUser);
    EXPECT_NEAR(r.got(), r.value, 1e-5f) << AnsiStr(Str(r.name)).text();
  }
  // The mouse: ends 2/3 and 1.5, middle 1, and back.
  struct Mouse_ {
    Flt s, speed;
  };
  // A quarter of the way gives 0.8, which is 1 / 1.25, halfway between the inverses 1.5 and 1 of
  // the speeds at 0 and 0.5. A straight line between those speeds would give about 0.833, so this
  // case tells the two apart.
  for (const Mouse_ &m : {Mouse_{0, 2.0f / 3}, Mouse_{0.5f, 1}, Mouse_{1, 1.5f}, Mouse_{0.25f, 0.8f}}) {
    Slider &s = SliderNamed(u"mouse");
    s.setValue(m.s, true);
    s.callback(s.callbackUser);
    EXPECT_NEAR(Mouse.getSpeed(), m.speed, 1e-5f) << m.s;
    EXPECT_NEAR(SliderOfMouseSpeed(m.speed), m.s, 1e-5f) << m.s;
  }
  // The two functions must undo each other, at the ends as well as in the middle, or the bar would
  // move off the scale that was set.
  for (Flt f : {0.0f, 0.5f, 1.0f}) EXPECT_NEAR(FractionOfGuiScale(GuiScaleOfFraction(f)), f, 1e-5f);
  EXPECT_FLOAT_EQ(GuiScaleOfFraction(1), 1);
  EXPECT_FLOAT_EQ(GuiScaleOfFraction(0), 1 / 1.5f);
  SlideBar &bar = *static_cast<SlideBar *>(OptionsSet.get(u"scale", GO_SLIDEBAR));
  EXPECT_TRUE(bar.back.disabled);
  OptionsRefresh();
  EXPECT_NEAR(SliderNamed(u"global").value, 0.3f, 1e-5f) << "the refresh reads the settings back";
}

// OptionsApply for every path, shadow mode and motion blur: which rows show and how many bumps.
TEST_F(Windows, OptionsApplyShowsTheRowsOfTheRenderer) {
  // Twelve combinations: three paths, shadows off and on, motion blur mode 0 or 2. The shadow and
  // bump rows vanish on path 2, while motion blur and ambient occlusion show on path 0 alone.
  for (Int path = 0; path < 3; path++)
    for (Int sm = 0; sm < 2; sm++)
      for (Int mb = 0; mb < 3; mb += 2) {
        Renderer.pathSetting = path;
        Display.settings.shadowMode = sm;
        Display.settings.motionMode = mb;
        // The settings above are written directly, past the setters, so this call is what brings
        // the rows in line with them.
        OptionsApply(OptionsSet);
        auto shown = [](CChar *n) { return !Combo(n).hidden; };
        SCOPED_TRACE(testing::Message() << "path " << path << " shadows " << sm << " blur " << mb);
        EXPECT_EQ(shown(u"shadow"), path != 2);
        EXPECT_EQ(shown(u"shadow size"), path != 2 && sm == 1);
        EXPECT_EQ(shown(u"shadow number"), path != 2 && sm == 1);
        EXPECT_EQ(shown(u"shadow jitter"), path != 2 && sm == 1);
        // The only shadow row that needs path 0. On path 1 with shadows on, size, number and
        // jitter show but this one stays hidden.
        EXPECT_EQ(shown(u"shadow soft"), path == 0 && sm != 0);
        EXPECT_EQ(shown(u"bump"), path != 2);
        EXPECT_EQ(shown(u"motion"), path == 0);
        EXPECT_EQ(shown(u"ao"), path == 0);
        EXPECT_EQ(shown(u"motion leaks"), path == 0 && mb != 0);
        // Counted on path 2 as well, where the box is hidden: it must be empty there and not keep
        // the rows of the path before.
        EXPECT_EQ(Combo(u"bump").rowCount(), path == 0 ? 4 : path == 1 ? 2 : 0);
      }
  // "Relief" under the forward renderer shows "Normal" and keeps the setting.
  Renderer.pathSetting = 1;
  // Setting 3 is the last of the four rows of path 0, but path 1 has only rows 0 and 1. The box
  // therefore shows row 1, and the setting must stay 3, or a refresh alone would lose the player's
  // choice.
  Display.settings.bumpMode = 3;
  OptionsRefresh();
  EXPECT_EQ(Combo(u"bump").selected, 1);
  EXPECT_EQ(Display.settings.bumpMode, 3);
}

TEST_F(Windows, AResolutionChangeRefreshesTheModeThroughTheResetCallback) {
  ComboBox &mode = Combo(u"mode");
  EXPECT_EQ(std::string(AnsiStr(mode.face.text).text()), "320, 180");
  // The test calls no refresh itself, so the new text can come only from what the mode change sets
  // off.
  Display.mode(256, 144, -1);
  EXPECT_EQ(std::string(AnsiStr(mode.face.text).text()), "256, 144");
}

// --- the area look ---

TEST_F(Windows, AreaLookBothColumnsAndTheShadowedLightFlag) {
  // A value different from the dungeon's 0.125, so that a write by the outdoor look would show.
  Water.density = 0.5f;
  SetAreaLook(false);
  // A reference to the live settings, so the checks after each SetAreaLook read the new values
  // through it.
  const DisplaySettings &d = Display.settings;
  EXPECT_FLOAT_EQ(d.bloomOriginal, 1.4f);
  EXPECT_FLOAT_EQ(d.bloomScale, 0.5f);
  EXPECT_FALSE(d.bloomFlag1);
  EXPECT_TRUE(d.bloomFlag2);
  EXPECT_EQ(d.bloomBlurs, 2);
  EXPECT_FLOAT_EQ(d.hdrExposure, 0.6f);
  EXPECT_FLOAT_EQ(d.ambientColor.x, 0.4f);
  EXPECT_FLOAT_EQ(d.ambContrast, 0.8f);
  EXPECT_TRUE(Sun.image);
  EXPECT_NEAR(Sun.lightColor.y, 0.6f, 1e-6f);
  EXPECT_FLOAT_EQ(Sky.frac, 0.8f);
  EXPECT_FLOAT_EQ(Sky.horizonColor.z, 0.64f);
  EXPECT_EQ(Clouds.layered.layers, 3);
  EXPECT_TRUE(Clouds.layered.layer[2].image);
  EXPECT_FLOAT_EQ(d.viewFar, 650);
  EXPECT_FLOAT_EQ(Water.density, 0.5f) << "outdoors leaves the water";
  SetAreaLook(true);
  EXPECT_FLOAT_EQ(d.bloomOriginal, 0.6f);
  EXPECT_FLOAT_EQ(d.bloomScale, 0.35f);
  EXPECT_TRUE(d.bloomFlag1);
  EXPECT_FALSE(d.bloomFlag2);
  EXPECT_EQ(d.bloomBlurs, 1);
  EXPECT_FLOAT_EQ(d.ambientColor.x, 0.12f);
  EXPECT_FLOAT_EQ(d.ambContrast, 1.2f);
  EXPECT_FALSE(Sun.image);
  EXPECT_FLOAT_EQ(Sky.frac, 0.5f);
  EXPECT_FLOAT_EQ(Sky.skyColor.x, 0.06f);
  EXPECT_EQ(Clouds.layered.layers, 0);
  EXPECT_FLOAT_EQ(d.viewFar, 30);
  EXPECT_FLOAT_EQ(Water.density, 0.125f);
  EXPECT_FLOAT_EQ(Water.colorUnderDepths.z, 0.059f);
  SetAreaLook(false);
  EXPECT_FLOAT_EQ(Water.density, 0.125f) << "the dungeon's water stays outdoors";
  // The flag holds up to 4 shadow maps and drops at 5 and 6. Ending with 1 checks that it comes
  // back and does not stay off once cleared.
  for (Int maps : {4, 5, 6, 1}) {
    Display.shadowMapNum(Byte(maps));
    UpdateSkyDrift();
    EXPECT_EQ(d.shadowLightFlag, maps <= 4) << maps;
  }
}

} // namespace
} // namespace Test
} // namespace KV
