/*
 * Exercises Memb, a container that keeps its elements in equal blocks reached through a table, so
 * growth adds blocks and leaves existing elements where they are. The tests drive growth, both
 * kinds of removal, address lookup and the raw file form, and compare the outcome with plain
 * vectors or known addresses. Logged::live is shared by two tests, so a test has to leave it
 * balanced for the next one. The fatal-error checks run their statement in a child process, which
 * leaves the container in the parent unchanged.
 */
#include "misc/Memb.h"
#include "misc/File.h"
#include "misc/Memory.h"

#include <gtest/gtest.h>
#include <vector>

using namespace KV;

namespace {

// Records construction and destruction order by id.
struct Logged {
  static std::vector<Int> destroyed;
  static Int live;
  Int id = -1;
  Int *heap; // a real resource: ASan sees a lost or doubled destruction
  Logged() : heap(new Int(0)) { live++; }
  ~Logged() {
    // The id comes from the element's own bytes, so after a bytewise move the log tells which
    // logical element ended, not which position it held.
    destroyed.push_back(id);
    delete heap;
    live--;
  }
};
std::vector<Int> Logged::destroyed;
Int Logged::live = 0;

std::vector<Int> Ints(const Memb<Int> &m) {
  std::vector<Int> out;
  for (Int i = 0; i < m.count; i++) out.push_back(m[i]);
  return out;
}

// Hands back the same container, so a call on the filled result can be chained.
Memb<Int> &Fill(Memb<Int> &m, std::initializer_list<Int> values) {
  for (Int v : values) m.New() = v;
  return m;
}

} // namespace

// Requests below 1 are raised to 1 and others are rounded up: 5 gives blocks of 8, and shift 3
// because 8 is 1 << 3.
TEST(Memb, BlockElmsBecomePowerOfTwo) {
  struct Case { Int asked, elms, shift; };
  const Case cases[] = {{-3, 1, 0}, {0, 1, 0}, {1, 1, 0}, {5, 8, 3}, {16, 16, 4}, {17, 32, 5}};
  for (const Case &c : cases) {
    _Memb m(4, c.asked);
    EXPECT_EQ(m.blockElms, c.elms) << c.asked;
    EXPECT_EQ(m.shift, c.shift) << c.asked;
  }
}

TEST(Memb, BlockTableGrowsToPowersOfTwo) {
  Memb<Int> m(4);
  // Nine elements at 4 per block need 3 blocks, and the table rounds that up to 4. Later 17
  // elements need 5, which becomes 8.
  m.resize(9); // 3 blocks needed
  EXPECT_EQ(m.count, 9);
  EXPECT_EQ(m.blockCount, 4);
  Ptr fourth = m.blocks[3];
  m.resize(17); // 5 needed
  EXPECT_EQ(m.blockCount, 8);
  EXPECT_EQ(m.blocks[3], fourth); // blocks allocated ahead are kept, not replaced
  m.resize(2);
  EXPECT_EQ(m.blockCount, 8); // shrinking frees nothing
}

TEST(Memb, GrowthKeepsAddresses) {
  Memb<Int> m(8);
  Int *first = &m.New();
  *first = 0;
  // Addresses are collected while the container grows. With 8 elements per block, 10001 elements
  // force many new blocks, and one relocated element would break the comparison below.
  std::vector<Int *> seen{first};
  for (Int i = 1; i <= 10000; i++) {
    Int &e = m.New();
    e = i;
    seen.push_back(&e);
  }
  EXPECT_EQ(&m[0], first);
  for (Int i = 0; i < m.count; i++) {
    ASSERT_EQ(&m[i], seen[i]) << i;
    ASSERT_EQ(m[i], i);
  }
}

// Without keepOrder the last element fills the gap, so removing index 1 from a, b, c, d gives a,
// d, c. Indexes outside the used range, here 7 and -1, change nothing.
TEST(Memb, RemoveAt) {
  struct Case { Int at; Bool keepOrder; std::vector<Int> expected; };
  const Case cases[] = {
      {1, false, {'a', 'd', 'c'}}, {1, true, {'a', 'c', 'd'}}, {0, true, {'b', 'c', 'd'}},
      {3, false, {'a', 'b', 'c'}}, {7, false, {'a', 'b', 'c', 'd'}}, {-1, true, {'a', 'b', 'c', 'd'}},
  };
  for (const Case &c : cases) {
    Memb<Int> m(2); // several blocks: keepOrder moves across block borders
    Fill(m, {'a', 'b', 'c', 'd'}).removeAt(c.at, c.keepOrder);
    EXPECT_EQ(Ints(m), c.expected) << c.at << " " << c.keepOrder;
  }
}

TEST(Memb, RemoveKeepingOrderAcrossManyBlocks) {
  for (Int blockElms : {1, 4, 8}) {
    Memb<Int> m(blockElms);
    std::vector<Int> model;
    for (Int i = 0; i < 37; i++) {
      m.New() = i;
      model.push_back(i);
    }
    // Each index applies to what the earlier removals left. Four removals from 37 leave 33
    // elements, so the final 32 hits the last one, where nothing has to move down.
    for (Int at : {2, 0, 30, 11, 32}) {
      m.removeAt(at, true);
      model.erase(model.begin() + at);
    }
    EXPECT_EQ(Ints(m), model) << blockElms;
  }
}

TEST(Memb, RemoveElmFindsTheElement) {
  Memb<Int> m(2);
  Fill(m, {'a', 'b', 'c', 'd'});
  m.removeElm(&m[2], true);
  EXPECT_EQ(Ints(m), (std::vector<Int>{'a', 'b', 'd'}));
  // An address that belongs to no element is ignored and the count stays.
  Int outside = 0;
  m.removeElm(&outside);
  EXPECT_EQ(m.count, 3);
}

namespace {
Int CtorCalls = 0, CtorOnZeroes = 0;
void CountingCtor(Ptr elm) {
  CtorCalls++;
  const Byte *b = static_cast<const Byte *>(elm);
  Bool zero = true;
  // The 12 here must match the element size given to the container in the test below.
  for (Int i = 0; i < 12; i++) zero &= b[i] == 0;
  CtorOnZeroes += zero;
}
} // namespace

TEST(Memb, ParenGrowsWithZeroedConstructedElements) {
  _Memb m(12, 4, CountingCtor);
  CtorCalls = CtorOnZeroes = 0;
  // Growing from empty to index 10 constructs all 11 elements, not just the one asked for, and
  // each has to be zeroed before its constructor runs.
  Ptr last = m(10);
  EXPECT_EQ(m.count, 11);
  EXPECT_EQ(last, m[10]);
  EXPECT_EQ(CtorCalls, 11);
  EXPECT_EQ(CtorOnZeroes, 11);
  EXPECT_EQ(m(3), m[3]); // in range: no growth, no construction
  EXPECT_EQ(CtorCalls, 11);

  m.clear();
  FillBytes(m[0], 0x55, 12); // reused blocks hold old bytes: resizeZeroed clears them
  m.resizeZeroed(2);
  // Two more constructions on zeroed memory bring 11 to 13. Had the 0x55 bytes survived in element
  // 0, the sum would stop at 12.
  EXPECT_EQ(CtorOnZeroes, 13);
}

// The return value is the count before the call, which is the index of the first added element. A
// negative amount adds nothing.
TEST(Memb, AddCount) {
  Memb<Int> m(4);
  EXPECT_EQ(m.addCount(3), 0);
  EXPECT_EQ(m.addCount(-3), 3);
  EXPECT_EQ(m.count, 3);
  EXPECT_EQ(m.addCount(2), 3);
  EXPECT_EQ(m.count, 5);
}

TEST(Memb, IndexOf) {
  Memb<Long> m(8);
  m.resize(3);
  Long outside = 0;
  EXPECT_EQ(m.indexOf(nullptr), -1);
  EXPECT_EQ(m.indexOf(&outside), -1);
  EXPECT_EQ(m.indexOf(&m[0]), 0);
  EXPECT_EQ(m.indexOf(&m[2]), 2);
  EXPECT_EQ(m.indexOf(&m[0] + 5), -1); // inside the block, not below count
  // Twenty elements fill two blocks of 8 and part of a third, so the lookup of element 19 has to
  // search beyond the first block.
  m.resize(20);
  EXPECT_EQ(m.indexOf(&m[19]), 19);
}

TEST(Memb, ElementLifetimes) {
  // Reserving has to come before the baseline is taken, or growth of the log would show up as a
  // leaked allocation.
  Logged::destroyed.reserve(64); // the log's own block is not the container's
  Int allocs = LiveAllocCount();
  {
    Memb<Logged> m(4);
    for (Int i = 0; i < 10; i++) m.New().id = i;
    EXPECT_EQ(Logged::live, 10);
    Logged::destroyed.clear();
    m.resize(7); // highest first
    EXPECT_EQ(Logged::destroyed, (std::vector<Int>{9, 8, 7}));
    Logged::destroyed.clear();
    m.removeAt(1, false); // the last element's bytes take its place
    EXPECT_EQ(Logged::destroyed, (std::vector<Int>{1}));
    EXPECT_EQ(m[1].id, 6);
    Logged::destroyed.clear();
    m.clear();
    // After the removal the order is 0, 6, 2, 3, 4, 5, and clear destroys from the end. Id 6
    // appears once here, so moving its bytes did not count as a destruction.
    EXPECT_EQ(Logged::destroyed, (std::vector<Int>{5, 4, 3, 2, 6, 0}));
    m.New().id = 42; // into the kept blocks
    EXPECT_EQ(Logged::live, 1);
  }
  EXPECT_EQ(Logged::live, 0);
  EXPECT_EQ(LiveAllocCount(), allocs);
}

TEST(Memb, ConstructInPlace) {
  alignas(_Memb) Byte storage[sizeof(_Memb)];
  _Memb::construct(nullptr, 4, 4); // nothing
  // A null target is skipped. A real one gets a working container with the block size rounded from
  // 5 to 8.
  _Memb::construct(storage, 4, 5);
  _Memb &m = *reinterpret_cast<_Memb *>(storage);
  EXPECT_EQ(m.count, 0);
  EXPECT_EQ(m.elmSize, 4u);
  EXPECT_EQ(m.blockElms, 8);
  *static_cast<Int *>(m.New()) = 7;
  EXPECT_EQ(*static_cast<Int *>(m[0]), 7);
  // The storage is a plain byte array, so nothing runs the destructor unless it is called by hand.
  m.~_Memb();
}

namespace {
struct Shape {
  // Square's constructor raises the count and this base destructor lowers it, so one created and
  // destroyed Square leaves it level.
  virtual ~Shape() { Logged::live--; }
  virtual Int sides() const = 0;
};
struct Square : Shape {
  Int n = 4;
  Square() { Logged::live++; }
  Int sides() const override { return n; }
};
} // namespace

TEST(Memb, AbstractElementsNeedReplaceClass) {
  Memb<Shape> m(4);
  EXPECT_EQ(m.elmSize, 0u);
  EXPECT_EXIT(m.New(), testing::ExitedWithCode(255),
              "Attempting to create an object of zero size in Memb container.\nThe Memb is not initialized or it is "
              "abstract and 'replaceClass' hasn't been called.");
  // An abstract type has no size to allocate. Naming a concrete class supplies the size and the
  // construction and destruction calls, so it has to come before the first New.
  m.replaceClass<Square>();
  EXPECT_EQ(m.elmSize, sizeof(Square));
  Int live = Logged::live;
  EXPECT_EQ(m.New().sides(), 4);
  EXPECT_EQ(Logged::live, live + 1);
  m.del();
  EXPECT_EQ(Logged::live, live); // Square's destructor through the callback
}

TEST(Memb, FatalErrors) {
  Memb<Int> m(4);
  EXPECT_EXIT(m(-1), testing::ExitedWithCode(255), "i<0 inside _Memb::operator\\(\\)\\(Int i\\)");
  _Memb uninitialised;
  EXPECT_EXIT(uninitialised.resize(1), testing::ExitedWithCode(255), "zero size in Memb container");
}

TEST(Memb, BlockBeyondTheHeapRangeEndsTheProgram) {
  struct Big { Byte bytes[1 << 20]; };
  // 4096 elements of 1 MiB make 2^32 bytes, which would become 0 if the product were kept in 32
  // bits.
  Memb<Big> m(4096); // one block of 4 GiB: past what the heap entry points take, not wrapped
  EXPECT_EXIT(m.New(), testing::ExitedWithCode(255), "Can't allocate 4 294 967 296 bytes of memory\\.");
}

// --- file form ---

TEST(Memb, SaveRawWritesTheCountThenTheUsedBytes) {
  Memb<UShort> m(4);
  // Both bytes of each value are equal, such as 0x0303, so the expected bytes do not depend on
  // byte order.
  for (Int i = 0; i < 5; i++) m.New() = UShort(0x0101 * (i + 1));
  File f;
  f.writeMemory();
  EXPECT_TRUE(m.saveRaw(f));
  // 4 bytes of count, one full block of 4 elements, one element of the second block.
  const std::vector<Byte> expected = {5, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
  EXPECT_EQ(f.size(), Long(expected.size()));
  f.pos(0);
  std::vector<Byte> got(expected.size());
  f.get(got.data(), Int(got.size()));
  EXPECT_EQ(got, expected);

  Memb<UShort> empty(4);
  f.resetMemory();
  EXPECT_TRUE(empty.saveRaw(f));
  // An empty container still writes its 4-byte count.
  EXPECT_EQ(f.size(), 4);
  File closed;
  // This File was not opened for writing, so the failure has to come back as false.
  EXPECT_FALSE(m.saveRaw(closed));
}
