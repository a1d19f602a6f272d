// Region: the parts, bar layout, the children's context, input, drawing, save and load.
#include "gui/Region.h"
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "graphics/RenderState.h"
#include "gui/Gui.h"
#include "gui/GuiFile.h"
#include "gui/GuiStyle.h"
#include "input/Mouse.h"
#include "input/Touch.h"

namespace KV {

// Shows content larger than its rectangle by turning two bar offsets into the coordinate origin
// its children are updated, tested and drawn with. Sizes flow one way: the totals are set from a
// given size or from the children's extents, layoutBars decides which bars are needed and what
// client area remains, and childContext derives clip and origin from that. A change to a total has
// no effect on the layout until layoutBars runs. In a frame, the corner pan and the bars are
// handled before the children, so the children get the offsets of the same frame.
Region::~Region() { Region::del(); }

Region &Region::create() {
  del();
  type = GO_REGION;
  focusable = true;
  barWidth = 0.05f;
  style = &Gui.regionStyle;
  corner.create(Str());
  // The parts give up the keyboard focus that SlideBar::create turns on, so these lines must
  // follow the create calls. The zero lengths replace the bar's default total of 11 and hide both
  // bars until there is content.
  corner.focusable = false;
  corner.image = Gui.images[GUI_BUTTON];
  horizontal.create().setLengths(0, 0);
  vertical.create().setLengths(0, 0);
  horizontal.focusable = vertical.focusable = false;
  corner.parent = horizontal.parent = vertical.parent = this;
  return *this;
}

void Region::del() {
  children.del();
  horizontal.del();
  vertical.del();
  corner.del();
  focusable = false;
  barWidth = 0;
  clientRect = Rectangle(0, 0, 0, 0);
  style = nullptr;
  GuiObj::del();
}

// Only ever raises the totals, so removing or shrinking a child needs setContentSize(nullptr),
// which starts again from zero.
void Region::raiseTotals(const GuiObj &child) {
  Flt right, bottom;
  if (child.hidden || !child.extent(right, bottom)) return;
  horizontal.total = Max(horizontal.total, right);
  vertical.total = Max(vertical.total, bottom);
}

Region &Region::setContentSize(const Vec2 *size) {
  if (size) {
    horizontal.total = size->x;
    vertical.total = size->y;
  } else {
    horizontal.total = vertical.total = 0;
    for (Int i = children.count() - 1; i >= 0; i--) raiseTotals(*children[i]);
  }
  layoutBars();
  return *this;
}

// The bars depend on each other, since each takes barWidth from the other's length. With a 0.3 by
// 0.2 rect, bars of 0.05 and content 0.4 by 0.18, the height fits at first; the horizontal bar
// then cuts the client to 0.15, so the vertical one is needed too.
void Region::layoutBars() {
  const Rectangle &r = rect;
  Flt w = barWidth, W = horizontal.total, H = vertical.total;
  clientRect = r;
  // The 0.0002 tolerance is the one in SlideBar::setLengths, so the space reserved here and the
  // bar's own hidden flag agree.
  Bool needV = H > clientRect.height() + 0.0002f;
  if (needV) clientRect.max.x -= w;
  if (W > clientRect.width() + 0.0002f) {
    clientRect.min.y += w;
    if (!needV && H > clientRect.height() + 0.0002f) clientRect.max.x -= w;
  }
  horizontal.setLengths(clientRect.width(), W);
  // Each bar ends where the other's strip begins, which leaves the square for the corner free when
  // both are shown.
  horizontal.setRect(Rectangle(r.min.x, r.min.y, clientRect.max.x, r.min.y + w));
  vertical.setLengths(clientRect.height(), H);
  vertical.setRect(Rectangle(r.max.x - w, clientRect.min.y, r.max.x, r.max.y));
  corner.setRect(Rectangle(r.max.x - w, r.min.y, r.max.x, r.min.y + w));
  corner.setHidden(horizontal.hidden || vertical.hidden);
}

void Region::setRect(const Rectangle &r) {
  GuiObj::setRect(r);
  layoutBars();
}

// The client is in the parent's coordinates and has to move along. The children stay as they are,
// because their positions count from the client's top left corner.
void Region::move(const Vec2 &delta) {
  GuiObj::move(delta);
  clientRect.min += delta;
  clientRect.max += delta;
  corner.move(delta);
  horizontal.move(delta);
  vertical.move(delta);
}

// Child coordinates start at the client's top left with y going up, so content lies at negative y
// and scrolling down raises the origin. With a client top at 0.5 and a vertical offset of 0.1 the
// origin is at 0.6, and a child's edge at -0.1 lands on the client's top.
GuiContext Region::childContext(const GuiContext &parent) const {
  GuiContext c(parent, *this);
  c.client = clientRect + parent.offset;
  c.clip = parent.clip & c.client;
  c.offset = Vec2(c.client.min.x - horizontal.offsetValue, c.client.max.y + vertical.offsetValue);
  AlignToPixel(c.offset);
  return c;
}

// --- input ---

void Region::update(const GuiContext &c) {
  GuiContext parts(c, *this);
  corner.update(parts);
  if (corner.on) {
    // The pan: twice the device's movement, which keeps counting while the cursor is held.
    if (Gui.mouseFocus == &corner) {
      Mouse.keepInPlace();
      // The first false lets a running glide continue, the second queues the bar's callback. The
      // signs make the view travel with the pointer: down raises the vertical offset.
      horizontal.setOffset(horizontal.offsetValue + Mouse.rawDelta.x * 2, false, false);
      vertical.setOffset(vertical.offsetValue - Mouse.rawDelta.y * 2, false, false);
    }
    for (Int i = 0; i < Touches.count; i++)
      if (Touches[i].guiObj == &corner) {
        horizontal.setOffset(horizontal.offsetValue + Touches[i].delta.x * 2, false, false);
        vertical.setOffset(vertical.offsetValue - Touches[i].delta.y * 2, false, false);
      }
  }
  horizontal.update(parts);
  vertical.update(parts);
  children.update(childContext(c));
}

// Later calls overwrite earlier ones, so the region claims the pointer first, then its parts, then
// its children. The wheel goes to the horizontal bar only when the vertical one has nothing to
// scroll.
void Region::hoverTest(const GuiContext &c) {
  if (!hidden && !c.hidden && Cuts(Mouse.pos, (rect + c.offset) & c.clip)) {
    Gui.mouseOver = this;
    if (vertical.scrollable) Gui.wheelTarget = &vertical;
    else if (horizontal.scrollable) Gui.wheelTarget = &horizontal;
    GuiContext parts(c, *this);
    corner.hoverTest(parts);
    horizontal.hoverTest(parts);
    vertical.hoverTest(parts);
  }
  children.hoverTest(childContext(c));
}

// The first hit wins here, so the order is the reverse of hoverTest: children, then parts, and the
// region itself when nothing inside it was met.
GuiObj *Region::hitTest(const GuiContext &c, const Vec2 &point) {
  if (hidden || c.hidden || !Cuts(point, (rect + c.offset) & c.clip)) return nullptr;
  if (GuiObj *h = children.hitTest(childContext(c), point)) return h;
  GuiContext parts(c, *this);
  if (GuiObj *h = vertical.hitTest(parts, point)) return h;
  if (GuiObj *h = horizontal.hitTest(parts, point)) return h;
  if (GuiObj *h = corner.hitTest(parts, point)) return h;
  return this;
}

// --- drawing ---

void Region::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  SetClipRect(&c.clip);
  Rectangle r = rect + c.offset;
  if (style) style->draw(r);
  GuiContext parts(c, *this);
  corner.draw(parts);
  horizontal.draw(parts);
  vertical.draw(parts);
  children.draw(childContext(c));
  if (focusable && contains(Gui.keyboardFocus)) {
    // Children draw under the narrower client clip, which would cut off the outline around the
    // whole rect.
    SetClipRect(&c.clip);
    DrawGuiOutline(r);
  }
}

// --- save and load ---

Bool Region::save(File &f) const {
  if (!GuiObj::save(f)) return false;
  f.putVarUInt(1);
  f.putByte(focusable);
  f.put(barWidth);
  f.put(&clientRect, 16);
  if (!corner.save(f) || !horizontal.save(f) || !vertical.save(f)) return false;
  // The default style is written as an empty name, which load turns back into Gui.regionStyle. The
  // children are not written here.
  CChar *name = style && style != &Gui.regionStyle ? GuiStyleStore.fileName(style) : nullptr;
  f.putStr(name ? name : u"");
  return f.flush();
}

Bool Region::load(File &f) {
  del();
  if (!GuiObj::load(f)) return false;
  UInt version;
  // Fields are read in the order save writes them. A failure further down returns with the region
  // partly filled.
  if (!f.getVarUInt(version) || version > 1) return false;
  type = GO_REGION;
  Byte focus;
  if (!GetRaw(f, focus) || !GetRaw(f, barWidth) || !f.get(&clientRect, 16)) return false;
  focusable = focus != 0;
  if (!corner.load(f)) return false;
  corner.parent = this;
  if (!corner.image) corner.image = Gui.images[GUI_BUTTON];
  if (!horizontal.load(f)) return false;
  horizontal.parent = this;
  if (!vertical.load(f)) return false;
  vertical.parent = this;
  Str name;
  // Version 0 stored the style name as an 8-bit string.
  if (version == 0) {
    AnsiStr name8;
    if (!f.getStrRaw(name8)) return false;
    name = name8;
  } else if (!f.getStr(name)) {
    return false;
  }
  style = name.length() ? GuiStyleStore.getOrExit(name) : nullptr;
  if (!style) style = &Gui.regionStyle;
  return true;
}

} // namespace KV
