// The object type enumeration's step.
#include "tools/databuild/enum/ObjTypes.h"

#include "tools/databuild/enum/EnumFile.h"

#include <cstdio>
#include <vector>

namespace KV {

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

} // namespace KV
