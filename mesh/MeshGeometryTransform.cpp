// Mesh geometry transforms (scale, move, matrix, mirror, axis swap, inside out, CPU skinning) and
// the texture-coordinate channel operations. Missing arrays are skipped; only the winding
// reversals change indexes.
#include "mesh/MeshGeometry.h"

#include <initializer_list>

namespace KV {

namespace {

// The arrays that take translation, and the direction arrays of every group.
template <typename F> void ForPoints(MeshGeometry &g, F f) {
  if (g.vtx.pos) f(g.vtx.pos, g.vtx.count);
  if (g.vtx.hlp) f(g.vtx.hlp, g.vtx.count);
}
// f runs once per array present, with that array's own element count, so one lambda serves vertex,
// edge and face directions alike.
template <typename F> void ForDirections(MeshGeometry &g, F f) {
  if (g.vtx.nrm) f(g.vtx.nrm, g.vtx.count);
  if (g.vtx.tan) f(g.vtx.tan, g.vtx.count);
  if (g.vtx.bin) f(g.vtx.bin, g.vtx.count);
  if (g.edge.nrm) f(g.edge.nrm, g.edge.count);
  if (g.tri.nrm) f(g.tri.nrm, g.tri.count);
  if (g.quad.nrm) f(g.quad.nrm, g.quad.count);
}
void ReverseAll(MeshGeometry &g) {
  if (g.edge.ind) ReverseWinding(g.edge.ind, g.edge.count);
  if (g.tri.ind) ReverseWinding(g.tri.ind, g.tri.count);
  if (g.quad.ind) ReverseWinding(g.quad.ind, g.quad.count);
}
// A channel above 2 gives null just as an absent array does, so scaleTex needs a single test for
// both.
Vec2 *TexChannel(MeshGeometry &g, Byte channel) {
  return channel == 0 ? g.vtx.tex0 : channel == 1 ? g.vtx.tex1 : channel == 2 ? g.vtx.tex2 : nullptr;
}

} // namespace

MeshGeometry &MeshGeometry::scale(const Vec &s) {
  ForPoints(*this, [&](Vec *p, Int n) {
    for (Int i = 0; i < n; i++) p[i] *= s;
  });
  return *this;
}

MeshGeometry &MeshGeometry::scaleMove(const Vec &s, const Vec &move) {
  ForPoints(*this, [&](Vec *p, Int n) {
    for (Int i = 0; i < n; i++) p[i] = p[i] * s + move;
  });
  return *this;
}

MeshGeometry &MeshGeometry::transformBy(const Matrix &m) {
  ForPoints(*this, [&](Vec *p, Int n) {
    for (Int i = 0; i < n; i++) p[i] = p[i] * m;
  });
  // The 3x3 part as it is (no inverse transpose), then unit length again.
  const Matrix3x3 &o = m.orn();
  ForDirections(*this, [&](Vec *d, Int n) {
    for (Int i = 0; i < n; i++) d[i] = Normalize(d[i] * o);
  });
  return *this;
}

MeshGeometry &MeshGeometry::mirrorX() {
  ForPoints(*this, [](Vec *p, Int n) { MirrorX(p, n); });
  ForDirections(*this, [](Vec *d, Int n) { MirrorX(d, n); });
  // A mirror flips the turning sense of every face, so the corner order is reversed to keep the
  // windings in step with the mirrored normals.
  ReverseAll(*this);
  return *this;
}

MeshGeometry &MeshGeometry::swapYZ() {
  // (1, 2, 3) becomes (-1, 3, -2). The map is a reflection (determinant -1), hence the winding
  // reversal below. Applied twice it gives (x, -y, -z), so it does not undo itself.
  auto map = [](Vec *p, Int n) {
    for (Int i = 0; i < n; i++) p[i] = Vec(-p[i].x, p[i].z, -p[i].y);
  };
  ForPoints(*this, map);
  ForDirections(*this, map);
  ReverseAll(*this);
  return *this;
}

MeshGeometry &MeshGeometry::reverse() {
  if (vtx.nrm) Negate(vtx.nrm, vtx.count);
  if (edge.nrm && !edge.flag) Negate(edge.nrm, edge.count);
  if (tri.nrm) Negate(tri.nrm, tri.count);
  if (quad.nrm) Negate(quad.nrm, quad.count);
  ReverseAll(*this);
  // Negating both normal and tangent leaves their cross product unchanged, so a binormal derived
  // from the two keeps its direction. The first texture coordinate changes sign along with the
  // tangent, which follows its growth.
  if (vtx.tan && !vtx.bin) {
    Negate(vtx.tan, vtx.count);
    for (Vec2 *t : {vtx.tex0, vtx.tex1, vtx.tex2})
      if (t)
        for (Int i = 0; i < vtx.count; i++) t[i].x = -t[i].x;
  }
  return *this;
}

// Works in place: a second call would start from the already posed vertexes, not from the rest
// pose.
MeshGeometry &MeshGeometry::skin(const Matrix *matrices, UInt count) {
  if (!matrices || !count || !vtx.blend || !vtx.matrix) return *this;
  for (Int i = 0; i < vtx.count; i++) {
    const Flt w = vtx.blend[i];
    const Byte b0 = vtx.matrix[i].c[0], b1 = vtx.matrix[i].c[1];
    // An index outside the array falls back to matrix 0, which exists because a zero count has
    // returned above.
    const Matrix &A = matrices[b0 < count ? b0 : 0], &B = matrices[b1 < count ? b1 : 0];
    for (Vec *p : {vtx.pos, vtx.hlp})
      if (p) p[i] = (p[i] * A) * w + (p[i] * B) * (1 - w);
    for (Vec *d : {vtx.nrm, vtx.tan, vtx.bin})
      if (d) d[i] = Normalize((d[i] * A.orn()) * w + (d[i] * B.orn()) * (1 - w));
  }
  return *this;
}

// --- texture channels ---

MeshGeometry &MeshGeometry::texFromXY(Flt s, Byte channel) {
  if (channel >= 3 || !vtx.pos) return *this;
  // The array must exist before TexChannel fetches its pointer.
  addComponents(channel == 0 ? VTX_TEX0 : channel == 1 ? VTX_TEX1 : VTX_TEX2);
  Vec2 *t = TexChannel(*this, channel);
  // The second coordinate runs against Y: with s = 0.5, position (2, 1) gives (1, 0.5).
  for (Int i = 0; i < vtx.count; i++) t[i] = Vec2(vtx.pos[i].x * s, 1 - vtx.pos[i].y * s);
  return *this;
}

MeshGeometry &MeshGeometry::scaleTex(const Vec2 &s, Byte channel) {
  if (Vec2 *t = TexChannel(*this, channel))
    for (Int i = 0; i < vtx.count; i++) t[i] *= s;
  return *this;
}

} // namespace KV
