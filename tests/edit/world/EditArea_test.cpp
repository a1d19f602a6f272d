// Editor areas: the area file's hand-made fixtures, its chunks and damaged forms, saving and
// unloading with selected objects, snapshots, neighbour links and sampling.
#include "WorldCoreFixtures.h"
#include "game/AreaPath.h"
#include "misc/DateTime.h"

#include <cmath>

using namespace KV;
using namespace KV::Edit;
using namespace KV::Test;

namespace {

// One object record of chunk version 1: varuint 0, the UID, the parameter body.
Bytes ObjRecord(Byte uidFirst, const Vec &pos) {
  // The reader takes the leading 0 as the version of this one record, separate from the version of
  // the chunk around it.
  ByteWriter w;
  w.u8(0).raw(UidBytes(uidFirst)).raw(ParamsBody(pos));
  return w.b;
}

// The count 1 and the record form the body of an "Object" chunk of version 1, and the closing zero
// byte ends the list of chunks.
Bytes OneObjectFileAt(const Vec &pos, Byte uidFirst) {
  ByteWriter data;
  data.u32(1).raw(ObjRecord(uidFirst, pos));
  ByteWriter f;
  f.raw("CHNK").chunk("Object", 1, data.b).u8(0);
  return f.b;
}

// Gives the same bytes as OneObjectFileAt(pos, 0x10), so the object's id runs from 0x10 to 0x1F.
Bytes OneObjectFile(const Vec &pos) {
  ByteWriter data;
  data.u32(1).raw(ObjRecord(0x10, pos));
  ByteWriter f;
  f.raw("CHNK").chunk("Object", 1, data.b).u8(0);
  return f.b;
}

struct AreaFileTest : WorldTest {
  // Reads bytes as the file of cell c in the session folder, through loadData.
  Area &loadCell(VecI2 c, const Bytes &bytes) {
    // The file has to be in place before loadData runs, as a missing file makes it return false.
    // Damaged and even empty files still count as loaded, so the check below holds for them too.
    WriteBytes(areaPath(session, c), bytes);
    Area &a = *we.getArea(c);
    EXPECT_TRUE(a.loadData());
    return a;
  }
};

TEST_F(AreaFileTest, OneObjectFixtureLoadsAndSavesTheSameBytes) {
  // Areas are 64 wide here, so x 100 falls in column 1 (64 to 128) and z 150 in row 2 (128 to
  // 192).
  Bytes file = OneObjectFile(Vec(100, 5, 150)); // cell (1, 2)
  ASSERT_EQ(file.size(), 107u);
  Area &a = loadCell(VecI2(1, 2), file);
  ASSERT_EQ(a.objectList.count, 1);
  Obj &o = *a.objectList[0];
  EXPECT_EQ(o.area, &a);
  EXPECT_EQ(o.id.b[0], 0x10);
  EXPECT_EQ(o.id.b[15], 0x1F);
  EXPECT_EQ(o.params.matrix.pos, Vec(100, 5, 150));
  // Reading the current form is no edit: neither the area nor the world may be marked for saving.
  EXPECT_FALSE(a.changed);
  EXPECT_FALSE(we.worldChanged);

  // Set by hand, so that the cleared flag after the save can only come from saveFile.
  a.changed = true;
  ASSERT_TRUE(a.saveFile(S(session)));
  EXPECT_FALSE(a.changed);
  EXPECT_EQ(ReadBytes(areaPath(session, VecI2(1, 2))), file);
}

TEST_F(AreaFileTest, ObjectChunkVersion0TakesNewIdsAndMarksTheAreaChanged) {
  ByteWriter data;
  // A version 0 record is the parameter body alone, with neither a record version nor an id.
  data.u32(1).raw(ParamsBody(Vec(10, 0, 10)));
  ByteWriter f;
  f.raw("CHNK").chunk("Object", 0, data.b).u8(0);
  // Taken before the load, so the area's new time must be equal or later.
  DateTime before;
  before.setUtcNow();
  Area &a = loadCell(VecI2(0, 0), f.b);
  ASSERT_EQ(a.objectList.count, 1);
  UID zero;
  // The new id can't be known beforehand, so it is only compared with a default one.
  EXPECT_NE(std::memcmp(a.objectList[0]->id.b, zero.b, 16), 0);
  EXPECT_TRUE(a.changed);
  EXPECT_TRUE(we.worldChanged);
  EXPECT_GE(CompareDateTime(a.modified, before), 0);
  // Written again in the current form.
  ASSERT_TRUE(a.saveFile(S(session)));
  // 107 bytes is the size of the one-object file of version 1, so the saved record has gained its
  // version byte and its id.
  EXPECT_EQ(ReadBytes(areaPath(session, VecI2(0, 0))).size(), 107u);
}

TEST_F(AreaFileTest, ARecordOfAnUnknownVersionEndsTheChunkAndTheAreaIsSavedWithTheKnownOnes) {
  ByteWriter data;
  // The second of the three records has version 7. Its length can't be known, so the reader has no
  // way to find the third one, although that is well formed.
  data.u32(3).raw(ObjRecord(0x10, Vec(10, 0, 10))).u8(7).raw(UidBytes(0x30)).raw(ParamsBody(Vec(20, 0, 20)));
  data.raw(ObjRecord(0x50, Vec(30, 0, 30)));
  ByteWriter f;
  f.raw("CHNK").chunk("Object", 1, data.b).u8(0);
  Area &a = loadCell(VecI2(0, 0), f.b);
  ASSERT_EQ(a.objectList.count, 1);
  EXPECT_EQ(a.objectList[0]->id.b[0], 0x10);
  EXPECT_EQ(we.objects.count(), 1);
  // The file holds more than the area now does, so the area is marked changed and the next save
  // drops the unread records.
  EXPECT_TRUE(a.changed);
  EXPECT_TRUE(we.worldChanged);
  ASSERT_TRUE(a.saveFile(S(session)));
  EXPECT_EQ(ReadBytes(areaPath(session, VecI2(0, 0))), OneObjectFileAt(Vec(10, 0, 10), 0x10));
}

TEST_F(AreaFileTest, AllSelectedWritesFiveBytesStaysChangedAndTwoSecondsLater) {
  std::string path = areaPath(session, VecI2(1, 2));
  WriteBytes(path, OneObjectFile(Vec(100, 5, 150)));
  DateTime t;
  // A fixed file time makes the later stamps exact; loadData takes it over as the area's own time.
  t.year = 2020, t.month = 5, t.day = 6, t.hour = 7, t.minute = 8, t.second = 9;
  ASSERT_TRUE(FileSetTime(S(path), t));
  Area &a = *we.getArea(VecI2(1, 2));
  ASSERT_TRUE(a.loadData());
  EXPECT_EQ(CompareDateTime(a.modified, t), 0);
  we.select(a.objectList[0]);
  // Selecting the object is enough to make the area need a save.
  EXPECT_TRUE(a.needsSave());
  ASSERT_TRUE(a.saveFile(S(session)));
  // Selected objects are left out of the file, so only the signature and the end of the chunk list
  // remain.
  Bytes five = {'C', 'H', 'N', 'K', 0};
  EXPECT_EQ(ReadBytes(path), five);
  // The file now lacks an object the world still has, so the area must stay marked for another
  // save.
  EXPECT_TRUE(a.changed);
  FileInfo fi;
  ASSERT_TRUE(fi.get(S(path)));
  DateTime later = t;
  // The new stamp is counted from the old one, not from the clock: 7:08:09 becomes 7:08:11, both
  // on the file and in the area.
  later.second = 11;
  EXPECT_EQ(CompareDateTime(fi.modifyTime, later), 0);
  EXPECT_EQ(CompareDateTime(a.modified, later), 0);
}

TEST_F(AreaFileTest, CustomChunkKeptWholeAfterTheAreasOwn) {
  // The zero inside the payload would end the chunk list if the reader went by content instead of
  // by the chunk's length.
  Bytes custom = {1, 2, 3, 0, 0xFF};
  ByteWriter objs;
  objs.u32(1).raw(ObjRecord(0x20, Vec(1, 2, 3)));
  ByteWriter f;
  f.raw("CHNK").chunk("Derived", 7, custom).chunk("Object", 1, objs.b).u8(0);
  Area &a = loadCell(VecI2(0, 0), f.b);
  ASSERT_TRUE(a.data);
  ASSERT_EQ(a.data->customChunks.count, 1);
  a.changed = true;
  ASSERT_TRUE(a.saveFile(S(session)));
  ByteWriter expect;
  // Name, version 7 and payload come back unaltered, but the chunk has moved: it stood before
  // "Object" when loaded and is written after it.
  expect.raw("CHNK").chunk("Object", 1, objs.b).chunk("Derived", 7, custom).u8(0);
  EXPECT_EQ(ReadBytes(areaPath(session, VecI2(0, 0))), expect.b);
}

TEST_F(AreaFileTest, UnknownVersionsAreSkippedAndTheNextChunkRead) {
  Bytes junk = {9, 9, 9, 9};
  ByteWriter objs;
  objs.u32(1).raw(ObjRecord(0x30, Vec(1, 0, 1)));
  ByteWriter f;
  // Three known names carry versions the reader doesn't know, each passed over as a whole. The
  // last chunk is spelled "OBJECT" and must still be read, so names match whatever their case.
  f.raw("CHNK").chunk("Heightmap", 3, junk).chunk("Object", 9, junk).chunk("AreaPath", 4, junk).chunk("OBJECT", 1, objs.b).u8(0);
  Area &a = loadCell(VecI2(0, 0), f.b);
  EXPECT_EQ(a.heightmap, nullptr);
  EXPECT_EQ(a.data->pathMap, nullptr);
  // A known name with an unknown version isn't kept as a custom chunk either, so a save would not
  // write it back.
  EXPECT_EQ(a.data->customChunks.count, 0);
  EXPECT_EQ(a.objectList.count, 1);
}

TEST_F(AreaFileTest, DamagedFilesReadWhatTheyCanAndFileNothingAtTheOrigin) {
  Flt nan = std::nanf("");
  struct Case {
    const char *what;
    Bytes file;
    Int objects; // in the world, after the load
    Bool changed = false; // to be written again: a record of an unknown version
  };
  // The count is given apart from the records, so a case can claim more objects than it holds.
  auto objChunk = [](UInt count, const Bytes &records) {
    ByteWriter d;
    d.u32(count).raw(records);
    ByteWriter f;
    f.raw("CHNK").chunk("Object", 1, d.b).u8(0);
    return f.b;
  };
  ByteWriter badFirst, nanPos, two;
  // Record version 1 is unknown, as the known one is 0. It stands first, so the good record behind
  // it is lost too and the world stays empty.
  badFirst.u8(1).raw(UidBytes(1)).raw(ParamsBody(Vec(70, 0, 70))).raw(ObjRecord(2, Vec(70, 0, 70)));
  nanPos.raw(ObjRecord(3, Vec(nan, 0, 0)));
  two.raw(ObjRecord(4, Vec(70, 0, 70))).raw(ObjRecord(5, Vec(70, 0, 70)));
  Bytes cut = objChunk(2, two.b);
  // The chunk's stored length now reaches 40 bytes past the end of the file, and no object is
  // taken from it.
  cut.resize(cut.size() - 40);
  ByteWriter noMagic;
  // A complete, valid file follows the wrong signature, so 0 objects means the reader stopped at
  // the first four bytes.
  noMagic.raw("CHNX").raw(objChunk(1, ObjRecord(6, Vec(70, 0, 70))));
  std::vector<Case> cases = {
      {"no magic", noMagic.b, 0},
      {"a count beyond the bytes", objChunk(0xFFFFFFFFu, ObjRecord(7, Vec(70, 0, 70))), 1},
      {"a record of an unknown version ends the chunk", objChunk(2, badFirst.b), 0, true},
      {"a non-finite matrix", objChunk(1, nanPos.b), 0},
      {"a chunk cut short", cut, 0},
      {"empty", Bytes(), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs an empty world, or objects and areas of the case before would be counted
    // again.
    we.closeWorld();
    Area &a = loadCell(VecI2(1, 1), c.file);
    EXPECT_TRUE(a.loaded);
    EXPECT_EQ(we.objects.count(), c.objects);
    // Position (70, 70) belongs to cell (1, 1). An object filed with an unread, zero position
    // would have created cell (0, 0).
    EXPECT_EQ(we.findArea(VecI2(0, 0)), nullptr); // nothing filed at the origin
    EXPECT_EQ(a.changed, c.changed);
  }
}

TEST_F(AreaFileTest, LoadDataReadsTheSessionFirstThenTheEditFolder) {
  WriteBytes(areaPath(edit, VecI2(1, 2)), OneObjectFile(Vec(100, 0, 150)));
  Area &a = *we.getArea(VecI2(1, 2));
  ASSERT_TRUE(a.loadData());
  EXPECT_EQ(a.objectList.count, 1);
  // Takes the object off again, so the next count shows only what the second load read.
  a.unload(true);
  ByteWriter empty;
  // A session file without chunks still hides the one in the edit folder, so the result is 0
  // objects, not 1.
  empty.raw("CHNK").u8(0);
  WriteBytes(areaPath(session, VecI2(1, 2)), empty.b);
  ASSERT_TRUE(a.loadData());
  EXPECT_EQ(a.objectList.count, 0);
  // A missing file leaves the area loaded and empty.
  Area &b = *we.getArea(VecI2(5, 5));
  EXPECT_FALSE(b.loadData());
  EXPECT_TRUE(b.loaded);
}

TEST_F(AreaFileTest, PathMapRoundTripsAndCellsBeyondTheNameLimitWriteNothing) {
  Area &a = *we.getArea(VecI2(-3, 2));
  // No file exists for this cell yet, so the result is ignored; the load is needed for the area's
  // data, which the next line uses.
  a.loadData();
  a.data->pathMap = NewAreaPath();
  a.data->pathMap->create(we.settings.world.pathRes);
  a.setChanged(false);
  ASSERT_TRUE(a.saveFile(S(session)));
  a.unload(true);
  ASSERT_TRUE(a.loadData());
  ASSERT_TRUE(a.data->pathMap);
  EXPECT_EQ(a.data->pathMap->res(), we.settings.world.pathRes);

  Area &far = *we.getArea(VecI2(40000, 0));
  far.loadData();
  far.setChanged(false);
  EXPECT_FALSE(far.saveFile(S(session)));
  // A refused save must not pass for a finished one, so the area is still marked as changed.
  EXPECT_TRUE(far.changed);
  // File names are the cell's x and y joined by a comma and a space. The only entry is the first
  // area's, so the refused save left no partial file.
  EXPECT_EQ(FolderNames(session + "/Area"), std::vector<std::string>{"-3, 2"});
}

TEST_F(AreaFileTest, UnloadKeepsSelectedObjectsUnlessAll) {
  Area &a = *we.getArea(VecI2(0, 0));
  a.loadData();
  // Both references are used after the second object is added, so the world's container must not
  // move its elements.
  Obj &keep = we.newObject(), &drop = we.newObject();
  keep.params.matrix.pos = drop.params.matrix.pos = Vec(1, 0, 1);
  keep.attach(false);
  drop.attach(false);
  we.select(&keep);
  // Cleared after attaching, so that a set flag further down could only come from unload.
  a.changed = false;
  a.unload(false);
  EXPECT_FALSE(a.loaded);
  EXPECT_FALSE(a.changed); // taking objects off is no change
  ASSERT_EQ(we.objects.count(), 1);
  EXPECT_EQ(&we.objects.elm(0), &keep);
  EXPECT_EQ(we.selection.count, 1);
  // The kept object stays in the area's list although the area no longer counts as loaded.
  EXPECT_EQ(a.objectList.count, 1);
  a.unload(true);
  EXPECT_EQ(we.objects.count(), 0);
  EXPECT_EQ(we.selection.count, 0);
}

TEST_F(AreaFileTest, OneSnapshotPerStepHoldingTheAreaAsItWas) {
  WriteBytes(areaPath(session, VecI2(1, 2)), OneObjectFile(Vec(100, 5, 150)));
  Area &a = *we.getArea(VecI2(1, 2));
  a.loadData();
  // The first call stores the area and sets snapshotTaken; the flag keeps the second from adding
  // another snapshot until clearSnapshots resets it.
  a.setChanged(true);
  a.setChanged(true);
  ASSERT_EQ(we.snapshots.count, 1);
  EXPECT_TRUE(a.snapshotTaken);
  AreaSnapshot &s = we.snapshots[0];
  EXPECT_EQ(s.xy, VecI2(1, 2));
  EXPECT_EQ(FileBytes(s.content), OneObjectFile(Vec(100, 5, 150)));
  we.clearSnapshots();
  EXPECT_FALSE(a.snapshotTaken);
  EXPECT_EQ(we.snapshots.count, 0);
  // An area that is not loaded is loaded for its snapshot and unloaded again.
  Area &b = *we.getArea(VecI2(3, 3));
  b.snapshot();
  EXPECT_FALSE(b.loaded);
  EXPECT_EQ(we.snapshots.count, 1);
}

TEST_F(AreaFileTest, NeighboursLinkBothWaysAndCloseWorldDeletesThem) {
  // The centre comes first, when it has no neighbours, so all eight of its links must be filled in
  // as the later areas are made.
  const VecI2 order[] = {{1, 1}, {0, 0}, {2, 2}, {0, 2}, {2, 0}, {1, 0}, {0, 1}, {2, 1}, {1, 2}};
  for (VecI2 c : order) we.getArea(c);
  Area &m = *we.findArea(VecI2(1, 1));
  EXPECT_EQ(m.left, we.findArea(VecI2(0, 1)));
  EXPECT_EQ(m.right, we.findArea(VecI2(2, 1)));
  EXPECT_EQ(m.down, we.findArea(VecI2(1, 0)));
  EXPECT_EQ(m.up, we.findArea(VecI2(1, 2)));
  EXPECT_EQ(m.leftDown, we.findArea(VecI2(0, 0)));
  EXPECT_EQ(m.leftUp, we.findArea(VecI2(0, 2)));
  EXPECT_EQ(m.rightDown, we.findArea(VecI2(2, 0)));
  EXPECT_EQ(m.rightUp, we.findArea(VecI2(2, 2)));
  EXPECT_EQ(m.left->right, &m);
  EXPECT_EQ(m.leftDown->rightUp, &m);
  EXPECT_EQ(m.rightUp->leftDown, &m);
  EXPECT_EQ(m.up->down, &m);
  EXPECT_EQ(we.findArea(VecI2(0, 0))->right, we.findArea(VecI2(1, 0)));
  // Deletes the areas, so m and the pointers reached through it must not be used after this.
  we.closeWorld();
  EXPECT_EQ(we.findArea(VecI2(1, 1)), nullptr);
}

TEST_F(AreaFileTest, EnsureHeightmapMakesOneAtTheGridLevelOnce) {
  we.settings.world.setHeightmapRes(17);
  // The new terrain is flat at this height, which is why the samples below expect 16.
  we.gridLevel = 16;
  Area &a = *we.getArea(VecI2(0, 0));
  a.loadData();
  a.ensureHeightmap(false, true);
  ASSERT_TRUE(a.heightmap);
  EXPECT_EQ(a.heightmap->resolution(), 17);
  EXPECT_NEAR(a.heightAt(Vec2(30, 30)), 16, 1e-4);
  EXPECT_TRUE(a.changed);
  EXPECT_TRUE(we.worldChanged);
  EXPECT_EQ(we.snapshots.count, 1);
  // The same pointer after a second call proves that existing terrain is kept, not rebuilt.
  AreaHeightmap *first = a.heightmap;
  a.ensureHeightmap(false, true);
  EXPECT_EQ(a.heightmap, first);
  HeightmapBuildWork work;
  a.buildMesh(false, false, false, work);
  EXPECT_GT(a.heightmap->mesh.parts.count, 0);
  // The terrain survives the area file.
  ASSERT_TRUE(a.saveFile(S(session)));
  a.unload(true);
  ASSERT_TRUE(a.loadData());
  ASSERT_TRUE(a.heightmap);
  EXPECT_EQ(a.heightmap->resolution(), 17);
  EXPECT_NEAR(a.heightAt(Vec2(30, 30)), 16, 1e-4);
}

TEST_F(AreaFileTest, HeightAndNormalSampling) {
  Area &a = *we.getArea(VecI2(1, 0));
  // Without a heightmap an area is flat ground at height 0 with its normal straight up.
  EXPECT_EQ(a.heightAt(Vec2(70, 10)), 0);
  EXPECT_EQ(a.normalAt(Vec2(70, 10), 1), Vec(0, 1, 0));
  // The stored heights go from 0.25 to 0.75 and are scaled by the area's width: 0.25 * 64 = 16 and
  // 0.75 * 64 = 48.
  GiveHeightmap(a, 5, 0.25f, 0.5f); // 16 m at the left border rising to 48 m at the right
  EXPECT_NEAR(a.heightAt(Vec2(64, 10)), 16, 1e-4);
  // x 96 is halfway across the cell from 64 to 128, so the height is halfway as well: 32.
  EXPECT_NEAR(a.heightAt(Vec2(96, 10)), 32, 1e-4);
  EXPECT_NEAR(a.heightAt(Vec2(500, 10)), 48, 1e-4); // clamped to the border samples
  EXPECT_NEAR(a.heightAt(Vec2(-500, 10)), 16, 1e-4);
  Bool found = false;
  EXPECT_NEAR(we.heightAt(Vec2(96, 10), &found), 32, 1e-4);
  EXPECT_TRUE(found);
  // The world picks the cell first. x -10 lies in column -1, where no area exists, so it answers 0
  // and not found instead of clamping as the area does.
  EXPECT_EQ(we.heightAt(Vec2(-10, 10), &found), 0);
  EXPECT_FALSE(found);
  Vec n = a.normalAt(Vec2(96, 32), 4);
  // Heights differ by 0.25 over two texels, times the width 5, against the 2 of y.
  EXPECT_NEAR(n.y, 2 / std::sqrt(1.25f * 1.25f + 4), 1e-4);
  // The ground rises towards +x, so the normal leans towards -x; along z it is level.
  EXPECT_LT(n.x, 0);
  EXPECT_NEAR(n.z, 0, 1e-5);
}

} // namespace
