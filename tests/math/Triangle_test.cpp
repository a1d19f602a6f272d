#include "math/Triangle.h"
#include "GeometryCheck.h"

#include <gtest/gtest.h>

#include <utility>

using namespace KV;
using namespace KV::check;

namespace {

// Clockwise in a y-up plane: the winding the 2D tests count as inside.
const Vec2 T2[3] = {Vec2(0, 0), Vec2(0, 2), Vec2(2, 0)};
// The same in 3D at z = 0; its normal is (0, 0, -1).
const Triangle T3(Vec(0, 0, 0), Vec(0, 2, 0), Vec(2, 0, 0));

} // namespace

// --- measures ---

TEST(Triangle, NormalAndArea) {
  ExpectNear(T3.normal, Vec(0, 0, -1));
  ExpectNear(TriangleNormalRaw(T3.p0, T3.p1, T3.p2), Vec(0, 0, -4));
  EXPECT_FLOAT_EQ(T3.area(), 2);
  const Vec up(0, 0, 1);
  Triangle t;
  t.set(T3.p0, T3.p1, T3.p2, &up); // a given normal is stored as it is
  ExpectNear(t.normal, up);
  t.computeNormal();
  ExpectNear(t.normal, Vec(0, 0, -1));
}

TEST(Triangle, Barycentric) {
  Vec w;
  Barycentric2D(w, T2[2], T2);
  ExpectNear(w, Vec(0, 0, 1));
  Barycentric2D(w, Vec2(0.5f, 0.5f), T2);
  ExpectNear(w, Vec(0.5f, 0.25f, 0.25f));
  const Vec2 line[3] = {Vec2(0, 0), Vec2(1, 1), Vec2(2, 2)};
  Barycentric2D(w, Vec2(5, 3), line); // degenerate
  ExpectNear(w, Vec(0, 0, 1));
  // In the x-z plane the x and z coordinates decide (the others would be degenerate).
  Barycentric(w, Vec(0.5f, 7, 0.5f), Triangle(Vec(0, 1, 0), Vec(0, 1, 2), Vec(2, 1, 0)));
  ExpectNear(w, Vec(0.5f, 0.25f, 0.25f));
  Barycentric(w, Vec(1, 1, 9), T3);
  ExpectNear(w, Vec(0, 0.5f, 0.5f));
}

TEST(Triangle, Validity) {
  const Vec2 collinear[3] = {Vec2(0, 0), Vec2(1, 1), Vec2(3, 3)};
  const Vec2 flat[3] = {Vec2(0, 0), Vec2(1, 0.00003f), Vec2(2, 0)};
  const Vec2 thin[3] = {Vec2(0, 0), Vec2(1, 0.001f), Vec2(2, 0)};
  EXPECT_FALSE(Triangle2DValid(collinear));
  EXPECT_FALSE(Triangle2DValid(flat));
  EXPECT_TRUE(Triangle2DValid(thin));
  EXPECT_TRUE(Triangle2DValid(T2));
  EXPECT_TRUE(T3.valid());
  EXPECT_FALSE(Triangle(Vec(0, 0, 0), Vec(1, 0.00003f, 0), Vec(2, 0, 0)).valid());
  EXPECT_FALSE(Triangle(Vec(1, 1, 1), Vec(1, 1, 1), Vec(2, 0, 0)).valid());
}

TEST(Triangle, FanSplit) {
  Triangle one;
  SplitTriangleFan(T3, &one, 1);
  EXPECT_TRUE(one.p0 == T3.p0 && one.p1 == T3.p1 && one.p2 == T3.p2 && one.normal == T3.normal);

  const Vec custom(0, 1, 0);
  Triangle tri;
  tri.set(Vec(1, 1, 1), Vec(3, 1, 1), Vec(1, 3, 1), &custom);
  Triangle fan[4];
  SplitTriangleFan(tri, fan, 4);
  EXPECT_TRUE(fan[0].p1 == tri.p1 && fan[3].p2 == tri.p2); // the ends exactly
  for (Int k = 0; k < 4; k++) {
    EXPECT_TRUE(fan[k].p0 == tri.p0 && fan[k].normal == custom) << k; // the normal is copied
    EXPECT_NEAR(Distance(fan[k].p2, tri.p0), 2, 1e-5f) << k;           // equal sides: a circular arc
    if (k < 3) {
      EXPECT_TRUE(fan[k].p2 == fan[k + 1].p1) << k;
    }
  }
  // Unequal sides: the radius goes linearly from |p1 - p0| = 2 to |p2 - p0| = 4.
  tri.set(Vec(0, 0, 0), Vec(2, 0, 0), Vec(0, 4, 0));
  SplitTriangleFan(tri, fan, 2);
  EXPECT_NEAR(fan[0].p2.length(), 3, 1e-5f);
  Triangle untouched = T3;
  SplitTriangleFan(tri, &untouched, 0);
  EXPECT_TRUE(untouched.p1 == T3.p1);
}

TEST(Quadrangle, Measures) {
  Quadrangle q;
  q.set(Vec(0, 0, 0), Vec(0, 1, 0), Vec(1, 1, 0), Vec(1, 0, 0));
  ExpectNear(q.normal, TriangleNormal(q.p0, q.p1, q.p3));
  EXPECT_FLOAT_EQ(q.area(), 1);
  EXPECT_TRUE(q.valid());
  Quadrangle folded = q;
  folded.p2.z = 1; // folded along p1-p3
  EXPECT_NEAR(folded.area(), Triangle(q.p1, folded.p2, q.p3).area() + Triangle(q.p0, q.p1, q.p3).area(), 1e-6f);
  Quadrangle bad = q;
  bad.p0 = (q.p1 + q.p3) * 0.5f; // on the segment p3-p1
  EXPECT_FALSE(bad.valid());
}

// --- inside tests ---

TEST(Triangle, InsideTests) {
  EXPECT_TRUE(InsideTriangle2D(Vec2(0, 2), T2));    // a corner
  EXPECT_TRUE(InsideTriangle2D(Vec2(1, 1), T2));    // an edge midpoint
  EXPECT_TRUE(InsideTriangle2D(Vec2(0.5f, 0.5f), T2));
  EXPECT_FALSE(InsideTriangle2D(Vec2(-0.01f, 1), T2));
  const Vec2 reversed[3] = {T2[0], T2[2], T2[1]};
  EXPECT_FALSE(InsideTriangle2D(Vec2(0.5f, 0.5f), reversed));
  EXPECT_TRUE(InsideTriangle(Vec(0.5f, 0.5f, 9), T3)); // the height is ignored
  EXPECT_FALSE(InsideTriangle(Vec(1.1f, 1, 0), T3));
  // Either winding, as long as the normal follows the rule.
  EXPECT_TRUE(InsideTriangle(Vec(0.5f, 0.5f, 0), Triangle(T3.p0, T3.p2, T3.p1)));
}

TEST(Triangle, InsideTestsWithTheMargin) {
  EXPECT_TRUE(InsideTriangle2DEps(Vec2(-0.00002f, 1), T2));
  EXPECT_FALSE(InsideTriangle2DEps(Vec2(-0.0001f, 1), T2));
  EXPECT_TRUE(InsideTriangleEps(Vec(-0.00002f, 1, 3), T3));
  EXPECT_FALSE(InsideTriangleEps(Vec(-0.0001f, 1, 3), T3));
  // Beyond the 45 degree corner p1 along its outward bisector: within EPS of both edges, so only
  // the bevel decides.
  const Vec2 out = -Normalize(Normalize(T2[0] - T2[1]) + Normalize(T2[2] - T2[1]));
  EXPECT_TRUE(InsideTriangle2DEps(T2[1] + out * 0.00003f, T2));
  EXPECT_FALSE(InsideTriangle2DEps(T2[1] + out * 0.00005f, T2));
  const Vec out3(out.x, out.y, 0);
  EXPECT_TRUE(InsideTriangleEps(T3.p1 + out3 * 0.00003f, T3));
  EXPECT_FALSE(InsideTriangleEps(T3.p1 + out3 * 0.00005f, T3));
  // A degenerate triangle: its corner cuts still bound it.
  const Vec2 line[3] = {Vec2(0, 0), Vec2(1, 0), Vec2(2, 0)};
  EXPECT_TRUE(InsideTriangle2DEps(Vec2(1, 0), line));
  EXPECT_FALSE(InsideTriangle2DEps(Vec2(-5, 0), line));
}

// --- distances ---

TEST(Triangle, PointDistancesWithTheirCodes) {
  struct Case { Vec2 p; Flt dist; Int where; };
  const Flt r2 = std::sqrt(2.0f);
  const Case cases[] = {
      {Vec2(-1, -1), r2, 1}, {Vec2(-1, 3), r2, 2}, {Vec2(3, -1), r2, 3}, {Vec2(-1, 1), 1, 5},
      {Vec2(2, 2), r2, 6},   {Vec2(1, -1), 1, 7},  {Vec2(0.5f, 0.5f), 0, 9}, {Vec2(0, 1), 0, 9},
  };
  for (const Case &c : cases) {
    Int where = 0;
    EXPECT_NEAR(DistancePointTriangle2D(c.p, T2, &where), c.dist, 1e-6f) << c.p.x << "," << c.p.y;
    EXPECT_EQ(where, c.where) << c.p.x << "," << c.p.y;
    // In 3D, 2 above the plane.
    Int where3 = 0;
    EXPECT_NEAR(DistancePointTriangle(Vec(c.p.x, c.p.y, 2), T3, &where3), std::sqrt(c.dist * c.dist + 4), 1e-5f);
    EXPECT_EQ(where3, c.where) << c.p.x << "," << c.p.y;
  }
  EXPECT_FLOAT_EQ(DistancePointTriangle(Vec(0.5f, 0.5f, -2), T3), 2);
}

TEST(Triangle, SegmentTests) {
  EXPECT_TRUE(CutsEdgeTriangle(Edge(Vec(0.5f, 0.5f, -1), Vec(0.5f, 0.5f, 1)), T3));
  EXPECT_FALSE(CutsEdgeTriangle(Edge(Vec(3, 3, -1), Vec(3, 3, 1)), T3));
  EXPECT_TRUE(CutsEdgeTriangle(Edge(Vec(0.5f, 0.5f, 0.00002f), Vec(0.5f, 0.5f, 1)), T3)); // an end within EPS
  EXPECT_FALSE(CutsEdgeTriangle(Edge(Vec(0.5f, 0.5f, 0.001f), Vec(0.5f, 0.5f, 1)), T3));
  EXPECT_FLOAT_EQ(DistanceEdgeTriangle(Edge(Vec(0.5f, 0.5f, -1), Vec(0.5f, 0.5f, 1)), T3), 0);
  EXPECT_NEAR(DistanceEdgeTriangle(Edge(Vec(-1, -1, 1), Vec(3, -1, 1)), T3), std::sqrt(2.0f), 1e-6f);
  EXPECT_NEAR(DistanceEdgeTriangle(Edge(Vec(0.5f, 0.5f, 3), Vec(0.5f, 0.5f, 5)), T3), 3, 1e-6f);
}

TEST(Triangle, RayTests) {
  Flt frac = -1;
  Vec hit(9, 9, 9);
  // The front is the side the normal (0, 0, -1) points to.
  EXPECT_TRUE(RayHitsTriangle(Vec(0.5f, 0.5f, -3), Vec(0, 0, 6), T3, &frac, &hit));
  EXPECT_FLOAT_EQ(frac, 0.5f);
  ExpectNear(hit, Vec(0.5f, 0.5f, 0));
  EXPECT_FALSE(RayHitsTriangle(Vec(0.5f, 0.5f, 3), Vec(0, 0, -6), T3));
  EXPECT_FALSE(RayHitsTriangle(Vec(0.5f, 0.5f, -3), Vec(0, 0, 2), T3)); // stops short
  EXPECT_TRUE(RayHitsTriangle(Vec(-0.00002f, 1, -1), Vec(0, 0, 2), T3)); // outside an edge by less than EPS
  // Reaching the plane outside the triangle: the fraction is written, the point is not.
  frac = -1;
  hit = Vec(9, 9, 9);
  EXPECT_FALSE(RayHitsTriangle(Vec(-0.0001f, 1, -1), Vec(0, 0, 4), T3, &frac, &hit));
  EXPECT_FLOAT_EQ(frac, 0.25f);
  ExpectNear(hit, Vec(9, 9, 9));
}

// --- brute force ---

TEST(TriangleBruteForce, PointDistances) {
  RandomGenerator g = Seeded(51);
  for (Int i = 0; i < CASES; i++) {
    Triangle tri = RandomTriangle(g);
    Vec p = RandomPoint(g);
    Flt ref = TriangleBruteForce(p, tri.p0, tri.p1, tri.p2);
    ExpectDistance(DistancePointTriangle(p, tri), ref, 1e-4f, i);
    // 2D, with the winding the 2D tests expect.
    Vec2 t2[3] = {Vec2(tri.p0.x, tri.p0.y), Vec2(tri.p1.x, tri.p1.y), Vec2(tri.p2.x, tri.p2.y)};
    if (TriangleNormalRaw(tri.p0, tri.p1, tri.p2).z > 0) std::swap(t2[1], t2[2]);
    if (!Triangle2DValid(t2)) continue;
    Vec2 p2(p.x, p.y);
    Flt ref2 = TriangleBruteForce(p2, t2[0], t2[1], t2[2]);
    ExpectDistance(DistancePointTriangle2D(p2, t2), ref2, 1e-4f, i);
    EXPECT_EQ(InsideTriangle2D(p2, t2), DistancePointTriangle2D(p2, t2) == 0) << i;
  }
}

TEST(TriangleBruteForce, SegmentDistancesAndRays) {
  RandomGenerator g = Seeded(52);
  Int hits = 0, crossing = 0;
  for (Int i = 0; i < CASES; i++) {
    Triangle tri = RandomTriangle(g);
    Edge e = RandomEdge(g);
    if (i % 2) e.p1 = (tri.p0 + tri.p1 + tri.p2) * (2.0f / 3) + g.vec(-1, 1) - e.p0; // through the middle
    Flt ref = MinOver(e, [&](const auto &q) { return DistancePointTriangle(q, tri); });
    ExpectDistance(DistanceEdgeTriangle(e, tri), ref, 1e-4f, i);
    if (ref > 1e-4f) {
      EXPECT_FALSE(CutsEdgeTriangle(e, tri)) << i;
    } else if (ref < 1e-6f) {
      crossing++;
      EXPECT_TRUE(CutsEdgeTriangle(e, tri)) << i;
    }

    // The segment as a move: it hits when it comes from the front and reaches the triangle.
    Vec move = e.p1 - e.p0;
    Flt frac = -1;
    Vec hit;
    Bool got = RayHitsTriangle(e.p0, move, tri, &frac, &hit);
    Bool front = Dot(move, tri.normal) < 0 && DistPointPlaneOf(e.p0, Plane(tri.p0, tri.normal)) > 1e-3f;
    if (front && ref < 1e-6f) {
      EXPECT_TRUE(got) << i;
    } else if (ref > 1e-4f) {
      EXPECT_FALSE(got) << i;
    }
    if (got) {
      hits++;
      EXPECT_LT(DistancePointTriangle(hit, tri), 1e-4f) << i;
      ExpectNear(hit, e.p0 + move * frac, 1e-4f);
    }
  }
  EXPECT_GT(hits, CASES / 10);
  EXPECT_GT(crossing, CASES / 5);
}
