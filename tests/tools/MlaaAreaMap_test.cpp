// The anti-aliasing area map of the data builder: the areas under the silhouette line for the
// run shapes (computed by hand from the line's end heights), and the map file they make.
#include "tools/databuild/mlaa/MlaaAreaMap.h"

#include "graphics/Image.h"
#include "misc/File.h"
#include "port/os/Utf8.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KV;

namespace {

TEST(MlaaAreaMap, AreasUnderTheSilhouetteLine) {
  struct Case {
    int e1, e2, d1, d2;
    float b, a; // B's pixel taken by A, A's pixel taken by B
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0},            // no crossing edges: nothing to blend
      {3, 3, 2, 2, 0, 0},            // crossings on both sides at both ends: no direction
      // A step of one pixel: the line from +½ at x = 0 to −½ at x = 1 crosses in the middle.
      {1, 2, 0, 0, 0.125f, 0.125f},
      // A corner over a run of 2 from the left: +½ at 0 to 0 at 2; the first pixel: (½ + ¼) / 2.
      {1, 0, 0, 1, 0, 0.375f},
      // The same corner seen from the run's second pixel: (¼ + 0) / 2.
      {1, 0, 1, 0, 0, 0.125f},
      // Toward side B from the right end, the pixel at the end: heights −¼ .. −½.
      {0, 2, 1, 0, 0.375f, 0},
      // A notch over 4 pixels (both ends on A): +½ down to 0 at 2; the second pixel (¼ .. 0).
      {1, 1, 1, 2, 0, 0.125f},
      // A long step: 2 × 15 + 1 pixels, the middle one takes the two small triangles.
      {2, 1, 15, 15, 1 / 248.0f, 1 / 248.0f},
  };
  for (const Case &c : cases) {
    MlaaAreas r = MlaaArea(c.e1, c.e2, c.d1, c.d2);
    EXPECT_NEAR(r.b, c.b, 1e-5f) << c.e1 << c.e2 << " " << c.d1 << "," << c.d2;
    EXPECT_NEAR(r.a, c.a, 1e-5f) << c.e1 << c.e2 << " " << c.d1 << "," << c.d2;
  }
}

TEST(MlaaAreaMap, TheMapHoldsEveryCellsAreas) {
  KV::Test::TempDir dir("mlaa");
  ASSERT_TRUE(BuildMlaaAreaMap(dir.path));
  File f;
  Image img;
  std::string name = dir / "gfx/fx/MLAA Area Map.gfx";
  ASSERT_TRUE(f.read(Str(OS::TextFromUtf8(name.c_str()).c_str())));
  ASSERT_TRUE(img.load(f));
  ASSERT_EQ(img.w, MLAA_AREA_MAP_SIZE);
  ASSERT_EQ(img.h, MLAA_AREA_MAP_SIZE);
  ASSERT_TRUE(img.lock(IMAGE_LOCK_READ));
  const int D = MLAA_MAX_DISTANCE;
  for (int y = 0; y < img.h; y++)
    for (int x = 0; x < img.w; x++) {
      MlaaAreas a = MlaaArea(x / D, y / D, x % D, y % D);
      Color c = img.getColor(x, y);
      ASSERT_EQ(c.r, std::lround(a.b * 255)) << x << "," << y;
      ASSERT_EQ(c.g, std::lround(a.a * 255)) << x << "," << y;
      ASSERT_EQ(c.a, 255);
    }
  // A step across one pixel gives each side an eighth.
  EXPECT_EQ(img.getColor(1 * D + 0, 2 * D + 0).r, 32);
  img.unlock();
}

} // namespace
