// Rendering a TrueType font with FreeType into the engine's ".font" (tools/databuild/fonts/FontBuild.h).
#include "tools/databuild/fonts/FontBuild.h"

#include "graphics/Display.h"
#include "graphics/Font.h"
#include "graphics/Image.h"
#include "misc/File.h"
#include "misc/Str.h"
#include "port/gpu/RecordingDevice.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace KV {

namespace {

// Renders a font's characters into cells, packs the cells onto square pages and saves pages and
// character records as one font file. BuildFont runs in stages joined by the Glyph list: FreeType
// fills each cell's coverage, the packer then gives it a page and position, and the last stages
// read both. FreeType is finished before packing starts, since the cells hold their own copies of
// the pixels. The pages are made through the global D3DDevice, which is swapped for a recording
// device meanwhile and must be put back on each way out.
const Int PAGE = 1024;
const Int GUTTER = 2; // between cells, so that lower mips and the blur keep neighbours apart

struct Glyph {
  Char chr;
  Int advance;
  Int w, h;                 // cell: advance and rows with the padding around them
  std::vector<Byte> cover;  // w x h
  // Page -1 means not packed yet; the packing loop picks its candidates by it.
  Int page = -1, x = 0, y = 0;
};

// Appends to out, so ranges read before a malformed part stay there even when the result is false.
// A single code such as "41" becomes the range 41 to 41; a reversed range or a code above FFFF is
// refused.
Bool ParseRangesIn(const std::string &s, std::vector<std::pair<UInt, UInt>> &out) {
  size_t at = 0;
  while (at < s.size()) {
    size_t comma = s.find(',', at);
    std::string part = s.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    size_t dash = part.find('-');
    char *end = nullptr;
    unsigned long a = std::strtoul(part.c_str(), &end, 16);
    unsigned long b = a;
    if (dash != std::string::npos) b = std::strtoul(part.c_str() + dash + 1, &end, 16);
    if (part.empty() || !end || *end || a > 0xFFFF || b > 0xFFFF || b < a) return false;
    out.push_back({UInt(a), UInt(b)});
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return !out.empty();
}

Bool Fail(std::string &error, const char *what) {
  error = what;
  return false;
}

} // namespace

Bool ParseFontRanges(const std::string &s, std::vector<std::pair<UInt, UInt>> &out) { return ParseRangesIn(s, out); }

Bool BuildFont(const std::string &ttf, const std::string &out, Int height, Int padding,
               std::vector<std::pair<UInt, UInt>> chars, std::string &error, Int &characters, Int &pageCount) {
  // Both counts stay 0 on a failure and are set only after the file is in place.
  characters = pageCount = 0;
  if (height < 1 || height > 255 || padding < 0 || padding > 32) return Fail(error, "height 1..255, padding 0..32");
  chars.push_back({'?', '?'});

  FT_Library ft;
  FT_Face face;
  if (FT_Init_FreeType(&ft)) return Fail(error, "FreeType didn't start");
  if (FT_New_Face(ft, ttf.c_str(), 0, &face)) {
    FT_Done_FreeType(ft);
    return Fail(error, "can't read the font");
  }
  // The size is computed freely from the height, which needs scalable outlines, and the ascender
  // to descender distance is a divisor below.
  if (!FT_IS_SCALABLE(face) || face->ascender - face->descender <= 0) {
    FT_Done_Face(face);
    FT_Done_FreeType(ft);
    return Fail(error, "can't read the font");
  }
  // Ascender minus descender fills the height; the baseline lies at the ascender.
  Int units = face->ascender - face->descender;
  if (units <= 0) return Fail(error, "the font has no vertical metrics");
  // FreeType takes the em size in 1/64 points, and at 72 dpi a point is a pixel. With 1600 units
  // per em, ascender 1500, descender -500 and height 32 this is 32 * 64 * 1600 / 2000 = 1638,
  // about 25.6 pixels, and the baseline lies at row 24.
  FT_F26Dot6 size = FT_F26Dot6(std::lround(Dbl(height) * 64 * face->units_per_EM / units));
  if (FT_Set_Char_Size(face, 0, size, 72, 72)) return Fail(error, "can't size the font");
  Int baseline = Int(std::lround(Dbl(face->ascender) * height / units));

  std::vector<Glyph> glyphs;
  // Indexed by character code, so codes must stay within FFFF, as ParseFontRanges ensures. It
  // makes overlapping ranges, or a '?' already asked for, give one glyph.
  std::vector<Bool> seen(65536, false);
  for (auto &r : chars)
    for (UInt c = r.first; c <= r.second; c++) {
      if (seen[c] || !FT_Get_Char_Index(face, c)) continue;
      seen[c] = true;
      if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) continue;
      FT_GlyphSlot g = face->glyph;
      Glyph out;
      out.chr = Char(c);
      out.advance = Int((g->advance.x + 32) >> 6); // hinted: whole pixels already
      // Keeps the padded cell within 255 pixels: with padding 4 the advance is at most 247. It
      // also lets the advance fit the record's Byte.
      if (out.advance > 255 - 2 * padding) out.advance = 255 - 2 * padding;
      out.w = out.advance + 2 * padding;
      out.h = height + 2 * padding;
      out.cover.assign(size_t(out.w * out.h), 0);
      const FT_Bitmap &bm = g->bitmap;
      for (Int y = 0; y < Int(bm.rows); y++)
        for (Int x = 0; x < Int(bm.width); x++) {
          // Bitmap offsets are relative to the pen on the baseline, bitmap_top counting upward.
          // With padding 4, baseline 24 and bitmap_top 20 the first row lands in cell row 8. Ink
          // left of the pen falls into the padding.
          Int cx = padding + g->bitmap_left + x, cy = padding + baseline - g->bitmap_top + y;
          if (cx < 0 || cy < 0 || cx >= out.w || cy >= out.h) continue; // clipped to the cell
          out.cover[size_t(cy * out.w + cx)] = bm.buffer[y * bm.pitch + x];
        }
      glyphs.push_back(std::move(out));
    }
  FT_Done_Face(face);
  FT_Done_FreeType(ft);
  if (glyphs.empty()) return Fail(error, "no characters");

  // Pages, as few as possible: each takes all it can of what is left.
  Int pages = 0;
  // Each pass offers the unplaced glyphs to an empty page, and those that don't fit wait for the
  // next.
  for (size_t left = glyphs.size(); left; pages++) {
    std::vector<stbrp_rect> rects;
    for (size_t i = 0; i < glyphs.size(); i++)
      if (glyphs[i].page < 0) {
        stbrp_rect r;
        r.id = Int(i);
        r.w = glyphs[i].w + GUTTER;
        r.h = glyphs[i].h + GUTTER;
        rects.push_back(r);
      }
    std::vector<stbrp_node> nodes(PAGE);
    stbrp_context ctx;
    stbrp_init_target(&ctx, PAGE, PAGE, nodes.data(), Int(nodes.size()));
    stbrp_pack_rects(&ctx, rects.data(), Int(rects.size()));
    size_t placed = 0;
    for (stbrp_rect &r : rects)
      if (r.was_packed) {
        Glyph &g = glyphs[size_t(r.id)];
        g.page = pages;
        // The rectangle was enlarged by GUTTER, so half of it goes before the cell and half after.
        g.x = r.x + GUTTER / 2;
        g.y = r.y + GUTTER / 2;
        placed++;
      }
    // Without progress the loop would never end. The page limit keeps page numbers within the
    // record's Byte.
    if (!placed || pages >= 255) return Fail(error, "a character doesn't fit on a page");
    left -= placed;
  }

  GPU::RecordingDevice device;
  GPU::Device *before = D3DDevice;
  D3DDevice = &device;
  Font font;
  font.pixelHeight = Byte(height);
  font.paddingLeft = font.paddingRight = font.paddingTop = font.paddingBottom = Byte(padding);
  font.pages.setNum(pages);
  for (Int p = 0; p < pages; p++) {
    Image cover(PAGE, PAGE, 1, L8, IMAGE_SOFT, 1);
    for (const Glyph &g : glyphs)
      if (g.page == p)
        for (Int y = 0; y < g.h; y++)
          for (Int x = 0; x < g.w; x++) cover.pixel(g.x + x, g.y + y, g.cover[size_t(y * g.w + x)]);
    Image shadow(PAGE, PAGE, 1, L8, IMAGE_SOFT, 1);
    cover.copy(shadow);
    // Blurred by the padding, the room each cell has around its line for the shadow to spread.
    shadow.blur(Byte(padding), false);
    Image &page = font.pages[p];
    if (!page.createTry(PAGE, PAGE, 1, L8A8, IMAGE_2D, 0, false) || !page.lock(IMAGE_LOCK_WRITE)) {
      font.del();
      D3DDevice = before;
      return Fail(error, "can't make a page");
    }
    for (Int y = 0; y < PAGE; y++)
      for (Int x = 0; x < PAGE; x++) {
        Byte c = Byte(cover.getPixel(x, y)), s = Byte(shadow.getPixel(x, y));
        page.color(x, y, Color(s, s, s, c));
      }
    page.unlock();
    page.updateMipMaps();
  }
  for (const Glyph &g : glyphs) {
    FontChar &r = font.chars.New();
    std::memset(&r, 0, sizeof(r));
    r.chr = g.chr;
    r.page = Byte(g.page);
    r.width = Byte(g.advance);
    // Per band of the line's rows: columns from the left edge to the first ink and from the
    // advance edge back to the last.
    for (Int band = 0; band < 8; band++) {
      // With height 20, band 0 covers rows 0 and 1 and band 1 rows 2 to 4. Below height 8 some
      // bands have no rows and count as empty.
      Int first = -1, last = -1;
      for (Int y = band * height / 8; y < (band + 1) * height / 8; y++)
        for (Int x = 0; x < g.w; x++)
          if (g.cover[size_t((y + padding) * g.w + x)] >= 128) {
            Int col = x - padding;
            if (first < 0 || col < first) first = col;
            if (col > last) last = col;
          }
      // 255 is kept for a band without ink, so real gaps stop at 254, and ink reaching into the
      // padding counts as 0. With advance 10 and ink in columns 2 to 6 the gaps are 2 and 3.
      r.gaps[band][0] = first < 0 ? 255 : Byte(std::clamp(first, 0, 254));
      r.gaps[band][1] = last < 0 ? 255 : Byte(std::clamp(g.advance - 1 - last, 0, 254));
    }
    // The rectangle takes in the padding, so the shadow is drawn too, but not the gutter.
    r.tex[0] = Flt(g.x) / PAGE;
    r.tex[1] = Flt(g.y) / PAGE;
    r.tex[2] = Flt(g.x + g.w) / PAGE;
    r.tex[3] = Flt(g.y + g.h) / PAGE;
  }
  // Saved under a side name first, so a failed save leaves an existing font file untouched.
  std::string part = out + ".part";
  File f;
  Bool ok = f.write(Str(part.c_str())) && font.save(f);
  f.close();
  // The pages are released while the device they were made on is still the current one.
  font.del();
  D3DDevice = before;
  if (!ok || std::rename(part.c_str(), out.c_str())) {
    std::remove(part.c_str());
    return Fail(error, "can't write the font file");
  }
  characters = Int(glyphs.size());
  pageCount = pages;
  return true;
}

} // namespace KV
