// The ".enum" writer: "ENUM", version 0, a reserved byte, the name in 64 bytes, the count, the
// names in 64 bytes each, the order array.
#include "tools/databuild/enum/EnumFile.h"

#include "misc/File.h"
#include "misc/FileSystem.h"
#include "misc/Str.h"
#include "misc/Text.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace KV {

// Writes an enum's names with an index array that sorts them, and reads name lists from text
// files. WriteEnumFile checks the names before it writes anything, because PutName copies them
// into fixed fields without a check of its own.
static constexpr size_t NAME_BYTES = 64; // the NUL included

// The name must be shorter than NAME_BYTES. "run" fills 3 bytes and leaves 61 zeros.
static void PutName(File &f, const std::string &name) {
  char field[NAME_BYTES] = {};
  std::memcpy(field, name.data(), name.size());
  f.put(field, Int(NAME_BYTES));
}

bool WriteEnumFile(const std::string &path, const std::string &name, const std::vector<std::string> &elements,
                   std::string &error) {
  if (name.size() >= NAME_BYTES) {
    error = "the name \"" + name + "\" is longer than 63 bytes";
    return false;
  }
  for (const std::string &e : elements) {
    if (e.empty() || e.size() >= NAME_BYTES || e.find('\0') != std::string::npos) {
      error = "the element \"" + e + "\" is empty or longer than 63 bytes";
      return false;
    }
  }
  // Holds indices in name order, while the names keep theirs: "walk", "idle", "run" gives 1, 2, 0.
  std::vector<int> order(elements.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = int(i);
  auto compare = [&](int a, int b) { return CompareText(elements[size_t(a)].c_str(), elements[size_t(b)].c_str()); };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(a, b) < 0; });
  // Sorting puts equal names side by side, so comparing neighbours finds every duplicate.
  for (size_t i = 1; i < order.size(); i++) {
    if (!compare(order[i - 1], order[i])) {
      error = "the element \"" + elements[size_t(order[i])] + "\" is there twice";
      return false;
    }
  }

  File f;
  f.writeMemory();
  f.put("ENUM", 4);
  f.putVarUInt(0);
  f.putByte(0);
  PutName(f, name);
  f.putUInt(UInt(elements.size()));
  for (const std::string &e : elements) PutName(f, e);
  for (int o : order) f.putInt(o);
  f.pos(0);
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare file name has no parent folder to make. A failure here shows when the file is written.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  if (!FileReplace(f, Str(path.c_str()), nullptr, Str(u"@new"))) {
    error = "can't write " + path;
    return false;
  }
  return true;
}

bool ReadEnumList(const std::string &path, std::vector<std::string> &elements) {
  std::ifstream in(path);
  if (!in) return false;
  // Cleared only once the file is open, so a failed call leaves the caller's list alone.
  elements.clear();
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    // Skips blank lines and those whose first visible character is '#'; a '#' further on stays in
    // the name.
    if (start == std::string::npos || line[start] == '#') continue;
    elements.push_back(line.substr(start));
  }
  return true;
}

} // namespace KV
