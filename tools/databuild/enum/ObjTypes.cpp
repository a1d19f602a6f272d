// The object type enumeration's step.
#include "tools/databuild/enum/ObjTypes.h"

#include "tools/databuild/enum/EnumFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace KV {

// Turns text lists of element names into ".enum" files, one list to one file, by handing what
// ReadEnumList returns to WriteEnumFile. GameEnumSources finds the lists that BuildGameEnums
// takes, while BuildObjTypes handles its single list with a fixed name. A failure goes to stderr
// with the list's path and ends the step with false.
const char *const ObjTypeList = "tools/databuild/enum/obj_type.txt";

bool BuildObjTypes(const std::string &listPath, const std::string &out_dir) {
  std::vector<std::string> elements;
  if (!ReadEnumList(listPath, elements)) {
    std::fprintf(stderr, "can't read %s\n", listPath.c_str());
    return false;
  }
  std::string error;
  if (!WriteEnumFile(out_dir + "/enum/obj_type.enum", "obj_type", elements, error)) {
    std::fprintf(stderr, "%s: %s\n", listPath.c_str(), error.c_str());
    return false;
  }
  return true;
}

const char *const GameEnumFolder = "data/enum";

// A folder that can't be opened gives an empty list, not an error, and BuildGameEnums then
// succeeds without writing anything.
std::vector<std::string> GameEnumSources(const std::string &sourceDir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(sourceDir + "/" + GameEnumFolder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".txt" && it->is_regular_file(ec)) out.push_back(it->path().string());
  // Directory order is unspecified, so sorting keeps the build order the same between runs.
  std::sort(out.begin(), out.end());
  return out;
}

// Stops at the first list that fails; files written for earlier lists stay.
bool BuildGameEnums(const std::vector<std::string> &lists, const std::string &out_dir) {
  for (const std::string &list : lists) {
    std::vector<std::string> elements;
    std::string error;
    const std::string name = std::filesystem::path(list).stem().string();
    if (!ReadEnumList(list, elements)) {
      std::fprintf(stderr, "can't read %s\n", list.c_str());
      return false;
    }
    if (!WriteEnumFile(out_dir + "/enum/" + name + ".enum", name, elements, error)) {
      std::fprintf(stderr, "%s: %s\n", list.c_str(), error.c_str());
      return false;
    }
  }
  return true;
}

} // namespace KV
