// Quadrangle containment, the ray test and the 2D quad.
#include "math/Quadrangle.h"

namespace KV {

// Tests points and moving points against a quadrangle, and measures 2D distance to one. The 3D
// tests either split the shape along the diagonal p1-p3 into two triangles or check its outline
// directly. The 2D distance measures only those edges that have the point on their outer side, by
// the same half-plane test the 2D containment uses.
Bool InsideQuad(const Vec &p, const Quadrangle &quad, Bool byTriangles) {
  if (byTriangles) return InsideTriangle(p, Triangle(quad.p0, quad.p1, quad.p3)) ||
                          InsideTriangle(p, Triangle(quad.p1, quad.p2, quad.p3));
  const Vec c[4] = {quad.p0, quad.p1, quad.p2, quad.p3};
  Vec d[4];
  // d[i] points back along edge i, so d[i] - d[i - 1] points out of corner i along its bisector.
  // Without the bevels, edges grown by EPS would admit points up to 1.41 * EPS from a right-angled
  // corner.
  for (Int i = 0; i < 4; i++) d[i] = Normalize(c[i] - c[(i + 1) & 3]);
  for (Int i = 0; i < 4; i++)
    if (DistPointPlane(p, c[i], Cross(quad.normal, d[i])) > EPS) return false;
  // Bevels across the corners, perpendicular to their bisectors.
  for (Int i = 0; i < 4; i++)
    if (DistPointPlane(p, c[i], Normalize(d[i] - d[(i + 3) & 3])) > EPS) return false;
  return true;
}

Bool RayHitsQuad(const Vec &start, const Vec &move, const Quadrangle &quad, Flt *frac, Vec *hit, Bool throughPlane) {
  if (throughPlane) {
    // The sweep writes frac before the inside test, so frac can change on a false return; hit
    // cannot.
    Vec point;
    if (!SweepPointPlane(start, move, Plane(quad.p0, quad.normal), frac, &point) || !InsideQuad(point, quad, true))
      return false;
    if (hit) *hit = point;
    return true;
  }
  return RayHitsTriangle(start, move, Triangle(quad.p0, quad.p1, quad.p3), frac, hit) ||
         RayHitsTriangle(start, move, Triangle(quad.p1, quad.p2, quad.p3), frac, hit);
}

namespace {
Bool OutsideEdge(const Vec2 &p, const Vec2 &a, const Vec2 &b) { return DistPointPlane2D(p, a, Perp(a - b)) > 0; }
} // namespace

Bool InsideQuad2D(const Vec2 &p, const Vec2 q[4]) {
  for (Int i = 0; i < 4; i++)
    if (OutsideEdge(p, q[i], q[(i + 1) & 3])) return false;
  return true;
}

Flt Distance(const Vec2 &p, const Vec2 q[4], Int *where) {
  Flt best = 0;
  Int code = 9;
  Bool found = false;
  for (Int i = 0; i < 4; i++) {
    Int next = (i + 1) & 3;
    if (!OutsideEdge(p, q[i], q[next])) continue;
    Int w;
    Flt d = DistancePointEdge2D(p, q[i], q[next], &w);
    if (!found || d < best) { // an equal distance found later does not replace the first
      found = true;
      best = d;
      // Both edges at a corner give it the same code: for q0, edge 3 has w = 2 and next = 0, edge
      // 0 has w = 1, and both yield 1.
      code = w == 1 ? i + 1 : (w == 2 ? next + 1 : 5 + i);
    }
  }
  if (where) *where = code;
  return best;
}

} // namespace KV
