// Helpers shared by the tests: a temporary folder and conversions between Str and std strings.
#pragma once
#include "misc/Str.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace KV {
namespace Test {

typedef std::vector<Byte> Bytes;

// A fresh folder under /tmp, removed with everything in it (read-only marks included).
struct TempDir {
  std::string path;
  explicit TempDir(const char *prefix = "kv") {
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    if (mkdtemp(&pattern[0])) path = pattern;
  }
  ~TempDir() {
    if (path.empty()) return;
    std::error_code ec;
    for (auto &e : std::filesystem::recursive_directory_iterator(path, ec))
      if (!e.is_symlink()) ::chmod(e.path().c_str(), 0755);
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  std::string operator/(const std::string &name) const { return path + "/" + name; }
};

inline Str S(const std::string &s) { return Str(s.c_str()); }
inline std::u16string U(const Str &s) { return s.text(); }

} // namespace Test
} // namespace KV
