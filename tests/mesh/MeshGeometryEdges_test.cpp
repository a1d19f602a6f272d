// Edge networks: filled outlines cut into triangles, and bands widened along edges.
#include "math/Triangle.h"
#include "mesh/MeshGeometry.h"
#include "mesh/Polygon.h"

#include <gtest/gtest.h>

#include <limits>

#include <vector>

namespace KV {
namespace {

struct EdgeSpec {
  Int a, b;
  Byte flag;
};

MeshGeometry Edges(const std::vector<Vec> &pos, const std::vector<EdgeSpec> &edges, Bool ids = false) {
  MeshGeometry g;
  g.create(Int(pos.size()), Int(edges.size()), 0, 0, VTX_POS | EDGE_FLAG | (ids ? UInt(EDGE_ID) : 0u));
  for (size_t i = 0; i < pos.size(); i++) g.vtx.pos[i] = pos[i];
  for (size_t i = 0; i < edges.size(); i++) {
    g.edge.ind[i] = VecI2(edges[i].a, edges[i].b);
    g.edge.flag[i] = edges[i].flag;
    if (ids) g.edge.id[i] = VecI2(Int(i), 100 + Int(i));
  }
  return g;
}

// A loop of edges a0 -> a1 -> ... -> a0 with one flag.
void Loop(std::vector<EdgeSpec> &edges, std::initializer_list<Int> vs, Byte flag) {
  std::vector<Int> v(vs);
  for (size_t i = 0; i < v.size(); i++) edges.push_back({v[i], v[(i + 1) % v.size()], flag});
}

Dbl AreaXY(const MeshGeometry &g) {
  Dbl a = 0;
  auto tri = [&](Int x, Int y, Int z) {
    Vec2 p(g.vtx.pos[x].x, g.vtx.pos[x].y), q(g.vtx.pos[y].x, g.vtx.pos[y].y), r(g.vtx.pos[z].x, g.vtx.pos[z].y);
    a += std::fabs(Dbl((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x))) / 2;
  };
  for (Int i = 0; i < g.tri.count; i++) tri(g.tri.ind[i].x, g.tri.ind[i].y, g.tri.ind[i].z);
  for (Int i = 0; i < g.quad.count; i++) {
    tri(g.quad.ind[i].x, g.quad.ind[i].y, g.quad.ind[i].w);
    tri(g.quad.ind[i].y, g.quad.ind[i].z, g.quad.ind[i].w);
  }
  return a;
}

const std::vector<Vec> kSquare = {Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, 1, 0), Vec(0, 1, 0)};

TEST(TriangulateEdges, SquareInBothWindings) {
  std::vector<EdgeSpec> cw, ccw;
  Loop(cw, {0, 3, 2, 1}, 0x2); // filled on the right: clockwise with y up
  Loop(ccw, {0, 1, 2, 3}, 0x2);
  MeshGeometry g = Edges(kSquare, cw, true);
  g.triangulateEdges(true);
  EXPECT_EQ(g.tri.count, 2);
  EXPECT_NEAR(AreaXY(g), 1, 1e-6);
  ASSERT_TRUE(g.tri.id);
  EXPECT_EQ(g.tri.id[0].y, -1);
  EXPECT_EQ(g.edge.count, 4); // edges stay
  MeshGeometry h = Edges(kSquare, ccw);
  h.triangulateEdges(false);
  EXPECT_EQ(h.tri.count, 0);
  // The same outline given by the other side's flag on reversed edges fills again.
  std::vector<EdgeSpec> other;
  Loop(other, {0, 1, 2, 3}, 0x1);
  MeshGeometry k = Edges(kSquare, other);
  k.triangulateEdges(false);
  EXPECT_EQ(k.tri.count, 2);
}

// Outlines far apart overflow a float extent, and a non-finite corner has no cell: the search
// grid still places every vertex in range (the sanitizers see the conversions).
TEST(TriangulateEdges, FarAndNonFiniteCornersStayInTheGrid) {
  const Flt nan = std::numeric_limits<Flt>::quiet_NaN();
  for (const std::vector<Vec> &pos : {std::vector<Vec>{Vec(-3e38f, 0, 0), Vec(3e38f, 0, 0), Vec(3e38f, 3e38f, 0), Vec(-3e38f, 3e38f, 0)},
                                      std::vector<Vec>{Vec(0, 0, 0), Vec(1, 0, 0), Vec(nan, 1, 0), Vec(0, 1, 0)}}) {
    std::vector<EdgeSpec> cw;
    Loop(cw, {0, 3, 2, 1}, 0x2);
    MeshGeometry g = Edges(pos, cw);
    g.triangulateEdges(false);
    EXPECT_LE(g.tri.count, 2);
  }
}

TEST(TriangulateEdges, SquareWithAHole) {
  std::vector<Vec> pos = {Vec(0, 0, 0), Vec(4, 0, 0), Vec(4, 4, 0), Vec(0, 4, 0),
                          Vec(1, 1, 0), Vec(2.5f, 1, 0), Vec(2.5f, 3, 0), Vec(1, 3, 0)};
  std::vector<EdgeSpec> edges;
  Loop(edges, {0, 3, 2, 1}, 0x2);
  Loop(edges, {4, 5, 6, 7}, 0x2); // the hole: filled outside it
  MeshGeometry g = Edges(pos, edges);
  g.triangulateEdges();
  EXPECT_NEAR(AreaXY(g), 16 - 3, 1e-5);
  EXPECT_EQ(g.tri.count, 8 + 2 - 2);
}

TEST(TriangulateEdges, EdgeFilledOnBothSides) {
  std::vector<Vec> pos = {Vec(0, 0, 0), Vec(1, 0, 0), Vec(2, 0, 0), Vec(2, 1, 0), Vec(1, 1, 0), Vec(0, 1, 0)};
  // Left square 0 5 4 1 and right square 1 4 3 2, both clockwise; the middle edge 1-4 borders
  // both: walking 1 -> 4 has the right square on its right.
  std::vector<EdgeSpec> edges = {{0, 5, 0x2}, {5, 4, 0x2}, {4, 3, 0x2}, {3, 2, 0x2},
                                 {2, 1, 0x2}, {1, 0, 0x2}, {1, 4, 0x3}};
  MeshGeometry g = Edges(pos, edges);
  g.triangulateEdges();
  EXPECT_EQ(g.tri.count, 4);
  EXPECT_NEAR(AreaXY(g), 2, 1e-6);
}

TEST(TriangulateEdges, BlockedOutlineStaysUnfilled) {
  // A vertex on no outline sits on the diagonal of every ear of the first square; the second
  // square is filled all the same.
  std::vector<Vec> pos = {Vec(0, 0, 0), Vec(4, 0, 0), Vec(4, 4, 0), Vec(0, 4, 0), Vec(2, 2, 0),
                          Vec(10, 0, 0), Vec(11, 0, 0), Vec(11, 1, 0), Vec(10, 1, 0)};
  std::vector<EdgeSpec> edges;
  Loop(edges, {0, 3, 2, 1}, 0x2);
  Loop(edges, {5, 8, 7, 6}, 0x2);
  MeshGeometry g = Edges(pos, edges);
  g.triangulateEdges();
  EXPECT_EQ(g.tri.count, 2);
  EXPECT_NEAR(AreaXY(g), 1, 1e-6);
  for (Int i = 0; i < g.tri.count; i++) EXPECT_GE(g.vtx.pos[g.tri.ind[i].x].x, 10);
}

TEST(TriangulateEdges, NothingWithoutFlags) {
  MeshGeometry g;
  g.create(4, 4, 1, 0, VTX_POS);
  for (Int i = 0; i < 4; i++) {
    g.vtx.pos[i] = kSquare[size_t(i)];
    g.edge.ind[i] = VecI2(i, (i + 1) % 4);
  }
  g.tri.ind[0] = VecI(0, 1, 2);
  g.triangulateEdges();
  EXPECT_EQ(g.tri.count, 1);
}

MeshGeometry Path(const std::vector<Vec> &pos, const std::vector<VecI2> &edges) {
  MeshGeometry g;
  g.create(Int(pos.size()), Int(edges.size()), 0, 0, VTX_POS);
  for (size_t i = 0; i < pos.size(); i++) g.vtx.pos[i] = pos[i];
  for (size_t i = 0; i < edges.size(); i++) g.edge.ind[i] = edges[i];
  return g;
}

Bool HasVertex(const MeshGeometry &g, const Vec &p, Flt eps = 1e-5f) {
  for (Int v = 0; v < g.vtx.count; v++)
    if ((g.vtx.pos[v] - p).length() <= eps) return true;
  return false;
}

TEST(WidenEdges, SingleEdge) {
  MeshGeometry g = Path({Vec(0, 0, 0), Vec(1, 0, 0)}, {VecI2(0, 1)});
  g.widenEdges(false, false);
  ASSERT_EQ(g.quad.count, 1);
  EXPECT_EQ(g.tri.count, 0);
  const Vec want[] = {Vec(0, 1, 0), Vec(1, 1, 0), Vec(1, -1, 0), Vec(0, -1, 0)};
  const Int c[4] = {g.quad.ind[0].x, g.quad.ind[0].y, g.quad.ind[0].z, g.quad.ind[0].w};
  for (Int k = 0; k < 4; k++) EXPECT_LT((g.vtx.pos[c[k]] - want[k]).length(), 1e-6f) << k;
  EXPECT_FALSE(g.vtx.tex0);

  MeshGeometry o = Path({Vec(0, 0, 0), Vec(1, 0, 0)}, {VecI2(0, 1)});
  o.widenEdges(true, false);
  EXPECT_EQ(o.edge.count, 4);
  EXPECT_EQ(o.vtx.count, 4);
  for (Int e = 0; e < o.edge.count; e++) EXPECT_EQ(o.edge.flag[e], 0x2);
  o.triangulateEdges();
  EXPECT_NEAR(AreaXY(o), 2, 1e-5);
}

TEST(WidenEdges, CornersStraightRightAngleAndNarrowFork) {
  // Straight: the joint's corners lie at the width.
  MeshGeometry s = Path({Vec(0, 0, 0), Vec(1, 0, 0), Vec(2, 0, 0)}, {VecI2(0, 1), VecI2(1, 2)});
  s.widenEdges(false, false);
  EXPECT_TRUE(HasVertex(s, Vec(1, 1, 0)));
  EXPECT_TRUE(HasVertex(s, Vec(1, -1, 0)));
  EXPECT_EQ(s.tri.count, 0);
  // Right angle: the outer corner at the width times the square root of 2.
  MeshGeometry r = Path({Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, 1, 0)}, {VecI2(0, 1), VecI2(1, 2)});
  r.widenEdges(false, false);
  EXPECT_TRUE(HasVertex(r, Vec(2, -1, 0)));
  EXPECT_TRUE(HasVertex(r, Vec(0, 1, 0)));
  // A narrow fork: the sharp corner is held at the width times the square root of 2.
  MeshGeometry f = Path({Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 0.1f, 0)}, {VecI2(0, 1), VecI2(1, 2)});
  f.widenEdges(false, false);
  Int outer = 0;
  for (Int v = 1; v < f.vtx.count; v++)
    if (f.vtx.pos[v].x > f.vtx.pos[outer].x) outer = v;
  EXPECT_NEAR((f.vtx.pos[outer] - Vec(1, 0, 0)).length(), std::sqrt(2.f), 1e-4f);
}

TEST(WidenEdges, JunctionTriangles) {
  MeshGeometry g = Path({Vec(0, 0, 0), Vec(2, 0, 0), Vec(-1, 2, 0), Vec(-1, -2, 0)},
                        {VecI2(0, 1), VecI2(0, 2), VecI2(0, 3)});
  g.widenEdges(false, true);
  EXPECT_EQ(g.quad.count, 3);
  EXPECT_EQ(g.tri.count, 3);
  ASSERT_TRUE(g.vtx.tex0);
  MeshGeometry two = Path({Vec(0, 0, 0), Vec(2, 0, 0), Vec(-1, 2, 0)}, {VecI2(0, 1), VecI2(0, 2)});
  two.widenEdges(false, false);
  EXPECT_EQ(two.tri.count, 0);
}

TEST(WidenEdges, SteepEdgeAdvancesAFifth) {
  MeshGeometry g = Path({Vec(0, 0, 0), Vec(0, 0, 3), Vec(4, 0, 3)}, {VecI2(0, 1), VecI2(1, 2)});
  g.widenEdges(false, true);
  Flt vAtTop = -1, vAtEnd = -1;
  for (Int v = 0; v < g.vtx.count; v++) {
    const Vec &p = g.vtx.pos[v];
    if (p.z == 3 && p.x < 0.5f && p.x > -1.5f) vAtTop = g.vtx.tex0[v].y;
    if (p.x > 3.5f) vAtEnd = g.vtx.tex0[v].y;
  }
  EXPECT_NEAR(vAtTop, 3 * 0.2f, 1e-5f);
  EXPECT_NEAR(vAtEnd, 3 * 0.2f + 4, 1e-5f);
}

TEST(WidenEdges, OutlineFilledCoversTheBand) {
  MeshGeometry path = Path({Vec(0, 0, 0), Vec(4, 0, 0), Vec(4, 3, 0), Vec(8, 3, 0)},
                           {VecI2(0, 1), VecI2(1, 2), VecI2(2, 3)});
  MeshGeometry band, outline;
  band.copy(path);
  band.widenEdges(false, false);
  outline.copy(path);
  outline.widenEdges(true, false);
  outline.triangulateEdges();
  EXPECT_GT(outline.tri.count, 0);
  EXPECT_NEAR(AreaXY(outline), AreaXY(band), 1e-4);
}

} // namespace
} // namespace KV
