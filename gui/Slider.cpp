// Slider: value changes, input, hover area, drawing, save and load.
#include "gui/Slider.h"
#include "graphics/Display.h"
#include "graphics/RenderState.h"
#include "gui/Gui.h"
#include "gui/GuiFile.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Touch.h"
#include "math/Scalar.h"
#include "misc/Clock.h"

namespace KV {

// Turns wheel, keys, mouse and touch into one value between 0 and 1, which also places the handle
// when drawing and hover testing. Input goes through setValue, which clamps and queues the
// callback on a real change. The axis follows from the rectangle's shape, with 0 at the left or
// bottom and 1 at the right or top. The handle's extent is computed from its image in one helper,
// so the hover area matches what is drawn.
enum : Int { SC_UP = 200, SC_LEFT = 203, SC_RIGHT = 205, SC_DOWN = 208 };

Slider::~Slider() {
  Slider::del();
  // The images are released here because del leaves them in place.
  background.clear();
  handle.clear();
}

Slider &Slider::create() {
  del();
  type = GO_SLIDER;
  focusable = false;
  background = Gui.images[GUI_SLIDER0];
  handle = Gui.images[GUI_SLIDER1];
  // A horizontal default, 0.3 wide and 0.05 high, hanging below y = 0. It also sets the direction,
  // through setRect.
  setRect(Rectangle(0, -0.05f, 0.3f, 0));
  return *this;
}

void Slider::del() {
  focusable = vertical = false;
  value = highlight = 0;
  callbackUser = nullptr;
  callback = nullptr;
  GuiObj::del();
}

// Compares after clamping, so input past either end queues no callback. Quiet suppresses the
// callback but still stores the value.
Slider &Slider::setValue(Flt v, Bool quiet) {
  v = Sat(v);
  if (v != value) {
    value = v;
    if (!quiet && callback) Gui.queueCall(callback, callbackUser);
  }
  return *this;
}

void Slider::setRect(const Rectangle &r) {
  GuiObj::setRect(r);
  vertical = r.height() > r.width();
}

void Slider::update(const GuiContext &c) {
  if (!disabled && !c.disabled) {
    // Ten wheel units cover the range. Unlike in the scroll bar, a positive wheel value raises the
    // number.
    if (Gui.wheelTarget == this && Mouse.wheel) setValue(value + Flt(Mouse.wheel) * 0.1f);
    if (Gui.keyboardFocus == this) {
      // A held key crosses the whole range in 5 units of game time.
      Flt step = 0.2f * Clock.gameDelta;
      if (Keyboard.keyState[vertical ? SC_DOWN : SC_LEFT] & KEY_ON) setValue(value - step);
      if (Keyboard.keyState[vertical ? SC_UP : SC_RIGHT] & KEY_ON) setValue(value + step);
    }
    Bool pressed = false;
    Vec2 at(0, 0);
    // Tests the held state rather than the push, so the value follows the pointer throughout a
    // drag, even outside the rectangle while the focus stays here.
    if (Gui.mouseFocus == this && (Mouse.buttons[0] & BUTTON_ON)) {
      pressed = true;
      at = Mouse.pos;
    } else {
      for (Int i = 0; i < Touches.count; i++)
        if (Touches[i].guiObj == this && (Touches[i].state & BUTTON_ON)) {
          pressed = true;
          at = Touches[i].pos;
          break;
        }
    }
    // A slider of zero length has no place for the pointer.
    Flt length = vertical ? rect.height() : rect.width();
    if (pressed && length > 0) {
      // The value is the pointer's share of the length: 0.075 from the left edge of a slider 0.3
      // wide gives 0.25. Positions beyond the ends give values outside 0 to 1, which setValue
      // clamps.
      Vec2 local = at - (c.offset + rect.min);
      setValue((vertical ? local.y : local.x) / length);
    }
  }
  FadeStep(highlight, Gui.mouseFocus == this, 10 * Clock.delta);
}

// The handle's half size along the axis: its image's aspect times the cross size, halved.
static Flt HandleHalf(const Slider &s, Flt cross) {
  const Image *h = s.handle.resource();
  // Without an image, or with one of zero height, the handle has no extent and the division is
  // avoided.
  if (!h || !h->h) return 0;
  // An image 32 wide and 64 high on a cross size of 0.05 gives a width of 0.025, so half is
  // 0.0125.
  return Flt(h->w) / Flt(h->h) * cross * 0.5f;
}

void Slider::hoverTest(const GuiContext &c) {
  if (hidden || c.hidden) return;
  // The handle is centred on the value, so at 0 or 1 half of it sticks out past the rectangle; the
  // area grows to take in that half.
  Rectangle area = rect;
  if (handle) {
    if (vertical) {
      Flt y = rect.min.y + rect.height() * value, half = HandleHalf(*this, rect.width());
      area.includeY(y - half, y + half);
    } else {
      Flt x = rect.min.x + rect.width() * value, half = HandleHalf(*this, rect.height());
      area.includeX(x - half, x + half);
    }
  }
  if (Cuts(Mouse.pos, (area + c.offset) & c.clip)) {
    Gui.wheelTarget = this;
    Gui.mouseOver = this;
  }
}

void Slider::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  Rectangle r = rect + c.offset;
  if (!Cuts(r, c.clip)) return;
  SetClipRect(&c.clip);
  Vec2 m = r.center();
  Flt w = r.width(), h = r.height();
  const Color white(255, 255, 255, 255), none(0, 0, 0, 0);
  if (vertical) {
    if (Image *b = background.resource()) {
      // The track is a strip a fifth as wide as the slider, centred across it, while the handle
      // fills the full cross size.
      Rectangle q(m.x - 0.1f * w, m.y - h / 2, m.x + 0.1f * w, m.y + h / 2);
      AlignRectToPixels(q);
      b->drawColor2(white, none, q);
    }
    if (Image *p = handle.resource()) {
      // The same centre and half size as in hoverTest; the two have to change together.
      Flt y = r.min.y + h * value, half = HandleHalf(*this, w);
      Rectangle q(r.min.x, y - half, r.max.x, y + half);
      AlignRectToPixels(q);
      p->drawColor2(white, none, q);
    }
  } else {
    if (Image *b = background.resource()) {
      Rectangle q(m.x - w / 2, m.y - 0.1f * h, m.x + w / 2, m.y + 0.1f * h);
      AlignRectToPixels(q);
      b->draw(q);
    }
    if (Image *p = handle.resource()) {
      Flt x = r.min.x + w * value, half = HandleHalf(*this, h);
      Rectangle q(x - half, r.min.y, x + half, r.max.y);
      AlignRectToPixels(q);
      p->draw(q);
    }
  }
}

// --- save and load ---

Bool Slider::save(File &f) const {
  if (!GuiObj::save(f)) return false;
  f.putVarUInt(1);
  f.putByte(focusable);
  f.put(value);
  f.put(highlight);
  // Images are stored by name, and an empty name makes load fall back to the Gui's default image.
  CChar *b = background ? ImageStore.fileName(background.resource()) : nullptr;
  f.putStr(b ? b : u"");
  CChar *h = handle ? ImageStore.fileName(handle.resource()) : nullptr;
  f.putStr(h ? h : u"");
  return f.flush();
}

Bool Slider::load(File &f) {
  del();
  if (!GuiObj::load(f)) return false;
  UInt version;
  if (!f.getVarUInt(version) || version > 1) return false;
  type = GO_SLIDER;
  Byte focus;
  if (!GetRaw(f, focus)) return false;
  focusable = focus != 0;
  if (version == 0) {
    // Version 0 has an extra number before the value and a single 8-bit name, which is the
    // handle's; the background is then the default.
    Int skipped;
    AnsiStr name;
    if (!GetRaw(f, skipped) || !GetRaw(f, value) || !GetRaw(f, highlight) || !f.getStrRaw(name)) return false;
    background = Gui.images[GUI_SLIDER0];
    if (name.length()) handle.set(name.text());
    else handle.clear();
    if (!handle) handle = Gui.images[GUI_SLIDER1];
  } else {
    Str b, h;
    if (!GetRaw(f, value) || !GetRaw(f, highlight) || !f.getStr(b) || !f.getStr(h)) return false;
    background.clear();
    handle.clear();
    if (b.length()) background.load(b);
    if (h.length()) handle.load(h);
    if (!background) background = Gui.images[GUI_SLIDER0];
    if (!handle) handle = Gui.images[GUI_SLIDER1];
  }
  // The direction is not in the file and is worked out again from the loaded rectangle.
  vertical = rect.height() > rect.width();
  return true;
}

} // namespace KV
