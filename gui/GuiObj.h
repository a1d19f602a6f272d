// The base of every Gui control: type codes, the context a container hands its children, the
// child list of a container, and the tree operations (add, remove, z-order, focus, activation,
// hit and hover tests, the common part of saving and loading).
// Sections: types, context, the control, child lists.
//
// Threads: controls are changed on the main thread or under the Gui lock (gui/Gui.h).
#pragma once
#include "math/Rectangle.h"
#include "math/Vec.h"
#include "misc/Memc.h"
#include "misc/Str.h"
#include "misc/Types.h"

namespace KV {

class File;
struct GuiObj;
struct GuiObjChildren;
struct Desktop;
struct Window;

// --- types ---

// Control type codes; 0 = not created.
enum GuiObjType : UInt {
  GO_NONE, GO_BUTTON, GO_CHECKBOX, GO_COMBOBOX, GO_CMENU, GO_CUSTOM, GO_DESKTOP, GO_IMAGE, GO_LIST,
  GO_MENU, GO_PROGRESS, GO_REGION, GO_SLIDEBAR, GO_SLIDER, GO_TABS, GO_TEXT, GO_TEXTBOX, GO_TEXTLINE,
  GO_VIEWPORT, GO_WINDOW, GO_NUM,
};

// The display name of a type code; null for any other code.
CChar *GuiObjTypeName(UInt type);

inline Bool IsType(const GuiObj *obj, UInt type);

// --- context ---

struct GuiContext {
  Bool hidden = false;   // an ancestor is hidden
  Bool disabled = false; // an ancestor is disabled
  Vec2 offset = Vec2(0, 0); // screen position of the parent's client top-left corner
  Rectangle clip = Rectangle(0, 0, 0, 0);
  Rectangle client = Rectangle(0, 0, 0, 0);

  GuiContext() = default;
  // The parent context with the control's own hidden and disabled ORed in.
  GuiContext(const GuiContext &parent, const GuiObj &obj);

  static GuiContext forDesktop(const Desktop &desktop);
  static GuiContext forWindow(const GuiContext &parent, const Window &window);
};

// --- the control ---

struct GuiObj {
  Rectangle rect = Rectangle(0, 0, 0, 0); // in the parent's client coordinates, y up
  Ptr user = nullptr;
  Bool hidden = false, disabled = false;
  Bool updated = false; // marked by GuiObjChildren::update within one pass
  UInt type = GO_NONE;
  Str desc;             // tooltip text
  GuiObj *parent = nullptr;

  GuiObj() = default;
  GuiObj(const GuiObj &) = delete;
  GuiObj &operator=(const GuiObj &) = delete;
  virtual ~GuiObj();

  virtual void del();
  virtual void hide();
  virtual void show();
  virtual void activate();
  virtual void deactivate();
  virtual void setDesc(const Str &text) { desc = text; }
  virtual void setRect(const Rectangle &r);
  virtual void move(const Vec2 &delta);
  virtual void resizeBy(const Vec2 &delta);
  virtual void setPos(const Vec2 &pos);
  virtual void setSize(const Vec2 &size);
  virtual void update(const GuiContext &) {}
  virtual void draw(const GuiContext &) {}
  virtual GuiObj *hitTest(const GuiContext &c, const Vec2 &point);
  virtual void hoverTest(const GuiContext &c);
  virtual Bool save(File &f) const;
  virtual Bool load(File &f);
  virtual void relayout() {}

  // The per-type parts: a container's child list (Desktop, Region, Window, a Tabs' tab), the
  // focusable byte of the controls that have one, and whether this button is a Tabs' tab.
  virtual GuiObjChildren *childList() { return nullptr; }
  virtual Bool focusableByte() const { return false; }
  virtual Bool isTab() const { return false; }
  // The slot holding this container's focus child; null for non-containers.
  virtual GuiObj **focusSlot();
  // A context menu's owner control (walks from a menu to it instead of its parent).
  virtual GuiObj *owner() const { return nullptr; }

  Bool add(GuiObj &child);
  // deactivated: the child was just deactivated by its own del, which nothing since has undone.
  void removeChild(GuiObj &child, Bool deactivated = false);
  Bool contains(const GuiObj *other) const;
  GuiObj *container() const;
  GuiObj *findType(UInt t);
  GuiObj *findContainer();
  GuiObj *findNonMenu();
  Int childCount();
  GuiObj *child(Int i);

  GuiObj &setHidden(Bool on);
  GuiObj &setDisabled(Bool on) {
    disabled = on;
    return *this;
  }
  void copyBase(GuiObj &target) const;
  Bool canFocus() const;
  void setFocus();
  void raiseWindows();
  void moveToFront();
  void moveToBack();
  Bool moveForward();
  Int orderDistance(const GuiObj &other) const;
  Vec2 screenPos() const;
  Vec2 clientSize() const;
  Bool extent(Flt &right, Flt &bottom) const;
  // The up-walk the containment tests use: a context menu leads to its owner, else the parent.
  GuiObj *upward() const;
  Bool hiddenUpward() const; // this or an ancestor (by parent) is hidden
};

inline Bool IsType(const GuiObj *obj, UInt type) { return obj && obj->type == type; }
Bool CanTabFocus(const GuiObj *obj);

// Ordering classes of a child list: context menus in front, then windows by level, then the rest.
Int ZOrderCompare(const GuiObj &a, const GuiObj &b);

// --- child lists ---

struct GuiObjChildren {
  Bool changed = false;
  GuiObj *focus = nullptr;
  Memc<GuiObj *> children; // drawing order: 0 is at the back

  GuiObjChildren() = default;
  GuiObjChildren(const GuiObjChildren &) = delete;
  GuiObjChildren &operator=(const GuiObjChildren &) = delete;

  Int count() const { return children.count; }
  GuiObj *operator[](Int i) const { return children[i]; }
  Int indexOf(const GuiObj *child) const;

  void add(GuiObj &child, GuiObj &container);
  void remove(GuiObj &child, Bool deactivated = false);
  void del();
  void moveToFront(GuiObj &child);
  void moveToBack(GuiObj &child);
  Bool moveForward(GuiObj &child);
  void resort(GuiObj &child);
  Int orderDistance(const GuiObj &a, const GuiObj &b) const;
  void update(const GuiContext &c);
  void draw(const GuiContext &c);
  void hoverTest(const GuiContext &c);
  GuiObj *hitTest(const GuiContext &c, const Vec2 &point);
  Bool focusNext(GuiObj *current, Bool forward);
};

} // namespace KV
