// Pak reader: lookup helpers, entry comparison, loading (the four layouts and their checks),
// lookup and names, the header writer.
#include "misc/Pak.h"
#include "misc/Char.h"
#include "misc/Memc.h"
#include "misc/Memory.h"
#include "misc/Secure.h"
#include "misc/Sort.h"
#include "misc/Text.h"
#include "misc/compress/Compress.h"

#include <cstring>

namespace KV {

// Every File opens compressed pak entries through the front-end once pak code is linked in.
[[maybe_unused]] static const Bool DecompressHookSet = (PakHooks.decompress = Decompress, true);

static Bool GetU32(File &f, UInt &v) { return f.get(&v, 4); }
static Bool Fits(Long bytes) { return bytes <= 0x7FFFFFFF; } // the largest block the heap gives

// --- lookup helpers ---
Bool PakNextPart(CChar *&path, PakPathPart &part, Bool &last) {
  NeedCharTables();
  Int n = 0;
  for (Char c; (c = path[n]) && c != '/' && c != '\\'; n++) {
    if (n >= PAK_MAX_COMPONENT) return false;
    part.key[n] = CharOrderTable[c];
  }
  if (!n) return false;
  part.key[n] = 0;
  part.length = n;
  last = !path[n];
  path += last ? n : n + 1;
  return true;
}

Bool PakEntryEqual(const PakEntry *a, const PakEntry *b) {
  Bool absentA = !a || a->removed(), absentB = !b || b->removed();
  if (absentA || absentB) return absentA == absentB;
  if (a->size != b->size) return false;
  if (a->size && CompareDateTimeApprox(a->modifyTime, b->modifyTime, 1)) return false;
  return !a->checksum || !b->checksum || a->checksum == b->checksum;
}

// --- loading ---
Pak &Pak::del() {
  FreeBytes(owned_);
  FreeBytes(names_);
  FreeBytes(entries_);
  path_.del();
  topCount_ = nameChars_ = entryCount_ = 0;
  dataStart_ = ownedSize_ = memorySize_ = 0;
  source_ = PAK_FROM_NONE;
  cipher_ = nullptr;
  memory_ = nullptr;
  return *this;
}

void Pak::swap(Pak &other) {
  Byte tmp[sizeof(Pak)]; // no field points into the record
  std::memcpy(tmp, static_cast<void *>(this), sizeof(Pak));
  std::memcpy(static_cast<void *>(this), static_cast<void *>(&other), sizeof(Pak));
  std::memcpy(static_cast<void *>(&other), tmp, sizeof(Pak));
}

Bool Pak::loadFile(File &f) {
  del();
  if (loadHeader(f)) return true;
  del();
  return false;
}

Bool Pak::loadTable(CPtr data, Long size) {
  del();
  File f;
  Bool ok = f.readMemory(data, size) && loadHeader(f, true);
  // No source: the offsets point into data that is not here.
  source_ = PAK_FROM_NONE;
  memory_ = nullptr;
  memorySize_ = dataStart_ = 0;
  if (!ok) del();
  return ok;
}

Bool Pak::loadMem(CPtr data, Long size, Secure *cipher) {
  File f;
  if (!f.readMemory(data, size, cipher)) {
    del();
    return false;
  }
  return loadFile(f);
}

Bool Pak::load(const Str &path, Secure *cipher) {
  del();
  File f;
  Bool compressed;
  if (!f.read(path, compressed, cipher)) return false;
  if (compressed) {
    // Decompressed into growable memory: the pak needs one block of its own.
    Long size = f.size();
    Ptr data = size > 0 && size <= 0x7FFFFFFF ? AllocBytes(Int(size)) : nullptr;
    if (!data || !f.get(data, Int(size)) || !loadMem(data, size, nullptr)) {
      FreeBytes(data);
      return false;
    }
    owned_ = data;
    ownedSize_ = size;
    return true;
  }
  if (!loadFile(f)) return false;
  if (source_ == PAK_FROM_DISK) {
    // Inside another pak on disk: entries are read straight out of the outer file.
    const Pak *outer = static_cast<const Pak *>(f.pak());
    path_ = outer ? outer->path_ : path;
  }
  return true;
}

namespace {

// Reads little-endian fields out of the entry table held in memory.
struct Fields {
  const Byte *p;
  UInt u32() {
    UInt v;
    std::memcpy(&v, p, 4);
    p += 4;
    return v;
  }
  Long s64() {
    Long v;
    std::memcpy(&v, p, 8);
    p += 8;
    return v;
  }
  void time(DateTime &t) {
    Byte form[DateTime::MEMORY_FORM_SIZE];
    std::memcpy(form, p, sizeof(form));
    p += sizeof(form);
    t.fromMemoryForm(form);
  }
};

// The stored forms of one entry before the checks.
struct RawEntry {
  UInt flags = 0, name = 0, parent = 0, firstChild = 0, children = 0, size = 0, storedSize = 0, checksum = 0;
  Long dataOffset = 0;
  DateTime time;
};

enum Layout { LAYOUT_LEGACY, LAYOUT_V0, LAYOUT_V1, LAYOUT_V2 };

} // namespace

Bool Pak::loadHeader(File &f, Bool tableOnly) {
  if (f.kind() == FILE_DISK && !f.writing()) {
    source_ = PAK_FROM_DISK;
  } else if (f.kind() == FILE_MEM_FIXED) {
    source_ = PAK_FROM_MEMORY;
    memory_ = f.memData();
    memorySize_ = f.offset() + f.size();
  } else {
    return false; // growable memory has no one block that data offsets could point into
  }
  cipher_ = f.cipher();

  UInt magic, version = 0;
  if (!GetU32(f, magic)) return false;
  Layout layout;
  if (magic == PAK_MAGIC_LEGACY) {
    layout = LAYOUT_LEGACY;
  } else if (magic == PAK_MAGIC && f.getVarUInt(version) && version <= 2) {
    layout = Layout(LAYOUT_V0 + version);
  } else {
    return false;
  }

  // Counts come first; each is checked against the bytes left before anything is allocated.
  UInt top, count = 0, base = 0, skipped, nameCount = 0;
  auto getNames = [&]() {
    if (!GetU32(f, nameCount) || nameCount > ULong(f.left()) / 2 || !Fits((Long(nameCount) + 1) * 2)) return false;
    // One more 0 behind the stored names, so that every name index in range is terminated.
    names_ = static_cast<Char *>(AllocBytes(Int(nameCount + 1) * 2));
    if (!names_ || !f.get(names_, Int(nameCount) * 2)) return false;
    names_[nameCount] = 0;
    nameChars_ = Int(nameCount);
    return true;
  };
  if (!GetU32(f, top)) return false;
  switch (layout) {
    case LAYOUT_LEGACY:
    case LAYOUT_V0:
      if (!GetU32(f, count) || !GetU32(f, base) || !GetU32(f, skipped)) return false;
      if (layout == LAYOUT_V0 && !getNames()) return false;
      break;
    case LAYOUT_V1:
      if (!GetU32(f, count) || !getNames()) return false;
      break;
    case LAYOUT_V2:
      if (!getNames() || !GetU32(f, count)) return false;
      break;
  }
  static const Int entryBytes[] = {PAK_LEGACY_ENTRY_BYTES, PAK_V0_ENTRY_BYTES, PAK_V1_ENTRY_BYTES, PAK_V2_ENTRY_BYTES};
  const Int stride = entryBytes[layout];
  if (count > ULong(f.left()) / ULong(stride) || top > count) return false;
  // Every table of the pak must fit one block of the heap.
  if (!Fits(Long(count) * stride) || !Fits(Long(count) * Long(sizeof(PakEntry))) ||
      (layout == LAYOUT_LEGACY && !Fits(Long(count) * PAK_LEGACY_NAME_BYTES * 2)))
    return false;
  const Int n = Int(count);

  Byte *table = static_cast<Byte *>(AllocBytes(n * stride));
  Char *legacyNames = nullptr;
  if (layout == LAYOUT_LEGACY) {
    legacyNames = static_cast<Char *>(AllocBytes(n * PAK_LEGACY_NAME_BYTES * 2)); // 63 characters and a 0 each, at most
  }
  entries_ = static_cast<PakEntry *>(AllocBytes(n * Int(sizeof(PakEntry))));
  Byte *owner = static_cast<Byte *>(AllocBytesZeroed(n));
  Bool ok = n == 0 || (table && entries_ && owner && (layout != LAYOUT_LEGACY || legacyNames) && f.get(table, n * stride));
  entryCount_ = ok ? n : 0;
  topCount_ = ok ? Int(top) : 0;
  dataStart_ = f.offset() + f.pos();
  // Entry data must lie inside the stream: between the end of the header and the stream's end.
  // A table alone knows no data: any offset and size a writer could give passes.
  const Long dataBytes = tableOnly ? (Long(1) << 62) : f.size() - f.pos();

  Int legacyChars = 0;
  for (Int i = 0; ok && i < n; i++) {
    Fields r{table + Long(i) * stride};
    RawEntry e;
    switch (layout) {
      case LAYOUT_LEGACY: {
        const Byte *name = r.p;
        r.p += PAK_LEGACY_NAME_BYTES;
        e.name = UInt(legacyChars);
        for (Int c = 0; c < PAK_LEGACY_NAME_BYTES - 1 && name[c]; c++) legacyNames[legacyChars++] = WidenChar(Char8(name[c]));
        legacyNames[legacyChars++] = 0;
        e.parent = r.u32(), e.firstChild = r.u32(), e.children = r.u32();
        e.dataOffset = Long(r.u32()) - base;
        e.storedSize = e.size = r.u32();
        break;
      }
      case LAYOUT_V0:
        e.name = r.u32(), e.parent = r.u32(), e.firstChild = r.u32(), e.children = r.u32();
        e.dataOffset = Long(r.u32()) - base;
        e.storedSize = e.size = r.u32();
        r.time(e.time);
        break;
      case LAYOUT_V1:
        e.flags = r.u32() & 0xFF;
        e.name = r.u32(), e.parent = r.u32(), e.firstChild = r.u32(), e.children = r.u32();
        e.dataOffset = r.s64();
        e.storedSize = e.size = r.u32();
        r.p += 4;
        r.time(e.time);
        break;
      case LAYOUT_V2:
        e.flags = r.p[0];
        r.p += 4;
        e.name = r.u32(), e.parent = r.u32(), e.firstChild = r.u32(), e.children = r.u32();
        e.dataOffset = r.s64();
        e.size = r.u32(), e.storedSize = r.u32(), e.checksum = r.u32();
        r.time(e.time);
        break;
    }

    // The checks: indexes inside the table, names inside the name buffer, data inside the stream.
    if (layout != LAYOUT_LEGACY && e.name >= nameCount) ok = false;
    if (e.parent != 0xFFFFFFFFu && e.parent >= count) ok = false;
    if (e.children && (e.firstChild >= count || e.children > count - e.firstChild)) ok = false;
    if (e.size > 0x7FFFFFFFu || e.storedSize > 0x7FFFFFFFu) ok = false;
    // Version 1 stores only the uncompressed length: a packed entry's stored length is found below.
    const Bool packedV1 = layout == LAYOUT_V1 && (e.flags & PAK_COMPRESSED) && e.size;
    if (packedV1) {
      if (e.dataOffset < 0 || e.dataOffset >= dataBytes) ok = false;
    } else if (e.storedSize) {
      if (e.dataOffset < 0 || e.dataOffset > dataBytes || Long(e.storedSize) > dataBytes - e.dataOffset) ok = false;
    } else if (e.dataOffset < 0 || e.dataOffset > dataBytes) {
      e.dataOffset = 0; // nothing is read; older writers leave any offset there
    }
    if (!ok) break;

    PakEntry &out = entries_[i];
    out.name = (layout == LAYOUT_LEGACY ? legacyNames : names_) + e.name;
    out.flags = Byte(e.flags);
    out.parent = Int(e.parent);
    out.firstChild = e.children ? Int(e.firstChild) : 0;
    out.children = Int(e.children);
    out.dataOffset = e.dataOffset;
    out.size = Int(e.size);
    out.storedSize = Int(e.storedSize);
    out.checksum = e.checksum;
    out.modifyTime = e.time;
  }

  if (ok && layout == LAYOUT_V1) ok = packedSizesV1(dataBytes);

  // Every entry sits in at most one group (the top level or one folder's children): then walks
  // from the top can neither loop nor meet an entry twice.
  for (Int i = 0; ok && i < topCount_; i++) owner[i] = 1;
  for (Int i = 0; ok && i < n; i++) {
    const PakEntry &e = entries_[i];
    for (Int c = e.firstChild, end = e.firstChild + e.children; c < end; c++) {
      if (owner[c]) {
        ok = false;
        break;
      }
      owner[c] = 1;
    }
  }

  if (layout == LAYOUT_LEGACY && ok) {
    names_ = legacyNames;
    nameChars_ = legacyChars;
    legacyNames = nullptr;
  }
  FreeBytes(legacyNames);
  FreeBytes(table);
  FreeBytes(owner);
  return ok;
}

// A packed version-1 entry can read up to the next entry's data or the end of the data: that
// becomes its stored length. Entries of a well-formed pak lie back to back, so the bytes between
// hold its stream; a damaged table that leaves no byte fails.
Bool Pak::packedSizesV1(Long dataBytes) {
  Long *starts = static_cast<Long *>(AllocBytes((entryCount_ ? entryCount_ : 1) * Int(sizeof(Long))));
  if (!starts) return false;
  Int count = 0;
  for (Int i = 0; i < entryCount_; i++)
    if (entries_[i].size) starts[count++] = entries_[i].dataOffset;
  SortRaw(starts, count, Int(sizeof(Long)), [](CPtr a, CPtr b) {
    Long x = *static_cast<const Long *>(a), y = *static_cast<const Long *>(b);
    return Int(x > y) - Int(x < y);
  }, false);
  Bool ok = true;
  for (Int i = 0; ok && i < entryCount_; i++) {
    PakEntry &e = entries_[i];
    if (!e.compressed() || !e.size) continue;
    Bool found;
    Int next = BinarySearchIndex(count, found, [&](Int k) { return starts[k] <= e.dataOffset ? -1 : 1; });
    Long end = next < count ? starts[next] : dataBytes, stored = end - e.dataOffset;
    if (stored <= 0 || stored > 0x7FFFFFFF) ok = false;
    else e.storedSize = Int(stored);
  }
  FreeBytes(starts);
  return ok;
}

// --- lookup and names ---
const PakEntry *Pak::find(CChar *path, Bool allowRemoved) const {
  if (!path || !topCount_) return nullptr;
  PakPathPart part;
  Bool last;
  const PakEntry *group = entries_;
  Int count = topCount_;
  while (PakNextPart(path, part, last)) {
    const PakEntry *found = PakFindPart(group, count, part, [](const PakEntry &e) { return e.name; });
    if (!found) return nullptr;
    if (last) return !found->removed() || allowRemoved ? found : nullptr;
    group = entries_ + found->firstChild;
    count = found->children;
  }
  return nullptr;
}

Int Pak::indexOf(const PakEntry &entry) const {
  UIntPtr at = UIntPtr(&entry) - UIntPtr(entries_);
  if (!entries_ || at >= UIntPtr(entryCount_) * sizeof(PakEntry) || at % sizeof(PakEntry)) return -1;
  return Int(at / sizeof(PakEntry));
}

Str Pak::fullName(Int index) const {
  if (UInt(index) >= UInt(entryCount_)) return Str();
  // Parents are checked to lie in the table, not to form a tree: a walk longer than the table loops.
  Memc<Int> chain;
  Int chars = 0;
  for (Int i = index; i >= 0; i = entries_[i].parent) {
    if (chain.count >= entryCount_) return Str();
    chain.add(i);
    chars += TextLength(entries_[i].name) + 1;
  }
  Str out;
  out.reserveWide(chars + 1);
  for (Int d = chain.count - 1; d >= 0; d--) {
    out += entries_[chain[d]].name;
    if (d) out += u'\\';
  }
  return out;
}

FilePakEntry Pak::fileEntry(const PakEntry &entry) const {
  FilePakEntry e;
  e.pak = this;
  e.inMemory = source_ == PAK_FROM_MEMORY;
  e.path = path_.text();
  e.memory = memory_;
  e.memorySize = memorySize_;
  e.cipher = cipher_;
  e.offset = dataStart_ + entry.dataOffset;
  e.storedSize = entry.storedSize;
  e.compressed = entry.compressed();
  e.removed = entry.removed();
  e.modifyTime = entry.modifyTime;
  return e;
}

// --- header writer ---
Long Pak::headerSize() const {
  return 4 + 1 + 4 + 4 + Long(nameChars_) * 2 + 4 + Long(entryCount_) * PAK_V2_ENTRY_BYTES;
}

Bool Pak::saveHeader(File &f) const {
  UInt top = UInt(topCount_), chars = UInt(nameChars_), count = UInt(entryCount_);
  f.putUInt(PAK_MAGIC).putVarUInt(PAK_VERSION).putUInt(top).putUInt(chars);
  if (!f.put(names_, nameChars_ * 2) || !f.put(&count, 4)) return false;
  // Entries go out in pieces of a fixed buffer: one put per piece instead of one per field.
  Byte buffer[PAK_V2_ENTRY_BYTES * 256];
  Int used = 0;
  for (Int i = 0; i < entryCount_; i++) {
    const PakEntry &e = entries_[i];
    Byte *p = buffer + used;
    UInt fields[4] = {UInt(e.name - names_), UInt(e.parent), UInt(e.firstChild), UInt(e.children)};
    UInt sizes[3] = {UInt(e.size), UInt(e.storedSize), e.checksum};
    Byte time[DateTime::MEMORY_FORM_SIZE];
    e.modifyTime.toMemoryForm(time);
    p[0] = e.flags;
    p[1] = p[2] = p[3] = 0;
    std::memcpy(p + 4, fields, 16);
    std::memcpy(p + 20, &e.dataOffset, 8);
    std::memcpy(p + 28, sizes, 12);
    std::memcpy(p + 40, time, 12);
    used += PAK_V2_ENTRY_BYTES;
    if (used == Int(sizeof(buffer)) || i == entryCount_ - 1) {
      if (!f.put(buffer, used)) return false;
      used = 0;
    }
  }
  return true;
}

} // namespace KV
