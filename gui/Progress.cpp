// Progress bar: values, drawing, save and load.
#include "gui/Progress.h"
#include "graphics/Font.h"
#include "graphics/RenderState.h"
#include "graphics/TextStyle.h"
#include "gui/Gui.h"
#include "gui/GuiFile.h"
#include "math/Scalar.h"

namespace KV {

// del() keeps the image references, so they are released here.
Progress::~Progress() {
  Progress::del();
  backImage.clear();
  barImage.clear();
}

Progress &Progress::create(Int mode) {
  del();
  textMode = mode;
  type = GO_PROGRESS;
  backColor = barColor = Color(255, 255, 255, 255);
  frameColor = Color(0, 0, 0, 112);
  backImage = Gui.images[GUI_PROGRESS0];
  barImage = Gui.images[GUI_PROGRESS1];
  rect = Rectangle(0, -0.04f, 0.4f, 0);
  return *this;
}

void Progress::del() {
  textMode = imageMode = 0;
  backColor = barColor = frameColor = Color(0, 0, 0, 0);
  value = 0;
  GuiObj::del();
}

// NaN fails both comparisons and becomes 0, so the value stays within 0..1.
Progress &Progress::setValue(Flt v) {
  value = v >= 1 ? 1 : v > 0 ? v : 0;
  return *this;
}

// Converted before dividing, so 3 of 4 gives 0.75 rather than 0. A total of zero or less counts as
// no progress.
Progress &Progress::setValue(Int done, Int total) { return setValue(total > 0 ? Flt(done) / Flt(total) : 0.0f); }

// In mode 1 a value of 0.256 gives "26%". Any other nonzero mode gives the value itself.
Str Progress::text() const {
  Str s;
  if (textMode == 1) {
    s += Round(value * 100);
    s += u'%';
  } else if (textMode) {
    s += value;
  }
  return s;
}

// Layers go from back to front: background, bar, text, frame. A colour with alpha 0 switches its
// layer off. Without an image a plain rectangle is drawn whatever imageMode says.
void Progress::draw(const GuiContext &c) {
  if (hidden || c.hidden) return;
  Rectangle r = rect + c.offset;
  if (!Cuts(r, c.clip)) return;
  SetClipRect(&c.clip);
  const Color none(0, 0, 0, 0);
  if (backColor.a) {
    if (Image *img = backImage.resource()) {
      if (imageMode == 0) img->drawBorderColor(backColor, none, r, 0.01f, 0.25f);
      else if (imageMode == 1) img->drawColor(backColor, none, r);
    } else {
      r.draw(backColor, true);
    }
  }
  if (barColor.a) {
    Rectangle bar = r;
    // With r starting at 0.1 and 0.4 wide, a value of 0.25 puts the bar's right edge at 0.2.
    bar.max.x = r.min.x + r.width() * value;
    if (Image *img = barImage.resource()) {
      if (imageMode == 0) img->drawBorderColor(barColor, none, bar, 0.01f, 0.25f);
      else if (imageMode == 1) img->drawPart(barColor, none, bar.min.x, bar.max.y, bar.width(), bar.height(), 0, 0, value, 1);
    } else {
      bar.draw(barColor, true);
    }
  }
  if (textMode) {
    TextStyle ts;
    ts.color = ColorInvert(backColor);
    ts.size = Vec2(r.height(), r.height());
    DrawTextAt(ts, r.center(), text().text());
  }
  if (frameColor.a) r.draw(frameColor, false);
}

// --- save and load ---

static CChar *ImageName(const ImageRef &image) {
  CChar *name = image ? ImageStore.fileName(image.resource()) : nullptr;
  return name ? name : u"";
}

// Writes version 3. The order of the 14 bytes, the value and the two names must match load(); a
// change of layout needs a new version number and its own branch there. Each mode is stored in one
// byte.
Bool Progress::save(File &f) const {
  if (!GuiObj::save(f)) return false;
  f.putVarUInt(3);
  Byte b[14] = {Byte(textMode), Byte(imageMode), backColor.r, backColor.g, backColor.b, backColor.a,
                barColor.r, barColor.g, barColor.b, barColor.a, frameColor.r, frameColor.g, frameColor.b, frameColor.a};
  f.put(b, 14);
  f.put(value);
  f.putStr(ImageName(backImage));
  f.putStr(ImageName(barImage));
  return f.flush();
}

// Files before version 3 hold blue first: bytes 10, 20, 30, 255 become red 30, green 20, blue 10,
// alpha 255.
static Color ReadColor(const Byte *b, Bool swapped) {
  return swapped ? Color(b[2], b[1], b[0], b[3]) : Color(b[0], b[1], b[2], b[3]);
}

static void SetImage(ImageRef &image, const Str &name) {
  if (name.length()) image.set(name.text());
  else image.clear();
}

// A failed read returns false with the fields read so far already set. Fields that an older
// version lacks keep the value from del() or get the one create() uses.
Bool Progress::load(File &f) {
  del();
  if (!GuiObj::load(f)) return false;
  type = GO_PROGRESS;
  UInt version;
  if (!f.getVarUInt(version) || version > 3) return false;
  Byte mode;
  if (!GetRaw(f, mode)) return false;
  textMode = mode;
  // Version 0 holds only the background and frame colours and one image name, the bar's.
  if (version == 0) {
    Byte b[8];
    AnsiStr name;
    if (!f.get(b, 8) || !GetRaw(f, value) || !f.getStrRaw(name)) return false;
    backColor = ReadColor(b, true);
    frameColor = ReadColor(b + 4, true);
    barColor = Color(255, 255, 255, 255);
    backImage = Gui.images[GUI_PROGRESS0];
    SetImage(barImage, Str(name));
    if (!barImage) barImage = Gui.images[GUI_PROGRESS1];
    return true;
  }
  // Version 1 has no image mode, so it stays 0 from del().
  if (version >= 2) {
    if (!GetRaw(f, mode)) return false;
    imageMode = mode;
  }
  Byte b[12];
  if (!f.get(b, 12) || !GetRaw(f, value)) return false;
  Bool swapped = version < 3;
  backColor = ReadColor(b, swapped);
  barColor = ReadColor(b + 4, swapped);
  frameColor = ReadColor(b + 8, swapped);
  Str back, bar;
  // Both names are read before either image is set, so a file cut off here changes no image.
  if (version == 1) {
    AnsiStr a, z;
    if (!f.getStrRaw(a) || !f.getStrRaw(z)) return false;
    back = a;
    bar = z;
  } else if (!f.getStr(back) || !f.getStr(bar)) {
    return false;
  }
  SetImage(backImage, back);
  SetImage(barImage, bar);
  return true;
}

} // namespace KV
