/*
 * Checks a doubly linked list by changing it and then walking it from both ends. The shared helper
 * compares the next chain, the prev chain and the stored count with one expected sequence, so a
 * link mended in only one direction still fails. The later tests cover lookup by index, element
 * lifetime and alignment.
 */
#include "misc/LinkedList.h"

#include "Counted.h"

#include <gtest/gtest.h>
#include <vector>

using namespace KV;

namespace {

std::vector<Int> Forward(const LinkedList &list) {
  std::vector<Int> out;
  for (LinkedListNode *n = list.first; n; n = n->next) out.push_back(*static_cast<Int *>(n->data()));
  return out;
}

std::vector<Int> Backward(const LinkedList &list) {
  std::vector<Int> out;
  // Inserting at the front undoes the reversed walk, so the result compares directly with the
  // forward order.
  for (LinkedListNode *n = list.last; n; n = n->prev) out.insert(out.begin(), *static_cast<Int *>(n->data()));
  return out;
}

// Both directions agree with the count.
void ExpectLinks(const LinkedList &list, const std::vector<Int> &expected) {
  EXPECT_EQ(Forward(list), expected);
  EXPECT_EQ(Backward(list), expected);
  EXPECT_EQ(list.count, Int(expected.size()));
}

} // namespace

TEST(LinkedList, AddInsertRemoveKeepBothDirections) {
  LinkedListOf<Int> list;
  list.add() = 1;
  LinkedListNode *two = list.addNode();
  LinkedListOf<Int>::elm(two) = 2;
  list.add() = 3;
  ExpectLinks(list, {1, 2, 3});

  LinkedListOf<Int>::elm(list.insertBefore(list.first)) = 0; // becomes first
  LinkedListOf<Int>::elm(list.insertBefore(two)) = 5;
  ExpectLinks(list, {0, 1, 5, 2, 3});
  EXPECT_EQ(list.insertBefore(nullptr), nullptr);
  EXPECT_EQ(list.count, 5);

  list.remove(list.last);
  list.remove(list.first);
  // With 3 and 0 gone the list is 1, 5, 2, so this removes the tail, found from its data address
  // instead of its node.
  list.removeElm(&LinkedListOf<Int>::elm(two));
  ExpectLinks(list, {1, 5});
  list.remove(nullptr);
  list.removeElm(nullptr);
  EXPECT_EQ(list.count, 2);
}

TEST(LinkedList, RemovingTheOnlyNodeEmptiesTheList) {
  LinkedListOf<Int> list;
  list.add() = 7;
  list.remove(list.first);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
  EXPECT_EQ(list.count, 0);
  list.add() = 8; // usable again
  ExpectLinks(list, {8});
}

TEST(LinkedList, ElmAtFromEitherEnd) {
  LinkedListOf<Int> list;
  std::vector<Int *> addresses;
  for (Int i = 0; i < 7; i++) {
    // Keep the reference: its address is compared after further adds.
    Int &e = list.add();
    e = i * 10;
    addresses.push_back(&e);
  }
  for (Int i = 0; i < 7; i++) {
    ASSERT_EQ(list.elmAt(i), addresses[i]) << i; // addresses never change
    EXPECT_EQ(*list.elmAt(i), i * 10);
  }
  // Seven elements have indices 0 to 6, so 7 is the first one past the end.
  EXPECT_EQ(list.elmAt(7), nullptr);
  EXPECT_EQ(list.elmAt(-1), nullptr);
  EXPECT_EQ(list.elmAt(0x7FFFFFFF), nullptr);
  EXPECT_EQ(LinkedList(4).elmAt(0), nullptr);
}

TEST(LinkedList, ElementsAreConstructedAndDestroyed) {
  {
    LinkedListOf<Counted> list;
    for (Int i = 0; i < 4; i++) list.add().value = i;
    list.insertBefore(list.last);
    // Four adds plus one insertBefore give 5, so inserted nodes are constructed too. The exact
    // totals need no other Counted alive.
    EXPECT_EQ(Counted::live, 5);
    list.removeElm(list.elmAt(1));
    EXPECT_EQ(Counted::live, 4);
    list.del();
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
    EXPECT_EQ(list.count, 0);
    // These two stay in the list so that leaving the scope has elements to destroy.
    list.add();
    list.add();
  }
  EXPECT_EQ(Counted::live, 0); // the destructor deletes the rest
}

TEST(LinkedList, ElementsAreAligned) {
  LinkedListOf<Dbl> list;
  for (Int i = 0; i < 3; i++) EXPECT_EQ(reinterpret_cast<UIntPtr>(&list.add()) % 16, 0u);
}
