// Memory: allocation and the live-block count, global new/delete, byte and element utilities, CRC-32.
#include "misc/Memory.h"
#include "misc/NumberText.h"
#include "math/Random.h"
#include "misc/App.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Compiles in the carry-less multiply path; whether the CPU has it is still asked at run time by
// HasClmul.
#define KV_CRC_CLMUL 1
#endif

namespace KV {

// --- allocation ---

// Constant-initialised, so blocks taken by other globals' constructors are counted too.
static std::atomic<Int> LiveAllocs{0};

// Relaxed order is enough: the counter publishes no other data, so the result is a snapshot that
// other threads may already have changed.
Int LiveAllocCount() { return LiveAllocs.load(std::memory_order_relaxed); }

// The size appears in groups of three digits, so 1234567 reads "1 234 567". It is the size the
// caller asked for, without the block header.
void ExitCantAllocate(ULong size) {
  // Built without the heap: the heap is what just failed.
  static const Char head[] = u"Can't allocate ", tail[] = u" bytes of memory.";
  NumberText number;
  Char message[APP_ERROR_TEXT_ELMS];
  Int n = 0;
  // Stops one element short of the array's end, which leaves room for the terminator at
  // message[n].
  auto put = [&](CChar *text) {
    for (; *text && n < APP_ERROR_TEXT_ELMS - 1; text++) message[n++] = *text;
  };
  put(head);
  put(FormatULong(number, size, -1, 3));
  put(tail);
  message[n] = 0;
  ExitWithError(message);
}

// Every block carries a small header that says whether it is counted. The global operator new
// replaces the allocator of the whole process here, shared libraries included (the GL driver's
// C++ code among them); only blocks asked for by the program's own code are the engine's, and only
// those count. A header keeps the malloc alignment for the block behind it.
constexpr size_t BLOCK_HEADER = alignof(std::max_align_t);
// The marks are written by AllocRaw and read back by FreeRaw; they must differ, and must fit in
// BLOCK_HEADER bytes.
constexpr UInt BLOCK_COUNTED = 0x4B56C001u, BLOCK_FOREIGN = 0x4B56F002u;

// Bounds of the executable's code, from the linker.
extern "C" char __executable_start[], etext[];

// Half-open range test on the direct caller only: a library function that allocates on the
// program's behalf is judged by the library's own address.
static inline bool CalledFromProgram(const void *returnAddress) {
  return returnAddress >= static_cast<const void *>(__executable_start) &&
         returnAddress < static_cast<const void *>(etext);
}

// Common path of AllocBytes and operator new. The result points BLOCK_HEADER bytes into the malloc
// block, so it must be released through FreeRaw, never by std::free.
static Ptr AllocRaw(size_t size, bool counted) {
  // Without this test the sum below could wrap round to a tiny block that malloc would gladly
  // grant.
  if (size > ~size_t(0) - BLOCK_HEADER) ExitCantAllocate(size);
  Byte *block = static_cast<Byte *>(std::malloc(size + BLOCK_HEADER));
  if (!block) ExitCantAllocate(size);
  UInt mark = counted ? BLOCK_COUNTED : BLOCK_FOREIGN;
  std::memcpy(block, &mark, sizeof(mark));
  // Counted only after malloc has succeeded, and matched by the fetch_sub in FreeRaw.
  if (counted) LiveAllocs.fetch_add(1, std::memory_order_relaxed);
  return block + BLOCK_HEADER;
}

// The mark, not the caller, decides whether the counter drops, so a block allocated by a library
// and freed by the program leaves the count balanced.
static void FreeRaw(Ptr p) {
  if (!p) return;
  Byte *block = static_cast<Byte *>(p) - BLOCK_HEADER;
  UInt mark;
  std::memcpy(&mark, block, sizeof(mark));
  if (mark == BLOCK_COUNTED) LiveAllocs.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

// Operator new counts the block when its caller is the program's own code.
static inline Ptr NewRaw(size_t size, const void *caller) { return AllocRaw(size ? size : 1, CalledFromProgram(caller)); }

// Passes true instead of testing the caller, so each block from here counts.
Ptr AllocBytes(Int size) { return size > 0 ? AllocRaw(size_t(size), true) : nullptr; }

// A size of 0 or less needs no test here: AllocBytes gives null and FillZero ignores it.
Ptr AllocBytesZeroed(Int size) {
  Ptr p = AllocBytes(size);
  FillZero(p, size);
  return p;
}

// Clearing the caller's pointer makes a second call on the same variable harmless; other copies of
// the pointer still dangle.
void FreeBytes(Ptr &data) {
  FreeRaw(data);
  data = nullptr;
}

// Contents move to a new block, so old addresses into data become invalid whenever the size
// changes. Growing from 16 to 24 bytes copies 16 and leaves the last 8 unset; a new size of 0
// copies nothing, frees the block and leaves null.
void ReallocBytes(Ptr &data, Int newSize, Int oldSize) {
  if (newSize == oldSize) {
    if (newSize == 0) FreeBytes(data);
    return;
  }
  // Allocated before the old block is freed, since the kept bytes are copied between them; both
  // exist for a moment.
  Ptr fresh = AllocBytes(newSize);
  Int keep = newSize < oldSize ? newSize : oldSize;
  if (keep > 0 && data) std::memcpy(fresh, data, size_t(keep));
  FreeBytes(data);
  data = fresh;
}

// --- byte and element utilities ---

void FillZero(Ptr data, Int size) {
  if (data && size > 0) std::memset(data, 0, size_t(size));
}

void FillBytes(Ptr data, Int value, Int size) {
  if (data && size > 0) std::memset(data, value, size_t(size));
}

// memmove, so the two ranges may overlap.
void MoveBytes(Ptr dest, CPtr src, Int size) {
  if (dest && src && size > 0) std::memmove(dest, src, size_t(size));
}

// Packs the selected elements together at dest: A B C D with mask 1 0 1 1 gives A C D. A null mask
// selects everything. The number written is not returned, so the caller has to count the set
// entries itself.
void CopyMaskedElms(Ptr dest, CPtr src, const Bool *mask, Int count, Int elmSize) {
  if (count <= 0 || elmSize <= 0) return;
  if (!mask) {
    MoveBytes(dest, src, count * elmSize);
    return;
  }
  if (!dest || !src) return;
  Byte *d = static_cast<Byte *>(dest);
  const Byte *s = static_cast<const Byte *>(src);
  switch (elmSize) {
    case 1:
      for (Int i = 0; i < count; i++)
        if (mask[i]) *d++ = s[i];
      break;
    case 4:
      for (Int i = 0; i < count; i++)
        if (mask[i]) {
          std::memcpy(d, s + i * 4, 4);
          d += 4;
        }
      break;
    default:
      // s advances for every element, d only for a copied one.
      for (Int i = 0; i < count; i++, s += elmSize)
        if (mask[i]) {
          for (Int b = 0; b < elmSize; b++) *d++ = s[b];
        }
      break;
  }
}

// Zero-extends from the front. Each write covers four bytes, so dest must not start at src: the
// first write would destroy source bytes 1 to 3 before they are read.
void Widen8To32(Ptr dest, CPtr src, Int count) {
  if (!dest || !src) return;
  UInt *d = static_cast<UInt *>(dest);
  const Byte *s = static_cast<const Byte *>(src);
  for (Int i = 0; i < count; i++) d[i] = s[i];
}

void Widen16To32(Ptr dest, CPtr src, Int count) {
  if (!dest || !src) return;
  UInt *d = static_cast<UInt *>(dest);
  const UShort *s = static_cast<const UShort *>(src);
  for (Int i = 0; i < count; i++) d[i] = s[i];
}

// The fourth byte is always 0, so the value is zero-extended and a 24-bit sign bit is not carried
// upwards.
void Widen24To32(Ptr dest, CPtr src, Int count) {
  if (!dest || !src) return;
  Byte *d = static_cast<Byte *>(dest);
  const Byte *s = static_cast<const Byte *>(src);
  for (Int i = 0; i < count; i++, d += 4, s += 3) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = 0;
  }
}

// Keeps the low 8 bits without clamping: 0x1FF becomes 0xFF.
void Narrow32To8(Ptr dest, CPtr src, Int count) {
  if (!dest || !src) return;
  Byte *d = static_cast<Byte *>(dest);
  const UInt *s = static_cast<const UInt *>(src);
  for (Int i = 0; i < count; i++) d[i] = Byte(s[i]);
}

void Narrow32To16(Ptr dest, CPtr src, Int count) {
  if (!dest || !src) return;
  UShort *d = static_cast<UShort *>(dest);
  const UInt *s = static_cast<const UInt *>(src);
  for (Int i = 0; i < count; i++) d[i] = UShort(s[i]);
}

// Drops the fourth byte of each element. Working in place is possible, because the write position
// 3 * i never passes the read position 4 * i.
void Narrow32To24(Ptr dest, CPtr src, Int count) {
  if (!dest || !src) return;
  Byte *d = static_cast<Byte *>(dest);
  const Byte *s = static_cast<const Byte *>(src);
  for (Int i = 0; i < count; i++, d += 3, s += 4) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
  }
}

// Swaps whole 4-byte words, then the 0 to 3 bytes left: size 10 is two words and two bytes. The
// memcpy calls make any alignment acceptable.
void SwapBytes(Ptr a, Ptr b, Int size) {
  if (!a || !b || size <= 0) return;
  Byte *x = static_cast<Byte *>(a), *y = static_cast<Byte *>(b);
  for (Int words = size / 4; words > 0; words--, x += 4, y += 4) {
    UInt t, u;
    std::memcpy(&t, x, 4);
    std::memcpy(&u, y, 4);
    std::memcpy(x, &u, 4);
    std::memcpy(y, &t, 4);
  }
  for (Int rest = size % 4; rest > 0; rest--, x++, y++) {
    Byte t = *x;
    *x = *y;
    *y = t;
  }
}

// Swaps from both ends towards the middle; with an odd count the middle element stays put. T only
// sets the width of the move, and data need not be aligned for it.
template <typename T> static void ReverseTyped(Byte *data, Int count) {
  for (Int i = 0, j = count - 1; i < j; i++, j--) {
    T a, b;
    std::memcpy(&a, data + i * sizeof(T), sizeof(T));
    std::memcpy(&b, data + j * sizeof(T), sizeof(T));
    std::memcpy(data + i * sizeof(T), &b, sizeof(T));
    std::memcpy(data + j * sizeof(T), &a, sizeof(T));
  }
}

// Reverses the order of the elements, not the bytes inside them. Sizes other than 1, 4 and 8 go
// through SwapBytes.
void ReverseElms(Ptr data, Int count, Int elmSize) {
  if (!data || count < 2 || elmSize <= 0) return;
  Byte *d = static_cast<Byte *>(data);
  switch (elmSize) {
    case 1: ReverseTyped<Byte>(d, count); break;
    case 4: ReverseTyped<UInt>(d, count); break;
    case 8: ReverseTyped<ULong>(d, count); break;
    default:
      for (Int i = 0, j = count - 1; i < j; i++, j--) SwapBytes(d + i * elmSize, d + j * elmSize, elmSize);
      break;
  }
}

// Fisher-Yates shuffle: place i is filled from the elements not yet placed, and earlier places are
// not touched again. It draws from the shared RandomGen, so it advances that generator's state.
void ShuffleElms(Ptr data, Int count, Int elmSize) {
  if (!data || count < 2 || elmSize <= 0) return;
  Byte *d = static_cast<Byte *>(data);
  // The last place needs no draw, as only one element is left for it.
  for (Int i = 0; i < count - 1; i++) {
    Int j = RandomGen.rangeInt(i, count - 1);
    if (j != i) SwapBytes(d + i * elmSize, d + j * elmSize, elmSize);
  }
}

// Moves the element at i to (i + by) % count: A B C D E by 2 gives D E A B C. Only the shorter of
// the two parts is set aside, the longer one slides over with memmove.
void RotateElms(Ptr data, Int count, Int elmSize, Int by) {
  if (!data || count < 2 || elmSize <= 0) return;
  Int k = by % count;
  if (k == 0) return;
  // % keeps the sign of by: with count 5, by = -1 gives k = -1, which becomes 4, the same rotation
  // to the right.
  if (k < 0) k += count;
  Int m = count - k;
  Int scratchSize = (m < k ? m : k) * elmSize;
  Byte stackScratch[2048];
  Ptr heapScratch = nullptr;
  Byte *scratch = stackScratch;
  // Parts of up to 2048 bytes use the stack and cost no allocation.
  if (scratchSize > Int(sizeof(stackScratch))) {
    heapScratch = AllocBytes(scratchSize);
    scratch = static_cast<Byte *>(heapScratch);
  }
  Byte *d = static_cast<Byte *>(data);
  if (m < k) {
    std::memcpy(scratch, d, size_t(m) * elmSize);
    std::memmove(d, d + size_t(m) * elmSize, size_t(k) * elmSize);
    std::memcpy(d + size_t(k) * elmSize, scratch, size_t(m) * elmSize);
  } else {
    std::memcpy(scratch, d + size_t(m) * elmSize, size_t(k) * elmSize);
    std::memmove(d + size_t(k) * elmSize, d, size_t(m) * elmSize);
    std::memcpy(d, scratch, size_t(k) * elmSize);
  }
  // Still null when the stack buffer was used, and then this does nothing.
  FreeBytes(heapScratch);
}

// --- checksum ---

UInt Crc32Table[256];
// Slicing tables: Slice[k][b] is the register after byte b followed by k zero bytes.
static UInt Crc32Slice[8][256];

// Swaps neighbouring bits, then pairs, nibbles, bytes and halves, which mirrors the word: bit 0
// ends up as bit 31.
static UInt ReverseBits32(UInt x) {
  x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
  x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
  x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
  x = ((x >> 8) & 0x00FF00FFu) | ((x & 0x00FF00FFu) << 8);
  return (x >> 16) | (x << 16);
}

// Computes each entry in unreflected form and mirrors it back. For i = 128 the mirrored start is
// 0x01000000; seven shifts bring the bit to the top, the eighth leaves 0x04C11DB7, and mirroring
// gives 0xEDB88320.
void Crc32Sum::buildTable() {
  for (UInt i = 0; i < 256; i++) {
    UInt reg = ReverseBits32(i); // the bit-reversed byte lands in the top byte
    for (Int step = 0; step < 8; step++) reg = (reg & 0x80000000u) ? (reg << 1) ^ 0x04C11DB7u : reg << 1;
    Crc32Table[i] = ReverseBits32(reg);
  }
  // Needs the finished Crc32Table, since the lookups land on arbitrary entries. Each k feeds one
  // more zero byte into the register of k - 1.
  for (UInt i = 0; i < 256; i++) {
    Crc32Slice[0][i] = Crc32Table[i];
    for (Int k = 1; k < 8; k++) Crc32Slice[k][i] = (Crc32Slice[k - 1][i] >> 8) ^ Crc32Table[Crc32Slice[k - 1][i] & 255];
  }
}

// The static local runs buildTable once, even when several threads make their first sum together.
static bool Crc32Ready() {
  static const bool ready = (Crc32Sum::buildTable(), true);
  return ready;
}

// Takes and returns the raw register, without the final inversion that result() applies.
static UInt Crc32Bytes(UInt value, const Byte *p, size_t n) {
  // The first of eight bytes has seven more behind it and so uses Slice[7], the last uses
  // Slice[0]. With n = 20 this runs twice and leaves 4 bytes to the loop below.
  for (; n >= 8; n -= 8, p += 8) {
    UInt lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
    lo ^= value; // little-endian: the register lines up with the first four bytes
    value = Crc32Slice[7][lo & 255] ^ Crc32Slice[6][(lo >> 8) & 255] ^ Crc32Slice[5][(lo >> 16) & 255] ^
            Crc32Slice[4][lo >> 24] ^ Crc32Slice[3][hi & 255] ^ Crc32Slice[2][(hi >> 8) & 255] ^
            Crc32Slice[1][(hi >> 16) & 255] ^ Crc32Slice[0][hi >> 24];
  }
  for (; n; n--, p++) value = (value >> 8) ^ Crc32Table[(value ^ *p) & 255];
  return value;
}

#ifdef KV_CRC_CLMUL
// Multiplies each half of x by its own constant, which carries x forward over the data, and merges
// the block found there.
__attribute__((target("pclmul,sse2"))) static inline __m128i Crc32FoldStep(__m128i x, __m128i k, __m128i next) {
  __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

// Carry-less multiplication folding of the reflected CRC-32 (fold by 4 x 128 bits, then by 128,
// then Barrett reduction). Needs at least 64 bytes; takes a multiple of 16 bytes.
__attribute__((target("pclmul,sse2"))) static UInt Crc32Fold(UInt value, const Byte *p, size_t n) {
  // These constants belong to the same polynomial as buildTable and must change with it. k1k2
  // carries an accumulator 64 bytes ahead, k3k4 16 bytes.
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596LL, 0x0154442bd4LL);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009eLL, 0x01751997d0LL);
  const __m128i k5k0 = _mm_set_epi64x(0, 0x0163cd6124LL);
  const __m128i poly = _mm_set_epi64x(0x01f7011641LL, 0x01db710641LL);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

  __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 0x00));
  __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 0x10));
  __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 0x20));
  __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 0x30));
  // The running register enters through the first four bytes, just as in Crc32Bytes, so a sum can
  // continue from an earlier call.
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(Int(value)));
  p += 64;
  n -= 64;

  // Four independent accumulators, each taking every fourth 16-byte block.
  for (; n >= 64; n -= 64, p += 64) {
    x1 = Crc32FoldStep(x1, k1k2, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 0x00)));
    x2 = Crc32FoldStep(x2, k1k2, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 0x10)));
    x3 = Crc32FoldStep(x3, k1k2, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 0x20)));
    x4 = Crc32FoldStep(x4, k1k2, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 0x30)));
  }
  // x1 holds the earliest data, so x2, x3 and x4 must be merged in this order.
  x1 = Crc32FoldStep(x1, k3k4, x2);
  x1 = Crc32FoldStep(x1, k3k4, x3);
  x1 = Crc32FoldStep(x1, k3k4, x4);
  for (; n >= 16; n -= 16, p += 16) x1 = Crc32FoldStep(x1, k3k4, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));

  // 128 -> 64 bits.
  x2 = _mm_clmulepi64_si128(x1, k3k4, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_and_si128(x1, low32);
  x1 = _mm_clmulepi64_si128(x1, k5k0, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  // Barrett reduction to 32 bits.
  x2 = _mm_and_si128(x1, low32);
  x2 = _mm_clmulepi64_si128(x2, poly, 0x10);
  x2 = _mm_and_si128(x2, low32);
  x2 = _mm_clmulepi64_si128(x2, poly, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  // The reduced register sits in the second 32-bit lane.
  return UInt(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

// Crc32Fold is compiled for instructions the CPU may lack, so it may run only after this returns
// true. The answer is cached.
static bool HasClmul() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return has;
}
#endif

// Continues from value, so adding data in pieces gives the same sum as adding it at once. The
// tables are built on the first call with a positive size.
void Crc32Sum::add(CPtr data, Int size) {
  if (size <= 0) return;
  Crc32Ready();
  // Null data stands for size zero bytes, which is why no byte is XORed into the index.
  if (!data) {
    for (Int i = 0; i < size; i++) value = (value >> 8) ^ Crc32Table[value & 255];
    return;
  }
  const Byte *p = static_cast<const Byte *>(data);
  size_t n = size_t(size);
#ifdef KV_CRC_CLMUL
  if (n >= 64 && HasClmul()) {
    // Rounds down to a multiple of 16: for 100 bytes, 96 are folded and Crc32Bytes takes the other
    // 4.
    size_t bulk = n & ~size_t(15);
    value = Crc32Fold(value, p, bulk);
    p += bulk;
    n -= bulk;
  }
#endif
  value = Crc32Bytes(value, p, n);
}

} // namespace KV

// --- global new and delete ---
// A request of 0 bytes still gets a unique block, as C++ requires of operator new (the library
// relies on distinct addresses). The caller's address decides whether the block counts.

void *operator new(size_t size) { return KV::NewRaw(size, __builtin_return_address(0)); }
// The return address is read in the operator itself; deeper down it could point into this code,
// and library blocks would count as the program's.
void *operator new[](size_t size) { return KV::NewRaw(size, __builtin_return_address(0)); }
// The nothrow forms share AllocRaw, so running out of memory ends the program here too and null is
// never returned.
void *operator new(size_t size, const std::nothrow_t &) noexcept { return KV::NewRaw(size, __builtin_return_address(0)); }
void *operator new[](size_t size, const std::nothrow_t &) noexcept { return KV::NewRaw(size, __builtin_return_address(0)); }
void operator delete(void *p) noexcept { KV::FreeRaw(p); }
void operator delete[](void *p) noexcept { KV::FreeRaw(p); }
// The size is not needed: the header carries the mark and std::free knows the block.
void operator delete(void *p, size_t) noexcept { KV::FreeRaw(p); }
void operator delete[](void *p, size_t) noexcept { KV::FreeRaw(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { KV::FreeRaw(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { KV::FreeRaw(p); }
