// Touch emulated from the mouse: the touch list, its update from the left button, its clear.
#include "input/Touch.h"
#include "input/Mouse.h"
#include "input/Input.h"
#include "misc/Clock.h"

namespace KV {

// Mirrors Mouse.buttons[0] and Mouse.pos into a touch in Touches, recognised by its owner &Mouse.
// The update marks a touch released but leaves it in the list, so readers can see the release
// before ClearTouches() removes it.
Bool TouchEmulation = false;
Memc<Touch> Touches;

Touch::Touch(const Vec2 &at, CPtr by)
    : startTime(Clock.appTime), startPos(at), prevPos(at), pos(at), owner(by), guiObj(InputGui.hitTest ? InputGui.hitTest(at) : nullptr) {}

static Touch &NewMouseTouch(const Vec2 &p) {
  Touch &t = Touches.New();
  t = Touch(p, &Mouse);
  return t;
}

void UpdateTouchEmulation() {
  if (TouchEmulation) {
    Vec2 p = Mouse.pos;
    Byte b = Mouse.buttons[0];
    Touch *mine = nullptr;
    for (Int i = Touches.count - 1; i >= 0; i--)
      if (Touches[i].owner == &Mouse) {
        mine = &Touches[i];
        break;
      }
    if (b & BUTTON_PUSHED) {
      Touch &t = mine ? *mine : NewMouseTouch(p);
      t.pos = p;
      t.state = (b & BUTTON_DOUBLE) ? Byte(BUTTON_ON | BUTTON_PUSHED | BUTTON_DOUBLE) : Byte(BUTTON_ON | BUTTON_PUSHED);
    } else if (b & BUTTON_ON) {
      if (mine) mine->pos = p;
      else NewMouseTouch(p).state = BUTTON_ON | BUTTON_PUSHED;
    }
    // Runs after the press branch, so a click within one frame yields a touch both pushed and
    // released.
    if ((b & BUTTON_RELEASED) || !(b & BUTTON_ON))
      for (Int i = 0; i < Touches.count; i++) {
        Touch &t = Touches[i];
        if (t.owner != &Mouse) continue;
        t.state = Byte((t.state & ~BUTTON_ON) | BUTTON_RELEASED);
        t.pos = p;
      }
  }
  for (Int i = 0; i < Touches.count; i++) {
    Touch &t = Touches[i];
    t.delta = t.pos - t.prevPos;
    t.prevPos = t.pos;
  }
}

void ClearTouches() {
  // Backwards, because removeAt() fills the gap with the last touch, which has already been
  // visited.
  for (Int i = Touches.count - 1; i >= 0; i--) {
    Touch &t = Touches[i];
    if (t.state & BUTTON_RELEASED) Touches.removeAt(i);
    else t.state &= Byte(~(BUTTON_PUSHED | BUTTON_DOUBLE));
  }
}

} // namespace KV
