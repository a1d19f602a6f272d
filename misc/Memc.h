// Continuous array whose capacity grows to powers of two. Growing reallocates and removal copies
// element bytes, so elements move as raw bytes: element types must not hold pointers into themselves.
#pragma once
#include "misc/MemCommon.h"

namespace KV {

class File;

struct _Memc {
  Int count = 0;
  UInt elmSize;
  Int maxElms = 0; // capacity
  Ptr data = nullptr;
  ElmCtor ctor;
  ElmDtor dtor;

  explicit _Memc(UInt elmSize, ElmCtor ctor = nullptr, ElmDtor dtor = nullptr)
      : elmSize(elmSize), ctor(ctor), dtor(dtor) {}
  _Memc(const _Memc &) = delete;
  _Memc &operator=(const _Memc &) = delete;
  ~_Memc() { del(); }

  Ptr operator[](Int i) const { return static_cast<Byte *>(data) + UInt(i) * elmSize; }
  Ptr operator()(Int i); // grows with zero-filled, constructed elements; i < 0 ends the program
  Ptr New();             // constructed, not zeroed
  Ptr insertAt(Int i);   // i clamped to 0..count; constructed, not zeroed
  Int addCount(Int n);   // returns the index of the first new element
  void resize(Int n);
  void resizeZeroed(Int n);
  void removeAt(Int i, Bool keepOrder = false);
  void removeElm(CPtr elm, Bool keepOrder = false); // any address inside a used element
  void popLast();
  void clear(); // storage stays
  void del();
  void copyTo(Ptr dest) const; // count * elmSize raw bytes
  void copyFrom(CPtr src);
  void add(CPtr p); // lists of pointers: appends p
  // The count as 4 bytes, then count * elmSize raw bytes.
  Bool saveRaw(File &f) const;
  // Reads what saveRaw wrote over constructed elements. A count whose bytes would overflow 32 bits
  // or exceed what is left in f fails and leaves the array empty.
  Bool loadRaw(File &f);

 protected:
  void grow(Int n, Bool zero);
  void reserveFor(Int n); // capacity for n elements, growing to a power of two
};

// The alignment check sits in the constructor, so that a type may hold a Memc of itself.
template <typename T> struct Memc : _Memc {
  Memc() : _Memc(UInt(sizeof(T)), ElmCtorOf<T>(), ElmDtorOf<T>()) {
    static_assert(HeapAligned<T>(), "storage keeps the C heap's alignment only");
  }
  Memc(const Memc &src) : Memc() { *this = src; }
  Memc &operator=(const Memc &src) {
    if (this != &src) {
      resize(src.count);
      for (Int i = 0; i < count; i++) (*this)[i] = src[i];
    }
    return *this;
  }

  T &operator[](Int i) const { return static_cast<T *>(data)[i]; }
  T &operator()(Int i) { return *static_cast<T *>(_Memc::operator()(i)); }
  T &New() {
    // The common case inline; data and the capacity are read before anything is stored.
    T *d = static_cast<T *>(data);
    UInt c = UInt(count);
    if (c < UInt(maxElms)) {
      if constexpr (!std::is_trivially_default_constructible<T>::value) new (d + c) T;
      count = Int(c + 1);
      return d[c];
    }
    return *static_cast<T *>(_Memc::New());
  }
  T &insertAt(Int i) { return *static_cast<T *>(_Memc::insertAt(i)); }
  void removeElm(const T *elm, Bool keepOrder = false) { _Memc::removeElm(elm, keepOrder); }

  // Appends a copy of v; v may be an element of this array.
  T &add(const T &v) {
    if constexpr (std::is_trivially_copyable<T>::value && sizeof(T) <= 16) {
      T copy = v; // taken before growing can move v; keeps v's address out of the caller's loop
      T *d = static_cast<T *>(data);
      UInt c = UInt(count);
      if (c < UInt(maxElms)) {
        if constexpr (!std::is_trivially_default_constructible<T>::value) new (d + c) T;
        d[c] = copy;
        count = Int(c + 1);
        return d[c];
      }
      return New() = copy;
    } else {
      if (count < maxElms) return New() = v;
      UIntPtr at = UIntPtr(&v) - UIntPtr(data);
      if (data && at < UIntPtr(count) * sizeof(T)) { // growing moves v along with the others
        T &elm = New();
        return elm = (*this)[Int(at / sizeof(T))];
      }
      return New() = v;
    }
  }
  // Position of v, searched from the last element; -1 when absent.
  Int find(const T &v) const {
    for (Int i = count - 1; i >= 0; i--)
      if ((*this)[i] == v) return i;
    return -1;
  }
  // Appends v unless present; whether it did.
  Bool include(const T &v) {
    if (find(v) >= 0) return false;
    add(v);
    return true;
  }
};

} // namespace KV
