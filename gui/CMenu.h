// The pop-up menu: items shown as the rows of an embedded list (check mark, text, shortcut,
// sub-menu arrow), each with a check state, a function or callback, a tooltip, a shortcut and a
// sub-menu; built from MenuNode trees, addressed by paths ("File/Open"), opened and closed
// through the Gui's chain of open context menus, and reporting the chosen item's full path.
//
// Threads: main thread or under the Gui lock.
#pragma once
#include "gui/List.h"
#include "input/Keyboard.h"

namespace KV {

struct CMenu;

enum CMenuItemFlag : Byte { CMENU_CHECKABLE = 1, CMENU_OPEN_SUB = 2, CMENU_HIDDEN = 4 };

struct CMenuItem {
  Str name, text;
  Byte on = 0, disabled = 0;
  CMenu *cmenu = nullptr; // owned
  Int sub = 0;            // 1 while cmenu is set: the arrow column reads it
  Byte flags = 0;         // CMenuItemFlag
  Ptr user = nullptr;
  void (*function)() = nullptr;
  void (*callback)(Ptr user) = nullptr;
  Str desc;
  KeyShortcut kbsc;

  CMenuItem() = default;
  // A copy shares no sub-menu: each sub-menu has one owner.
  CMenuItem(const CMenuItem &src) { *this = src; }
  CMenuItem &operator=(const CMenuItem &src);
  ~CMenuItem() { reset(); }

  Bool hasAction() const { return (flags & CMENU_CHECKABLE) || function || callback; }
  void reset(); // deletes the sub-menu; the strings stay
  void activate();
};

struct MenuNode {
  CMenuItem item;
  Memv children; // of MenuNode

  MenuNode();
  MenuNode(const MenuNode &) = delete;
  MenuNode &operator=(const MenuNode &) = delete;

  MenuNode &create(const Str &name, void (*function)() = nullptr);
  MenuNode &create(const Str &name, void (*callback)(Ptr), Ptr user);
  MenuNode &add(const Str &name);
  MenuNode &add(const Str &name, void (*function)()) { return add(name).setFunction(function); }
  MenuNode &add(const Str &name, void (*callback)(Ptr), Ptr user);
  MenuNode &setFunction(void (*function)()) {
    item.function = function;
    return *this;
  }
  MenuNode &setFlags(Byte flags) {
    item.flags = flags;
    return *this;
  }
  MenuNode &setShortcut(const KeyShortcut &kbsc) {
    item.kbsc = kbsc;
    return *this;
  }
  MenuNode &setDesc(const Str &desc) {
    item.desc = desc;
    return *this;
  }
  MenuNode &setDisplayName(const Str &text) {
    if (text.length()) item.text = text;
    return *this;
  }
  Int childCount() const { return children.count(); }
  MenuNode &child(Int i) const { return *static_cast<MenuNode *>(children.elm(i)); }
};

struct CMenu : GuiObj {
  Flt border = 0;
  Rectangle inner = Rectangle(0, 0, 0, 0); // where the list is drawn
  _List list;
  Bool keyboardMode = false; // sub-menus open only on Right or Enter
  GuiObj *focusChild = nullptr; // the list, or an open sub-menu
  GuiObj *ownerObj = nullptr;   // the ComboBox or Menu bar the menu belongs to
  Mems<CMenuItem> items;
  Ptr pathUser = nullptr;
  void (*pathCallback)(const Str &path, Ptr user) = nullptr;

  CMenu() = default;
  ~CMenu() override;

  CMenu &create();
  CMenu &create(const MenuNode &node, Bool hideCheckColumn = false);
  CMenu &setColumns(const ListColumn *columns, Int count, Bool hideHeader = true);
  CMenu &setCallback(void (*func)(const Str &path, Ptr user), Ptr user) {
    pathCallback = func;
    pathUser = user;
    return *this;
  }
  void choose(const Str &path);
  CMenu &setOn(const Str &path, Bool on = true, Bool quiet = false);
  Bool isOn(const Str &path) const;
  Bool exists(const Str &path) const;
  void checkShortcuts();
  Int nameColumn() const;
  GuiContext childContext(const GuiContext &parent) const;

  void del() override;
  void setRect(const Rectangle &r) override;
  void move(const Vec2 &delta) override;
  void setPos(const Vec2 &pos) override;
  void setSize(const Vec2 &size) override;
  void update(const GuiContext &c) override;
  void draw(const GuiContext &c) override;
  GuiObj *hitTest(const GuiContext &c, const Vec2 &point) override;
  void hoverTest(const GuiContext &c) override;
  GuiObj **focusSlot() override;
  // Only the common fields are stored; a loaded menu is a fresh, empty one with them.
  Bool load(File &f) override;
  GuiObj *owner() const override { return ownerObj; }

 private:
  void activateItem(Int row);
  Int itemOf(const Str &part) const;
};

} // namespace KV
