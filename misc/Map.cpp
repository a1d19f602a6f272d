// Keyed map: binary search of the sorted list, creation by mode, removal.
#include "misc/Map.h"
#include "misc/Sort.h"
#include "misc/App.h"

namespace KV {

_Map::_Map(Int blockElms, CreateFunc create, CompareFunc compare, Ptr user, CopyKeyFunc copyKey)
    : blockElms(blockElms), user(user), create(create), compare(compare), copyKey(copyKey) {
  elements.init(UInt(sizeof(UInt)), blockElms);
}

void _Map::setLayout(UInt elmSize, Int keyOffset, Int dataOffset, ElmCtor ctor, ElmDtor dtor) {
  del();
  this->keyOffset = keyOffset;
  this->dataOffset = dataOffset;
  elements.init(elmSize, blockElms, ctor, dtor);
}

Ptr _Map::search(CPtr key, Int &pos) const {
  Bool found;
  pos = BinarySearchIndex(count, found, [&](Int i) { return KeyFirst(compare(key, keyOf(sorted[i]))); });
  return found ? sorted[pos] : nullptr;
}

void _Map::insertSorted(Int pos, Ptr elm) {
  if (count >= sortedMax) {
    Int max = Int(PowerOf2AtLeast(UInt(count) + 1));
    ReallocBytes(sorted, ElmsBytes(max, sizeof(Ptr)), ElmsBytes(count, sizeof(Ptr)));
    sortedMax = max;
  }
  MoveBytes(sorted + pos + 1, sorted + pos, Int((count - pos) * sizeof(Ptr)));
  sorted[pos] = elm;
  count++;
}

// Keys are unique, so the key leads back to the record.
void _Map::removeSorted(Ptr elm) {
  Int pos;
  if (search(keyOf(elm), pos) != elm) return;
  MoveBytes(sorted + pos, sorted + pos + 1, Int((count - pos - 1) * sizeof(Ptr)));
  count--;
}

Ptr _Map::find(CPtr key) {
  if (!key) return nullptr;
  ThreadLockGuard guard(threadLock);
  Int pos;
  Ptr elm = search(key, pos);
  return elm && !(flagsOf(elm) & MAP_ELM_CREATING) ? dataOf(elm) : nullptr;
}

Ptr _Map::get(CPtr key) {
  if (!key) return nullptr;
  ThreadLockGuard guard(threadLock);
  Int pos;
  if (Ptr elm = search(key, pos)) return flagsOf(elm) & MAP_ELM_CREATING ? nullptr : dataOf(elm);
  if (mode == MAP_FIND) return nullptr;

  Ptr elm = elements.add();
  if (mode == MAP_ALL_DUMMY) {
    flagsOf(elm) = MAP_ELM_DUMMY;
    copyKey(keyOf(elm), key);
    insertSorted(pos, elm);
    return dataOf(elm);
  }
  flagsOf(elm) = MAP_ELM_CREATING;
  copyKey(keyOf(elm), key);
  insertSorted(pos, elm);
  if (create && create(dataOf(elm), keyOf(elm), user)) {
    flagsOf(elm) &= ~UInt(MAP_ELM_CREATING);
    return dataOf(elm);
  }
  // create may have added other keys, so the position is searched again.
  removeSorted(elm);
  if (mode == MAP_DUMMY) {
    flagsOf(elm) = MAP_ELM_DUMMY;
    copyKey(keyOf(elm), key);
    search(keyOf(elm), pos);
    insertSorted(pos, elm);
    return dataOf(elm);
  }
  elements.removeElm(elm);
  return nullptr;
}

Ptr _Map::operator()(CPtr key) {
  Ptr data = get(key);
  if (!data && key && mode == MAP_EXIT) ExitWithError("Can't create object in 'Map' from key");
  return data;
}

void _Map::removeAt(Int i) {
  ThreadLockGuard guard(threadLock);
  if (UInt(i) >= UInt(count) || i >= elements.count()) return;
  Ptr elm = elements.elm(i);
  removeSorted(elm);
  elements.removeAt(i);
}

void _Map::del() {
  ThreadLockGuard guard(threadLock);
  elements.del();
  FreeBytes(sorted);
  sortedMax = 0;
  count = 0;
}

} // namespace KV
