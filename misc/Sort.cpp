// Sorting and binary search: compare callbacks, binary search, byte-element sorts, Memv sort, Flt sort.
#include "misc/Sort.h"
#include "misc/Memb.h"
#include "misc/Memory.h"
#include "misc/Memv.h"

namespace KV {

// --- compare callbacks ---

Int CompareFlt(CPtr a, CPtr b) {
  Flt d = *static_cast<const Flt *>(a) - *static_cast<const Flt *>(b);
  return d > 0 ? 1 : d < 0 ? -1 : 0;
}

// --- binary search ---

template <typename At> static Int BinarySearch(Int count, CPtr key, Bool &found, CompareFunc compare, At at) {
  return BinarySearchIndex(count, found, [&](Int i) { return compare(at(i), key); });
}

Int BinarySearchRaw(CPtr data, Int count, Int elmSize, CPtr key, Bool &found, CompareFunc compare) {
  const Byte *d = static_cast<const Byte *>(data);
  return BinarySearch(count, key, found, compare, [&](Int i) { return d + size_t(i) * size_t(elmSize); });
}

Int BinarySearchMemb(const _Memb &memb, CPtr key, Bool &found, CompareFunc compare) {
  return BinarySearch(memb.count, key, found, compare, [&](Int i) { return memb[i]; });
}

Int BinarySearchMemv(const Memv &memv, CPtr key, Bool &found, CompareFunc compare) {
  return BinarySearch(memv.count(), key, found, compare, [&](Int i) { return memv.elm(i); });
}

// --- byte-element sorts ---

// Elements as bytes at the addresses At gives, Size bytes each (0: elmSize, known at run time only).
// The kept element is a scratch copy.
template <Int Size, typename At> struct ByteAccess {
  At at;
  Int elmSize;
  CompareFunc compare;
  Byte *kept;

  Int size() const { return Size ? Size : elmSize; }
  Int cmp(Int a, Int b) { return compare(at(a), at(b)); }
  Int cmpKept(Int i) { return compare(kept, at(i)); }
  Int cmpToKept(Int i) { return compare(at(i), kept); }
  void swap(Int a, Int b) {
    if (a == b) return;
    if constexpr (Size != 0) {
      Byte t[Size];
      std::memcpy(t, at(a), Size);
      std::memcpy(at(a), at(b), Size);
      std::memcpy(at(b), t, Size);
    } else
      SwapBytes(at(a), at(b), elmSize);
  }
  void keep(Int i) { std::memcpy(kept, at(i), size_t(size())); }
  void moveUp(Int i) { std::memcpy(at(i + 1), at(i), size_t(size())); }
  void putKept(Int i) { std::memcpy(at(i), kept, size_t(size())); }
};

template <Int Size, typename At> static void SortBytes(At at, Int count, Int elmSize, CompareFunc compare, Bool reverse) {
  if (count < 2) return;
  Byte *scratch = static_cast<Byte *>(AllocBytes(elmSize));
  ByteAccess<Size, At> a{at, elmSize, compare, scratch};
  SortScheme::Sort(a, count, reverse);
  FreeBytes(scratch);
}

void SortRaw(Ptr data, Int count, Int elmSize, CompareFunc compare, Bool reverse) {
  if (elmSize <= 0) return;
  Byte *d = static_cast<Byte *>(data);
  // Common element sizes get their moves as single loads and stores.
  switch (elmSize) {
    case 4: SortBytes<4>([d](Int i) { return d + size_t(i) * 4; }, count, elmSize, compare, reverse); break;
    case 8: SortBytes<8>([d](Int i) { return d + size_t(i) * 8; }, count, elmSize, compare, reverse); break;
    default:
      SortBytes<0>([d, elmSize](Int i) { return d + size_t(i) * size_t(elmSize); }, count, elmSize, compare, reverse);
      break;
  }
}

void SortMemb(_Memb &memb, CompareFunc compare, Bool reverse) {
  if (!memb.elmSize) return;
  SortBytes<0>([&memb](Int i) { return static_cast<Byte *>(memb[i]); }, memb.count, Int(memb.elmSize), compare, reverse);
}

// --- Memv sort ---

// Only the list of live elements moves (4-byte entries, through swapOrder); the kept element is
// referred to by its address, which does not change.
struct MemvAccess {
  Memv &v;
  CompareFunc compare;
  CPtr kept;

  Int cmp(Int a, Int b) { return compare(v.elm(a), v.elm(b)); }
  Int cmpKept(Int i) { return compare(kept, v.elm(i)); }
  Int cmpToKept(Int i) { return compare(v.elm(i), kept); }
  void swap(Int a, Int b) { v.swapOrder(a, b); }
  void keep(Int i) { kept = v.elm(i); }
  void moveUp(Int i) { v.swapOrder(i, i + 1); } // the kept element sits at i + 1 and moves down
  void putKept(Int) {}
};

void SortMemv(Memv &memv, CompareFunc compare, Bool reverse) {
  MemvAccess a{memv, compare, nullptr};
  SortScheme::Sort(a, memv.count(), reverse);
}

// --- Flt sort ---

struct FltAccess {
  Flt *d;
  Flt kept;

  static Int order(Flt a, Flt b) { return (a > b) - (a < b); }
  Int cmp(Int a, Int b) { return order(d[a], d[b]); }
  Int cmpKept(Int i) { return order(kept, d[i]); }
  Int cmpToKept(Int i) { return order(d[i], kept); }
  void swap(Int a, Int b) {
    Flt t = d[a];
    d[a] = d[b];
    d[b] = t;
  }
  void keep(Int i) { kept = d[i]; }
};

void SortFlt(Flt *data, Int count, Bool reverse) {
  if (count < 2) return;
  FltAccess a{data, 0};
  SortScheme::Partition<24, false>(a, count);
  // Insertion pass, moving greater values up four at a time while four of them lie below.
  for (Int k = 1; k < count; k++) {
    Flt v = data[k];
    Int j = k;
    for (; j >= 4 && data[j - 1] > v && data[j - 2] > v && data[j - 3] > v && data[j - 4] > v; j -= 4) {
      data[j] = data[j - 1];
      data[j - 1] = data[j - 2];
      data[j - 2] = data[j - 3];
      data[j - 3] = data[j - 4];
    }
    for (; j > 0 && data[j - 1] > v; j--) data[j] = data[j - 1];
    data[j] = v;
  }
  if (reverse) ReverseElms(data, count, sizeof(Flt));
}

} // namespace KV
