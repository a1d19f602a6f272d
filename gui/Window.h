// The movable panel: title bar with up to three buttons, client area of child controls, a
// background panel drawn by a style, fading, an optional screen effect; dragged, edge-resized,
// resized by the right button and by Ctrl+wheel; ordered among sibling windows by level.
#pragma once
#include "gui/Button.h"
#include "gui/GuiObj.h"

namespace KV {

struct GuiStyle;
struct RippleEffect;

enum WindowFlag : Byte {
  WIN_MOVABLE = 1,
  WIN_RESIZABLE = 2,
  WIN_ACTIVATE_ON_ENTER = 4,
  WIN_DEACTIVATE_ON_LEAVE = 8,
};

struct Window : GuiObj {
  Byte flags = 0;
  Str title;
  Rectangle clientRect = Rectangle(0, 0, 0, 0);
  Button buttons[3]; // minimize, maximize, close
  const GuiStyle *style = nullptr;
  RippleEffect *effect = nullptr;
  Bool barVisible = false;
  Bool wasUnderMouse = false;
  Byte fadeState = 0; // 0 still, 1 fading in, 2 fading out
  Int level = 0;
  Int resizeEdges = 0; // 1 right, 2 left, 4 top, 8 bottom
  Flt barHeight = 0;
  Flt alpha = 1;
  Flt activeLight = 0, hoverLight = 0;
  Flt flash = 0;
  GuiObjChildren children;

  Window() = default;
  ~Window() override;

  Window &create(const Str &title);
  Window &create(const Rectangle &r, const Str &title);
  Window &setTitle(const Str &text) {
    title = text;
    return *this;
  }
  Window &setLevel(Int value);
  Window &setBarHeight(Flt value);
  void fadeOut();
  void fadeToggle();
  Bool isHiddenOrFading() const { return hidden || fadeState == 2; }

  void del() override;
  void hide() override;
  void setRect(const Rectangle &r) override;
  void move(const Vec2 &delta) override;
  void update(const GuiContext &c) override;
  void draw(const GuiContext &c) override;
  GuiObj *hitTest(const GuiContext &c, const Vec2 &point) override;
  void hoverTest(const GuiContext &c) override;
  Bool save(File &f) const override;
  Bool load(File &f) override;
  virtual Rectangle sizeLimits() const;
  GuiObjChildren *childList() override { return &children; }

  Button &minimizeButton() { return buttons[0]; }
  Button &maximizeButton() { return buttons[1]; }
  Button &closeButton() { return buttons[2]; }
  Bool isBarButton(const GuiObj *b) const { return b == &buttons[0] || b == &buttons[1] || b == &buttons[2]; }

 private:
  void setupButtons();
};

} // namespace KV
