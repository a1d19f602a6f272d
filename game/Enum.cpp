// Enumerations: lookup, the ".enum" reader and the store.
#include "game/Enum.h"

#include "misc/File.h"
#include "misc/Text.h"

#include <algorithm>
#include <cstring>

namespace KV {

static const Byte MAGIC_ENUM[4] = {'E', 'N', 'U', 'M'};

Int Enum::find(CChar8 *name) const {
  if (!name || !name[0]) return -1;
  Int lo = 0, hi = order.count - 1;
  while (lo <= hi) {
    Int mid = (lo + hi) / 2, elm = order[mid];
    Int c = CompareText(name, elements[elm].name);
    if (!c) return elm;
    if (c < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  return -1;
}

Enum &Enum::del() {
  std::memset(name, 0, sizeof(name));
  order.del();
  elements.del();
  return *this;
}

Bool Enum::load(File &f) {
  del();
  Byte magic[4];
  UInt version;
  if (!f.get(magic, 4) || std::memcmp(magic, MAGIC_ENUM, 4) || !f.getVarUInt(version) || version != 0) return false;
  Byte reserved;
  UInt count;
  if (!f.get(&reserved, 1) || !f.get(name, ENUM_NAME) || !f.get(&count, 4)) {
    del();
    return false;
  }
  name[ENUM_NAME - 1] = 0;
  // Each element takes its name and its order entry: a count the bytes left can't hold is damage.
  if (Long(count) * (ENUM_NAME + 4) > std::min<Long>(f.left(), 0x7FFFFFFF)) {
    del();
    return false;
  }
  elements.setNum(Int(count));
  order.setNum(Int(count));
  if (!f.get(elements.data, Int(count) * ENUM_NAME) || !f.get(order.data, Int(count) * 4)) {
    del();
    return false;
  }
  for (Int i = 0; i < elements.count; i++) elements[i].name[ENUM_NAME - 1] = 0;
  // find indexes elements by these entries.
  for (Int i = 0; i < order.count; i++)
    if (UInt(order[i]) >= count) {
      del();
      return false;
    }
  return true;
}

Bool Enum::load(const Str &file) {
  File f;
  if (!f.read(file)) {
    del();
    return false;
  }
  return load(f);
}

ResourceStoreOf<Enum> EnumStore(64, [](Enum &e, ResourceElm &elm) { return e.load(elm.name); });

} // namespace KV
