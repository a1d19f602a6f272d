/*
 * Formats numbers into a caller's fixed-size text buffer and parses them back from 8-bit and
 * 16-bit text, comparing both directions with tables of expected results. A formatter returns a
 * pointer to the first character inside the buffer, and Narrow copies that text into a std::string
 * for comparison. Parse cases are kept as narrow literals; CheckParse runs them through either
 * ParseNumber overload, widening them first for the 16-bit one. Where the two overloads disagree,
 * each has its own table. The scalar, vector and color parsers at the end show how the rounding,
 * separator and missing-value rules carry over to them.
 */
#include "misc/NumberText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

using namespace KV;

// Keeps the low 8 bits of each character, which is enough for the ASCII that the formatters
// produce. The pointer must not be null and the text must end in zero.
static std::string Narrow(CChar *t) {
  std::string s;
  for (; *t; t++) s += char(*t);
  return s;
}

// The step through Byte keeps a char of 128 or more from being sign-extended into a 0xFFxx code
// unit.
static std::u16string Wide(const char *t) {
  std::u16string s;
  for (; *t; t++) s += char16_t(Byte(*t));
  return s;
}

TEST(NumberText, Integers) {
  NumberText t;
  // A digits value of -1 gives the natural length. From 0 up it is an exact count: 5 with 3 digits
  // is padded to 005, 123456 with 4 keeps the low 3456, and 0 gives empty text. Groups are counted
  // from the right and include padding, so 12 with 5 digits in groups of 2 becomes 0 00 12.
  struct Case { UInt value; Int digits, group; const char *text; };
  const Case cases[] = {
      {1234567, -1, 3, "1 234 567"}, {5, 3, 0, "005"},  {0, -1, 0, "0"},         {0, -1, 3, "0"},
      {123456, 4, 0, "3456"},        {7, 0, 0, ""},     {1000, -1, 3, "1 000"},  {999, -1, 3, "999"},
      {4294967295u, -1, 0, "4294967295"},             {12, 5, 2, "0 00 12"},  {100, -7, 0, "100"},
  };
  for (const Case &c : cases) EXPECT_EQ(Narrow(FormatUInt(t, c.value, c.digits, c.group)), c.text) << c.value;

  // The magnitude 2147483648 does not fit in an Int, so negating the value as an Int would
  // overflow.
  EXPECT_EQ(Narrow(FormatInt(t, INT_MIN)), "-2147483648");
  EXPECT_EQ(Narrow(FormatInt(t, -1234567, -1, 3)), "-1 234 567");
  // The minus sign is not counted among the 3 digits, just as the 0x prefix below is not counted
  // among the 4.
  EXPECT_EQ(Narrow(FormatInt(t, -5, 3)), "-005");
  EXPECT_EQ(Narrow(FormatLong(t, LLONG_MIN)), "-9223372036854775808");
  EXPECT_EQ(Narrow(FormatLong(t, 12345678901234ll, -1, 3)), "12 345 678 901 234");
  EXPECT_EQ(Narrow(FormatULong(t, ULLONG_MAX)), "18446744073709551615");
  EXPECT_EQ(Narrow(FormatHex(t, 255, 4, 0, true)), "0x00FF");
  EXPECT_EQ(Narrow(FormatHex(t, 0xABCDEF, -1, 2)), "AB CD EF");
  EXPECT_EQ(Narrow(FormatHex(t, 0)), "0");
  EXPECT_EQ(Narrow(FormatHexLong(t, 0xFEDCBA9876543210ull, -1, 0, true)), "0xFEDCBA9876543210");

  // The text ends at the buffer's end; a huge digit count stays inside the buffer.
  CChar *p = FormatUInt(t, 1, 100000, 1);
  EXPECT_EQ(t[NUMBER_TEXT_ELMS - 1], 0);
  // 126 digits with a space between each pair of neighbours, hence 125 spaces and 251 characters.
  EXPECT_EQ(NumberTextLength(t, p), 126 + 125);
  EXPECT_GE(p, &t[0]);
}

TEST(NumberText, Reals) {
  NumberText t;
  // A positive precision gives fixed decimals; a negative one is an upper limit with trailing
  // zeros dropped. Halves round away from zero: 0.5 gives 1 and -2.5 gives -3. A value that rounds
  // to zero loses its minus sign with precision -3 but keeps it with 3. Asking for 20 decimals
  // yields 15, asking for -20 yields at most 9. Fraction groups count from the point.
  struct Case { Dbl value; Int precision, group; const char *text; };
  const Case cases[] = {
      {1.5, 3, 0, "1.500"},       {1.5, -3, 0, "1.5"},       {2.0, -3, 0, "2"},
      {2.9996, 3, 0, "3.000"},    {-0.0001, -3, 0, "0"},     {-0.0001, 3, 0, "-0.000"},
      {1234.5, 1, 3, "1 234.5"},  {0.5, 0, 0, "1"},          {-2.5, 0, 0, "-3"},
      {1.05, -3, 0, "1.05"},      {0.123456, 6, 3, "0.123 456"}, {-1.25, 1, 0, "-1.3"},
      {0, 3, 0, "0.000"},         {-0.0, -3, 0, "0"},        {1.5, 12, 0, "1.500000000000"},
      {0.25, 20, 0, "0.250000000000000"},                    {3.14159265358979, -20, 0, "3.141592654"},
      {1e10, 0, 0, "10000000000"},                           {4294967295.0, 0, 3, "4 294 967 295"},
      {1e20, 0, 3, "100 000 000 000 000 000 000"},           {123.0, -8, 0, "123"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Narrow(FormatReal(t, c.value, c.precision, c.group)), c.text) << c.value << " " << c.precision;

  EXPECT_EQ(Narrow(FormatReal(t, std::numeric_limits<Dbl>::infinity(), 3)), "Inf");
  EXPECT_EQ(Narrow(FormatReal(t, -std::numeric_limits<Dbl>::infinity(), 3)), "-Inf");
  EXPECT_EQ(Narrow(FormatReal(t, std::nan(""), 3)), "NaN");

  // Integer parts beyond 126 characters are cut.
  std::string huge = Narrow(FormatReal(t, -1e300, 0));
  // The sign comes on top of the 126 digits that are kept.
  EXPECT_EQ(huge.size(), 127u);
  EXPECT_EQ(huge[0], '-');
  EXPECT_EQ(huge.find_first_not_of("0123456789", 1), std::string::npos);
  // With groups of one the integer part takes 63 digits and 62 spaces, the fraction 15 and 14.
  EXPECT_EQ(Narrow(FormatReal(t, 1e300, 15, 1)).size(), 125u + 1 + 15 + 14);

  EXPECT_EQ(TextPrecisionFlt, 3);
  EXPECT_EQ(TextPrecisionDbl, 9);
}

// The value is held as Dbl for integers too and converted when compared; for EXPR_NONE it is
// ignored.
struct ParseCase {
  const char *text;
  Int type;
  Dbl value;
  Int end; // characters consumed
};

static void CheckParse(const ParseCase &c, Bool narrow) {
  ExprValue v;
  Int end;
  if (narrow) {
    end = Int(ParseNumber(c.text, v) - c.text);
  } else {
    std::u16string w = Wide(c.text);
    // Both c_str() calls refer to the same unchanged string, so the pointer difference is the
    // number of characters consumed.
    end = Int(ParseNumber(w.c_str(), v) - w.c_str());
  }
  // The type decides whether v.i or v.d is compared.
  EXPECT_EQ(v.type, c.type) << c.text;
  if (v.type == EXPR_INT) {
    EXPECT_EQ(v.i, Int(c.value)) << c.text;
  } else if (v.type == EXPR_REAL) {
    EXPECT_DOUBLE_EQ(v.d, c.value) << c.text;
  }
  EXPECT_EQ(end, c.end) << c.text;
}

TEST(NumberText, ParseNumberBothWidths) {
  // The end includes the one character that stopped the number: 12,34 ends at 3, past the comma,
  // while 42 after two spaces ends at 4, the end of the text. Leading spaces are skipped but a tab
  // is not, so it stops an empty number at 1.
  const ParseCase cases[] = {
      {"0x1F", EXPR_INT, 31, 4},       {"-0b101", EXPR_INT, -5, 6},    {"1.5e2", EXPR_REAL, 150, 5},
      {".5", EXPR_REAL, 0.5, 2},       {"1.", EXPR_REAL, 1, 2},        {"0x", EXPR_NONE, 0, 2},
      {"  42", EXPR_INT, 42, 4},       {"\t5", EXPR_NONE, 0, 1},       {"abc", EXPR_NONE, 0, 1},
      {"12,34", EXPR_INT, 12, 3},      {"-", EXPR_NONE, 0, 1},         {"", EXPR_NONE, 0, 0},
      {"0xff.8", EXPR_REAL, 255.5, 6}, {"0b1.1", EXPR_REAL, 1.5, 5},   {"134217728", EXPR_INT, 134217728, 9},
      {"1.5e-3", EXPR_REAL, 0.0015, 6}, {"0.3", EXPR_REAL, 0.3, 3},    {"-0", EXPR_INT, 0, 2},
      {"1.2.3", EXPR_REAL, 1.2, 4},    {"0x1G", EXPR_INT, 1, 4},       {"0b12", EXPR_INT, 1, 4},
      {"123456789.125", EXPR_REAL, 123456789.125, 13},
  };
  for (const ParseCase &c : cases) {
    CheckParse(c, false);
    CheckParse(c, true);
  }
}

TEST(NumberText, ParseNumberWidthDifferences) {
  // The 16-bit reader accepts an exponent after a plain integer, but the result is then real.
  // Integers stay EXPR_INT up to a magnitude of 2147483647, so -2147483648 turns real although an
  // Int could hold it.
  const ParseCase wide[] = {
      {"1e3", EXPR_REAL, 1000, 3},         {"1e3,", EXPR_REAL, 1000, 4},   {"2147483647", EXPR_INT, 2147483647, 10},          {"2e+2", EXPR_REAL, 200, 4},
      {"12345678901", EXPR_REAL, 12345678901.0, 11}, {"-2147483648", EXPR_REAL, -2147483648.0, 11},
      {"1342177280", EXPR_INT, 1342177280, 10},      {"1e400", EXPR_REAL, HUGE_VAL, 5},
      {"1e-400", EXPR_REAL, 0, 6},                   {"123456789012345678901234567890", EXPR_REAL, 1.2345678901234568e29, 30},
  };
  for (const ParseCase &c : wide) CheckParse(c, false);
  // Around the digit counts read in 32 bits before the exact 64-bit path takes over.
  const ParseCase longDigits[] = {
      {"1234567890", EXPR_INT, 1234567890, 10},      {"0x7FFFFFFF", EXPR_INT, 2147483647, 10},
      {"0x80000000", EXPR_REAL, 2147483648.0, 10},   {"0xFFFFFFFFF", EXPR_REAL, 68719476735.0, 11},
      {"0b1111111111111111111111111111111", EXPR_INT, 2147483647, 33},
      {"0b10000000000000000000000000000000", EXPR_REAL, 2147483648.0, 34},
  };
  for (const ParseCase &c : longDigits) CheckParse(c, false);
  // The 8-bit reader takes an exponent only after a fraction: 1e3 stops at the e and gives 1,
  // while 1.0e3 gives 1000. It also turns to real earlier, at 1342177280 in this table.
  const ParseCase narrow[] = {
      {"1e3", EXPR_INT, 1, 2},                {"1.0e3", EXPR_REAL, 1000, 5},
      {"0x8000000", EXPR_INT, 134217728, 9},  {"0x80000000", EXPR_REAL, 2147483648.0, 10},
      {"1342177280", EXPR_REAL, 1342177280, 10}, {"2147483647", EXPR_REAL, 2147483647, 10},
  };
  for (const ParseCase &c : narrow) CheckParse(c, true);

  ExprValue v;
  EXPECT_EQ(ParseNumber(static_cast<CChar *>(nullptr), v), nullptr);
  EXPECT_EQ(v.type, EXPR_NONE);
  EXPECT_EQ(ParseNumber(static_cast<CChar8 *>(nullptr), v), nullptr);
}

// Up to 15 significant digits and powers of ten up to 22 the reader is exact: it matches the C
// library's correctly rounded reading, and the text of every Flt round trip reads back the same.
TEST(NumberText, ParseRealsExactly) {
  // A fixed seed with wrapping unsigned arithmetic gives the same 2000 values on each run, so a
  // failure can be repeated.
  UInt x = 99;
  char text[64];
  for (Int i = 0; i < 2000; i++) {
    x = x * 1664525u + 1013904223u;
    // Divides by a power of two from 1 to 32768 and, when bit 4 is set, scales by 1e-7 to reach
    // small magnitudes.
    Dbl d = Dbl(Int(x)) / Dbl(1u << (x & 15)) * ((x & 16) ? 1e-7 : 1.0);
    // x >> 28 lies in 0 to 15, so the precision is 1 to 15 significant digits, within the range
    // where the reader is exact.
    std::snprintf(text, sizeof(text), "%.*g", 1 + Int(x >> 28) % 15, d);
    ExprValue v;
    ParseNumber(Wide(text).c_str(), v);
    Dbl expected = std::strtod(text, nullptr);
    EXPECT_EQ(v.type == EXPR_INT ? Dbl(v.i) : v.d, expected) << text;
  }
  ExprValue v;
  ParseNumber(u"9007199254740993", v);
  EXPECT_EQ(v.d, 9007199254740992.0); // 2^53 + 1 rounds to even
  ParseNumber(u"0.1", v);
  EXPECT_EQ(v.d, 0.1);
  ParseNumber(u"123456.123456789", v);
  EXPECT_EQ(v.d, 123456.123456789);
}

TEST(NumberText, ParseScalars) {
  EXPECT_EQ(ParseLong(u"-0x10"), -16);
  EXPECT_EQ(ParseLong(u"9223372036854775807"), LLONG_MAX);
  EXPECT_EQ(ParseLong(u"18446744073709551617"), 1); // wraps around
  EXPECT_EQ(ParseLong(u"-9223372036854775808"), LLONG_MIN);
  // Fractions are cut here, whereas ParseInt rounds them.
  EXPECT_EQ(ParseLong(u"1.9"), 1);
  EXPECT_EQ(ParseLong(nullptr), 0);

  // ParseInt rounds halves away from zero and stops at 2147483647. ParseUInt differs for negative
  // and huge input: -2.5 gives 4294967294, which is -2 modulo 2^32, and 1e20 gives 0.
  struct IntCase { const char16_t *text; Int i; UInt u; };
  const IntCase ints[] = {
      {u"2.5", 3, 3},           {u"-2.5", -3, 4294967294u}, {u"abc", 0, 0},
      {u"4294967295", 2147483647, 4294967295u},              {u"-1", -1, 4294967295u},
      {u"1e20", 2147483647, 0}, {u"0.4", 0, 0},
  };
  for (const IntCase &c : ints) {
    EXPECT_EQ(ParseInt(c.text), c.i) << Narrow(c.text);
    EXPECT_EQ(ParseUInt(c.text), c.u) << Narrow(c.text);
  }
  EXPECT_EQ(ParseInt("2.5"), 3);
  EXPECT_EQ(ParseInt("1e3"), 1);
  EXPECT_EQ(ParseInt(static_cast<CChar8 *>(nullptr)), 0);

  EXPECT_EQ(ParseFlt(u"1.25"), 1.25f);
  EXPECT_EQ(ParseFlt(u"-7"), -7.0f);
  EXPECT_EQ(ParseFlt(u"x"), 0.0f);
  EXPECT_FALSE(ParseBool(u"0"));
  // The value is rounded before it is tested, so the change from false to true lies at 0.5.
  EXPECT_FALSE(ParseBool(u"0.4"));
  EXPECT_TRUE(ParseBool(u"0.5"));
  EXPECT_TRUE(ParseBool(u"1"));
  EXPECT_FALSE(ParseBool(u"true")); // only numbers
}

TEST(NumberText, ParseVectorsAndColors) {
  // The comma ends one number and the space after it is skipped as leading space of the next, so
  // both separator styles give the same vector.
  Vec v = ParseVec(u"1, 2, 3");
  EXPECT_EQ(v.x, 1);
  EXPECT_EQ(v.y, 2);
  EXPECT_EQ(v.z, 3);
  v = ParseVec(u"1 2 3");
  EXPECT_EQ(v.z, 3);
  v = ParseVec(u"7");
  EXPECT_EQ(v.x, 7);
  EXPECT_EQ(v.y, 0);
  EXPECT_EQ(v.z, 0);
  // Two separators in a row: the second ends the next number empty.
  v = ParseVec(u"1,,3");
  EXPECT_EQ(v.y, 0);
  EXPECT_EQ(v.z, 3);

  Vec2 v2 = ParseVec2(u"-0.5,0x10");
  EXPECT_EQ(v2.x, -0.5f);
  EXPECT_EQ(v2.y, 16);
  Vec4 v4 = ParseVec4(u"1 2 3 4.5");
  EXPECT_EQ(v4.w, 4.5f);

  VecI vi = ParseVecI(u"1.5, -2.5, 3");
  EXPECT_EQ(vi.x, 2);
  EXPECT_EQ(vi.y, -3);
  EXPECT_EQ(vi.z, 3);
  VecI2 vi2 = ParseVecI2(u"4 5");
  EXPECT_EQ(vi2.y, 5);
  VecI4 vi4 = ParseVecI4(u"1 2 3");
  EXPECT_EQ(vi4.z, 3);
  EXPECT_EQ(vi4.w, 0);

  Color c = ParseColor(u"255, 128, 0, 256");
  EXPECT_EQ(c.r, 255);
  EXPECT_EQ(c.g, 128);
  EXPECT_EQ(c.b, 0);
  EXPECT_EQ(c.a, 0); // the low 8 bits of 256
  // Channels keep their low 8 bits: -1 becomes 255 and 300 becomes 300 - 256 = 44. Missing
  // channels are 0.
  c = ParseColor(u"-1,300");
  EXPECT_EQ(c.r, 255);
  EXPECT_EQ(c.g, 44);
  EXPECT_EQ(c.b, 0);
  EXPECT_EQ(c.a, 0);
  c = ParseColor(nullptr);
  EXPECT_EQ(c.r, 0);
}
