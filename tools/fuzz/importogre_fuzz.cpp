// The OGRE XML scene reader: the first byte chooses which of its documents the rest of the input
// is (0 the scene, 1 the mesh, 2 the skeleton, 3 the material script); the others are fixed files
// beside it. Any input imports or fails with its targets cleared, and what it makes is whole.
// Seeds: each document kind in a small working form.
#include "tools/fuzz/ImportFuzz.h"

#include <cstring>
#include <sys/stat.h>

using namespace KVFuzz;

namespace {

const char *FILES[] = {
    "<scene><externals><item type=\"material\"><file name=\"m.material\"/></item></externals><nodes>"
    "<node name=\"a\"><position x=\"1\" y=\"0\" z=\"0\"/><rotation qx=\"0\" qy=\"0.7\" qz=\"0\" qw=\"0.7\"/>"
    "<entity name=\"e\" meshFile=\"m.mesh\"/><node><scale x=\"2\" y=\"2\" z=\"2\"/><entity meshFile=\"m.mesh\"/></node></node>"
    "</nodes></scene>",
    "<mesh><sharedgeometry vertexcount=\"3\"><vertexbuffer positions=\"true\" normals=\"true\" texture_coords=\"1\">"
    "<vertex><position x=\"0\" y=\"0\" z=\"0\"/><normal x=\"0\" y=\"0\" z=\"1\"/><texcoord u=\"0\" v=\"0\"/></vertex>"
    "<vertex><position x=\"1\" y=\"0\" z=\"0\"/></vertex><vertex><position x=\"0\" y=\"1\" z=\"0\"/></vertex>"
    "</vertexbuffer></sharedgeometry><boneassignments><vertexboneassignment vertexindex=\"0\" boneindex=\"1\" weight=\"1\"/>"
    "</boneassignments><submeshes><submesh material=\"A\" usesharedvertices=\"true\"><faces count=\"1\">"
    "<face v1=\"0\" v2=\"1\" v3=\"2\"/></faces></submesh><submesh usesharedvertices=\"false\"><geometry vertexcount=\"3\">"
    "<vertexbuffer><vertex><position x=\"0\" y=\"0\" z=\"1\"/></vertex></vertexbuffer></geometry>"
    "<faces count=\"1\"><face v1=\"0\" v2=\"0\" v3=\"0\"/></faces></submesh></submeshes><skeletonlink name=\"m.skeleton\"/></mesh>",
    "<skeleton><bones><bone id=\"0\" name=\"root\"><position x=\"0\" y=\"0\" z=\"0\"/><rotation angle=\"1\"><axis x=\"0\" y=\"1\" z=\"0\"/>"
    "</rotation></bone><bone id=\"1\" name=\"arm\"><position x=\"0\" y=\"1\" z=\"0\"/></bone></bones>"
    "<bonehierarchy><boneparent bone=\"arm\" parent=\"root\"/></bonehierarchy></skeleton>",
    "material A\n{\n technique\n {\n  pass\n  {\n   diffuse 1 0 0 1\n   texture_unit\n   {\n    texture a.png\n   }\n  }\n }\n}\n",
};
const char *NAMES[] = {"m.scene", "m.mesh.xml", "m.skeleton.xml", "m.material"};

const std::string &Folder() {
  static std::string folder;
  if (folder.empty()) {
    folder = ScratchPath(".ogre");
    ::mkdir(folder.c_str(), 0755);
  }
  return folder;
}

void WriteAll(const std::string &folder, Int replaced, const uint8_t *data, size_t size) {
  for (Int i = 0; i < 4; i++) {
    std::string path = folder + "/" + NAMES[i];
    if (i == replaced)
      WriteBytes(path, data, size);
    else
      WriteBytes(path, FILES[i], std::strlen(FILES[i]));
  }
}

} // namespace

void WriteSeeds(const std::string &folder) {
  for (Int i = 0; i < 4; i++) {
    Bytes seed = {Byte(i)};
    seed.insert(seed.end(), FILES[i], FILES[i] + std::strlen(FILES[i]));
    SaveSeed(folder, std::string("ogre") + std::to_string(i), seed);
  }
}

FUZZ_TARGET(data, size) {
  if (!size) return 0;
  const std::string &folder = Folder();
  WriteAll(folder, data[0] % 4, data + 1, size - 1);
  ImportTargets t;
  Bool ok = ImportDispatch(Str((folder + "/m.scene").c_str()), &t.mesh, &t.skel, &t.anims, &t.mats, &t.parts);
  CheckImport(ok, t, true);
  return 0;
}
