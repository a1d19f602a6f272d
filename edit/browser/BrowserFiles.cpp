// The Data Browser's file model (edit/browser/BrowserFiles.h): entry, paths, filters, listing,
// comparison.
#include "edit/browser/BrowserFiles.h"

#include "edit/server/FileServerMessages.h"
#include "misc/FileSystem.h"
#include "misc/System.h"
#include "misc/Text.h"

#include <algorithm>

namespace KV {
namespace Edit {

// --- entry ---

void DataBrowserFile::setModifiedUtc(const DateTime &utc) {
  modifiedUtc = utc;
  modified = utc;
  modified.utcToLocal();
}

void DataBrowserFile::updateColor() {
  // The first match wins, so the order sets the priority: an entry that doesn't exist stays faint
  // even when it is also newer. The colour is stored, so this has to run again after a change of
  // flags.
  if (differs) color = Color(220, 220, 0, 255);
  else if (!exists) color = Color(0, 0, 0, 80);
  else if (newer) color = Color(0, 160, 0, 255);
  else if (older) color = Color(255, 0, 0, 255);
  else if (hidden) color = Color(0, 0, 0, 128);
  else color = Color(0, 0, 0, 255);
}

void DataBrowserFile::describe() {
  // The extension is lowered here once, because BrowserTypePasses() expects it that way.
  ext = ToLowerText(PathExtension(name));
  desc = u"\"";
  desc += name;
  desc += u"\"\n";
  if (type == BROWSER_DRIVE) desc += u"Drive";
  else if (type == BROWSER_FOLDER) desc += u"Folder";
  else if (size >= 0) {
    desc += LongToText(size, -1, 3);
    desc += u" bytes";
  }
  if (isVersion) desc += u"\nDouble-Click to restore this version";
  else desc += u"\nPress RMB to go folder up\nPress MMB to list all files from current level and sub-folders";
  ImageRef wanted = FileTypeIcon(type);
  if (wanted.resource() != icon.resource()) icon = wanted;
  updateColor();
}

ImageRef FileTypeIcon(Int type) {
  ImageRef r;
  r.load(type == BROWSER_DRIVE ? u"gui/drive.gfx" : type == BROWSER_FOLDER ? u"gui/folder.gfx" : u"gui/file.gfx");
  return r;
}

// --- paths ---

Bool IsWorldInnerPath(const Str &path) {
  // Tested first, so "Area.world/1.pak" is not an inner path although it lies in a world folder.
  if (EqualText(PathExtension(path).text(), u"pak")) return false;
  return TextContains(path.text(), u".world/") || TextContains(path.text(), u".world\\");
}

Bool IsTempWorldFolder(const Str &path) {
  Str p = path;
  // Without this the last path component of "Level.world/Temp 1/" would be empty. The slash is
  // dropped from a copy, and the name "Temp 1" and parent "Level.world" are then tested apart.
  p.setTrailingSlash(false);
  if (!TextStartsWith(PathFileName(p).text(), u"Temp ")) return false;
  return TextEndsWith(PathFileName(PathFolder(p)).text(), u".world");
}

Str JoinPath(const Str &a, const Str &b) {
  if (!a.length()) return b;
  Char last = a.lastChar();
  // Either slash counts as a separator, so "Data/" and "Data" joined with "x" both give "Data/x".
  // The empty case has already returned, so there is a last character to read.
  if (last == u'/' || last == u'\\') return a + b;
  return a + u"/" + b;
}

// --- filters ---

CChar8 *const BrowserFilterNames[FILTER_TABS] = {"Images",     "Materials",  "Meshes",     "Objects",
                                                 "Skeletons",  "Animations", "PhysBodies", "Worlds"};

Bool BrowserTypePasses(Int tab, const Str &ext) {
  switch (tab) {
    case FILTER_IMAGES: return FileKindByExt(ext) == FILE_KIND_IMAGE;
    case FILTER_MATERIALS: return FileKindByExt(ext) == FILE_KIND_MATERIAL;
    // Files with the "obj" extension are kept out of this tab because they have the next one to
    // themselves.
    case FILTER_MESHES: return FileKindByExt(ext) == FILE_KIND_MESH && !EqualText(ext.text(), u"obj");
    case FILTER_OBJECTS: return EqualText(ext.text(), u"obj");
    case FILTER_SKELETONS: return EqualText(ext.text(), u"skel");
    case FILTER_ANIMATIONS: return EqualText(ext.text(), u"anim");
    case FILTER_PHYS_BODIES: return FileKindByExt(ext) == FILE_KIND_PHYS;
    case FILTER_WORLDS: return EqualText(ext.text(), u"world");
    default: return true;
  }
}

void FilterFileList(const Memb<DataBrowserFile> &list, Int tab, const Str &text, Bool allFiles, const Str &dataFolder,
                    std::vector<Byte> &visible) {
  // Rows start as shown, so the early return and the rows skipped in the loop need no further
  // work.
  visible.assign(size_t(list.count), 1);
  if (tab < 0 && !text.length()) return;
  for (Int i = 0; i < list.count; i++) {
    const DataBrowserFile &f = list[i];
    if (!allFiles && f.type != BROWSER_FILE) continue;
    // The words must all be in the name or all in the relative folder. The text "stone wall"
    // doesn't find "wall.gfx" in the folder "stone", as neither holds both words.
    Bool words = !text.length() || ContainsAllWords(f.name.text(), text.text());
    if (!words && allFiles) words = ContainsAllWords(RemovePathPrefix(f.folder, dataFolder.text()).text(), text.text());
    visible[size_t(i)] = Byte(words && BrowserTypePasses(tab, f.ext));
  }
}

// --- listing ---

namespace {

// What a listing gathers before the rows are made: rows are made once, in name order.
struct Item {
  Str name;
  Int type = BROWSER_FILE;
  Bool exists = true, hidden = false, secondMark = false, isVersion = false;
  Long size = -1;
  DateTime utc, otherUtc;
  Str note;
};

void SortItems(std::vector<Item> &items) {
  // The sort is stable so that equal names keep the order in which they were gathered; the
  // versions of one file all share a name and rely on this. FindSorted() needs the same
  // CompareText() order.
  std::stable_sort(items.begin(), items.end(),
                   [](const Item &a, const Item &b) { return CompareText(a.name.text(), b.name.text()) < 0; });
}

void MakeRows(const std::vector<Item> &items, const Str &folder, Memb<DataBrowserFile> &out) {
  for (const Item &it : items) {
    DataBrowserFile &f = out.New();
    f.type = it.type;
    f.exists = it.exists;
    f.hidden = it.hidden;
    f.secondMark = it.secondMark;
    f.isVersion = it.isVersion;
    f.name = it.name;
    f.folder = folder;
    f.note = it.note;
    f.size = it.size;
    f.setModifiedUtc(it.utc);
    if (it.isVersion) {
      f.otherTimeUtc = it.otherUtc;
      f.otherTime = it.otherUtc;
      f.otherTime.utcToLocal();
    }
    // Comes last, since the tooltip, icon and colour are derived from the fields set above.
    f.describe();
  }
}

Str NoteText(const Char (&note)[FILE_SERVER_TEXT20]) {
  Str s;
  // The note may fill the whole array without a terminating zero, so the length is tested before
  // the character.
  for (Int i = 0; i < FILE_SERVER_TEXT20 && note[i]; i++) s += note[i];
  return s;
}

} // namespace

void ListLocalFolder(const Str &folder, const Str &dataFolder, const Pak *index, Memb<DataBrowserFile> &out) {
  out.clear();
  std::vector<Item> items;
  FileSearch search;
  if (folder.length()) search.restart(folder);
  else search.listDrives();
  while (search.next()) {
    Item it;
    it.type = search.type() == FINFO_DRIVE ? BROWSER_DRIVE : search.type() == FINFO_FOLDER ? BROWSER_FOLDER : BROWSER_FILE;
    const FileInfo &info = search.info();
    it.utc = info.modifyTime;
    it.name = search.name();
    it.size = info.size;
    // Read-only items are marked as hidden too, and so get the dimmed colour.
    it.hidden = (info.attributes & (FATTRIB_READ_ONLY | FATTRIB_HIDDEN)) != 0;
    items.push_back(it);
  }
  if (index && folder.length() && dataFolder.length() && PathStartsWith(folder.text(), dataFolder.text())) {
    Str relative = RemovePathPrefix(folder, dataFolder.text());
    // For the data folder itself the relative path is forced to empty, which selects the index's
    // top entries below instead of a lookup.
    if (EqualPath(folder, dataFolder)) relative.clear();
    Int first = 0, count = index->topCount();
    Bool known = true;
    if (relative.length()) {
      const PakEntry *e = index->find(relative);
      if (e) {
        first = e->firstChild;
        count = e->children;
      } else {
        // An unindexed folder makes the loop below start at -1, under first = 0, so it adds
        // nothing.
        known = false;
      }
    }
    // The count is fixed before index entries are appended, so each is compared with the disk's
    // items alone.
    size_t onDisk = items.size();
    // The children of an entry lie together in the index: firstChild = 10 with 3 children visits
    // 12, 11 and 10.
    for (Int i = known ? first + count - 1 : -1; i >= first; i--) {
      const PakEntry &e = index->entry(i);
      Bool present = false;
      for (size_t k = 0; k < onDisk && !present; k++) present = EqualText(items[k].name.text(), e.name);
      if (present) continue;
      Item it;
      it.type = e.children > 0 || e.folder() ? BROWSER_FOLDER : BROWSER_FILE;
      it.exists = false;
      it.utc = e.modifyTime;
      // The extra second makes a local deletion win the comparison. If the index and the server
      // both say 12:00:00, this row says 12:00:01 and is marked newer than the server's copy.
      it.utc.nextSecond();
      it.name = e.name;
      it.size = e.size;
      items.push_back(it);
    }
  }
  SortItems(items);
  MakeRows(items, folder, out);
}

void ListRemoteEntries(const Str &folder, const std::vector<FileServerEntry> &entries, Memb<DataBrowserFile> &out) {
  out.clear();
  std::vector<Item> items;
  for (const FileServerEntry &e : entries) {
    Item it;
    it.secondMark = (e.flags & FSE_MARK) != 0;
    it.exists = !(e.flags & FSE_ABSENT);
    it.name = e.name;
    it.note = NoteText(e.note);
    it.utc = e.changed;
    // Any kind other than 1 is listed as a folder.
    it.type = e.kind == 1 ? BROWSER_FILE : BROWSER_FOLDER;
    it.size = e.size64();
    items.push_back(it);
  }
  SortItems(items);
  MakeRows(items, folder, out);
}

void ListVersions(const std::vector<FileServerVersions> &files, Memb<DataBrowserFile> &out) {
  out.clear();
  if (files.size() != 1) return;
  const FileServerVersions &v = files[0];
  std::vector<Item> items;
  for (const FileVersionRecord &r : v.records) {
    Item it;
    // Each row gets the same file name, so the rows differ by their times, note and flags. Size is
    // left at -1, which keeps a byte count out of the tooltip.
    it.name = PathFileName(v.path);
    it.utc.fromMemoryForm(r.second);
    it.otherUtc.fromMemoryForm(r.first);
    it.note = NoteText(r.note);
    it.secondMark = (r.flags & FSE_MARK) != 0;
    it.exists = !(r.flags & FSE_ABSENT);
    it.isVersion = true;
    items.push_back(it);
  }
  SortItems(items);
  MakeRows(items, PathFolder(v.path), out);
}

Int FindFileRow(const Memb<DataBrowserFile> &list, const Str &name) {
  for (Int i = 0; i < list.count; i++)
    if (EqualText(list[i].name.text(), name.text())) return i;
  return -1;
}

// --- comparison ---

namespace {

// Halving search over a list sorted by name without case.
DataBrowserFile *FindSorted(Memb<DataBrowserFile> &list, const Str &name) {
  // Works only on a list in SortItems() order. Each step drops the half that can't hold the name:
  // with five rows the first probe is row 2, then row 0 or row 3.
  Int lo = 0, hi = list.count - 1;
  while (lo <= hi) {
    Int mid = (lo + hi) / 2;
    Int c = CompareText(list[mid].name.text(), name.text());
    if (!c) return &list[mid];
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return nullptr;
}

// Marks what from has over other. Equal times leave a pair unmarked, and a from file with an
// earlier time is also left alone, because the pass in the other direction handles it.
void CompareOneWay(Memb<DataBrowserFile> &from, Memb<DataBrowserFile> &other, const Str &folder) {
  for (Int i = 0; i < from.count; i++) {
    DataBrowserFile &f = from[i];
    if (f.type != BROWSER_FILE) continue;
    DataBrowserFile *o = FindSorted(other, f.name);
    if (!o) {
      f.newer = true;
    } else if (IsWorldInnerPath(JoinPath(folder, f.name))) {
      // Inside a world folder no side is preferred: any difference in time, either way, marks both
      // rows.
      if (CompareDateTime(f.modified, o->modified) != 0) f.differs = o->differs = true;
    } else if (CompareDateTime(f.modified, o->modified) > 0) {
      f.newer = true;
      o->older = true;
    }
  }
}

} // namespace

void CompareFileLists(Memb<DataBrowserFile> &local, Memb<DataBrowserFile> &remote, const Str &localFolder,
                      Bool compare) {
  // Both lists are cleared before either pass, because each pass also sets flags on the rows of
  // the other list.
  for (Int i = 0; i < local.count; i++) local[i].newer = local[i].older = local[i].differs = false;
  for (Int i = 0; i < remote.count; i++) remote[i].newer = remote[i].older = remote[i].differs = false;
  if (compare) {
    // The local folder serves both passes: a remote file's name is joined to it too for the world
    // folder test.
    CompareOneWay(remote, local, localFolder);
    CompareOneWay(local, remote, localFolder);
  }
  // Colours follow after both passes, when the flags of both lists are final.
  for (Int i = 0; i < remote.count; i++) remote[i].updateColor();
  for (Int i = 0; i < local.count; i++) local[i].updateColor();
}

} // namespace Edit
} // namespace KV
