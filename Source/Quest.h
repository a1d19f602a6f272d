// The quest message window (one message and OK) and the controls window (the key bindings).
#pragma once
#include "gui/GuiObjSet.h"

extern KV::GuiObjSet QuestSet, ControlsSet;

namespace ControlsClass {
struct Window : KV::Window {
  void update(const KV::GuiContext &c) override;
};
} // namespace ControlsClass

// Loads the window afresh (replacing a message shown before) with the text, and shows it.
void ShowQuestMessage(const KV::Str &text);
KV::Bool IsQuestShown();

// Built once by the game's start, hidden.
void BuildControls();
void ToggleControls();
KV::Bool IsControlsShown();
