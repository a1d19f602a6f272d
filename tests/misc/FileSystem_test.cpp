/*
 * Runs the file-system functions against the real disk of a POSIX machine. Tests build small trees
 * in temporary folders with the standard library, call the function under test, and often check
 * the outcome through the standard library again, so that a wrong answer is not confirmed by the
 * code that gave it. Many paths carry backslashes or another letter case than the disk, because
 * both have to be resolved. The pak hooks, the current folder and the environment belong to the
 * whole process, so tests that change them put them back. Scanner results are compared only once
 * the walk is idle.
 */
#include "misc/FileSystem.h"
#include "misc/File.h"
#include "misc/Secure.h"
#include "misc/System.h"
#include "misc/Text.h"

#include "TestUtil.h"

#include <gtest/gtest.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utime.h>
#include <vector>

using namespace KV;
using namespace KV::Test;
namespace fs = std::filesystem;

namespace {


// Keeps the low 8 bits of each character and stops at the first zero: 0x0105 would come out as
// 0x05, so a name outside ASCII cannot be compared through this.
std::string U8(const Str &s) {
  std::string out;
  for (CChar *t = s.text(); *t; t++) out += char(*t); // the tests' names are ASCII
  return out;
}

// The parent folders come first because an ofstream creates a file but no folder. An existing file
// is cut to nothing and rewritten. No failure is reported here; it shows up in the checks that
// follow.
void WriteText(const std::string &name, const std::string &text) {
  fs::create_directories(fs::path(name).parent_path());
  std::ofstream(name, std::ios::binary) << text;
}

// A missing file reads as an empty string, so comparing with a non-empty text also proves that the
// file exists, while comparing with "" would not.
std::string ReadText(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets the access and the modification time together, in whole seconds, which is as fine as the
// DateTime texts the tests compare with.
void SetMtime(const std::string &name, time_t t) {
  struct utimbuf times = {t, t};
  ::utime(name.c_str(), &times);
}

// The set takes away the order, which a folder does not promise, but it would also hide a name
// given twice. The empty default filter lists everything. next() has to succeed before name() is
// asked, the first entry included.
std::set<std::string> Listed(const Str &folder, const Str &filter = Str()) {
  std::set<std::string> names;
  for (FileSearch search(folder, filter); search.next();) names.insert(U8(search.name()));
  return names;
}

// Every path below root, as the scanner gives them (root + "\" + relative with "\").
std::set<std::string> TreePaths(const std::string &root) {
  // With root "/tmp/r" the entry "/tmp/r/d0/f1.txt" loses 7 characters, the root and its slash,
  // and becomes "/tmp/r\d0\f1.txt". Root must not end in a slash, or the first letter of every
  // relative name would be cut too.
  std::set<std::string> out;
  // By default this iterator lists a symbolic link to a folder but does not enter it, which is
  // just what the scanner is expected to do.
  for (auto &e : fs::recursive_directory_iterator(root)) {
    std::string rel = e.path().string().substr(root.size() + 1);
    for (char &c : rel)
      if (c == '/') c = '\\';
    out.insert(root + "\\" + rel);
  }
  return out;
}

// A tree of depth levels with width folders and files at every level.
void MakeTree(const std::string &root, Int depth, Int width) {
  // The deepest level gets files only. Depth 3 and width 3 make 3 + 9 + 27 = 39 files and 3 + 9 =
  // 12 folders, 51 entries; depth 3 and width 14 make 2954 files and 210 folders.
  for (Int i = 0; i < width; i++) {
    WriteText(root + "/f" + std::to_string(i) + ".txt", "x");
    if (depth > 1) MakeTree(root + "/d" + std::to_string(i), depth - 1, width);
  }
}

// Polls every 2 ms and gives up after 10 seconds, so a walk that never ends fails its test instead
// of hanging the run. The steady clock keeps a change of the system time from moving the deadline.
Bool WaitIdle(FolderScanner &scanner) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (scanner.busy())
    if (std::chrono::steady_clock::now() > until) return false;
    else std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return true;
}

} // namespace

// --- information and small operations ---
TEST(FileSystem, FileInfoOfFilesFoldersAndTheDrive) {
  TempDir dir("kv_fs");
  WriteText(dir / "Data/a.bin", "12345");
  SetMtime(dir / "Data/a.bin", 1327568707); // 2012-01-26 09:05:07 UTC
  FileInfo info;
  // The file on disk is Data/a.bin: the lookup has to turn the backslashes and find both the
  // folder and the file in another case.
  ASSERT_TRUE(info.get(S(dir.path + "\\data\\A.BIN")));
  EXPECT_EQ(info.type, FINFO_FILE);
  EXPECT_EQ(info.size, 5);
  EXPECT_EQ(U8(info.modifyTime.asText(true)), "2012-01-26 09:05:07");
  // A slash at the end is accepted for a folder, and a folder reports size 0 whatever it holds.
  ASSERT_TRUE(info.get(S(dir / "Data/")));
  EXPECT_EQ(info.type, FINFO_FOLDER);
  EXPECT_EQ(info.size, 0);
  ASSERT_TRUE(info.get(u"/"));
  EXPECT_EQ(info.type, FINFO_DRIVE);
  // The record still describes the drive from the call before; a failed get has to clear it, or
  // the caller would go on with stale facts.
  EXPECT_FALSE(info.get(S(dir / "missing")));
  EXPECT_EQ(info.type, FINFO_NONE);
  EXPECT_FALSE(info.get(Str()));
}

// Attributes are derived from what POSIX has: a leading dot in the name makes a file hidden, and
// missing write permission makes it read-only.
TEST(FileSystem, AttributesAndTimes) {
  TempDir dir("kv_fs");
  WriteText(dir / "f.txt", "x");
  WriteText(dir / ".hidden", "x");
  EXPECT_EQ(FileGetAttributes(S(dir / "f.txt")), 0);
  EXPECT_EQ(FileGetAttributes(S(dir / ".hidden")), FATTRIB_HIDDEN);
  // A missing file gives 0 just as a plain one does, so this result alone cannot tell whether a
  // file exists.
  EXPECT_EQ(FileGetAttributes(S(dir / "missing")), 0);
  EXPECT_TRUE(FileSetAttributes(S(dir / "f.txt"), FATTRIB_READ_ONLY));
  EXPECT_EQ(FileGetAttributes(S(dir / "f.txt")), FATTRIB_READ_ONLY);
  // Setting 0 must give the write permission back, not merely leave the attributes as they are.
  EXPECT_TRUE(FileSetAttributes(S(dir / "f.txt"), 0));
  EXPECT_EQ(FileGetAttributes(S(dir / "f.txt")), 0);

  DateTime t;
  t.year = 2001, t.month = 2, t.day = 3, t.hour = 4, t.minute = 5, t.second = 6;
  EXPECT_TRUE(FileSetTime(S(dir / "f.txt"), t));
  EXPECT_TRUE(FileSetTime(S(dir.path), t)); // folders too
  FileInfo info;
  ASSERT_TRUE(info.get(S(dir / "f.txt")));
  EXPECT_EQ(CompareDateTime(info.modifyTime, t), 0);
  // Nothing was added to or removed from the folder since its time was set; either would have
  // given it a new modification time.
  ASSERT_TRUE(info.get(S(dir.path)));
  EXPECT_EQ(CompareDateTime(info.modifyTime, t), 0);
}

TEST(FileSystem, FolderCreateMakesEveryMissingFolder) {
  TempDir dir("kv_fs");
  // Both separators in one path, and three levels missing at once.
  EXPECT_TRUE(FolderCreate(S(dir.path + "\\a\\b/c")));
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  // Folders that are already there count as success here, while FolderCreateSingle below reports
  // failure for an existing one. A caller that must know whether it made the folder itself needs
  // the single form.
  EXPECT_TRUE(FolderCreate(S(dir / "a/b/c/"))); // all there already
  EXPECT_TRUE(FolderCreate(Str()));
  // One name of 261 characters, more than the 255 bytes that common Linux file systems allow, so
  // the failure has to be passed on.
  EXPECT_FALSE(FolderCreate(S(dir / std::string(261, 'x'))));
  // A prefix ending in ":" is a drive and is never created.
  EXPECT_FALSE(FolderCreate(S(dir.path + "/C:\\a\\b")));
  EXPECT_FALSE(fs::exists(dir / "C:"));
  EXPECT_FALSE(FolderCreateSingle(S(dir / "a"))); // exists
  EXPECT_TRUE(FolderCreateSingle(S(dir / "single")));
}

// Numbers are tried upwards from 0 and appended to the name, before the extension if there is one.
// Only the complete name counts as taken.
TEST(FileSystem, UniqueFileName) {
  TempDir dir("kv_fs");
  EXPECT_EQ(U8(UniqueFileName(S(dir / "n"))), dir / "n0");
  WriteText(dir / "n0", "");
  WriteText(dir / "n1.txt", "");
  // n0 is taken and n1 is free: the existing n1.txt is another name.
  EXPECT_EQ(U8(UniqueFileName(S(dir / "n"))), dir / "n1");
  EXPECT_EQ(U8(UniqueFileName(S(dir / "n"), u"txt")), dir / "n0.txt");
  WriteText(dir / "n0.txt", "");
  // Now n0.txt and n1.txt both exist, so the search has to go past two taken numbers to n2.txt.
  EXPECT_EQ(U8(UniqueFileName(S(dir / "n"), u"txt")), dir / "n2.txt");
}

TEST(FileSystem, PathExistsLooksInPaksThenDiskThenDataFolder) {
  TempDir dir("kv_fs");
  // Static, because the hooks are lambdas without captures and can reach only static data. The
  // value is assigned apart from the declaration, so a repeated run of the test gets its new
  // folder.
  static std::string data;
  data = dir.path + "/";
  WriteText(dir / "indata.txt", "x");
  // The hooks are global. Up to the line that restores them there are only EXPECT checks, which do
  // not leave the test; an ASSERT in between could return with the test's hooks still installed.
  FilePakHooks saved = PakHooks;
  static Int pakSet;
  PakHooks.paks = &pakSet;
  PakHooks.find = [](CPtr set, CChar *path, FilePakEntry &entry) -> Bool {
    entry = FilePakEntry();
    // EqualPath lets "pak/only.txt" match "Pak\Only.txt", so neither case nor the kind of slash
    // matters for a pak name.
    return set == &pakSet && EqualPath(path, u"Pak\\Only.txt");
  };
  PakHooks.dataFolder = [] { return S(data); };
  EXPECT_TRUE(PathExists(u"pak/only.txt"));
  // A relative name that neither the pak nor the current folder has: it is found through the data
  // folder.
  EXPECT_TRUE(PathExists(u"indata.txt"));
  EXPECT_TRUE(PathExists(S(dir / "indata.txt")));
  EXPECT_FALSE(PathExists(u"missing.txt"));
  // The disk-only form must not see what exists in the pak alone.
  EXPECT_FALSE(DiskExists(u"pak/only.txt"));
  EXPECT_EQ(U8(DataFolder()), data);
  EXPECT_EQ(U8(DataFullPath(u"x.txt")), data + "x.txt");
  // An absolute path is left as it is; only relative ones get the data folder in front.
  EXPECT_EQ(U8(DataFullPath(u"/abs")), "/abs");
  PakHooks = saved;
  // With the former hooks back, the same names are gone again, which shows that the hooks alone
  // made them visible.
  EXPECT_FALSE(PathExists(u"pak/only.txt"));
  EXPECT_FALSE(PathExists(u"indata.txt"));
  EXPECT_EQ(DataFolder().length(), 0);
}

TEST(FileSystem, FullPathAndCurrentFolder) {
  // Relative paths are completed from the folder of the running program, not from the current
  // folder, so the expected prefix is taken from Linux's link to the executable.
  std::string exe = fs::read_symlink("/proc/self/exe").parent_path().string();
  EXPECT_EQ(U8(FullPath(u"a\\b.txt")), exe + "\\a\\b.txt");
  EXPECT_EQ(U8(FullPath(u"/x")), "/x");
  EXPECT_EQ(FullPath(Str()).length(), 0);
  std::string cwd = fs::current_path().string();
  EXPECT_EQ(U8(CurrentFolder()), cwd);
  ASSERT_TRUE(CurrentFolderToApp());
  EXPECT_EQ(fs::current_path().string(), exe);
  // The current folder belongs to the process; later tests would otherwise run in the program's
  // folder.
  fs::current_path(cwd);
}

// --- listing ---
TEST(FileSystem, FileSearchFiltersByExtensionWithoutCase) {
  TempDir dir("kv_fs");
  WriteText(dir / "a.png", "");
  WriteText(dir / "B.TXT", "");
  WriteText(dir / "c.txt", "");
  // Ends in the letters "txt" but has no dot, so it has no extension and must not pass the filter.
  WriteText(dir / "notxt", "");
  fs::create_directory(dir / "sub");
  EXPECT_EQ(Listed(S(dir.path), u"txt"), (std::set<std::string>{"B.TXT", "c.txt"}));
  EXPECT_EQ(Listed(S(dir.path + "/"), u"TXT"), (std::set<std::string>{"B.TXT", "c.txt"}));
  // Without a filter the sub-folder is listed as well as the files.
  EXPECT_EQ(Listed(S(dir.path)), (std::set<std::string>{"a.png", "B.TXT", "c.txt", "notxt", "sub"}));
  // A folder that does not exist looks like an empty one to the caller; no error is told apart
  // here.
  EXPECT_TRUE(Listed(S(dir / "missing")).empty());

  FileSearch search(S(dir.path), u"png");
  ASSERT_TRUE(search.next());
  EXPECT_EQ(U8(search.pathName()), dir.path + "\\a.png");
  EXPECT_EQ(search.type(), FINFO_FILE);
  EXPECT_FALSE(search.next());
  // Asking again after the end stays false and does not start the listing over.
  EXPECT_FALSE(search.next());
}

TEST(FileSystem, FileSearchItemFacts) {
  TempDir dir("kv_fs");
  WriteText(dir / "f.bin", "123");
  SetMtime(dir / "f.bin", 1327568707);
  WriteText(dir / "ro.bin", "");
  ::chmod((dir / "ro.bin").c_str(), 0444);
  fs::create_directory(dir / "sub");
  // The link is expected to report the type of what it points at, a folder, with link() telling it
  // from the real one.
  fs::create_directory_symlink(dir / "sub", dir / "link");
  Int seen = 0;
  for (FileSearch search(S(dir.path)); search.next(); seen++) {
    std::string name = U8(search.name());
    const FileInfo &info = search.info();
    EXPECT_EQ(info.type, search.type()) << name;
    if (name == "f.bin") {
      EXPECT_EQ(info.size, 3);
      EXPECT_EQ(U8(info.modifyTime.asText(true)), "2012-01-26 09:05:07");
      EXPECT_EQ(info.attributes, 0);
    } else if (name == "ro.bin") {
      EXPECT_EQ(info.attributes, FATTRIB_READ_ONLY);
    } else {
      EXPECT_EQ(search.type(), FINFO_FOLDER) << name;
      EXPECT_EQ(search.link(), name == "link");
    }
  }
  // f.bin, ro.bin, sub and link: the entries "." and ".." that POSIX folders contain must not come
  // out.
  EXPECT_EQ(seen, 4);
}

// POSIX has one tree, so the list of drives is the single entry "/".
TEST(FileSystem, ListDrives) {
  FileSearch search;
  search.listDrives();
  ASSERT_TRUE(search.next());
  EXPECT_EQ(U8(search.name()), "/");
  EXPECT_EQ(search.type(), FINFO_DRIVE);
  EXPECT_EQ(search.driveKind(), DRIVE_FIXED);
  EXPECT_EQ(search.info().type, FINFO_DRIVE);
  EXPECT_FALSE(search.next());
}

// --- whole files and trees ---
TEST(FileSystem, FileCopyKeepsTimeAndAttributes) {
  TempDir dir("kv_fs");
  WriteText(dir / "src.bin", "payload");
  // An old, fixed time: a copy that merely got the current time would be noticed.
  SetMtime(dir / "src.bin", 1327568707);
  ::chmod((dir / "src.bin").c_str(), 0444);
  ASSERT_TRUE(FileCopy(S(dir / "src.bin"), S(dir / "dst.bin")));
  EXPECT_EQ(ReadText(dir / "dst.bin"), "payload");
  FileInfo info;
  ASSERT_TRUE(info.get(S(dir / "dst.bin")));
  EXPECT_EQ(U8(info.modifyTime.asText(true)), "2012-01-26 09:05:07");
  EXPECT_EQ(info.attributes, FATTRIB_READ_ONLY);

  WriteText(dir / "other.bin", "old");
  // The last argument forbids overwriting: the call fails and the old content stays.
  EXPECT_FALSE(FileCopy(S(dir / "src.bin"), S(dir / "other.bin"), 0, nullptr, false));
  EXPECT_EQ(ReadText(dir / "other.bin"), "old");
  EXPECT_FALSE(FileCopy(S(dir / "missing"), S(dir / "x.bin")));

  // The same path in other case: nothing to do with equal ciphers, impossible with others.
  Secure key(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
             29, 30, 31, 32);
  EXPECT_TRUE(FileCopy(S(dir / "other.bin"), S(dir / "OTHER.BIN")));
  EXPECT_FALSE(FileCopy(S(dir / "other.bin"), S(dir / "OTHER.BIN"), 0, nullptr, true, nullptr, &key));
  // The refused ciphered copy must not have touched the file, which would have been source and
  // target at once.
  EXPECT_EQ(ReadText(dir / "other.bin"), "old");
}

// Names that differ only in letter case are two files when the disk holds both; names of one
// file (its own name in other case, a hard or symbolic link, dots) copy nothing and lose nothing.
TEST(FileSystem, FileCopyTellsFilesApartByWhatTheyAre) {
  TempDir dir("kv_fs");
  WriteText(dir / "a.txt", "lower");
  WriteText(dir / "A.TXT", "upper");
  // Both names exist, so an exact match has to win over one that ignores case; otherwise the copy
  // would take the file for its own target and change nothing.
  ASSERT_TRUE(FileCopy(S(dir / "a.txt"), S(dir / "A.TXT")));
  EXPECT_EQ(ReadText(dir / "A.TXT"), "lower");
  // Makes the two contents differ again, or the copy in the other direction would prove nothing.
  WriteText(dir / "A.TXT", "upper");
  ASSERT_TRUE(FileCopy(S(dir / "A.TXT"), S(dir / "a.txt")));
  EXPECT_EQ(ReadText(dir / "a.txt"), "upper");

  // A hard link has its own path and is no link to resolve, so comparing paths cannot reveal that
  // it is the same file.
  fs::create_hard_link(dir / "a.txt", dir / "hard.txt");
  fs::create_symlink("a.txt", dir / "soft.txt");
  const std::string sameFile[] = {dir / "hard.txt", dir / "soft.txt", dir / "./a.txt", dir / "HARD.txt"};
  for (const std::string &name : sameFile) {
    EXPECT_TRUE(FileCopy(S(dir / "a.txt"), S(name))) << name;
    EXPECT_TRUE(FileCopy(S(name), S(dir / "a.txt"))) << name;
    // Opening the target for writing first would cut the shared file to nothing before it is read;
    // the text has to survive both directions.
    EXPECT_EQ(ReadText(dir / "a.txt"), "upper") << name;
  }
}

TEST(FileSystem, FolderCopyCopiesTheTreeAndLinksAsLinks) {
  TempDir dir, outside;
  WriteText(outside / "keep.txt", "outside");
  WriteText(dir / "src/a.txt", "a");
  WriteText(dir / "src/sub/deep/b.txt", "b");
  // The old time makes the later comparison meaningful: two files just written could have nearly
  // equal times by chance.
  SetMtime(dir / "src/sub/deep/b.txt", 1327568707);
  fs::create_directory_symlink(outside.path, dir / "src/out");
  ASSERT_TRUE(FolderCopy(S(dir / "src"), S(dir / "dst")));
  EXPECT_EQ(ReadText(dir / "dst/a.txt"), "a");
  EXPECT_EQ(ReadText(dir / "dst/sub/deep/b.txt"), "b");
  EXPECT_EQ(fs::last_write_time(dir / "dst/sub/deep/b.txt"), fs::last_write_time(dir / "src/sub/deep/b.txt"));
  // The copy holds a link with the same target, not a second copy of the outside folder.
  ASSERT_TRUE(fs::is_symlink(dir / "dst/out"));
  EXPECT_EQ(fs::read_symlink(dir / "dst/out"), fs::path(outside.path));
  // Copying again without overwrite fails on the existing files and leaves them.
  EXPECT_FALSE(FolderCopy(S(dir / "src"), S(dir / "dst"), 0, nullptr, false));
  EXPECT_TRUE(FolderCopy(S(dir / "src"), S(dir / "dst"), 4096, nullptr, true));
  // Into itself it would never end.
  EXPECT_FALSE(FolderCopy(S(dir / "src"), S(dir / "src/sub/copy")));
  // The refusal has to come before the first folder is made, so no empty start of a copy is left.
  EXPECT_FALSE(fs::exists(dir / "src/sub/copy"));
  EXPECT_FALSE(FolderCopy(S(dir / "missing"), S(dir / "dst2")));
}

// Links occur at three places: as the folder to delete itself, and inside the tree to a folder and
// to a file. Following one of them would delete files outside the tree.
TEST(FileSystem, FolderDeleteLeavesWhatLinksPointAt) {
  TempDir dir, outside;
  WriteText(outside / "keep.txt", "outside");
  WriteText(outside / "sub/deep.txt", "outside");
  WriteText(dir / "tree/a.txt", "a");
  WriteText(dir / "tree/sub/b.txt", "b");
  fs::create_directory_symlink(outside.path, dir / "tree/sub/folderLink");
  fs::create_symlink(outside / "keep.txt", dir / "tree/fileLink");
  fs::create_directory_symlink(outside / "sub", dir / "rootLink");

  EXPECT_TRUE(FolderDelete(S(dir / "rootLink"))); // only the link itself
  // symlink_status looks at the link itself. A plain exists would follow it, and a link left over
  // with a deleted target would look gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "rootLink")));
  EXPECT_TRUE(fs::exists(outside / "sub/deep.txt"));

  EXPECT_TRUE(FolderDelete(S(dir.path + "\\TREE")));
  EXPECT_FALSE(fs::exists(dir / "tree"));
  EXPECT_EQ(ReadText(outside / "keep.txt"), "outside");
  EXPECT_EQ(ReadText(outside / "sub/deep.txt"), "outside");
  // Deleting what is no longer there is a failure, not a silent success.
  EXPECT_FALSE(FolderDelete(S(dir / "tree")));
}

TEST(FileSystem, FolderMove) {
  TempDir dir, outside;
  WriteText(outside / "keep.txt", "outside");
  WriteText(dir / "src/a.txt", "a");
  WriteText(dir / "src/sub/b.txt", "b");
  fs::create_directory_symlink(outside.path, dir / "src/sub/link");

  // Into its own sub-folder: refused, nothing changes; onto itself: nothing to do.
  EXPECT_FALSE(FolderMove(S(dir / "src"), S(dir / "src/sub/inner")));
  // "SRC/./sub/../x" comes down to "src/x", which lies inside the source. Comparing the texts as
  // given would miss it, because of both the case and the dots.
  EXPECT_FALSE(FolderMove(S(dir / "src"), S(dir.path + "/SRC/./sub/../x")));
  // The slash at the end does not make it another folder.
  EXPECT_TRUE(FolderMove(S(dir / "src"), S(dir / "src/")));
  EXPECT_EQ(ReadText(dir / "src/a.txt"), "a");
  EXPECT_FALSE(fs::exists(dir / "src/sub/inner"));

  EXPECT_FALSE(FolderMove(S(dir / "missing"), S(dir / "dst")));
  // The folder dst does not exist yet and has to be made on the way.
  ASSERT_TRUE(FolderMove(S(dir / "src"), S(dir / "dst/moved")));
  EXPECT_FALSE(fs::exists(dir / "src"));
  EXPECT_EQ(ReadText(dir / "dst/moved/a.txt"), "a");
  EXPECT_EQ(ReadText(dir / "dst/moved/sub/b.txt"), "b");
  EXPECT_TRUE(fs::is_symlink(dir / "dst/moved/sub/link"));
  EXPECT_EQ(ReadText(outside / "keep.txt"), "outside");
}

TEST(FileSystem, FileMoveAndDelete) {
  TempDir dir("kv_fs");
  WriteText(dir / "a.txt", "a");
  WriteText(dir / "b.txt", "b");
  EXPECT_TRUE(FileMove(S(dir / "a.txt"), S(dir / "b.txt"))); // replaces
  EXPECT_EQ(ReadText(dir / "b.txt"), "a");
  EXPECT_FALSE(fs::exists(dir / "a.txt"));
  EXPECT_FALSE(FileMove(S(dir / "a.txt"), S(dir / "c.txt")));
  fs::create_directory(dir / "folder");
  // A folder is refused even when empty, so a wrong path cannot remove one through the file
  // function.
  EXPECT_FALSE(FileDelete(S(dir / "folder")));
  EXPECT_TRUE(FileDelete(S(dir / "B.TXT")));
  EXPECT_FALSE(fs::exists(dir / "b.txt"));
  EXPECT_FALSE(FileDelete(S(dir / "b.txt")));
}

TEST(FileSystem, RenameNewNeverReplaces) {
  TempDir dir("kv_fs");
  WriteText(dir / "a.txt", "a");
  WriteText(dir / "b.txt", "b");
  EXPECT_FALSE(FileRenameNew(S(dir / "a.txt"), S(dir / "b.txt")));
  EXPECT_EQ(ReadText(dir / "a.txt"), "a");
  EXPECT_EQ(ReadText(dir / "b.txt"), "b");
  // A new name, and one that differs only in case, are renames.
  EXPECT_TRUE(FileRenameNew(S(dir / "a.txt"), S(dir / "c.txt")));
  EXPECT_EQ(ReadText(dir / "c.txt"), "a");
  // On a lookup that ignores case the target name finds the source itself; this must not count as
  // a name already taken.
  EXPECT_TRUE(FileRenameNew(S(dir / "c.txt"), S(dir / "C.txt")));
  EXPECT_TRUE(fs::exists(dir / "C.txt"));
  EXPECT_FALSE(fs::exists(dir / "c.txt"));
  EXPECT_FALSE(FileRenameNew(S(dir / "missing.txt"), S(dir / "d.txt")));
}

TEST(FileSystem, FileReplaceWritesTimesAndReplaces) {
  TempDir dir("kv_fs");
  WriteText(dir / "f.bin", "old");
  ::chmod((dir / "f.bin").c_str(), 0444);
  File src;
  src.writeMemory();
  // The position now stands at the end of the 8 bytes, yet the replaced files are expected to hold
  // all of them: the content is taken from the start, which also lets src serve several calls.
  src.put("new text", 8);
  DateTime t;
  t.year = 2010, t.month = 5, t.day = 6, t.hour = 7, t.minute = 8, t.second = 9;
  // The read-only target does not stop this: on POSIX, renaming over a file needs write permission
  // on the folder, not on the file.
  ASSERT_TRUE(FileReplace(src, S(dir / "f.bin"), &t, u".tmp"));
  EXPECT_EQ(ReadText(dir / "f.bin"), "new text");
  EXPECT_FALSE(fs::exists(dir / "f.bin.tmp"));
  FileInfo info;
  ASSERT_TRUE(info.get(S(dir / "f.bin")));
  EXPECT_EQ(CompareDateTime(info.modifyTime, t), 0);
  EXPECT_EQ(fs::status(dir / "f.bin").permissions(), fs::perms(0444)); // still read-only
  WriteText(dir / "private.bin", "old");
  ::chmod((dir / "private.bin").c_str(), 0600);
  ASSERT_TRUE(FileReplace(src, S(dir / "private.bin"), nullptr, u".tmp"));
  // A file only its owner could read must not become readable to others because a new file took
  // its place.
  EXPECT_EQ(fs::status(dir / "private.bin").permissions(), fs::perms(0600));
  // No suffix still goes through a temporary file.
  ASSERT_TRUE(FileReplace(src, S(dir / "new.bin"), nullptr, Str()));
  EXPECT_EQ(ReadText(dir / "new.bin"), "new text");
  EXPECT_FALSE(FileReplace(src, S(dir / "missing/x.bin"), nullptr, u".tmp"));
  // A pipe (as a device) is not replaced by a plain file.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  EXPECT_FALSE(FileReplace(src, S(dir / "pipe"), nullptr, u".tmp"));
  EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
  // The refusal leaves no temporary file behind either.
  EXPECT_FALSE(fs::exists(dir / "pipe.tmp"));
}

// A child replaces the file over and over and is killed at a random moment: the file is always
// one whole version.
TEST(FileSystem, FileReplaceIsWholeAfterAKill) {
  TempDir dir("kv_fs");
  const std::string target = dir / "state.bin";
  // Different letters and different lengths, so a mixture, a cut file or an old tail behind new
  // data equals neither version.
  const std::string versionA(300000, 'A'), versionB(200000, 'B');
  WriteText(target, versionA);
  std::mt19937 random(12345);
  for (Int round = 0; round < 6; round++) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves this loop only by being killed; returning would make it run the rest of the
    // test program a second time.
    if (!child) {
      for (UInt i = 0;; i++) {
        File src;
        src.writeMemory();
        // Round 0 of the loop writes versionB, so the first write already changes a file that
        // starts as versionA.
        const std::string &v = i & 1 ? versionA : versionB;
        src.put(v.data(), Int(v.size()));
        FileReplace(src, S(target), nullptr, u".new");
      }
    }
    // Waits 2 to just under 32 ms. The seed fixes the waits, but where the child stands when it is
    // killed still varies with the machine.
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 30000));
    kill(child, SIGKILL);
    int status = 0;
    // Only after this is the child surely gone, so nothing writes the file while it is read; it
    // also clears the ended process from the system's table.
    waitpid(child, &status, 0);
    std::string now = ReadText(target);
    EXPECT_TRUE(now == versionA || now == versionB) << "round " << round << ": " << now.size() << " bytes";
  }
}

TEST(FileSystem, MoveToRecycleBin) {
  TempDir dir("kv_fs");
  const char *oldData = std::getenv("XDG_DATA_HOME");
  // The value is copied because setenv may invalidate the text that getenv pointed at; afterwards
  // oldData only tells whether the variable was set.
  std::string saved = oldData ? oldData : "";
  // Turns the trash into the temporary folder, so the user's real one stays untouched.
  setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
  WriteText(dir / "files/doomed file.txt", "1");
  EXPECT_TRUE(MoveToRecycleBin(S(dir / "files/doomed file.txt")));
  EXPECT_FALSE(fs::exists(dir / "files/doomed file.txt"));
  EXPECT_EQ(ReadText(dir / "xdg/Trash/files/doomed file.txt"), "1");
  std::string info = ReadText(dir / "xdg/Trash/info/doomed file.txt.trashinfo");
  // The space is stored as %20. Only the start of the text is compared, since the date after it
  // differs from run to run.
  EXPECT_EQ(info.find("[Trash Info]\nPath=" + dir.path + "/files/doomed%20file.txt\nDeletionDate="), 0u) << info;
  // The same name again gets a name of its own; folders go too.
  WriteText(dir / "files/doomed file.txt", "2");
  EXPECT_TRUE(MoveToRecycleBin(S(dir / "files/doomed file.txt")));
  EXPECT_EQ(ReadText(dir / "xdg/Trash/files/doomed file.txt.2"), "2");
  EXPECT_TRUE(fs::exists(dir / "xdg/Trash/info/doomed file.txt.2.trashinfo"));
  EXPECT_TRUE(MoveToRecycleBin(S(dir / "files")));
  EXPECT_TRUE(fs::is_directory(dir / "xdg/Trash/files/files"));
  EXPECT_FALSE(MoveToRecycleBin(S(dir / "missing")));
  if (oldData) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

// --- folder scanner ---
TEST(FileSystem, FolderScannerFindsTheWholeTree) {
  TempDir dir("kv_fs");
  MakeTree(dir / "root", 3, 3);
  // A link back to the root of the walk: following it would never end. The link itself is still
  // expected in the results.
  fs::create_directory_symlink(dir / "root", dir / "root/d0/cycle"); // not entered
  FolderScanner scanner;
  scanner.scan(S(dir / "root"));
  ASSERT_TRUE(WaitIdle(scanner));
  Memc<FolderScanner::Item> items;
  ASSERT_TRUE(scanner.takeResults(items));
  std::set<std::string> found;
  for (Int i = 0; i < items.count; i++) {
    found.insert(U8(items[i].path));
    // MakeTree starts file names with "f" and folder names with "d", so this picks the files, each
    // holding the single byte "x".
    if (U8(PathFileName(items[i].path)).rfind("f", 0) == 0) {
      EXPECT_EQ(items[i].info.type, FINFO_FILE);
      EXPECT_EQ(items[i].info.size, 1);
    }
  }
  std::set<std::string> expected = TreePaths(dir / "root");
  EXPECT_EQ(found, expected);
  // The set would swallow an entry reported twice, so the plain count is compared as well.
  EXPECT_EQ(size_t(items.count), expected.size()); // nothing twice
  // Results are handed over once: a second call gives nothing and also empties the caller's list.
  EXPECT_FALSE(scanner.takeResults(items));
  EXPECT_EQ(items.count, 0);
}

TEST(FileSystem, FolderScannerNewScanAbandonsTheOld) {
  TempDir dir("kv_fs");
  MakeTree(dir / "big", 3, 14);
  MakeTree(dir / "small", 2, 2);
  FolderScanner scanner;
  scanner.scan(S(dir / "big"));
  // Gives the walk over some 3000 entries a moment to begin, so the next scan is likely to
  // interrupt it midway.
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  scanner.scan(S(dir / "small"));
  ASSERT_TRUE(WaitIdle(scanner));
  Memc<FolderScanner::Item> items;
  scanner.takeResults(items);
  std::set<std::string> found;
  for (Int i = 0; i < items.count; i++) found.insert(U8(items[i].path));
  // Only the 8 entries of the small tree: whatever the first walk had already found must be gone
  // too.
  EXPECT_EQ(found, TreePaths(dir / "small"));

  // clear drops what was found and the rest of the walk; a later scan starts again.
  scanner.scan(S(dir / "big"));
  scanner.clear();
  ASSERT_TRUE(WaitIdle(scanner));
  EXPECT_FALSE(scanner.takeResults(items));
  scanner.scan(S(dir / "small"));
  ASSERT_TRUE(WaitIdle(scanner));
  scanner.takeResults(items);
  EXPECT_EQ(size_t(items.count), TreePaths(dir / "small").size());
}

TEST(FileSystem, FolderScannerStopsWhenDestroyedMidWalk) {
  TempDir dir("kv_fs");
  MakeTree(dir / "big", 3, 14);
  auto start = std::chrono::steady_clock::now();
  {
    // The inner block makes the destructor run before the time is read, so the measured time
    // includes stopping the walk.
    FolderScanner scanner;
    scanner.scan(S(dir / "big"));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}
