/*
 * Checks the signed plane distances, projections, point sweeps and segment distances of the math
 * library, first on hand-worked cases and then on random ones. The table tests pin exact results,
 * returned codes and the behaviour at tolerances. The brute-force tests at the end draw segments
 * and points from a seeded generator and compare each closed-form distance with a minimum searched
 * over the points of a segment. They build on one another: the point-segment distance is checked
 * first, because the segment-segment reference is computed with it.
 */
#include "math/Plane.h"
#include "GeometryCheck.h"

#include <gtest/gtest.h>

using namespace KV;
using namespace KV::check;

namespace {

// The plane y = 0 with its front towards +y, so a point's signed distance to it is simply its y.
const Plane GROUND(Vec(0, 0, 0), Vec(0, 1, 0));

} // namespace

// --- planes ---

TEST(Plane, DistancesAreSignedDotProducts) {
  const Plane p(Vec(1, 2, 3), Vec(0, 0, 1));
  EXPECT_FLOAT_EQ(DistPointPlaneOf(Vec(5, -1, 7), p), 4);
  EXPECT_FLOAT_EQ(DistPointPlaneOf(Vec(5, -1, 1), p), -2);
  // A normal of length 2 doubles the distance.
  EXPECT_FLOAT_EQ(DistPointPlane(Vec(0, 0, 7), p.pos, Vec(0, 0, 2)), 8);
  // The offset from the plane point is (2, 4), and its dot product with the normal (0, -1) is -4,
  // so the sign survives in 2D too.
  EXPECT_FLOAT_EQ(DistPointPlane2D(Vec2(3, 5), Vec2(1, 1), Vec2(0, -1)), -4);
}

TEST(Plane, ProjectionsAndLineIntersections) {
  const Vec n = Normalize(Vec(1, 1, 0));
  ExpectNear(ProjectOnPlane(Vec(2, 0, 5), n), Vec(1, -1, 5));
  ExpectNear(ProjectOnPlaneAt(Vec(3, 7, -1), Vec(0, 2, 0), Vec(0, 1, 0)), Vec(3, 2, -1));
  ExpectNear(PointOnPlaneAlong(Vec(1, 4, 1), Vec(0, 1, 0), Vec(1, -2, 0)), Vec(3, 0, 1));
  // The plane y = 2 lies behind the start as seen along (0, 1, 1): the step is -2, giving (1, 2,
  // -1). The direction is used as a full line, not as a ray.
  ExpectNear(PointOnPlaneAlongAt(Vec(1, 4, 1), Vec(0, 2, 0), Vec(0, 1, 0), Vec(0, 1, 1)), Vec(1, 2, -1));
}

TEST(Plane, CrossingPoints) {
  EXPECT_FLOAT_EQ(LerpAtZero(0, 10, 1, -1), 5);
  // The zero lies 3 / (3 + 1) of the way from the first value, so 2 + 0.75 * 2 = 3.5. The two
  // distances must differ in sign, in either order.
  EXPECT_FLOAT_EQ(LerpAtZero(2, 4, -3, 1), 3.5f);
  ExpectNear(LerpAtZeroVec(Vec(0, 2, 0), Vec(4, -2, 8), 2, -2), Vec(2, 0, 4));
}

TEST(Plane, AlignRoundGoesHalfAwayFromZero) {
  struct Case { Flt value, step, want; };
  // 7.5 / 5 is 1.5 steps and goes to 2 steps, 10; -7.5 mirrors it to -10. Rounding halves upwards
  // would give -5 instead.
  const Case cases[] = {{2.5f, 1, 3}, {-2.5f, 1, -3}, {7, 5, 5}, {7.5f, 5, 10}, {-7.5f, 5, -10}, {0.2f, 0.5f, 0}};
  for (const Case &c : cases) EXPECT_FLOAT_EQ(AlignRound(c.value, c.step), c.want) << c.value << " " << c.step;
}

TEST(Plane, SweepPointPlane) {
  struct Case { Vec start, move; Bool hit; Flt frac; };
  const Case cases[] = {
      {Vec(0, 1, 0), Vec(3, 0, 1), false, 0},       // parallel
      {Vec(0, 1, 0), Vec(0, 1, 0), false, 0},       // away from the front
      {Vec(0, 2, 0), Vec(0, -1, 0), false, 0},      // ends in front
      {Vec(0, 0, 0), Vec(0, -1, 0), true, 0},       // starts on the plane
      {Vec(0, -0.0001f, 0), Vec(0, -1, 0), true, 0}, // within the tolerance behind it
      {Vec(0, -0.001f, 0), Vec(0, -1, 0), false, 0}, // beyond the tolerance
      {Vec(0, 2, 0), Vec(0, -2, 0), true, 1},       // ends exactly on it
      {Vec(1, 2, 0), Vec(2, -8, 4), true, 0.25f},
  };
  for (const Case &c : cases) {
    // The start values are ones no hit can produce, so a hit that fails to write its results shows
    // up. After a miss they are not looked at.
    Flt frac = -1;
    Vec point(9, 9, 9);
    EXPECT_EQ(SweepPointPlane(c.start, c.move, GROUND, &frac, &point), c.hit) << c.start.y << " " << c.move.y;
    if (c.hit) {
      EXPECT_FLOAT_EQ(frac, c.frac);
      ExpectNear(point, c.start + c.move * c.frac);
    }
  }
  EXPECT_TRUE(SweepPointPlane(Vec(0, 1, 0), Vec(0, -3, 0), GROUND)); // results optional
}

// --- lines and segments ---

TEST(Edge, PointDistancesWithTheirCodes) {
  const Vec a(0, 0, 0), b(4, 0, 0);
  struct Case { Vec p; Flt dist; Int where; };
  // Code 1 means the nearest point is the first end, 2 the second end and 5 a point between them.
  // (0, 2, 0) projects exactly onto the first end and must report 1, not 5; a point lying on the
  // segment still reports 5, with distance 0.
  const Case cases[] = {
      {Vec(-3, 4, 0), 5, 1}, {Vec(0, 2, 0), 2, 1}, {Vec(7, 0, 4), 5, 2}, {Vec(2, 3, 4), 5, 5}, {Vec(1, 0, 0), 0, 5}};
  for (const Case &c : cases) {
    Int where = 0;
    EXPECT_FLOAT_EQ(DistancePointEdge(c.p, a, b, &where), c.dist);
    EXPECT_EQ(where, c.where);
    // The same in 2D, with z folded into y.
    const Vec2 p2(c.p.x, std::sqrt(c.p.y * c.p.y + c.p.z * c.p.z));
    Int where2 = 0;
    EXPECT_FLOAT_EQ(DistancePointEdge2D(p2, Vec2(0, 0), Vec2(4, 0), &where2), c.dist);
    EXPECT_EQ(where2, c.where);
  }
  const Vec2 nearest[] = {NearestPointEdge2D(Vec2(-3, 4), Vec2(0, 0), Vec2(4, 0)),
                          NearestPointEdge2D(Vec2(9, 4), Vec2(0, 0), Vec2(4, 0)),
                          NearestPointEdge2D(Vec2(1, -4), Vec2(0, 0), Vec2(4, 0))};
  EXPECT_TRUE(nearest[0].x == 0 && nearest[0].y == 0);
  EXPECT_TRUE(nearest[1].x == 4 && nearest[1].y == 0);
  EXPECT_TRUE(nearest[2].x == 1 && nearest[2].y == 0);
  // A segment of one point is that point.
  Int where = 0;
  EXPECT_FLOAT_EQ(DistancePointEdge(Vec(1, 2, 2), a, a, &where), 3);
  EXPECT_EQ(where, 1);
  EXPECT_FLOAT_EQ(Distance(Vec(2, 3, 4), Edge(a, b)), 5);
  // The line has no ends: x = -7 adds nothing and only the offset (3, 4) across it counts, giving
  // 5.
  EXPECT_FLOAT_EQ(DistPointLine(Vec(-7, 3, 4), a, Vec(1, 0, 0)), 5);
  EXPECT_FLOAT_EQ(DistPointLine2D(Vec2(-7, -3), Vec2(0, 0), Vec2(1, 0)), 3);
}

TEST(Edge, ClosestPointsOfLines) {
  Edge out(Vec(7, 7, 7), Vec(7, 7, 7));
  ASSERT_TRUE(ClosestPointsLines(Vec(0, 0, 0), Vec(1, 0, 0), Vec(3, -5, 2), Vec(0, 1, 0), out));
  ExpectNear(out.p0, Vec(3, 0, 0));
  ExpectNear(out.p1, Vec(3, 0, 2));
  // Opposite directions are parallel as well, so there is no single closest pair. The call must
  // return false and leave the result of the previous call in place.
  EXPECT_FALSE(ClosestPointsLines(Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0), Vec(-1, 0, 0), out));
  ExpectNear(out.p0, Vec(3, 0, 0)); // untouched
}

TEST(Edge, SegmentDistances) {
  struct Case { Edge e, f; Flt dist; };
  const Case cases[] = {
      {Edge(Vec(0, 0, 0), Vec(4, 0, 0)), Edge(Vec(1, 2, 0), Vec(3, 2, 0)), 2},  // parallel, overlapping
      {Edge(Vec(0, 0, 0), Vec(4, 0, 0)), Edge(Vec(6, 0, 0), Vec(9, 0, 0)), 2},  // on one line
      {Edge(Vec(0, 0, 0), Vec(4, 0, 0)), Edge(Vec(2, -1, 3), Vec(2, 1, 3)), 3}, // skew, nearest inside both
      {Edge(Vec(0, 0, 0), Vec(4, 0, 0)), Edge(Vec(2, -1, 0), Vec(2, 1, 0)), 0}, // crossing
      {Edge(Vec(0, 0, 0), Vec(4, 0, 0)), Edge(Vec(7, 0, 4), Vec(7, 5, 4)), 5},  // nearest at two ends
  };
  // Both argument orders are tried, since the distance must not depend on which segment comes
  // first.
  for (const Case &c : cases) {
    EXPECT_NEAR(Distance(c.e, c.f), c.dist, 1e-5f);
    EXPECT_NEAR(Distance(c.f, c.e), c.dist, 1e-5f);
  }
}

TEST(Edge, AgainstPlanes) {
  // The result is the lowest signed distance along the segment, not the gap to the plane: ends at
  // 3 and -2 give -2 although the segment passes through the plane.
  EXPECT_FLOAT_EQ(Distance(Edge(Vec(0, 3, 0), Vec(1, -2, 0)), GROUND), -2);
  EXPECT_FLOAT_EQ(Distance(Edge(Vec(0, 3, 0), Vec(1, 5, 0)), GROUND), 3);
  struct Case { Flt y0, y1; Bool cuts; Vec hit; };
  const Case cases[] = {
      {3, -1, true, Vec(0.75f, 0, 0)},
      {0.00003f, 2, true, Vec(0, 0.00003f, 0)}, // an end within EPS
      {2, 0.00003f, true, Vec(1, 0.00003f, 0)},
      {0.00004f, 2, false, Vec()},
      {0, 2, true, Vec(0, 0, 0)},
      {-1, -2, false, Vec()},
  };
  for (const Case &c : cases) {
    Vec hit(9, 9, 9);
    EXPECT_EQ(Cuts(Edge(Vec(0, c.y0, 0), Vec(1, c.y1, 0)), GROUND, &hit), c.cuts) << c.y0 << " " << c.y1;
    if (c.cuts) {
      // The tolerance is tighter than EPS on purpose of the cases at 0.00003: the hit has to be
      // the end itself, not its projection onto y = 0.
      ExpectNear(hit, c.hit, 1e-6f);
    }
  }
}

// --- brute force ---

TEST(EdgeBruteForce, PointSegmentDistances) {
  RandomGenerator g = Seeded(11);
  for (Int i = 0; i < CASES; i++) {
    Edge e = RandomEdge(g);
    Vec p = RandomPoint(g);
    Flt ref = MinOver(e, [&](const auto &q) { return Distance(p, q); });
    ExpectDistance(DistancePointEdge(p, e.p0, e.p1), ref, 1e-4f, i);
    // Dropping z can move the nearest point, so the 2D distance needs a reference of its own
    // instead of reusing the 3D one.
    Vec2 p2(p.x, p.y), a(e.p0.x, e.p0.y), b(e.p1.x, e.p1.y);
    Flt ref2 = MinOverParams<1>([&](const Flt *t) { return Distance(p2, a + (b - a) * t[0]); });
    ExpectDistance(DistancePointEdge2D(p2, a, b), ref2, 1e-4f, i);
  }
}

TEST(EdgeBruteForce, SegmentSegmentDistances) {
  RandomGenerator g = Seeded(12);
  for (Int i = 0; i < CASES; i++) {
    Edge e = RandomEdge(g), f = RandomEdge(g);
    // Every fourth pair is a shifted copy of e with one end moved by about 0.0001. Closest-point
    // formulas divide by a value that nears zero there, and independent random segments would
    // seldom come that close to parallel.
    if (i % 4 == 0) { // nearly parallel
      Vec off = g.vec(-1, 1);
      f = Edge(e.p0 + off, e.p1 + off + g.vec(-1, 1) * 0.0001f);
    }
    // Over the points of e, each against the whole of f (the point-segment distance is checked above).
    Flt ref = MinOver(e, [&](const auto &q) { return Distance(q, f); });
    ExpectDistance(Distance(e, f), ref, 1e-4f, i);
  }
}

TEST(EdgeBruteForce, SegmentPlaneDistancesAreTheLowestPoint) {
  RandomGenerator g = Seeded(13);
  for (Int i = 0; i < CASES; i++) {
    Edge e = RandomEdge(g);
    Plane p(g.vec(-1, 1), RandomUnit(g));
    // No absolute value is taken, so for a segment that crosses the plane the reference is
    // negative, as the tested function's result must be.
    Flt ref = MinOver(e, [&](const auto &q) { return DistPointPlaneOf(q, p); });
    EXPECT_NEAR(Distance(e, p), ref, 1e-5f) << i;
    Vec hit;
    Bool cuts = Cuts(e, p, &hit);
    // A cut is expected exactly when the ends fall into different Sign classes. Two ends in the
    // same class, including both on the plane, must give none.
    EXPECT_EQ(cuts, Sign(DistPointPlaneOf(e.p0, p)) != Sign(DistPointPlaneOf(e.p1, p))) << i;
    if (cuts) {
      EXPECT_NEAR(DistPointPlaneOf(hit, p), 0, 1e-5f) << i;
    }
  }
}
