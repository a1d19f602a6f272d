// Dynamic libraries loaded at run time, over dlopen. A name without a folder is searched the way
// the dynamic linker searches (LD_LIBRARY_PATH, the cache, the system folders); "\" in a name
// counts as "/". Symbols are resolved when the library loads, so a library with missing
// dependencies fails to load instead of failing later in a call.
// A handle belongs to its user: loading and freeing the same handle from two threads at once is
// not allowed; different handles are independent.
#pragma once
#include "misc/Types.h"

namespace KV {
namespace OS {

Ptr LoadLibrary(CChar *name);                // null on failure
Ptr LibraryFunction(Ptr library, CChar8 *name); // null when absent or for a null library
void FreeLibrary(Ptr library);               // null does nothing

} // namespace OS
} // namespace KV
