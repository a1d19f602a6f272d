// The objects step: every data/obj/S.txt becomes the object parameter set "obj/S.obj" and, when it
// names a body, the physical body "obj/S.phys" beside it, written by the engine's writers.
//
// Keys, one a line (tools/databuild/worlds/SourceText.h):
//   type NAME                 an element of the object types (tools/databuild/enum/obj_type.txt)
//   base SET                  inherits from obj/SET.obj (another source of the folder)
//   mesh NAME, material NAME  pak names of files the data builder makes ("obj/shape/box.mesh")
//   body box|ball|capsule|convex|mesh   made from the mesh: its box, the ball or upright capsule
//                             around it, the hull of its points, or its triangles
//   scale S                   uniform
//   access M                  0 dynamic, 1 constant, 2 embedded into the terrain, 3 grass
//   path M                    0 walkable, 1 ignored, 2 blocking
//   align X Y Z               per axis none|max|centre|min (or 0..3)
//   param TYPE NAME VALUE...  TYPE bool|int|real|str|vec2|vec|vec4|color; a str is the rest of the line
//   param enum NAME ENUM VALUE  an element of "enum/ENUM.enum" (data/enum/ENUM.txt), the rest of the line
//   carry SET                 a carried object (a sub-object based on obj/SET.obj); repeatable
#pragma once
#include <string>
#include <vector>

namespace KV {

// The folder of the sources, below the repository's root.
extern const char *const ObjectSourceFolder;

// The sources of the folder (full paths, sorted); empty when there is none.
std::vector<std::string> ObjectSources(const std::string &folder);

// Writes obj/S.obj (and obj/S.phys) below out_dir for each source. Meshes and materials are looked
// for in the folders of the earlier steps, below dataDir (dataDir/<step>/<pak name>); typeList is
// the object type list. False with "file:line: text" on stderr at the first bad line.
bool BuildObjects(const std::vector<std::string> &sources, const std::string &typeList, const std::string &dataDir,
                  const std::string &out_dir);

} // namespace KV
