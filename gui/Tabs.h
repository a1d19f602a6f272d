// The tab strip: toggle buttons side by side or stacked, at most one selected; each tab holds the
// controls shown while it is selected, in the coordinate space of the strip's parent.
#pragma once
#include "gui/Button.h"
#include "misc/Memv.h"

namespace KV {

struct GuiStyle;

struct Tabs : GuiObj {
  struct Tab : Button {
    GuiObjChildren children;
    ~Tab() override;
    void del() override;
    GuiObjChildren *childList() override { return &children; }
    Bool isTab() const override { return true; }
  };

  GuiStyle *style = nullptr;
  Bool valid = false, autoSize = false;
  Int selected = -1;
  Flt space = 0;
  Int layout = 0; // 0 automatic, 1 horizontal, others vertical
  Ptr callbackUser = nullptr;
  void (*callback)(Ptr user) = nullptr;
  MemvOf<Tab> tabs{32};

  Tabs() = default;
  ~Tabs() override;

  Tabs &create(CChar8 *const *names, Int count, Bool autoSize = false);
  Tabs &create(CChar *const *names, Int count, Bool autoSize = false);
  Tab &add(const Str &name, Int index = -1);
  Tabs &remove(Int index);
  Tab &tab(Int i) const { return tabs.elm(i); }
  Int tabCount() const { return tabs.count(); }
  Tabs &select(Int index, Bool quiet = false);
  Tabs &toggle(Int index, Bool quiet = false);
  Tabs &setValid(Bool on);
  Tabs &setLayout(Int value);
  Tabs &place(const Rectangle &r, Flt space, Bool autoSize);
  Tabs &setCallback(void (*func)(Ptr), Ptr user) {
    callback = func;
    callbackUser = user;
    return *this;
  }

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

 private:
  void makeTab(Tab &t, const Str &name);
  void applyValid();
};

} // namespace KV
