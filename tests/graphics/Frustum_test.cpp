// The frustum: points, balls and boxes against perspective and box-shaped volumes at their
// boundaries, rotated boxes, containment, the mirror plane, pyramids, and volumes against volumes.
#include "graphics/Frustum.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Renderer.h"
#include "graphics/View.h"
#include "math/Ball.h"
#include "math/Box.h"
#include "math/Solids.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KV;

namespace {

class FrustumTest : public testing::Test {
 protected:
  void SetUp() override {
    Display = DisplayClass();
    Renderer.reset();
    Display.width = Display.height = 100;
    Display.extent = Vec2(1, 1);
  }
  void TearDown() override {
    Renderer.reset();
    Display = DisplayClass();
    ActiveView = DisplayView = View();
    SetCamera(Camera().matrix, true);
  }
  // 90° both ways (tangents 1), near 0.5, far 10, eye at the origin looking along +z; or an
  // orthographic view of half extents 4.
  static Frustum make(Bool perspective, const Matrix &camera = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0))) {
    ActiveView.set(RectangleI(0, 0, 100, 100), 0.5f, 10, perspective ? Vec2(1.5707964f, 1.5707964f) : Vec2(4, 4),
                   perspective ? 2 : 5);
    SetCamera(camera, false);
    Frustum f;
    f.build(10);
    return f;
  }
};

TEST_F(FrustumTest, PointsAtTheBoundaries) {
  Frustum p = make(true), o = make(false);
  struct Case {
    Vec point;
    Bool persp, ortho;
  };
  const Case cases[] = {
      {{0, 0, 0}, true, true},          // the eye; the box's near side, 5 before its centre
      {{0, 0, -1e-3f}, false, false},   // just behind the eye
      {{3, 0, 3}, true, true},          // on the side plane
      {{3.01f, 0, 3}, false, true},
      {{0, 0, 10}, true, true},         // on the far plane
      {{0, 0, 10.01f}, false, false},
      {{-2, 2, 5}, true, true},
      {{4.01f, 0, 5}, true, false},     // past the half width 4
  };
  for (const Case &c : cases) {
    EXPECT_EQ(p.testPoint(c.point), c.persp) << c.point.x << " " << c.point.z;
    EXPECT_EQ(o.testPoint(c.point), c.ortho) << c.point.x << " " << c.point.z;
  }
  EXPECT_EQ(p.pointCount, 5);
  EXPECT_EQ(p.edgeCount, 8);
  EXPECT_EQ(o.pointCount, 8);
  EXPECT_EQ(o.edgeCount, 12);
  EXPECT_NEAR(p.points[2].x, 10, 1e-4f); // (+x, +y) at the far distance
  EXPECT_NEAR(p.points[2].y, 10, 1e-4f);
  EXPECT_NEAR(o.points[0].x, -4, 1e-5f); // (-x, +y) on the near side
  EXPECT_NEAR(o.points[0].z, 0, 1e-5f);
  EXPECT_NEAR(o.points[6].z, 10, 1e-5f);
}

TEST_F(FrustumTest, BallAtItsSideLimitIsVisible) {
  Frustum p = make(true);
  Flt z = 4, r = 0.5f;
  Flt edge = r / p.fovCos.x + p.fovTan.x * z;
  EXPECT_TRUE(p.testBall(Ball(r, Vec(edge, 0, z))));
  EXPECT_FALSE(p.testBall(Ball(r, Vec(edge + 1e-3f, 0, z))));
  EXPECT_TRUE(p.testBall(Ball(r, Vec(0, 0, -r))));
  EXPECT_FALSE(p.testBall(Ball(r, Vec(0, 0, -r - 1e-3f))));
  EXPECT_TRUE(p.testBall(Ball(r, Vec(0, 0, 10 + r))));
}

TEST_F(FrustumTest, BoxesAndContainment) {
  Frustum p = make(true);
  struct Case {
    Box box;
    Bool visible, fully;
  };
  const Case cases[] = {
      {{{-1, -1, 2}, {1, 1, 4}}, true, true},
      {{{-1, -1, -1}, {1, 1, 1}}, true, false}, // reaches behind the eye
      {{{-1, -1, 9}, {1, 1, 11}}, true, false}, // through the far plane
      {{{20, -1, 4}, {22, 1, 6}}, false, false},
      {{{-1, -1, -5}, {1, 1, -3}}, false, false},
      {{{4, -1, 4}, {6, 1, 6}}, true, false},   // across the right plane
  };
  for (const Case &c : cases) {
    EXPECT_EQ(p.testBox(c.box), c.visible) << c.box.min.x << " " << c.box.min.z;
    Bool fully = false;
    EXPECT_EQ(p.testBoxFully(c.box, fully), c.visible) << c.box.min.x << " " << c.box.min.z;
    if (c.visible) {
      EXPECT_EQ(fully, c.fully) << c.box.min.x << " " << c.box.min.z;
    }
  }
}

TEST_F(FrustumTest, RotatedBoxes) {
  Frustum p = make(true);
  Box unit(Vec(-1, -0.1f, -0.1f), Vec(1, 0.1f, 0.1f)); // a long thin bar along x
  Matrix m;
  m.setRotateY(1.5707964f);                         // now along z
  m.pos = Vec(6.3f, 0, 6);
  EXPECT_TRUE(p.testBoxMatrix(unit, m));            // its near end reaches into the volume
  m.pos = Vec(8, 0, 6);
  EXPECT_FALSE(p.testBoxMatrix(unit, m));
  Matrix scaled = Matrix(Vec(3, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(8.5f, 0, 6)); // the scale counts
  EXPECT_TRUE(p.testBoxMatrix(unit, scaled));
  EXPECT_TRUE(p.testOrientedBox(OrientedBox(unit, scaled)));
}

TEST_F(FrustumTest, MirrorPlaneHidesTheFarSideInPerspectiveOnly) {
  Renderer.mirror = true;
  Renderer.reflectionPlane.pos = Vec(0, 0, 0);
  Renderer.reflectionPlane.normal = Vec(0, 1, 0); // visible above
  Frustum p = make(true), o = make(false);
  EXPECT_TRUE(p.testPoint(Vec(0, 1, 5)));
  EXPECT_FALSE(p.testPoint(Vec(0, -1, 5)));
  EXPECT_TRUE(o.testPoint(Vec(0, -1, 5)));
  EXPECT_FALSE(p.testBall(Ball(0.5f, Vec(0, -1, 5))));
  EXPECT_FALSE(p.testBox(Box(Vec(-0.5f, -2, 4), Vec(0.5f, -1, 5))));
  EXPECT_TRUE(p.testBox(Box(Vec(-0.5f, -2, 4), Vec(0.5f, 0.5f, 5))));
}

TEST_F(FrustumTest, BoxVolumeHoldsItsCorners) {
  Box b(Vec(-1, 2, 3), Vec(4, 5, 9));
  Frustum f;
  f.setFromBox(b);
  for (Int i = 0; i < 8; i++) EXPECT_TRUE(f.testPoint(b.corner(i))) << i;
  for (Int i = 0; i < 8; i++) EXPECT_TRUE(f.testPoint(f.points[i])) << i;
  const Vec outside[] = {{4.01f, 3, 5}, {-1.01f, 3, 5}, {0, 5.01f, 5}, {0, 1.99f, 5}, {0, 3, 9.01f}, {0, 3, 2.99f}};
  for (const Vec &p : outside) EXPECT_FALSE(f.testPoint(p)) << p.x << " " << p.y << " " << p.z;
}

TEST_F(FrustumTest, PyramidVolume) {
  Pyramid py(OrientationPos(Vec(0, 0, 1), Vec(0, 1, 0), Vec(0, 0, 0)), 0.5f, 10);
  Frustum f;
  f.setFromPyramid(py);
  EXPECT_TRUE(f.testPoint(Vec(0, 0, 5)));
  EXPECT_TRUE(f.testPoint(Vec(2.5f, 0, 5)));
  EXPECT_FALSE(f.testPoint(Vec(2.6f, 0, 5)));
  EXPECT_FALSE(f.testPoint(Vec(0, 0, 10.1f)));
  // Each side plane passes through the apex and the far corners.
  for (Int s = 0; s < 4; s++) EXPECT_NEAR(DistPointPlaneOf(f.points[0], f.planes[s]), 0, 1e-5f);
  EXPECT_NEAR(DistPointPlaneOf(f.points[2], f.planes[FRUSTUM_RIGHT]), 0, 1e-4f);
  EXPECT_NEAR(DistPointPlaneOf(f.points[2], f.planes[FRUSTUM_TOP]), 0, 1e-4f);
}

TEST_F(FrustumTest, VolumesAgainstVolumes) {
  Frustum view = make(true);
  Frustum far, crossing, inside;
  far.setFromBox(Box(Vec(100, 100, 100), Vec(101, 101, 101)));
  crossing.setFromBox(Box(Vec(-1, -1, 9), Vec(1, 1, 12)));
  inside.setFromBox(Box(Vec(-0.5f, -0.5f, 4), Vec(0.5f, 0.5f, 5)));
  EXPECT_FALSE(view.intersects(far));
  EXPECT_TRUE(view.intersects(crossing));
  EXPECT_TRUE(crossing.intersects(view));
  // Wholly inside, no edge crosses a plane: still an overlap (a shadow volume inside the view).
  EXPECT_TRUE(view.intersects(inside));
  EXPECT_TRUE(inside.intersects(view));
}

TEST_F(FrustumTest, CameraFrustumStaysDuringTheShadowPass) {
  Display.settings.grassRange = 5;
  make(true);
  Camera c;
  c.matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
  c.makeActive();
  EXPECT_EQ(GrassFrustum.range, 5);
  EXPECT_TRUE(CameraFrustum.testPoint(Vec(0, 0, 5)));
  Renderer.drawPass = 10;
  SetCamera(Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 100)), true);
  EXPECT_FALSE(ViewFrustum.testPoint(Vec(0, 0, 5)));
  EXPECT_TRUE(CameraFrustum.testPoint(Vec(0, 0, 5)));
  Renderer.drawPass = 0;
}

} // namespace
