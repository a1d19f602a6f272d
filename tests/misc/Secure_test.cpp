#include "misc/Secure.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace KV;

namespace {

typedef std::vector<Byte> Bytes;

Secure Key() {
  return Secure(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 250, 0xFF, 0x00, 0x0F, 0xF0, 0xAA, 0x55, 0x01,
                0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88);
}

Bytes Pattern(size_t n) {
  Bytes b(n);
  std::mt19937 gen(5);
  for (Byte &x : b) x = Byte(gen());
  return b;
}

} // namespace

TEST(Secure, ConstructorsLayTheKeyOut) {
  Secure zero;
  for (Byte b : zero.key) EXPECT_EQ(b, 0);
  Secure k = Key();
  EXPECT_EQ(k.key[0], 1);
  EXPECT_EQ(k.key[15], 250);
  EXPECT_EQ(k.key[16], 0xFF);
  EXPECT_EQ(k.key[31], 0x88);
}

TEST(Secure, AllZeroKeyCopies) {
  Secure zero;
  Bytes src = Pattern(77), dest(77);
  zero.encipher(dest.data(), src.data(), 77, 5);
  EXPECT_EQ(dest, src);
  zero.decipher(dest.data(), src.data(), 77, 9);
  EXPECT_EQ(dest, src);
}

// Hand-computed: ((src + addend[k]) mod 256) ^ mask[k] with k = offset mod 16.
TEST(Secure, EnciphersByTheKeyAtTheOffset) {
  Secure k = Key();
  const Byte src[4] = {0x00, 0x10, 0xFF, 0x7F};
  Byte dest[4];
  k.encipher(dest, src, 4, 14); // k = 14, 15, 0, 1
  const Byte expected[4] = {Byte((0x00 + 15) ^ 0x77), Byte((0x10 + 250 - 256) ^ 0x88), Byte((0xFF + 1 - 256) ^ 0xFF),
                            Byte((0x7F + 2) ^ 0x00)};
  EXPECT_EQ(Bytes(dest, dest + 4), Bytes(expected, expected + 4));
  k.encipher(dest, src, 1, 14 + 16 * 1000); // only the offset's low 4 bits matter
  EXPECT_EQ(dest[0], expected[0]);
  k.encipher(dest, src, 1, -2); // -2 mod 16 = 14
  EXPECT_EQ(dest[0], expected[0]);
}

TEST(Secure, PiecesEqualOneCall) {
  Secure k = Key();
  Bytes src = Pattern(100), once(100), pieces(100);
  k.encipher(once.data(), src.data(), 100, 7);
  k.encipher(pieces.data(), src.data(), 50, 7);
  k.encipher(pieces.data() + 50, src.data() + 50, 50, 57);
  EXPECT_EQ(pieces, once);

  // Any cut, both transforms, around the 16-byte steps.
  Bytes big = Pattern(1000), whole(1000), cut(1000), back(1000);
  k.encipher(whole.data(), big.data(), 1000, 3);
  std::mt19937 gen(1);
  for (Int at = 0; at < 1000;) {
    Int n = std::min<Int>(Int(gen() % 40), 1000 - at);
    k.encipher(cut.data() + at, big.data() + at, n, 3 + at);
    k.decipher(back.data() + at, whole.data() + at, n, 3 + at);
    at += n;
  }
  EXPECT_EQ(cut, whole);
  EXPECT_EQ(back, big);
}

TEST(Secure, DecipherRestoresEveryByteAtEveryPhase) {
  Secure k = Key();
  Bytes all(256 + 33);
  for (size_t i = 0; i < all.size(); i++) all[i] = Byte(i);
  for (Int offset = 0; offset < 16; offset++) {
    Bytes mid(all.size()), back(all.size());
    k.encipher(mid.data(), all.data(), Int(all.size()), offset);
    EXPECT_NE(mid, all);
    k.decipher(back.data(), mid.data(), Int(all.size()), offset);
    EXPECT_EQ(back, all) << offset;
    k.encipher(mid.data(), mid.data(), Int(mid.size()), offset); // in place
    k.decipher(mid.data(), mid.data(), Int(mid.size()), offset);
    k.decipher(mid.data(), mid.data(), Int(mid.size()), offset);
    EXPECT_EQ(mid, back);
  }
}

TEST(Secure, NullAndEmptyArguments) {
  Secure k = Key();
  Bytes dest(40, 0xCC), zeros(40, 0), expected(40);
  k.encipher(dest.data(), nullptr, 40, 3); // a null source enciphers zeros
  k.encipher(expected.data(), zeros.data(), 40, 3);
  EXPECT_EQ(dest, expected);
  k.decipher(dest.data(), nullptr, 40, 3);
  k.decipher(expected.data(), zeros.data(), 40, 3);
  EXPECT_EQ(dest, expected);
  Bytes before = dest;
  k.encipher(dest.data(), zeros.data(), 0, 0);
  k.encipher(dest.data(), zeros.data(), -5, 0);
  k.decipher(dest.data(), zeros.data(), -1, 0);
  k.encipher(nullptr, zeros.data(), 40, 0);
  EXPECT_EQ(dest, before);
}

TEST(Secure, RandomizeMakesNewKeys) {
  Secure a, b;
  a.randomize();
  b.randomize();
  Bytes ka(a.key, a.key + 32), kb(b.key, b.key + 32);
  EXPECT_NE(ka, Bytes(32, 0));
  EXPECT_NE(ka, kb);
  // Each half is a version-4 identifier: its version nibble shows at byte 7 of the half.
  EXPECT_EQ(a.key[7] >> 4, 4);
  EXPECT_EQ(a.key[16 + 7] >> 4, 4);
}
