/*
 * Checks boxes, oriented boxes, box grids and the cell walker, first on cases worked out by hand
 * and then on random shapes. The random tests use fixed seeds and compare each result with a
 * slower reference, such as a search for the nearest point or a loop over corners. The references
 * build on one another: point distances are checked by search, serve as the measure for segment
 * and box distances, and the segment distances in turn judge the oriented overlaps. A failure in
 * an early test can therefore make later ones fail too.
 */
#include "math/Box.h"
#include "math/Shape.h"
#include "GeometryCheck.h"

#include <gtest/gtest.h>

#include <vector>

using namespace KV;
using namespace KV::check;

namespace {

// Compares the corners within eps. The default suits results computed directly; bounds taken from
// samples need a wider one.
void ExpectBox(const Box &b, const Vec &min, const Vec &max, Flt eps = 1e-5f) {
  ExpectNear(b.min, min, eps);
  ExpectNear(b.max, max, eps);
}

// The shared box of most hand-worked cases. The growth methods change the box they are called on,
// so tests of those work on a copy, Box(UNIT).
const Box UNIT(Vec(0, 0, 0), Vec(1, 1, 1));

Matrix Identity() { return Matrix().identity(); }

// The bounds of many points of the shape, for the bounds table.
template <typename F> Box SampledBounds(F pointAt) {
  Box b;
  // The box starts from the first sample, so that the bounds do not take in a point that is not on
  // the shape.
  Bool first = true;
  // Both ends are included: the parameters run from 0 to 1 in steps of 1/60. The samples lie on
  // the shape, so apart from rounding the result can only be too small.
  for (Int i = 0; i <= 60; i++)
    for (Int j = 0; j <= 60; j++) {
      Vec p = pointAt(i / 60.0f, j / 60.0f);
      if (first) {
        b = Box(p, p);
        first = false;
      } else {
        b.include(p);
      }
    }
  return b;
}

} // namespace

// --- growth and construction ---

TEST(Box, Growth) {
  ExpectBox(Box(UNIT).extend(1), Vec(-1, -1, -1), Vec(2, 2, 2));
  ExpectBox(Box(UNIT).extendX(1).extendY(2).extendZ(3), Vec(-1, -2, -3), Vec(2, 3, 4));
  ExpectBox(Box(UNIT).includeY(-4), Vec(0, -4, 0), Vec(1, 1, 1));
  ExpectBox(Box(UNIT).include(Vec(2, -1, 0.5f)), Vec(0, -1, 0), Vec(2, 1, 1));
  ExpectBox(Box(UNIT).include(Box(Vec(-1, 0.5f, 0.5f), Vec(0.5f, 0.5f, 3))), Vec(-1, 0, 0), Vec(1, 1, 3));
  // On an invalid box (min above max) a point moves one side per axis.
  Box bad(Vec(5, 5, 5), Vec(0, 0, 0));
  // A point below min moves min and is then not compared with max. In x, 2 < 5 sets min to 2
  // although 2 is also above max 0; in y, 7 is not below 5, so max becomes 7; in z, -1 becomes
  // min.
  bad.include(Vec(2, 7, -1));
  ExpectBox(bad, Vec(2, 5, -1), Vec(0, 7, 0));
  Box b(Vec(0, 0, 0), Vec(0, 0, 0));
  const Vec pts[] = {Vec(1, -2, 3), Vec(-1, 4, 0), Vec(0, 0, -5)};
  EXPECT_TRUE(b.fromPoints(pts, 3));
  ExpectBox(b, Vec(-1, -2, -5), Vec(1, 4, 3));
  // With no points there are no bounds: the call returns false and the box keeps the values of the
  // call before.
  EXPECT_FALSE(b.fromPoints(pts, 0));
  ExpectBox(b, Vec(-1, -2, -5), Vec(1, 4, 3)); // untouched
}

TEST(Box, TransformBoundsTheTransformedCorners) {
  RandomGenerator g = Seeded(31);
  for (Int i = 0; i < 200; i++) {
    Box b = RandomBox(g);
    Matrix m = RandomFrame(g);
    m.scaleOrientation(g.vec(0.2f, 3));
    Box want(b.corner(0) * m, b.corner(0) * m);
    for (Int c = 1; c < 8; c++) want.include(b.corner(c) * m);
    Box got = b.transformed(m);
    // Compared without a tolerance, so transformed has to round just as corner * matrix does.
    // Reordering its arithmetic can break this even if the result is equally accurate.
    EXPECT_TRUE(got.min == want.min && got.max == want.max) << i; // exactly
  }
}

TEST(OrientedBox, CornersTransformAndScale) {
  Matrix m;
  m.setRotateZ(PI_2).pos = Vec(10, 0, 0);
  OrientedBox o(Box(Vec(0, 0, 0), Vec(1, 2, 3)), m);
  Vec c[8];
  o.corners(c);
  for (Int i = 0; i < 8; i++) ExpectNear(c[i], o.box.corner(i) * m);
  ExpectNear(o.center(), Vec(0.5f, 1, 1.5f) * m);

  // A scaled transform moves the scale into the box and keeps the axes unit length.
  Matrix s;
  s.setScale(Vec(2, 3, 4)).pos = Vec(0, 1, 0);
  // The quarter turn makes the box's x axis point along world y, so scaling by (2, 3, 4) stretches
  // its local x by 3 and its local y by 2. The axes stay perpendicular, which lets the box take up
  // the whole scale.
  OrientedBox t = o;
  t.transform(s);
  EXPECT_NEAR(t.matrix.x.length(), 1, 1e-6f);
  EXPECT_NEAR(t.matrix.y.length(), 1, 1e-6f);
  Vec ct[8];
  t.corners(ct);
  for (Int i = 0; i < 8; i++) ExpectNear(ct[i], c[i] * s, 1e-4f);
  OrientedBox n = o;
  // With true the scale stays in the matrix: the axes are no longer unit length, and the box keeps
  // its own size.
  n.transform(s, true); // kept as multiplied
  ExpectNear(n.matrix.x, m.x * s.orn());
  ExpectBox(n.box, o.box.min, o.box.max);

  OrientedBox sc = o;
  // Scaling is about the world origin: the box and the position double, 10 to 20, while the axes
  // stay as they were.
  sc.scale(2);
  ExpectBox(sc.box, Vec(0, 0, 0), Vec(2, 4, 6));
  ExpectNear(sc.matrix.pos, Vec(20, 0, 0));
  ExpectNear(sc.matrix.x, m.x);
}

TEST(Box, BoundsOfEveryShapeKind) {
  RandomGenerator g = Seeded(32);
  const Vec up = RandomUnit(g);
  Matrix3x3 f;
  // Gives two axes, f.x and f.z, perpendicular to up. The samplers below need them to run around a
  // shape that points in a random direction.
  f.setFromUp(up);
  auto disc = [&](const Vec &c, Flt r, Flt a) { return c + (f.x * std::cos(a) + f.z * std::sin(a)) * r; };

  // The tube's pos is its middle, hence s - 0.5 in the sampler, while the cone below is measured
  // from its lower end. Samples are 6 degrees apart, so an extreme point is at most 3 degrees from
  // one: 0.5 x (1 - cos 3) is about 0.0007, within the tolerance of 2e-3.
  Tube tube(0.5f, 3, Vec(1, 2, 3), up);
  Box tb = Box().fromShape(Shape(tube));
  ExpectBox(tb, SampledBounds([&](Flt s, Flt t) {
              return disc(tube.pos + up * (tube.height * (s - 0.5f)), tube.radius, t * PI2);
            }).min,
            SampledBounds([&](Flt s, Flt t) {
              return disc(tube.pos + up * (tube.height * (s - 0.5f)), tube.radius, t * PI2);
            }).max,
            2e-3f);

  Cone cone(1.5f, 0.25f, 2, Vec(-1, 0, 2), up);
  Box cb = Box().fromShape(Shape(cone));
  Box cs = SampledBounds([&](Flt s, Flt t) {
    // The radius goes evenly from 1.5 at the lower end to 0.25 at the upper one.
    return disc(cone.pos + up * (cone.height * s), cone.lowerRadius + (cone.higherRadius - cone.lowerRadius) * s, t * PI2);
  });
  ExpectBox(cb, cs.min, cs.max, 2e-3f);

  Torus torus(2, 0.5f, Vec(0, 1, 0), up);
  Box ob = Box().fromShape(Shape(torus));
  // s goes round the main ring and t round the tube: d points from the centre to the ring, and the
  // small circle lies in the plane of d and up.
  Box os = SampledBounds([&](Flt s, Flt t) {
    Vec d = f.x * std::cos(s * PI2) + f.z * std::sin(s * PI2);
    return torus.pos + d * torus.mainRadius + (d * std::cos(t * PI2) + up * std::sin(t * PI2)) * torus.tubeRadius;
  });
  ExpectBox(ob, os.min, os.max, 2e-3f);

  Capsule cap(0.5f, 3, Vec(0, 0, 1), up);
  Box capb = Box().fromShape(Shape(cap));
  Vec a = cap.pos - up, b = cap.pos + up; // inner segment: height/2 - radius = 1
  // A capsule is bounded by the balls at the ends of its inner segment, so the segment's bounds
  // grow by the radius on each side.
  ExpectBox(capb, Vec(Min(a.x, b.x), Min(a.y, b.y), Min(a.z, b.z)) - Vec(0.5f, 0.5f, 0.5f),
            Vec(Max(a.x, b.x), Max(a.y, b.y), Max(a.z, b.z)) + Vec(0.5f, 0.5f, 0.5f));

  OrientedBox o = RandomOrientedBox(g);
  Vec oc[8];
  o.corners(oc);
  Box want;
  want.fromPoints(oc, 8);
  ExpectBox(Box().fromShape(Shape(o)), want.min, want.max);

  // Along z from 1 to 3 with height 2; the half-width at the wide end is 0.5 x 2 = 1, giving 1 - 1
  // to 1 + 1 in x and y.
  Pyramid pyr(OrientationPos(Vec(0, 0, 1), Vec(0, 1, 0), Vec(1, 1, 1)), 0.5f, 2);
  ExpectBox(Box().fromShape(Shape(pyr)), Vec(0, 0, 1), Vec(2, 2, 3));

  ExpectBox(Box().fromShape(Shape(Vec(1, 2, 3))), Vec(1, 2, 3), Vec(1, 2, 3));
  ExpectBox(Box().fromShape(Shape(Edge(Vec(1, -2, 3), Vec(0, 4, 1)))), Vec(0, -2, 1), Vec(1, 4, 3));
  // Flat shapes are placed at z = 0.
  ExpectBox(Box().fromShape(Shape(Rectangle(1, 2, 3, 4))), Vec(1, 2, 0), Vec(3, 4, 0));
  ExpectBox(Box().fromShape(Shape(UNIT)), UNIT.min, UNIT.max);
  ExpectBox(Box().fromShape(Shape(Circle(1, Vec2(2, 3)))), Vec(1, 2, 0), Vec(3, 4, 0));
  ExpectBox(Box().fromShape(Shape(Ball(2, Vec(1, 1, 1)))), Vec(-1, -1, -1), Vec(3, 3, 3));
  // A plane has no finite bounds and an empty shape has none at all; both give the zero box.
  ExpectBox(Box().fromShape(Shape(Plane(Vec(1, 1, 1), Vec(0, 1, 0)))), Vec(0, 0, 0), Vec(0, 0, 0));
  ExpectBox(Box().fromShape(Shape()), Vec(0, 0, 0), Vec(0, 0, 0));
}

// --- distances and overlap ---

TEST(Box, PointDistances) {
  EXPECT_FLOAT_EQ(Distance(Vec(0.5f, 0.5f, 0.5f), UNIT), 0);
  EXPECT_FLOAT_EQ(Distance(Vec(1, 0.5f, 0.5f), UNIT), 0); // on a face
  EXPECT_FLOAT_EQ(Distance(Vec(4, 0.5f, -4), UNIT), 5);   // 3 beyond one face, 4 beyond the next
  EXPECT_FLOAT_EQ(Distance(Vec(-1, 3, 3), UNIT), 3);
  // The quarter turn carries the unit box to x from -1 to 0 and y from 0 to 1, so (0.5, 0.5, 0.5)
  // is outside it.
  OrientedBox o(UNIT, Matrix().setRotateZ(PI_2));
  EXPECT_NEAR(Distance(Vec(-0.5f, 3, 0.5f), o), 2, 1e-5f); // local (3, 0.5, 0.5)
  EXPECT_TRUE(Cuts(Vec(-0.5f, 0.5f, 0.5f), o));
  EXPECT_FALSE(Cuts(Vec(0.5f, 0.5f, 0.5f), o));
  EXPECT_TRUE(Cuts(Vec(1, 1, 1), UNIT));
  EXPECT_FALSE(Cuts(Vec(1, 1, 1.001f), UNIT));
}

TEST(Box, PlaneDistancesAreTheLowestCorner) {
  OrientedBox o(UNIT, Identity());
  // The distance is signed and taken at the corner furthest behind the plane: the bottom at z = 0
  // is 1 behind a plane at z = 1 facing up. With the plane at z = 3 facing down, the corner
  // nearest to it is at z = 1, which gives 2.
  EXPECT_FLOAT_EQ(Distance(o, Plane(Vec(0, 0, 1), Vec(0, 0, 1))), -1);
  EXPECT_FLOAT_EQ(Distance(UNIT, Plane(Vec(0, 0, 1), Vec(0, 0, 1))), -1);
  EXPECT_FLOAT_EQ(Distance(UNIT, Plane(Vec(0, 0, 3), Vec(0, 0, -1))), 2);
  RandomGenerator g = Seeded(33);
  for (Int i = 0; i < CASES; i++) {
    OrientedBox ob = RandomOrientedBox(g);
    Box b = RandomBox(g);
    Plane p(g.vec(-2, 2), RandomUnit(g));
    Vec c[8];
    ob.corners(c);
    Flt want = DistPointPlaneOf(c[0], p), wantBox = DistPointPlaneOf(b.corner(0), p);
    for (Int k = 1; k < 8; k++) {
      want = Min(want, DistPointPlaneOf(c[k], p));
      wantBox = Min(wantBox, DistPointPlaneOf(b.corner(k), p));
    }
    EXPECT_NEAR(Distance(ob, p), want, 1e-5f) << i;
    EXPECT_NEAR(Distance(b, p), wantBox, 1e-5f) << i;
  }
}

TEST(Box, Overlaps) {
  EXPECT_TRUE(Cuts(UNIT, Box(Vec(1, 1, 1), Vec(2, 2, 2)))); // touching corners
  EXPECT_FALSE(Cuts(UNIT, Box(Vec(1.01f, 0, 0), Vec(2, 1, 1))));
  EXPECT_FLOAT_EQ(Distance(UNIT, Box(Vec(4, 5, 0), Vec(5, 6, 1))), 5);
  EXPECT_FLOAT_EQ(Distance(UNIT, Box(Vec(0.5f, 0.5f, 0.5f), Vec(3, 3, 3))), 0);

  // An oriented box turned 45 degrees about z, a corner pointing at the unit box: it reaches to
  // x = pos.x - sqrt(2) at y = 0.5.
  Matrix m;
  // The corner reaches x = 2.4 - 1.414 = 0.986, just inside the unit box's face at 1. Moved to
  // 2.45 it reaches 1.036 and the two are apart, although their bounds along the axes differ by
  // little.
  m.setRotateZ(PI / 4).pos = Vec(2.4f, 0.5f, 0.5f);
  OrientedBox diamond(Box(Vec(-1, -1, -0.5f), Vec(1, 1, 0.5f)), m);
  EXPECT_TRUE(Cuts(UNIT, diamond));
  EXPECT_TRUE(Cuts(OrientedBox(UNIT, Identity()), diamond));
  diamond.matrix.pos.x = 2.45f;
  EXPECT_FALSE(Cuts(UNIT, diamond));
  EXPECT_FALSE(Cuts(diamond, OrientedBox(UNIT, Identity())));
}

TEST(Box, RayTests) {
  struct Case { Vec start, move; Bool hit; Flt frac; Vec point; };
  // frac counts lengths of move and may exceed 1, because the ray does not end there. In the
  // fourth case the ray passes (0, 2) at frac 1, still above the box, and reaches its top edge (1,
  // 1) at frac 2.
  const Case cases[] = {
      {Vec(-2, 0.5f, 0.5f), Vec(1, 0, 0), true, 2, Vec(0, 0.5f, 0.5f)},       // beyond move's length
      {Vec(-2, 0.5f, 0.5f), Vec(-1, 0, 0), false, 0, Vec()},                   // moving away
      {Vec(0.5f, 0.5f, 0.5f), Vec(0, 5, 0), true, 0, Vec(0.5f, 0.5f, 0.5f)},   // inside
      {Vec(-1, 3, 0.5f), Vec(1, -1, 0), true, 2, Vec(1, 1, 0.5f)},            // misses x = 0, enters the top
      {Vec(3, 3, 3), Vec(-1, -1, -1), true, 2, Vec(1, 1, 1)},                 // through a corner
      {Vec(-1, 2, 0.5f), Vec(1, 0, 0), false, 0, Vec()},                       // beside it
      {Vec(-1, 1, 0.5f), Vec(1, 0, 0), true, 1, Vec(0, 1, 0.5f)},             // along the top face
  };
  for (const Case &c : cases) {
    // Values no case expects, so that outputs left unwritten on a hit would show. After a miss
    // they are not looked at.
    Flt frac = -1;
    Vec hit(9, 9, 9);
    EXPECT_EQ(RayHitsBox(c.start, c.move, UNIT, &frac, &hit), c.hit) << c.start.x << " " << c.start.y;
    if (c.hit) {
      EXPECT_FLOAT_EQ(frac, c.frac);
      ExpectNear(hit, c.point);
    }
  }
  // Both outputs can be left out when just the answer is wanted.
  EXPECT_TRUE(RayHitsBox(Vec(5, 0.5f, 0.5f), Vec(-1, 0, 0), UNIT));
}

// --- segments against boxes ---

TEST(Box, SegmentTests) {
  EXPECT_FALSE(Cuts(Edge(Vec(-2, 0.5f, 0.5f), Vec(-1, 0.5f, 0.5f)), UNIT));
  EXPECT_TRUE(Cuts(Edge(Vec(-2, 0.5f, 0.5f), Vec(0.5f, 0.5f, 0.5f)), UNIT));
  EXPECT_TRUE(Cuts(Edge(Vec(-2, 0.5f, 0.5f), Vec(3, 0.5f, 0.5f)), UNIT));    // through, both ends outside
  EXPECT_TRUE(Cuts(Edge(Vec(-2, 0.5f, 0.5f), Vec(0, 0.5f, 0.5f)), UNIT));    // ends on a face
  EXPECT_FALSE(Cuts(Edge(Vec(-1, 3, 0.5f), Vec(0.5f, 1.5f, 0.5f)), UNIT));   // stops short of the top
  EXPECT_FLOAT_EQ(Distance(Edge(Vec(-3, 2, 0.5f), Vec(4, 2, 0.5f)), UNIT), 1); // parallel above the top
  EXPECT_FLOAT_EQ(Distance(Edge(Vec(-3, 0.5f, 0.5f), Vec(4, 0.5f, 0.5f)), UNIT), 0);
  // The nearest point is the segment's lower end, 3 beyond the box in x and 4 in y: sqrt(9 + 16) =
  // 5.
  EXPECT_FLOAT_EQ(Distance(Edge(Vec(4, 5, 0.5f), Vec(4, 9, 0.5f)), UNIT), 5);
  // The middle of the segment, (1.5, 1.5, -1), is nearest to the corner (1, 1, 0): 0.5 off in x
  // and y and 1 in z, so the square is 0.25 + 0.25 + 1.
  EXPECT_NEAR(Distance(Edge(Vec(3, 0, -1), Vec(0, 3, -1)), UNIT), std::sqrt(1 + 0.5f), 1e-5f); // diagonal by an edge
  OrientedBox o(UNIT, Matrix().setRotateZ(PI_2));
  EXPECT_NEAR(Distance(Edge(Vec(-0.5f, 3, -5), Vec(-0.5f, 3, 5)), o), 2, 1e-5f);
  EXPECT_TRUE(Cuts(Edge(Vec(-0.5f, -3, 0.5f), Vec(-0.5f, 3, 0.5f)), o));
  EXPECT_FALSE(Cuts(Edge(Vec(0.5f, -3, 0.5f), Vec(0.5f, 3, 0.5f)), o));
}

// --- grids ---

TEST(BoxGrid, CellCounts) {
  struct Case { Vec size; Int wanted; VecI cells; };
  // The wanted count is a target: the flat 100 x 100 box gets 7 x 7 = 49 cells for 50. With 64
  // cells over a volume of 2 x 4 x 8 = 64 there is one cell per unit, hence (2, 4, 8). An axis too
  // thin for a division keeps one cell, so a count is at least 1.
  const Case cases[] = {
      {Vec(100, 1, 1), 50, VecI(50, 1, 1)},
      {Vec(1, 1, 100), 50, VecI(1, 1, 50)},
      {Vec(100, 100, 1), 50, VecI(7, 7, 1)},      // flat: sqrt(50 / 10000) = 0.0707 cells per unit
      {Vec(10, 10, 10), 1000, VecI(10, 10, 10)},
      {Vec(100, 50, 1), 200, VecI(20, 10, 1)},    // flat
      {Vec(50, 1, 100), 200, VecI(10, 1, 20)},
      {Vec(1, 1000, 1), 100000, VecI(1, 255, 1)}, // limited to 255
      {Vec(0, 0, 0), 100, VecI(1, 1, 1)},         // no size
      {Vec(2, 4, 8), 64, VecI(2, 4, 8)},
      {Vec(10, 10, 10), 0, VecI(1, 1, 1)},
  };
  for (const Case &c : cases) {
    BoxGrid g;
    // Placed away from the origin, so that the counts are seen to depend on the size alone.
    g.create(Box(Vec(1, 2, 3), Vec(1, 2, 3) + c.size), c.wanted);
    EXPECT_EQ(g.cells, c.cells) << c.size.x << "x" << c.size.y << "x" << c.size.z << " " << c.wanted;
  }
  BoxGrid g;
  // Counts below 1 are raised to 1, which keeps the division for cellSize valid; the 4 cells along
  // z are 0.25 deep.
  g.set(UNIT, VecI(0, -3, 4));
  EXPECT_EQ(g.cells, VecI(1, 1, 4));
  ExpectNear(g.cellSize, Vec(1, 1, 0.25f));
}

TEST(BoxGrid, CellOfClampsToTheBorder) {
  BoxGrid g;
  g.set(Box(Vec(0, 0, 0), Vec(4, 2, 1)), VecI(4, 2, 2));
  EXPECT_EQ(g.cell(Vec(2.5f, 0.5f, 0.75f)), VecI(2, 0, 1));
  EXPECT_EQ(g.cell(Vec(-5, 9, 0.2f)), VecI(0, 1, 0));
  // The far corner divides to (4, 2, 2), one past the last cell on each axis, and is brought back
  // to (3, 1, 1).
  EXPECT_EQ(g.cell(Vec(4, 2, 1)), VecI(3, 1, 1));
}

TEST(CellWalker, VisitedCells) {
  struct Case { Vec2 from, to; std::vector<VecI2> cells; };
  // In the first case y rises by 0.5 per unit of x and reaches 1 at x = 1.5, so the walk goes up
  // within column 1. In the y major case x reaches 1 at y = 2.5, so row 2 has two cells. Negative
  // coordinates round down: -2.5 lies in cell -3.
  const Case cases[] = {
      {Vec2(0.5f, 0.5f), Vec2(2.5f, 1.5f), {VecI2(0, 0), VecI2(1, 0), VecI2(1, 1), VecI2(2, 1)}},
      {Vec2(0.2f, 0.3f), Vec2(0.7f, 0.9f), {VecI2(0, 0)}},                      // within one cell
      {Vec2(0.5f, 0.5f), Vec2(1.5f, 1.5f), {VecI2(0, 0), VecI2(1, 1)}},         // through the exact corner
      {Vec2(0.5f, 0.5f), Vec2(0.5f, -2.5f), {VecI2(0, 0), VecI2(0, -1), VecI2(0, -2), VecI2(0, -3)}},
      {Vec2(0.5f, 0.5f), Vec2(1.25f, 3.5f), {VecI2(0, 0), VecI2(0, 1), VecI2(0, 2), VecI2(1, 2), VecI2(1, 3)}}, // y major
      {Vec2(2.5f, 1.5f), Vec2(0.5f, 0.5f), {VecI2(2, 1), VecI2(1, 1), VecI2(1, 0), VecI2(0, 0)}}, // backwards
  };
  for (const Case &c : cases) {
    CellWalker w;
    std::vector<VecI2> got;
    // The limit of 20 makes a walk that does not end fail the comparison instead of hanging the
    // test.
    for (w.start(c.from, c.to); w.active && got.size() < 20; w.step()) got.push_back(w.current);
    EXPECT_EQ(got, c.cells) << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y;
  }
  CellWalker idle;
  idle.step(); // inactive: nothing happens
  EXPECT_FALSE(idle.active);
}

// --- brute force ---

TEST(BoxBruteForce, PointDistances) {
  RandomGenerator g = Seeded(34);
  for (Int i = 0; i < CASES; i++) {
    Box b = RandomBox(g);
    OrientedBox o = RandomOrientedBox(g);
    Vec p = RandomPoint(g);
    Flt ref = MinOver(b, [&](const auto &q) { return Distance(p, q); });
    ExpectDistance(Distance(p, b), ref, 1e-4f, i);
    Flt refO = MinOver(o, [&](const auto &q) { return Distance(p, q); });
    ExpectDistance(Distance(p, o), refO, 1e-4f, i);
    // Touching has to agree exactly with a distance of zero, without a tolerance between them.
    EXPECT_EQ(Cuts(p, b), Distance(p, b) == 0) << i;
  }
}

// Against boxes the point distances above serve as the inner measure.
TEST(BoxBruteForce, SolidDistances) {
  RandomGenerator g = Seeded(35);
  for (Int i = 0; i < CASES; i++) {
    Box a = RandomBox(g), b = RandomBox(g);
    OrientedBox o = RandomOrientedBox(g);
    Edge e = RandomEdge(g);
    Flt refBox = MinOver(a, [&](const auto &q) { return Distance(q, b); });
    ExpectDistance(Distance(a, b), refBox, 1e-4f, i);
    EXPECT_EQ(Cuts(a, b), refBox == 0) << i;
    Flt refEdge = MinOver(e, [&](const auto &q) { return Distance(q, b); });
    ExpectDistance(Distance(e, b), refEdge, 1e-4f, i);
    Flt refEdgeO = MinOver(e, [&](const auto &q) { return Distance(q, o); });
    ExpectDistance(Distance(e, o), refEdgeO, 1e-4f, i);
    // A reference between 0 and 1e-4 is too close to call, as the search itself is not exact, so
    // neither answer is demanded there.
    if (refEdge > 1e-4f) {
      EXPECT_FALSE(Cuts(e, b)) << i;
    } else if (refEdge == 0) {
      EXPECT_TRUE(Cuts(e, b)) << i;
    }
    if (refEdgeO > 1e-4f) {
      EXPECT_FALSE(Cuts(e, o)) << i;
    } else if (refEdgeO < 1e-6f) {
      EXPECT_TRUE(Cuts(e, o)) << i;
    }
  }
}

// Two boxes meet exactly when an edge of one meets the other, and otherwise their nearest points
// lie on edges too, so the segment distances (checked above against brute force) give the
// reference.
TEST(BoxBruteForce, OrientedOverlaps) {
  // Pairs of corner numbers that differ in one bit, four pairs for each of the three bits. This
  // relies on corner numbering with one bit per axis; if that changes, the pairs are no longer
  // edges.
  static const Int EDGES[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  auto corners = [](const OrientedBox &o, Vec c[8]) { o.corners(c); };
  RandomGenerator g = Seeded(36);
  Int apart = 0, overlapping = 0;
  for (Int i = 0; i < CASES; i++) {
    Box a = RandomBox(g);
    OrientedBox o = RandomOrientedBox(g), p = RandomOrientedBox(g);
    // The plain box as an oriented one with an identity matrix, so that its corners come in the
    // same numbering as those of the others.
    OrientedBox ao(a, Identity());
    Vec ca[8], co[8], cp[8];
    corners(ao, ca);
    corners(o, co);
    corners(p, cp);
    // Close to the largest float, so that the first edge distance replaces it.
    Flt ref = 3.4e38f, refO = 3.4e38f;
    for (const auto &e : EDGES) {
      // Edges are measured both ways, since an edge of either box may be the one that enters the
      // other while the other's edges stay outside.
      ref = Min(ref, Min(Distance(Edge(ca[e[0]], ca[e[1]]), o), Distance(Edge(co[e[0]], co[e[1]]), a)));
      refO = Min(refO, Min(Distance(Edge(cp[e[0]], cp[e[1]]), o), Distance(Edge(co[e[0]], co[e[1]]), p)));
    }
    if (ref > 1e-4f) {
      apart++;
      EXPECT_FALSE(Cuts(a, o)) << i;
    } else if (ref < 1e-6f) {
      overlapping++;
      EXPECT_TRUE(Cuts(a, o)) << i;
    }
    if (refO > 1e-4f) {
      // Asked in both orders, because the answer must not depend on which box comes first.
      EXPECT_FALSE(Cuts(o, p)) << i;
      EXPECT_FALSE(Cuts(p, o)) << i;
    } else if (refO < 1e-6f) {
      EXPECT_TRUE(Cuts(o, p)) << i;
      EXPECT_TRUE(Cuts(p, o)) << i;
    }
  }
  EXPECT_GT(apart, CASES / 10); // both outcomes are well represented
  EXPECT_GT(overlapping, CASES / 10);
}

TEST(BoxBruteForce, RayHitsTheNearestPointOfTheSurface) {
  RandomGenerator g = Seeded(37);
  for (Int i = 0; i < CASES; i++) {
    Box b = RandomBox(g);
    Vec start = RandomPoint(g), move = g.vec(-2, 2);
    // Every second ray is aimed at a point within 1 of the box's centre on each axis, reached at
    // frac 1, so that hits do not depend on chance directions alone.
    if (i % 2) move = b.center() + g.vec(-1, 1) - start; // aimed near the box
    Flt frac = -1;
    Vec hit;
    // The ray as a long segment: hit exactly when that segment comes within the box.
    Edge ray(start, start + move * 100);
    Flt ref = MinOver(ray, [&](const auto &q) { return Distance(q, b); });
    Bool got = RayHitsBox(start, move, b, &frac, &hit);
    if (ref > 1e-4f) {
      EXPECT_FALSE(got) << i;
    } else if (ref == 0) {
      EXPECT_TRUE(got) << i;
    }
    if (!got) continue;
    EXPECT_GE(frac, 0) << i;
    ExpectNear(hit, start + move * frac, 1e-4f);
    EXPECT_LT(Distance(hit, b), 1e-4f) << i;
    // Nothing of the ray before the hit lies in the box.
    Flt before = MinOverParams<1>([&](const Flt *t) { return Distance(start + move * (frac * t[0] * 0.999f), b); });
    // A start inside or right at the box gives a frac near 0, where there is no stretch before the
    // hit to check.
    if (frac > 1e-3f) {
      EXPECT_GT(before, 0) << i;
    }
  }
}
