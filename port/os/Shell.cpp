// Opening with xdg-open over posix_spawnp.
#include "port/os/Shell.h"
#include "port/os/Utf8.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char **environ;

namespace KV {
namespace OS {

std::vector<std::string> DesktopOpenArgs(CChar *target) { return {"xdg-open", Utf8FromText(target)}; }

Bool DesktopOpen(CChar *target, CChar *folder) {
  std::vector<std::string> args = DesktopOpenArgs(target);
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  std::string dir = Utf8FromText(folder);
  if (!dir.empty() && posix_spawn_file_actions_addchdir_np(&actions, dir.c_str()) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  pid_t pid;
  Int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return false;

  try {
    std::thread([pid] {
      Int status;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // No thread to spare: the helper stays a zombie until the program ends, harmless.
  }
  return true;
}

} // namespace OS
} // namespace KV
