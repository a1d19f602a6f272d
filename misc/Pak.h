// Pak archive: one file holding a tree of folders and files. Its header and entry table are kept in
// memory; an entry's bytes are read on demand through a File that points into the pak's file or
// memory. The reader knows the legacy layout and versions 0 to 2 of the current one; the header is
// checked as it is read (index and child ranges, names, entry data inside the source), so a damaged
// pak fails to load and leaves the record empty instead of sending lookups and reads astray.
// Sections: flags and layouts, entry, lookup helpers, Pak.
//
// Tree: the top-level entries are 0 .. topCount - 1; the children of a folder are contiguous; every
// group of siblings is sorted by CompareText without case, which the lookups rely on.
#pragma once
#include "misc/Types.h"
#include "misc/Char.h"
#include "misc/DateTime.h"
#include "misc/Sort.h"
#include "misc/File.h"
#include "misc/Str.h"

namespace KV {

class Secure;

// --- flags and layouts ---
enum PakEntryFlag : Byte {
  PAK_COMPRESSED = 0x1, // the stored bytes are a compressed stream
  PAK_REMOVED = 0x2,    // this path has no file (hides it in earlier paks of a set)
  PAK_FOLDER = 0x4,
};

// Where a loaded pak's bytes are.
enum PakFrom : Byte {
  PAK_FROM_NONE = 0,
  PAK_FROM_DISK = 1,
  PAK_FROM_MEMORY = 2,
};

constexpr UInt PAK_MAGIC_LEGACY = 0x004B4150;  // "PAK" and a 0 byte
constexpr UInt PAK_MAGIC = 0x014B4150;         // "PAK" and a 1 byte, then the version
constexpr UInt PAK_VERSION = 2;                // what saveHeader writes
constexpr Int PAK_LEGACY_NAME_BYTES = 64;      // at most 63 characters and the terminator
constexpr Int PAK_LEGACY_ENTRY_BYTES = 84, PAK_V0_ENTRY_BYTES = 36, PAK_V1_ENTRY_BYTES = 48, PAK_V2_ENTRY_BYTES = 52;
constexpr Int PAK_MAX_COMPONENT = 259;         // longest path component a lookup accepts

// --- entry ---
struct PakEntry {
  CChar *name;      // into the pak's name buffer, terminated
  Byte flags;       // PakEntryFlag
  Int parent;       // -1 at the top level
  Int firstChild;   // children occupy firstChild .. firstChild + children - 1
  Int children;
  Long dataOffset;  // of the stored bytes, from the pak's data start
  Int size;         // uncompressed length; 0 = no data
  Int storedSize;   // bytes kept in the pak. Version 1 records none: for a compressed entry it
                    // is the bytes up to the next entry's data or the end of the data
  UInt checksum;    // CRC-32 of the uncompressed data; 0 = none recorded
  DateTime modifyTime;

  Bool compressed() const { return flags & PAK_COMPRESSED; }
  Bool removed() const { return flags & PAK_REMOVED; }
  Bool folder() const { return flags & PAK_FOLDER; }
};

// --- lookup helpers (shared with the pak set) ---
// One path component as sort keys (misc/Char.h), terminated by key 0.
struct PakPathPart {
  UShort key[PAK_MAX_COMPONENT + 1];
  Int length;
};
// Takes the component at path (up to '/', '\\' or the end) and moves path behind it and its
// separator; last tells that the text ended with it. False for an empty or too long component.
Bool PakNextPart(CChar *&path, PakPathPart &part, Bool &last);
// -1, 0 or 1 as name sorts before, with or behind the component (CompareText without case).
// Inline: it is the inner step of every lookup.
inline Int PakCompareName(CChar *name, const PakPathPart &part) {
  // Only the character 0 has key 0, so the two terminators end the walk together.
  for (Int i = 0;; i++) {
    UInt a = CharOrderTable[name[i]], b = part.key[i];
    if (a != b) return a < b ? -1 : 1;
    if (!a) return 0;
  }
}
// Binary search of one folder level (sorted by name) for a path part; null when absent.
template <class T, class NameOf> const T *PakFindPart(const T *group, Int count, const PakPathPart &part, NameOf name) {
  Bool found;
  Int i = BinarySearchIndex(count, found, [&](Int j) { return PakCompareName(name(group[j]), part); });
  return found ? group + i : nullptr;
}

// --- Pak ---
// Whether two entries hold the same file: a removed one counts as absent (two absent ones are
// equal); else equal sizes, for data modify times within 1 second, and equal checksums when both
// have one.
Bool PakEntryEqual(const PakEntry *a, const PakEntry *b);

class Pak {
 public:
  Pak() = default;
  Pak(const Pak &) = delete;
  Pak &operator=(const Pak &) = delete;
  ~Pak() { del(); }

  // Opens path with File::read (the pak set first, then the disk). A pak found as a compressed
  // entry of another pak is held in memory of its own; an uncompressed one is read straight out of
  // the outer pak's file or memory, through the outer pak's cipher. cipher applies to a disk file.
  Bool load(const Str &path, Secure *cipher = nullptr);
  // Over size bytes at data, which must outlive the pak (not copied, not owned).
  Bool loadMem(CPtr data, Long size, Secure *cipher = nullptr);
  // The header at f's position. Takes f's source and cipher; the data start is f's absolute
  // position after the header. A disk pak read this way knows no path: load sets it.
  Bool loadFile(File &f);
  // The header and entry tables alone (as saveHeader writes them, sent without the entry data):
  // the names, flags, sizes and times can be looked at, but no entry can be read. The bytes are
  // copied.
  Bool loadTable(CPtr data, Long size);
  Pak &del();

  // The entry at path (components split at '/' and '\\', without case), or null. A removed entry is
  // found only with allowRemoved.
  const PakEntry *find(CChar *path, Bool allowRemoved = false) const;
  const PakEntry *find(const Str &path, Bool allowRemoved = false) const { return find(path.text(), allowRemoved); }
  // The path from the top, components joined with '\\'; empty for an index outside the table.
  Str fullName(Int index) const;
  Str fullName(const PakEntry &entry) const { return fullName(indexOf(entry)); }
  Int indexOf(const PakEntry &entry) const; // -1 for an entry of another table

  // What a File needs to open the entry (File::readPakEntry, File::readPak).
  FilePakEntry fileEntry(const PakEntry &entry) const;

  // The newest layout: magic, version 2, top-level count, names, entry count, entries.
  Bool saveHeader(File &f) const;
  Long headerSize() const; // the bytes saveHeader writes

  Int topCount() const { return topCount_; }
  Int entryCount() const { return entryCount_; }
  const PakEntry &entry(Int i) const { return entries_[i]; }
  const PakEntry *entries() const { return entries_; }
  Long dataStart() const { return dataStart_; }
  Byte source() const { return source_; }
  Secure *cipher() const { return cipher_; }
  const Str &path() const { return path_; }
  CPtr memory() const { return memory_; }
  Long memorySize() const { return memorySize_; }

  void swap(Pak &other); // exchanges the two records whole; Files open on either must be closed

 private:
  friend struct PakWriter; // pak creation fills the record it writes

  Int topCount_ = 0;
  Long dataStart_ = 0;     // absolute position in the source where entry data begins
  Ptr owned_ = nullptr;    // the whole pak, when it was read into memory of its own
  Long ownedSize_ = 0;
  Char *names_ = nullptr;  // every name, each followed by a 0
  Int nameChars_ = 0;
  PakEntry *entries_ = nullptr;
  Int entryCount_ = 0;
  Byte source_ = PAK_FROM_NONE; // PakFrom
  Secure *cipher_ = nullptr; // not owned
  Str path_;               // the disk file that holds the entry data
  CPtr memory_ = nullptr;  // memory source: the bytes that data offsets point into
  Long memorySize_ = 0;

  Bool loadHeader(File &f, Bool tableOnly = false);
  Bool packedSizesV1(Long dataBytes); // version 1: the stored lengths of compressed entries
};

} // namespace KV
