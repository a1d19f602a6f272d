// Path settings: the setters' clamps, the record, and the build configuration derived from them.
#include "game/PathMesh.h"
#include "game/PathSettings.h"
#include "misc/File.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace KV;

namespace {

TEST(PathSettings, SettersClamp) {
  PathSettings s;
  EXPECT_EQ(s.setMaxSlopeAngle(2.0f).maxSlopeAngle, 1.5707964f);
  EXPECT_EQ(s.setMaxSlopeAngle(-1).maxSlopeAngle, 0);
  EXPECT_EQ(s.setCellSize(0).cellSize, 0.001f);
  EXPECT_EQ(s.setCellSize(0.002f).cellSize, 0.002f);
  EXPECT_EQ(s.setCellHeight(-3).cellHeight, 0.001f);
  EXPECT_EQ(s.setControllerRadius(-1).controllerRadius, 0);
  EXPECT_EQ(s.setControllerHeight(-1).controllerHeight, 0);
  EXPECT_EQ(s.setMaxClimbHeight(-1).maxClimbHeight, 0);
  EXPECT_EQ(s.setAreaSize(-5).areaSize, -5); // no clamp
  s.reset();
  EXPECT_EQ(s.areaSize, 32);
  EXPECT_EQ(s.cellSize, 0.33333334f);
}

TEST(PathSettings, RecordIsVersionAndSevenFloats) {
  PathSettings s;
  s.setAreaSize(64).setControllerRadius(0.5f).setCellHeight(0.2f);
  File f;
  f.writeMemory();
  s.save(f);
  ASSERT_EQ(f.size(), 29);
  // By hand: version 0, then 64, 0.5, 2, 0.7, 0.7853982, 0.33333334, 0.2.
  const Flt values[7] = {64, 0.5f, 2, 0.7f, 0.7853982f, 0.33333334f, 0.2f};
  std::vector<Byte> expected(29, 0);
  std::memcpy(&expected[1], values, 28);
  std::vector<Byte> got(29);
  f.pos(0);
  f.get(got.data(), 29);
  EXPECT_EQ(got, expected);

  File in(expected.data(), 29);
  PathSettings back;
  back.setAreaSize(1);
  ASSERT_TRUE(back.load(in));
  EXPECT_EQ(back.areaSize, 64);
  EXPECT_EQ(back.controllerRadius, 0.5f);
  EXPECT_EQ(back.cellHeight, 0.2f);
}

TEST(PathSettings, OtherVersionOrShortRecordGivesDefaults) {
  std::vector<Byte> v1(29, 0);
  v1[0] = 1;
  std::vector<Byte> shortRecord(20, 0);
  for (const std::vector<Byte> *bytes : {&v1, &shortRecord}) {
    File f(bytes->data(), Long(bytes->size()));
    PathSettings s;
    s.setAreaSize(7).setCellSize(1);
    EXPECT_FALSE(s.load(f));
    EXPECT_EQ(s.areaSize, 32);
    EXPECT_EQ(s.cellSize, 0.33333334f);
  }
}

TEST(PathSettings, DefaultsConfiguration) {
  PathSettings s;
  Int cells;
  Flt cs;
  PathAreaCells(s.areaSize, s.cellSize, cells, cs);
  PathBuildConfig c;
  SetupPathBuildConfig(c, cs, s.cellHeight, s.controllerRadius, s.controllerHeight, s.maxClimbHeight);
  EXPECT_EQ(c.walkableRadius, 1);
  EXPECT_EQ(c.walkableHeight, 20);
  EXPECT_EQ(c.walkableClimb, 7);
  EXPECT_EQ(c.borderSize, 4);
  EXPECT_EQ(c.maxEdgeLen, 35);
  EXPECT_EQ(c.detailSampleDist, 2);
  EXPECT_EQ(c.detailSampleMaxError, 0.1f);
  EXPECT_EQ(c.maxSimplificationError, 1.3f);
  EXPECT_EQ(c.minRegionArea, 64);
  EXPECT_EQ(c.mergeRegionArea, 400);
  EXPECT_EQ(c.maxVertsPerPoly, 6);
}

TEST(PathSettings, AreaIsAWholeNumberOfCells) {
  struct Case { Flt cellSize; Int cells; Flt cs; };
  const Case cases[] = {{0.33333334f, 96, 1.0f / 3}, {0.3f, 107, 32.0f / 107}, {100, 1, 32}};
  for (const Case &c : cases) {
    Int cells;
    Flt cs;
    PathAreaCells(32, c.cellSize, cells, cs);
    EXPECT_EQ(cells, c.cells) << c.cellSize;
    EXPECT_EQ(cs, c.cs) << c.cellSize;
  }
}

} // namespace
