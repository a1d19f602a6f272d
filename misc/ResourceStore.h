// Resource stores: every shared resource is loaded once by name into a store of its kind and held
// through counted references. Sections: modes and the element record, ResourceStore, the typed
// store, ResourceRef.
//
// Names compare as paths (ComparePath: "/" equals "\", without case unless caseSensitive), and a
// name inside the data folder is stored relative to it. The elements are kept sorted by name, and a
// hash index over them answers lookups by name in one probe. Element records never move, so
// resource pointers stay valid while their element lives.
//
// Locking: each store has its own recursive lock, so a loader may use its store again. Lock order:
// a store's lock first, DisplayLock inside it. A thread that holds DisplayLock but not the store's
// lock leaves DisplayLock before it waits for the store's lock, and takes it back (as many times as
// it held it) once it no longer holds the store's lock.
#pragma once
#include "misc/Memv.h"
#include "misc/Str.h"
#include "misc/Thread.h"

namespace KV {

// --- modes and the element record ---
// What get does for a name that is not present.
enum ResourceMode : Int {
  RESOURCE_EXIT = 0,      // load; a failure gives null, and getOrExit ends the program
  RESOURCE_NULL = 1,      // load; a failure gives null
  RESOURCE_DUMMY = 2,     // load; a failure keeps a dummy, which later gets return as it is
  RESOURCE_FIND = 3,      // null, nothing added
  RESOURCE_ALL_DUMMY = 4, // a dummy, never loaded
  RESOURCE_IF_EXISTS = 5, // a dummy when the file is there, else null; never loaded
};

enum ResourceElmFlag : UInt {
  RESOURCE_ELM_DUMMY = 0x1,   // kept without a loaded file
  RESOURCE_ELM_LOADING = 0x2, // the loader is running: invisible to get and find
};

// The header of every element record; the resource follows at the store's dataOffset.
struct ResourceElm {
  Str name;       // relative to the data folder when it lay inside it
  UInt flags = 0;
  Int refCount = 0; // -1: permanent, never released
};

// --- ResourceStore ---
struct ResourceStore {
  typedef Bool (*Loader)(Ptr resource, ResourceElm &elm);
  typedef Bool (*UserLoader)(Ptr resource, ResourceElm &elm, Ptr user);
  typedef Bool (*CanDelete)(Ptr resource);

  Int mode = RESOURCE_EXIT;
  Bool caseSensitive = false; // may change while the store holds elements: they are re-sorted
  Int lockTookDisplayLock = 0; // DisplayLock levels that lock left, given back by unlock
  Int count = 0;               // entries of sorted
  Int dataOffset = Int(sizeof(ResourceElm));
  ResourceElm **sorted = nullptr; // by name, for binary search
  Memv elements;
  ThreadLock threadLock;
  Ptr user = nullptr;
  Loader loader;
  UserLoader userLoader = nullptr; // used when loader is null
  CanDelete canDelete = nullptr;   // may keep an element whose count reached 0

  // Records holding only the header until setLayout; mode 0, names without case.
  ResourceStore(Int blockElms, Loader loader = nullptr);
  ResourceStore(const ResourceStore &) = delete;
  ResourceStore &operator=(const ResourceStore &) = delete;
  ~ResourceStore();

  // Empties the store and sets the record layout (ctor and dtor build header and resource).
  void setLayout(UInt elmSize, Int dataOffset, ElmCtor ctor, ElmDtor dtor);
  void setLoader(UserLoader userLoader, Ptr user); // the plain loader is cleared

  // The resource for name, loaded when absent; null by mode. counted adds a reference, otherwise
  // the element becomes permanent. With path, path + "\" + name is tried first.
  Ptr get(CChar *name, CChar *path = nullptr, Bool counted = true);
  Ptr get(const Str &name, const Str &path = Str(), Bool counted = true) { return get(name.text(), path.text(), counted); }
  // get; in mode 0 a failure for a non-empty name ends the program.
  Ptr getOrExit(CChar *name, CChar *path = nullptr, Bool counted = true);
  Ptr getOrExit(const Str &name, const Str &path = Str(), Bool counted = true) {
    return getOrExit(name.text(), path.text(), counted);
  }
  // Only a present element that is not loading; never loads.
  Ptr find(CChar *name, CChar *path = nullptr, Bool counted = true);
  Ptr find(const Str &name, const Str &path = Str(), Bool counted = true) { return find(name.text(), path.text(), counted); }
  // The stored name of the element holding resource, relative to path when it lies inside it;
  // null for a foreign pointer or an element still loading. Points into the store.
  CChar *fileName(CPtr resource, CChar *path = nullptr);
  // Any pointer may be passed: one that no element holds changes nothing, and only the store's
  // own memory is read to tell.
  void addRef(CPtr resource);
  void release(CPtr resource);

  // In the element container's order, for iteration between lock and unlock; no check.
  Int elms() const { return elements.count(); }
  ResourceElm &elm(Int i) const { return *static_cast<ResourceElm *>(elements.elm(i)); }
  Ptr data(Int i) const { return static_cast<Byte *>(elements.elm(i)) + dataOffset; }
  void lock();
  void unlock();
  void del(); // every element destroyed, resources included

 protected:
  // Typed stores keep typed callbacks in the fields above; these call them with their own types.
  Bool (*callLoader)(const ResourceStore &store, Ptr resource, ResourceElm &elm) = CallLoader;
  Bool (*callCanDelete)(const ResourceStore &store, Ptr resource) = CallCanDelete;

 private:
  Int sortedMax = 0;
  Int blockElms;
  Bool deleting = false; // del is destroying the elements
  Bool orderCaseSensitive = false; // the rule sorted and the hash index were built with

  // Hash index over the sorted list, so that a lookup by name costs one probe: open addressing,
  // linear probing, at most half full. Names that ComparePath finds equal hash equally.
  struct HashSlot {
    UInt hash;
    ResourceElm *elm; // null: empty
  };
  HashSlot *hashSlots = nullptr;
  UInt hashMask = 0; // slots - 1; 0 without a table
  Int hashCount = 0;

  static Bool CallLoader(const ResourceStore &store, Ptr resource, ResourceElm &elm);
  static Bool CallCanDelete(const ResourceStore &store, Ptr resource);

  Int enterLock();
  void leaveLock(Int displayLevels);
  struct Guard;

  Ptr dataOf(ResourceElm *e) const { return reinterpret_cast<Byte *>(e) + dataOffset; }
  ResourceElm *elmOf(CPtr resource) const; // null for anything but a live element's resource
  ResourceElm *search(CChar *name, Int &pos) const; // binary search; a miss gives the insertion position
  ResourceElm *findName(CChar *name) const;         // through the hash index
  ResourceElm *lookUp(CChar *name, CChar *path);
  UInt nameHash(CChar *name) const;
  void hashInsert(ResourceElm *e);
  void hashRemove(ResourceElm *e);
  void rebuildHash(UInt slots);
  void followCaseRule(); // re-sorts and re-indexes after caseSensitive changed
  ResourceElm *insertSorted(ResourceElm *e); // the element that holds e's name afterwards
  void removeSorted(ResourceElm *e);
  Bool load(ResourceElm *e);
  void hold(ResourceElm *e, Bool counted);
};

// --- the typed store ---
// Function pointers change type only through void (*)(), and are called with their own type only.
template <typename To, typename From> inline To CastFunction(From f) {
  return reinterpret_cast<To>(reinterpret_cast<void (*)()>(f));
}

template <typename T> struct ResourceStoreOf : ResourceStore {
  typedef Bool (*Load)(T &resource, ResourceElm &elm);
  typedef Bool (*UserLoad)(T &resource, ResourceElm &elm, Ptr user);
  typedef Bool (*CanDeleteT)(T &resource);

  explicit ResourceStoreOf(Int blockElms, Load load = nullptr) : ResourceStore(blockElms) {
    static_assert(alignof(T) <= MEMV_HEADER_BYTES, "records keep 8-byte alignment only");
    constexpr UInt offset = (UInt(sizeof(ResourceElm)) + UInt(alignof(T)) - 1) & ~(UInt(alignof(T)) - 1);
    setLayout(offset + UInt(sizeof(T)), Int(offset),
              [](Ptr record) {
                new (record) ResourceElm;
                new (static_cast<Byte *>(record) + offset) T;
              },
              [](Ptr record) {
                reinterpret_cast<T *>(static_cast<Byte *>(record) + offset)->~T();
                static_cast<ResourceElm *>(record)->~ResourceElm();
              });
    loader = CastFunction<Loader>(load);
    callLoader = TypedCallLoader;
    callCanDelete = TypedCallCanDelete;
  }

  void setLoader(UserLoad load, Ptr user) { ResourceStore::setLoader(CastFunction<UserLoader>(load), user); }
  void setCanDelete(CanDeleteT f) { canDelete = CastFunction<CanDelete>(f); }

  T *get(CChar *name, CChar *path = nullptr, Bool counted = true) { return static_cast<T *>(ResourceStore::get(name, path, counted)); }
  T *get(const Str &name, const Str &path = Str(), Bool counted = true) { return get(name.text(), path.text(), counted); }
  T *getOrExit(CChar *name, CChar *path = nullptr, Bool counted = true) {
    return static_cast<T *>(ResourceStore::getOrExit(name, path, counted));
  }
  T *getOrExit(const Str &name, const Str &path = Str(), Bool counted = true) { return getOrExit(name.text(), path.text(), counted); }
  T *find(CChar *name, CChar *path = nullptr, Bool counted = true) { return static_cast<T *>(ResourceStore::find(name, path, counted)); }
  T *find(const Str &name, const Str &path = Str(), Bool counted = true) { return find(name.text(), path.text(), counted); }
  T &data(Int i) const { return *static_cast<T *>(ResourceStore::data(i)); }

 private:
  static Bool TypedCallLoader(const ResourceStore &store, Ptr resource, ResourceElm &elm) {
    if (store.loader) return CastFunction<Load>(store.loader)(*static_cast<T *>(resource), elm);
    if (store.userLoader) return CastFunction<UserLoad>(store.userLoader)(*static_cast<T *>(resource), elm, store.user);
    return false;
  }
  static Bool TypedCallCanDelete(const ResourceStore &store, Ptr resource) {
    return !store.canDelete || CastFunction<CanDeleteT>(store.canDelete)(*static_cast<T *>(resource));
  }
};

// --- ResourceRef ---
// A counted handle to a resource of Store. Copies add a reference, clearing or destroying releases
// one. Holds only the resource pointer, so containers may move it as raw bytes.
template <typename T, ResourceStoreOf<T> &Store> struct ResourceRef {
  ResourceRef() = default;
  ResourceRef(const ResourceRef &other) : data_(other.data_) { Store.addRef(data_); }
  ~ResourceRef() { release(); }

  ResourceRef &operator=(const ResourceRef &other) {
    if (data_ != other.data_) {
      T *keep = other.data_; // other may live inside the resource released below
      Store.addRef(keep);
      release();
      data_ = keep;
    }
    return *this;
  }

  // getOrExit: in mode 0 a missing resource ends the program.
  ResourceRef &load(CChar *name, CChar *path = nullptr) {
    release();
    data_ = Store.getOrExit(name, path, true);
    return *this;
  }
  ResourceRef &load(const Str &name, const Str &path = Str()) { return load(name.text(), path.text()); }
  // load by a plain or an 8-bit name (a missing resource ends the program in mode 0).
  ResourceRef &set(CChar *name) { return load(name); }
  ResourceRef &set(CChar8 *name) { return load(Str(name)); }
  // Null when missing.
  ResourceRef &get(CChar *name, CChar *path = nullptr) {
    release();
    data_ = Store.get(name, path, true);
    return *this;
  }
  ResourceRef &get(const Str &name, const Str &path = Str()) { return get(name.text(), path.text()); }
  static ResourceRef find(CChar *name, CChar *path = nullptr) {
    ResourceRef r;
    r.data_ = Store.find(name, path, true);
    return r;
  }
  static ResourceRef find(const Str &name, const Str &path = Str()) { return find(name.text(), path.text()); }
  // A handle to a resource given by address: counted when it belongs to Store; a resource of no
  // store is held as a plain pointer, kept alive by its owner.
  static ResourceRef Of(T *resource) {
    ResourceRef r;
    Store.addRef(resource);
    r.data_ = resource;
    return r;
  }

  void release() {
    T *held = data_;
    data_ = nullptr;
    Store.release(held);
  }
  void clear() { release(); }

  T *resource() const { return data_; }
  T *operator->() const { return data_; }
  T &operator*() const { return *data_; }
  explicit operator Bool() const { return data_ != nullptr; }

 private:
  T *data_ = nullptr;
};

} // namespace KV
