// The game menu: the pause window of the game state (save, load, options, controls, exit).
#pragma once
#include "gui/GuiObjSet.h"

extern KV::GuiObjSet GameMenuSet;

void BuildGameMenu(KV::GuiObjSet &set);
void ToggleGameMenu(KV::GuiObjSet &set);
KV::Bool IsGameMenuShown();

void GameMenuSave(KV::Ptr set);
void GameMenuLoad(KV::Ptr set);
void GameMenuOptions(KV::Ptr set);
void GameMenuControls(KV::Ptr set);
void GameMenuExit(KV::Ptr set);
