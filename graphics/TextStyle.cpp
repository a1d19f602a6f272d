// Text styles: the ".txds" reader and writer, measuring through a style, line splitting, the store.
#include "graphics/TextStyle.h"
#include "graphics/Display.h"
#include "graphics/Font.h"
#include "math/Scalar.h"
#include "misc/File.h"
#include "misc/Str.h"
#include "misc/Text.h"

#include <cstring>
#include <string>

namespace KV {

// Built through the Defaults constructor because the plain one copies this very object.
TextStyle DefaultTextStyle{TextStyle::Defaults()};

static Bool LoadTextStyleResource(TextStyle &style, ResourceElm &elm) { return style.load(elm.name); }
ResourceStoreOf<TextStyle> TextStyleStore(16, LoadTextStyleResource);

namespace {
const UInt TXDS_MAGIC = 0x53445854; // "TXDS"
const UInt TXDS_VERSION = 3;

// The folder part of a path, without its last separator; empty without one.
Str FolderOf(const Str &path) {
  CChar *t = path.text();
  Int cut = -1;
  for (Int i = 0; t[i]; i++)
    if (t[i] == u'/' || t[i] == u'\\') cut = i;
  if (cut < 0) return Str();
  std::u16string s(t, size_t(cut));
  return Str(s.c_str());
}
} // namespace

// Takes the defaults as they are now; a later change to DefaultTextStyle doesn't reach styles
// already made.
TextStyle::TextStyle() { *this = DefaultTextStyle; }

TextStyle::TextStyle(Defaults) { font = &DefaultFont; }

TextStyle &TextStyle::reset() {
  *this = TextStyle(Defaults());
  return *this;
}

const Font &TextStyle::fontOrDefault() const { return font ? *font : DefaultFont; }

// Both axes use pixelHeight: a font 32 pixels high gets the screen size of 32 by 32 pixels. The
// result fits the display size it was converted for.
TextStyle &TextStyle::pixelSize() {
  Int h = fontOrDefault().pixelHeight;
  size = PixelToScreenSize(VecI2(h, h));
  return *this;
}

Bool TextStyle::load(const Str &name) {
  File f;
  if (!f.read(name)) {
    *this = DefaultTextStyle;
    return false;
  }
  return load(f, FolderOf(name));
}

// Reads into a separate style and assigns it at the very end, so a file that breaks off halfway
// leaves the defaults rather than a mixture.
Bool TextStyle::load(File &f, const Str &folder) {
  *this = DefaultTextStyle;
  UInt magic = 0, version = 0;
  if (!f.get(&magic, 4) || magic != TXDS_MAGIC || !f.getVarUInt(version) || version > TXDS_VERSION) return false;
  Byte b[32] = {};
  // Version 3 is 7 single bytes and six floats, 7 + 24 = 31. Older versions have 32, with the
  // floats starting at byte 8.
  if (!f.get(b, version == 3 ? 31 : 32)) return false;
  TextStyle s = DefaultTextStyle;
  s.spacingMode = b[0];
  s.shadow = b[1];
  Int floats = 8;
  if (version == 3) {
    s.shade = b[2];
    s.color = Color(b[3], b[4], b[5], b[6]);
    floats = 7;
  } else if (version == 2) {
    s.shade = b[2];
    s.color = Color(b[3], b[4], b[5], b[6]);
  } else {
    // Version 0 ignores byte 2 and uses 230, the same shade a default style has.
    s.shade = version == 0 ? 230 : b[2];
    s.color = Color(b[6], b[5], b[4], b[7]); // stored b, g, r, a
  }
  Flt v[6];
  // Copied as bytes because offset 7 isn't aligned for a float.
  std::memcpy(v, b + floats, sizeof(v));
  s.align = Vec2(v[0], v[1]);
  s.size = Vec2(v[2], v[3]);
  s.spacing = v[4];
  s.lineSpacing = v[5];
  Str fontName;
  if (version == 0) {
    AnsiStr narrow; // 8-bit, widened
    if (!f.getStrRaw(narrow)) return false;
    fontName = Str(narrow);
  } else if (!f.getStr(fontName)) {
    return false;
  }
  s.font = fontName.length() ? FontStore.getOrExit(fontName, folder, false) : &DefaultFont;
  if (!s.font) s.font = &DefaultFont; // a store not in the exiting mode gives null
  s.edit = nullptr;
  *this = s;
  return true;
}

// The byte order must match the version 3 branch of load. The caller supplies the font's name, as
// the style holds only a pointer; an empty name loads as DefaultFont.
Bool TextStyle::save(File &f, const Str &fontName) const {
  f.putUInt(TXDS_MAGIC);
  f.putVarUInt(TXDS_VERSION);
  Byte b[31] = {Byte(spacingMode), shadow, shade, color.r, color.g, color.b, color.a};
  Flt v[6] = {align.x, align.y, size.x, size.y, spacing, lineSpacing};
  std::memcpy(b + 7, v, sizeof(v));
  if (!f.put(b, 31)) return false;
  f.putStr(fontName);
  return f.flush();
}

namespace {
template <typename C> Int Length(const C *text) {
  Int n = 0;
  if (text)
    while (text[n]) n++;
  return n;
}
} // namespace

Flt TextStyle::textWidth(CChar *text, Int max) const {
  Int length = Length(text);
  Int count = max >= 0 && max < length ? max : length;
  if (!count) return 0;
  const Font &f = fontOrDefault();
  Flt w = f.pixelHeight ? Flt(f.textWidth16(spacingMode, text, count < length ? count : -1)) * size.x / f.pixelHeight : 0;
  // Modes other than 0 put spacing between characters only, mode 0 gives each its cell. With
  // spacing 0.06 and size.y 0.08, five characters add 4 * 0.0048 = 0.0192, or 0.024 in fixed
  // cells.
  return w + Flt(count - (spacingMode != 0 ? 1 : 0)) * spacing * size.y;
}

Flt TextStyle::textWidth8(CChar8 *text, Int max) const {
  Int length = Length(text);
  Int count = max >= 0 && max < length ? max : length;
  if (!count) return 0;
  const Font &f = fontOrDefault();
  Flt w = f.pixelHeight ? Flt(f.textWidth8(spacingMode, text, count < length ? count : -1)) * size.x / f.pixelHeight : 0;
  return w + Flt(count - (spacingMode != 0 ? 1 : 0)) * spacing * size.y;
}

Flt TextStyle::textWidthStr(const Str &text, Int max) const { return textWidth(text.text(), max); }

// Takes each character's width off x until the next doesn't fit. With characters 10 wide and x 17,
// the first leaves 7, so the result is 1; with nearest, 7 is past the middle at 5 and the result
// is 2. Text that fits entirely gives its length.
Int TextStyle::textPos(CChar *text, Flt x, Bool nearest) const {
  if (!text) return 0;
  const Font &f = fontOrDefault();
  Flt scale = f.pixelHeight ? size.x / f.pixelHeight : 0, extra = spacing * size.y;
  Int i = 0;
  for (; text[i]; i++) {
    Flt w = scale * Flt(f.charWidth16(spacingMode, text + i)) + extra;
    if (!(x > (nearest ? w / 2 : w))) break;
    x -= w;
  }
  return i;
}

Int TextStyle::lineCount(CChar *text, Flt width, Int wrapMode) const {
  Memc<TextRow> lines;
  SplitTextLines(text, *this, width, wrapMode, lines);
  return lines.count;
}

void SplitTextLines(CChar *text, const TextStyle &style, Flt width, Int wrapMode, Memc<TextRow> &lines) {
  lines.clear();
  if (!text || !text[0]) return;
  CChar *rest = text;
  for (;;) {
    Int length;
    if (wrapMode < 1 || wrapMode > 3) {
      length = 0;
      while (rest[length] && rest[length] != u'\n') length++;
    } else {
      // The small allowance keeps a text exactly as wide as the limit from wrapping through
      // rounding.
      Int b = style.textPos(rest, width + EPS, false);
      Int space = -1;
      length = -1;
      // Includes b itself: a space there doesn't fit, yet it is a valid break because it is
      // dropped. A line feed or the end of the text takes precedence over an earlier space.
      for (Int i = 0; i <= b; i++) {
        if (!rest[i] || rest[i] == u'\n') {
          length = i;
          break;
        }
        if (rest[i] == u' ' && wrapMode != 3) space = i;
      }
      if (length < 0) {
        // If three characters of "abcdef" fit, mode 1 runs on to 6 and the other modes cut at 3.
        // At least one character is taken even if none fits, otherwise the loop would never
        // advance.
        if (space >= 0) length = space;
        else if (wrapMode == 1)
          for (length = b; rest[length] && rest[length] != u' ' && rest[length] != u'\n';) length++;
        else length = b > 1 ? b : 1;
      }
    }
    TextRow &line = lines.New();
    line.start = rest;
    line.length = length;
    line.offset = Int(rest - text);
    rest += length;
    if (!rest[0]) return;
    // Drops one separator only, so "a\n\nb" gives the rows "a", "" and "b", and a trailing line
    // feed gives a last empty row.
    if (rest[0] == u' ' || rest[0] == u'\n') rest++;
  }
}

} // namespace KV
