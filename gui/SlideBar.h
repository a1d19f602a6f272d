// The scroll bar: a window of length page onto a content of length total at an offset, with a
// trough, two arrow buttons and a draggable handle. Page steps glide toward a target unless the
// bar is immediate; every change of the offset queues the callback.
#pragma once
#include "gui/Button.h"
#include "math/Scalar.h"

namespace KV {

struct SlideBar : GuiObj {
  Bool focusable = false;
  Color color = Color(0, 0, 0, 0); // alpha 0 hides the trough
  ImageRef image;                  // none: a gradient trough
  Button handle, back, forward;    // parts of the bar, not children
  Bool immediate = false, smoothing = false, vertical = false, scrollable = false;
  Flt target = 0, offsetValue = 0, page = 0, total = 0, stepPage = 0, stepAbsolute = 0, thickness = 0;
  Ptr callbackUser = nullptr;
  void (*callback)(Ptr user) = nullptr;

  SlideBar() = default;
  ~SlideBar() override;

  SlideBar &create();
  SlideBar &setLengths(Flt page, Flt total);
  SlideBar &setOffset(Flt value, Bool quiet = false);
  SlideBar &setOffset(Flt value, Bool stopSmooth, Bool quiet);
  SlideBar &setFraction(Flt f, Bool quiet = false);
  SlideBar &scroll(Flt delta, Bool immediate = false);
  SlideBar &scrollTo(Flt pos, Bool immediate = false) { return scrollFit(pos, pos, immediate); }
  SlideBar &scrollFit(Flt from, Flt to, Bool immediate = false);
  SlideBar &setScrollOptions(Flt stepPage, Flt stepAbsolute, Bool immediate);
  SlideBar &setCallback(void (*func)(Ptr), Ptr user) {
    callback = func;
    callbackUser = user;
    return *this;
  }
  Flt offset() const { return smoothing ? target : offsetValue; } // where the bar is going
  Flt fraction() const;
  Flt maxOffset() const { return Max(0.0f, total - page); }
  // Lays out the three buttons from the rect and the lengths.
  void layout();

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
  void changeOffset(Flt value); // clamps, queues the callback when it changed, lays out
};

} // namespace KV
