// Opening with xdg-open and starting programs, over posix_spawn.
#include "port/os/Shell.h"
#include "port/os/File.h"
#include "port/os/Utf8.h"

#include <cerrno>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace KV {
namespace OS {

// Starts args[0] (searched in PATH when search is set) in folder; the child is reaped in the background.
static Bool Spawn(std::vector<std::string> &args, CChar *folder, Bool search) {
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
  Int err = search ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ)
                   : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return false;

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

Bool DesktopOpen(CChar *target, CChar *folder) {
  std::vector<std::string> args = DesktopOpenArgs(target);
  return Spawn(args, folder, true);
}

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

} // namespace OS
} // namespace KV
