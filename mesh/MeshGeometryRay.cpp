// Ray hits on geometry: the nearest front face that the segment start..start + move reaches.
#include "mesh/MeshGeometry.h"

#include "math/Quadrangle.h"
#include "math/Triangle.h"

namespace KV {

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
  Flt best = 2; // fractions are at most 1
  Int bestFace = -1;
  Vec bestPos(0, 0, 0);
  Triangle tri;
  Flt f;
  Vec hit;
  // Triangles, then quads, each from the last to the first; only a strictly nearer hit replaces.
  if (const VecI *ind = geo.tri.ind)
    for (Int i = geo.tri.count - 1; i >= 0; i--) {
      const VecI &t = ind[i];
      if ((UInt(t.x) >= nv) | (UInt(t.y) >= nv) | (UInt(t.z) >= nv)) continue;
      tri.set(P[t.x], P[t.y], P[t.z], geo.tri.nrm ? &geo.tri.nrm[i] : nullptr);
      if (RayHitsTriangle(s, m, tri, &f, &hit) && f < best) best = f, bestFace = i, bestPos = hit;
    }
  if (const VecI4 *ind = geo.quad.ind)
    for (Int i = geo.quad.count - 1; i >= 0; i--) {
      const VecI4 &q = ind[i];
      if ((UInt(q.x) >= nv) | (UInt(q.y) >= nv) | (UInt(q.z) >= nv) | (UInt(q.w) >= nv)) continue;
      const Int ref = Int(UInt(i) | FACE_QUAD);
      if (quads) {
        Quadrangle quad;
        quad.set(P[q.x], P[q.y], P[q.z], P[q.w], geo.quad.nrm ? &geo.quad.nrm[i] : nullptr);
        if (RayHitsQuad(s, m, quad, &f, &hit, true) && f < best) best = f, bestFace = ref, bestPos = hit;
      } else {
        tri.set(P[q.x], P[q.y], P[q.w]);
        if (RayHitsTriangle(s, m, tri, &f, &hit) && f < best) best = f, bestFace = ref, bestPos = hit;
        tri.set(P[q.y], P[q.z], P[q.w]);
        if (RayHitsTriangle(s, m, tri, &f, &hit) && f < best) best = f, bestFace = ref, bestPos = hit;
      }
    }
  if (best > 1) return false; // a hit's fraction is at most 1
  if (frac) *frac = best;
  if (pos) *pos = matrix ? start + move * best : bestPos;
  if (face) *face = bestFace;
  return true;
}

} // namespace KV
