// The game's start-up helpers (Source/StartUp.h). Sections: globals, the cursor rule, styles and
// fonts, shadow splits, start-up.
#include "Source/StartUp.h"
#include "Source/GameMenu.h"
#include "Source/GameState.h"

#include "Source/Intro.h"
#include "Source/Inventory.h"
#include "Source/Storage.h"
#include "Source/Options.h"
#include "Source/Quest.h"
#include "game/World.h"
#include "graphics/Display.h"
#include "graphics/Font.h"
#include "graphics/Shadow.h"
#include "gui/Gui.h"
#include "gui/GuiSkin.h"
#include "gui/GuiStyle.h"
#include "input/Mouse.h"
#include "mesh/Clouds.h"
#include "mesh/Water.h"
#include "misc/App.h"
#include "misc/EngineLocks.h"
#include "physics/Physics.h"
#include "platform/State.h"
#include "port/window/Window.h"

using namespace KV;

// --- globals ---
Int ViewMode = 1; // third person
ObjectParams *NewGameHero = nullptr;

// --- the cursor rule ---
static Bool GameStateActive() { return ActiveState == &GameState; }
static Bool InventoryShown() { return InventoryGui.isShown(); }
static Bool GameMenuShown() { return IsGameMenuShown(); }

void UpdateCursorVisibility() {
  const Bool playing = ActiveState == &IntroState || GameStateActive();
  Mouse.visible(!playing || InventoryShown() || IsQuestShown() || ViewMode == 2 || GameMenuShown() ||
                IsOptionsShown() || IsControlsShown());
}

// --- styles and fonts ---
void SetGuiStyle(Int kind) {
  const CChar *file = kind == 1 ? u"gui/style/1/0.gstl" : kind == 2 ? u"gui/style/2/0.gstl"
                    : kind == 3 ? u"gui/style/3/0.gstl" : u"gui/style/0/0.gstl";
  GuiSkin = Byte(kind);
  GuiStyle *style = static_cast<GuiStyle *>(GuiStyleStore.getOrExit(u"gui/style/0/0.gstl", nullptr, false));
  style->load(file);
}

void SetupCursorAndFonts() {
  ImageRef cursor;
  cursor.load(u"Cursor/sword.gfx");
  Mouse.cursor(cursor, true);
  Gui.focusColor = Color(0, 0, 0, 0);
  const TextStyle *list = static_cast<const TextStyle *>(TextStyleStore.getOrExit(u"Gui/Text/white small.txds", nullptr, false));
  Gui.styles[5] = *list;
  {
    DisplayLockScope lock;
    // A missing font ends the program with the font store's own message.
    if (!DefaultFont.loadFile(u"gui/font/runehand.font")) FontStore.getOrExit(u"gui/font/runehand.font");
  }
  SetGuiStyle(GuiSkin);
}

void GameOnDisplayReset() {
  if (OptionsBuilt()) OptionsRefresh();
}

// --- shadow splits ---
// Ends past the view range (the table's 40 and 80 at the dungeon's range 30) would invert the next
// cascade, whose end is 1: they are held at 1.
Flt ShadowSplitFraction(Int split, Int count) {
  const Flt range = Display.settings.viewFar;
  Flt f = -1;
  if (count == 2 && split == 1) f = 25;
  else if (count == 3 && split >= 1 && split <= 2) f = split == 1 ? 12 : 40;
  else if (count == 4 && split >= 1 && split <= 3) f = split == 1 ? 7 : split == 2 ? 23 : 80;
  else if (count >= 5 && split >= 1 && split <= 4) f = split == 1 ? 2 : split == 2 ? 5 : split == 3 ? 25 : 70;
  if (f < 0) return count > 0 ? Flt(split) / count : 0;
  return range > f ? f / range : 1;
}

// --- start-up ---
void SetGameCallbacksAndDefaults() {
  Display.screenChanged = [](Flt, Flt) { GameOnDisplayReset(); };
  ShadowSettings.split = ::ShadowSplitFraction;
  Water.reflection = false;
}

// Strong gravity, each frame split into equal sub-steps; group 4 meets only group 5, and group 5
// meets neither the controllers (28) nor group 1. The physics library is linked in, so the folder
// the libraries would be looked for in means nothing here.
static void StartPhysics() {
  Physics.create(1, false, u"Bin").setGravity(Vec(0, -25, 0));
  Physics.setStepMode(1);
  for (Int g = 31; g >= 0; g--)
    if (g != 5) Physics.ignoreGroupPair(UInt(g), 4, true);
  Physics.ignoreGroupPair(5, 28, true);
  Physics.ignoreGroupPair(5, 1, true);
}

void StartGame() {
  // A confined cursor makes the frame wait for a click in the window before frames run; without a
  // screen no one can click, so it is confined only on one.
  if (!Wnd::Headless()) Mouse.clip(nullptr, 1);
  UpdateCursorVisibility();
  SetupCursorAndFonts();
  BuildInventory();
  BuildStorage();
  BuildOptions();
  BuildControls();
  for (CloudLayer &layer : Clouds.layered.layer) layer.scale *= 1.5f;
  StartPhysics();
  TheWorld.updateAfterPhysics = false;
  IntroState.setNow();
}
