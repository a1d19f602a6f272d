// The game's world object containers, the rows they take in the world's type table, and ObjRef,
// the reference from one world object to another that survives saving and area streaming.
//
// Threads: the world's driving thread (the main one, or the loader while the main one waits).
#pragma once
#include "game/ObjClasses.h"
#include "game/World.h"
#include "misc/Memv.h"
#include "misc/Uid.h"

namespace KV {
class File;
}

// The engine's classes placed in the game's worlds; the game's own classes' containers are declared
// beside their classes (Item.h, AI.h, Player.h, Horse.h, Door.h).
extern KV::MemvOf<KV::Game::Static> Statics;
extern KV::MemvOf<KV::Game::Kinematic> Kinematics;
extern KV::MemvOf<KV::Game::ObjLightPoint> LightPoints;

// The game's rows of the world's type table, in the order the world expects them.
void RegisterGameObjects();

// A pointer and the identifier of the object it pointed at. The pointer is trusted only while the
// memory there still carries the identifier: containers free their blocks only when deleted, and a
// holder clears the references into it before it dies, so the test reads live container memory.
struct ObjRef {
  KV::Game::Obj *object = nullptr;
  KV::UID id; // all zero: none

  KV::Bool valid() const;
  ObjRef &set(KV::Game::Obj *obj);
  ObjRef &clear();
  // True when this does not refer to obj (a null obj: when object is not null).
  KV::Bool differs(KV::Game::Obj *obj) const;
  void save(KV::File &f) const;
  // The identifier only; object stays null until resolve. False on a short read.
  KV::Bool load(KV::File &f);
  // After the world rebuilt its identifier table: the last object carrying id (typed forms: the
  // last of that class). Nothing when valid or without an identifier.
  void resolve();
  template <typename T> void resolveAs();
};

template <typename T> void ObjRef::resolveAs() {
  if (valid() || !(id.i[0] | id.i[1] | id.i[2] | id.i[3])) return;
  object = nullptr;
  KV::Int first = 0;
  const KV::Int n = KV::TheWorld.findById(first, id);
  for (KV::Int i = first + n - 1; i >= first; i--) {
    KV::Game::Obj *o = KV::TheWorld.objectsById[i];
    if (o && dynamic_cast<T *>(o)) {
      object = o;
      return;
    }
  }
}
