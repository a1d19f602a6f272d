// The game's start-up helpers that the rest of the game calls: the cursor rule, the Gui style, the
// shadow splits, the cursor and fonts, the display's reset callback, the physics set-up; and the
// game globals of the front end.
#pragma once
#include "misc/Types.h"

namespace KV {
struct ObjectParams;
}

// The camera mode 0..2; in mode 2 the cursor stays visible.
extern KV::Int ViewMode;
// The hero chosen in the new-game window (a resource of the object-parameter store); null: "Load"
// continues the saved game.
extern KV::ObjectParams *NewGameHero;

// Shows the cursor outside the game and the intro, or while a window that needs it is shown.
void UpdateCursorVisibility();
// Kind 1..3 load "gui/style/N/0.gstl", any other kind style 0, into the style every window uses;
// the kind is kept as the "GuiSkin" setting.
void SetGuiStyle(KV::Int kind);
// Where split `split` of `count` cascaded shadow maps ends, a fraction of the view range (at most 1).
KV::Flt ShadowSplitFraction(KV::Int split, KV::Int count);
// The sword cursor, no focus outline, the List text style, the menu font, the stored Gui style.
void SetupCursorAndFonts();
// The display's view-reset callback: the options window shows the settings now in force.
void GameOnDisplayReset();

// GamePreInit's part after the name and flags: the display's callbacks and the defaults that the
// settings file may override.
void SetGameCallbacksAndDefaults();
// GameInit's steps: cursor, windows, clouds, physics and its groups, then the intro.
void StartGame();
