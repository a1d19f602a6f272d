// Triangles: barycentric coordinates, validity, inside tests, distances, segment and ray tests and
// the fan split.
#include "math/Triangle.h"

namespace KV {

// --- measures ---

void Barycentric2D(Vec &out, const Vec2 &p, const Vec2 tri[3]) {
  Vec2 a = tri[0] - tri[2], b = tri[1] - tri[2], c = p - tri[2];
  Flt u, v;
  if (LineIntersect2(a.x, a.y, b.x, b.y, c.x, c.y, u, v) != 1) u = v = 0;
  out = Vec(u, v, 1 - u - v);
}

void Barycentric(Vec &out, const Vec &p, const Triangle &tri) {
  const Vec pts[3] = {tri.p0, tri.p1, tri.p2};
  Vec lo, hi;
  MinMax(pts, 3, lo, hi);
  Vec e = hi - lo;
  Vec2 t[3];
  Vec2 q;
  if (e.x > e.z && e.z < e.y) {
    for (Int i = 0; i < 3; i++) t[i] = Vec2(pts[i].x, pts[i].y);
    q = Vec2(p.x, p.y);
  } else if (e.x > e.y && e.z > e.y) {
    for (Int i = 0; i < 3; i++) t[i] = Vec2(pts[i].x, pts[i].z);
    q = Vec2(p.x, p.z);
  } else {
    for (Int i = 0; i < 3; i++) t[i] = Vec2(pts[i].y, pts[i].z);
    q = Vec2(p.y, p.z);
  }
  Barycentric2D(out, q, t);
}

Bool Triangle2DValid(const Vec2 tri[3]) {
  return DistPointLine2D(tri[0], tri[1], Normalize(tri[2] - tri[1])) > EPS &&
         DistPointLine2D(tri[1], tri[2], Normalize(tri[0] - tri[2])) > EPS &&
         DistPointLine2D(tri[2], tri[0], Normalize(tri[1] - tri[0])) > EPS;
}

Bool Triangle::valid() const {
  return DistPointLine(p0, p1, Normalize(p2 - p1)) > EPS && DistPointLine(p1, p2, Normalize(p0 - p2)) > EPS &&
         DistPointLine(p2, p0, Normalize(p1 - p0)) > EPS;
}

void SplitTriangleFan(const Triangle &tri, Triangle *out, Int n) {
  if (n < 1 || !out) return;
  const Flt a = Distance(tri.p0, tri.p1), b = Distance(tri.p0, tri.p2);
  auto arc = [&](Int k) {
    if (k == 0) return tri.p1;
    if (k == n) return tri.p2;
    Flt r = Flt(k) / n;
    Vec v = tri.p1 + (tri.p2 - tri.p1) * r - tri.p0;
    v.setLength(a + (b - a) * r);
    return tri.p0 + v;
  };
  Vec prev = arc(0);
  for (Int k = 0; k < n; k++) {
    Vec next = arc(k + 1);
    out[k].set(tri.p0, prev, next, &tri.normal);
    prev = next;
  }
}

// --- inside tests ---

Bool InsideTriangle2D(const Vec2 &p, const Vec2 tri[3]) {
  for (Int i = 0; i < 3; i++) {
    const Vec2 &a = tri[i], &b = tri[i == 2 ? 0 : i + 1];
    if (DistPointPlane2D(p, a, Perp(a - b)) > 0) return false;
  }
  return true;
}

Bool InsideTriangle(const Vec &p, const Triangle &tri) {
  const Vec *c = &tri.p0;
  for (Int i = 0; i < 3; i++) {
    const Vec &a = c[i], &b = c[i == 2 ? 0 : i + 1];
    if (DistPointPlane(p, a, Cross(tri.normal, a - b)) > 0) return false;
  }
  return true;
}

// Most points are decided as InsideTriangleEps decides them (math/Triangle.h).
Bool InsideTriangle2DEps(const Vec2 &p, const Vec2 tri[3]) {
  const Vec2 d[3] = {tri[0] - tri[1], tri[1] - tri[2], tri[2] - tri[0]};
  Flt s[3];
  for (Int k = 0; k < 3; k++) s[k] = DistPointPlane2D(p, tri[k], Perp(d[k]));
  if ((s[0] < 0) & (s[1] < 0) & (s[2] < 0)) return true;
  const Flt margin = EPS * EPS * 1.02f;
  for (Int k = 0; k < 3; k++)
    if (s[k] > 0 && s[k] * s[k] > margin * d[k].length2()) return false;
  const Vec2 e[3] = {Normalize(d[0]), Normalize(d[1]), Normalize(d[2])};
  for (Int k = 0; k < 3; k++)
    if (DistPointPlane2D(p, tri[k], Perp(e[k])) > EPS) return false;
  for (Int k = 0; k < 3; k++) // corner k between e[k] and e[k - 1]
    if (DistPointPlane2D(p, tri[k], Normalize(e[k] - e[k == 0 ? 2 : k - 1])) > EPS) return false;
  return true;
}

Bool InsideTriangleEpsNearBorder(const Vec &p, const Triangle &tri) {
  const Vec d0 = tri.p0 - tri.p1, d1 = tri.p1 - tri.p2, d2 = tri.p2 - tri.p0;
  const Vec *c = &tri.p0;
  const Vec e[3] = {Normalize(d0), Normalize(d1), Normalize(d2)};
  for (Int k = 0; k < 3; k++)
    if (DistPointPlane(p, c[k], Cross(tri.normal, e[k])) > EPS) return false;
  for (Int k = 0; k < 3; k++)
    if (DistPointPlane(p, c[k], Normalize(e[k] - e[k == 0 ? 2 : k - 1])) > EPS) return false;
  return true;
}

// --- distances ---

namespace {

// The squared distance from p to the edge a-b of direction d = b - a, given pa = p - a and
// pb = p - b, as DistancePointEdge measures it; where gets 1 (a), 2 (b) or 5 (inside).
template <typename V> Flt EdgeDist2(const V &pa, const V &pb, const V &d, Int &where) {
  Flt t = Dot(pa, d);
  if (t <= 0) {
    where = 1;
    return pa.length2();
  }
  if (Dot(pb, d) >= 0) {
    where = 2;
    return pb.length2();
  }
  where = 5;
  return (pa - d * (t / d.length2())).length2();
}

// Edge codes 1 (start), 2 (end), 5 (inside) of edge k as the triangle's codes.
inline Int TriangleCode(Int edge, Int w) {
  static const Int codes[3][3] = {{1, 2, 5}, {2, 3, 6}, {3, 1, 7}};
  return codes[edge][w == 5 ? 2 : w - 1];
}

} // namespace

// p is outside edge a-b when Dot(p - a, Perp(a - b)) > 0 (2D) or Dot(p - a, Cross(normal, a - b))
// > 0 (3D). The first such edge sets the result, a later one replaces it only when strictly nearer;
// the square root is taken once, of the winner.
Flt DistancePointTriangle2D(const Vec2 &p, const Vec2 tri[3], Int *where) {
  const Vec2 w[3] = {p - tri[0], p - tri[1], p - tri[2]};
  Flt best = 0;
  Int code = 9;
  for (Int k = 0; k < 3; k++) {
    const Int next = k == 2 ? 0 : k + 1;
    const Vec2 d = tri[next] - tri[k];
    if (Dot(w[k], Perp(-d)) > 0) {
      Int edgeWhere;
      Flt d2 = EdgeDist2(w[k], w[next], d, edgeWhere);
      if (code == 9 || d2 < best) {
        best = d2;
        code = TriangleCode(k, edgeWhere);
      }
    }
  }
  if (where) *where = code;
  return code == 9 ? 0 : std::sqrt(best);
}

Flt DistancePointTriangle(const Vec &p, const Triangle &tri, Int *where) {
  const Vec &n = tri.normal;
  const Vec w[3] = {p - tri.p0, p - tri.p1, p - tri.p2};
  const Vec d[3] = {tri.p1 - tri.p0, tri.p2 - tri.p1, tri.p0 - tri.p2};
  // Cross(n, a - b) = Cross(d, n); the three edges sum to zero, so do their normals.
  const Vec c0 = Cross(d[0], n), c1 = Cross(d[1], n), c2 = -(c0 + c1);
  const Bool outside[3] = {Dot(w[0], c0) > 0, Dot(w[1], c1) > 0, Dot(w[2], c2) > 0};
  Flt best = 0;
  Int code = 9;
  for (Int k = 0; k < 3; k++) {
    if (!outside[k]) continue;
    Int edgeWhere;
    Flt d2 = EdgeDist2(w[k], w[k == 2 ? 0 : k + 1], d[k], edgeWhere);
    if (code == 9 || d2 < best) {
      best = d2;
      code = TriangleCode(k, edgeWhere);
    }
  }
  if (where) *where = code;
  return code == 9 ? Abs(Dot(w[0], n)) : std::sqrt(best);
}

Flt DistanceEdgeTriangle(const Edge &e, const Triangle &tri) {
  if (CutsEdgeTriangle(e, tri)) return 0;
  Flt d = Distance(e, Edge(tri.p0, tri.p1));
  d = Min(d, Distance(e, Edge(tri.p1, tri.p2)));
  d = Min(d, Distance(e, Edge(tri.p2, tri.p0)));
  d = Min(d, DistancePointTriangle(e.p0, tri));
  return Min(d, DistancePointTriangle(e.p1, tri));
}

// --- segment and ray tests ---

Bool CutsEdgeTriangle(const Edge &e, const Triangle &tri) {
  Vec hit;
  return Cuts(e, Plane(tri.p0, tri.normal), &hit) && InsideTriangle(hit, tri);
}

} // namespace KV
