// World settings and their file (hand-made fixtures of every version), the folder operations:
// new worlds, sessions, saving a world (the session's files moved into Edit, what was at the
// path moved aside), the area file listing and the order of reading.
#include "WorldCoreFixtures.h"
#include "misc/Text.h"

using namespace KV;
using namespace KV::Edit;
using namespace KV::Test;

namespace {

DateTime Time(Int year, Int month, Int day, Int hour, Int minute, Int second) {
  DateTime t;
  t.year = year, t.month = Byte(month), t.day = Byte(day), t.hour = Byte(hour), t.minute = Byte(minute), t.second = Byte(second);
  return t;
}

// The world settings record: version 0, area size, heightmap resolution, path resolution.
ByteWriter &BareWorld(ByteWriter &w) { return w.u8(0).f32(48).i32(33).i32(20); }

Bytes SettingsFile() {
  ByteWriter w;
  w.u8(1);
  BareWorld(w);
  w.u8(0).f32(48).f32(0.5f).f32(1.8f).f32(0.4f).f32(0.6f).f32(0.25f).f32(0.2f);
  for (Int i = 0; i < 6; i++) w.u8(Byte(i)).u8(30).u8(12).u8(Byte(1 + i)).u8(2).i32(2021); // s, m, h, day, month, year
  return w.b;
}

TEST(EditWorldSettings, SettingsFixtureOfVersion1) {
  Bytes b = SettingsFile();
  ASSERT_EQ(b.size(), 97u);
  File f(b.data(), Long(b.size()));
  EditWorldSettings s;
  ASSERT_TRUE(s.load(f));
  EXPECT_EQ(s.world.areaSize, 48);
  EXPECT_EQ(s.world.heightmapRes, 33);
  EXPECT_EQ(s.world.pathRes, 20);
  EXPECT_EQ(s.path.controllerRadius, 0.5f);
  EXPECT_EQ(s.path.cellHeight, 0.2f);
  EXPECT_EQ(CompareDateTime(s.times[5], Time(2021, 2, 6, 12, 30, 5)), 0);
  File out;
  out.writeMemory();
  s.save(out);
  EXPECT_EQ(FileBytes(out), b);
}

TEST(EditWorldSettings, BareVersion0AndOtherVersions) {
  ByteWriter bare;
  BareWorld(bare);
  ASSERT_EQ(bare.b.size(), 13u);
  File f(bare.b.data(), 13);
  EditWorldSettings s;
  s.setControllerRadius(1);
  ASSERT_TRUE(s.load(f));
  EXPECT_EQ(s.world.areaSize, 48);
  EXPECT_EQ(s.world.pathRes, 20);
  EXPECT_EQ(s.path.areaSize, 48); // path settings reset, given the world's area size
  EXPECT_EQ(s.path.controllerRadius, PathSettings().controllerRadius);
  EXPECT_FALSE(s.times[0].isValid());

  struct Bad {
    const char *what;
    Bytes b;
  };
  Bytes v2 = SettingsFile();
  v2[0] = 2;
  Bytes cut = SettingsFile();
  cut.resize(90);
  for (const Bad &c : {Bad{"version 2", v2}, Bad{"times cut short", cut}, Bad{"empty", {}}, Bad{"bare cut", {0, 0, 0}}}) {
    SCOPED_TRACE(c.what);
    File g(c.b.data(), Long(c.b.size()));
    EditWorldSettings t;
    t.setCellSize(2);
    t.world.setAreaSize(100);
    EXPECT_FALSE(t.load(g));
    EXPECT_EQ(t.world.areaSize, WorldSettings().areaSize); // everything reset
    EXPECT_FALSE(t.times[4].isValid());
  }
}

TEST(EditWorldSettings, NewerThanAndMerge) {
  EditWorldSettings a, b;
  EXPECT_FALSE(a.newerThan(b));
  b.setMaxClimbHeight(1.5f);
  EXPECT_TRUE(b.newerThan(a));
  EXPECT_FALSE(a.newerThan(b));
  EXPECT_TRUE(a.merge(b));
  EXPECT_EQ(a.path.maxClimbHeight, 1.5f);
  EXPECT_EQ(CompareDateTime(a.times[2], b.times[2]), 0);
  EXPECT_FALSE(a.merge(b)); // nothing later any more
  b.path.cellHeight = 0.5f;
  b.times[5] = Time(2030, 1, 1, 0, 0, 0);
  EXPECT_TRUE(a.merge(b));
  EXPECT_EQ(a.path.cellHeight, 0.5f);
  b.times[0] = Time(2030, 1, 1, 0, 0, 0);
  b.path.controllerRadius = -5; // taken through the clamping setter
  EXPECT_TRUE(a.merge(b));
  EXPECT_EQ(a.path.controllerRadius, 0);
}

struct FolderTest : WorldTest {};

TEST_F(FolderTest, SettingsAreReadFromTheSessionElseTheEditFolderAndWrittenIntoTheSession) {
  WriteBytes(edit + "/Settings", SettingsFile());
  we.worldDataPending = true;
  we.loadWorldData();
  EXPECT_EQ(we.settings.world.areaSize, 48);
  EXPECT_FALSE(we.worldDataPending);
  we.settings.world.setAreaSize(80);
  we.saveSettings();
  EXPECT_EQ(ReadBytes(session + "/Settings").size(), 97u);
  EXPECT_EQ(ReadBytes(edit + "/Settings"), SettingsFile());
  we.worldDataPending = true;
  we.loadWorldData();
  EXPECT_EQ(we.settings.world.areaSize, 80);
  EXPECT_FALSE(we.loadSettings(Str()));
  EXPECT_FALSE(we.loadSettings(S(tmp / "none")));
  EXPECT_EQ(we.settings.world.areaSize, WorldSettings().areaSize); // reset
}

TEST_F(FolderTest, ListAreaFilesTakesOnlyExactCellNames) {
  for (const char *name : {"3, -2", "0, 0", "-32767, 32767", "junk", "1,2", "99999, 0", "01, 2", "-0, 1", "1, 2 ", "1, 2@new", "+1, 2"})
    WriteBytes(session + "/Area/" + name, Bytes{1});
  WriteBytes(edit + "/Area/3, -2", Bytes{1});
  WriteBytes(edit + "/Area/5, 6", Bytes{1});
  FolderCreate(S(session + "/Area/7, 7")); // a folder is no file
  Memc<VecI2> cells;
  cells.add(VecI2(100, 100));
  we.listAreaFiles(cells);
  std::vector<std::pair<Int, Int>> got;
  for (Int i = 0; i < cells.count; i++) got.push_back({cells[i].x, cells[i].y});
  std::sort(got.begin(), got.end());
  std::vector<std::pair<Int, Int>> want = {{-32767, 32767}, {0, 0}, {3, -2}, {5, 6}};
  EXPECT_EQ(got, want);
  EXPECT_TRUE(AreaFileNameValid(u"-5, 12"));
  EXPECT_FALSE(AreaFileNameValid(u"32768, 0"));
}

TEST_F(FolderTest, NewAndUnsavedWorldsLiveAmongTheUsersData) {
  we.newWorld(200, 20, 100);
  EXPECT_EQ(we.settings.world.areaSize, 128);
  EXPECT_EQ(we.settings.path.areaSize, 128);
  EXPECT_EQ(we.settings.world.heightmapRes, 33);
  EXPECT_EQ(we.settings.world.pathRes, 64);
  EXPECT_EQ(we.worldFolder.length(), 0);
  Str s = we.sessionFolder;
  EXPECT_TRUE(TextContains(s.text(), u"World Editor Temp "));
  EXPECT_TRUE(TextStartsWith(s.text(), WorldEditor::sessionParent().text())) << "never relative to the working folder";
  EXPECT_EQ(s.firstChar(), '/');
  FileInfo fi;
  EXPECT_TRUE(fi.get(s + u"/Area"));
  we.newWorld(10, 300, 3);
  EXPECT_EQ(we.settings.world.areaSize, 32);
  EXPECT_EQ(we.settings.world.heightmapRes, 129);
  EXPECT_EQ(we.settings.world.pathRes, 16);
  we.del();
  EXPECT_FALSE(fi.get(s)); // the old session went with it
  // A folder without "Edit" opens an unsaved world whose session lives beside the application too
  // (one test for both: processes running side by side would share those folders).
  std::string plain = tmp / "plain";
  FolderCreate(S(plain));
  we.openSession(S(plain), Str());
  EXPECT_EQ(we.worldFolder.length(), 0);
  EXPECT_TRUE(TextContains(we.sessionFolder.text(), u"World Editor Temp "));
  we.del();
}

TEST_F(FolderTest, OpenSessionOfAWorldOrOfAFolderWithoutEdit) {
  WriteBytes(edit + "/Area/1, 1", Bytes{'C', 'H', 'N', 'K', 0});
  std::string old = session;
  we.openSession(S(world), Str());
  EXPECT_TRUE(EqualPath(we.worldFolder, S(world)));
  EXPECT_TRUE(TextStartsWith(we.sessionFolder.text(), S(world + "/Temp ").text()));
  EXPECT_FALSE(we.worldChanged);
  EXPECT_FALSE(FileInfo().get(S(old))); // the previous session was deleted
  // A given session that holds files marks the world changed.
  std::string resumed = world + "/Temp resumed";
  FolderCreate(S(resumed + "/Area"));
  WriteBytes(resumed + "/Area/0, 0", Bytes{'C', 'H', 'N', 'K', 0});
  we.openSession(S(world), S(resumed));
  EXPECT_TRUE(we.worldChanged);
  we.del();
}

TEST_F(FolderTest, SavingAnUnsavedWorldMovesTheSessionIntoEditThenAgainIntoTheSameFolder) {
  // An unsaved world, its session in the temporary folder.
  we.closeWorld();
  we.setPaths(Str(), S(tmp / "World Editor Temp t"));
  we.createFolders();
  Str unsaved = we.sessionFolder;
  Area &a = *we.getArea(VecI2(2, 3));
  a.loadData();
  a.setChanged(false);
  std::string target = tmp / "Saved";
  ASSERT_TRUE(we.saveWorld(S(target)));
  EXPECT_FALSE(we.worldChanged);
  EXPECT_TRUE(EqualPath(we.worldFolder, S(target)));
  EXPECT_EQ(ReadBytes(target + "/Edit/Area/2, 3"), (Bytes{'C', 'H', 'N', 'K', 0}));
  EXPECT_EQ(ReadBytes(target + "/Edit/Settings").size(), 97u);
  EXPECT_FALSE(FileInfo().get(unsaved));
  Str second = we.sessionFolder;
  EXPECT_TRUE(TextStartsWith(second.text(), S(target + "/Temp ").text()));

  Area &b = *we.getArea(VecI2(-1, 0));
  b.loadData();
  b.setChanged(false);
  ASSERT_TRUE(we.saveWorld(S(target)));
  EXPECT_TRUE(EqualPath(we.sessionFolder, second)); // the same session, made again
  EXPECT_TRUE(FileInfo().get(second + u"/Area"));
  EXPECT_EQ(ReadBytes(target + "/Edit/Area/-1, 0").size(), 5u);
  EXPECT_EQ(ReadBytes(target + "/Edit/Area/2, 3").size(), 5u);
  EXPECT_EQ(FolderNames(std::string(AnsiStr(second).text()) + "/Area"), std::vector<std::string>{});
  we.del();
}

TEST_F(FolderTest, SavingIntoAnotherWorldMovesItAsideWholeAndAForeignFolderIsRefused) {
  WriteBytes(edit + "/Area/4, 4", Bytes{'C', 'H', 'N', 'K', 0});
  // A folder that holds files but no world is refused, untouched; the world stays changed.
  std::string foreign = tmp / "Foreign";
  FolderCreate(S(foreign));
  WriteBytes(foreign + "/keep.txt", Bytes{'k'});
  we.worldChanged = true;
  EXPECT_FALSE(we.saveWorld(S(foreign)));
  EXPECT_TRUE(we.worldChanged);
  EXPECT_GT(we.saveMessage.length(), 0);
  EXPECT_EQ(ReadBytes(foreign + "/keep.txt"), Bytes{'k'});
  EXPECT_FALSE(FileInfo().get(S(foreign + "/Edit")));
  // Another world is moved aside whole.
  std::string target = tmp / "Other";
  FolderCreate(S(target + "/Edit"));
  WriteBytes(target + "/Edit/Settings", Bytes{'s'});
  WriteBytes(target + "/keep.txt", Bytes{'k'});
  ASSERT_TRUE(we.saveWorld(S(target)));
  EXPECT_EQ(ReadBytes(target + "/Edit/Area/4, 4").size(), 5u); // the old world's Edit copied
  EXPECT_FALSE(FileInfo().get(S(target + "/keep.txt")));
  EXPECT_EQ(ReadBytes(target + ".old0/keep.txt"), Bytes{'k'});
  EXPECT_EQ(ReadBytes(edit + "/Area/4, 4").size(), 5u); // the old world is untouched
  // An empty folder takes the world.
  std::string empty = tmp / "Empty";
  FolderCreate(S(empty));
  ASSERT_TRUE(we.saveWorld(S(empty)));
  EXPECT_EQ(ReadBytes(empty + "/Edit/Area/4, 4").size(), 5u);
  // A folder that holds the open world cannot be moved aside.
  EXPECT_FALSE(we.saveWorld(S(tmp.path)));
  EXPECT_FALSE(we.saveWorld(u"/"));
  we.del();
}

} // namespace
