// Tab strip: tabs, selection, layout, input, drawing, save and load.
#include "gui/Tabs.h"
#include "graphics/RenderState.h"
#include "graphics/TextStyle.h"
#include "gui/Gui.h"
#include "gui/GuiFile.h"
#include "gui/GuiStyle.h"
#include "input/Mouse.h"

namespace KV {

// Keeps a row or stack of toggle buttons in step with one selected index and passes update,
// drawing and pointer tests on to the controls held by the tabs. Presses are noticed in update,
// which compares the state of the buttons with the index and goes through select; select then sets
// the buttons, moves the focus and queues the callback. Adding, removing or changing the layout
// ends in setRect, which runs place with the stored gap and sizing flag and then lays out the
// tabs' controls again. The index is kept at -1 when nothing is selected.
Tabs::Tab::~Tab() { Tab::del(); }

void Tabs::Tab::del() {
  children.del();
  Button::del();
}

Tabs::~Tabs() { Tabs::del(); }

void Tabs::del() {
  while (tabs.count()) tabs.removeAt(tabs.count() - 1, true);
  style = nullptr;
  valid = autoSize = false;
  selected = -1;
  space = 0;
  layout = 0;
  callbackUser = nullptr;
  callback = nullptr;
  GuiObj::del();
}

void Tabs::makeTab(Tab &t, const Str &name) {
  t.create(name);
  t.parent = this;
  t.mode = BUTTON_MODE_TOGGLE;
  t.focusable = false;
}

// A null names array still makes count tabs, with empty texts.
template <typename C> static void CreateTabs(Tabs &s, const C *const *names, Int count) {
  for (Int i = 0; i < count; i++) s.add(names ? Str(names[i]) : Str());
}

Tabs &Tabs::create(CChar8 *const *names, Int count, Bool size) {
  del();
  type = GO_TABS;
  CreateTabs(*this, names, count);
  // Set after the tabs are added, so the layouts run by add used equal widths; the flag takes
  // effect at the next setRect or place.
  autoSize = size;
  return *this;
}

Tabs &Tabs::create(CChar *const *names, Int count, Bool size) {
  del();
  type = GO_TABS;
  CreateTabs(*this, names, count);
  autoSize = size;
  return *this;
}

Tabs::Tab &Tabs::add(const Str &name, Int index) {
  Int n = tabs.count();
  if (index < 0 || index > n) index = n;
  // Inserting at or before the selected tab moves it up by one: with 2 selected, an insert at 1
  // makes it 3. The -1 of no selection is below every index and stays.
  if (selected >= index) selected++;
  Tab &t = tabs.insertAt(index);
  makeTab(t, name);
  // The new tab is not the selected one, so in valid mode it must not start out disabled by
  // itself.
  t.disabled = valid;
  setRect(rect);
  return t;
}

Tabs &Tabs::remove(Int index) {
  // The cast turns a negative index into a huge one, so one comparison rejects both ends.
  if (UInt(index) >= UInt(tabs.count())) return *this;
  // Removing the selected tab clears the selection without queueing the callback; removing an
  // earlier one shifts it, so 3 becomes 2.
  if (selected == index) selected = -1;
  else if (selected > index) selected--;
  tab(index).del();
  tabs.removeAt(index, true);
  setRect(rect);
  return *this;
}

// In valid mode the selected tab is disabled so that a press cannot switch it off. This overwrites
// disabled on all tabs, whatever a caller had set.
void Tabs::applyValid() {
  for (Int i = 0; i < tabs.count(); i++) tab(i).disabled = valid && i == selected;
}

Tabs &Tabs::select(Int index, Bool quiet) {
  // An index out of range means no selection.
  if (UInt(index) >= UInt(tabs.count())) index = -1;
  if (index == selected) return *this;
  // Asked before the selection changes, so that focus held inside the strip can follow to the new
  // tab, or to the strip itself when none is selected.
  Bool focusInside = contains(Gui.keyboardFocus);
  selected = index;
  for (Int i = 0; i < tabs.count(); i++) tab(i).setState(i == index, true);
  applyValid();
  if (focusInside) {
    if (index >= 0) tab(index).setFocus();
    else setFocus();
  }
  if (!quiet && callback) Gui.queueCall(callback, callbackUser);
  return *this;
}

Tabs &Tabs::toggle(Int index, Bool quiet) {
  // Pressing the selected tab again clears the selection, except in valid mode, where select then
  // finds nothing to change.
  if (index == selected && !valid) index = -1;
  return select(index, quiet);
}

Tabs &Tabs::setValid(Bool on) {
  if (on != valid) {
    valid = on;
    applyValid();
  }
  return *this;
}

Tabs &Tabs::setLayout(Int value) {
  if (value > 3) value = 3;
  if (value != layout) {
    layout = value;
    setRect(rect);
  }
  return *this;
}

// --- layout ---

static Flt Badness(Flt a) { return a > 2.8f ? a / 2.8f : 2.8f / a; }

Tabs &Tabs::place(const Rectangle &r, Flt gap, Bool size) {
  rect = r;
  space = gap;
  autoSize = size;
  Int n = tabs.count();
  if (!n) return *this;
  Flt W = r.width(), H = r.height();
  Bool horizontal;
  if (layout == 1) horizontal = true;
  else if (layout == 0) horizontal = H > 0 && W > 0 && Badness(W / (n * H)) < Badness(n * W / H); // a flat strip: vertical
  else horizontal = false;
  if (!horizontal) {
    // Stacked from the top down, y growing upwards: height 1.1, gap 0.1 and three tabs give 0.3
    // each, with tops 1.1, 0.7 and 0.3 above the bottom edge.
    Flt h = (H - (n - 1) * space) / n;
    for (Int i = 0; i < n; i++) {
      Flt top = r.max.y - i * (h + space);
      tab(i).setRect(Rectangle(r.min.x, top - h, r.max.x, top));
    }
    return *this;
  }
  Flt widths = 0;
  Memc<Flt> textWidths;
  if (autoSize) {
    for (Int i = 0; i < n; i++) {
      TextStyle ts = Gui.styles[0];
      // A tab that has no height yet is measured as if 0.06 high.
      ts.size *= tab(i).rect.height() ? tab(i).rect.height() : 0.06f;
      textWidths.add(ts.textWidthStr(tab(i).text));
      widths += textWidths[i];
    }
  }
  if (!autoSize || widths <= 0) { // all texts empty: equal widths
    Flt w = (W - (n - 1) * space) / n;
    for (Int i = 0; i < n; i++) {
      Flt x = r.min.x + i * (w + space);
      tab(i).setRect(Rectangle(x, r.min.y, x + w, r.max.y));
    }
    return *this;
  }
  // Text widths are stretched or shrunk together to fill the strip: widths 0.1, 0.2 and 0.1 in a
  // strip of 1 with gap 0.1 give s = 0.8 / 0.4 = 2, so the tabs are 0.2, 0.4 and 0.2 wide.
  Flt s = (W - (n - 1) * space) / widths, x = r.min.x;
  for (Int i = 0; i < n; i++) {
    Flt w = textWidths[i] * s;
    tab(i).setRect(Rectangle(x, r.min.y, x + w, r.max.y));
    x += w + space;
  }
  return *this;
}

void Tabs::setRect(const Rectangle &r) {
  place(r, space, autoSize);
  for (Int i = tabs.count() - 1; i >= 0; i--) {
    GuiObjChildren &kids = tab(i).children;
    for (Int k = kids.count() - 1; k >= 0; k--) kids[k]->relayout();
  }
}

void Tabs::setDesc(const Str &text) {
  desc = text;
  for (Int i = 0; i < tabs.count(); i++) tab(i).desc = text;
}

void Tabs::move(const Vec2 &delta) {
  GuiObj::move(delta);
  for (Int i = 0; i < tabs.count(); i++) tab(i).move(delta);
}

// --- input and drawing ---

void Tabs::update(const GuiContext &c) {
  GuiContext strip(c, *this);
  for (Int i = tabs.count() - 1; i >= 0; i--) {
    Tab &t = tab(i);
    t.update(strip);
    // A press leaves the button's state at odds with the index. If 0 is selected and tab 2 was
    // just switched on, select(2) switches tab 0 off, so the later steps of this loop find them in
    // agreement.
    if (t.on != (i == selected)) select(t.on ? i : valid ? selected : -1);
  }
  for (Int i = tabs.count() - 1; i >= 0; i--) {
    GuiContext kids = c;
    // Controls of unselected tabs are still updated, but as hidden. They take the caller's context
    // rather than the strip's, so the strip's own hidden flag is added here.
    kids.hidden = c.hidden || strip.hidden || i != selected;
    tab(i).children.update(kids);
  }
}

void Tabs::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  SetClipRect(&c.clip);
  if (style) style->draw(rect + c.offset);
  for (Int i = tabs.count() - 1; i >= 0; i--) tab(i).draw(c);
  if (UInt(selected) < UInt(tabs.count())) tab(selected).children.draw(c);
}

void Tabs::hoverTest(const GuiContext &c) {
  if (hidden || c.hidden || !Cuts(Mouse.pos, c.clip)) return;
  if (Cuts(Mouse.pos, rect + c.offset))
    for (Int i = tabs.count() - 1; i >= 0; i--) tab(i).hoverTest(c);
  // Outside the test of the strip's rect, because a tab's controls may lie anywhere in the
  // parent's space.
  if (UInt(selected) < UInt(tabs.count())) tab(selected).children.hoverTest(c);
}

GuiObj *Tabs::hitTest(const GuiContext &c, const Vec2 &point) {
  if (hidden || c.hidden || !Cuts(point, c.clip)) return nullptr;
  // The controls are drawn after the tabs and so lie on top; they are asked first.
  if (UInt(selected) < UInt(tabs.count()))
    if (GuiObj *h = tab(selected).children.hitTest(c, point)) return h;
  if (Cuts(point, rect + c.offset))
    for (Int i = tabs.count() - 1; i >= 0; i--)
      if (GuiObj *h = tab(i).hitTest(c, point)) return h;
  return nullptr;
}

// --- save and load ---

Bool Tabs::save(File &f) const {
  if (!GuiObj::save(f)) return false;
  f.putVarUInt(0);
  CChar *name = style ? GuiStyleStore.fileName(style) : nullptr;
  f.putStr(name ? name : u"");
  f.putByte(valid);
  f.putByte(autoSize);
  f.putInt(selected);
  f.put(space);
  f.putByte(Byte(layout));
  f.putInt(tabs.count());
  for (Int i = 0; i < tabs.count(); i++)
    if (!tab(i).save(f)) return false;
  return f.flush();
}

// The smallest tab record: the common part of version 0 (19 bytes) and a version 2 button with
// two empty texts (26 bytes).
static const Int MIN_TAB_BYTES = 19 + 26;

Bool Tabs::load(File &f) {
  del();
  if (!GuiObj::load(f)) return false;
  UInt version;
  if (!f.getVarUInt(version) || version != 0) return false;
  type = GO_TABS;
  Str name;
  if (!f.getStr(name)) return false;
  style = name.length() ? GuiStyleStore.getOrExit(name) : nullptr;
  Byte v, a, l;
  Int count;
  if (!GetRaw(f, v) || !GetRaw(f, a) || !GetRaw(f, selected) || !GetRaw(f, space) || !GetRaw(f, l) || !GetRaw(f, count))
    return false;
  valid = v != 0;
  autoSize = a != 0;
  layout = l;
  // Refuses a count the remaining bytes cannot hold before any tab is made: 1000 tabs need at
  // least 45000 bytes. The product is taken as Long so that a huge count cannot overflow.
  if (count < 0 || Long(count) * MIN_TAB_BYTES > f.left()) return false;
  for (Int i = 0; i < count; i++) {
    Tab &t = tabs.add();
    if (!t.load(f)) return false;
    t.parent = this;
  }
  if (selected < -1 || selected >= count) selected = -1; // draw indexes it
  return true;
}

} // namespace KV
