// The check box: on or off, with a shown-only mixed look; toggles on a press, a touch or Space and
// queues its callback on every toggle.
#pragma once
#include "gui/GuiObj.h"

namespace KV {

struct CheckBox : GuiObj {
  Bool focusable = false, on = false;
  Bool mixed = false; // the third look; cleared by every change of state
  Flt highlight = 0;
  Ptr callbackUser = nullptr;
  void (*callback)(Ptr user) = nullptr;

  CheckBox() = default;
  ~CheckBox() override;

  CheckBox &create(Bool on = false);
  CheckBox &setState(Bool value, Bool quiet = false);
  CheckBox &setMixed() {
    mixed = true;
    return *this;
  }
  CheckBox &setCallback(void (*func)(Ptr), Ptr user) {
    callback = func;
    callbackUser = user;
    return *this;
  }

  void del() override;
  void update(const GuiContext &c) override;
  void draw(const GuiContext &c) override;
  Bool save(File &f) const override;
  Bool load(File &f) override;
  Bool focusableByte() const override { return focusable; }

 private:
  void toggle();
};

} // namespace KV
