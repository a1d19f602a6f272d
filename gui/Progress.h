// The progress bar: a background, a bar filling the left part in proportion to a value in 0..1,
// an optional centred text (the percentage or the value) and a frame. It takes no input.
#pragma once
#include "graphics/Image.h"
#include "gui/GuiObj.h"
#include "math/Color.h"

namespace KV {

struct Progress : GuiObj {
  Int textMode = 0;  // 0 none, 1 the percentage, 2 the value
  Int imageMode = 0; // 0 border panels, 1 stretched, others no image
  Color backColor = Color(0, 0, 0, 0), barColor = Color(0, 0, 0, 0), frameColor = Color(0, 0, 0, 0);
  ImageRef backImage, barImage;
  Flt value = 0;

  Progress() = default;
  ~Progress() override;

  Progress &create(Int textMode = 0);
  Progress &setValue(Flt v);
  Progress &setValue(Int done, Int total);
  Progress &clear() {
    value = 0;
    return *this;
  }
  // The text drawn for textMode 1 or 2; empty for 0.
  Str text() const;

  void del() override;
  void draw(const GuiContext &c) override;
  Bool save(File &f) const override;
  Bool load(File &f) override;
};

} // namespace KV
