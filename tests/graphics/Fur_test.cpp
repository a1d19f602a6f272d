// Fur shells: the layers and "Step" values at full and half detail, the detail of orthographic
// views and of near and far meshes.
#include "graphics/Fur.h"

#include "graphics/Camera.h"
#include "graphics/View.h"

#include <gtest/gtest.h>

#include <vector>

using namespace KV;

namespace {

std::vector<Int> Layers(Flt a, std::vector<Flt> *steps = nullptr) {
  Int layer[FUR_LAYERS];
  Flt step[FUR_LAYERS];
  Int n = FurShells(a, layer, step);
  if (steps) steps->assign(step, step + n);
  return std::vector<Int>(layer, layer + n);
}

TEST(Fur, FullDetailDrawsLayers1To47WithTheirSteps) {
  std::vector<Flt> steps;
  std::vector<Int> layers = Layers(1, &steps);
  ASSERT_EQ(layers.size(), 47u);
  for (Int i = 0; i < 47; i++) {
    EXPECT_EQ(layers[i], i + 1);
    EXPECT_FLOAT_EQ(steps[i], Flt(i + 1) / 47);
  }
  EXPECT_FLOAT_EQ(steps.back(), 1);
}

TEST(Fur, HalfDetailStepsBy47Over24) {
  EXPECT_FLOAT_EQ(47.0f / (46 * 0.5f + 1), 1.9583334f);
  const std::vector<Int> want = {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 26, 28, 30, 32, 34, 36, 38, 40, 42, 44, 46};
  EXPECT_EQ(Layers(0.5f), want);
  // The lowest detail: one shell of layer 1; layer 0 is never a shell.
  EXPECT_EQ(Layers(0), std::vector<Int>{1});
}

TEST(Fur, DetailByViewAndDistance) {
  View saved = ActiveView;
  Matrix savedCam = CameraMatrix;
  CameraMatrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
  Matrix m(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 100));
  ActiveView.set(RectangleI(0, 0, 64, 64), 0.1f, 1000, Vec2(0, 1.5707964f), 0); // tan(fov / 2) = 1
  ASSERT_TRUE(ActiveView.perspective());
  EXPECT_NEAR(FurDetail(m), 5.0f / 100, 1e-3f);
  m.pos.z = 2; // near: full detail
  EXPECT_EQ(FurDetail(m), 1);
  m.pos.z = -5; // behind the camera
  EXPECT_EQ(FurDetail(m), 1);
  m.pos.z = 100; // a larger mesh looks nearer
  m.x = Vec(10, 0, 0);
  EXPECT_NEAR(FurDetail(m), 0.5f, 1e-3f);
  ActiveView.set(RectangleI(0, 0, 64, 64), 0.1f, 1000, Vec2(10, 10), 3);
  ASSERT_FALSE(ActiveView.perspective());
  m.x = Vec(1, 0, 0);
  EXPECT_EQ(FurDetail(m), 1);
  EXPECT_EQ(Layers(FurDetail(m)).size(), 47u); // every shell when orthographic
  ActiveView = saved;
  CameraMatrix = savedCam;
}

} // namespace
