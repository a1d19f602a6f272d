// Pak set: loaded paks joined into one tree of names, so that a path resolves once to the pak that
// holds its newest copy (the pak added last wins; a removed entry hides earlier paks' files). Its
// one instance Paks is what File::read searches before the disk.
//
// Lock order: the set's lock is taken before DisplayLock, never the other way round.
#pragma once
#include "misc/Types.h"
#include "misc/LinkedList.h"
#include "misc/Memc.h"
#include "misc/Pak.h"
#include "misc/Str.h"
#include "misc/Thread.h"

namespace KV {

class Secure;

// One element of the merged index: the pak and entry that hold it, and its children in the index.
struct PakSetElm {
  const Pak *pak;
  const PakEntry *entry;
  Int firstChild; // into the merged index
  Int children;
  CChar *name; // entry->name, kept here so that a lookup's binary search reads one record a step
};

class PakSet {
 public:
  PakSet();
  PakSet(const PakSet &) = delete;
  PakSet &operator=(const PakSet &) = delete;
  ~PakSet() { del(); }

  // Loads a pak (Pak::load) and appends it; with rebuild the index is built anew. A failed load
  // changes nothing.
  Bool add(const Str &path, Secure *cipher = nullptr, Bool rebuild = true);
  // The same over size bytes at data, which must outlive the set.
  Bool addMem(CPtr data, Long size, Secure *cipher = nullptr, Bool rebuild = true);
  // add, and on failure ends the program with "Can't load pak \"path\"".
  void addOrExit(const Str &path, Secure *cipher = nullptr, Bool rebuild = true);
  // Every pak linked into the executable (resources of type "PAK"), read through cipher; a
  // resource that cannot be found or loaded ends the program.
  void addExeResources(Secure *cipher = nullptr);
  // Builds the merged index of every pak, in the order they were added.
  void rebuild();
  // The element at path, walked as Pak::find walks one pak; null when absent. The caller holds
  // the lock; elements stay valid until del, as paks are never removed while the set lives.
  const PakSetElm *find(CChar *path) const;
  const PakSetElm *find(const Str &path) const { return find(path.text()); }
  PakSet &del();

  ThreadLock &lock() const { return lock_; }
  Int paks() const { return paks_.count; }
  Int topCount() const { return topCount_; }
  const Memc<PakSetElm> &index() const { return index_; }

  // The folder that relative disk paths are retried under (empty: none).
  Str dataFolder() const;
  void dataFolder(const Str &folder);

 private:
  Int topCount_ = 0;
  mutable ThreadLock lock_;
  LinkedListOf<Pak> paks_;
  Memc<PakSetElm> index_;
  Str dataFolder_;

  Bool append(Pak &loaded, Bool rebuild);
};
extern PakSet Paks;

} // namespace KV
