// Pak creation and update, and the pak tool: folder trees through the tool, the creation flags,
// compression choices, ciphers, failures, every kind of update change.
#include "misc/PakCreate.h"
#include "misc/PakSet.h"
#include "misc/Memory.h"
#include "misc/Secure.h"
#include "misc/compress/Compress.h"

#include "TestUtil.h"
#include "tests/misc/compress/CompressedText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace KV;
namespace fs = std::filesystem;

namespace {

// made has to stay declared before path, because members are initialized in declaration order and
// path copies from it.
struct TempDir {
  KV::Test::TempDir made{"kv-pakcreate"};
  fs::path path = made.path;
  fs::path operator/(const char *name) const { return path / name; }
};

Str S(const fs::path &p) { return Str(p.string().c_str()); }

// An ofstream does not create folders, so the parents are made first. Callers can therefore write
// a tree's files in any order.
void WriteFile(const fs::path &p, const std::string &data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(data.data(), std::streamsize(data.size()));
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadDisk(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The result depends on n alone, so tests call Text again with the same size to get the expected
// content instead of keeping a copy.
std::string Text(Int n) { // compresses well, with the run-length codec too
  std::string s;
  while (Int(s.size()) < n) s += "the quick brown fox jumps over the lazy dog " + std::to_string(s.size() % 7) + "====================\n";
  // The loop adds whole lines and overshoots; the cut makes the size exactly n.
  s.resize(size_t(n));
  return s;
}

// The output of mt19937 is fixed by the C++ standard, so a seed stands for the same bytes on each
// platform.
std::string Noise(Int n, UInt seed) { // does not compress
  std::mt19937 gen(seed);
  std::string s(size_t(n), '\0');
  for (char &c : s) c = char(gen());
  return s;
}

UInt Crc(const std::string &s) {
  Crc32Sum sum;
  sum.add(s.data(), Int(s.size()));
  return sum.result();
}

// With raw set, the bytes come back as stored in the pak, still compressed; otherwise they come
// back as the plain content. Failures return marker strings instead of stopping, so a comparison
// in the caller fails and prints which step went wrong.
std::string ReadEntry(const Pak &pak, const PakEntry *e, Bool raw = false) {
  if (!e) return "<none>";
  File f;
  FilePakEntry fe = pak.fileEntry(*e);
  if (!(raw ? f.readPakEntry(fe) : f.readPak(fe))) return "<fail>";
  std::string s(size_t(f.size()), '\0');
  if (!f.get(s.data(), Int(s.size()))) return "<short>";
  return s;
}

// A memory file holding data, rewound.
void Fill(File &f, const std::string &data) {
  f.writeMemory();
  f.put(data.data(), Int(data.size()));
  f.pos(0);
}

// Every entry as path -> "flags:content" (d folder, c compressed, r removed), for comparing trees.
std::map<std::u16string, std::string> Listing(const Pak &pak) {
  std::map<std::u16string, std::string> out;
  for (Int i = 0; i < pak.entryCount(); i++) {
    const PakEntry &e = pak.entry(i);
    // The letters are added in the fixed order d, c, r, so a removed folder reads "dr:". The colon
    // is added even when no flag is set, so a listed value is never an empty string.
    std::string flags = std::string(e.folder() ? "d" : "") + (e.compressed() ? "c" : "") + (e.removed() ? "r" : "");
    out[pak.fullName(i).text()] = flags + ":" + (e.removed() || e.folder() ? "" : ReadEntry(pak, &e));
  }
  return out;
}

#ifdef KV_PAK_TOOL
// Runs the pak tool; its exit code.
int Tool(const std::string &args) {
  // The arguments reach the shell unquoted, so paths passed in must not hold spaces or shell
  // characters.
  std::string command = std::string(KV_PAK_TOOL) + " " + args + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  // A tool ended by a signal gives -1, which matches none of the exit codes 0, 1 and 2 that the
  // tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Error output is mixed into the text and the exit code is dropped; use Tool where success
// matters.
std::string ToolOutput(const std::string &args) {
  std::string command = std::string(KV_PAK_TOOL) + " " + args + " 2>&1";
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buffer[4096];
    // The buffer is not zero-terminated, so each piece is appended with its length. The loop ends
    // when fread returns 0, at the end of the output or on an error.
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), p));) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// The key of Key() as the tool takes it.
const char *KEY_HEX = "000102030405060708090A0B0C0D0E0FF0E1D2C3B4A5968778695A4B3C2D1E0F";

// The folder tree of the tool tests (with an empty folder "emptyfolder" besides): path -> content.
const std::map<std::string, std::string> &TreeFiles() {
  static const std::map<std::string, std::string> files = {
      {"text.txt", Text(20000)},
      {"image.PNG", Text(3000)},  // already compressed kind: stored
      {"sound.WAV", Text(3000)},  // never compressed, in any case
      {"noise.bin", Noise(5000, 1)}, // would not get smaller: stored
      {"empty.txt", ""},
      {"noext", Text(700)},
      {"sub/deeper/file.dat", Text(9000)},
      {"sub/Mixed Case.txt", "x"},
  };
  return files;
}

// WriteFile makes just the folders that files need, so the empty one has to be created by itself.
void MakeTree(const fs::path &root) {
  for (const auto &f : TreeFiles()) WriteFile(root / f.first, f.second);
  fs::create_directories(root / "emptyfolder");
}

#endif

// The bytes must stay equal to KEY_HEX, in the same order: TheToolListsAndExtracts creates a pak
// with the hex text and loads it with this key.
Secure Key() {
  return Secure(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5, 0x96, 0x87,
                0x78, 0x69, 0x5A, 0x4B, 0x3C, 0x2D, 0x1E, 0x0F);
}

} // namespace

// --- folder trees through the tool ---
#ifdef KV_PAK_TOOL
TEST(PakCreate, FolderTreeThroughTheToolReadsBackThroughThePakSet) {
  TempDir dir;
  MakeTree(dir / "root");
  const char *codecs[] = {"zlib", "lzma", "snappy", "rle", "none"};
  for (const char *codec : codecs) {
    SCOPED_TRACE(codec);
    // The pak lies beside root, not inside it, so it does not become part of the tree being
    // packed.
    fs::path pakPath = dir / (std::string(codec) + ".pak").c_str();
    ASSERT_EQ(Tool("create " + (dir / "root").string() + " " + pakPath.string() + " --codec " + codec + " --checksums"), 0);
    PakSet set;
    ASSERT_TRUE(set.add(S(pakPath)));
    // The relative names read below exist in the set and not on disk, so File::read has to reach
    // them through this shared pointer. The former value is put back after the loop because set
    // lives for just one codec.
    CPtr saved = PakHooks.paks;
    PakHooks.paks = &set;
    for (const auto &f : TreeFiles()) {
      SCOPED_TRACE(f.first);
      File file;
      ASSERT_TRUE(file.read(Str(f.first.c_str())));
      std::string back(size_t(file.size()), '\0');
      file.get(back.data(), Int(back.size()));
      EXPECT_EQ(back, f.second);
      const PakSetElm *e = set.find(Str(f.first.c_str()));
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->entry->size, Int(f.second.size()));
      EXPECT_EQ(e->entry->checksum, f.second.empty() ? 0u : Crc(f.second));
      // The size limit merely separates the 0 and 1 byte files of the tree from its compressible
      // texts, the smallest of which has 700 bytes. The three excluded names are stored because of
      // their kind or because compression does not shrink them.
      Bool mayCompress = std::string(codec) != "none" && f.first != "image.PNG" && f.first != "sound.WAV" &&
                         f.first != "noise.bin" && f.second.size() > 100;
      EXPECT_EQ(e->entry->compressed(), mayCompress);
      if (!e->entry->compressed()) {
        EXPECT_EQ(e->entry->storedSize, e->entry->size);
      }
    }
    PakHooks.paks = saved;
    // The folder was created as emptyfolder, so finding it also shows that lookups ignore case.
    const PakSetElm *folder = set.find(u"EmptyFolder");
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->entry->folder());
    EXPECT_EQ(folder->children, 0);
    // Six files plus the folders sub and emptyfolder.
    EXPECT_EQ(set.topCount(), 8); // the items of root, not root itself
  }
}

TEST(PakCreate, TheToolListsAndExtracts) {
  TempDir dir;
  MakeTree(dir / "root");
  std::string pak = (dir / "t.pak").string();
  ASSERT_EQ(Tool("create " + (dir / "root").string() + " " + pak + " --codec zlib --key " + KEY_HEX), 0);

  // Enciphered: nothing to read without the key.
  EXPECT_EQ(Tool("list " + pak), 1);
  std::string listing = ToolOutput("list " + pak + " --key " + KEY_HEX);
  // Paths are listed with backslashes although the tree on disk was made with forward slashes.
  EXPECT_NE(listing.find("sub\\deeper\\file.dat"), std::string::npos);
  EXPECT_NE(listing.find("d--          0          0 00000000"), std::string::npos); // a folder
  EXPECT_NE(listing.find("-c-      20000"), std::string::npos);                   // text.txt compressed

  // A pak keeps the address of its key, as EncipheredPaksNeedTheirKey shows through cipher(). The
  // key is therefore declared before the pak and destroyed after it.
  Secure key = Key();
  Pak loaded;
  ASSERT_TRUE(loaded.load(S(dir / "t.pak"), &key));
  EXPECT_EQ(ReadEntry(loaded, loaded.find(u"text.txt")), TreeFiles().at("text.txt"));

  ASSERT_EQ(Tool("extract " + pak + " " + (dir / "out").string() + " --key " + KEY_HEX), 0);
  for (const auto &f : TreeFiles()) EXPECT_EQ(ReadDisk(dir / "out" / f.first), f.second) << f.first;
  EXPECT_TRUE(fs::is_directory(dir / "out" / "emptyfolder"));
  // Both times are cut to whole seconds, so the fraction of a second need not survive packing and
  // extracting.
  auto seconds = [](const fs::path &p) { return std::chrono::floor<std::chrono::seconds>(fs::last_write_time(p)); };
  EXPECT_EQ(seconds(dir / "out" / "text.txt"), seconds(dir / "root" / "text.txt"));

  // A second pak of the extracted tree holds the same entries.
  std::string again = (dir / "again.pak").string();
  ASSERT_EQ(Tool("create " + (dir / "out").string() + " " + again + " --codec zlib"), 0);
  Pak second;
  ASSERT_TRUE(second.load(S(dir / "again.pak")));
  // The first pak is enciphered and the second is not, but Listing holds deciphered content, so
  // they compare equal. Both must be made with the same codec setting, since the listing records
  // which entries are compressed.
  EXPECT_EQ(Listing(second), Listing(loaded));

  // Exit code 2 stands for a wrong command line: missing arguments, an unknown codec, or a key of
  // 4 hex digits where KEY_HEX has 64. Code 1 stands for a well-formed command that failed.
  EXPECT_EQ(Tool("create"), 2);
  EXPECT_EQ(Tool("create a b --codec zip"), 2);
  EXPECT_EQ(Tool("create " + (dir / "missing").string() + " " + pak), 1);
  EXPECT_EQ(Tool("list " + (dir / "missing.pak").string()), 1);
  EXPECT_EQ(Tool("list " + pak + " --key 0011"), 2);
}

// Each name gets a fresh folder and a pak of its own, so one refusal cannot hide the result of
// another.
TEST(PakCreate, ExtractionRefusesNamesThatLeaveTheTargetFolder) {
  // Names of one component each: a name may hold separators of its own.
  const CChar *bad[] = {u"..", u"../evil.txt", u"x\\..\\..\\evil.txt", u"/evil.txt", u"\\evil.txt", u"C:\\evil.txt", u"x//y"};
  for (CChar *name : bad) {
    TempDir dir;
    File data;
    Fill(data, "evil");
    Memb<PakNode> nodes(32);
    // A valid neighbour for the bad name. Names such as x//y sort after ok.txt, so checking names
    // one by one during extraction could write this file before the refusal; the whole list has to
    // be checked first.
    PakNode &ok = nodes.New();
    ok.name = u"ok.txt";
    ok.data = &data;
    PakNode &n = nodes.New();
    n.name = name;
    n.data = &data;
    Pak pak;
    ASSERT_TRUE(PakCreate(pak, nodes, S(dir / "bad.pak")));
    // The target itself is left out, so that its absence afterwards shows that the tool created
    // nothing.
    fs::create_directories(dir / "a" / "b");
    EXPECT_EQ(Tool("extract " + (dir / "bad.pak").string() + " " + (dir / "a" / "b" / "target").string()), 1);
    EXPECT_FALSE(fs::exists(dir / "a" / "b" / "target")); // refused before anything is written
    EXPECT_FALSE(fs::exists(dir / "a" / "evil.txt"));
    EXPECT_FALSE(fs::exists(dir / "evil.txt"));
  }
}

// A symbolic link already in the target folder is never written through, whatever the case of
// the names: neither a link to a folder on the way nor a link where a file goes.
TEST(PakCreate, ExtractionRefusesToWriteThroughLinks) {
  struct Case {
    const char16_t *entry;
    const char *link;
  };
  // In the first case the link is the entry's folder spelled in another case, in the second it is
  // a folder above the file's own, and in the third it stands at the file's place. On a file
  // system that tells case apart, the tool has to match data with Data itself.
  const Case cases[] = {{u"Data\\x.txt", "data"}, {u"data\\sub\\x.txt", "data"}, {u"X.TXT", "x.txt"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.link);
    TempDir dir;
    File data;
    Fill(data, "evil");
    Memb<PakNode> nodes(32);
    PakNode &n = nodes.New();
    n.name = c.entry;
    n.data = &data;
    Pak pak;
    ASSERT_TRUE(PakCreate(pak, nodes, S(dir / "p.pak")));
    fs::create_directories(dir / "target");
    // sub exists behind the link, so in the second case a write through data would find its folder
    // ready and leave a file there to be noticed.
    fs::create_directories(dir / "outside/sub");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool runs.
    std::ofstream(dir / "outside/x.txt") << "mine";
    fs::create_symlink(std::string(c.link) == "x.txt" ? dir / "outside/x.txt" : dir / "outside", dir / "target" / c.link);
    EXPECT_EQ(Tool("extract " + (dir / "p.pak").string() + " " + (dir / "target").string()), 1);
    EXPECT_EQ(ReadDisk(dir / "outside/x.txt"), "mine");
    EXPECT_FALSE(fs::exists(dir / "outside/sub/x.txt"));
  }
}
#endif

// --- creation ---
TEST(PakCreate, TheWrittenRecordReadsAtOnceAndMatchesTheFile) {
  TempDir dir;
  File a, b;
  Fill(a, Text(5000));
  Fill(b, "short");
  Memb<PakNode> nodes(32);
  PakNode &top = nodes.New();
  top.name = u"top";
  top.folder = true;
  PakNode &na = top.newChild();
  na.name = u"a.txt";
  na.data = &a;
  na.modifyTime.year = 2021;
  na.modifyTime.month = 3;
  na.modifyTime.day = 4;
  PakNode &nb = nodes.New();
  nb.name = u"B.txt";
  nb.data = &b;
  nb.checksum = 1234; // given checksums are kept as they are
  PakNode &gone = nodes.New();
  gone.name = u"gone";
  // A node that does not exist becomes an entry marked as removed. find passes over it unless the
  // second argument is true, yet it counts as an entry: topCount below is 3 with B.txt, gone and
  // top.
  gone.exists = false;
  gone.folder = true;

  Pak pak;
  ASSERT_TRUE(PakCreate(pak, nodes, S(dir / "p.pak"), 0, nullptr, COMPRESS_ZLIB, 9));
  EXPECT_EQ(pak.source(), PAK_FROM_DISK);
  EXPECT_EQ(pak.topCount(), 3);
  EXPECT_EQ(std::u16string(pak.entry(0).name), u"B.txt"); // sorted without case
  EXPECT_EQ(std::u16string(pak.entry(2).name), u"top");
  EXPECT_EQ(ReadEntry(pak, pak.find(u"top/a.txt")), Text(5000));
  EXPECT_TRUE(pak.find(u"top/a.txt")->compressed());
  EXPECT_EQ(pak.find(u"top/a.txt")->modifyTime.year, 2021);
  EXPECT_EQ(pak.find(u"b.txt")->checksum, 1234u);
  EXPECT_EQ(pak.find(u"top/a.txt")->checksum, 0u); // none asked for
  EXPECT_EQ(pak.find(u"gone"), nullptr);
  const PakEntry *g = pak.find(u"gone", true);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->flags, PAK_REMOVED | PAK_FOLDER);

  Pak loaded;
  ASSERT_TRUE(loaded.load(S(dir / "p.pak")));
  // The record that PakCreate fills in must equal what a load of the file gives, so callers can
  // use it without loading. The offsets and stored sizes are compared separately below, since
  // Listing does not hold them.
  EXPECT_EQ(Listing(loaded), Listing(pak));
  EXPECT_EQ(loaded.dataStart(), pak.dataStart());
  for (Int i = 0; i < pak.entryCount(); i++) {
    EXPECT_EQ(loaded.entry(i).dataOffset, pak.entry(i).dataOffset);
    EXPECT_EQ(loaded.entry(i).storedSize, pak.entry(i).storedSize);
  }
}

TEST(PakCreate, FlagsShortenHeaderOnlyNoFileAndChecksums) {
  TempDir dir;
  File a, b;
  Fill(a, "alpha");
  Fill(b, "beta");
  Memb<PakNode> nodes(32);
  PakNode &top = nodes.New();
  top.name = u"root";
  top.folder = true;
  // child() counts in the order of the newChild calls: 0 is a, 1 is sub.
  top.newChild().name = u"a";
  top.child(0).data = &a;
  top.newChild().name = u"sub";
  top.child(1).folder = true;
  top.child(1).newChild().name = u"b";
  top.child(1).child(0).data = &b;

  Pak pak;
  // Shortening drops the single top folder and moves its children up, so root/sub/b is found as
  // sub/b and the top count is 2, for a and sub.
  ASSERT_TRUE(PakCreate(pak, nodes, S(dir / "short.pak"), PAK_CREATE_SHORTEN | PAK_CREATE_CHECKSUMS));
  EXPECT_EQ(pak.topCount(), 2);
  EXPECT_EQ(ReadEntry(pak, pak.find(u"sub/b")), "beta");
  EXPECT_EQ(pak.find(u"a")->checksum, Crc("alpha"));
  EXPECT_EQ(pak.find(u"root"), nullptr);

  // Header only: the file ends after the header, the record knows the sizes.
  ASSERT_TRUE(PakCreate(pak, nodes, S(dir / "header.pak"), PAK_CREATE_HEADER_ONLY | PAK_CREATE_CHECKSUMS));
  EXPECT_EQ(Long(fs::file_size(dir / "header.pak")), pak.headerSize());
  EXPECT_EQ(pak.find(u"root/sub/b")->size, 4);
  EXPECT_EQ(pak.find(u"root/sub/b")->checksum, Crc("beta"));

  // No file: only the record.
  ASSERT_TRUE(PakCreate(pak, nodes, S(dir / "none.pak"), PAK_CREATE_NO_FILE | PAK_CREATE_CHECKSUMS));
  EXPECT_FALSE(fs::exists(dir / "none.pak"));
  EXPECT_EQ(pak.find(u"root/a")->checksum, Crc("alpha"));
  // Offsets count from the start of the data, and folders take no room: alpha fills bytes 0 to 4,
  // so beta begins at 5.
  EXPECT_EQ(pak.find(u"root/sub/b")->dataOffset, 5);
  EXPECT_EQ(pak.dataStart(), pak.headerSize());
  ASSERT_TRUE(PakCreate(pak, nodes, S(dir / "none.pak"), PAK_CREATE_NO_FILE));
  // Without the checksum flag the value is 0 again: each call replaces the whole record, and
  // nothing stays from the call before.
  EXPECT_EQ(pak.find(u"root/a")->checksum, 0u);
}

TEST(PakCreate, CompressionIsKeptOnlyWhereItPays) {
  TempDir dir;
  struct Case {
    const char16_t *name;
    std::string data;
    Bool compressed;
  };
  // sound.WAV and sound.wav are one name when case is ignored, so the pak holds a single entry for
  // both and the two lookups find it. They need equal data and an equal expected result for that
  // to work.
  const Case cases[] = {
      {u"text.txt", Text(4000), true},
      {u"noise.txt", Noise(4000, 2), false}, // not smaller
      {u"sound.WAV", Text(4000), false},
      {u"sound.wav", Text(4000), false},
      {u"photo.Jpg", Text(4000), false},
      {u"archive.zip", Text(4000), false},
      {u"noext", Text(4000), true},
  };
  const Int codecs[] = {COMPRESS_ZLIB, COMPRESS_LZMA, COMPRESS_SNAPPY, COMPRESS_RLE};
  for (Int codec : codecs) {
    SCOPED_TRACE(codec);
    // The nodes keep pointers to these files, so the vector gets its full size here and must not
    // grow afterwards, which would move them.
    std::vector<File> files(Elms(cases));
    Memb<PakNode> nodes(32);
    for (Int i = 0; i < Elms(cases); i++) {
      Fill(files[size_t(i)], cases[i].data);
      PakNode &n = nodes.New();
      n.name = cases[i].name;
      n.data = &files[size_t(i)];
    }
    Pak pak;
    ASSERT_TRUE(PakCreate(pak, nodes, S(dir / "c.pak"), 0, nullptr, codec, 5));
    Pak loaded;
    ASSERT_TRUE(loaded.load(S(dir / "c.pak")));
    for (const Case &c : cases) {
      const PakEntry *e = loaded.find(c.name);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->compressed(), c.compressed);
      EXPECT_EQ(e->size, Int(c.data.size()));
      // Compression has to gain at least one byte to be kept; a stored entry has exactly its plain
      // size.
      if (e->compressed()) {
        EXPECT_LT(e->storedSize, e->size);
      } else {
        EXPECT_EQ(e->storedSize, e->size);
      }
      EXPECT_EQ(ReadEntry(loaded, e), c.data);
    }
  }
}

TEST(PakCreate, AlreadyCompressedDataIsStoredUnchanged) {
  TempDir dir;
  std::string plain = Text(3000);
  std::string stream;
  ASSERT_TRUE(KV::Test::CompressText(plain, COMPRESS_LZMA, 5, stream));
  File packed;
  Fill(packed, stream);

  File other;
  Fill(other, "plain");
  Memb<PakNode> nodes(32);
  PakNode &n = nodes.New();
  n.name = u"packed.txt";
  n.data = &packed;
  // Marks the data as a finished compressed stream that goes into the pak byte for byte.
  n.compressed = true;
  PakNode &o = nodes.New();
  o.name = u"zz.txt";
  o.data = &other;
  // The LZMA stream must come through unchanged both with no codec and with zlib, so a codec given
  // for the pak does not compress it a second time.
  for (Int codec : {Int(COMPRESS_NONE), Int(COMPRESS_ZLIB)}) {
    Pak pak;
    ASSERT_TRUE(PakCreate(pak, nodes, S(dir / "p.pak"), PAK_CREATE_CHECKSUMS, nullptr, codec, 9));
    Pak loaded;
    ASSERT_TRUE(loaded.load(S(dir / "p.pak")));
    const PakEntry *e = loaded.find(u"packed.txt");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->compressed());
    // The node gives no plain size, so the 3000 has to come from the compressed stream.
    EXPECT_EQ(e->size, 3000);
    EXPECT_EQ(e->storedSize, Int(stream.size()));
    EXPECT_EQ(e->checksum, Crc(plain)); // computed through a decompression
    EXPECT_EQ(ReadEntry(loaded, e, true), stream);
    EXPECT_EQ(ReadEntry(loaded, e), plain);
    // The neighbour is read as well, to show that the stored stream does not disturb the entry
    // next to it.
    EXPECT_EQ(ReadEntry(loaded, loaded.find(u"zz.txt")), "plain");
  }
}

TEST(PakCreate, OfEqualNamesTheLastGivenIsKept) {
  TempDir dir;
  File f1, f2, f3;
  Fill(f1, "first");
  Fill(f2, "second");
  Fill(f3, "third");
  Memb<PakNode> nodes(32);
  File *files[] = {&f1, &f2, &f3};
  // The first and third names differ only in case and have another one between them, so duplicates
  // need not be adjacent. The later node wins as a whole, with its spelling as well as its data.
  const CChar *names[] = {u"Same.txt", u"other", u"SAME.TXT"};
  for (Int i = 0; i < 3; i++) {
    PakNode &n = nodes.New();
    n.name = names[i];
    n.data = files[i];
  }
  Pak pak;
  ASSERT_TRUE(PakCreate(pak, nodes, S(dir / "p.pak")));
  EXPECT_EQ(pak.entryCount(), 2);
  EXPECT_EQ(std::u16string(pak.find(u"same.txt")->name), u"SAME.TXT");
  EXPECT_EQ(ReadEntry(pak, pak.find(u"same.txt")), "third");
}

TEST(PakCreate, EncipheredPaksNeedTheirKey) {
  TempDir dir;
  File a;
  Fill(a, Text(2000));
  Memb<PakNode> nodes(32);
  nodes.New().name = u"a.txt";
  nodes[0].data = &a;
  Secure key = Key();
  Pak pak;
  ASSERT_TRUE(PakCreate(pak, nodes, S(dir / "s.pak"), PAK_CREATE_CHECKSUMS, &key, COMPRESS_ZLIB, 9));
  // The pak refers to the caller's key instead of holding a copy, so the key must outlive it.
  EXPECT_EQ(pak.cipher(), &key);
  EXPECT_EQ(ReadEntry(pak, pak.find(u"a.txt")), Text(2000));
  Pak loaded;
  // Without the key the load itself fails, before any entry is asked for.
  EXPECT_FALSE(loaded.load(S(dir / "s.pak")));
  ASSERT_TRUE(loaded.load(S(dir / "s.pak"), &key));
  EXPECT_EQ(ReadEntry(loaded, loaded.find(u"a.txt")), Text(2000));
  EXPECT_NE(ReadDisk(dir / "s.pak").find("PAK"), 0u); // nothing plain on disk
}

TEST(PakCreate, FailuresLeaveThePakEmpty) {
  TempDir dir;
  WriteFile(dir / "src.bin", "0123456789");
  Memb<PakNode> nodes(32);
  // n stays a reference into nodes: the later steps change this one node and create again from the
  // same tree.
  PakNode &n = nodes.New();
  n.name = u"src.bin";
  n.diskPath = S(dir / "src.bin");
  n.diskSize = 10;
  Pak pak;
  // The folder does not exist, so the pak file cannot be opened for writing.
  EXPECT_FALSE(PakCreate(pak, nodes, u"/nowhere/p.pak"));
  EXPECT_EQ(pak.entryCount(), 0);

  ASSERT_TRUE(PakCreate(pak, nodes, S(dir / "ok.pak")));
  EXPECT_EQ(ReadEntry(pak, pak.find(u"src.bin")), "0123456789");

  n.diskSize = 8; // the file grew after the tree was made: longer than its entry
  EXPECT_FALSE(PakCreate(pak, nodes, S(dir / "long.pak")));
  EXPECT_EQ(pak.entryCount(), 0);
  n.diskSize = 12; // shorter: padded with zeros to the declared size
  ASSERT_TRUE(PakCreate(pak, nodes, S(dir / "short.pak")));
  // The length is passed because the literal holds zero bytes; without it the string would end
  // after the 9.
  EXPECT_EQ(ReadEntry(pak, pak.find(u"src.bin")), std::string("0123456789\0\0", 12));

  // Here the source cannot be opened at all, which fails the creation just as a source that is too
  // long does.
  n.diskPath = S(dir / "missing.bin");
  EXPECT_FALSE(PakCreate(pak, nodes, S(dir / "missing.pak")));
}

// --- update ---
namespace {

// The base pak of the update tests, zlib-compressed where it pays, with one removed entry.
struct UpdateBase {
  // Members are destroyed in reverse order, so the pak and the files go before the folder that
  // holds base.pak.
  TempDir dir;
  Pak pak;
  File a, b, c, d, z;
  UpdateBase() {
    Fill(a, Text(3000));
    Fill(b, "b");
    Fill(c, Text(1000));
    Fill(d, "d");
    Fill(z, Noise(100, 3));
    Memb<PakNode> nodes(32);
    // The fixed year gives the file entries a known time, which an update has to carry over.
    auto file = [](PakNode &n, CChar *name, File *data) { n.name = name, n.data = data, n.modifyTime.year = 2019; };
    file(nodes.New(), u"a.txt", &a);
    PakNode &dirNode = nodes.New();
    dirNode.name = u"dir";
    dirNode.folder = true;
    file(dirNode.newChild(), u"b.txt", &b);
    PakNode &sub = dirNode.newChild();
    sub.name = u"sub";
    sub.folder = true;
    file(sub.newChild(), u"c.txt", &c);
    file(sub.newChild(), u"d.txt", &d);
    file(nodes.New(), u"z.bin", &z);
    nodes.New().name = u"was";
    // The node just added is the last one, so this marks the entry was as removed.
    nodes[nodes.count - 1].exists = false;
    // EXPECT and not ASSERT, because the ASSERT macros return from the function and cannot be used
    // in a constructor.
    EXPECT_TRUE(PakCreate(pak, nodes, S(dir / "base.pak"), PAK_CREATE_CHECKSUMS, nullptr, COMPRESS_ZLIB, 9));
  }
};

// A change as plain data for the case table; EveryKindOfChange turns it into a PakSource. Paths
// may use either separator and any case.
struct Change {
  Byte kind;
  const char16_t *path;
  const char *data; // null: a folder for kind 0
};

} // namespace

TEST(PakUpdate, AnUpdateWithoutChangesCopiesEveryEntryUnchanged) {
  UpdateBase base;
  PakSourceList none;
  ASSERT_TRUE(PakUpdate(base.pak, none, S(base.dir / "same.pak")));
  Pak updated;
  ASSERT_TRUE(updated.load(S(base.dir / "same.pak")));
  ASSERT_EQ(updated.entryCount(), base.pak.entryCount());
  EXPECT_TRUE(updated.find(u"a.txt")->compressed());
  for (Int i = 0; i < base.pak.entryCount(); i++) {
    const PakEntry &x = base.pak.entry(i), &y = updated.entry(i);
    EXPECT_EQ(std::u16string(x.name), std::u16string(y.name));
    EXPECT_EQ(x.flags, y.flags);
    EXPECT_EQ(x.size, y.size);
    EXPECT_EQ(x.storedSize, y.storedSize);
    EXPECT_EQ(x.checksum, y.checksum);
    EXPECT_EQ(CompareDateTime(x.modifyTime, y.modifyTime), 0);
    // The update is called without a codec, so equal stored bytes mean that compressed entries
    // were copied as they are, not unpacked and stored plain.
    EXPECT_EQ(ReadEntry(base.pak, &x, true), ReadEntry(updated, &y, true)); // stored bytes as they were
    EXPECT_TRUE(PakEntryEqual(&x, &y));
  }
  // Not just the entries but the whole file is the same byte for byte, so header, order and data
  // layout must depend on the content alone.
  EXPECT_EQ(ReadDisk(base.dir / "same.pak"), ReadDisk(base.dir / "base.pak"));
}

TEST(PakUpdate, EveryKindOfChange) {
  struct Case {
    const char *what;
    std::vector<Change> changes;
    std::map<std::u16string, std::string> differences; // from the base listing; "" = gone
  };
  const std::string a = "c:" + Text(3000), c = "c:" + Text(1000);
  const Case cases[] = {
      {"put replaces a file", {{PAK_SOURCE_PUT, u"A.TXT", "new a"}}, {{u"a.txt", ""}, {u"A.TXT", ":new a"}}},
      {"put adds folders along the path",
       {{PAK_SOURCE_PUT, u"new/deep/x.txt", "x"}},
       {{u"new", "d:"}, {u"new\\deep", "d:"}, {u"new\\deep\\x.txt", ":x"}}},
      {"put adds an empty folder", {{PAK_SOURCE_PUT, u"empty", nullptr}}, {{u"empty", "d:"}}},
      {"put into an existing folder", {{PAK_SOURCE_PUT, u"dir\\sub/e.txt", "e"}}, {{u"dir\\sub\\e.txt", ":e"}}},
      {"take out a folder tree",
       {{PAK_SOURCE_TAKE_OUT, u"dir/SUB", nullptr}},
       {{u"dir\\sub", ""}, {u"dir\\sub\\c.txt", ""}, {u"dir\\sub\\d.txt", ""}}},
      {"take out a file", {{PAK_SOURCE_TAKE_OUT, u"z.bin", nullptr}}, {{u"z.bin", ""}}},
      {"take out a removed entry", {{PAK_SOURCE_TAKE_OUT, u"was", nullptr}}, {{u"was", ""}}},
      {"take out what is not there", {{PAK_SOURCE_TAKE_OUT, u"nothing/here", nullptr}}, {}},
      {"store a removed entry", {{PAK_SOURCE_REMOVED, u"z.bin", nullptr}}, {{u"z.bin", "r:"}}},
      {"store a removed folder",
       {{PAK_SOURCE_REMOVED, u"dir/sub", nullptr}},
       {{u"dir\\sub", "dr:"}, {u"dir\\sub\\c.txt", ""}, {u"dir\\sub\\d.txt", ""}}},
      {"a removed entry needs its folders", {{PAK_SOURCE_REMOVED, u"no/such.txt", nullptr}}, {}},
      {"later changes win",
       {{PAK_SOURCE_PUT, u"dir/b.txt", "b2"}, {PAK_SOURCE_TAKE_OUT, u"dir/b.txt", nullptr}, {PAK_SOURCE_PUT, u"q", "1"},
        {PAK_SOURCE_PUT, u"Q", "2"}},
       {{u"dir\\b.txt", ""}, {u"Q", ":2"}}},
      {"a removed name becomes a folder", {{PAK_SOURCE_PUT, u"was/x", "x"}}, {{u"was", "d:"}, {u"was\\x", ":x"}}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    // Each case starts from a fresh base pak, so changes do not add up between cases.
    UpdateBase base;
    std::map<std::u16string, std::string> expected = Listing(base.pak);
    ASSERT_EQ(expected[u"a.txt"], a);
    ASSERT_EQ(expected[u"dir\\sub\\c.txt"], c);
    ASSERT_EQ(expected[u"was"], "r:");
    for (const auto &d : k.differences) {
      // Empty text can stand for a missing entry because a listed one holds at least a colon.
      if (d.second.empty()) expected.erase(d.first);
      else expected[d.first] = d.second;
    }
    PakSourceList changes;
    for (const Change &ch : k.changes) {
      PakSource &s = changes.New();
      s.kind = ch.kind;
      s.path = ch.path;
      if (ch.kind == PAK_SOURCE_PUT && ch.data) Fill(s.data, ch.data);
      // For a put, null data means a folder. For the other kinds the flag is set just for the
      // exact path dir/sub, which makes its removal read "dr:". dir/SUB leaves it unset, yet its
      // whole tree goes, so taking out does not depend on the flag.
      s.folder = ch.kind == PAK_SOURCE_PUT ? !ch.data : std::u16string(ch.path) == u"dir/sub";
    }
    ASSERT_TRUE(PakUpdate(base.pak, changes, S(base.dir / "new.pak")));
    Pak updated;
    ASSERT_TRUE(updated.load(S(base.dir / "new.pak")));
    // Comparing the full listings also catches entries that a change should have left alone.
    EXPECT_EQ(Listing(updated), expected);
  }
}

TEST(PakUpdate, ARemovedEntryHidesThePathInASet) {
  UpdateBase base;
  PakSourceList changes;
  PakSource &s = changes.New();
  s.kind = PAK_SOURCE_REMOVED;
  s.path = u"dir/sub/c.txt";
  ASSERT_TRUE(PakUpdate(base.pak, changes, S(base.dir / "patch.pak")));
  PakSet set;
  ASSERT_TRUE(set.add(S(base.dir / "base.pak")));
  // The file is visible before the patch is added, so its absence afterwards is due to the removed
  // entry.
  EXPECT_NE(set.find(u"dir/sub/c.txt"), nullptr);
  // The pak added later takes precedence: its removed entry hides the file that base.pak still
  // contains.
  ASSERT_TRUE(set.add(S(base.dir / "patch.pak")));
  EXPECT_EQ(set.find(u"dir/sub/c.txt"), nullptr);
  EXPECT_NE(set.find(u"dir/sub/d.txt"), nullptr);
}

TEST(PakUpdate, UpdatesCanCompressAndEncipher) {
  UpdateBase base;
  PakSourceList changes;
  PakSource &s = changes.New();
  // The kind is left at its default, which acts as a put: the file is in the updated pak.
  s.path = u"more.txt";
  Fill(s.data, Text(5000));
  Secure key = Key();
  ASSERT_TRUE(PakUpdate(base.pak, changes, S(base.dir / "s.pak"), &key, COMPRESS_LZMA, 5));
  Pak updated;
  ASSERT_TRUE(updated.load(S(base.dir / "s.pak"), &key));
  EXPECT_TRUE(updated.find(u"more.txt")->compressed());
  EXPECT_EQ(ReadEntry(updated, updated.find(u"more.txt")), Text(5000));
  // a.txt was compressed with zlib in a pak without a cipher. It has to read back from the
  // enciphered pak even though the update names LZMA for its new data.
  EXPECT_EQ(ReadEntry(updated, updated.find(u"a.txt")), Text(3000));
}

// A pak written over an old one replaces it whole or not at all: a write that fails midway (as on
// a full disk) keeps the old pak readable and leaves no temporary file behind.
TEST(PakCreate, AFailedWriteKeepsTheOldPak) {
  TempDir dir;
  const fs::path name = dir / "keep.pak";
  // The pak and its source are local, so both are gone before the next call writes to the same
  // path.
  auto create = [&](const std::string &content) {
    File data;
    Fill(data, content);
    Memb<PakNode> nodes(32);
    PakNode &n = nodes.New();
    n.name = u"a.bin";
    n.data = &data;
    Pak pak;
    return PakCreate(pak, nodes, S(name));
  };
  ASSERT_TRUE(create("old"));
  const std::string old = ReadDisk(name);
  {
    // No codec is given, so the 100000 bytes go out in full and pass the limit of 4096 midway. The
    // inner braces end the limit's scope before the last create, which needs room to succeed.
    KV::Test::FileSizeLimit full(4096);
    EXPECT_FALSE(create(Noise(100000, 2)));
  }
  EXPECT_EQ(ReadDisk(name), old);
  // The new pak is first written under its final name with @new added; a failed write has to
  // remove that file.
  EXPECT_FALSE(fs::exists(dir / "keep.pak@new"));
  Pak pak;
  ASSERT_TRUE(pak.load(S(name)));
  EXPECT_EQ(ReadEntry(pak, pak.find(u"a.bin", true)), "old");
  // The earlier failure must not block the name: the same call now replaces the old pak.
  ASSERT_TRUE(create("new")); // with room on the disk
  ASSERT_TRUE(pak.load(S(name)));
  EXPECT_EQ(ReadEntry(pak, pak.find(u"a.bin", true)), "new");
}
