// Window: creation, bar layout, hiding, input (drag, edges, right button, Ctrl+wheel, touches),
// lights and fades, drawing (directly or through the window-effect image), save and load.
#include "gui/Window.h"
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "graphics/Font.h"
#include "graphics/RenderState.h"
#include "gui/Desktop.h"
#include "gui/Gui.h"
#include "gui/GuiStyle.h"
#include "gui/WindowEffect.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Touch.h"
#include "math/Scalar.h"
#include "misc/App.h"
#include "misc/Clock.h"
#include "gui/GuiFile.h"

#include <cmath>

namespace KV {

static constexpr Flt EDGE = 0.009f; // reach of the resize edges around a resizable window

Window::~Window() { Window::del(); }

static void HideWindow(Ptr window) { static_cast<Window *>(window)->hide(); }

// The buttons are members, not entries of children, so their parent is set by hand and Window runs
// their hover, hit, update and draw itself. They start hidden; one that is shown gets its place at
// the next setRect(), which skips hidden buttons.
void Window::setupButtons() {
  static const Int slots[3] = {GUI_WIN_MINIMIZE, GUI_WIN_MAXIMIZE, GUI_WIN_CLOSE};
  for (Int i = 0; i < 3; i++) {
    Button &b = buttons[i];
    b.create(Str());
    b.hidden = true;
    b.focusable = false;
    b.imageMode = 1;
    b.image = Gui.images[slots[i]];
    b.parent = this;
  }
  closeButton().setCallback(HideWindow, this);
}

Window &Window::create(const Str &text) {
  del();
  type = GO_WINDOW;
  setupButtons();
  alpha = 1;
  flags = WIN_MOVABLE;
  barVisible = true;
  barHeight = 0.055f;
  style = &Gui.windowStyle;
  title = text;
  return *this;
}

Window &Window::create(const Rectangle &r, const Str &text) {
  create(text);
  setRect(r);
  return *this;
}

// Siblings are ordered by level, so a change has the parent's list place this window anew; an
// equal value leaves the order alone.
Window &Window::setLevel(Int value) {
  if (level != value) {
    level = value;
    if (parent)
      if (GuiObjChildren *list = parent->childList()) list->resort(*this);
  }
  return *this;
}

Window &Window::setBarHeight(Flt value) {
  if (barHeight != value) {
    barHeight = value;
    // Laying out again with the same rect recomputes the client area and the button sizes, which
    // both depend on the bar height.
    setRect(rect);
  }
  return *this;
}

// This just marks the fade. update() lowers alpha and calls hide() once it falls below 0; until
// then the window is still drawn, but hoverTest() and hitTest() already pass it by.
void Window::fadeOut() {
  fadeState = 2;
  // The open context menus inside the window close with it.
  for (GuiObj *m = reinterpret_cast<GuiObj *>(Gui.openContextMenu); IsType(m, GO_CMENU) && contains(m); m = m->parent)
    m->hide();
}

void Window::fadeToggle() {
  if (isHiddenOrFading()) {
    fadeState = 1;
    // A hidden window starts from nothing, while one caught fading out at alpha 0.4 rises from 0.4
    // without a jump.
    if (hidden) alpha = 0;
    activate();
  } else {
    fadeOut();
  }
}

void Window::del() {
  children.del();
  for (Int i = 2; i >= 0; i--) buttons[i].del();
  flags = 0;
  title.del();
  clientRect = Rectangle(0, 0, 0, 0);
  // The style and the effect are borrowed pointers: they are dropped here, not deleted, and
  // whoever provides them must keep them alive while the window uses them.
  style = nullptr;
  effect = nullptr;
  barVisible = wasUnderMouse = false;
  fadeState = 0;
  level = resizeEdges = 0;
  barHeight = 0;
  alpha = 1;
  activeLight = hoverLight = flash = 0;
  GuiObj::del();
}

void Window::hide() {
  if (hidden) return;
  // Read before GuiObj::hide(), after which this window may no longer be the active one.
  Bool wasActive = Gui.activeWindow == this;
  GuiObj::hide();
  // Only a window with a parent has siblings to hand activation to.
  if (!wasActive || !parent) return;
  GuiObjChildren *list = parent->childList();
  if (!list) return;
  // The search runs from the end of the list, so the last suitable sibling gets activation.
  // Windows with WIN_DEACTIVATE_ON_LEAVE are passed over, because their update() would give it up
  // again while the mouse focus is elsewhere.
  for (Int i = list->count() - 1; i >= 0; i--) {
    GuiObj *o = (*list)[i];
    if (o != this && o->type == GO_WINDOW && !o->hidden && !(static_cast<Window *>(o)->flags & WIN_DEACTIVATE_ON_LEAVE)) {
      o->activate();
      return;
    }
  }
}

// The rectangle holds sizes, not a place: min is the smallest width and height, max the largest.
// Derived windows override it to raise the minimum, and setRect() picks that up through the
// virtual call.
Rectangle Window::sizeLimits() const {
  return Rectangle(0.045f, 0.045f, 2 * Display.extent.x, 2 * Display.extent.y);
}

void Window::setRect(const Rectangle &r) {
  Rectangle fresh = ClampRectSize(rect, r, sizeLimits());
  GuiObj::setRect(fresh);
  clientRect = rect;
  // The bar is taken off the top: a rect with y from -0.2 to 0.2 and a bar of 0.055 leaves a
  // client area up to 0.145.
  if (barVisible) clientRect.max.y -= barHeight;
  Flt x = rect.max.x - 0.005f, top = rect.max.y - 0.005f, bottom = rect.max.y - barHeight + 0.005f;
  // Buttons are placed from right to left and a hidden one takes no slot. With a bar of 0.055 and
  // a right edge at 0.5, the first covers x 0.45 to 0.495 and the next ends at 0.445, which leaves
  // a gap of 0.005.
  for (Int i = 2; i >= 0; i--) {
    Button &b = buttons[i];
    if (b.hidden) continue;
    b.rect = Rectangle(x - (barHeight - 0.01f), bottom, x, top);
    x -= barHeight - 0.005f;
  }
}

// The client area and the buttons are kept in the same coordinates as rect, so all of them shift
// together; the size is unchanged and needs no new layout. The children are relative to the client
// area and follow by themselves.
void Window::move(const Vec2 &delta) {
  GuiObj::move(delta);
  clientRect = clientRect + delta;
  for (Button &b : buttons) b.move(delta);
}

// --- tests ---

void Window::hoverTest(const GuiContext &c) {
  if (hidden || c.hidden || fadeState == 2) {
    resizeEdges = 0;
    return;
  }
  Bool resizable = (flags & WIN_RESIZABLE) != 0;
  Rectangle moved = rect + c.offset, area = moved;
  if (resizable) area.extend(EDGE);
  const Vec2 &m = Mouse.pos;
  Bool inside = Cuts(m, area & c.clip);
  // The edges are chosen while the left button is up. During a press and in the frame of its
  // release neither branch runs, so a drag keeps the edges it began with even when the cursor runs
  // ahead of the border.
  if (!resizable || Gui.mouseFocus != this) {
    resizeEdges = 0;
  } else if (!(Mouse.buttons[0] & (BUTTON_ON | BUTTON_RELEASED))) {
    resizeEdges = 0;
    if (inside) {
      // The horizontal and vertical picks combine: a cursor at the lower left corner gives 2 | 8 =
      // 10. Opposite edges exclude each other through the else.
      if (m.x <= moved.min.x + EDGE) resizeEdges = 2;
      else if (m.x >= moved.max.x - EDGE) resizeEdges = 1;
      if (m.y <= moved.min.y + EDGE) resizeEdges |= 8;
      else if (m.y >= moved.max.y - EDGE) resizeEdges |= 4;
    }
  }
  if (!inside) return;
  // Claimed before the buttons and children are asked, so that a control under the cursor can
  // replace the window in these two.
  Gui.mouseOver = this;
  if (resizable) Gui.wheelTarget = this;
  // On a resize edge the controls are not asked, so the strip just inside the border resizes even
  // where a child reaches it.
  if (resizeEdges) return;
  for (Button &b : buttons) b.hoverTest(c);
  children.hoverTest(GuiContext::forWindow(c, *this));
}

GuiObj *Window::hitTest(const GuiContext &c, const Vec2 &point) {
  if (hidden || c.hidden || fadeState == 2) return nullptr;
  Rectangle area = rect + c.offset;
  if (flags & WIN_RESIZABLE) area.extend(EDGE);
  if (!Cuts(point, area & c.clip)) return nullptr;
  GuiContext bc = c;
  // The button rects are in the window's own coordinates, so they are tested with the parent's
  // offset and clip; the window's disabled state is all that is added.
  bc.disabled |= disabled;
  for (Int i = 2; i >= 0; i--)
    if (GuiObj *hit = buttons[i].hitTest(bc, point)) return hit;
  if (GuiObj *hit = children.hitTest(GuiContext::forWindow(c, *this), point)) return hit;
  return this;
}

// --- update ---

void Window::update(const GuiContext &c) {
  Flt dt = Clock.delta;
  if (!hidden && !c.hidden && !c.disabled) {
    if (Gui.mouseFocus == this && (Mouse.buttons[0] & BUTTON_ON)) {
      if (resizeEdges) {
        // A press without movement changes nothing, so grabbing the border a little beside the
        // edge does not snap the edge to the cursor.
        if (Mouse.delta.x || Mouse.delta.y) {
          // The cursor in the parent's coordinates: under a desktop the offset is zero.
          Vec2 p = Mouse.pos - c.offset;
          Rectangle r = rect;
          if (resizeEdges & 1) r.max.x = p.x;
          if (resizeEdges & 2) r.min.x = p.x;
          if (resizeEdges & 4) r.max.y = p.y;
          if (resizeEdges & 8) r.min.y = p.y;
          setRect(r);
        }
      } else if ((flags & WIN_MOVABLE) && (Mouse.delta.x || Mouse.delta.y)) {
        move(Mouse.delta);
      }
    }
    if (Gui.mouseFocus == this && (Mouse.buttons[1] & BUTTON_ON) && (flags & WIN_RESIZABLE)) {
      Mouse.keepInPlace();
      // The cursor is held: the device's movement resizes.
      Vec2 d = Mouse.rawDelta;
      // The top left corner stays put. A movement of (0.1, -0.05), right and down, widens the
      // window by 0.1 and lowers its bottom edge by 0.05.
      if (d.x || d.y) {
        Rectangle r = rect;
        r.max.x += d.x;
        r.min.y += d.y;
        setRect(r);
      }
    }
    if (flags & WIN_MOVABLE)
      for (Int i = 0; i < Touches.count; i++)
        if (Touches[i].guiObj == this) move(Touches[i].delta);
  }
  // An open context menu suspends both activation rules, so moving the mouse onto the menu does
  // not deactivate the window.
  if (!hidden && !c.hidden && !Gui.openContextMenu) {
    Bool focusInside = contains(Gui.mouseFocus);
    if ((flags & WIN_DEACTIVATE_ON_LEAVE) && Gui.activeWindow == this && !focusInside) {
      deactivate();
    } else if ((flags & WIN_ACTIVATE_ON_ENTER) && Gui.activeWindow != this && focusInside && !wasUnderMouse) {
      activate();
    }
  }
  if (Gui.wheelTarget == this && Keyboard.ctrl && Mouse.wheel && (flags & WIN_RESIZABLE)) {
    Flt f = ScaleFactor(Mouse.wheel * 0.1f);
    Rectangle r = rect;
    // Right and bottom edges move while the top left corner stays: with a factor of 1.1 a window
    // 1.0 wide and 0.5 high becomes 1.1 by 0.55, before the size limits.
    r.max.x = r.min.x + (r.max.x - r.min.x) * f;
    r.min.y = r.max.y - (r.max.y - r.min.y) * f;
    setRect(r);
  }
  if (!hidden && !c.hidden) {
    Bool activeHere = Gui.activeWindow == this && App.active;
    FadeStep(hoverLight, activeHere || Gui.windowUnderMouse == this, 10 * dt);
    FadeStep(activeLight, activeHere, 10 * dt);
    if (fadeState == 1) {
      // Alpha changes by 5 a second, so a full fade takes 0.2 seconds; a frame of 0.02 seconds
      // moves it by 0.1.
      alpha += 5 * dt;
      if (alpha > 1) {
        alpha = 1;
        fadeState = 0;
      }
    } else if (fadeState == 2) {
      alpha -= 5 * dt;
      if (alpha < 0) {
        fadeState = 0;
        // Restored before hiding, so that a later plain activation does not show an invisible
        // window.
        alpha = 1;
        hide();
      }
    }
    // The value falls by 40 a second and draw() takes its sine, so a flash set to 40 makes the bar
    // pulse for one second.
    flash = Max(0.0f, flash - 40 * dt);
  }
  wasUnderMouse = Gui.windowUnderMouse == this;
  GuiContext cc(c, *this);
  children.update(GuiContext::forWindow(c, *this));
  for (Button &b : buttons) b.update(cc);
}

// --- draw ---

static Int ResizeImageSlot(Int edges) {
  // The cases are sums of the edge bits, such as 5 for right and top. Zero, with no edge under the
  // cursor, gives -1 and draws no cursor image.
  switch (edges) {
  case 1: case 2: return GUI_RESIZE_X;
  case 4: case 8: return GUI_RESIZE_Y;
  case 5: return GUI_RESIZE_RIGHT_TOP;
  case 6: return GUI_RESIZE_LEFT_TOP;
  case 9: return GUI_RESIZE_RIGHT_BOTTOM;
  case 10: return GUI_RESIZE_LEFT_BOTTOM;
  default: return -1;
  }
}

void Window::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  Rectangle moved = rect + c.offset;
  Bool redirected = effect || alpha != 1;
  if (redirected) {
    // The clip is lifted first because the clear inside WindowEffectBegin() obeys the scissor and
    // would leave old pixels outside it.
    SetClipRect(nullptr);
    redirected = WindowEffectBegin(true);
  }
  // Without a render target the window is drawn straight to the screen and appears opaque, even in
  // the middle of a fade.
  if (!redirected) SetClipRect(&c.clip);
  if (style) style->draw(moved);
  if (barVisible) {
    if (Image *bar = Gui.image(GUI_WIN_BAR)) {
      // An inactive bar has a brightness of 0.85 and a fully lit active one 1.0; a flash swings
      // that by up to 0.15 either way.
      Flt k = (std::sin(flash) + activeLight) * 0.15f + 0.85f;
      bar->drawBorderColor(ColorMul(Color(255, 255, 255, 255), k), Color(0, 0, 0, 0),
                           Rectangle(moved.min.x, moved.max.y - barHeight, moved.max.x, moved.max.y), 0.007f, 0.25f);
    }
    TextStyle ts = Gui.styles[8];
    ts.color = ColorMul(ts.color, hoverLight * 0.15f + 0.85f);
    ts.size = Vec2(barHeight * 0.87f, barHeight * 0.87f);
    Rectangle clip = c.clip & Rectangle(moved.min.x, moved.max.y - barHeight, moved.max.x - 0.01f, moved.max.y);
    // Inside the effect image the title is cut to the bar alone; the context's clip is applied
    // later, when the image goes to the screen.
    if (redirected) clip = Rectangle(moved.min.x, moved.max.y - barHeight, moved.max.x - 0.01f, moved.max.y);
    SetClipRect(&clip);
    DrawTextW(ts, moved.min.x + barHeight * 0.2f, moved.max.y - barHeight * 0.5f, title.text());
    SetClipRect(redirected ? nullptr : &c.clip);
  }
  children.draw(GuiContext::forWindow(c, *this));
  for (Button &b : buttons) b.draw(c);
  if (redirected) {
    Image &img = WindowEffectEnd();
    SetClipRect(&c.clip);
    if (effect) {
      effect->draw(img, nullptr);
    } else {
      // The style reports the area it paints, so that whatever it draws around the rect is copied
      // back too; without a style the rect is enough.
      Rectangle area = style ? style->coverRect(moved) : moved;
      DrawImagePartInPlace(img, area, WhiteAlpha(alpha));
    }
  }
  if (Gui.mouseFocus == this && resizeEdges) {
    Int slot = ResizeImageSlot(resizeEdges);
    if (Image *cursor = slot >= 0 ? Gui.image(slot) : nullptr) {
      Vec2 size = PixelToScreenSize(VecI2(cursor->w, cursor->h)), p = Mouse.pos;
      AlignToPixel(p);
      SetClipRect(&c.clip);
      cursor->drawCentered(Color(255, 255, 255, 255), Color(0, 0, 0, 0), p, size.x, size.y);
    }
  }
}

// --- save and load ---

Bool Window::save(File &f) const {
  if (!GuiObj::save(f)) return false;
  f.putVarUInt(2);
  f.putByte(flags);
  f.put(level);
  f.put(&clientRect, 16);
  // Stored inverted, as a hidden flag; load() turns it back.
  f.putByte(!barVisible);
  f.putByte(fadeState);
  f.put(barHeight);
  f.put(alpha);
  f.put(flash);
  f.putStr(title);
  // A style is stored by its file name. One without a name is written as an empty string, which
  // load() reads as the Gui's window style.
  CChar *name = style ? GuiStyleStore.fileName(style) : nullptr;
  f.putStr(name ? name : u"");
  for (const Button &b : buttons)
    if (!b.save(f)) return false;
  return f.flush();
}

Bool Window::load(File &f) {
  del();
  if (!GuiObj::load(f)) return false;
  UInt version;
  if (!f.getVarUInt(version) || version > 2) return false;
  type = GO_WINDOW;
  Byte barHidden = 0;
  if (!GetRaw(f, flags) || !GetRaw(f, level) || !f.get(&clientRect, 16) || !GetRaw(f, barHidden) || !GetRaw(f, fadeState) ||
      !GetRaw(f, barHeight) || !GetRaw(f, alpha) || !GetRaw(f, flash))
    return false;
  barVisible = !barHidden;
  Str styleName;
  // The versions differ in how strings are stored: 2 uses the current string form, 1 raw wide
  // strings, and 0 raw 8-bit strings that are converted on assignment.
  if (version == 2) {
    if (!f.getStr(title) || !f.getStr(styleName)) return false;
  } else if (version == 1) {
    if (!f.getStrRaw(title) || !f.getStrRaw(styleName)) return false;
  } else {
    AnsiStr t, s;
    if (!f.getStrRaw(t) || !f.getStrRaw(s)) return false;
    title = t;
    styleName = s;
  }
  style = styleName.length() ? static_cast<GuiStyle *>(GuiStyleStore.getOrExit(styleName)) : &Gui.windowStyle;
  static const Int slots[3] = {GUI_WIN_MINIMIZE, GUI_WIN_MAXIMIZE, GUI_WIN_CLOSE};
  for (Int i = 0; i < 3; i++) {
    Button &b = buttons[i];
    if (!b.load(f)) return false;
    // Parents and callbacks are not part of the saved data, so both are connected again here, as
    // setupButtons() does for a new window.
    b.parent = this;
    // A button that came without an image, or with the general button image, gets the picture of
    // its slot in the bar.
    if (!b.image || b.image.resource() == Gui.image(GUI_BUTTON)) b.image = Gui.images[slots[i]];
  }
  closeButton().setCallback(HideWindow, this);
  return true;
}

// --- context ---

GuiContext GuiContext::forWindow(const GuiContext &parent, const Window &window) {
  // Children are placed from the client area's top left corner with y running negative downwards,
  // so the offset is (min.x, max.y). Cutting the clip with the parent's keeps a nested window's
  // children inside every window around it. The offset is aligned to whole pixels, while the
  // client rect keeps its exact place.
  GuiContext c(parent, window);
  c.client = window.clientRect + parent.offset;
  c.clip = parent.clip & c.client;
  c.offset = Vec2(c.client.min.x, c.client.max.y);
  AlignToPixel(c.offset);
  return c;
}

} // namespace KV
