// Container of stable elements.
#include "misc/Memv.h"

namespace KV {

void Memv::init(UInt elmSize, Int blockElms, ElmCtor ctor, ElmDtor dtor) {
  // Runs first, while the old dtor and slot layout are still in place to destroy the old elements.
  del();
  // Header plus element, rounded up to 8: an element of 12 bytes makes 20, so a slot takes 24. The
  // 64-bit sum cannot wrap.
  ULong slotBytes = (ULong(elmSize) + MEMV_HEADER_BYTES + 7) & ~ULong(7);
  if (slotBytes > 0x7FFFFFFFu) ExitCantAllocate(slotBytes);
  slots.~_Memb();
  _Memb::construct(&slots, UInt(slotBytes), blockElms);
  this->ctor = ctor;
  this->dtor = dtor;
}

// Whatever was at address is overwritten without being destroyed, and the caller must later run
// the destructor.
void Memv::initInPlace(Ptr address, UInt elmSize, Int blockElms, ElmCtor ctor, ElmDtor dtor) {
  if (!address) return;
  Memv *v = new (address) Memv;
  v->init(elmSize, blockElms, ctor, dtor);
}

// Takes the most recently freed slot first. The element is already linked into the list when ctor
// runs.
Ptr Memv::add() {
  Int slot;
  if (freeSlots.count) {
    slot = freeAt(freeSlots.count - 1);
    freeSlots.popLast();
  } else
    slot = slots.addCount(1);
  Int pos = valid.count;
  *static_cast<Int *>(valid.New()) = slot;
  header(slot) = UInt(pos);
  Ptr e = slotElm(slot);
  if (ctor) ctor(e);
  return e;
}

Ptr Memv::insertAt(Int i) {
  if (i < 0) i = 0;
  if (i > count()) i = count();
  Ptr e = add();
  // Walks the new element down from the end, so the others keep their order: with 4 elements and i
  // = 1 it swaps through 4, 3, 2, 1.
  for (Int p = count() - 1; p > i; p--) swapOrder(p - 1, p);
  return e;
}

void Memv::removeAt(Int i, Bool keepOrder) {
  // The unsigned comparison also rejects negatives, so removeLast on an empty container does
  // nothing.
  if (UInt(i) >= UInt(count())) return;
  Int slot = validAt(i);
  // Stores the index the slot is about to get in freeSlots, so it must precede the push; slotOf
  // depends on it.
  header(slot) = UInt(freeSlots.count) | MEMV_FREE_BIT;
  *static_cast<Int *>(freeSlots.New()) = slot;
  valid.removeAt(i, keepOrder);
  if (keepOrder)
    for (Int p = i; p < count(); p++) header(validAt(p)) = UInt(p);
  else if (i < count())
    header(validAt(i)) = UInt(i);
  if (dtor) dtor(slotElm(slot));
}

void Memv::removeElm(CPtr elm, Bool keepOrder) {
  Int i = indexOf(elm);
  if (i >= 0) removeAt(i, keepOrder);
}

void Memv::resize(Int n) {
  if (n < 0) n = 0;
  while (count() < n) add();
  while (count() > n) removeAt(count() - 1, false);
}

// The header is only a hint until the address comparison confirms it. A removed element has bit 31
// set, fails the range test and gives -1.
Int Memv::indexOf(CPtr elm) const {
  if (!elm) return -1;
  UInt h = headerOf(elm);
  return h < UInt(count()) && this->elm(Int(h)) == elm ? Int(h) : -1;
}

Int Memv::slotOf(CPtr elm) const {
  if (!elm) return -1;
  UInt h = headerOf(elm);
  if (h & MEMV_FREE_BIT) {
    UInt f = h & ~MEMV_FREE_BIT;
    return f < UInt(freeSlots.count) && slotElm(freeAt(Int(f))) == elm ? freeAt(Int(f)) : -1;
  }
  return h < UInt(count()) && this->elm(Int(h)) == elm ? validAt(Int(h)) : -1;
}

void Memv::swapOrder(Int a, Int b) {
  if (a == b || UInt(a) >= UInt(count()) || UInt(b) >= UInt(count())) return;
  Int *va = static_cast<Int *>(valid[a]), *vb = static_cast<Int *>(valid[b]);
  Int t = *va;
  *va = *vb;
  *vb = t;
  header(*va) = UInt(a);
  header(*vb) = UInt(b);
}

void Memv::clear() {
  // Must precede the clears, since elm(p) reads both valid and slots.
  if (dtor)
    for (Int p = count() - 1; p >= 0; p--) dtor(elm(p));
  slots.clear();
  valid.clear();
  freeSlots.clear();
}

void Memv::del() {
  clear();
  slots.del();
  valid.del();
  freeSlots.del();
}

} // namespace KV
