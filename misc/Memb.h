// Block container: elements live in blocks of a power-of-two count, so growing never moves them.
// Removal copies element bytes (the last one, or the following ones) into the freed place, so
// element types must not hold pointers into themselves.
#pragma once
#include "misc/MemCommon.h"

namespace KV {

class File;

struct _Memb {
  Int count = 0;
  UInt elmSize = 0;
  Int blockElms = 1;  // power of two
  Int blockCount = 0; // entries of the block table, each with its block allocated
  Int shift = 0;      // log2 of blockElms
  Byte **blocks = nullptr;
  ElmCtor ctor = nullptr;
  ElmDtor dtor = nullptr;

  _Memb() = default; // element size 0: growing ends the program until a size is given
  _Memb(UInt elmSize, Int blockElms, ElmCtor ctor = nullptr, ElmDtor dtor = nullptr);
  _Memb(const _Memb &) = delete;
  _Memb &operator=(const _Memb &) = delete;
  ~_Memb() { del(); }

  // Constructs an empty container at address (nothing for null), for records that hold one.
  static void construct(Ptr address, UInt elmSize, Int blockElms, ElmCtor ctor = nullptr,
                        ElmDtor dtor = nullptr);

  Ptr operator[](Int i) const { return blocks[i >> shift] + UInt(i & (blockElms - 1)) * elmSize; }
  Ptr operator()(Int i); // grows with zero-filled, constructed elements; i < 0 ends the program
  Ptr New();             // constructed, not zeroed
  Int addCount(Int n);   // returns the index of the first new element
  void resize(Int n);
  void resizeZeroed(Int n);
  void removeAt(Int i, Bool keepOrder = false);
  void removeElm(CPtr elm, Bool keepOrder = false) { removeAt(indexOf(elm), keepOrder); }
  Int indexOf(CPtr elm) const; // -1 for null, foreign addresses and unused places
  void clear();                // blocks stay for reuse
  void del();                  // frees every block
  // The count as 4 bytes, then the raw bytes of the used elements, block by block.
  Bool saveRaw(File &f) const;

 private:
  void grow(Int n, Bool zero);
};

template <typename T> struct Memb : _Memb {
  static_assert(HeapAligned<T>(), "blocks keep the C heap's alignment only");

  explicit Memb(Int blockElms)
      : _Memb(std::is_abstract<T>::value ? 0 : UInt(sizeof(T)), blockElms, ElmCtorOf<T>(), ElmDtorOf<T>()) {}

  T &operator[](Int i) const { return *static_cast<T *>(_Memb::operator[](i)); }
  T &operator()(Int i) { return *static_cast<T *>(_Memb::operator()(i)); }
  T &New() { return *static_cast<T *>(_Memb::New()); }
  Int indexOf(const T *elm) const { return _Memb::indexOf(elm); }
  void removeElm(const T *elm, Bool keepOrder = false) { _Memb::removeElm(elm, keepOrder); }

  // Makes the elements of type D, a class whose T base sits at offset 0 (single inheritance):
  // used when T is abstract. The container is emptied first.
  template <typename D> void replaceClass() {
    static_assert(std::is_base_of<T, D>::value && !std::is_abstract<D>::value, "D: a concrete class of T");
    static_assert(HeapAligned<D>(), "blocks keep the C heap's alignment only");
    del();
    elmSize = UInt(sizeof(D));
    ctor = ElmCtorOf<D>();
    dtor = ElmDtorOf<D>();
  }
};

} // namespace KV
