// 2D areas: the float rectangle of the user interface, screen and image areas, and its integer twin
// for pixels and cells; their growth, clipping and overlap, point and segment tests, distances,
// and the regular grid laid over a rectangle.
// Sections: types, growth and clipping, tests and distances, grid.
//
// Bounds are inclusive: touching counts as inside or overlapping. Nothing keeps min <= max: an
// intersection of disjoint rectangles gives min > max, which every overlap test then rejects.
#pragma once
#include "math/Vec.h"

namespace KV {

struct Color;
struct MeshGeometry;

// --- types ---

struct Rectangle {
  Vec2 min, max;

  Rectangle() = default;
  constexpr Rectangle(const Vec2 &min, const Vec2 &max) : min(min), max(max) {}
  constexpr Rectangle(Flt minX, Flt minY, Flt maxX, Flt maxY) : min(minX, minY), max(maxX, maxY) {}

  Flt width() const { return max.x - min.x; }
  Flt height() const { return max.y - min.y; }
  Vec2 center() const { return Vec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }

  Rectangle &extend(Flt e);
  Rectangle &extendXY(Flt x, Flt y);
  Rectangle &extend(const Vec2 &e) { return extendXY(e.x, e.y); }
  Rectangle &includeX(Flt a, Flt b);
  Rectangle &includeY(Flt a, Flt b);
  Rectangle &include(const Vec2 &p); // the rectangle must already be valid
  Rectangle &include(const Rectangle &r);
  Rectangle &intersect(const Rectangle &r); // no emptiness check

  Rectangle &fromPoints(const Vec2 p[3]); // around a 2D triangle
  // x and y of the bounds of the geometry's positions (defined in mesh).
  Rectangle &fromGeometryXY(const MeshGeometry &geo);

  void draw(const Color &color, Bool fill) const; // in screen units (defined in graphics)
  void drawBorder(const Color &color, Flt width) const;               // a frame inside, in graphics
  void drawColorsV(const Color &left, const Color &right) const;      // in graphics
  void drawColorsH(const Color &top, const Color &bottom) const;      // in graphics
};

// Inclusive integer bounds.
struct RectangleI {
  VecI2 min, max;

  RectangleI() = default;
  constexpr RectangleI(const VecI2 &min, const VecI2 &max) : min(min), max(max) {}
  constexpr RectangleI(Int minX, Int minY, Int maxX, Int maxY) : min(minX, minY), max(maxX, maxY) {}

  // Growth wraps in 32 bits like the integer vectors.
  RectangleI &extend(Int e);
  RectangleI &extend(Int x, Int y);
  RectangleI &includeX(Int a, Int b);
  RectangleI &includeY(Int a, Int b);
  RectangleI &include(const VecI2 &p); // the rectangle must already be valid
  RectangleI &intersect(const RectangleI &r);
};

static_assert(sizeof(Rectangle) == 16 && sizeof(RectangleI) == 16, "rectangles are stored as raw bounds");

// --- growth and clipping ---

inline Rectangle operator&(const Rectangle &a, const Rectangle &b) { return Rectangle(a).intersect(b); }
inline RectangleI operator&(const RectangleI &a, const RectangleI &b) { return RectangleI(a).intersect(b); }
inline Rectangle operator+(const Rectangle &r, const Vec2 &d) { return Rectangle(r.min + d, r.max + d); }
inline Rectangle operator-(const Rectangle &r, const Vec2 &d) { return Rectangle(r.min - d, r.max - d); }
inline Rectangle operator*(const Rectangle &r, Flt s) { return Rectangle(r.min * s, r.max * s); }

// --- tests and distances ---

inline Bool Cuts(const Vec2 &p, const Rectangle &r) {
  return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}
inline Bool Cuts(const VecI2 &p, const RectangleI &r) {
  return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}
inline Bool Cuts(const Rectangle &a, const Rectangle &b) {
  return b.max.x >= a.min.x && a.max.x >= b.min.x && b.max.y >= a.min.y && a.max.y >= b.min.y;
}
inline Bool Cuts(const RectangleI &a, const RectangleI &b) {
  return b.max.x >= a.min.x && a.max.x >= b.min.x && b.max.y >= a.min.y && a.max.y >= b.min.y;
}

Flt DistPointRect(const Vec2 &p, const Rectangle &r); // 0 inside
Flt DistRectRect(const Rectangle &a, const Rectangle &b); // 0 when they overlap
// Whether the segment p0-p1 touches r (world editor brushes).
Bool CutsSegmentRect(const Vec2 &p0, const Vec2 &p1, const Rectangle &r);

// --- grid ---

// A regular grid over rect, whose min is the grid origin; at most 255 cells per axis.
struct RectGrid {
  VecI2 cells; // each at least 1
  Vec2 cellSize;
  Rectangle rect;

  RectGrid &set(const Rectangle &rect, const VecI2 &cells);
  RectGrid &setCount(const Rectangle &rect, Int count); // about count cells of nearly square shape
};

// The cell of p, clamped to the grid (points outside get the nearest border cell).
VecI2 GridCellOf(const RectGrid &grid, const Vec2 &p);

} // namespace KV
