// Desktop, GuiCustom and GuiImage.
#include "gui/Desktop.h"
#include "graphics/Display.h"
#include "graphics/RenderState.h"
#include "gui/Gui.h"
#include "input/Mouse.h"
#include "gui/GuiFile.h"

namespace KV {

// --- Desktop ---

static Rectangle WholeScreen() { return Rectangle(-Display.extent.x, -Display.extent.y, Display.extent.x, Display.extent.y); }

// The size is that of the screen at this moment; GuiManager::layoutDesktops sets it again when the
// screen changes. An extent of 1.6 by 1 gives x from -1.6 to 1.6 and y from -1 to 1.
Desktop::Desktop() {
  type = GO_DESKTOP;
  rect = WholeScreen();
}

Desktop::~Desktop() { Desktop::del(); }

void Desktop::del() {
  children.del();
  GuiObj::del();
}

// The root context that the controls' contexts derive from. A desktop that is not active counts as
// hidden and therefore disabled. The desktop's own hidden flag is not included, so hoverAll and
// drawAll test it themselves.
GuiContext GuiContext::forDesktop(const Desktop &desktop) {
  GuiContext c;
  c.hidden = Gui.activeDesktop != &desktop;
  c.disabled = c.hidden || desktop.disabled;
  c.offset = Vec2(0, 0);
  c.clip = c.client = desktop.rect;
  return c;
}

void Desktop::hoverAll() {
  if (hidden) return;
  // The small margin lets a point right on the screen's edge count. The desktop is set first and a
  // control under the mouse then replaces it.
  if (Cuts(Mouse.pos, Rectangle(rect).extend(0.000035f))) Gui.mouseOver = this;
  children.hoverTest(GuiContext::forDesktop(*this));
}

GuiObj *Desktop::hitTestAll(const Vec2 &point) {
  if (GuiObj *hit = children.hitTest(GuiContext::forDesktop(*this), point)) return hit;
  return Cuts(point, Rectangle(rect).extend(0.000035f)) ? this : nullptr;
}

// Runs for inactive desktops too, whose controls then see a hidden context.
void Desktop::updateAll() { children.update(GuiContext::forDesktop(*this)); }

void Desktop::drawAll() {
  if (!hidden) children.draw(GuiContext::forDesktop(*this));
}

// --- GuiCustom ---

GuiCustom::~GuiCustom() { GuiCustom::del(); }

GuiCustom &GuiCustom::create(Ptr value) {
  del();
  // Stored after del, so the reset cannot touch it.
  user = value;
  type = GO_CUSTOM;
  return *this;
}

void GuiCustom::del() {
  focusable = false;
  GuiObj::del();
}

// The user pointer is not written here, as it would mean nothing in another run.
Bool GuiCustom::save(File &f) const {
  if (!GuiObj::save(f)) return false;
  f.putVarUInt(0);
  f.putByte(focusable);
  return f.flush();
}

Bool GuiCustom::load(File &f) {
  del();
  if (!GuiObj::load(f)) return false;
  UInt version;
  if (!f.getVarUInt(version) || version != 0) return false;
  type = GO_CUSTOM;
  Byte b;
  if (!GetRaw(f, b)) return false;
  focusable = b != 0;
  return true;
}

// --- GuiImage ---

GuiImage::~GuiImage() { GuiImage::del(); }

// Sets visible defaults, since a fresh object has transparent colours: white tint, nothing added,
// a faint black frame and a 0.3 square whose top left corner is at the origin.
GuiImage &GuiImage::create(const ImageRef &value) {
  del();
  type = GO_IMAGE;
  blend = 1;
  frameColor = Color(0, 0, 0, 112);
  color = Color(255, 255, 255, 255);
  colorAdd = Color(0, 0, 0, 0);
  image = value;
  rect = Rectangle(0, -0.3f, 0.3f, 0);
  return *this;
}

GuiImage &GuiImage::create(const Rectangle &r, const ImageRef &value) {
  create(value);
  setRect(r);
  return *this;
}

void GuiImage::del() {
  blend = 0;
  frameColor = Color(0, 0, 0, 0);
  GuiObj::del();
}

void GuiImage::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  Rectangle r = rect + c.offset;
  if (!Cuts(r, c.clip)) return;
  AlignRectToPixels(r);
  SetClipRect(&c.clip);
  if (image) {
    SetAlphaMode(Byte(blend));
    image->drawColor(color, colorAdd, r);
    // Back to mode 1, so that the blend does not carry over to the frame and later controls.
    SetAlphaMode(1);
  }
  if (frameColor.a) r.draw(frameColor, false);
}

// The layout is one blend byte, then three colours as r, g, b, a, 13 bytes in all, then the
// image's file name, empty when there is none. Only blend values 0..255 survive.
Bool GuiImage::save(File &f) const {
  if (!GuiObj::save(f)) return false;
  f.putVarUInt(3);
  Byte b[13] = {Byte(blend), frameColor.r, frameColor.g, frameColor.b, frameColor.a, color.r, color.g, color.b, color.a,
                colorAdd.r, colorAdd.g, colorAdd.b, colorAdd.a};
  f.put(b, 13);
  CChar *name = image ? ImageStore.fileName(image.resource()) : nullptr;
  f.putStr(name ? name : u"");
  return f.flush();
}

// Older data stores blue first: bytes 10, 20, 30, 255 read as bgra give red 30, green 20, blue 10.
static Color ColorFrom(const Byte *b, Bool bgra) { return bgra ? Color(b[2], b[1], b[0], b[3]) : Color(b[0], b[1], b[2], b[3]); }

Bool GuiImage::load(File &f) {
  del();
  if (!GuiObj::load(f)) return false;
  UInt version;
  if (!f.getVarUInt(version) || version > 3) return false;
  type = GO_IMAGE;
  Str name;
  // Version 0 has only the blend and the frame colour, so the tint is set to white. Versions 1 and
  // 2 have all three colours as bgra, version 3 as rgba; the name is 8-bit text up to version 1.
  if (version == 0) {
    Byte b[5];
    AnsiStr name8;
    if (!f.get(b, 5) || !f.getStrRaw(name8)) return false;
    blend = b[0];
    frameColor = ColorFrom(b + 1, true);
    color = Color(255, 255, 255, 255);
    colorAdd = Color(0, 0, 0, 0);
    name = name8;
  } else {
    Byte b[13];
    if (!f.get(b, 13)) return false;
    blend = b[0];
    Bool bgra = version < 3;
    frameColor = ColorFrom(b + 1, bgra);
    color = ColorFrom(b + 5, bgra);
    colorAdd = ColorFrom(b + 9, bgra);
    if (version == 1) {
      AnsiStr name8;
      if (!f.getStrRaw(name8)) return false;
      name = name8;
    } else if (!f.getStr(name)) {
      return false;
    }
  }
  // del leaves the image reference alone, so an empty name has to release it or the former picture
  // would stay.
  if (name.length()) image.load(name);
  else image.release();
  return true;
}

} // namespace KV
