// The world's object types: "enum/obj_type.enum", from the list tools/databuild/enum/obj_type.txt.
#pragma once
#include <string>

namespace KV {

// The list the step reads, below the repository's root.
extern const char *const ObjTypeList;

// Writes "enum/obj_type.enum" below out_dir from the list; false (with a message on stderr) when
// the list can't be read or its names can't make an enumeration.
bool BuildObjTypes(const std::string &listPath, const std::string &out_dir);

} // namespace KV
