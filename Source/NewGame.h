// The new-game window: the three heroes stand animated in its viewport; a click chooses one (the
// pentagram turns under it), a double click or "OK" starts the game with it.
#pragma once
#include "gui/GuiObjSet.h"
#include "mesh/AnimatedSkeleton.h"

struct NewGameSetClass : KV::GuiObjSet {
  KV::Int hovered = -1, selected = -1; // -1 none; else 0 rogue, 1 warrior, 2 sorceress
  KV::SkelInstance skels[3];
};
extern NewGameSetClass NewGameSet;

extern const KV::CChar *const HeroNames[3];

void BuildNewGame();
void ClearNewGame();
// Every menu frame, shown or not: the heroes' poses, the hovered hero, the closing keys.
void NewGameUpdate();
void NewGameOk(KV::Ptr set);
void NewGameCancel(KV::Ptr set);
void NewGameViewportDraw(KV::Viewport &viewport);
void NewGameRender();
// The hovered hero's name beside the cursor (the menu's draw).
void DrawHoveredHero();
// 0, 1 or 2 by x in thirds of the viewport's screen rectangle.
KV::Int HeroAt(const KV::Viewport &viewport, KV::Flt x);
