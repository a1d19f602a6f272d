// The VRML reader: any text imports or fails with its mesh cleared, and what it makes is whole.
// Seeds: nested transforms around shapes with coordinate, normal and texture index lists.
#include "tools/fuzz/ImportFuzz.h"

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  const std::string seeds[] = {
      "#VRML V2.0 utf8\nDEF a Transform { translation 1 0 0 rotation 0 0 1 1.5 scale 2 2 2 children [\n"
      " Transform { children [ Shape { geometry IndexedFaceSet {\n"
      "  coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }\n"
      "  normal Normal { vector [ 0 0 1 ] } texCoord TextureCoordinate { point [ 0 0, 1 1 ] }\n"
      "  coordIndex [ 0, 1, 2, -1, 0, 2, 3, 1, -1 ] normalIndex [ 0 0 0 -1 0 0 0 0 -1 ] texCoordIndex [ 0 1 0 -1 0 1 1 0 -1 ]\n"
      " } } ] } ] }\n",
      "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 ] } coordIndex [ 0 0 0 -1 ] } }\n",
  };
  Int i = 0;
  for (const std::string &s : seeds) SaveSeed(folder, "wrl" + std::to_string(i++), s.data(), s.size());
}

FUZZ_TARGET(data, size) {
  FuzzImport(data, size, u".wrl", false);
  return 0;
}
