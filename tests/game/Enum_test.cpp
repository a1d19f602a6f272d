// Enumerations: lookups through the stored order, the ".enum" reader's failures, the store.
#include "game/Enum.h"
#include "misc/File.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace KV;
using KV::Test::Bytes;
using KV::Test::S;

namespace {

// The lowest byte goes first, so 200 becomes C8 00 00 00. A negative order entry keeps its bits
// through the cast to UInt: -1 is written as FF FF FF FF.
void Put32(Bytes &b, UInt v) {
  for (Int i = 0; i < 4; i++) b.push_back(Byte(v >> (8 * i)));
}
// Zeros fill the rest of the field; a name of size characters or more is cut and gets no NUL.
void PutName(Bytes &b, const char *name, Int size = ENUM_NAME) {
  Int n = Int(std::strlen(name));
  for (Int i = 0; i < size; i++) b.push_back(i < n ? Byte(name[i]) : 0);
}

// "ENUM", version, reserved byte, name, count, names, order: the layout written out by hand.
Bytes EnumFile(const std::vector<const char *> &names, const std::vector<Int> &order, Byte version = 0) {
  Bytes b = {'E', 'N', 'U', 'M', version, 0};
  PutName(b, "test");
  Put32(b, UInt(names.size()));
  for (const char *n : names) PutName(b, n);
  for (Int o : order) Put32(b, UInt(o));
  return b;
}

Bool Load(Enum &e, const Bytes &b) {
  File f(b.data(), Long(b.size()));
  return e.load(f);
}

TEST(Enum, TheStoredOrderDecidesTheSearch) {
  Enum e;
  // The elements keep their places in the file: C is 0, A is 1, B is 2. The order {1, 2, 0} lists
  // those places by ascending name, and find gives the place, not the rank.
  ASSERT_TRUE(Load(e, EnumFile({"C", "A", "B"}, {1, 2, 0})));
  EXPECT_STREQ(e.name, "test");
  EXPECT_EQ(e.find("A"), 1);
  EXPECT_EQ(e.find("B"), 2);
  EXPECT_EQ(e.find("C"), 0);
  EXPECT_EQ(e.find("D"), -1);
  EXPECT_STREQ(e.elementName(0), "C");
  EXPECT_EQ(e.elementName(3), nullptr);
  EXPECT_EQ(e.elementName(-1), nullptr);
}

TEST(Enum, FindIgnoresCaseAndNeverFindsTheEmptyName) {
  Enum e;
  // The empty name is a stored element here and sorts first, so find has to refuse it and still
  // reach the name behind it.
  ASSERT_TRUE(Load(e, EnumFile({"", "OBJ_STATIC"}, {0, 1})));
  EXPECT_EQ(e.find("obj_static"), 1);
  EXPECT_EQ(e.find(""), -1);
  Enum none;
  ASSERT_TRUE(Load(none, EnumFile({}, {})));
  EXPECT_EQ(none.count(), 0);
  EXPECT_EQ(none.find("A"), -1);
}

TEST(Enum, DamagedFilesLoadEmpty) {
  Bytes good = EnumFile({"A", "B", "C"}, {0, 1, 2});
  Bytes wrongMagic = good;
  wrongMagic[0] = 'X';
  Bytes longCount = good;
  // The offset skips the magic, version, reserved byte and name, and lands on the lowest byte of
  // the count.
  longCount[4 + 1 + 1 + ENUM_NAME] = 200; // count 200 with three elements' bytes
  const struct {
    const char *what;
    Bytes bytes;
  } cases[] = {
      {"version 1", EnumFile({"A"}, {0}, 1)},
      {"order entry 3 of 3", EnumFile({"A", "B", "C"}, {0, 1, 3})},
      {"negative order entry", EnumFile({"A"}, {-1})},
      {"wrong magic", wrongMagic},
      {"count past the bytes", longCount},
      {"truncated order", Bytes(good.begin(), good.end() - 2)},
      {"only the magic", Bytes(good.begin(), good.begin() + 4)},
  };
  for (const auto &c : cases) {
    Enum e;
    // Filled first, so the checks below show that a failed load empties the object.
    ASSERT_TRUE(Load(e, EnumFile({"X"}, {0})));
    EXPECT_FALSE(Load(e, c.bytes)) << c.what;
    EXPECT_EQ(e.count(), 0) << c.what;
    EXPECT_EQ(e.order.count, 0) << c.what;
    EXPECT_EQ(e.name[0], 0) << c.what;
  }
}

TEST(Enum, FixedNamesEndInsideTheirField) {
  Bytes b = EnumFile({"A"}, {0});
  std::memset(&b[6], 'n', ENUM_NAME);                 // the enumeration's name without a NUL
  std::memset(&b[6 + ENUM_NAME + 4], 'e', ENUM_NAME); // the element's too
  Enum e;
  ASSERT_TRUE(Load(e, b));
  // The last byte of a full field gives way to the NUL, so one character is lost.
  EXPECT_EQ(std::strlen(e.name), size_t(ENUM_NAME - 1));
  EXPECT_EQ(std::strlen(e.elementName(0)), size_t(ENUM_NAME - 1));
  EXPECT_EQ(e.find(std::string(ENUM_NAME - 1, 'e').c_str()), 0);
}

TEST(Enum, StoreLoadsByNameAndMissingFilesFail) {
  KV::Test::TempDir dir;
  Bytes b = EnumFile({"Y", "X"}, {1, 0});
  // The temporary stream closes at the end of this statement, before the store reads the file.
  std::ofstream(dir / "t.enum", std::ios::binary).write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
  Enum *e = EnumStore.get(S(dir / "t.enum"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->find("x"), 1);
  EXPECT_EQ(EnumStore.get(S(dir / "t.enum")), e);
  // One release for each of the two get calls above.
  EnumStore.release(e);
  EnumStore.release(e);
  Enum missing;
  EXPECT_FALSE(missing.load(S(dir / "none.enum")));
}

} // namespace
