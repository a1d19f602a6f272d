// Folders and whole files on disk, over POSIX: the facts of one path, listing a folder, creating
// and removing files and folders, moving, link copies, times and the read-only mark, syncing to the
// device, the working folder, and the freedesktop.org trash.
// Names are engine paths (UTF-16, '\\' or '/'), resolved without case as port/os/File.h says.
// Symbolic links: a listing reports an entry's kind as what the link points at, and says that it
// is a link; DiskRemoveFile, DiskMove and DiskCopyLink act on a link itself, never on its target, so
// tree walks above can treat a link as a leaf. Times are calendar fields in UTC, to the second.
// Stateless apart from the DirList a caller owns; callable from any thread.
#pragma once
#include "misc/Types.h"
#include "port/os/Calendar.h"

#include <string>

namespace KV {
namespace OS {

enum DiskKind : Int {
  DISK_NONE = 0,
  DISK_FOLDER = 2,
  DISK_FILE = 3, // regular files, and devices, pipes and sockets
};

struct DiskInfo {
  Int kind = DISK_NONE;
  Long size = 0;          // 0 for folders
  CalendarTime modifyTime = {};
  Bool readOnly = false;  // nobody may write it (no write permission bit)
  Bool link = false;      // the path itself is a symbolic link
  Bool special = false;   // a device, pipe or socket: kind DISK_FILE, but no data of its own
  ULong device = 0, inode = 0; // equal for two names of one file
};

// --- one path ---
// followLinks: the facts of what a link points at (a dangling link: of the link itself, as a file).
Bool DiskInfoOf(CChar *path, DiskInfo &out, Bool followLinks = true);
Bool DiskExists(CChar *path); // anything, a dangling link included

// --- listing ---
struct DirList;
// Null when the folder cannot be read; an empty folder lists the working folder.
DirList *DirOpen(CChar *folder);
// The next entry ("." and ".." included, in the system's order): its name, its kind (following a
// link; a dangling link is a file) and whether it is a link. False at the end.
Bool DirNext(DirList *list, std::u16string &name, Int &kind, Bool &link);
// The facts of the entry that DirNext gave last (following a link), read only when asked.
Bool DirEntryInfo(DirList *list, DiskInfo &out);
void DirClose(DirList *list);

// --- changes ---
Bool DiskCreateFolder(CChar *path); // one folder; false when one is already there
Bool DiskRemoveFile(CChar *path);   // a file or a link (never its target); false for a folder
Bool DiskRemoveFolder(CChar *path); // an empty folder; false for a link
// Moves from to to, replacing a file there. Across file systems a file is copied (its mode and
// modify time kept) and a link recreated, synced, and then the source removed; a folder is not
// moved across file systems. Returns once the move is on the device (the folders are synced).
Bool DiskMove(CChar *from, CChar *to);
// Renames from to to within one file system, atomically and never replacing: false when to
// exists. to's folder is resolved as usual, its last part is taken as written (so a rename that
// changes only the letter case works).
Bool DiskRenameNew(CChar *from, CChar *to);
// A new link at to with the target text of the link at from.
Bool DiskCopyLink(CChar *from, CChar *to);
// Writes the file's data to the device (fsync).
Bool DiskSync(CChar *path);
// The modify time of a file or folder (the access time is kept).
Bool DiskSetModifyTime(CChar *path, const CalendarTime &utc);
// On: every write permission bit is cleared. Off: the owner may write again.
Bool DiskSetReadOnly(CChar *path, Bool on);
// Gives to the permission bits of from (following links).
Bool DiskCopyMode(CChar *from, CChar *to);

// --- whole paths ---
// The full path with every link and "." and ".." resolved, also for a path whose last components
// do not exist yet (those are appended as given); empty when the working folder is unknown.
std::u16string DiskResolvedPath(CChar *path);
Bool SetWorkingFolder(CChar *path);

// --- trash ---
// Moves a file or folder, given by its full path, into the freedesktop.org trash: the home trash
// ($XDG_DATA_HOME/Trash) when it lies on the same file system, else the .Trash-<uid> folder at the
// top of the path's file system; with an info file that records where it came from and when. False when the path is not full, does not exist or cannot be moved.
Bool MoveToTrash(CChar *fullPath);

} // namespace OS
} // namespace KV
