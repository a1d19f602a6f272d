// Scroll bar: lengths and offsets, smooth scrolling, layout, input, drawing, save and load.
#include "gui/SlideBar.h"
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

// Held states by scan code, typed keys by virtual-key code.
enum : Int { SC_UP = 200, SC_LEFT = 203, SC_RIGHT = 205, SC_DOWN = 208 };
enum : Int { VK_PAGE_UP = 0x21, VK_PAGE_DOWN = 0x22, VK_END_KEY = 0x23, VK_HOME_KEY = 0x24 };

SlideBar::~SlideBar() { SlideBar::del(); }

SlideBar &SlideBar::create() {
  del();
  type = GO_SLIDEBAR;
  // Hold mode suits update, which scrolls for as long as a button's on flag is set. The focus
  // stays with the bar itself, which handles the keys.
  for (Button *b : {&handle, &back, &forward}) {
    b->create(Str());
    b->parent = this;
    b->focusable = false;
    b->mode = BUTTON_MODE_HOLD;
    b->image = Gui.images[GUI_BUTTON];
  }
  focusable = true;
  color = Color(255, 255, 255, 255);
  image = Gui.images[GUI_SLIDEBAR];
  scrollable = true;
  // Until setLengths is called the offset ranges from 0 to 10, and a step moves by one page.
  page = 1;
  total = 11;
  stepPage = 1;
  return *this;
}

void SlideBar::del() {
  forward.del();
  back.del();
  handle.del();
  focusable = false;
  color = Color(0, 0, 0, 0);
  immediate = smoothing = vertical = scrollable = false;
  target = offsetValue = page = total = stepPage = stepAbsolute = thickness = 0;
  callbackUser = nullptr;
  callback = nullptr;
  GuiObj::del();
}

// The comparison uses the clamped value, so pushing against an end queues nothing: with page 1 and
// total 11, a request for 12 at offset 10 changes nothing. The layout runs regardless, because
// setLengths can alter the handle's size while the offset stays.
void SlideBar::changeOffset(Flt value) {
  Flt v = Clamp(value, 0.0f, maxOffset());
  if (v != offsetValue) {
    offsetValue = v;
    if (callback) Gui.queueCall(callback, callbackUser);
  }
  layout();
}

// Overwrites hidden, so a bar hidden by its owner reappears here if the content is longer than the
// page. Shrinking the content pulls the offset back: at offset 10 with page 1, a total going from
// 11 to 6 gives 5 and queues the callback.
SlideBar &SlideBar::setLengths(Flt p, Flt t) {
  page = p;
  total = t;
  scrollable = total > page + 0.0002f;
  hidden = !scrollable;
  changeOffset(offsetValue);
  return *this;
}

SlideBar &SlideBar::setOffset(Flt value, Bool quiet) { return setOffset(value, true, quiet); }

// With stopSmooth false a glide in progress keeps its target and resumes from the new offset at
// the next update. Quiet goes around changeOffset, so the value is clamped and laid out without a
// callback.
SlideBar &SlideBar::setOffset(Flt value, Bool stopSmooth, Bool quiet) {
  if (stopSmooth) smoothing = false;
  if (quiet) {
    offsetValue = Clamp(value, 0.0f, maxOffset());
    layout();
  } else {
    changeOffset(value);
  }
  return *this;
}

SlideBar &SlideBar::setFraction(Flt f, Bool quiet) { return setOffset(maxOffset() * Sat(f), true, quiet); }

// Equal lengths leave no range to divide by, and the result is then 0.
Flt SlideBar::fraction() const {
  Flt range = total - page;
  return range ? offsetValue / range : 0;
}

// The two parts add up in update: with stepPage 0.5, stepAbsolute 0.1 and a page of 2, one step
// moves by 1.1. Negative values become 0, so a step cannot run backwards.
SlideBar &SlideBar::setScrollOptions(Flt sp, Flt sa, Bool imm) {
  stepPage = Max(0.0f, sp);
  stepAbsolute = Max(0.0f, sa);
  immediate = imm;
  return *this;
}

// Repeated steps in one direction add up on the target, while a step the other way starts from the
// current position. Gliding from 3 to 4, another +1 aims at 5, but -1 aims at 2.
SlideBar &SlideBar::scroll(Flt delta, Bool imm) {
  if (smoothing && Sign(target - offsetValue) == Sign(delta)) target += delta;
  else target = offsetValue + delta;
  target = Clamp(target, 0.0f, maxOffset());
  smoothing = true;
  if (imm) {
    smoothing = false;
    changeOffset(target);
  }
  return *this;
}

// Moves as little as needed. With page 1, total 11 and offset 3, a span from 3.5 to 5 aims at 4
// and one from 2 to 2.5 aims at 2. A span already in view cancels any glide. The check uses the
// current offset, not the glide's target.
SlideBar &SlideBar::scrollFit(Flt from, Flt to, Bool imm) {
  // The start is limited to the largest offset and the end to the total, so scrollTo(total) aims
  // at the last page: 11 - 1 = 10.
  Flt a = Clamp(from, 0.0f, maxOffset()), b = Clamp(to, 0.0f, Max(0.0f, total));
  if (a < offsetValue) {
    target = a;
    smoothing = true;
  } else if (b > offsetValue + page) {
    target = b - page;
    smoothing = true;
  } else {
    target = offsetValue;
    smoothing = false;
  }
  if (imm) {
    smoothing = false;
    changeOffset(target);
  }
  return *this;
}

// --- layout ---

// The arrow squares' side along the long axis: thickness, at most half the length.
static Flt ArrowSide(const SlideBar &s) {
  Flt length = s.vertical ? s.rect.height() : s.rect.width();
  // The limit keeps the arrows from overlapping on a short bar: thickness 0.05 and length 0.08
  // give sides of 0.04 and a track of 0.
  return Min(s.thickness, length * 0.5f);
}

// The track between the arrows, in screen units.
static Flt Track(const SlideBar &s) { return (s.vertical ? s.rect.height() : s.rect.width()) - 2 * ArrowSide(s); }

// Maps the content onto the track between the arrows. A vertical bar 0.6 high and 0.05 thick has a
// track of 0.5; with total 10, page 2 and offset 4 the scale is 0.05, so the handle is 0.1 high
// and starts 0.2 below the upper arrow.
void SlideBar::layout() {
  const Rectangle &r = rect;
  Flt side = ArrowSide(*this);
  Flt sx = vertical ? thickness : side, sy = vertical ? side : thickness;
  Flt scale = total ? Track(*this) / total : 0;
  if (vertical) {
    Flt top = r.max.y - sy - offsetValue * scale;
    handle.setRect(Rectangle(r.min.x, top - page * scale, r.max.x, top));
  } else {
    Flt left = r.min.x + sx + offsetValue * scale;
    handle.setRect(Rectangle(left, r.min.y, left + page * scale, r.max.y));
  }
  // The same two rectangles serve both directions, since one of sx and sy is the full thickness:
  // back is at the top or left, forward at the bottom or right.
  back.setRect(Rectangle(r.min.x, r.max.y - sy, r.min.x + sx, r.max.y));
  forward.setRect(Rectangle(r.max.x - sx, r.min.y, r.max.x, r.min.y + sy));
  handle.vertical = back.vertical = forward.vertical = vertical;
}

void SlideBar::setDesc(const Str &text) {
  desc = text;
  handle.desc = back.desc = forward.desc = text;
}

void SlideBar::setRect(const Rectangle &r) {
  // Direction and thickness must be known before layout uses them. A square rectangle counts as
  // horizontal.
  GuiObj::setRect(r);
  vertical = r.height() > r.width();
  thickness = vertical ? r.width() : r.height();
  layout();
}

void SlideBar::move(const Vec2 &delta) {
  GuiObj::move(delta);
  handle.move(delta);
  back.move(delta);
  forward.move(delta);
}

// --- input ---

void SlideBar::update(const GuiContext &c) {
  // Trough clicks, the wheel and the page keys are summed into whole steps and applied together
  // after the buttons have been handled.
  Int steps = 0;
  if (!disabled && !c.disabled) {
    Bool click = false;
    Vec2 at(0, 0);
    if (Gui.mouseFocus == this && (Mouse.buttons[0] & BUTTON_PUSHED)) {
      click = true;
      at = Mouse.pos;
    } else {
      for (Int i = 0; i < Touches.count; i++)
        if (Touches[i].guiObj == this && (Touches[i].state & BUTTON_PUSHED)) {
          click = true;
          at = Touches[i].pos;
          break;
        }
    }
    if (click) {
      // The trough on either side of the handle, without the arrows. With y going up, the part
      // before a vertical handle lies above it.
      Rectangle before, after;
      if (vertical) {
        before = Rectangle(rect.min.x, handle.rect.max.y, rect.max.x, back.rect.min.y);
        after = Rectangle(rect.min.x, forward.rect.max.y, rect.max.x, handle.rect.min.y);
      } else {
        before = Rectangle(back.rect.max.x, rect.min.y, handle.rect.min.x, rect.max.y);
        after = Rectangle(handle.rect.max.x, rect.min.y, forward.rect.min.x, rect.max.y);
      }
      if (Cuts(at, (before + c.offset) & c.clip)) steps = -1;
      else if (Cuts(at, (after + c.offset) & c.clip)) steps = 1;
    }
    // A positive wheel value scrolls back, toward offset 0.
    if (Gui.wheelTarget == this) steps -= Mouse.wheel;
    if (Gui.keyboardFocus == this) {
      // The arrow keys work through the arrow buttons, so their scrolling shares the on test and
      // speed used below.
      if (Keyboard.keyState[vertical ? SC_UP : SC_LEFT] & KEY_ON) back.push();
      if (Keyboard.keyState[vertical ? SC_DOWN : SC_RIGHT] & KEY_ON) forward.push();
      switch (Keyboard.currentKey) {
      case VK_PAGE_DOWN: steps++; break;
      case VK_PAGE_UP: steps--; break;
      // Clearing steps keeps a click or wheel turn of the same frame from shifting the target just
      // set. An immediate bar still jumps, through the last branch of this method.
      case VK_HOME_KEY: scrollTo(0, false); steps = 0; break;
      case VK_END_KEY: scrollTo(total, false); steps = 0; break;
      default: break;
      }
    }
  }
  GuiContext parts(c, *this);
  handle.update(parts);
  back.update(parts);
  forward.update(parts);
  if (scrollable && (handle.on || back.on || forward.on)) {
    Flt sum = 0;
    // One unit along the track is total / track content units; a bar without a track
    // ignores the drag.
    Flt track = Track(*this);
    if (handle.on && track > 0) {
      // The inverse of the scale in layout, so the handle keeps up with the pointer: with total 10
      // and a track of 0.5, dragging down by 0.01 adds 0.2 to the offset.
      Flt perUnit = total / track;
      if (Gui.mouseFocus == &handle) sum = vertical ? -Mouse.delta.y * perUnit : Mouse.delta.x * perUnit;
      for (Int i = 0; i < Touches.count; i++)
        if (Touches[i].guiObj == &handle) sum += vertical ? -Touches[i].delta.y * perUnit : Touches[i].delta.x * perUnit;
    }
    if (back.on) sum -= Clock.delta * 2;
    if (forward.on) sum += Clock.delta * 2;
    // Direct control ends a glide, which would otherwise pull the offset back toward its old
    // target.
    smoothing = false;
    changeOffset(offsetValue + sum);
  }
  // Comes after the drag, so the step starts from the offset as just changed.
  if (steps) scroll(Flt(steps) * (stepPage * page + stepAbsolute), immediate);
  if (smoothing) {
    // An exponential approach only gets ever nearer, so within 0.001 the offset is set to the
    // target and the glide ends. Immediate bars take that branch at once.
    if (!immediate && Abs(target - offsetValue) >= 0.001f) {
      Flt v = offsetValue;
      ApproachExp(v, target, 0.0001f, Clock.gameDelta);
      changeOffset(v);
    } else {
      smoothing = false;
      changeOffset(target);
    }
  }
}

// The buttons are asked before the bar. A hit on the bar itself therefore means the trough, which
// is what update's click test relies on.
GuiObj *SlideBar::hitTest(const GuiContext &c, const Vec2 &point) {
  if (hidden || c.hidden || !Cuts(point, (rect + c.offset) & c.clip)) return nullptr;
  GuiContext parts(c, *this);
  if (GuiObj *h = forward.hitTest(parts, point)) return h;
  if (GuiObj *h = back.hitTest(parts, point)) return h;
  if (GuiObj *h = handle.hitTest(parts, point)) return h;
  return this;
}

void SlideBar::hoverTest(const GuiContext &c) {
  if (hidden || c.hidden || !Cuts(Mouse.pos, (rect + c.offset) & c.clip)) return;
  Gui.mouseOver = this;
  // A bar with nothing to scroll leaves the wheel to whichever target was set before it.
  if (scrollable) Gui.wheelTarget = this;
  GuiContext parts(c, *this);
  handle.hoverTest(parts);
  back.hoverTest(parts);
  forward.hoverTest(parts);
}

// --- drawing ---

void SlideBar::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  Rectangle r = rect + c.offset;
  if (!Cuts(r, c.clip)) return;
  SetClipRect(&c.clip);
  if (color.a) {
    if (Image *img = image.resource()) {
      if (vertical) img->drawColor2(color, Color(0, 0, 0, 0), r);
      else img->drawColor(color, Color(0, 0, 0, 0), r);
    } else if (vertical) {
      r.drawColorsV(color, ColorMul(color, 0.9f));
    } else {
      r.drawColorsH(color, ColorMul(color, 0.9f));
    }
  }
  GuiContext parts(c, *this);
  if (smoothing && scrollable && total) {
    // Where the glide ends.
    Button ghost;
    // A faint copy of the handle moved by the remaining distance: 2 content units at total 10 on a
    // track of 0.5 shift it by 0.1, downward on a vertical bar.
    ghost.create(handle);
    ghost.vertical = handle.vertical;
    ghost.color = ColorAlpha(ghost.color, 0.375f);
    Flt shift = (target - offsetValue) / total * Track(*this);
    ghost.move(vertical ? Vec2(0, -shift) : Vec2(shift, 0));
    ghost.draw(parts);
  }
  handle.draw(parts);
  back.draw(parts);
  Flt iconSize = thickness;
  DrawGuiIcon(vertical ? 4 : 3, back.rect.center() + c.offset, iconSize, Color(255, 255, 255, 255));
  forward.draw(parts);
  DrawGuiIcon(vertical ? 5 : 2, forward.rect.center() + c.offset, iconSize, Color(255, 255, 255, 255));
  if (Gui.keyboardFocus == this) DrawGuiOutline(r);
}

// --- save and load ---

Bool SlideBar::save(File &f) const {
  if (!GuiObj::save(f)) return false;
  f.putVarUInt(2);
  // The byte order here and the order of the numbers below are what load indexes by. Target and
  // smoothing are left out, so a bar saved during a glide comes back at rest at its current
  // offset.
  Byte b[8] = {focusable, color.r, color.g, color.b, color.a, immediate, vertical, scrollable};
  f.put(b, 8);
  for (Flt v : {offsetValue, page, total, stepPage, stepAbsolute, thickness}) f.put(v);
  CChar *name = image ? ImageStore.fileName(image.resource()) : nullptr;
  f.putStr(name ? name : u"");
  for (const Button *p : {&handle, &back, &forward})
    if (!p->save(f)) return false;
  return f.flush();
}

Bool SlideBar::load(File &f) {
  // Clears the callback too, and the file holds none, so it has to be set again after loading.
  del();
  if (!GuiObj::load(f)) return false;
  UInt version;
  if (!f.getVarUInt(version) || version > 2) return false;
  type = GO_SLIDEBAR;
  Byte b[8];
  Flt v[6];
  if (!f.get(b, 8) || !f.get(v, 24)) return false;
  focusable = b[0] != 0;
  // Versions before 2 stored the colour with blue first and red third.
  color = version >= 2 ? Color(b[1], b[2], b[3], b[4]) : Color(b[3], b[2], b[1], b[4]);
  immediate = b[5] != 0;
  vertical = b[6] != 0;
  scrollable = b[7] != 0;
  offsetValue = v[0];
  page = v[1];
  total = v[2];
  stepPage = v[3];
  stepAbsolute = v[4];
  thickness = v[5];
  // Version 0 has no image name in the file; reading one would consume the first button's data.
  if (version == 0) {
    image = Gui.images[GUI_SLIDEBAR];
  } else {
    Str name;
    if (!f.getStr(name)) return false;
    if (name.length()) image.set(name.text());
    else image.clear();
  }
  for (Button *p : {&handle, &back, &forward}) {
    if (!p->load(f)) return false;
    p->parent = this;
  }
  handle.vertical = back.vertical = forward.vertical = vertical;
  return true;
}

} // namespace KV
