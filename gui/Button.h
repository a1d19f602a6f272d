// The push button: a skin image with a colour, an optional soft shadow and a text; fires once on
// release, every frame while held, or toggles. Its callback goes through the Gui's call queue.
#pragma once
#include "graphics/Image.h"
#include "gui/GuiObj.h"
#include "math/Color.h"

namespace KV {

enum ButtonMode : UInt { BUTTON_MODE_CLICK = 0, BUTTON_MODE_HOLD = 1, BUTTON_MODE_TOGGLE = 2 };

struct Button : GuiObj {
  Bool focusable = false;
  UInt mode = 0;      // ButtonMode
  UInt imageMode = 0; // 0 framed (bordered panel), 1 stretched
  Byte shadow = 0;
  Color color = Color(0, 0, 0, 0);
  Flt textAlign = 0;  // 0 centred, 1 left
  Flt shadowSize = 0;
  Str text;
  ImageRef image;
  Bool pushed = false; // the next update acts as a click
  Bool on = false;     // drawn pressed; mode 2's state
  Bool vertical = false;
  Flt highlight = 0;
  Ptr callbackUser = nullptr;
  void (*callback)(Ptr user) = nullptr;

  Button() = default;
  ~Button() override;

  Button &create(const Str &text);
  Button &create(const Rectangle &r, const Str &text);
  Button &create(const Button &source);
  Button &setCallback(void (*func)(Ptr), Ptr user) {
    callback = func;
    callbackUser = user;
    return *this;
  }
  Button &setState(Bool on, Bool quiet = false);
  Button &push() {
    pushed = true;
    return *this;
  }

  void del() override;
  void hide() override;
  void show() override;
  void update(const GuiContext &c) override;
  void draw(const GuiContext &c) override;
  Bool save(File &f) const override;
  Bool load(File &f) override;
  Bool focusableByte() const override { return focusable; }

 private:
  void relayOwnerBar(Bool wasHidden);
  void fire();
};

} // namespace KV
