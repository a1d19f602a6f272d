// The view: clamping to the target, the field of view by mode, the viewport applied with super-
// sampling, the "Viewport" structure of a partial view and the projection.
#include "graphics/View.h"

#include "graphics/Display.h"
#include "graphics/Renderer.h"
#include "math/Matrix.h"

#include "DisplayFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KV;

namespace {

// Checks the numbers a View derives from a requested rectangle, depth range and field of view, and
// what it then hands to shaders, projection and device. Tests call set first, then read the fields
// or go on through shaderViewport, projection or apply. Display gives the target size and aspect
// and Renderer the target of the structure; both are globals, so the fixture rebuilds them around
// each test.
class ViewTest : public testing::Test {
 protected:
  void SetUp() override {
    Display = DisplayClass();
    Renderer.reset();
    Display.width = 1024;
    Display.height = 768;
    Display.extent = Vec2(4.0f / 3, 1);
  }
  void TearDown() override {
    Display = DisplayClass();
    Renderer.reset();
    DisplayView = ActiveView = View();
  }
};

// A minimum is held to at most size - 1 and a maximum does not stay below its minimum. So {2000,
// 800, 10, 10} ends as the single point (1023, 767), and the 4 in the first case rises to 5.
TEST_F(ViewTest, RectangleIsClampedToTheTarget) {
  struct Case {
    RectangleI in, out;
    Bool partial;
  };
  const Case cases[] = {
      {{-10, 5, 5000, 4}, {0, 5, 1024, 5}, true},
      {{0, 0, 1024, 768}, {0, 0, 1024, 768}, false},
      {{2000, 800, 10, 10}, {1023, 767, 1023, 767}, true},
      {{100, 50, 300, 200}, {100, 50, 300, 200}, true},
  };
  for (const Case &c : cases) {
    View v;
    v.set(c.in, 0.1f, 100, Vec2(1, 1), 0);
    EXPECT_EQ(v.rect.min.x, c.out.min.x);
    EXPECT_EQ(v.rect.min.y, c.out.min.y);
    EXPECT_EQ(v.rect.max.x, c.out.max.x);
    EXPECT_EQ(v.rect.max.y, c.out.max.y);
    EXPECT_EQ(v.partial, c.partial) << c.in.min.x;
  }
}

// Modes 0 and 1 derive one angle from the other by the aspect, 3 and 4 do the same with sizes, and
// 2 and 5 take both as given. In mode 3 a y of 9 gives x = 9 × 16 / 9 = 16.
TEST_F(ViewTest, FieldOfViewFollowsTheMode) {
  Display.width = 1600;
  Display.height = 900;
  Display.extent = Vec2(16.0f / 9, 1);
  // Half of this angle has tangent 1, so the derived angle is twice the arc tangent of the bare
  // aspect.
  const Flt right = 1.5707964f;
  struct Case {
    Int mode;
    Vec2 given, expected;
  };
  const Case cases[] = {
      {0, {0, right}, {2 * std::atan(16.0f / 9), right}},
      {1, {right, 0}, {right, 2 * std::atan(9.0f / 16)}},
      {2, {1.0f, 0.5f}, {1.0f, 0.5f}},
      {3, {0, 9}, {16, 9}},
      {4, {16, 0}, {16, 9}},
      {5, {3, 2}, {3, 2}},
  };
  for (const Case &c : cases) {
    View v;
    v.set(RectangleI(0, 0, 1600, 900), 0.1f, 100, c.given, c.mode);
    EXPECT_NEAR(v.fov.x, c.expected.x, 1e-5f) << c.mode;
    EXPECT_NEAR(v.fov.y, c.expected.y, 1e-5f) << c.mode;
    if (c.mode < 3) {
      EXPECT_NEAR(v.tanHalf.x, std::tan(c.expected.x / 2), 1e-5f);
      EXPECT_NEAR(v.sinHalf.y, std::sin(c.expected.y / 2), 1e-5f);
      EXPECT_NEAR(v.cosHalf.x, std::cos(c.expected.x / 2), 1e-5f);
    } else {
      // From mode 3 on tanHalf holds the size itself; no tangent is taken.
      EXPECT_EQ(v.tanHalf.x, c.expected.x);
      EXPECT_EQ(v.tanHalf.y, c.expected.y);
    }
  }
  View v;
  v.set(RectangleI(0, 0, 1600, 900), 0.1f, 100, Vec2(0, right), 0);
  EXPECT_FLOAT_EQ(v.screenRect.min.x, -16.0f / 9);
  EXPECT_FLOAT_EQ(v.screenRect.max.y, 1);
  EXPECT_NEAR(v.centre.x, 0, 1e-6f);
}

TEST_F(ViewTest, PartialViewportStructure) {
  Renderer.targetWidth = Renderer.targetHeight = 64;
  Renderer.viewW = Renderer.viewH = 64;
  View v;
  v.set(RectangleI(16, 8, 48, 40), 0.1f, 50, Vec2(2, 1), 5); // sizes 2 × 1: tanHalf (2, 1)
  // Replaced after set, so the expected values follow (1, 0.5): elements 12 to 15 are the scales 2
  // × 1 and -2 × 0.5 with the offsets -1 and 0.5. Elements 2 and 3 are texel centres, 16.5 / 64
  // and 8.5 / 64.
  v.tanHalf = Vec2(1, 0.5f);
  Flt out[24];
  v.shaderViewport(out);
  const Flt expected[24] = {0.1f,      50,         0.2578125f, 0.1328125f, 0.7421875f, 0.6171875f, 0.5f, 0.375f,
                            0.5f,      0.5f,       0.5f,       1,          2,          -1,         -1,   0.5f,
                            4,         -2,         -2,         0.75f,      0.25f,      -0.25f,     0.5078125f, 0.3828125f};
  for (Int i = 0; i < 24; i++) EXPECT_NEAR(out[i], expected[i], 1e-6f) << i;
  // The view position rebuilt from the texture coordinate meets the view's corners.
  EXPECT_NEAR(0.25f * out[16] + out[18], -1, 1e-6f);
  EXPECT_NEAR(0.125f * out[17] + out[19], 0.5f, 1e-6f);
}

TEST_F(ViewTest, ProjectionByMode) {
  View v;
  v.set(RectangleI(0, 0, 1024, 768), 0.5f, 100, Vec2(0, 1.5707964f), 0);
  Matrix4x4 p = v.projection();
  EXPECT_NEAR(p.x.x, 1 / v.tanHalf.x, 1e-5f);
  EXPECT_NEAR(p.y.y, 1, 1e-5f);
  EXPECT_FLOAT_EQ(p.z.z, 100 / 99.5f);
  EXPECT_FLOAT_EQ(p.pos.z, -0.5f * 100 / 99.5f);
  EXPECT_EQ(p.z.w, 1);
  EXPECT_EQ(p.pos.w, 0);
  EXPECT_EQ(p.x.y + p.x.z + p.x.w + p.pos.x + p.pos.y, 0);
  // A point at the near distance lands at depth 0, one at the far distance at depth 1.
  EXPECT_NEAR((0.5f * p.z.z + p.pos.z) / 0.5f, 0, 1e-6f);
  EXPECT_NEAR((100 * p.z.z + p.pos.z) / 100, 1, 1e-6f);

  // In this mode projection works with a far distance of 1600 in place of the view's 100.
  Display.settings.shadowMode = 2;
  Matrix4x4 far = v.projection();
  EXPECT_FLOAT_EQ(far.z.z, 1600 / 1599.5f);
  Renderer.targetWidth = Renderer.targetHeight = 64;
  Flt out[24];
  v.shaderViewport(out);
  EXPECT_EQ(out[1], 100); // the structure keeps the view's own range
  Display.settings.shadowMode = 1;

  // Sizes instead of angles: depth is linear and w stays 1, so z = 25 lands at 25 / 50 = 0.5.
  View o;
  o.set(RectangleI(0, 0, 1024, 768), 0, 50, Vec2(8, 6), 5);
  Matrix4x4 q = o.projection();
  EXPECT_FLOAT_EQ(q.x.x, 1 / 8.0f);
  EXPECT_FLOAT_EQ(q.y.y, 1 / 6.0f);
  EXPECT_FLOAT_EQ(q.z.z, 1 / 50.0f);
  EXPECT_EQ(q.z.w, 0);
  EXPECT_EQ(q.pos.w, 1);
  EXPECT_EQ(q.pos.z, 0);
}

class ViewDevice : public RecordedDisplay {};

TEST_F(ViewDevice, ApplyScalesTheViewportBySuperSampling) {
  Renderer.viewW = 800;
  Renderer.viewH = 600;
  // A mode number, not a factor: 5 doubles each side here, so the corner (10, 20) becomes (20, 40)
  // and the size 100 × 200 becomes 200 × 400.
  Renderer.targetSuperSample = 5;
  View v;
  v.set(RectangleI(10, 20, 110, 220), 0.1f, 100, Vec2(1, 1), 0);
  device.clearCalls();
  v.apply();
  auto calls = device.callsOf(GPU::RecordingDevice::CALL_VIEWPORT);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].a, 20);
  EXPECT_EQ(calls[0].b, 40);
  EXPECT_EQ(calls[0].c, 200);
  EXPECT_EQ(calls[0].d, 400);
  EXPECT_TRUE(Renderer.partialView);
  EXPECT_EQ(ActiveView.rect.max.x, 110);
  // ViewTest's TearDown does not run for this fixture, so the globals are put back here.
  Renderer.reset();
  DisplayView = ActiveView = View();
}

} // namespace
