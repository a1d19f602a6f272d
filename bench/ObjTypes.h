// The world benchmarks' "enum/obj_type.enum": the one row their objects use.
#pragma once
#include "misc/File.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace KV {

inline void WriteObjTypes(const std::string &folder) {
  std::filesystem::create_directories(folder + "/enum");
  File f;
  if (!f.write(Str((folder + "/enum/obj_type.enum").c_str()))) std::abort();
  f.put("ENUM", 4);
  f.putVarUInt(0);
  f.putByte(0);
  char name[64] = "obj_type";
  f.put(name, 64);
  f.putUInt(1);
  char row[64] = "OBJ_STATIC";
  f.put(row, 64);
  f.putInt(0);
}

} // namespace KV
