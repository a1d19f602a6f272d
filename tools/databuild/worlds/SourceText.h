// The line form of the world and object sources: a keyword and its values on one line, blanks
// between them, '#' to the end of the line a comment. Errors read "file:line: text".
#pragma once
#include "misc/Types.h"

#include <string>
#include <vector>

namespace KV {

struct SourceLine {
  Int number = 0;                  // from 1
  std::vector<std::string> words;  // the keyword first; never empty
};

// The file's lines that hold words; false (error set to "file: can't read it") when it can't be read.
bool ReadSourceLines(const std::string &path, std::vector<SourceLine> &lines, std::string &error);

// Reads the values of one line, each check recording the first problem as "file:line: text".
class SourceValues {
 public:
  SourceValues(const std::string &file, const SourceLine &line, std::string &error)
      : file_(file), line_(line), error_(error) {}

  const std::string &keyword() const { return line_.words[0]; }
  size_t count() const { return line_.words.size() - 1; } // values after the keyword
  bool more() const { return next_ < line_.words.size(); }
  const std::string &peek() const; // the next word; "" at the end
  // The next word as that type within min..max; false (and the error) when missing or wrong.
  bool number(double &v, double min, double max, const char *what);
  bool number(float &v, double min, double max, const char *what);
  bool integer(long long &v, long long min, long long max, const char *what);
  bool integer(Int &v, long long min, long long max, const char *what);
  bool word(std::string &v, const char *what);
  bool end(); // false (and the error) when words are left
  bool fail(const std::string &text); // records "file:line: text"; false

 private:
  const std::string &file_;
  const SourceLine &line_;
  std::string &error_;
  size_t next_ = 1;
};

// A name usable as one file name below a folder of the pak: letters, digits, '_', '-', '.', not
// starting with '.'.
bool SourceNameSafe(const std::string &name);

// Gives every file below folder (and the folder) one fixed time, 2000-01-01 00:00:00 UTC, so that
// two builds of the same sources make equal pak entries.
void SetFixedFileTimes(const std::string &folder);

} // namespace KV
