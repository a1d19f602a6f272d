// Rectangles: growth and clipping, distances, the segment test and the grid over a rectangle.
#include "math/Rectangle.h"
#include "math/Plane.h"
#include "math/Scalar.h"

namespace KV {

// --- growth and clipping ---

Rectangle &Rectangle::extend(Flt e) { return extendXY(e, e); }

// Each side moves, so the width changes by 2 * x. Negative values shrink, and nothing stops the
// sides from crossing: 0..10 with x = -6 becomes 6..4.
Rectangle &Rectangle::extendXY(Flt x, Flt y) {
  min.x -= x;
  max.x += x;
  min.y -= y;
  max.y += y;
  return *this;
}

// a can only lower the minimum and b only raise the maximum, so pass a <= b. On 4..6, a = 8 with b
// = 3 changes nothing.
Rectangle &Rectangle::includeX(Flt a, Flt b) {
  min.x = Min(min.x, a);
  max.x = Max(max.x, b);
  return *this;
}

Rectangle &Rectangle::includeY(Flt a, Flt b) {
  min.y = Min(min.y, a);
  max.y = Max(max.y, b);
  return *this;
}

// Needs min <= max on entry. Because of the else, one point moves at most one side per axis, so an
// inverted start would not close around its first point.
Rectangle &Rectangle::include(const Vec2 &p) {
  if (p.x < min.x) min.x = p.x;
  else if (p.x > max.x) max.x = p.x;
  if (p.y < min.y) min.y = p.y;
  else if (p.y > max.y) max.y = p.y;
  return *this;
}

Rectangle &Rectangle::include(const Rectangle &r) {
  min = Vec2(Min(min.x, r.min.x), Min(min.y, r.min.y));
  max = Vec2(Max(max.x, r.max.x), Max(max.y, r.max.y));
  return *this;
}

// Rectangles that do not overlap give min > max: 0..2 with 5..8 becomes 5..2. Callers must test
// for that before using the size.
Rectangle &Rectangle::intersect(const Rectangle &r) {
  min = Vec2(Max(min.x, r.min.x), Max(min.y, r.min.y));
  max = Vec2(Min(max.x, r.max.x), Min(max.y, r.max.y));
  return *this;
}

Rectangle &Rectangle::fromPoints(const Vec2 p[3]) {
  MinMax(p, 3, min, max);
  return *this;
}

RectangleI &RectangleI::extend(Int e) { return extend(e, e); }

RectangleI &RectangleI::extend(Int x, Int y) {
  min -= VecI2(x, y);
  max += VecI2(x, y);
  return *this;
}

RectangleI &RectangleI::includeX(Int a, Int b) {
  min.x = Min(min.x, a);
  max.x = Max(max.x, b);
  return *this;
}

RectangleI &RectangleI::includeY(Int a, Int b) {
  min.y = Min(min.y, a);
  max.y = Max(max.y, b);
  return *this;
}

RectangleI &RectangleI::include(const VecI2 &p) {
  if (p.x < min.x) min.x = p.x;
  else if (p.x > max.x) max.x = p.x;
  if (p.y < min.y) min.y = p.y;
  else if (p.y > max.y) max.y = p.y;
  return *this;
}

RectangleI &RectangleI::intersect(const RectangleI &r) {
  min = VecI2(Max(min.x, r.min.x), Max(min.y, r.min.y));
  max = VecI2(Min(max.x, r.max.x), Min(max.y, r.max.y));
  return *this;
}

// --- tests and distances ---

Flt DistPointRect(const Vec2 &p, const Rectangle &r) {
  // Each gap is 0 while p lies within the rectangle's span on that axis, so inside points give 0.
  // From 0..10 on both axes, (13, 14) has gaps 3 and 4 and distance 5.
  Flt dx = p.x < r.min.x ? r.min.x - p.x : (p.x > r.max.x ? p.x - r.max.x : 0);
  Flt dy = p.y < r.min.y ? r.min.y - p.y : (p.y > r.max.y ? p.y - r.max.y : 0);
  if (dy == 0) return dx;
  if (dx == 0) return dy;
  return std::sqrt(dx * dx + dy * dy);
}

Flt DistRectRect(const Rectangle &a, const Rectangle &b) {
  // Centre distance less half of both widths: 0..4 and 7..9 have centres 6 apart and half widths
  // adding to 3, a gap of 3. Overlap makes it negative, which is raised to 0 below.
  Flt dx = Abs((a.min.x + a.max.x) - (b.min.x + b.max.x)) * 0.5f - (a.width() + b.width()) * 0.5f;
  Flt dy = Abs((a.min.y + a.max.y) - (b.min.y + b.max.y)) * 0.5f - (a.height() + b.height()) * 0.5f;
  dx = Max(dx, 0.0f);
  dy = Max(dy, 0.0f);
  return SqrtSafe(dx * dx + dy * dy);
}

namespace {

// Whether p0-p1 crosses the line where coordinate `axis` equals c within [lo, hi] on the other.
Bool CrossesBorder(const Vec2 &p0, const Vec2 &p1, Int axis, Flt c, Flt lo, Flt hi) {
  Flt a0 = axis ? p0.y : p0.x, a1 = axis ? p1.y : p1.x;
  Flt b0 = axis ? p0.x : p0.y, b1 = axis ? p1.x : p1.y;
  Flt da = a0 - c, db = a1 - c;
  // Differing signs also ensure da != db, which LerpAtZero needs.
  if (Sign(da) == Sign(db)) return false;
  Flt v = LerpAtZero(b0, b1, da, db);
  return v >= lo && v <= hi;
}

} // namespace

Bool CutsSegmentRect(const Vec2 &p0, const Vec2 &p1, const Rectangle &r) {
  // A segment wholly inside crosses no border, so the ends must be tested as well.
  if (Cuts(p0, r) || Cuts(p1, r)) return true;
  return CrossesBorder(p0, p1, 0, r.min.x, r.min.y, r.max.y) || CrossesBorder(p0, p1, 0, r.max.x, r.min.y, r.max.y) ||
         CrossesBorder(p0, p1, 1, r.min.y, r.min.x, r.max.x) || CrossesBorder(p0, p1, 1, r.max.y, r.min.x, r.max.x);
}

// --- grid ---

RectGrid &RectGrid::set(const Rectangle &r, const VecI2 &c) {
  rect = r;
  // At least one cell each way keeps the divisions below defined and raises counts that setCount
  // rounded down to 0.
  cells = VecI2(Max(c.x, 1), Max(c.y, 1));
  cellSize = Vec2(r.width() / cells.x, r.height() / cells.y);
  return *this;
}

RectGrid &RectGrid::setCount(const Rectangle &r, Int count) {
  Flt w = r.width(), h = r.height();
  VecI2 c;
  if (Max(w, h) >= 25 * Min(w, h)) { // a strip, also when a side is 0
    c = w > h ? VecI2(count, 1) : VecI2(1, count);
  } else {
    // Makes cells about square: count = 100 on 20 by 5 gives s = 1 and 20 by 5 cells. Rounding
    // means the product may differ from count.
    Flt s = SqrtSafe(Flt(count) / (w * h));
    c = VecI2(Round(s * w), Round(s * h));
  }
  return set(r, VecI2(Min(c.x, 255), Min(c.y, 255)));
}

VecI2 GridCellOf(const RectGrid &grid, const Vec2 &p) {
  // Points outside the grid go to the nearest border cell. So does the max edge: with 5 cells over
  // a width of 10, x = 10 gives 5, clamped to 4.
  Int x = TruncToInt((p.x - grid.rect.min.x) / grid.cellSize.x);
  Int y = TruncToInt((p.y - grid.rect.min.y) / grid.cellSize.y);
  return VecI2(Clamp(x, 0, grid.cells.x - 1), Clamp(y, 0, grid.cells.y - 1));
}

} // namespace KV
