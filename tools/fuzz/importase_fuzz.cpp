// The ASE reader: any text imports or fails with its targets cleared, and what it makes is whole.
// Seeds: scenes with a material tree, objects with and without sub-materials, normals and texture
// faces.
#include "tools/fuzz/ImportFuzz.h"

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  const std::string mesh =
      " *MESH {\n  *MESH_VERTEX_LIST {\n   *MESH_VERTEX 0 0 0 0\n   *MESH_VERTEX 1 1 0 0\n   *MESH_VERTEX 2 0 1 0\n  }\n"
      "  *MESH_FACE_LIST {\n   *MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 *MESH_MTLID 1\n   *MESH_FACE 1: A: 2 B: 1 C: 0 *MESH_MTLID 0\n  }\n"
      "  *MESH_TVERTLIST {\n   *MESH_TVERT 0 0.5 0.25 0\n  }\n  *MESH_TFACELIST {\n   *MESH_TFACE 0 0 0 0\n  }\n"
      "  *MESH_NORMALS {\n   *MESH_FACENORMAL 0 0 0 1\n    *MESH_VERTEXNORMAL 0 0 0 1\n  }\n }\n";
  const std::string seeds[] = {
      "*MATERIAL_LIST {\n *MATERIAL 0 {\n  *MATERIAL_NAME \"A\"\n  *MATERIAL_DIFFUSE 1 0 0\n  *MAP_DIFFUSE {\n   *BITMAP \"a.png\"\n  }\n"
      "  *SUBMATERIAL 0 {\n   *MATERIAL_NAME \"A1\"\n  }\n }\n}\n*GEOMOBJECT {\n *NODE_NAME \"o\"\n *NODE_TM {\n  *TM_ROW0 0 1 0\n }\n" +
          mesh + " *MATERIAL_REF 0\n}\n",
      "*GROUP \"g\" {\n*GEOMOBJECT {\n" + mesh + "}\n}\n",
  };
  Int i = 0;
  for (const std::string &s : seeds) SaveSeed(folder, "ase" + std::to_string(i++), s.data(), s.size());
}

FUZZ_TARGET(data, size) {
  FuzzImport(data, size, u".ase", true);
  return 0;
}
