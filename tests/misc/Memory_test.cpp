/*
 * Exercises the low-level memory helpers: counted allocation, masked copies, width conversion,
 * reordering of elements and the CRC-32 sum. Allocation tests take LiveAllocCount as a baseline
 * and expect to return to it, so whatever a test itself puts on the heap has to be released before
 * the last comparison. The shuffle test borrows the global generator and puts it back, and the
 * checksum tests build the shared table before they read it. Guard values after the end of a
 * result show that a helper writes no further than asked.
 */
#include "misc/Memory.h"
#include "math/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using namespace KV;

TEST(Memory, AllocationKeepsTheLiveCount) {
  Int start = LiveAllocCount();
  // A request for zero bytes gives null and is not counted, and freeing null leaves the count
  // alone too.
  EXPECT_EQ(AllocBytes(0), nullptr);
  EXPECT_EQ(LiveAllocCount(), start);
  Ptr none = nullptr;
  FreeBytes(none);
  EXPECT_EQ(LiveAllocCount(), start);

  std::vector<Ptr> blocks;
  for (Int i = 1; i <= 100; i++) blocks.push_back(AllocBytes(i));
  EXPECT_EQ(LiveAllocCount(), start + 100 + 1); // the vector's own storage counts too
  for (Ptr &p : blocks) FreeBytes(p);
  // FreeBytes takes the pointer by reference and sets it to null.
  EXPECT_EQ(blocks[0], nullptr);
  // Assigning an empty vector releases the storage, whereas clear() would keep the capacity and
  // the count would stay one too high.
  blocks = std::vector<Ptr>();
  EXPECT_EQ(LiveAllocCount(), start);
}

TEST(Memory, GlobalNewCountsAndGivesZeroSizeRequestsAUniqueBlock) {
  Int start = LiveAllocCount();
  // Operator new must return distinct non-null pointers even for size zero, unlike AllocBytes(0),
  // so both blocks count.
  char *a = new char[0], *b = new char[0];
  EXPECT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(LiveAllocCount(), start + 2);
  delete[] a;
  delete[] b;
  {
    std::vector<char> v(1000, 'x');
    EXPECT_EQ(LiveAllocCount(), start + 1);
  }
  EXPECT_EQ(LiveAllocCount(), start);
}

TEST(Memory, BlocksAskedForByLibrariesAreNotCounted) {
  // The exception's message is copied by the C++ library's own code, not by ours.
  std::string message(200, 'x');
  // The baseline is taken after the string exists, because 200 characters need a heap block of
  // their own that is counted.
  Int start = LiveAllocCount();
  {
    std::runtime_error error(message);
    EXPECT_STREQ(error.what(), message.c_str());
    EXPECT_EQ(LiveAllocCount(), start);
  }
  EXPECT_EQ(LiveAllocCount(), start);
}

TEST(Memory, AllocBytesZeroedFillsZero) {
  Byte *p = static_cast<Byte *>(AllocBytesZeroed(64));
  for (Int i = 0; i < 64; i++) ASSERT_EQ(p[i], 0);
  FreeBytes(p);
}

TEST(Memory, Realloc) {
  Int start = LiveAllocCount();
  Ptr p = AllocBytes(8);
  Ptr same = p;
  // The arguments are the new size and then the old size. When they are equal the block stays
  // where it is.
  ReallocBytes(p, 8, 8);
  EXPECT_EQ(p, same);

  std::memcpy(p, "abcdefgh", 8);
  ReallocBytes(p, 16, 8);
  EXPECT_EQ(std::memcmp(p, "abcdefgh", 8), 0);
  // Shrinking keeps as many leading bytes as the new size holds, here 3 of 16.
  ReallocBytes(p, 3, 16);
  EXPECT_EQ(std::memcmp(p, "abc", 3), 0);
  // A new size of zero frees the block and nulls the pointer. A null pointer with a size, as
  // below, acts as a plain allocation.
  ReallocBytes(p, 0, 3);
  EXPECT_EQ(p, nullptr);

  ReallocBytes(p, 5, 0);
  EXPECT_NE(p, nullptr);
  FreeBytes(p);
  ReallocBytes(p, 0, 0);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(LiveAllocCount(), start);
}

// The request is 2^62 bytes. Reading the size from a volatile keeps the compiler from treating it
// as a constant, and the message groups the digits in threes.
TEST(Memory, OutOfMemoryEndsTheProgramWithGroupedSize) {
  EXPECT_EXIT(
      {
        volatile size_t huge = size_t(1) << 62;
        void *p = operator new(huge);
        (void)p;
      },
      testing::ExitedWithCode(255), "Can't allocate 4 611 686 018 427 387 904 bytes of memory\\.");
}

// Elements whose mask entry is set are packed at the front of the destination in their old order,
// and the rest of it stays untouched: a, b, c with mask 1, 0, 1 gives a, c and then the old x.
TEST(Memory, CopyMaskedElms) {
  {
    const Byte src[] = {'a', 'b', 'c'};
    const Bool mask[] = {1, 0, 1};
    Byte dest[3] = {'x', 'x', 'x'};
    CopyMaskedElms(dest, src, mask, 3, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(dest), 3), "acx");
  }
  {
    const UInt src[] = {1, 2, 3, 4};
    const Bool mask[] = {0, 1, 0, 1};
    UInt dest[4] = {9, 9, 9, 9};
    CopyMaskedElms(dest, src, mask, 4, 4);
    EXPECT_EQ(dest[0], 2u);
    EXPECT_EQ(dest[1], 4u);
    EXPECT_EQ(dest[2], 9u);
  }
  {
    const char src[] = "aabbcc";
    const Bool mask[] = {1, 0, 1};
    char dest[7] = "xxxxxx";
    CopyMaskedElms(dest, src, mask, 3, 2);
    EXPECT_STREQ(dest, "aaccxx");
    // A null mask selects all elements.
    CopyMaskedElms(dest, src, nullptr, 3, 2);
    EXPECT_STREQ(dest, "aabbcc");
  }
}

// Widening fills the upper bits with zeros, so 200 stays 200 and 0xFFFF does not turn negative.
// Narrowing keeps the low bytes: 0xAABBCCDD becomes 0xDD in one byte.
TEST(Memory, WidenAndNarrow) {
  const Byte bytes[] = {1, 200};
  // The third entry is a guard: two elements are converted, so it must still hold 7.
  UInt wide[3] = {7, 7, 7};
  Widen8To32(wide, bytes, 2);
  EXPECT_EQ(wide[0], 1u);
  EXPECT_EQ(wide[1], 200u);
  EXPECT_EQ(wide[2], 7u);

  const UShort shorts[] = {0xFFFF, 2};
  Widen16To32(wide, shorts, 2);
  EXPECT_EQ(wide[0], 0xFFFFu);

  // One 3-byte element: exactly 3 bytes read, 4 written.
  Byte src24[3] = {1, 2, 3};
  Byte dest32[6] = {9, 9, 9, 9, 9, 9};
  Widen24To32(dest32, src24, 1);
  EXPECT_EQ((std::vector<Byte>(dest32, dest32 + 6)), (std::vector<Byte>{1, 2, 3, 0, 9, 9}));

  const UInt values[] = {0x11223344, 0xAABBCCDD};
  Byte narrow8[2];
  Narrow32To8(narrow8, values, 2);
  EXPECT_EQ(narrow8[1], 0xDD);
  UShort narrow16[2];
  Narrow32To16(narrow16, values, 2);
  EXPECT_EQ(narrow16[0], 0x3344);
  // Two elements take 6 bytes, each with its lowest byte first, and the 9 in the seventh guards
  // the end.
  Byte narrow24[7] = {0, 0, 0, 0, 0, 0, 9};
  Narrow32To24(narrow24, values, 2);
  EXPECT_EQ((std::vector<Byte>(narrow24, narrow24 + 7)), (std::vector<Byte>{0x44, 0x33, 0x22, 0xDD, 0xCC, 0xBB, 9}));
}

TEST(Memory, SwapAndReverse) {
  char a[] = "abcdefg", b[] = "1234567";
  SwapBytes(a, b, 7);
  EXPECT_STREQ(a, "1234567");
  EXPECT_STREQ(b, "abcdefg");

  struct Case { Int elmSize; const char *in, *out; };
  // The sizes cover 1, 4 and 8 bytes as well as 3, with even and odd counts. A single element must
  // come back unchanged.
  const Case cases[] = {{1, "abcde", "edcba"}, {1, "ab", "ba"}, {1, "a", "a"},
                        {4, "aaaabbbbcccc", "ccccbbbbaaaa"}, {8, "aaaaaaaabbbbbbbb", "bbbbbbbbaaaaaaaa"},
                        {3, "aaabbbccc", "cccbbbaaa"}};
  for (const Case &c : cases) {
    std::string s = c.in;
    ReverseElms(&s[0], Int(s.size()) / c.elmSize, c.elmSize);
    EXPECT_EQ(s, c.out) << c.in;
  }
}

TEST(Memory, RotateElms) {
  struct Case { Int by; const char *out; };
  // A positive amount moves elements towards the end with wrap-around, so 1 turns abcd into dabc.
  // Amounts are reduced by the count: 5 acts like 1, -1 like 3, and 4 or -8 like no rotation.
  const Case cases[] = {{1, "dabc"}, {-1, "bcda"}, {5, "dabc"}, {4, "abcd"}, {-8, "abcd"}, {2, "cdab"}, {3, "bcda"}};
  for (const Case &c : cases) {
    std::string s = "abcd";
    RotateElms(&s[0], 4, 1, c.by);
    EXPECT_EQ(s, c.out) << c.by;
  }
  // Scratch beyond the stack buffer comes from the heap and goes back.
  Int start = LiveAllocCount();
  std::vector<Int> v(5000);
  for (Int i = 0; i < 5000; i++) v[i] = i;
  RotateElms(v.data(), 5000, 4, 2500);
  // The element that began at index i must now be 2500 places further on, wrapping past the end.
  for (Int i = 0; i < 5000; i++) ASSERT_EQ(v[(i + 2500) % 5000], i);
  v = std::vector<Int>();
  EXPECT_EQ(LiveAllocCount(), start);
}

TEST(Memory, ShuffleKeepsTheElementsAndFollowsTheGenerator) {
  // RandomGen is global, so its state is saved here and restored at the end to keep the seeding
  // out of other tests.
  RandomGenerator saved = RandomGen;
  RandomGen.seed(1, 2, 3);
  std::vector<Int> v(50);
  for (Int i = 0; i < 50; i++) v[i] = i;
  ShuffleElms(v.data(), 50, 4);
  std::vector<Int> sorted = v;
  std::sort(sorted.begin(), sorted.end());
  for (Int i = 0; i < 50; i++) EXPECT_EQ(sorted[i], i);
  // With a fixed seed the order is the same in each run, so this comparison cannot fail by chance.
  EXPECT_NE(v, sorted);

  RandomGen.seed(1, 2, 3);
  std::vector<Int> again(50);
  for (Int i = 0; i < 50; i++) again[i] = i;
  ShuffleElms(again.data(), 50, 4);
  EXPECT_EQ(v, again);
  RandomGen = saved;
}

TEST(Memory, Crc32) {
  Crc32Sum::buildTable();
  EXPECT_EQ(Crc32Table[1], 0x77073096u);
  EXPECT_EQ(Crc32Table[255], 0x2D02EF8Du);

  Crc32Sum sum;
  sum.reset();
  // The running value starts with all bits set and is inverted when read, so no input gives 0.
  EXPECT_EQ(sum.result(), 0u);
  sum.add("123456789", 9);
  EXPECT_EQ(sum.result(), 0xCBF43926u);
  EXPECT_EQ(sum.result(), 0xCBF43926u); // reading leaves the running value alone

  // A null pointer feeds zero bytes.
  Crc32Sum zeros, nulls;
  const Byte z[100] = {};
  zeros.add(z, 100);
  nulls.add(nullptr, 100);
  EXPECT_EQ(zeros.result(), nulls.result());
}

TEST(Memory, Crc32FastPathsMatchTheByteLoop) {
  Crc32Sum::buildTable();
  // The longest run ends at 7 + 4096 bytes, within the 64 spare ones.
  std::vector<Byte> data(4096 + 64);
  RandomGenerator gen;
  gen.seed(5, 6, 7);
  for (Byte &b : data) b = Byte(gen.next());
  for (Int offset : {0, 1, 3, 7}) {
    // The sizes sit on and beside 16, 64 and 128, and the offsets add unaligned starts, so
    // block-wise processing and its leftover bytes are both compared with the plain loop.
    for (Int size : {0, 1, 15, 16, 63, 64, 65, 127, 128, 200, 1000, 4096}) {
      UInt reference = 0xFFFFFFFFu;
      // One table step per byte: the low byte of the running value, mixed with the input byte,
      // picks the entry, and the other bits shift down by 8.
      for (Int i = 0; i < size; i++) reference = (reference >> 8) ^ Crc32Table[(reference ^ data[offset + i]) & 255];
      Crc32Sum sum;
      sum.add(data.data() + offset, size);
      ASSERT_EQ(sum.result(), ~reference) << offset << " " << size;

      // Feeding in pieces gives the same sum.
      Crc32Sum pieces;
      // The split can leave an empty first piece, as 1 / 3 is 0, and 64 splits into 21 and 43, so
      // the second piece often starts off a block border.
      pieces.add(data.data() + offset, size / 3);
      pieces.add(data.data() + offset + size / 3, size - size / 3);
      ASSERT_EQ(pieces.result(), ~reference) << offset << " " << size;
    }
  }
}
