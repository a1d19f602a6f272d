// The game's world object containers and ObjRef.
#include "Source/Objects.h"
#include "Source/AI.h"
#include "Source/Fireball.h"
#include "Source/Door.h"
#include "Source/Horse.h"
#include "Source/Item.h"
#include "Source/Player.h"
#include "game/World.h"
#include "misc/File.h"

#include <cstring>

using namespace KV;

// Holds the containers of engine objects, enters them and the game's own in the world's type
// table, and implements the pointer and identifier pair that links world objects.
MemvOf<Game::Static> Statics(32);
MemvOf<Game::Kinematic> Kinematics(32);
MemvOf<Game::ObjLightPoint> LightPoints(32);

void RegisterGameObjects() {
  TheWorld.registerObjType(Statics, 0).registerObjType(Kinematics, 1).registerObjType(Doors, 7);
  TheWorld.registerObjType(Items, 2).registerObjType(Torchieres, 14).registerObjType(AIs, 3);
  TheWorld.registerObjType(Players, 4).registerObjType(Horses, 5).registerObjType(Fireballs, 15);
  TheWorld.registerObjType(LightPoints, 8);
}

Bool ObjRef::valid() const { return object && !std::memcmp(object->id.b, id.b, sizeof(id.b)); }

ObjRef &ObjRef::set(Game::Obj *obj) {
  object = obj;
  if (obj) id = obj->id;
  else id.zero();
  return *this;
}

ObjRef &ObjRef::clear() {
  object = nullptr;
  id.zero();
  return *this;
}

Bool ObjRef::differs(Game::Obj *obj) const {
  // The identifiers are compared even when the addresses match, since a container block can be
  // reused: same address, new identifier, so the answer is true.
  return object != obj || (obj && std::memcmp(obj->id.b, id.b, sizeof(id.b)));
}

void ObjRef::save(File &f) const { f.put(id.b, Int(sizeof(id.b))); }

Bool ObjRef::load(File &f) {
  object = nullptr;
  if (f.get(id.b, Int(sizeof(id.b)))) return true;
  // A short read may have filled part of the identifier; zeroing it leaves nothing for resolve to
  // search.
  id.zero();
  return false;
}


void ObjRef::resolve() { resolveAs<Game::Obj>(); }
