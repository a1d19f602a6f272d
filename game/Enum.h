// Enumerations: named lists of element names from ".enum" files ("ENUM"), looked up without case
// by binary search over a stored order array, and the store that shares them.
//
// An enumeration is written while it loads (one thread, under EnumStore's lock when loaded through
// the store); once loaded it is only read.
#pragma once
#include "misc/Mems.h"
#include "misc/ResourceStore.h"
#include "misc/Str.h"

namespace KV {

class File;

constexpr Int ENUM_NAME = 64; // bytes of a name field, the NUL included

struct EnumElm {
  Char8 name[ENUM_NAME];
};

struct Enum {
  Char8 name[ENUM_NAME] = {};
  Mems<Int> order;        // element indexes in ascending name order (as find compares)
  Mems<EnumElm> elements; // in file order: index = element value

  Int count() const { return elements.count; }
  // The element name of value, null outside 0..count - 1.
  CChar8 *elementName(Int value) const { return UInt(value) < UInt(elements.count) ? elements[value].name : nullptr; }

  // -1 for an empty name or one that is absent.
  Int find(CChar8 *name) const;
  Int find(const AnsiStr &name) const { return find(name.text()); }

  Enum &del();
  // A failure leaves the enumeration empty.
  Bool load(File &f);
  Bool load(const Str &name);
};

// Elements are the store's header and one Enum; mode 0.
extern ResourceStoreOf<Enum> EnumStore;

} // namespace KV
