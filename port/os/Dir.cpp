// Folders and whole files on disk: path facts, listing, changes, whole paths, the trash.
#include "port/os/Dir.h"
#include "port/os/File.h"
#include "port/os/Folders.h"
#include "port/os/Utf8.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KV {
namespace OS {

// --- helpers ---
static std::string Name(CChar *path) { return path && path[0] ? DiskName(path) : std::string(); }

// The path without trailing "/" (the root stays "/").
static std::string Trimmed(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Works on the text alone, without asking the disk: "/a/b/" gives "/a", "/a" gives "/", "a" gives
// ".". "/" and "." give themselves, and the upward walks in MakeFolders and TrashFor rely on that
// to stop.
static std::string ParentOf(const std::string &path) {
  std::string s = Trimmed(path);
  size_t slash = s.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : s.substr(0, slash);
}

// The last component: "/a/b/" gives "b", and the root gives an empty string.
static std::string BaseOf(const std::string &path) {
  std::string s = Trimmed(path);
  size_t slash = s.rfind('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

// All fields stay zero when gmtime_r cannot express the time.
static CalendarTime CalendarOf(time_t t) {
  CalendarTime c = {};
  struct tm tm;
  if (gmtime_r(&t, &tm)) c = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return c;
}

// st may describe a link's target, so whether the path itself is a link comes in separately. When
// st describes the link itself, the kind is DISK_FILE and special stays false.
static void Fill(const struct stat &st, Bool link, DiskInfo &out) {
  out.kind = S_ISDIR(st.st_mode) ? DISK_FOLDER : DISK_FILE;
  out.size = out.kind == DISK_FOLDER ? 0 : Long(st.st_size);
  out.modifyTime = CalendarOf(st.st_mtim.tv_sec);
  // Looks at the mode bits only, not at who is asking: 0444 is read-only, 0644 is not.
  out.readOnly = !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
  out.link = link;
  out.special = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
  out.device = ULong(st.st_dev);
  out.inode = ULong(st.st_ino);
}

// A file's own fsync need not cover its name in the folder; syncing the folder makes a created,
// renamed or removed entry last through a crash.
static Bool SyncFolder(const std::string &folder) {
  Int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  Bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// write may accept only part of the data, so the loop goes on from the first unwritten byte. A
// result of 0 counts as failure, which keeps the loop from spinning without progress.
static Bool WriteAll(Int fd, const char *data, size_t size) {
  while (size) {
    ssize_t w = ::write(fd, data, size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    size -= size_t(w);
  }
  return true;
}

// --- one path ---
Bool DiskInfoOf(CChar *path, DiskInfo &out, Bool followLinks) {
  out = DiskInfo();
  std::string name = Name(path);
  if (name.empty()) return false;
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0) return false;
  Bool link = S_ISLNK(st.st_mode);
  struct stat target;
  // When the target cannot be reached, st keeps the facts of the link itself.
  if (link && followLinks && ::stat(name.c_str(), &target) == 0) st = target;
  Fill(st, link, out);
  return true;
}

Bool DiskExists(CChar *path) {
  std::string name = Name(path);
  struct stat st;
  return !name.empty() && ::lstat(name.c_str(), &st) == 0;
}

// --- listing ---
struct DirList {
  DIR *dir;
  std::string last; // the system name of the entry DirNext gave last
  // Kept for DirEntryInfo, whose stat follows the link and so no longer shows that there was one.
  Bool lastLink;
};

DirList *DirOpen(CChar *folder) {
  std::string name = folder && folder[0] ? DiskName(folder) : std::string(".");
  DIR *dir = ::opendir(name.c_str());
  if (!dir) return nullptr;
  // last starts empty, which makes DirEntryInfo fail until DirNext has given an entry. The list
  // owns dir until DirClose.
  return new DirList{dir, std::string(), false};
}

Bool DirNext(DirList *list, std::u16string &name, Int &kind, Bool &link) {
  if (!list) return false;
  // readdir returns null both at the end and on an error; only errno, cleared here, tells them
  // apart.
  errno = 0;
  dirent *e = ::readdir(list->dir);
  if (!e) return false;
  list->last = e->d_name;
  name = TextFromUtf8(e->d_name);
  link = false;
  kind = DISK_FILE;
  // Entry names are looked up relative to the open folder, so a change of the working folder
  // during the listing does not matter.
  Int fd = ::dirfd(list->dir);
  struct stat st;
  switch (e->d_type) {
    case DT_DIR: kind = DISK_FOLDER; break;
    case DT_REG: break;
    case DT_LNK:
      link = true;
      // Follows the link. When that fails, as for a dangling link, the kind stays DISK_FILE.
      if (::fstatat(fd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)) kind = DISK_FOLDER;
      break;
    case DT_UNKNOWN: // file systems that leave the type to stat
      if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        link = S_ISLNK(st.st_mode);
        // The first stat saw the link itself and this one replaces st with the target's facts. On
        // failure, link stays true and the kind stays DISK_FILE.
        if (link && ::fstatat(fd, e->d_name, &st, 0) != 0) break;
        if (S_ISDIR(st.st_mode)) kind = DISK_FOLDER;
      }
      break;
    default: break;
  }
  list->lastLink = link;
  return true;
}

Bool DirEntryInfo(DirList *list, DiskInfo &out) {
  out = DiskInfo();
  if (!list || list->last.empty()) return false;
  Int fd = ::dirfd(list->dir);
  struct stat st;
  // Tries the target first, then the link itself, so a dangling link still yields facts. last
  // holds the system's own bytes, so the name needs no conversion back from UTF-16.
  if (::fstatat(fd, list->last.c_str(), &st, 0) != 0 &&
      ::fstatat(fd, list->last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  Fill(st, list->lastLink, out);
  return true;
}

void DirClose(DirList *list) {
  if (!list) return;
  ::closedir(list->dir);
  delete list;
}

// --- changes ---
Bool DiskCreateFolder(CChar *path) {
  std::string name = Name(path);
  // The process's umask reduces 0777.
  return !name.empty() && ::mkdir(name.c_str(), 0777) == 0;
}

Bool DiskRemoveFile(CChar *path) {
  std::string name = Name(path);
  if (name.empty()) return false;
  name = Trimmed(name); // "link/" would name the target
  return ::unlink(name.c_str()) == 0;
}

Bool DiskRemoveFolder(CChar *path) {
  std::string name = Name(path);
  if (name.empty()) return false;
  name = Trimmed(name);
  struct stat st;
  // lstat does not follow links, so a link to a folder is refused here.
  if (::lstat(name.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return ::rmdir(name.c_str()) == 0;
}

// Copies a regular file's bytes, mode and modify time to to, and syncs it.
static Bool CopyRegular(const std::string &from, const struct stat &st, const std::string &to) {
  Int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // The umask may remove bits from this mode, which is why fchmod sets it again after the copy.
  Int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    ::close(in);
    return false;
  }
  static constexpr size_t PIECE = 1 << 20;
  std::string buffer(PIECE, '\0');
  Bool ok = true;
  for (;;) {
    ssize_t r = ::read(in, &buffer[0], PIECE);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) ok = false;
    if (r <= 0) break;
    if (!WriteAll(out, buffer.data(), size_t(r))) {
      ok = false;
      break;
    }
  }
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  // The times are set after the last write, because writing would change the modify time again.
  // fsync comes last so that it covers the data, mode and times together.
  ok = ok && ::fchmod(out, st.st_mode & 07777) == 0 && ::futimens(out, times) == 0 && ::fsync(out) == 0;
  ::close(in);
  // close can report a write error that came late, so its result counts too. A failed copy is
  // removed rather than left incomplete.
  if (::close(out) != 0) ok = false;
  if (!ok) ::unlink(to.c_str());
  return ok;
}

Bool DiskMove(CChar *from, CChar *to) {
  std::string a = Trimmed(Name(from)), b = Trimmed(Name(to));
  if (a.empty() || b.empty()) return false;
  // rename replaces a file at b in one step. Both folders have changed afterwards, so both are
  // synced, but only once when they are the same.
  if (::rename(a.c_str(), b.c_str()) == 0) {
    SyncFolder(ParentOf(b));
    if (ParentOf(a) != ParentOf(b)) SyncFolder(ParentOf(a));
    return true;
  }
  // Only EXDEV, a move between file systems, leads to the copy below; other errors are final.
  if (errno != EXDEV) return false;
  struct stat st, there;
  if (::lstat(a.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  // symlink fails on a name that exists, and opening an existing name would write into that file
  // or through a link, so the old entry is removed first.
  if (::lstat(b.c_str(), &there) == 0) {
    if (S_ISDIR(there.st_mode) || ::unlink(b.c_str()) != 0) return false;
  }
  if (S_ISLNK(st.st_mode)) {
    if (!DiskCopyLink(from, to)) return false;
  } else if (!S_ISREG(st.st_mode) || !CopyRegular(a, st, b)) {
    return false;
  }
  // The new entry is synced before the source is unlinked, so that a crash in between leaves two
  // copies rather than none.
  SyncFolder(ParentOf(b));
  if (::unlink(a.c_str()) != 0) return false;
  SyncFolder(ParentOf(a));
  return true;
}

Bool DiskRenameNew(CChar *from, CChar *to) {
  std::string a = Trimmed(Name(from));
  // to does not go through DiskName as a whole: with "README" on disk, "readme" would resolve back
  // to "README" and the change of case would be lost. Only its folder is resolved below.
  std::string t = Utf8FromText(to);
  for (char &c : t)
    if (c == '\\') c = '/';
  t = Trimmed(t);
  if (a.empty() || t.empty()) return false;
  std::string folder = ParentOf(t), base = BaseOf(t);
  std::string diskFolder = folder == "." ? folder : Trimmed(DiskName(TextFromUtf8(folder.c_str()).c_str()));
  if (diskFolder.empty() || base.empty()) return false;
  std::string b = diskFolder + "/" + base;
  // RENAME_NOREPLACE would report the name itself as taken, so an unchanged name is answered here.
  if (a == b) return true;
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) != 0) return false;
  SyncFolder(ParentOf(b));
  if (ParentOf(a) != ParentOf(b)) SyncFolder(ParentOf(a));
  return true;
}

Bool DiskCopyLink(CChar *from, CChar *to) {
  std::string a = Trimmed(Name(from)), b = Trimmed(Name(to));
  if (a.empty() || b.empty()) return false;
  std::string target(PATH_MAX, '\0');
  ssize_t n = ::readlink(a.c_str(), &target[0], target.size());
  // readlink adds no terminator and cuts long text silently, so a count that fills the buffer may
  // be a cut target and is refused.
  if (n < 0 || size_t(n) >= target.size()) return false;
  target.resize(size_t(n));
  // The target text is copied as it stands, so a relative target is then looked up from the new
  // link's folder.
  return ::symlink(target.c_str(), b.c_str()) == 0;
}

Bool DiskSync(CChar *path) {
  std::string name = Name(path);
  if (name.empty()) return false;
  // fsync needs no write access, so a read-only descriptor serves for folders and read-only files
  // as well.
  Int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  Bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

Bool DiskSetModifyTime(CChar *path, const CalendarTime &utc) {
  std::string name = Name(path);
  if (name.empty()) return false;
  struct tm tm = {};
  tm.tm_year = utc.year - 1900;
  tm.tm_mon = utc.month - 1;
  tm.tm_mday = utc.day;
  tm.tm_hour = utc.hour;
  tm.tm_min = utc.minute;
  tm.tm_sec = utc.second;
  // timegm carries fields that are out of range into the next larger one: month 13 becomes January
  // of the following year.
  time_t t = ::timegm(&tm);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = t;
  times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, name.c_str(), times, 0) == 0;
}

Bool DiskSetReadOnly(CChar *path, Bool on) {
  std::string name = Name(path);
  struct stat st;
  if (name.empty() || ::stat(name.c_str(), &st) != 0) return false;
  // Switching on and off again does not restore the old mode: 0666 becomes 0444, then 0644.
  mode_t mode = on ? st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH) : st.st_mode | S_IWUSR;
  return ::chmod(name.c_str(), mode & 07777) == 0;
}

Bool DiskCopyMode(CChar *from, CChar *to) {
  std::string a = Name(from), b = Name(to);
  struct stat st;
  if (a.empty() || b.empty() || ::stat(a.c_str(), &st) != 0) return false;
  return ::chmod(b.c_str(), st.st_mode & 07777) == 0;
}

// --- whole paths ---
static std::string WorkingFolderUtf8() {
  std::string buffer(PATH_MAX, '\0');
  if (!::getcwd(&buffer[0], buffer.size())) return std::string();
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

// Builds an absolute path one component at a time, with links in the part built so far already
// replaced by their targets. From the first component that lstat cannot find, the rest is appended
// without asking the disk.
static std::string Resolved(const std::string &name) {
  std::string path = name;
  if (path.empty() || path[0] != '/') {
    std::string cwd = WorkingFolderUtf8();
    if (cwd.empty()) return std::string();
    path = cwd + "/" + path;
  }
  std::string out = "/";
  Bool existing = true;
  size_t i = 0;
  while (i < path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(i, end - i);
    i = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Cutting the text is right here because out no longer holds resolved links: ".." after a
      // link to "/x/y" gives "/x", as the system would.
      out = ParentOf(out);
      continue;
    }
    std::string next = out == "/" ? "/" + part : out + "/" + part;
    struct stat st;
    if (existing && ::lstat(next.c_str(), &st) == 0) {
      char real[PATH_MAX];
      // A link that realpath cannot resolve, such as a dangling one, stays in the path as it is.
      if (::realpath(next.c_str(), real)) next = real;
    } else {
      existing = false;
    }
    out = next;
  }
  return out;
}

std::u16string DiskResolvedPath(CChar *path) {
  std::string r = Resolved(Name(path));
  return r.empty() ? std::u16string() : TextFromUtf8(r.c_str());
}

Bool SetWorkingFolder(CChar *path) {
  std::string name = Name(path);
  return !name.empty() && ::chdir(name.c_str()) == 0;
}

// --- trash ---
static Bool MakeFolders(const std::string &path, mode_t mode) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::string parent = ParentOf(path);
  // Parents are made first; the recursion ends at a folder that exists or where ParentOf returns
  // its own argument.
  if (parent != path && !MakeFolders(parent, mode)) return false;
  // EEXIST counts as success because another process may have made the folder since the stat
  // above.
  return ::mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

// Path text of a trash info file: bytes outside the unreserved set and "/" as %XX.
static std::string Escaped(const std::string &path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // The byte must be unsigned: as a negative char, c >> 4 would index outside hex. A space (0x20)
  // becomes "%20".
  for (unsigned char c : path) {
    Bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                c == '.' || c == '~' || c == '/';
    if (keep) out += char(c);
    else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The trash folder for an item on device dev, and the path the info file records for it.
static Bool TrashFor(const std::string &item, dev_t dev, std::string &trash, std::string &recorded) {
  std::string home = Utf8FromText(KnownFolder(FOLDER_APP_DATA).c_str());
  struct stat st;
  // MoveToTrash uses a plain rename, which cannot cross file systems, so the home trash serves
  // only items on its own device.
  if (!home.empty() && MakeFolders(home + "/Trash", 0700) && ::stat((home + "/Trash").c_str(), &st) == 0 &&
      st.st_dev == dev) {
    trash = home + "/Trash";
    recorded = item;
    return true;
  }
  // The top of the item's file system: the last folder upwards on the same device.
  std::string top = ParentOf(item);
  for (;;) {
    std::string up = ParentOf(top);
    if (up == top || ::stat(up.c_str(), &st) != 0 || st.st_dev != dev) break;
    top = up;
  }
  trash = (top == "/" ? "" : top) + "/.Trash-" + std::to_string(::getuid());
  if (::mkdir(trash.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // mkdir may have found something already there. A link, a file or another user's folder is
  // refused, since the item would otherwise end up outside this user's own trash.
  if (::lstat(trash.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  // Recorded relative to the top folder: item "/mnt/usb/a/b" under top "/mnt/usb" gives "a/b". For
  // the root only the leading "/" is dropped.
  recorded = item.substr(top == "/" ? 1 : top.size() + 1);
  return true;
}

Bool MoveToTrash(CChar *fullPath) {
  std::string name = Trimmed(Name(fullPath));
  if (name.empty() || name[0] != '/' || name == "/") return false;
  std::string base = BaseOf(name);
  // These name a folder through itself or its child, not an entry that could be renamed.
  if (base == "." || base == "..") return false;
  char real[PATH_MAX];
  // Only the parent is resolved, so when the last component is a link, the link itself goes to the
  // trash and not its target.
  if (!::realpath(ParentOf(name).c_str(), real)) return false;
  std::string folder = real;
  std::string item = (folder == "/" ? "" : folder) + "/" + base;
  struct stat st;
  if (::lstat(item.c_str(), &st) != 0) return false;

  std::string trash, recorded;
  if (!TrashFor(item, st.st_dev, trash, recorded)) return false;
  if (!MakeFolders(trash + "/files", 0700) || !MakeFolders(trash + "/info", 0700)) return false;

  char date[32];
  time_t now = ::time(nullptr);
  struct tm local;
  if (!localtime_r(&now, &local) || !std::strftime(date, sizeof(date), "%Y-%m-%dT%H:%M:%S", &local)) return false;
  std::string info = "[Trash Info]\nPath=" + Escaped(recorded) + "\nDeletionDate=" + date + "\n";

  // Names are tried in turn: "a.txt", then "a.txt.2", "a.txt.3" and so on up to 10000.
  for (Int n = 1; n <= 10000; n++) {
    std::string entry = n == 1 ? base : base + "." + std::to_string(n);
    std::string infoFile = trash + "/info/" + entry + ".trashinfo", target = trash + "/files/" + entry;
    // The info file is made first and exclusively: it reserves the name.
    Int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    struct stat taken;
    // An item may lie in files without an info file, and rename could replace it. The reservation
    // is given back and the next name tried.
    if (::lstat(target.c_str(), &taken) == 0) {
      ::close(fd);
      ::unlink(infoFile.c_str());
      continue;
    }
    // The record is complete and closed before the item moves, so an item that reaches the trash
    // has its origin recorded. If a step fails, the info file is removed again.
    Bool ok = WriteAll(fd, info.data(), info.size());
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(item.c_str(), target.c_str()) == 0) return true;
    ::unlink(infoFile.c_str());
    return false;
  }
  return false;
}

} // namespace OS
} // namespace KV
