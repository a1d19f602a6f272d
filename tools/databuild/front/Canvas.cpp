// The builder's drawing surface (tools/databuild/front/Canvas.h).
#include "tools/databuild/front/Canvas.h"

#include "graphics/Image.h"
#include "math/Color.h"
#include "misc/Str.h"
#include "port/os/Utf8.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace KV {

// Draws antialiased pictures in floating point and converts them to bytes only when saving.
// Shapes, painted colours and text all end in Over, which blends one pixel at a time, so later
// calls lie on top of earlier ones. The distance functions serve as input for shape, and can be
// combined first, for instance with a minimum for a union. TiledNoise builds on Lattice and gives
// values for colour functions.
Rgba Mix(const Rgba &a, const Rgba &b, Flt t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Canvas::Canvas(Int w, Int h, Rgba fill) : w(w), h(h), px(size_t(w) * size_t(h), fill) {}

// Blends c over d with straight alpha; c.a is not read, so callers multiply it into cover. The
// division by the new alpha undoes the weighting: white at cover 0.5 over black of alpha 0.5 gives
// alpha 0.75 and grey 0.67.
static void Over(Rgba &d, const Rgba &c, Flt cover) {
  if (cover <= 0) return;
  Flt a = cover + d.a * (1 - cover);
  if (a <= 0) return;
  d.r = (c.r * cover + d.r * d.a * (1 - cover)) / a;
  d.g = (c.g * cover + d.g * d.a * (1 - cover)) / a;
  d.b = (c.b * cover + d.b * d.a * (1 - cover)) / a;
  d.a = a;
}

void Canvas::shape(const std::function<Flt(Flt, Flt)> &distance, const Rgba &c) {
  for (Int y = 0; y < h; y++)
    for (Int x = 0; x < w; x++) Over(at(x, y), c, std::clamp(0.5f - distance(x + 0.5f, y + 0.5f), 0.0f, 1.0f) * c.a);
}

void Canvas::paint(const std::function<Rgba(Flt, Flt)> &colour) {
  for (Int y = 0; y < h; y++)
    for (Int x = 0; x < w; x++) {
      Rgba c = colour(x + 0.5f, y + 0.5f);
      Over(at(x, y), c, std::clamp(c.a, 0.0f, 1.0f));
    }
}

Bool Canvas::text(const std::string &ttf, const std::string &utf8, Flt pixels, Flt cx, Flt cy, const Rgba &colour) {
  FT_Library ft;
  if (FT_Init_FreeType(&ft)) return false;
  FT_Face face;
  if (FT_New_Face(ft, ttf.c_str(), 0, &face)) {
    FT_Done_FreeType(ft);
    return false;
  }
  Bool ok = !FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::max(1.0f, pixels)));
  const std::u16string chars = OS::TextFromUtf8(utf8.c_str());
  // Measured first, so the line can be centred.
  Int width = 0;
  // Sums whole-pixel advances just as the drawing loop moves the pen, skipping characters that
  // don't load in both, so the measured width matches the drawn one.
  for (char16_t ch : chars)
    if (ok && !FT_Load_Char(face, ch, FT_LOAD_DEFAULT)) width += Int(face->glyph->advance.x >> 6);
  const Int ascender = Int(face->size->metrics.ascender >> 6), descender = Int(face->size->metrics.descender >> 6);
  Int penX = Int(std::lround(cx - width * 0.5f));
  // The descender is negative. With ascender 30 and descender -8 the baseline is 11 below cy, and
  // the line reaches 19 pixels to either side.
  const Int baseline = Int(std::lround(cy + (ascender + descender) * 0.5f));
  for (char16_t ch : chars) {
    if (!ok || FT_Load_Char(face, ch, FT_LOAD_RENDER)) continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap &bm = g->bitmap;
    for (Int y = 0; y < Int(bm.rows); y++)
      for (Int x = 0; x < Int(bm.width); x++) {
        Int px = penX + g->bitmap_left + x, py = baseline - g->bitmap_top + y;
        if (px < 0 || py < 0 || px >= w || py >= h) continue;
        Over(at(px, py), colour, bm.buffer[y * bm.pitch + x] / 255.0f * colour.a);
      }
    penX += Int(g->advance.x >> 6);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(ft);
  return ok;
}

// Rounds to nearest, so 0.5 becomes 128, and clamps colours outside 0..1 instead of letting them
// wrap.
static Byte ToByte(Flt v) { return Byte(std::clamp(Int(v * 255 + 0.5f), 0, 255)); }

Bool Canvas::save(const std::string &path, Bool mipMaps) const {
  Image img;
  if (!img.createTry(w, h, 1, B8G8R8A8, IMAGE_2D, mipMaps ? 0 : 1, false) || !img.lock(IMAGE_LOCK_WRITE)) return false;
  for (Int y = 0; y < h; y++)
    for (Int x = 0; x < w; x++) {
      const Rgba &p = px[size_t(y) * size_t(w) + size_t(x)];
      img.color(x, y, Color(ToByte(p.r), ToByte(p.g), ToByte(p.b), ToByte(p.a)));
    }
  img.unlock();
  if (mipMaps) img.updateMipMaps(true);
  return img.saveFile(Str(OS::TextFromUtf8(path.c_str()).c_str()));
}

// Measures from an inner box shrunk by radius, then takes radius off, which rounds the corners.
// The radius should not exceed hw or hh. With cx 64, hw 60 and radius 14, the point x = 124 on the
// middle row has qx 14, and 14 - 14 = 0 puts it on the edge.
Flt RoundBox(Flt x, Flt y, Flt cx, Flt cy, Flt hw, Flt hh, Flt radius) {
  Flt qx = std::fabs(x - cx) - hw + radius, qy = std::fabs(y - cy) - hh + radius;
  Flt outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

Flt Segment(Flt x, Flt y, Flt ax, Flt ay, Flt bx, Flt by, Flt width) {
  Flt abx = bx - ax, aby = by - ay, apx = x - ax, apy = y - ay;
  // Clamping t to the ends gives round caps; the tiny minimum avoids dividing by zero, so a
  // segment of no length is a disc.
  Flt t = std::clamp((apx * abx + apy * aby) / std::max(1e-6f, abx * abx + aby * aby), 0.0f, 1.0f);
  return std::hypot(apx - abx * t, apy - aby * t) - width * 0.5f;
}

Flt Circle(Flt x, Flt y, Flt cx, Flt cy, Flt radius) { return std::hypot(x - cx, y - cy) - radius; }

static Flt Lattice(Int x, Int y, Int period, UInt seed) {
  // The second modulo brings negative cells into range: with period 8, cell -1 becomes 7. Hence
  // opposite edges hash alike and the noise tiles. The period must be positive.
  UInt h = UInt(((x % period) + period) % period) * 374761393u + UInt(((y % period) + period) % period) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return Flt((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

Flt TiledNoise(Flt x, Flt y, Int period, UInt seed) {
  Int ix = Int(std::floor(x)), iy = Int(std::floor(y));
  Flt fx = x - ix, fy = y - iy;
  // Smooths the fractions so that the slope is zero at lattice points and cell borders don't show
  // as creases.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  Flt a = Lattice(ix, iy, period, seed), b = Lattice(ix + 1, iy, period, seed);
  Flt c = Lattice(ix, iy + 1, period, seed), d = Lattice(ix + 1, iy + 1, period, seed);
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

} // namespace KV
