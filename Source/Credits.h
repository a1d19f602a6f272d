// The credits window: its texts come from "gui/credits.gobj"; it closes on Escape, a right click or
// a double tap, and a click on a text with a web address opens the address.
#pragma once
#include "gui/GuiObjSet.h"

extern KV::GuiObjSet CreditsSet;

namespace CreditsClass {
struct Window : KV::Window {
  void update(const KV::GuiContext &c) override;
};
struct Text : KV::Text {
  void update(const KV::GuiContext &c) override;
};
} // namespace CreditsClass

// Hidden, in the active desktop; a fresh window each time.
void BuildCredits();
// What a click on the text opens: from the first "http" (any case) to the end; empty without one.
KV::Str CreditsAddress(const KV::Str &text);
// Opens an address (ShellOpen); tests put their own here.
extern KV::Bool (*CreditsOpen)(const KV::Str &address);
