// The listening program as a user starts it: the secret from a file, a log line per request,
// Ctrl-C ends it cleanly.
#include "edit/server/FileClient.h"
#include "edit/server/FileServerMessages.h"

#include "FileServerTestUtil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace KV {
namespace {

// Program runs the server tool as a child process and collects its output through a pipe. A test
// starts it, waits for the line that names its address, takes the port from there and connects,
// either with a bare Connection or through a Fetcher that downloads in the background. It then
// ends the child with stop() or kills it, and the destructor clears up after a test that returned
// early. The refusal test needs no connection and only compares exit codes.
struct Program {
  pid_t pid = -1;
  int out = -1;
  // Everything read so far. It is never trimmed, so waitFor also finds text that arrived during an
  // earlier wait.
  std::string text;
  Bool start(const std::vector<std::string> &args) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      // execv needs the program itself as the first argument and a null pointer as the last. The
      // pointers lead into args, which stays alive until the child is replaced.
      std::vector<char *> argv{const_cast<char *>(KV_DATASERVER_TOOL)};
      for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(KV_DATASERVER_TOOL, argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    // The parent keeps just the reading end; with its writing end closed, a read can report the
    // end of the output once the child is gone.
    out = fds[0];
    return pid > 0;
  }
  // Reads its output until it holds what, within ms.
  Bool waitFor(const std::string &what, Int ms = 5000) {
    UInt start = OS::TimerMs();
    while (text.find(what) == std::string::npos && OS::TimerMs() - start < UInt(ms)) {
      pollfd p{out, POLLIN, 0};
      // Waits at most 50 ms at a time, so the deadline is still checked while the program is
      // silent.
      if (::poll(&p, 1, 50) > 0) {
        char buffer[4096];
        ssize_t n = ::read(out, buffer, sizeof(buffer));
        // The output has ended or failed; what was collected before is still searched below.
        if (n <= 0) break;
        text.append(buffer, size_t(n));
      }
    }
    return text.find(what) != std::string::npos;
  }
  int stop() { // Ctrl-C, then its exit code (-1 when it did not end within 5 s)
    ::kill(pid, SIGINT);
    for (Int i = 0; i < 500; i++) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        // The process has been reaped and its number may be given to another, so the destructor
        // must not signal it.
        pid = -1;
        // -2 stands for an end by a signal, which is not the clean exit that the test wants.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      }
      ::usleep(10000);
    }
    // pid is kept here, so the destructor still kills the program.
    return -1;
  }
  ~Program() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    if (out >= 0) ::close(out);
  }
};

TEST(DataServerTool, ServesWithTheSecretFromAFileLogsEachRequestAndStopsOnCtrlC) {
  KV::Test::TempDir dir("kv_dstool");
  std::string root = dir.path + "/data", secretFile = dir.path + "/secret";
  ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
  std::ofstream(root + "/a.txt") << "hello";
  // The file ends in a newline but the client logs in without one, so the tool has to drop it.
  std::ofstream(secretFile) << "Open Sesame\n";
  ::chmod(secretFile.c_str(), 0600);
  Program p;
  // Port 0 lets the system pick a free one, which is why the number has to be read from the
  // output.
  ASSERT_TRUE(p.start({"--root", root, "--secret-file", secretFile, "--listen", "127.0.0.1:0"}));
  // A whole line is awaited, or the port could be read with digits missing.
  ASSERT_TRUE(p.waitFor("\n"));
  size_t on = p.text.find(" on 127.0.0.1:");
  ASSERT_NE(on, std::string::npos) << p.text;
  SocketAddress where = SocketAddress::Loopback(std::atoi(p.text.c_str() + on + 14));

  Connection c;
  KV::Test::SetSecret(c, "Open Sesame");
  ASSERT_TRUE(c.connect(where));
  ASSERT_TRUE(SendVersion(c));
  ASSERT_TRUE(KV::Test::ReceiveWithin(c));
  ASSERT_TRUE(SendLogin(c, "me", "Open Sesame"));
  ASSERT_TRUE(KV::Test::ReceiveWithin(c));
  EXPECT_EQ(c.getByte(), FS_LOGIN_RESULT);
  EXPECT_EQ(c.getUInt(), 1u);
  ASSERT_TRUE(SendList(c, ""));
  ASSERT_TRUE(KV::Test::ReceiveWithin(c));
  EXPECT_EQ(c.getByte(), FS_LIST_RESULT);
  ASSERT_TRUE(SendList(c, "../"));
  EXPECT_TRUE(p.waitFor("list \"../\" refused"));
  // The refusal was the last request, so by the time its line is there the earlier lines are in
  // text too and need no wait.
  EXPECT_NE(p.text.find("login \"me\" ok"), std::string::npos) << p.text;
  EXPECT_NE(p.text.find("list \"\" ok"), std::string::npos) << p.text;
  EXPECT_EQ(p.stop(), 0);
  // What the program wrote before it ended stays in the pipe and can be read after its exit.
  EXPECT_TRUE(p.waitFor("stopped"));
}

TEST(DataServerTool, RefusesToStartWithoutASecret) {
  KV::Test::TempDir dir("kv_dstool");
  std::string empty = dir.path + "/empty", good = dir.path + "/good";
  std::ofstream(empty).flush();
  std::ofstream(good) << "s";
  struct Case {
    std::vector<std::string> args;
    int exit;
  };
  // 2 answers a command line that cannot be used, such as no secret file or an address that is
  // none; 1 answers a named file or folder that fails. The last case has a good secret, so only
  // its address is at fault.
  const Case cases[] = {
      {{"--root", dir.path}, 2},
      {{"--root", dir.path, "--secret-file", empty}, 1},
      {{"--root", dir.path, "--secret-file", dir.path + "/missing"}, 1},
      {{"--root", dir.path + "/missing", "--secret-file", empty}, 1},
      {{"--root", dir.path, "--secret-file", good, "--listen", "nowhere"}, 2},
  };
  for (const Case &c : cases) {
    std::string cmd = KV_DATASERVER_TOOL;
    for (const std::string &a : c.args) cmd += " '" + a + "'";
    // system() returns a wait status, not the exit code, so it has to be unpacked below.
    int status = std::system((cmd + " >/dev/null 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(status)) << cmd;
    EXPECT_EQ(WEXITSTATUS(status), c.exit) << cmd;
  }
}

// This process's resident bytes: they grow as a large message arrives.
Long Resident() {
  std::ifstream statm("/proc/self/statm");
  Long total = 0, resident = -1;
  // The first two numbers of statm are counted in pages; if they cannot be read, resident stays
  // -1.
  statm >> total >> resident;
  return resident < 0 ? -1 : resident * Long(::sysconf(_SC_PAGESIZE));
}

struct Fetcher : Edit::DataBrowserTransfers {
  // Atomic because the callbacks come while the test thread only sleeps and polls these counters.
  std::atomic<int> logins{0}, lost{0};
  // Disconnects while the counters and the overrides still exist; in the base class's destructor
  // they would be gone.
  ~Fetcher() override { disconnect(); }
  void loggedIn(DataServerClient &) override { logins++; }
  void error(const Str &text) override {
    if (std::u16string(text.text()) == u"Connection lost") lost++;
  }
};

// The server dies (killed) while it sends a large file: the client's old copy stays whole and
// nothing else is left beside it.
TEST(DataServerTool, ADownloadCutByTheServerDyingMidwayLeavesTheOldFileWhole) {
  namespace fs = std::filesystem;
  KV::Test::TempDir dir("kv_dscut");
  std::string root = dir.path + "/data", local = dir.path + "/local/", secretFile = dir.path + "/secret";
  fs::create_directories(root);
  fs::create_directories(local);
  {
    // Of a kind that is sent as it is, large enough to take a while over the sealed connection.
    std::string block(1 << 20, 0);
    UInt x = 7;
    // Takes the top byte of a wrapping linear generator: noise that hardly compresses, and the
    // same on each run.
    for (char &c : block) c = char((x = x * 1103515245u + 12345u) >> 24);
    std::ofstream big(root + "/big.zip", std::ios::binary);
    for (Int i = 0; i < 160; i++) big.write(block.data(), std::streamsize(block.size()));
  }
  KV::Test::WriteText(local + "big.zip", "the old file, whole");
  std::ofstream(secretFile) << "pw\n";
  ::chmod(secretFile.c_str(), 0600);
  Program p;
  ASSERT_TRUE(p.start({"--root", root, "--secret-file", secretFile, "--listen", "127.0.0.1:0"}));
  ASSERT_TRUE(p.waitFor("\n"));
  size_t on = p.text.find(" on 127.0.0.1:");
  ASSERT_NE(on, std::string::npos) << p.text;
  SocketAddress where = SocketAddress::Loopback(std::atoi(p.text.c_str() + on + 14));

  Fetcher f;
  f.dataFolder = local.c_str();
  ASSERT_TRUE(f.fetching.connect(where, "me", "pw"));
  for (Int i = 0; i < 500 && f.logins < 1; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(f.logins.load(), 1);
  // Measured after the login, so that the growth from here on is mainly the arriving file.
  Long before = Resident();
  ASSERT_GE(before, 0);
  SyncPlan plan;
  plan.localRoot = local.c_str();
  plan.downloads.push_back({Str((local + "big.zip").c_str()), "big.zip"});
  f.applyPlan(plan);
  // Killed once 32 MB of the 160 arrived.
  Long arrived = 0;
  // Looks every half millisecond, to catch the download well before its end; the assertion below
  // fails the test if 32 MB never came.
  for (Int i = 0; i < 10000 && (arrived = Resident() - before) < (32 << 20); i++) ::usleep(500);
  ASSERT_GE(arrived, 32 << 20);
  ::kill(p.pid, SIGKILL);
  ::waitpid(p.pid, nullptr, 0);
  p.pid = -1;
  for (Int i = 0; i < 1000 && !f.lost; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(f.lost.load(), 1);
  // The transfer is shut down before the folder is examined.
  f.disconnect();
  EXPECT_EQ(KV::Test::ReadText(local + "big.zip"), "the old file, whole");
  Int items = 0;
  // The second term is zero, so each entry counts as one; a partial download left behind would
  // make it two.
  for (auto &e : fs::directory_iterator(local)) items += 1 + 0 * Int(e.is_regular_file());
  EXPECT_EQ(items, 1);
}

} // namespace
} // namespace KV
