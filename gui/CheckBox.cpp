// Check box: state changes, toggles, drawing, save and load.
#include "gui/CheckBox.h"
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "graphics/RenderState.h"
#include "gui/Gui.h"
#include "gui/GuiFile.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Touch.h"
#include "math/Scalar.h"
#include "misc/Clock.h"

namespace KV {

CheckBox::~CheckBox() { CheckBox::del(); }

// Clears everything through del(), including the callback, so setCallback has to come after it.
CheckBox &CheckBox::create(Bool value) {
  del();
  type = GO_CHECKBOX;
  rect = Rectangle(0, -0.04f, 0.04f, 0);
  on = value;
  focusable = false;
  return *this;
}

void CheckBox::del() {
  focusable = on = mixed = false;
  highlight = 0;
  callbackUser = nullptr;
  callback = nullptr;
  GuiObj::del();
}

CheckBox &CheckBox::setState(Bool value, Bool quiet) {
  // A mixed box counts as changed even when the value is equal, because its look changes.
  if (value == on && !mixed) return *this;
  on = value;
  mixed = false;
  if (!quiet && callback) Gui.queueCall(callback, callbackUser);
  return *this;
}

// Flips the underlying value even when the mixed look hides it: a mixed box with on set becomes
// plainly off.
void CheckBox::toggle() {
  on = !on;
  mixed = false;
  if (callback) Gui.queueCall(callback, callbackUser);
}

void CheckBox::update(const GuiContext &c) {
  if (!disabled && !c.disabled) {
    if (Gui.keyboardFocus == this && Keyboard.currentChar == u' ') toggle();
    if (Gui.mouseFocus == this && (Mouse.buttons[0] & BUTTON_PUSHED)) toggle();
    for (Int i = Touches.count - 1; i >= 0; i--)
      if (Touches[i].guiObj == this && (Touches[i].state & BUTTON_PUSHED)) toggle();
  }
  // Stands outside the disabled test, so the highlight keeps following the mouse focus on a
  // disabled box.
  FadeStep(highlight, Gui.mouseFocus == this, 10 * Clock.delta);
}

void CheckBox::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  Rectangle r = rect + c.offset;
  if (!Cuts(r, c.clip)) return;
  SetClipRect(&c.clip);
  // Works on a copy, so the stored position is not altered by the rounding.
  AlignRectToPixels(r);
  if (Image *img = Gui.image(mixed ? GUI_CHECKBOX2 : on ? GUI_CHECKBOX1 : GUI_CHECKBOX0)) img->draw(r);
  if (Gui.keyboardFocus == this) DrawGuiOutline(r);
  else r.draw(ColorLerp(Color(0, 0, 0, 112), Color(255, 255, 255, 255), highlight), false);
}

// Writes a version of 0, then the two flags. The mixed look is not stored.
Bool CheckBox::save(File &f) const {
  if (!GuiObj::save(f)) return false;
  f.putVarUInt(0);
  f.putByte(focusable);
  f.putByte(on);
  return f.flush();
}

// del() comes first, so a failed load leaves no old state or callback, and the callback must be
// set again after a successful one. A version other than 0 is refused before the type is set.
Bool CheckBox::load(File &f) {
  del();
  if (!GuiObj::load(f)) return false;
  UInt version;
  if (!f.getVarUInt(version) || version != 0) return false;
  type = GO_CHECKBOX;
  Byte b[2] = {0, 0};
  f.get(b, 2); // a short record leaves the cleared values
  focusable = b[0] != 0;
  on = b[1] != 0;
  return true;
}

} // namespace KV
