/*
 * Sorts and searches integers, floats and records in raw arrays and in Memb and Memv containers,
 * and checks the results against std::sort, fixed values or each other. Seeded generators supply
 * the input, so a failure repeats. Records carry their original place beside the key, which makes
 * unstable sorts comparable: the same exchanges leave the same ids. A counting compare and the
 * count of live allocations watch the work done as well as the result.
 */
#include "misc/Sort.h"
#include "misc/Memb.h"
#include "misc/Memory.h"
#include "misc/Memv.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace KV;

namespace {

Int CompareInt(CPtr a, CPtr b) {
  Int x = *static_cast<const Int *>(a), y = *static_cast<const Int *>(b);
  // Two comparisons instead of a subtraction, which could overflow for Ints far apart.
  return x < y ? -1 : x > y ? 1 : 0;
}

// Shared by all calls of the counting compare, so a test must set it to 0 before each sort it
// measures.
Int Compares = 0;
Int CountingCompareInt(CPtr a, CPtr b) {
  Compares++;
  return CompareInt(a, b);
}

// A compare that answers with the difference, not just its sign.
Int DifferenceCompare(CPtr a, CPtr b) { return *static_cast<const Int *>(a) - *static_cast<const Int *>(b); }

// A key and the element's original place: shows which of equal keys went where.
struct Record {
  Int key, id;
};
// Reads the key alone, so records with equal keys compare as 0 whatever their ids. It also works
// for a larger struct that begins with the same Int key.
Int CompareRecord(CPtr a, CPtr b) { return CompareInt(&static_cast<const Record *>(a)->key, &static_cast<const Record *>(b)->key); }

std::vector<Int> RandomInts(Int n, Int range, UInt seed) {
  // The standard fixes the output of mt19937 for a given seed, so the values are the same on each
  // run and platform.
  std::mt19937 rng(seed);
  std::vector<Int> v(n);
  // The remainder is taken unsigned and gives 0 to range - 1; range must be above 0.
  for (Int &x : v) x = Int(rng() % UInt(range));
  return v;
}

std::vector<Record> RandomRecords(Int n, Int range, UInt seed) {
  std::vector<Int> keys = RandomInts(n, range, seed);
  std::vector<Record> r(n);
  for (Int i = 0; i < n; i++) r[i] = {keys[i], i};
  return r;
}

Bool SameRecords(const std::vector<Record> &a, const std::vector<Record> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].key != b[i].key || a[i].id != b[i].id) return false;
  return true;
}

} // namespace

TEST(BinarySearch, RawMembAndMemv) {
  struct Case { Int key, index; Bool found; };
  // A missing key yields the place where it would be inserted: 25 belongs before 30 at index 2,
  // and 35 goes past the end at index 3.
  const Case cases[] = {{20, 1, true}, {10, 0, true}, {30, 2, true}, {25, 2, false}, {5, 0, false}, {35, 3, false}};
  const Int data[] = {10, 20, 30};
  Memb<Int> memb(2);
  MemvOf<Int> memv(2);
  for (Int x : {30, 10, 20}) memv.add() = x;
  // The slots were filled as 30, 10, 20. The first swap lists 10, 30, 20 and the second 10, 20,
  // 30, so a search that read slots instead of the list would go wrong.
  memv.swapOrder(0, 1); // list order 10, 20, 30, slots in another order
  memv.swapOrder(1, 2);
  for (Int x : data) memb.New() = x;
  for (const Case &c : cases) {
    // Starts as the opposite of the expected answer, so the check passes only if the search writes
    // the flag.
    Bool found = !c.found;
    EXPECT_EQ(BinarySearchRaw(data, 3, sizeof(Int), &c.key, found, CompareInt), c.index) << c.key;
    EXPECT_EQ(found, c.found) << c.key;
    found = !c.found;
    EXPECT_EQ(BinarySearchMemb(memb, &c.key, found, CompareInt), c.index) << c.key;
    EXPECT_EQ(found, c.found) << c.key;
    found = !c.found;
    EXPECT_EQ(BinarySearchMemv(memv, &c.key, found, CompareInt), c.index) << c.key;
    EXPECT_EQ(found, c.found) << c.key;
  }
  Bool found = true;
  // With a count of 0 the null data pointer must not be read; the insertion place is 0.
  EXPECT_EQ(BinarySearchRaw(nullptr, 0, sizeof(Int), &data[0], found, CompareInt), 0);
  EXPECT_FALSE(found);
}

TEST(SortRaw, AscendingAndDescending) {
  // Covers the empty and one-element arrays and both sides of the step from 16 to 17, where
  // partitioning begins.
  for (Int n : {0, 1, 2, 3, 16, 17, 100, 1000}) {
    std::vector<Int> v = RandomInts(n, 50, UInt(n)), expected = v;
    std::sort(expected.begin(), expected.end());
    SortRaw(v.data(), n, sizeof(Int), CompareInt, false);
    EXPECT_EQ(v, expected) << n;
    // Sorts the already ascending result the other way, so the descending order also meets fully
    // reversed input.
    SortRaw(v.data(), n, sizeof(Int), CompareInt, true);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(v, expected) << n;
  }
}

TEST(SortRaw, AnySignedCompareResult) {
  // Only the sign counts: a compare returning differences sorts the same.
  std::vector<Int> v = RandomInts(500, 1000, 3), w = v;
  // The values lie in 0 to 999, so the differences can't overflow.
  SortRaw(v.data(), 500, sizeof(Int), DifferenceCompare, false);
  SortRaw(w.data(), 500, sizeof(Int), CompareInt, false);
  EXPECT_EQ(v, w);
  SortRaw(v.data(), 500, sizeof(Int), DifferenceCompare, true);
  // Ascending when read from the back means descending from the front.
  EXPECT_TRUE(std::is_sorted(v.rbegin(), v.rend()));
}

TEST(SortRaw, SmallRangesAreLeftToTheInsertionPass) {
  std::vector<Int> sorted(17);
  for (Int i = 0; i < 17; i++) sorted[i] = i;
  // Sorted input gives the insertion pass its smallest count, which makes an exact number
  // possible: 16 elements need 15 compares.
  Compares = 0;
  SortRaw(sorted.data(), 16, sizeof(Int), CountingCompareInt, false);
  EXPECT_EQ(Compares, 15); // one compare per element of the insertion pass
  Compares = 0;
  SortRaw(sorted.data(), 17, sizeof(Int), CountingCompareInt, false);
  EXPECT_GT(Compares, 16 + 3); // median of three and a partition before the pass
  for (Int n : {16, 17}) {
    std::vector<Int> v = RandomInts(n, 10, 9), expected = v;
    std::sort(expected.begin(), expected.end());
    SortRaw(v.data(), n, sizeof(Int), CompareInt, false);
    EXPECT_EQ(v, expected) << n;
  }
}

TEST(SortRaw, ElementSizes) {
  // 8-byte records take the direct path, 12 and 3 bytes the general one.
  struct Wide { Int key, id, pad; };
  std::vector<Record> r = RandomRecords(300, 40, 5);
  std::vector<Wide> w(300);
  // The pad is the negative of the id, so an element moved in part shows up as a mismatch below.
  for (Int i = 0; i < 300; i++) w[i] = {r[i].key, r[i].id, -i};
  SortRaw(r.data(), 300, sizeof(Record), CompareRecord, false);
  // CompareRecord reads through a Record pointer, which suits Wide because both begin with the Int
  // key.
  SortRaw(w.data(), 300, sizeof(Wide), CompareRecord, false);
  for (Int i = 0; i < 300; i++) {
    ASSERT_TRUE(i == 0 || r[i - 1].key <= r[i].key) << i;
    ASSERT_EQ(w[i].key, r[i].key) << i;
    ASSERT_EQ(w[i].id, r[i].id) << i; // same steps whatever the size
    ASSERT_EQ(w[i].pad, -w[i].id) << i;
  }

  struct Three { Byte b[3]; };
  std::vector<Three> t(200);
  std::vector<Int> keys = RandomInts(200, 256, 8);
  // The third byte is the complement of the first, a check that all three bytes travel together.
  for (Int i = 0; i < 200; i++) t[i] = {{Byte(keys[i]), Byte(i), Byte(~keys[i])}};
  SortRaw(t.data(), 200, 3, [](CPtr a, CPtr b) { return Int(*static_cast<const Byte *>(a)) - *static_cast<const Byte *>(b); },
          false);
  for (Int i = 0; i < 200; i++) {
    ASSERT_TRUE(i == 0 || t[i - 1].b[0] <= t[i].b[0]) << i;
    ASSERT_EQ(t[i].b[2], Byte(~t[i].b[0])) << i;
  }
}

TEST(SortRaw, LargeInputsWithManyEqualKeys) {
  // Range 2 leaves two distinct keys among 100000 elements, while 1 << 30 makes nearly all of them
  // distinct.
  for (Int range : {2, 100, 1 << 30}) {
    std::vector<Int> v = RandomInts(100000, range, 11), expected = v;
    std::sort(expected.begin(), expected.end());
    SortRaw(v.data(), Int(v.size()), sizeof(Int), CompareInt, false);
    EXPECT_EQ(v, expected) << range;
  }
  std::vector<Int> organ(5000); // ascending then descending, a classic trap for pivots
  // Runs 0 to 2499, then 2500 down to 1, so most values occur twice and the middle element is the
  // largest.
  for (Int i = 0; i < 5000; i++) organ[i] = i < 2500 ? i : 5000 - i;
  std::vector<Int> expected = organ;
  std::sort(expected.begin(), expected.end());
  SortRaw(organ.data(), 5000, sizeof(Int), CompareInt, false);
  EXPECT_EQ(organ, expected);
}

TEST(SortRaw, NoLeftoverAllocations) {
  std::vector<Int> v = RandomInts(1000, 1000, 2);
  // Taken after the vector has its memory, so a difference can come only from blocks the sort left
  // behind.
  Int allocs = LiveAllocCount();
  SortRaw(v.data(), 1000, sizeof(Int), CompareInt, false);
  Int one = 1;
  SortRaw(&one, 1, sizeof(Int), CompareInt, false);
  EXPECT_EQ(LiveAllocCount(), allocs);
}

TEST(Sort, AllFormsTakeTheSameSteps) {
  // Unstable sorts of records with equal keys: equal output means the very same exchanges.
  for (Bool reverse : {false, true}) {
    // About 67 records share each of the 30 keys, so a different sequence of exchanges would
    // almost surely leave the ids in another order.
    const std::vector<Record> input = RandomRecords(2000, 30, 21);
    std::vector<Record> raw = input, typed = input;
    SortRaw(raw.data(), Int(raw.size()), sizeof(Record), CompareRecord, reverse);
    SortElms(typed.data(), Int(typed.size()), [](const Record &a, const Record &b) { return CompareRecord(&a, &b); },
             reverse);
    EXPECT_TRUE(SameRecords(raw, typed)) << reverse;

    Memb<Record> memb(16);
    MemvOf<Record> memv(16);
    std::vector<Record *> addresses;
    for (const Record &r : input) {
      memb.New() = r;
      // The ids count up from 0 in input order, so addresses[id] is the element's place at
      // insertion.
      addresses.push_back(&(memv.add() = r));
    }
    SortMemb(memb, CompareRecord, reverse);
    SortMemv(memv, CompareRecord, reverse);
    std::vector<Record> fromMemb, fromMemv;
    for (Int i = 0; i < memb.count; i++) fromMemb.push_back(memb[i]);
    for (Int i = 0; i < memv.count(); i++) fromMemv.push_back(memv.elm(i));
    EXPECT_TRUE(SameRecords(raw, fromMemb)) << reverse;
    EXPECT_TRUE(SameRecords(raw, fromMemv)) << reverse;

    // Memv: elements stayed where they were, only the list and the headers changed.
    for (Int i = 0; i < memv.count(); i++) {
      // The id read at list position i leads back to the insertion address, which proves that the
      // element itself was not moved.
      ASSERT_EQ(&memv.elm(i), addresses[memv.elm(i).id]);
      // Looks up the element's own record of its position, which must follow the new list order.
      ASSERT_EQ(memv.indexOf(&memv.elm(i)), i);
    }
    for (Int i = 0; i < Int(addresses.size()); i++) ASSERT_EQ(addresses[i]->id, i);
  }
}

TEST(SortFlt, AscendingReverseAndNan) {
  Flt three[] = {3, 1, 2};
  SortFlt(three, 3, true);
  EXPECT_EQ(std::vector<Flt>(three, three + 3), (std::vector<Flt>{3, 2, 1}));

  std::mt19937 rng(4);
  for (Int n : {2, 24, 25, 26, 1000}) {
    std::vector<Flt> v(n);
    // Gives -25 to 24.75 in quarter steps. These are exact in binary, so the results can be
    // compared for equality.
    for (Flt &x : v) x = Flt(Int(rng() % 200) - 100) * 0.25f;
    std::vector<Flt> expected = v;
    std::sort(expected.begin(), expected.end());
    SortFlt(v.data(), n, false);
    EXPECT_EQ(v, expected) << n;
  }

  // NaN is never out of order with anything: the sort ends, within the array, every value kept.
  std::vector<Flt> withNan(300);
  for (Int i = 0; i < 300; i++) withNan[i] = i % 7 == 0 ? NAN : Flt(rng() % 50);
  SortFlt(withNan.data(), 300, false);
  // The multiples of 7 from 0 to 294 are 43 places. Order isn't checked, since NaN leaves none to
  // expect.
  EXPECT_EQ(std::count_if(withNan.begin(), withNan.end(), [](Flt x) { return std::isnan(x); }), 43);
}

TEST(CompareFlt, Signs) {
  struct Case { Flt a, b; Int r; };
  // The two zeros count as equal, and so do two infinities, whose difference would be NaN.
  const Case cases[] = {{1, 2, -1}, {2, 1, 1}, {1.5f, 1.5f, 0}, {-0.0f, 0.0f, 0}, {INFINITY, INFINITY, 0}, {NAN, 1, 0}};
  for (const Case &c : cases) EXPECT_EQ(CompareFlt(&c.a, &c.b), c.r) << c.a << " " << c.b;
  std::vector<Flt> v = {0.5f, -2, 8, 0.25f};
  SortRaw(v.data(), 4, sizeof(Flt), CompareFlt, false);
  EXPECT_EQ(v, (std::vector<Flt>{-2, 0.25f, 0.5f, 8}));
}
