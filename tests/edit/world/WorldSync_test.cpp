// The World Editor's synchronisation: the comparison of area files by their times (a table), the
// server's names taken only in their expected form, and whole runs against our data server on
// loopback: two editors sharing areas and lakes, the settings that don't match, the files that
// vanish before they are sent, restoring to a time.
#include "WorldCoreFixtures.h"
#include "../server/FileServerTestUtil.h"
#include "edit/server/FileServer.h"
#include "edit/world/WaypointMode.h"
#include "edit/world/WorldSync.h"
#include "edit/world/WorldSyncRestore.h"
#include "gui/GuiFixture.h"
#include "misc/MsgBoxHook.h"
#include "misc/Pak.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>

using namespace KV;
using namespace KV::Edit;
using namespace KV::Test;

namespace {

// Only the year and the second vary; the rest is fixed at 4 March, 05:06. Two values of the same
// year therefore differ by exactly their seconds.
DateTime At(Int year, Int second = 0) {
  DateTime t;
  t.year = year, t.month = 3, t.day = 4, t.hour = 5, t.minute = 6, t.second = Byte(second);
  return t;
}

// Breaks the time down in UTC, so the result doesn't depend on the machine's time zone. tm_year
// counts from 1900 and tm_mon from 0, hence the two corrections: 0 gives 1970-01-01 00:00:00.
DateTime OfSeconds(time_t t) {
  struct tm u;
  gmtime_r(&t, &u);
  DateTime d;
  d.year = u.tm_year + 1900, d.month = Byte(u.tm_mon + 1), d.day = Byte(u.tm_mday);
  d.hour = Byte(u.tm_hour), d.minute = Byte(u.tm_min), d.second = Byte(u.tm_sec);
  return d;
}

// Sets the access and the modification time, both with zero nanoseconds so that comparisons work
// on whole seconds. The file must exist already, so tests write it first and set its time after.
void SetTime(const std::string &path, time_t t) {
  struct timespec times[2] = {{t, 0}, {t, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Polls every 5 ms on the calling thread. The condition is tested before the clock, so one that
// already holds succeeds even with a wait of 0. The unsigned difference stays right when the timer
// wraps round.
template <class F> Bool WaitUntil(F done, Int ms) {
  UInt start = OS::TimerMs();
  while (!done()) {
    if (OS::TimerMs() - start > UInt(ms)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A missing file gives 0, which no test uses as an expected time, so a check against it fails as
// it would for a wrong time.
time_t TimeOf(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// --- the comparison ---

TEST(WorldSyncCompare, TimesWithinASecondStayAndTheNewerSideWins) {
  // One row describes the file "1, 2": its second on each side, and whether it should remain in
  // the list to send or in the list to receive.
  struct Case {
    const char *what;
    Int localSecond, serverSecond; // -1: the side has no such file
    Bool sent, received;
  };
  const Case cases[] = {
      {"exactly one second apart", 10, 11, false, false},
      {"one second the other way", 11, 10, false, false},
      {"equal", 10, 10, false, false},
      {"local two seconds older", 10, 12, false, true},
      {"local two seconds newer", 12, 10, true, false},
      {"only here", 10, -1, true, false},
      {"only there", -1, 10, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SyncLocalFile> local;
    std::vector<SyncServerFile> server;
    if (c.localSecond >= 0) local.push_back({u"W/Area/1, 2", u"/x/Area/1, 2", u"1, 2", At(2020, c.localSecond)});
    if (c.serverSecond >= 0) server.push_back({u"1, 2", At(2020, c.serverSecond)});
    // Others around it, so that the search must find the right one.
    local.push_back({u"W/Area/0, 0", u"/x/Area/0, 0", u"0, 0", At(2020, 30)});
    // "0, 0" has the same time on both sides and must drop out of both lists; "9, 9" exists only
    // on the server and must stay in every row.
    server.push_back({u"0, 0", At(2020, 30)});
    server.push_back({u"9, 9", At(2020, 30)});
    // Works on the lists in place: what is left in `local` is to be sent, what is left in `server`
    // is to be received. With seconds 12 here and 10 there, "1, 2" stays in `local` and leaves
    // `server`; with 10 and 11 it leaves both.
    CompareAreaFiles(local, server);
    ASSERT_EQ(local.size(), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_EQ(std::u16string(local[0].name.text()), u"1, 2");
    }
    Bool received = false;
    for (const SyncServerFile &f : server) received |= std::u16string(f.name.text()) == u"1, 2";
    EXPECT_EQ(received, c.received);
    EXPECT_EQ(server.size(), 1u + (c.received ? 1 : 0)); // "9, 9" only there
  }
}

// Both 1601 and year 0 are raised to the same moment on 2 January 1970, while a time in 2020
// passes through unchanged.
TEST(WorldSyncCompare, TimesBefore1970CountAsTheEarliestTheDiskStores) {
  DateTime old = At(1601), none;
  none.year = 0;
  DateTime early = SyncTime(old);
  EXPECT_EQ(early.year, 1970);
  EXPECT_EQ(early.day, 2);
  EXPECT_EQ(CompareDateTime(SyncTime(none), early), 0);
  EXPECT_EQ(CompareDateTime(SyncTime(At(2020)), At(2020)), 0);
  // The local file still carries 1601 and the server's copy the raised time. They count as equal
  // only because the comparison raises both; otherwise the server's copy would look newer and be
  // fetched.
  std::vector<SyncLocalFile> local{{u"W/Area/1, 2", u"/x", u"1, 2", old}};
  std::vector<SyncServerFile> server{{u"1, 2", early}};
  CompareAreaFiles(local, server);
  EXPECT_TRUE(local.empty() && server.empty());
}

// Kind 1 is a file, as opposed to the folder of kind 0 in the table below. The time is the same
// for every entry, as these tests look only at names.
FileServerEntry Entry(const char16_t *name, Byte kind = 1) {
  FileServerEntry e;
  e.kind = kind;
  e.name = name;
  e.changed = At(2020);
  return e;
}

// Names fail in two ways. One that is merely not an exact cell name, such as "01, 2", is left out
// and the rest is kept. One that is empty, or has a slash, a colon or "..", makes the whole
// listing refused.
TEST(WorldSyncCompare, TheServersNamesAreTakenOnlyInTheirExpectedForm) {
  struct Case {
    const char16_t *name;
    Byte kind;
    Bool whole, taken; // whole: the listing is taken at all
  };
  const Case cases[] = {
      {u"1, 2", 1, true, true},      {u"-3, 40", 1, true, true},   {u"01, 2", 1, true, false},
      {u"1,2", 1, true, false},      {u"1, 2.tmp", 1, true, false}, {u"5, 5", 0, true, false}, // a folder
      {u"..", 1, false, false},      {u"../x", 1, false, false},   {u"/etc/passwd", 1, false, false},
      {u"C:x", 1, false, false},     {u"1, 2:s", 1, false, false}, {u"", 1, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Int(&c - cases));
    std::vector<SyncServerFile> out;
    std::vector<FileServerEntry> entries{Entry(u"0, 0"), Entry(c.name, c.kind)};
    EXPECT_EQ(TakeServerAreas(entries, true, RectangleI(), out), c.whole);
    // The valid "0, 0" comes first in every listing, so a taken name gives 2 entries, a skipped
    // one 1. A refused listing must give 0, which shows that entries accepted before the bad name
    // are not handed out.
    EXPECT_EQ(out.size(), c.whole ? 1u + (c.taken ? 1 : 0) : 0u);
  }
  // Outside the cells: left out unless every area is synchronised.
  std::vector<SyncServerFile> out;
  ASSERT_TRUE(TakeServerAreas({Entry(u"0, 0"), Entry(u"5, 5")}, false, RectangleI(0, 0, 2, 2), out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(std::u16string(out[0].name.text()), u"0, 0");
}

TEST(WorldSyncCompare, VersionListsAreTakenOnlyForAreaFilesOfTheFolder) {
  // The first time of a record is when the server stored the version, the second is the file's own
  // modification time. Both are packed with toMemoryForm, the form in which the records carry
  // them.
  auto record = [](time_t stored, time_t modified) {
    FileVersionRecord r;
    OfSeconds(stored).toMemoryForm(r.first);
    OfSeconds(modified).toMemoryForm(r.second);
    return r;
  };
  const Str folder = u"Land/Edit/Area";
  std::vector<FileServerVersions> files{{u"Land/Edit/Area/1, 1", {record(1000, 10), record(3000, 30)}},
                                        {u"Land/Edit/Area/-2, 5", {record(2000, 20), record(3000, 31)}}};
  std::vector<WorldSync::FileVersions> out;
  std::vector<DateTime> times;
  // The paths come out relative to the world's Edit folder: "Land/Edit/Area/1, 1" becomes "Area/1,
  // 1". `times` gathers the stored times of all files together.
  ASSERT_TRUE(TakeServerVersions(files, folder, out, times));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(std::u16string(out[0].path.text()), u"Area/1, 1");
  EXPECT_EQ(std::u16string(out[1].path.text()), u"Area/-2, 5");
  ASSERT_EQ(out[1].versions.size(), 2u);
  EXPECT_EQ(CompareDateTime(out[1].versions[0].time, OfSeconds(2000)), 0);
  EXPECT_EQ(CompareDateTime(out[1].versions[0].modified, OfSeconds(20)), 0);
  // Every time once, newest first.
  ASSERT_EQ(times.size(), 3u);
  EXPECT_EQ(CompareDateTime(times[0], OfSeconds(3000)), 0);
  EXPECT_EQ(CompareDateTime(times[2], OfSeconds(1000)), 0);

  // Each path differs from the asked folder plus a cell name in one way: climbing out, an extra
  // level, another folder, a drive or stream colon, no name, a missing slash, or different case.
  const char16_t *const refused[] = {
      u"Land/Edit/Area/../../x", u"Land/Edit/Area/1, 1/2", u"Land/Edit/Other/1, 1", u"Land/Edit/Area/C:x",
      u"Land/Edit/Area/1, 1:s",  u"/etc/passwd",           u"Land/Edit/Area",       u"Land/Edit/Area/",
      u"Land/Edit/Area/..",      u"Land/Edit/Area1, 1",    u"Land/Edit/Area/Settings",
      u"land/edit/area/3, 3", // the server names what was asked for exactly
  };
  for (const char16_t *path : refused) {
    SCOPED_TRACE(std::string(AnsiStr(Str(path)).text()));
    // The two good files stay in front of the bad one, so the call must refuse the whole answer
    // because of a single path rather than skip it.
    std::vector<FileServerVersions> bad = files;
    bad.push_back({path, {record(4000, 40)}});
    EXPECT_FALSE(TakeServerVersions(bad, folder, out, times));
  }
}

TEST(WorldSyncCompare, TheListAnswerMustBeTheFoldersAndReadWhole) {
  // Builds an answer as the reader expects it: the folder, one byte, the entry count, then the
  // entries. `extraCount` raises only the declared count, so the message can promise more entries
  // than it holds.
  auto message = [](const Str &folder, const std::vector<FileServerEntry> &entries, Int extraCount) {
    File f;
    f.writeMemory();
    f.putStr(folder).putByte(1).putVarUInt(UInt(entries.size() + size_t(extraCount)));
    for (const FileServerEntry &e : entries) e.saveFlat(f);
    std::vector<Byte> b(size_t(f.size()));
    // Writing left the position at the end, so it goes back to the start before the bytes are
    // copied out.
    f.pos(0);
    f.get(b.data(), Int(b.size()));
    return b;
  };
  std::vector<SyncServerFile> out;
  std::vector<Byte> good = message(u"W/Edit/Area/", {Entry(u"1, 1"), Entry(u"2, 2")}, 0);
  File g(good.data(), Long(good.size()));
  ASSERT_TRUE(ReadAreaListAnswer(g, u"W/Edit/Area/", true, RectangleI(), out));
  EXPECT_EQ(out.size(), 2u);
  std::vector<Byte> other = message(u"W/Edit/Area/../../x", {Entry(u"1, 1")}, 0);
  File o(other.data(), Long(other.size()));
  // The entry itself is valid here; the answer is refused because the folder it names is not the
  // one asked for.
  EXPECT_FALSE(ReadAreaListAnswer(o, u"W/Edit/Area/", true, RectangleI(), out));
  // More entries declared than the message holds.
  std::vector<Byte> cut = message(u"W/Edit/Area/", {Entry(u"1, 1"), Entry(u"2, 2")}, 1000);
  File c(cut.data(), Long(cut.size()));
  // The count says 1002 but two entries follow. The reader must report failure rather than return
  // the two it could read.
  EXPECT_FALSE(ReadAreaListAnswer(c, u"W/Edit/Area/", true, RectangleI(), out));
}

// --- runs against our server ---

std::mutex BoxesLock;
std::vector<std::u16string> Boxes; // guarded by BoxesLock

// Stands in for the message box, so a test neither stops at one nor loses its text. The title is
// dropped. The lock is needed because a run may report from its own thread while the test reads
// the list.
void RecordBox(const Str &, const Str &text) {
  std::lock_guard<std::mutex> guard(BoxesLock);
  Boxes.push_back(text.text());
}

// One server holding "Land/Edit"; two editors, each with its data folder holding "Land", opened in
// turn in the one World Editor.
struct SyncTest : ::testing::Test {
  TempDir tmp{"kv_wsync"};
  std::string root = tmp / "server";
  FileServer server;
  // Refers to `server`, so it must be declared after it: members are destroyed in reverse order,
  // which ends the loop before the server, and the temporary folder last.
  ServerLoop<FileServer> loop{server};
  WorldEditor &we = WorldEditorObj;
  WorldSync &sync = WorldSyncObj;

  void SetUp() override {
    // Data kept under the user's data folder goes into the temporary folder instead, so tests
    // neither read nor leave anything in the real one.
    setenv("XDG_DATA_HOME", (tmp / "xdg").c_str(), 1);
    std::filesystem::create_directories(root);
    server.root(root.c_str());
    server.secret("pw");
    ASSERT_TRUE(loop.start());
    MsgBoxHook = RecordBox;
    {
      std::lock_guard<std::mutex> guard(BoxesLock);
      Boxes.clear();
    }
    we.registerGlobalTypes();
    // A global that one test switches off, so it is set again before each test.
    syncAllAreas = true;
  }
  void TearDown() override {
    // The run's thread goes first, because a run uses the connection and the world taken down
    // after it. The message hook stays in place until then, and the server stops last.
    sync.thread.del();
    sync.disconnect();
    sync.dataFolder = Str();
    we.del();
    MsgBoxHook = nullptr;
    loop.stop();
  }
  std::string data(const char *editor) const { return tmp / editor; }
  // The name is fixed, so opening the same editor a second time finds its earlier session with the
  // files in it.
  std::string session(const char *editor) const { return data(editor) + "/Land/Temp s"; }
  std::string edit(const char *editor) const { return data(editor) + "/Land/Edit"; }
  // Opens the editor's world (made when missing) with its session.
  void open(const char *editor) {
    // Both editors take turns in the same global objects, so the previous editor's thread and
    // connection must end before its world is closed and the paths change.
    sync.thread.del();
    sync.disconnect();
    we.closeWorld(); // the other editor's session stays, as it would on its machine
    std::filesystem::create_directories(edit(editor) + "/Area");
    we.setPaths(S(data(editor) + "/Land"), S(session(editor)));
    we.createFolders();
    we.worldDataPending = true;
    we.loadWorldData();
    // Settings are made only when neither folder has them, so a reopened editor keeps its own.
    // Both editors start with area size 64, because a run stops when the server's settings don't
    // match.
    if (!DiskExists(S(session(editor) + "/Settings")) && !DiskExists(S(edit(editor) + "/Settings"))) {
      we.settings.reset();
      we.settings.world.setAreaSize(64);
      we.settings.path.setAreaSize(64);
      we.saveSettings();
    }
    we.worldChanged = false;
    // The folder above "Land", with a closing slash. On the server the same world is then found as
    // "Land/Edit".
    sync.dataFolder = S(data(editor) + "/");
    sync.loginWaitMs = 5000;
  }
  // Logs in anew for each run and then synchronises on the calling thread, so everything can be
  // checked as soon as it returns. False means either step failed; shown() tells which messages
  // appeared.
  Bool run() {
    if (!sync.connect(server.address(), u"me", u"pw")) return false;
    return sync.sync();
  }
  // The lake is a triangle whose first corner's x serves as its name in hasLakeAt. A test that
  // needs a particular modification time sets `modified` after this returns, since changed() is
  // called here.
  Lake &addLake(Flt x) {
    Lake &l = we.lakes.add();
    Memc<Vec> &poly = l.polys.New();
    poly.add(Vec(x, 0, 0));
    poly.add(Vec(x + 10, 0, 0));
    poly.add(Vec(x, 0, 10));
    l.changed();
    we.lakeList.add(&l);
    return l;
  }
  // Compares floats exactly, which works because the tests use small whole numbers. Lakes without
  // a polygon or a point are passed over before the first point is read.
  Bool hasLakeAt(Flt x) const {
    for (Int i = 0; i < we.lakes.count(); i++)
      if (we.lakes.elm(i).polys.count && we.lakes.elm(i).polys[0].count && we.lakes.elm(i).polys[0][0].x == x) return true;
    return false;
  }
  // Joins the messages into plain text for a failed check's output; characters outside ASCII
  // become '?'.
  std::string shown() const {
    std::string all;
    for (const std::u16string &b : boxes())
      for (char16_t c : b) all += char(c < 128 ? c : '?');
    return all;
  }
  // Returns a copy made under the lock, so the caller can go through it while another thread adds
  // messages.
  std::vector<std::u16string> boxes() const {
    std::lock_guard<std::mutex> guard(BoxesLock);
    return Boxes;
  }
};

TEST_F(SyncTest, TwoEditorsShareTheirAreasAndLakesAndKeepThem) {
  open("A");
  // Written straight to disk, not through the editor: the run has to find area files by listing
  // the folders.
  WriteText(session("A") + "/Area/1, 1", "area 1,1 by A");
  addLake(100);
  ASSERT_TRUE(run()) << boxes().size();
  EXPECT_EQ(ReadText(root + "/Land/Edit/Area/1, 1"), "area 1,1 by A");
  EXPECT_TRUE(DiskExists(S(root + "/Land/Edit/Settings")));
  EXPECT_TRUE(DiskExists(S(root + "/Land/Edit/Global/Lakes.pak")));
  EXPECT_TRUE(hasLakeAt(100)) << "the lakes come back after the run";

  open("B");
  WriteText(session("B") + "/Area/2, 2", "area 2,2 by B");
  addLake(200);
  ASSERT_TRUE(run()) << shown();
  EXPECT_EQ(ReadText(session("B") + "/Area/1, 1"), "area 1,1 by A");
  EXPECT_EQ(ReadText(root + "/Land/Edit/Area/2, 2"), "area 2,2 by B");
  EXPECT_TRUE(hasLakeAt(100));
  EXPECT_TRUE(hasLakeAt(200));
  // Saving writes the lakes from memory, so lakes that had reached only the disk would be lost
  // here.
  we.saveAll(); // the next save keeps what the run brought
  EXPECT_TRUE(hasLakeAt(100) && hasLakeAt(200));

  open("A");
  EXPECT_TRUE(hasLakeAt(100));
  ASSERT_TRUE(run()) << shown();
  EXPECT_EQ(ReadText(session("A") + "/Area/2, 2"), "area 2,2 by B");
  EXPECT_TRUE(hasLakeAt(100));
  EXPECT_TRUE(hasLakeAt(200));
  Pak lakes;
  ASSERT_TRUE(lakes.load(S(root + "/Land/Edit/Global/Lakes.pak")));
  // Exactly two: A's lake, uploaded twice, was merged by its identity and not added again beside
  // B's.
  EXPECT_EQ(lakes.entryCount(), 2);
  // Once more with nothing changed: everything stays.
  ASSERT_TRUE(run()) << shown();
  EXPECT_TRUE(hasLakeAt(100) && hasLakeAt(200));
  EXPECT_TRUE(boxes().empty());
}

// A waypoint deleted through the waypoint mode (its one point removed) and a lake taken out with a
// removal record, in editor A: after A's run and then B's, B has neither; and a change newer than
// a deletion wins over it, in both directions.
TEST_F(SyncTest, ADeletionReachesTheOtherEditorAndANewerChangeWinsOverIt) {
  // A pointer from here is good only until the next run or open, since both close the world and
  // load it again. The tests look the element up afresh after each.
  auto waypointAt = [&](Flt x) -> Waypoint * {
    for (Int i = 0; i < we.waypoints.count(); i++) {
      Waypoint &w = we.waypoints.elm(i);
      if (w.waypoint.points.count && w.waypoint.points[0].pos.x == x) return &w;
    }
    return nullptr;
  };
  auto lakeAt = [&](Flt x) -> Lake * {
    for (Int i = 0; i < we.lakes.count(); i++)
      if (we.lakes.elm(i).polys.count && we.lakes.elm(i).polys[0][0].x == x) return &we.lakes.elm(i);
    return nullptr;
  };
  // The record is filled before the lake is removed, as both `l` and `when` may lie inside the
  // lake: a caller below passes the lake's own `modified`. Afterwards the caller's reference is
  // dead.
  auto removeLake = [&](Lake &l, const DateTime &when) {
    GlobalRemoved &r = l.type->removed.New();
    r.id = l.id;
    r.time = when;
    we.lakes.removeElm(&l);
  };
  open("A");
  ModeWaypoint.selected.clear();
  ModeWaypoint.addPoint(Vec(40, 0, 40));
  ASSERT_NE(waypointAt(40), nullptr);
  addLake(100);
  // Dated 1000 seconds back so that the deletion further down, dated 100 seconds back, is newer
  // than the lake and wins at first.
  addLake(300).modified = OfSeconds(time(nullptr) - 1000); // made a while ago
  ASSERT_TRUE(run()) << shown();
  open("B");
  ASSERT_TRUE(run()) << shown();
  ASSERT_NE(waypointAt(40), nullptr);
  ASSERT_TRUE(hasLakeAt(100) && hasLakeAt(300));

  // Both deleted within the second of their last change (the times taken as they were): a
  // deletion wins over the change it saw.
  open("A");
  WaypointPick pick;
  pick.id = waypointAt(40)->id;
  pick.point = 0;
  // Copied before the waypoint is removed, because the removal record gets this very time below.
  // The type is kept by reference, as it outlives its elements.
  DateTime changedAt = waypointAt(40)->modified;
  GlobalType &waypointType = *waypointAt(40)->type;
  ModeWaypoint.removePoint(pick);
  ASSERT_EQ(waypointAt(40), nullptr);
  ASSERT_EQ(waypointType.removed.count, 1);
  // Makes the deletion exactly as old as the last change, the tie that must go to the deletion.
  // The time removePoint recorded could be a second later and would not test that.
  waypointType.removed[0].time = changedAt;
  removeLake(*lakeAt(100), lakeAt(100)->modified);
  ASSERT_TRUE(run()) << shown();
  EXPECT_EQ(waypointAt(40), nullptr) << "the run brings no deleted waypoint back";
  EXPECT_FALSE(hasLakeAt(100));
  open("B");
  ASSERT_TRUE(run()) << shown();
  EXPECT_EQ(waypointAt(40), nullptr) << "the deletion reached B";
  EXPECT_FALSE(hasLakeAt(100));
  EXPECT_TRUE(hasLakeAt(300));
  ASSERT_TRUE(run()) << shown(); // and stays so
  EXPECT_EQ(waypointAt(40), nullptr);
  EXPECT_FALSE(hasLakeAt(100));
  EXPECT_EQ(we.globalTypes.elm(0).removed.count, 1) << "B keeps the removal for the copies after it";

  // A deletes the other lake; B changed it later than that: B's change goes up, and A gets the
  // lake back with it. (A deletion older than the lake's last change would lose the same way.)
  open("A");
  // All times that follow count back from this one moment: the lake was made about 1000 seconds
  // before it, A's deletion is at 100 and B's change at 50, so the change is the newest.
  time_t now = time(nullptr);
  removeLake(*lakeAt(300), OfSeconds(now - 100));
  ASSERT_TRUE(run()) << shown();
  EXPECT_FALSE(hasLakeAt(300));
  open("B");
  Lake *changed = lakeAt(300);
  ASSERT_NE(changed, nullptr);
  // A fourth point marks B's version of the lake. Finding 4 points in A at the end shows that B's
  // change arrived, not that the old triangle survived.
  changed->polys[0].add(Vec(300, 0, 20));
  changed->changed();
  // Set after changed(), so that this time is the one compared with the deletion.
  changed->modified = OfSeconds(now - 50);
  ASSERT_TRUE(run()) << shown();
  ASSERT_NE(lakeAt(300), nullptr) << "an older deletion gives way";
  EXPECT_EQ(lakeAt(300)->polys[0].count, 4);
  open("A");
  ASSERT_TRUE(run()) << shown();
  ASSERT_NE(lakeAt(300), nullptr) << "the newer change came back to A";
  EXPECT_EQ(lakeAt(300)->polys[0].count, 4);
  EXPECT_EQ(waypointAt(40), nullptr);
  EXPECT_FALSE(hasLakeAt(100));
  EXPECT_TRUE(boxes().empty()) << shown();
}

TEST_F(SyncTest, EqualTimesStayTheSessionCopyWinsAndCellsBound) {
  open("A");
  ASSERT_TRUE(run()) << shown(); // the server's world begins with these settings
  std::string serverArea = root + "/Land/Edit/Area/";
  std::filesystem::create_directories(serverArea);
  // Exactly one second apart: neither goes anywhere.
  WriteText(session("A") + "/Area/0, 0", "here");
  WriteText(serverArea + "0, 0", "there");
  SetTime(session("A") + "/Area/0, 0", 1600000001);
  SetTime(serverArea + "0, 0", 1600000000);
  // In both folders here: the session's copy (newer than the server's) is compared and sent, the
  // edit folder's (older) is not.
  WriteText(edit("A") + "/Area/1, 0", "edit copy");
  // Older than the server's copy at 1600000000. Were this copy compared instead of the session's,
  // the server's would be fetched and "session copy" would never reach the server.
  SetTime(edit("A") + "/Area/1, 0", 1500000000);
  WriteText(session("A") + "/Area/1, 0", "session copy");
  SetTime(session("A") + "/Area/1, 0", 1700000000);
  WriteText(serverArea + "1, 0", "server copy");
  SetTime(serverArea + "1, 0", 1600000000);
  // Outside the cells: neither sent nor received.
  WriteText(session("A") + "/Area/9, 9", "far here");
  WriteText(serverArea + "8, 8", "far there");
  syncAllAreas = false;
  // "0, 0" and "1, 0" lie within these cells; "9, 9" here and "8, 8" on the server lie outside, so
  // one checks sending and the other receiving.
  syncCells = RectangleI(0, 0, 3, 3);
  ASSERT_TRUE(run()) << shown();
  EXPECT_EQ(ReadText(session("A") + "/Area/0, 0"), "here");
  EXPECT_EQ(ReadText(serverArea + "0, 0"), "there");
  EXPECT_EQ(ReadText(serverArea + "1, 0"), "session copy");
  EXPECT_FALSE(DiskExists(S(serverArea + "9, 9")));
  EXPECT_FALSE(DiskExists(S(session("A") + "/Area/8, 8")));

  // A server copy newer than the session's comes down with its time; on the run's own thread,
  // as the editor starts it.
  WriteText(serverArea + "0, 0", "newer there");
  SetTime(serverArea + "0, 0", 1800000000);
  // Uses the connection that run() left open. The second call must return false while the first
  // run is still going, so nothing slow may come between the two.
  ASSERT_TRUE(sync.startSync());
  EXPECT_FALSE(sync.startSync()) << "one run at a time";
  ASSERT_TRUE(WaitUntil([&] { return !sync.running(); }, 30000));
  EXPECT_TRUE(sync.lastResult.load()) << shown();
  EXPECT_EQ(std::u16string(we.getProgressText().text()), u"Done");
  EXPECT_EQ(ReadText(session("A") + "/Area/0, 0"), "newer there");
  // The received file keeps the server's time. With the time of writing instead, the two copies
  // would differ and the next run would move the file again.
  EXPECT_EQ(TimeOf(session("A") + "/Area/0, 0"), 1800000000);
}

TEST_F(SyncTest, ServerSettingsOfAnotherAreaSizeStopTheRun) {
  open("A");
  // Area size 32 against the 64 that open() gives the editor. The file is put on the server
  // directly, before any run, so the first run already meets the mismatch.
  EditWorldSettings other;
  other.world.setAreaSize(32);
  other.path.setAreaSize(32);
  File f;
  f.writeMemory();
  other.save(f);
  f.pos(0);
  std::filesystem::create_directories(root + "/Land/Edit");
  ASSERT_TRUE(FileReplace(f, S(root + "/Land/Edit/Settings"), nullptr, u"@new"));
  WriteText(session("A") + "/Area/1, 1", "stays here");
  addLake(5);
  EXPECT_FALSE(run());
  std::vector<std::u16string> shown = boxes();
  ASSERT_EQ(shown.size(), 1u);
  const std::u16string head = u"Cannot synchronize.\nClient and Server World Settings don't match:\n\nServer Settings:\n";
  // Only the beginning is compared exactly, as the values of both settings follow it; the second
  // heading is looked for anywhere in the text.
  EXPECT_EQ(shown[0].substr(0, head.size()), head);
  EXPECT_NE(shown[0].find(u"\n\nClient Settings:\n"), std::u16string::npos);
  EXPECT_FALSE(DiskExists(S(root + "/Land/Edit/Area/1, 1")));
  EXPECT_TRUE(hasLakeAt(5)) << "stopped before the world closed";
}

TEST_F(SyncTest, ALocalFileGoneBeforeItIsSentIsSkippedWithAMessage) {
  open("A");
  // Connects without starting a run. The plan is built by hand and given to the client, because a
  // run would list only files that exist and so never plan the missing one.
  ASSERT_TRUE(sync.connect(server.address(), u"me", u"pw"));
  SyncPlan plan;
  plan.localRoot = sync.client.dataFolder;
  plan.remoteRoot = u"Land/Edit";
  plan.uploads.push_back({S(session("A") + "/Area/4, 4"), u"Land/Edit/Area/4, 4", false});
  WriteText(session("A") + "/Area/5, 5", "sent");
  plan.uploads.push_back({S(session("A") + "/Area/5, 5"), u"Land/Edit/Area/5, 5", false});
  sync.client.applyPlan(plan);
  ASSERT_TRUE(WaitUntil(
      [&] {
        // The client works through the plan on another thread, so its state is read under its
        // lock. The lock is released between polls to let that thread go on.
        ThreadLockGuard guard(sync.client.lock);
        return !sync.client.planActive;
      },
      10000));
  ThreadLockGuard guard(sync.client.lock);
  // The missing file is listed as skipped, but the client is not marked as failed, and the only
  // message names that file.
  ASSERT_EQ(sync.client.skipped.size(), 1u);
  EXPECT_FALSE(sync.client.failed);
  std::vector<std::u16string> shown = boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(u"4, 4"), std::u16string::npos);
}

TEST_F(SyncTest, RestoreBringsBackTheServersVersionsOfThatTime) {
  open("A");
  std::string area = session("A") + "/Area/1, 1";
  std::string first(70000, 'a'), second = "the second version";
  // A pattern that repeats every 251 bytes: i = 35 gives 245, i = 36 gives 252 % 251 = 1. As 251
  // is prime, a block lost or moved at a round size such as 4096 shifts the pattern and shows up
  // in the comparison.
  for (size_t i = 0; i < first.size(); i++) first[i] = char(i * 7 % 251);
  WriteText(area, first);
  SetTime(area, 1600000000);
  ASSERT_TRUE(run()) << shown();
  std::this_thread::sleep_for(std::chrono::milliseconds(1100)); // the next version another second
  WriteText(area, second);
  SetTime(area, 1700000000);
  ASSERT_TRUE(run()) << shown();
  EXPECT_EQ(ReadText(root + "/Land/Edit/Area/1, 1"), second);

  // The server's stored versions of the file (when each was written), as its version list
  // gives them to the restore window.
  std::vector<time_t> stored;
  // Each version is a file whose name starts with the second it was stored; atol reads those
  // leading digits. A directory is listed in no particular order, hence the sort after it.
  for (auto &e : std::filesystem::directory_iterator(root + "/.versions/Land/Edit/Area/1, 1"))
    stored.push_back(std::atol(e.path().filename().c_str()));
  std::sort(stored.begin(), stored.end());
  ASSERT_EQ(stored.size(), 2u);
  ASSERT_TRUE(sync.listVersions()) << shown();
  ASSERT_EQ(sync.versions.size(), 1u);
  EXPECT_EQ(std::u16string(sync.versions[0].path.text()), u"Area/1, 1");
  ASSERT_EQ(sync.versions[0].versions.size(), 2u);
  for (size_t i = 0; i < 2; i++) {
    EXPECT_EQ(CompareDateTime(sync.versions[0].versions[i].time, OfSeconds(stored[i])), 0) << i;
    // `time` is when the server stored the version, close to now; `modified` is the time the test
    // gave the file. The restore picks versions by the first and puts back the second.
    EXPECT_EQ(CompareDateTime(sync.versions[0].versions[i].modified, OfSeconds(i ? 1700000000 : 1600000000)), 0) << i;
  }
  ASSERT_EQ(sync.restoreTimes.size(), 2u);
  EXPECT_EQ(CompareDateTime(sync.restoreTimes[0], OfSeconds(stored[1])), 0) << "newest first";
  EXPECT_EQ(CompareDateTime(sync.restoreTimes[1], OfSeconds(stored[0])), 0);

  restoreTime = OfSeconds(stored[0] - 1); // before every version: the file stays
  ASSERT_TRUE(sync.restore()) << shown();
  EXPECT_TRUE(ReadText(area) == second);

  restoreTime = OfSeconds(stored[0]);
  ASSERT_TRUE(sync.restore()) << shown();
  EXPECT_TRUE(ReadText(area) == first) << "byte for byte";
  EXPECT_EQ(TimeOf(area), 1600000000);
  // Later than every version, so the newest one is taken: the choice is the last version stored no
  // later than the wanted time, not an exact match.
  restoreTime = OfSeconds(stored[1] + 100);
  ASSERT_TRUE(sync.restore()) << shown();
  EXPECT_TRUE(ReadText(area) == second);
  // The versions are the server's own: no listing shows them, no request reaches them.
  EXPECT_TRUE(boxes().empty());
  std::string full;
  // Asking for the path directly must fail, and so the listing below must not show the folder
  // either; both ways to the versions are checked.
  EXPECT_FALSE(server.resolve(u".versions/Land/Edit/Area/1, 1", true, full));
  std::vector<FileServerEntry> top;
  ListServerTree(server, server.root(), false, top);
  for (const FileServerEntry &e : top) EXPECT_NE(std::u16string(e.name.text()), u".versions");
}

TEST_F(SyncTest, AWrongSecretIsNoLogin) {
  open("A");
  EXPECT_FALSE(sync.connect(server.address(), u"me", u"not the secret"));
  EXPECT_FALSE(boxes().empty());
  EXPECT_FALSE(sync.sync()) << "no run without the secret";
}

// --- the restore window ---

struct RestoreWindowTest : GuiInput {
  SyncRestore win;
  void (*savedBox)(const Str &, const Str &) = nullptr;
  void SetUp() override {
    GuiInput::SetUp();
    savedBox = MsgBoxHook;
    MsgBoxHook = RecordBox; // the restore it starts has no world to restore
  }
  void TearDown() override {
    // The double click starts a restore on its own thread. That thread is ended before the hook is
    // put back, so its message still goes to RecordBox and opens no real box.
    win.del();
    WorldSyncObj.thread.del();
    MsgBoxHook = savedBox;
    GuiInput::TearDown();
  }
};

TEST_F(RestoreWindowTest, ADoubleClickOnARowTakesItsTimeAndHides) {
  win.create(*Gui.activeDesktop);
  Memc<DateTime> times;
  times.add(At(2019));
  times.add(At(2020));
  // Rows keep the order they are given: 2019 becomes the first row although 2020 is newer. The
  // check at the end relies on this.
  win.setTimes(times);
  win.show();
  win.activate();
  frame();
  // The position of the click is worked out from the row height, which must be known by now; with
  // 0 it would land on the list's upper edge.
  ASSERT_GT(win.list.rowHeight, 0);
  // The first row's middle.
  moveTo(win.list.screenPos() + Vec2(0.05f, -win.list.rowHeight * 0.5f));
  frame();
  // Cleared because it is a global that earlier tests set; otherwise an old value could be taken
  // for the result of the click.
  restoreTime = DateTime();
  button(SDL_BUTTON_LEFT, true);
  frame();
  button(SDL_BUTTON_LEFT, false);
  frame();
  EXPECT_FALSE(win.hidden) << "one click only moves the cursor";
  button(SDL_BUTTON_LEFT, true);
  frame();
  button(SDL_BUTTON_LEFT, false);
  frame();
  EXPECT_TRUE(win.hidden);
  EXPECT_EQ(CompareDateTime(restoreTime, At(2019)), 0);
}

} // namespace
