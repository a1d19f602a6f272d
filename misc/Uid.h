// Unique identifiers: 16 random bytes with a text form of 32 hexadecimal digits, and the seeding of
// the random generator from a new one.
#pragma once
#include "misc/Types.h"
#include "misc/Str.h"

namespace KV {

struct RandomGenerator;

struct UID {
  union { // the 16 bytes, also read as four words in memory order
    Byte b[16];
    UInt i[4];
  };

  UID() : i{0, 0, 0, 0} {}

  UID &zero();
  // 16 new random bytes (a version-4 UUID); all zero when the system gives no random bytes.
  UID &generate();

  // The bytes as one 128-bit little-endian number, uppercase, most significant digit first: the
  // text begins with byte 15 and ends with byte 0.
  Str asText() const;
  // The first 32 characters as 16 digit pairs, pair 0 into byte 15; what follows them is ignored.
  // A shorter text or a character that is no hexadecimal digit clears the UID and gives false.
  Bool fromText(const Str &text);
};

// Seeds the generator with the first 12 bytes of a new UID, as three little-endian words.
void SeedRandomFromUid(RandomGenerator &random);

} // namespace KV
