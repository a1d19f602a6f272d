// The sources' line reader.
#include "tools/databuild/worlds/SourceText.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

namespace KV {

// Lines are numbered before blank and comment lines are dropped, so an error names the line an
// editor shows. Binary mode may leave a carriage return at the line's end, which the splitting
// then treats as a blank.
bool ReadSourceLines(const std::string &path, std::vector<SourceLine> &lines, std::string &error) {
  lines.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": can't read it";
    return false;
  }
  std::string text;
  for (Int number = 1; std::getline(in, text); number++) {
    const size_t hash = text.find('#');
    // Cut before the split, so a '#' inside a word ends it too: "box#2" gives "box".
    if (hash != std::string::npos) text.resize(hash);
    SourceLine line;
    line.number = number;
    size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) i++;
      const size_t start = i;
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) i++;
      if (i > start) line.words.push_back(text.substr(start, i - start));
    }
    // keyword() reads words[0] unchecked and relies on this test.
    if (!line.words.empty()) lines.push_back(std::move(line));
  }
  // Reaching the end of the file also stops getline, so bad() is what tells a real read error.
  if (in.bad()) {
    error = path + ": can't read it";
    return false;
  }
  return true;
}

const std::string &SourceValues::peek() const {
  // Static, since the function returns a reference.
  static const std::string none;
  return more() ? line_.words[next_] : none;
}

bool SourceValues::fail(const std::string &text) {
  // The first message stays; the false lets a caller write return fail(...).
  if (error_.empty()) error_ = file_ + ":" + std::to_string(line_.number) + ": " + text;
  return false;
}

static std::string Range(double min, double max) {
  char text[96];
  std::snprintf(text, sizeof(text), "%g..%g", min, max);
  return text;
}

bool SourceValues::number(double &v, double min, double max, const char *what) {
  if (!more()) return fail(keyword() + ": " + what + " is missing");
  const std::string &w = line_.words[next_];
  char *end = nullptr;
  errno = 0;
  const double d = std::strtod(w.c_str(), &end);
  // *end refuses trailing characters ("1.5x"), errno an overflow ("1e999"), isfinite the words
  // "nan" and "inf" that strtod accepts.
  if (!end || *end || errno || !std::isfinite(d)) return fail(keyword() + ": " + what + " \"" + w + "\" is no number");
  if (d < min || d > max) return fail(keyword() + ": " + what + " " + w + " is outside " + Range(min, max));
  // The position and v change on success alone.
  next_++;
  v = d;
  return true;
}

bool SourceValues::number(float &v, double min, double max, const char *what) {
  double d = 0;
  if (!number(d, min, max, what)) return false;
  v = float(d);
  return true;
}

bool SourceValues::integer(long long &v, long long min, long long max, const char *what) {
  if (!more()) return fail(keyword() + ": " + what + " is missing");
  const std::string &w = line_.words[next_];
  char *end = nullptr;
  errno = 0;
  const long long n = std::strtoll(w.c_str(), &end, 10);
  // Base 10 stops at the x of "0x10", and "1.5" stops at the point; both are refused.
  if (!end || *end || errno || w.empty()) return fail(keyword() + ": " + what + " \"" + w + "\" is no whole number");
  if (n < min || n > max) return fail(keyword() + ": " + what + " " + w + " is outside " + Range(double(min), double(max)));
  next_++;
  v = n;
  return true;
}

bool SourceValues::integer(Int &v, long long min, long long max, const char *what) {
  long long n = 0;
  if (!integer(n, min, max, what)) return false;
  // The caller's min and max must fit Int, or this narrowing changes the value.
  v = Int(n);
  return true;
}

bool SourceValues::word(std::string &v, const char *what) {
  if (!more()) return fail(keyword() + ": " + what + " is missing");
  v = line_.words[next_++];
  return true;
}

bool SourceValues::end() {
  if (more()) return fail(keyword() + ": \"" + line_.words[next_] + "\" is one value too many");
  return true;
}

bool SourceNameSafe(const std::string &name) {
  // The test for a leading '.' also refuses "." and "..", and as '/' isn't among the accepted
  // characters, a name can't lead to another folder.
  if (name.empty() || name[0] == '.' || name.size() > 64) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

void SetFixedFileTimes(const std::string &folder) {
  namespace fs = std::filesystem;
  // Exact seconds through the system call: the library's clocks convert with a rounding error.
  const struct timespec times[2] = {{946684800, 0}, {946684800, 0}}; // 2000-01-01 00:00:00 UTC
  std::error_code ec;
  // A symbolic link gets the time itself, not the file it points to; access and modification time
  // are both set.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    utimensat(AT_FDCWD, it->path().c_str(), times, AT_SYMLINK_NOFOLLOW);
  utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

} // namespace KV
