// The main menu: alternating background pictures, the menu window rippling in, and the windows
// it opens (new game, options, credits, controls).
#pragma once
#include "gui/GuiObjSet.h"
#include "gui/WindowEffect.h"
#include "misc/Memb.h"

namespace KV {
struct State;
}

extern KV::State MenuState;

struct MainMenuSetClass : KV::GuiObjSet {
  KV::RippleEffect ripple;
};
extern MainMenuSetClass MainMenuSet;

struct MenuBackgroundsClass {
  KV::Memb<KV::ImageRef> images{4};
  KV::Int current = 0;
  KV::Flt timer = 0; // seconds
};
extern MenuBackgroundsClass MenuBackgrounds;

KV::Bool MenuInit();
void MenuShut();
KV::Bool MenuUpdate();
void MenuDraw();

// The main menu's buttons.
void MenuNew();
void MenuLoad();
void MenuOptions();
void MenuCredits();
void MenuControls();
void MenuExit();

// The background timer and the ripple, by the state's time t and the frame time dt; escape: Escape
// was pushed this frame.
void MenuBackgroundsUpdate(KV::Flt dt);
void MenuRippleUpdate(KV::Flt t, KV::Flt dt, KV::Bool escape);
