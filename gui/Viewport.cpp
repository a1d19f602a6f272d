// Viewport: creation, the view around the callback, hover, save and load.
#include "gui/Viewport.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/RenderState.h"
#include "gui/Gui.h"
#include "gui/GuiFile.h"
#include "input/Mouse.h"

namespace KV {

Viewport::~Viewport() { Viewport::del(); }

// Modes 1 and 4 take the x angle of the display's pair and other modes the y angle, because a
// viewport keeps one number in fov.
static Flt FovFor(Int mode) {
  const Vec2 &f = Display.settings.fov;
  return mode == 1 || mode == 4 ? f.x : f.y;
}

Viewport &Viewport::create(void (*draw)(Viewport &), Ptr owner) {
  del();
  user = owner;
  rect = Rectangle(0, -0.3f, 0.3f, 0);
  type = GO_VIEWPORT;
  color = Color(0, 0, 0, 112);
  drawCallback = draw;
  fovMode = Display.settings.fovMode;
  fov = FovFor(fovMode);
  from = Display.settings.viewNear;
  range = Display.settings.viewFar;
  return *this;
}

void Viewport::del() {
  color = Color(0, 0, 0, 0);
  fovMode = 0;
  fov = from = range = 0;
  drawCallback = nullptr;
  GuiObj::del();
}

void Viewport::setView() {
  // The position is used as the top left corner and y grows upwards, so the rect reaches down from
  // it: y 0.5 with height 0.3 covers 0.2 to 0.5.
  Vec2 p = screenPos(), size(rect.width(), rect.height()), f(fov, fov);
  Display.viewScreen(Rectangle(p.x, p.y - size.y, p.x + size.x, p.y), from, range, &f, fovMode);
}

void Viewport::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  Rectangle r = rect + c.offset;
  if (drawCallback) {
    Rectangle cut = c.clip;
    cut.extendXY(-3 * Display.extent.x / Display.width, -3 * Display.extent.y / Display.height);
    cut.intersect(r);
    if (cut.width() > 0 && cut.height() > 0) {
      // The display's view and the camera are copied by value, since the callback may change both
      // and they are put back from these copies.
      RectangleI pixels = Display.viewPixels;
      Flt nearZ = Display.settings.viewNear, farZ = Display.settings.viewFar;
      Vec2 f = Display.settings.fov;
      Int mode = Display.settings.fovMode;
      Camera camera = CurrentCamera;
      Vec2 own(fov, fov);
      Display.viewScreen(cut, from, range, &own, fovMode);
      // The cut rect lies inside the context clip; clipping to it keeps the callback's clears
      // inside the view, which the device's clear (scissor only) would not do by itself.
      SetClipRect(&cut);
      drawCallback(*this);
      Display.view(pixels, nearZ, farZ, f, mode);
      camera.makeActive();
    }
  }
  if (color.a) {
    // The callback path leaves the clip at the smaller cut rect, so the outline sets the context's
    // clip again.
    SetClipRect(&c.clip);
    r.draw(color, false);
  }
}

void Viewport::hoverTest(const GuiContext &c) {
  if (hidden || c.hidden) return;
  if (Cuts(Mouse.pos, (rect + c.offset) & c.clip)) {
    Gui.mouseOver = this;
    Gui.wheelTarget = this;
  }
}

Bool Viewport::save(File &f) const {
  if (!GuiObj::save(f)) return false;
  // The callback, angle, depth range and mode are not stored. After load they stay as del() left
  // them, so the owner sets them again.
  f.putVarUInt(1);
  Byte b[4] = {color.r, color.g, color.b, color.a};
  f.put(b, 4);
  return f.flush();
}

Bool Viewport::load(File &f) {
  del();
  if (!GuiObj::load(f)) return false;
  UInt version;
  if (!f.getVarUInt(version) || version > 1) return false;
  type = GO_VIEWPORT;
  Byte b[4];
  if (!f.get(b, 4)) return false;
  // Version 0 stored blue first: bytes 10, 20, 30, 255 load as red 30, green 20, blue 10, alpha
  // 255.
  color = version == 0 ? Color(b[2], b[1], b[0], b[3]) : Color(b[0], b[1], b[2], b[3]);
  return true;
}

} // namespace KV
