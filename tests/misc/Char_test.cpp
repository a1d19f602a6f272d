/*
 * Pins down the character tables and the small functions over them, with hand-picked rows for edge
 * cases and sweeps over all 256 bytes or all 65536 codes for general properties. WidenChar links
 * the two widths: a byte is widened first and then looked up in the 16-bit tables, which is how
 * the 8-bit sort keys are compared with the wide ones. Case mapping and sort keys have to agree,
 * because characters may share a key only as two cases of one letter.
 */
#include "misc/Char.h"

#include <gtest/gtest.h>

using namespace KV;

TEST(Char, CodePageRoundTripsEveryByte) {
  struct Case { Byte byte; Char c; };
  const Case cases[] = {{0x00, 0x0000}, {'A', u'A'},    {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160},
                        {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}};
  for (const Case &c : cases) EXPECT_EQ(WidenChar(Char8(c.byte)), c.c) << int(c.byte);
  // The full sweep also proves that no two bytes widen to the same character, since one of them
  // could not come back as itself.
  for (Int b = 0; b < 256; b++) EXPECT_EQ(Byte(NarrowChar(WidenChar(Char8(b)))), b);
  EXPECT_EQ(NarrowChar(0x0105), '?'); // no Polish letters in this code page
  EXPECT_EQ(NarrowChar(0x0080), '?'); // C1 control whose byte holds the euro sign
  EXPECT_TRUE(SameChar(Char8(0x80), 0x20AC));
  EXPECT_FALSE(SameChar(Char8(0x80), 0x0080));
}

TEST(Char, CaseTables) {
  struct Case { Char c, upper, lower; };
  // Several rows pin letters that a table leaves unchanged, such as 0x00DE and 0x0160, which have
  // lower case forms in Unicode. Refilling the tables from the full Unicode mapping would fail
  // here.
  const Case cases[] = {
      {u'a', u'A', u'a'},       {u'Z', u'Z', u'z'},       {0x0105, 0x0104, 0x0105}, {0x0141, 0x0141, 0x0142},
      {0x00E9, 0x00C9, 0x00E9}, {0x00D7, 0x00D7, 0x00D7}, {0x00F7, 0x00F7, 0x00F7}, {0x00FF, 0x00FF, 0x00FF},
      {0x00DE, 0x00DE, 0x00DE}, {0x00DF, 0x1E9E, 0x00DF}, {0x1E9E, 0x1E9E, 0x00DF}, {0x0436, 0x0416, 0x0436},
      {0x0451, 0x0451, 0x0451}, {0x03C2, 0x03C2, 0x03C2}, {0x03C3, 0x03A3, 0x03C3}, {0x03A2, 0x03A2, 0x03A2},
      {0x0155, 0x0154, 0x0155}, {0x0160, 0x0160, 0x0160},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ToUpperChar(c.c), c.upper) << std::hex << int(c.c);
    EXPECT_EQ(LowerCaseTable[c.c], c.lower) << std::hex << int(c.c);
  }
}

TEST(Char, FlagsAndKinds) {
  struct Case { Char c; Byte flags; Int kind; };
  // Flags are compared as a whole, so an extra bit fails as much as a missing one. The kind does
  // not follow from CHARF_WORD alone: digits lack that flag and are still CHAR_WORD.
  const Case cases[] = {
      {u'0', CHARF_BIN | CHARF_DIGIT | CHARF_HEX, CHAR_WORD},
      {u'7', CHARF_DIGIT | CHARF_HEX, CHAR_WORD},
      {u'f', CHARF_HEX | CHARF_WORD, CHAR_WORD},
      {u'F', CHARF_HEX | CHARF_WORD | CHARF_UPPER, CHAR_WORD},
      {u'g', CHARF_WORD, CHAR_WORD},
      {u'_', CHARF_WORD, CHAR_WORD},
      {u' ', CHARF_SPACE, CHAR_SPACE},
      {u'#', CHARF_SYMBOL, CHAR_SYMBOL},
      {u'`', CHARF_SYMBOL, CHAR_SYMBOL},
      {u'|', CHARF_SYMBOL, CHAR_SYMBOL},
      {u'\t', 0, CHAR_OTHER},
      {u'\n', 0, CHAR_OTHER},
      {0x0104, CHARF_WORD | CHARF_UPPER, CHAR_WORD},
      {0x00DF, CHARF_WORD, CHAR_WORD},
      {0x20AC, CHARF_WORD, CHAR_WORD}, // every code of 128 and above is a word character
      {0x007F, 0, CHAR_OTHER},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(CharFlags(c.c), c.flags) << std::hex << int(c.c);
    EXPECT_EQ(CharKind(c.c), c.kind) << std::hex << int(c.c);
  }
  Int symbols = 0;
  for (UInt c = 0; c < 65536; c++) symbols += (CharFlagsTable[c] & CHARF_SYMBOL) != 0;
  // ASCII has 32 punctuation characters; the underscore is a word character, which leaves 31.
  EXPECT_EQ(symbols, 31);
  EXPECT_EQ(CharKind(Char8(0xE9)), CHAR_WORD);
  EXPECT_EQ(CharKind('#'), CHAR_SYMBOL);
}

TEST(Char, SortOrder) {
  // Explicit keys, then every other code from 1 upward.
  EXPECT_EQ(CharOrderTable[0], 0);
  EXPECT_EQ(CharOrderTable[u'\r'], 1);
  EXPECT_EQ(CharOrderTable[u'.'], 3);
  EXPECT_EQ(CharOrderTable[u'?'], 32);
  EXPECT_EQ(CharOrderTable[u' '], 33);
  EXPECT_EQ(CharOrderTable[u'0'], 35);
  EXPECT_EQ(CharOrderTable[u'a'], 45);
  EXPECT_EQ(CharOrderTable[u'o'], 81);
  EXPECT_EQ(CharOrderTable[0x00F2], 83); // key 82 is unused
  EXPECT_EQ(CharOrderTable[0x017A], 109);
  // Code 1 gets the first key after the explicit ones, which reach 109 at 0x017A.
  EXPECT_EQ(CharOrderTable[1], 110);
  EXPECT_EQ(CharOrderTable[0x1E9E], CharOrderTable[0x00DF]);

  // Pairs that must sort a < b.
  const Char before[][2] = {
      {u'L', 0x0141}, {0x0142, u'M'}, {0x015B, 0x00DF}, {0x00DF, u't'}, {u'a', 0x0105}, {0x0105, u'b'},
      {u'\n', u'.'},  {u'?', u' '},   {u' ', u'_'},     {u'_', u'0'},   {u'9', u'a'},   {0x017A, u'`'},
      {u'`', 0x00F0}, {u'\t', u'`'},
  };
  for (const auto &p : before) EXPECT_EQ(CompareChar(p[0], p[1]), -1) << std::hex << int(p[0]) << " " << int(p[1]);
  EXPECT_EQ(CompareChar(u'a', u'A'), 0);
  EXPECT_EQ(CompareChar(0x0179, 0x017A), 0);
  EXPECT_EQ(CompareChar(u'b', u'a'), 1);

  // Every key is used by one character or by the two cases of one letter.
  static Int users[65536];
  for (UInt c = 0; c < 65536; c++) users[CharOrderTable[c]]++;
  // The limit is an upper bound, so unused keys with a count of 0 pass, while a third character on
  // one key fails.
  for (UInt k = 0; k < 65536; k++) EXPECT_LE(users[k], 2) << k;
}

// Regression: 8-bit keys cut to a byte let code-page characters above U+00FF take the key of a
// letter or digit, so that 8-bit texts compared equal without case where they differ.
TEST(Char, EightBitKeysNeverJoinDifferentCharacters) {
  // Starting b at a + 1 compares each pair once. As an example of the cut, a key of 301 stored in
  // a byte becomes 301 - 256 = 45, the key of the letter a.
  for (Int a = 0; a < 256; a++) {
    EXPECT_EQ(CharOrderTable8[a], CharOrderTable[WidenChar(Char8(a))]);
    for (Int b = a + 1; b < 256; b++) {
      if (CharOrderTable8[a] == CharOrderTable8[b]) {
        EXPECT_EQ(LowerCaseTable[WidenChar(Char8(a))], LowerCaseTable[WidenChar(Char8(b))]) << a << " " << b;
      }
    }
  }
}

TEST(Char, DisplayNameAndSign) {
  EXPECT_EQ(std::u16string(CharDisplayName(u' ')), u"Space");
  EXPECT_EQ(std::u16string(CharDisplayName(u'`')), u"Tilde");
  EXPECT_EQ(std::u16string(CharDisplayName(u'q')), u"q");
  EXPECT_EQ(std::u16string(CharDisplayName(0x0105)), u"\u0105");
  EXPECT_EQ(Sign(-7), -1);
  EXPECT_EQ(Sign(0), 0);
  // Written as a subtraction because 2147483648 does not fit a 32-bit Int. This value has no
  // positive counterpart, so a Sign that relied on negating its argument could fail here.
  EXPECT_EQ(Sign(Int(-2147483647 - 1)), -1);
  EXPECT_EQ(Sign(3), 1);
}
