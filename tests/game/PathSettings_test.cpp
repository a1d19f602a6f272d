// Path settings: the setters' clamps, the record, and the build configuration derived from them.
#include "game/PathMesh.h"
#include "game/PathSettings.h"
#include "misc/File.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using namespace KV;

namespace {

// Each setter returns the settings themselves, so a field can be read in the same expression and
// calls can be chained. Out-of-range values are pulled to the nearest bound instead of being
// rejected: a slope of 2.0 becomes half pi, -1 becomes 0.
TEST(PathSettings, SettersClamp) {
  PathSettings s;
  EXPECT_EQ(s.setMaxSlopeAngle(2.0f).maxSlopeAngle, 1.5707964f);
  EXPECT_EQ(s.setMaxSlopeAngle(-1).maxSlopeAngle, 0);
  // Cell size and cell height have a floor above zero, since lengths are later divided by them.
  // 0.002 passes unchanged, so 0.001 is a minimum and not a step.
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
  // One version byte and 7 * 4 bytes of floats make 29.
  ASSERT_EQ(f.size(), 29);
  // By hand: version 0, then 64, 0.5, 2, 0.7, 0.7853982, 0.33333334, 0.2.
  const Flt values[7] = {64, 0.5f, 2, 0.7f, 0.7853982f, 0.33333334f, 0.2f};
  std::vector<Byte> expected(29, 0);
  // The floats start at offset 1, right after the version byte, so they are copied bytewise and
  // not through an unaligned float pointer.
  std::memcpy(&expected[1], values, 28);
  std::vector<Byte> got(29);
  // Writing leaves the position at the end, so the file is rewound before it is read.
  f.pos(0);
  f.get(got.data(), 29);
  EXPECT_EQ(got, expected);

  File in(expected.data(), 29);
  PathSettings back;
  // Neither the default 32 nor the 64 of the record, so the check below proves that the load wrote
  // the field.
  back.setAreaSize(1);
  ASSERT_TRUE(back.load(in));
  EXPECT_EQ(back.areaSize, 64);
  EXPECT_EQ(back.controllerRadius, 0.5f);
  EXPECT_EQ(back.cellHeight, 0.2f);
}

TEST(PathSettings, OtherVersionOrShortRecordGivesDefaults) {
  std::vector<Byte> v1(29, 0);
  v1[0] = 1;
  // 20 bytes hold the version and four floats, then end three bytes into the fifth.
  std::vector<Byte> shortRecord(20, 0);
  for (const std::vector<Byte> *bytes : {&v1, &shortRecord}) {
    File f(bytes->data(), Long(bytes->size()));
    PathSettings s;
    // Values other than the defaults show that a failed load resets the object and does not leave
    // it as it was.
    s.setAreaSize(7).setCellSize(1);
    EXPECT_FALSE(s.load(f));
    EXPECT_EQ(s.areaSize, 32);
    EXPECT_EQ(s.cellSize, 0.33333334f);
  }
}

TEST(PathSettings, LoadRefusesWhatTheSettersWouldChange) {
  // Field index and value put into a record that otherwise loads.
  struct Case { Int field; Flt value; Bool loads; };
  // Every ordered comparison with NaN is false, so a check such as "value < minimum" would let it
  // through. The load has to accept only what is proven in range.
  const Flt nan = std::numeric_limits<Flt>::quiet_NaN(), inf = std::numeric_limits<Flt>::infinity();
  // Bounds themselves load (slope 1.5707964, cell size 0.001). The area size is stricter here than
  // in its setter: that one takes -5, while a record with 0, -1 or infinity is refused.
  const Case cases[] = {
      {0, nan, false},     {0, -1, false},      {0, 0, false},       {0, inf, false},    {0, 3.5e-5f, true},
      {1, -0.1f, false},   {1, nan, false},     {1, 0, true},        {2, -2, false},     {2, inf, false},
      {3, -0.5f, false},   {3, nan, false},     {4, 1.6f, false},    {4, -0.01f, false}, {4, 1.5707964f, true},
      {5, 0, false},       {5, 2.4e-43f, false}, {5, -1, false},     {5, nan, false},    {5, 0.001f, true},
      {6, 0.0005f, false}, {6, nan, false},     {6, -inf, false},    {6, 0.5f, true},
  };
  for (const Case &c : cases) {
    Flt v[7] = {64, 0.5f, 2, 0.7f, 0.7853982f, 0.33333334f, 0.2f};
    v[c.field] = c.value;
    std::vector<Byte> b(29, 0);
    std::memcpy(&b[1], v, 28);
    File f(b.data(), 29);
    PathSettings s;
    s.setAreaSize(7).setCellSize(1);
    EXPECT_EQ(s.load(f), c.loads) << c.field << " " << c.value;
    if (c.loads) {
      const Flt got[7] = {s.areaSize, s.controllerRadius, s.controllerHeight, s.maxClimbHeight,
                          s.maxSlopeAngle, s.cellSize, s.cellHeight};
      // Compared as bits, so a value that was rounded or clamped on the way in would show.
      EXPECT_EQ(std::memcmp(got, v, 28), 0) << c.field << " " << c.value;
    } else {
      EXPECT_EQ(s.areaSize, 32) << c.field << " " << c.value;
      EXPECT_EQ(s.cellSize, 0.33333334f) << c.field << " " << c.value;
      // The radius comes before most of the bad fields and is 0.5 in the record. Finding 0.33
      // shows that fields already read are undone as well.
      EXPECT_EQ(s.controllerRadius, 0.33f) << c.field << " " << c.value;
    }
  }
}

TEST(PathSettings, AHugeAgentSaturatesTheConfiguration) {
  PathBuildConfig c;
  // 1e30 / 0.001 is far beyond what an Int holds, and such a conversion is undefined in C++, so
  // the counts have to be limited while still floats. The border is the limited radius plus 3.
  SetupPathBuildConfig(c, 0.001f, 0.001f, 1e30f, 3e38f, 1e20f);
  EXPECT_EQ(c.walkableRadius, 1 << 20);
  EXPECT_EQ(c.walkableHeight, 1 << 20);
  EXPECT_EQ(c.walkableClimb, 1 << 20);
  EXPECT_EQ(c.borderSize, (1 << 20) + 3);
}

TEST(PathSettings, DefaultsConfiguration) {
  PathSettings s;
  Int cells;
  Flt cs;
  // The configuration takes the adjusted cell size from here, not the one in the settings. For 32
  // and 0.33333334 that is 32 / 96, and the radius 0.33 / 0.3333 = 0.99 rounds up to one cell.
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
  // 32 / 0.3 = 106.67 gives 107 cells, and the cell size shrinks to 32 / 107 so that they fill the
  // area exactly. A cell larger than the area still leaves one cell, 32 wide.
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
