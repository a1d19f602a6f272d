// Mesh geometry: vertex normals, tangents and binormals, face normals, bounds and face ids.
// Quads count as the triangles (q0, q1, q3) and (q1, q2, q3) for vertex normals, as (q0, q1, q3)
// for their face normal and as (q0, q1, q2) for tangents.
#include "mesh/MeshGeometry.h"

#include "math/ScalarVec.h"
#include "math/Triangle.h"
#include "misc/Memory.h"

namespace KV {

// --- vertex normals ---

MeshGeometry &MeshGeometry::computeNormals(Bool byArea) {
  // A missing normal array is created here, and the sums start from zero because the faces below
  // only add to it. Without positions the method returns with the normals at zero.
  addComponents(VTX_NRM);
  Vec *nrm = vtx.nrm;
  const Int nv = vtx.count;
  ZeroVecs(nrm, nv);
  const Vec *P = vtx.pos;
  const Int *dup = vtx.dup;
  if (!P) return *this;
  // Maps a corner to the vertex that collects for all its duplicates, so a seam is shaded as one
  // point. An index outside the array passes through unchanged and is then refused by ok. Only one
  // step of dup is followed, not a chain.
  auto rep = [dup, nv](Int v) { return (dup && UInt(v) < UInt(nv)) ? dup[v] : v; };
  // The unsigned compare refuses negative indexes too: -1 becomes 4294967295, which is never below
  // nv.
  auto ok = [nv](Int v) { return UInt(v) < UInt(nv); };
  const Dbl pi = 3.141592653589793;

  for (Int i = tri.count - 1; i >= 0 && tri.ind; i--) {
    Int c0 = rep(tri.ind[i].x), c1 = rep(tri.ind[i].y), c2 = rep(tri.ind[i].z);
    if (!ok(c0) || !ok(c1) || !ok(c2)) continue;
    const Vec &p0 = P[c0], &p1 = P[c1], &p2 = P[c2];
    if (byArea) {
      // The raw cross product is as long as twice the triangle's area, so adding it unscaled
      // already weights by area.
      Vec n = TriangleNormalRaw(p0, p1, p2);
      nrm[c0] += n;
      nrm[c1] += n;
      nrm[c2] += n;
    } else {
      Vec n = TriangleNormal(p0, p1, p2);
      // The weight is the corner's angle, so cutting a flat face into more triangles does not pull
      // the normal towards it. The third angle is what remains of pi: a right angle and pi/4 leave
      // pi/4.
      Flt a0 = AngleBetween(p2 - p0, p1 - p0), a1 = AngleBetween(p0 - p1, p2 - p1);
      Flt a2 = Flt(pi - a0 - a1);
      nrm[c0] += n * a0;
      nrm[c1] += n * a1;
      nrm[c2] += n * a2;
    }
  }
  for (Int i = quad.count - 1; i >= 0 && quad.ind; i--) {
    Int q0 = rep(quad.ind[i].x), q1 = rep(quad.ind[i].y), q2 = rep(quad.ind[i].z), q3 = rep(quad.ind[i].w);
    if (!ok(q0) || !ok(q1) || !ok(q2) || !ok(q3)) continue;
    const Vec &p0 = P[q0], &p1 = P[q1], &p2 = P[q2], &p3 = P[q3];
    if (byArea) {
      // The corners q1 and q3 lie on the shared diagonal and take both halves; q0 and q2 take one
      // each.
      Vec e = TriangleNormalRaw(p0, p1, p3), d = TriangleNormalRaw(p1, p2, p3);
      nrm[q0] += e;
      nrm[q1] += e + d;
      nrm[q2] += d;
      nrm[q3] += e + d;
    } else {
      // Here d is the half at q0 and e the half at q2, the reverse of the branch above. Two angles
      // per half are measured, and the remainder of pi goes to q3 in the first half and to q1 in
      // the second.
      Vec d = TriangleNormal(p0, p1, p3), e = TriangleNormal(p1, p2, p3);
      Flt u0 = AngleBetween(p1 - p0, p3 - p0), u1 = AngleBetween(p0 - p1, p3 - p1);
      Flt w2 = AngleBetween(p1 - p2, p3 - p2), w3 = AngleBetween(p1 - p3, p2 - p3);
      nrm[q0] += d * u0;
      nrm[q1] += d * u1 + e * Flt(pi - w2 - w3);
      nrm[q2] += e * w2;
      nrm[q3] += d * Flt(pi - u0 - u1) + e * w3;
    }
  }
  // Only the representatives hold sums at this point. Normalizing before the copy below gives the
  // duplicates the finished unit normal.
  Normalize(nrm, nv);
  if (dup)
    for (Int i = 0; i < nv; i++)
      if (ok(dup[i])) nrm[i] = nrm[dup[i]];
  return *this;
}

// --- tangents and binormals ---

// One face's tangent (u grows) or binormal (v grows), added to its corners; false for faces whose
// texture edges are (nearly) parallel.
static void AddTexFrame(const MeshGeometry &g, Vec *out, Bool binormal) {
  const Vec *P = g.vtx.pos;
  const Vec2 *T = g.vtx.tex0;
  const Int nv = g.vtx.count;
  // Solves e1 = t1.x * T + t1.y * B and e2 = t2.x * T + t2.y * B for T or B. With t1 = (1, 0) and
  // t2 = (0, 1), det is 1, the tangent is e1 and the binormal e2.
  auto frame = [&](Int a, Int b, Int c, Vec &v) {
    if (UInt(a) >= UInt(nv) || UInt(b) >= UInt(nv) || UInt(c) >= UInt(nv)) return false;
    Vec e1 = P[b] - P[a], e2 = P[c] - P[a];
    Vec2 t1 = T[b] - T[a], t2 = T[c] - T[a];
    Flt det = t1.x * t2.y - t2.x * t1.y;
    // det is the product of both lengths and the sine of the angle between them, so the limit does
    // not depend on the texture's scale. The negated compare also refuses zero-length edges and
    // NaN.
    if (!(std::fabs(det) > EPS * t1.length() * t2.length())) return false;
    v = binormal ? (e2 * t1.x - e1 * t2.x) / det : (e1 * t2.y - e2 * t1.y) / det;
    return true;
  };
  Vec v;
  for (Int i = 0; i < g.tri.count && g.tri.ind; i++) {
    const VecI &t = g.tri.ind[i];
    if (frame(t.x, t.y, t.z, v)) out[t.x] += v, out[t.y] += v, out[t.z] += v;
  }
  for (Int i = 0; i < g.quad.count && g.quad.ind; i++) {
    const VecI4 &q = g.quad.ind[i];
    // The frame comes from the first three corners, so the fourth index needs its own range check
    // before it is written.
    if (frame(q.x, q.y, q.z, v) && UInt(q.w) < UInt(nv)) out[q.x] += v, out[q.y] += v, out[q.z] += v, out[q.w] += v;
  }
  // The sum is flattened into the plane of the vertex normal, which is why the callers make sure
  // normals exist first.
  for (Int i = 0; i < nv; i++) out[i] = Normalize(ProjectOnPlane(out[i], g.vtx.nrm[i]));
}

MeshGeometry &MeshGeometry::computeTangents() {
  if (!vtx.pos || !vtx.tex0) return *this;
  if (!vtx.nrm) computeNormals(true);
  addComponents(VTX_TAN);
  ZeroVecs(vtx.tan, vtx.count);
  AddTexFrame(*this, vtx.tan, false);
  return *this;
}

MeshGeometry &MeshGeometry::computeBinormals() {
  if (!vtx.pos || !vtx.tex0) return *this;
  if (!vtx.nrm) computeNormals(true);
  addComponents(VTX_BIN);
  ZeroVecs(vtx.bin, vtx.count);
  AddTexFrame(*this, vtx.bin, true);
  return *this;
}

// --- face normals ---

MeshGeometry &MeshGeometry::computeFaceNormals() {
  dropComponents(EDGE_NRM);
  addComponents(TRI_NRM | QUAD_NRM);
  const Vec *P = vtx.pos;
  const Int nv = vtx.count;
  // A bad index reads as the origin rather than skipping the face, so every face gets a normal
  // written.
  auto at = [&](Int v) { return (P && UInt(v) < UInt(nv)) ? P[v] : Vec(0, 0, 0); };
  for (Int i = 0; i < tri.count && tri.ind; i++) {
    const VecI &t = tri.ind[i];
    tri.nrm[i] = TriangleNormal(at(t.x), at(t.y), at(t.z));
  }
  for (Int i = 0; i < quad.count && quad.ind; i++) {
    const VecI4 &q = quad.ind[i];
    quad.nrm[i] = TriangleNormal(at(q.x), at(q.y), at(q.w));
  }
  return *this;
}

// --- bounds ---

Bool MeshGeometry::computeBox(Box &box) const { return vtx.pos && box.fromPoints(vtx.pos, vtx.count); }

void MeshGeometry::computeRectXY(Rectangle &rect) const {
  Box b;
  if (computeBox(b))
    rect = Rectangle(b.min.x, b.min.y, b.max.x, b.max.y);
  else
    rect = Rectangle(0, 0, 0, 0);
}

// --- face ids ---

Int MeshGeometry::maxFaceId() const {
  // Without ids the result stays -1, so a caller that sizes by maxFaceId() + 1 gets 0. Both values
  // of a pair count: (0, 3) and (2, 1) give 3.
  Int m = -1;
  auto scan = [&m](const VecI2 *id, Int n) {
    if (id)
      for (Int i = 0; i < n; i++) m = Max(m, Max(id[i].x, id[i].y));
  };
  scan(edge.id, edge.count);
  scan(tri.id, tri.count);
  scan(quad.id, quad.count);
  return m;
}

Bool MeshGeometry::usesFaceId(Int id) const {
  // Either value of the pair is enough, and the scan stops at the first match.
  auto scan = [id](const VecI2 *ids, Int n) {
    if (ids)
      for (Int i = 0; i < n; i++)
        if (ids[i].x == id || ids[i].y == id) return true;
    return false;
  };
  return scan(edge.id, edge.count) || scan(tri.id, tri.count) || scan(quad.id, quad.count);
}

} // namespace KV
