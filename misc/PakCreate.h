// Pak creation and update. Creation turns a tree of source nodes into a pak file of the newest
// layout, compressing what is worth compressing; update rebuilds a loaded pak from its unchanged
// entries and a list of changes into a new file.
// Sections: source nodes, creation, update lists, update.
#pragma once
#include "misc/Types.h"
#include "misc/DateTime.h"
#include "misc/File.h"
#include "misc/Memb.h"
#include "misc/Pak.h"
#include "misc/Str.h"

namespace KV {

class Secure;

// --- source nodes ---
// One file or folder of the tree to write. Its data comes from data (not owned, read from its
// start) or, when data is null and diskPath is set, from that disk file, opened only while its
// entry is written so that a tree of many files needs no open file per node.
struct PakNode {
  Bool exists = true;      // false: a removed entry (hides the path in earlier paks of a set)
  Bool folder = false;
  Bool compressed = false; // data already holds a compressed stream, stored unchanged
  Str name;                // one path component
  File *data = nullptr;    // null for folders, removed nodes and disk sources
  UInt checksum = 0;       // CRC-32 of the uncompressed data, 0 = none yet
  DateTime modifyTime;
  Str diskPath;            // disk source: the file, and its length when the tree was made
  Long diskSize = 0;

  PakNode();
  PakNode(const PakNode &) = delete;
  PakNode &operator=(const PakNode &) = delete;

  Int childCount() const { return children_.count; }
  PakNode &child(Int i) const { return *static_cast<PakNode *>(children_[i]); }
  PakNode &newChild();
  void removeChild(Int i); // with its subtree; the others keep their order
  void clearChildren();
  // The last child of that name (without case), or -1.
  Int findChild(CChar *name) const;

 private:
  _Memb children_; // of PakNode, blocks of 32
};

// --- creation ---
enum PakCreateFlag : Int {
  PAK_CREATE_SHORTEN = 0x1,     // a single top folder is replaced by its children
  PAK_CREATE_HEADER_ONLY = 0x2, // no entry data is written
  PAK_CREATE_NO_FILE = 0x4,     // nothing is written: only the Pak record is filled
  PAK_CREATE_CHECKSUMS = 0x8,   // missing checksums are computed
};

// Writes a new pak of the top nodes at path, enciphered with cipher (null: plain), compressing
// with codec and level (COMPRESS_NONE: none; names of already compressed kinds and "wav" are
// never compressed, nor data that does not get smaller). Of equal names among siblings the one
// given last is kept. On success pak describes the written file and can be read at once; on
// failure pak is empty and a partial file may be left at path.
Bool PakCreate(Pak &pak, const Memb<PakNode> &nodes, const Str &path, Int flags = 0, Secure *cipher = nullptr,
               Int codec = 0, Int level = 9);

// --- update lists ---
enum PakSourceKind : Byte {
  PAK_SOURCE_PUT = 0,     // put this file or folder at path
  PAK_SOURCE_TAKE_OUT = 1, // take path out, with everything below it
  PAK_SOURCE_REMOVED = 2, // store a removed entry at path
};

// One change of an update.
struct PakSource {
  Byte kind = PAK_SOURCE_PUT; // PakSourceKind
  Str path;                   // components separated by '/' or '\\'
  UInt checksum = 0;
  DateTime modifyTime;
  File data; // owned; closed for folders and removed entries
  Bool folder = false;
  Bool compressed = false; // data holds a compressed stream
};

struct PakSourceList : Memb<PakSource> {
  explicit PakSourceList(Int blockElms = 32) : Memb<PakSource>(blockElms) {}
  PakSourceList &init(Int blockElms); // empties the list and sets its block size
};

// --- update ---
// Rebuilds pak with the changes into a new file at path: every entry that no change names is
// copied with its stored bytes unchanged (compressed ones stay compressed), then the changes are
// applied in list order. pak must stay loaded until it returns.
Bool PakUpdate(const Pak &pak, PakSourceList &changes, const Str &path, Secure *cipher = nullptr, Int codec = 0,
               Int level = 9);

} // namespace KV
