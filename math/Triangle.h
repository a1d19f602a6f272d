// Triangles and quadrangles: normals and areas, barycentric coordinates, validity, inside tests in
// 2D and 3D (exact, and grown by EPS), distances from points and segments, the segment and ray
// tests, and the split of a triangle into a fan.
// Sections: types, measures, inside tests, distances, segment and ray tests.
//
// The normal of p0, p1, p2 is CrossNormalized(p0 - p2, p1 - p0). The 3D tests use the stored
// normal, so they agree with either winding as long as the normal follows this rule. The 2D tests
// count a point as inside when the corners run clockwise in a y-up plane (counter-clockwise when y
// grows downward); for the other winding every interior point is outside.
//
// Position codes of the distance functions ("where"): 1, 2, 3 the nearest point is corner p0, p1,
// p2; 5, 6, 7 it lies inside edge p0-p1, p1-p2, p2-p0; 9 the point projects into the triangle.
#pragma once
#include "math/Plane.h"

namespace KV {

// --- types ---

inline Vec TriangleNormal(const Vec &p0, const Vec &p1, const Vec &p2) { return CrossNormalized(p0 - p2, p1 - p0); }
// Twice the area times the unit normal.
inline Vec TriangleNormalRaw(const Vec &p0, const Vec &p1, const Vec &p2) { return Cross(p0 - p2, p1 - p0); }

// The normal is stored, not derived on use.
struct Triangle {
  Vec p0, p1, p2, normal;

  Triangle() = default;
  Triangle(const Vec &p0, const Vec &p1, const Vec &p2) { set(p0, p1, p2); }

  // The normal is computed when none is given.
  Triangle &set(const Vec &a, const Vec &b, const Vec &c, const Vec *n = nullptr) {
    p0 = a;
    p1 = b;
    p2 = c;
    normal = n ? *n : TriangleNormal(a, b, c);
    return *this;
  }
  Triangle &computeNormal() { normal = TriangleNormal(p0, p1, p2); return *this; }
  Flt area() const { return 0.5f * TriangleNormalRaw(p0, p1, p2).length(); }
  Bool valid() const; // each corner farther than EPS from the line through the other two
};

// Edge i runs from corner i to corner i + 1 (corner 4 is corner 0). The containment, ray and
// drawing operations of quadrangles live with the other solids.
struct Quadrangle {
  Vec p0, p1, p2, p3, normal;

  Quadrangle() = default;

  // The normal of the triangle p0, p1, p3 when none is given.
  Quadrangle &set(const Vec &a, const Vec &b, const Vec &c, const Vec &d, const Vec *n = nullptr) {
    p0 = a;
    p1 = b;
    p2 = c;
    p3 = d;
    normal = n ? *n : TriangleNormal(a, b, d);
    return *this;
  }
  Flt area() const { return (Cross(p2 - p1, p3 - p1).length() + Cross(p1 - p0, p3 - p0).length()) * 0.5f; }
  // Every corner farther than EPS from the line through one neighbour towards the other.
  Bool valid() const {
    return DistPointLine(p0, p1, Normalize(p3 - p1)) > EPS && DistPointLine(p1, p2, Normalize(p0 - p2)) > EPS &&
           DistPointLine(p2, p3, Normalize(p1 - p3)) > EPS && DistPointLine(p3, p0, Normalize(p2 - p0)) > EPS;
  }
  // Filled, the strip p0, p1, p3, p2; otherwise the outline (defined in graphics).
  void draw(const Color &color, Bool fill) const;
};

static_assert(sizeof(Triangle) == 48 && sizeof(Quadrangle) == 60, "shape records are stored as raw fields");

// --- measures ---

// The weights of p0, p1, p2 in x, y, z; (0, 0, 1) for a degenerate triangle.
void Barycentric2D(Vec &out, const Vec2 &p, const Vec2 tri[3]);
// In the coordinate plane where the triangle is largest.
void Barycentric(Vec &out, const Vec &p, const Triangle &tri);

Bool Triangle2DValid(const Vec2 tri[3]);

// The n triangles fanning from p0 whose far side bends from p1 to p2 on an arc whose radius goes
// linearly from |p1 - p0| to |p2 - p0|; the normal is copied. n < 1 writes nothing.
void SplitTriangleFan(const Triangle &tri, Triangle *out, Int n);

// --- inside tests (points on an edge are inside) ---

Bool InsideTriangle2D(const Vec2 &p, const Vec2 tri[3]);
// The height above the triangle's plane is ignored.
Bool InsideTriangle(const Vec &p, const Triangle &tri);
// The triangle grown by EPS, its corners bevelled perpendicular to their bisectors.
Bool InsideTriangle2DEps(const Vec2 &p, const Vec2 tri[3]);
inline Bool InsideTriangleEps(const Vec &p, const Triangle &tri);
// The test of InsideTriangleEps with the normalised edge directions, which it takes for the points
// near the border.
Bool InsideTriangleEpsNearBorder(const Vec &p, const Triangle &tri);

// InsideTriangleEps decides most points by the unnormalised edge values s (the edge distance times the edge
// length): a point strictly inside the exact triangle passes every edge and also every corner cut
// (the triangle lies behind the line through a corner perpendicular to its outward bisector), and
// a point farther than EPS outside an edge (with 1% to spare for the rounding of s) fails it. The
// others, near the border, take the normalised directions. For a degenerate triangle every s is 0,
// and the corner cuts still decide.
inline Bool InsideTriangleEps(const Vec &p, const Triangle &tri) {
  const Vec &n = tri.normal;
  const Vec d0 = tri.p0 - tri.p1, d1 = tri.p1 - tri.p2, d2 = tri.p2 - tri.p0;
  const Vec c0 = Cross(n, d0), c1 = Cross(n, d1), c2 = -(c0 + c1); // the edges sum to zero
  Flt s0 = DistPointPlane(p, tri.p0, c0), s1 = DistPointPlane(p, tri.p1, c1), s2 = DistPointPlane(p, tri.p2, c2);
  if ((s0 < 0) & (s1 < 0) & (s2 < 0)) return true;
  const Flt margin = EPS * EPS * 1.02f;
  // One test of all three edges, without a branch per edge.
  const Int outside = Int((s0 > 0) & (s0 * s0 > margin * d0.length2())) |
                      Int((s1 > 0) & (s1 * s1 > margin * d1.length2())) |
                      Int((s2 > 0) & (s2 * s2 > margin * d2.length2()));
  if (outside)
    return false;
  return InsideTriangleEpsNearBorder(p, tri);
}

// --- distances ---

Flt DistancePointTriangle2D(const Vec2 &p, const Vec2 tri[3], Int *where = nullptr);
Flt DistancePointTriangle(const Vec &p, const Triangle &tri, Int *where = nullptr);
Flt DistanceEdgeTriangle(const Edge &e, const Triangle &tri);

// --- segment and ray tests ---

// The segment crosses the triangle's plane (or has an end within EPS of it) inside the triangle.
Bool CutsEdgeTriangle(const Edge &e, const Triangle &tri);
// A point moving from start by move hits the front of the triangle (grown by EPS). hit_frac is
// written whenever the plane is reached, hit_point only on a hit; both are optional.
inline Bool RayHitsTriangle(const Vec &start, const Vec &move, const Triangle &tri, Flt *hit_frac = nullptr,
                            Vec *hit_point = nullptr) {
  Vec point;
  if (!SweepPointPlane(start, move, Plane(tri.p0, tri.normal), hit_frac, &point)) return false;
  if (!InsideTriangleEps(point, tri)) return false;
  if (hit_point) *hit_point = point;
  return true;
}

} // namespace KV
