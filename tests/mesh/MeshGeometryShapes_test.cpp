// Mesh geometry from shapes, the transforms, ray hits, texture channels, and the math types'
// constructions from meshes.
#include "math/Ball.h"
#include "math/Random.h"
#include "math/Shape.h"
#include "math/Solids.h"
#include "math/Triangle.h"
#include "mesh/Mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace KV {
namespace {

void ExpectVec(const Vec &a, const Vec &b, Flt eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// Signed volume by the divergence theorem; positive when the faces point out.
Dbl Volume(const MeshGeometry &g) {
  // Each face adds the signed volume of the tetrahedron it spans with the origin, Dot(p, Cross(q,
  // r)) / 6. Quads are cut along the y-w diagonal. The parts outside the solid cancel only on a
  // closed surface, so the result then does not depend on where the solid lies.
  Dbl v = 0;
  auto add = [&](Int a, Int b, Int c) {
    const Vec &p = g.vtx.pos[a], &q = g.vtx.pos[b], &r = g.vtx.pos[c];
    // Outward for TriangleNormal, whose winding is Cross(q - p, r - p).
    v += Dbl(Dot(p, Cross(q, r))) / 6;
  };
  for (Int i = 0; i < g.tri.count; i++) add(g.tri.ind[i].x, g.tri.ind[i].y, g.tri.ind[i].z);
  for (Int i = 0; i < g.quad.count; i++) {
    const VecI4 &q = g.quad.ind[i];
    add(q.x, q.y, q.w);
    add(q.y, q.z, q.w);
  }
  return v;
}

// Every edge of the welded surface lies in exactly two faces.
Bool Closed(MeshGeometry &g) {
  // g is not const because computeAdjacency writes the edges and their faces into it. A second
  // face of -1 marks an open border. Vertexes must be merged first, or the doubled ones along a
  // seam look like borders.
  g.computeAdjacency();
  for (Int i = 0; i < g.edge.count; i++)
    if (g.edge.adjFace[i].y == -1) return false;
  return true;
}

// --- shapes ---

TEST(MeshGeometryShapes, SmallShapes) {
  // Grid arguments count vertexes per side, and a side of 1 still comes out with two, hence one
  // quad from four vertexes.
  MeshGeometry g;
  g.makeGrid(1, 1);
  ASSERT_EQ(g.vtx.count, 4);
  ASSERT_EQ(g.quad.count, 1);
  EXPECT_EQ(g.quad.ind[0], VecI4(2, 3, 1, 0));

  // Corner 5 at (1, 0, 1) and an all-odd +x face fit an index whose bits 0, 1 and 2 pick the high
  // x, y and z side: 5 is binary 101.
  g.createBox(Box(Vec(0, 0, 0), Vec(1, 1, 1)));
  EXPECT_EQ(g.vtx.count, 8);
  ExpectVec(g.vtx.pos[5], Vec(1, 0, 1));
  EXPECT_EQ(g.quad.ind[0], VecI4(3, 7, 5, 1));
  g.computeFaceNormals();
  ExpectVec(g.quad.nrm[0], Vec(1, 0, 0));
  EXPECT_NEAR(Volume(g), 1, 1e-6);

  // The 2 comes out as three segments round. The counts fit 4 columns (one repeated at the seam)
  // by 12 rows = 48 vertexes, 3 triangles at each pole = 6, and 9 bands of 3 quads = 27.
  g.createBall(Ball(1, Vec(0, 0, 0)), 0, 2, -1);
  EXPECT_EQ(g.vtx.count, 48);
  EXPECT_EQ(g.tri.count, 6);
  EXPECT_EQ(g.quad.count, 27);

  // Two zero radii leave no surface, so the ball held before must be gone; a shape made from a
  // lone point likewise leaves no arrays.
  g.createCone(Cone(0, 0, 1, Vec(0, 0, 0), Vec(0, 1, 0)));
  EXPECT_EQ(g.vtx.count, 0);
  g.createShape(Shape(Vec(1, 2, 3)));
  EXPECT_EQ(g.components(), 0u);
}

TEST(MeshGeometryShapes, SolidsAreClosedAndOutward) {
  const Flt pi = 3.14159265f;
  struct Case {
    const char *name;
    MeshGeometry g;
    Dbl volume;
  };
  std::vector<Case> cases(9);
  // An off-origin centre and a slanted axis make the solids depend on correct placement and
  // rotation, while the expected volumes stay those of the plain formulas.
  const Vec at(1, 2, 3), up = Normalize(Vec(1, 2, 0.5f));
  cases[0].name = "box grid";
  cases[0].g.createBoxGrid(Box(Vec(-1, 0, 0), Vec(1, 3, 0.5f)), 0, 64);
  cases[0].volume = 3;
  cases[1].name = "ball";
  cases[1].g.createBall(Ball(2, at), 0, 64, 64);
  cases[1].volume = 4.0 / 3 * pi * 8;
  cases[2].name = "ball from cube";
  cases[2].g.createBallFromCube(Ball(2, at), 0, 64);
  cases[2].volume = 4.0 / 3 * pi * 8;
  cases[3].name = "capsule";
  cases[3].g.createCapsule(Capsule(0.5f, 3, at, up), 0, 64, 64);
  // The height of 3 includes both caps, so the cylinder between them is 3 - 2 * 0.5 = 2 long; the
  // caps together make one ball of radius 0.5.
  cases[3].volume = pi * 0.25 * 2 + 4.0 / 3 * pi * 0.125;
  cases[4].name = "tube";
  cases[4].g.createTube(Tube(0.5f, 2, at, up), 0, 64);
  cases[4].volume = pi * 0.25 * 2;
  cases[5].name = "cone frustum";
  cases[5].g.createCone(Cone(1, 0.5f, 2, at, up), 0, 64);
  // Frustum volume is pi * h / 3 * (R * R + R * r + r * r), here with h = 2, R = 1 and r = 0.5.
  // The next two cases set one radius to 0, which puts the apex at either end.
  cases[5].volume = pi * 2 / 3 * (1 + 0.5 + 0.25);
  cases[6].name = "cone up";
  cases[6].g.createCone(Cone(1, 0, 2, at, up), 0, 64);
  cases[6].volume = pi * 2 / 3;
  cases[7].name = "cone down";
  cases[7].g.createCone(Cone(0, 1, 2, at, up), 0, 64);
  cases[7].volume = pi * 2 / 3;
  cases[8].name = "torus";
  cases[8].g.createTorus(Torus(2, 0.5f, at, up), 0, 64, 64);
  cases[8].volume = 2 * pi * pi * 2 * 0.25;
  for (Case &c : cases) {
    MeshGeometry &g = c.g;
    // Welding has to come before Closed(), since the shapes repeat vertexes along seams and rims.
    g.mergeVertexes(0, 1e-4f, true);
    EXPECT_TRUE(Closed(g)) << c.name;
    // Flat facets lose a little volume: a 64-sided polygon covers about 0.998 of its circle, well
    // within 1%. Faces wound inwards would give a ratio near -1, so this also checks direction.
    EXPECT_NEAR(Volume(g) / c.volume, 1, 0.01) << c.name;
  }
  MeshGeometry half;
  half.createHalfBall(Ball(1, Vec(0, 0, 0)), 0, 9); // an odd grid has the pole
  Box b;
  ASSERT_TRUE(half.computeBox(b));
  EXPECT_NEAR(b.min.y, 0, 1e-6);
  EXPECT_NEAR(b.max.y, 1, 1e-6);
}

TEST(MeshGeometryShapes, NormalsTexturesAndSeams) {
  MeshGeometry g;
  g.createTube(Tube(1, 2, Vec(0, 0, 0), Vec(0, 1, 0)), VTX_NRM | VTX_TEX0 | VTX_TAN | VTX_BIN, 8);
  // The side takes two rings of 9, the ninth repeating the first for the texture seam, and each
  // cap has its own 8: 18 + 16 = 34. A cap of 8 corners is cut into 6 triangles.
  EXPECT_EQ(g.vtx.count, 4 * 8 + 2);
  EXPECT_EQ(g.tri.count, 2 * 6);
  EXPECT_EQ(g.quad.count, 8);
  for (Int i = 0; i < g.vtx.count; i++) ExpectVec(Cross(g.vtx.nrm[i], g.vtx.tan[i]), g.vtx.bin[i]);

  // Capsule normals come from the welded surface: a seam vertex and its twin agree.
  g.createCapsule(Capsule(0.5f, 1, Vec(0, 0, 0), Vec(0, 1, 0)), VTX_NRM | VTX_TEX0, 8, 4);
  EXPECT_FALSE(g.components() & VTX_DUP);
  // With 8 segments round, vertex 8 closes the first row at the same place as vertex 0. Radius 0.5
  // about the origin makes the normal pos / 0.5, which is pos * 2.
  ExpectVec(g.vtx.nrm[0], g.vtx.nrm[8], 1e-5f);
  ExpectVec(g.vtx.nrm[0], g.vtx.pos[0] * 2, 1e-5f); // height / 2 is the radius: no middle band

  // Balls from a cube are welded unless texture coordinates keep their seams.
  MeshGeometry welded, seams;
  welded.createBallFromCube(Ball(1, Vec(0, 0, 0)), VTX_NRM, 4);
  seams.createBallFromCube(Ball(1, Vec(0, 0, 0)), VTX_NRM | VTX_TEX0, 4);
  EXPECT_EQ(seams.vtx.count, 6 * 16);
  // The remaining 24 are the 4 inner points of each of the 6 faces. On a unit ball at the origin a
  // normal equals its position, which the loop checks.
  EXPECT_EQ(welded.vtx.count, 56); // 16 per face; the 8 corners and 24 edge points shared
  for (Int i = 0; i < welded.vtx.count; i++) ExpectVec(welded.vtx.nrm[i], welded.vtx.pos[i]);
}

// --- transforms ---

MeshGeometry Sample() {
  MeshGeometry g;
  // The centre at x = 0.5 keeps the tube from mapping onto itself when x is negated.
  g.createTube(Tube(1, 2, Vec(0.5f, 0, 0), Vec(0, 1, 0)), VTX_NRM | VTX_TEX0 | VTX_TAN | VTX_BIN, 6);
  g.addComponents(EDGE_IND);
  return g;
}

Bool SameArrays(const MeshGeometry &a, const MeshGeometry &b) {
  // The comparison is bit for bit, so even -0 and 0 differ. Face counts are taken from a, so b
  // must be a copy of a that has kept its counts; both need positions and normals.
  if (a.components() != b.components() || a.vtx.count != b.vtx.count) return false;
  return !std::memcmp(a.vtx.pos, b.vtx.pos, size_t(a.vtx.count) * 12) &&
         !std::memcmp(a.vtx.nrm, b.vtx.nrm, size_t(a.vtx.count) * 12) &&
         !std::memcmp(a.tri.ind, b.tri.ind, size_t(a.tri.count) * 12) &&
         !std::memcmp(a.quad.ind, b.quad.ind, size_t(a.quad.count) * 16);
}

TEST(MeshGeometryTransform, MirrorAndSwapComeBack) {
  MeshGeometry a = Sample(), b;
  b.copy(a);
  b.mirrorX();
  EXPECT_EQ(b.vtx.pos[0].x, -a.vtx.pos[0].x);
  // A mirror turns faces inside out, so the index order is reversed along with it. Negation is
  // exact, and a second mirror restores the same bits.
  EXPECT_EQ(b.tri.ind[0], VecI(a.tri.ind[0].z, a.tri.ind[0].y, a.tri.ind[0].x));
  b.mirrorX();
  EXPECT_TRUE(SameArrays(a, b));

  b.copy(a);
  // One swap maps (x, y, z) to (-x, z, -y): (1, 2, 3) goes to (-1, 3, -2), (1, -2, -3), (-1, -3,
  // 2) and back to (1, 2, 3). Each swap is also a reflection, so the winding is reversed after an
  // odd number of them.
  for (Int i = 0; i < 4; i++) {
    b.swapYZ();
    Vec p = a.vtx.pos[3];
    for (Int k = 0; k <= i; k++) p = Vec(-p.x, p.z, -p.y);
    EXPECT_EQ(b.vtx.pos[3], p);
    EXPECT_EQ(b.quad.ind[0], i % 2 ? a.quad.ind[0] : VecI4(a.quad.ind[0].w, a.quad.ind[0].z, a.quad.ind[0].y, a.quad.ind[0].x));
  }
  EXPECT_TRUE(SameArrays(a, b));
}

TEST(MeshGeometryTransform, TransformKeepsUnitDirections) {
  MeshGeometry g = Sample();
  Matrix m;
  m.setScale(Vec(3, 1, 0.5f));
  m.pos = Vec(1, 0, 0);
  // Copies are taken first because transformBy changes the arrays in place.
  const Vec p = g.vtx.pos[7], n = g.vtx.nrm[7];
  g.transformBy(m);
  ExpectVec(g.vtx.pos[7], p * m);
  // A normal goes through the matrix without its position, then back to length 1; the uneven scale
  // would otherwise leave lengths between 0.5 and 3.
  ExpectVec(g.vtx.nrm[7], Normalize(n * m.orn()));
  for (Int i = 0; i < g.vtx.count; i++) EXPECT_NEAR(g.vtx.nrm[i].length(), 1, 1e-5f);
  const Vec n0 = g.vtx.nrm[0];
  g.scale(Vec(2, 2, 2));
  EXPECT_EQ(g.vtx.nrm[0], n0);
}

TEST(MeshGeometryTransform, SkinAndReverse) {
  MeshGeometry g;
  g.create(2, 0, 0, 0, VTX_BLEND | VTX_MATRIX);
  g.vtx.pos[0] = g.vtx.pos[1] = Vec(1, 2, 3);
  // skin() uses the byte directly as an index into mats: 3 moves the point by 3 along x to (4, 2,
  // 3). Byte 200 is past the 10 matrices given, so that vertex must stay where it is.
  g.vtx.blend[0] = 1, g.vtx.matrix[0] = VecB4{{3, 0, 0, 0}};
  g.vtx.blend[1] = 1, g.vtx.matrix[1] = VecB4{{200, 0, 0, 0}};
  Matrix mats[10];
  for (Int i = 0; i < 10; i++) mats[i].setPosition(Vec(Flt(i), 0, 0));
  g.skin(mats, 10);
  EXPECT_EQ(g.vtx.pos[0], Vec(1, 2, 3) * mats[3]);
  EXPECT_EQ(g.vtx.pos[1], Vec(1, 2, 3));

  MeshGeometry r;
  r.create(1, 0, 1, 0, VTX_NRM | VTX_TAN | VTX_TEX0 | VTX_TEX1);
  r.vtx.nrm[0] = Vec(0, 0, 1), r.vtx.tan[0] = Vec(1, 0, 0), r.vtx.tex0[0] = Vec2(0.25f, 0.5f), r.vtx.tex1[0] = Vec2(1, 1);
  r.tri.ind[0] = VecI(0, 1, 2);
  // Without stored binormals the tangent and the u coordinates flip along with the normal. With
  // both vectors negated, Cross(nrm, tan) stays (0, 1, 0).
  r.reverse();
  EXPECT_EQ(r.tri.ind[0], VecI(2, 1, 0));
  ExpectVec(r.vtx.nrm[0], Vec(0, 0, -1));
  ExpectVec(r.vtx.tan[0], Vec(-1, 0, 0));
  EXPECT_EQ(r.vtx.tex0[0].x, -0.25f);
  EXPECT_EQ(r.vtx.tex1[0].x, -1);
  // Once binormals are stored, reverse() leaves tangents and texture coordinates alone; another
  // flip would have brought back (1, 0, 0) and 0.25.
  r.addComponents(VTX_BIN);
  r.reverse();
  ExpectVec(r.vtx.tan[0], Vec(-1, 0, 0));
  EXPECT_EQ(r.vtx.tex0[0].x, -0.25f);
}

// --- texture channels ---

TEST(MeshGeometryTransform, TextureChannels) {
  MeshGeometry g;
  g.create(1, 0, 0, 0, 0);
  g.vtx.pos[0] = Vec(2, 1, 7);
  // The channel is created when absent: (2, 1) * 0.5 gives (1, 0.5), and z plays no part.
  // scaleTex() below creates nothing, and only changes a channel that exists.
  g.texFromXY(0.5f, 2);
  ASSERT_TRUE(g.vtx.tex2);
  EXPECT_EQ(g.vtx.tex2[0].x, 1);
  EXPECT_EQ(g.vtx.tex2[0].y, 0.5f);
  g.scaleTex(Vec2(2, 4), 1); // absent: nothing
  EXPECT_FALSE(g.vtx.tex1);
  g.scaleTex(Vec2(2, 4), 2);
  EXPECT_EQ(g.vtx.tex2[0].y, 2);
  g.texFromXY(1, 3); // no such channel
  EXPECT_EQ(g.vtx.tex2[0].y, 2);
}

// --- ray hits ---

TEST(MeshGeometryRay, NearestFrontFace) {
  // Two coplanar triangles over one another at z = 0 facing +z, a third at z = 1.
  MeshGeometry g;
  g.create(9, 0, 3, 0, 0);
  const Vec p[9] = {Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 0), Vec(1, 0, 0),
                    Vec(0, 1, 0), Vec(0, 0, 1), Vec(1, 0, 1), Vec(0, 1, 1)};
  for (Int i = 0; i < 9; i++) g.vtx.pos[i] = p[i];
  g.tri.ind[0] = VecI(0, 1, 2), g.tri.ind[1] = VecI(3, 4, 5), g.tri.ind[2] = VecI(6, 7, 8);
  // The rays below rely on this: only front faces count, so a ray must travel along -z to hit.
  ASSERT_EQ(TriangleNormal(p[0], p[1], p[2]).z, 1);
  Flt f;
  Int face;
  Vec pos;
  // From z = 2 with a move of -4, the plane z = 1 is met at 0.25 and z = 0 at 0.5, so face 2 wins.
  ASSERT_TRUE(RayHitGeometry(Vec(0.2f, 0.2f, 2), Vec(0, 0, -4), g, nullptr, &f, &pos, &face));
  EXPECT_EQ(face, 2);
  EXPECT_FLOAT_EQ(f, 0.25f);
  ASSERT_TRUE(RayHitGeometry(Vec(0.2f, 0.2f, 0.5f), Vec(0, 0, -1), g, nullptr, &f, &pos, &face));
  EXPECT_EQ(face, 1); // equal fractions: the higher index is found first
  ExpectVec(pos, Vec(0.2f, 0.2f, 0));
  EXPECT_FALSE(RayHitGeometry(Vec(0.2f, 0.2f, 0.5f), Vec(0, 0, -0.49f), g)); // ends before it
  EXPECT_FALSE(RayHitGeometry(Vec(0.2f, 0.2f, -0.5f), Vec(0, 0, 1), g));    // from behind
}

TEST(MeshGeometryRay, QuadsAndMatrix) {
  MeshGeometry g;
  g.makeGrid(4, 2); // three quads in a row, facing -z
  // Every output pointer may be null. The grid spans 0 to 1 in x, so x = 0.9 lies in the third
  // quad; the top bit of the face number marks a quad, the rest is its index.
  ASSERT_TRUE(RayHitGeometry(Vec(0.9f, 0.5f, -1), Vec(0, 0, 2), g, nullptr, nullptr, nullptr, nullptr));
  for (Bool planar : {false, true}) {
    Int face = 0;
    ASSERT_TRUE(RayHitGeometry(Vec(0.9f, 0.5f, -1), Vec(0, 0, 2), g, nullptr, nullptr, nullptr, &face, planar));
    EXPECT_EQ(UInt(face), 0x80000002u);
  }
  Matrix m;
  m.setScalePosition(2, Vec(10, 0, 0));
  Flt f;
  Vec pos;
  Int face;
  // In the grid's own space this starts at (0.5, 0.5, -1.5) and moves 2 along z, so it hits at 1.5
  // / 2 = 0.75 in the middle quad. The fraction is the same in both spaces, and pos comes back in
  // world space.
  const Vec start(10 + 2 * 0.5f, 2 * 0.5f, -3), move(0, 0, 4);
  ASSERT_TRUE(RayHitGeometry(start, move, g, &m, &f, &pos, &face));
  EXPECT_FLOAT_EQ(f, 0.75f);
  ExpectVec(pos, start + move * f);
  EXPECT_EQ(UInt(face), 0x80000001u);
}

TEST(MeshGeometryRay, SameAsTestingEveryTriangle) {
  // Rays from around the ball, from points on its surface (on and just behind the face planes)
  // and grazing along faces: the answer is the plain loop's, stored normals or not.
  MeshGeometry g;
  // Splitting the quads lets the reference loop below walk triangles only.
  g.createBall(Ball(1.5f, Vec(0.25f, -0.5f, 1)), 0, 12, 9).splitQuads(2);
  RandomGenerator r;
  r.seed(9, 9, 9);
  for (Bool stored : {false, true}) {
    if (stored) g.computeFaceNormals();
    for (Int i = 0; i < 3000; i++) {
      Vec start, move;
      const Int kind = i % 3;
      const VecI &t = g.tri.ind[r.below(UInt(g.tri.count))];
      const Vec a = g.vtx.pos[t.x], b = g.vtx.pos[t.y], c = g.vtx.pos[t.z];
      if (kind == 0) {
        start = Vec(0.25f, -0.5f, 1) + Normalize(r.vec(-1, 1)) * 4;
        // The ray ends in a cube reaching 1 from the centre along each axis. Its corners are 1.73
        // away, beyond the radius of 1.5, so both hits and misses can occur.
        move = r.vec(-1, 1) + Vec(0.25f, -0.5f, 1) - start;
      } else if (kind == 1) {
        const Vec n = TriangleNormal(a, b, c);
        start = (a + b + c) / 3 + n * r.range(-3e-4f, 1e-4f);
        move = r.vec(-1, 1);
      } else {
        // Starting half an edge before a and moving two edge lengths passes both ends of the edge,
        // almost parallel to the face.
        start = a - (b - a) * 0.5f + TriangleNormal(a, b, c) * r.range(-1e-6f, 1e-6f);
        move = (b - a) * 2 + r.vec(-1e-5f, 1e-5f);
      }
      // 2 is above any fraction along the move, so the first hit is taken. Walking down with a
      // strict less-than keeps the higher index on a tie, the rule RayHitGeometry follows.
      Flt best = 2;
      Int bestFace = -1;
      for (Int k = g.tri.count - 1; k >= 0; k--) {
        const VecI &q = g.tri.ind[k];
        Triangle tri;
        tri.set(g.vtx.pos[q.x], g.vtx.pos[q.y], g.vtx.pos[q.z], stored ? &g.tri.nrm[k] : nullptr);
        Flt f;
        if (RayHitsTriangle(start, move, tri, &f) && f < best) best = f, bestFace = k;
      }
      Flt f = -1;
      Int face = -1;
      const Bool hit = RayHitGeometry(start, move, g, nullptr, &f, nullptr, &face);
      ASSERT_EQ(hit, bestFace >= 0) << i << " " << stored;
      if (hit) {
        EXPECT_EQ(face, bestFace) << i;
        // Exact equality is intended: the search may skip triangles, but must compute the fraction
        // just as the plain loop does.
        EXPECT_EQ(f, best) << i;
      }
    }
  }
}

// --- constructions of the math types ---

TEST(MeshMath, BallAroundAPosedBox) {
  Matrix root;
  root.identity();
  Ball b;
  b.fromBoxMatrix(Box(Vec(0, 0, 0), Vec(1, 1, 1)), root);
  // The radius is one and a half times the half diagonal, 0.5 * sqrt(3), and grows with the matrix
  // scale. The centre is the transformed box centre: 0.5 * 2 + 1 = 2 in x.
  EXPECT_FLOAT_EQ(b.radius, 0.75f * std::sqrt(3.0f));
  ExpectVec(b.pos, Vec(0.5f, 0.5f, 0.5f));
  root.setScalePosition(2, Vec(1, 0, 0));
  b.fromBoxMatrix(Box(Vec(0, 0, 0), Vec(1, 1, 1)), root);
  EXPECT_FLOAT_EQ(b.radius, 1.5f * std::sqrt(3.0f));
  ExpectVec(b.pos, Vec(2, 1, 1));
}

// The distance from p to the surface of the unit box.
Flt OffBoxSurface(const Vec &p, const Vec &lo) {
  Vec d = p - lo;
  // Each term is how far p lies beyond one face, negative inside, so the largest belongs to the
  // nearest face: (0.5, 0.5, 0.9) gives -0.1, hence 0.1. Outside, it is the largest overshoot
  // along one axis.
  Flt inside = Max(Max(Max(-d.x, d.x - 1), Max(-d.y, d.y - 1)), Max(-d.z, d.z - 1));
  return std::fabs(inside);
}

TEST(MeshMath, PointsOnAMesh) {
  Mesh mesh;
  mesh.createParts(2);
  mesh.parts[0].geometry.createBox(Box(Vec(0, 0, 0), Vec(1, 1, 1)));
  // One part holds quads and the other triangles, so points can come from both kinds of face.
  mesh.parts[1].geometry.createBox(Box(Vec(0, 0, 0), Vec(1, 1, 1))).splitQuads(2);
  // Equal seeds must give equal points, which shows that the choice depends on the generator
  // alone.
  RandomGenerator a, b;
  a.seed(1, 2, 3);
  b.seed(1, 2, 3);
  for (Int i = 0; i < 200; i++) {
    Vec p = a.pointOnMesh(mesh);
    EXPECT_EQ(p, b.pointOnMesh(mesh));
    EXPECT_LE(OffBoxSurface(p, Vec(0, 0, 0)), 1e-5f) << i;
  }
  // Posed: every vertex on bone 0 (byte 1) moved by 5 along y.
  MeshGeometry &g = mesh.parts[0].geometry;
  g.addComponents(VTX_MATRIX | VTX_BLEND);
  for (Int i = 0; i < g.vtx.count; i++) g.vtx.matrix[i] = VecB4{{1, 0, 0, 0}}, g.vtx.blend[i] = 1;
  // Only the skinned part may remain, or points from the other would stay on the unmoved box.
  mesh.parts.setNum(1);
  Matrix bone, root;
  bone.setPosition(Vec(0, 5, 0));
  root.identity();
  for (Int i = 0; i < 50; i++) EXPECT_LE(OffBoxSurface(a.pointOnMesh(mesh, &bone, 1, root), Vec(0, 5, 0)), 1e-5f);
  // With a bone count of 0, byte 1 names no bone, so the points stay on the box at the origin.
  for (Int i = 0; i < 50; i++) EXPECT_LE(OffBoxSurface(a.pointOnMesh(mesh, &bone, 0, root), Vec(0, 0, 0)), 1e-5f);
  Mesh empty;
  EXPECT_EQ(a.pointOnMesh(empty), Vec(0, 0, 0));
}

} // namespace
} // namespace KV
