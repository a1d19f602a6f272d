// Mouse: buttons from the window and the per-loop clear.
#include "platform/Mouse.h"
#include "misc/Clock.h"

namespace KV {

MouseClass Mouse;

void MouseClass::push(Int button) {
  if (UInt(button) > 7) return;
  lastButton = button;
  buttons[button] |= BUTTON_ON | BUTTON_PUSHED;
  if (button == clickButton && Clock.appTime - lastClickTime <= 0.25f) {
    buttons[button] |= BUTTON_DOUBLE;
    clickButton = -1; // a third press starts a new pair
  } else {
    clickButton = button;
    lastClickTime = Clock.appTime;
  }
}

void MouseClass::releaseButton(Int button) {
  if (UInt(button) > 7) return;
  if (buttons[button] & BUTTON_ON) buttons[button] = Byte((buttons[button] & ~BUTTON_ON) | BUTTON_RELEASED);
}

// No cursor image and no clip rectangle exist yet: the system's arrow stays.
void MouseClass::applyCursor() {}
void MouseClass::applyClip() {}
void MouseClass::drawCursor() {}

void MouseClass::clear() {
  for (Byte &b : buttons) b &= BUTTON_ON;
}

} // namespace KV
