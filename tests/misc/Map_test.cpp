#include "misc/Map.h"
#include "misc/Str.h"
#include "misc/Text.h"

#include <algorithm>
#include <atomic>
#include "Counted.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <thread>
#include <vector>

using namespace KV;

namespace {

// Creates the data key * 10 and counts its calls; keys in fail are refused. The map itself is
// reachable so that the callback can look into it while it runs.
struct Creator {
  Int calls = 0;
  std::vector<Int> fail;
  Map<Int, Int> *map = nullptr;
  std::vector<Int *> seenFromInside; // find of the key being created, from inside create
  std::vector<Int *> gotFromInside;  // get of the same key, from inside create
  Int alsoCreate = 0;                // a second key to create from inside create (0: none)
};

Bool Create(Int &data, const Int &key, Ptr user) {
  Creator &c = *static_cast<Creator *>(user);
  c.calls++;
  if (c.map) {
    c.seenFromInside.push_back(c.map->find(key));
    c.gotFromInside.push_back(c.map->get(key));
    if (Int other = c.alsoCreate) {
      c.alsoCreate = 0;
      c.map->get(other);
    }
  }
  if (std::find(c.fail.begin(), c.fail.end(), key) != c.fail.end()) {
    data = -1;
    return false;
  }
  data = key * 10;
  return true;
}

// The sorted list is in key order and holds exactly the element records.
template <typename M> void ExpectSorted(M &m) {
  ASSERT_EQ(m.count, m.elements.count());
  for (Int i = 1; i < m.count; i++) EXPECT_LT(m.compare(m.keyOf_(m.sorted[i - 1]), m.keyOf_(m.sorted[i])), 0) << i;
}

Bool CreateCounted(Counted &data, const Int &key, Ptr) {
  data.value = key;
  return key >= 0;
}

Int CompareStrKeys(const Str &a, const Str &b) { return CompareText(a.text(), b.text(), true); }

Bool CreateLength(Int &data, const Str &key, Ptr) {
  data = key.length();
  return true;
}

// Exposes the record-to-key step for the invariant check.
struct IntMap : Map<Int, Int> {
  using Map<Int, Int>::Map;
  Ptr keyOf_(Ptr elm) const { return keyOf(elm); }
};

} // namespace

TEST(Map, SameKeyCreatesOnce) {
  Creator c;
  Map<Int, Int> m(Create, &c);
  Int *a = m.get(4);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(*a, 40);
  EXPECT_EQ(m.get(4), a);
  EXPECT_EQ(m(4), a);
  EXPECT_EQ(m.find(4), a);
  EXPECT_EQ(c.calls, 1);
  EXPECT_EQ(m.find(5), nullptr); // find never creates
  EXPECT_EQ(m.count, 1);
}

TEST(Map, FailedCreateByMode) {
  struct Case {
    Int mode;
    Bool dummy; // a failure leaves an element that later gets return
  };
  const Case cases[] = {{MAP_EXIT, false}, {MAP_NULL, false}, {MAP_DUMMY, true}};
  for (const Case &k : cases) {
    Creator c;
    c.fail = {3};
    Map<Int, Int> m(Create, &c);
    m.mode = k.mode;
    Int *first = m.get(3);
    Int *again = m.get(3);
    if (k.dummy) {
      ASSERT_NE(first, nullptr) << k.mode;
      EXPECT_EQ(*first, -1) << k.mode; // whatever create left in it
      EXPECT_EQ(again, first) << k.mode;
      EXPECT_EQ(m.find(3), first) << k.mode;
      EXPECT_EQ(c.calls, 1) << k.mode; // not retried
      EXPECT_EQ(m.flags(0), UInt(MAP_ELM_DUMMY)) << k.mode;
      EXPECT_EQ(m.count, 1) << k.mode;
    } else {
      EXPECT_EQ(first, nullptr) << k.mode;
      EXPECT_EQ(again, nullptr) << k.mode;
      EXPECT_EQ(c.calls, 2) << k.mode; // tried again
      EXPECT_EQ(m.count, 0) << k.mode;
      EXPECT_EQ(m.elements.count(), 0) << k.mode;
    }
  }
}

TEST(Map, FindOnlyAndDummyModesNeverCreate) {
  Creator c;
  Map<Int, Int> m(Create, &c);
  m.mode = MAP_FIND;
  EXPECT_EQ(m.get(1), nullptr);
  EXPECT_EQ(m.count, 0);
  m.mode = MAP_ALL_DUMMY;
  Int *d = m.get(2);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(*d, 0); // default-constructed
  EXPECT_EQ(m.flags(0), UInt(MAP_ELM_DUMMY));
  m.mode = MAP_FIND;
  EXPECT_EQ(m.get(2), d); // present keys are found in every mode
  EXPECT_EQ(c.calls, 0);
}

TEST(Map, ElementBeingCreatedIsInvisible) {
  Creator c;
  Map<Int, Int> m(Create, &c);
  c.map = &m;
  c.alsoCreate = 9; // the lock is recursive: create may use the same map
  Int *a = m.get(1);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(c.seenFromInside.size(), 2u); // keys 1 and 9
  EXPECT_EQ(c.seenFromInside[0], nullptr);
  EXPECT_EQ(c.gotFromInside[0], nullptr);
  EXPECT_EQ(c.calls, 2); // the inner get did not create key 1 a second time
  EXPECT_EQ(*m.find(9), 90);
  EXPECT_EQ(*m.find(1), 10);
  EXPECT_EQ(m.count, 2);
}

TEST(Map, FailureAfterNestedCreationKeepsTheOrder) {
  // create adds a smaller key, so the failing element's position moves before it is removed.
  Creator c;
  c.fail = {50};
  IntMap m(Create, &c);
  c.map = &m;
  for (Int k : {10, 60, 70}) m.get(k);
  c.alsoCreate = 20;
  EXPECT_EQ(m.get(50), nullptr);
  ExpectSorted(m);
  EXPECT_EQ(m.count, 4);
  EXPECT_EQ(m.find(50), nullptr);
  for (Int k : {10, 20, 60, 70}) EXPECT_EQ(*m.find(k), k * 10) << k;

  m.mode = MAP_DUMMY;
  c.alsoCreate = 5;
  ASSERT_NE(m.get(50), nullptr);
  ExpectSorted(m);
  for (Int k : {5, 10, 20, 50, 60, 70}) EXPECT_NE(m.find(k), nullptr) << k;
}

TEST(Map, NullKeyGivesNullEvenInExitMode) {
  Creator c;
  Map<Int, Int> m(Create, &c);
  EXPECT_EQ(m(static_cast<const Int *>(nullptr)), nullptr);
  EXPECT_EQ(m.get(static_cast<const Int *>(nullptr)), nullptr);
  EXPECT_EQ(m.find(static_cast<const Int *>(nullptr)), nullptr);
  EXPECT_EQ(c.calls, 0);
}

TEST(Map, FailedCreateInExitModeEndsTheProgram) {
  Creator c;
  c.fail = {3};
  Map<Int, Int> m(Create, &c);
  EXPECT_EXIT(m(3), testing::ExitedWithCode(255), "Error: Can't create object in 'Map' from key\n");
  m.mode = MAP_NULL;
  EXPECT_EQ(m(3), nullptr); // only mode 0 ends the program
  Map<Int, Int> none; // without create every key fails
  EXPECT_EXIT(none(1), testing::ExitedWithCode(255), "Can't create object in 'Map' from key");
}

TEST(Map, AgreesWithStdMapOverManyKeys) {
  Creator c;
  IntMap m(Create, &c, 16);
  std::map<Int, Int *> ref;
  std::mt19937 rng(7);
  for (Int i = 0; i < 3000; i++) {
    Int k = Int(rng() % 2000) - 1000;
    Int *d = m.get(k);
    ASSERT_NE(d, nullptr);
    auto it = ref.find(k);
    if (it == ref.end()) ref[k] = d;
    else ASSERT_EQ(it->second, d) << k; // records never move
  }
  EXPECT_EQ(m.count, Int(ref.size()));
  EXPECT_EQ(c.calls, Int(ref.size()));
  ExpectSorted(m);
  for (Int k = -1001; k <= 1000; k++) {
    auto it = ref.find(k);
    EXPECT_EQ(m.find(k), it == ref.end() ? nullptr : it->second) << k;
  }
}

TEST(Map, RemoveAtAndIteration) {
  Creator c;
  IntMap n(Create, &c);
  for (Int k : {5, 1, 4, 2, 3}) n.get(k);
  n.lock();
  Int sum = 0;
  for (Int i = 0; i < n.count; i++) {
    EXPECT_EQ(n.data(i), n.key(i) * 10);
    sum += n.key(i);
  }
  n.unlock();
  EXPECT_EQ(sum, 15);

  Int key1 = n.key(1);
  n.removeAt(1);
  EXPECT_EQ(n.count, 4);
  EXPECT_EQ(n.find(key1), nullptr);
  ExpectSorted(n);
  n.removeAt(4); // not below count
  n.removeAt(-1);
  EXPECT_EQ(n.count, 4);
  EXPECT_NE(n.get(key1), nullptr); // created again
  EXPECT_EQ(c.calls, 6);
  n.del();
  EXPECT_EQ(n.count, 0);
  EXPECT_EQ(n.find(5), nullptr);
  EXPECT_EQ(*n.get(5), 50); // usable after del
}

TEST(Map, DestructorsRunOnRemovalFailureAndDel) {
  {
    Map<Int, Counted> m(CreateCounted);
    m.mode = MAP_NULL;
    for (Int k = 0; k < 10; k++) m.get(k);
    EXPECT_EQ(Counted::live, 10);
    EXPECT_EQ(m.get(-1), nullptr); // the failed element is destroyed
    EXPECT_EQ(Counted::live, 10);
    m.removeAt(0);
    EXPECT_EQ(Counted::live, 9);
    m.del();
    EXPECT_EQ(Counted::live, 0);
    for (Int k = 0; k < 3; k++) m.get(k);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(Map, StrKeys) {
  Map<Str, Int, CompareStrKeys> m(CreateLength);
  Int *a = m.get(Str(u"alpha"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(*a, 5);
  m.get(Str(u"be"));
  m.get(Str(u"Alpha"));
  EXPECT_EQ(m.count, 3);
  EXPECT_EQ(m.find(Str(u"alpha")), a);
  Str key(u"be");
  key += u"ta"; // the map holds its own copy of each key
  EXPECT_NE(m.find(Str(u"be")), nullptr);
  EXPECT_EQ(m.find(key), nullptr);
}

// Two threads get the same and different keys at once; run under ThreadSanitizer too.
TEST(Map, ConcurrentGet) {
  std::atomic<Int> calls{0};
  Map<Int, Int> m(
      [](Int &data, const Int &key, Ptr user) {
        static_cast<std::atomic<Int> *>(user)->fetch_add(1);
        data = key * 10;
        return true;
      },
      &calls);
  constexpr Int KEYS = 2000;
  std::vector<Int *> seen[2];
  std::atomic<Int> ready{0};
  auto work = [&](Int t) {
    ready.fetch_add(1);
    while (ready.load() < 2) std::this_thread::yield(); // start together
    for (Int i = 0; i < KEYS; i++) {
      Int shared = i;                     // both threads want it
      Int own = KEYS * (t + 1) + i;       // only this one
      Int *s = m.get(shared);
      Int *o = m(own);
      if (!s || !o || *s != shared * 10 || *o != own * 10) {
        seen[t].push_back(nullptr);
        return;
      }
      seen[t].push_back(s);
    }
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();
  ASSERT_EQ(seen[0].size(), size_t(KEYS));
  ASSERT_EQ(seen[1].size(), size_t(KEYS));
  EXPECT_EQ(seen[0], seen[1]); // one record per shared key
  EXPECT_EQ(calls.load(), KEYS * 3);
  EXPECT_EQ(m.count, KEYS * 3);
}
