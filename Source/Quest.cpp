// The quest message and controls windows (Source/Quest.h).
#include "Source/Quest.h"

#include "Source/StartUp.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Touch.h"

using namespace KV;

// Two GUI object sets, each added to the active desktop if there is one. The quest message is
// loaded again on every call and hidden by its OK button; the controls window is built once,
// hidden, and then faded. Showing, confirming and toggling end with UpdateCursorVisibility, whose
// rule asks IsQuestShown and IsControlsShown, so the window's state must change before that call.
GuiObjSet QuestSet, ControlsSet;

static constexpr Int KEY_ESCAPE = 1;

// --- the quest message ---
static void QuestOk(Ptr) {
  QuestSet.hide();
  UpdateCursorVisibility();
}

void ShowQuestMessage(const Str &text) {
  QuestSet.load(u"gui/quest.gobj");
  if (Gui.activeDesktop) QuestSet.addTo(*Gui.activeDesktop);
  static_cast<Button *>(QuestSet.get(u"OK", GO_BUTTON))->setCallback(QuestOk, nullptr);
  static_cast<Text *>(QuestSet.get(u"Text", GO_TEXT))->setText(text);
  UpdateCursorVisibility();
}

// Shown while its Window exists and is not hidden.
Bool IsQuestShown() {
  const Window *w = static_cast<const Window *>(QuestSet.find(Str(), GO_WINDOW));
  return w && !w->hidden;
}

// --- the controls ---
void BuildControls() {
  // Must precede the load, so that the window made from the file has the update override below.
  ControlsSet.windows.replaceClass<ControlsClass::Window>();
  ControlsSet.load(u"gui/controls.gobj");
  ControlsSet.hide();
  if (Gui.activeDesktop) ControlsSet.addTo(*Gui.activeDesktop);
}

static Window *ControlsWindow() { return static_cast<Window *>(ControlsSet.find(Str(), GO_WINDOW)); }

void ToggleControls() {
  if (Window *w = ControlsWindow()) w->fadeToggle();
  UpdateCursorVisibility();
}

Bool IsControlsShown() {
  const Window *w = ControlsWindow();
  // A fading window counts as not shown, so the cursor update right after fadeOut already leaves
  // it out.
  return w && !w->isHiddenOrFading();
}

void ControlsClass::Window::update(const GuiContext &c) {
  KV::Window::update(c);
  if (Gui.activeWindow != this) return;
  if ((Keyboard.keyState[KEY_ESCAPE] & KEY_PUSHED) || (Mouse.buttons[1] & BUTTON_PUSHED)) {
    // Consumed so that code reading input later in the frame does not act on the same press.
    Keyboard.consumeAll();
    Mouse.consumeAll();
    fadeOut();
    UpdateCursorVisibility();
  }
  // A double tap closes it without the cursor update.
  for (Int i = 0; i < Touches.count; i++)
    if (Touches[i].guiObj && contains(Touches[i].guiObj) && (Touches[i].state & BUTTON_DOUBLE)) fadeOut();
}
