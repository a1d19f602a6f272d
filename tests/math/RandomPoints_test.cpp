// Random directions and points: the order and number of draws (stored worlds and effects replay
// them), points inside solids passing the solids' own tests, points on surfaces lying on them,
// the densities that matter, and the dispatch by shape kind.
#include "math/Random.h"
#include "GeometryCheck.h"
#include "math/Quadrangle.h"
#include "math/Shape.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KV;
using namespace KV::check;

namespace {

// With 10000 samples the standard error of a fraction near 0.5 is 0.005, so the 0.03 tolerances of
// the density test leave about six of them.
const Int SAMPLES = 10000;
const Vec UP(0, 1, 0);

// Compares the whole state, not a drawn value: equal states mean that all later draws agree as
// well.
Bool SameState(const RandomGenerator &a, const RandomGenerator &b) {
  return a.s0 == b.s0 && a.s1 == b.s1 && a.s2 == b.s2;
}

// The copy advanced by n raw values.
RandomGenerator After(RandomGenerator g, Int n) {
  // g is a by-value copy, so the caller's generator stays where it was.
  for (Int i = 0; i < n; i++) g.next();
  return g;
}

// Distance from p to the main circle of a torus.
Flt TorusTubeDistance(const Vec &p, const Torus &t) {
  // Splits the offset into a height along the axis and a radial part, which reduces the problem to
  // a 2D distance from the point (mainRadius, 0). With mainRadius 2, a point 2.5 out at height 0
  // gives 0.5. The axis must have length 1.
  Vec d = p - t.pos;
  Flt h = Dot(d, t.up);
  Flt radial = (d - t.up * h).length();
  return Vec2(radial - t.mainRadius, h).length();
}

Capsule RandomCapsule(RandomGenerator &g) {
  // The height includes both round caps, so it starts at 2 * r; anything less would leave a
  // negative length between them. Exactly 2 * r would be a ball.
  Flt r = g.range(0.05f, 1.5f);
  return Capsule(r, 2 * r + g.range(0, 3), g.vec(-2, 2), RandomUnit(g));
}
Pyramid RandomPyramid(RandomGenerator &g) {
  Matrix m = RandomFrame(g);
  return Pyramid(OrientationPos(m.z, m.y, m.pos), g.range(0.1f, 2), g.range(0.1f, 4));
}

} // namespace

// --- draws ---

TEST(RandomPoints, DrawOrderOfTheBasicShapes) {
  RandomGenerator g = Seeded(31);
  for (Int i = 0; i < 50; i++) {
    // ref starts each round in the same state as g and repeats every formula by hand. The
    // comparisons are exact, so a swapped or extra draw shows up at once, and the state check at
    // the end of the round covers all shapes together.
    RandomGenerator ref = g;

    Edge e(Vec(1, 2, 3), Vec(-3, 0, 5));
    Vec p = g.pointOnEdge(e);
    Flt u = ref.unit();
    EXPECT_EQ(p, e.p0 + (e.p1 - e.p0) * u);

    Circle c(2, Vec2(1, -1));
    Vec2 q = g.pointOnCircle(c, true);
    // The angle is drawn before the radius; separate declarators keep that order, which function
    // arguments would not guarantee. The square root makes the density even over the area: a draw
    // of 0.25 gives half the radius, which encloses a quarter of the disc.
    Flt a = ref.unit() * PI2, rr = SqrtSafe(ref.unit()) * 2;
    EXPECT_EQ(q.x, (c.pos + Vec2(std::cos(a), std::sin(a)) * rr).x);
    EXPECT_EQ(q.y, (c.pos + Vec2(std::cos(a), std::sin(a)) * rr).y);

    Rectangle r(Vec2(0, 0), Vec2(3, 2));
    Vec2 s = g.pointOnRectangle(r, true);
    // The first draw goes to y and the second to x, the reverse of what one might expect.
    Flt u1 = ref.unit(), u2 = ref.unit();
    EXPECT_EQ(s.x, u2 * 3);
    EXPECT_EQ(s.y, u1 * 2);

    Box b(Vec(0, 0, 0), Vec(1, 2, 3));
    Vec v = g.pointOnBox(b, true), w = ref.vec();
    EXPECT_EQ(v, Vec(w.x, 2 * w.y, 3 * w.z));

    Vec dir = g.dirAround(UP, 0.5f);
    // The tilt from the axis is drawn first, then the turn around it. The tilt is uniform in angle
    // and not in solid angle, so directions crowd towards the axis.
    Flt t = 0.5f * ref.unit(), f = ref.unit() * PI2;
    Vec pp = PerpNormalized(UP), qq = Cross(UP, pp);
    EXPECT_EQ(dir, (qq * std::cos(f) + pp * std::sin(f)) * std::sin(t) + UP * std::cos(t));
    ASSERT_TRUE(SameState(g, ref));
  }
}

// How many raw values each function draws, by case: one table that any change of the sequence
// shows up in.
TEST(RandomPoints, DrawCounts) {
  Triangle tri(Vec(0, 0, 0), Vec(0, 0, 1), Vec(1, 0, 0));
  Quadrangle quad;
  quad.set(Vec(0, 0, 0), Vec(0, 0, 1), Vec(1, 0, 1), Vec(1, 0, 0));
  // In order: equal radii, a pointed top, a top wider than the base, and a height of zero.
  const Cone cones[] = {Cone(1, 1, 2, Vec(0, 0, 0), UP), Cone(1, 0, 2, Vec(0, 0, 0), UP),
                        Cone(0.5f, 1, 2, Vec(0, 0, 0), UP), Cone(1, 1, 0, Vec(0, 0, 0), UP)};
  RandomGenerator g = Seeded(32);
  // Repeated from many states, because a count that depends on the drawn values could pass a
  // single try.
  for (Int i = 0; i < 200; i++) {
    auto expect = [&](Int draws, const RandomGenerator &before, CChar8 *what) {
      EXPECT_TRUE(SameState(g, After(before, draws))) << what << " case " << i;
      // Resetting g to the expected state keeps one wrong count from failing every check after it.
      g = After(before, draws); // keep going from the expected state
    };
    RandomGenerator b = g;
    g.pointOnTriangle(tri, true);
    expect(2, b, "triangle inside");
    // The assignment binds tighter than the comma, so b holds the state from before the draw.
    b = g, g.pointOnTriangle(tri, false);
    expect(1, b, "triangle perimeter");
    b = g, g.pointOnQuadrangle(quad, true);
    expect(3, b, "quadrangle inside");
    b = g, g.pointOnQuadrangle(quad, false);
    expect(1, b, "quadrangle perimeter");
    b = g, g.pointOnRectangle(Rectangle(0, 0, 1, 1), false);
    expect(1, b, "rectangle perimeter");
    b = g, g.pointOnBox(Box(Vec(0, 0, 0), Vec(1, 2, 3)), false);
    expect(3, b, "box faces");
    b = g, g.pointOnCircle(Circle(1, Vec2(0, 0)), false);
    expect(1, b, "circle rim");
    b = g, g.pointOnBall(Ball(1, Vec(0, 0, 0)), true);
    expect(3, b, "ball inside");
    b = g, g.pointOnBall(Ball(1, Vec(0, 0, 0)), false);
    expect(2, b, "sphere");
    b = g, g.pointOnTube(Tube(1, 2, Vec(0, 0, 0), UP), true);
    expect(3, b, "tube inside");
    b = g, g.pointOnCapsule(Capsule(1, 4, Vec(0, 0, 0), UP), false);
    expect(3, b, "capsule surface"); // the part, then two for either part's surface
    b = g, g.pointOnTorus(Torus(2, 0.5f, Vec(0, 0, 0), UP), true);
    expect(3, b, "torus inside");
    for (const Cone &c : cones) {
      b = g, g.pointOnCone(c, true);
      // The flat cone must draw two values; the three with a real height draw three, whatever
      // their radii.
      expect(c.height <= 0 ? 2 : 3, b, "cone inside");
    }
    b = g, g.pointOnPyramid(Pyramid(OrientationPos(Vec(0, 0, 1), UP, Vec(0, 0, 0)), 1, 1), true);
    expect(3, b, "pyramid inside");
  }
}

TEST(RandomPoints, PyramidSurfaceDrawsDependOnThePart) {
  // Base and sides of the unit pyramid: 4 and 4·√2; the first draw decides.
  Pyramid p(OrientationPos(Vec(0, 0, 1), UP, Vec(0, 0, 0)), 1, 1);
  RandomGenerator g = Seeded(33);
  Int base = 0, sides = 0;
  for (Int i = 0; i < 2000; i++) {
    RandomGenerator b = g, probe = g;
    // The probe repeats the deciding draw on a copy, which tells the test which part will be
    // chosen without moving g.
    Flt first = probe.upTo(p.area());
    Vec v = g.pointOnPyramid(p, false);
    if (first < 4) {
      base++;
      // Two raw values in all for the base and four for a side, the deciding draw included.
      EXPECT_TRUE(SameState(g, After(b, 2)));
      // The apex is at the origin and the base lies one height along the frame's direction, here
      // at z = 1.
      EXPECT_NEAR(v.z, 1, 1e-6f);
    } else {
      sides++;
      EXPECT_TRUE(SameState(g, After(b, 4)));
    }
  }
  // 4 / (4 + 5.657) is about 0.414. Dbl keeps the division from being done in integers.
  EXPECT_NEAR(Dbl(base) / (base + sides), 4 / (4 + 4 * std::sqrt(2.0)), 0.03);
}

TEST(RandomPoints, DirectionsAround) {
  RandomGenerator g = Seeded(34);
  for (Int i = 0; i < SAMPLES; i++) {
    Vec dir = RandomUnit(g);
    Flt angle = g.range(0, PI);
    Vec d = g.dirAround(dir, angle);
    ASSERT_NEAR(d.length(), 1, 1e-5f) << i;
    // Rounding can push the dot product just past 1, where acos gives NaN, hence the clamp. The
    // slack is wide because acos is steep there: an error of 1e-7 in the dot product already moves
    // the angle by about 4.5e-4.
    ASSERT_LE(std::acos(Clamp(Dot(d, dir), -1.0f, 1.0f)), angle + 1e-3f) << i;
  }
  Vec d = g.dirAround(UP, 0);
  EXPECT_NEAR(d.y, 1, 1e-7f);
}

// --- inside ---

TEST(RandomPoints, InsidePointsPassTheSolidsTests) {
  // Shapes and points come from separate generators, so a change in how many values a point
  // function draws leaves the tested shapes the same.
  RandomGenerator shapes = Seeded(35), g = Seeded(36);
  for (Int i = 0; i < SAMPLES; i++) {
    Box box = RandomBox(shapes);
    EXPECT_TRUE(Cuts(g.pointOnBox(box, true), box)) << i;
    OrientedBox obox = RandomOrientedBox(shapes);
    EXPECT_TRUE(Cuts(g.pointOnOrientedBox(obox, true), obox)) << i;
    Ball ball = RandomBall(shapes);
    EXPECT_TRUE(Cuts(g.pointOnBall(ball, true), ball)) << i;
    Capsule cap = RandomCapsule(shapes);
    EXPECT_TRUE(Cuts(g.pointOnCapsule(cap, true), cap)) << i;
    Tube tube(shapes.range(0.05f, 2), shapes.range(0.1f, 4), shapes.vec(-2, 2), RandomUnit(shapes));
    EXPECT_TRUE(Cuts(g.pointOnTube(tube, true), tube)) << i;
    // The tube radius never exceeds the main radius (0.5 at most against 0.5 at least), so the
    // ring does not overlap itself across the axis.
    Torus torus(shapes.range(0.5f, 2), shapes.range(0.05f, 0.5f), shapes.vec(-2, 2), RandomUnit(shapes));
    EXPECT_LE(TorusTubeDistance(g.pointOnTorus(torus, true), torus), torus.tubeRadius + 1e-5f) << "no point test " << i;
    Cone cone(shapes.range(0, 2), shapes.range(0, 2), shapes.range(0.1f, 4), shapes.vec(-2, 2), RandomUnit(shapes));
    EXPECT_TRUE(Cuts(g.pointOnCone(cone, true), cone)) << i;
    Pyramid pyr = RandomPyramid(shapes);
    EXPECT_TRUE(Cuts(g.pointOnPyramid(pyr, true), pyr)) << i;

    Rectangle rect = RandomRectangle(shapes);
    EXPECT_TRUE(Cuts(g.pointOnRectangle(rect, true), rect)) << i;
    Circle circle = RandomCircle(shapes);
    EXPECT_TRUE(Cuts(g.pointOnCircle(circle, true), circle)) << i;
    Triangle tri = RandomTriangle(shapes);
    Vec t = g.pointOnTriangle(tri, true);
    EXPECT_TRUE(InsideTriangleEps(t, tri)) << i;
    // The distance to the plane is checked on its own, apart from the test against the triangle's
    // outline.
    EXPECT_NEAR(DistPointPlane(t, tri.p0, tri.normal), 0, 1e-5f) << i;
    Quadrangle quad;
    // Building the third corner from the other three keeps the quadrangle flat and convex for
    // every triangle.
    quad.set(tri.p0, tri.p1, tri.p1 + tri.p2 - tri.p0, tri.p2); // a parallelogram
    EXPECT_TRUE(InsideQuad(g.pointOnQuadrangle(quad, true), quad, false)) << i;
    Edge e = RandomEdge(shapes);
    EXPECT_LE(Distance(g.pointOnEdge(e), e), 1e-5f) << i;
  }
}

// --- surfaces ---

TEST(RandomPoints, SurfacePointsLieOnTheSurface) {
  RandomGenerator shapes = Seeded(37), g = Seeded(38);
  const Flt tol = 2e-5f;
  for (Int i = 0; i < SAMPLES; i++) {
    Box box = RandomBox(shapes);
    Vec p = g.pointOnBox(box, false);
    EXPECT_TRUE(Cuts(p, box)) << i;
    Vec lo = p - box.min, hi = box.max - p;
    // The smallest of the six gaps to the faces must be about zero. The containment test alone
    // would also accept a point deep inside the box.
    EXPECT_LE(Min(Min(Min(lo.x, lo.y), Min(lo.z, hi.x)), Min(hi.y, hi.z)), tol) << "on a face " << i;

    Ball ball = RandomBall(shapes);
    EXPECT_NEAR(Distance(g.pointOnBall(ball, false), ball.pos), ball.radius, tol * 4) << i;

    Capsule cap = RandomCapsule(shapes);
    Vec c = g.pointOnCapsule(cap, false);
    // Half the length of the capsule's core segment: height 4 and radius 1 give 1. Every surface
    // point, on the wall or on a cap, is one radius away from that segment, so a single check
    // covers both.
    Flt g2 = cap.height / 2 - cap.radius;
    EXPECT_NEAR(DistancePointEdge(c, cap.pos - cap.up * g2, cap.pos + cap.up * g2), cap.radius, tol * 4) << i;

    Tube tube(shapes.range(0.05f, 2), shapes.range(0.1f, 4), shapes.vec(-2, 2), RandomUnit(shapes));
    Vec t = g.pointOnTube(tube, false);
    EXPECT_NEAR(DistPointLine(t, tube.pos, tube.up), tube.radius, tol * 4) << "the side wall " << i;
    // The tube's position is its middle, so heights run to half the height on either side; the end
    // discs get no points.
    EXPECT_LE(Abs(DistPointPlane(t, tube.pos, tube.up)), tube.height / 2 + tol) << i;

    Torus torus(shapes.range(0.5f, 2), shapes.range(0.05f, 0.5f), shapes.vec(-2, 2), RandomUnit(shapes));
    EXPECT_NEAR(TorusTubeDistance(g.pointOnTorus(torus, false), torus), torus.tubeRadius, tol * 4) << i;

    Cone cone(shapes.range(0, 2), shapes.range(0, 2), shapes.range(0.1f, 4), shapes.vec(-2, 2), RandomUnit(shapes));
    Vec k = g.pointOnCone(cone, false);
    // A cone's position is the centre of its lower disc, so h runs from 0 to the full height,
    // unlike the tube's.
    Flt h = DistPointPlane(k, cone.pos, cone.up);
    // Signed gap between the point and the slanted wall at its height, negative inside. With radii
    // 1 and 0 and height 2, the wall at h = 1 has radius 0.5, so a point 0.3 from the axis gives
    // -0.2.
    Flt side = DistPointLine(k, cone.pos, cone.up) -
               (cone.lowerRadius + (cone.higherRadius - cone.lowerRadius) * h / cone.height);
    Flt toDisc = Min(Abs(h), Abs(h - cone.height));
    // The point has to lie on the wall or in the plane of one of the discs; the three checks after
    // it keep it from lying beyond the solid.
    EXPECT_LE(Min(Abs(side), toDisc), tol * 4) << i;
    EXPECT_GE(h, -tol) << i;
    EXPECT_LE(h, cone.height + tol) << i;
    EXPECT_LE(side, tol * 4) << i;

    Pyramid pyr = RandomPyramid(shapes);
    Vec y = g.pointOnPyramid(pyr, false);
    Vec pts[5];
    pyr.points(pts);
    // pts[0] is the apex and pts[1] to pts[4] are the base corners. The search starts with the
    // distance to the base plane and the four sides can only lower it.
    Flt face = Abs(DistPointPlane(y, pts[1], pyr.frame.dir));
    for (Int s = 0; s < 4; s++) {
      // The modulo closes the ring: the last side, s = 3, joins pts[4] back to pts[1].
      Triangle f(pts[0], pts[1 + s], pts[1 + (s + 1) % 4]);
      face = Min(face, DistancePointTriangle(y, f));
    }
    EXPECT_LE(face, tol * 4) << i;

    Rectangle rect = RandomRectangle(shapes);
    Vec2 r = g.pointOnRectangle(rect, false);
    // A copy is extended to allow for rounding, so the next check still measures against the edges
    // of rect itself.
    EXPECT_TRUE(Cuts(r, Rectangle(rect).extend(tol))) << i;
    EXPECT_LE(Min(Min(r.x - rect.min.x, rect.max.x - r.x), Min(r.y - rect.min.y, rect.max.y - r.y)), tol) << i;

    Circle circle = RandomCircle(shapes);
    EXPECT_NEAR(Distance(g.pointOnCircle(circle, false), circle.pos), circle.radius, tol * 4) << i;

    Triangle tri = RandomTriangle(shapes);
    Vec e = g.pointOnTriangle(tri, false);
    EXPECT_LE(Min(Min(Distance(e, Edge(tri.p0, tri.p1)), Distance(e, Edge(tri.p1, tri.p2))),
                  Distance(e, Edge(tri.p2, tri.p0))),
              tol * 4)
        << i;
    Quadrangle quad;
    quad.set(tri.p0, tri.p1, tri.p1 + tri.p2 - tri.p0, tri.p2);
    Vec qp = g.pointOnQuadrangle(quad, false);
    EXPECT_LE(Min(Min(Distance(qp, Edge(quad.p0, quad.p1)), Distance(qp, Edge(quad.p1, quad.p2))),
                  Min(Distance(qp, Edge(quad.p2, quad.p3)), Distance(qp, Edge(quad.p3, quad.p0)))),
              tol * 4)
        << i;
  }
}

// --- densities ---

TEST(RandomPoints, Densities) {
  RandomGenerator g = Seeded(39);
  Dbl uniform = 0, cone = 0, ball = 0, capsuleBalls = 0;
  Int boxX = 0;
  const Cone cylinder(1, 1, 2, Vec(0, 0, 0), UP), pointed(1, 0, 2, Vec(0, 0, 0), UP);
  for (Int i = 0; i < SAMPLES; i++) {
    uniform += g.pointOnCone(cylinder, true).y;
    cone += g.pointOnCone(pointed, true).y;
    // For points spread evenly through a unit ball the mean distance from the centre is 3/4; a
    // radius drawn without correction would give 1/2.
    ball += g.pointOnBall(Ball(1, Vec(0, 0, 0)), true).length();
    Vec c = g.pointOnCapsule(Capsule(1, 4, Vec(0, 0, 0), UP), false);
    // The straight part reaches from y = -1 to 1, since half the height less the radius is 1.
    // Anything beyond lies on a cap.
    if (Abs(c.y) > 1) capsuleBalls++;
    Vec b = g.pointOnBox(Box(Vec(0, 0, 0), Vec(1, 2, 3)), false);
    // Exact comparison works only because a point on a face takes that face's coordinate
    // unrounded.
    if (b.x == 0 || b.x == 1) boxX++;
  }
  EXPECT_NEAR(uniform / SAMPLES, 1, 0.03) << "equal radii: height uniform";
  EXPECT_NEAR(cone / SAMPLES, 0.5, 0.03) << "a cone's centroid lies a quarter up";
  EXPECT_NEAR(ball / SAMPLES, 0.75, 0.02);
  EXPECT_NEAR(capsuleBalls / SAMPLES, 0.5, 0.03) << "caps 4 pi of the capsule's 8 pi";
  EXPECT_NEAR(Dbl(boxX) / SAMPLES, 12.0 / 22, 0.03) << "x faces: 2·6 of 2·(6 + 3 + 2)";
}

// --- dispatch ---

TEST(RandomPoints, PointOnShapeDispatches) {
  RandomGenerator g = Seeded(40);
  // A plane and an empty shape have no point to pick from, so the result is the origin, even
  // though this plane does not pass through it.
  EXPECT_EQ(g.pointOnShape(Shape(Plane(Vec(1, 2, 3), UP)), true), Vec(0, 0, 0));
  EXPECT_EQ(g.pointOnShape(Shape(), true), Vec(0, 0, 0));
  RandomGenerator before = g;
  EXPECT_EQ(g.pointOnShape(Shape(Vec(4, 5, 6)), false), Vec(4, 5, 6));
  EXPECT_TRUE(SameState(g, before)) << "a point draws nothing";

  RandomGenerator shapes = Seeded(41);
  for (Bool inside : {false, true}) {
    Box box = RandomBox(shapes);
    // a and b start from the same state, so equal results show that the dispatcher reached the
    // same function with the same flag and drew nothing beforehand. g itself is not advanced
    // inside the loop.
    RandomGenerator a = g, b = g;
    EXPECT_EQ(a.pointOnShape(Shape(box), inside), b.pointOnBox(box, inside));
    Rectangle rect = RandomRectangle(shapes);
    a = g, b = g;
    Vec2 r = b.pointOnRectangle(rect, inside);
    // Flat shapes are placed in the plane z = 0.
    EXPECT_EQ(a.pointOnShape(Shape(rect), inside), Vec(r.x, r.y, 0));
    Circle circle = RandomCircle(shapes);
    a = g, b = g;
    Vec2 c = b.pointOnCircle(circle, inside);
    EXPECT_EQ(a.pointOnShape(Shape(circle), inside), Vec(c.x, c.y, 0));
    Cone cone(1, 0.5f, 2, Vec(1, 1, 1), UP);
    a = g, b = g;
    EXPECT_EQ(a.pointOnShape(Shape(cone), inside), b.pointOnCone(cone, inside));
    Pyramid pyr = RandomPyramid(shapes);
    a = g, b = g;
    EXPECT_EQ(a.pointOnShape(Shape(pyr), inside), b.pointOnPyramid(pyr, inside));
    Torus torus(2, 0.5f, Vec(0, 1, 0), UP);
    a = g, b = g;
    EXPECT_EQ(a.pointOnShape(Shape(torus), inside), b.pointOnTorus(torus, inside));
  }
}
