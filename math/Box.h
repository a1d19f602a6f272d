// Axis-aligned and oriented boxes: growth and construction, transformation and corners, distances
// and overlap tests, the ray test, the segment-box tests, the box grid for spatial lookups, and the
// walker over the 2D unit cells that a segment crosses.
// Sections: types, distances and overlap, segments against boxes, grids.
//
// Distances between solids are never negative (0 when they touch or overlap), except the signed
// distances from planes; overlap tests count touching as overlapping.
//
// Corner numbering of boxes and oriented boxes: corner i (0..7) takes max on x when bit 0 of i is
// set, max on y for bit 1, max on z for bit 2, min otherwise.
#pragma once
#include "math/Plane.h"

namespace KV {

struct Shape;
struct MeshGeometry;

// --- types ---

// Valid when min <= max on every axis; no operation reorders the corners.
struct Box {
  Vec min, max;

  Box() = default;
  constexpr Box(const Vec &min, const Vec &max) : min(min), max(max) {}

  Vec size() const { return max - min; }
  Vec center() const { return (min + max) * 0.5f; }
  Vec corner(Int i) const { return Vec(i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z); }

  Box &extendX(Flt e) { min.x -= e; max.x += e; return *this; }
  Box &extendY(Flt e) { min.y -= e; max.y += e; return *this; }
  Box &extendZ(Flt e) { min.z -= e; max.z += e; return *this; }
  Box &extend(Flt e) { min -= Vec(e, e, e); max += Vec(e, e, e); return *this; }
  Box &includeY(Flt y);
  Box &include(const Vec &p); // per axis one bound moves at most
  Box &include(const Box &b);

  Bool fromPoints(const Vec *points, Int count); // false for no points (box untouched)
  Box &fromShape(const Shape &s);               // the zero box for a plane or no shape
  Box &fromMesh(const MeshGeometry &geo);       // of the positions; the zero box without (defined in mesh)

  Box &transform(const Matrix &m); // the bounds of the eight transformed corners
  Box transformed(const Matrix &m) const { return Box(*this).transform(m); }

  void draw(const Color &color, Bool fill) const; // six faces or twelve edges (defined in graphics)
};

// A box in local space under a matrix whose axes are expected orthonormal.
struct OrientedBox {
  Box box;
  Matrix matrix;

  OrientedBox() = default;
  constexpr OrientedBox(const Box &box, const Matrix &matrix) : box(box), matrix(matrix) {}

  Vec center() const { return box.center() * matrix; }

  // matrix = matrix·m; unless normalized the axes are then made unit length again and their former
  // lengths moved into the box.
  OrientedBox &transform(const Matrix &m, Bool normalized = false);
  OrientedBox &scale(Flt s); // the box and the position; the axes stay
  void corners(Vec out[8]) const;

  void draw(const Color &color, Bool fill) const; // six faces or twelve edges (defined in graphics)
};

static_assert(sizeof(Box) == 24 && sizeof(OrientedBox) == 72, "shape records are stored as raw fields");

// --- distances and overlap ---

// 0 inside or on the box (a valid one). The offsets from the clamped point compile without
// branches, which the random order of inside and outside cases would mispredict.
inline Flt Distance(const Vec &p, const Box &box) {
  Flt dx = p.x - Min(Max(p.x, box.min.x), box.max.x), dy = p.y - Min(Max(p.y, box.min.y), box.max.y),
      dz = p.z - Min(Max(p.z, box.min.z), box.max.z);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
Flt Distance(const Vec &p, const OrientedBox &box);
Flt Distance(const Box &a, const Box &b);
// Signed: the smallest signed distance of the eight corners.
Flt Distance(const Box &box, const Plane &plane);
Flt Distance(const OrientedBox &box, const Plane &plane);

inline Bool Cuts(const Vec &p, const Box &box) {
  return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
         p.z <= box.max.z;
}
inline Bool Cuts(const Box &a, const Box &b) {
  return a.max.x >= b.min.x && b.max.x >= a.min.x && a.max.y >= b.min.y && b.max.y >= a.min.y &&
         a.max.z >= b.min.z && b.max.z >= a.min.z;
}
Bool Cuts(const Vec &p, const OrientedBox &box);
Bool Cuts(const Box &a, const OrientedBox &b); // separating axes, no tolerance
Bool Cuts(const OrientedBox &a, const OrientedBox &b);

// A ray from start along move (a direction: the hit is not limited to the length of move). A start
// inside the box hits at fraction 0. frac and hit are optional and written only on a hit.
// Every face is tried at once and the first hit in the order x, y, z is taken: the result of trying
// them in turn. Hits and misses come in random order, so the choices are made without branches:
// faces, fractions and points are picked by index from the box's and the candidates' arrays,
// flags are combined as integers.
inline Bool RayHitsBox(const Vec &start, const Vec &move, const Box &box, Flt *frac = nullptr, Vec *hit = nullptr) {
  const Flt *s = &start.x, *m = &move.x, *lo = &box.min.x, *hi = &box.max.x;
  const Flt *faces[2] = {hi, lo}; // by m > 0
  Flt t[4];
  Int h[3];
  for (Int j = 0; j < 3; j++) {
    // Only the face in front of the ray: the min face moving up, the max face moving down.
    h[j] = (Int(s[j] <= lo[j]) & Int(m[j] > 0)) | (Int(s[j] >= hi[j]) & Int(m[j] < 0));
    t[j] = (faces[Int(m[j] > 0)][j] - s[j]) / (m[j] + Flt(m[j] == 0)); // m 0: no face, divided by 1
  }
  for (Int j = 0; j < 3; j++) {
    const Int k = j == 0 ? 1 : 0, l = j == 2 ? 1 : 2; // the other two axes
    Flt pk = s[k] + m[k] * t[j], pl = s[l] + m[l] * t[j];
    h[j] &= Int(pk >= lo[k]) & Int(pk <= hi[k]) & Int(pl >= lo[l]) & Int(pl <= hi[l]);
  }
  Int inside = 1;
  for (Int j = 0; j < 3; j++) inside &= Int(s[j] >= lo[j]) & Int(s[j] <= hi[j]);
  t[3] = 0; // the fraction of a start inside
  const Int pick = inside * 3 + (1 - inside) * ((1 - h[0]) * (2 - h[1])); // inside, else the first face hit
  const Flt f = t[pick];
  const Vec points[2] = {start + move * f, start};
  const Int any = inside | h[0] | h[1] | h[2];
  if (any) {
    if (frac) *frac = f;
    if (hit) *hit = points[inside];
  }
  return any;
}

// --- segments against boxes ---

Flt Distance(const Edge &e, const Box &box); // exact
Flt Distance(const Edge &e, const OrientedBox &box);
Bool Cuts(const Edge &e, const Box &box);
Bool Cuts(const Edge &e, const OrientedBox &box);

// --- grids ---

// A box split into cells for spatial lookups.
struct BoxGrid {
  VecI cells; // each at least 1, at most 255 from create
  Vec cellSize;
  Box box;

  BoxGrid &set(const Box &box, const VecI &cells);
  BoxGrid &create(const Box &box, Int wanted); // about wanted cells, following the box's proportions
  VecI cell(const Vec &p) const;              // clamped: points outside get the nearest border cell
};

// Visits the unit cells (indexed by Floor of the coordinates) that a 2D segment crosses: the
// caller clears active, calls start, and while active uses current and calls step.
struct CellWalker {
  Bool active = false, pending = false, yMajor = false;
  Int steps = 0, majorStep = 0, minorStep = 0;
  Flt minorOffset = 0;
  Vec2 pos = Vec2(0, 0), delta = Vec2(0, 0);
  VecI2 mainCell = VecI2(0, 0), current = VecI2(0, 0);

  void start(const Vec2 &from, const Vec2 &to); // current becomes the cell of from
  void step();                                  // the next crossed cell, or the end of the walk
};

} // namespace KV
