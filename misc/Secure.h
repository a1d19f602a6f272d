// Cipher of files, paks and connections: a position-dependent byte transform with a 32-byte key
// (16 addend bytes, 16 mask bytes). It keeps no state besides the key: every call is given the
// running offset of its first byte, so any stretch of a stream can be transformed by itself, and
// pieces at their true offsets give the same bytes as one call.
#pragma once
#include "misc/Types.h"

namespace KV {

class Secure {
 public:
  static constexpr Int KEY_SIZE = 32, HALF = 16;

  Byte key[KEY_SIZE]; // bytes 0-15 the addend half, 16-31 the mask half

  Secure(); // all-zero key: both transforms copy bytes unchanged
  Secure(Byte a0, Byte a1, Byte a2, Byte a3, Byte a4, Byte a5, Byte a6, Byte a7, Byte a8, Byte a9, Byte a10,
         Byte a11, Byte a12, Byte a13, Byte a14, Byte a15, Byte m0, Byte m1, Byte m2, Byte m3, Byte m4, Byte m5,
         Byte m6, Byte m7, Byte m8, Byte m9, Byte m10, Byte m11, Byte m12, Byte m13, Byte m14, Byte m15);
  // A new random key: a second new UID fills the addend half, the first one the mask half.
  virtual void randomize();
  // dest[i] = (src[i] + addend[k]) ^ mask[k], k = (offset + i) mod 16. A null src enciphers zeros,
  // a null dest or a size <= 0 does nothing; dest may equal src.
  virtual void encipher(Byte *dest, const Byte *src, Int size, Int offset) const;
  // The exact inverse: dest[i] = (src[i] ^ mask[k]) - addend[k].
  virtual void decipher(Byte *dest, const Byte *src, Int size, Int offset) const;
  virtual ~Secure() = default;
};

} // namespace KV
