// Pak reader: hand-made fixtures of the four layouts, lookup, names, damaged headers, the cipher,
// paks inside paks, the header writer.
#include "misc/Pak.h"
#include "misc/PakSet.h"
#include "misc/FileSystem.h"
#include "misc/Memory.h"
#include "misc/Secure.h"
#include "misc/compress/Compress.h"
#include "misc/compress/RunStreams.h"

#include "TestUtil.h"
#include "tests/misc/compress/CompressedText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace KV;

namespace {

typedef std::vector<Byte> Bytes;

// --- fixtures, written from the layout tables ---
struct Writer {
  Bytes b;
  void u8(Byte v) { b.push_back(v); }
  void u32(UInt v) {
    for (Int i = 0; i < 4; i++) b.push_back(Byte(v >> (8 * i)));
  }
  void u64(ULong v) {
    for (Int i = 0; i < 8; i++) b.push_back(Byte(v >> (8 * i)));
  }
  void zeros(Int n) { b.insert(b.end(), size_t(n), 0); }
  void chars(const std::u16string &s) {
    for (Char c : s) u8(Byte(c)), u8(Byte(c >> 8));
  }
  void bytes(const std::string &s) { b.insert(b.end(), s.begin(), s.end()); }
};

enum Layout { LEGACY, V0, V1, V2 };

struct FixEntry {
  std::u16string name;
  Byte flags;
  Int parent, firstChild, children;
  std::string data; // stored bytes
  Int size;         // -1: the stored length
  UInt checksum;
  Byte time[12];
};

const Byte TIME_C[12] = {7, 5, 9, 26, 1, 0, 0, 0, 0xDC, 0x07, 0, 0}; // 2012-01-26 09:05:07

// A codec-0 stream of "zeta": form mark 0, codec 0, size 4 (varint), packed size 4 (u32), data.
const std::string ZETA_STREAM("\x00\x00\x04\x04\x00\x00\x00zeta", 11);

// The tree every layout holds:
//   a/ (folder)   B/ (folder)   c.txt "hello"
//                 gone.txt      (removed in versions 1 and 2)
//   Z.txt "zeta"  (a compressed stream in version 2)
std::vector<FixEntry> Tree(Layout layout) {
  Byte folder = layout >= V1 ? PAK_FOLDER : 0, removed = layout >= V1 ? PAK_REMOVED : 0;
  std::vector<FixEntry> e = {
      {u"a", folder, -1, 2, 2, "", -1, 0, {}},
      {u"Z.txt", 0, -1, 0, 0, "zeta", -1, 0, {}},
      {u"B", folder, 0, 4, 1, "", -1, 0, {}},
      {u"gone.txt", removed, 0, 0, 0, "", -1, 0, {}},
      {u"c.txt", 0, 2, 0, 0, "hello", -1, layout == V2 ? 0x3610A686u : 0u, {}},
  };
  std::copy(TIME_C, TIME_C + 12, e[4].time);
  if (layout == V2) {
    e[1].flags = PAK_COMPRESSED;
    e[1].data = ZETA_STREAM;
    e[1].size = 4;
  }
  return e;
}

constexpr UInt BASE = 1000; // legacy and version 0 store data offsets plus a base

Bytes MakePak(Layout layout, const std::vector<FixEntry> &entries, Int top) {
  const Int n = Int(entries.size());
  std::u16string names;
  std::vector<UInt> nameAt, dataAt;
  std::string data;
  for (const FixEntry &e : entries) {
    nameAt.push_back(UInt(names.size()));
    names += e.name;
    names += u'\0';
    dataAt.push_back(UInt(data.size()));
    data += e.data;
  }
  Writer w;
  auto putNames = [&] {
    w.u32(UInt(names.size()));
    w.chars(names);
  };
  if (layout == LEGACY) {
    w.u32(0x004B4150);
    w.u32(UInt(top));
    w.u32(UInt(n));
    w.u32(BASE);
    w.u32(0xDEADBEEF); // not used by the reader
  } else {
    w.u32(0x014B4150);
    w.u8(Byte(layout - V0)); // the version as a varint
    w.u32(UInt(top));
    if (layout == V2) putNames();
    w.u32(UInt(n));
    if (layout == V0) {
      w.u32(BASE);
      w.u32(0xDEADBEEF);
    }
    if (layout == V0 || layout == V1) putNames();
  }
  for (Int i = 0; i < n; i++) {
    const FixEntry &e = entries[size_t(i)];
    UInt size = UInt(e.size >= 0 ? e.size : Int(e.data.size()));
    switch (layout) {
      case LEGACY: {
        std::string name(e.name.begin(), e.name.end()); // ASCII names only
        name.resize(64, '\0');
        w.bytes(name);
        w.u32(UInt(e.parent)), w.u32(UInt(e.firstChild)), w.u32(UInt(e.children));
        w.u32(BASE + dataAt[size_t(i)]), w.u32(size);
        break;
      }
      case V0:
        w.u32(nameAt[size_t(i)]), w.u32(UInt(e.parent)), w.u32(UInt(e.firstChild)), w.u32(UInt(e.children));
        w.u32(BASE + dataAt[size_t(i)]), w.u32(size);
        w.b.insert(w.b.end(), e.time, e.time + 12);
        break;
      case V1:
        w.u32(e.flags);
        w.u32(nameAt[size_t(i)]), w.u32(UInt(e.parent)), w.u32(UInt(e.firstChild)), w.u32(UInt(e.children));
        w.u64(dataAt[size_t(i)]), w.u32(size);
        w.u32(0xCCCCCCCC); // not used by the reader
        w.b.insert(w.b.end(), e.time, e.time + 12);
        break;
      case V2:
        w.u8(e.flags), w.u8(0), w.u8(0), w.u8(0);
        w.u32(nameAt[size_t(i)]), w.u32(UInt(e.parent)), w.u32(UInt(e.firstChild)), w.u32(UInt(e.children));
        w.u64(dataAt[size_t(i)]), w.u32(size), w.u32(UInt(e.data.size())), w.u32(e.checksum);
        w.b.insert(w.b.end(), e.time, e.time + 12);
        break;
    }
  }
  w.bytes(data);
  return w.b;
}

Bytes MakePak(Layout layout) { return MakePak(layout, Tree(layout), 2); }

Int HeaderSize(Layout layout) {
  Int names = 2 * (2 + 6 + 2 + 9 + 6); // "a", "Z.txt", "B", "gone.txt", "c.txt", each with its 0
  switch (layout) {
    case LEGACY: return 20 + 5 * 84;
    case V0: return 5 + 16 + 4 + names + 5 * 36;
    case V1: return 5 + 8 + 4 + names + 5 * 48;
    case V2: return 5 + 8 + 4 + names + 5 * 52;
  }
  return 0;
}

std::string ReadEntry(const Pak &pak, const PakEntry *e) {
  if (!e) return "<none>";
  File f;
  if (!f.readPak(pak.fileEntry(*e))) return "<fail>";
  std::string s(size_t(f.size()), '\0');
  if (!f.get(s.data(), Int(s.size()))) return "<short>";
  return s;
}

struct TempDir {
  KV::Test::TempDir made{"kv-pak"};
  std::filesystem::path path = made.path;
  std::filesystem::path operator/(const char *name) const { return path / name; }
};

Str S(const std::filesystem::path &p) { return Str(p.string().c_str()); }

void WriteFile(const std::filesystem::path &p, const Bytes &b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

Secure TestKey() {
  return Secure(3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 0xA5, 0x5A, 0x0F, 0xF0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC);
}

// File::read searches this set while the scope lives.
struct PaksScope {
  CPtr saved = PakHooks.paks;
  PakSet set;
  PaksScope() { PakHooks.paks = &set; }
  ~PaksScope() { PakHooks.paks = saved; }
};

} // namespace

// --- layouts ---
TEST(Pak, EveryLayoutLoadsTheSameTree) {
  const Layout layouts[] = {LEGACY, V0, V1, V2};
  for (Layout layout : layouts) {
    SCOPED_TRACE(layout);
    Bytes bytes = MakePak(layout);
    Pak pak;
    ASSERT_TRUE(pak.loadMem(bytes.data(), Long(bytes.size())));
    EXPECT_EQ(pak.source(), PAK_FROM_MEMORY);
    EXPECT_EQ(pak.topCount(), 2);
    EXPECT_EQ(pak.entryCount(), 5);
    EXPECT_EQ(pak.dataStart(), HeaderSize(layout));

    const PakEntry *c = pak.find(u"a/B/c.txt");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(pak.find(u"A\\b\\C.TXT"), c);
    EXPECT_EQ(std::u16string(c->name), u"c.txt");
    EXPECT_EQ(ReadEntry(pak, c), "hello");
    EXPECT_EQ(c->size, 5);
    EXPECT_EQ(c->storedSize, 5);
    EXPECT_EQ(pak.fullName(*c).text(), std::u16string(u"a\\B\\c.txt"));
    if (layout == LEGACY) {
      EXPECT_EQ(c->modifyTime.year, 0); // cleared
    } else {
      EXPECT_EQ(c->modifyTime.year, 2012);
      EXPECT_EQ(c->modifyTime.second, 7);
    }
    // Older layouts record no checksum and keep every entry as stored.
    EXPECT_EQ(c->checksum, layout == V2 ? 0x3610A686u : 0u);

    const PakEntry *z = pak.find(u"z.TXT");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(ReadEntry(pak, z), "zeta");
    EXPECT_EQ(z->compressed(), layout == V2);
    EXPECT_EQ(z->size, 4);
    EXPECT_EQ(z->storedSize, layout == V2 ? 11 : 4);

    // A folder is found and opens as 0 bytes.
    const PakEntry *b = pak.find(u"a/b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->folder(), layout >= V1);
    EXPECT_EQ(ReadEntry(pak, b), "");

    // A removed entry is found only when asked, and cannot be opened.
    const PakEntry *gone = pak.find(u"a/gone.txt", true);
    ASSERT_NE(gone, nullptr);
    if (layout >= V1) {
      EXPECT_EQ(pak.find(u"a/gone.txt"), nullptr);
      EXPECT_EQ(ReadEntry(pak, gone), "<fail>");
    } else {
      EXPECT_EQ(pak.find(u"a/gone.txt"), gone);
    }
  }
}

TEST(Pak, DiskPakReadsEntriesFromItsFile) {
  TempDir dir;
  WriteFile(dir / "t.pak", MakePak(V1));
  Pak pak;
  ASSERT_TRUE(pak.load(S(dir / "t.pak")));
  EXPECT_EQ(pak.source(), PAK_FROM_DISK);
  EXPECT_EQ(pak.path().text(), std::u16string(S(dir / "t.pak").text()));
  EXPECT_EQ(ReadEntry(pak, pak.find(u"a/B/c.txt")), "hello");
  EXPECT_EQ(ReadEntry(pak, pak.find(u"Z.txt")), "zeta");

  // One File moving between entries of the same pak keeps its handle.
  File f;
  ASSERT_TRUE(f.readPak(pak.fileEntry(*pak.find(u"Z.txt"))));
  ASSERT_TRUE(f.readPak(pak.fileEntry(*pak.find(u"a/B/c.txt"))));
  EXPECT_EQ(f.pak(), &pak);
  Byte h;
  EXPECT_TRUE(f.get(&h, 1));
  EXPECT_EQ(h, 'h');

  EXPECT_FALSE(pak.load(S(dir / "missing.pak")));
  EXPECT_EQ(pak.entryCount(), 0);
}

// A copy out of a pak takes the entry's modify time, for stored and compressed entries alike.
TEST(Pak, FileCopyFromAPakTakesTheEntryTime) {
  std::vector<FixEntry> e = Tree(V2);
  const Byte timeZ[12] = {1, 2, 3, 4, 5, 0, 0, 0, 0xD0, 0x07, 0, 0}; // 2000-05-04 03:02:01
  std::copy(timeZ, timeZ + 12, e[1].time);
  Bytes bytes = MakePak(V2, e, 2);
  PaksScope scope;
  ASSERT_TRUE(scope.set.addMem(bytes.data(), Long(bytes.size())));
  TempDir dir;
  struct Case {
    const char16_t *entry;
    const char *copy, *data, *time;
  };
  const Case cases[] = {{u"a/B/c.txt", "c.txt", "hello", "2012-01-26 09:05:07"},
                        {u"Z.txt", "z.txt", "zeta", "2000-05-04 03:02:01"}};
  for (const Case &c : cases) {
    ASSERT_TRUE(FileCopy(c.entry, S(dir / c.copy))) << c.copy;
    std::ifstream in(dir / c.copy, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.data);
    FileInfo info;
    ASSERT_TRUE(info.get(S(dir / c.copy)));
    EXPECT_EQ(std::u16string(info.modifyTime.asText(true).text()), std::u16string(Str(c.time).text())) << c.copy;
  }
}

// Version 1 records only the uncompressed length, which for a compressed entry is more than its
// stream: the stream reaches to the next entry's data, or for the last one to the end of the data.
TEST(Pak, VersionOneCompressedEntriesLoadUpToTheNextEntry) {
  auto packed = [](const std::string &text) {
    std::string out;
    EXPECT_TRUE(KV::Test::CompressText(text, COMPRESS_ZLIB, 9, out));
    return out;
  };
  const std::string zText(400, 'z'), cText = "hello " + std::string(300, 'h');
  std::vector<FixEntry> e = Tree(V1);
  e[1].flags = PAK_COMPRESSED, e[1].data = packed(zText), e[1].size = Int(zText.size());
  e[4].flags = PAK_COMPRESSED, e[4].data = packed(cText), e[4].size = Int(cText.size()); // the last data
  ASSERT_LT(e[4].data.size(), cText.size());
  const Bytes bytes = MakePak(V1, e, 2);

  Ptr copy = AllocBytes(Int(bytes.size())); // exactly the pak's bytes: a read past them is caught
  std::copy(bytes.begin(), bytes.end(), static_cast<Byte *>(copy));
  Pak pak;
  ASSERT_TRUE(pak.loadMem(copy, Long(bytes.size())));
  EXPECT_EQ(ReadEntry(pak, pak.find(u"Z.txt")), zText);
  EXPECT_EQ(ReadEntry(pak, pak.find(u"a/B/c.txt")), cText);
  EXPECT_EQ(pak.find(u"a/B/c.txt")->size, Int(cText.size()));
  EXPECT_EQ(pak.find(u"a/B/c.txt")->storedSize, Int(e[4].data.size()));
  TempDir dir;
  WriteFile(dir / "v1.pak", bytes);
  Pak disk;
  ASSERT_TRUE(disk.load(S(dir / "v1.pak")));
  EXPECT_EQ(ReadEntry(disk, disk.find(u"a/B/c.txt")), cText);
  pak.del();
  FreeBytes(copy);

  // Damaged: the last stream cut short, or a compressed entry whose data starts at the end.
  Bytes cut(bytes.begin(), bytes.end() - 5);
  ASSERT_TRUE(pak.loadMem(cut.data(), Long(cut.size()))); // the table cannot tell...
  EXPECT_EQ(ReadEntry(pak, pak.find(u"a/B/c.txt")), "<fail>"); // ...the stream can
  std::vector<FixEntry> bad = e;
  bad[4].data.clear();
  Bytes empty = MakePak(V1, bad, 2);
  EXPECT_FALSE(pak.loadMem(empty.data(), Long(empty.size())));
  EXPECT_EQ(pak.entryCount(), 0);
}

TEST(Pak, LegacyNamesOfSixtyThreeCharactersStayWhole) {
  std::u16string longName(63, u'x');
  std::vector<FixEntry> e = {{longName, 0, -1, 0, 0, "1", -1, 0, {}}};
  Bytes bytes = MakePak(LEGACY, e, 1);
  Pak pak;
  ASSERT_TRUE(pak.loadMem(bytes.data(), Long(bytes.size())));
  EXPECT_EQ(std::u16string(pak.entry(0).name), longName);
  EXPECT_EQ(ReadEntry(pak, pak.find(longName.c_str())), "1");

  // 64 bytes without a terminator: cut to 63 characters instead of running into the next field.
  bytes[20 + 63] = 'y';
  ASSERT_TRUE(pak.loadMem(bytes.data(), Long(bytes.size())));
  EXPECT_EQ(std::u16string(pak.entry(0).name), longName);
}

TEST(Pak, LegacyNamesAreInTheCodePage) {
  std::vector<FixEntry> e = {{u"x", 0, -1, 0, 0, "", -1, 0, {}}};
  Bytes bytes = MakePak(LEGACY, e, 1);
  bytes[20] = 0xE9; // é in the system code page
  bytes[21] = 0x80; // the euro sign
  Pak pak;
  ASSERT_TRUE(pak.loadMem(bytes.data(), Long(bytes.size())));
  EXPECT_EQ(std::u16string(pak.entry(0).name), u"\u00E9\u20AC");
  EXPECT_NE(pak.find(u"\u00C9\u20AC"), nullptr); // without case
}

TEST(Pak, LookupOfOddPaths) {
  Bytes bytes = MakePak(V2);
  Pak pak;
  ASSERT_TRUE(pak.loadMem(bytes.data(), Long(bytes.size())));
  const CChar *none[] = {u"", u"a/", u"/a", u"a//B", u"a/B/c.txt/", u"a/B/c", u"a/B/c.txt.", u"b/c.txt", u"nothing"};
  for (CChar *path : none) EXPECT_EQ(pak.find(path), nullptr) << std::string(path, path + std::u16string(path).size());
  EXPECT_EQ(pak.find(static_cast<CChar *>(nullptr)), nullptr);
  std::u16string tooLong(PAK_MAX_COMPONENT + 1, u'a');
  EXPECT_EQ(pak.find(tooLong.c_str()), nullptr);
  EXPECT_NE(pak.find(u"a\\B/c.txt"), nullptr);

  EXPECT_EQ(pak.fullName(-1).length(), 0);
  EXPECT_EQ(pak.fullName(5).length(), 0);
  EXPECT_EQ(std::u16string(pak.fullName(1).text()), u"Z.txt");

  Pak empty;
  EXPECT_EQ(empty.find(u"a"), nullptr);
}

TEST(Pak, EntriesCompareAsTheSameFile) {
  PakEntry a{}, b{};
  a.size = b.size = 10;
  a.modifyTime.year = b.modifyTime.year = 2020;
  a.modifyTime.month = b.modifyTime.month = 1;
  a.modifyTime.day = b.modifyTime.day = 1;
  EXPECT_TRUE(PakEntryEqual(&a, &b));
  EXPECT_TRUE(PakEntryEqual(nullptr, nullptr));
  b.modifyTime.second = 1; // within a second
  EXPECT_TRUE(PakEntryEqual(&a, &b));
  b.modifyTime.second = 2;
  EXPECT_FALSE(PakEntryEqual(&a, &b));
  b.modifyTime.second = 0;
  a.checksum = 5;
  EXPECT_TRUE(PakEntryEqual(&a, &b)); // one checksum missing
  b.checksum = 6;
  EXPECT_FALSE(PakEntryEqual(&a, &b));
  b.checksum = 5;
  b.size = 11;
  EXPECT_FALSE(PakEntryEqual(&a, &b));
  a.size = b.size = 0;
  a.modifyTime.year = 1999; // no data: times do not matter
  EXPECT_TRUE(PakEntryEqual(&a, &b));
  b.flags = PAK_REMOVED; // removed counts as absent
  EXPECT_FALSE(PakEntryEqual(&a, &b));
  EXPECT_TRUE(PakEntryEqual(nullptr, &b));
}

// --- damaged headers ---
TEST(Pak, DamagedHeadersFailAndLeaveThePakEmpty) {
  struct Damage {
    const char *what;
    void (*apply)(std::vector<FixEntry> &e, Int &top);
  };
  const Damage cases[] = {
      {"child range beyond the table", [](std::vector<FixEntry> &e, Int &) { e[0].children = 9; }},
      {"first child beyond the table", [](std::vector<FixEntry> &e, Int &) { e[2].firstChild = 5; }},
      {"a folder holding itself", [](std::vector<FixEntry> &e, Int &) { e[2].firstChild = 2; }},
      {"a folder holding a top entry", [](std::vector<FixEntry> &e, Int &) { e[2].firstChild = 1; }},
      {"two folders sharing children", [](std::vector<FixEntry> &e, Int &) { e[2].firstChild = 3; }},
      {"parent beyond the table", [](std::vector<FixEntry> &e, Int &) { e[4].parent = 5; }},
      {"more top entries than entries", [](std::vector<FixEntry> &, Int &top) { top = 6; }},
      {"data beyond the file", [](std::vector<FixEntry> &e, Int &) { e[4].data += "x", e[4].size = 6; }},
  };
  for (const Damage &d : cases) {
    SCOPED_TRACE(d.what);
    std::vector<FixEntry> e = Tree(V1);
    Int top = 2;
    d.apply(e, top);
    Bytes bytes = MakePak(V1, e, top);
    if (std::string(d.what) == "data beyond the file") bytes.pop_back();
    Pak pak;
    EXPECT_FALSE(pak.loadMem(bytes.data(), Long(bytes.size())));
    EXPECT_EQ(pak.entryCount(), 0);
    EXPECT_EQ(pak.topCount(), 0);
    EXPECT_EQ(pak.find(u"Z.txt"), nullptr);
  }

  // Wrong magic, unknown version, a name index beyond the names, counts larger than the file.
  Bytes bytes = MakePak(V2);
  Pak pak;
  Bytes bad = bytes;
  bad[3] = 2;
  EXPECT_FALSE(pak.loadMem(bad.data(), Long(bad.size())));
  bad = bytes;
  bad[4] = 3;
  EXPECT_FALSE(pak.loadMem(bad.data(), Long(bad.size())));
  bad = bytes;
  Int firstEntry = HeaderSize(V2) - 5 * 52;
  bad[size_t(firstEntry + 4)] = 200;
  EXPECT_FALSE(pak.loadMem(bad.data(), Long(bad.size())));
  bad = bytes;
  bad[12] = bad[13] = 0xFF; // the name count
  EXPECT_FALSE(pak.loadMem(bad.data(), Long(bad.size())));
  EXPECT_TRUE(pak.loadMem(bytes.data(), Long(bytes.size())));
  EXPECT_FALSE(pak.loadMem(nullptr, 10));
  EXPECT_EQ(pak.entryCount(), 0);
}

TEST(Pak, NegativeSizesAreDamage) {
  std::vector<FixEntry> e = Tree(V2);
  Bytes bytes = MakePak(V2, e, 2);
  Int sizeField = HeaderSize(V2) - 5 * 52 + 52 * 4 + 28; // c.txt's size
  bytes[size_t(sizeField + 3)] = 0x80;
  Pak pak;
  EXPECT_FALSE(pak.loadMem(bytes.data(), Long(bytes.size())));
}

TEST(Pak, TruncatedPaksFail) {
  const Layout layouts[] = {LEGACY, V0, V1, V2};
  for (Layout layout : layouts) {
    Bytes bytes = MakePak(layout);
    for (size_t n = 0; n < bytes.size(); n++) {
      Bytes cut(bytes.begin(), bytes.begin() + Long(n)); // exact size: a read past it is caught
      Pak pak;
      EXPECT_FALSE(pak.loadMem(cut.data(), Long(cut.size()))) << layout << " " << n;
    }
  }
}

// Every byte of each header set to a few values: the pak loads or fails, and what loads can be
// walked and read without a read outside its bytes.
TEST(Pak, EverySingleByteCorruptionOfTheHeaderIsHandled) {
  const Layout layouts[] = {LEGACY, V0, V1, V2};
  Int loaded = 0, failed = 0;
  for (Layout layout : layouts) {
    const Bytes bytes = MakePak(layout);
    for (Int at = 0; at < HeaderSize(layout); at++) {
      const Byte original = bytes[size_t(at)];
      const Byte values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, Byte(original ^ 0x01), Byte(original + 0x10)};
      for (Byte v : values) {
        if (v == original) continue;
        Bytes bad = bytes;
        bad[size_t(at)] = v;
        Ptr copy = AllocBytes(Int(bad.size())); // exactly the pak's bytes
        std::copy(bad.begin(), bad.end(), static_cast<Byte *>(copy));
        Pak pak;
        if (pak.loadMem(copy, Long(bad.size()))) {
          loaded++;
          for (Int i = 0; i < pak.entryCount(); i++) {
            Str name = pak.fullName(i);
            pak.find(name, true);
            ReadEntry(pak, &pak.entry(i));
          }
          pak.find(u"a/B/c.txt");
        } else {
          failed++;
          EXPECT_EQ(pak.entryCount(), 0);
        }
        pak.del();
        FreeBytes(copy);
      }
    }
  }
  EXPECT_GT(loaded, 0);
  EXPECT_GT(failed, 0);
}

// --- cipher and nesting ---
TEST(Pak, EncipheredPakIsReadThroughTheCipher) {
  Secure key = TestKey();
  Bytes plain = MakePak(V2);
  Bytes stored(plain.size());
  key.encipher(stored.data(), plain.data(), Int(plain.size()), 0);

  Pak pak;
  EXPECT_FALSE(pak.loadMem(stored.data(), Long(stored.size())));
  ASSERT_TRUE(pak.loadMem(stored.data(), Long(stored.size()), &key));
  EXPECT_EQ(pak.cipher(), &key);
  EXPECT_EQ(ReadEntry(pak, pak.find(u"a/B/c.txt")), "hello");
  EXPECT_EQ(ReadEntry(pak, pak.find(u"Z.txt")), "zeta");

  TempDir dir;
  WriteFile(dir / "s.pak", stored);
  ASSERT_TRUE(pak.load(S(dir / "s.pak"), &key));
  EXPECT_EQ(ReadEntry(pak, pak.find(u"a/B/c.txt")), "hello");
  EXPECT_FALSE(pak.load(S(dir / "s.pak")));
}

namespace {

// An outer pak holding inner.pak (the V1 fixture, enciphered with the outer key when given) as
// its only entry, stored or as a compressed stream.
Bytes OuterPak(Bool compressed, Int *innerOffset) {
  Bytes inner = MakePak(V1);
  std::string stored(inner.begin(), inner.end());
  Int size = -1;
  if (compressed) {
    std::string packed;
    EXPECT_TRUE(KV::Test::CompressText(stored, COMPRESS_ZLIB, 9, packed));
    stored = packed;
    size = Int(inner.size());
  }
  std::vector<FixEntry> e = {{u"inner.pak", Byte(compressed ? PAK_COMPRESSED : 0), -1, 0, 0, stored, size, 0, {}}};
  Bytes outer = MakePak(V2, e, 1);
  if (innerOffset) *innerOffset = Int(outer.size() - stored.size());
  return outer;
}

} // namespace

TEST(Pak, StoredPakInsideADiskPakIsReadThroughTheOuterFile) {
  PaksScope scope;
  TempDir dir;
  Secure key = TestKey();
  Int innerAt;
  Bytes outer = OuterPak(false, &innerAt);
  Bytes stored(outer.size());
  key.encipher(stored.data(), outer.data(), Int(outer.size()), 0);
  WriteFile(dir / "outer.pak", stored);
  ASSERT_TRUE(scope.set.add(S(dir / "outer.pak"), &key));

  Pak inner;
  ASSERT_TRUE(inner.load(u"inner.pak"));
  EXPECT_EQ(inner.source(), PAK_FROM_DISK);
  EXPECT_EQ(std::u16string(inner.path().text()), std::u16string(S(dir / "outer.pak").text()));
  EXPECT_EQ(inner.cipher(), &key); // the outer cipher: the bytes lie in the outer file
  EXPECT_EQ(inner.memory(), nullptr);
  EXPECT_EQ(inner.dataStart(), innerAt + HeaderSize(V1));
  EXPECT_EQ(ReadEntry(inner, inner.find(u"a/B/c.txt")), "hello");
  EXPECT_EQ(ReadEntry(inner, inner.find(u"Z.txt")), "zeta");
}

TEST(Pak, CompressedPakInsideAPakIsHeldInMemory) {
  PaksScope scope;
  Bytes outer = OuterPak(true, nullptr);
  ASSERT_TRUE(scope.set.addMem(outer.data(), Long(outer.size())));
  Pak inner;
  ASSERT_TRUE(inner.load(u"INNER.pak"));
  EXPECT_EQ(inner.source(), PAK_FROM_MEMORY);
  EXPECT_EQ(inner.cipher(), nullptr);
  EXPECT_NE(inner.memory(), nullptr);
  EXPECT_NE(inner.memory(), static_cast<CPtr>(outer.data()));
  EXPECT_EQ(ReadEntry(inner, inner.find(u"a/B/c.txt")), "hello");
}

// A compressed entry is decompressed whole into memory: a run-length stream that cannot give
// what it records fails before memory is spent on it, and a long legitimate run still reads.
TEST(Pak, CompressedEntriesProveTheirSizeBeforeDecompressing) {
  using KVTest::RunItem;
  const UInt GiB = 1u << 30, LONG_RUN = 16u << 20;
  auto entry = [](const char16_t *name, const KVTest::Bytes &stream, Int size) {
    return FixEntry{name, PAK_COMPRESSED, -1, 0, 0, std::string(stream.begin(), stream.end()), size, 0, {}};
  };
  // Sorted by name; the entries' own sizes stay within what a pak may record.
  std::vector<FixEntry> e = {
      entry(u"cut", KVTest::RunLengthStream(GiB + 4, {RunItem(GiB, 'A'), {0x80}}), 0x7FFFFFFF),
      entry(u"huge", KVTest::RunPastMemoryStream(), 0x7FFFFFFF),
      entry(u"long", KVTest::RunLengthStream(LONG_RUN, {RunItem(LONG_RUN, 'L')}), Int(LONG_RUN)),
  };
  Bytes bytes = MakePak(V2, e, 3);
  Pak pak;
  ASSERT_TRUE(pak.loadMem(bytes.data(), Long(bytes.size())));
  for (const char16_t *name : {u"cut", u"huge"}) {
    const PakEntry *found = pak.find(name);
    ASSERT_NE(found, nullptr);
    Long peak = KVTest::PeakResident();
    Int live = LiveAllocCount();
    {
      File f;
      EXPECT_FALSE(f.readPak(pak.fileEntry(*found)));
    }
    EXPECT_EQ(LiveAllocCount(), live);
    EXPECT_LT(KVTest::PeakResident() - peak, Long(64) << 20);
  }
  File f;
  ASSERT_TRUE(f.readPak(pak.fileEntry(*pak.find(u"long"))));
  ASSERT_EQ(f.size(), Long(LONG_RUN));
  std::string last(16, '\0');
  ASSERT_TRUE(f.pos(LONG_RUN - 16) && f.get(last.data(), 16));
  EXPECT_EQ(last, std::string(16, 'L'));
}

TEST(Pak, StoredPakInsideAMemoryPakReadsTheOuterMemory) {
  PaksScope scope;
  Int innerAt;
  Bytes outer = OuterPak(false, &innerAt);
  ASSERT_TRUE(scope.set.addMem(outer.data(), Long(outer.size())));
  Pak inner;
  ASSERT_TRUE(inner.load(u"inner.pak"));
  EXPECT_EQ(inner.source(), PAK_FROM_MEMORY);
  EXPECT_EQ(inner.memory(), static_cast<CPtr>(outer.data()));
  EXPECT_EQ(inner.dataStart(), innerAt + HeaderSize(V1));
  EXPECT_EQ(ReadEntry(inner, inner.find(u"a/B/c.txt")), "hello");
}

// --- header writer ---
TEST(Pak, SavedHeaderLoadsBackAsTheSameTable) {
  Bytes bytes = MakePak(V0);
  Pak pak;
  ASSERT_TRUE(pak.loadMem(bytes.data(), Long(bytes.size())));
  File f;
  f.writeMemory();
  ASSERT_TRUE(pak.saveHeader(f));
  EXPECT_EQ(f.size(), pak.headerSize());
  EXPECT_EQ(f.size(), HeaderSize(V2));
  // The entry data behind the new header: offsets stay relative to the data start.
  ASSERT_TRUE(f.put(bytes.data() + pak.dataStart(), Int(bytes.size() - size_t(pak.dataStart()))));
  Bytes saved(size_t(f.size()));
  f.pos(0);
  ASSERT_TRUE(f.get(saved.data(), Int(saved.size())));
  EXPECT_EQ(saved[4], 2); // version 2

  Pak back;
  ASSERT_TRUE(back.loadMem(saved.data(), Long(saved.size())));
  ASSERT_EQ(back.entryCount(), pak.entryCount());
  EXPECT_EQ(back.topCount(), pak.topCount());
  for (Int i = 0; i < pak.entryCount(); i++) {
    const PakEntry &a = pak.entry(i), &b = back.entry(i);
    EXPECT_EQ(std::u16string(a.name), std::u16string(b.name));
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.parent, b.parent);
    EXPECT_EQ(a.children, b.children);
    if (a.children) {
      EXPECT_EQ(a.firstChild, b.firstChild);
    }
    EXPECT_EQ(a.dataOffset, b.dataOffset);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.storedSize, b.storedSize);
    EXPECT_EQ(CompareDateTime(a.modifyTime, b.modifyTime), 0);
    EXPECT_EQ(ReadEntry(pak, &a), ReadEntry(back, &b));
  }
}


// The table alone, as a data server sends it: names, sizes and times without the data, which no
// read can reach; a table cut short fails as a whole pak does.
TEST(Pak, ATableAloneLoadsWithoutItsData) {
  Bytes bytes = MakePak(V0);
  Pak pak;
  ASSERT_TRUE(pak.loadMem(bytes.data(), Long(bytes.size())));
  File f;
  f.writeMemory();
  ASSERT_TRUE(pak.saveHeader(f));
  Bytes table(size_t(f.size()));
  f.pos(0);
  ASSERT_TRUE(f.get(table.data(), Int(table.size())));
  EXPECT_FALSE(Pak().loadMem(table.data(), Long(table.size()))) << "as a whole pak its data is missing";
  Pak alone;
  ASSERT_TRUE(alone.loadTable(table.data(), Long(table.size())));
  ASSERT_EQ(alone.entryCount(), pak.entryCount());
  for (Int i = 0; i < pak.entryCount(); i++) {
    const PakEntry &a = pak.entry(i), &b = alone.entry(i);
    EXPECT_EQ(std::u16string(a.name), std::u16string(b.name));
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(CompareDateTime(a.modifyTime, b.modifyTime), 0);
    EXPECT_EQ(alone.find(pak.fullName(i)), &b);
    File entry;
    if (b.size) {
      EXPECT_FALSE(entry.readPakEntry(alone.fileEntry(b))) << "no data to read";
    }
  }
  for (size_t n = 0; n + 1 < table.size(); n++)
    EXPECT_FALSE(Pak().loadTable(table.data(), Long(n))) << n;
}
