// No registry on Linux.
#include "port/os/Registry.h"

namespace KV {
namespace OS {

Bool RegistryQuery(Int root, CChar *key, CChar *name, UInt &type, std::vector<Byte> &data) {
  type = 0;
  data.clear();
  return false;
}

} // namespace OS
} // namespace KV
