#include "math/Ball.h"
#include "GeometryCheck.h"

#include <gtest/gtest.h>

#include <utility>

using namespace KV;
using namespace KV::check;

namespace {

const Box UNIT(Vec(0, 0, 0), Vec(1, 1, 1));

} // namespace

// --- ball ---

TEST(Ball, ConstructionAndTransforms) {
  Ball b = Ball().fromBox(Box(Vec(0, 0, 0), Vec(2, 4, 4)));
  ExpectNear(b.pos, Vec(1, 2, 2));
  EXPECT_FLOAT_EQ(b.radius, 3);

  Ball s = Ball(2, Vec(1, -2, 3));
  s.scale(1.5f);
  EXPECT_FLOAT_EQ(s.radius, 3);
  ExpectNear(s.pos, Vec(1.5f, -3, 4.5f));

  Matrix m;
  m.setScale(Vec(1, 2, 3)).pos = Vec(0, 0, 5);
  Ball t = Ball(1, Vec(1, 1, 1)).transformed(m);
  EXPECT_FLOAT_EQ(t.radius, 3); // the largest axis scale
  ExpectNear(t.pos, Vec(1, 2, 8));
}

TEST(Ball, PlaneDistanceIsSigned) {
  const Plane ground(Vec(0, 0, 0), Vec(0, 1, 0));
  EXPECT_FLOAT_EQ(Distance(Ball(0.5f, Vec(3, -1, 2)), ground), -1.5f);
  EXPECT_FLOAT_EQ(Distance(Ball(0.5f, Vec(3, 2, 2)), ground), 1.5f);
}

TEST(Ball, DistancesAreNeverNegative) {
  EXPECT_FLOAT_EQ(Distance(Ball(1, Vec(0, 0, 0)), Ball(1, Vec(1, 0, 0))), 0); // overlapping, not -1
  EXPECT_FLOAT_EQ(Distance(Ball(1, Vec(0, 0, 0)), Ball(1, Vec(5, 0, 0))), 3);
  EXPECT_FLOAT_EQ(Distance(Vec(0, 3, 4), Ball(2, Vec(0, 0, 0))), 3);
  EXPECT_FLOAT_EQ(Distance(Vec(0, 0.5f, 0), Ball(2, Vec(0, 0, 0))), 0);
  EXPECT_FLOAT_EQ(Distance(Edge(Vec(-5, 3, 0), Vec(5, 3, 0)), Ball(1, Vec(0, 0, 0))), 2);
  EXPECT_FLOAT_EQ(Distance(UNIT, Ball(1, Vec(4, 0.5f, 0.5f))), 2);
  EXPECT_FLOAT_EQ(Distance(UNIT, Ball(5, Vec(4, 0.5f, 0.5f))), 0);
  OrientedBox o(UNIT, Matrix().setRotateZ(PI_2));
  EXPECT_NEAR(Distance(o, Ball(0.5f, Vec(-0.5f, 4, 0.5f))), 2.5f, 1e-5f); // local centre (4, 0.5, 0.5)
}

// The box test decides most cases by the squared distance alone; it must give what the test face
// by face gives, at the radius exactly too, and leave negative radii to the faces.
TEST(Ball, BoxOverlapAgreesWithTheFaceTest) {
  RandomGenerator g = Seeded(41);
  for (Int i = 0; i < CASES; i++) {
    Box box = RandomBox(g);
    Ball ball(g.range(0, 1.5f), RandomPoint(g));
    if (i % 4 == 0) ball.pos.x = box.max.x + ball.radius; // on the sphere's rim, from a face
    if (i % 8 == 0) ball.pos.y = box.min.y - ball.radius;
    EXPECT_EQ(Cuts(box, ball), CutsFaceTest(box, ball)) << i;
  }
  const Box big(Vec(0, 0, 0), Vec(4, 4, 4));
  EXPECT_TRUE(Cuts(big, Ball(-1, Vec(2, 2, 2))));     // more than the radius inside every face
  EXPECT_FALSE(Cuts(big, Ball(-1, Vec(0.5f, 2, 2)))); // inside, but nearer than that to a face
}

TEST(Ball, OverlapsCountTouching) {
  EXPECT_TRUE(Cuts(UNIT, Ball(1, Vec(2, 0.5f, 0.5f))));      // exactly the radius from a face
  EXPECT_FALSE(Cuts(UNIT, Ball(1, Vec(2.001f, 0.5f, 0.5f))));
  EXPECT_FALSE(Cuts(UNIT, Ball(1, Vec(1.8f, 1.8f, 0.5f))));  // within the radius on each axis, not in the corner
  EXPECT_TRUE(Cuts(UNIT, Ball(1, Vec(1.6f, 1.6f, 0.5f))));
  EXPECT_TRUE(Cuts(UNIT, Ball(0.1f, Vec(0.5f, 0.5f, 0.5f)))); // inside
  EXPECT_TRUE(Cuts(Vec(0, 2, 0), Ball(2, Vec(0, 0, 0))));
  EXPECT_FALSE(Cuts(Vec(0, 2.001f, 0), Ball(2, Vec(0, 0, 0))));
  EXPECT_TRUE(Cuts(Ball(1, Vec(0, 0, 0)), Ball(2, Vec(3, 0, 0))));
  EXPECT_TRUE(Cuts(Edge(Vec(-5, 1, 0), Vec(5, 1, 0)), Ball(1, Vec(0, 0, 0))));
  // The oriented box's radius is not scaled by its matrix.
  Matrix m;
  m.setRotateZ(PI_2).pos = Vec(0, 0, 0);
  OrientedBox o(UNIT, m);
  EXPECT_TRUE(Cuts(o, Ball(1, Vec(-0.5f, 2, 0.5f))));
  EXPECT_FALSE(Cuts(o, Ball(1, Vec(0.5f, 2, 0.5f)))); // local (2, -0.5, 0.5): corner distance 1.118
}

// --- circle ---

TEST(Circle, DistancesAndOverlaps) {
  EXPECT_FLOAT_EQ(Distance(Circle(1, Vec2(0, 0)), Circle(1, Vec2(3, 4))), 3);
  EXPECT_FLOAT_EQ(Distance(Circle(1, Vec2(0, 0)), Circle(1, Vec2(1, 0))), 0);
  EXPECT_FLOAT_EQ(Distance(Vec2(0, 5), Circle(2, Vec2(0, 0))), 3);
  EXPECT_FLOAT_EQ(Distance(Rectangle(0, 0, 1, 1), Circle(1, Vec2(4, 0.5f))), 2);
  EXPECT_TRUE(Cuts(Circle(1, Vec2(0, 0)), Circle(1, Vec2(2, 0))));
  EXPECT_FALSE(Cuts(Circle(1, Vec2(0, 0)), Circle(1, Vec2(2.001f, 0))));
  EXPECT_TRUE(Cuts(Vec2(1, 0), Circle(1, Vec2(0, 0))));
  EXPECT_TRUE(Cuts(Rectangle(0, 0, 1, 1), Circle(1, Vec2(2, 0.5f))));
  EXPECT_FALSE(Cuts(Rectangle(0, 0, 1, 1), Circle(0.5f, Vec2(1.4f, 1.4f))));
}

// --- brute force ---

// A solid is max(0, d - radius) from a ball, d being its distance from the centre: the references
// search the other solid for the point nearest to the centre.
TEST(BallBruteForce, Distances) {
  RandomGenerator g = Seeded(41);
  Int touching = 0;
  for (Int i = 0; i < CASES; i++) {
    Ball a = RandomBall(g), b = RandomBall(g);
    Vec p = RandomPoint(g);
    Edge e = RandomEdge(g);
    Box box = RandomBox(g);
    OrientedBox o = RandomOrientedBox(g);
    Plane plane(g.vec(-1, 1), RandomUnit(g));
    const Flt r = b.radius;
    auto fromCentre = [&](const auto &q) { return Distance(q, b.pos); };

    ExpectDistance(Distance(p, b), Max(Distance(p, b.pos) - r, 0.0f), 1e-5f, i);
    ExpectDistance(Distance(a, b), Max(Distance(a.pos, b.pos) - a.radius - r, 0.0f), 1e-5f, i);
    EXPECT_NEAR(Distance(b, plane), DistPointPlaneOf(b.pos, plane) - r, 1e-5f) << i; // signed
    Flt refEdge = MinOver(e, fromCentre), refBox = MinOver(box, fromCentre), refO = MinOver(o, fromCentre);
    ExpectDistance(Distance(e, b), Max(refEdge - r, 0.0f), 1e-4f, i);
    ExpectDistance(Distance(box, b), Max(refBox - r, 0.0f), 1e-4f, i);
    ExpectDistance(Distance(o, b), Max(refO - r, 0.0f), 1e-4f, i);

    const std::pair<Flt, Bool> cuts[] = {{Distance(p, b.pos) - r, Cuts(p, b)},
                                         {Distance(a.pos, b.pos) - a.radius - r, Cuts(a, b)},
                                         {refEdge - r, Cuts(e, b)},
                                         {refBox - r, Cuts(box, b)},
                                         {refO - r, Cuts(o, b)}};
    for (const auto &c : cuts) {
      if (c.first > 1e-4f) {
        EXPECT_FALSE(c.second) << i;
      } else if (c.first < -1e-4f) {
        touching++;
        EXPECT_TRUE(c.second) << i;
      }
    }
  }
  EXPECT_GT(touching, CASES / 2);
}

TEST(CircleBruteForce, Distances) {
  RandomGenerator g = Seeded(43);
  for (Int i = 0; i < CASES; i++) {
    Circle a = RandomCircle(g), b = RandomCircle(g);
    Rectangle rect = RandomRectangle(g);
    Vec2 p = RandomPoint2(g);
    const Flt r = b.radius;
    ExpectDistance(Distance(p, b), Max(Distance(p, b.pos) - r, 0.0f), 1e-5f, i);
    ExpectDistance(Distance(a, b), Max(Distance(a.pos, b.pos) - a.radius - r, 0.0f), 1e-5f, i);
    Flt refRect = MinOver(rect, [&](const Vec2 &q) { return Distance(q, b.pos); });
    ExpectDistance(Distance(rect, b), Max(refRect - r, 0.0f), 1e-4f, i);
    const std::pair<Flt, Bool> cuts[] = {{Distance(p, b.pos) - r, Cuts(p, b)},
                                         {Distance(a.pos, b.pos) - a.radius - r, Cuts(a, b)},
                                         {refRect - r, Cuts(rect, b)}};
    for (const auto &c : cuts) {
      if (c.first > 1e-4f) {
        EXPECT_FALSE(c.second) << i;
      } else if (c.first < -1e-4f) {
        EXPECT_TRUE(c.second) << i;
      }
    }
  }
}
