// The COLLADA reader: any document imports or fails with its targets cleared, and what it makes
// is whole. Seeds: a skinned and animated box, a mesh of every primitive list kind with
// materials, bindings and texture sets.
#include "tools/fuzz/ImportFuzz.h"

#include <cstring>

using namespace KVFuzz;

namespace {

// Holds two complete COLLADA documents as text, saves them as seeds, and passes arbitrary input to
// the shared import check under the .dae suffix. The documents are independent, so ids may repeat
// between them, but inside each one the references and counts must agree. In this one the box has
// 8 points from 24 floats. The vcount values add up to 12 influences, so the v list needs 24
// numbers, a joint and a weight index each. Points 0 to 3 follow J0 alone, and points 4 to 7 are
// shared half and half with J1.
const char *SKINNED =
    "<?xml version=\"1.0\"?><COLLADA version=\"1.4.1\"><asset><unit meter=\"0.01\"/><up_axis>Z_UP</up_axis></asset>"
    "<library_geometries><geometry id=\"box\" name=\"box\"><mesh><source id=\"p\"><float_array id=\"pa\" count=\"24\">"
    "0 0 0 1 0 0 1 0 1 0 0 1 0 2 0 1 2 0 1 2 1 0 2 1</float_array><technique_common><accessor source=\"#pa\" count=\"8\" "
    "stride=\"3\"/></technique_common></source><vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>"
    "<triangles count=\"4\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 2 1 0 3 2 4 5 6 4 6 7</p>"
    "</triangles></mesh></geometry></library_geometries>"
    "<library_controllers><controller id=\"skin\"><skin source=\"#box\"><bind_shape_matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"
    "</bind_shape_matrix><source id=\"j\"><Name_array id=\"ja\" count=\"2\">J0 J1</Name_array><technique_common>"
    "<accessor source=\"#ja\" count=\"2\"/></technique_common></source><source id=\"ibm\"><float_array id=\"ia\" "
    "count=\"32\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 1 0 0 0 0 1 0 -1 0 0 1 0 0 0 0 1</float_array><technique_common>"
    "<accessor source=\"#ia\" count=\"2\" stride=\"16\"/></technique_common></source><source id=\"w\"><float_array "
    "id=\"wa\" count=\"2\">1 0.5</float_array></source><joints><input semantic=\"JOINT\" source=\"#j\"/><input "
    "semantic=\"INV_BIND_MATRIX\" source=\"#ibm\"/></joints><vertex_weights count=\"8\"><input semantic=\"JOINT\" "
    "source=\"#j\" offset=\"0\"/><input semantic=\"WEIGHT\" source=\"#w\" offset=\"1\"/><vcount>1 1 1 1 2 2 2 2</vcount>"
    "<v>0 0 0 0 0 0 0 0 0 1 1 1 0 1 1 1 0 1 1 1 0 1 1 1</v></vertex_weights></skin></controller></library_controllers>"
    "<library_animations><animation><source id=\"t\"><float_array id=\"ta\" count=\"3\">0 0.5 1</float_array></source>"
    "<source id=\"o\"><float_array id=\"oa\" count=\"3\">0 45 90</float_array></source><sampler id=\"s\"><input "
    "semantic=\"INPUT\" source=\"#t\"/><input semantic=\"OUTPUT\" source=\"#o\"/></sampler><channel source=\"#s\" "
    "target=\"J1/RotateZ.ANGLE\"/><animation><sampler id=\"s2\"><input semantic=\"INPUT\" source=\"#t\"/></sampler>"
    "</animation></animation></library_animations>"
    "<library_visual_scenes><visual_scene id=\"vs\"><node id=\"J0\" name=\"J0\" sid=\"J0\" type=\"JOINT\"><translate>0 0 0"
    "</translate><node id=\"J1\" name=\"J1\" sid=\"J1\" type=\"JOINT\"><translate>0 1 0</translate><rotate>0 0 1 0</rotate>"
    "<scale>1 1 1</scale></node></node><node><instance_controller url=\"#skin\"/></node><extra><technique "
    "profile=\"FCOLLADA\"><end_time>2</end_time></technique></extra></visual_scene></library_visual_scenes></COLLADA>";

// The material is reached through a chain: symbol A, material m, effect e, sampler p, surface s,
// image i, and last a file URL with an escaped space. Renaming one link cuts off the rest. The
// triangle list has three inputs at offsets 0 to 2, so its nine numbers make one triangle, with
// corner two reading point 1, normal 0 and coordinate 1. The polygons share one index for point
// and coordinate, and indexes 2 and 3 lie past the two coordinates; the second polygon has only
// two corners. The first node's matrix mirrors x, and the second instance binds no material.
const char *MATERIALS =
    "<COLLADA><asset><up_axis>Y_UP</up_axis></asset><library_images><image id=\"i\"><init_from>file:///C:/a%20b/t.png"
    "</init_from></image></library_images><library_effects><effect id=\"e\"><profile_COMMON><newparam sid=\"s\"><surface>"
    "<init_from>i</init_from></surface></newparam><newparam sid=\"p\"><sampler2D><source>s</source></sampler2D></newparam>"
    "<technique><blinn><diffuse><texture texture=\"p\"/></diffuse><specular><color>1 1 1 1</color></specular></blinn>"
    "<extra><technique profile=\"FCOLLADA\"><spec_level><float>0.5</float></spec_level><bump><texture texture=\"p\"/>"
    "</bump></technique></extra></technique></profile_COMMON><extra><technique profile=\"MAX3D\"><double_sided>1"
    "</double_sided></technique></extra></effect></library_effects><library_materials><material id=\"m\" name=\"M\">"
    "<instance_effect url=\"#e\"/></material></library_materials><library_geometries><geometry id=\"g\" name=\"g\"><mesh>"
    "<source id=\"p\"><float_array count=\"12\">0 0 0 1 0 0 0 1 0 1 1 0</float_array><technique_common><accessor "
    "stride=\"3\"/></technique_common></source><source id=\"n\"><float_array>0 0 1</float_array><technique_common>"
    "<accessor stride=\"3\"/></technique_common></source><source id=\"t\"><float_array>0 0 1 1</float_array>"
    "<technique_common><accessor stride=\"2\"/></technique_common></source><vertices id=\"v\"><input semantic=\"POSITION\" "
    "source=\"#p\"/></vertices><triangles material=\"A\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><input "
    "semantic=\"NORMAL\" source=\"#n\" offset=\"1\"/><input semantic=\"TEXCOORD\" source=\"#t\" offset=\"2\" set=\"1\"/>"
    "<p>0 0 0 1 0 1 2 0 0</p></triangles><polylist material=\"A\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
    "<vcount>4 3</vcount><p>0 1 3 2 0 1 2</p></polylist><polygons><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
    "<input semantic=\"TEXCOORD\" source=\"#t\" offset=\"0\"/><p>0 1 3 2</p><p>1 2</p></polygons></mesh></geometry>"
    "</library_geometries><library_visual_scenes><visual_scene><node><matrix>-1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>"
    "<instance_geometry url=\"#g\"><bind_material><technique_common><instance_material symbol=\"A\" target=\"#m\"/>"
    "</technique_common></bind_material></instance_geometry></node><node type=\"JOINT\"><node><instance_geometry "
    "url=\"#g\"/></node></node></visual_scene></library_visual_scenes></COLLADA>";

} // namespace

// Both texts are stored by strlen, so the seed ends at the closing COLLADA tag without the
// terminating zero. The reader therefore gets its end from the size, as it does with fuzzed input.
void WriteSeeds(const std::string &folder) {
  SaveSeed(folder, "dae0", SKINNED, std::strlen(SKINNED));
  SaveSeed(folder, "dae1", MATERIALS, std::strlen(MATERIALS));
}

// Input is passed on unfiltered, empty or not even XML, since refusing it is an expected outcome.
// The target returns 0 either way and leaves judging the import to FuzzImport.
FUZZ_TARGET(data, size) {
  FuzzImport(data, size, u".dae", true);
  return 0;
}
