// What the world object tests share: the obj_type enumeration written where the stores find it,
// and a plain world class that keeps its placement and counts what the world calls.
#pragma once
#include "game/Enum.h"
#include "game/ObjectParams.h"
#include "game/World.h"
#include "game/WorldObj.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "misc/Text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace KV {
namespace Test {

// The type names of the data builder's list, at their rows.
inline const std::vector<std::string> &ObjTypeNames() {
  static const std::vector<std::string> names = {
      "OBJ_STATIC",      "OBJ_KINEMATIC", "OBJ_ITEM",         "OBJ_AI",          "OBJ_PLAYER",      "OBJ_HORSE",
      "OBJ_CHR",         "OBJ_DOOR",      "OBJ_LIGHT_POINT",  "OBJ_NONE",        "OBJ_PARTICLES",   "OBJ_MESH_OVERLAY",
      "OBJ_RESERVED_12", "OBJ_RESERVED_13", "OBJ_TORCHIERE", "OBJ_FIREBALL"};
  return names;
}

// "ENUM", version 0, a reserved byte, the name in 64 bytes, the count, the names, the order.
inline void WriteObjTypeEnum(const std::string &folder) {
  const std::vector<std::string> &names = ObjTypeNames();
  File f;
  f.writeMemory();
  f.put("ENUM", 4);
  f.putVarUInt(0);
  f.putByte(0);
  auto name = [&](const std::string &n) {
    char field[ENUM_NAME] = {};
    std::memcpy(field, n.data(), n.size());
    f.put(field, ENUM_NAME);
  };
  name("obj_type");
  f.putUInt(UInt(names.size()));
  for (const std::string &n : names) name(n);
  std::vector<Int> order(names.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = Int(i);
  std::sort(order.begin(), order.end(), [&](Int a, Int b) { return CompareText(names[size_t(a)].c_str(), names[size_t(b)].c_str()) < 0; });
  for (Int o : order) f.putInt(o);
  f.pos(0);
  FolderCreate(Str((folder + "/enum").c_str()));
  File out;
  if (out.write(Str((folder + "/enum/obj_type.enum").c_str()))) f.copy(out);
  EnumStoreClear(); // the next lookup reads this file
}

// An object that keeps a placement and a value, with counters of what the world called.
struct PlainObj : Game::Obj {
  static Int alive;
  Matrix m;
  Int value = 0;
  Int updates = 0, resolves = 0, relocations = 0;
  Bool frozen = false, canSave = true;
  Int lifetime = -1; // updates until update gives false; -1 forever

  PlainObj() {
    m.identity();
    alive++;
  }
  ~PlainObj() override { alive--; }
  void create(ObjectParams &params) override {
    m = params.matrix;
    if (const Param *p = params.findParam(u"value")) value = p->asInt();
  }
  Bool savable() override { return canSave; }
  void setPos(const Vec &p) override { m.pos = p; }
  Vec pos() override { return m.pos; }
  void setMatrix(const Matrix &matrix) override { m = matrix; }
  Matrix matrix() override { return m; }
  void relocated() override { relocations++; }
  void resolveReferences() override { resolves++; }
  Bool update() override {
    updates++;
    return lifetime < 0 || --lifetime > 0;
  }
  UInt drawMain() override { return 0; }
  void freeze() override { frozen = true; }
  void unfreeze() override {
    Game::Obj::unfreeze();
    frozen = false;
  }
  void save(File &f) override {
    Game::Obj::save(f);
    f.put(m.pos).putInt(value);
  }
  Bool load(File &f) override { return Game::Obj::load(f) && f.get(&m.pos, 12) && f.get(&value, 4); }
};
inline Int PlainObj::alive = 0;

// Parameters of the type name at pos.
inline ObjectParams ParamsAt(const char16_t *type, const Vec &pos) {
  ObjectParams p;
  p.setType(true, type);
  p.matrix.pos = pos;
  return p;
}

} // namespace Test
} // namespace KV
