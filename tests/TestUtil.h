// Helpers shared by the tests: a temporary folder and its listing, the headless video driver, a limit on the size
// of written files, and conversions between Str and std strings.
#pragma once
#include "misc/Str.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace KV {
namespace Test {

typedef std::vector<Byte> Bytes;

// A fresh folder under /tmp, removed with everything in it (read-only marks included). A folder
// that cannot be made throws, which fails the test: an empty path would send its files to "/".
struct TempDir {
  std::string path;
  explicit TempDir(const char *prefix = "kv") {
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    if (!mkdtemp(&pattern[0]))
      throw std::runtime_error("can't make a temporary folder " + pattern + ": " + std::strerror(errno));
    path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    for (auto &e : std::filesystem::recursive_directory_iterator(path, ec))
      if (!e.is_symlink()) ::chmod(e.path().c_str(), 0755);
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  std::string operator/(const std::string &name) const { return path + "/" + name; }
};

// The names in a folder, sorted.
inline std::vector<std::string> FolderNames(const std::string &path) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto &e : std::filesystem::directory_iterator(path, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Tests never open a real window, whatever DISPLAY says: SDL is told to use its offscreen driver
// before video starts.
inline void UseOffscreenVideo() { setenv("SDL_VIDEODRIVER", "offscreen", 1); }

// While it lives, a write that would make any file of the process larger than bytes fails (as on
// a full disk) instead of raising SIGXFSZ.
struct FileSizeLimit {
  rlimit saved;
  void (*savedSignal)(int);
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved);
    savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);
  }
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;
};

inline Str S(const std::string &s) { return Str(s.c_str()); }
inline std::u16string U(const Str &s) { return s.text(); }

} // namespace Test
} // namespace KV
