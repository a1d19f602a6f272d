#include "misc/StringTable.h"
#include "misc/File.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace KV;

namespace {

typedef std::vector<Byte> Bytes;

std::u16string U(const Str &s) { return s.text(); }

void Add(Bytes &b, UInt v, Int width = 4) {
  for (Int i = 0; i < width; i++) b.push_back(Byte(v >> (8 * i)));
}

// version 0, flag, count, size, offsets, characters.
Bytes Table(Byte flag, const std::vector<UInt> &offsets, const Bytes &chars) {
  Bytes b = {0x00, flag};
  Add(b, UInt(offsets.size()));
  Add(b, UInt(chars.size()));
  for (UInt o : offsets) Add(b, o);
  b.insert(b.end(), chars.begin(), chars.end());
  return b;
}

// "ab" at 0, "\u0105z" as 16-bit at 3 (an odd offset), "c" at 9; then an unterminated "de".
const Bytes Chars = {'a', 'b', 0, 0x05, 0x01, 'z', 0, 0, 0, 'c', 0, 'd', 'e'};

} // namespace

TEST(StringTable, LoadsAndReadsTheFixture) {
  Bytes file = Table(7, {0, 0x80000003u, 9, 11, 0x8000000Au, 13, 0x80000000u | 100}, Chars);
  file.push_back(2); // index 2
  file.push_back(1); // index 1
  file.push_back(7); // index = count: a string follows inline
  Add(file, 2);
  file.push_back('h');
  file.push_back('i');
  for (Byte i : {3, 4, 5, 6}) file.push_back(i); // damaged entries
  File f(file.data(), Long(file.size()));
  StringTable t;
  ASSERT_TRUE(t.load(f));
  EXPECT_EQ(t.flag, 7);
  EXPECT_EQ(t.count, 7);
  EXPECT_EQ(t.size, Int(Chars.size()));
  Str s;
  EXPECT_TRUE(t.read(f, s));
  EXPECT_EQ(U(s), u"c");
  EXPECT_TRUE(t.read(f, s));
  EXPECT_EQ(U(s), u"\u0105z");
  EXPECT_TRUE(t.read(f, s));
  EXPECT_EQ(U(s), u"hi");
  // No terminator before the block ends, half a 16-bit terminator, offsets at and past the end.
  for (Int i = 3; i <= 6; i++) {
    s = u"old";
    EXPECT_FALSE(t.read(f, s)) << i;
    EXPECT_EQ(U(s), u"") << i;
  }
  EXPECT_FALSE(t.read(f, s)); // the index itself is cut
  t.del();
  EXPECT_EQ(t.count, 0);
  EXPECT_EQ(t.offsets, nullptr);
}

TEST(StringTable, IndexWidthFollowsTheCount) {
  struct Case { Int count; Int width; };
  const Case cases[] = {{255, 1}, {256, 2}, {300, 2}, {65535, 2}, {65536, 3}, {16777215, 3}, {16777216, 4}};
  for (const Case &c : cases) {
    // Only the counts matter: a table whose entries all point at "x".
    StringTable t;
    t.count = c.count;
    t.size = 2;
    Byte chars[2] = {'x', 0};
    UInt *offsets = new UInt[1]{0};
    t.offsets = offsets;
    t.chars = chars;
    Bytes b;
    Add(b, 0, c.width); // index 0
    Add(b, UInt(c.count), c.width); // index = count: inline string
    Add(b, 1);
    b.push_back('y');
    File f(b.data(), Long(b.size()));
    Str s;
    EXPECT_TRUE(t.read(f, s)) << c.count;
    EXPECT_EQ(U(s), u"x") << c.count;
    EXPECT_EQ(f.pos(), c.width) << c.count;
    EXPECT_TRUE(t.read(f, s)) << c.count;
    EXPECT_EQ(U(s), u"y") << c.count;
    EXPECT_TRUE(f.end()) << c.count;
    t.offsets = nullptr;
    t.chars = nullptr;
    delete[] offsets;
  }
}

TEST(StringTable, LoadFailsOnAWrongVersionOrImpossibleSizes) {
  struct Case { const char *what; Bytes bytes; };
  Bytes tooMany = Table(0, {0, 1}, {'a', 0});
  tooMany[2] = 0xFF; // count 255 with 2 offsets there
  Bytes negative = Table(0, {}, {});
  negative[9] = 0x80; // size < 0
  const Case cases[] = {
      {"version 1", {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"version cut", {0x80}},
      {"count beyond the file", tooMany},
      {"negative size", negative},
  };
  for (const Case &c : cases) {
    File f(c.bytes.data(), Long(c.bytes.size()));
    StringTable t;
    EXPECT_FALSE(t.load(f)) << c.what;
    EXPECT_EQ(t.count, 0) << c.what;
    EXPECT_EQ(t.size, 0) << c.what;
    EXPECT_EQ(t.chars, nullptr) << c.what;
  }
  Bytes empty = Table(3, {}, {});
  File f(empty.data(), Long(empty.size()));
  StringTable t;
  EXPECT_TRUE(t.load(f));
  EXPECT_EQ(t.flag, 3);
}
