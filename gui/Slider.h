// The value slider: a value in 0..1 shown as a handle on a thin track, set by pressing or
// dragging anywhere on it, by the wheel and by the arrow keys; every change queues the callback.
#pragma once
#include "graphics/Image.h"
#include "gui/GuiObj.h"

namespace KV {

struct Slider : GuiObj {
  Bool focusable = false;
  ImageRef background, handle;
  Bool vertical = false; // value 0 at the left or bottom end
  Flt value = 0, highlight = 0;
  Ptr callbackUser = nullptr;
  void (*callback)(Ptr user) = nullptr;

  Slider() = default;
  ~Slider() override;

  Slider &create();
  Slider &setValue(Flt v, Bool quiet = false);
  Slider &setCallback(void (*func)(Ptr), Ptr user) {
    callback = func;
    callbackUser = user;
    return *this;
  }

  void del() override;
  void setRect(const Rectangle &r) override;
  void update(const GuiContext &c) override;
  void draw(const GuiContext &c) override;
  void hoverTest(const GuiContext &c) override;
  Bool save(File &f) const override;
  Bool load(File &f) override;
  Bool focusableByte() const override { return focusable; }
};

} // namespace KV
