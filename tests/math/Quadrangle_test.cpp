// Quadrangle containment and ray tests, the 2D quad, and the byte set.
#include "math/Quadrangle.h"
#include "math/ByteSet.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KV;

namespace {

// The unit square in the xz plane, normal +y.
Quadrangle Square() {
  Quadrangle q;
  q.set(Vec(0, 0, 0), Vec(0, 0, 1), Vec(1, 0, 1), Vec(1, 0, 0));
  return q;
}

} // namespace

TEST(Quadrangle, InsideTests) {
  Quadrangle q = Square();
  EXPECT_NEAR(q.normal.y, 1, 1e-6f);
  struct Case { Vec p; Bool inside; };
  const Case cases[] = {
      {Vec(0.5f, 0, 0.5f), true},   {Vec(0.5f, 7, 0.5f), true}, // the height is ignored
      {Vec(0, 0, 0), true},         {Vec(1, 0, 0.5f), true},    // corner and edge
      {Vec(1.1f, 0, 0.5f), false},  {Vec(0.5f, 0, -0.1f), false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(InsideQuad(c.p, q, true), c.inside) << c.p.x << " " << c.p.z;
    EXPECT_EQ(InsideQuad(c.p, q, false), c.inside) << c.p.x << " " << c.p.z;
  }
  // The edge test allows EPS; the corner bevels cut the corners' tips off by up to EPS.
  EXPECT_TRUE(InsideQuad(Vec(1 + 2e-5f, 0, 0.5f), q, false));
  EXPECT_FALSE(InsideQuad(Vec(1 + 2e-5f, 0, 0.5f), q, true));
  EXPECT_FALSE(InsideQuad(Vec(1 + 1e-4f, 0, 0.5f), q, false));
  EXPECT_FALSE(InsideQuad(Vec(1 + 3e-5f, 0, 1 + 3e-5f), q, false));
}

TEST(Quadrangle, RayHits) {
  Quadrangle q = Square();
  for (Bool throughPlane : {false, true}) {
    Flt frac = -1;
    Vec hit(9, 9, 9);
    EXPECT_TRUE(RayHitsQuad(Vec(0.25f, 2, 0.75f), Vec(0, -4, 0), q, &frac, &hit, throughPlane)) << throughPlane;
    EXPECT_NEAR(frac, 0.5f, 1e-6f);
    EXPECT_NEAR(hit.x, 0.25f, 1e-6f);
    EXPECT_NEAR(hit.z, 0.75f, 1e-6f);
    EXPECT_NEAR(hit.y, 0, 1e-6f);
    // The second triangle (p1, p2, p3) is found too.
    EXPECT_TRUE(RayHitsQuad(Vec(0.9f, 1, 0.9f), Vec(0, -2, 0), q, nullptr, nullptr, throughPlane));
    EXPECT_FALSE(RayHitsQuad(Vec(1.5f, 2, 0.5f), Vec(0, -4, 0), q, nullptr, nullptr, throughPlane)) << "beside";
    EXPECT_FALSE(RayHitsQuad(Vec(0.5f, 2, 0.5f), Vec(0, -1, 0), q, nullptr, nullptr, throughPlane)) << "short";
    EXPECT_FALSE(RayHitsQuad(Vec(0.5f, -2, 0.5f), Vec(0, 4, 0), q, nullptr, nullptr, throughPlane)) << "from behind";
  }
}

TEST(Quadrangle, Quad2D) {
  const Vec2 q[4] = {Vec2(0, 0), Vec2(0, 1), Vec2(1, 1), Vec2(1, 0)}; // clockwise, y up
  EXPECT_TRUE(InsideQuad2D(Vec2(0.5f, 0.5f), q));
  EXPECT_TRUE(InsideQuad2D(Vec2(1, 1), q));
  EXPECT_FALSE(InsideQuad2D(Vec2(1.01f, 0.5f), q));
  const Vec2 ccw[4] = {q[3], q[2], q[1], q[0]};
  EXPECT_FALSE(InsideQuad2D(Vec2(0.5f, 0.5f), ccw)) << "the other winding has no inside";

  struct Case { Vec2 p; Flt dist; Int where; };
  const Case cases[] = {
      {Vec2(-1, 0.5f), 1, 5},              // inside edge 0
      {Vec2(-1, -1), std::sqrt(2.0f), 1},  // edge 0 is found first; edge 3's equal distance does not replace it
      {Vec2(0.5f, 0.5f), 0, 9},
      {Vec2(0.5f, 3), 2, 6},               // edge 1
      {Vec2(2, 2), std::sqrt(2.0f), 3},    // corner q2
      {Vec2(3, 0.5f), 2, 7},               // edge 2
      {Vec2(0.5f, -0.5f), 0.5f, 8},        // edge 3
      {Vec2(2, -2), std::sqrt(5.0f), 4},   // corner q3
  };
  for (const Case &c : cases) {
    Int where = -1;
    EXPECT_NEAR(Distance(c.p, q, &where), c.dist, 1e-6f) << c.p.x << " " << c.p.y;
    EXPECT_EQ(where, c.where) << c.p.x << " " << c.p.y;
  }
  EXPECT_NEAR(Distance(Vec2(5, 0.5f), q), 4, 1e-6f);
}

TEST(ByteSet, CountsDistinctBytesOfBothLowBytes) {
  ByteSet s;
  const Int values[] = {0x0102, 0x0201};
  s.addPairs(values, 2);
  EXPECT_EQ(s.count, 2);
  EXPECT_EQ(s.flags[1], 1);
  EXPECT_EQ(s.flags[2], 1);
  const Int more[] = {0x7F0000FF, 0x0000, -1};
  s.addPairs(more, 3); // bytes above bit 15 are not counted
  EXPECT_EQ(s.count, 4); // adds 0xFF and 0x00; -1 brings nothing new
  EXPECT_EQ(s.flags[0x7F], 0);
}
