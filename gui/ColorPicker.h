// The colour picker: a window with a saturation/brightness square, a hue strip, the new colour
// over the old one (clicking the old goes back to it) and property rows for red, green, blue,
// alpha, hue, saturation and brightness as integers 0..255 or, after "mode", reals 0..1. Every
// change is queued to one callback.
//
// Threads: main thread only, like every control.
#pragma once
#include "gui/Property.h"
#include "gui/Window.h"

namespace KV {

struct ColorPicker : Window {
  struct SatLum : GuiCustom {
    void update(const GuiContext &c) override;
    void draw(const GuiContext &c) override;
  };
  struct Hue : GuiCustom {
    void update(const GuiContext &c) override;
    void draw(const GuiContext &c) override;
  };
  struct Colors : GuiCustom {
    void update(const GuiContext &c) override;
    void draw(const GuiContext &c) override;
  };

  Bool realMode = false;
  Vec hsb = Vec(0, 1, 1);       // hue in turns, saturation, brightness
  Vec4 rgba = Vec4(1, 0, 0, 1);
  Vec4 previous = Vec4(1, 0, 0, 1); // when last shown; red before the first showing
  MemvOf<Property> rows{32};    // Red, Green, Blue, Alpha, an empty row, Hue, Sat, Lum
  SatLum satLumPanel;
  Hue huePanel;
  Colors colorsPanel;
  Text newText, oldText;
  Button modeButton;
  Ptr callbackUser = nullptr;
  void (*callback)(Ptr user) = nullptr;

  ColorPicker() = default;
  ~ColorPicker() override;

  ColorPicker &create(const Str &title);
  ColorPicker &setCallback(void (*func)(Ptr), Ptr user) {
    callback = func;
    callbackUser = user;
    return *this;
  }
  ColorPicker &setRGBA(const Vec4 &c, Bool quiet = false);
  ColorPicker &setRGB(const Vec &c, Bool quiet = false);
  ColorPicker &setHSB(const Vec &h, Bool quiet = false);
  ColorPicker &setRealMode(Bool real);
  void refreshRows();
  // Queued when the colour changed and it was not quiet.
  void changed();
  // The current colour becomes the previous one (the lower swatch); nothing else changes.
  void rememberColor() { previous = rgba; }

  void show() override;
  void update(const GuiContext &c) override;
};

} // namespace KV
