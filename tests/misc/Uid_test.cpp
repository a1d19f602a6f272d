#include "misc/Uid.h"
#include "math/Random.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

using namespace KV;

static std::u16string S(const Str &s) { return s.text(); }
static Bool IsZero(const UID &id) { return !id.i[0] && !id.i[1] && !id.i[2] && !id.i[3]; }

// Bytes 1..14 hold their index; byte 15 is 0xAB and byte 0 is 0x01.
static UID Sample() {
  UID id;
  for (Int k = 1; k < 15; k++) id.b[k] = Byte(k);
  id.b[15] = 0xAB;
  id.b[0] = 0x01;
  return id;
}

TEST(Uid, TextBeginsWithByte15AndEndsWithByte0) {
  EXPECT_EQ(S(Sample().asText()), u"AB0E0D0C0B0A09080706050403020101");
  EXPECT_EQ(S(UID().asText()), std::u16string(32, u'0'));
}

TEST(Uid, TextRoundTrip) {
  UID back;
  ASSERT_TRUE(back.fromText(Sample().asText()));
  EXPECT_EQ(std::memcmp(back.b, Sample().b, 16), 0);

  ASSERT_TRUE(back.fromText(u"ab0e0d0c0b0a09080706050403020101")); // lower-case digits too
  EXPECT_EQ(std::memcmp(back.b, Sample().b, 16), 0);

  // Characters after the 32nd are ignored, whatever they are.
  ASSERT_TRUE(back.fromText(u"AB0E0D0C0B0A09080706050403020101FZ"));
  EXPECT_EQ(std::memcmp(back.b, Sample().b, 16), 0);
}

TEST(Uid, BadTextClearsAndFails) {
  const std::u16string good = u"AB0E0D0C0B0A09080706050403020101";
  const std::u16string cases[] = {
      good.substr(0, 31),                  // one short
      u"",                                 // empty
      u"G" + good.substr(1),               // bad first digit
      good.substr(0, 31) + u"g",           // bad last digit
      good.substr(0, 10) + u" " + good.substr(11), // a blank inside
  };
  for (const auto &text : cases) {
    UID id = Sample();
    EXPECT_FALSE(id.fromText(text.c_str())) << std::string(text.begin(), text.end());
    EXPECT_TRUE(IsZero(id)) << std::string(text.begin(), text.end());
  }
}

TEST(Uid, GenerateGivesRandomVersion4Identifiers) {
  UID a, b;
  a.generate();
  b.generate();
  EXPECT_NE(std::memcmp(a.b, b.b, 16), 0);
  EXPECT_EQ(a.b[7] >> 4, 4);       // version: random
  EXPECT_EQ(a.b[8] & 0xC0, 0x80);  // the standard variant
  UID back;
  ASSERT_TRUE(back.fromText(a.asText()));
  EXPECT_EQ(std::memcmp(back.b, a.b, 16), 0);
}

TEST(Uid, SeedRandomFromUidGivesFreshSequences) {
  RandomGenerator x, y;
  SeedRandomFromUid(x);
  SeedRandomFromUid(y);
  EXPECT_FALSE(x.s0 == y.s0 && x.s1 == y.s1 && x.s2 == y.s2);
  EXPECT_EQ(x.s1 >> 28 & 0xF, 4u); // bytes 4..7 little-endian: byte 7's version nibble is on top
}
