// Dynamic libraries over dlopen, dlsym and dlclose.
#include "port/os/Library.h"
#include "port/os/Utf8.h"

#include <dlfcn.h>

namespace KV {
namespace OS {

Ptr LoadLibrary(CChar *name) {
  if (!name || !name[0]) return nullptr;
  std::string path = Utf8FromText(name);
  for (char &c : path)
    if (c == '\\') c = '/';
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

Ptr LibraryFunction(Ptr library, CChar8 *name) {
  if (!library || !name) return nullptr;
  return dlsym(library, name);
}

void FreeLibrary(Ptr library) {
  if (library) dlclose(library);
}

} // namespace OS
} // namespace KV
