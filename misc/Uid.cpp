// UID: creation, text form, and the random generator's seed.
#include "misc/Uid.h"
#include "math/Random.h"
#include "misc/NumberText.h"
#include "port/os/Uuid.h"

namespace KV {

UID &UID::zero() {
  i[0] = i[1] = i[2] = i[3] = 0;
  return *this;
}

UID &UID::generate() {
  OS::NewUuid(b);
  return *this;
}

// Shifts rather than a memory read, so the result is the same on any byte order: p[7] ends up on
// top, p[0] at the bottom.
static ULong BytesLE64(const Byte *p) {
  ULong v = 0;
  for (Int k = 7; k >= 0; k--) v = (v << 8) | p[k];
  return v;
}

Str UID::asText() const {
  Char text[33];
  NumberText high, low;
  // The loop copies 16 characters from each half without looking for a terminator, so both need
  // their leading zeros.
  CChar *h = FormatHexLong(high, BytesLE64(b + 8), 16), *l = FormatHexLong(low, BytesLE64(b), 16);
  for (Int k = 0; k < 16; k++) {
    text[k] = h[k];
    text[16 + k] = l[k];
  }
  text[32] = 0;
  return Str(text);
}

static Int HexDigitValue(Char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

Bool UID::fromText(const Str &text) {
  zero();
  if (text.length() < 32) return false;
  CChar *t = text.text();
  for (Int pair = 0; pair < 16; pair++) {
    Int hi = HexDigitValue(t[pair * 2]), lo = HexDigitValue(t[pair * 2 + 1]);
    if (hi < 0 || lo < 0) {
      // Earlier pairs are already stored from b[15] down; this clears them again.
      zero();
      return false;
    }
    // "A7" as pair 0 gives 10 and 7, so b[15] becomes 0xA7.
    b[15 - pair] = Byte((hi << 4) | lo);
  }
  return true;
}

void SeedRandomFromUid(RandomGenerator &random) {
  UID id;
  id.generate();
  // Widened to UInt before shifting: a byte of 0x80 or more moved up 24 bits would not fit a
  // signed int.
  auto word = [&](Int at) { return UInt(id.b[at]) | UInt(id.b[at + 1]) << 8 | UInt(id.b[at + 2]) << 16 | UInt(id.b[at + 3]) << 24; };
  random.seed(word(0), word(4), word(8));
}

} // namespace KV
