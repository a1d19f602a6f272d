// Quadrangle containment and the ray test, and the 2D quad on four corners. Edge i runs from
// corner i to corner i + 1 (corner 4 is corner 0). The record itself is in math/Triangle.h.
#pragma once
#include "math/Triangle.h"

namespace KV {

// The point's height above the plane is ignored. byTriangles: inside either triangle (p0, p1, p3)
// or (p1, p2, p3); otherwise inside every edge and every corner bevel, each grown by EPS (convex
// quadrangles).
Bool InsideQuad(const Vec &p, const Quadrangle &quad, Bool byTriangles);
// throughPlane: the sweep against the quadrangle's plane (p0, normal), then the inside test by
// triangles on the point reached; otherwise the ray test of the triangles (p0, p1, p3) and
// (p1, p2, p3), the first hit winning. frac and hit are optional.
Bool RayHitsQuad(const Vec &start, const Vec &move, const Quadrangle &quad, Flt *frac = nullptr, Vec *hit = nullptr,
                 Bool throughPlane = false);

// Inclusive; the corners go clockwise when y points up.
Bool InsideQuad2D(const Vec2 &p, const Vec2 q[4]);
// where (optional): 1..4 the nearest point is corner q0..q3, 5 + i it lies inside edge i, 9 the
// point is inside (distance 0).
Flt Distance(const Vec2 &p, const Vec2 q[4], Int *where = nullptr);

} // namespace KV
