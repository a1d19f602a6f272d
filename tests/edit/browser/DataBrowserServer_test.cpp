// The Data Browser against our data server over loopback: the remote list of the shown folder
// arrives and is compared with the local one, and a folder synchronisation planned by the
// browser's rule brings both sides level and writes the data folder index anew.
#include "edit/browser/DataBrowser.h"
#include "edit/server/FileServer.h"
#include "misc/PakSet.h"
#include "misc/Text.h"
#include "port/os/Time.h"

#include "edit/browser/BrowserTestUtil.h"
#include "edit/server/FileServerTestUtil.h"

#include <cstdlib>
#include <functional>
#include <memory>

namespace KV {
namespace {

using namespace Edit;
using namespace KV::Test;

// Starts a file server on a temporary folder, connects a browser whose data folder lies beside it,
// and checks lists, files and index once the exchange has settled. Each test writes its files
// first, then calls start(), and waits here for a result. WaitFor polls every 5 ms and calls the
// browser's update() between polls when given one, which is how received data reaches its lists.
// Client state shared with the network side is read under client.lock.
Bool WaitFor(const std::function<bool()> &done, DataBrowser *b = nullptr, Int ms = 15000) {
  UInt start = OS::TimerMs();
  while (!done() && OS::TimerMs() - start < UInt(ms)) {
    if (b) b->update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// loop refers to server and so is declared after it. The folders come first, which lets them
// outlive everything that uses them.
struct Served : ::testing::Test {
  DummyImages images;
  TempDir dir{"kv_browser_srv"};
  std::string remote = dir / "remote", data = dir / "Data";
  FileServer server;
  ServerLoop<FileServer> loop{server};
  std::unique_ptr<DataBrowser> b;
  void SetUp() override {
    ASSERT_TRUE(FolderCreate(S(remote)));
    ASSERT_TRUE(FolderCreate(S(data)));
    // Points the per-user data folder into the temporary folder, replacing a value already set.
    // The variable stays changed for the rest of the process.
    setenv("XDG_DATA_HOME", (dir.path + "/xdg").c_str(), 1);
    Paks.dataFolder(S(data + "/"));
  }
  void start() {
    server.root(remote.c_str());
    server.secret("pw");
    ASSERT_TRUE(loop.start());
    b = std::make_unique<DataBrowser>();
    b->client.dataFolder = S(data + "/");
    ASSERT_TRUE(b->client.connect(server.address(), u"me", u"pw", true));
    // A successful connect() is not yet a finished login, so requests wait until allConnected()
    // holds.
    ASSERT_TRUE(WaitFor([&] { return b->allConnected(); }));
  }
  void TearDown() override {
    // start() may have stopped at a failed assertion before the browser was made. The client side
    // ends before the server loop, and the loop before the server it runs.
    if (b) {
      b->shutdown();
      b->del();
    }
    loop.stop();
    server.del();
    Paks.dataFolder(Str());
  }
};

TEST_F(Served, TheShownFoldersRemoteListIsComparedWithTheLocalOne) {
  WriteFile(data + "/same.mesh", "s", T(2021, 1, 1, 0, 0, 0));
  WriteFile(data + "/mine.mesh", "m", T(2021, 1, 1, 0, 0, 9));
  WriteFile(remote + "/same.mesh", "s", T(2021, 1, 1, 0, 0, 0));
  WriteFile(remote + "/mine.mesh", "m", T(2021, 1, 1, 0, 0, 0));
  WriteFile(remote + "/theirs.mesh", "t", T(2021, 1, 1, 0, 0, 0));
  start();
  b->setPath(S(data), Str());
  ASSERT_TRUE(WaitFor([&] { return b->remoteListCurrent; }, b.get()));
  auto colourOf = [&](Int list, const char *name) {
    Int i = FindFileRow(b->lists[list], S(name));
    // A missing row gives a colour that no check expects, so it fails the comparison instead of
    // reading outside the list.
    return i >= 0 ? b->lists[list][i].color : Color(1, 2, 3, 4);
  };
  EXPECT_EQ(b->lists[DataBrowser::REMOTE].count, 3);
  EXPECT_EQ(colourOf(DataBrowser::LOCAL, "same.mesh"), Color(0, 0, 0, 255));
  EXPECT_EQ(colourOf(DataBrowser::LOCAL, "mine.mesh"), Color(0, 160, 0, 255)) << "newer here";
  EXPECT_EQ(colourOf(DataBrowser::REMOTE, "mine.mesh"), Color(255, 0, 0, 255));
  EXPECT_EQ(colourOf(DataBrowser::REMOTE, "theirs.mesh"), Color(0, 160, 0, 255)) << "missing here";
}

TEST_F(Served, AFolderSynchronisationLevelsBothSidesAndWritesTheIndex) {
  ASSERT_TRUE(FolderCreate(S(data + "/Trees")));
  ASSERT_TRUE(FolderCreate(S(remote + "/Trees")));
  WriteFile(data + "/Trees/up.mesh", "from here", T(2021, 1, 1, 0, 0, 9));
  WriteFile(remote + "/Trees/down.mesh", "from there", T(2021, 1, 1, 0, 0, 0));
  WriteFile(data + "/Trees/both.mesh", "old", T(2021, 1, 1, 0, 0, 0));
  WriteFile(remote + "/Trees/both.mesh", "new", T(2021, 1, 1, 0, 0, 5));
  start();
  b->client.requestTree(u"Trees");
  // planActive is also false before the plan begins; the entry count, zero at first, tells the
  // finished state from that one. The guard lives inside the lambda, so the lock is free again
  // while update() runs.
  ASSERT_TRUE(WaitFor([&] {
    ThreadLockGuard g(b->client.lock);
    return !b->client.planActive && b->index.entryCount() > 0;
  }, b.get(), 30000));
  EXPECT_EQ(ReadText(data + "/Trees/down.mesh"), "from there");
  EXPECT_EQ(ReadText(data + "/Trees/both.mesh"), "new");
  // The browser's plan can end before the server has put the uploaded file in place, so the remote
  // side gets a wait of its own.
  ASSERT_TRUE(WaitFor([&] { return ReadText(remote + "/Trees/up.mesh") == "from here"; }));
  // Held to the end of the test body and released before TearDown shuts the client down.
  ThreadLockGuard g(b->client.lock);
  for (const char *name : {"Trees/up.mesh", "Trees/down.mesh", "Trees/both.mesh"})
    EXPECT_TRUE(b->index.find(S(name))) << name << " in the index written after the synchronisation";
  EXPECT_TRUE(DiskExists(DataBrowser::IndexPath()));
}

// Our server keeps no versions: it answers the request with no data, and the file stays.
TEST_F(Served, RestoringAVersionAsksTheServerForIt) {
  ASSERT_TRUE(FolderCreate(S(data + "/Trees")));
  WriteFile(data + "/Trees/oak.mesh", "now", T(2021, 1, 1, 0, 0, 9));
  start();
  // The folder is relative to the data folder. The plan turns it into the full local path with a
  // closing separator, as checked below.
  DataBrowserFile version;
  version.name = u"oak.mesh";
  version.folder = u"Trees";
  version.isVersion = true;
  version.type = BROWSER_FILE;
  DataBrowserFile plain;
  plain.name = u"oak.mesh";
  plain.folder = u"Trees";
  plain.type = BROWSER_FILE;
  EXPECT_FALSE(b->restoreVersion(plain)) << "a file, not a version";
  ASSERT_TRUE(b->restoreVersion(version));
  {
    ThreadLockGuard g(b->client.lock);
    EXPECT_TRUE(EqualPath(b->client.plan.localRoot, S(data + "/Trees/")));
  }
  // Both conditions are needed: nothing left to ask for, and no request still unanswered.
  ASSERT_TRUE(WaitFor([&] {
    ThreadLockGuard g(b->client.lock);
    return b->client.plan.versionFetches.empty() && b->client.outstanding == 0;
  }, b.get()));
  EXPECT_EQ(ReadText(data + "/Trees/oak.mesh"), "now");
  // The parent step would lead out of the data folder, so the request is refused although the
  // entry is a version and the connection stands.
  version.folder = u"../Trees";
  EXPECT_FALSE(b->restoreVersion(version)) << "outside the data folder";
}

} // namespace
} // namespace KV
