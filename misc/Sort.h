// Sorting and binary search of raw arrays, block containers, stable containers and Flt arrays.
// Sections: compare callbacks, binary search, sort, the shared sort scheme (for the typed form).
//
// One scheme sorts everything: median-of-three partitions on an explicit stack of ranges (no
// recursion), ranges of at most 16 elements left to one final insertion pass over the whole array.
// It is not stable. The compare must be a consistent order: the partition scans rely on it to stop.
#pragma once
#include "misc/Memc.h"

#include <cstring>
#include <type_traits>

namespace KV {

struct _Memb;
struct Memv;

// --- compare callbacks ---

// Negative, zero or positive as a goes before, with or behind b.
typedef Int (*CompareFunc)(CPtr a, CPtr b);

Int CompareFlt(CPtr a, CPtr b); // two Flt: 1 when a - b > 0, -1 when a - b < 0, else 0

// --- binary search ---

// Position of an element comparing equal to key (found true; any one of equal ones), else the
// position where key would be inserted to keep the order (found false). compare (element, key).
Int BinarySearchRaw(CPtr data, Int count, Int elmSize, CPtr key, Bool &found, CompareFunc compare);
Int BinarySearchMemb(const _Memb &memb, CPtr key, Bool &found, CompareFunc compare);
Int BinarySearchMemv(const Memv &memv, CPtr key, Bool &found, CompareFunc compare); // live elements in order

// The same over count elements of any kind: order(i) is negative, zero or positive as element i
// goes before, with or behind the key.
template <typename Order> Int BinarySearchIndex(Int count, Bool &found, Order order) {
  Int low = 0, high = count - 1;
  while (low <= high) {
    Int middle = low + (high - low) / 2;
    Int r = order(middle);
    if (r < 0) low = middle + 1;
    else if (r > 0) high = middle - 1;
    else {
      found = true;
      return middle;
    }
  }
  found = false;
  return low;
}
// An order of (key, element) turned into one of (element, key).
inline Int KeyFirst(Int r) { return Int(r < 0) - Int(r > 0); }

// --- sort ---

// In place, ascending by compare, or descending when reverse.
void SortRaw(Ptr data, Int count, Int elmSize, CompareFunc compare, Bool reverse);
void SortMemb(_Memb &memb, CompareFunc compare, Bool reverse);
void SortMemv(Memv &memv, CompareFunc compare, Bool reverse); // reorders the list; elements keep their addresses
void SortFlt(Flt *data, Int count, Bool reverse);

// Typed form of SortRaw, with the compare (const T &a, const T &b) -> Int inlined. Same steps,
// same result; elements are moved as raw bytes like the containers move them.
template <typename T, typename Compare> void SortElms(T *data, Int count, Compare compare, Bool reverse = false);

// --- the shared sort scheme ---

namespace SortScheme {

struct Range {
  Int first, last;
};

// A pair is out of order when its compare has the sign of the wanted direction.
template <Bool Reverse> constexpr Bool OutOfOrder(Int r) { return Reverse ? r < 0 : r > 0; }

// An access A gives the scheme its elements by index:
//   cmp (a, b), cmpKept (i) = compare (kept, element i), cmpToKept (i) = compare (element i, kept),
//   swap (a, b), keep (i) (element i becomes the kept one: pivot or element being inserted),
//   moveUp (i) (element i goes to i + 1) and putKept (i) (the kept one goes to i).
// Ranges of g - f < Small are left for the insertion pass.
template <Int Small, Bool Reverse, typename A> void Partition(A &a, Int count) {
  Memc<Range> stack;
  stack.add({0, count - 1});
  while (stack.count) {
    Range r = stack[--stack.count];
    Int f = r.first, g = r.last;
    if (g - f < Small) continue;
    Int m = f + (g - f) / 2; // (f + g) / 2 without the overflow
    if (OutOfOrder<Reverse>(a.cmp(f, g))) a.swap(f, g);
    if (OutOfOrder<Reverse>(a.cmp(f, m))) a.swap(f, m);
    if (OutOfOrder<Reverse>(a.cmp(m, g))) a.swap(m, g);
    a.keep(m);
    a.swap(m, g - 1);
    // Elements f and g - 1 stop the scans: f is not behind the pivot, g - 1 is the pivot.
    Int i = f, j = g - 1;
    for (;;) {
      while (OutOfOrder<Reverse>(a.cmpKept(++i))) {}
      while (OutOfOrder<Reverse>(a.cmpToKept(--j))) {}
      if (i >= j) break;
      a.swap(i, j);
    }
    a.swap(i, g - 1);
    stack.add({f, j});
    stack.add({i + 1, g}); // popped next
  }
}

template <Bool Reverse, typename A> void InsertionPass(A &a, Int count) {
  for (Int k = 1; k < count; k++) {
    a.keep(k);
    Int j = k;
    for (; j > 0 && OutOfOrder<Reverse>(a.cmpToKept(j - 1)); j--) a.moveUp(j - 1);
    if (j != k) a.putKept(j);
  }
}

template <typename A> void Sort(A &a, Int count, Bool reverse) {
  if (count < 2) return;
  if (reverse) {
    Partition<16, true>(a, count);
    InsertionPass<true>(a, count);
  } else {
    Partition<16, false>(a, count);
    InsertionPass<false>(a, count);
  }
}

template <typename T, typename Compare> struct TypedAccess {
  T *data;
  Compare &compare;
  alignas(T) Byte kept[sizeof(T)];

  const T &k() const { return *reinterpret_cast<const T *>(kept); }
  static void copy(T *dest, const void *src) { std::memcpy(static_cast<void *>(dest), src, sizeof(T)); }
  Int cmp(Int a, Int b) { return compare(data[a], data[b]); }
  Int cmpKept(Int i) { return compare(k(), data[i]); }
  Int cmpToKept(Int i) { return compare(data[i], k()); }
  void swap(Int a, Int b) {
    if (a == b) return;
    alignas(T) Byte t[sizeof(T)];
    std::memcpy(t, static_cast<const void *>(data + a), sizeof(T));
    copy(data + a, data + b);
    copy(data + b, t);
  }
  void keep(Int i) { std::memcpy(kept, static_cast<const void *>(data + i), sizeof(T)); }
  void moveUp(Int i) { copy(data + i + 1, data + i); }
  void putKept(Int i) { copy(data + i, kept); }
};

} // namespace SortScheme

template <typename T, typename Compare> void SortElms(T *data, Int count, Compare compare, Bool reverse) {
  SortScheme::TypedAccess<T, Compare> a{data, compare, {}};
  SortScheme::Sort(a, count, reverse);
}

} // namespace KV
