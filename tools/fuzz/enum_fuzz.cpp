// The ".enum" file: a failed load leaves the enumeration empty, a loaded one has order entries that
// index its elements, names that end inside their fields, and lookups that stay inside them.
// Seeds: enumerations written by the data build's writer.
#include "tools/fuzz/Fuzz.h"
#include "game/Enum.h"
#include "tools/databuild/enum/EnumFile.h"

#include <cstring>

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  const std::vector<std::vector<std::string>> lists = {
      {}, {"A"}, {"C", "A", "B"}, {"OBJ_STATIC", "OBJ_KINEMATIC", "OBJ_ITEM", "OBJ_AI", "OBJ_PLAYER", "OBJ_DOOR"}};
  for (size_t i = 0; i < lists.size(); i++) {
    std::string error;
    if (!WriteEnumFile(folder + "/enum" + std::to_string(i), "seed", lists[i], error)) std::exit(1);
  }
}

FUZZ_TARGET(data, size) {
  File f(data, Long(size));
  Enum e;
  if (!e.load(f)) {
    if (e.count() || e.order.count || e.name[0]) Finding("a failed load left elements, order or a name");
    return 0;
  }
  if (e.order.count != e.count()) Finding("order and elements differ in count");
  if (std::strlen(e.name) >= size_t(ENUM_NAME)) Finding("a name runs past its field");
  for (Int i = 0; i < e.count(); i++) {
    if (UInt(e.order[i]) >= UInt(e.count())) Finding("an order entry outside the elements");
    CChar8 *name = e.elementName(i);
    if (std::strlen(name) >= size_t(ENUM_NAME)) Finding("an element name runs past its field");
    Int found = e.find(name);
    if (found >= e.count() || found < -1) Finding("find answered outside the elements");
  }
  e.find("OBJ_DOOR");
  return 0;
}
