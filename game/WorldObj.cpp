// World object base: life, the area it stands in, the base record, the item protocol.
#include "game/WorldObj.h"

#include "game/World.h"
#include "misc/App.h"
#include "misc/File.h"

#include <cstring>
#include <typeinfo>

namespace KV {
namespace Game {

// --- life ---

Obj::Obj() : updateStamp(Byte(TheWorld.updateStamp - 128)) { id.generate(); }

Obj::~Obj() {
  leaveArea();
  typeIndex = -1;
  id.zero(); // the world's update pass tells a deleted object by its id
}

void Obj::unfreeze() { updateStamp = Byte(TheWorld.updateStamp - 128); }

Int Obj::type() {
  if (typeIndex < 0) typeIndex = TheWorld.objTypeIndex(*this);
  return typeIndex;
}

Memv *Obj::container() {
  const Memc<ObjTypeEntry> &rows = TheWorld.objTypes;
  return UInt(typeIndex) < UInt(rows.count) ? rows[typeIndex].container : nullptr;
}

// --- areas ---

Bool Obj::updateArea() {
  const VecI2 cell = TheWorld.areaCell(pos());
  if (area && area->cell() == cell) return true;
  Area *to = TheWorld.areaOfCell(cell);
  if (!to) return false;
  return TheWorld.placeObject(*to, *this, area ? area->state.load(std::memory_order_relaxed) : 0);
}

void Obj::leaveArea() {
  if (!area) return;
  Memc<Obj *> &list = area->objects;
  for (Int i = list.count - 1; i >= 0; i--)
    if (list[i] == this) {
      list.removeAt(i, false);
      break;
    }
  area = nullptr;
}

void Obj::setArea(Area &to) {
  if (area == &to) return;
  leaveArea();
  area = &to;
  to.objects.add(this);
}

// --- the base record ---

void Obj::save(File &f) {
  f.putVarUInt(0);
  f.put(id.b, 16);
  if (Memv *held = items()) SaveItems(*held, f);
}

Bool Obj::load(File &f) {
  UInt version;
  if (!f.getVarUInt(version) || version != 0 || !f.get(id.b, 16)) return false;
  Memv *held = items();
  return !held || LoadItems(*held, f);
}

void Obj::SaveItems(Memv &items, File &f) {
  f.putUInt(UInt(items.count()));
  for (Int i = 0; i < items.count(); i++) static_cast<Obj *>(items.elm(i))->save(f);
}

Bool Obj::LoadItems(Memv &items, File &f) {
  items.clear();
  UInt count;
  if (!f.get(&count, 4)) return false;
  // Every item's record takes at least its version and id: a count past the bytes left is damage.
  if (Long(count) * 17 > f.left()) return false;
  for (UInt i = 0; i < count; i++)
    if (!static_cast<Obj *>(items.add())->load(f)) return false;
  return true;
}

// --- the item protocol ---

// Moves item (an element of from) into to: a new element of to takes the item's bytes and from's
// slot takes the new element's before it is removed. Null when the new element is of another
// class (then it leaves again). The caller checked that both containers have the same slot size.
static Obj *MoveItem(Obj &item, Memv &from, Memv &to, void (*before)(Obj &item, Ptr user), Ptr user) {
  Obj &fresh = *static_cast<Obj *>(to.add());
  if (typeid(fresh) != typeid(item)) {
    to.removeElm(&fresh);
    return nullptr;
  }
  if (before) before(item, user);
  const UInt bytes = ObjBytes(to);
  // The classes are relocatable (see WorldObj.h): a raw exchange is the move.
  Byte *a = reinterpret_cast<Byte *>(&item), *b = reinterpret_cast<Byte *>(&fresh);
  for (UInt i = 0; i < bytes; i++) {
    const Byte t = a[i];
    a[i] = b[i];
    b[i] = t;
  }
  from.removeElm(&item); // now the fresh object: its destructor runs there
  fresh.relocated();
  return &fresh;
}

void Obj::pickUp(Obj &item) {
  Memv *to = items(), *from = item.container();
  if (!item.area || !to || !from || to->slots.elmSize != from->slots.elmSize) return;
  Obj *moved = MoveItem(item, *from, *to,
                        [](Obj &o, Ptr) {
                          o.pickedUp();
                          o.leaveArea();
                        },
                        nullptr);
  if (moved) onItemAdded(*moved);
}

Obj *Obj::drop(Obj &item, const Matrix *matrix) {
  Memv *from = items();
  if (!matrix || !from || from->indexOf(&item) < 0) return nullptr;
  const Int row = TheWorld.objTypeIndex(item);
  if (UInt(row) >= UInt(TheWorld.objTypes.count)) return nullptr;
  Memv *to = TheWorld.objTypes[row].container;
  if (!to || to->slots.elmSize != from->slots.elmSize) return nullptr;
  Obj *moved = MoveItem(item, *from, *to, [](Obj &o, Ptr holder) { static_cast<Obj *>(holder)->onItemRemoving(o); }, this);
  if (!moved) return nullptr;
  moved->setMatrix(*matrix);
  moved->dropped();
  Area *area = TheWorld.areaOfCell(TheWorld.areaCell(moved->pos()));
  if (!area || !TheWorld.placeObject(*area, *moved, 0)) {
    to->removeElm(moved);
    moved = nullptr;
  }
  onItemRemoved();
  return moved;
}

void Obj::takeFrom(Obj &item, Obj &from) {
  Memv *src = from.items(), *dst = items();
  if (!src || src->indexOf(&item) < 0 || !dst || src->slots.elmSize != dst->slots.elmSize) return;
  Obj *moved = MoveItem(item, *src, *dst, [](Obj &o, Ptr holder) { static_cast<Obj *>(holder)->onItemRemoving(o); }, &from);
  if (!moved) return;
  from.onItemRemoved();
  onItemAdded(*moved);
}

void Obj::giveTo(Obj &item, Obj &to) {
  Memv *src = items(), *dst = to.items();
  if (!src || src->indexOf(&item) < 0 || !dst || src->slots.elmSize != dst->slots.elmSize) return;
  Obj *moved = MoveItem(item, *src, *dst, [](Obj &o, Ptr holder) { static_cast<Obj *>(holder)->onItemRemoving(o); }, this);
  if (!moved) return;
  onItemRemoved();
  to.onItemAdded(*moved);
}

} // namespace Game
} // namespace KV
