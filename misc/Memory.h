// Heap entry points with the process-wide live-block count, byte and element utilities, CRC-32.
// Every heap block goes through AllocBytes/FreeBytes (the global operator new/delete included);
// running out of memory ends the program with a message instead of returning null.
#pragma once
#include "misc/Types.h"

namespace KV {

// --- allocation ---
Ptr AllocBytes(Int size);       // null for size <= 0, the counter unchanged
Ptr AllocBytesZeroed(Int size);
void FreeBytes(Ptr &data);      // null does nothing
void ReallocBytes(Ptr &data, Int newSize, Int oldSize);
Int LiveAllocCount();           // live blocks; changed only by interlocked steps
// Ends the program with "Can't allocate N bytes of memory." (a block beyond the heap's reach).
[[noreturn]] void ExitCantAllocate(ULong bytes);

template <typename T> inline void AllocBytesInto(T *&out, Int size) { out = static_cast<T *>(AllocBytes(size)); }
template <typename T> inline void FreeBytes(T *&data) {
  Ptr p = const_cast<void *>(static_cast<const void *>(data));
  FreeBytes(p);
  data = nullptr;
}
template <typename T> inline void ReallocBytes(T *&data, Int newSize, Int oldSize) {
  Ptr p = data;
  ReallocBytes(p, newSize, oldSize);
  data = static_cast<T *>(p);
}

// --- byte and element utilities (null pointers and zero sizes do nothing) ---
void FillZero(Ptr data, Int size);
void FillBytes(Ptr data, Int value, Int size);
void MoveBytes(Ptr dest, CPtr src, Int size);
void CopyMaskedElms(Ptr dest, CPtr src, const Bool *mask, Int count, Int elmSize);
void Widen8To32(Ptr dest, CPtr src, Int count);
void Widen16To32(Ptr dest, CPtr src, Int count);
void Widen24To32(Ptr dest, CPtr src, Int count);
void Narrow32To8(Ptr dest, CPtr src, Int count);
void Narrow32To16(Ptr dest, CPtr src, Int count);
void Narrow32To24(Ptr dest, CPtr src, Int count);
void SwapBytes(Ptr a, Ptr b, Int size);
void ReverseElms(Ptr data, Int count, Int elmSize);
void ShuffleElms(Ptr data, Int count, Int elmSize);
void RotateElms(Ptr data, Int count, Int elmSize, Int by);

// --- checksum ---
extern UInt Crc32Table[256];

struct Crc32Sum {
  UInt value = 0xFFFFFFFFu;

  void reset() { value = 0xFFFFFFFFu; }
  void add(CPtr data, Int size);
  UInt result() const { return ~value; }

  static void buildTable();
};

} // namespace KV
