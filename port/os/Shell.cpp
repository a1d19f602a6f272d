// Opening with xdg-open and starting programs, over posix_spawn.
#include "port/os/Shell.h"
#include "port/os/File.h"
#include "port/os/Utf8.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program; passing it to posix_spawn gives the child the
// caller's environment.
extern char **environ;

namespace KV {
namespace OS {

// Starts args[0] (searched in PATH when search is set) in folder; the child is reaped in the background.
static Bool Spawn(std::vector<std::string> &args, CChar *folder, Bool search) {
  // The pointers lead into the strings of args, so args must stay unchanged until the spawn
  // returns. The null entry ends the list.
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // The folder is changed in the child before the program is executed, so the caller's own working
  // folder, which all its threads share, stays as it is. A relative args[0] is therefore looked up
  // from the new folder.
  std::string dir = Utf8FromText(folder);
  if (!dir.empty() && posix_spawn_file_actions_addchdir_np(&actions, dir.c_str()) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  pid_t pid;
  Int err = search ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ)
                   : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself and doesn't report through errno.
  if (err != 0) return false;

  // std::thread throws when no thread can be created. The child is already running by then, so the
  // result stays true.
  try {
    std::thread([pid] {
      Int status;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // No thread to spare: the child stays a zombie until the program ends, harmless.
  }
  return true;
}

std::vector<std::string> DesktopOpenArgs(CChar *target) { return {"xdg-open", Utf8FromText(target)}; }

// True says only that xdg-open started; whether it could open the target is not reported.
Bool DesktopOpen(CChar *target, CChar *folder) {
  std::vector<std::string> args = DesktopOpenArgs(target);
  return Spawn(args, folder, true);
}

// stat follows symbolic links, so a link to an executable file counts. The test for a regular file
// is needed because folders usually carry the execute permission too.
Bool IsProgram(CChar *path) {
  std::string name = path && path[0] ? DiskName(path) : std::string();
  struct stat st;
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(name.c_str(), X_OK) == 0;
}

Bool ProgramStart(CChar *path, const std::vector<std::u16string> &args, CChar *folder) {
  std::vector<std::string> argv = {path && path[0] ? DiskName(path) : std::string()};
  if (argv[0].empty()) return false;
  for (const std::u16string &a : args) argv.push_back(Utf8FromText(a.c_str()));
  return Spawn(argv, folder, false);
}

// Runs the child with its output on a pipe, reads until end of stream or the deadline, then reaps
// it here instead of in a detached thread. When the result is false, out may still hold what was
// read so far.
Bool ProgramOutput(CChar *path, const std::vector<std::u16string> &args, std::string &out, Int timeoutMs,
                   Int maxBytes) {
  out.clear();
  std::vector<std::string> strs = {path && path[0] ? DiskName(path) : std::string()};
  if (strs[0].empty()) return false;
  for (const std::u16string &a : args) strs.push_back(Utf8FromText(a.c_str()));
  std::vector<char *> argv;
  for (std::string &a : strs) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  int pipeFds[2];
  // Close-on-exec keeps the write end out of programs that other threads start meanwhile; one that
  // inherited it would delay the end of stream. The copy that dup2 makes as descriptor 1 lacks the
  // flag and so survives the exec.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return false;
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  Int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // The parent's write end has to be closed after the spawn, or the read below would never see the
  // end of the stream.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (err != 0) {
    ::close(pipeFds[0]);
    return false;
  }
  // The output is read until the pipe closes or the time is up; a program that keeps it open
  // past its time is killed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  Bool timedOut = false;
  char buffer[4096];
  for (;;) {
    // Computed anew each round from a fixed deadline, so neither signals nor steady output extend
    // the limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    struct pollfd pfd = {pipeFds[0], POLLIN, 0};
    Int r = ::poll(&pfd, 1, Int(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      timedOut = r == 0;
      // A failed poll counts as a timeout, so that the child is killed and the wait below can't
      // hang on it.
      if (r < 0) timedOut = true;
      break;
    }
    ssize_t n = ::read(pipeFds[0], buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Output past maxBytes is still read but dropped, so the child doesn't block on a full pipe.
    // With maxBytes 65536, 65000 bytes held and 4096 read, room is 536 and later rounds append
    // nothing.
    size_t room = out.size() < size_t(maxBytes) ? size_t(maxBytes) - out.size() : 0;
    out.append(buffer, size_t(n) < room ? size_t(n) : room);
  }
  ::close(pipeFds[0]);
  // The child hasn't been reaped yet, so its pid can't have passed to another process.
  if (timedOut) ::kill(pid, SIGKILL);
  Int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace OS
} // namespace KV
