// Waypoints: running lengths, the "WPNT" file kept byte for byte, damaged files.
#include "game/Waypoint.h"
#include "misc/File.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace KV;
using KV::Test::Bytes;
using KV::Test::S;

namespace {

// Returns what saveData writes, which starts at the version byte. The "WPNT" tag is not part of
// it, so offset 0 is the version and offset 1 the low byte of the count.
Bytes Body(const Game::Waypoint &w) {
  File f;
  f.writeMemory();
  EXPECT_TRUE(w.saveData(f));
  Bytes b(size_t(f.size()));
  f.pos(0);
  f.get(b.data(), Int(b.size()));
  return b;
}

TEST(Waypoint, DistancesRunAlongThePoints) {
  Game::Waypoint w;
  w.updateDistances(); // empty: nothing
  w.points.setNum(3);
  const Vec pos[3] = {Vec(0, 0, 0), Vec(3, 4, 0), Vec(3, 4, 12)};
  // A distance of -1 makes sure that the 0 expected at the first point was really written.
  for (Int i = 0; i < 3; i++) w.points[i] = {pos[i], -1};
  w.updateDistances();
  EXPECT_FLOAT_EQ(w.points[0].distance, 0);
  // The step (3, 4, 0) is 5 long, and 12 more along z gives 17: each distance is the sum from the
  // start, not the length of one step.
  EXPECT_FLOAT_EQ(w.points[1].distance, 5);
  EXPECT_FLOAT_EQ(w.points[2].distance, 17);
  Game::Waypoint one;
  one.points.setNum(1);
  one.points[0] = {Vec(7, 8, 9), 3};
  one.updateDistances();
  EXPECT_EQ(one.points[0].distance, 0);
}

// "WPNT", version 0, count, points (x, y, z, distance), loop mode.
TEST(Waypoint, HandMadeFileLoadsAndSavesTheSameBytes) {
  KV::Test::TempDir dir;
  // One point (1, 2, 3) with a stored distance 9.5 that updateDistances would change; ping-pong.
  const Bytes file = {'W', 'P', 'N', 'T', 0,    1,    0,    0,    0,    0, 0, 0x80, 0x3F, 0, 0, 0, 0x40,
                      0,   0,   0x40, 0x40, 0, 0, 0x18, 0x41, WAYPOINT_PING_PONG};
  File out;
  ASSERT_TRUE(out.write(S(dir / "w")));
  out.put(file.data(), Int(file.size()));
  // Closed before reading, so that all bytes are in the file.
  out.close();

  Game::Waypoint w;
  ASSERT_TRUE(w.load(S(dir / "w")));
  ASSERT_EQ(w.points.count, 1);
  EXPECT_EQ(w.points[0].pos, Vec(1, 2, 3));
  // Loading keeps the stored distance. Recomputing it would give 0 for a single point, and the
  // saved bytes would no longer match.
  EXPECT_EQ(w.points[0].distance, 9.5f);
  EXPECT_EQ(w.loopMode, WAYPOINT_PING_PONG);
  ASSERT_TRUE(w.save(S(dir / "again")));
  File back;
  ASSERT_TRUE(back.read(S(dir / "again")));
  Bytes saved(size_t(back.size()));
  back.get(saved.data(), Int(saved.size()));
  EXPECT_EQ(saved, file);
}

TEST(Waypoint, DamagedBodiesLoadEmpty) {
  Game::Waypoint w;
  w.points.setNum(2);
  w.points[0] = {Vec(0, 0, 0), 0};
  w.points[1] = {Vec(1, 0, 0), 1};
  w.loopMode = WAYPOINT_LOOP;
  Bytes good = Body(w);
  Bytes version1 = good;
  version1[0] = 1;
  Bytes longCount = good;
  // The count says three points of 16 bytes, but after the two real ones only the loop mode byte
  // is left.
  longCount[1] = 3;
  const struct {
    const char *what;
    Bytes bytes;
  } cases[] = {
      {"version 1", version1},
      {"count past the bytes", longCount},
      {"no loop mode", Bytes(good.begin(), good.end() - 1)},
      {"nothing", {}},
  };
  for (const auto &c : cases) {
    // Starts as a full copy with two points and a loop, so the checks below show that a failed
    // load clears what was there.
    Game::Waypoint back = w;
    File f(c.bytes.data(), Long(c.bytes.size()));
    EXPECT_FALSE(back.loadData(f)) << c.what;
    EXPECT_EQ(back.points.count, 0) << c.what;
    EXPECT_EQ(back.loopMode, WAYPOINT_SINGLE) << c.what;
  }
  Game::Waypoint missing;
  EXPECT_FALSE(missing.load(u"/nonexistent/waypoint"));
}

TEST(Waypoint, StoreSharesOneLoad) {
  KV::Test::TempDir dir;
  Game::Waypoint w;
  w.points.setNum(1);
  w.points[0] = {Vec(4, 5, 6), 0};
  ASSERT_TRUE(w.save(S(dir / "start")));
  Game::Waypoint *a = WaypointStore.get(S(dir / "start"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->points[0].pos, Vec(4, 5, 6));
  EXPECT_EQ(WaypointStore.get(S(dir / "start")), a);
  // Both calls of get returned the same object, and each needs its own release.
  WaypointStore.release(a);
  WaypointStore.release(a);
}

} // namespace
