/*
 * Exercises Memv, which keeps elements at fixed addresses in slots and their order in a separate
 * table, so inserting, removing and swapping change the order without moving an element. A header
 * in front of each element holds its position, which lets a lookup go from an address to an index.
 * Removed slots go to a free list and are handed out again before new ones are made. The tests
 * check that order, headers and free list still agree after each kind of change.
 */
#include "misc/Memv.h"
#include "misc/Memory.h"

#include "Counted.h"

#include <gtest/gtest.h>
#include <random>
#include <utility>
#include <vector>

using namespace KV;

namespace {

std::vector<Int> Order(const MemvOf<Int> &v) {
  std::vector<Int> out;
  for (Int i = 0; i < v.count(); i++) out.push_back(v.elm(i));
  return out;
}

// Every live element's header names its position.
void ExpectHeadersConsistent(const Memv &v) {
  // ASSERT_EQ leaves only this helper when it fails; the calling test continues.
  for (Int i = 0; i < v.count(); i++) ASSERT_EQ(v.indexOf(v.elm(i)), i);
}

} // namespace

TEST(Memv, RemovalReusesTheSlot) {
  MemvOf<Int> v(4);
  Int *a = &v.add(), *b = &v.add(), *c = &v.add();
  *a = 'a', *b = 'b', *c = 'c';
  Int slotB = v.slotOf(b);
  v.removeAt(1, false);
  EXPECT_EQ(Order(v), (std::vector<Int>{'a', 'c'}));
  EXPECT_EQ(&v.elm(1), c);
  // A removed element has no position any more, but its slot number can still be found.
  EXPECT_EQ(v.indexOf(b), -1);
  EXPECT_EQ(v.slotOf(b), slotB); // through the free list
  Int *d = &v.add();
  // The freed slot is used again, so the new element has b's old address and comes last in the
  // order.
  EXPECT_EQ(d, b);
  EXPECT_EQ(v.indexOf(d), 2);
  EXPECT_EQ(v.slotOf(d), slotB);
  EXPECT_EQ(v.slots.count, 3); // no new slot
}

TEST(Memv, RemoveKeepingOrderRenumbers) {
  MemvOf<Int> v(2);
  for (Int x : {'a', 'b', 'c', 'd'}) v.add() = x;
  // These pointers stay valid through the removal, because only the positions of c and d change,
  // from 2 and 3 to 1 and 2.
  Int *c = &v.elm(2), *d = &v.elm(3);
  v.removeAt(1, true);
  EXPECT_EQ(Order(v), (std::vector<Int>{'a', 'c', 'd'}));
  EXPECT_EQ(v.indexOf(c), 1);
  EXPECT_EQ(v.indexOf(d), 2);
  // With three elements left, both -1 and 3 are out of range and ignored.
  v.removeAt(-1, true);
  v.removeAt(3, false);
  EXPECT_EQ(v.count(), 3);
  v.removeLast();
  v.removeElm(c);
  EXPECT_EQ(Order(v), (std::vector<Int>{'a'}));
}

TEST(Memv, InsertAt) {
  MemvOf<Int> v(4);
  Int *a = &v.add(), *b = &v.add();
  *a = 'a', *b = 'b';
  Int *n = &v.insertAt(0);
  *n = 'n';
  EXPECT_EQ(Order(v), (std::vector<Int>{'n', 'a', 'b'}));
  EXPECT_EQ(v.indexOf(n), 0);
  EXPECT_EQ(v.indexOf(a), 1);
  EXPECT_EQ(v.indexOf(b), 2);
  // Positions are clamped, so -5 inserts at the front and 99 at the end. The order goes x n a b,
  // then x n a b y, and z at index 2 gives x n z a b y.
  v.insertAt(-5) = 'x';
  v.insertAt(99) = 'y';
  v.insertAt(2) = 'z';
  EXPECT_EQ(Order(v), (std::vector<Int>{'x', 'n', 'z', 'a', 'b', 'y'}));
  ExpectHeadersConsistent(v);
}

TEST(Memv, LookupsRejectForeignAddresses) {
  MemvOf<Int> v(4), other(4);
  v.add();
  v.add();
  v.removeAt(1); // v's free list has a position 0 too
  Int *foreign = &other.add();
  Long buffer[4] = {}; // readable bytes before the address, holding header-like zeros
  EXPECT_EQ(v.indexOf(nullptr), -1);
  EXPECT_EQ(v.slotOf(nullptr), -1);
  // A header alone proves nothing: the lookup must also compare the address with the one stored at
  // that position.
  EXPECT_EQ(v.indexOf(foreign), -1); // its header says 0, but v's position 0 holds another address
  EXPECT_EQ(v.slotOf(foreign), -1);
  // The address leaves two zeroed values in front of it, so reading a header there stays inside
  // the buffer.
  EXPECT_EQ(v.indexOf(reinterpret_cast<Int *>(&buffer[2])), -1);
  other.removeAt(0);
  EXPECT_EQ(v.slotOf(foreign), -1); // a removed element of another container
}

TEST(Memv, SwapOrder) {
  MemvOf<Int> v(4);
  for (Int x : {1, 2, 3}) v.add() = x;
  v.swapOrder(0, 2);
  EXPECT_EQ(Order(v), (std::vector<Int>{3, 2, 1}));
  v.swapOrder(1, 1);
  // An index equal to the count or below zero makes the swap do nothing.
  v.swapOrder(0, 3);
  v.swapOrder(-1, 0);
  EXPECT_EQ(Order(v), (std::vector<Int>{3, 2, 1}));
  ExpectHeadersConsistent(v);
}

TEST(Memv, LifetimesAndMemory) {
  Int allocs = LiveAllocCount();
  {
    MemvOf<Counted> v(4);
    v.resize(10);
    EXPECT_EQ(Counted::live, 10);
    // A negative size acts as zero. The elements are destroyed, yet their ten slots stay and wait
    // on the free list.
    v.resize(-1);
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(v.freeSlots.count, 10);
    v.resize(3); // all from the free list
    EXPECT_EQ(v.slots.count, 10);
    EXPECT_EQ(Counted::live, 3);
    v.clear();
    EXPECT_EQ(Counted::live, 0);
    // Unlike resizing to zero, clear also forgets the slots, so the next add starts again with
    // slot count 1.
    EXPECT_EQ(v.freeSlots.count, 0);
    v.add();
    EXPECT_EQ(v.slots.count, 1);
  }
  EXPECT_EQ(Counted::live, 0);
  EXPECT_EQ(LiveAllocCount(), allocs);
}

TEST(Memv, ElementsKeepEightByteAlignment) {
  struct Odd { Dbl d; Byte b; }; // 16 bytes, alignment 8
  for (UInt size : {1u, 4u, 12u, UInt(sizeof(Odd))}) {
    Memv v;
    v.init(size, 4);
    // Nine elements at 4 per block reach a third block, so the check covers block starts as well
    // as the elements after them, for sizes that are not multiples of 8 too.
    for (Int i = 0; i < 9; i++) EXPECT_EQ(UIntPtr(v.add()) % 8, 0u) << size << " " << i;
  }
}

TEST(Memv, InitInPlaceAndUninitialised) {
  alignas(Memv) Byte storage[sizeof(Memv)];
  Memv::initInPlace(nullptr, 4, 4);
  Memv::initInPlace(storage, 4, 4);
  Memv &v = *reinterpret_cast<Memv *>(storage);
  *static_cast<Int *>(v.add()) = 3;
  EXPECT_EQ(*static_cast<Int *>(v.elm(0)), 3);
  // The container was built in raw bytes, so its destructor has to be called explicitly.
  v.~Memv();

  Memv none;
  // Without init the element size is zero, and the first add ends the program.
  EXPECT_EXIT(none.add(), testing::ExitedWithCode(255), "zero size in Memb container");
}

TEST(Memv, RandomOperationsKeepAddressesAndHeaders) {
  // The fixed seed gives the same sequence on each run, so a failing step can be repeated.
  std::mt19937 rng(7);
  MemvOf<Int> v(8);
  std::vector<Int *> model; // the expected order of element addresses
  for (Int step = 0; step < 5000; step++) {
    Int count = Int(model.size());
    switch (rng() % 5) {
      case 0:
      case 1: {
        Int &e = v.add();
        e = step;
        model.push_back(&e);
      } break;
      case 2: {
        // The range includes count itself, which is an append, and the added 1 avoids a division
        // by zero when the list is empty.
        Int at = Int(rng() % (count + 1));
        Int &e = v.insertAt(at);
        e = step;
        model.insert(model.begin() + at, &e);
      } break;
      case 3:
        // An empty list is skipped here and in the swap below, since a remainder by zero is
        // undefined.
        if (count) {
          Int at = Int(rng() % count);
          Bool keep = rng() % 2;
          v.removeAt(at, keep);
          if (keep) model.erase(model.begin() + at);
          else {
            // Mirrors the unordered removal, where the last element takes the gap. If the removed
            // one is the last, this assigns it to itself and the pop drops it.
            model[at] = model.back();
            model.pop_back();
          }
        }
        break;
      case 4:
        if (count) {
          Int a = Int(rng() % count), b = Int(rng() % count);
          v.swapOrder(a, b);
          std::swap(model[a], model[b]);
        }
        break;
    }
    ASSERT_EQ(v.count(), Int(model.size()));
    for (Int i = 0; i < v.count(); i++) {
      // Comparing addresses and not values proves that no element has moved, and the lookup below
      // proves that its header followed each change of order.
      ASSERT_EQ(&v.elm(i), model[i]) << step;
      ASSERT_EQ(v.indexOf(model[i]), i) << step;
    }
  }
  // A step adds at most one element, so 5000 steps cannot need more slots than that.
  EXPECT_LE(v.slots.count, 5000);
  EXPECT_EQ(v.slots.count, v.count() + v.freeSlots.count); // every slot is live or free
}
