// The OBJ reader: any text imports or fails with its targets cleared, and what it makes is whole.
// A "mtllib" of the input's own name reads the input again as a material library.
// Seeds: small models of faces, groups and materials.
#include "tools/fuzz/ImportFuzz.h"

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  const std::string seeds[] = {
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
      "mtllib fuzz-input.mtl\nnewmtl A\nKd 1 0 0\nmap_Kd a.png\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvn 0 0 1\n"
      "g a\nusemtl A\nf 1/1/1 2/1/1 3/1/1\nf 1//1 2//1 4//1 3//1\ng b\nf 1 2 4 3 1\n",
      "v 0 0 0\nv 2 0 0\nv 3 1 0\nv 1 2 0\nv -1 1 0\nf 1 2 3 4 5\ng\n",
  };
  Int i = 0;
  for (const std::string &s : seeds) SaveSeed(folder, "obj" + std::to_string(i++), s.data(), s.size());
}

FUZZ_TARGET(data, size) {
  FuzzImport(data, size, u".obj", true);
  return 0;
}
