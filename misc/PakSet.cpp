// Pak set: the one set and the file object's pak source, adding paks, the merged index, lookup.
#include "misc/PakSet.h"
#include "misc/Memory.h"
#include "misc/Sort.h"
#include "misc/Text.h"
#include "misc/App.h"
#include "port/os/Resources.h"

namespace KV {

// --- the one set ---
PakSet Paks;

// File::read looks here first: the lookup under the set's lock, the entry opened after it.
static Bool FindInSet(CPtr set, CChar *path, FilePakEntry &out) {
  const PakSet &paks = *static_cast<const PakSet *>(set);
  paks.lock().enter();
  const PakSetElm *elm = paks.find(path);
  if (elm) out = elm->pak->fileEntry(*elm->entry);
  paks.lock().leave();
  return elm != nullptr;
}

static Str PaksDataFolder() { return Paks.dataFolder(); }

// After Paks is built: the file object's pak source.
[[maybe_unused]] static const Bool HooksSet =
    (PakHooks.paks = &Paks, PakHooks.find = FindInSet, PakHooks.dataFolder = PaksDataFolder, true);

PakSet::PakSet() = default;

Str PakSet::dataFolder() const {
  lock_.enter();
  Str folder = dataFolder_;
  lock_.leave();
  return folder;
}

void PakSet::dataFolder(const Str &folder) {
  lock_.enter();
  dataFolder_ = folder;
  lock_.leave();
}

PakSet &PakSet::del() {
  lock_.enter();
  topCount_ = 0;
  index_.del();
  paks_.del();
  lock_.leave();
  return *this;
}

// --- adding paks ---
Bool PakSet::append(Pak &loaded, Bool rebuildIndex) {
  lock_.enter();
  paks_.add().swap(loaded); // the record moves into its node, whose address never changes
  lock_.leave();
  if (rebuildIndex) rebuild();
  return true;
}

Bool PakSet::add(const Str &path, Secure *cipher, Bool rebuildIndex) {
  Pak loaded;
  return loaded.load(path, cipher) && append(loaded, rebuildIndex);
}

Bool PakSet::addMem(CPtr data, Long size, Secure *cipher, Bool rebuildIndex) {
  Pak loaded;
  return loaded.loadMem(data, size, cipher) && append(loaded, rebuildIndex);
}

void PakSet::addOrExit(const Str &path, Secure *cipher, Bool rebuildIndex) {
  if (!add(path, cipher, rebuildIndex)) ExitWithError(Str(u"Can't load pak \"") + path + u"\"");
}

void PakSet::addExeResources(Secure *cipher) {
  for (const std::u16string &name : OS::LinkedResourceNames("PAK")) {
    CPtr data;
    Long size;
    if (!OS::FindLinkedResource("PAK", name.c_str(), data, size))
      ExitWithError(LangText(u"Can't load resource data from exe", LANG_POLISH, u"Nie mo\u017Cna wczyta\u0107 danych z pliku exe"));
    if (!addMem(data, size, cipher, true)) ExitWithError(u"Can't load pak from memory");
  }
}

// --- merged index ---
namespace {

// A group of entries of one pak that goes into a level: the top level, or one folder's children.
struct Range {
  const Pak *pak;
  Int first, count;
  Int next; // the next range of the same merged element; -1 at the end
};

// A merged element while its level is being built.
struct LevelElm {
  const Pak *pak;
  const PakEntry *entry;
  Int rangeHead, rangeTail; // its child ranges in the pool, in the order of the paks
  Bool alive;               // false: a later pak's removed entry deleted it
};

// A level still to place: the element whose children it holds (-1: the top level), its ranges.
struct PendingLevel {
  Int parent;
  Int rangeHead;
};

Int SearchLevel(const Memc<LevelElm> &level, Int count, CChar *name, Bool &found) {
  return BinarySearchIndex(count, found, [&](Int i) { return CompareText(level[i].entry->name, name); });
}

} // namespace

void PakSet::rebuild() {
  lock_.enter();
  Memc<PakSetElm> index;
  Memc<Range> ranges;
  Memc<LevelElm> level;
  Memc<PendingLevel> pending;
  Int topCount = 0;

  auto addRange = [&ranges](Int &head, Int &tail, const Pak *pak, Int first, Int count) {
    Int r = ranges.count;
    ranges.add({pak, first, count, -1});
    if (tail >= 0) ranges[tail].next = r;
    else head = r;
    tail = r;
  };

  Int topHead = -1, topTail = -1;
  for (LinkedListNode *node = paks_.first; node; node = node->next) {
    const Pak &pak = LinkedListOf<Pak>::elm(node);
    if (pak.topCount()) addRange(topHead, topTail, &pak, 0, pak.topCount());
  }
  pending.add({-1, topHead});

  // Depth first: a level's sub-levels are pushed in reverse, so the first element's comes next.
  while (pending.count) {
    PendingLevel todo = pending[--pending.count];
    level.clear();
    Int visible = 0; // elements of earlier paks, sorted: the ones a lookup of this pak's pass sees
    const Pak *passPak = nullptr;
    auto finishPass = [&]() {
      if (level.count == visible) return;
      SortElms(&level[0], level.count,
               [](const LevelElm &a, const LevelElm &b) { return CompareText(a.entry->name, b.entry->name); });
      visible = level.count;
    };
    for (Int r = todo.rangeHead; r >= 0; r = ranges[r].next) {
      const Range range = ranges[r]; // the pool grows inside the loop
      if (range.pak != passPak) {
        finishPass();
        passPak = range.pak;
      }
      for (Int i = range.first; i < range.first + range.count; i++) {
        const PakEntry &e = range.pak->entry(i);
        Bool found;
        Int at = SearchLevel(level, visible, e.name, found);
        if (e.removed()) {
          if (found) { // deleted with everything gathered under it
            level[at].alive = false;
            level[at].rangeHead = level[at].rangeTail = -1;
          }
          continue;
        }
        if (!found) {
          at = level.count;
          level.add({nullptr, nullptr, -1, -1, false});
        }
        LevelElm &elm = level[at];
        elm.pak = range.pak;
        elm.entry = &e;
        elm.alive = true;
        if (e.children) addRange(elm.rangeHead, elm.rangeTail, range.pak, e.firstChild, e.children);
      }
    }
    finishPass();

    Int first = index.count, alive = 0;
    for (Int i = 0; i < level.count; i++) alive += level[i].alive;
    if (todo.parent < 0) {
      topCount = alive;
    } else {
      index[todo.parent].firstChild = first;
      index[todo.parent].children = alive;
    }
    Int pushedFrom = pending.count;
    for (Int i = 0; i < level.count; i++) {
      const LevelElm &elm = level[i];
      if (!elm.alive) continue;
      index.add({elm.pak, elm.entry, 0, 0, elm.entry->name});
      if (elm.rangeHead >= 0) pending.add({index.count - 1, elm.rangeHead});
    }
    for (Int a = pushedFrom, b = pending.count - 1; a < b; a++, b--) {
      PendingLevel t = pending[a];
      pending[a] = pending[b];
      pending[b] = t;
    }
  }

  SwapBytes(&index_, &index, Int(sizeof(index_))); // the old index goes with the local one
  topCount_ = topCount;
  lock_.leave();
}

// --- lookup ---
const PakSetElm *PakSet::find(CChar *path) const {
  if (!path || !topCount_) return nullptr;
  PakPathPart part;
  Bool last;
  const PakSetElm *group = &index_[0];
  Int count = topCount_;
  while (PakNextPart(path, part, last)) {
    const PakSetElm *found = PakFindPart(group, count, part, [](const PakSetElm &e) { return e.name; });
    if (!found) return nullptr;
    if (last) return found;
    group = &index_[found->firstChild];
    count = found->children;
  }
  return nullptr;
}

} // namespace KV
