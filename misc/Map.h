// Keyed map that creates its data on demand from a key, keeps the elements sorted by key for
// binary search and guards itself with its own lock; ThreadLockGuard gives a lock back once.
#pragma once
#include "misc/Memv.h"
#include "misc/Sort.h"
#include "misc/Thread.h"

#include <cstddef>

namespace KV {

// --- ThreadLockGuard ---

// Enters the lock and leaves it exactly once: at leave, or at destruction when still held.
struct ThreadLockGuard {
  Bool held;
  ThreadLock *lock;

  explicit ThreadLockGuard(ThreadLock &lock) : held(true), lock(&lock) { lock.enter(); }
  ~ThreadLockGuard() { leave(); }
  ThreadLockGuard(const ThreadLockGuard &) = delete;
  ThreadLockGuard &operator=(const ThreadLockGuard &) = delete;

  void leave() {
    if (held) {
      held = false;
      lock->leave();
    }
  }
};

// --- _Map ---

// What get does for an absent key.
enum MapMode : Int {
  MAP_EXIT = 0,      // create; a failure gives null, and ends the program through operator()
  MAP_NULL = 1,      // create; a failure gives null, and the next get tries again
  MAP_DUMMY = 2,     // create; a failure leaves a dummy element that later gets return as it is
  MAP_FIND = 3,      // null, nothing created
  MAP_ALL_DUMMY = 4, // a dummy element, create not called
};

enum MapElmFlag : UInt {
  MAP_ELM_DUMMY = 0x1,
  MAP_ELM_CREATING = 0x2, // invisible to find and get until create has succeeded
};

// Element records: a UInt flags word, then key and data at keyOffset and dataOffset. Records
// never move, so data pointers stay valid until their element is removed.
//
// threadLock guards count, sorted, elements and the records' flags: find, get, removeAt and del
// take it themselves; iteration with key and data needs lock and unlock around it. It is recursive,
// so create may use the same map. mode, user and the callbacks are set before the map is shared.
struct _Map {
  typedef Bool (*CreateFunc)(Ptr data, CPtr key, Ptr user);
  typedef void (*CopyKeyFunc)(Ptr dest, CPtr src);

  Int mode = MAP_EXIT;
  Int count = 0; // entries of sorted
  Int keyOffset = Int(sizeof(UInt)), dataOffset = Int(sizeof(UInt));
  Ptr *sorted = nullptr; // element records ordered by key
  Int sortedMax = 0;     // capacity of sorted
  Int blockElms;
  Memv elements;
  ThreadLock threadLock;
  Ptr user;
  CreateFunc create;
  CompareFunc compare; // (key a, key b)
  CopyKeyFunc copyKey;

  _Map(Int blockElms, CreateFunc create, CompareFunc compare, Ptr user, CopyKeyFunc copyKey);
  _Map(const _Map &) = delete;
  _Map &operator=(const _Map &) = delete;
  ~_Map() { del(); }

  // Empties the map and sets the record layout (the record's ctor and dtor build key and data).
  void setLayout(UInt elmSize, Int keyOffset, Int dataOffset, ElmCtor ctor, ElmDtor dtor);

  Ptr find(CPtr key);       // a present element's data unless it is being created; null key: null
  Ptr get(CPtr key);        // find or create by mode
  Ptr operator()(CPtr key); // get; in MAP_EXIT a failure for a non-null key ends the program

  // In the element container's order, for iteration under lock; no check.
  Ptr key(Int i) const { return static_cast<Byte *>(elements.elm(i)) + keyOffset; }
  Ptr data(Int i) const { return static_cast<Byte *>(elements.elm(i)) + dataOffset; }
  UInt &flags(Int i) const { return *static_cast<UInt *>(elements.elm(i)); }
  void removeAt(Int i); // in the element container's order; nothing unless 0 <= i < count
  void lock() { threadLock.enter(); }
  void unlock() { threadLock.leave(); }
  void del();

 protected:
  Ptr keyOf(CPtr elm) const { return const_cast<Byte *>(static_cast<const Byte *>(elm)) + keyOffset; }
  Ptr dataOf(CPtr elm) const { return const_cast<Byte *>(static_cast<const Byte *>(elm)) + dataOffset; }
  static UInt &flagsOf(Ptr elm) { return *static_cast<UInt *>(elm); }
  // The record with key, else null with pos where it would be inserted. Under threadLock.
  Ptr search(CPtr key, Int &pos) const;
  void insertSorted(Int pos, Ptr elm);
  void removeSorted(Ptr elm);
};

// --- Map ---

// Keys are ordered by CompareKeys; create (data, key, user) builds the data of a new key, with
// data default-constructed before it runs.
template <typename Key> Int CompareKeysDefault(const Key &a, const Key &b) { return a < b ? -1 : (b < a ? 1 : 0); }

template <typename Key, typename Data, Int (*CompareKeys)(const Key &a, const Key &b) = CompareKeysDefault<Key>>
struct Map : _Map {
  typedef Bool (*Create)(Data &data, const Key &key, Ptr user);

  struct Elm {
    UInt flags;
    Key key;
    Data data;
    Elm() : flags(0), key(), data() {} // scalars start at zero
  };
  static_assert(alignof(Elm) <= MEMV_HEADER_BYTES, "records keep 8-byte alignment only");

  explicit Map(Create create = nullptr, Ptr user = nullptr, Int blockElms = 64)
      : _Map(blockElms, CreateThunk, CompareThunk, this, CopyKeyThunk), typedCreate(create), typedUser(user) {
    setLayout(UInt(sizeof(Elm)), Int(offsetof(Elm, key)), Int(offsetof(Elm, data)), ElmCtorOf<Elm>(),
              ElmDtorOf<Elm>());
  }

  Data *find(const Key &key) { return static_cast<Data *>(_Map::find(&key)); }
  Data *find(const Key *key) { return static_cast<Data *>(_Map::find(key)); }
  Data *get(const Key &key) { return static_cast<Data *>(_Map::get(&key)); }
  Data *get(const Key *key) { return static_cast<Data *>(_Map::get(key)); }
  Data *operator()(const Key &key) { return static_cast<Data *>(_Map::operator()(&key)); }
  Data *operator()(const Key *key) { return static_cast<Data *>(_Map::operator()(key)); }
  const Key &key(Int i) const { return *static_cast<const Key *>(_Map::key(i)); }
  Data &data(Int i) const { return *static_cast<Data *>(_Map::data(i)); }

 private:
  Create typedCreate;
  Ptr typedUser;

  static Bool CreateThunk(Ptr data, CPtr key, Ptr map) {
    Map *m = static_cast<Map *>(map);
    return m->typedCreate && m->typedCreate(*static_cast<Data *>(data), *static_cast<const Key *>(key), m->typedUser);
  }
  static Int CompareThunk(CPtr a, CPtr b) { return CompareKeys(*static_cast<const Key *>(a), *static_cast<const Key *>(b)); }
  static void CopyKeyThunk(Ptr dest, CPtr src) { *static_cast<Key *>(dest) = *static_cast<const Key *>(src); }
};

} // namespace KV
