// Exact-size array: the memory always holds exactly count elements and is reallocated on every size
// change. Elements move as raw bytes then, so element types must not hold pointers into themselves.
#pragma once
#include "misc/File.h"
#include "misc/MemCommon.h"
#include "misc/Memory.h"
#include "misc/App.h"

namespace KV {

template <typename T> struct Mems {
  static_assert(HeapAligned<T>(), "storage keeps the C heap's alignment only");

  T *data = nullptr;
  Int count = 0;

  Mems() = default;
  Mems(const Mems &src) { *this = src; }
  Mems &operator=(const Mems &src) {
    if (this != &src) {
      setNum(src.count);
      for (Int i = 0; i < count; i++) data[i] = src.data[i];
    }
    return *this;
  }
  ~Mems() { del(); }

  T &operator[](Int i) const { return data[i]; }
  T &operator()(Int i) {
    if (i < 0) ExitWithError("i<0 inside Mems::operator()(Int i)");
    if (i >= count) setNum(CheckedCount(Long(i) + 1, sizeof(T)));
    return data[i];
  }

  // Plain types leave new elements unset; types with constructors get them zero-filled, constructed.
  void setNum(Int n) {
    if (n < 0) n = 0;
    if (n == count) return;
    T *fresh = static_cast<T *>(AllocBytes(ElmsBytes(n, sizeof(T))));
    if (n > count) {
      MoveBytes(fresh, data, count * Int(sizeof(T)));
      if constexpr (!std::is_trivially_default_constructible<T>::value) {
        FillZero(fresh + count, (n - count) * Int(sizeof(T)));
        for (Int i = count; i < n; i++) new (fresh + i) T;
      }
    } else {
      if constexpr (!std::is_trivially_destructible<T>::value)
        for (Int i = count - 1; i >= n; i--) data[i].~T();
      MoveBytes(fresh, data, n * Int(sizeof(T)));
    }
    FreeBytes(data);
    data = fresh;
    count = n;
  }

  // A 4-byte count, then that many raw elements. A count whose bytes would overflow 32 bits or
  // exceed what is left in f fails and leaves the array empty.
  Bool loadRaw(File &f) {
    static_assert(std::is_trivially_copyable<T>::value, "raw bytes hold plain values only");
    Int n;
    if (!LoadRawCount(f, UInt(sizeof(T)), n)) {
      del();
      return false;
    }
    setNum(n);
    return f.get(data, n * Int(sizeof(T)));
  }

  void del() {
    if constexpr (!std::is_trivially_destructible<T>::value)
      for (Int i = count - 1; i >= 0; i--) data[i].~T();
    FreeBytes(data);
    count = 0;
  }
};

} // namespace KV
