// Resource stores: the display-lock rule, construction, the sorted list and name lookup, get and
// its modes, references, iteration and deletion.
#include "misc/ResourceStore.h"
#include "misc/EngineLocks.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "misc/Memory.h"
#include "misc/System.h"
#include "misc/Sort.h"
#include "misc/Text.h"
#include "misc/Char.h"
#include "misc/App.h"

#include <climits>
#include <cstring>

namespace KV {

static constexpr Int JOINED_NAME_MAX = 259; // characters of path + "\" + name

static inline Bool IsPathSlash(Char c) { return c == '/' || c == '\\'; }

// --- the display-lock rule ---
// Returns the DisplayLock levels left on the way in; only the outermost entry leaves any.
Int ResourceStore::enterLock() {
  Int left = 0;
  if (!threadLock.ownedByCaller() && DisplayLock.ownedByCaller()) {
    left = DisplayLock.lock.section.depth; // read by its owner
    for (Int i = 0; i < left; i++) DisplayLock.leave();
  }
  threadLock.enter();
  return left;
}

void ResourceStore::leaveLock(Int displayLevels) {
  threadLock.leave();
  for (Int i = 0; i < displayLevels; i++) DisplayLock.enter();
}

// Enters the store's lock by the display-lock rule; gives both back at the end of the scope.
struct ResourceStore::Guard {
  ResourceStore &store;
  Int displayLevels;
  explicit Guard(ResourceStore &store) : store(store), displayLevels(store.enterLock()) {}
  ~Guard() { store.leaveLock(displayLevels); }
  Guard(const Guard &) = delete;
  Guard &operator=(const Guard &) = delete;
};

void ResourceStore::lock() {
  Bool outermost = !threadLock.ownedByCaller();
  Int left = enterLock();
  if (outermost) lockTookDisplayLock = left;
}

void ResourceStore::unlock() {
  if (!threadLock.ownedByCaller()) return;
  Int left = 0;
  if (threadLock.section.depth == 1) {
    left = lockTookDisplayLock;
    lockTookDisplayLock = 0;
  }
  leaveLock(left);
}

// --- construction ---
ResourceStore::ResourceStore(Int blockElms, Loader loader) : loader(loader), blockElms(blockElms) {
  elements.init(UInt(sizeof(ResourceElm)), blockElms, ElmCtorOf<ResourceElm>(), ElmDtorOf<ResourceElm>());
}

ResourceStore::~ResourceStore() { del(); }

void ResourceStore::setLayout(UInt elmSize, Int dataOffset, ElmCtor ctor, ElmDtor dtor) {
  del();
  this->dataOffset = dataOffset;
  elements.init(elmSize, blockElms, ctor, dtor);
}

void ResourceStore::setLoader(UserLoader userLoader, Ptr user) {
  Guard guard(*this);
  loader = nullptr;
  this->userLoader = userLoader;
  this->user = user;
}

Bool ResourceStore::CallLoader(const ResourceStore &store, Ptr resource, ResourceElm &elm) {
  if (store.loader) return store.loader(resource, elm);
  if (store.userLoader) return store.userLoader(resource, elm, store.user);
  return false;
}

Bool ResourceStore::CallCanDelete(const ResourceStore &store, Ptr resource) {
  return !store.canDelete || store.canDelete(resource);
}

// --- the sorted list and name lookup ---
ResourceElm *ResourceStore::search(CChar *name, Int &pos) const {
  Bool found;
  pos = BinarySearchIndex(count, found, [&](Int i) { return KeyFirst(ComparePath(name, sorted[i]->name.text(), caseSensitive)); });
  return found ? sorted[pos] : nullptr;
}

// Every character counts by its compare key, slashes as one, and trailing slashes not at all:
// ComparePath lets one trailing separator match the end of the other name. Keys go four to a
// 64-bit word, so that one multiply mixes four characters.
template <Bool CASE> static UInt PathHash(CChar *name, Int n) {
  auto key = [](Char c) -> ULong { return IsPathSlash(c) ? ULong('/') : CASE ? ULong(c) : ULong(CharOrderTable[c]); };
  const ULong M = 0x9E3779B97F4A7C15ull;
  ULong h = ULong(n) * M;
  Int i = 0;
  for (; i + 4 <= n; i += 4)
    h = (h ^ (key(name[i]) | key(name[i + 1]) << 16 | key(name[i + 2]) << 32 | key(name[i + 3]) << 48)) * M;
  ULong tail = 0;
  for (Int shift = 0; i < n; i++, shift += 16) tail |= key(name[i]) << shift;
  h = (h ^ tail) * M;
  h ^= h >> 32;
  h *= M;
  return UInt(h >> 32);
}

// The length of name without its trailing slashes.
static Int HashedLength(CChar *name, Int &length) {
  length = TextLength(name);
  Int n = length;
  while (n && IsPathSlash(name[n - 1])) n--;
  return n;
}

UInt ResourceStore::nameHash(CChar *name) const {
  NeedCharTables();
  Int length, n = HashedLength(name, length);
  return caseSensitive ? PathHash<true>(name, n) : PathHash<false>(name, n);
}

// A name spelled exactly as stored needs no character-by-character path compare.
static Bool SamePath(CChar *name, Int length, const Str &stored, Bool caseSensitive) {
  if (length == stored.length() && !std::memcmp(name, stored.text(), size_t(length) * sizeof(Char))) return true;
  return !ComparePath(name, stored.text(), caseSensitive);
}

ResourceElm *ResourceStore::findName(CChar *name) const {
  if (!hashMask) return nullptr;
  NeedCharTables();
  Int length, n = HashedLength(name, length);
  UInt h = caseSensitive ? PathHash<true>(name, n) : PathHash<false>(name, n);
  for (UInt i = h & hashMask;; i = (i + 1) & hashMask) {
    const HashSlot &slot = hashSlots[i];
    if (!slot.elm) return nullptr;
    if (slot.hash == h && SamePath(name, length, slot.elm->name, caseSensitive)) return slot.elm;
  }
}

void ResourceStore::rebuildHash(UInt slots) {
  FreeBytes(hashSlots);
  hashMask = 0;
  hashCount = 0;
  if (!slots) return;
  hashSlots = static_cast<HashSlot *>(AllocBytesZeroed(ElmsBytes(slots, sizeof(HashSlot))));
  hashMask = slots - 1;
  for (Int i = 0; i < count; i++) hashInsert(sorted[i]);
}

void ResourceStore::hashInsert(ResourceElm *e) {
  if (UInt(hashCount + 1) * 2 > hashMask + 1) { // also when there is no table: it indexes sorted
    UInt slots = hashMask ? (hashMask + 1) * 2 : 16;
    while (UInt(count) * 2 > slots) slots *= 2;
    rebuildHash(slots); // sorted holds e already
    return;
  }
  UInt h = nameHash(e->name.text());
  UInt i = h & hashMask;
  while (hashSlots[i].elm) i = (i + 1) & hashMask;
  hashSlots[i] = {h, e};
  hashCount++;
}

// Backward-shift removal: later slots of the run move up, so no probe chain is cut.
void ResourceStore::hashRemove(ResourceElm *e) {
  if (!hashMask) return;
  UInt i = nameHash(e->name.text()) & hashMask;
  while (hashSlots[i].elm != e) {
    if (!hashSlots[i].elm) return;
    i = (i + 1) & hashMask;
  }
  for (UInt j = (i + 1) & hashMask; hashSlots[j].elm; j = (j + 1) & hashMask) {
    UInt home = hashSlots[j].hash & hashMask;
    // Slot j may move to i when its home does not lie cyclically in (i, j].
    Bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (stays) continue;
    hashSlots[i] = hashSlots[j];
    i = j;
  }
  hashSlots[i].elm = nullptr;
  hashCount--;
}

void ResourceStore::followCaseRule() {
  if (caseSensitive == orderCaseSensitive) return;
  orderCaseSensitive = caseSensitive;
  Bool cs = caseSensitive;
  if (count > 1)
    SortElms(sorted, count, [cs](ResourceElm *a, ResourceElm *b) { return ComparePath(a->name.text(), b->name.text(), cs); });
  if (hashMask) rebuildHash(hashMask + 1);
}

// Names are unique: an element whose name is taken is not inserted, and the holder is returned.
ResourceElm *ResourceStore::insertSorted(ResourceElm *e) {
  Int pos;
  if (ResourceElm *other = search(e->name.text(), pos)) return other;
  if (count >= sortedMax) {
    Int max = Int(PowerOf2AtLeast(UInt(count) + 1));
    ReallocBytes(sorted, ElmsBytes(max, sizeof(ResourceElm *)), ElmsBytes(count, sizeof(ResourceElm *)));
    sortedMax = max;
  }
  MoveBytes(sorted + pos + 1, sorted + pos, Int((count - pos) * sizeof(ResourceElm *)));
  sorted[pos] = e;
  count++;
  hashInsert(e);
  return e;
}

void ResourceStore::removeSorted(ResourceElm *e) {
  Int pos;
  if (search(e->name.text(), pos) != e) return;
  MoveBytes(sorted + pos, sorted + pos + 1, Int((count - pos - 1) * sizeof(ResourceElm *)));
  count--;
  hashRemove(e);
}

// Only addresses are compared until the slot is known to lie in this store's blocks, so a foreign
// pointer is never read through.
ResourceElm *ResourceStore::elmOf(CPtr resource) const {
  if (!resource || deleting) return nullptr;
  UIntPtr a = UIntPtr(resource), back = UIntPtr(dataOffset) + MEMV_HEADER_BYTES;
  if (a < back) return nullptr;
  UIntPtr slotStart = a - back;
  Int slot = elements.slots.indexOf(reinterpret_cast<CPtr>(slotStart));
  if (slot < 0 || UIntPtr(elements.slots[slot]) != slotStart) return nullptr;
  Ptr record = reinterpret_cast<Byte *>(slotStart) + MEMV_HEADER_BYTES;
  return elements.indexOf(record) >= 0 ? static_cast<ResourceElm *>(record) : nullptr;
}

// path made relative to dataFolder, "\" and name, cut to 259 characters. False without a path,
// for the data folder itself, and for a relative path of 259 characters or more.
static Bool JoinedName(CChar *path, CChar *name, const Str &dataFolder, Str &out) {
  if (!NotEmpty(path)) return false;
  CChar *relative = dataFolder.length() ? SkipPathPrefix(path, dataFolder.text()) : path;
  if (!relative || TextLength(relative) >= JOINED_NAME_MAX) return false;
  out = relative;
  if (out.lastChar() != '\\' && out.lastChar() != '/') out += Char('\\'); // one separator, as a lookup compares them
  out += name;
  if (out.length() > JOINED_NAME_MAX) out.truncate(JOINED_NAME_MAX);
  return true;
}

// name without the data folder when it lies inside it.
static CChar *RelativeToData(CChar *name, const Str &dataFolder) {
  if (!dataFolder.length() || !PathStartsWith(name, dataFolder.text())) return name;
  CChar *rest = SkipPathPrefix(name, dataFolder.text());
  return rest ? rest : name;
}

ResourceElm *ResourceStore::lookUp(CChar *name, CChar *path) {
  followCaseRule();
  Str data;
  Bool haveData = false;
  if (NotEmpty(path)) {
    data = DataFolder();
    haveData = true;
    Str joined;
    if (JoinedName(path, name, data, joined))
      if (ResourceElm *e = findName(joined.text())) return e;
  }
  if (ResourceElm *e = findName(name)) return e;
  if (!haveData) data = DataFolder();
  CChar *relative = RelativeToData(name, data);
  return relative != name ? findName(relative) : nullptr;
}

// --- get and its modes ---
void ResourceStore::hold(ResourceElm *e, Bool counted) {
  if (!counted) e->refCount = -1;
  else if (e->refCount >= 0 && e->refCount < INT_MAX) e->refCount++;
}

Bool ResourceStore::load(ResourceElm *e) { return callLoader(*this, dataOf(e), *e); }

Ptr ResourceStore::get(CChar *name, CChar *path, Bool counted) {
  if (!NotEmpty(name)) return nullptr;
  Guard guard(*this);
  if (ResourceElm *e = lookUp(name, path)) {
    if (e->flags & RESOURCE_ELM_LOADING) return nullptr; // a loader asking for its own name
    hold(e, counted);
    return dataOf(e);
  }
  if (mode == RESOURCE_FIND) return nullptr;

  Str data = DataFolder(), joined;
  Bool hasJoined = JoinedName(path, name, data, joined);
  CChar *plain = RelativeToData(name, data);
  ResourceElm *e = static_cast<ResourceElm *>(elements.add());
  e->refCount = counted ? 1 : -1;

  // Places e under its name; when a loader meanwhile gave that name to another element, e goes
  // and the other one is returned as a lookup would return it.
  auto place = [&]() -> ResourceElm * {
    ResourceElm *holder = insertSorted(e);
    if (holder == e) return e;
    elements.removeElm(e);
    if (holder->flags & RESOURCE_ELM_LOADING) return nullptr;
    hold(holder, counted);
    return holder;
  };
  auto result = [&](ResourceElm *r) -> Ptr { return r ? dataOf(r) : nullptr; };

  if (mode == RESOURCE_ALL_DUMMY || mode == RESOURCE_IF_EXISTS) {
    if (hasJoined && PathExists(joined)) e->name = joined;
    else if (mode == RESOURCE_ALL_DUMMY || PathExists(Str(name))) e->name = plain;
    else {
      elements.removeElm(e);
      return nullptr;
    }
    e->flags = RESOURCE_ELM_DUMMY;
    return result(place());
  }

  e->flags = RESOURCE_ELM_LOADING;
  if (hasJoined) {
    e->name = joined;
    insertSorted(e); // nothing ran since the lookup: the name is free
    if (load(e)) {
      e->flags &= ~UInt(RESOURCE_ELM_LOADING);
      return dataOf(e);
    }
    removeSorted(e);
  }
  e->name = plain;
  ResourceElm *placed = place();
  if (placed != e) return result(placed);
  if (load(e)) {
    e->flags &= ~UInt(RESOURCE_ELM_LOADING);
    return dataOf(e);
  }
  removeSorted(e);
  if (mode == RESOURCE_DUMMY) {
    e->flags = RESOURCE_ELM_DUMMY;
    if (hasJoined && PathExists(joined)) e->name = joined;
    return result(place());
  }
  elements.removeElm(e);
  return nullptr;
}

Ptr ResourceStore::getOrExit(CChar *name, CChar *path, Bool counted) {
  Ptr r = get(name, path, counted);
  if (!r && mode == RESOURCE_EXIT && NotEmpty(name)) {
    Str message = Str(LanguageText(u"Can't load ", LANG_POLISH, u"Nie mo\u017Cna wczyta\u0107 ")) + u"\"" + name + u"\"";
    if (NotEmpty(path))
      message = message + u"\n" + LanguageText(u"Additional path ", LANG_POLISH, u"Dodatkowa \u015Bcie\u017Cka ") + u"\"" +
                path + u"\"";
    ExitWithError(message);
  }
  return r;
}

Ptr ResourceStore::find(CChar *name, CChar *path, Bool counted) {
  if (!NotEmpty(name)) return nullptr;
  Guard guard(*this);
  ResourceElm *e = lookUp(name, path);
  if (!e || (e->flags & RESOURCE_ELM_LOADING)) return nullptr;
  hold(e, counted);
  return dataOf(e);
}

// --- references ---
CChar *ResourceStore::fileName(CPtr resource, CChar *path) {
  Guard guard(*this);
  ResourceElm *e = elmOf(resource);
  if (!e || (e->flags & RESOURCE_ELM_LOADING)) return nullptr;
  CChar *name = e->name.text();
  if (NotEmpty(path)) {
    CChar *rest = SkipPathPrefix(name, path);
    if (rest) return rest;
  }
  return name;
}

void ResourceStore::addRef(CPtr resource) {
  if (!resource) return;
  Guard guard(*this);
  if (ResourceElm *e = elmOf(resource))
    if (e->refCount >= 0 && e->refCount < INT_MAX) e->refCount++;
}

void ResourceStore::release(CPtr resource) {
  if (!resource) return;
  Guard guard(*this);
  ResourceElm *e = elmOf(resource);
  // Permanent elements stay, and one still loading belongs to the get that loads it.
  if (!e || e->refCount < 0 || (e->flags & RESOURCE_ELM_LOADING)) return;
  if (e->refCount > 0) e->refCount--;
  if (e->refCount || !callCanDelete(*this, dataOf(e))) return;
  removeSorted(e);
  elements.removeElm(e); // the resource's destructor may release others of this store
}

// --- deletion ---
void ResourceStore::del() {
  Guard guard(*this);
  // Resource destructors that release into this store find nothing while it empties.
  deleting = true;
  FreeBytes(sorted);
  sortedMax = 0;
  count = 0;
  rebuildHash(0);
  elements.del();
  deleting = false;
}

} // namespace KV
