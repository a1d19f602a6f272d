// The system settings registry. Linux has none: every key is missing, so every read answers
// "not found". Kept so that the engine's readers keep their steps and report their usual result.
#pragma once
#include "misc/Types.h"

#include <vector>

namespace KV {
namespace OS {

// Roots: 0 classes, 1 current user, 2 local machine, 3 users.
// Reads value name of key (components separated by "\") under root: its type code and bytes.
// False for a missing key or value.
Bool RegistryQuery(Int root, CChar *key, CChar *name, UInt &type, std::vector<Byte> &data);

// Type codes of the values.
enum RegistryType : UInt {
  REGISTRY_TYPE_TEXT = 1,
  REGISTRY_TYPE_BINARY = 3,
  REGISTRY_TYPE_UINT = 4,
  REGISTRY_TYPE_TEXT_LIST = 7,
  REGISTRY_TYPE_ULONG = 11,
};

} // namespace OS
} // namespace KV
