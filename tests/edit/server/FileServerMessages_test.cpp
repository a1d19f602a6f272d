/*
 * Pins down the file server's messages byte by byte and checks how their readers treat input that
 * is cut short, oversized or nested too deep. Where a connected pair is used, p.a sends and p.b
 * has to receive the message first; then its whole content is compared with bytes laid out by
 * hand, or the command byte is taken and the matching Read function reads the rest. The other
 * tests give a reader bytes from memory, without the command byte. Four-byte numbers lie with
 * their low byte first.
 */
#include "edit/server/FileServerMessages.h"

#include "ByteFields.h"
#include "FileServerTestUtil.h"
#include "misc/File.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace KV {
namespace {

using Test::ConnectedPair;
using Test::MessageBytes;
using Test::ReceiveWithin;
using Test::U;
typedef std::vector<Byte> Bytes;

// Builds expected bytes without help from the Send functions under test. The base takes B as its
// parameter so that its steps return B and chain with time() and zeros(); v holds the result.
struct B : Test::ByteFields<B> {
  // Nine bytes: second, minute, hour, day and month as one byte each, then the year as four. That
  // is why zeros(18) in the tests below stands for an entry's two empty times.
  B &time(const DateTime &t) { return u8(t.second).u8(t.minute).u8(t.hour).u8(t.day).u8(t.month).i32(t.year); }
  B &zeros(Int n) {
    v.insert(v.end(), size_t(n), 0);
    return *this;
  }
};

DateTime When(Int year, Int month, Int day, Int hour, Int minute, Int second) {
  DateTime t;
  t.year = year;
  t.month = Byte(month);
  t.day = Byte(day);
  t.hour = Byte(hour);
  t.minute = Byte(minute);
  t.second = Byte(second);
  return t;
}

FileServerEntry Entry(Byte kind, const char *name, Int size, const DateTime &t) {
  FileServerEntry e;
  e.kind = kind;
  e.name = name;
  e.size = size;
  e.modified = e.changed = t;
  return e;
}

// --- encodings, command by command ---

TEST(FileServerMessages, EachCommandIsEncodedFieldByField) {
  ConnectedPair p;
  ASSERT_TRUE(p.open());
  const DateTime t = When(2027, 1, 2, 3, 4, 5);
  const Str wide(u"\u017C"); // above 127: 16-bit characters
  FileServerEntry file = Entry(1, "a.txt", 5, t), folder = Entry(0, "sub", 0, t);
  folder.children.push_back(file);
  FileVersionRecord rec;
  rec.flags = 1;
  // Marks the first byte of the one 12-byte field and the last byte of the other, so the expected
  // 7, eleven zeros, eleven zeros, 9 shows where both begin and end.
  rec.first[0] = 7;
  rec.second[11] = 9;
  FileServerFile data;
  data.kind = FSF_DATA;
  data.name = "d";
  data.modified = t;
  data.data = {0xAA, 0xBB};
  // Its kind is left at the default, which is written as 1 after the name with nothing behind it;
  // the data entry goes on with size, time and bytes, the time entry with the time.
  FileServerFile missing;
  missing.name = "m";
  FileServerFile onlyTime;
  onlyTime.kind = FSF_TIME;
  onlyTime.name = "t";
  onlyTime.modified = t;
  const B entryA = B().u8(1).text("a.txt").u8(0).zeros(40).time(t).time(t).u8(0x44); // VarInt 5: positive, 5 - 1

  struct Case {
    const char *name;
    std::function<Bool(Connection &)> send;
    Bytes bytes;
  };
  // Each row starts with the command byte. Entries in a list end with their size, while those in a
  // tree or info answer add a child count. Absent parts end the message early: "delete older"
  // without a time stops after the 0 and leaves out the flag passed as true. In the 16-bit name,
  // 0x80000001 is a length of 1 with the top bit set, and U+017C follows as 7C 01.
  const Case cases[] = {
      {"version", [](Connection &c) { return SendVersion(c); }, B().u8(0).u32(3).v},
      {"version answer", [](Connection &c) { return SendVersionAnswer(c, true); }, B().u8(0).u8(1).v},
      {"login", [](Connection &c) { return SendLogin(c, "u", "pw"); }, B().u8(1).text("u").text("pw").v},
      {"login result", [](Connection &c) { return SendLoginResult(c, 1); }, B().u8(2).u32(1).v},
      {"list", [](Connection &c) { return SendList(c, "a"); }, B().u8(3).text("a").v},
      {"list result",
       [&](Connection &c) { return SendListResult(c, "f", true, {file}); },
       B().u8(4).text("f").u8(1).u8(1).add(entryA).v},
      {"list result, missing folder", [](Connection &c) { return SendListResult(c, "f", false, {}); },
       B().u8(4).text("f").u8(0).v},
      {"tree", [](Connection &c) { return SendTree(c, "a", "t"); }, B().u8(5).text("a").text("t").v},
      {"tree result",
       [&](Connection &c) { return SendTreeResult(c, "", "t", true, {folder}); },
       B().u8(6).text("").text("t").u8(1).u8(1)
           .u8(0).text("sub").u8(0).zeros(40).time(t).time(t).u8(0).u8(1).add(entryA).u8(0).v},
      {"info", [](Connection &c) { return SendInfo(c, "p", "t"); }, B().u8(7).text("p").text("t").v},
      {"info result", [&](Connection &c) { return SendInfoResult(c, "p", "t", {file}); },
       B().u8(8).text("p").text("t").u8(1).add(entryA).u8(0).v},
      {"get", [](Connection &c) { return SendGet(c, "p", "t"); }, B().u8(9).text("p").text("t").v},
      {"file without data", [&](Connection &c) { return SendFile(c, "p", "t", false, false, true, t, nullptr); },
       B().u8(10).text("p").text("t").u8(0).u8(0).u8(1).time(t).v},
      {"get version", [&](Connection &c) { return SendGetVersion(c, "p", "t", t); },
       B().u8(11).text("p").text("t").time(t).v},
      {"list versions", [](Connection &c) { return SendListVersions(c, "p"); }, B().u8(12).text("p").v},
      {"version list",
       [&](Connection &c) { return SendVersionList(c, {{"p", {rec}}}); },
       B().u8(13).i32(1).text("p").i32(1).u8(1).u8(0).zeros(40).zeros(2).u8(7).zeros(11).zeros(11).u8(9).v},
      {"exists", [](Connection &c) { return SendExists(c, FS_EXISTS, "p"); }, B().u8(14).text("p").v},
      {"exists result", [](Connection &c) { return SendExistsResult(c, FS_EXISTS_RESULT, "p", true); },
       B().u8(15).text("p").u8(1).v},
      {"exists2", [](Connection &c) { return SendExists(c, FS_EXISTS2, "p"); }, B().u8(16).text("p").v},
      {"exists2 result", [](Connection &c) { return SendExistsResult(c, FS_EXISTS2_RESULT, "p", false); },
       B().u8(17).text("p").u8(0).v},
      {"make folder with time", [&](Connection &c) { return SendMakeFolder(c, "p", &t); },
       B().u8(18).text("p").u8(1).time(t).v},
      {"make folder", [](Connection &c) { return SendMakeFolder(c, "p", nullptr); }, B().u8(18).text("p").u8(0).v},
      {"delete", [](Connection &c) { return SendDelete(c, "p", true); }, B().u8(19).text("p").u8(1).v},
      {"delete older", [&](Connection &c) { return SendDeleteOlder(c, "p", &t, true); },
       B().u8(20).text("p").u8(1).time(t).u8(1).v},
      {"delete older without time", [](Connection &c) { return SendDeleteOlder(c, "p", nullptr, true); },
       B().u8(20).text("p").u8(0).v},
      {"move", [](Connection &c) { return SendMove(c, "a", "b"); }, B().u8(21).text("a").text("b").v},
      {"index", [](Connection &c) { return SendIndex(c, "f"); }, B().u8(24).text("f").v},
      {"index result refused", [&](Connection &c) { return SendIndexResult(c, "f", false, t, nullptr); },
       B().u8(25).text("f").u8(0).v},
      {"get files", [](Connection &c) { return SendGetFiles(c, "f", {"a", "b"}); },
       B().u8(26).text("f").i32(2).text("a").text("b").v},
      {"files",
       [&](Connection &c) { return SendFiles(c, "f", true, {data, missing, onlyTime}); },
       B().u8(27).text("f").u8(1).i32(3).text("d").u8(0).i32(2).time(t).u8(0xAA).u8(0xBB)
           .text("m").u8(1).text("t").u8(2).time(t).v},
      {"16-bit name", [&](Connection &c) { return SendList(c, wide); }, B().u8(3).u32(0x80000001u).u8(0x7C).u8(0x01).v},
  };
  for (const Case &c : cases) {
    // An assertion, because the rows share one connection: after a failed send or receive the next
    // row could compare the wrong message.
    ASSERT_TRUE(c.send(p.a)) << c.name;
    ASSERT_TRUE(ReceiveWithin(p.b)) << c.name;
    EXPECT_EQ(MessageBytes(p.b), c.bytes) << c.name;
  }
}

// --- reading back ---

TEST(FileServerMessages, ListingsAndBatchesReadBackEqual) {
  ConnectedPair p;
  ASSERT_TRUE(p.open());
  const DateTime t = When(2026, 12, 31, 23, 59, 58);
  FileServerEntry root = Entry(0, "top", 0, t);
  FileServerEntry big = Entry(1, "x", -1, t);
  big.name = u"\u00E9t\u00E9.dat"; // 0xFFFFFFFF bytes, low 32 bits
  root.children = {big, Entry(0, "empty", 0, t)};
  ASSERT_TRUE(SendTreeResult(p.a, "x", "tag", true, {root}));
  ASSERT_TRUE(ReceiveWithin(p.b));
  EXPECT_EQ(p.b.getByte(), FS_TREE_RESULT);
  Str folder, tag;
  Byte exists = 0;
  std::vector<FileServerEntry> got;
  ASSERT_TRUE(ReadTreeResult(p.b, folder, tag, exists, got));
  EXPECT_EQ(U(folder), U(Str("x")));
  EXPECT_EQ(U(tag), U(Str("tag")));
  EXPECT_EQ(exists, 1);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].children.size(), 2u);
  EXPECT_EQ(U(got[0].children[0].name), U(big.name));
  EXPECT_EQ(got[0].children[0].size64(), -1);
  EXPECT_EQ(CompareDateTime(got[0].children[0].changed, t), 0);
  EXPECT_TRUE(got[0].children[1].children.empty());

  FileServerFile f;
  f.kind = FSF_DATA;
  f.name = "n";
  f.modified = t;
  f.data.assign(1000, 0x5A);
  ASSERT_TRUE(SendFiles(p.a, "dir", true, {f}));
  ASSERT_TRUE(ReceiveWithin(p.b));
  EXPECT_EQ(p.b.getByte(), FS_FILES);
  std::vector<FileServerFile> files;
  Byte ok = 0;
  ASSERT_TRUE(ReadFiles(p.b, folder, ok, files));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].data, f.data);
  EXPECT_EQ(U(files[0].name), U(Str("n")));
}

Bytes BytesOf(File &f) {
  Bytes b(size_t(f.size()));
  // Reading starts from the front whatever the position was, since writing leaves it at the end.
  f.pos(0);
  if (!b.empty()) f.get(b.data(), Int(b.size()));
  return b;
}

// A listing entry's bytes, by hand: kind, name (length as 4 bytes, then the characters), flags, the
// 40-byte note, both times (second, minute, hour, day, month, year as 4 bytes), the size as a
// signed variable-length integer; the tree form adds the child count and the children.
TEST(FileServerMessages, EntryFixturesFlatAndAsATree) {
  const Bytes time = {7, 6, 5, 4, 3, 0xEA, 0x07, 0, 0}; // 2026-03-04 05:06:07
  auto entry = [&](Byte kind, char name, Byte size) {
    // Seven bytes come before the note: the kind, the name's length 1 in four bytes, the character
    // and the flags. With 40 for the note, 18 for the times and one for the size, an entry takes
    // 66, and the tree of two with their child counts 134.
    Bytes b = {kind, 1, 0, 0, 0, Byte(name), 0};
    b.insert(b.end(), 40, 0);
    b.insert(b.end(), time.begin(), time.end());
    b.insert(b.end(), time.begin(), time.end());
    b.push_back(size);
    return b;
  };
  const DateTime t = When(2026, 3, 4, 5, 6, 7);
  FileServerEntry folder = Entry(0, "A", 5, t), file = Entry(1, "b", -1, t);
  folder.children = {file};
  Bytes flat = entry(0, 'A', 0x44); // 5: magnitude 4 and the positive bit
  Bytes tree = flat;
  tree.push_back(1);
  Bytes child = entry(1, 'b', 0x01); // -1: magnitude 1
  tree.insert(tree.end(), child.begin(), child.end());
  tree.push_back(0); // a child without children ends with the count 0
  File f;
  f.writeMemory();
  // The folder has a child, but the flat form must not mention it, not even as a count.
  folder.saveFlat(f);
  EXPECT_EQ(BytesOf(f), flat);
  File g;
  g.writeMemory();
  folder.saveTree(g);
  EXPECT_EQ(BytesOf(g), tree);

  File in(tree.data(), Long(tree.size()));
  FileServerEntry back;
  Int budget = 10;
  ASSERT_TRUE(back.loadTree(in, budget));
  // The whole input must be used up, including the child's own count of 0 at the end.
  EXPECT_TRUE(in.end());
  ASSERT_EQ(back.children.size(), 1u);
  EXPECT_EQ(back.children[0].size64(), -1);
  EXPECT_EQ(U(back.children[0].name), U(Str("b")));
  EXPECT_EQ(CompareDateTime(back.changed, t), 0);
  File in2(flat.data(), Long(flat.size()));
  FileServerEntry one;
  ASSERT_TRUE(one.loadFlat(in2));
  EXPECT_EQ(one.size, 5);
  EXPECT_EQ(one.kind, 0);
}

TEST(FileServerMessages, ShortMessagesReadAsEmptyAndZero) {
  // FS_DELETE_OLDER cut after its path: no time and no onlyIfOlder.
  Bytes bytes = B().text("p").v;
  File f(bytes.data(), Long(bytes.size()));
  Str path;
  // Starting from 9 shows that the reader sets these to 0 itself when the bytes run out, and does
  // not leave what was there.
  Byte hasTime = 9, onlyIfOlder = 9;
  DateTime time;
  EXPECT_TRUE(ReadDeleteOlder(f, path, hasTime, time, onlyIfOlder));
  EXPECT_EQ(U(path), U(Str("p")));
  EXPECT_EQ(hasTime, 0);
  EXPECT_EQ(onlyIfOlder, 0);
  // No bytes at all still counts as a readable header, with an empty path and hasData 0, so a
  // caller cannot take true to mean that a path was sent.
  File empty(bytes.data(), 0);
  FileServerFileHeader h;
  EXPECT_TRUE(ReadFileHeader(empty, h));
  EXPECT_EQ(h.path.length(), 0);
  EXPECT_EQ(h.hasData, 0);
}

TEST(FileServerMessages, CountsBeyondTheirBoundOrTheMessageAreRefused) {
  struct Case {
    const char *name;
    Bytes bytes;
    std::function<Bool(File &)> read;
  };
  // FF FF 7F is a count in the variable-length form, far above what the few bytes behind it could
  // hold; other rows claim 1000 bytes with 10 present, or 1000 records with none. The info row
  // differs: both its entries are well formed, and it fails because more than one is not allowed.
  const Case cases[] = {
      {"list count beyond the bytes", B().text("f").u8(1).u8(0xFF).u8(0xFF).u8(0x7F).v,
       [](File &f) { Str s; Byte e; std::vector<FileServerEntry> v; return ReadListResult(f, s, e, v); }},
      {"tree child count beyond the bytes",
       B().text("f").text("t").u8(1).u8(1).u8(0).text("x").u8(0).zeros(40).zeros(18).u8(0).u8(0xFF).u8(0x7F).v,
       [](File &f) { Str s, t; Byte e; std::vector<FileServerEntry> v; return ReadTreeResult(f, s, t, e, v); }},
      {"more than one info entry", B().text("p").text("t").u8(2).u8(1).text("a").u8(0).zeros(40).zeros(18).u8(0).u8(0)
           .u8(1).text("b").u8(0).zeros(40).zeros(18).u8(0).u8(0).v,
       [](File &f) { Str s, t; std::vector<FileServerEntry> v; return ReadInfoResult(f, s, t, v); }},
      {"negative file count", B().text("f").u8(1).i32(-1).v,
       [](File &f) { Str s; Byte ok; std::vector<FileServerFile> v; return ReadFiles(f, s, ok, v); }},
      {"file size beyond the message", B().text("f").u8(1).i32(1).text("n").u8(0).i32(1000).zeros(9).zeros(10).v,
       [](File &f) { Str s; Byte ok; std::vector<FileServerFile> v; return ReadFiles(f, s, ok, v); }},
      {"name count beyond the bytes", B().text("f").i32(0x7FFFFFFF).v,
       [](File &f) { Str s; std::vector<Str> v; return ReadGetFiles(f, s, v); }},
      {"version records beyond the bytes", B().i32(1).text("p").i32(1000).v,
       [](File &f) { std::vector<FileServerVersions> v; return ReadVersionList(f, v); }},
  };
  for (const Case &c : cases) {
    File f(c.bytes.data(), Long(c.bytes.size()));
    EXPECT_FALSE(c.read(f)) << c.name;
  }
}

// A tree nested deeper than the bound is refused, not followed down the stack.
TEST(FileServerMessages, DeepTreesAreRefused) {
  B b;
  b.text("f").text("t").u8(1).u8(1);
  // Each pass opens a folder that announces one child, so the next pass lies one level deeper;
  // five levels beyond the bound are enough to cross it.
  for (Int i = 0; i < FILE_SERVER_MAX_DEPTH + 5; i++) b.u8(0).text("d").u8(0).zeros(40).zeros(18).u8(0).u8(1);
  File f(b.v.data(), Long(b.v.size()));
  Str s, t;
  Byte e;
  std::vector<FileServerEntry> v;
  EXPECT_FALSE(ReadTreeResult(f, s, t, e, v));
}

// --- multi-part sends ---

TEST(FileServerMessages, LargeFileArrivesAsOneMessageInParts) {
  ConnectedPair p;
  ASSERT_TRUE(p.open());
  const Int size = 200 * 1024;
  Bytes content(size);
  // i * 7 repeats every 256 bytes as a Byte, and i >> 9 shifts the pattern by one after each 512:
  // byte 512 is 3584 + 1, which leaves 1 where byte 0 has 0. Parts swapped by such a step
  // therefore show.
  for (Int i = 0; i < size; i++) content[i] = Byte(i * 7 + (i >> 9));
  File data(content.data(), size);
  Bytes got;
  Bool received = false;
  // Reads on a thread of its own, because 200 KB may not fit in the socket's buffers and the send
  // could then wait for a reader. got and received are looked at after join().
  std::thread reader([&] {
    received = ReceiveWithin(p.b, 10000);
    if (received) got = MessageBytes(p.b);
  });
  // EXPECT and not ASSERT: leaving the test before join() would destroy a joinable thread object
  // and end the whole program.
  EXPECT_TRUE(SendFile(p.a, "big.bin", "", true, false, false, DateTime(), &data));
  reader.join();
  ASSERT_TRUE(received);
  // The parts came together as one message.
  EXPECT_EQ(p.b.announcedSize(), Int(got.size()));
  // Built from the same arguments as the sent one, so its size tells where the content begins.
  File header;
  BuildFileHeader(header, "big.bin", "", true, false, false, DateTime());
  ASSERT_EQ(got.size(), size_t(header.size() + size));
  EXPECT_TRUE(std::equal(content.begin(), content.end(), got.begin() + header.size()));
  p.b.pos(1);
  FileServerFileHeader h;
  ASSERT_TRUE(ReadFileHeader(p.b, h));
  EXPECT_EQ(h.hasData, 1);
  EXPECT_EQ(p.b.left(), size);

  // An empty file: hasData 1 and no bytes.
  File none(content.data(), 0);
  ASSERT_TRUE(SendFile(p.a, "e", "", true, false, false, DateTime(), &none));
  ASSERT_TRUE(ReceiveWithin(p.b));
  EXPECT_EQ(p.b.getByte(), FS_FILE);
  ASSERT_TRUE(ReadFileHeader(p.b, h));
  EXPECT_EQ(h.hasData, 1);
  EXPECT_EQ(p.b.left(), 0);
}

} // namespace
} // namespace KV
