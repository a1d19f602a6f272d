// The world's view of a world object: what the world manager calls on the objects of its areas.
//
// Stand-in until the world object base lands: only the operations the world calls, with empty
// defaults; the tests derive their own classes.
#pragma once
#include "math/Vec.h"

namespace KV {

class File;
struct AreaObject;

namespace Game {

struct Area;

struct Obj {
  Area *area = nullptr;  // the area it stands in (driving thread)
  Bool constant = false; // from a "Const Object" record: never saved
  Int type = -1;         // row of the world's object type table

  Obj() = default;
  Obj(const Obj &) = delete;
  Obj &operator=(const Obj &) = delete;
  virtual ~Obj() = default;

  virtual Vec pos() const = 0;
  virtual void create(const AreaObject &) {} // from an area's record
  virtual Bool savable() const { return true; }
  virtual Bool update() { return true; } // false: the world deletes the object
  virtual UInt drawMain() { return 0; }  // pass bits of the lists it wants to be in
  virtual void drawShadow() {}
  virtual void freeze() {}
  virtual void unfreeze() {}
  virtual void save(File &) const {}
  virtual Bool load(File &) { return true; }
};

} // namespace Game
} // namespace KV
