/*
 * Exercises Mems, an array whose block has exactly the size of its contents, so each change of
 * size moves the kept elements to a new block. The tests follow the block's address, the number of
 * live allocations and the number of live Partial objects through growth, shrinking, copying and
 * raw loading. Partial::live has to return to zero at the end of a test, since the next one
 * compares it with absolute numbers.
 */
#include "misc/Mems.h"
#include "misc/File.h"

#include <gtest/gtest.h>
#include <vector>

using namespace KV;

namespace {

// A constructor that sets one field and leaves the other: new elements must arrive zero-filled.
struct Partial {
  static Int live;
  Int set = 7;
  Int unset;
  Partial() { live++; }
  // Copies count as live objects too, so each construction is matched by one destructor call.
  Partial(const Partial &o) : set(o.set), unset(o.unset) { live++; }
  Partial &operator=(const Partial &) = default;
  ~Partial() { live--; }
};
Int Partial::live = 0;

} // namespace

TEST(Mems, SetNumKeepsThePrefixInAnExactBlock) {
  Mems<Int> m;
  EXPECT_EQ(m.data, nullptr);
  m.setNum(5);
  for (Int i = 0; i < 5; i++) m[i] = 10 + i;
  Int *before = m.data, allocs = LiveAllocCount();
  m.setNum(3);
  EXPECT_EQ(m.count, 3);
  // The kept values are copied across, so both blocks exist for a moment and cannot share an
  // address. The equal allocation count shows that the old one was freed.
  EXPECT_NE(m.data, before); // every size change moves
  EXPECT_EQ(LiveAllocCount(), allocs);
  EXPECT_EQ(std::vector<Int>(m.data, m.data + 3), (std::vector<Int>{10, 11, 12}));
  before = m.data;
  m.setNum(3);
  EXPECT_EQ(m.data, before); // same size: nothing
  // A negative number is taken as zero, which frees the block and leaves a null pointer.
  m.setNum(-1);
  EXPECT_EQ(m.count, 0);
  EXPECT_EQ(m.data, nullptr);
}

TEST(Mems, NewElementsOfTypesWithConstructors) {
  {
    Mems<Partial> m;
    m.setNum(2);
    m[0].unset = 5;
    m[0].set = 1;
    m.setNum(6);
    // The two kept elements are carried over without being counted twice: 2 old and 4 new make 6.
    EXPECT_EQ(Partial::live, 6);
    EXPECT_EQ(m[0].set, 1);
    EXPECT_EQ(m[0].unset, 5);
    for (Int i = 2; i < 6; i++) {
      EXPECT_EQ(m[i].set, 7) << i;
      EXPECT_EQ(m[i].unset, 0) << i;
    }
    m.setNum(1);
    EXPECT_EQ(Partial::live, 1);
    m(3).unset = 9; // grows to 4
    EXPECT_EQ(m.count, 4);
    EXPECT_EQ(Partial::live, 4);
  }
  EXPECT_EQ(Partial::live, 0);
}

TEST(Mems, CopiesAreDeep) {
  Mems<Partial> a;
  a.setNum(3);
  a[1].unset = 4;
  Mems<Partial> b(a);
  b[1].unset = 8;
  EXPECT_EQ(a[1].unset, 4);
  a = b;
  EXPECT_EQ(a[1].unset, 8);
  a = static_cast<Mems<Partial> &>(a);
  EXPECT_EQ(a.count, 3);
  a.del();
  EXPECT_EQ(a.count, 0);
  // a has given up its elements, so only the three in b are left.
  EXPECT_EQ(Partial::live, 3);
}

TEST(Mems, FatalErrors) {
  Mems<Int> m;
  EXPECT_EXIT(m(-1), testing::ExitedWithCode(255), "i<0 inside Mems::operator\\(\\)\\(Int i\\)");
  struct Big { Byte bytes[1 << 20]; };
  Mems<Big> big;
  // 2048 elements of 1 MiB make 2^31 bytes, one more than a signed 32-bit number can hold.
  EXPECT_EXIT(big.setNum(2048), testing::ExitedWithCode(255), "Can't allocate 2 147 483 648 bytes of memory\\.");
}

// --- file form ---
TEST(Mems, LoadRawReadsCountedBytes) {
  const std::vector<Byte> good = {3, 0, 0, 0, 'a', 'b', 'c', 'x'};
  File f(good.data(), Long(good.size()));
  Mems<Byte> m;
  EXPECT_TRUE(m.loadRaw(f));
  ASSERT_EQ(m.count, 3);
  EXPECT_EQ(std::vector<Byte>(m.data, m.data + 3), (std::vector<Byte>{'a', 'b', 'c'}));
  // Loading stops after the 4 count bytes and 3 data bytes, leaving the x unread.
  EXPECT_EQ(f.pos(), 7);

  const std::vector<Byte> cases[] = {
      {0x10, 0, 0, 0, 'a'},             // more than is left
      {0xFF, 0xFF, 0xFF, 0xFF, 'a'},    // negative
      {0xFF, 0xFF, 0xFF, 0x7F, 'a'},    // 2 GiB announced
      {3},                              // count cut short
  };
  for (const auto &b : cases) {
    File g(b.data(), Long(b.size()));
    Mems<Byte> n;
    // The array holds two elements beforehand, so a rejected load has to release them and not
    // merely skip the read.
    n.setNum(2);
    EXPECT_FALSE(n.loadRaw(g)) << b.size();
    EXPECT_EQ(n.count, 0);
    EXPECT_EQ(n.data, nullptr);
  }
}
