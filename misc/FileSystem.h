// Folders and whole files: the facts of one path, small operations, the data and application folder
// paths, folder listing (FileSearch), whole files and trees, and the background folder scanner.
// Sections: information, small operations, paths, listing, whole files and trees, folder scanner.
//
// Paths are engine paths: '/' and '\\' both separate, and the disk layer resolves letter case.
// This system has one drive, the root "/". Symbolic links are listed as what they point at (with
// FileSearch::link set), and the tree operations treat them as leaves: a link is copied, moved
// and deleted as a link, never followed out of the tree.
#pragma once
#include "misc/DateTime.h"
#include "misc/Memc.h"
#include "misc/Str.h"
#include "misc/Thread.h"

#include <string>

namespace KV {

class File;
class Secure;

// --- information ---
enum FileInfoType : Int {
  FINFO_NONE = 0,
  FINFO_DRIVE = 1,
  FINFO_FOLDER = 2,
  FINFO_FILE = 3,
};
enum FileAttribute : Byte {
  FATTRIB_READ_ONLY = 0x1,
  FATTRIB_HIDDEN = 0x2, // here: a name that starts with "."
};
enum DriveKind : Int {
  DRIVE_OTHER = 0,
  DRIVE_FIXED = 1,
  DRIVE_CDROM = 2,
  DRIVE_REMOVABLE = 3,
};

struct FileInfo {
  Int type = FINFO_NONE;
  Byte attributes = 0;
  Long size = 0;       // 0 for folders and drives
  DateTime modifyTime; // the last write, UTC

  // The facts of path (a trailing separator is ignored; a link gives what it points at). False
  // for an empty path or one that does not exist, with the record cleared.
  Bool get(const Str &path);
};

// --- small operations (all false for an empty path) ---
Bool DiskExists(const Str &path);
// A relative path in the pak set, else on disk as given, else under the data folder.
Bool PathExists(const Str &path);
Int FileGetAttributes(const Str &path); // FATTRIB_*, 0 for a missing path
// Sets the read-only mark from FATTRIB_READ_ONLY; the hidden mark is part of a name here and
// cannot be set.
Bool FileSetAttributes(const Str &path, Int flags);
Bool FileSetTime(const Str &path, const DateTime &utc); // files and folders
Bool FileDelete(const Str &path);          // a file or a link, not a folder
Bool FolderCreateSingle(const Str &path);  // false when it is already there
// Moves a file, a link or (within one file system) a folder, replacing a file at to, copying
// across file systems; returns once the move is on the device.
Bool FileMove(const Str &from, const Str &to);
// Renames within one file system without replacing anything: false when something is already at to.
Bool FileRenameNew(const Str &from, const Str &to);
// Creates every missing folder along the path. True when the folder is there afterwards; true for
// an empty path, false for a path of more than 260 characters.
Bool FolderCreate(const Str &path);
// The first of base + "0", base + "1", ... (+ "." + extension) that does not exist; empty after
// 10,000 tries.
Str UniqueFileName(const Str &base, const Str &extension = Str());
// Moves a file or folder into the trash; only for a path that FullPath makes full. silent has no
// meaning here: the trash asks nothing.
Bool MoveToRecycleBin(const Str &path, Bool silent = false);

// --- paths ---
// The data folder held by the pak set (PakHooks.dataFolder); empty when none is set.
Str DataFolder();
Str DataFullPath(const Str &path); // an empty or full path unchanged, else DataFolder + path
Str FullPath(const Str &path);     // an empty or full path unchanged, else the executable's folder + "\" + path
Str CurrentFolder();               // the process's working folder
Bool CurrentFolderToApp();         // makes the executable's folder the working folder

// Where a user's own files live, in a folder named after the application (App.name()):
// USER_SETTINGS under $XDG_CONFIG_HOME (default ~/.config), USER_DATA (saves, screenshots) under
// $XDG_DATA_HOME (default ~/.local/share). Ends with '/' and is created when missing; empty
// without a home folder or a name, or when it can't be made.
enum UserFolderKind : Int { USER_SETTINGS, USER_DATA };
Str UserFolder(UserFolderKind kind);

// --- listing ---
// Lists one folder, or the drives. Items "." and ".." are skipped, and with a filter every item
// whose extension differs from it (without case). The facts of an item beyond its name and type
// (size, time, attributes) are read on the first call of info for that item.
class FileSearch {
 public:
  FileSearch() = default;
  FileSearch(const Str &folder, const Str &filter = Str()) { restart(folder, filter); }
  FileSearch(const FileSearch &) = delete;
  FileSearch &operator=(const FileSearch &) = delete;
  ~FileSearch() { del(); }

  // Closes any listing; the first acceptable item of folder becomes ready for next.
  void restart(const Str &folder, const Str &filter = Str());
  void listDrives();
  Bool next(); // true for each item in turn; false at the end

  const Str &name() const { return name_; } // a drive: its root path
  Int type() const { return type_; }
  Bool link() const { return link_; }       // the item is a symbolic link
  Int driveKind() const { return driveKind_; }
  const FileInfo &info();                   // the whole record of the current item
  const Str &folder() const { return folder_; } // with a trailing separator
  Str pathName() const { return folder_ + name_; }
  void del();

 private:
  Str name_, folder_, filter_;
  FileInfo info_;
  Int type_ = FINFO_NONE;
  Bool link_ = false;
  Bool infoRead_ = false;
  Byte state_ = 0;        // 0 finished, 1 first item ready, 2 iterating
  Byte driveCounter_ = 0; // non-zero while drives are listed
  Int driveKind_ = DRIVE_OTHER;
  Ptr handle_ = nullptr;  // the system's listing
  std::u16string entry_;  // the system's name of the item, reused

  Bool readNext(); // the next acceptable item of the folder, or false (closed)
  void close();
};

// --- whole files and trees ---
// Copies a file (from a pak or the disk) through the ciphers; dest takes the source's modify time
// and attributes (from a pak: the entry's modify time). Two names of one file on the disk (the
// same device and inode, or the same resolved name) are true only with the same ciphers, and copy
// nothing; names that differ only in case are two files when the disk holds both. Without
// overwrite an existing dest is false. bufferSize not positive: File::copy's own choice.
Bool FileCopy(const Str &src, const Str &dest, Int bufferSize = 0, Ptr buffer = nullptr, Bool overwrite = true,
              Secure *srcCipher = nullptr, Secure *destCipher = nullptr);
// Copies the tree src into dest (created when missing); links are copied as links. One buffer of
// bufferSize bytes (2 MiB when not positive) serves the whole tree unless the caller gives one.
// False when any copy failed, or when dest lies inside src.
Bool FolderCopy(const Str &src, const Str &dest, Int bufferSize = 0, Ptr buffer = nullptr, Bool overwrite = true,
                Secure *srcCipher = nullptr, Secure *destCipher = nullptr);
// Deletes the tree; a link inside it is removed as a link, and a path that is a link removes only
// the link.
Bool FolderDelete(const Str &path);
// Moves the contents of src into dest (created), then removes src. A dest inside src is refused
// (true only when it is src itself); any failure stops with false.
Bool FolderMove(const Str &src, const Str &dest);
// Writes all of src into dest + suffix, syncs it, gives it time when not null and an existing
// dest's permissions, then moves it over dest: a process that dies midway leaves either the old or
// the new dest whole. A read-only dest
// that refuses the move loses its read-only mark, the new file takes its attributes, and the move
// is tried once more. A dest that is a device, pipe or socket is refused. On failure dest is
// left as it was and the temporary file is removed.
Bool FileReplace(File &src, const Str &dest, const DateTime *time, const Str &suffix);
// The second half of FileReplace, for writers that write the temporary file themselves: when
// written, syncs temp and moves it over dest as FileReplace does; otherwise, or on any failure,
// removes temp and leaves dest as it was.
Bool FileReplaceWritten(const Str &temp, const Str &dest, Bool written = true);

// --- folder scanner ---
// Walks a tree on a worker thread, for browsers: scan starts a walk (abandoning any earlier one
// at once), takeResults collects what was found so far. Links to folders are not entered.
class FolderScanner {
 public:
  struct Item {
    FileInfo info;
    Str path;
  };

  FolderScanner() = default;
  FolderScanner(const FolderScanner &) = delete;
  FolderScanner &operator=(const FolderScanner &) = delete;
  ~FolderScanner(); // stops the thread, waiting without limit

  void scan(const Str &folder);
  Bool takeResults(Memc<Item> &out); // out becomes the items found since the last take; true when any
  void clear();                      // drops the found items and the queue, abandons the walk
  Bool busy();                       // the walk still has folders to list

 private:
  Memc<Item> found_;
  Memc<Str> queue_;
  ThreadLock lock_;
  Thread thread_;
  UInt generation_ = 0;
  Bool running_ = false; // the worker has not yet decided to end; under lock_

  static Bool Work(Thread &thread);
  Bool work(Thread &thread);
};

} // namespace KV
