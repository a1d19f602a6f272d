// Convex hulls of point clouds: shapes with known hulls, the vertex limit, flat and collinear
// clouds, and seeded clouds checked for containment and outward faces.
#include "math/Ball.h"
#include "math/Plane.h"
#include "math/Random.h"
#include "math/Triangle.h"
#include "mesh/ConvexHull.h"
#include "mesh/MeshGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace KV {
namespace {

// Every point within tol of the inside of every face, and every face facing away from the mean
// of the hull's vertexes in use.
void ExpectHullOf(const MeshGeometry &g, const std::vector<Vec> &pts, Flt tol, const char *what) {
  ASSERT_GT(g.tri.count, 3) << what;
  Vec mean(0, 0, 0);
  Int used = 0;
  std::vector<Byte> in(size_t(g.vtx.count), 0);
  for (Int i = 0; i < g.tri.count; i++)
    for (Int c : {g.tri.ind[i].x, g.tri.ind[i].y, g.tri.ind[i].z}) in[size_t(c)] = 1;
  for (Int v = 0; v < g.vtx.count; v++)
    if (in[size_t(v)]) {
      mean += g.vtx.pos[v];
      used++;
    }
  mean /= Flt(used);
  for (Int i = 0; i < g.tri.count; i++) {
    const VecI &t = g.tri.ind[i];
    const Vec &a = g.vtx.pos[t.x];
    Vec n = TriangleNormal(a, g.vtx.pos[t.y], g.vtx.pos[t.z]);
    EXPECT_LT(DistPointPlane(mean, a, n), 0) << what << " face " << i;
    Flt worst = -1e30f;
    for (const Vec &p : pts) worst = Max(worst, DistPointPlane(p, a, n));
    EXPECT_LE(worst, tol) << what << " face " << i;
  }
}

std::vector<Vec> UsedVertexes(const MeshGeometry &g) {
  std::vector<Vec> out;
  std::vector<Byte> in(size_t(g.vtx.count), 0);
  for (Int i = 0; i < g.tri.count; i++)
    for (Int c : {g.tri.ind[i].x, g.tri.ind[i].y, g.tri.ind[i].z}) in[size_t(c)] = 1;
  for (Int v = 0; v < g.vtx.count; v++)
    if (in[size_t(v)]) out.push_back(g.vtx.pos[v]);
  std::sort(out.begin(), out.end(), [](const Vec &a, const Vec &b) {
    return a.x != b.x ? a.x < b.x : (a.y != b.y ? a.y < b.y : a.z < b.z);
  });
  return out;
}

TEST(ConvexHull, Tetrahedron) {
  std::vector<Vec> pts = {Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)};
  MeshGeometry g;
  g.createConvex(pts.data(), 4);
  EXPECT_EQ(g.vtx.count, 4);
  EXPECT_EQ(g.tri.count, 4);
  EXPECT_EQ(g.components(), UInt(VTX_POS | TRI_IND));
  ExpectHullOf(g, pts, 1e-6f, "tetrahedron");
}

TEST(ConvexHull, CubeWithItsCentre) {
  std::vector<Vec> pts;
  pts.push_back(Vec(0.5f, 0.5f, 0.5f));
  for (Int i = 0; i < 8; i++) pts.push_back(Vec(Flt(i & 1), Flt((i >> 1) & 1), Flt((i >> 2) & 1)));
  for (Int limit : {0, 20}) {
    MeshGeometry g;
    g.createConvex(pts.data(), Int(pts.size()), limit);
    EXPECT_EQ(g.vtx.count, 8) << limit;
    EXPECT_EQ(g.tri.count, 12) << limit;
    for (Int v = 0; v < g.vtx.count; v++) EXPECT_NE(g.vtx.pos[v].x, 0.5f) << limit;
    ExpectHullOf(g, pts, 1e-6f, "cube");
  }
}

TEST(ConvexHull, LimitOnADenseSphere) {
  RandomGenerator r;
  r.seed(1, 2, 3);
  std::vector<Vec> pts;
  for (Int i = 0; i < 3000; i++) pts.push_back(r.pointOnBall(Ball(1, Vec(0, 0, 0)), false));
  for (Int limit : {6, 2}) {
    MeshGeometry g;
    g.createConvex(pts.data(), Int(pts.size()), limit);
    EXPECT_EQ(g.vtx.count, Max(limit, 4)) << limit;
    EXPECT_EQ(g.tri.count, 2 * g.vtx.count - 4) << limit;
  }
  // Greedy: each vertex after the first four was the point farthest outside the hull before it.
  MeshGeometry six;
  six.createConvex(pts.data(), Int(pts.size()), 6);
  ConvexHull h;
  for (Int k = 0; k < 4; k++) h.vertexes.add(six.vtx.pos[k]);
  h.addFace(0, 1, 2);
  h.addFace(1, 0, 3);
  h.addFace(2, 1, 3);
  h.addFace(0, 2, 3);
  for (Int k = 4; k < 6; k++) {
    Flt best = 0;
    for (const Vec &p : pts) best = Max(best, h.distance(p));
    EXPECT_FLOAT_EQ(h.distance(six.vtx.pos[k]), best) << k;
    h.addPoint(six.vtx.pos[k]);
  }
}

TEST(ConvexHull, FlatAndCollinearCloudsGiveNothing) {
  std::vector<Vec> line, plane, few = {Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0)};
  for (Int i = 0; i < 10; i++) line.push_back(Vec(Flt(i), Flt(2 * i), 1));
  for (Int i = 0; i < 25; i++) plane.push_back(Vec(Flt(i % 5), Flt(i / 5), 3)); // 4 distinct extremes
  MeshGeometry g;
  g.createBox(Box(Vec(0, 0, 0), Vec(1, 1, 1)));
  g.createConvex(line.data(), Int(line.size()));
  EXPECT_FALSE(g.is());
  g.createConvex(plane.data(), Int(plane.size()));
  EXPECT_FALSE(g.is());
  g.createConvex(few.data(), 3);
  EXPECT_FALSE(g.is());
  // Flat extremes with a point off their plane still make a hull.
  plane.push_back(Vec(2, 2, 3.5f));
  g.createConvex(plane.data(), Int(plane.size()));
  EXPECT_EQ(g.tri.count, 6);
  ExpectHullOf(g, plane, 1e-5f, "pyramid");
}

TEST(ConvexHull, SeededCloudsAreContained) {
  RandomGenerator r;
  r.seed(7, 8, 9);
  for (Int cloud = 0; cloud < 1000; cloud++) {
    std::vector<Vec> pts;
    Int n = 4 + Int(r.below(120));
    Bool onSphere = cloud % 3 == 0;
    for (Int i = 0; i < n; i++) {
      Vec p = cloud % 2 ? r.pointOnBall(Ball(2, Vec(0, 0, 0)), !onSphere) : r.vec(-3, 3);
      pts.push_back(p);
    }
    MeshGeometry fast, greedy;
    fast.createConvex(pts.data(), n);
    greedy.createConvex(pts.data(), n, n);
    if (!fast.is()) continue; // an unlucky few-point cloud with three extremes
    ExpectHullOf(fast, pts, 3.5e-5f, "cloud");
    ExpectHullOf(greedy, pts, 3.5e-5f, "greedy cloud");
    // Points within the tolerance of a face may or may not become vertexes: counts are close.
    EXPECT_NEAR(Dbl(UsedVertexes(fast).size()), Dbl(UsedVertexes(greedy).size()), 2) << cloud;
    if (HasFailure()) {
      ADD_FAILURE() << "cloud " << cloud;
      return;
    }
  }
}

} // namespace
} // namespace KV
