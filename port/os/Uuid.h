// New random identifiers from the kernel's random source (getrandom; /dev/urandom where the call
// does not exist). Callable from any thread.
#pragma once
#include "misc/Types.h"

namespace KV {
namespace OS {

// A random (version 4) UUID in the memory layout of the system's 16-byte identifier record: a
// 32-bit, two 16-bit little-endian words and 8 bytes, so the version is the high half of byte 7
// and the variant the top two bits of byte 8. False, with 16 zero bytes, when the system gives no
// random bytes.
Bool NewUuid(Byte (&out)[16]);

} // namespace OS
} // namespace KV
