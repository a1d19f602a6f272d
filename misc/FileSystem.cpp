// Folders and whole files: information, small operations, paths, listing, whole files and trees,
// folder scanner.
#include "misc/FileSystem.h"
#include "misc/App.h"
#include "misc/File.h"
#include "misc/Memory.h"
#include "misc/Sort.h"
#include "misc/System.h"
#include "misc/Text.h"
#include "port/os/Dir.h"
#include "port/os/Folders.h"
#include "port/os/Process.h"

namespace KV {

static constexpr Int FOLDER_CREATE_MAX = 260;
static constexpr Int TREE_BUFFER_SIZE = 2097152;
static constexpr Int UNIQUE_NAME_TRIES = 10000;

static Bool IsSeparator(Char c) { return c == '/' || c == '\\'; }

static DateTime DateTimeOf(const OS::CalendarTime &t) {
  DateTime d;
  d.second = Byte(t.second);
  d.minute = Byte(t.minute);
  d.hour = Byte(t.hour);
  d.day = Byte(t.day);
  d.month = Byte(t.month);
  d.year = t.year;
  return d;
}

static Bool HiddenName(CChar *name) { return name && name[0] == '.' && name[1] && !(name[1] == '.' && !name[2]); }

static Byte AttributesOf(const OS::DiskInfo &d, CChar *name) {
  return Byte((d.readOnly ? FATTRIB_READ_ONLY : 0) | (HiddenName(name) ? FATTRIB_HIDDEN : 0));
}

// folder and name joined by one separator.
static Str Join(const Str &folder, const Str &name) {
  if (!folder.length()) return name;
  return IsSeparator(folder.lastChar()) ? folder + name : folder + u"\\" + name;
}

static Str ResolvedPath(const Str &path) { return Str(OS::DiskResolvedPath(path.text()).c_str()); }

// inner lies in outer or is outer, after links and dots are resolved.
static Bool PathInside(const Str &inner, const Str &outer) {
  Str a = ResolvedPath(inner), b = ResolvedPath(outer);
  return a.length() && b.length() && PathStartsWith(a.text(), b.text());
}

static Str ExeFolder() { return PathFolder(Str(OS::ProcessExePath(OS::CurrentProcessId()).c_str())); }

// --- information ---
Bool FileInfo::get(const Str &path) {
  *this = FileInfo();
  if (!path.length()) return false;
  Str p = path;
  while (p.length() > 1 && IsSeparator(p.lastChar())) p.dropLastChar();
  if (p.length() == 1 && IsSeparator(p.firstChar())) { // the one drive
    type = FINFO_DRIVE;
    return true;
  }
  OS::DiskInfo d;
  if (!OS::DiskInfoOf(p.text(), d, true)) return false;
  type = d.kind == OS::DISK_FOLDER ? FINFO_FOLDER : FINFO_FILE;
  attributes = AttributesOf(d, PathFileName(p.text()));
  size = d.size;
  modifyTime = DateTimeOf(d.modifyTime);
  return true;
}

// --- small operations ---
Bool DiskExists(const Str &path) { return path.length() && OS::DiskExists(path.text()); }

Bool PathExists(const Str &path) {
  if (!path.length()) return false;
  Bool full = IsFullPath(path);
  if (!full && PakHooks.find && PakHooks.paks) {
    FilePakEntry entry;
    if (PakHooks.find(PakHooks.paks, path.text(), entry) && !entry.removed) return true;
  }
  if (OS::DiskExists(path.text())) return true;
  if (full) return false;
  Str data = DataFolder();
  return data.length() && OS::DiskExists((data + path).text());
}

Int FileGetAttributes(const Str &path) {
  OS::DiskInfo d;
  if (!path.length() || !OS::DiskInfoOf(path.text(), d, true)) return 0;
  Str p = path;
  while (p.length() > 1 && IsSeparator(p.lastChar())) p.dropLastChar();
  return AttributesOf(d, PathFileName(p.text()));
}

Bool FileSetAttributes(const Str &path, Int flags) {
  return path.length() && OS::DiskSetReadOnly(path.text(), (flags & FATTRIB_READ_ONLY) != 0);
}

Bool FileSetTime(const Str &path, const DateTime &utc) {
  if (!path.length()) return false;
  OS::CalendarTime t = {utc.year, utc.month, utc.day, utc.hour, utc.minute, utc.second};
  return OS::DiskSetModifyTime(path.text(), t);
}

Bool FileDelete(const Str &path) { return path.length() && OS::DiskRemoveFile(path.text()); }
Bool FolderCreateSingle(const Str &path) { return path.length() && OS::DiskCreateFolder(path.text()); }
Bool FileMove(const Str &from, const Str &to) { return from.length() && to.length() && OS::DiskMove(from.text(), to.text()); }
Bool FileRenameNew(const Str &from, const Str &to) {
  return from.length() && to.length() && OS::DiskRenameNew(from.text(), to.text());
}

Bool FolderCreate(const Str &path) {
  if (!path.length()) return true;
  if (path.length() > FOLDER_CREATE_MAX) return false;
  CChar *t = path.text();
  for (Int i = 1; i < path.length(); i++)
    if (IsSeparator(t[i]) && t[i - 1] != ':') {
      Str prefix;
      prefix.assign(t, i);
      OS::DiskCreateFolder(prefix.text()); // an existing folder refuses: that is fine
    }
  if (OS::DiskCreateFolder(t)) return true;
  OS::DiskInfo d;
  return OS::DiskInfoOf(t, d, true) && d.kind == OS::DISK_FOLDER;
}

Str UniqueFileName(const Str &base, const Str &extension) {
  for (Int i = 0; i < UNIQUE_NAME_TRIES; i++) {
    Str name = base + i;
    if (extension.length()) name = name + u"." + extension;
    if (!OS::DiskExists(name.text())) return name;
  }
  return Str();
}

Bool MoveToRecycleBin(const Str &path, Bool silent) {
  Str full = FullPath(path);
  return full.length() && IsSeparator(full.firstChar()) && OS::MoveToTrash(full.text());
}

// --- paths ---
Str UserFolder(UserFolderKind kind) {
  const Str &name = App.name();
  if (!name.length()) return Str();
  Str base(OS::KnownFolder(kind == USER_SETTINGS ? OS::FOLDER_SETTINGS : OS::FOLDER_APP_DATA).c_str());
  if (!base.length()) return Str();
  Str folder = base + u"/" + name;
  if (!FolderCreate(folder)) return Str();
  return folder + u"/";
}

Str DataFolder() { return PakHooks.dataFolder ? PakHooks.dataFolder() : Str(); }

Str DataFullPath(const Str &path) {
  if (!path.length() || IsFullPath(path)) return path;
  return DataFolder() + path;
}

Str FullPath(const Str &path) {
  if (!path.length() || IsFullPath(path)) return path;
  Str exe = ExeFolder();
  return exe.length() ? exe + u"\\" + path : path;
}

Str CurrentFolder() { return Str(OS::WorkingFolder().c_str()); }

Bool CurrentFolderToApp() {
  Str exe = ExeFolder();
  return exe.length() && OS::SetWorkingFolder(exe.text());
}

// --- listing ---
struct DriveRecord {
  Int kind;
  CChar *root;
};
static const DriveRecord Drives[] = {{DRIVE_FIXED, u"/"}};

void FileSearch::close() {
  OS::DirClose(static_cast<OS::DirList *>(handle_));
  handle_ = nullptr;
}

void FileSearch::del() {
  close();
  name_.del();
  folder_.del();
  filter_.del();
  entry_ = std::u16string();
  type_ = FINFO_NONE;
  link_ = infoRead_ = false;
  state_ = driveCounter_ = 0;
  driveKind_ = DRIVE_OTHER;
}

void FileSearch::restart(const Str &folder, const Str &filter) {
  Str f = folder, e = filter; // either may be one of this search's own texts
  del();
  filter_ = e;
  folder_ = f;
  if (folder_.length() && !IsSeparator(folder_.lastChar())) folder_ += Char('\\');
  handle_ = OS::DirOpen(folder_.text());
  state_ = handle_ && readNext() ? 1 : 0;
}

void FileSearch::listDrives() {
  del();
  state_ = 2;
  driveCounter_ = 1;
}

Bool FileSearch::readNext() {
  Int kind;
  Bool link;
  while (OS::DirNext(static_cast<OS::DirList *>(handle_), entry_, kind, link)) {
    CChar *n = entry_.c_str();
    if (n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2]))) continue;
    if (filter_.length()) {
      CChar *ext = PathExtension(n);
      if (!ext || !EqualText(ext, filter_.text())) continue;
    }
    name_ = n;
    type_ = kind == OS::DISK_FOLDER ? FINFO_FOLDER : FINFO_FILE;
    link_ = link;
    infoRead_ = false;
    return true;
  }
  close();
  return false;
}

Bool FileSearch::next() {
  if (state_ == 1) {
    state_ = 2;
    return true;
  }
  if (state_ != 2) return false;
  if (driveCounter_) {
    Int i = driveCounter_ - 1;
    if (i < Elms(Drives)) {
      name_ = Drives[i].root;
      type_ = FINFO_DRIVE;
      driveKind_ = Drives[i].kind;
      link_ = false;
      infoRead_ = false;
      driveCounter_++;
      return true;
    }
    driveCounter_ = 0;
  } else if (readNext()) {
    return true;
  }
  state_ = 0;
  return false;
}

const FileInfo &FileSearch::info() {
  if (!infoRead_) {
    infoRead_ = true;
    info_ = FileInfo();
    info_.type = type_;
    OS::DiskInfo d;
    if (type_ != FINFO_DRIVE && OS::DirEntryInfo(static_cast<OS::DirList *>(handle_), d)) {
      info_.attributes = AttributesOf(d, name_.text());
      info_.size = d.size;
      info_.modifyTime = DateTimeOf(d.modifyTime);
    }
  }
  return info_;
}

// --- whole files and trees ---
// Two names of one file on the disk: the same device and inode, or the same name once links,
// dots and letter case are resolved. Names differing only in case may be two files.
static Bool SameDiskFile(const Str &a, const Str &b) {
  OS::DiskInfo x, y;
  if (OS::DiskInfoOf(a.text(), x, true) && OS::DiskInfoOf(b.text(), y, true))
    return x.device == y.device && x.inode == y.inode;
  Str ra = ResolvedPath(a), rb = ResolvedPath(b);
  return ra.length() && EqualText(ra.text(), rb.text(), true);
}

Bool FileCopy(const Str &src, const Str &dest, Int bufferSize, Ptr buffer, Bool overwrite, Secure *srcCipher,
              Secure *destCipher) {
  if (!src.length() || !dest.length()) return false;
  if (SameDiskFile(src, dest)) return srcCipher == destCipher;
  if (!overwrite && OS::DiskExists(dest.text())) return false;
  // As File::read: the pak set first, then the disk; the pak entry is kept for its time.
  FilePakEntry entry;
  Bool fromPak = PakHooks.find && PakHooks.paks && PakHooks.find(PakHooks.paks, src.text(), entry);
  File in, out;
  if (fromPak && !in.readPak(entry)) fromPak = false;
  if (!fromPak && !in.readDisk(src, srcCipher)) return false;
  if (!out.write(dest, destCipher)) return false;
  Bool ok = in.copy(out, bufferSize, buffer, -1, true);
  out.close();
  in.close();
  if (!ok) return false;
  if (fromPak) {
    if (entry.modifyTime.isValid()) FileSetTime(dest, entry.modifyTime); // legacy entries have none
    return true;
  }
  FileInfo info;
  if (info.get(src) || (!IsFullPath(src) && info.get(DataFullPath(src)))) {
    FileSetTime(dest, info.modifyTime);
    FileSetAttributes(dest, info.attributes);
  }
  return true;
}

// One item of a folder, listed before the folder changes.
struct TreeItem {
  Str name;
  Int type;
  Bool link;
};

static Bool ListTree(const Str &folder, Memc<TreeItem> &items) {
  FileSearch search(folder);
  while (search.next()) {
    TreeItem &item = items.New();
    item.name = search.name();
    item.type = search.type();
    item.link = search.link();
  }
  return true;
}

static Bool IsRealFolder(const Str &path) {
  OS::DiskInfo d;
  return OS::DiskInfoOf(path.text(), d, false) && d.kind == OS::DISK_FOLDER && !d.link;
}

static Bool CopyTree(const Str &src, const Str &dest, Int bufferSize, Ptr buffer, Bool overwrite, Secure *srcCipher,
                     Secure *destCipher) {
  if (!OS::DiskExists(dest.text())) FolderCreate(dest);
  Memc<TreeItem> items;
  ListTree(src, items);
  Bool ok = true;
  for (Int i = 0; i < items.count; i++) {
    const TreeItem &item = items[i];
    Str from = Join(src, item.name), to = Join(dest, item.name);
    if (item.link) {
      Bool there = OS::DiskExists(to.text());
      ok &= (!there || (overwrite && OS::DiskRemoveFile(to.text()))) && OS::DiskCopyLink(from.text(), to.text());
    } else if (item.type == FINFO_FOLDER) {
      ok &= CopyTree(from, to, bufferSize, buffer, overwrite, srcCipher, destCipher);
    } else {
      ok &= FileCopy(from, to, bufferSize, buffer, overwrite, srcCipher, destCipher);
    }
  }
  return ok;
}

Bool FolderCopy(const Str &src, const Str &dest, Int bufferSize, Ptr buffer, Bool overwrite, Secure *srcCipher,
                Secure *destCipher) {
  if (!src.length() || !dest.length() || !IsRealFolder(src)) return false;
  if (PathInside(dest, src)) return false; // the copy would copy itself without end
  Ptr own = nullptr;
  if (!buffer) {
    if (bufferSize <= 0) bufferSize = TREE_BUFFER_SIZE;
    buffer = own = AllocBytes(bufferSize);
    if (!own) return false;
  }
  Bool ok = CopyTree(src, dest, bufferSize, buffer, overwrite, srcCipher, destCipher);
  FreeBytes(own);
  return ok;
}

Bool FolderDelete(const Str &path) {
  if (!path.length()) return false;
  OS::DiskInfo d;
  if (!OS::DiskInfoOf(path.text(), d, false)) return false;
  if (d.link) return OS::DiskRemoveFile(path.text()); // the link, not what it points at
  Memc<TreeItem> items;
  ListTree(path, items);
  for (Int i = 0; i < items.count; i++) {
    const TreeItem &item = items[i];
    Str p = Join(path, item.name);
    if (item.type == FINFO_FOLDER && !item.link) FolderDelete(p);
    else OS::DiskRemoveFile(p.text());
  }
  return OS::DiskRemoveFolder(path.text());
}

static Bool MoveTree(const Str &src, const Str &dest) {
  FolderCreate(dest);
  Memc<TreeItem> items;
  ListTree(src, items);
  for (Int i = 0; i < items.count; i++) {
    const TreeItem &item = items[i];
    Str from = Join(src, item.name), to = Join(dest, item.name);
    if (item.type == FINFO_FOLDER && !item.link ? !MoveTree(from, to) : !FileMove(from, to)) return false;
  }
  return OS::DiskRemoveFolder(src.text());
}

Bool FolderMove(const Str &src, const Str &dest) {
  if (!src.length() || !dest.length()) return false;
  if (PathInside(dest, src)) return EqualPath(ResolvedPath(dest), ResolvedPath(src));
  OS::DiskInfo d;
  if (!OS::DiskInfoOf(src.text(), d, false)) return false;
  if (d.link) return FileMove(src, dest);
  if (d.kind != OS::DISK_FOLDER) return false;
  return MoveTree(src, dest);
}

Bool FileReplace(File &src, const Str &dest, const DateTime *time, const Str &suffix) {
  if (!dest.length()) return false;
  // Writing into dest itself would lose the old file on a crash.
  Str temp = dest + (suffix.length() ? suffix : Str(u"@new"));
  File out;
  if (!out.write(temp)) return false;
  Bool ok = src.pos(0) && src.copy(out, 0, nullptr, -1, true);
  out.close();
  if (ok && time) FileSetTime(temp, *time);
  return FileReplaceWritten(temp, dest, ok);
}

Bool FileReplaceWritten(const Str &temp, const Str &dest, Bool written) {
  // A device or pipe is no file to replace: the rename would put a plain file in its place.
  OS::DiskInfo there;
  if (!written || !dest.length() || (OS::DiskInfoOf(dest.text(), there, true) && there.special) ||
      !OS::DiskSync(temp.text())) {
    OS::DiskRemoveFile(temp.text());
    return false;
  }
  // The new file is the old one's successor: who may read and write it stays the same.
  if (OS::DiskExists(dest.text())) OS::DiskCopyMode(dest.text(), temp.text());
  if (FileMove(temp, dest)) return true;
  Int attributes = FileGetAttributes(dest);
  if (attributes & FATTRIB_READ_ONLY) {
    FileSetAttributes(dest, attributes & ~FATTRIB_READ_ONLY);
    FileSetAttributes(temp, attributes);
    if (FileMove(temp, dest)) return true;
  }
  OS::DiskRemoveFile(temp.text()); // dest stays as it was
  return false;
}

// --- folder scanner ---
// Exchanges the elements of two arrays of one type (elements move as raw bytes).
static void SwapElms(_Memc &a, _Memc &b) {
  Int count = a.count, maxElms = a.maxElms;
  Ptr data = a.data;
  a.count = b.count;
  a.maxElms = b.maxElms;
  a.data = b.data;
  b.count = count;
  b.maxElms = maxElms;
  b.data = data;
}

FolderScanner::~FolderScanner() { thread_.del(); }

void FolderScanner::scan(const Str &folder) {
  lock_.enter();
  found_.clear();
  queue_.clear();
  queue_.New() = folder;
  generation_++;
  Bool start = !running_;
  running_ = true;
  lock_.leave();
  // A worker that has decided to end needs no lock any more, so waiting for it here is short.
  if (start) thread_.create(Work, 0, 0, 0, this);
}

Bool FolderScanner::takeResults(Memc<Item> &out) {
  out.clear();
  lock_.enter();
  SwapElms(out, found_);
  lock_.leave();
  return out.count > 0;
}

void FolderScanner::clear() {
  lock_.enter();
  found_.clear();
  queue_.clear();
  generation_++;
  lock_.leave();
}

Bool FolderScanner::busy() {
  lock_.enter();
  Bool r = running_;
  lock_.leave();
  return r;
}

Bool FolderScanner::Work(Thread &thread) { return static_cast<FolderScanner *>(thread.user())->work(thread); }

Bool FolderScanner::work(Thread &thread) {
  lock_.enter();
  if (!queue_.count) {
    running_ = false;
    lock_.leave();
    return false;
  }
  Str folder = queue_[queue_.count - 1];
  queue_.popLast();
  UInt generation = generation_;
  lock_.leave();

  Memc<Str> folders;
  Item item;
  FileSearch search(folder);
  while (search.next()) {
    if (thread.stopping()) return false;
    item.info = search.info();
    item.path = search.pathName();
    lock_.enter();
    Bool current = generation == generation_;
    if (current) {
      Item &added = found_.New();
      added.info = item.info;
      added.path = item.path;
    }
    lock_.leave();
    if (!current) return true; // a newer request: this folder's work is dropped
    if (search.type() != FINFO_FILE && !search.link()) folders.add(item.path);
  }
  lock_.enter();
  if (generation == generation_) {
    for (Int i = 0; i < folders.count; i++) queue_.add(folders[i]);
    // Descending, so that the alphabetically first folder is taken from the end next.
    if (queue_.count > 1)
      SortElms(&queue_[0], queue_.count, [](const Str &a, const Str &b) { return ComparePath(a, b); }, true);
  }
  lock_.leave();
  return true;
}

} // namespace KV
