// The credits window (Source/Credits.h).
#include "Source/Credits.h"

#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Touch.h"
#include "misc/System.h"
#include "misc/Text.h"

using namespace KV;

// Loads the credits from their resource with two derived classes swapped in, so that the window
// and its texts answer input in their own updates. The window fades itself out, while a text
// passes the address found in it to the function behind CreditsOpen. BuildCredits must replace the
// classes before it loads, as the load creates the objects.
GuiObjSet CreditsSet;

static Bool OpenAddress(const Str &address) { return ShellOpen(address); }
Bool (*CreditsOpen)(const Str &address) = OpenAddress;

static constexpr Int KEY_ESCAPE = 1;

void CreditsClass::Window::update(const GuiContext &c) {
  KV::Window::update(c);
  if (Gui.activeWindow != this) return;
  if ((Keyboard.keyState[KEY_ESCAPE] & KEY_PUSHED) || (Mouse.buttons[1] & BUTTON_PUSHED)) {
    // Both devices are emptied so that the push which closes the credits does not also act on
    // something that reads it later.
    Keyboard.consumeAll();
    Mouse.consumeAll();
    fadeOut();
  }
  for (Int i = 0; i < Touches.count; i++)
    if (Touches[i].guiObj && contains(Touches[i].guiObj) && (Touches[i].state & BUTTON_DOUBLE)) fadeOut();
}

Str CreditsAddress(const Str &text) {
  const CChar *t = text.text();
  const Int n = text.length();
  // The bound keeps t[i + 3] inside the text. In "See Http" (n = 8) the match is at i = 4, the
  // last start allowed.
  for (Int i = 0; i + 4 <= n; i++) {
    auto lower = [](Char c) { return Char(c >= u'A' && c <= u'Z' ? c + 32 : c); };
    if (lower(t[i]) == u'h' && lower(t[i + 1]) == u't' && lower(t[i + 2]) == u't' && lower(t[i + 3]) == u'p') {
      Str out;
      out.append(t + i, n - i);
      return out;
    }
  }
  return Str();
}

void CreditsClass::Text::update(const GuiContext &c) {
  KV::Text::update(c);
  if (Gui.mouseFocus != this || !(Mouse.buttons[0] & BUTTON_PUSHED)) return;
  const Str address = CreditsAddress(text);
  if (address.length()) CreditsOpen(address);
}

void BuildCredits() {
  CreditsSet.windows.replaceClass<CreditsClass::Window>();
  CreditsSet.texts.replaceClass<CreditsClass::Text>();
  CreditsSet.load(u"gui/credits.gobj");
  CreditsSet.hide();
  if (Gui.activeDesktop) CreditsSet.addTo(*Gui.activeDesktop);
}
