// The X import (assimp's X reader under our conversion): any bytes import or fail with their
// targets cleared, and what it makes is whole. Seeds: a skinned text file of two bones and an
// animation set, and a mesh of two material subsets.
// The import checks a file's structure before assimp's reader sees it and the reader's scene
// before post-processing: what crashed inside the library before (material lists the reader reads
// through a null pointer on, counts it allocates before reading, indexes it writes past its arrays
// by, deep nesting, faces of no corners) fails cleanly now.
#include "tools/fuzz/ImportFuzz.h"

#include <cstring>

using namespace KVFuzz;

// assimp 5.2's X parser drops the frames and meshes it has made when it gives up on a damaged
// file: blocks that libassimp allocated are no finding here; crashes and bad reads still are.
extern "C" const char *__lsan_default_suppressions();
extern "C" const char *__lsan_default_suppressions() { return "leak:libassimp.so\n"; }

void WriteSeeds(const std::string &folder) {
  const char *skinned =
      "xof 0303txt 0032\nFrame Body {\n FrameTransformMatrix {\n  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,"
      "0.0,0.0,1.0;;\n }\n Frame Hip {\n  FrameTransformMatrix {\n   1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,"
      "0.0,1.0,0.0,1.0;;\n  }\n }\n Mesh Leg {\n  3;\n  0.0;0.0;0.0;,\n  1.0;0.0;0.0;,\n  0.0;3.0;0.0;;\n  1;\n  3;0,2,1;;\n"
      "  XSkinMeshHeader {\n   1;\n   3;\n   1;\n  }\n  SkinWeights {\n   \"Hip\";\n   2;\n   0,1;\n   1.0,0.5;\n"
      "   1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,-1.0,0.0,1.0;;\n  }\n }\n}\nAnimationSet Bend {\n"
      " Animation {\n  {Hip}\n  AnimationKey {\n   0;\n   2;\n   0;4;1.0,0.0,0.0,0.0;;,\n   10;4;0.7071068,0.0,0.0,"
      "0.7071068;;;\n  }\n }\n}\n";
  SaveSeed(folder, "skinned", skinned, std::strlen(skinned));
  const char *subsets =
      "xof 0303txt 0032\nMesh Faces {\n 4;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;,\n 1.0;1.0;0.0;;\n 2;\n"
      " 3;0,2,1;,\n 3;1,2,3;;\n MeshMaterialList {\n  2;\n  2;\n  0,\n  1;;\n  Material {\n   1.0;0.5;0.25;1.0;;\n"
      "   10.0;\n   0.0;0.0;0.0;;\n   0.0;0.0;0.0;;\n  }\n  Material {\n   0.0;1.0;0.0;1.0;;\n   10.0;\n   0.0;0.0;0.0;;\n"
      "   0.0;0.0;0.0;;\n   TextureFilename {\n    \"tex.png\";\n   }\n  }\n }\n}\n";
  SaveSeed(folder, "subsets", subsets, std::strlen(subsets));
}

FUZZ_TARGET(data, size) {
  FuzzImport(data, size, u".x", true);
  return 0;
}
