// Container of stable elements: each element keeps its address from its addition to its removal,
// removed slots are reused, and a dense list of slot indexes gives the live elements in order.
// Elements never move here; still, as for every container, element types must not hold pointers
// into themselves (the same types go into the containers that move them as raw bytes).
#pragma once
#include "misc/Memb.h"
#include "misc/Memc.h"

namespace KV {

// A slot is its header (the element's position in the live list, or its position in the free
// list with bit 31 set) followed by the element. The header takes 8 bytes, and slots are a
// multiple of 8 bytes, so elements holding pointers or doubles stay aligned in a 64-bit build.
constexpr Int MEMV_HEADER_BYTES = 8;
constexpr UInt MEMV_FREE_BIT = 0x80000000u;

struct Memv {
  _Memb slots;     // no callbacks: elements are constructed and destroyed here
  _Memc valid;     // Int slot indexes of the live elements, in order
  _Memc freeSlots; // Int slot indexes waiting for reuse, a stack
  ElmCtor ctor = nullptr;
  ElmDtor dtor = nullptr;

  Memv() : valid(sizeof(Int)), freeSlots(sizeof(Int)) {} // no element size yet: call init
  Memv(const Memv &) = delete;
  Memv &operator=(const Memv &) = delete;
  ~Memv() { del(); }

  // Empties the container and sets its element layout.
  void init(UInt elmSize, Int blockElms, ElmCtor ctor = nullptr, ElmDtor dtor = nullptr);
  // Constructs an initialised container at address (nothing for null).
  static void initInPlace(Ptr address, UInt elmSize, Int blockElms, ElmCtor ctor = nullptr, ElmDtor dtor = nullptr);

  Int count() const { return valid.count; }
  Ptr elm(Int i) const { return slotElm(validAt(i)); } // no range check
  Ptr add();                                          // a reused slot is not zero-filled
  Ptr insertAt(Int i);                                // i clamped to 0..count
  void removeAt(Int i, Bool keepOrder = false);       // the element's address is not reused until a later add
  void removeLast() { removeAt(count() - 1, false); }
  void removeElm(CPtr elm, Bool keepOrder = false);
  void resize(Int n);
  // Lookups read the header just before the address, so elm must be null or point behind at least
  // MEMV_HEADER_BYTES readable bytes (any element address of any Memv does); they verify the rest.
  Int indexOf(CPtr elm) const; // position of a live element, else -1
  Int slotOf(CPtr elm) const;  // slot of a live or removed element, else -1
  void swapOrder(Int a, Int b);
  void clear(); // memory stays
  void del();

 private:
  Int validAt(Int i) const { return *static_cast<const Int *>(valid[i]); }
  Int freeAt(Int i) const { return *static_cast<const Int *>(freeSlots[i]); }
  UInt &header(Int slot) const { return *static_cast<UInt *>(slots[slot]); }
  Ptr slotElm(Int slot) const { return static_cast<Byte *>(slots[slot]) + MEMV_HEADER_BYTES; }
  static UInt headerOf(CPtr elm) { return *reinterpret_cast<const UInt *>(static_cast<const Byte *>(elm) - MEMV_HEADER_BYTES); }
};

template <typename T> struct MemvOf : Memv {
  static_assert(alignof(T) <= MEMV_HEADER_BYTES, "slots keep 8-byte alignment only");

  explicit MemvOf(Int blockElms) { init(UInt(sizeof(T)), blockElms, ElmCtorOf<T>(), ElmDtorOf<T>()); }

  T &elm(Int i) const { return *static_cast<T *>(Memv::elm(i)); }
  T &add() { return *static_cast<T *>(Memv::add()); }
  T &insertAt(Int i) { return *static_cast<T *>(Memv::insertAt(i)); }
  void removeElm(const T *elm, Bool keepOrder = false) { Memv::removeElm(elm, keepOrder); }
  Int indexOf(const T *elm) const { return Memv::indexOf(elm); }
  Int slotOf(const T *elm) const { return Memv::slotOf(elm); }
};

} // namespace KV
