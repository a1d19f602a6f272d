// Planes, lines and segments: signed distances, projections, crossing points, the sweep of a moving
// point against a plane, rounding to a step, and the segment (Edge) distances and cuts that the
// triangle and box tests build on.
// Sections: types, planes, crossing points and rounding, lines and segments.
//
// Distances to planes are signed (positive on the side the normal points to) and are plain dot
// products: with a normal that is not unit length they are scaled by its length.
#pragma once
#include "math/Matrix.h"
#include "math/Scalar.h"

namespace KV {

struct Color;

// --- types ---

struct Plane {
  Vec pos;    // a point on the plane
  Vec normal; // unit length by convention, not enforced

  Plane() = default;
  constexpr Plane(const Vec &pos, const Vec &normal) : pos(pos), normal(normal) {}

  // Drawing (defined in graphics, through the drawing batch): filled, the square of half side
  // size; otherwise a grid of resolution cells a side (-1: 16) over the same square.
  void draw(const Color &color, Flt size, Bool fill, Int resolution = -1) const;
  // A grid of resolution cells a side (-1: 32) over twice the view range, following the camera
  // in whole cells so that its lines stay fixed in the world.
  void drawInfinite(const Color &color, Int resolution = -1) const;
};

// A segment.
struct Edge {
  Vec p0, p1;

  Edge() = default;
  constexpr Edge(const Vec &p0, const Vec &p1) : p0(p0), p1(p1) {}

  Vec dir() const { return Normalize(p1 - p0); }
  Vec center() const { return (p0 + p1) * 0.5f; }

  Edge &transform(const Matrix &m) { p0.mul(m); p1.mul(m); return *this; }
  // Into m's space; unless normalized, each coordinate over the squared length of its axis.
  Edge &div(const Matrix &m, Bool normalized = false) {
    p0.div(m, normalized);
    p1.div(m, normalized);
    return *this;
  }

  void draw(const Color &color) const; // one 3D line (defined in graphics)
};

static_assert(sizeof(Plane) == 24 && sizeof(Edge) == 24, "shape records are stored as raw fields");

// --- planes ---

inline Flt DistPointPlane(const Vec &p, const Vec &plane_pos, const Vec &normal) { return Dot(p - plane_pos, normal); }
inline Flt DistPointPlaneOf(const Vec &p, const Plane &plane) { return Dot(p - plane.pos, plane.normal); }
// The signed distance from a 2D line through line_pos.
inline Flt DistPointPlane2D(const Vec2 &p, const Vec2 &line_pos, const Vec2 &normal) {
  return Dot(p - line_pos, normal);
}

// The part of p perpendicular to the normal (the plane through the origin).
inline Vec ProjectOnPlane(const Vec &p, const Vec &normal) { return p - normal * Dot(p, normal); }
// The foot of p on the plane.
inline Vec ProjectOnPlaneAt(const Vec &p, const Vec &plane_pos, const Vec &normal) {
  return p - normal * Dot(p - plane_pos, normal);
}
// Where the line through p along dir meets the plane; the caller ensures Dot(dir, normal) != 0.
inline Vec PointOnPlaneAlong(const Vec &p, const Vec &normal, const Vec &dir) {
  return p + dir * (-Dot(p, normal) / Dot(dir, normal));
}
inline Vec PointOnPlaneAlongAt(const Vec &p, const Vec &plane_pos, const Vec &normal, const Vec &dir) {
  return p + dir * (-Dot(p - plane_pos, normal) / Dot(dir, normal));
}

// Whether a point moving from start by move reaches the front of the plane. A start up to 0.0002
// behind the plane still hits (at fraction 0), so that a point resting on it does not fall through.
// hit_frac and hit_point are optional.
inline Bool SweepPointPlane(const Vec &start, const Vec &move, const Plane &plane, Flt *hit_frac = nullptr,
                            Vec *hit_point = nullptr) {
  Flt a = Dot(plane.normal, move);
  if (a >= 0) return false; // along or away from the front
  Flt d = DistPointPlaneOf(start, plane);
  if (d < -0.0002f || d + a > 0) return false; // too far behind, or the move ends in front
  Flt f = -d / a;
  if (!(f > 0)) f = 0;
  if (hit_frac) *hit_frac = f;
  if (hit_point) *hit_point = start + move * f;
  return true;
}

// A square grid of n by n cells of side cell, centred on centre in the plane of axes.x and axes.z
// (defined in graphics, through the drawing batch).
void DrawPlaneGrid(const Vec &centre, Int n, const Matrix3x3 &axes, const Color &color, Flt cell);

// --- crossing points and rounding ---

// Where a value going linearly from da (at a) to db (at b) passes zero; the caller ensures da != db.
inline Flt LerpAtZero(Flt a, Flt b, Flt da, Flt db) { return a + da * (b - a) / (da - db); }
inline Vec LerpAtZeroVec(const Vec &a, const Vec &b, Flt da, Flt db) { return a + (b - a) * (da / (da - db)); }

// The multiple of step nearest to value, halves away from zero.
inline Flt AlignRound(Flt value, Flt step) { return step * Flt(Round(value / step)); }

// --- lines and segments ---

// dir must be unit length.
inline Flt DistPointLine(const Vec &p, const Vec &linePos, const Vec &dir) {
  Vec d = p - linePos;
  return (d - dir * Dot(d, dir)).length();
}
inline Flt DistPointLine2D(const Vec2 &p, const Vec2 &linePos, const Vec2 &dir) {
  return Abs(DistPointPlane2D(p, linePos, Perp(dir)));
}

// The distance from p to the segment a-b; where (optional) receives 1 when a is nearest, 2 when b
// is, 5 when the nearest point lies inside the segment.
inline Flt DistancePointEdge(const Vec &p, const Vec &a, const Vec &b, Int *where = nullptr) {
  Vec d = b - a, pa = p - a;
  Flt t = Dot(pa, d);
  if (t <= 0) {
    if (where) *where = 1;
    return pa.length();
  }
  Vec pb = p - b;
  if (Dot(pb, d) >= 0) {
    if (where) *where = 2;
    return pb.length();
  }
  if (where) *where = 5;
  return (pa - d * (t / d.length2())).length();
}
inline Flt DistancePointEdge2D(const Vec2 &p, const Vec2 &a, const Vec2 &b, Int *where = nullptr) {
  Vec2 d = b - a, pa = p - a;
  Flt t = Dot(pa, d);
  if (t <= 0) {
    if (where) *where = 1;
    return pa.length();
  }
  Vec2 pb = p - b;
  if (Dot(pb, d) >= 0) {
    if (where) *where = 2;
    return pb.length();
  }
  if (where) *where = 5;
  return (pa - d * (t / d.length2())).length();
}
inline Flt Distance(const Vec &p, const Edge &e, Int *where = nullptr) { return DistancePointEdge(p, e.p0, e.p1, where); }

Vec2 NearestPointEdge2D(const Vec2 &p, const Vec2 &a, const Vec2 &b);

// The nearest points of two lines (unit directions): out.p0 on line A, out.p1 on line B. False for
// parallel lines (out untouched).
Bool ClosestPointsLines(const Vec &a0, const Vec &dirA, const Vec &b0, const Vec &dirB, Edge &out);

Flt Distance(const Edge &e, const Edge &f);
// Signed: the smaller of the two end distances, negative when an end lies behind.
Flt Distance(const Edge &e, const Plane &plane);
// Whether the segment crosses the plane or has an end within EPS of it; hit (optional) receives the
// crossing point, or that end.
Bool Cuts(const Edge &e, const Plane &plane, Vec *hit = nullptr);

} // namespace KV
