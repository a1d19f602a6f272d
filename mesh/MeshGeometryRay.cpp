// Ray hits on geometry: the nearest front face that the segment start..start + move reaches.
#include "mesh/MeshGeometry.h"

#include "math/Quadrangle.h"
#include "math/Triangle.h"

namespace KV {

namespace {

// The search in the geometry's space. Most faces are passed over by the first steps of the plane
// sweep (facing away, or the segment not reaching the plane) or by the triangle's bounds; those
// steps run inline, in the sweep's own arithmetic, and only the rest takes the full test, which
// then decides as it would alone.
struct RaySearch {
  Vec s, m;
  Flt reach; // rounding allowance of the bounds test, from the largest coordinates reached
  Flt best = 2; // fractions are at most 1
  Int bestFace = -1;
  Vec bestPos = Vec(0, 0, 0);

  RaySearch(const Vec &s, const Vec &m) : s(s), m(m) {
    reach = (std::fabs(s.x) + std::fabs(s.y) + std::fabs(s.z) + std::fabs(m.x) + std::fabs(m.y) + std::fabs(m.z)) * 4e-6f;
  }

  [[gnu::always_inline]] inline void test(const Vec &p0, const Vec &p1, const Vec &p2, const Vec &n, Int ref) {
    const Flt a = Dot(n, m);
    if (a >= 0) return;
    const Flt d = Dot(s - p0, n);
    if (d < -0.0002f || d + a > 0) return;
    // The point reached outside the bounds grown by twice the inside test's EPS (and the rounding
    // of a point that far out) is refused by it. Compared times -a: no division for these.
    const Flt na = -a, dd = d > 0 ? d : 0;
    const Flt grow = (2 * EPS + reach) * na;
    const Vec h = s * na + m * dd;
    const Int out = Int(h.x < Min(Min(p0.x, p1.x), p2.x) * na - grow) |
                    Int(h.x > Max(Max(p0.x, p1.x), p2.x) * na + grow) |
                    Int(h.y < Min(Min(p0.y, p1.y), p2.y) * na - grow) |
                    Int(h.y > Max(Max(p0.y, p1.y), p2.y) * na + grow) |
                    Int(h.z < Min(Min(p0.z, p1.z), p2.z) * na - grow) |
                    Int(h.z > Max(Max(p0.z, p1.z), p2.z) * na + grow);
    if (!out) full(p0, p1, p2, n, ref);
  }

  // Without a stored normal: the same steps on the unnormalised cross product (they do not depend
  // on its length), each refusing only beyond a rounding allowance; the survivors get the unit
  // normal that the full test would compute.
  [[gnu::always_inline]] inline void testRaw(const Vec &p0, const Vec &p1, const Vec &p2, Int ref) {
    const Vec n = TriangleNormalRaw(p0, p1, p2);
    const Vec sp = s - p0;
    const Flt nSum = std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z);
    const Flt mSum = std::fabs(m.x) + std::fabs(m.y) + std::fabs(m.z);
    const Flt a = Dot(n, m);
    if (a > 1e-5f * nSum * mSum) return;
    const Flt d = Dot(sp, n), spSum = std::fabs(sp.x) + std::fabs(sp.y) + std::fabs(sp.z);
    if (d + a > 1e-5f * nSum * (mSum + spSum)) return;
    if (a < 0) {
      // The point reached moves with the rounding of a and d (most for grazing rays), which the
      // unit normal's values differ by: the bounds grow by that too.
      const Flt na = -a, dd = d > 0 ? d : 0;
      const Flt grow = (2 * EPS + reach) * na + 4e-6f * mSum * nSum * (spSum + mSum);
      const Vec h = s * na + m * dd;
      const Int out = Int(h.x < Min(Min(p0.x, p1.x), p2.x) * na - grow) |
                      Int(h.x > Max(Max(p0.x, p1.x), p2.x) * na + grow) |
                      Int(h.y < Min(Min(p0.y, p1.y), p2.y) * na - grow) |
                      Int(h.y > Max(Max(p0.y, p1.y), p2.y) * na + grow) |
                      Int(h.z < Min(Min(p0.z, p1.z), p2.z) * na - grow) |
                      Int(h.z > Max(Max(p0.z, p1.z), p2.z) * na + grow);
      if (out) return;
    }
    full(p0, p1, p2, TriangleNormal(p0, p1, p2), ref);
  }

  [[gnu::noinline]] void full(const Vec &p0, const Vec &p1, const Vec &p2, const Vec &n, Int ref) {
    Triangle tri;
    tri.set(p0, p1, p2, &n);
    Flt f;
    Vec hit;
    if (RayHitsTriangle(s, m, tri, &f, &hit) && f < best) best = f, bestFace = ref, bestPos = hit;
  }
};

} // namespace

Bool RayHitGeometry(const Vec &start, const Vec &move, const MeshGeometry &geo, const Matrix *matrix, Flt *frac,
                    Vec *pos, Int *face, Bool quads) {
  const Vec *P = geo.vtx.pos;
  if (!P) return false;
  Vec s = start, m = move;
  if (matrix) {
    s.div(*matrix, false);
    m.div3x3(*matrix, false);
  }
  const UInt nv = UInt(geo.vtx.count);
  RaySearch r(s, m);
  // Triangles, then quads, each from the last to the first; only a strictly nearer hit replaces.
  if (const VecI *ind = geo.tri.ind) {
    const Vec *nrm = geo.tri.nrm;
    for (Int i = geo.tri.count - 1; i >= 0; i--) {
      const VecI &t = ind[i];
      if ((UInt(t.x) >= nv) | (UInt(t.y) >= nv) | (UInt(t.z) >= nv)) continue;
      const Vec &p0 = P[t.x], &p1 = P[t.y], &p2 = P[t.z];
      if (nrm)
        r.test(p0, p1, p2, nrm[i], i);
      else
        r.testRaw(p0, p1, p2, i);
    }
  }
  if (const VecI4 *ind = geo.quad.ind)
    for (Int i = geo.quad.count - 1; i >= 0; i--) {
      const VecI4 &q = ind[i];
      if ((UInt(q.x) >= nv) | (UInt(q.y) >= nv) | (UInt(q.z) >= nv) | (UInt(q.w) >= nv)) continue;
      const Int ref = Int(UInt(i) | FACE_QUAD);
      const Vec &p0 = P[q.x], &p1 = P[q.y], &p2 = P[q.z], &p3 = P[q.w];
      if (quads) {
        Quadrangle quad;
        quad.set(p0, p1, p2, p3, geo.quad.nrm ? &geo.quad.nrm[i] : nullptr);
        Flt f;
        Vec hit;
        if (RayHitsQuad(s, m, quad, &f, &hit, true) && f < r.best) r.best = f, r.bestFace = ref, r.bestPos = hit;
      } else {
        r.testRaw(p0, p1, p3, ref);
        r.testRaw(p1, p2, p3, ref);
      }
    }
  if (r.best > 1) return false; // a hit's fraction is at most 1
  if (frac) *frac = r.best;
  if (pos) *pos = matrix ? start + move * r.best : r.bestPos;
  if (face) *face = r.bestFace;
  return true;
}

} // namespace KV
