// World manager: the object type table and what the world does with objects: creating them from
// area records, stored chunks, files and parameters, placing and re-filing them, linking new
// ones by UID, the update pass in dependency order and the ball query.
#include "game/World.h"

#include "game/WorldObj.h"
#include "misc/Clock.h"
#include "misc/Sort.h"

namespace KV {

// --- the type table ---

GameWorld &GameWorld::registerObjType(Memv &container, Int objType, const std::type_info &type) {
  ThreadLockGuard guard(areaLock);
  if (objType < 0) return *this;
  if (objType >= objTypes.count) {
    const Int old = objTypes.count;
    objTypes.resize(objType + 1);
    // A gap before the new row is filled with empty rows. With 2 rows in the table and objType 5,
    // rows 2 to 4 become empty here and row 5 is set below.
    for (Int i = old; i < objTypes.count; i++) objTypes[i] = ObjTypeEntry{nullptr, nullptr};
  }
  // The row keeps the container's address, so the container must outlive it. Registering the same
  // row again replaces its entry.
  objTypes[objType] = ObjTypeEntry{&type, &container};
  return *this;
}

// A known row counts only while its type still matches the object's exact class; otherwise the
// table is searched from the end, so of two rows with one class the higher wins. The found row is
// stored in the object for the next call.
Int GameWorld::objTypeIndex(Game::Obj &obj) {
  const std::type_info &type = typeid(obj);
  const Int known = obj.typeIndex;
  if (UInt(known) < UInt(objTypes.count) && objTypes[known].type && *objTypes[known].type == type) return known;
  for (Int i = objTypes.count - 1; i >= 0; i--)
    if (objTypes[i].type && *objTypes[i].type == type) return obj.typeIndex = i;
  return -1;
}

void GameWorld::clearContainers() {
  for (Int i = 0; i < objTypes.count; i++)
    if (objTypes[i].container) objTypes[i].container->clear();
}

// --- creation ---

Game::Obj *GameWorld::newObject(Int objType, Bool constant) {
  // As unsigned, a negative row becomes a huge number, so one comparison rejects both it and a row
  // past the end.
  if (UInt(objType) >= UInt(objTypes.count) || !objTypes[objType].container) return nullptr;
  Game::Obj *o = static_cast<Game::Obj *>(objTypes[objType].container->add());
  o->constant = constant;
  // With its row set at once, removeObject can find the container even for an object whose load
  // fails.
  o->typeIndex = objType;
  return o;
}

// The pointer leaves newObjects first, since linkNewObjects would otherwise call an object that is
// gone. The container is found through typeIndex, so an object without a valid row is not removed
// from anywhere else.
void GameWorld::removeObject(Game::Obj &obj) {
  const Int k = newObjects.find(&obj);
  if (k >= 0) newObjects.removeAt(k);
  if (Memv *c = obj.container()) c->removeElm(&obj);
}

static void FreezeBy(Game::Obj &o, Bool active) {
  if (active) o.unfreeze();
  else o.freeze();
}

Bool GameWorld::createFromArea(Game::Area &area, Bool active, AreaObject &record, Bool constant) {
  Game::Obj *o = newObject(ObjTypeFind(record.params.type), constant);
  if (!o) return false;
  // Replaces the id the constructor generated, before create runs.
  o->id = record.id;
  o->create(record.params);
  o->relocated();
  o->setArea(area);
  FreezeBy(*o, active);
  newObjects.add(o);
  return true;
}

Bool GameWorld::loadFromArea(Game::Area &area, Bool active, const Str &typeName, File &f) {
  Game::Obj *o = newObject(ObjTypeFind(typeName), false);
  if (!o) return false;
  if (!o->load(f)) {
    // The object is so far only in its container, neither in an area nor in newObjects, so this
    // undoes everything.
    removeObject(*o);
    return false;
  }
  o->relocated();
  o->setArea(area);
  FreezeBy(*o, active);
  newObjects.add(o);
  return true;
}

// True means that the record was read, not that the object is now live: where placement refuses
// it, it is removed and the result is still true.
Bool GameWorld::loadObject(Int objType, File &f, const Vec *pos) {
  Game::Obj *o = newObject(objType, false);
  if (!o) return false;
  if (!o->load(f)) {
    removeObject(*o);
    return false;
  }
  o->relocated();
  // Must come before updateArea, which picks the area from the object's position.
  if (pos) o->setPos(*pos);
  if (o->updateArea()) newObjects.add(o);
  else removeObject(*o);
  return true;
}

// The parameters an object is created from: params as the base, the given placement.
static void PlacedParams(ObjectParams &temp, ObjectParams &params, const Matrix &matrix) {
  temp.setBase(ObjectParamsRef::Of(&params));
  temp.matrix = matrix;
}

// Unlike the load paths, this does not queue the object in newObjects. As in loadObject, true does
// not promise that the object was placed.
Bool GameWorld::createObject(ObjectParams &params, const Matrix &matrix, const UID *id) {
  Game::Obj *o = newObject(ObjTypeFind(params.type), false);
  if (!o) return false;
  ObjectParams temp;
  PlacedParams(temp, params, matrix);
  if (id) o->id = *id;
  o->create(temp);
  o->relocated();
  if (!o->updateArea()) removeObject(*o);
  return true;
}

Game::Obj *GameWorld::spawnObject(ObjectParams &params, const Matrix &matrix, const UID *id) {
  Game::Area *area = areaOfCell(areaCell(matrix.pos));
  if (!area) return nullptr;
  const Int state = area->state.load(std::memory_order_relaxed);
  // Checked before anything is made, so a refusal leaves no object behind. Here an area in state 0
  // or 1 is neither loaded nor given the object to store.
  if (state <= 1) return nullptr;
  Game::Obj *o = newObject(ObjTypeFind(params.type), false);
  if (!o) return nullptr;
  ObjectParams temp;
  PlacedParams(temp, params, matrix);
  if (id) o->id = *id;
  o->create(temp);
  o->relocated();
  o->setArea(*area);
  FreezeBy(*o, state == 3);
  return o;
}

// --- placement ---

Game::Area *GameWorld::areaOfCell(VecI2 cell) {
  _Cell *c = cells.getCell(cell);
  return c ? static_cast<Game::Area *>(c->data) : nullptr;
}

// False means that the object has no live area, and the caller must remove it. Outside mode 1 an
// area in state 0 or 1 takes it into its stored state; in mode 1 the area is loaded instead.
Bool GameWorld::placeObject(Game::Area &area, Game::Obj &obj, Int oldState) {
  if (area.state.load(std::memory_order_relaxed) <= 1) {
    if (mode != 1) {
      // A constant object is made anew from its area's data: stored would make it twice.
      if (!obj.constant && obj.savable()) area.saveObject(obj);
      return false;
    }
    if (!obj.savable()) return false;
    File scratch;
    loadAreaNow(area, scratch);
    updateAreaGrid();
  }
  obj.setArea(area);
  // Read again, because the load above may have changed it. Going from 2 to 3 unfreezes, 3 to 2
  // freezes, and 3 to 3 does neither; callers pass 0 for an object that had no area.
  const Int state = area.state.load(std::memory_order_relaxed);
  if (state != oldState) FreezeBy(obj, state == 3);
  return true;
}

// Walks the containers, not the area lists, because placing an object changes those lists. Going
// down, a removal disturbs only places already visited.
void GameWorld::refileObjects() {
  for (Int t = objTypes.count - 1; t >= 0; t--) {
    Memv *c = objTypes[t].container;
    if (!c) continue;
    for (Int i = c->count() - 1; i >= 0; i--) {
      if (i >= c->count()) continue; // a placement that loaded an area may have taken more
      Game::Obj &o = *static_cast<Game::Obj *>(c->elm(i));
      if (!o.updateArea()) {
        const Int k = newObjects.find(&o);
        if (k >= 0) newObjects.removeAt(k);
        c->removeAt(i, false);
      }
    }
  }
}

// --- linking ---

// As 128-bit numbers whose last word is the most significant.
static Int CompareUID(const UID &a, const UID &b) {
  // The highest differing word decides: {9, 0, 0, 1} is below {1, 0, 0, 2}, since word 3 is
  // compared first.
  for (Int w = 3; w >= 0; w--)
    if (a.i[w] != b.i[w]) return a.i[w] < b.i[w] ? -1 : 1;
  return 0;
}

static void SortById(Memc<Game::Obj *> &list) {
  SortElms(static_cast<Game::Obj **>(list.data), list.count, [](Game::Obj *const &a, Game::Obj *const &b) { return CompareUID(a->id, b->id); });
}

static void AddObjectsOf(Memc<Game::Obj *> &out, const Memc<Game::Area *> &areas) {
  for (Int a = 0; a < areas.count; a++) {
    const Memc<Game::Obj *> &list = areas[a]->objects;
    for (Int i = 0; i < list.count; i++) out.add(list[i]);
  }
}

static void ResolveAll(const Memc<Game::Area *> &areas) {
  for (Int a = 0; a < areas.count; a++) {
    const Memc<Game::Obj *> &list = areas[a]->objects;
    for (Int i = 0; i < list.count; i++) list[i]->resolveReferences();
  }
}

// Links in two passes. First the index holds just the new objects, and all objects in the active
// and inactive areas resolve against it; then it holds everything in those areas, and the new
// objects resolve against that.
void GameWorld::linkNewObjects() {
  objectsById = newObjects;
  SortById(objectsById);
  ResolveAll(activeAreas);
  ResolveAll(inactiveAreas);
  if (objectsCreated) objectsCreated();
  objectsById.clear();
  AddObjectsOf(objectsById, activeAreas);
  AddObjectsOf(objectsById, inactiveAreas);
  SortById(objectsById);
  for (Int i = newObjects.count - 1; i >= 0; i--)
    if (i < newObjects.count) newObjects[i]->resolveReferences();
  newObjects.clear();
  objectsById.clear();
}

// Returns how many objects have the id and sets first to the earliest. In ids 2, 5, 5, 9, looking
// for 5 gives first 1 and count 2; looking for 6 gives 0 and 0. Outside linking the index is
// empty, so nothing is found.
Int GameWorld::findById(Int &first, const UID &id) const {
  Int lo = 0, hi = objectsById.count;
  while (lo < hi) { // the first not below id
    const Int mid = (lo + hi) >> 1;
    if (CompareUID(objectsById[mid]->id, id) < 0) lo = mid + 1;
    else hi = mid;
  }
  Int end = lo;
  while (end < objectsById.count && !CompareUID(objectsById[end]->id, id)) end++;
  first = end > lo ? lo : 0;
  return end - lo;
}

// --- the update pass ---

// The object's stamp is already this frame's: its dependency first when that one is due and
// active, then its own update. False when it was deleted or replaced meanwhile.
static Bool DependencyFirst(GameWorld &w, Game::Obj &o, Game::Obj &dep) {
  if (dep.updateStamp == w.updateStamp || !dep.area || dep.area->state.load(std::memory_order_relaxed) != 3) return true;
  // A copy, because updating dep may destroy o, whose destructor zeroes the id.
  const UID id = o.id;
  w.updateObjectFirst(dep);
  return !CompareUID(o.id, id); // its place may hold another object now, or a deleted one
}

void GameWorld::updateObjectFirst(Game::Obj &o) {
  // Stamped before the dependency is followed, which ends cycles: if A and B depend on each other,
  // B finds A already stamped and updates at once, then A does.
  o.updateStamp = updateStamp;
  if (Game::Obj *dep = o.dependsOn())
    if (!DependencyFirst(*this, o, *dep)) return;
  if (!o.update()) removeObject(o);
}

void GameWorld::updateObjects() {
  const Flt start = Clock.secondsNow();
  const Byte stamp = updateStamp; // no update changes it
  for (Int a = 0; a < activeAreas.count; a++) {
    Memc<Game::Obj *> &list = activeAreas[a]->objects;
    for (Int i = list.count - 1; i >= 0; i--) {
      if (i >= list.count) {
        i = list.count; // updates removed objects: the next one is the new last
        continue;
      }
      Game::Obj &o = *list[i];
      if (o.updateStamp == stamp) continue; // updated already, as another's dependency
      // Also keeps an object that moves to an area later in this walk from being updated twice.
      o.updateStamp = stamp;
      if (Game::Obj *dep = o.dependsOn())
        if (!DependencyFirst(*this, o, *dep)) continue;
      if (!o.update()) removeObject(o);
    }
  }
  objectUpdateTime = Clock.secondsNow() - start;
}

// --- queries ---

RectangleI GameWorld::cellRectOf(const Vec2 &min, const Vec2 &max) const {
  return RectangleI(areaCell(min), areaCell(max));
}

void GameWorld::findInBall(Memc<Game::Obj *> &out, const Ball &ball, Int objType) {
  out.clear();
  const Flt r = ball.radius;
  RectangleI rect = cellRectOf(Vec2(ball.pos.x - r, ball.pos.z - r), Vec2(ball.pos.x + r, ball.pos.z + r));
  // Clamped to the grid, so a huge ball visits no cells beyond it. Cells 3 to 8 against a grid
  // from 5 to 20 leave 5 to 8; without overlap min exceeds max and the loops do not run.
  rect.min.x = Max(rect.min.x, gridRect.min.x);
  rect.min.y = Max(rect.min.y, gridRect.min.y);
  rect.max.x = Min(rect.max.x, gridRect.max.x);
  rect.max.y = Min(rect.max.y, gridRect.max.y);
  const Flt r2 = r * r;
  for (Int y = rect.min.y; y <= rect.max.y; y++)
    for (Int x = rect.min.x; x <= rect.max.x; x++) {
      Game::Area *area = areaAt(VecI2(x, y));
      if (!area || area->state.load(std::memory_order_relaxed) < 2) continue;
      for (Int i = area->objects.count - 1; i >= 0; i--) {
        Game::Obj &o = *area->objects[i];
        // A negative objType accepts every class.
        if (objType >= 0 && o.type() != objType) continue;
        const Vec d = o.pos() - ball.pos;
        // Tests the object's position, not its extent, and the surface counts as inside: with
        // radius 5, an offset of (3, 0, 4) gives 25 <= 25.
        if (d.x * d.x + d.y * d.y + d.z * d.z <= r2) out.add(&o);
      }
    }
}

} // namespace KV
