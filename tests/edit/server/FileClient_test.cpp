#include "edit/server/FileClient.h"

#include "FileServerTestUtil.h"
#include "edit/server/FileServer.h"
#include "misc/FileSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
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
  std::function<void(SyncPlan &, const std::vector<FileServerEntry> &)> rule;
  std::atomic<int> itemPlans{0};

  ~Recorder() override { disconnect(); } // the threads end before the overrides go
  void error(const Str &text) override {
    std::lock_guard<std::mutex> g(m);
    errors.push_back(text.text());
  }
  void loggedIn(DataServerClient &) override { logins++; }
  void remoteListReceived(const Str &, std::vector<FileServerEntry> &) override { lists++; }
  void planFolderSync(SyncPlan &plan, const std::vector<FileServerEntry> &tree) override {
    plans++;
    if (rule) rule(plan, tree);
  }
  void planItemSync(SyncPlan &plan, const Str &local, const Str &remote,
                    const std::vector<FileServerEntry> &item) override {
    itemPlans++;
    if (item.size() == 1 && item[0].kind == 1) plan.downloads.push_back({local, remote});
  }
  void progressDone(Int pair) override { (pair == 1 ? pair1 : pair2)++; }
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
  FakeServer() {
    listener.createTcp();
    listener.listen(SocketAddress::Loopback(0));
    listener.localAddress(where);
  }
  // Accepts, becomes secure, answers the version and the login.
  Bool welcome(UInt loginResult = 1) {
    SocketAddress peer;
    Test::SetSecret(c, "pw");
    if (!listener.waitReadable(5000) || !listener.accept(c.socket(), peer) || !c.greet()) return false;
    if (next() != FS_VERSION || !SendVersionAnswer(c, true)) return false;
    if (next() != FS_LOGIN || !SendLoginResult(c, loginResult)) return false;
    return true;
  }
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
  ASSERT_TRUE(silent.createTcp() && silent.listen(SocketAddress::Loopback(0)));
  SocketAddress where;
  silent.localAddress(where);
  Recorder r;
  ASSERT_TRUE(r.listing.connect(where, "u", "pw"));
  UInt start = OS::TimerMs();
  EXPECT_TRUE(r.hasError(u"Connection timeout", 9000));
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
    FileServerEntry folderEntry = Named(u"ok", 0);
    folderEntry.children.push_back(Named(name));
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
  ThreadLockGuard g(r.lock);
  EXPECT_EQ(r.outstanding, 0);
  EXPECT_FALSE(r.planActive);
}

// --- synchronisation against our server ---

struct ServedFolder {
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
  // The test's rule: every server file comes down; the local-only files go up.
  r.rule = [&](SyncPlan &plan, const std::vector<FileServerEntry> &tree) {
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
  EXPECT_EQ(ReadText(f.local + "proj/a.txt"), "server's newer a");
  EXPECT_EQ(ReadText(f.local + "proj/sub/big.txt"), big);
  EXPECT_EQ(ReadText(f.local + "proj/pic.png"), "stored as it is");
  // The uploads arrive after their sends; the server takes them in order, so a request answered
  // after them proves they were written.
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(f.remote + "/proj/up.png") && fs::exists(f.remote + "/proj/up.txt"); }));
  EXPECT_EQ(ReadText(f.remote + "/proj/up.txt"), "from the client");
  EXPECT_EQ(ReadText(f.remote + "/proj/up.png"), "png from the client");
  {
    ThreadLockGuard g(r.lock);
    EXPECT_EQ(r.changedFiles.size(), 3u);
    EXPECT_EQ(r.outstanding, 0);
  }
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
  ASSERT_TRUE(server.c.beginParts(Int(header.size()) + 200000));
  ASSERT_TRUE(server.c.sendPart(header, Int(header.size())));
  std::string some(50000, 'N');
  File part(some.data(), Long(some.size()));
  ASSERT_TRUE(server.c.sendPart(part, Int(some.size())));
  ASSERT_TRUE(server.c.flushWait(2000));
  server.c.del();
  server.listener.close();
  EXPECT_TRUE(r.hasError(u"Connection lost", 5000));
  EXPECT_EQ(ReadText(local + "f.txt"), "the old file, whole");
  Int items = 0;
  for (auto &e : fs::directory_iterator(dir.path)) items += 1 + 0 * Int(e.is_regular_file());
  EXPECT_EQ(items, 1);
}

} // namespace
} // namespace KV
