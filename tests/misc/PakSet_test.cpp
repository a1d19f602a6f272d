// Pak set: which pak wins, removed entries, merged folders, rebuilding, the set that File::read
// searches, paks linked into this executable, the data folder, threads.
#include "misc/PakSet.h"
#include "misc/PakCreate.h"
#include "misc/Text.h"
#include "port/os/Resources.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace KV;

// --- linked data ---
// A pak linked into this executable, written out by hand (version 2):
//   linked/          folder
//   linked/hello.txt "linked hello"
alignas(16) static const Byte LinkedPak[] = {
    0x50, 0x41, 0x4B, 0x01, // magic "PAK" 1
    0x02,                   // version 2
    0x01, 0x00, 0x00, 0x00, // top-level count
    0x11, 0x00, 0x00, 0x00, // 17 characters of names: "linked" 0 "hello.txt" 0
    'l', 0, 'i', 0, 'n', 0, 'k', 0, 'e', 0, 'd', 0, 0, 0, 'h', 0, 'e', 0, 'l', 0, 'l', 0, 'o', 0, '.', 0, 't', 0, 'x', 0,
    't', 0, 0, 0,
    0x02, 0x00, 0x00, 0x00, // entry count
    // entry 0: folder "linked", top level, child 1
    0x04, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 1, 0, 0, 0, // flags, name, parent, first child, children
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                   // data offset, size, stored size, checksum
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                           // modify time
    // entry 1: "hello.txt" in folder 0, 12 bytes at data offset 0
    0x00, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 12, 0, 0, 0, 0x65, 0xF6, 0x60, 0x7C,
    5, 4, 3, 2, 1, 0, 0, 0, 0xE4, 0x07, 0, 0, // 2020-01-02 03:04:05
    // entry data
    'l', 'i', 'n', 'k', 'e', 'd', ' ', 'h', 'e', 'l', 'l', 'o'};
// Registered under the kind "PAK", the one addExeResources() is tested with below; that test
// expects "test-pak" to be the sole name of this kind.
static const OS::LinkedResource LinkedPakResource("PAK", u"test-pak", LinkedPak, sizeof(LinkedPak));

// This source file itself, linked in by the assembler.
KV_LINK_FILE(pakset_test_source, "TEXT", u"PakSet_test.cpp", __FILE__);

namespace {

struct TempDir {
  KV::Test::TempDir made{"kv-pakset"};
  // Initialised from made, so made must stay declared before it: members are built in order of
  // declaration.
  std::filesystem::path path = made.path;
  Str operator/(const char *name) const { return Str((path / name).string().c_str()); }
  // The stream is a temporary, closed at the end of the statement, so the text is in the file when
  // this returns.
  void write(const char *name, const char *text) const { std::ofstream(path / name) << text; }
};

// A pak file from a list of paths: data, a folder (null data, path ending in "/") or a removed
// entry (null data).
struct Item {
  const char16_t *path;
  const char *data;
};

// Builds the pak as an update of an empty one, so it holds just these items. ASSERT_TRUE needs a
// void function, and when it fails it leaves this helper only, not the calling test.
void MakePak(const Str &path, std::initializer_list<Item> items) {
  PakSourceList list;
  for (const Item &i : items) {
    PakSource &s = list.New();
    std::u16string p = i.path;
    // Must come before the test for removed entries, as both have null data: "F/" makes a folder
    // "F", while "F" alone makes a removed entry.
    if (!i.data && p.back() == u'/') {
      s.folder = true;
      p.pop_back();
    } else if (!i.data) {
      s.kind = PAK_SOURCE_REMOVED;
    } else {
      s.data.writeMemory();
      // The length leaves out the terminating 0: "one" is stored as 3 bytes.
      s.data.put(i.data, Int(std::strlen(i.data)));
      // Writing left the position at the end; back to the start, so that the data can be read from
      // its first byte.
      s.data.pos(0);
    }
    s.path = p.c_str();
  }
  Pak empty;
  ASSERT_TRUE(PakUpdate(empty, list, path));
}

std::string Read(CChar *path) {
  File f;
  if (!f.read(path)) return "<none>";
  std::string s(size_t(f.size()), '\0');
  f.get(s.data(), Int(s.size()));
  return s;
}

// The name as the winning pak spells it, which shows whose entry the set took when names differ
// only in case.
std::u16string NameOf(const PakSetElm *e) { return e ? std::u16string(e->entry->name) : u"<none>"; }

// File::read searches this set while the scope lives.
struct SetScope {
  // Taken before the constructor body changes the hook. Scopes may nest: the inner one ends first
  // and puts the outer set back.
  CPtr saved = PakHooks.paks;
  PakSet set;
  SetScope() { PakHooks.paks = &set; }
  // The destructor body runs before the members are destroyed, so the hook has left set by the
  // time set goes away.
  ~SetScope() { PakHooks.paks = saved; }
};

// The static resource is built on the first call, not at program start, so a process that doesn't
// call this has no "zz-bad" linked. Its 3 bytes are shorter than even the 4-byte magic, so it
// can't load as a pak.
void AddWithABadLinkedPak() {
  static const Byte junk[] = {1, 2, 3};
  static const OS::LinkedResource bad("PAK", u"zz-bad", junk, sizeof(junk));
  PakSet s;
  s.addExeResources();
}

} // namespace

// --- which pak wins ---
TEST(PakSet, TheLaterPakWins) {
  TempDir dir;
  MakePak(dir / "1.pak", {{u"Data/x.txt", "one"}, {u"keep.txt", "kept"}});
  MakePak(dir / "2.pak", {{u"DATA/X.TXT", "two"}});
  SetScope scope;
  ASSERT_TRUE(scope.set.add(dir / "1.pak"));
  ASSERT_TRUE(scope.set.add(dir / "2.pak"));
  EXPECT_EQ(scope.set.paks(), 2);

  const PakSetElm *x = scope.set.find(u"data/x.txt");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(std::u16string(x->pak->path().text()), std::u16string((dir / "2.pak").text()));
  EXPECT_EQ(NameOf(x), u"X.TXT");
  // Compares pointers: the set refers to the pak's own entry rather than to a copy.
  EXPECT_EQ(x->entry, x->pak->find(u"data/x.txt"));
  EXPECT_EQ(Read(u"Data/X.txt"), "two");
  EXPECT_EQ(Read(u"keep.txt"), "kept");
  EXPECT_EQ(scope.set.topCount(), 2); // "Data" and "keep.txt": one folder of the two paks
}

TEST(PakSet, ARemovedEntryHidesTheEarlierFileAndAllBelowIt) {
  TempDir dir;
  MakePak(dir / "1.pak", {{u"f/a.txt", "a"}, {u"f/sub/b.txt", "b"}, {u"g.txt", "g"}, {u"h.txt", "h"}});
  // No "/" at the end, so these are removed entries. The one for "F" covers the whole folder f,
  // the one for "g.TXT" a single file; h.txt is all that stays at the top.
  MakePak(dir / "2.pak", {{u"F", nullptr}, {u"g.TXT", nullptr}});
  SetScope scope;
  ASSERT_TRUE(scope.set.add(dir / "1.pak"));
  ASSERT_TRUE(scope.set.add(dir / "2.pak"));
  const CChar *hidden[] = {u"f", u"f/a.txt", u"f/sub", u"f/sub/b.txt", u"g.txt"};
  for (CChar *path : hidden) {
    EXPECT_EQ(scope.set.find(path), nullptr);
    EXPECT_EQ(Read(path), "<none>");
  }
  EXPECT_EQ(Read(u"h.txt"), "h");
  EXPECT_EQ(scope.set.topCount(), 1);

  // A later pak brings the folder back with only its own files.
  MakePak(dir / "3.pak", {{u"f/new.txt", "new"}});
  // The removed "F" in 2.pak still cuts off what 1.pak has in f, so the folder comes back with one
  // child, not three.
  ASSERT_TRUE(scope.set.add(dir / "3.pak"));
  EXPECT_EQ(Read(u"f/new.txt"), "new");
  EXPECT_EQ(scope.set.find(u"f/a.txt"), nullptr);
  ASSERT_NE(scope.set.find(u"f"), nullptr);
  EXPECT_EQ(scope.set.find(u"f")->children, 1);

  // A removed entry in the first pak hides nothing and is not listed itself.
  SetScope other;
  ASSERT_TRUE(other.set.add(dir / "2.pak"));
  EXPECT_EQ(other.set.topCount(), 0);
  EXPECT_EQ(other.set.find(u"g.txt"), nullptr);
}

TEST(PakSet, SameNamedFoldersMergeInSortedOrder) {
  TempDir dir;
  MakePak(dir / "1.pak", {{u"m/b.txt", "b1"}, {u"m/D.txt", "d1"}, {u"m/deep/x", "x1"}});
  MakePak(dir / "2.pak", {{u"M/a.txt", "a2"}, {u"m/c.txt", "c2"}, {u"m/b.TXT", "b2"}, {u"m/Deep/y", "y2"}});
  SetScope scope;
  ASSERT_TRUE(scope.set.add(dir / "1.pak"));
  ASSERT_TRUE(scope.set.add(dir / "2.pak"));
  const PakSetElm *m = scope.set.find(u"m");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(NameOf(m), u"M"); // the later pak's entry
  std::vector<std::u16string> names;
  // The children of a folder lie side by side in index(), starting at firstChild.
  for (Int i = 0; i < m->children; i++) names.push_back(scope.set.index()[m->firstChild + i].entry->name);
  // The order ignores case: by character code "D.txt" would come before "a.txt". Three and four
  // entries make five, since b.txt and deep are in both paks.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"a.txt", u"b.TXT", u"c.txt", u"D.txt", u"Deep"}));
  EXPECT_EQ(Read(u"m/a.txt"), "a2");
  EXPECT_EQ(Read(u"m/b.txt"), "b2");
  EXPECT_EQ(Read(u"m/d.txt"), "d1");
  EXPECT_EQ(Read(u"m/deep/x"), "x1");
  EXPECT_EQ(Read(u"m/deep/y"), "y2");
  EXPECT_EQ(scope.set.find(u"m/deep")->children, 2);
}

TEST(PakSet, APakAddedWithoutRebuildIsFoundAfterTheRebuild) {
  TempDir dir;
  MakePak(dir / "1.pak", {{u"a.txt", "1"}});
  MakePak(dir / "2.pak", {{u"a.txt", "2"}, {u"b.txt", "2"}});
  SetScope scope;
  ASSERT_TRUE(scope.set.add(dir / "1.pak"));
  // With false as the last argument the pak is counted at once, but lookups keep answering from
  // the old index until rebuild().
  ASSERT_TRUE(scope.set.add(dir / "2.pak", nullptr, false));
  EXPECT_EQ(scope.set.paks(), 2);
  EXPECT_EQ(scope.set.find(u"b.txt"), nullptr);
  EXPECT_EQ(Read(u"a.txt"), "1");
  scope.set.rebuild();
  EXPECT_NE(scope.set.find(u"b.txt"), nullptr);
  EXPECT_EQ(Read(u"a.txt"), "2");
}

TEST(PakSet, FailedAddsChangeNothing) {
  TempDir dir;
  MakePak(dir / "1.pak", {{u"a.txt", "1"}});
  SetScope scope;
  ASSERT_TRUE(scope.set.add(dir / "1.pak"));
  EXPECT_FALSE(scope.set.add(dir / "missing.pak"));
  const Byte junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(scope.set.addMem(junk, sizeof(junk)));
  EXPECT_EQ(scope.set.paks(), 1);
  EXPECT_EQ(Read(u"a.txt"), "1");

  scope.set.del();
  EXPECT_EQ(scope.set.paks(), 0);
  EXPECT_EQ(scope.set.topCount(), 0);
  EXPECT_EQ(scope.set.find(u"a.txt"), nullptr);
}

TEST(PakSet, AddOrExitEndsTheProgram) {
  PakSet set;
  // The statement runs in a child process, so the exit doesn't end the test run; the exit code and
  // the error text are both checked.
  EXPECT_EXIT(set.addOrExit(u"/nowhere/missing.pak"), testing::ExitedWithCode(255),
              "Can't load pak \"/nowhere/missing.pak\"");
}

// --- the one set ---
TEST(PakSet, FileReadSearchesPaksBeforeTheDisk) {
  TempDir dir;
  MakePak(dir / "p.pak", {{u"both.txt", "from the pak"}});
  dir.write("both.txt", "from the disk");
  // This test works on the global set instead of a SetScope, so it has to empty Paks again itself.
  ASSERT_EQ(PakHooks.paks, &Paks);
  // Relative to the working folder, where the disk file lies too.
  std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  EXPECT_EQ(Read(u"both.txt"), "from the disk");
  ASSERT_TRUE(Paks.add(dir / "p.pak"));
  EXPECT_EQ(Read(u"BOTH.txt"), "from the pak");
  File f;
  EXPECT_TRUE(f.readDisk(u"both.txt")); // the disk alone
  // "from the disk" has 13 characters and "from the pak" 12, so the size alone shows which one was
  // read.
  EXPECT_EQ(f.size(), 13);
  Paks.del();
  EXPECT_EQ(Read(u"both.txt"), "from the disk");
  // The working folder belongs to the whole process; left changed, it would alter relative paths
  // in later tests.
  std::filesystem::current_path(was);
}

TEST(PakSet, TheDataFolderServesRelativeDiskPaths) {
  TempDir dir;
  dir.write("rel.bin", "x");
  Str saved = Paks.dataFolder();
  Paks.dataFolder(Str((dir.path.string() + "/").c_str()));
  File f;
  EXPECT_TRUE(f.readDisk(u"rel.bin"));
  Paks.dataFolder(saved);
  // The same name fails once the old folder is back, so it was the data folder that served it
  // above.
  EXPECT_FALSE(f.readDisk(u"rel.bin"));
}

// --- linked data ---
TEST(PakSet, PaksLinkedIntoTheExecutableAreAdded) {
  std::vector<std::u16string> names = OS::LinkedResourceNames("PAK");
  EXPECT_EQ(names, std::vector<std::u16string>{u"test-pak"});
  SetScope scope;
  scope.set.addExeResources();
  EXPECT_EQ(scope.set.paks(), 1);
  // Lookup takes "\" as well as "/" and ignores case.
  const PakSetElm *hello = scope.set.find(u"Linked\\HELLO.txt");
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(hello->pak->source(), PAK_FROM_MEMORY);
  // The pak reads the linked array in place, so the array has to outlive it.
  EXPECT_EQ(hello->pak->memory(), static_cast<CPtr>(LinkedPak));
  // Stored with the low byte first: 65 F6 60 7C reads as 0x7C60F665, and the year E4 07 as 0x07E4,
  // which is 2020.
  EXPECT_EQ(hello->entry->checksum, 0x7C60F665u);
  EXPECT_EQ(hello->entry->modifyTime.year, 2020);
  EXPECT_EQ(Read(u"linked/hello.txt"), "linked hello");

  // Registered in the child process only, so that it spoils no other test.
  EXPECT_EXIT(AddWithABadLinkedPak(), testing::ExitedWithCode(255), "Can't load pak from memory");
}

TEST(PakSet, LinkedFilesHoldTheFileBytes) {
  CPtr data;
  Long size;
  ASSERT_TRUE(OS::FindLinkedResource("TEXT", u"PakSet_test.cpp", data, size));
  EXPECT_FALSE(OS::FindLinkedResource("PAK", u"PakSet_test.cpp", data, size));
  EXPECT_FALSE(OS::FindLinkedResource("TEXT", u"nothing", data, size));
  // Looked up again because the failed calls above were given the same data and size; the
  // comparison must use values from a successful call.
  ASSERT_TRUE(OS::FindLinkedResource("TEXT", u"PakSet_test.cpp", data, size));
  File f;
  // Needs the source file to be still at the path it was compiled from.
  ASSERT_TRUE(f.readDisk(__FILE__));
  ASSERT_EQ(size, f.size());
  std::string disk(size_t(size), '\0');
  f.get(disk.data(), Int(size));
  EXPECT_EQ(std::string(static_cast<const char *>(data), size_t(size)), disk);
}

// --- threads ---
TEST(PakSet, ReadersRunWhilePaksAreAdded) {
  TempDir dir;
  MakePak(dir / "base.pak", {{u"base.txt", "base"}});
  for (Int i = 0; i < 8; i++) {
    std::string name = "p" + std::to_string(i) + ".pak";
    // One digit per name, f0.txt to f7.txt, so this works for at most ten paks.
    std::u16string file = u"f" + std::u16string(1, Char(u'0' + i)) + u".txt";
    // Each pak also holds shared/s.txt, so every add changes the winner of a path that the readers
    // are opening.
    MakePak(dir / name.c_str(), {{file.c_str(), "x"}, {u"shared/s.txt", "s"}});
  }
  SetScope scope;
  ASSERT_TRUE(scope.set.add(dir / "base.pak"));
  // The readers capture stop and bad by reference, so they must be joined before these go out of
  // scope.
  std::atomic<Bool> stop{false};
  std::atomic<Int> bad{0};
  std::vector<std::thread> readers;
  for (Int t = 0; t < 4; t++)
    readers.emplace_back([&] {
      while (!stop) {
        File f;
        Byte b[4];
        // base.txt is in the set before the first reader starts and no later pak replaces it, so
        // any failure here counts. b is looked at only after get() has filled it.
        if (!f.read(u"base.txt") || !f.get(b, 4) || b[0] != 'b') bad++;
        // The result is ignored: until p0.pak is added this file isn't there.
        f.read(u"shared/s.txt");
      }
    });
  for (Int i = 0; i < 8; i++) {
    std::string name = "p" + std::to_string(i) + ".pak";
    // EXPECT, not ASSERT: returning here would destroy threads that are still joinable, which ends
    // the program through std::terminate.
    EXPECT_TRUE(scope.set.add(dir / name.c_str()));
  }
  // Must be set before the joins, as the readers loop until they see it.
  stop = true;
  for (std::thread &t : readers) t.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(Read(u"f7.txt"), "x");
}
