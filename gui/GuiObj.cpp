// Control base: type names, context, tree operations, focus and activation, tests, the common
// save and load, child lists.
#include "gui/GuiObj.h"
#include "gui/Button.h"
#include "gui/CheckBox.h"
#include "gui/ComboBox.h"
#include "gui/Progress.h"
#include "gui/SlideBar.h"
#include "gui/Slider.h"
#include "gui/Text.h"
#include "gui/Desktop.h"
#include "gui/Gui.h"
#include "gui/Menu.h"
#include "gui/Region.h"
#include "gui/Tabs.h"
#include "gui/TextLine.h"
#include "gui/Window.h"
#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "input/Mouse.h"
#include "input/Touch.h"
#include "gui/GuiFile.h"

#include <typeinfo>

namespace KV {

// --- types ---

CChar *GuiObjTypeName(UInt type) {
  // The table is indexed by type - 1 because GO_NONE has no name, so its order must follow
  // GuiObjType exactly: GO_CMENU is 4 and reads names[3], "Context Menu". A type code added to the
  // enum needs its name at the matching place here.
  static CChar *const names[] = {u"Button", u"CheckBox", u"ComboBox", u"Context Menu", u"Custom", u"Desktop",
                                 u"Image", u"List", u"Menu", u"ProgressBar", u"Region", u"SlideBar", u"Slider",
                                 u"Tabs", u"Text", u"TextBox", u"TextLine", u"Viewport", u"Window"};
  return type >= 1 && type < GO_NUM ? names[type - 1] : nullptr;
}

static Int ZClass(const GuiObj &o) { return o.type == GO_CMENU ? 2 : o.type == GO_WINDOW ? 1 : 0; }

// A negative result puts a behind b. Levels are compared only between two windows, so a window at
// any level stays in front of a plain control and behind a context menu. A result of 0 leaves the
// pair free to be reordered by moveToFront and moveToBack.
Int ZOrderCompare(const GuiObj &a, const GuiObj &b) {
  Int ca = ZClass(a), cb = ZClass(b);
  if (ca != cb) return ca < cb ? -1 : 1;
  if (ca == 1) {
    Int la = static_cast<const Window &>(a).level, lb = static_cast<const Window &>(b).level;
    return la < lb ? -1 : la > lb ? 1 : 0;
  }
  return 0;
}

// --- context ---

GuiContext::GuiContext(const GuiContext &parent, const GuiObj &obj) : GuiContext(parent) {
  hidden |= obj.hidden;
  disabled |= obj.disabled;
}

// --- the control ---

GuiObj::~GuiObj() { GuiObj::del(); }

void GuiObj::del() {
  // This must run while type, parent and the list entry are intact: deactivate walks up through
  // them to find the focus slots and the pointers that lead to this object. The fields are reset
  // only afterwards.
  deactivate();
  // A second deactivate at once would find nothing left to clear.
  if (parent) parent->removeChild(*this, true);
  rect = Rectangle(0, 0, 0, 0);
  user = nullptr;
  hidden = disabled = false;
  type = GO_NONE;
  desc.del();
  parent = nullptr;
}

void GuiObj::hide() {
  if (hidden) return;
  // The flag is set before deactivate because deactivate hides the open context menus inside this
  // object, which may be this object itself. The nested hide then returns at the test above
  // instead of recursing.
  hidden = true;
  deactivate();
}

void GuiObj::show() { hidden = false; }

GuiObj &GuiObj::setHidden(Bool on) {
  if (on) hide();
  else show();
  return *this;
}

void GuiObj::setRect(const Rectangle &r) {
  rect = r;
  if (GuiObjChildren *list = childList())
    for (Int i = list->count() - 1; i >= 0; i--) (*list)[i]->relayout();
}

// Children hold coordinates relative to their parent, so a shift without a change of size needs no
// relayout, unlike setRect.
void GuiObj::move(const Vec2 &delta) {
  rect.min += delta;
  rect.max += delta;
}

// The top-left corner stays fixed and y points up, so a positive delta.y lowers min.y. Shrinking
// stops at zero size: with y from -10 to 0 and delta.y = -30, min.y would become 20 and is held at
// 0.
void GuiObj::resizeBy(const Vec2 &delta) {
  Rectangle r = rect;
  r.max.x = Max(r.min.x, r.max.x + delta.x);
  r.min.y = Min(r.max.y, r.min.y - delta.y);
  setRect(r);
}

void GuiObj::setPos(const Vec2 &pos) { move(Vec2(pos.x - rect.min.x, pos.y - rect.max.y)); }

void GuiObj::setSize(const Vec2 &size) {
  setRect(Rectangle(rect.min.x, rect.max.y - Max(0.0f, size.y), rect.min.x + Max(0.0f, size.x), rect.max.y));
}

// Only the part of the control inside the clip rectangle can be hit. The disabled flag is not
// looked at, so a disabled control still stops the point from reaching what lies behind it.
GuiObj *GuiObj::hitTest(const GuiContext &c, const Vec2 &point) {
  if (hidden || c.hidden) return nullptr;
  return Cuts(point, (rect + c.offset) & c.clip) ? this : nullptr;
}

void GuiObj::hoverTest(const GuiContext &c) {
  if (hitTest(c, Mouse.pos)) Gui.mouseOver = this;
}

GuiObj **GuiObj::focusSlot() {
  GuiObjChildren *list = childList();
  return list ? &list->focus : nullptr;
}

GuiObj *GuiObj::upward() const {
  if (type == GO_CMENU && owner()) return owner();
  return parent;
}

Bool GuiObj::hiddenUpward() const {
  for (const GuiObj *o = this; o; o = o->parent)
    if (o->hidden) return true;
  return false;
}

// An object contains itself, and null is contained by nothing. The walk goes through upward, so a
// context menu counts as inside the control that owns it.
Bool GuiObj::contains(const GuiObj *other) const {
  for (const GuiObj *o = other; o; o = o->upward())
    if (o == this) return true;
  return false;
}

static Bool IsContainer(const GuiObj *o) {
  return o->isTab() || o->type == GO_CMENU || o->type == GO_DESKTOP || o->type == GO_REGION || o->type == GO_WINDOW;
}

GuiObj *GuiObj::container() const {
  for (GuiObj *o = parent; o; o = o->parent)
    if (IsContainer(o)) return o;
  return nullptr;
}

GuiObj *GuiObj::findType(UInt t) {
  for (GuiObj *o = this; o; o = o->upward())
    if (o->type == t) return o;
  return nullptr;
}

// Unlike container, this starts at the object itself and passes over tabs and context menus.
GuiObj *GuiObj::findContainer() {
  for (GuiObj *o = this; o; o = o->upward())
    if (o->type == GO_DESKTOP || o->type == GO_REGION || o->type == GO_WINDOW) return o;
  return nullptr;
}

GuiObj *GuiObj::findNonMenu() {
  for (GuiObj *o = this; o; o = o->upward())
    if (o->type != GO_CMENU && o->type != GO_MENU) return o;
  return nullptr;
}

Int GuiObj::childCount() {
  GuiObjChildren *list = childList();
  return list ? list->count() : 0;
}

GuiObj *GuiObj::child(Int i) {
  GuiObjChildren *list = childList();
  // The unsigned compare also rejects negative indices, since -1 turns into a huge value.
  return list && UInt(i) < UInt(list->count()) ? (*list)[i] : nullptr;
}

Bool GuiObj::add(GuiObj &child) {
  // A child that contains this object would close a loop in the tree, and the upward walks would
  // never end. Since contains follows owners, a context menu can't take in its own owner either.
  if (child.type == GO_NONE || &child == this || child.contains(this)) return false;
  GuiObjChildren *list = childList();
  if (!list) return false;
  if (type == GO_REGION) static_cast<Region *>(this)->raiseTotals(child);
  list->add(child, *this);
  return true;
}

void GuiObj::removeChild(GuiObj &child, Bool deactivated) {
  if (GuiObjChildren *list = childList()) list->remove(child, deactivated);
}

void GuiObj::copyBase(GuiObj &target) const {
  target.rect = rect;
  target.user = user;
  target.desc = desc;
  target.hidden = hidden;
  target.disabled = disabled;
}

Bool GuiObj::canFocus() const {
  switch (type) {
  case GO_BUTTON: case GO_CHECKBOX: case GO_COMBOBOX: case GO_CUSTOM: case GO_SLIDEBAR: case GO_SLIDER:
    return focusableByte() && !hidden && !disabled;
  case GO_CMENU: case GO_MENU: case GO_REGION: case GO_TABS: case GO_TEXTBOX: case GO_TEXTLINE: case GO_VIEWPORT:
  case GO_WINDOW:
    return !hidden && !disabled;
  case GO_LIST: return true;
  default: return false;
  }
}

// Narrower than canFocus: a text line may hold the focus without its focusable byte but is then
// passed over by Tab, and buttons take part only while the focus outline is visible.
Bool CanTabFocus(const GuiObj *obj) {
  if (!obj || !obj->canFocus()) return false;
  switch (obj->type) {
  case GO_BUTTON: return Gui.focusColor.a != 0;
  case GO_TEXTLINE: return obj->focusableByte();
  case GO_TABS: case GO_VIEWPORT: case GO_WINDOW: return false;
  default: return true;
  }
}

// The next object down the focus chain, by the object's type.
static GuiObj *FocusChild(GuiObj *p) {
  if (GuiObj **slot = p->focusSlot()) return *slot;
  if (p->type == GO_TABS) {
    Tabs &t = *static_cast<Tabs *>(p);
    return UInt(t.selected) < UInt(t.tabCount()) ? &t.tab(t.selected) : nullptr;
  }
  if (p->type == GO_MENU) {
    Menu &m = *static_cast<Menu *>(p);
    return UInt(m.lit) < UInt(m.entries.count) ? &m.entries[m.lit].menu : nullptr;
  }
  return nullptr;
}

// Works in two passes. The climb writes each level into the focus slot of its container; the
// descent then follows the slots from the active desktop, and the last object reached gets the
// keyboard. For a text line in a region in a window, the region's slot gets the line, the window's
// the region and the desktop's the window.
void GuiObj::setFocus() {
  if (type == GO_DESKTOP) static_cast<Desktop *>(this)->children.focus = nullptr;
  for (GuiObj *o = this;;) {
    // A hidden level ends the climb with the keyboard unchanged, but the slots below it are
    // already written. A control activated inside a hidden window therefore gets the keyboard once
    // that window is itself activated.
    if (o->hidden) return;
    GuiObj *c = o->container();
    if (!c) break;
    // A tab that can't take the focus itself passes its own focus child on, so the container above
    // the tab points straight at that child. Any other unfocusable object clears the slot, and the
    // descent stops at the container.
    GuiObj *candidate = o->canFocus() ? o : o->isTab() ? FocusChild(o) : nullptr;
    if (GuiObj **slot = c->focusSlot()) *slot = candidate;
    o = c;
  }
  for (GuiObj *p = Gui.activeDesktop; p; p = FocusChild(p)) Gui.keyboardFocus = p;
}

void GuiObj::raiseWindows() {
  for (GuiObj *o = this; o; o = o->parent)
    if (o->type == GO_WINDOW) o->moveToFront();
}

void GuiObj::moveToFront() {
  if (parent)
    if (GuiObjChildren *list = parent->childList()) list->moveToFront(*this);
}

void GuiObj::moveToBack() {
  if (parent)
    if (GuiObjChildren *list = parent->childList()) list->moveToBack(*this);
}

Bool GuiObj::moveForward() {
  if (parent)
    if (GuiObjChildren *list = parent->childList()) return list->moveForward(*this);
  return false;
}

Int GuiObj::orderDistance(const GuiObj &other) const {
  if (!parent || parent != other.parent) return 0;
  GuiObjChildren *list = parent->childList();
  return list ? list->orderDistance(*this, other) : 0;
}

// Walks from a pointer's object up (context menus to their owners) looking for g.
static Bool Within(const GuiObj &g, const GuiObj *p) { return p && g.contains(p); }

static GuiObj *NearestUp(GuiObj *from, UInt t) {
  for (GuiObj *o = from; o; o = o->upward())
    if (o->type == t) return o;
  return nullptr;
}

void GuiObj::activate() {
  // Close the context menus that are not on this object's chain.
  for (GuiObj *m = reinterpret_cast<GuiObj *>(Gui.openContextMenu); IsType(m, GO_CMENU);) {
    // The containment test follows owners, so the menu this object sits in, or was opened from,
    // stays open; the menus opened further out than that one are not visited.
    if (m->contains(this)) break;
    m->hide();
    m = m->parent;
  }
  // The desktop has to be active, and this object shown, before setFocus: its descent starts at
  // Gui.activeDesktop, and it gives up at once on a hidden object.
  if (type == GO_DESKTOP) Gui.activeDesktop = static_cast<Desktop *>(this);
  show();
  setFocus();
  raiseWindows();
  if (hiddenUpward()) return;
  GuiObj *menu = nullptr;
  for (GuiObj *o = this; o; o = o->parent)
    if (o->type == GO_CMENU) {
      menu = o;
      break;
    }
  Gui.openContextMenu = reinterpret_cast<CMenu *>(menu);
  // This search goes through owners while the menu search above uses parents only, so activating a
  // context menu keeps its owner's window as the active one.
  Gui.activeWindow = static_cast<Window *>(NearestUp(this, GO_WINDOW));
  Gui.menuBarWindow = nullptr;
  // Takes the nearest enclosing window that has a menu as a direct child. A window without one is
  // passed over, so a dialog nested in a window with a menu bar still finds that bar.
  for (GuiObj *o = this; o && !Gui.menuBarWindow; o = o->parent)
    if (o->type == GO_WINDOW) {
      GuiObjChildren &kids = static_cast<Window *>(o)->children;
      for (Int i = 0; i < kids.count(); i++)
        if (kids[i]->type == GO_MENU) {
          Gui.menuBarWindow = static_cast<Window *>(o);
          break;
        }
    }
}

void GuiObj::deactivate() {
  for (GuiObj *m = reinterpret_cast<GuiObj *>(Gui.openContextMenu); IsType(m, GO_CMENU);) {
    if (!contains(m)) break;
    m->hide();
    m = m->parent;
  }
  // Every focus slot up the containers: setFocus may have put this object into the slot of a
  // container above its own (a tab's focus child goes into the window over the tab).
  for (GuiObj *c = container(); c; c = c->container())
    if (GuiObj **slot = c->focusSlot())
      if (*slot == this) *slot = nullptr;
  if (Gui.activeDesktop == this) Gui.activeDesktop = nullptr;
  // For this and the pointers below, Within also matches objects nested in this one, so hiding a
  // window releases whatever its descendants held. Searches for a replacement start at parent,
  // which keeps the result outside the object going away.
  if (Within(*this, reinterpret_cast<GuiObj *>(Gui.openContextMenu)))
    Gui.openContextMenu = reinterpret_cast<CMenu *>(NearestUp(parent, GO_CMENU));
  if (Within(*this, Gui.activeWindow)) Gui.activeWindow = static_cast<Window *>(NearestUp(parent, GO_WINDOW));
  if (Within(*this, Gui.windowUnderMouse))
    Gui.windowUnderMouse = static_cast<Window *>(NearestUp(parent, GO_WINDOW));
  if (Within(*this, Gui.menuBarWindow)) Gui.menuBarWindow = nullptr;
  if (Within(*this, Gui.keyboardFocus)) Gui.keyboardFocus = parent;
  if (Within(*this, Gui.mouseFocus)) Gui.mouseFocus = nullptr;
  if (Within(*this, Gui.mouseOver)) Gui.mouseOver = parent;
  if (Within(*this, Gui.wheelTarget)) Gui.wheelTarget = nullptr;
  // The tooltip is drawn after the update: a control deleted between the two must not be.
  if (Within(*this, Gui.tooltipObject)) Gui.tooltipObject = nullptr;
  for (Int i = 0; i < Touches.count; i++)
    if (Touches[i].guiObj == this) Touches[i].guiObj = nullptr;
}

// A control's own parts (a slide bar's buttons, a combo box's face, a region's bars and corner, a
// window's title buttons, a list's headers) are placed in the frame of the control's own rect, not
// inside it: the control's offset is already in theirs. A context menu holds its list in its inner
// rect, which it offsets as a container does.
static Bool IsPartOf(const GuiObj &part, const GuiObj &owner) {
  // An object without a child list, or whose list lacks the given object, holds it as a part of
  // its own.
  if (owner.type == GO_CMENU) return false;
  const GuiObjChildren *list = const_cast<GuiObj &>(owner).childList();
  return !list || list->indexOf(&part) < 0;
}

// Yields the top-left corner by adding the origin of each ancestor that shifts its content. A
// button at x 0.1, top -0.1 in a window whose clientRect has min.x 0.5 and max.y 0.3 comes out at
// (0.6, 0.2).
Vec2 GuiObj::screenPos() const {
  Vec2 p(rect.min.x, rect.max.y);
  for (const GuiObj *below = this, *a = parent; a; below = a, a = a->parent) {
    if (a->type == GO_DESKTOP || a->type == GO_TABS) continue;
    if (a->type == GO_BUTTON && a->parent && a->parent->type == GO_TABS) continue;
    if (IsPartOf(*below, *a)) continue;
    if (a->type == GO_WINDOW) {
      const Rectangle &cr = static_cast<const Window *>(a)->clientRect;
      p += Vec2(cr.min.x, cr.max.y);
    } else if (a->type == GO_REGION) {
      // Regions scroll their content.
      const Region &r = *static_cast<const Region *>(a);
      // Scrolling right moves the content left, and scrolling down moves it up, which is positive
      // y; hence the opposite signs.
      p += Vec2(r.clientRect.min.x - r.horizontal.offsetValue, r.clientRect.max.y + r.vertical.offsetValue);
    } else {
      p += Vec2(a->rect.min.x, a->rect.max.y);
    }
  }
  return p;
}

Vec2 GuiObj::clientSize() const {
  if (type == GO_WINDOW) {
    const Rectangle &cr = static_cast<const Window *>(this)->clientRect;
    return Vec2(cr.width(), cr.height());
  }
  return Vec2(rect.width(), rect.height());
}

// The bottom is measured downward from the parent's top edge: a rect.min.y of -0.4 gives 0.4. When
// the result is false, both outputs are left untouched.
Bool GuiObj::extent(Flt &right, Flt &bottom) const {
  if (type == GO_CMENU || type == GO_DESKTOP || type == GO_TEXTBOX) return false;
  right = rect.max.x;
  bottom = -rect.min.y;
  return true;
}

// The common record before every control's own fields.
Bool GuiObj::save(File &f) const {
  // The number is the record's version, and load branches on it: versions 1 and 2 store desc in
  // different string formats, and version 0 has none. A change to the fields or their order needs
  // a new version and a branch in load.
  f.putVarUInt(2);
  f.putByte(hidden);
  f.putByte(disabled);
  f.put(&rect, 16);
  f.putStr(desc);
  return f.flush();
}

Bool GuiObj::load(File &f) {
  UInt version;
  if (!f.getVarUInt(version) || version > 2) return false;
  Byte h = 0, d = 0;
  if (!GetRaw(f, h) || !GetRaw(f, d) || !f.get(&rect, 16)) return false;
  // The flags are taken over only after the whole fixed part has been read, so a short read leaves
  // them as they were.
  hidden = h != 0;
  disabled = d != 0;
  if (version == 1) return f.getStrRaw(desc);
  if (version == 2) return f.getStr(desc);
  return true;
}

// --- child lists ---

Int GuiObjChildren::indexOf(const GuiObj *child) const {
  for (Int i = children.count - 1; i >= 0; i--)
    if (children[i] == child) return i;
  return -1;
}

void GuiObjChildren::add(GuiObj &child, GuiObj &container) {
  // Detaching comes before the count is read because the child may already be in this very list,
  // and its removal shifts the positions the search works on.
  if (child.parent) child.parent->removeChild(child);
  Int lo = 0, hi = children.count; // the first entry that orders strictly after child
  // Most children join behind all the others: the last one decides that without the search.
  if (hi && ZOrderCompare(*children[hi - 1], child) <= 0) lo = hi;
  // With window levels 0, 1, 1, 3 and a new window of level 1, mid 2 moves lo to 3, then mid 3
  // moves hi to 3: the child goes in front of its equals and behind level 3. The search relies on
  // the list being sorted by ZOrderCompare.
  while (lo < hi) {
    Int mid = (lo + hi) / 2;
    if (ZOrderCompare(*children[mid], child) > 0) hi = mid;
    else lo = mid + 1;
  }
  children.insertAt(lo) = &child;
  child.parent = &container;
  child.relayout();
  if (!focus && child.canFocus()) focus = &child;
  changed = true;
}

void GuiObjChildren::remove(GuiObj &child, Bool deactivated) {
  Int i = indexOf(&child);
  if (i < 0) return;
  children.removeAt(i, true);
  // Runs before the parent link is cleared, since deactivate hands the keyboard and hover pointers
  // to the parent.
  if (!deactivated) child.deactivate();
  if (focus == &child) focus = nullptr;
  child.parent = nullptr;
  changed = true;
}

void GuiObjChildren::del() {
  // A child's del takes it out of this list through removeChild, so going backward keeps the
  // remaining indices valid. The bound is tested again because one del may remove several entries:
  // if 5 shrink to 3, index 3 is skipped.
  for (Int i = children.count - 1; i >= 0; i--)
    if (i < children.count) children[i]->del();
  children.del();
  focus = nullptr;
  changed = true;
}

void GuiObjChildren::moveToFront(GuiObj &child) {
  Int i = indexOf(&child);
  if (i < 0) return;
  Int j = i;
  // Stops at the first entry of a higher class or level, so a window rises only among those of its
  // own level or below. The list is marked as changed only on a real move, which spares update a
  // restart.
  while (j + 1 < children.count && ZOrderCompare(*children[j + 1], child) <= 0) {
    children[j] = children[j + 1];
    j++;
  }
  if (j != i) {
    children[j] = &child;
    changed = true;
  }
}

void GuiObjChildren::moveToBack(GuiObj &child) {
  Int i = indexOf(&child);
  if (i < 0) return;
  Int j = i;
  while (j > 0 && ZOrderCompare(*children[j - 1], child) >= 0) {
    children[j] = children[j - 1];
    j--;
  }
  if (j != i) {
    children[j] = &child;
    changed = true;
  }
}

Bool GuiObjChildren::moveForward(GuiObj &child) {
  Int i = indexOf(&child);
  if (i < 0 || i + 1 >= children.count || ZOrderCompare(*children[i + 1], child) > 0) return false;
  children[i] = children[i + 1];
  children[i + 1] = &child;
  changed = true;
  return true;
}

// Restores the order after a child's sort key has changed, such as a window's level. Equal entries
// are not passed, so the child moves no further than needed.
void GuiObjChildren::resort(GuiObj &child) {
  Int i = indexOf(&child);
  if (i < 0) return;
  Int j = i;
  while (j > 0 && ZOrderCompare(*children[j - 1], child) > 0) {
    children[j] = children[j - 1];
    j--;
  }
  while (j + 1 < children.count && ZOrderCompare(*children[j + 1], child) < 0) {
    children[j] = children[j + 1];
    j++;
  }
  if (j != i) {
    children[j] = &child;
    changed = true;
  }
}

// Positive when a is drawn in front of b; 0 also when either is not in the list.
Int GuiObjChildren::orderDistance(const GuiObj &a, const GuiObj &b) const {
  Int ia = indexOf(&a), ib = indexOf(&b);
  return ia < 0 || ib < 0 ? 0 : ia - ib;
}

// Every child once per pass, back to front, even when an update changes the list.
void GuiObjChildren::update(const GuiContext &c) {
  for (Int i = 0; i < children.count; i++) children[i]->updated = false;
  for (;;) {
    changed = false;
    Bool restarted = false;
    for (Int i = 0; i < children.count; i++) {
      GuiObj *o = children[i];
      if (o->updated) continue;
      // Marked before the call, and o is not touched after it, because an update may delete its
      // own control. If B in A, B, C moves itself to the front, the scan restarts over A, C, B and
      // updates only C.
      o->updated = true;
      o->update(c);
      if (changed) {
        restarted = true;
        break;
      }
    }
    if (!restarted) break;
  }
}

// Controls of these exact types draw through 2D drawing alone, so their quads may join one run
// across controls; any other (a viewport, a type that draws its own way) draws after the run.
static Bool DrawsQuadsOnly(const GuiObj &o) {
  // typeid compares the exact dynamic type, so a class derived from one of these, which may
  // override draw, does not match.
  const std::type_info &t = typeid(o);
  return t == typeid(Button) || t == typeid(CheckBox) || t == typeid(ComboBox) || t == typeid(Text) ||
         t == typeid(TextLine) || t == typeid(Slider) || t == typeid(SlideBar) || t == typeid(Progress) ||
         t == typeid(Region) || t == typeid(Window) || t == typeid(GuiImage);
}

void GuiObjChildren::draw(const GuiContext &c) {
  for (Int i = 0; i < children.count; i++) {
    GuiObj &o = *children[i];
    // A hidden control draws nothing (a closed combo box's menu): the run goes on past it.
    Bool kept = DrawBatch.keep(o.hidden || DrawsQuadsOnly(o));
    o.draw(c);
    DrawBatch.keep(kept);
  }
}

void GuiObjChildren::hoverTest(const GuiContext &c) {
  for (Int i = 0; i < children.count; i++) children[i]->hoverTest(c);
}

GuiObj *GuiObjChildren::hitTest(const GuiContext &c, const Vec2 &point) {
  // Front to back, the first hit wins. hoverTest gets the same preference the other way round: it
  // runs back to front, and each later hit overwrites Gui.mouseOver.
  for (Int i = children.count - 1; i >= 0; i--)
    if (GuiObj *hit = children[i]->hitTest(c, point)) return hit;
  return nullptr;
}

Bool GuiObjChildren::focusNext(GuiObj *current, Bool forward) {
  Int n = children.count;
  if (n < 2) return false;
  Int i = indexOf(current);
  if (i < 0) return false;
  Int d = forward ? 1 : -1;
  // Adding n keeps the remainder from going negative: stepping back from 0 among 3 children gives
  // 2. The loop ends after one full round when no other child accepts Tab.
  for (Int k = (i + d + n) % n; k != i; k = (k + d + n) % n)
    if (CanTabFocus(children[k])) {
      children[k]->activate();
      if (children[k]->type == GO_TEXTLINE && !children[k]->disabled) static_cast<TextLine *>(children[k])->selectAll();
      return true;
    }
  return false;
}

} // namespace KV
