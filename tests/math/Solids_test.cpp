// Solids with an axis: areas, containment, transforms, the segment-tube test, and the capsule
// distances and overlap tests against brute-force searches over the inner segment.
#include "math/Solids.h"
#include "GeometryCheck.h"
#include "math/Box.h"
#include "math/Plane.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KV;
using namespace KV::check;

namespace {

const Vec UP(0, 1, 0);

Capsule RandomCapsule(RandomGenerator &g) {
  Flt r = g.range(0.05f, 1.5f);
  return Capsule(r, 2 * r + g.range(0, 4), g.vec(-2, 2), RandomUnit(g));
}
Tube RandomTube(RandomGenerator &g) { return Tube(g.range(0.05f, 2), g.range(0.1f, 4), g.vec(-2, 2), RandomUnit(g)); }
Cone RandomCone(RandomGenerator &g) {
  return Cone(g.range(0, 2), g.range(0, 2), g.range(0.1f, 4), g.vec(-2, 2), RandomUnit(g));
}
Pyramid RandomPyramid(RandomGenerator &g) {
  Matrix m = RandomFrame(g);
  return Pyramid(OrientationPos(m.z, m.y, m.pos), g.range(0.1f, 2), g.range(0.1f, 4));
}

// The point of the capsule's inner segment at s in 0..1.
Vec InnerAt(const Capsule &c, Flt s) {
  Flt g = c.height / 2 - c.radius;
  return c.pos + c.up * (g * (2 * s - 1));
}

// The distance from p to the box by clamping each coordinate.
Flt ClampDistance(const Vec &p, const Box &b) {
  Vec q(Clamp(p.x, b.min.x, b.max.x), Clamp(p.y, b.min.y, b.max.y), Clamp(p.z, b.min.z, b.max.z));
  return Distance(p, q);
}

// The local coordinates of p in an orthonormal frame.
Vec Local(const Vec &p, const Matrix &m) {
  Vec d = p - m.pos;
  return Vec(Dot(d, m.x), Dot(d, m.y), Dot(d, m.z));
}

// The minimum of a convex function of one parameter in 0..1, by ternary search.
template <typename F> Flt MinConvex(F f) {
  Dbl lo = 0, hi = 1;
  for (Int i = 0; i < 50; i++) { // (2/3)^50: below 1e-8
    Dbl a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
    if (f(Flt(a)) <= f(Flt(b))) hi = b;
    else lo = a;
  }
  return f(Flt((lo + hi) / 2));
}

// The distance between the points of two segments, convex in both parameters: the minimum over the
// first of the minimum over the second is convex too, so nested ternary searches find it.
Flt SegmentsBruteForce(const Vec &a0, const Vec &a1, const Vec &b0, const Vec &b1) {
  return MinConvex([&](Flt s) {
    Vec p = a0 + (a1 - a0) * s;
    return MinConvex([&](Flt t) { return Distance(p, b0 + (b1 - b0) * t); });
  });
}

// Away from the surface (by more than tol), the overlap test agrees with the brute-force distance
// ref of the inner parts compared with their radius sum.
void ExpectCuts(Bool cuts, Flt ref, Flt reach, Flt tol, Int caseIndex) {
  if (Abs(ref - reach) <= tol) return;
  EXPECT_EQ(cuts, ref < reach) << "case " << caseIndex;
}

} // namespace

// --- measures ---

TEST(Solids, Areas) {
  EXPECT_NEAR(Cone(1, 1, 1, Vec(0, 0, 0), UP).area(), 4 * PI, 1e-5f);
  EXPECT_NEAR(Cone(1, 0, 0, Vec(0, 0, 0), UP).area(), 2 * PI, 1e-5f);
  EXPECT_NEAR(Cone(0, 3, 4, Vec(0, 0, 0), UP).area(), PI * 3 * 5 + PI * 9, 1e-4f); // slant 5
  // A frustum: the side is pi (a + b) times the slant, plus both discs; either way up.
  for (Flt flip : {0.0f, 1.0f}) {
    Flt a = 2, b = 0.5f, h = 3;
    Cone c(flip ? b : a, flip ? a : b, h, Vec(1, 2, 3), UP);
    EXPECT_NEAR(c.area(), PI * (a + b) * std::sqrt(h * h + (a - b) * (a - b)) + PI * (a * a + b * b), 1e-4f);
  }
  Pyramid p(OrientationPos(Vec(0, 0, 1), Vec(0, 1, 0), Vec(0, 0, 0)), 1, 1);
  EXPECT_NEAR(p.area(), 4 + 4 * std::sqrt(2.0f), 1e-5f);
}

TEST(Solids, PyramidPoints) {
  Pyramid p(OrientationPos(Vec(0, 0, 1), Vec(0, 1, 0), Vec(1, 1, 1)), 0.5f, 2);
  Vec pts[5];
  p.points(pts);
  ExpectNear(p.side(), Vec(1, 0, 0));
  ExpectNear(pts[0], Vec(1, 1, 1));
  // Half side 0.5 * 2 = 1 around the base centre (1, 1, 3).
  ExpectNear(pts[1], Vec(0, 2, 3));
  ExpectNear(pts[2], Vec(2, 2, 3));
  ExpectNear(pts[3], Vec(2, 0, 3));
  ExpectNear(pts[4], Vec(0, 0, 3));
}

// --- containment ---

TEST(Solids, ConeContainmentEdges) {
  Cone flat(1, 1, 0, Vec(0, 0, 0), UP);
  EXPECT_FALSE(Cuts(Vec(0, 0, 0), flat)) << "a cone of height 0 contains nothing";
  Cone point(1, 0, 2, Vec(1, 0, 0), UP);
  EXPECT_TRUE(Cuts(Vec(1, 2, 0), point)) << "the apex is inside";
  EXPECT_TRUE(Cuts(Vec(2, 0, 0), point)) << "the rim of the base";
  EXPECT_FALSE(Cuts(Vec(1, 2.001f, 0), point));
  EXPECT_TRUE(Cuts(Vec(1.5f, 1, 0), point));
  EXPECT_FALSE(Cuts(Vec(1.51f, 1, 0), point));
}

// Random points against the same tests done in the solid's own frame.
TEST(Solids, PointTestsMatchLocalFrames) {
  RandomGenerator g = Seeded(11);
  for (Int i = 0; i < CASES; i++) {
    Vec p = RandomPoint(g);

    Tube t = RandomTube(g);
    Matrix tm;
    tm.setPositionUp(t.pos, t.up);
    Vec lt = Local(p, tm);
    Bool inTube = Abs(lt.y) <= t.height / 2 && Vec2(lt.x, lt.z).length() <= t.radius;
    EXPECT_EQ(Cuts(p, t), inTube) << i;

    Cone c = RandomCone(g);
    Matrix cm;
    cm.setPositionUp(c.pos, c.up);
    Vec lc = Local(p, cm);
    Flt rAt = c.lowerRadius + (c.higherRadius - c.lowerRadius) * lc.y / c.height;
    Bool inCone = lc.y >= 0 && lc.y <= c.height && Vec2(lc.x, lc.z).length() <= rAt;
    EXPECT_EQ(Cuts(p, c), inCone) << i;

    Pyramid y = RandomPyramid(g);
    Matrix ym(y.side(), y.frame.perp, y.frame.dir, y.frame.pos);
    Vec ly = Local(p, ym);
    Flt half = y.scaleFactor * ly.z;
    Bool inPyramid = ly.z >= 0 && ly.z <= y.height && Abs(ly.x) <= half && Abs(ly.y) <= half;
    EXPECT_EQ(Cuts(p, y), inPyramid) << i;
  }
}

TEST(Solids, SegmentAgainstTube) {
  Tube t(1, 2, Vec(0, 0, 0), UP);
  EXPECT_FALSE(Cuts(Edge(Vec(0, 2, 0), Vec(0, 5, 0)), t)) << "along the axis, above the tube";
  EXPECT_TRUE(Cuts(Edge(Vec(0, -3, 0), Vec(0, 3, 0)), t)) << "through both end discs";
  EXPECT_TRUE(Cuts(Edge(Vec(0.5f, 5, 0), Vec(0.5f, -5, 0)), t));
  EXPECT_FALSE(Cuts(Edge(Vec(1.5f, 5, 0), Vec(1.5f, -5, 0)), t));
  EXPECT_TRUE(Cuts(Edge(Vec(-3, 0.5f, 0), Vec(3, 0.5f, 0)), t)) << "across, perpendicular to the axis";
  EXPECT_FALSE(Cuts(Edge(Vec(-3, 1.5f, 0), Vec(3, 1.5f, 0)), t));
  // Diagonal: passes the rim corner only outside the slab.
  EXPECT_FALSE(Cuts(Edge(Vec(1.2f, 2, 0), Vec(3, 0.2f, 0)), t));
}

// A segment cuts a tube when one of its points lies inside: dense samples of the segment decide
// every case that is not within a small margin of the surface.
TEST(Solids, SegmentAgainstTubeMatchesSamples) {
  RandomGenerator g = Seeded(12);
  const Flt margin = 2e-3f;
  Int decided = 0;
  for (Int i = 0; i < CASES; i++) {
    Tube t = RandomTube(g);
    Edge e = RandomEdge(g);
    Tube shrunk(t.radius - margin, t.height - 2 * margin, t.pos, t.up);
    Tube grown(t.radius + margin, t.height + 2 * margin, t.pos, t.up);
    Bool hitsShrunk = false, hitsGrown = false;
    const Int n = 4000;
    for (Int k = 0; k <= n && !hitsShrunk; k++) {
      Vec p = e.p0 + (e.p1 - e.p0) * (Flt(k) / n);
      hitsShrunk = Cuts(p, shrunk);
      hitsGrown = hitsGrown || Cuts(p, grown);
    }
    if (hitsShrunk) {
      EXPECT_TRUE(Cuts(e, t)) << i;
      decided++;
    } else if (!hitsGrown) {
      EXPECT_FALSE(Cuts(e, t)) << i;
      decided++;
    }
  }
  EXPECT_GT(decided, CASES * 9 / 10);
}

// --- transforms ---

// Points inside a solid stay inside after the solid and the points move by the same rotation,
// uniform scale and translation.
TEST(Solids, TransformsCarryTheirInsides) {
  RandomGenerator g = Seeded(13);
  for (Int i = 0; i < 300; i++) {
    Matrix m = RandomFrame(g);
    Flt s = g.range(0.3f, 3);
    m.scale(s);
    m.pos = g.vec(-3, 3);
    Cone c = RandomCone(g);
    Pyramid y = RandomPyramid(g);
    Torus t(g.range(0.5f, 2), g.range(0.05f, 0.4f), g.vec(-2, 2), RandomUnit(g));
    Capsule k = RandomCapsule(g);
    Cone ct = c;
    ct.transform(m);
    Pyramid yt = y;
    yt.transform(m);
    Torus tt = t;
    tt.transform(m);
    Capsule kt = k;
    kt.transform(m);
    EXPECT_NEAR(tt.mainRadius, t.mainRadius * s, 1e-4f * s);
    EXPECT_NEAR(kt.height, k.height * s, 1e-4f * s);
    EXPECT_NEAR(kt.radius, k.radius * s, 1e-4f * s);
    EXPECT_NEAR(ct.height, c.height * s, 1e-4f * s);
    EXPECT_NEAR(ct.higherRadius, c.higherRadius * s, 1e-4f * s);
    EXPECT_NEAR(yt.height, y.height * s, 1e-4f * s);
    EXPECT_NEAR(tt.up.length(), 1, 1e-5f);
    for (Int j = 0; j < 20; j++) {
      Vec p = g.pointOnCone(c, true) * 0.98f + c.pos * 0.02f + c.up * (c.height * 0.01f);
      EXPECT_TRUE(Cuts(p * m, ct)) << i;
      Vec q = g.pointOnPyramid(y, true) * 0.98f + y.frame.pos * 0.02f + y.frame.dir * (y.height * 0.01f);
      EXPECT_TRUE(Cuts(q * m, yt)) << i;
      Vec r = g.pointOnCapsule(k, true) * 0.98f + k.pos * 0.02f;
      EXPECT_TRUE(Cuts(r * m, kt)) << i;
    }
    // The torus's axis turns with the matrix.
    ExpectNear(tt.up, Normalize(t.up * Matrix3x3(m)), 1e-4f);
    ExpectNear(tt.pos, t.pos * m, 1e-4f);
  }
  // A non-uniform scale scales the radii by the largest axis; the axis length goes into the height.
  Matrix stretch;
  stretch.setScale(Vec(1, 2, 3));
  Capsule k(1, 4, Vec(1, 1, 1), UP);
  k.transform(stretch);
  EXPECT_FLOAT_EQ(k.radius, 3);
  EXPECT_FLOAT_EQ(k.height, 8);
  ExpectNear(k.pos, Vec(1, 2, 3));
  ExpectNear(k.up, UP);
}

TEST(Solids, ScaleAndOffset) {
  Capsule c(1, 4, Vec(1, 2, 3), UP);
  c.scale(2);
  EXPECT_EQ(c.radius, 2);
  EXPECT_EQ(c.height, 8);
  ExpectNear(c.pos, Vec(2, 4, 6));
  ExpectNear(c.up, UP);
  ExpectNear((c - Vec(2, 4, 6)).pos, Vec(0, 0, 0));
  Torus t(2, 0.5f, Vec(1, 0, 0), UP);
  t.scale(3);
  EXPECT_EQ(t.mainRadius, 6);
  EXPECT_EQ(t.tubeRadius, 1.5f);
  Pyramid p(OrientationPos(Vec(0, 0, 1), Vec(0, 1, 0), Vec(1, 1, 1)), 0.5f, 2);
  p.scale(2);
  EXPECT_EQ(p.height, 4);
  EXPECT_EQ(p.scaleFactor, 0.5f);
  ExpectNear(p.frame.pos, Vec(2, 2, 2));
  Tube tube(1, 2, Vec(0, 1, 0), UP);
  ExpectNear(tube.axis().p0, Vec(0, 0, 0));
  ExpectNear(tube.axis().p1, Vec(0, 2, 0));
}

// --- capsule queries ---

TEST(Solids, CapsulePlaneDistanceIsSigned) {
  const Plane ground(Vec(0, 0, 0), UP);
  struct Case { Flt centre, want; };
  const Case cases[] = {{2, 0}, {1, -1}, {3, 1}};
  for (const Case &c : cases)
    EXPECT_FLOAT_EQ(Distance(Capsule(1, 4, Vec(5, c.centre, -2), UP), ground), c.want) << c.centre;
  // Upside down or lying flat, the lowest point is found.
  EXPECT_FLOAT_EQ(Distance(Capsule(1, 4, Vec(0, 3, 0), -UP), ground), 1);
  EXPECT_FLOAT_EQ(Distance(Capsule(1, 4, Vec(0, 3, 0), Vec(1, 0, 0)), ground), 2);
}

TEST(Solids, CapsuleDistancesMatchBruteForce) {
  RandomGenerator g = Seeded(14);
  const Flt tol = 2e-4f;
  for (Int i = 0; i < CASES; i++) {
    Capsule c = RandomCapsule(g);
    auto inner = [&](const Flt *t) { return InnerAt(c, t[0]); };

    Vec p = RandomPoint(g);
    Flt ref = MinOverParams<1>([&](const Flt *t) { return Distance(inner(t), p); });
    ExpectDistance(Distance(p, c), Max(0.0f, ref - c.radius), tol, i);
    ExpectCuts(Cuts(p, c), ref, c.radius, tol, i);

    Edge e = RandomEdge(g);
    Vec c0 = InnerAt(c, 0), c1 = InnerAt(c, 1);
    ref = SegmentsBruteForce(c0, c1, e.p0, e.p1);
    ExpectDistance(Distance(e, c), Max(0.0f, ref - c.radius), tol, i);
    ExpectCuts(Cuts(e, c), ref, c.radius, tol, i);

    Box b = RandomBox(g);
    ref = MinOverParams<1>([&](const Flt *t) { return ClampDistance(inner(t), b); });
    ExpectDistance(Distance(b, c), Max(0.0f, ref - c.radius), tol, i);
    ExpectCuts(Cuts(b, c), ref, c.radius, tol, i);

    OrientedBox o = RandomOrientedBox(g);
    ref = MinOverParams<1>([&](const Flt *t) { return ClampDistance(Local(inner(t), o.matrix), o.box); });
    ExpectDistance(Distance(o, c), Max(0.0f, ref - c.radius), tol, i);
    ExpectCuts(Cuts(o, c), ref, c.radius, tol, i);

    Ball ball = RandomBall(g);
    ref = MinOverParams<1>([&](const Flt *t) { return Distance(inner(t), ball.pos); });
    Flt sum = c.radius + ball.radius;
    ExpectDistance(Distance(ball, c), Max(0.0f, ref - sum), tol, i);
    ExpectCuts(Cuts(ball, c), ref, sum, tol, i);

    Capsule d = RandomCapsule(g);
    ref = SegmentsBruteForce(c0, c1, InnerAt(d, 0), InnerAt(d, 1));
    sum = c.radius + d.radius;
    ExpectDistance(Distance(c, d), Max(0.0f, ref - sum), tol, i);
    EXPECT_NEAR(Distance(c, d), Distance(d, c), 1e-5f) << i;
    ExpectCuts(Cuts(c, d), ref, sum, tol, i);

    Plane plane(g.vec(-2, 2), RandomUnit(g));
    ref = MinOverParams<1>([&](const Flt *t) { return DistPointPlaneOf(inner(t), plane); }) - c.radius;
    EXPECT_NEAR(Distance(c, plane), ref, tol) << i;
  }
}

TEST(Solids, CapsuleAgainstTriangle) {
  Triangle tri(Vec(-1, 0, -1), Vec(-1, 0, 2), Vec(2, 0, -1));
  EXPECT_TRUE(CutsTriangleCapsule(tri, Capsule(0.5f, 3, Vec(0, 1.4f, 0), UP))) << "the lower cap reaches the face";
  EXPECT_FALSE(CutsTriangleCapsule(tri, Capsule(0.5f, 3, Vec(0, 1.6f, 0), UP)));
  EXPECT_TRUE(CutsTriangleCapsule(tri, Capsule(0.5f, 3, Vec(0, 0, 0), UP))) << "through the face";
  EXPECT_TRUE(CutsTriangleCapsule(tri, Capsule(0.5f, 3, Vec(2.4f, 0, 0), Vec(0, 0, 1)))) << "beside the slanted edge";
  EXPECT_FALSE(CutsTriangleCapsule(tri, Capsule(0.5f, 3, Vec(2.5f, 0, 1), Vec(0, 0, 1))));
}
