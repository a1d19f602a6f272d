// Geometry from shapes: the grid, boxes, balls (by rings, from a cube, the half ball), capsule,
// tube, cone and torus, and the dispatcher by shape kind.
// Faces are wound so that TriangleNormal points out of the solid. Rings list their vertexes by the
// angle k / a · 2π (x = cos, z = sin); rings with texture coordinates repeat vertex 0 at k = a.
#include "mesh/MeshGeometry.h"

#include "math/Ball.h"
#include "math/Shape.h"
#include "math/Solids.h"

#include <vector>

namespace KV {

namespace {

// Each of these bits makes FinishCubeBall keep the cube faces unmerged along their common edges.
constexpr UInt TEX_ANY = VTX_TEX0 | VTX_TEX1 | VTX_TEX2;

// A negative value asks for the default and others are raised to min: with def 12 and min 3, -1
// gives 12, 1 gives 3 and 20 stays 20.
Int Resolution(Int value, Int def, Int min) { return value < 0 ? def : Max(value, min); }

// The cast must come before the division, or k / a would be 0 for each k below a. At k = a
// rounding can leave the result slightly off the one at k = 0.
Flt RingCos(Int k, Int a) { return std::cos(Flt(k) / a * PI2); }
Flt RingSin(Int k, Int a) { return std::sin(Flt(k) / a * PI2); }

// Six (or five) grid faces laid on a cube by the cube-face orientations: face n lies on the side
// opposite its orientation's z axis, its grid normal (-z) pointing out.
void CubeFaces(MeshGeometry &out, const Int *faces, Int count, Int a, UInt c, Bool halfSides, Flt centre) {
  MeshGeometries list;
  list.setNum(count);
  for (Int f = 0; f < count; f++) {
    MeshGeometry &g = list[f];
    // With halfSides, face 3 stays whole and the others cover half the height with half the rows.
    // For a = 8 a side gets 8 by 4 vertexes and face 3 gets 8 by 8.
    const Bool side = halfSides && faces[f] != 3;
    g.makeGrid(a, side ? a / 2 : a, c);
    Matrix m;
    m.Matrix3x3::setCubeFace(faces[f]);
    // setCubeFace is called on the 3x3 part, so the position is set separately: 0.5 leaves the
    // cube in 0..1 for box scaling, 0 keeps it round the origin, which FinishCubeBall relies on.
    m.pos = Vec(centre, centre, centre);
    for (Int i = 0; i < g.vtx.count; i++) {
      Vec &p = g.vtx.pos[i];
      // The grid spans 0..1, so subtracting 0.5 centres it, and z = -0.5 pushes it out to the
      // cube's side. A half side keeps its y in 0..0.5 instead.
      Vec local(p.x - 0.5f, side ? p.y * 0.5f : p.y - 0.5f, -0.5f);
      p = local;
    }
    g.transformBy(m);
  }
  out.createMerged(list.data, list.count, ~0u, false);
}

} // namespace

// --- grids and boxes ---

MeshGeometry &MeshGeometry::makeGrid(Int x, Int y, UInt c) {
  // x and y count vertexes, not cells. Below 2 the divisions by x - 1 and y - 1 would divide by
  // zero; a 3 by 2 grid has 6 vertexes and 2 quads.
  x = Max(x, 2);
  y = Max(y, 2);
  // The mask limits the allocation to what the loop fills, so no requested component is left
  // without values.
  create(x * y, 0, 0, (x - 1) * (y - 1), c & (VTX_NRM | VTX_TAN | VTX_BIN | VTX_TEX0));
  for (Int i = 0; i < y; i++)
    for (Int j = 0; j < x; j++) {
      Int v = i * x + j;
      vtx.pos[v] = Vec(Flt(j) / (x - 1), Flt(i) / (y - 1), 0);
      // v runs against y: the row at y = 0 gets v = 1. The binormal points down y for the same
      // reason, along growing v.
      if (vtx.tex0) vtx.tex0[v] = Vec2(vtx.pos[v].x, 1 - vtx.pos[v].y);
      if (vtx.nrm) vtx.nrm[v] = Vec(0, 0, -1);
      if (vtx.tan) vtx.tan[v] = Vec(1, 0, 0);
      if (vtx.bin) vtx.bin[v] = Vec(0, -1, 0);
    }
  Int q = 0;
  // Each quad starts on its upper row, which makes the winding agree with the -z normal. In a 3 by
  // 2 grid the first quad is 3, 4, 1, 0.
  for (Int i = 0; i + 1 < y; i++)
    for (Int j = 0; j + 1 < x; j++)
      quad.ind[q++] = VecI4((i + 1) * x + j, (i + 1) * x + j + 1, i * x + j + 1, i * x + j);
  return *this;
}

MeshGeometry &MeshGeometry::createBox(const Box &box) {
  // Faces share the eight corners and no normals are stored. The lists below depend on the
  // numbering of Box::corner: each holds the four numbers that agree in one bit, such as 3, 7, 5,
  // 1, which are all odd.
  create(8, 0, 0, 6, 0);
  for (Int k = 0; k < 8; k++) vtx.pos[k] = box.corner(k);
  quad.ind[0] = VecI4(3, 7, 5, 1);
  quad.ind[1] = VecI4(0, 4, 6, 2);
  quad.ind[2] = VecI4(6, 7, 3, 2);
  quad.ind[3] = VecI4(0, 1, 5, 4);
  quad.ind[4] = VecI4(7, 6, 4, 5);
  quad.ind[5] = VecI4(1, 0, 2, 3);
  return *this;
}

MeshGeometry &MeshGeometry::createBoxGrid(const Box &box, UInt c, Int a) {
  static const Int faces[6] = {0, 1, 2, 3, 4, 5};
  // a counts vertexes along an edge, so the default of 2 gives one quad per side. Centre 0.5 is
  // what lets the scaling below map 0 to box.min and 1 to the opposite corner.
  CubeFaces(*this, faces, 6, Resolution(a, 2, 2), c, false, 0.5f);
  return scaleMove(box.size(), box.min);
}

MeshGeometry &MeshGeometry::createOrientedBoxGrid(const OrientedBox &box, UInt c, Int a) {
  createBoxGrid(box.box, c, a);
  return transformBy(box.matrix);
}

// --- balls ---

MeshGeometry &MeshGeometry::createBall(const Ball &ball, UInt c, Int sides, Int rings) {
  // rings includes both poles, so 3 is the least that leaves a ring between them; there are then
  // no quads. The defaults give 156 vertexes, 24 triangles and 108 quads.
  const Int a = Resolution(sides, 12, 3), n = Resolution(rings, 12, 3);
  const Int ringSize = a + 1;
  create(n * ringSize, 0, 2 * a, a * (n - 3), c & (VTX_NRM | VTX_TEX0));
  auto at = [ringSize](Int ring, Int k) { return ring * ringSize + k; };
  for (Int i = 0; i < n; i++) {
    Flt h = Flt(i) / (n - 1), angle = h * PI - PI_2;
    Flt y = std::sin(angle), r = std::cos(angle);
    // The cosine of a rounded PI_2 is not exactly 0, so the poles are set by hand and all vertexes
    // of a pole ring fall on one point.
    if (i == 0) y = -1, r = 0;
    if (i == n - 1) y = 1, r = 0;
    for (Int k = 0; k <= a; k++) {
      Int v = at(i, k);
      vtx.pos[v] = Vec(RingCos(k, a) * r, y, RingSin(k, a) * r);
      // This holds only while the ball has radius 1 and sits at the origin, hence before
      // scaleMove.
      if (vtx.nrm) vtx.nrm[v] = vtx.pos[v];
      if (vtx.tex0) vtx.tex0[v] = Vec2(Flt(k) / a, h);
    }
  }
  Int t = 0, q = 0;
  for (Int k = 0; k < a; k++) {
    tri.ind[t++] = VecI(at(1, k), at(1, k + 1), at(0, k));
    tri.ind[t++] = VecI(at(n - 1, k), at(n - 2, k + 1), at(n - 2, k));
  }
  // Quads join rings 1 to n - 2 only; the pole rings are reached by the triangles above, since a
  // quad there would have two corners on one point.
  for (Int i = 1; i <= n - 3; i++)
    for (Int k = 0; k < a; k++) quad.ind[q++] = VecI4(at(i + 1, k), at(i + 1, k + 1), at(i, k + 1), at(i, k));
  scaleMove(Vec(ball.radius, ball.radius, ball.radius), ball.pos);
  if (c & VTX_TAN) computeTangents();
  if (c & VTX_BIN) computeBinormals();
  return *this;
}

// The cube faces pushed onto the unit sphere.
static MeshGeometry &FinishCubeBall(MeshGeometry &g, const Ball &ball, UInt c) {
  // Texture coordinates differ between two cube faces at the same place, so with them each face
  // keeps its own edge vertexes. Without them the ball becomes one connected surface.
  if (!(c & TEX_ANY)) g.mergeVertexes(0, EPS, true);
  // Each vertex still lies on a cube side at 0.5 from the origin, so no length is zero here.
  for (Int i = 0; i < g.vtx.count; i++) g.vtx.pos[i].normalize();
  // The callers build the cube with at most VTX_TEX0, so normals are added only now. They must be
  // taken from the positions before scaling and moving.
  if (c & VTX_NRM) {
    g.addComponents(VTX_NRM);
    for (Int i = 0; i < g.vtx.count; i++) g.vtx.nrm[i] = g.vtx.pos[i];
  }
  g.scaleMove(Vec(ball.radius, ball.radius, ball.radius), ball.pos);
  if (c & VTX_TAN) g.computeTangents();
  if (c & VTX_BIN) g.computeBinormals();
  return g;
}

MeshGeometry &MeshGeometry::createBallFromCube(const Ball &ball, UInt c, Int a) {
  static const Int faces[6] = {0, 1, 2, 3, 4, 5};
  CubeFaces(*this, faces, 6, Resolution(a, 8, 2), c & VTX_TEX0, false, 0);
  return FinishCubeBall(*this, ball, c);
}

MeshGeometry &MeshGeometry::createHalfBall(const Ball &ball, UInt c, Int a) {
  // Face 2 is left out, so the cut side stays open. Face 3 is the one that CubeFaces keeps whole.
  static const Int faces[5] = {3, 0, 1, 4, 5};
  CubeFaces(*this, faces, 5, Resolution(a, 8, 2), c & VTX_TEX0, true, 0);
  return FinishCubeBall(*this, ball, c);
}

// --- solids with an axis ---

namespace {

// Rings of a + 1 vertexes listed from the bottom up, joined by quads; optional poles close them.
void JoinRings(MeshGeometry &g, const std::vector<Int> &ringStarts, Int a, Int bottomPole, Int topPole, Int &t, Int &q) {
  // t and q are running positions that the caller owns. The arrays must already hold a quads per
  // pair of neighbouring rings and a triangles per pole; a negative pole index leaves that end
  // open.
  for (size_t r = 0; r + 1 < ringStarts.size(); r++) {
    Int L = ringStarts[r], U = ringStarts[r + 1];
    // k + 1 reaches a, the repeated vertex 0, so the band closes without wrapping the index.
    for (Int k = 0; k < a; k++) g.quad.ind[q++] = VecI4(U + k, U + k + 1, L + k + 1, L + k);
  }
  if (bottomPole >= 0) {
    Int L = ringStarts.front();
    for (Int k = 0; k < a; k++) g.tri.ind[t++] = VecI(L + k, L + k + 1, bottomPole);
  }
  if (topPole >= 0) {
    Int U = ringStarts.back();
    for (Int k = 0; k < a; k++) g.tri.ind[t++] = VecI(topPole, U + k + 1, U + k);
  }
}

// The capsule, tube and cone are built round the local y axis and placed by this matrix as their
// last change of position.
Matrix PlaceMatrix(const Vec &pos, const Vec &up) {
  Matrix m;
  m.setPositionUp(pos, up);
  return m;
}

} // namespace

MeshGeometry &MeshGeometry::createCapsule(const Capsule &cap, UInt c, Int sides, Int rings) {
  // b counts the levels of one half from the equator to the pole. The pole is a single vertex
  // stored apart, so each half has b - 1 rings.
  const Int a = Resolution(sides, 12, 3), b = Resolution(rings, 5, 2);
  // The height includes the round ends. If it is too small for the radius the ends shrink: height
  // 2 with radius 3 gives d = 1, a ball with no straight part.
  const Flt half = cap.height * 0.5f, d = Min(cap.radius, half);
  const Int ringSize = a + 1, perHalf = b - 1;
  // Top rings come first, then bottom rings, then the poles. With a = 12 and b = 5 the rings take
  // 104 vertexes, and the poles are 104 and 105.
  const Int topPole = 2 * perHalf * ringSize, bottomPole = topPole + 1;
  create(2 * perHalf * ringSize + 2, 0, 2 * a, a * (2 * b - 3), c & VTX_TEX0);
  for (Int r = 0; r < perHalf; r++) {
    Flt u = Flt(r) / (b - 1), angle = u * PI_2;
    Flt radius = std::cos(angle) * d, y = half - d + std::sin(angle) * d;
    // v uses the even step u and not the sine, so the rows of an end are equally spaced in the
    // texture. For half = 2 and d = 1 it runs from 0.75 at the equator to 1 at the pole.
    Flt v = ((u * d + half - d) / half + 1) * 0.5f;
    for (Int k = 0; k <= a; k++) {
      Int top = r * ringSize + k, bottom = (perHalf + r) * ringSize + k;
      vtx.pos[top] = Vec(RingCos(k, a) * radius, y, RingSin(k, a) * radius);
      vtx.pos[bottom] = Vec(vtx.pos[top].x, -y, vtx.pos[top].z);
      if (vtx.tex0) {
        vtx.tex0[top] = Vec2(Flt(k) / a, v);
        vtx.tex0[bottom] = Vec2(Flt(k) / a, 1 - v);
      }
    }
  }
  vtx.pos[topPole] = Vec(0, half, 0);
  vtx.pos[bottomPole] = Vec(0, -half, 0);
  if (vtx.tex0) vtx.tex0[topPole] = Vec2(0.5f, 1), vtx.tex0[bottomPole] = Vec2(0.5f, 0);
  std::vector<Int> starts;
  // JoinRings wants rings from the bottom up, but the lower half is stored from its equator down,
  // so it is listed backwards. The defaults give 91, 78, 65, 52, 0, 13, 26, 39.
  for (Int r = perHalf - 1; r >= 0; r--) starts.push_back((perHalf + r) * ringSize);
  for (Int r = 0; r < perHalf; r++) starts.push_back(r * ringSize);
  Int t = 0, q = 0;
  JoinRings(*this, starts, a, bottomPole, topPole, t, q);
  transformBy(PlaceMatrix(cap.pos, cap.up));
  if (c & VTX_NRM) {
    // The seam has two vertexes at each place. The duplicate table is needed just for the normals
    // and is dropped once they exist.
    findDuplicateVertexes(0, EPS);
    computeNormals(true);
    dropComponents(VTX_DUP);
  }
  if (c & VTX_TAN) computeTangents();
  if (c & VTX_BIN) computeBinormals();
  return *this;
}

MeshGeometry &MeshGeometry::createTube(const Tube &tube, UInt c, Int sides) {
  const Int a = Resolution(sides, 12, 3);
  const Flt half = tube.height * 0.5f, r = tube.radius;
  // Caps and side have their own vertexes because normals differ at the rim. Each cap ring has a
  // vertexes, each side ring a + 1 for the texture seam: 50 vertexes, 20 triangles and 12 quads
  // for a = 12.
  create(4 * a + 2, 0, 2 * (a - 2), a, c & (VTX_NRM | VTX_TAN | VTX_BIN | VTX_TEX0));
  const Int topSide = 2 * a, bottomSide = 3 * a + 1;
  auto put = [&](Int v, const Vec &p, const Vec &n, const Vec &tn, const Vec &bn, const Vec2 &tx) {
    vtx.pos[v] = p;
    if (vtx.nrm) vtx.nrm[v] = n;
    if (vtx.tan) vtx.tan[v] = tn;
    if (vtx.bin) vtx.bin[v] = bn;
    if (vtx.tex0) vtx.tex0[v] = tx;
  };
  for (Int k = 0; k <= a; k++) {
    Flt co = RingCos(k, a), si = RingSin(k, a);
    if (k < a) {
      put(k, Vec(co * r, half, si * r), Vec(0, 1, 0), Vec(1, 0, 0), Vec(0, 0, -1), Vec2((co + 1) / 2, (1 - si) / 2));
      put(a + k, Vec(co * r, -half, si * r), Vec(0, -1, 0), Vec(1, 0, 0), Vec(0, 0, 1), Vec2((co + 1) / 2, (si + 1) / 2));
    }
    put(topSide + k, Vec(co * r, half, si * r), Vec(co, 0, si), Vec(-si, 0, co), Vec(0, -1, 0), Vec2(Flt(k) / a, 0));
    put(bottomSide + k, Vec(co * r, -half, si * r), Vec(co, 0, si), Vec(-si, 0, co), Vec(0, -1, 0),
        Vec2(Flt(k) / a, 1));
  }
  Int t = 0;
  // A fan from the ring's first vertex needs a - 2 triangles. The two caps list their corners in
  // opposite order so that both face outwards.
  for (Int k = 0; k + 3 <= a; k++) {
    tri.ind[t++] = VecI(0, k + 2, k + 1);
    tri.ind[t++] = VecI(a, a + k + 1, a + k + 2);
  }
  for (Int k = 0; k < a; k++) quad.ind[k] = VecI4(topSide + k, topSide + k + 1, bottomSide + k + 1, bottomSide + k);
  return transformBy(PlaceMatrix(tube.pos, tube.up));
}

MeshGeometry &MeshGeometry::createCone(const Cone &cone, UInt c, Int sides) {
  const Int a = Resolution(sides, 12, 3);
  const Flt rl = cone.lowerRadius, rh = cone.higherRadius, h = cone.height;
  // A radius up to EPS counts as a point. This picks one of three layouts; with two points there
  // is no surface and the geometry is emptied.
  const Bool low = rl > EPS, high = rh > EPS;
  if (!low && !high) {
    del();
    return *this;
  }
  // The profile runs from (rl, 0) to (rh, h), and sn is its perpendicular: x is the part away from
  // the axis, y the part along it. For rl = 1, rh = 0, h = 1 the outward direction is about (0.71,
  // 0.71).
  const Vec2 sn = PerpNormalized(Vec2(rh - rl, h));
  const UInt want = c & (VTX_NRM | VTX_TAN | VTX_BIN | VTX_TEX0);
  // put writes into whatever arrays exist at the call, so each branch must call create first.
  auto put = [&](Int v, const Vec &p, const Vec &n, const Vec &tn, const Vec2 &tx) {
    vtx.pos[v] = p;
    if (vtx.nrm) vtx.nrm[v] = n;
    if (vtx.tan) vtx.tan[v] = tn;
    if (vtx.bin) vtx.bin[v] = Cross(n, tn);
    if (vtx.tex0) vtx.tex0[v] = tx;
  };
  // Cap ring of a vertexes, a side ring of a + 1, fanned or joined below.
  auto capRing = [&](Int start, Flt r, Flt y, Bool top) {
    for (Int k = 0; k < a; k++) {
      Flt co = RingCos(k, a), si = RingSin(k, a);
      put(start + k, Vec(co * r, y, si * r), Vec(0, top ? 1.f : -1.f, 0), Vec(1, 0, 0), Vec2(co, top ? 1 - si : si));
    }
  };
  auto sideRing = [&](Int start, Flt r, Flt y, Flt v) {
    for (Int k = 0; k <= a; k++) {
      Flt co = RingCos(k, a), si = RingSin(k, a);
      put(start + k, Vec(co * r, y, si * r), Vec(sn.x * co, sn.y, sn.x * si), Vec(-si, 0, co), Vec2(Flt(k) / a, v));
    }
  };
  auto fan = [&](Int start, Bool top, Int &t) {
    for (Int k = 0; k + 3 <= a; k++)
      tri.ind[t++] = top ? VecI(start, start + k + 2, start + k + 1) : VecI(start, start + k + 1, start + k + 2);
  };
  Int t = 0;
  if (low && high) {
    create(2 * (2 * a + 1), 0, 2 * (a - 2), a, want);
    capRing(0, rh, h, true);
    // The local origin is the centre of the lower end, with y from 0 to h, unlike the tube and
    // capsule, which are centred.
    capRing(a, rl, 0, false);
    sideRing(2 * a, rh, h, 0);
    sideRing(3 * a + 1, rl, 0, 1);
    fan(0, true, t);
    fan(a, false, t);
    for (Int k = 0; k < a; k++) quad.ind[k] = VecI4(2 * a + k, 2 * a + k + 1, 3 * a + 1 + k + 1, 3 * a + 1 + k);
  } else if (low) {
    create(a + 2 * (a + 1), 0, 2 * (a - 1), 0, want);
    capRing(0, rl, 0, false);
    sideRing(a, rl, 0, 1);
    const Int apex = 2 * a + 1;
    // The apex is repeated so that each side triangle gets the slanted normal and tangent of its
    // own direction.
    for (Int k = 0; k <= a; k++) {
      Flt co = RingCos(k, a), si = RingSin(k, a);
      put(apex + k, Vec(0, h, 0), Vec(sn.x * co, sn.y, sn.x * si), Vec(-si, 0, co), Vec2(0.5f, 0));
    }
    fan(0, false, t);
    for (Int k = 0; k < a; k++) tri.ind[t++] = VecI(apex + k, a + k + 1, a + k);
  } else {
    // The same layout upside down: the point is at y = 0, and the side triangles reverse their
    // order to keep facing out.
    create(a + 2 * (a + 1), 0, 2 * (a - 1), 0, want);
    capRing(0, rh, h, true);
    sideRing(a, rh, h, 0);
    const Int apex = 2 * a + 1;
    for (Int k = 0; k <= a; k++) {
      Flt co = RingCos(k, a), si = RingSin(k, a);
      put(apex + k, Vec(0, 0, 0), Vec(sn.x * co, sn.y, sn.x * si), Vec(-si, 0, co), Vec2(0.5f, 1));
    }
    fan(0, true, t);
    for (Int k = 0; k < a; k++) tri.ind[t++] = VecI(a + k, a + k + 1, apex + k);
  }
  return transformBy(PlaceMatrix(cone.pos, cone.up));
}

MeshGeometry &MeshGeometry::createTorus(const Torus &torus, UInt c, Int rings, Int sides) {
  const Int n = Resolution(rings, 12, 3), a = Resolution(sides, 12, 3);
  // Both directions repeat their first vertex for the texture seams, which gives 169 vertexes and
  // 144 quads by default.
  create((n + 1) * (a + 1), 0, 0, n * a, c & (VTX_NRM | VTX_TAN | VTX_BIN | VTX_TEX0));
  Matrix3x3 axes;
  axes.setFromUp(torus.up);
  const Vec X = axes.x, Y = axes.y, Z = axes.z;
  for (Int i = 0; i <= n; i++) {
    Flt phi = Flt(i) / n * PI2;
    // u points from the centre to the middle of the tube, and d below from there to the surface. d
    // has unit length, so it serves as the normal.
    Vec u = X * std::cos(phi) + Z * std::sin(phi);
    for (Int k = 0; k <= a; k++) {
      Flt psi = Flt(k) / a * PI2;
      Vec d = u * std::cos(psi) + Y * std::sin(psi);
      Int v = i * (a + 1) + k;
      vtx.pos[v] = torus.pos + u * torus.mainRadius + d * torus.tubeRadius;
      if (vtx.nrm) vtx.nrm[v] = d;
      // The tangent runs against phi because the texture's u falls as i grows, from 4 to 0.
      if (vtx.tan) vtx.tan[v] = X * std::sin(phi) - Z * std::cos(phi);
      if (vtx.bin) vtx.bin[v] = Y * std::cos(psi) - u * std::sin(psi);
      if (vtx.tex0) vtx.tex0[v] = Vec2((1 - Flt(i) / n) * 4, Flt(k) / a);
    }
  }
  Int q = 0;
  for (Int i = 0; i < n; i++)
    for (Int k = 0; k < a; k++) {
      Int r0 = i * (a + 1), r1 = (i + 1) * (a + 1);
      quad.ind[q++] = VecI4(r0 + k, r0 + k + 1, r1 + k + 1, r1 + k);
    }
  return *this;
}

MeshGeometry &MeshGeometry::createShape(const Shape &shape, UInt c, Int a, Int b) {
  // a and b change meaning with the kind: sides and rings for a capsule, rings and sides for a
  // torus. The other kinds ignore b, and a kind not listed gives an empty geometry.
  switch (shape.type) {
    case SHAPE_BOX: return createBoxGrid(shape.box, c, a);
    case SHAPE_OBOX: return createOrientedBoxGrid(shape.obox, c, a);
    case SHAPE_BALL: return createBallFromCube(shape.ball, c, a);
    case SHAPE_CAPSULE: return createCapsule(shape.capsule, c, a, b);
    case SHAPE_TUBE: return createTube(shape.tube, c, a);
    case SHAPE_TORUS: return createTorus(shape.torus, c, a, b);
    case SHAPE_CONE: return createCone(shape.cone, c, a);
  }
  return del();
}

} // namespace KV
