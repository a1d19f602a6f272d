// Simplification and the clean-up steps.
#include "math/Triangle.h"
#include "mesh/MeshGeometry.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace KV {
namespace {

Bool Border(const Vec &p) { return p.x == 0 || p.x == 1 || p.y == 0 || p.y == 1; }

TEST(Simplify, FlatGridLosesItsInteriorAndKeepsItsBorder) {
  for (Int n : {4, 6, 9}) {
    MeshGeometry g;
    g.makeGrid(n, n, VTX_TEX0);
    g.simplify(0.99f, 0, 0);
    EXPECT_EQ(g.vtx.count, 4 * (n - 1)) << n;
    for (Int v = 0; v < g.vtx.count; v++) EXPECT_TRUE(Border(g.vtx.pos[v])) << n << " " << v;
  }
  MeshGeometry g;
  g.makeGrid(6, 6, VTX_TEX0 | VTX_NRM);
  MeshGeometry out;
  g.simplify(0.99f, 0, 0, &out);
  EXPECT_EQ(out.vtx.count, 20);
  for (Int v = 0; v < out.vtx.count; v++) EXPECT_TRUE(Border(out.vtx.pos[v])) << v;
  EXPECT_GT(out.tri.count, 0);
  EXPECT_EQ(out.quad.count, 0);
  EXPECT_EQ(out.edge.count, 0);
  EXPECT_FALSE(out.tri.nrm);
  Dbl area = 0;
  for (Int i = 0; i < out.tri.count; i++)
    area += TriangleNormalRaw(out.vtx.pos[out.tri.ind[i].x], out.vtx.pos[out.tri.ind[i].y], out.vtx.pos[out.tri.ind[i].z]).length() / 2;
  EXPECT_NEAR(area, 1, 1e-5);
  EXPECT_EQ(g.quad.count, 0); // the source is left split
  g.simplify(0.99f, 0, 0);    // in place
  EXPECT_EQ(g.vtx.count, 20);
}

TEST(Simplify, SeamVertexStays) {
  MeshGeometry g;
  g.makeGrid(5, 5, VTX_TEX0);
  const Int seam = 2 * 5 + 2;
  g.vtx.tex0[seam] = Vec2(0.9f, 0.1f);
  g.simplify(0.99f, 0, 0);
  Bool found = false;
  Int border = 0;
  for (Int v = 0; v < g.vtx.count; v++) {
    found |= g.vtx.pos[v] == Vec(0.5f, 0.5f, 0);
    border += Border(g.vtx.pos[v]);
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(border, 16);
  EXPECT_LT(g.vtx.count, 25); // vertexes away from the seam still go
}

// A fan of four triangles around an interior vertex at the origin over a ring of heights.
MeshGeometry Fan(Flt up, Flt centre) {
  MeshGeometry g;
  g.create(5, 0, 4, 0, VTX_POS);
  g.vtx.pos[0] = Vec(0, 0, centre);
  g.vtx.pos[1] = Vec(1, 0, up);
  g.vtx.pos[2] = Vec(0, 1, -up);
  g.vtx.pos[3] = Vec(-1, 0, up);
  g.vtx.pos[4] = Vec(0, -1, -up);
  for (Int i = 0; i < 4; i++) g.tri.ind[i] = VecI(0, 1 + i, 1 + (i + 1) % 4);
  return g;
}

TEST(Simplify, FoldingCancels) {
  MeshGeometry flat = Fan(0, 0), fold = Fan(1, 0);
  flat.simplify(-2, 0, 0);
  EXPECT_EQ(flat.vtx.count, 4);
  EXPECT_EQ(flat.tri.count, 2);
  fold.simplify(-2, 0, 0);
  EXPECT_EQ(fold.vtx.count, 5);
}

TEST(Simplify, NormalAndPlaneTestsByTheirValues) {
  struct Case {
    Flt normalCos, posDistance, normalDistance;
    Int vertexes;
  };
  // A bump of 0.05 at the centre of a flat fan: its faces tilt by about 3 degrees.
  const Case cases[] = {
      {0.9999f, 0, 0, 5},     // the normal test keeps it
      {0.99f, 0, 0, 4},       // passes
      {0.99f, 0, 0.01f, 5},   // the plane test: the neighbour lies 0.05 from its plane
      {0.99f, 0, 0.1f, 4},
      {0.9999f, 10, 0, 4},    // a neighbourhood within the size limit skips the normal test
      {0.9999f, 0.01f, 0, 5}, // a larger one needs it
  };
  for (const Case &c : cases) {
    MeshGeometry g = Fan(0, 0.05f);
    g.simplify(c.normalCos, c.posDistance, c.normalDistance);
    EXPECT_EQ(g.vtx.count, c.vertexes) << c.normalCos << " " << c.posDistance << " " << c.normalDistance;
  }
}

// --- degenerate faces ---

// Corners 0-3 a unit square, 4 on corner 1, 5 within 0.00001 of the edge 0-1, 6 and 7 on the x axis,
// 8 within 0.00001 of corner 1 towards corner 2.
const Vec DegenerateCorners[] = {Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, 1, 0), Vec(0, 1, 0),          Vec(1, 0, 0),
                                 Vec(0.5f, 0.00001f, 0), Vec(2, 0, 0), Vec(3, 0, 0), Vec(1, 0.00001f, 0)};
constexpr Int DegenerateCornerCount = Int(sizeof(DegenerateCorners) / sizeof(DegenerateCorners[0]));

MeshGeometry DegenerateFixture(const std::vector<VecI> &tris, const std::vector<VecI4> &quads, UInt c = 0) {
  MeshGeometry g;
  g.create(DegenerateCornerCount, 0, Int(tris.size()), Int(quads.size()), VTX_POS | c);
  for (Int i = 0; i < DegenerateCornerCount; i++) g.vtx.pos[i] = DegenerateCorners[i];
  for (size_t i = 0; i < tris.size(); i++) g.tri.ind[i] = tris[i];
  for (size_t i = 0; i < quads.size(); i++) g.quad.ind[i] = quads[i];
  return g;
}

TEST(RemoveDegenerateFaces, TrianglesAndQuadsByTheirCases) {
  struct Case {
    const char *what;
    std::vector<VecI> tris;
    std::vector<VecI4> quads;
    std::vector<VecI> wantTris;
    std::vector<VecI4> wantQuads;
  };
  const Case cases[] = {
      {"a valid triangle stays", {VecI(0, 1, 2)}, {}, {VecI(0, 1, 2)}, {}},
      {"a repeated corner", {VecI(0, 1, 1)}, {}, {}, {}},
      {"a corner on the line of the others", {VecI(0, 5, 1)}, {}, {}, {}},
      {"a corner outside the vertexes", {VecI(0, 1, 99)}, {}, {}, {}},
      {"a valid quad stays", {}, {VecI4(0, 1, 2, 3)}, {}, {VecI4(0, 1, 2, 3)}},
      {"q1 on q2: (q0, q1, q3)", {}, {VecI4(0, 1, 4, 3)}, {VecI(0, 1, 3)}, {}},
      {"q0 twice: (q1, q2, q3)", {}, {VecI4(0, 0, 2, 3)}, {VecI(0, 2, 3)}, {}},
      {"q3 by q1: (q0, q1, q2)", {}, {VecI4(0, 1, 2, 8)}, {VecI(0, 1, 2)}, {}},
      {"a quad on a line goes", {}, {VecI4(0, 1, 6, 7)}, {}, {}},
      {"kept triangles, then those of quads from the last",
       {VecI(0, 1, 2), VecI(0, 1, 1)},
       {VecI4(0, 1, 4, 3), VecI4(0, 1, 2, 3), VecI4(0, 0, 2, 3)},
       {VecI(0, 1, 2), VecI(0, 2, 3), VecI(0, 1, 3)},
       {VecI4(0, 1, 2, 3)}},
  };
  for (const Case &c : cases) {
    MeshGeometry g = DegenerateFixture(c.tris, c.quads);
    g.removeDegenerateFaces();
    ASSERT_EQ(g.tri.count, Int(c.wantTris.size())) << c.what;
    ASSERT_EQ(g.quad.count, Int(c.wantQuads.size())) << c.what;
    for (Int i = 0; i < g.tri.count; i++) EXPECT_EQ(g.tri.ind[i], c.wantTris[size_t(i)]) << c.what << " " << i;
    for (Int i = 0; i < g.quad.count; i++) EXPECT_EQ(g.quad.ind[i], c.wantQuads[size_t(i)]) << c.what << " " << i;
    EXPECT_EQ(g.vtx.count, DegenerateCornerCount) << c.what; // unused vertexes are another step's
  }
}

TEST(RemoveDegenerateFaces, TrianglesFromQuadsTakeTheQuadsArrays) {
  // Quads with flags, ids and normals; triangles with none: both gain them.
  MeshGeometry g = DegenerateFixture({VecI(0, 1, 2)}, {VecI4(0, 1, 4, 3)}, QUAD_FLAG | QUAD_ID | QUAD_NRM);
  g.quad.flag[0] = 7;
  g.quad.id[0] = VecI2(3, 4);
  g.quad.nrm[0] = Vec(0, 0, -1);
  g.removeDegenerateFaces();
  ASSERT_EQ(g.tri.count, 2);
  ASSERT_TRUE(g.tri.flag && g.tri.id && g.tri.nrm);
  EXPECT_EQ(g.tri.flag[0], 0);
  EXPECT_EQ(g.tri.id[0], VecI2(0, 0));
  EXPECT_TRUE(Equal(g.tri.nrm[0], TriangleNormal(DegenerateCorners[0], DegenerateCorners[1], DegenerateCorners[2])));
  EXPECT_EQ(g.tri.flag[1], 7);
  EXPECT_EQ(g.tri.id[1], VecI2(3, 4));
  EXPECT_TRUE(Equal(g.tri.nrm[1], Vec(0, 0, -1)));
  EXPECT_EQ(g.quad.count, 0);

  // Triangles with normals, quads without: the new triangle gets its own normal.
  MeshGeometry h = DegenerateFixture({VecI(0, 1, 2)}, {VecI4(0, 0, 2, 3)}, TRI_NRM);
  h.tri.nrm[0] = Vec(1, 0, 0);
  h.removeDegenerateFaces();
  ASSERT_EQ(h.tri.count, 2);
  EXPECT_TRUE(Equal(h.tri.nrm[0], Vec(1, 0, 0)));
  EXPECT_TRUE(Equal(h.tri.nrm[1], TriangleNormal(DegenerateCorners[0], DegenerateCorners[2], DegenerateCorners[3])));
  EXPECT_FALSE(h.tri.flag);
}

// Triangles whose nearest corner lies within a hair of EPS from the line of the others, at many
// sizes and distances from the origin, some with two corners at one position: what stays is what
// Triangle::valid accepts, triangle for triangle.
TEST(RemoveDegenerateFaces, NearTheLimitTrianglesFollowTheTriangleTest) {
  UInt seed = 12345;
  auto next = [&seed] { // in [0, 1)
    seed = seed * 1664525u + 1013904223u;
    return Flt(seed >> 8) / Flt(1 << 24);
  };
  const Flt offsets[] = {0, 1, 300, 20000};
  const Flt sides[] = {0.0002f, 0.01f, 1, 40};
  const Flt hairs[] = {0, 1e-7f, -1e-7f, 1e-6f, -1e-6f, 1e-4f, -1e-4f, 1e-2f};
  const Int per = 400;
  const Int tris = Int(std::size(offsets) * std::size(sides) * std::size(hairs)) * per;
  MeshGeometry g;
  g.create(tris * 3, 0, tris, 0, VTX_POS);
  Int t = 0;
  for (Flt offset : offsets)
    for (Flt side : sides)
      for (Flt hair : hairs)
        for (Int k = 0; k < per; k++, t++) {
          const Vec base = Vec(next(), next(), next()) * offset;
          const Vec dir = Normalize(Vec(next() - 0.5f, next() - 0.5f, next() - 0.5f));
          const Vec up = Normalize(Cross(dir, Vec(next() - 0.5f, next() - 0.5f, next() - 0.5f)));
          const Vec far = base + dir * side;
          Vec tip = base + dir * (side * (0.2f + 0.6f * next())) + up * (EPS * (1 + hair));
          if (k % 50 == 0) tip = far; // two corners at one place, of different indexes
          g.vtx.pos[t * 3] = base, g.vtx.pos[t * 3 + 1] = tip, g.vtx.pos[t * 3 + 2] = far;
          g.tri.ind[t] = VecI(t * 3, t * 3 + 1, t * 3 + 2);
        }
  std::vector<VecI> want;
  for (Int i = 0; i < tris; i++) {
    Triangle tri;
    tri.p0 = g.vtx.pos[i * 3], tri.p1 = g.vtx.pos[i * 3 + 1], tri.p2 = g.vtx.pos[i * 3 + 2];
    if (tri.valid()) want.push_back(g.tri.ind[i]);
  }
  ASSERT_GT(want.size(), size_t(tris / 4));
  ASSERT_LT(want.size(), size_t(tris * 3 / 4));
  g.removeDegenerateFaces();
  ASSERT_EQ(g.tri.count, Int(want.size()));
  for (Int i = 0; i < g.tri.count; i++) ASSERT_EQ(g.tri.ind[i], want[size_t(i)]) << i;
}

TEST(Simplify, RemoveUnusedVertexes) {
  MeshGeometry g;
  g.create(5, 2, 1, 0, VTX_POS | VTX_TEX0);
  for (Int v = 0; v < 5; v++) {
    g.vtx.pos[v] = Vec(Flt(v), 0, 0);
    g.vtx.tex0[v] = Vec2(Flt(v), 1);
  }
  g.tri.ind[0] = VecI(4, 2, 0);
  g.edge.ind[0] = VecI2(0, 2);
  g.edge.ind[1] = VecI2(1, 3);
  MeshGeometry kept;
  kept.copy(g);
  kept.removeUnusedVertexes(true);
  EXPECT_EQ(kept.vtx.count, 5);
  EXPECT_EQ(kept.edge.count, 2);
  g.removeUnusedVertexes(false);
  ASSERT_EQ(g.vtx.count, 3);
  EXPECT_EQ(g.edge.count, 0);
  EXPECT_EQ(g.tri.ind[0], VecI(2, 1, 0));
  EXPECT_EQ(g.vtx.tex0[1].x, 2);
  // Nothing unused: the edges stay even without keepEdges.
  MeshGeometry full;
  full.create(3, 1, 1, 0, VTX_POS);
  full.tri.ind[0] = VecI(0, 1, 2);
  full.edge.ind[0] = VecI2(0, 1);
  full.removeUnusedVertexes(false);
  EXPECT_EQ(full.edge.count, 1);
}

TEST(Simplify, RemoveTrianglesAndQuadsByMask) {
  MeshGeometry g;
  g.makeGrid(3, 2); // two quads
  g.addComponents(QUAD_FLAG);
  g.quad.flag[0] = 7;
  g.quad.flag[1] = 9;
  const Byte keepSecond[] = {0, 1};
  g.removeQuads(keepSecond);
  ASSERT_EQ(g.quad.count, 1);
  EXPECT_EQ(g.quad.flag[0], 9);
  g.splitQuads(2);
  const Byte none[] = {0, 0};
  g.removeTriangles(none);
  EXPECT_EQ(g.tri.count, 0);
  EXPECT_FALSE(g.tri.ind);
}

} // namespace
} // namespace KV

namespace KV {
namespace {

// A fan from the apex (0, 4) over points along the x axis: every triangle shares its sides with
// the next, and the points between lie on the base line.
MeshGeometry Strip(Int n, Bool third) {
  MeshGeometry g;
  g.create(n + 2 + (third ? 1 : 0), 0, n + (third ? 1 : 0), 0, VTX_POS);
  g.vtx.pos[0] = Vec(0, 4, 0);
  for (Int j = 0; j <= n; j++) g.vtx.pos[1 + j] = Vec(Flt(j), 0, 0);
  for (Int j = 0; j < n; j++) g.tri.ind[j] = VecI(0, 2 + j, 1 + j);
  if (third) { // below the base, on the point in the middle
    g.vtx.pos[n + 2] = Vec(Flt(n) / 2, -1, 0);
    const Int m = 1 + n / 2;
    g.tri.ind[n] = VecI(m - 1, m, n + 2);
  }
  return g;
}

TEST(ReduceFaces, CollinearStripMergesIntoOneTriangle) {
  MeshGeometry g = Strip(5, false);
  g.reduceFaces(0.999f, -1, false);
  EXPECT_EQ(g.tri.count, 1);
  EXPECT_EQ(g.vtx.count, 3);
  EXPECT_FALSE(g.tri.adjFace);
  EXPECT_EQ(g.edge.count, 0);
}

TEST(ReduceFaces, BordersOnlyKeepsAVertexOfAThirdFace) {
  MeshGeometry g = Strip(4, true);
  g.reduceFaces(0.999f, -1, true);
  // The middle point (2, 0) is used by the face below: it and its two triangles' merge stay.
  Bool middle = false;
  for (Int v = 0; v < g.vtx.count; v++) middle |= g.vtx.pos[v] == Vec(2, 0, 0);
  EXPECT_TRUE(middle);
  EXPECT_LT(g.tri.count, 5);
  EXPECT_GT(g.tri.count, 2);
  MeshGeometry all = Strip(4, false);
  all.reduceFaces(0.999f, -1, true);
  EXPECT_EQ(all.tri.count, 1);
}

TEST(ReduceFaces, CoplanarQuadsMerge) {
  MeshGeometry two;
  two.makeGrid(3, 2);
  two.reduceFaces(0.999f, -1, false);
  EXPECT_EQ(two.quad.count, 1);
  EXPECT_EQ(two.vtx.count, 4);
  MeshGeometry grid;
  grid.makeGrid(4, 4, VTX_TEX0); // affine texture coordinates blend along every merge
  grid.reduceFaces(0.999f, -1, false);
  ASSERT_EQ(grid.quad.count, 1);
  EXPECT_EQ(grid.vtx.count, 4);
  for (Int v = 0; v < 4; v++) EXPECT_TRUE(Border(grid.vtx.pos[v]) && (grid.vtx.pos[v].x == 0 || grid.vtx.pos[v].x == 1));
  MeshGeometry seam;
  seam.makeGrid(3, 2, VTX_TEX0);
  seam.vtx.tex0[1] = Vec2(0.9f, 0.9f); // the shared edge's end breaks the mapping
  seam.reduceFaces(0.999f, -1, false);
  EXPECT_EQ(seam.quad.count, 2);
}

} // namespace
} // namespace KV
