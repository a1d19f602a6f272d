// Cipher: the two transforms, 16 bytes at a time with the key turned to the stream's phase.
#include "misc/Secure.h"
#include "misc/Memory.h"
#include "misc/Uid.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace KV {

Secure::Secure() { FillZero(key, KEY_SIZE); }

Secure::Secure(Byte a0, Byte a1, Byte a2, Byte a3, Byte a4, Byte a5, Byte a6, Byte a7, Byte a8, Byte a9, Byte a10,
               Byte a11, Byte a12, Byte a13, Byte a14, Byte a15, Byte m0, Byte m1, Byte m2, Byte m3, Byte m4, Byte m5,
               Byte m6, Byte m7, Byte m8, Byte m9, Byte m10, Byte m11, Byte m12, Byte m13, Byte m14, Byte m15)
    : key{a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15,
          m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15} {}

void Secure::randomize() {
  UID first, second;
  first.generate();
  second.generate();
  std::memcpy(key, second.b, HALF);
  std::memcpy(key + HALF, first.b, HALF);
}

// The key halves turned so that index 0 belongs to the byte at offset.
static void Phase(const Byte *key, UInt offset, Byte (&add)[16], Byte (&mask)[16]) {
  for (UInt j = 0; j < 16; j++) {
    // Masking the unsigned sum with 15 wraps it round the key half: at offset 21, index 0 takes
    // key byte 5 and index 11 takes byte 0. A negative offset keeps its phase too, since 2^32 is a
    // multiple of 16.
    UInt k = (offset + j) & 15;
    add[j] = key[k];
    mask[j] = key[16 + k];
  }
}

// One pass of the cipher: enciphering adds then masks, deciphering undoes it in reverse order.
template <Bool Decipher> static void Transform(const Byte *key, Byte *dest, const Byte *src, Int size, Int offset) {
  if (!dest || size <= 0) return;
  Byte add[16], mask[16];
  Phase(key, UInt(offset), add, mask);
  Int i = 0;
#if defined(__SSE2__)
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(add));
  __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i *>(mask));
  // Bytes are added and subtracted modulo 256 without carry between lanes, which matches the Byte
  // casts of the scalar loop.
  auto step = [&](__m128i v) { return Decipher ? _mm_sub_epi8(_mm_xor_si128(v, m), a) : _mm_xor_si128(_mm_add_epi8(v, a), m); };
  // Each step is 16 bytes, a full key period, so a and m fit every block unchanged. A block is
  // loaded before it is stored, which makes dest equal to src work. With a null src all blocks are
  // alike and one result is stored repeatedly.
  if (src)
    for (; i + 16 <= size; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i *>(dest + i), step(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i))));
  else
    for (__m128i v = step(_mm_setzero_si128()); i + 16 <= size; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i *>(dest + i), v);
#endif
  // Finishes what is left, or does everything without SSE2: of 37 bytes the blocks take 32 and
  // this loop 5. i is a multiple of 16 here, so i & 15 still meets the right key byte.
  for (; i < size; i++) {
    Byte s = src ? src[i] : 0;
    // With addend 0x20 and mask 0x0F, 0xF0 wraps to 0x10 and becomes 0x1F; deciphering gives 0x10,
    // then 0xF0 again.
    dest[i] = Decipher ? Byte(Byte(s ^ mask[i & 15]) - add[i & 15]) : Byte(Byte(s + add[i & 15]) ^ mask[i & 15]);
  }
}

void Secure::encipher(Byte *dest, const Byte *src, Int size, Int offset) const { Transform<false>(key, dest, src, size, offset); }
void Secure::decipher(Byte *dest, const Byte *src, Int size, Int offset) const { Transform<true>(key, dest, src, size, offset); }

} // namespace KV
