// dataserver: serves one data folder to the editors over the secure connection. Listens on this
// machine only unless told otherwise; the shared secret comes from a file (never the command
// line, where any user could read it); one log line per request; Ctrl-C stops it cleanly.
#include "edit/server/FileServer.h"
#include "misc/Str.h"
#include "port/os/Utf8.h"
#include "tools/ToolArgs.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

using namespace KV;

namespace {

const char UsageText[] =
    "usage: dataserver --root FOLDER --secret-file FILE [--listen ADDRESS:PORT]\n"
    "Serves FOLDER to the editors' data browsers. FILE holds the shared secret (its first line), which\n"
    "is also the password editors log in with. ADDRESS:PORT defaults to 127.0.0.1:6800 (this machine only).";

// The handler does nothing but set this flag, because very little may be called from inside a
// signal handler; the loop in main sees it and shuts down in ordinary code.
std::atomic<bool> Stop{false};
void OnSignal(int) { Stop = true; }

// Returns string literals, so the caller frees nothing. A code without a case is logged as
// "other", which is also what a newly added command shows until it gets one here.
const char *CommandName(Byte code) {
  switch (code) {
    case FS_VERSION: return "version";
    case FS_LOGIN: return "login";
    case FS_LIST: return "list";
    case FS_TREE: return "tree";
    case FS_INFO: return "info";
    case FS_GET: return "get";
    case FS_FILE: return "file";
    case FS_GET_VERSION: return "get-version";
    case FS_EXISTS: return "exists";
    case FS_EXISTS2: return "exists2";
    case FS_MAKE_FOLDER: return "make-folder";
    case FS_DELETE: return "delete";
    case FS_DELETE_OLDER: return "delete-older";
    case FS_MOVE: return "move";
    case FS_INDEX: return "index";
    case FS_GET_FILES: return "get-files";
    default: return "other";
  }
}

struct LoggingServer : Edit::FileServer {
  std::mutex lock; // guards standard output between the client threads
  // Runs on the client threads. The line's parts are prepared in locals before the lock is taken,
  // so threads wait for one another only while printing. gmtime_r fills the local t, where gmtime
  // would share one buffer between threads. Times are UTC.
  void logRequest(const SocketAddress &peer, Byte code, const Str &path, Bool served) override {
    char when[32];
    std::time_t now = std::time(nullptr);
    struct tm t;
    std::strftime(when, sizeof(when), "%Y-%m-%d %H:%M:%S", gmtime_r(&now, &t));
    UInt a = peer.address();
    std::string text = OS::Utf8FromText(path.text(), path.length());
    for (char &c : text) // a path is the peer's text: no control characters reach the log
      if (Byte(c) < 32) c = '?';
    // Held until after the flush, so two requests can't mix within a line.
    std::lock_guard<std::mutex> guard(lock);
    std::printf("%s %u.%u.%u.%u:%d %s \"%s\" %s\n", when, a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255,
                peer.port(), CommandName(code), text.c_str(), served ? "ok" : "refused");
    std::fflush(stdout);
  }
};

} // namespace

int main(int argc, char **argv) {
  ToolArgs args;
  // A negative result means "carry on"; 0 or above is the exit status to end with.
  if (int code = ParseToolArgs(argc, argv, UsageText,
                               {{"--root", true}, {"--secret-file", true}, {"--listen", true}}, 0, 0, args);
      code >= 0)
    return code;
  if (!args.has("--root")) return ToolUsageError(UsageText, "--root is required");
  if (!args.has("--secret-file")) return ToolUsageError(UsageText, "--secret-file is required: the server never runs without a secret");

  const std::string secretFile = args.value("--secret-file");
  std::ifstream in(secretFile, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "dataserver: can't read the secret file \"%s\"\n", secretFile.c_str());
    return 1;
  }
  std::string secret;
  // The file is opened as binary, so a line ending in CR LF leaves "abc\r" here and the loop below
  // trims it to "abc". Spaces are kept as part of the secret.
  std::getline(in, secret);
  while (!secret.empty() && (secret.back() == '\r' || secret.back() == '\n')) secret.pop_back();
  // A blank first line ends up here too, even when later lines hold text.
  if (secret.empty()) {
    std::fprintf(stderr, "dataserver: the secret file \"%s\" is empty\n", secretFile.c_str());
    return 1;
  }
  // Mode 0644 & 077 leaves 044 and warns; 0600 leaves 0. Either way the server starts.
  struct stat st;
  if (::stat(secretFile.c_str(), &st) == 0 && (st.st_mode & 077))
    std::fprintf(stderr, "dataserver: warning: \"%s\" can be read by other users (chmod 600 it)\n", secretFile.c_str());

  SocketAddress address = SocketAddress::Loopback(6800);
  if (args.has("--listen") && !address.fromText(args.value("--listen").c_str()))
    return ToolUsageError(UsageText, "--listen takes ADDRESS:PORT, such as 127.0.0.1:6800");

  LoggingServer server;
  const std::string root = args.value("--root");
  if (!server.root(Str(OS::TextFromUtf8(root.c_str()).c_str()))) {
    std::fprintf(stderr, "dataserver: \"%s\" is not a folder to serve\n", root.c_str());
    return 1;
  }
  // Folder and secret are both set before listen, so no client can connect to a server lacking
  // them.
  server.secret(Str(OS::TextFromUtf8(secret.c_str()).c_str()));
  secret.assign(secret.size(), '\0');
  if (!server.listen(address)) {
    std::fprintf(stderr, "dataserver: can't listen on %s\n", args.value("--listen", "127.0.0.1:6800").c_str());
    return 1;
  }
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // Writing to a connection the peer has closed raises SIGPIPE, which by default ends the process;
  // ignored, the write just fails with an error.
  std::signal(SIGPIPE, SIG_IGN);

  SocketAddress where = server.address();
  UInt a = where.address();
  std::printf("dataserver: serving \"%s\" on %u.%u.%u.%u:%d\n", server.root().c_str(), a >> 24, (a >> 16) & 255,
              (a >> 8) & 255, a & 255, where.port());
  std::fflush(stdout);
  // Stop is noticed after at most one update and one 5 ms pause.
  while (!Stop) {
    server.update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  server.del(); // every client thread ends before the server goes
  std::printf("dataserver: stopped\n");
  return 0;
}
