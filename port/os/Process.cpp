// Processes over /proc, readlink, pidfd_open and poll.
#include "port/os/Process.h"
#include "port/os/Utf8.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace KV {
namespace OS {

UInt CurrentProcessId() { return UInt(getpid()); }

// The id of a /proc entry, or 0 for the entries that are not processes.
static UInt ProcessIdOf(const char *name) {
  if (!*name) return 0;
  ULong id = 0;
  for (const char *c = name; *c; c++) {
    if (*c < '0' || *c > '9') return 0;
    id = id * 10 + ULong(*c - '0');
    if (id > UINT_MAX) return 0;
  }
  return UInt(id);
}

Int ListProcessIds(UInt *ids, Int maxIds) {
  DIR *dir = opendir("/proc");
  if (!dir) return -1;
  Int count = 0;
  while (count < maxIds) {
    dirent *e = readdir(dir);
    if (!e) break;
    if (UInt id = ProcessIdOf(e->d_name)) ids[count++] = id;
  }
  closedir(dir);
  return count;
}

// The target of a symbolic link, whatever its length.
static std::string LinkTarget(const char *link) {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = readlink(link, &buf[0], buf.size());
    if (n < 0) return std::string();
    if (size_t(n) < buf.size()) {
      buf.resize(size_t(n));
      return buf;
    }
    if (buf.size() >= (1u << 20)) return std::string();
    buf.resize(buf.size() * 2);
  }
}

std::u16string ProcessExePath(UInt processId) {
  if (!processId) return std::u16string();
  char link[32];
  std::snprintf(link, sizeof(link), "/proc/%u/exe", processId);
  std::string target = LinkTarget(link);
  return TextFromUtf8(target.data(), target.size());
}

// 'Z' (zombie) or 'X' (dead): the process has ended but is not reaped yet. False also when the
// process is gone.
static Bool ProcessRunning(UInt processId) {
  char path[32];
  std::snprintf(path, sizeof(path), "/proc/%u/stat", processId);
  FILE *f = std::fopen(path, "r");
  if (!f) return false;
  char buf[512];
  size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
  std::fclose(f);
  buf[n] = 0;
  // "pid (name) S ...": the name may hold anything, so the state follows the last ')'.
  const char *close = std::strrchr(buf, ')');
  if (!close || close[1] != ' ' || !close[2]) return true;
  return close[2] != 'Z' && close[2] != 'X';
}

void WaitForProcessExit(UInt processId) {
  if (!processId || processId > UInt(INT_MAX)) return;
#ifdef SYS_pidfd_open
  Int fd = Int(syscall(SYS_pidfd_open, pid_t(processId), 0));
  if (fd >= 0) {
    // The descriptor becomes readable when the process ends.
    pollfd p = {fd, POLLIN, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    close(fd);
    return;
  }
  if (errno == ESRCH) return;
#endif
  // Kernels without pidfds: look again every 50 ms.
  while (ProcessRunning(processId)) usleep(50 * 1000);
}

std::u16string WorkingFolder() {
  char *cwd = getcwd(nullptr, 0);
  if (!cwd) return std::u16string();
  std::u16string out = TextFromUtf8(cwd);
  std::free(cwd);
  return out;
}

} // namespace OS
} // namespace KV
