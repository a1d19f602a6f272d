// The world's object types: "enum/obj_type.enum", from the list tools/databuild/enum/obj_type.txt;
// and the game's enumerations (creature and item types) from their lists in data/enum.
#pragma once
#include <string>
#include <vector>

namespace KV {

// The list the step reads, below the repository's root.
extern const char *const ObjTypeList;

// Writes "enum/obj_type.enum" below out_dir from the list; false (with a message on stderr) when
// the list can't be read or its names can't make an enumeration.
bool BuildObjTypes(const std::string &listPath, const std::string &out_dir);

// The folder of the game's own enumerations, below the repository's root: each "data/enum/N.txt"
// becomes "enum/N.enum" named N.
extern const char *const GameEnumFolder;
std::vector<std::string> GameEnumSources(const std::string &sourceDir);
bool BuildGameEnums(const std::vector<std::string> &lists, const std::string &out_dir);

} // namespace KV
