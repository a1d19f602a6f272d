/*
 * Tests the file client against two kinds of peer: FakeServer, which reads a request and sends
 * whatever answer the test wants, and a real FileServer running in its own loop on a temporary
 * folder. The client calls back into Recorder from its own threads, so results show up as atomic
 * counters and stored error texts that the test thread polls with a time limit. A folder
 * synchronisation goes from requestTree through the rule that fills a SyncPlan and ends when
 * planActive falls; other tests hand a ready plan to applyPlan. The plan's state is read under the
 * client's lock.
 */
#include "edit/server/FileClient.h"

#include "FileServerTestUtil.h"
#include "edit/server/FileServer.h"
#include "misc/FileSystem.h"
#include "misc/PakCreate.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

namespace KV {
namespace {

namespace fs = std::filesystem;
using Edit::DataBrowserTransfers;
using Test::ReadText;
using Test::WriteText;

// The Data Browser's side as the tests see it: what it was told, under its own lock.
struct Recorder : DataBrowserTransfers {
  std::mutex m;
  std::vector<std::u16string> errors;
  std::atomic<int> logins{0}, plans{0}, pair1{0}, pair2{0}, lists{0};
  // planFolderSync calls this without taking m, so set it before the first requestTree. Left
  // empty, it makes planFolderSync count the call and leave the plan as it came.
  std::function<void(SyncPlan &, const std::vector<FileServerEntry> &)> rule;
  std::atomic<int> itemPlans{0}, rewrites{0};

  ~Recorder() override { disconnect(); } // the threads end before the overrides go
  void error(const Str &text) override {
    std::lock_guard<std::mutex> g(m);
    errors.push_back(text.text());
  }
  void loggedIn(DataServerClient &) override { logins++; }
  void remoteListReceived(const Str &, std::vector<FileServerEntry> &) override { lists++; }
  // The count goes up before the rule runs, so plans == 1 does not mean that the plan is filled;
  // tests wait for the progress counters or for planActive instead.
  void planFolderSync(SyncPlan &plan, const std::vector<FileServerEntry> &tree) override {
    plans++;
    if (rule) rule(plan, tree);
  }
  void planItemSync(SyncPlan &plan, const Str &local, const Str &remote,
                    const std::vector<FileServerEntry> &item) override {
    // An item comes down just when the server named one entry and that entry is a file (kind 1).
    // An empty answer or a folder adds nothing to the plan, yet still counts in itemPlans.
    itemPlans++;
    if (item.size() == 1 && item[0].kind == 1) plan.downloads.push_back({local, remote});
  }
  void progressDone(Int pair) override { (pair == 1 ? pair1 : pair2)++; }
  void indexRewritten() override { rewrites++; }
  // Looks every 5 ms for a text equal to the whole message, not a part of it. The inner block
  // drops m before the sleep, so that error() can get in between two looks. A text that never
  // comes costs the full ms.
  Bool hasError(const char16_t *text, Int ms = 8000) {
    UInt start = OS::TimerMs();
    while (OS::TimerMs() - start < UInt(ms)) {
      {
        std::lock_guard<std::mutex> g(m);
        for (auto &e : errors)
          if (e == text) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  Int errorCount() {
    std::lock_guard<std::mutex> g(m);
    return Int(errors.size());
  }
};

// Polls on the test thread, so the condition has to take whatever lock its data needs. It is
// evaluated once more after the loop, which means that it must have no side effects and that one
// coming true right at the time limit still counts.
Bool WaitUntil(const std::function<bool()> &done, Int ms = 10000) {
  UInt start = OS::TimerMs();
  while (!done() && OS::TimerMs() - start < UInt(ms)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

// A server of the test's own: accepts one connection and answers as the test says.
struct FakeServer {
  Socket listener;
  SocketAddress where;
  Connection c;
  // Port 0 lets the system choose a free port, and localAddress reads the choice back into where,
  // so two fakes can run side by side. Listening from here on lets a client connect before
  // welcome() is called: the connection waits in the backlog until accept.
  FakeServer() {
    listener.createTcp();
    listener.listen(SocketAddress::Loopback(0));
    listener.localAddress(where);
  }
  // Accepts, becomes secure, answers the version and the login.
  Bool welcome(UInt loginResult = 1) {
    SocketAddress peer;
    // The secret has to be set before greet(), and is the same text that the tests give connect as
    // the password.
    Test::SetSecret(c, "pw");
    if (!listener.waitReadable(5000) || !listener.accept(c.socket(), peer) || !c.greet()) return false;
    // next() takes just the command byte; the version number, and later the user and password,
    // stay unread, as the next receive brings a new message.
    if (next() != FS_VERSION || !SendVersionAnswer(c, true)) return false;
    if (next() != FS_LOGIN || !SendLoginResult(c, loginResult)) return false;
    return true;
  }
  // Gives -1 when no message came within ms, which no command byte can equal. On success the read
  // position is just behind the command, where ReadPathTag, ReadPath and the other readers start.
  Int next(Int ms = 5000) { return Test::ReceiveWithin(c, ms) ? c.getByte() : -1; }
};

FileServerEntry Named(const char16_t *name, Byte kind = 1) {
  FileServerEntry e;
  e.kind = kind;
  e.name = name;
  return e;
}

// --- connecting ---

TEST(FileClient, NoSecureStateWithinFiveSecondsIsAConnectionTimeout) {
  Socket silent; // accepts (through its backlog) and never greets
  // The system completes the connection for a listening socket even though nothing here calls
  // accept, so connect succeeds and the greeting is what never comes.
  ASSERT_TRUE(silent.createTcp() && silent.listen(SocketAddress::Loopback(0)));
  SocketAddress where;
  silent.localAddress(where);
  Recorder r;
  ASSERT_TRUE(r.listing.connect(where, "u", "pw"));
  UInt start = OS::TimerMs();
  EXPECT_TRUE(r.hasError(u"Connection timeout", 9000));
  // The client's clock can start inside connect, before start is taken, so the wait measured here
  // may come out shorter than the constant; the 200 ms allow for that.
  EXPECT_GE(OS::TimerMs() - start, UInt(FILE_CLIENT_GREETING_WAIT - 200));
  EXPECT_TRUE(WaitUntil([&] { return !r.listing.thread.active(); }, 2000));
}

TEST(FileClient, AConnectionThatCannotBeMadeSaysSo) {
  Socket s; // a port that nobody listens on any more
  ASSERT_TRUE(s.createTcp() && s.listen(SocketAddress::Loopback(0)));
  SocketAddress where;
  s.localAddress(where);
  s.close();
  Recorder r;
  EXPECT_FALSE(r.connect(where, "u", "pw", true));
  // A wait of 100 ms is far below the greeting wait, so the message has to come from the failed
  // connect itself.
  EXPECT_TRUE(r.hasError(u"Can't connect to specified address", 100));
}

TEST(FileClient, ARefusedLoginEndsOnlyThatConnection) {
  FakeServer refusing, welcoming;
  Recorder r;
  ASSERT_TRUE(r.listing.connect(refusing.where, "u", "pw"));
  ASSERT_TRUE(r.sending.connect(welcoming.where, "u", "pw"));
  ASSERT_TRUE(refusing.welcome(0));
  ASSERT_TRUE(welcoming.welcome(1));
  EXPECT_TRUE(r.hasError(u"Invalid user/password"));
  EXPECT_TRUE(WaitUntil([&] { return !r.listing.thread.active(); }, 2000));
  EXPECT_TRUE(r.sending.thread.active());
  EXPECT_EQ(r.sending.connection.state(), CONNECTION_SECURE);
  EXPECT_EQ(r.errorCount(), 1);
}

// --- answers it did not ask for, names it must not use ---

TEST(FileClient, UnsolicitedAnswersAreIgnored) {
  FakeServer server;
  Recorder r;
  ASSERT_TRUE(r.listing.connect(server.where, "u", "pw"));
  ASSERT_TRUE(server.welcome());
  ASSERT_TRUE(WaitUntil([&] { return r.logins == 1; }));
  // Names and folders are well formed here, so the lack of a request is the one reason to drop
  // these three answers.
  ASSERT_TRUE(SendTreeResult(server.c, "", "tree1", true, {Named(u"a.txt")}));
  ASSERT_TRUE(SendListResult(server.c, "", true, {Named(u"a.txt")}));
  ASSERT_TRUE(SendFile(server.c, "a.txt", "local|", false, false, false, DateTime(), nullptr));
  // Then one it asked for: the listing, which proves the earlier ones were taken in.
  r.requestList("here");
  ASSERT_EQ(server.next(), FS_LIST);
  ASSERT_TRUE(SendListResult(server.c, "here", true, {Named(u"b.txt")}));
  ASSERT_TRUE(WaitUntil([&] { return r.lists == 1; }));
  EXPECT_EQ(r.plans.load(), 0);
  EXPECT_EQ(r.errorCount(), 0);
  EXPECT_EQ(r.listing.connection.state(), CONNECTION_SECURE);
}

TEST(FileClient, ServerNamesThatAreNotOneComponentAreRefused) {
  const char16_t *bad[] = {u"..", u".", u"a/b", u"a\\b", u"", u"c:x"};
  for (Int i = 0; i < Int(sizeof(bad) / sizeof(bad[0])); i++) {
    const char16_t *name = bad[i];
    FakeServer server;
    Recorder r;
    r.dataFolder = "/tmp/kv_nowhere/";
    ASSERT_TRUE(r.listing.connect(server.where, "u", "pw"));
    ASSERT_TRUE(server.welcome());
    r.requestTree("x");
    ASSERT_EQ(server.next(), FS_TREE);
    Str folder, tag;
    ReadPathTag(server.c, folder, tag);
    // The bad name sits one level down, in a folder whose own name is fine, so checking just the
    // top entries would let it through.
    FileServerEntry folderEntry = Named(u"ok", 0);
    folderEntry.children.push_back(Named(name));
    // Folder and tag go back as the client sent them, which leaves the name as the one thing wrong
    // with the answer.
    ASSERT_TRUE(SendTreeResult(server.c, folder, tag, true, {folderEntry}));
    EXPECT_TRUE(r.hasError(u"Connection lost", 5000)) << i;
    EXPECT_EQ(r.plans.load(), 0);
  }
}

TEST(FileClient, ARequestWithoutAnAnswerIsGivenUpAndCountedDone) {
  KV::Test::TempDir dir("kv_fwait");
  FakeServer server;
  Recorder r;
  r.dataFolder = (dir.path + "/").c_str();
  r.requestTimeoutMs = 300;
  ASSERT_TRUE(r.fetching.connect(server.where, "u", "pw"));
  ASSERT_TRUE(server.welcome());
  SyncPlan plan;
  plan.localRoot = r.dataFolder;
  plan.downloads.push_back({Str((dir.path + "/f.txt").c_str()), "f.txt"});
  r.applyPlan(plan);
  ASSERT_EQ(server.next(), FS_GET); // and never answered
  EXPECT_TRUE(WaitUntil([&] { return r.pair2 == 1; }, 5000));
  // The client's threads change outstanding and planActive, so both are read under its lock. A
  // request given up must leave them as an answered one would.
  ThreadLockGuard g(r.lock);
  EXPECT_EQ(r.outstanding, 0);
  EXPECT_FALSE(r.planActive);
}


// The answer to a download must name a file of the plan's remote folder: one that names another
// (climbing out, absolute, with a drive or a colon) writes nothing.
TEST(FileClient, AnAnswerNamingAnotherPathWritesNothing) {
  KV::Test::TempDir dir("kv_fother");
  FakeServer server;
  Recorder r;
  r.dataFolder = (dir.path + "/").c_str();
  ASSERT_TRUE(r.fetching.connect(server.where, "u", "pw"));
  ASSERT_TRUE(server.welcome());
  // The first five must be refused: one climbs out through "..", two are absolute, one has a colon
  // in its last part and one lies in another folder. The sixth is the path asked for and shows
  // that a right answer still works on the same connection.
  const char16_t *answers[] = {u"W/Edit/Area/../../x", u"/etc/x", u"C:\\x", u"W/Edit/Area/a:b", u"Other/x", u"W/Edit/Area/1, 2"};
  for (Int i = 0; i < Int(sizeof(answers) / sizeof(answers[0])); i++) {
    SCOPED_TRACE(i);
    Bool last = i + 1 == Int(sizeof(answers) / sizeof(answers[0]));
    std::string local = dir.path + "/1, 2";
    SyncPlan plan;
    plan.localRoot = r.dataFolder;
    plan.remoteRoot = u"W/Edit";
    plan.downloads.push_back({Str(local.c_str()), u"W/Edit/Area/1, 2"});
    // pair2 keeps growing over the passes, so each pass waits for a value above the one it started
    // with. A refused answer must finish its plan too, or this wait would run out.
    Int before = r.pair2;
    r.applyPlan(plan);
    ASSERT_EQ(server.next(), FS_GET);
    Str path, tag;
    ReadPathTag(server.c, path, tag);
    File data;
    data.writeMemory();
    data.putStr(Str(u"area"));
    data.pos(0);
    DateTime t;
    t.setUtcNow();
    ASSERT_TRUE(SendFile(server.c, answers[i], tag, true, false, false, t, &data));
    EXPECT_TRUE(WaitUntil([&] { return r.pair2 > before; }, 5000));
    EXPECT_EQ(std::filesystem::exists(local), last);
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/x"));
  }
}

// An index (or any pak) of names without data, each with the time 2001-01-01.
Bool WriteIndex(const Str &path, std::initializer_list<const char *> names) {
  PakSourceList list;
  for (const char *n : names) {
    PakSource &c = list.New();
    c.path = n;
    c.modifyTime.year = 2001;
    c.modifyTime.month = c.modifyTime.day = 1;
  }
  Pak empty;
  return PakUpdate(empty, list, path);
}

// --- synchronisation against our server ---

struct ServedFolder {
  // Member order matters: the paths are built from dir, and loop refers to server. Destruction
  // runs the other way, so the temporary folder goes last.
  Test::TempDir dir{"kv_fcli"};
  std::string remote = dir.path + "/remote", local = dir.path + "/local/";
  Edit::FileServer server;
  KV::Test::ServerLoop<Edit::FileServer> loop{server};
  ServedFolder() {
    fs::create_directories(remote);
    fs::create_directories(local);
    setenv("XDG_DATA_HOME", (dir.path + "/xdg").c_str(), 1);
  }
  Bool start() {
    server.root(remote.c_str());
    server.secret("pw");
    return loop.start();
  }
  ~ServedFolder() {
    // The loop uses the server, so it stops before the server is taken down. A Recorder declared
    // after the fixture is destroyed earlier and has disconnected by then.
    loop.stop();
    server.del();
  }
};

void SetTime(const std::string &path, time_t t) {
  struct timespec times[2] = {{t, 0}, {t, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST(FileClient, AFolderSynchronisationCompletesBothWays) {
  ServedFolder f;
  std::string big(300000, 'x');
  // 31 and 26 share no factor, so 26 different letters pass before the pattern repeats: offset 1
  // gives 31 % 26 = 5, an 'f', and offset 2 gives 10, a 'k'. A block written at a wrong offset
  // shows unless it is off by a multiple of 26.
  for (size_t i = 0; i < big.size(); i++) big[i] = char('a' + (i * 31 % 26));
  WriteText(f.remote + "/proj/a.txt", "server's newer a");
  WriteText(f.remote + "/proj/sub/big.txt", big);
  WriteText(f.remote + "/proj/pic.png", "stored as it is");
  WriteText(f.local + "proj/a.txt", "old a");
  SetTime(f.local + "proj/a.txt", 1000000000);
  WriteText(f.local + "proj/up.txt", "from the client");
  WriteText(f.local + "proj/up.png", "png from the client");
  ASSERT_TRUE(f.start());

  Recorder r;
  r.dataFolder = f.local.c_str();
  // The index as the last synchronisation left it: a file since deleted below the synchronised
  // folder, and one of another folder.
  Str index = r.indexPath();
  // The index lies beside the data folder, not in it: the trailing slash goes and ".index.pak" is
  // added.
  ASSERT_EQ(KV::Test::U(index), KV::Test::U(KV::Test::S(f.dir.path + "/local.index.pak")));
  ASSERT_TRUE(WriteIndex(index, {"proj/gone.txt", "other/keep.txt"}));
  // The test's rule: every server file comes down; the local-only files go up.
  std::atomic<bool> ruleSawIndex{false};
  r.rule = [&](SyncPlan &plan, const std::vector<FileServerEntry> &tree) {
    {
      ThreadLockGuard g(r.lock);
      // The test wrote this entry to the disk alone, so finding it means that the client had
      // loaded the index before it asked for the plan.
      ruleSawIndex = r.index.find(Str("proj/gone.txt")) != nullptr;
    }
    // A std::function, because a lambda held by auto could not call itself by name. The path grows
    // on the way down: "proj", then "proj/sub", then "proj/sub/big.txt".
    std::function<void(const std::vector<FileServerEntry> &, const Str &)> walk =
        [&](const std::vector<FileServerEntry> &entries, const Str &under) {
          for (const FileServerEntry &e : entries) {
            Str remote = under + "/" + e.name;
            if (e.kind)
              plan.downloads.push_back({Str(r.dataFolder + remote), remote});
            else
              walk(e.children, remote);
          }
        };
    walk(tree, plan.remoteRoot);
    for (const char *name : {"up.txt", "up.png"})
      plan.uploads.push_back({plan.localRoot + "/" + name, plan.remoteRoot + "/" + name, true});
  };
  ASSERT_TRUE(r.connect(f.server.address(), "me", "pw", true));
  ASSERT_TRUE(WaitUntil([&] { return r.logins == 3; }));
  r.requestTree("proj");
  ASSERT_TRUE(WaitUntil([&] { return r.pair1 >= 1 && r.pair2 >= 1; }, 20000));
  ASSERT_TRUE(WaitUntil([&] {
    ThreadLockGuard g(r.lock);
    return !r.planActive;
  }));
  EXPECT_EQ(r.plans.load(), 1);
  EXPECT_TRUE(ruleSawIndex.load()) << "the rule compares with the index on the disk";
  EXPECT_EQ(ReadText(f.local + "proj/a.txt"), "server's newer a");
  EXPECT_EQ(ReadText(f.local + "proj/sub/big.txt"), big);
  EXPECT_EQ(ReadText(f.local + "proj/pic.png"), "stored as it is");
  FileInfo there, here;
  ASSERT_TRUE(there.get((f.remote + "/proj/sub/big.txt").c_str()) && here.get((f.local + "proj/sub/big.txt").c_str()));
  EXPECT_EQ(CompareDateTime(here.modifyTime, there.modifyTime), 0) << "a download keeps the server's time";
  for (auto &e : fs::recursive_directory_iterator(f.local))
    EXPECT_EQ(e.path().filename().string().find("@new"), std::string::npos) << e.path();
  // The uploads arrive after their sends; the server takes them in order, so a request answered
  // after them proves they were written.
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(f.remote + "/proj/up.png") && fs::exists(f.remote + "/proj/up.txt"); }));
  EXPECT_EQ(ReadText(f.remote + "/proj/up.txt"), "from the client");
  EXPECT_EQ(ReadText(f.remote + "/proj/up.png"), "png from the client");
  {
    ThreadLockGuard g(r.lock);
    // These are a.txt, big.txt and pic.png: downloads count as changed here, uploads do not.
    EXPECT_EQ(r.changedFiles.size(), 3u);
    EXPECT_EQ(r.outstanding, 0);
    // The index now holds what the disk holds below "proj", and the rest as it was.
    EXPECT_EQ(r.rewrites.load(), 1);
    for (const char *name : {"proj", "proj/a.txt", "proj/sub", "proj/sub/big.txt", "proj/pic.png", "proj/up.txt",
                             "other/keep.txt"})
      EXPECT_NE(r.index.find(Str(name)), nullptr) << name;
    // Neither gone.txt nor keep.txt exists on the disk. The first lies below "proj", the folder
    // brought up to date, and loses its entry; the second lies outside and keeps it.
    EXPECT_EQ(r.index.find(Str("proj/gone.txt")), nullptr);
    const PakEntry *a = r.index.find(Str("proj/a.txt"));
    FileInfo info;
    ASSERT_TRUE(a && info.get((f.local + "proj/a.txt").c_str()));
    EXPECT_EQ(CompareDateTime(a->modifyTime, info.modifyTime), 0);
    EXPECT_TRUE(r.index.find(Str("proj/sub"))->folder());
  }
  EXPECT_FALSE(fs::exists(f.dir.path + "/local.index.pak@new"));
  Recorder again;
  again.dataFolder = f.local.c_str();
  ASSERT_TRUE(again.loadIndex());
  EXPECT_NE(again.index.find(Str("proj/up.png")), nullptr) << "the index is on the disk";
  EXPECT_EQ(r.errorCount(), 0);
}

// Many files at once: those written while earlier ones go to the device are put in place
// together; every one arrives, is counted once, and leaves no temporary file.
TEST(FileClient, ManyDownloadsArriveWholeAndAreEachCountedOnce) {
  ServedFolder f;
  const Int count = 300;
  // Length, letter and final number all depend on i, so mixed-up or cut files differ. For i = 299
  // that is 1000 + 11063 = 12063 times 'n' (299 % 26 = 13), followed by "299".
  auto content = [](Int i) { return std::string(size_t(1000 + i * 37), char('a' + i % 26)) + std::to_string(i); };
  for (Int i = 0; i < count; i++)
    WriteText(f.remote + "/many/d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".bin", content(i));
  ASSERT_TRUE(f.start());
  Recorder r;
  r.dataFolder = f.local.c_str();
  r.rule = [&](SyncPlan &plan, const std::vector<FileServerEntry> &tree) {
    for (const FileServerEntry &d : tree)
      for (const FileServerEntry &e : d.children) {
        Str remote = plan.remoteRoot + "/" + d.name + "/" + e.name;
        plan.downloads.push_back({Str(r.dataFolder + remote), remote});
      }
  };
  ASSERT_TRUE(r.connect(f.server.address(), "me", "pw", false));
  ASSERT_TRUE(WaitUntil([&] { return r.logins == 3; }));
  r.requestTree("many");
  ASSERT_TRUE(WaitUntil([&] { return r.pair2 >= 1; }, 30000));
  ASSERT_TRUE(WaitUntil([&] {
    ThreadLockGuard g(r.lock);
    return !r.planActive;
  }));
  EXPECT_EQ(r.pair2.load(), 1);
  for (Int i = 0; i < count; i++)
    EXPECT_EQ(ReadText(f.local + "many/d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".bin"), content(i)) << i;
  {
    ThreadLockGuard g(r.lock);
    EXPECT_EQ(r.changedFiles.size(), size_t(count));
  }
  for (auto &e : fs::recursive_directory_iterator(f.local))
    EXPECT_EQ(e.path().filename().string().find("@new"), std::string::npos) << e.path();
  EXPECT_EQ(r.errorCount(), 0);
}

TEST(FileClient, AnItemSynchronisationBringsTheServersCopy) {
  ServedFolder f;
  WriteText(f.remote + "/x/item.txt", "server's item");
  WriteText(f.local + "x/item.txt", "local item");
  ASSERT_TRUE(f.start());
  Recorder r;
  r.dataFolder = f.local.c_str();
  ASSERT_TRUE(r.connect(f.server.address(), "me", "pw", false));
  ASSERT_TRUE(WaitUntil([&] { return r.logins == 3; }));
  r.requestInfo((f.local + "x/item.txt").c_str(), "x/item.txt");
  ASSERT_TRUE(WaitUntil([&] { return r.pair2 >= 1; }));
  EXPECT_EQ(r.itemPlans.load(), 1);
  EXPECT_EQ(ReadText(f.local + "x/item.txt"), "server's item");
}

TEST(FileClient, APlanDeletesNothingThatItDownloads) {
  KV::Test::TempDir dir("kv_fnodel");
  std::string local = dir.path + "/";
  setenv("XDG_DATA_HOME", (dir.path + "/xdg").c_str(), 1);
  WriteText(local + "f.txt", "old f");
  WriteText(local + "sub/g.txt", "old g");
  WriteText(local + "gone.txt", "deleted");
  FakeServer server; // takes the requests and never answers
  Recorder r;
  r.dataFolder = local.c_str();
  ASSERT_TRUE(r.fetching.connect(server.where, "u", "pw"));
  ASSERT_TRUE(server.welcome());
  SyncPlan plan;
  plan.localRoot = local.c_str();
  plan.downloads.push_back({Str((local + "f.txt").c_str()), "f.txt"});
  plan.downloads.push_back({Str((local + "sub/g.txt").c_str()), "sub/g.txt"});
  // f.txt is itself a download, and sub is a folder holding one, sub/g.txt; both must outlast the
  // delete list. gone.txt is neither, so it goes.
  for (const char *name : {"f.txt", "sub", "gone.txt"}) plan.localDeletes.push_back(Str((local + name).c_str()));
  r.applyPlan(plan);
  // Checked right after applyPlan with no wait, so deletes have to be done by the time it returns.
  EXPECT_EQ(ReadText(local + "f.txt"), "old f");
  EXPECT_EQ(ReadText(local + "sub/g.txt"), "old g");
  EXPECT_FALSE(fs::exists(local + "gone.txt")) << "a delete of anything else is carried out";
  r.disconnect();
}

TEST(FileClient, ADownloadCutMidwayLeavesTheOldFileWhole) {
  KV::Test::TempDir dir("kv_fcut");
  std::string local = dir.path + "/";
  WriteText(local + "f.txt", "the old file, whole");
  FakeServer server;
  Recorder r;
  r.dataFolder = local.c_str();
  // A plan with one download, applied as a tree answer would.
  SyncPlan plan;
  plan.localRoot = local.c_str();
  plan.remoteRoot = "";
  plan.downloads.push_back({Str((local + "f.txt").c_str()), "f.txt"});
  ASSERT_TRUE(r.fetching.connect(server.where, "u", "pw"));
  ASSERT_TRUE(server.welcome());
  r.applyPlan(plan);
  ASSERT_EQ(server.next(), FS_GET);
  Str path, tag;
  ReadPathTag(server.c, path, tag);
  File header;
  BuildFileHeader(header, path, tag, true, false, false, DateTime());
  header.pos(0);
  // Announces the header and 200000 bytes, of which 50000 are sent below, so the client is still
  // waiting for 150000 when the connection ends.
  ASSERT_TRUE(server.c.beginParts(Int(header.size()) + 200000));
  ASSERT_TRUE(server.c.sendPart(header, Int(header.size())));
  std::string some(50000, 'N');
  File part(some.data(), Long(some.size()));
  ASSERT_TRUE(server.c.sendPart(part, Int(some.size())));
  // The bytes must have left before del() cuts the connection, or the client might not have begun
  // the download at all.
  ASSERT_TRUE(server.c.flushWait(2000));
  server.c.del();
  server.listener.close();
  EXPECT_TRUE(r.hasError(u"Connection lost", 5000));
  EXPECT_EQ(ReadText(local + "f.txt"), "the old file, whole");
  Int items = 0;
  // Counts 1 for each entry of any kind, since the file check is multiplied by 0. Just f.txt may
  // be there; a partly written file beside it would make 2.
  for (auto &e : fs::directory_iterator(dir.path)) items += 1 + 0 * Int(e.is_regular_file());
  EXPECT_EQ(items, 1);
}


// --- paks synchronised by index ---

DateTime Day(Int day) {
  DateTime t;
  t.year = 2020;
  t.month = 3;
  t.day = Byte(day);
  t.hour = 12;
  return t;
}

// A pak of files with the given contents and days.
struct PakFiles {
  struct One {
    const char *name, *data;
    Int day;
  };
  static Bool write(const Str &path, std::initializer_list<One> files) {
    PakSourceList list;
    for (const One &o : files) {
      PakSource &c = list.New();
      c.path = o.name;
      c.modifyTime = Day(o.day);
      c.data.writeMemory();
      c.data.put(o.data, Int(std::strlen(o.data)));
      c.data.pos(0);
    }
    Pak empty;
    return PakUpdate(empty, list, path);
  }
  static std::string read(const Pak &pak, const char *name) {
    const PakEntry *e = pak.find(Str(name));
    File f;
    // "(none)" tells a missing or unreadable entry from an empty file, which gives an empty
    // string.
    if (!e || !f.readPak(pak.fileEntry(*e))) return "(none)";
    std::string out(size_t(f.size()), 0);
    if (!out.empty()) f.get(&out[0], Int(out.size()));
    return out;
  }
};

TEST(FileClient, APakSynchronisedByIndexSendsWhatIsNewerHereAndTakesInWhatIsNewerThere) {
  KV::Test::TempDir dir("kv_findex");
  std::string local = dir.path + "/data/";
  const char *pakName = "w/Forest.world/g.pak";
  Str localPak = Str((local + pakName).c_str());
  fs::create_directories(local + "w/Forest.world");
  // The five names cover the cases by day, local against server: same.txt 5 and 5 stays put,
  // mine.txt 9 and 3 goes up, sub/theirs.txt 2 and 8 comes down, onlymine.txt goes up and
  // onlytheirs.txt comes down.
  ASSERT_TRUE(PakFiles::write(localPak, {{"same.txt", "same", 5},
                                         {"mine.txt", "mine, newer here", 9},
                                         {"sub/theirs.txt", "theirs, older here", 2},
                                         {"onlymine.txt", "only here", 4}}));
  Str serverPak = Str((dir.path + "/server.pak").c_str());
  ASSERT_TRUE(PakFiles::write(serverPak, {{"same.txt", "same", 5},
                                          {"mine.txt", "mine, older there", 3},
                                          {"sub/theirs.txt", "theirs, newer there", 8},
                                          {"onlytheirs.txt", "only there", 6}}));
  Pak served;
  ASSERT_TRUE(served.load(serverPak));
  File table;
  table.writeMemory();
  ASSERT_TRUE(served.saveHeader(table));
  table.pos(0);

  // Index requests and downloads use the fetching connection and uploads the sending one, so each
  // needs a fake of its own.
  FakeServer sendingEnd, fetchingEnd;
  Recorder r;
  r.dataFolder = local.c_str();
  ASSERT_TRUE(r.sending.connect(sendingEnd.where, "u", "pw"));
  ASSERT_TRUE(r.fetching.connect(fetchingEnd.where, "u", "pw"));
  ASSERT_TRUE(sendingEnd.welcome());
  ASSERT_TRUE(fetchingEnd.welcome());
  SyncPlan plan;
  plan.localRoot = Str(local.c_str()) + "w";
  plan.remoteRoot = "w";
  plan.indexSyncs.push_back({localPak, pakName});
  r.applyPlan(plan);

  ASSERT_EQ(fetchingEnd.next(), FS_INDEX);
  Str folder;
  ReadPath(fetchingEnd.c, folder);
  EXPECT_EQ(KV::Test::U(folder), KV::Test::U(Str(pakName)));
  ASSERT_TRUE(SendIndexResult(fetchingEnd.c, folder, true, Day(20), &table));

  // Up: the files newer here (and those the server lacks), as they lie in the local pak.
  ASSERT_EQ(sendingEnd.next(), FS_FILES);
  Byte ok = 0;
  std::vector<FileServerFile> up;
  ReadFiles(sendingEnd.c, folder, ok, up);
  EXPECT_EQ(KV::Test::U(folder), KV::Test::U(Str(pakName)));
  EXPECT_EQ(ok, 1);
  // Keyed by name, because the order within the batch is left open. A size of 2 also shows that
  // same.txt and sub/theirs.txt were not sent.
  std::map<std::u16string, std::string> sent;
  for (const FileServerFile &f : up) {
    EXPECT_EQ(f.kind, FSF_DATA);
    sent[f.name.text()] = std::string(f.data.begin(), f.data.end());
  }
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[u"mine.txt"], "mine, newer here");
  EXPECT_EQ(sent[u"onlymine.txt"], "only here");

  // Down: the names newer there, asked for in one batch and written into the local pak.
  ASSERT_EQ(fetchingEnd.next(), FS_GET_FILES);
  std::vector<Str> names;
  ReadGetFiles(fetchingEnd.c, folder, names);
  std::vector<std::u16string> asked;
  for (const Str &n : names) asked.push_back(n.text());
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::u16string>{u"onlytheirs.txt", u"sub/theirs.txt"}));
  std::vector<FileServerFile> down(2);
  down[0].kind = FSF_DATA;
  down[0].name = "sub/theirs.txt";
  down[0].modified = Day(8);
  // Not the text in the server's pak, so finding "new" later shows that the data came from this
  // batch.
  down[0].data.assign({'n', 'e', 'w'});
  down[1].kind = FSF_DATA;
  down[1].name = "onlytheirs.txt";
  down[1].modified = Day(6);
  down[1].data.assign({'t', 'h', 'e', 'r', 'e'});
  ASSERT_TRUE(SendFiles(fetchingEnd.c, folder, true, down));

  ASSERT_TRUE(WaitUntil([&] {
    ThreadLockGuard g(r.lock);
    return !r.planActive;
  }));
  EXPECT_EQ(r.pair1.load(), 1);
  EXPECT_EQ(r.pair2.load(), 1);
  Pak result;
  ASSERT_TRUE(result.load(localPak));
  EXPECT_EQ(PakFiles::read(result, "sub/theirs.txt"), "new");
  EXPECT_EQ(CompareDateTime(result.find(Str("sub/theirs.txt"))->modifyTime, Day(8)), 0);
  EXPECT_EQ(PakFiles::read(result, "onlytheirs.txt"), "there");
  EXPECT_EQ(PakFiles::read(result, "mine.txt"), "mine, newer here") << "what is newer here stays";
  EXPECT_EQ(PakFiles::read(result, "same.txt"), "same");
  EXPECT_EQ(PakFiles::read(result, "onlymine.txt"), "only here");
  EXPECT_FALSE(fs::exists(local + pakName + "@new"));
  EXPECT_EQ(r.errorCount(), 0);
}

// Synchronises one pak three times in one plan, with a different answer each time: alike on both
// sides, one file missing here, and no pak on the server.
TEST(FileClient, PaksAlikeTakeTheIndexTimeAndAnUnsafeBatchChangesNothing) {
  KV::Test::TempDir dir("kv_findex2");
  std::string local = dir.path + "/data/";
  Str localPak = Str((local + "a.pak").c_str()), otherPak = Str((dir.path + "/other.pak").c_str());
  fs::create_directories(local);
  ASSERT_TRUE(PakFiles::write(localPak, {{"x.txt", "x", 5}}));
  ASSERT_TRUE(PakFiles::write(otherPak, {{"x.txt", "x", 5}, {"y.txt", "y", 6}}));
  auto tableOf = [](const Str &path, File &table) {
    Pak p;
    table.writeMemory();
    return p.load(path) && p.saveHeader(table) && table.pos(0);
  };
  File alike, more;
  ASSERT_TRUE(tableOf(localPak, alike));
  ASSERT_TRUE(tableOf(otherPak, more));
  std::string before = ReadText(local + "a.pak");

  FakeServer sendingEnd, fetchingEnd;
  Recorder r;
  r.dataFolder = local.c_str();
  ASSERT_TRUE(r.sending.connect(sendingEnd.where, "u", "pw"));
  ASSERT_TRUE(r.fetching.connect(fetchingEnd.where, "u", "pw"));
  ASSERT_TRUE(sendingEnd.welcome());
  ASSERT_TRUE(fetchingEnd.welcome());
  SyncPlan plan;
  plan.localRoot = local.c_str();
  for (Int i = 0; i < 3; i++) plan.indexSyncs.push_back({localPak, "a.pak"});
  r.applyPlan(plan);
  // All three requests arrive before the first is answered; the answers below then settle them one
  // after the other.
  for (Int i = 0; i < 3; i++) ASSERT_EQ(fetchingEnd.next(), FS_INDEX);
  // Alike on both sides: nothing moves, the local pak takes the index's time.
  ASSERT_TRUE(SendIndexResult(fetchingEnd.c, "a.pak", true, Day(20), &alike));
  ASSERT_TRUE(WaitUntil([&] {
    FileInfo info;
    return info.get(localPak) && CompareDateTime(info.modifyTime, Day(20)) == 0;
  }));
  // y.txt is asked for; an answer naming a path out of the pak is refused whole.
  ASSERT_TRUE(SendIndexResult(fetchingEnd.c, "a.pak", true, Day(20), &more));
  ASSERT_EQ(fetchingEnd.next(), FS_GET_FILES);
  std::vector<FileServerFile> bad(2);
  // y.txt is a valid name that was asked for; it must be dropped along with its bad neighbour,
  // since the batch counts as a whole.
  bad[0].kind = bad[1].kind = FSF_DATA;
  bad[0].name = "y.txt";
  bad[1].name = "../../escape.txt";
  bad[0].data.assign({'y'});
  bad[1].data.assign({'x'});
  ASSERT_TRUE(SendFiles(fetchingEnd.c, "a.pak", true, bad));
  // A server without the pak: everything here is newer than nothing.
  ASSERT_TRUE(SendIndexResult(fetchingEnd.c, "a.pak", false, DateTime(), nullptr));
  ASSERT_EQ(sendingEnd.next(), FS_FILES);
  ASSERT_TRUE(WaitUntil([&] {
    ThreadLockGuard g(r.lock);
    return !r.planActive;
  }));
  EXPECT_EQ(r.pair1.load(), 1);
  EXPECT_EQ(r.pair2.load(), 1);
  EXPECT_EQ(ReadText(local + "a.pak"), before);
  // With the pak taken as a folder, data/a.pak/../../escape.txt is escape.txt beside data, the
  // first place checked; the second is the data folder itself.
  EXPECT_FALSE(fs::exists(dir.path + "/escape.txt"));
  EXPECT_FALSE(fs::exists(local + "escape.txt"));
  // The refusal is silent: the plan ends as done and no error text is shown.
  EXPECT_EQ(r.errorCount(), 0);
}

} // namespace
} // namespace KV
