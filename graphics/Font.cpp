// Fonts: the ".font" reader and writer, the character maps, kerning and measuring, text codes,
// the store and the default font.
#include "graphics/Font.h"
#include "graphics/TextStyle.h"
#include "math/Scalar.h"
#include "misc/Char.h"
#include "misc/File.h"
#include "misc/Memory.h"
#include "misc/Str.h"
#include "misc/EngineLocks.h"

#include <type_traits>
#include <vector>

namespace KV {

static Bool LoadFontResource(Font &font, ResourceElm &elm) { return font.loadFile(elm.name); }
ResourceStoreOf<Font> FontStore(16, LoadFontResource);
Font DefaultFont;

namespace {
const UInt FONT_MAGIC = 0x544E4F46; // "FONT"
const UInt FONT_VERSION = 2;
// Page indexes are bytes.
const UInt MAX_PAGES = 256;
} // namespace

Font::Font() {
  FillBytes(map8, 0xFF, sizeof(map8));
  FillBytes(map16, 0xFF, sizeof(map16));
}

Font &Font::del() {
  pageMode = pixelHeight = 0;
  paddingLeft = paddingRight = paddingTop = paddingBottom = 0;
  FillBytes(map8, 0xFF, sizeof(map8));
  FillBytes(map16, 0xFF, sizeof(map16));
  chars.del();
  pages.del();
  return *this;
}

void Font::buildMaps() {
  FillBytes(map8, 0xFF, sizeof(map8));
  FillBytes(map16, 0xFF, sizeof(map16));
  // From the last to the first, so that the first record of a character wins.
  for (Int i = chars.count - 1; i >= 0; i--) {
    Char c = Char(chars[i].chr);
    if (!c) continue;
    Char8 c8 = NarrowChar(c);
    if (WidenChar(c8) == c) map8[Byte(c8)] = UShort(i);
    map16[c] = UShort(i);
  }
  UShort replace = FONT_NONE;
  for (Char c : {u'?', u'*', u'#', u'.'})
    if (map16[c] != FONT_NONE) {
      replace = map16[c];
      break;
    }
  if (replace == FONT_NONE) return;
  for (Int i = 1; i < 256; i++)
    if (map8[i] == FONT_NONE) map8[i] = replace;
  for (Int i = 1; i < 65536; i++)
    if (map16[i] == FONT_NONE) map16[i] = replace;
}

Bool Font::load(File &f) {
  del();
  UInt magic = 0, version = 0;
  if (!f.get(&magic, 4) || magic != FONT_MAGIC || !f.getVarUInt(version) || version > FONT_VERSION) return false;
  Byte h[6] = {};
  Bool ok;
  if (version == 0) {
    ok = f.get(h + 1, 3);
    h[0] = 0;
    h[4] = h[2]; // top = left, bottom = right
    h[5] = h[3];
  } else if (version == 1) {
    ok = f.get(h + 1, 5);
  } else {
    ok = f.get(h, 6);
  }
  UInt pageCount = 0, charCount = 0;
  ok = ok && f.get(&pageCount, 4) && f.get(&charCount, 4);
  // Counts are bounded by the bytes that must follow (36 per record, at least 4 per page), and
  // pages by what a byte index can reach; a zero height would divide every scale.
  if (!ok || h[1] == 0 || pageCount > MAX_PAGES || Long(charCount) * Long(sizeof(FontChar)) + Long(pageCount) * 4 > f.left())
    return false;
  chars.resize(Int(charCount));
  if (charCount && !f.get(chars.data, Int(charCount * sizeof(FontChar)))) {
    del();
    return false;
  }
  for (Int i = 0; i < chars.count; i++)
    if (chars[i].page >= pageCount) { // drawing would read past the pages
      del();
      return false;
    }
  pageMode = h[0];
  pixelHeight = h[1];
  paddingLeft = h[2];
  paddingRight = h[3];
  paddingTop = h[4];
  paddingBottom = h[5];
  buildMaps();
  pages.setNum(Int(pageCount));
  for (Int i = 0; i < pages.count; i++)
    if (!f.skip(4) || !pages[i].loadData(f, true)) return false;
  return true;
}

Bool Font::loadFile(const Str &name) {
  File f;
  if (!f.read(name)) {
    del();
    return false;
  }
  return load(f);
}

Bool Font::save(File &f) const {
  f.putUInt(FONT_MAGIC);
  f.putVarUInt(FONT_VERSION);
  Byte h[6] = {pageMode, pixelHeight, paddingLeft, paddingRight, paddingTop, paddingBottom};
  if (!f.put(h, 6)) return false;
  f.putUInt(UInt(pages.count));
  f.putUInt(UInt(chars.count));
  if (chars.count && !f.put(chars.data, Int(chars.count * Int(sizeof(FontChar))))) return false;
  for (Int i = 0; i < pages.count; i++)
    if (!pages[i].save(f)) return false; // its own magic, then the data
  return f.flush();
}

Int Font::kerning(const FontChar *a, const FontChar *b) {
  if (!a || !b) return 0;
  Int best = 0x7FFFFFFF;
  for (Int i = 0; i < 8; i++) {
    Int r = a->gaps[i][1], l = b->gaps[i][0];
    if (r != 255 && l != 255 && r + l < best) best = r + l;
  }
  return best == 0x7FFFFFFF ? 0 : -(best / 2);
}

Int Font::charWidth8(Int mode, CChar8 *text) const {
  const FontChar *r = record8(text[0]);
  if (!r || (mode != 1 && mode != 2)) return 0;
  return mode == 1 ? r->width : r->width + kerning(r, text[0] ? record8(text[1]) : nullptr);
}

Int Font::charWidth16(Int mode, CChar *text) const {
  const FontChar *r = record16(text[0]);
  if (!r || (mode != 1 && mode != 2)) return 0;
  return mode == 1 ? r->width : r->width + kerning(r, text[0] ? record16(text[1]) : nullptr);
}

namespace {
// One walk for both widths: the map and the next record are looked up once per character.
template <typename C, typename Rec>
Int TextWidth(Int mode, const C *text, Int length, const UShort *map, const FontChar *chars, Rec rec) {
  if (!text || (mode != 1 && mode != 2) || length == 0) return 0;
  Int sum = 0;
  if (mode == 1) {
    // Advances only: the map and the record, without the pointer form.
    auto add = [&](C c) {
      UInt m = map[UInt(std::make_unsigned_t<C>(c))];
      if (m != FONT_NONE) sum += chars[m].width;
    };
    if (length < 0) {
      // Two characters a turn: the terminator is checked once for each, the loop's step once.
      const C *t = text;
      for (; t[0] && t[1]; t += 2) {
        add(t[0]);
        add(t[1]);
      }
      if (t[0]) add(t[0]);
      return sum;
    }
    for (const C *t = text, *end = text + length; t != end && *t; t++) add(*t);
    return sum;
  }
  const FontChar *r = text[0] ? rec(text[0]) : nullptr;
  for (Int i = 0; text[i]; i++) {
    Bool last = i + 1 == length;
    const FontChar *next = !last && text[i + 1] ? rec(text[i + 1]) : nullptr;
    if (r) sum += r->width + (last ? 0 : Font::kerning(r, next));
    if (last) break;
    r = next;
  }
  return sum;
}
} // namespace

Int Font::textWidth8(Int mode, CChar8 *text, Int length) const {
  return TextWidth(mode, text, length, map8, static_cast<const FontChar *>(chars.data), [this](Char8 c) { return record8(c); });
}

Int Font::textWidth16(Int mode, CChar *text, Int length) const {
  return TextWidth(mode, text, length, map16, static_cast<const FontChar *>(chars.data), [this](Char c) { return record16(c); });
}

Flt FontPowFor(Flt pixelsX, Flt pixelsY, const Color &colour) {
  Flt bright = Clamp(Flt(Max(Max(colour.r, colour.g), colour.b)) * 0.01f, 0.f, 1.f);
  return 1 + Clamp((Min(pixelsX, pixelsY) - 31) * bright * (-1.f / 13), 0.f, 2.f);
}

Int TextCodeFind(CChar *pos, const TextCode *codes, Int count) {
  Int lo = 0, hi = count; // first code whose position is >= pos
  while (lo < hi) {
    Int mid = (lo + hi) / 2;
    if (codes[mid].pos < pos) lo = mid + 1;
    else hi = mid;
  }
  if (lo < count && codes[lo].pos == pos) return lo;
  return lo - 1;
}

void CreateDefaultFont() {
  // The pak set's lock comes before DisplayLock: the file is read outside it, its pages made inside.
  std::vector<Byte> bytes;
  {
    DisplayLockStepOut out;
    File f;
    if (f.read(Str(u"font/Arial.font")) && f.size() < FILE_MEM_MAX) {
      bytes.resize(size_t(f.size()));
      if (!f.get(bytes.data(), Int(bytes.size()))) bytes.clear();
    }
  }
  File mem(bytes.data(), Long(bytes.size()));
  DefaultFont.load(mem);
  DefaultTextStyle.reset();
}

void DeleteFonts() {
  {
    DisplayLockStepOut out; // the stores' locks come before DisplayLock
    TextStyleStore.del();
    FontStore.del();
  }
  DefaultFont.del();
}

} // namespace KV
