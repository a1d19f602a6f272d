// Text comparisons for the code editor's tests: strings compare as their characters and print as
// UTF-8.
#pragma once
#include "misc/Str.h"

#include <ostream>
#include <string>

namespace KV {

inline bool operator==(const Str &a, const Str &b) { return std::u16string(a.text()) == std::u16string(b.text()); }
inline void PrintTo(const Str &s, std::ostream *o) {
  std::string out;
  for (CChar *c = s.text(); *c; c++) out += *c < 128 ? char(*c) : '?';
  *o << '"' << out << '"';
}

namespace Edit {

struct Txt {
  std::u16string s;
  Txt(const Str &v) : s(v.text()) {}
  Txt(const char *v) : s(Str(v).text()) {}
  Txt(const char16_t *v) : s(v) {}
  bool operator==(const Txt &o) const { return s == o.s; }
};
inline std::ostream &operator<<(std::ostream &o, const Txt &t) {
  std::string out;
  for (char16_t c : t.s) out += c < 128 ? char(c) : '?';
  return o << '"' << out << '"';
}

} // namespace Edit
} // namespace KV
