// Shared by the containers: power-of-two growth, checked byte counts, typed element callbacks.
#pragma once
#include "misc/Memory.h"

#include <cstddef>
#include <new>
#include <type_traits>

namespace KV {

// Index of the highest set bit; 0 for 0 and 1.
constexpr Int HighestBitIndex(UInt x) {
  Int i = 0;
  if (x >= 1u << 16) { x >>= 16; i += 16; }
  if (x >= 1u << 8) { x >>= 8; i += 8; }
  if (x >= 1u << 4) { x >>= 4; i += 4; }
  if (x >= 1u << 2) { x >>= 2; i += 2; }
  if (x >= 1u << 1) i += 1;
  return i;
}

// Smallest power of two not below x: 1 for 0 and 1, 2^31 for anything above 2^31. Above 2^30 the
// result no longer fits an Int; the containers pass it through ElmsBytes, which refuses such sizes.
constexpr UInt PowerOf2AtLeast(UInt x) {
  if (x > 0x80000000u) return 0x80000000u;
  UInt p = 1;
  while (p < x) p <<= 1;
  return p;
}

// Bytes of count elements of elmSize bytes (count >= 0). The heap entry points take sizes up to
// 2^31 - 1 bytes; a larger block cannot be had and ends the program as a failed allocation does,
// instead of wrapping into a small one.
inline Int ElmsBytes(Long count, UInt elmSize) {
  ULong bytes = ULong(count) * elmSize;
  if (bytes > 0x7FFFFFFFu) ExitCantAllocate(bytes);
  return Int(bytes);
}

// A count that does not fit an Int cannot be held either; ends the program as ElmsBytes does.
inline Int CheckedCount(Long n, UInt elmSize) {
  if (n > 0x7FFFFFFF) ExitCantAllocate(ULong(n) * (elmSize ? elmSize : 1));
  return Int(n);
}

// The element type's constructor and destructor as container callbacks; none where they do
// nothing, and none for abstract types (they get a size and callbacks through replaceClass).
template <typename T> ElmCtor ElmCtorOf() {
  if constexpr (std::is_abstract<T>::value || std::is_trivially_default_constructible<T>::value) return nullptr;
  else return [](Ptr elm) { new (elm) T; };
}
template <typename T> ElmDtor ElmDtorOf() {
  if constexpr (std::is_abstract<T>::value || std::is_trivially_destructible<T>::value) return nullptr;
  else return [](Ptr elm) { static_cast<T *>(elm)->~T(); };
}

// Container storage comes from the C heap and keeps its alignment only.
template <typename T> constexpr Bool HeapAligned() { return alignof(T) <= alignof(std::max_align_t); }

} // namespace KV
