/*
 * Exercises Memc, a growable array that keeps its elements side by side in one block whose
 * capacity is a power of two. Growing past the capacity moves the elements to a new block, so
 * addresses hold only until then, while shrinking keeps the storage for reuse. The tests check
 * insertion, removal, lookup by address, copying and the raw file form. Owned makes shallow
 * copies, lost destructions and doubled ones visible through its live count and its own heap
 * block.
 */
#include "misc/Memc.h"
#include "misc/File.h"
#include "misc/Memory.h"

#include <gtest/gtest.h>
#include <vector>

using namespace KV;

namespace {

// Non-trivial element owning a heap block: a shallow copy or a missed destruction shows under ASan
// and in the live count.
struct Owned {
  static Int live;
  Int *value;
  // The default value -1 marks elements that the container constructed itself, as insertAt does
  // below.
  Owned() : value(new Int(-1)) { live++; }
  explicit Owned(Int v) : value(new Int(v)) { live++; }
  Owned(const Owned &o) : value(new Int(*o.value)) { live++; }
  // Writes into the block already owned, so the live count stays put and assigning an element to
  // itself does no harm.
  Owned &operator=(const Owned &o) {
    *value = *o.value;
    return *this;
  }
  ~Owned() {
    delete value;
    live--;
  }
};
Int Owned::live = 0;

// Relies on the elements being adjacent, so that two pointers describe the whole range.
std::vector<Int> Ints(const Memc<Int> &m) { return std::vector<Int>(&m[0], &m[0] + m.count); }

Memc<Int> Make(std::initializer_list<Int> values) {
  Memc<Int> m;
  for (Int v : values) m.add(v);
  return m;
}

std::vector<Int> Values(const Memc<Owned> &m) {
  std::vector<Int> out;
  for (Int i = 0; i < m.count; i++) out.push_back(*m[i].value);
  return out;
}

} // namespace

TEST(Memc, CapacityGrowsToPowersOfTwo) {
  struct Step { Int resize, count, maxElms; };
  // The steps run on one array in sequence, so each starts from the capacity the former left: 9
  // raises it to 16, 0 and -4 empty the array but keep 16, and 17 doubles it to 32.
  const Step steps[] = {{5, 5, 8}, {8, 8, 8}, {9, 9, 16}, {0, 0, 16}, {-4, 0, 16}, {16, 16, 16}, {17, 17, 32}};
  Memc<Int> m;
  EXPECT_EQ(m.maxElms, 0);
  EXPECT_EQ(m.data, nullptr);
  for (const Step &s : steps) {
    m.resize(s.resize);
    EXPECT_EQ(m.count, s.count) << s.resize;
    EXPECT_EQ(m.maxElms, s.maxElms) << s.resize;
  }
}

TEST(Memc, GrowingKeepsTheElements) {
  Memc<Int> m;
  // Adding one at a time crosses each power of two up to 1024, and the values must survive every
  // move.
  for (Int i = 0; i < 1000; i++) m.add(i * 3);
  for (Int i = 0; i < 1000; i++) ASSERT_EQ(m[i], i * 3);
  EXPECT_EQ(m.maxElms, 1024);
}

// Positions are clamped to the used range: -3 inserts at the front and 99 appends.
TEST(Memc, InsertAt) {
  struct Case { Int at; std::vector<Int> expected; };
  const Case cases[] = {{-3, {9, 1, 2, 3}}, {0, {9, 1, 2, 3}}, {1, {1, 9, 2, 3}},
                        {3, {1, 2, 3, 9}},  {99, {1, 2, 3, 9}}};
  for (Int reserve : {3, 8}) { // a full array takes a new block, a roomy one moves in place
    for (const Case &c : cases) {
      Memc<Int> m;
      m.resize(reserve);
      // Dropping the count to 0 leaves the capacity in place, so the adds below start with storage
      // already there.
      m.resize(0);
      for (Int v : {1, 2, 3}) m.add(v);
      Int &e = m.insertAt(c.at);
      e = 9;
      EXPECT_EQ(Ints(m), c.expected) << c.at << " " << reserve;
    }
  }
}

TEST(Memc, RemoveAt) {
  struct Case { Int at; Bool keepOrder; std::vector<Int> expected; };
  // Removing index 1 from 1, 2, 3, 4 gives 1, 4, 3 when the last element fills the gap, and 1, 3,
  // 4 when the rest move down. Index 4 equals the count and is ignored like -1.
  const Case cases[] = {{1, false, {1, 4, 3}}, {1, true, {1, 3, 4}}, {3, true, {1, 2, 3}},
                        {4, false, {1, 2, 3, 4}}, {-1, false, {1, 2, 3, 4}}};
  for (const Case &c : cases) {
    Memc<Int> m = Make({1, 2, 3, 4});
    m.removeAt(c.at, c.keepOrder);
    EXPECT_EQ(Ints(m), c.expected) << c.at;
  }
}

TEST(Memc, RemoveElmByAnyAddressInsideAnElement) {
  Memc<Long> m;
  for (Long v : {10, 20, 30}) m.add(v);
  // The address points 3 bytes into element 1, which still identifies that element. The base class
  // version is named because it accepts an untyped pointer.
  m._Memc::removeElm(reinterpret_cast<Byte *>(&m[1]) + 3, true);
  ASSERT_EQ(m.count, 2);
  EXPECT_EQ(m[1], 30);
  // Two elements remain, so this address lies in the storage but at index 2, just beyond them.
  m.removeElm(&m[0] + 2); // past the used part
  Long outside = 0;
  m.removeElm(&outside);
  m.removeElm(nullptr);
  EXPECT_EQ(m.count, 2);
}

TEST(Memc, ParenGrowsZeroed) {
  Memc<Int> m;
  m.resize(8);
  for (Int i = 0; i < 8; i++) m[i] = 0x55;
  m.resize(1); // storage keeps the old bytes
  // The capacity of 8 already covers index 5, so the growth reuses old storage and must clear the
  // 0x55 values in elements 1 to 5.
  EXPECT_EQ(&m(5), &m[5]);
  EXPECT_EQ(m.count, 6);
  for (Int i = 1; i < 6; i++) EXPECT_EQ(m[i], 0) << i;
  EXPECT_EXIT(m(-1), testing::ExitedWithCode(255), "i<0 inside _Memc::operator\\(\\)\\(Int i\\)");
}

TEST(Memc, AddCountPopAndCopies) {
  Memc<Int> m = Make({1, 2});
  // A negative amount adds nothing, and the result is the count before the call in both cases.
  EXPECT_EQ(m.addCount(-3), 2);
  EXPECT_EQ(m.addCount(2), 2);
  EXPECT_EQ(m.count, 4);
  m.popLast();
  EXPECT_EQ(m.count, 3);

  const Int src[3] = {7, 8, 9};
  // Neither copy takes a length: both use the count, now 3, so the caller's buffer must hold that
  // many. The -1 in dest shows that copyTo stops there.
  m.copyFrom(src);
  Int dest[4] = {0, 0, 0, -1};
  m.copyTo(dest);
  EXPECT_EQ(std::vector<Int>(dest, dest + 4), (std::vector<Int>{7, 8, 9, -1}));

  Memc<Int> empty;
  empty.popLast();
  EXPECT_EQ(empty.count, 0);
}

// include adds a pointer only when it is not yet in the list and tells whether it did, while add
// appends without looking.
TEST(Memc, PointerLists) {
  Int a = 0, b = 0, c = 0;
  Memc<Int *> list;
  EXPECT_TRUE(list.include(&a));
  EXPECT_TRUE(list.include(&b));
  EXPECT_FALSE(list.include(&a));
  EXPECT_EQ(list.count, 2);
  list.add(&a); // duplicates only through add
  EXPECT_EQ(list.find(&a), 2); // searched from the last
  EXPECT_EQ(list.find(&c), -1);

  _Memc raw(sizeof(Ptr));
  // The untyped add stores the pointer value itself as the element, and a null pointer is an
  // ordinary entry that raises the count.
  raw.add(&c);
  raw.add(nullptr);
  ASSERT_EQ(raw.count, 2);
  EXPECT_EQ(*static_cast<Ptr *>(raw[0]), &c);
  EXPECT_EQ(*static_cast<Ptr *>(raw[1]), nullptr);
}

TEST(Memc, NonTrivialElements) {
  Int allocs = LiveAllocCount();
  {
    Memc<Owned> a;
    for (Int i = 0; i < 5; i++) a.add(Owned(i));
    // Each temporary Owned dies at the end of its statement, so only the five copies in the array
    // remain.
    EXPECT_EQ(Owned::live, 5);

    Memc<Owned> b(a); // deep copy
    *b[0].value = 100;
    EXPECT_EQ(Values(a), (std::vector<Int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Owned::live, 10);

    Memc<Owned> c;
    for (Int i = 0; i < 9; i++) c.New();
    c = a; // shrinks: the extra elements are destroyed
    EXPECT_EQ(Values(c), Values(a));
    // Three arrays of five are alive. The four surplus elements c held before the assignment must
    // be gone.
    EXPECT_EQ(Owned::live, 15);
    c = b; // element by element
    EXPECT_EQ(Values(c), (std::vector<Int>{100, 1, 2, 3, 4}));

    Owned *before = &c[0];
    // Self-assignment has to keep both storage and values; freeing the target first would lose the
    // source.
    c = static_cast<Memc<Owned> &>(c);
    EXPECT_EQ(&c[0], before);
    EXPECT_EQ(Values(c), (std::vector<Int>{100, 1, 2, 3, 4}));

    c.removeAt(0, true);
    c.insertAt(2);
    // Removing 100 leaves 1, 2, 3, 4, and the element constructed at index 2 shows its default -1.
    EXPECT_EQ(Values(c), (std::vector<Int>{1, 2, -1, 3, 4}));
    EXPECT_EQ(Owned::live, 15);
    c.clear();
    EXPECT_EQ(Owned::live, 10);
  }
  EXPECT_EQ(Owned::live, 0);
  EXPECT_EQ(LiveAllocCount(), allocs);
}

TEST(Memc, AddOwnElementWhileGrowing) {
  Memc<Owned> m;
  for (Int i = 0; i < 4; i++) m.add(Owned(i));
  ASSERT_EQ(m.count, m.maxElms); // the next add moves everything
  // The argument refers into the block that this call replaces, so its value has to be taken
  // before the old element is destroyed.
  m.add(m[1]);
  m.add(m[4]);
  EXPECT_EQ(Values(m), (std::vector<Int>{0, 1, 2, 3, 1, 1}));
}

TEST(Memc, DelFreesTheStorage) {
  Int allocs = LiveAllocCount();
  Memc<Int> m = Make({1, 2, 3});
  // Unlike resize(0), del gives the block back, so the live count returns to the baseline taken
  // before the array was built.
  m.del();
  EXPECT_EQ(m.count, 0);
  EXPECT_EQ(m.maxElms, 0);
  EXPECT_EQ(m.data, nullptr);
  EXPECT_EQ(LiveAllocCount(), allocs);
}

TEST(Memc, StorageBeyondTheHeapRangeEndsTheProgram) {
  struct Big { Byte bytes[1 << 20]; };
  Memc<Big> m;
  EXPECT_EXIT(m.resize(4096), testing::ExitedWithCode(255), "Can't allocate 4 294 967 296 bytes of memory\\.");
  Memc<Int> ints;
  // The count is rounded up to 2^31 elements of 4 bytes, which makes 2^33 bytes. The size has to
  // be computed in more than 32 bits to be reported like this.
  EXPECT_EXIT(ints.resize(0x7FFFFFFF), testing::ExitedWithCode(255), "Can't allocate 8 589 934 592 bytes");
}

// --- file form ---

TEST(Memc, RawFileFormRoundTrip) {
  Memc<Int> m = Make({1, -2, 0x01020304});
  File f;
  f.writeMemory();
  EXPECT_TRUE(m.saveRaw(f));
  // The count comes first, then the elements, all with the lowest byte in front: -2 is stored as
  // FE FF FF FF.
  const std::vector<Byte> expected = {3, 0, 0, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1};
  f.pos(0);
  std::vector<Byte> got(size_t(f.size()));
  f.get(got.data(), Int(got.size()));
  EXPECT_EQ(got, expected);

  // The target starts with five elements, so loading has to replace them and not append.
  Memc<Int> back = Make({9, 9, 9, 9, 9});
  f.pos(0);
  EXPECT_TRUE(back.loadRaw(f));
  EXPECT_EQ(Ints(back), (std::vector<Int>{1, -2, 0x01020304}));
  EXPECT_TRUE(f.end());
}

TEST(Memc, LoadRawRejectsImpossibleCounts) {
  struct Case { const char *what; std::vector<Byte> bytes; };
  // The count must be checked before memory is sized from it. The first case announces 3 elements,
  // or 12 bytes, with 7 left; the second announces 2^30 elements, whose 2^32 bytes would wrap to 0
  // in 32 bits.
  const Case cases[] = {
      {"more than is left", {3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0}},
      {"bytes overflow 32 bits", {0x00, 0x00, 0x00, 0x40, 1, 2, 3, 4}},
      {"negative", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"count cut short", {1, 0}},
  };
  for (const Case &c : cases) {
    File f(c.bytes.data(), Long(c.bytes.size()));
    Memc<Int> m = Make({5, 6});
    EXPECT_FALSE(m.loadRaw(f)) << c.what;
    // A failed load leaves the array empty; the former contents 5 and 6 are not kept.
    EXPECT_EQ(m.count, 0) << c.what;
  }
  const std::vector<Byte> none = {0, 0, 0, 0};
  File f(none.data(), 4);
  Memc<Int> m = Make({5});
  // A count of zero is a valid file and must not be confused with a failed read.
  EXPECT_TRUE(m.loadRaw(f));
  EXPECT_EQ(m.count, 0);
}
