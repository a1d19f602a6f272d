// World-global objects: the base record's versions, filing under the type, snapshots once per
// step, and the type's pak with its removal entries and damaged entries.
#include "WorldCoreFixtures.h"
#include "misc/Pak.h"
#include "misc/PakCreate.h"

using namespace KV;
using namespace KV::Edit;
using namespace KV::Test;

namespace {

// Tests world-global objects with waypoints as the example, from a single base record up to a
// whole pak written and read back. SetUp registers the global types and keeps the one that manages
// we.waypoints; its snapshots and removal entries are what the tests inspect. add() creates a
// waypoint inside that container, which is what ties it to the type. pakPath() names the file that
// saving and loading share.
struct GlobalTest : WorldTest {
  GlobalType *type = nullptr;
  void SetUp() override {
    WorldTest::SetUp();
    we.registerGlobalTypes();
    // The type is found by the container it manages, so the tests do not depend on the order of
    // registration.
    for (Int i = 0; i < we.globalTypes.count(); i++)
      if (we.globalTypes.elm(i).objects == &we.waypoints) type = &we.globalTypes.elm(i);
    ASSERT_TRUE(type);
  }
  Waypoint &add(const Vec &p) {
    Waypoint &w = we.waypoints.add();
    w.waypoint.points.setNum(1);
    w.waypoint.points[0].pos = p;
    // The point was written directly, so the bounds have to be brought up to date by hand.
    w.updateBounds();
    return w;
  }
  std::string pakPath(const std::string &folder) const { return folder + "/Global/Waypoints.pak"; }
};

TEST_F(GlobalTest, FiledUnderItsTypeAtConstructionOnlyInsideTheContainer) {
  Waypoint &w = add(Vec(1, 0, 1));
  EXPECT_EQ(w.type, type);
  Waypoint loose;
  EXPECT_EQ(loose.type, nullptr);
  UID zero;
  EXPECT_NE(std::memcmp(w.id.b, zero.b, 16), 0);
  EXPECT_TRUE(w.modified.isValid());
}

TEST_F(GlobalTest, BaseRecordVersions) {
  Waypoint w;
  UID id;
  id.generate();
  DateTime t;
  t.setUtcNow();
  ByteWriter v0;
  // Version 0 holds cell numbers, not coordinates. With cells of 64 the rectangle ends up 16
  // inside their outer edges: 2 * 64 + 16 = 144 and (4 + 1) * 64 - 16 = 304.
  v0.u8(0).i32(2).i32(3).i32(4).i32(5);
  File f0(v0.b.data(), Long(v0.b.size()));
  // The qualified name runs the base class's load, so the bytes need to hold nothing of the
  // waypoint itself.
  ASSERT_TRUE(w.ObjGlobal::load(f0, id, t));
  EXPECT_EQ(w.rect.min.x, 144);
  EXPECT_EQ(w.rect.min.y, 208);
  EXPECT_EQ(w.rect.max.x, 304);
  EXPECT_EQ(w.rect.max.y, 368);
  EXPECT_EQ(w.cells.min, VecI2(2, 3));
  EXPECT_EQ(std::memcmp(w.id.b, id.b, 16), 0);
  ByteWriter v1;
  // Version 1 holds the rectangle itself as min x, min y, max x, max y. The cells follow by
  // rounding down: -10 gives -1, 70 gives 1, 130 and 140 give 2.
  v1.u8(1).f32(-10).f32(70).f32(130).f32(140);
  File f1(v1.b.data(), Long(v1.b.size()));
  ASSERT_TRUE(w.ObjGlobal::load(f1, id, t));
  EXPECT_EQ(w.cells.min, VecI2(-1, 1));
  EXPECT_EQ(w.cells.max, VecI2(2, 2));
  File back;
  back.writeMemory();
  w.ObjGlobal::save(back);
  // Saving writes version 1, byte for byte what was loaded.
  EXPECT_EQ(FileBytes(back), v1.b);
  struct Bad {
    const char *what;
    Bytes b;
  };
  ByteWriter nan;
  nan.u8(1).f32(0).f32(std::nanf("")).f32(1).f32(1);
  for (const Bad &c : {Bad{"version 2", {2, 0, 0, 0, 0}}, Bad{"cut", {1, 0, 0}}, Bad{"empty", {}}, Bad{"non-finite", nan.b}}) {
    SCOPED_TRACE(c.what);
    File f(c.b.data(), Long(c.b.size()));
    EXPECT_FALSE(w.ObjGlobal::load(f, id, t));
  }
}

TEST_F(GlobalTest, OneSnapshotPerStep) {
  Waypoint &w = add(Vec(1, 0, 1));
  w.snapshot();
  w.snapshot();
  EXPECT_EQ(type->snapshots.count, 1);
  Waypoint &copy = *static_cast<Waypoint *>(type->snapshots[0]);
  EXPECT_EQ(std::memcmp(copy.id.b, w.id.b, 16), 0);
  we.clearSnapshots();
  EXPECT_EQ(type->snapshots.count, 0);
  // The new step must allow a snapshot of the same object again; a mark left over from the last
  // step would leave the count at 0.
  w.snapshot();
  EXPECT_EQ(type->snapshots.count, 1);
}

TEST_F(GlobalTest, PakKeepsIdsTimesAndRemovals) {
  Waypoint &w = add(Vec(100, 0, 50));
  // A year in the past lets the check tell the waypoint's own time from the moment of saving.
  w.modified.year = 2019;
  // The id and time are copied because delAll destroys the waypoint before they are compared.
  UID wid = w.id;
  DateTime wtime = w.modified;
  GlobalRemoved &r = type->removed.New();
  r.id.generate();
  r.time.setUtcNow();
  UID rid = r.id;
  we.saveGlobals(*type, S(session));
  Pak pak;
  ASSERT_TRUE(pak.load(S(pakPath(session))));
  // One entry is the live waypoint, the other the removal.
  EXPECT_EQ(pak.entryCount(), 2);
  const PakEntry *e = pak.find(wid.asText());
  ASSERT_TRUE(e);
  EXPECT_EQ(CompareDateTime(e->modifyTime, wtime), 0);
  EXPECT_TRUE(pak.find(rid.asText(), true));

  type->delAll();
  EXPECT_EQ(we.waypoints.count(), 0);
  ASSERT_TRUE(we.loadGlobals(*type, S(session)));
  ASSERT_EQ(we.waypoints.count(), 1);
  Waypoint &back = we.waypoints.elm(0);
  EXPECT_EQ(std::memcmp(back.id.b, wid.b, 16), 0);
  EXPECT_EQ(CompareDateTime(back.modified, wtime), 0);
  EXPECT_EQ(back.type, type);
  ASSERT_EQ(type->removed.count, 1);
  EXPECT_EQ(std::memcmp(type->removed[0].id.b, rid.b, 16), 0);
  EXPECT_FALSE(we.loadGlobals(*type, Str()));
  EXPECT_FALSE(we.loadGlobals(*type, S(tmp / "nowhere")));
}

TEST_F(GlobalTest, AFailingEntryTakesBackWhatTheCallAdded) {
  Waypoint &w = add(Vec(1, 0, 1));
  File good;
  good.writeMemory();
  w.save(good);
  // The record is rewound, as the pak entries are to be filled from its start.
  good.pos(0);
  Bytes badBytes = {7, 7, 7};
  File bad(badBytes.data(), 3);
  UID a, b;
  a.generate();
  b.generate();
  Memb<PakNode> nodes(8);
  PakNode &n1 = nodes.New();
  n1.name = a.asText();
  // The nodes point to the files, so `good` and `bad` must stay alive until PakCreate has
  // returned.
  n1.data = &good;
  PakNode &n2 = nodes.New();
  n2.name = b.asText();
  n2.data = &bad;
  PakNode &n3 = nodes.New();
  n3.name = u"not a uid";
  n3.data = &good;
  FolderCreate(S(edit + "/Global"));
  Pak pak;
  ASSERT_TRUE(PakCreate(pak, nodes, S(pakPath(edit)), 0, nullptr, 0));
  // With the container emptied first, any waypoint found after the failed load could only come
  // from that load.
  type->delAll();
  EXPECT_FALSE(we.loadGlobals(*type, S(edit)));
  EXPECT_EQ(we.waypoints.count(), 0);
  EXPECT_EQ(we.waypointList.count, 0);
}

} // namespace
