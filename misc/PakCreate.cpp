// Pak creation and update: source nodes, the entry table, writing, update.
#include "misc/PakCreate.h"
#include "misc/FileSystem.h"
#include "misc/Memc.h"
#include "misc/Memory.h"
#include "misc/Secure.h"
#include "misc/Sort.h"
#include "misc/System.h"
#include "misc/Text.h"
#include "misc/compress/Compress.h"

#include <cstring>

namespace KV {

// Turns a tree of source nodes into a pak file. The tree is flattened into parallel tables of
// nodes and entries, these are copied into the Pak record, and the data is then written while
// offsets, stored sizes and checksums are corrected in that same record. The header goes out
// before the data, so it is saved a second time when one of those values changed. An update takes
// the same path: the old pak's kept entries and then the changes are applied to one tree in
// memory, which is written like any other. Nodes are held by pointer throughout, so the source
// tree must live until writing ends.
static constexpr Int COPY_BUFFER = 8388608;  // one buffer moves all data of a creation
static constexpr Int TEMP_MEM_BLOCK = 65536; // blocks of compressed data waiting to be copied
static constexpr Int NODE_BLOCK = 32;

// --- source nodes ---
PakNode::PakNode() : children_(UInt(sizeof(PakNode)), NODE_BLOCK, ElmCtorOf<PakNode>(), ElmDtorOf<PakNode>()) {}

PakNode &PakNode::newChild() { return *static_cast<PakNode *>(children_.New()); }
void PakNode::removeChild(Int i) { children_.removeAt(i, true); }
void PakNode::clearChildren() { children_.del(); }

Int PakNode::findChild(CChar *name) const {
  // Searching from the end agrees with SortedGroup, which also lets the last given of equal names
  // win.
  for (Int i = children_.count - 1; i >= 0; i--)
    if (EqualText(child(i).name.text(), name)) return i;
  return -1;
}

// Destroys the list and constructs it again in the same storage, so references to the list stay
// usable while references to its former elements do not.
PakSourceList &PakSourceList::init(Int blockElms) {
  this->~PakSourceList();
  new (this) PakSourceList(blockElms);
  return *this;
}

// --- the entry table ---
namespace {

struct Ordered {
  const PakNode *node;
  Int given; // position among its siblings: equal names keep the one given last
};

// The nodes sorted by ComparePath without case, of equal names only the one given last.
void SortedGroup(Int count, const PakNode *(*at)(CPtr, Int), CPtr group, Memc<const PakNode *> &out) {
  Memc<Ordered> order;
  order.resize(count);
  for (Int i = 0; i < count; i++) order[i] = {at(group, i), i};
  // The tie on given makes the order total, so a run of equal names ends with the one given last.
  // An empty group passes null because there is no element 0 to take the address of.
  SortElms(order.count ? &order[0] : nullptr, order.count, [](const Ordered &a, const Ordered &b) {
    Int c = ComparePath(a.node->name.text(), b.node->name.text());
    return c ? c : a.given < b.given ? -1 : a.given > b.given ? 1 : 0;
  });
  out.clear();
  for (Int i = 0; i < order.count; i++) {
    // Skips every element whose successor has an equal name: "A", "b", "a" sort to "A", "a", "b",
    // and the later "a" and "b" remain.
    if (i + 1 < order.count && !ComparePath(order[i].node->name.text(), order[i + 1].node->name.text())) continue;
    out.add(order[i].node);
  }
}

// TopAt and ChildAt give SortedGroup one way to reach nodes, whether they lie in the caller's list
// or under a parent node.
const PakNode *TopAt(CPtr group, Int i) { return &(*static_cast<const Memb<PakNode> *>(group))[i]; }
const PakNode *ChildAt(CPtr node, Int i) { return &static_cast<const PakNode *>(node)->child(i); }

struct TableEntry {
  const PakNode *node;
  Int name; // index into the name buffer
};

} // namespace

// Fills a Pak record with what it writes; a friend of Pak.
struct PakWriter {
  // table and entries grow together in addEntry, so table[i] is the source of entries[i]; write
  // relies on the shared index to get back from an entry to its node.
  Memc<TableEntry> table;
  Memc<PakEntry> entries;
  Memc<Char> names;
  Int topCount = 0;

  Bool addEntry(const PakNode &node, Int parent);
  Bool build(Int count, const PakNode *(*at)(CPtr, Int), CPtr group, Int flags);
  void fill(Pak &pak, const Str &path, Secure *cipher, Long dataStart);
  static Bool write(Pak &pak, const Memc<TableEntry> &table, File *f, Int flags, Int codec, Int level);
  static Bool create(Pak &pak, Int count, const PakNode *(*at)(CPtr, Int), CPtr nodes, const Str &path, Int flags,
                     Secure *cipher, Int codec, Int level);
};

Bool PakWriter::addEntry(const PakNode &node, Int parent) {
  TableEntry &t = table.New();
  t.node = &node;
  // An index, not a pointer, because names may move as it grows; fill turns it into a pointer once
  // the buffer is final.
  t.name = names.count;
  for (CChar *c = node.name.text(); *c; c++) names.add(*c);
  names.add(0);

  PakEntry e;
  std::memset(static_cast<void *>(&e), 0, sizeof(e));
  e.parent = parent;
  e.flags = node.folder ? PAK_FOLDER : 0;
  e.modifyTime = node.modifyTime;
  // A removed node keeps only its name, parent, time and flags; its sizes stay 0, so write never
  // opens a source for it.
  if (!node.exists) {
    e.flags |= PAK_REMOVED;
  } else {
    Long size = 0, stored = 0;
    if (node.data) {
      stored = node.data->size();
      if (node.compressed) {
        // The uncompressed size is read out of the stream itself, which therefore has to stand at
        // its start.
        if (!node.data->pos(0)) return false;
        size = CompressedSize(*node.data);
      } else {
        size = stored;
      }
    } else if (node.diskPath.length()) {
      size = stored = node.diskSize;
    }
    // An empty source leaves sizes, checksum and the compressed flag at zero, even when the node
    // says its data is compressed.
    if (size > 0) {
      if (size > 0x7FFFFFFF || stored > 0x7FFFFFFF) return false; // entries hold 32-bit sizes
      e.size = Int(size);
      e.storedSize = Int(stored);
      e.checksum = node.checksum;
      if (node.data && node.compressed) e.flags |= PAK_COMPRESSED;
    }
  }
  entries.add(e);
  return true;
}

Bool PakWriter::build(Int count, const PakNode *(*at)(CPtr, Int), CPtr nodes, Int flags) {
  Memc<const PakNode *> group;
  SortedGroup(count, at, nodes, group);
  // Done once, for the top level only: a single folder inside that folder stays. An empty top
  // folder gives a pak without entries.
  if ((flags & PAK_CREATE_SHORTEN) && group.count == 1 && group[0]->folder && group[0]->exists) {
    // The pointer is taken out first, because SortedGroup clears group before refilling it.
    const PakNode *only = group[0];
    SortedGroup(only->childCount(), ChildAt, only, group);
  }
  for (Int i = 0; i < group.count; i++)
    if (!addEntry(*group[i], -1)) return false;
  topCount = entries.count;

  // Depth first: an entry's group of children is appended, then each child's groups in turn.
  struct Range {
    Int next, end;
  };
  // Each range is a group of siblings whose own children are still to be appended. With top
  // folders a (holding x, y) and b (holding z), the entries become a0 b1 x2 y3 z4: a gets
  // firstChild 2 and children 2, and b gets firstChild 4.
  Memc<Range> stack;
  stack.add({0, topCount});
  while (stack.count) {
    Range &r = stack[stack.count - 1];
    if (r.next >= r.end) {
      stack.count--;
      continue;
    }
    // Advanced before anything is pushed: adding to stack may move its elements, so r must not be
    // used after that.
    Int parent = r.next++;
    const PakNode &node = *table[parent].node;
    // Children below a removed node or a plain file are not written, even if the tree still holds
    // them.
    if (!node.exists || !node.folder || !node.childCount()) continue;
    SortedGroup(node.childCount(), ChildAt, &node, group);
    Int first = entries.count;
    for (Int i = 0; i < group.count; i++)
      if (!addEntry(*group[i], parent)) return false;
    // The whole group was appended in one go, so a first index and a count describe it. The parent
    // is reached by index because entries may have moved meanwhile.
    entries[parent].firstChild = first;
    entries[parent].children = group.count;
    stack.add({first, entries.count});
  }
  return true;
}

void PakWriter::fill(Pak &pak, const Str &path, Secure *cipher, Long dataStart) {
  pak.del();
  pak.names_ = static_cast<Char *>(AllocBytes(names.count * 2));
  if (names.count) names.copyTo(pak.names_);
  pak.nameChars_ = names.count;
  pak.entries_ = static_cast<PakEntry *>(AllocBytes(entries.count * Int(sizeof(PakEntry))));
  if (entries.count) entries.copyTo(pak.entries_);
  pak.entryCount_ = entries.count;
  // The copied entries carry no usable name until here; each gets a pointer into the record's own
  // buffer, independent of the writer's.
  for (Int i = 0; i < entries.count; i++) pak.entries_[i].name = pak.names_ + table[i].name;
  pak.topCount_ = topCount;
  pak.source_ = PAK_FROM_DISK;
  pak.path_ = path;
  pak.cipher_ = cipher;
  pak.dataStart_ = dataStart;
}

// --- writing ---
namespace {

// The source of one entry's data, opened from its start.
struct EntrySource {
  File disk;
  // Points either at the node's file or at the disk member above, so the struct must stay in place
  // while file is in use.
  File *file = nullptr;

  Bool open(const PakNode &node) {
    if (node.data) file = node.data;
    else if (node.diskPath.length() && disk.readDisk(node.diskPath)) file = &disk;
    else return false;
    return file->pos(0);
  }
};

// The CRC-32 of the uncompressed bytes; 0 when compressed data does not decompress.
UInt Checksum(File &src, Bool compressed) {
  UInt crc = 0;
  if (compressed) {
    File plain;
    plain.writeMemory(TEMP_MEM_BLOCK);
    if (Decompress(src, plain) && plain.pos(0)) crc = plain.crc32();
  } else {
    crc = src.crc32();
  }
  // The caller copies or compresses the same file next and expects it at its start.
  src.pos(0);
  return crc;
}

// All of src, then zeros up to size; a source longer than size fails.
Bool CopyPadded(File &src, File &dest, Ptr buffer, Long size) {
  // The entry's size was fixed when the table was built, but a disk file may have changed since. A
  // file recorded with 100 bytes that now has 90 gets 10 zeros, so the entry still fills its
  // recorded size.
  Long length = src.size();
  if (length > size) return false;
  return src.copy(dest, COPY_BUFFER, buffer, length) && (length == size || dest.put(nullptr, Int(size - length)));
}

Bool Compressible(const Str &name) {
  Str ext = PathExtension(name);
  return WorthCompressing(ext) && !EqualText(ext, "wav");
}

} // namespace

Bool PakWriter::write(Pak &pak, const Memc<TableEntry> &table, File *f, Int flags, Int codec, Int level) {
  const Bool writeData = f && !(flags & PAK_CREATE_HEADER_ONLY);
  const Bool checksums = flags & PAK_CREATE_CHECKSUMS;
  Bool changed = false; // whether the header written first no longer holds
  Ptr buffer = writeData ? AllocBytes(COPY_BUFFER) : nullptr;
  if (writeData && !buffer) return false;
  Bool ok = true;
  for (Int i = 0; ok && i < pak.entryCount_; i++) {
    PakEntry &e = pak.entries_[i];
    const PakNode &node = *table[i].node;
    if (writeData) {
      // Offsets count from the end of the header. With stored sizes 100, 50 and 10 the provisional
      // offsets are 0, 100 and 150; if the first packs to 60, the others land at 60 and 110 and
      // the header must be saved again.
      Long at = f->pos() - pak.dataStart_;
      if (e.dataOffset != at) changed = true;
      e.dataOffset = at;
    }
    // Empty entries still got their offset above. Without data to write, a source is opened only
    // to compute a missing checksum.
    if (!e.size || (!writeData && !(checksums && !e.checksum))) continue;
    EntrySource src;
    if (!src.open(node)) {
      ok = false;
      break;
    }
    File &data = *src.file;
    if (checksums && !e.checksum) {
      e.checksum = Checksum(data, e.compressed());
      changed = true;
    }
    if (!writeData) continue;
    // Already compressed data is copied as it stands, whatever codec was asked for.
    if (e.compressed()) {
      ok = data.copy(*f, COPY_BUFFER, buffer, e.storedSize);
    } else if (codec && Compressible(node.name)) {
      File packed;
      packed.writeMemory(TEMP_MEM_BLOCK);
      if (!Compress(data, packed, codec, level, true)) {
        // Packed data is used only when strictly smaller; at equal size the entry stays plain.
        ok = false;
      } else if (packed.size() < data.size()) {
        e.flags |= PAK_COMPRESSED;
        e.storedSize = Int(packed.size());
        changed = true;
        ok = packed.pos(0) && packed.copy(*f, COPY_BUFFER, buffer, packed.size());
      } else {
        // Compress has read the source, so it is rewound before the plain copy.
        ok = data.pos(0) && CopyPadded(data, *f, buffer, e.size);
      }
    } else {
      ok = CopyPadded(data, *f, buffer, e.size);
    }
  }
  FreeBytes(buffer);
  if (!ok || !f) return ok;
  if (!f->flush()) return false;
  if (changed) {
    Long end = f->pos();
    // Saved over the first header, which works only while the new one ends no later than
    // dataStart_; beyond that it would overwrite entry data. Names and entry count are unchanged
    // since then.
    if (!f->pos(0) || !pak.saveHeader(*f) || !f->pos(end) || !f->flush()) return false;
  }
  return true;
}

Bool PakWriter::create(Pak &pak, Int count, const PakNode *(*at)(CPtr, Int), CPtr nodes, const Str &path, Int flags,
                       Secure *cipher, Int codec, Int level) {
  pak.del();
  PakWriter writer;
  if (!writer.build(count, at, nodes, flags)) return false;
  // Provisional offsets, back to back in entry order: exact unless compression changes them.
  Long offset = 0;
  for (Int i = 0; i < writer.entries.count; i++) {
    writer.entries[i].dataOffset = offset;
    offset += writer.entries[i].storedSize;
  }
  writer.fill(pak, path, cipher, 0);
  // Asked of the filled record, hence after fill. When a file is written, the real position after
  // the header replaces this value.
  pak.dataStart_ = pak.headerSize();

  Bool ok;
  if (flags & PAK_CREATE_NO_FILE) {
    ok = PakWriter::write(pak, writer.table, nullptr, flags, codec, level);
  } else {
    // Written beside the old pak and moved over it whole: a failed or interrupted write keeps it.
    Str temp = path + u"@new";
    File f;
    ok = f.write(temp, cipher) && pak.saveHeader(f) && f.flush();
    if (ok) {
      pak.dataStart_ = f.pos();
      ok = PakWriter::write(pak, writer.table, &f, flags, codec, level);
    }
    // Closed on failure too, before the file is moved or given up.
    f.close();
    ok = FileReplaceWritten(temp, path, ok);
  }
  if (!ok) pak.del();
  return ok;
}

Bool PakCreate(Pak &pak, const Memb<PakNode> &nodes, const Str &path, Int flags, Secure *cipher, Int codec, Int level) {
  return PakWriter::create(pak, nodes.count, TopAt, &nodes, path, flags, cipher, codec, level);
}

// --- update ---
namespace {

// Splits at '/' and '\\'; empty components are skipped.
Memc<Str> PathParts(const Str &path) {
  Memc<Str> parts;
  Str part;
  for (CChar *c = path.text();; c++) {
    if (*c && *c != '/' && *c != '\\') {
      part += *c;
      continue;
    }
    if (part.length()) {
      parts.add(part);
      part.clear();
    }
    // Tested after the add above, so that the terminator also ends the last component: "/a//b"
    // gives "a" and "b".
    if (!*c) break;
  }
  return parts;
}

// A node that a path goes through is an existing folder.
void MakeFolder(PakNode &node) {
  // An existing folder is left as it is. Anything else loses its data source, since a folder entry
  // has none.
  if (!node.folder || !node.exists) {
    node.data = nullptr;
    node.diskPath.del();
    node.checksum = 0;
    node.compressed = false;
  }
  node.folder = node.exists = true;
}

// The child called name, made when missing.
PakNode &ChildNamed(PakNode &parent, const Str &name) {
  Int i = parent.findChild(name.text());
  if (i >= 0) return parent.child(i);
  PakNode &c = parent.newChild();
  c.name = name;
  return c;
}

void ApplyChange(PakNode &root, PakSource &change) {
  Memc<Str> parts = PathParts(change.path);
  // A path without components, such as "/", would name the root itself and changes nothing.
  if (!parts.count) return;
  PakNode *node = &root;
  for (Int i = 0; i + 1 < parts.count; i++) {
    // Only a put creates folders on its way; the other kinds end when one is absent or marked
    // removed.
    if (change.kind == PAK_SOURCE_PUT) {
      node = &ChildNamed(*node, parts[i]);
      MakeFolder(*node);
    } else {
      Int c = node->findChild(parts[i].text());
      if (c < 0 || !node->child(c).exists) return;
      node = &node->child(c);
    }
  }
  const Str &name = parts[parts.count - 1];
  if (change.kind == PAK_SOURCE_TAKE_OUT) {
    Int c = node->findChild(name.text());
    if (c >= 0) node->removeChild(c);
    return;
  }
  PakNode &leaf = ChildNamed(*node, name);
  // An existing child was matched without case, so the name is set again to take the spelling of
  // the change.
  leaf.name = name;
  leaf.modifyTime = change.modifyTime;
  leaf.folder = change.folder;
  leaf.diskPath.del();
  if (change.kind == PAK_SOURCE_PUT) {
    leaf.exists = true;
    // Points into the change, which must outlive the tree's use. A closed file means no data.
    leaf.data = change.data.is() ? &change.data : nullptr;
    leaf.checksum = change.checksum;
    leaf.compressed = change.compressed;
  } else {
    leaf.exists = false;
    leaf.data = nullptr;
    leaf.checksum = 0;
    leaf.compressed = false;
    leaf.clearChildren();
  }
}

// Marks entry i and everything below it as not kept.
void DropTree(const Pak &pak, Int i, Memc<Bool> &kept) {
  Memc<Int> todo;
  todo.add(i);
  while (todo.count) {
    const PakEntry &e = pak.entry(todo[--todo.count]);
    kept[pak.indexOf(e)] = false;
    // Children lie side by side in the pak, so first index and count reach them all; the list of
    // pending indices replaces recursion.
    for (Int c = 0; c < e.children; c++) todo.add(e.firstChild + c);
  }
}

} // namespace

Bool PakUpdate(const Pak &pak, PakSourceList &changes, const Str &path, Secure *cipher, Int codec, Int level) {
  const Int n = pak.entryCount();
  Memc<Bool> kept;
  kept.resize(n);
  for (Int i = 0; i < n; i++) kept[i] = true;
  for (Int c = changes.count - 1; c >= 0; c--) {
    const PakSource &change = changes[c];
    const PakEntry *e = pak.find(change.path, true);
    if (!e) continue;
    // A put replaces just the entry it names: putting folder "a" again keeps "a/b", whereas taking
    // "a" out or marking it removed drops both.
    if (change.kind == PAK_SOURCE_PUT) kept[pak.indexOf(*e)] = false;
    else DropTree(pak, pak.indexOf(*e), kept);
  }

  // The kept entries as changes of their own, their stored bytes exactly as the old pak holds them.
  PakSourceList list;
  File stored; // one File over the old pak: its handle serves every entry
  for (Int i = 0; i < n; i++) {
    if (!kept[i]) continue;
    const PakEntry &e = pak.entry(i);
    PakSource &s = list.New();
    s.kind = e.removed() ? PAK_SOURCE_REMOVED : PAK_SOURCE_PUT;
    s.folder = e.folder();
    s.path = pak.fullName(i);
    s.checksum = e.checksum;
    s.modifyTime = e.modifyTime;
    if (!e.removed() && e.size) {
      s.compressed = e.compressed();
      if (!stored.readPakEntry(pak.fileEntry(e))) return false;
      // Kept data is held in memory until the new pak is written, so an update needs room for all
      // of it.
      s.data.writeMemory(e.storedSize);
      if (!stored.copy(s.data, 0, nullptr, -1) || !s.data.pos(0)) return false;
    }
  }

  PakNode root;
  for (Int i = 0; i < list.count; i++) ApplyChange(root, list[i]);
  // Applied after the kept entries, so a change wins over an old entry of the same path, and a
  // later change over an earlier one.
  for (Int i = 0; i < changes.count; i++) ApplyChange(root, changes[i]);

  // Serves only for the writing and goes at return; the caller has to load the new file to use it.
  Pak written;
  return PakWriter::create(written, root.childCount(), ChildAt, &root, path, 0, cipher, codec, level);
}

} // namespace KV
