// The data build's ".enum" writer: what it writes the game's Enum finds, in any case, and names
// that could not make a sound enumeration are refused.
#include "game/Enum.h"
#include "tools/databuild/enum/EnumFile.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace KV;
using KV::Test::S;

namespace {

// The names mix cases, share beginnings ("A_ONE", "a_one2") and use '_', which ASCII puts between
// the upper-case and lower-case letters, so its place in a sorted order depends on how case is
// folded. An element's index must still be its place in this list.
TEST(EnumFile, WrittenOrderIsTheOrderFindSearches) {
  KV::Test::TempDir dir;
  const std::vector<std::string> names = {"b_two", "A_ONE", "c", "_under", "Z", "a_one2", "B_ONE"};
  std::string error;
  ASSERT_TRUE(WriteEnumFile(dir / "sub/t.enum", "t", names, error)) << error;
  Enum e;
  ASSERT_TRUE(e.load(S(dir / "sub/t.enum")));
  EXPECT_STREQ(e.name, "t");
  ASSERT_EQ(e.count(), Int(names.size()));
  for (size_t i = 0; i < names.size(); i++) {
    EXPECT_STREQ(e.elementName(Int(i)), names[i].c_str());
    EXPECT_EQ(e.find(names[i].c_str()), Int(i)) << names[i];
    std::string lower = names[i];
    for (char &c : lower) c = char(std::tolower(c));
    EXPECT_EQ(e.find(lower.c_str()), Int(i)) << lower;
  }
  // "b" only begins "b_two" and "B_ONE". A partial match counts as not found.
  EXPECT_EQ(e.find("b"), -1);
}

TEST(EnumFile, RefusesNamesFindCouldNotTellApart) {
  KV::Test::TempDir dir;
  const struct {
    const char *what;
    std::vector<std::string> names;
  } cases[] = {
      {"twice without case", {"OBJ_A", "obj_a"}},
      {"empty", {"A", ""}},
      {"64 bytes", {std::string(64, 'x')}},
  };
  for (const auto &c : cases) {
    // A fresh string for each case, so a message left by the previous one can't pass for this
    // one's.
    std::string error;
    EXPECT_FALSE(WriteEnumFile(dir / "bad.enum", "t", c.names, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  std::string error;
  // The enumeration's own name is refused at 64 bytes as well; its one element is valid.
  EXPECT_FALSE(WriteEnumFile(dir / "t.enum", std::string(64, 'n'), {"A"}, error));
}

TEST(EnumFile, ListSkipsCommentsAndBlankLines) {
  KV::Test::TempDir dir;
  // The temporary stream closes at the end of this statement, so the text is on disk before it is
  // read. Spaces and the carriage return around OBJ_B must be trimmed, and OBJ_D must count
  // without a newline after it.
  std::ofstream(dir / "list.txt") << "# comment\nOBJ_A\n\n  OBJ_B  \r\n#OBJ_C\nOBJ_D";
  std::vector<std::string> names;
  ASSERT_TRUE(ReadEnumList(dir / "list.txt", names));
  EXPECT_EQ(names, (std::vector<std::string>{"OBJ_A", "OBJ_B", "OBJ_D"}));
  EXPECT_FALSE(ReadEnumList(dir / "none.txt", names));
}

} // namespace
