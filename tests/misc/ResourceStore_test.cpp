#include "misc/ResourceStore.h"
#include "misc/EngineLocks.h"
#include "misc/File.h"
#include "misc/Text.h"
#include "misc/App.h"

#include "TestUtil.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <algorithm>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace KV;

namespace {

struct Res {
  Int value = 0;
  Str loadedAs;
  static std::atomic<Int> live;
  Res() { live++; }
  ~Res() { live--; }
};
std::atomic<Int> Res::live{0};

std::atomic<Int> Loads{0};

// Names holding "missing" do not load; the resource remembers the name it was loaded as.
Bool LoadRes(Res &r, ResourceElm &elm) {
  Loads++;
  if (TextContains(elm.name.text(), u"missing")) return false;
  r.value = elm.name.length();
  r.loadedAs = elm.name;
  return true;
}

std::string U8(CChar *t) {
  std::string out;
  for (; t && *t; t++) out += char(*t);
  return out;
}

ResourceElm &ElmOf(ResourceStore &store, CPtr resource) {
  for (Int i = 0; i < store.elms(); i++)
    if (store.data(i) == resource) return store.elm(i);
  static ResourceElm none;
  none.refCount = -99;
  return none;
}

struct Store : ResourceStoreOf<Res> {
  explicit Store(Int mode = RESOURCE_EXIT, Load load = LoadRes) : ResourceStoreOf<Res>(4, load) {
    this->mode = mode;
    Loads = 0;
  }
};

ResourceStoreOf<Res> RefStore(8, LoadRes);
typedef ResourceRef<Res, RefStore> ResRef;

} // namespace

// --- names and counts ---
TEST(ResourceStore, SameNameInOtherCaseSharesOneObject) {
  Store store;
  Res *a = store.get(u"Obj/a.gfx");
  Res *b = store.get(u"OBJ\\A.GFX");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(Loads, 1);
  EXPECT_EQ(ElmOf(store, a).refCount, 2);
  EXPECT_EQ(store.count, 1);
  EXPECT_EQ(U8(a->loadedAs.text()), "Obj/a.gfx");

  store.caseSensitive = true;
  Res *c = store.get(u"OBJ\\A.GFX");
  EXPECT_NE(c, a);
  EXPECT_EQ(store.count, 2);
}

TEST(ResourceStore, UncountedGetMakesThePermanent) {
  Store store;
  Res *a = store.get(u"a", nullptr, false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ElmOf(store, a).refCount, -1);
  store.release(a);
  store.release(a);
  store.addRef(a);
  EXPECT_EQ(ElmOf(store, a).refCount, -1);
  EXPECT_EQ(store.get(u"a"), a);
  EXPECT_EQ(ElmOf(store, a).refCount, -1);
  EXPECT_EQ(store.find(u"a"), a);
}

TEST(ResourceStore, ReleaseToZeroDestroysAndGetLoadsAgain) {
  Store store;
  Int liveBefore = Res::live;
  Res *a = store.get(u"a.mesh");
  store.addRef(a);
  store.release(a);
  EXPECT_EQ(store.count, 1);
  store.release(a);
  EXPECT_EQ(store.count, 0);
  EXPECT_EQ(store.elms(), 0);
  EXPECT_EQ(Res::live, liveBefore);
  EXPECT_EQ(store.find(u"a.mesh"), nullptr);
  Res *again = store.get(u"a.mesh");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Loads, 2);
}

TEST(ResourceStore, CanDeleteKeepsAnElementAtZero) {
  Store store;
  static Bool allow;
  allow = false;
  store.setCanDelete([](Res &) -> Bool { return allow; });
  Res *a = store.get(u"kept");
  store.release(a);
  EXPECT_EQ(store.count, 1);
  EXPECT_EQ(ElmOf(store, a).refCount, 0);
  EXPECT_EQ(store.get(u"kept"), a);
  EXPECT_EQ(Loads, 1);
  allow = true;
  store.release(a);
  EXPECT_EQ(store.count, 0);
}

TEST(ResourceStore, ManyNamesComeAndGo) {
  Store store;
  std::vector<Res *> held;
  auto name = [](Int i) {
    std::string digits = std::to_string(i);
    return std::u16string(u"Dir/Sub/n") + std::u16string(digits.begin(), digits.end());
  };
  for (Int i = 0; i < 600; i++) held.push_back(store.get(name(i).c_str()));
  std::mt19937 random(7);
  std::vector<Int> order(600);
  for (Int i = 0; i < 600; i++) order[size_t(i)] = i;
  std::shuffle(order.begin(), order.end(), random);
  for (Int k = 0; k < 400; k++) store.release(held[size_t(order[size_t(k)])]); // out of order, across probe runs
  EXPECT_EQ(store.count, 200);
  for (Int k = 0; k < 600; k++) {
    Int i = order[size_t(k)];
    std::u16string n = name(i);
    for (char16_t &c : n)
      if (c == '/') c = '\\';
    Res *found = store.find((n + u"\\").c_str(), nullptr, false);
    if (k < 400) EXPECT_EQ(found, nullptr) << i;
    else EXPECT_EQ(found, held[size_t(i)]) << i;
  }
  for (Int k = 0; k < 400; k++) EXPECT_NE(store.get(name(order[size_t(k)]).c_str()), nullptr);
  EXPECT_EQ(store.count, 600);
  EXPECT_EQ(Loads, 1000);
}

// --- modes ---
TEST(ResourceStore, EachModeForAMissingFile) {
  struct Case { Int mode; Bool gives; UInt flags; Int loads; };
  const Case cases[] = {
      {RESOURCE_EXIT, false, 0, 1},           {RESOURCE_NULL, false, 0, 1},
      {RESOURCE_DUMMY, true, RESOURCE_ELM_DUMMY, 1}, {RESOURCE_FIND, false, 0, 0},
      {RESOURCE_ALL_DUMMY, true, RESOURCE_ELM_DUMMY, 0}, {RESOURCE_IF_EXISTS, false, 0, 0},
  };
  for (const Case &c : cases) {
    Store store(c.mode);
    Res *r = store.get(u"missing.gfx");
    EXPECT_EQ(r != nullptr, c.gives) << c.mode;
    EXPECT_EQ(Loads, c.loads) << c.mode;
    EXPECT_EQ(store.count, c.gives ? 1 : 0) << c.mode;
    EXPECT_EQ(store.elms(), store.count) << c.mode;
    if (!r) continue;
    EXPECT_EQ(ElmOf(store, r).flags, c.flags) << c.mode;
    EXPECT_EQ(store.get(u"MISSING.gfx"), r) << c.mode; // the same dummy, not loaded again
    EXPECT_EQ(Loads, c.loads) << c.mode;
    EXPECT_EQ(ElmOf(store, r).refCount, 2) << c.mode;
  }
}

TEST(ResourceStore, ModesThatLookAtTheDisk) {
  KV::Test::TempDir temp("kv_store");
  std::string dir = temp.path;
  std::ofstream(dir + "/there.gfx") << "x";
  Str folder(dir.c_str());
  Str there = folder + u"/there.gfx";

  Store ifExists(RESOURCE_IF_EXISTS);
  Res *r = ifExists.get(there);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(ElmOf(ifExists, r).flags, UInt(RESOURCE_ELM_DUMMY));
  EXPECT_EQ(Loads, 0);
  EXPECT_EQ(r->value, 0); // never loaded
  EXPECT_EQ(ifExists.get(u"there.gfx", folder.text()), r); // the same path
  // With a path: path + "\" + name is the name when that file exists.
  std::ofstream(dir + "/also.gfx") << "x";
  Res *p = ifExists.get(u"also.gfx", folder.text());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(U8(ifExists.fileName(p)), dir + "\\also.gfx");
  EXPECT_EQ(ifExists.get(u"nothere.gfx", folder.text()), nullptr);

  Store allDummy(RESOURCE_ALL_DUMMY);
  Res *d = allDummy.get(u"there.gfx", folder.text());
  EXPECT_EQ(U8(allDummy.fileName(d)), dir + "\\there.gfx");
  Res *e = allDummy.get(u"nothere.gfx", folder.text());
  EXPECT_EQ(U8(allDummy.fileName(e)), "nothere.gfx");

  // Mode 2 names a failed dummy path + "\" + name when that file exists.
  Store dummy(RESOURCE_DUMMY);
  std::ofstream(dir + "/missing.gfx") << "x";
  Res *m = dummy.get(u"missing.gfx", folder.text());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Loads, 2); // path + name, then the name
  EXPECT_EQ(U8(dummy.fileName(m)), dir + "\\missing.gfx");
  std::filesystem::remove_all(dir);
}

TEST(ResourceStore, GetOrExit) {
  Store store;
  EXPECT_EQ(store.getOrExit(u""), nullptr);
  EXPECT_EQ(store.getOrExit(nullptr), nullptr);
  EXPECT_NE(store.getOrExit(u"fine.gfx"), nullptr);
  EXPECT_EXIT(store.getOrExit(u"missing.gfx"), testing::ExitedWithCode(255), "Can't load \"missing.gfx\"");
  EXPECT_EXIT(store.getOrExit(u"missing.gfx", u"Some\\Path"), testing::ExitedWithCode(255),
              "Can't load \"missing.gfx\"\nAdditional path \"Some\\\\Path\"");
  EXPECT_EXIT(
      {
        App.language = LANG_POLISH;
        store.getOrExit(u"missing.gfx", u"P");
      },
      testing::ExitedWithCode(255), "Nie mo\xC5\xBC" "na wczyta\xC4\x87 \"missing.gfx\"\nDodatkowa \xC5\x9B" "cie\xC5\xBC" "ka \"P\"");
  Store quiet(RESOURCE_NULL);
  EXPECT_EQ(quiet.getOrExit(u"missing.gfx"), nullptr);
}

// --- loaders ---
namespace {
Store *Recursive;
Res *SeenOwn, *SeenOther;
Bool LoadAskingTheStore(Res &r, ResourceElm &elm) {
  if (!EqualPath(elm.name.text(), u"outer")) return true;
  SeenOwn = Recursive->get(elm.name); // still loading: null
  SeenOther = Recursive->get(u"dependency");
  return true;
}
} // namespace

TEST(ResourceStore, ALoaderAskingForItsOwnNameGetsNull) {
  Store store(RESOURCE_EXIT, LoadAskingTheStore);
  Recursive = &store;
  SeenOwn = SeenOther = reinterpret_cast<Res *>(1);
  Res *outer = store.get(u"outer");
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(SeenOwn, nullptr);
  EXPECT_NE(SeenOther, nullptr);
  EXPECT_EQ(store.find(u"dependency"), SeenOther);
  EXPECT_EQ(store.count, 2);
}

TEST(ResourceStore, UserLoaderGetsItsPointer) {
  Store store;
  static Ptr seen;
  Int tag = 7;
  store.setLoader([](Res &r, ResourceElm &, Ptr user) -> Bool {
    seen = user;
    return true;
  }, &tag);
  EXPECT_EQ(store.loader, nullptr);
  EXPECT_NE(store.get(u"x"), nullptr);
  EXPECT_EQ(seen, &tag);
}

// --- paths and the data folder ---
TEST(ResourceStore, PathsAndFileNames) {
  static Bool pathFails;
  pathFails = false;
  Store store(RESOURCE_EXIT, [](Res &r, ResourceElm &elm) -> Bool {
    Loads++;
    r.loadedAs = elm.name;
    return !(pathFails && TextContains(elm.name.text(), u"\\"));
  });
  Res *a = store.get(u"a.mesh", u"Obj");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(U8(a->loadedAs.text()), "Obj\\a.mesh");
  EXPECT_EQ(U8(store.fileName(a)), "Obj\\a.mesh");
  EXPECT_EQ(U8(store.fileName(a, u"Obj")), "a.mesh");
  EXPECT_EQ(U8(store.fileName(a, u"Other")), "Obj\\a.mesh");
  EXPECT_EQ(store.get(u"obj/A.MESH"), a);
  EXPECT_EQ(store.get(u"a.mesh", u"Obj/"), a);
  EXPECT_EQ(store.find(u"a.mesh"), nullptr); // only Obj\a.mesh is there

  pathFails = true; // path + name fails: the plain name is loaded
  Res *b = store.get(u"b.mesh", u"Obj");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(U8(store.fileName(b)), "b.mesh");
  EXPECT_EQ(store.get(u"b.mesh", u"Obj"), b);

  // A path of 259 characters or more is not joined.
  std::u16string longPath(259, u'p');
  Res *c = store.get(u"c.mesh", longPath.c_str());
  EXPECT_EQ(U8(store.fileName(c)), "c.mesh");
  Int n = 0;
  EXPECT_EQ(store.fileName(&n), nullptr);
}

TEST(ResourceStore, NamesInsideTheDataFolderAreStoredRelative) {
  FilePakHooks saved = PakHooks;
  PakHooks.dataFolder = [] { return Str(u"/game/data/"); };
  Store store;
  Res *a = store.get(u"/game/data/Gfx/a.gfx");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(U8(store.fileName(a)), "Gfx/a.gfx");
  EXPECT_EQ(store.get(u"gfx\\A.gfx"), a);
  EXPECT_EQ(store.get(u"/GAME/data/gfx/a.gfx"), a);
  // A path inside the data folder is made relative before it is joined.
  Res *b = store.get(u"b.gfx", u"/game/data/Gfx");
  EXPECT_EQ(U8(store.fileName(b)), "Gfx\\b.gfx");
  EXPECT_EQ(store.get(u"/game/data/Gfx/b.gfx"), b);
  EXPECT_EQ(Loads, 2);
  PakHooks = saved;
}

// --- foreign pointers ---
TEST(ResourceStore, ForeignPointersChangeNothingAndAreNotRead) {
  Store store, other;
  Res *mine = store.get(u"mine");
  Res *theirs = other.get(u"theirs");
  Int onStack = 0;
  // Two pages nobody may read: a store that looked at them would crash.
  Byte *guard = static_cast<Byte *>(mmap(nullptr, 2 * 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(guard, MAP_FAILED);
  CPtr foreign[] = {theirs, &onStack, guard + 4096, guard + 64, reinterpret_cast<Byte *>(mine) + 1,
                    reinterpret_cast<Byte *>(mine) - 8, reinterpret_cast<CPtr>(UIntPtr(16)),
                    reinterpret_cast<CPtr>(~UIntPtr(0) - 15)};
  for (CPtr p : foreign) {
    store.addRef(p);
    store.release(p);
    store.release(p);
    EXPECT_EQ(store.fileName(p), nullptr);
  }
  EXPECT_EQ(ElmOf(store, mine).refCount, 1);
  EXPECT_EQ(ElmOf(other, theirs).refCount, 1);
  EXPECT_EQ(store.count, 1);
  munmap(guard, 2 * 4096);
  // A released element's old address is foreign too.
  store.release(mine);
  store.release(mine);
  store.addRef(mine);
  EXPECT_EQ(store.count, 0);
}

// --- iteration and deletion ---
TEST(ResourceStore, IterationAndDel) {
  Store store;
  Int liveBefore = Res::live;
  store.get(u"one");
  store.get(u"two");
  store.get(u"three", nullptr, false);
  store.lock();
  std::vector<std::string> names;
  for (Int i = 0; i < store.elms(); i++) names.push_back(U8(store.elm(i).name.text()) + "=" + std::to_string(store.data(i).value));
  store.unlock();
  EXPECT_EQ(names, (std::vector<std::string>{"one=3", "two=3", "three=5"}));
  store.del();
  EXPECT_EQ(store.count, 0);
  EXPECT_EQ(store.elms(), 0);
  EXPECT_EQ(Res::live, liveBefore);
  EXPECT_NE(store.get(u"one"), nullptr);
  EXPECT_EQ(Loads, 4);
}

// --- references ---
TEST(ResourceStore, ReferencesCountTheirCopies) {
  {
    ResRef a;
    a.get(u"ref.gfx");
    ASSERT_TRUE(a);
    Res *r = a.resource();
    EXPECT_EQ(ElmOf(RefStore, r).refCount, 1);
    {
      ResRef b(a), c;
      c = a;
      c = c;
      EXPECT_EQ(ElmOf(RefStore, r).refCount, 3);
      ResRef f = ResRef::find(u"REF.gfx");
      EXPECT_EQ(f.resource(), r);
      EXPECT_EQ(ElmOf(RefStore, r).refCount, 4);
      EXPECT_EQ(ResRef::find(u"absent").resource(), nullptr);
    }
    EXPECT_EQ(ElmOf(RefStore, r).refCount, 1);
    ResRef other;
    other.load(u"other.gfx");
    a = other; // releases ref.gfx to zero
    EXPECT_EQ(RefStore.find(u"ref.gfx", nullptr, false), nullptr);
    EXPECT_EQ(a.resource(), other.resource());
    a.clear();
    EXPECT_FALSE(a);
    a.get(u"missing.gfx");
    EXPECT_FALSE(a);
  }
  EXPECT_EQ(RefStore.count, 0);
}

// --- threads ---
// A thread that holds the display lock asks the store while the other thread's loader, inside
// the store, waits for the display lock: the first must step out of the display lock.
static Int LockOrderScenario() {
  static Store *store;
  static std::atomic<Bool> inLoader;
  Store s(RESOURCE_EXIT, [](Res &r, ResourceElm &elm) -> Bool {
    if (EqualPath(elm.name.text(), u"texture")) {
      inLoader = true;
      DisplayLock.enter(); // as a loader creating a texture
      r.value = 1;
      DisplayLock.leave();
    }
    return true;
  });
  store = &s;
  inLoader = false;
  auto start = std::chrono::steady_clock::now();
  DisplayLock.enter();
  DisplayLock.enter(); // held twice: both levels are given back
  std::thread loaderThread([] { store->get(u"texture"); });
  while (!inLoader) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the loader now waits for the lock
  Res *mine = s.get(u"drawn");
  Bool held = DisplayLock.ownedByCaller();
  DisplayLock.leave();
  Bool stillHeld = DisplayLock.ownedByCaller();
  DisplayLock.leave();
  loaderThread.join();
  auto took = std::chrono::steady_clock::now() - start;
  if (!mine || !held || !stillHeld || DisplayLock.ownedByCaller()) return 2;
  if (!s.find(u"texture") || s.find(u"texture")->value != 1) return 3;
  return took < std::chrono::seconds(1) ? 0 : 1;
}

TEST(ResourceStore, DisplayLockHolderAndLoaderBothFinish) {
  // In a child with an alarm, so that a deadlock fails the test instead of hanging it.
  EXPECT_EXIT(
      {
        alarm(5);
        std::_Exit(LockOrderScenario());
      },
      testing::ExitedWithCode(0), "");
}

TEST(ResourceStore, LockStepsOutOfTheDisplayLock) {
  Store store;
  DisplayLock.enter();
  store.lock();
  EXPECT_FALSE(DisplayLock.ownedByCaller());
  store.lock();
  store.unlock();
  EXPECT_FALSE(DisplayLock.ownedByCaller());
  store.unlock();
  EXPECT_TRUE(DisplayLock.ownedByCaller());
  DisplayLock.leave();
  EXPECT_FALSE(DisplayLock.ownedByCaller());
  store.unlock(); // not held: nothing
  EXPECT_FALSE(DisplayLock.ownedByCaller());
}

TEST(ResourceStore, ThreadsShareOneStore) {
  Store store;
  static constexpr Int THREADS = 4, ROUNDS = 2000;
  std::vector<std::thread> threads;
  for (Int t = 0; t < THREADS; t++)
    threads.emplace_back([&store, t] {
      CChar *names[] = {u"a", u"b", u"c", u"d"};
      for (Int i = 0; i < ROUNDS; i++) {
        Res *r = store.get(names[(i + t) & 3]);
        if (i % 7 == 0) DisplayLock.enter();
        Res *again = store.get(names[(i + t) & 3]);
        if (i % 7 == 0) DisplayLock.leave();
        store.release(again);
        store.release(r);
      }
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(store.count, 0);
  EXPECT_EQ(store.elms(), 0);
}
