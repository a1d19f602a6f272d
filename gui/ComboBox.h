// The drop-down selector: a toggle button face showing the chosen text with an arrow, over a
// context menu it owns (a data list or a menu tree). Up, Down and the wheel step the selection;
// every change queues the callback.
//
// Threads: main thread or under the Gui lock.
#pragma once
#include "gui/CMenu.h"

namespace KV {

struct ComboBox : GuiObj {
  Bool focusable = false;
  Byte flags = 0; // 1: the wheel steps the selection while hovered
  Button face;    // on while the drop-down is open
  CMenu menu;     // the drop-down, on the active desktop
  Byte arrow = 5; // icon kind at the face's right end
  Int selected = 0;
  Flt highlight = 0;
  Ptr callbackUser = nullptr;
  void (*callback)(Ptr user) = nullptr;

  ComboBox() = default;
  ~ComboBox() override;

  ComboBox &create();
  ComboBox &create(const Rectangle &r) {
    create();
    setRect(r);
    return *this;
  }
  ComboBox &setData(CChar8 *const *texts, Int count);
  ComboBox &setData(CChar *const *texts, Int count);
  ComboBox &setColumns(const ListColumn *columns, Int count, Bool hideHeader = true);
  ComboBox &setMenu(const MenuNode &node, Bool hideCheckColumn = false);
  ComboBox &clearData();
  ComboBox &select(Int index, Bool quiet = false);
  ComboBox &setText(const Str &text, Bool keepUnlisted = false, Bool quiet = false);
  ComboBox &setCallback(void (*func)(Ptr), Ptr user) {
    callback = func;
    callbackUser = user;
    return *this;
  }
  Int rowCount() const { return menu.list.visibleCount; }

  void del() override;
  void setDesc(const Str &text) override;
  void setRect(const Rectangle &r) override;
  void move(const Vec2 &delta) override;
  void update(const GuiContext &c) override;
  void draw(const GuiContext &c) override;
  GuiObj *hitTest(const GuiContext &c, const Vec2 &point) override;
  void hoverTest(const GuiContext &c) override;
  Bool save(File &f) const override;
  Bool load(File &f) override;
  Bool focusableByte() const override { return focusable; }

 private:
  void attachMenu();
  Str rowText(Int row) const;
};

} // namespace KV
