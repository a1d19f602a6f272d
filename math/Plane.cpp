// Lines and segments: nearest points, and the segment distances and cuts.
#include "math/Plane.h"

namespace KV {

Vec2 NearestPointEdge2D(const Vec2 &p, const Vec2 &a, const Vec2 &b) {
  Vec2 d = b - a;
  Flt t = Dot(p - a, d);
  if (t <= 0) return a;
  if (Dot(p - b, d) >= 0) return b;
  return a + d * (t / d.length2());
}

Bool ClosestPointsLines(const Vec &a0, const Vec &dirA, const Vec &b0, const Vec &dirB, Edge &out) {
  Vec n = Cross(dirA, dirB);
  if (n.x == 0 && n.y == 0 && n.z == 0) return false;
  // Line A meets the plane that holds line B and n there, and the other way round.
  Vec p0 = PointOnPlaneAlongAt(a0, b0, CrossNormalized(n, dirB), dirA);
  Vec p1 = PointOnPlaneAlongAt(b0, a0, CrossNormalized(n, dirA), dirB);
  out.p0 = p0;
  out.p1 = p1;
  return true;
}

Flt Distance(const Edge &e, const Edge &f) {
  Vec dirA = e.dir(), dirB = f.dir();
  Edge c;
  if (ClosestPointsLines(e.p0, dirA, f.p0, dirB, c) && Dot(c.p0 - e.p0, dirA) >= 0 && Dot(c.p0 - e.p1, dirA) <= 0 &&
      Dot(c.p1 - f.p0, dirB) >= 0 && Dot(c.p1 - f.p1, dirB) <= 0)
    return Distance(c.p0, c.p1);
  // The nearest points include an end.
  Flt d = DistancePointEdge(f.p1, e.p0, e.p1);
  d = Min(d, DistancePointEdge(f.p0, e.p0, e.p1));
  d = Min(d, DistancePointEdge(e.p1, f.p0, f.p1));
  return Min(d, DistancePointEdge(e.p0, f.p0, f.p1));
}

Flt Distance(const Edge &e, const Plane &plane) {
  return Min(DistPointPlaneOf(e.p0, plane), DistPointPlaneOf(e.p1, plane));
}

Bool Cuts(const Edge &e, const Plane &plane, Vec *hit) {
  Flt d0 = DistPointPlaneOf(e.p0, plane), d1 = DistPointPlaneOf(e.p1, plane);
  if (Sign(d0) == Sign(d1)) {
    if (Abs(d0) <= EPS) {
      if (hit) *hit = e.p0;
      return true;
    }
    if (Abs(d1) <= EPS) {
      if (hit) *hit = e.p1;
      return true;
    }
    return false;
  }
  if (hit) *hit = LerpAtZeroVec(e.p0, e.p1, d0, d1);
  return true;
}

} // namespace KV
