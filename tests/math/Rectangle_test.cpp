/*
 * Checks float and integer rectangles (growth, clipping, overlap, distances, a segment test) and
 * the grid that divides a rectangle into cells. Hand-worked cases fix the borders and exact
 * values, then random cases compare the distance and overlap functions with a minimum searched
 * over points. The random checks build on one another: the point distance is compared with plain
 * distances between points, then serves as the reference for the rectangle distance and the
 * segment test.
 */
#include "math/Rectangle.h"
#include "GeometryCheck.h"

#include <gtest/gtest.h>

#include <climits>

using namespace KV;
using namespace KV::check;

namespace {

// Takes both minimums, then both maximums, in the order of the Rectangle constructor. A failure is
// reported inside this helper, not at the calling line, so the printed numbers are the clue to the
// case.
void ExpectRect(const Rectangle &r, Flt minX, Flt minY, Flt maxX, Flt maxY) {
  EXPECT_FLOAT_EQ(r.min.x, minX);
  EXPECT_FLOAT_EQ(r.min.y, minY);
  EXPECT_FLOAT_EQ(r.max.x, maxX);
  EXPECT_FLOAT_EQ(r.max.y, maxY);
}

// Growth calls change the object they are called on, so the tests apply them to a fresh copy,
// Rectangle(UNIT).
const Rectangle UNIT(0, 0, 1, 1);

} // namespace

// --- growth and clipping ---

TEST(Rectangle, GrowthAndClipping) {
  ExpectRect(Rectangle(UNIT).extend(1), -1, -1, 2, 2);
  ExpectRect(Rectangle(UNIT).extendXY(1, 2), -1, -2, 2, 3);
  ExpectRect(Rectangle(UNIT).extend(Vec2(2, 1)), -2, -1, 3, 2);
  ExpectRect(Rectangle(UNIT).includeX(-3, 0.5f), -3, 0, 1, 1);
  ExpectRect(Rectangle(UNIT).includeY(0.5f, 4), 0, 0, 1, 4);
  ExpectRect(Rectangle(UNIT).include(Vec2(-1, 5)), -1, 0, 1, 5);
  ExpectRect(Rectangle(UNIT).include(Rectangle(-1, 0.5f, 0.5f, 3)), -1, 0, 1, 3);
  ExpectRect(Rectangle(UNIT).intersect(Rectangle(0.5f, -1, 3, 0.25f)), 0.5f, 0, 1, 0.25f);
  ExpectRect(UNIT + Vec2(2, 3), 2, 3, 3, 4);
  ExpectRect(UNIT - Vec2(2, 3), -2, -3, -1, -2);
  // Scaling multiplies the corners, so it works about the origin and not about the rectangle's
  // centre: (-1, 2) moves to (-2, 4).
  ExpectRect(Rectangle(-1, 2, 3, 4) * 2, -2, 4, 6, 8);
  const Vec2 tri[3] = {Vec2(1, 5), Vec2(-2, 0), Vec2(3, 1)};
  ExpectRect(Rectangle().fromPoints(tri), -2, 0, 3, 5);
}

// On x, the value 2 is both below min 5 and above max 0, yet only min moves. The minimum is
// therefore tested first and a hit there skips the maximum, which means one include() does not
// repair an inverted rectangle.
TEST(Rectangle, IncludeOfAnInvalidRectangleMovesOneBoundPerAxis) {
  Rectangle r(5, 5, 0, 0); // min above max
  r.include(Vec2(2, 7));
  ExpectRect(r, 2, 5, 0, 7); // x below min: only min moves; y above max: only max moves
  RectangleI ri(5, 5, 0, 0);
  ri.include(VecI2(7, 2));
  EXPECT_EQ(ri.min, VecI2(5, 2));
  EXPECT_EQ(ri.max, VecI2(7, 0));
}

TEST(RectangleI, GrowthWrapsAndClips) {
  RectangleI r(0, 0, 4, 4);
  r.extend(1);
  EXPECT_EQ(r.min, VecI2(-1, -1));
  EXPECT_EQ(r.max, VecI2(5, 5));
  // A negative amount shrinks: on y the bounds -1 and 5 become 0 and 4.
  r.extend(2, -1);
  EXPECT_EQ(r.min, VecI2(-3, 0));
  EXPECT_EQ(r.max, VecI2(7, 4));
  r.includeX(-5, 3).includeY(1, 9);
  EXPECT_EQ(r.min, VecI2(-5, 0));
  EXPECT_EQ(r.max, VecI2(7, 9));
  RectangleI c = r & RectangleI(0, 2, 20, 3);
  EXPECT_EQ(c.min, VecI2(0, 2));
  EXPECT_EQ(c.max, VecI2(7, 3));
  RectangleI big(0, 0, INT_MAX, 0);
  big.extend(1); // 32-bit wrapping, not undefined overflow
  EXPECT_EQ(big.max.x, INT_MIN);
}

// --- tests and distances ---

TEST(Rectangle, OverlapIsInclusive) {
  EXPECT_TRUE(Cuts(Vec2(1, 0.5f), UNIT));
  EXPECT_TRUE(Cuts(Vec2(0, 0), UNIT));
  EXPECT_FALSE(Cuts(Vec2(1.0001f, 0.5f), UNIT));
  EXPECT_TRUE(Cuts(UNIT, Rectangle(1, 0, 2, 1))); // a shared edge
  EXPECT_TRUE(Cuts(UNIT, Rectangle(1, 1, 2, 2))); // a shared corner
  EXPECT_FALSE(Cuts(UNIT, Rectangle(1.01f, 0, 2, 1)));
  // Clipping disjoint rectangles takes the larger min, 2, and the smaller max, 1. The inverted
  // result is how an empty intersection shows itself, and no point can satisfy both bounds.
  Rectangle empty = UNIT & Rectangle(2, 2, 3, 3);
  EXPECT_GT(empty.min.x, empty.max.x);
  EXPECT_FALSE(Cuts(Vec2(1.5f, 1.5f), empty));
  EXPECT_TRUE(Cuts(VecI2(4, 0), RectangleI(0, 0, 4, 4)));
  EXPECT_FALSE(Cuts(VecI2(5, 0), RectangleI(0, 0, 4, 4)));
  EXPECT_TRUE(Cuts(RectangleI(0, 0, 4, 4), RectangleI(4, 4, 5, 5)));
  EXPECT_FALSE(Cuts(RectangleI(0, 0, 4, 4), RectangleI(5, 0, 6, 4)));
}

TEST(Rectangle, Distances) {
  const Rectangle r(0, -1, 1, 1);
  EXPECT_FLOAT_EQ(DistPointRect(Vec2(3, 0), r), 2);
  EXPECT_FLOAT_EQ(DistPointRect(Vec2(0.5f, -4), r), 3);
  EXPECT_FLOAT_EQ(DistPointRect(Vec2(2, 2), r), std::sqrt(2.0f));
  EXPECT_FLOAT_EQ(DistPointRect(Vec2(0.5f, 0), r), 0);
  EXPECT_FLOAT_EQ(DistRectRect(UNIT, Rectangle(3, 0, 4, 1)), 2);
  // The gaps are 4 - 1 = 3 on x and 5 - 1 = 4 on y, so the distance is the diagonal 5.
  EXPECT_FLOAT_EQ(DistRectRect(UNIT, Rectangle(4, 5, 6, 6)), 5);
  EXPECT_FLOAT_EQ(DistRectRect(UNIT, Rectangle(0.5f, 0.5f, 4, 4)), 0);
  EXPECT_FLOAT_EQ(DistRectRect(UNIT, Rectangle(1, -3, 2, -1)), 1);
}

// Two of the misses have a bounding box that touches UNIT: (-1, 1) to (1, 3) is already at y = 2
// when x = 0, and (-1, 0) to (0, -1) keeps x + y = -1. Comparing boxes alone would wrongly accept
// both.
TEST(Rectangle, SegmentTest) {
  struct Case { Vec2 p0, p1; Bool cuts; };
  const Case cases[] = {
      {Vec2(-1, 0.5f), Vec2(2, 0.5f), true},    // through, both ends outside
      {Vec2(0.5f, -1), Vec2(0.5f, 3), true},    // through the y borders
      {Vec2(-1, 2), Vec2(2, 2), false},         // beside it
      {Vec2(0.5f, 0.5f), Vec2(9, 9), true},     // one end inside
      {Vec2(-1, 0), Vec2(1, 2), true},          // touches the corner (0, 1)
      {Vec2(-1, 1), Vec2(1, 3), false},         // crosses x = 0 above the rectangle
      {Vec2(-1, 0), Vec2(0, -1), false},        // passes the corner outside
      {Vec2(-1, -1), Vec2(1, 1), true},         // ends on the corner (1, 1)
      {Vec2(2, -1), Vec2(-1, 2), true},         // cuts the corner region diagonally
  };
  for (const Case &c : cases)
    EXPECT_EQ(CutsSegmentRect(c.p0, c.p1, UNIT), c.cuts) << c.p0.x << "," << c.p0.y << " " << c.p1.x << "," << c.p1.y;
}

// --- grid ---

TEST(RectGrid, CellCounts) {
  // The count is a target, not a promise. For 20 by 5 and 100 cells, square cells need sqrt(100 *
  // 20 / 5) = 20 columns and 5 rows. Counts of 0 and -5 still give one cell on each axis.
  struct Case { Rectangle rect; Int count; VecI2 cells; };
  const Case cases[] = {
      {Rectangle(0, 0, 100, 1), 1000, VecI2(255, 1)}, // a strip, limited to 255
      {Rectangle(0, 0, 1, 100), 50, VecI2(1, 50)},
      {Rectangle(0, 0, 10, 10), 100, VecI2(10, 10)},
      {Rectangle(0, 0, 10, 10), 0, VecI2(1, 1)},
      {Rectangle(0, 0, 20, 5), 100, VecI2(20, 5)},
      {Rectangle(0, 0, 0, 0), 7, VecI2(1, 7)},       // no area: a strip along y
      {Rectangle(0, 0, 10, 10), -5, VecI2(1, 1)},
  };
  for (const Case &c : cases) {
    RectGrid g;
    g.setCount(c.rect, c.count);
    EXPECT_EQ(g.cells, c.cells) << c.rect.max.x << "x" << c.rect.max.y << " " << c.count;
  }
  RectGrid g;
  // The zero column count is raised to 1 before the division, so the cell width is 4 / 1 and the
  // height 2 / 4.
  g.set(Rectangle(1, 2, 5, 4), VecI2(0, 4));
  EXPECT_EQ(g.cells, VecI2(1, 4));
  EXPECT_FLOAT_EQ(g.cellSize.x, 4);
  EXPECT_FLOAT_EQ(g.cellSize.y, 0.5f);
}

TEST(RectGrid, CellOfClampsToTheGrid) {
  RectGrid g;
  g.set(Rectangle(-2, 0, 2, 4), VecI2(4, 8));
  EXPECT_EQ(GridCellOf(g, Vec2(-1.5f, 0.1f)), VecI2(0, 0));
  // Cells are 1 wide and 0.5 high, so the offset (2.5, 2.25) from the grid's minimum gives 2.5 and
  // 4.5, cut to column 2 and row 4.
  EXPECT_EQ(GridCellOf(g, Vec2(0.5f, 2.25f)), VecI2(2, 4));
  EXPECT_EQ(GridCellOf(g, Vec2(-9, 1)), VecI2(0, 2));      // left of the grid
  EXPECT_EQ(GridCellOf(g, Vec2(-2.5f, 1)), VecI2(0, 2));   // truncation toward zero, then the clamp
  EXPECT_EQ(GridCellOf(g, Vec2(50, 50)), VecI2(3, 7));     // beyond the far corner
  RectGrid flat;
  flat.set(Rectangle(0, 0, 0, 4), VecI2(3, 2)); // zero-width cells never divide into a crash
  VecI2 c = GridCellOf(flat, Vec2(1, 1));
  // With no width there is no meaningful column, so the check asks only for an index inside the
  // grid.
  EXPECT_TRUE(c.x >= 0 && c.x < 3);
}

// --- brute force ---

TEST(RectangleBruteForce, PointAndRectangleDistances) {
  RandomGenerator g = Seeded(21);
  for (Int i = 0; i < CASES; i++) {
    Rectangle a = RandomRectangle(g), b = RandomRectangle(g);
    Vec2 p = RandomPoint2(g);
    Flt ref = MinOver(a, [&](const auto &q) { return Distance(p, q); });
    ExpectDistance(DistPointRect(p, a), ref, 1e-4f, i);
    // Over the points of a, each against the whole of b (the point distance is checked above).
    Flt refRect = MinOver(a, [&](const auto &q) { return DistPointRect(q, b); });
    ExpectDistance(DistRectRect(a, b), refRect, 1e-4f, i);
    // Edges are inclusive, so touching rectangles overlap at distance 0, and any positive
    // distance, however small, must mean no overlap.
    EXPECT_EQ(Cuts(a, b), refRect == 0) << i;
  }
}

TEST(RectangleBruteForce, SegmentTestAgreesWithTheDistance) {
  RandomGenerator g = Seeded(22);
  for (Int i = 0; i < CASES; i++) {
    Rectangle r = RandomRectangle(g);
    Vec2 p0 = RandomPoint2(g), p1 = RandomPoint2(g);
    Flt ref = MinOverParams<1>([&](const Flt *t) { return DistPointRect(p0 + (p1 - p0) * t[0], r); });
    // A searched minimum can stop just short of a real contact, so values above 0 and up to 1e-4
    // prove neither answer and are not judged.
    if (ref > 1e-4f) {
      EXPECT_FALSE(CutsSegmentRect(p0, p1, r)) << i;
    } else if (ref == 0) {
      EXPECT_TRUE(CutsSegmentRect(p0, p1, r)) << i;
    }
  }
}
