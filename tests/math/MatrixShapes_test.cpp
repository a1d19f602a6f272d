/*
 * Checks how matrices are built from boxes and mirrored in planes, and how vectors are clamped to
 * rectangles, on values small enough to work out by hand.
 */
#include "math/Box.h"
#include "math/Matrix.h"
#include "math/Plane.h"
#include "math/Rectangle.h"

#include <gtest/gtest.h>

using namespace KV;

static void ExpectVec(const Vec &a, const Vec &b) {
  EXPECT_FLOAT_EQ(a.x, b.x);
  EXPECT_FLOAT_EQ(a.y, b.y);
  EXPECT_FLOAT_EQ(a.z, b.z);
}

TEST(MatrixShapes, SetBoxScalesByTheLargestExtent) {
  Box box;
  box.min = Vec(0, 0, 0);
  box.max = Vec(2, 1, 1);
  Matrix m;
  // The centre (1, 0.5, 0.5) moves to the origin and the largest extent, 2, shrinks to 1: scale
  // 0.5, position -centre * 0.5.
  m.setBox(box);
  ExpectVec(m.x, Vec(0.5f, 0, 0));
  ExpectVec(m.y, Vec(0, 0.5f, 0));
  ExpectVec(m.z, Vec(0, 0, 0.5f));
  ExpectVec(m.pos, Vec(-0.5f, -0.25f, -0.25f));

  m.setBoxY(box); // scale 1 by the y extent
  ExpectVec(m.x, Vec(1, 0, 0));
  ExpectVec(m.pos, Vec(-1, -0.5f, -0.5f));

  Box point;
  point.min = point.max = Vec(3, 4, 5);
  // A box without extent keeps scale 1, as there is no size to divide by.
  m.setBox(point);
  ExpectVec(m.x, Vec(1, 0, 0));
  ExpectVec(m.pos, Vec(-3, -4, -5));
}

TEST(MatrixShapes, MirrorReflectsAxesAndPosition) {
  Plane floor;
  floor.pos = Vec(0, 1, 0);
  floor.normal = Vec(0, 1, 0);
  Matrix m(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(2, 3, 4));
  m.mirror(floor);
  ExpectVec(m.y, Vec(0, -1, 0));
  ExpectVec(m.x, Vec(1, 0, 0));
  // The height 3 is 2 above the plane at 1, so it lands at 3 - 2 * 2 = -1.
  ExpectVec(m.pos, Vec(2, -1, 4));
}

TEST(MatrixShapes, ClampToRectangles) {
  Rectangle r;
  r.min = Vec2(-1, -1);
  r.max = Vec2(1, 2);
  Vec2 v(5, -3);
  v.clamp(r);
  EXPECT_EQ(v.x, 1);
  EXPECT_EQ(v.y, -1);
  RectangleI ri;
  ri.min = VecI2(0, 0);
  ri.max = VecI2(10, 10);
  VecI2 c(-4, 7);
  c.clamp(ri);
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.y, 7);
}
