// The game's world object containers and ObjRef.
#include "Source/Objects.h"
#include "game/World.h"
#include "misc/File.h"

#include <cstring>

using namespace KV;

MemvOf<Game::Static> Statics(32);
MemvOf<Game::Kinematic> Kinematics(32);
MemvOf<Game::ObjLightPoint> LightPoints(32);

void RegisterGameObjects() {
  TheWorld.registerObjType(Statics, 0).registerObjType(Kinematics, 1).registerObjType(LightPoints, 8);
}

static Bool ZeroId(const UID &id) { return !(id.i[0] | id.i[1] | id.i[2] | id.i[3]); }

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
  return object != obj || (obj && std::memcmp(obj->id.b, id.b, sizeof(id.b)));
}

void ObjRef::save(File &f) const { f.put(id.b, Int(sizeof(id.b))); }

Bool ObjRef::load(File &f) {
  object = nullptr;
  if (f.get(id.b, Int(sizeof(id.b)))) return true;
  id.zero();
  return false;
}

template <typename T> void ObjRef::resolveAs() {
  if (valid() || ZeroId(id)) return;
  object = nullptr;
  Int first = 0;
  const Int n = TheWorld.findById(first, id);
  for (Int i = first + n - 1; i >= first; i--) {
    Game::Obj *o = TheWorld.objectsById[i];
    if (o && dynamic_cast<T *>(o)) {
      object = o;
      return;
    }
  }
}
template void ObjRef::resolveAs<Game::Obj>();

void ObjRef::resolve() { resolveAs<Game::Obj>(); }
