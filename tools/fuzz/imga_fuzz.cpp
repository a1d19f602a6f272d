// The particle image's frame file (".imga"): a read never passes the input's end, succeeds only
// on "IMGA", version 0 and both counts present, and changes nothing when it fails.
// Seeds: 4 × 2 frames, another version, a version of several bytes, a file cut short.
#include "tools/fuzz/Fuzz.h"
#include "mesh/Particles.h"

#include <cstring>

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  SaveSeed(folder, "grid", Bytes{'I', 'M', 'G', 'A', 0x00, 0x04, 0x00, 0x02, 0x00});
  SaveSeed(folder, "version1", Bytes{'I', 'M', 'G', 'A', 0x01, 0x04, 0x00, 0x02, 0x00});
  SaveSeed(folder, "longversion", Bytes{'I', 'M', 'G', 'A', 0x80, 0x00, 0x04, 0x00, 0x02, 0x00});
  SaveSeed(folder, "short", Bytes{'I', 'M', 'G', 'A', 0x00, 0x04});
}

FUZZ_TARGET(data, size) {
  File f(data, Long(size));
  UShort x = 7, y = 9;
  if (ReadImageFrames(f, x, y)) {
    if (size < 9 || std::memcmp(data, "IMGA", 4) != 0) __builtin_trap();
  } else if (x != 7 || y != 9) {
    __builtin_trap();
  }
  return 0;
}
