// World settings: the setters' ranges, the file's bytes, refused records; the mini map's settings
// and the tiles it keeps around a centre.
#include "game/MiniMap.h"
#include "game/WorldSettings.h"
#include "misc/File.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

using namespace KV;

namespace {

// Every setter returns the settings object, so a call and the field it stored are checked in one
// expression.
TEST(WorldSettings, SettersClamp) {
  // The results fit the nearest power of two plus one, kept within 2 to 129. A tie takes the lower
  // power: 96 lies midway between 64 and 128 and gives 65, while 100 gives 129.
  struct { Int in, out; } hm[] = {{65, 65}, {100, 129}, {96, 65}, {0, 2}, {500, 129}, {1, 2}, {2, 3}, {3, 3}, {4, 5}};
  WorldSettings s;
  for (auto &c : hm) EXPECT_EQ(s.setHeightmapRes(c.in).heightmapRes, c.out) << c.in;
  EXPECT_EQ(s.setAreaSize(0).areaSize, 3.5e-5f);
  EXPECT_EQ(s.setAreaSize(-4).areaSize, 3.5e-5f);
  // NaN fails every ordered comparison, so a careless clamp could let it through; it has to end at
  // the minimum.
  EXPECT_EQ(s.setAreaSize(std::nanf("")).areaSize, 3.5e-5f);
  EXPECT_EQ(s.setAreaSize(12).areaSize, 12);
  EXPECT_EQ(s.setPathRes(0).pathRes, 1);
  EXPECT_EQ(s.setPathRes(200).pathRes, 128);
  WorldSettings a, b;
  // The area size compares with a tolerance: 2e-5 is several float steps at 32, so the two values
  // do differ. The path resolution has none.
  b.areaSize = 32 + 2e-5f;
  EXPECT_TRUE(a == b);
  b.pathRes = 16;
  EXPECT_FALSE(a == b);
}

TEST(WorldSettings, HandMadeFileAndText) {
  // version 0, 16.0, 33, 8
  const Byte bytes[13] = {0, 0x00, 0x00, 0x80, 0x41, 33, 0, 0, 0, 8, 0, 0, 0};
  File f(bytes, 13);
  WorldSettings s;
  ASSERT_TRUE(s.load(f));
  EXPECT_EQ(s.areaSize, 16);
  EXPECT_EQ(s.heightmapRes, 33);
  EXPECT_EQ(s.pathRes, 8);
  File out;
  out.writeMemory();
  s.save(out);
  ASSERT_EQ(out.size(), 13);
  Byte back[13];
  // Writing left the position at the end, so rewind before reading back.
  out.pos(0);
  ASSERT_TRUE(out.get(back, 13));
  EXPECT_EQ(std::memcmp(back, bytes, 13), 0);
  // The text gives the heightmap resolution as one less than the stored 65.
  EXPECT_EQ(KV::Test::U(WorldSettings().asText()), u"Area Size: 32.000\nHeightmap Resolution: 64\n2D Path Resolution: 32");
}

TEST(WorldSettings, RefusedRecordsGiveDefaults) {
  // Writes the fields directly, since the setters would clamp the bad values before they reached
  // the file.
  auto record = [](File &f, UInt version, Flt size, Int hm, Int path) {
    f.writeMemory();
    f.putVarUInt(version);
    f.put(size).putInt(hm).putInt(path);
  };
  // Each row spoils one field of an otherwise valid record. Loading refuses where a setter would
  // adjust: 64 is not a power of two plus one, and 257 is but exceeds 129.
  struct { UInt version; Flt size; Int hm, path; } bad[] = {
      {1, 16, 33, 8},
      {0, 0, 33, 8},
      {0, std::numeric_limits<Flt>::infinity(), 33, 8},
      {0, std::nanf(""), 33, 8},
      {0, 16, 64, 8},
      {0, 16, 257, 8},
      {0, 16, 33, 0},
      {0, 16, 33, 129},
  };
  for (auto &c : bad) {
    File f;
    record(f, c.version, c.size, c.hm, c.path);
    f.pos(0);
    WorldSettings s;
    // Start away from the defaults, so a refused load that left the old values would show.
    s.setAreaSize(7).setPathRes(3);
    EXPECT_FALSE(s.load(f)) << c.version << " " << c.size << " " << c.hm << " " << c.path;
    EXPECT_TRUE(s == WorldSettings());
    EXPECT_EQ(s.areaSize, 32);
  }
  // The size 16.0 is whole, but only one of the resolution's four bytes follows.
  const Byte cut[6] = {0, 0, 0, 0x80, 0x41, 33};
  File f(cut, 6);
  WorldSettings s;
  EXPECT_FALSE(s.load(f));
  EXPECT_EQ(s.heightmapRes, 65);
}

TEST(WorldSettings, CellsSaturate) {
  WorldSettings s;
  // Cells round down: -0.5 / 32 gives -1, where a plain cast to integer would give 0.
  EXPECT_EQ(s.cell(-0.5f, 64), VecI2(-1, 2));
  EXPECT_EQ(s.cell(std::nanf(""), 3e38f), VecI2(0, 2147483647));
  EXPECT_EQ(s.cell(-3e38f, 31.99f), VecI2(-2147483647 - 1, 0));
}

TEST(WorldSettings, SaveWorldSettingsMakesTheFolders) {
  KV::Test::TempDir dir;
  WorldSettings s;
  s.setAreaSize(64).setPathRes(16);
  ASSERT_TRUE(SaveWorldSettings(KV::Test::S(dir.path + "/w"), s));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "w/Game/Area"));
  WorldSettings back;
  ASSERT_TRUE(back.loadFile(KV::Test::S(dir / "w/Game/Settings")));
  EXPECT_TRUE(back == s);
  // A missing file also resets the settings that were loaded before.
  EXPECT_FALSE(back.loadFile(KV::Test::S(dir / "none")));
  EXPECT_TRUE(back == WorldSettings());
}

TEST(MiniMap, SettingsAndKeptTiles) {
  KV::Test::TempDir dir;
  MiniMap m;
  // The folder is set even though loading fails, and the trailing slash is not doubled.
  EXPECT_FALSE(m.load(KV::Test::S(dir.path + "/")));
  EXPECT_EQ(m.areasPerImage, 0);
  EXPECT_EQ(KV::Test::U(m.folder), KV::Test::U(KV::Test::S(dir.path + "/MiniMap/")));
  std::filesystem::create_directories(dir / "MiniMap");
  {
    std::ofstream o(dir / "MiniMap/settings", std::ios::binary);
    const char b[13] = {0, 4, 0, 0, 0, 7, 0, 0, 0, 64, 0, 0, 0};
    o.write(b, 13);
  }
  ASSERT_TRUE(m.load(KV::Test::S(dir.path)));
  EXPECT_EQ(m.areasPerImage, 4);
  EXPECT_EQ(m.secondSetting, 7);
  EXPECT_EQ(m.imageSize, 64);
  // Centre cell (9, -1), stream radius 5: the cells 2..16 x -8..6 keep tiles (0, -2)..(4, 1).
  const VecI2 lo = m.tileCell(VecI2(9 - 7, -1 - 7)), hi = m.tileCell(VecI2(9 + 7, -1 + 7));
  EXPECT_EQ(lo, VecI2(0, -2));
  EXPECT_EQ(hi, VecI2(4, 1));
  // One tile more on each side than the kept range: 7 x 6 = 42 made, 5 x 4 = 20 kept, both corners
  // included.
  for (Int y = -3; y <= 2; y++)
    for (Int x = -1; x <= 5; x++) ASSERT_NE(m.tile(VecI2(x, y)), nullptr); // missing files: empty tiles
  EXPECT_EQ(m.tiles.count, 42);
  const RectangleI keep(lo, hi);
  m.dropTilesOutside(&keep);
  EXPECT_EQ(m.tiles.count, 20);
  EXPECT_NE(m.tiles.find(VecI2(4, 1)), nullptr);
  // Use find here, because tile() would make the dropped entry again.
  EXPECT_EQ(m.tiles.find(VecI2(5, 1)), nullptr);
  m.dropTilesOutside(nullptr);
  EXPECT_EQ(m.tiles.count, 0);
}

} // namespace
