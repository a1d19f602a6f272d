// The World Editor object: its defaults, cells and area placement, the parallel per-area runner
// and the progress that a waiting thread reads.
#include "WorldCoreFixtures.h"

#include <atomic>
#include <cmath>

using namespace KV;
using namespace KV::Edit;
using namespace KV::Test;

namespace {

// Checks a newly built WorldEditor, then works on the shared WorldEditorObj that WorldTest resets
// before each test. The expected cells and positions rest on the area size of 64 set there. The
// threaded test counts visits in atomics, since its callback can run on several threads at once.
TEST(WorldEditorObject, Defaults) {
  WorldEditor w;
  EXPECT_EQ(w.settings.world.areaSize, 64);
  EXPECT_EQ(w.settings.path.areaSize, 64);
  EXPECT_EQ(w.mode, -1);
  EXPECT_EQ(w.terrainDetail, 255);
  EXPECT_EQ(w.areaDataFactory, nullptr);
  EXPECT_TRUE(w.worldDataPending);
}

struct WorldEditorTest : WorldTest {};

TEST_F(WorldEditorTest, CellsRectanglesAndAreaMatrix) {
  EXPECT_EQ(we.areaCell(Vec(0, 5, 0)), VecI2(0, 0));
  EXPECT_EQ(we.areaCell(Vec(63.99f, 0, 64)), VecI2(0, 1));
  // Cells round down, not towards zero: -0.01 is in cell -1, and -64.01 / 64 is just below -1, so
  // cell -2.
  EXPECT_EQ(we.areaCell(Vec(-0.01f, 0, -64.01f)), VecI2(-1, -2));
  // Not-a-number gives 0 and a huge value is clamped; a plain cast of either to an integer is
  // undefined.
  EXPECT_EQ(we.areaCell(Vec(std::nanf(""), 0, 1e30f)), VecI2(0, 2147483647));
  // Both corners are inclusive cells: 130 / 64 gives 2, and 64 already belongs to cell 1.
  RectangleI r = we.areaRect(Rectangle(-1, 10, 130, 64));
  EXPECT_EQ(r.min, VecI2(-1, 0));
  EXPECT_EQ(r.max, VecI2(2, 1));
  Matrix m = we.areaMatrix(VecI2(2, -3));
  Vec p = Vec(0.5f, 0.25f, 0.5f) * m; // area units to the world
  // (2 + 0.5) * 64 = 160 and (-3 + 0.5) * 64 = -160; the height is only scaled, 0.25 * 64 = 16.
  EXPECT_NEAR(p.x, 160, 1e-4);
  EXPECT_NEAR(p.y, 16, 1e-4);
  EXPECT_NEAR(p.z, -160, 1e-4);
}

TEST_F(WorldEditorTest, FindDoesNotCreateGetDoes) {
  EXPECT_EQ(we.findArea(VecI2(4, 4)), nullptr);
  Area *a = we.getArea(VecI2(4, 4));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->xy, VecI2(4, 4));
  EXPECT_EQ(we.findArea(VecI2(4, 4)), a);
  EXPECT_FALSE(a->loaded);
}

struct ThreadRecord {
  Int calls = 0;
};

TEST_F(WorldEditorTest, ParallelRunnerVisitsEachAreaInTheRectangleOnce) {
  for (Int y = -2; y <= 5; y++)
    for (Int x = -2; x <= 5; x++) we.getArea(VecI2(x, y));
  Memc<ThreadRecord> records;
  // Static, so the lambda can use it without a capture; therefore it is zeroed by hand for
  // repeated runs.
  static std::atomic<Int> visits[8][8];
  for (auto &row : visits)
    for (auto &v : row) v = 0;
  struct User {
    std::atomic<Int> outside{0};
  } user;
  we.forEachAreaParallel(
      RectangleI(0, 0, 3, 3),
      [](Area &a, Int, Ptr data, Ptr u) {
        static_cast<ThreadRecord *>(data)->calls++;
        // Tested before indexing, as cells such as -2 would fall outside the array.
        if (a.xy.x < 0 || a.xy.y < 0 || a.xy.x > 3 || a.xy.y > 3)
          static_cast<User *>(u)->outside++;
        else
          visits[a.xy.y][a.xy.x]++;
      },
      &user, records);
  EXPECT_EQ(user.outside.load(), 0);
  for (Int y = 0; y < 4; y++)
    for (Int x = 0; x < 4; x++) EXPECT_EQ(visits[y][x].load(), 1) << x << ", " << y;
  EXPECT_EQ(records.count, 0); // released when the threads are done
}

TEST_F(WorldEditorTest, ProgressFromAnyThread) {
  we.setProgress(3, 4);
  EXPECT_FLOAT_EQ(we.progress.load(), 0.75f);
  // A total of 0 gives 0 instead of a division.
  we.setProgress(1, 0);
  EXPECT_EQ(we.progress.load(), 0);
  we.setProgress(2.0f);
  EXPECT_EQ(we.progress.load(), 1);
  Int v = we.progressVersion.load();
  we.setProgressText(u"Building");
  EXPECT_EQ(we.progressVersion.load(), v + 1);
  EXPECT_EQ(U(we.getProgressText()), u"Building");
}

} // namespace
