// A small drawing surface for the builder's pictures: straight RGBA in 0..1, y down, pixel centres
// at +0.5; shapes by signed distance, gradients, text through FreeType, written as an engine image.
#pragma once
#include "misc/Types.h"

#include <functional>
#include <string>
#include <vector>

namespace KV {

struct Rgba {
  Flt r = 0, g = 0, b = 0, a = 0;
};
Rgba Mix(const Rgba &a, const Rgba &b, Flt t);

struct Canvas {
  Int w, h;
  std::vector<Rgba> px;
  Canvas(Int w, Int h, Rgba fill = Rgba{});

  Rgba &at(Int x, Int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
  // Paints colour over the canvas with coverage from the signed distance (pixels, negative inside).
  void shape(const std::function<Flt(Flt x, Flt y)> &distance, const Rgba &colour);
  // Paints the colour function's result over every pixel (its alpha as coverage).
  void paint(const std::function<Rgba(Flt x, Flt y)> &colour);
  // Text of the font file, pixel height px, its centre at (cx, cy); false when the font can't be read.
  Bool text(const std::string &ttf, const std::string &utf8, Flt px, Flt cx, Flt cy, const Rgba &colour);
  // B8G8R8A8, 2D, with mip maps; the file name is a full path.
  Bool save(const std::string &path, Bool mipMaps = true) const;
};

// Signed distances.
Flt RoundBox(Flt x, Flt y, Flt cx, Flt cy, Flt hw, Flt hh, Flt radius);
Flt Segment(Flt x, Flt y, Flt ax, Flt ay, Flt bx, Flt by, Flt width);
Flt Circle(Flt x, Flt y, Flt cx, Flt cy, Flt radius);

// Value noise that tiles with the period (lattice cells), 0..1.
Flt TiledNoise(Flt x, Flt y, Int period, UInt seed);

} // namespace KV
