/*
 * Pins down File byte by byte over its sources: fixed memory, growable memory, disk files and pak
 * entries. Encoding tests write to growable memory, compare the stored bytes with literal lists
 * and rewind to read them back, so an error made alike in writing and reading still shows. The
 * disk and cipher tests cut the same data into pieces of many sizes, since the buffer must never
 * change what the caller sees. Tests of paks and the data folder install global hooks and put the
 * former ones back.
 */
#include "misc/File.h"
#include "misc/Memory.h"
#include "misc/Secure.h"
#include "misc/App.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace KV;
using namespace KV::Test;

namespace {




// Everything written to a growable memory file, from its start.
Bytes Written(File &f) {
  // The position is put back, so a test can look at the bytes in the middle of writing. The bytes
  // come through the File's own reading, so a cipher that is still set would decipher them.
  Long keep = f.pos();
  f.pos(0);
  Bytes out(size_t(f.size()));
  f.get(out.data(), Int(out.size()));
  f.pos(keep);
  return out;
}

void WriteBytes(const std::string &name, const Bytes &data) {
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
}

// A missing file gives no bytes, the same as an empty one.
Bytes ReadBytes(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The C++ standard fixes the numbers of this generator, so equal n and seed give equal bytes on
// every platform and a failure can be repeated.
Bytes Pattern(size_t n, UInt seed = 1) {
  Bytes b(n);
  std::mt19937 gen(seed);
  for (Byte &x : b) x = Byte(gen());
  return b;
}

// Sums the bytes in memory without a File, as a second way to the number that File::crc32 has to
// give.
UInt Crc32Of(CPtr data, Int size) {
  Crc32Sum sum;
  sum.add(data, size);
  return sum.result();
}

// Each call builds the same key, so bytes enciphered directly and bytes that went through a File
// can be compared.
Secure TestKey() {
  return Secure(3, 141, 59, 26, 5, 35, 89, 79, 32, 38, 46, 26, 43, 38, 32, 79, 50, 28, 84, 19, 71, 69, 39, 93, 75,
                10, 58, 20, 97, 49, 44, 59);
}

} // namespace

// --- value forms ---
TEST(File, VarUIntBytes) {
  // Seven bits go into each byte, lowest first, and the top bit says that more follow. 128 has
  // seven zero bits and then a 1: 0x80, 0x01. 0xFFFFFFFF fills four bytes with 28 bits and leaves
  // 4 bits for a fifth, 0x0F.
  struct Case { UInt value; Bytes bytes; };
  const Case cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x80, 0x01}},
      {16383, {0xFF, 0x7F}},
      {16384, {0x80, 0x80, 0x01}},
      {2097151, {0xFF, 0xFF, 0x7F}},
      {268435456, {0x80, 0x80, 0x80, 0x80, 0x01}},
      {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
  };
  for (const Case &c : cases) {
    File f;
    f.writeMemory();
    f.putVarUInt(c.value);
    EXPECT_EQ(Written(f), c.bytes) << c.value;
    f.pos(0);
    // Starts as something other than 0, so a read that succeeds without storing anything is caught
    // by the first case.
    UInt v = 1;
    EXPECT_TRUE(f.getVarUInt(v));
    EXPECT_EQ(v, c.value);
    EXPECT_TRUE(f.end());
  }
}

TEST(File, VarIntBytes) {
  // The first byte holds six value bits, 0x40 for a positive number and 0x80 for more; later bytes
  // hold seven bits each. Positive numbers are stored less one, negative ones by size. 65 becomes
  // 64: six zero bits give 0x40 + 0x80 = 0xC0, then 64 >> 6 = 1. -64 gives 0x80, 0x01. Storing one
  // less lets 64 still fit in one byte, 0x7F.
  struct Case { Int value; Bytes bytes; };
  const Case cases[] = {
      {0, {0x00}},   {1, {0x40}},         {-1, {0x01}},         {64, {0x7F}},
      {-63, {0x3F}}, {65, {0xC0, 0x01}},  {-64, {0x80, 0x01}},  {8192, {0xFF, 0x7F}},
      {8193, {0xC0, 0x80, 0x01}},
      {INT32_MAX, {0xFE, 0xFF, 0xFF, 0xFF, 0x0F}},
      {INT32_MIN, {0x80, 0x80, 0x80, 0x80, 0x10}},
  };
  for (const Case &c : cases) {
    File f;
    f.writeMemory();
    f.putVarInt(c.value);
    EXPECT_EQ(Written(f), c.bytes) << c.value;
    f.pos(0);
    Int v = 7;
    EXPECT_TRUE(f.getVarInt(v));
    EXPECT_EQ(v, c.value);
    EXPECT_TRUE(f.end());
  }
}

TEST(File, TruncatedVarIntFails) {
  // Each of these is empty or ends in a byte whose top bit promises another one, so the value can
  // never be complete.
  const Bytes cases[] = {{}, {0x80}, {0xFF, 0xFF}, {0x80, 0x80, 0x80, 0x80}};
  for (const Bytes &b : cases) {
    File f(b.data(), Long(b.size()));
    UInt u;
    EXPECT_FALSE(f.getVarUInt(u)) << b.size();
    f.pos(0);
    Int i;
    EXPECT_FALSE(f.getVarInt(i)) << b.size();
  }
  Bytes whole = {0x85, 0x01};
  File f(whole.data(), 2);
  // 0x85 gives 5 and promises more, 0x01 adds 1 * 128: together 133.
  EXPECT_EQ(f.getVarUInt(), 133u);
}

TEST(File, RawValuesAreLittleEndian) {
  File f;
  f.writeMemory();
  // The put calls can be chained and store the lowest byte first: -2 becomes FE FF FF FF, and
  // 1.5f, whose bits are 0x3FC00000, becomes 00 00 C0 3F.
  f.putByte(0xAB).putInt(-2).putUInt(0x01020304u).put(UShort(0xBEEF)).put(Flt(1.5f)).put(Dbl(-2.0));
  const Bytes expected = {0xAB, 0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01, 0xEF, 0xBE, 0x00, 0x00, 0xC0, 0x3F,
                          0, 0, 0, 0, 0, 0, 0x00, 0xC0};
  EXPECT_EQ(Written(f), expected);
  f.pos(0);
  EXPECT_EQ(f.getByte(), 0xAB);
  EXPECT_EQ(f.getInt(), -2);
  EXPECT_EQ(f.getUInt(), 0x01020304u);
  EXPECT_EQ(f.getUShort(), 0xBEEF);
  EXPECT_EQ(f.getFlt(), 1.5f);
  EXPECT_EQ(f.getDbl(), -2.0);
  // The forms that return the value cannot report failure; a caller that has to tell a stored 0
  // from the end needs the forms that return a Bool.
  EXPECT_EQ(f.getInt(), 0); // at the end: zeros
}

TEST(File, PutStrBytes) {
  struct Case { const char *what; Bytes bytes; };
  auto put16 = [](CChar *t) { File f; f.writeMemory(); f.putStr(t); return Written(f); };
  auto put8 = [](CChar8 *t) { File f; f.writeMemory(); f.putStr(t); return Written(f); };
  // Four bytes of length, lowest first, then one byte per character. No zero is stored after the
  // text.
  EXPECT_EQ(put16(u"abc"), (Bytes{0x03, 0, 0, 0, 'a', 'b', 'c'}));
  EXPECT_EQ(put8("abc"), (Bytes{0x03, 0, 0, 0, 'a', 'b', 'c'}));
  // A character above 127: bit 31 of the length, 2 bytes per character.
  EXPECT_EQ(put16(u"a\u0105"), (Bytes{0x02, 0, 0, 0x80, 'a', 0, 0x05, 0x01}));
  // 8-bit 0xE9 is e acute in the code page: widened, the whole text in the 16-bit form.
  EXPECT_EQ(put8("x\xE9"), (Bytes{0x02, 0, 0, 0x80, 'x', 0, 0xE9, 0x00}));
  EXPECT_EQ(put8("\x80"), (Bytes{0x01, 0, 0, 0x80, 0xAC, 0x20})); // the euro sign
  // Null and empty text store the same four zero bytes, so reading cannot tell them apart.
  EXPECT_EQ(put16(nullptr), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(put16(u""), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(put8(nullptr), (Bytes{0, 0, 0, 0}));
}

TEST(File, GetStrRoundTripsBothWidths) {
  File f;
  f.writeMemory();
  // One text that needs 16 bits, one stored in 8 and one single character above 127, so reading
  // has to choose the width anew for each text.
  f.putStr(Str(u"Zażółć gęślą")).putStr(AnsiStr("plain")).putStr(u"\u20AC");
  f.pos(0);
  Str a;
  AnsiStr b, c;
  EXPECT_TRUE(f.getStr(a));
  EXPECT_EQ(U(a), u"Zażółć gęślą");
  EXPECT_TRUE(f.getStr(b));
  EXPECT_STREQ(b.text(), "plain");
  EXPECT_TRUE(f.getStr(c)); // the euro sign narrows to its code-page byte
  EXPECT_STREQ(c.text(), "\x80");
  EXPECT_TRUE(f.end());
}

TEST(File, GetStrPastTheEndReturnsWhatIsThereAndFails) {
  struct Case { Bytes bytes; std::u16string text; };
  const Case cases[] = {
      {{0x05, 0, 0, 0, 'a', 'b'}, u"ab"},
      {{0x03, 0, 0, 0x80, 'a', 0, 'b'}, u"a"},             // half a character is not read
      {{0xFF, 0xFF, 0xFF, 0x7F, 'x'}, u"x"},              // 2 GiB announced, one byte there
      {{0xFF, 0xFF, 0xFF, 0xFF, 'x', 0, 'y', 0}, u"xy"},
      {{0x02, 0, 0}, u""},                                // the length itself cut short
  };
  for (const Case &c : cases) {
    // The announced count is only a claim. What is really left limits the read: in the fourth case
    // bit 31 asks for 16-bit characters, and the 4 bytes there give just "xy".
    File f(c.bytes.data(), Long(c.bytes.size()));
    // The old content must be replaced even when the read fails, with as much as was there.
    Str s(u"old");
    EXPECT_FALSE(f.getStr(s)) << c.bytes.size();
    EXPECT_EQ(U(s), c.text);
  }
}

// The same stored texts read from fixed memory (where 8-bit characters are taken in place),
// inside a section of it, and from growable memory: characters 0 dropped, the text after them
// read from its own start.
TEST(File, GetStrDropsZeroCharacters) {
  const Bytes texts = {0x03, 0, 0, 0, 'a', 0, 'b',                   // 8-bit
                       0x04, 0, 0, 0x80, 'c', 0, 0, 0, 0, 0, 0x05, 0x01, // 16-bit
                       0x02, 0, 0, 0, 0, 0,                          // nothing but zeros
                       0x02, 0, 0, 0, 'd', 'e'};
  // Two foreign bytes in front give the section a start other than 0, so a read in place that
  // forgot the offset would meet them.
  const Bytes framed = [&] {
    Bytes b = {0xEE, 0xEE};
    b.insert(b.end(), texts.begin(), texts.end());
    return b;
  }();
  File fixed(texts.data(), Long(texts.size())), grow, section(framed.data(), Long(framed.size()));
  // Blocks of 8 bytes make the 31 bytes cross block ends, where a text cannot be taken in one
  // piece.
  grow.writeMemory(8).put(texts.data(), Int(texts.size()));
  grow.pos(0);
  Long oldSize, oldPos;
  section.skip(2);
  section.enterSection(oldSize, oldPos, Long(texts.size()));
  for (File *f : {&fixed, &section, &grow}) {
    Str s(u"old");
    AnsiStr a("old");
    EXPECT_TRUE(f->getStr(s));
    EXPECT_EQ(U(s), u"ab");
    EXPECT_TRUE(f->getStr(s));
    EXPECT_EQ(U(s), u"c\u0105");
    EXPECT_TRUE(f->getStr(a));
    EXPECT_STREQ(a.text(), "");
    EXPECT_TRUE(f->getStr(a));
    EXPECT_STREQ(a.text(), "de");
    EXPECT_TRUE(f->end());
  }
}

// A short 7-bit text goes straight into the block when it fits there, else through the general
// way across the block's end: the same bytes either way.
TEST(File, PutStrAcrossBlockEnds) {
  // The leading zeros shift the start of the texts through every place in an 8-byte block. "abcde"
  // needs 4 + 5 = 9 bytes and never fits in one. "xy" needs 6 and starts at at + 17: for at = 0
  // that is one byte into a block and it fits, for at = 2 only 5 bytes are left.
  for (Int at = 0; at < 12; at++) {
    File f;
    f.writeMemory(8).put(nullptr, at);
    f.putStr(u"abcde").putStr(u"a\u0105").putStr(Str(u"xy"));
    Bytes expected(size_t(at), 0);
    const Bytes tail = {5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 2, 0, 0, 0x80, 'a', 0, 0x05, 0x01, 2, 0, 0, 0, 'x', 'y'};
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(Written(f), expected) << at;
  }
}

TEST(File, GetStrRawReadsTheTerminatedForm) {
  // Here a zero follows the characters and is not counted: 4 + 3 + 1 = 8 bytes are taken and the
  // 0x7E stays unread.
  const Bytes narrow = {0x03, 0, 0, 0, 'a', 'b', 'c', 0, 0x7E};
  File f(narrow.data(), Long(narrow.size()));
  AnsiStr a;
  EXPECT_TRUE(f.getStrRaw(a));
  EXPECT_STREQ(a.text(), "abc");
  EXPECT_EQ(f.pos(), 8);

  // The length carries no mark for the width; the type of the target decides it, so the same File
  // must be read with the type it was written for.
  const Bytes wide = {0x02, 0, 0, 0, 'h', 0, 0x05, 0x01, 0, 0};
  File g(wide.data(), Long(wide.size()));
  Str s;
  EXPECT_TRUE(g.getStrRaw(s));
  EXPECT_EQ(U(s), u"h\u0105");
  EXPECT_TRUE(g.end());

  // Read as a signed count this is -1, and the call fails with an empty text although characters
  // follow. The top bit does not mean 16-bit here, unlike in the form that getStr reads.
  const Bytes negative = {0xFF, 0xFF, 0xFF, 0xFF, 'a', 0};
  File h(negative.data(), Long(negative.size()));
  EXPECT_FALSE(h.getStrRaw(a));
  EXPECT_STREQ(a.text(), "");

  const Bytes shortened = {0x09, 0, 0, 0, 'a', 'b'};
  File k(shortened.data(), Long(shortened.size()));
  EXPECT_FALSE(k.getStrRaw(a));
  EXPECT_STREQ(a.text(), "ab");
}

// --- memory ---
TEST(File, FixedMemoryReadsZeroFillAndRefuseWrites) {
  const Bytes b = {1, 2, 3, 4, 5};
  File f(b.data(), 5);
  EXPECT_EQ(f.kind(), FILE_MEM_FIXED);
  Byte out[8];
  // Filled with a value that is neither data nor 0, so bytes the File should have cleared but did
  // not would show.
  std::memset(out, 0xCC, sizeof(out));
  // Returns how many bytes were really there and zeroes the rest of the caller's buffer, so old
  // content is never mistaken for data.
  EXPECT_EQ(f.getPartial(out, 8), 5);
  EXPECT_EQ(Bytes(out, out + 8), (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));
  EXPECT_TRUE(f.end());
  EXPECT_FALSE(f.put(out, 1));
  EXPECT_EQ(f.getPartial(nullptr, 4), 0);
  EXPECT_EQ(f.getPartial(out, 0), 0);
  EXPECT_FALSE(f.pos(-1));
  EXPECT_TRUE(f.pos(3));
  // One byte too many makes get fail, yet the two that exist are delivered and the third is
  // zeroed.
  EXPECT_FALSE(f.get(out, 3));
  EXPECT_EQ(Bytes(out, out + 3), (Bytes{4, 5, 0}));
  EXPECT_TRUE(f.pos(100)); // beyond the end: nothing to read
  EXPECT_EQ(f.getPartial(out, 2), 0);
  // A failed open leaves the File closed instead of keeping the memory it read before.
  EXPECT_FALSE(f.readMemory(nullptr, 4));
  EXPECT_FALSE(f.is());
}

TEST(File, GrowableMemorySpansBlocksAndZeroesGaps) {
  File f;
  f.writeMemory(3); // rounded up to 4-byte blocks
  const Bytes data = Pattern(37);
  EXPECT_TRUE(f.put(data.data(), Int(data.size())));
  EXPECT_EQ(f.size(), 37);
  EXPECT_EQ(Written(f), data);
  // 8 bytes behind the end at 37. Moving there is allowed; the gap gets its zeros when the next
  // write comes.
  EXPECT_TRUE(f.pos(45));
  EXPECT_TRUE(f.put(nullptr, 2)); // null data writes zeros
  EXPECT_TRUE(f.putByte(9).is());
  EXPECT_EQ(f.size(), 48);
  Bytes all = Written(f);
  EXPECT_EQ(Bytes(all.begin(), all.begin() + 37), data);
  // The 8 bytes of the gap, the 2 zeros written from null data, and the 9.
  EXPECT_EQ(Bytes(all.begin() + 37, all.end()), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}));
  f.pos(2);
  f.putUInt(0);
  EXPECT_EQ(f.size(), 48); // overwriting does not grow
  // A negative count is an error, while writing nothing succeeds.
  EXPECT_FALSE(f.put(data.data(), -1));
  EXPECT_TRUE(f.put(data.data(), 0));
  f.resetMemory();
  // Emptied but still open: the File can be written again without another writeMemory.
  EXPECT_EQ(f.size(), 0);
  EXPECT_EQ(f.pos(), 0);
  EXPECT_EQ(f.kind(), FILE_MEM_GROW);
}

// Room handed out in place stays inside one block, zeroes a gap before it, and counts as written.
TEST(File, PutInPlaceGivesRoomInsideOneBlock) {
  File f;
  f.writeMemory(8);
  f.put("ab", 2);
  f.pos(5); // a gap of 3 bytes
  // room goes in as the wish and comes back as what was granted: 100 are asked for, but from
  // position 5 the block of 8 has only 3 left.
  Int room = 100;
  Byte *p = f.putInPlace(room);
  ASSERT_TRUE(p);
  EXPECT_EQ(room, 3); // up to the end of the first block
  std::memcpy(p, "xyz", 3);
  // The position has moved on as if the bytes were written, so the caller has to fill all of the
  // granted room and not just part of it.
  EXPECT_EQ(f.pos(), 8);
  room = 20;
  p = f.putInPlace(room);
  ASSERT_TRUE(p);
  EXPECT_EQ(room, 8);
  std::memset(p, 'q', 8);
  EXPECT_EQ(f.size(), 16);
  EXPECT_EQ(Written(f), (Bytes{'a', 'b', 0, 0, 0, 'x', 'y', 'z', 'q', 'q', 'q', 'q', 'q', 'q', 'q', 'q'}));

  // A wish for no room gives null, the same as a refusal.
  room = 0;
  EXPECT_FALSE(f.putInPlace(room));
  Byte fixed[4] = {};
  File g(fixed, 4);
  room = 4;
  EXPECT_FALSE(g.putInPlace(room)); // only growable memory
  File closed;
  EXPECT_FALSE(closed.putInPlace(room));
}

TEST(File, SectionsNarrowTheStreamAndKeepTheAbsolutePosition) {
  const Bytes b = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  File f(b.data(), 10);
  f.pos(3);
  // These keep the outer bounds for leaveSection; the caller owns them, so sections can be nested
  // by using another pair.
  Long oldSize, oldPos;
  f.enterSection(oldSize, oldPos, 4);
  EXPECT_EQ(f.pos(), 0);
  EXPECT_EQ(f.size(), 4);
  EXPECT_EQ(f.offset(), 3);
  Byte out[6];
  // The memory goes on after the section, but the read must stop at its 4 bytes and clear the
  // other 2.
  EXPECT_EQ(f.getPartial(out, 6), 4);
  EXPECT_EQ(Bytes(out, out + 6), (Bytes{3, 4, 5, 6, 0, 0}));
  f.pos(1);
  // Only the bounds change back: start 3 plus position 1 in the section is position 4 outside, so
  // reading goes on where the section stopped.
  f.leaveSection(oldSize, oldPos);
  // The saved value is the start of the outer stream, 0, and not the position 3 at which the
  // section was entered.
  EXPECT_EQ(oldPos, 0);
  EXPECT_EQ(f.pos(), 4);
  EXPECT_EQ(f.size(), 10);
  EXPECT_EQ(f.getByte(), 4);

  // A section announcing more than the memory holds still reads nothing beyond it.
  f.pos(8);
  f.enterSection(oldSize, oldPos, 1000);
  EXPECT_EQ(f.getPartial(out, 6), 2);
  EXPECT_EQ(Bytes(out, out + 2), (Bytes{8, 9}));
}

// --- copy and checksum ---
TEST(File, CopyAndCrc32) {
  const std::string digits = "123456789";
  File src(digits.data(), 9), dest;
  dest.writeMemory();
  // The check value that CRC-32 is commonly published with for the digits 1 to 9, so this pins the
  // polynomial and the bit order, not just agreement with our own code.
  EXPECT_EQ(src.crc32(), 0xCBF43926u);
  EXPECT_TRUE(src.end());
  EXPECT_TRUE(src.copy(dest)); // nothing left: true at once
  EXPECT_EQ(dest.size(), 0);
  src.pos(2);
  // The sum covers the bytes from the position to the end, not the whole file.
  EXPECT_EQ(src.crc32(), Crc32Of(digits.data() + 2, 7));
  src.pos(2);
  EXPECT_TRUE(src.copy(dest, 3)); // the rest, in pieces of 3
  EXPECT_EQ(Written(dest), Bytes(digits.begin() + 2, digits.end()));
  src.pos(0);
  Byte buffer[2];
  // A buffer of 2 bytes given by the caller for 5 bytes to copy: the pieces are 2, 2 and 1, and
  // the source must stop at 5 with more still there.
  EXPECT_TRUE(src.copy(dest, 2, buffer, 5, true));
  EXPECT_EQ(src.pos(), 5);
  EXPECT_EQ(dest.size(), 12);
  // From position 5 only 4 bytes are left of the 10 asked for, so the copy reports failure.
  EXPECT_FALSE(src.copy(dest, 0, nullptr, 10)); // more than is left
}

// --- disk ---
TEST(File, DiskWriteReadAppend) {
  TempDir dir("kv_file");
  const Bytes data = Pattern(1000);
  File f;
  ASSERT_TRUE(f.write(S(dir / "a.bin")));
  EXPECT_EQ(f.kind(), FILE_DISK);
  EXPECT_TRUE(f.writing());
  EXPECT_TRUE(f.put(data.data(), 600));
  // The size counts bytes put so far, whether or not they have left the buffer yet.
  EXPECT_EQ(f.size(), 600);
  f.close();
  EXPECT_EQ(ReadBytes(dir / "a.bin"), Bytes(data.begin(), data.begin() + 600));

  ASSERT_TRUE(f.append(S(dir / "a.bin")));
  // Appending starts with the position at the old end, so position and size agree before the first
  // write.
  EXPECT_EQ(f.pos(), 600);
  EXPECT_EQ(f.size(), 600);
  EXPECT_TRUE(f.put(data.data() + 600, 400));
  EXPECT_TRUE(f.flush());
  // Another reader sees all the bytes although f is still open, which only the flush can
  // guarantee.
  EXPECT_EQ(ReadBytes(dir / "a.bin"), data);
  // Seeking back while writing flushes first and overwrites in place.
  EXPECT_TRUE(f.pos(10));
  f.putUInt(0);
  f.close();
  Bytes expected = data;
  std::fill(expected.begin() + 10, expected.begin() + 14, 0);
  EXPECT_EQ(ReadBytes(dir / "a.bin"), expected);

  ASSERT_TRUE(f.readDisk(S(dir / "a.bin")));
  EXPECT_FALSE(f.writing());
  EXPECT_EQ(f.size(), 1000);
  Bytes back(1000);
  EXPECT_TRUE(f.get(back.data(), 1000));
  EXPECT_EQ(back, expected);
  EXPECT_FALSE(f.put(back.data(), 1)); // opened for reading

  EXPECT_FALSE(f.readDisk(S(dir / "missing")));
  // The File was open before; a failed open closes it, so old content cannot be read under the new
  // name.
  EXPECT_FALSE(f.is());
  EXPECT_FALSE(f.readDisk(Str()));
  EXPECT_FALSE(f.readDisk(S(dir.path))); // a folder
  EXPECT_FALSE(f.write(S(dir / "no/such/folder/x")));
}

TEST(File, DiskNamesIgnoreCaseAndBackslashes) {
  TempDir dir("kv_file");
  std::filesystem::create_directories(dir / "Data/Maps");
  WriteBytes(dir / "Data/Maps/Island.World", {7, 8});
  File f;
  ASSERT_TRUE(f.readDisk(S(dir.path + "\\data\\MAPS\\island.world")));
  EXPECT_EQ(f.getByte(), 7);
  // Writing into a folder named in another case finds the folder, and an existing file.
  ASSERT_TRUE(f.write(S(dir.path + "/DATA/maps/new.bin")));
  f.putByte(1);
  f.close();
  EXPECT_EQ(ReadBytes(dir / "Data/Maps/new.bin"), Bytes{1});
  // With only Island.World on disk, writing under another case has to go into that file and not
  // make a second one beside it.
  ASSERT_TRUE(f.write(S(dir.path + "/data/maps/ISLAND.WORLD")));
  f.putByte(2);
  f.close();
  EXPECT_EQ(ReadBytes(dir / "Data/Maps/Island.World"), Bytes{2});
  // Making a folder in the case of the given path would split the data between two folders on a
  // disk that tells case apart.
  EXPECT_FALSE(std::filesystem::exists(dir / "data"));
}

TEST(File, RelativePathsAreRetriedUnderTheDataFolder) {
  TempDir dir("kv_file");
  // The hook is a lambda without captures, so the folder it returns has to be static.
  static std::string folder;
  folder = dir.path + "/";
  WriteBytes(dir / "rel.bin", {42});
  FilePakHooks saved = PakHooks;
  PakHooks.dataFolder = [] { return S(folder); };
  File f;
  EXPECT_TRUE(f.readDisk(u"rel.bin"));
  EXPECT_EQ(f.getByte(), 42);
  EXPECT_TRUE(f.read(u"REL.BIN")); // no pak set: the disk
  EXPECT_FALSE(f.write(u"rel-never-made/x.bin")); // writing is not redirected
  PakHooks = saved;
  EXPECT_FALSE(f.readDisk(u"rel.bin"));
}

TEST(File, DiskReadsAcrossTheBufferAndDirectReads) {
  TempDir dir("kv_file");
  // Two whole buffers and a part, so the end of the file falls inside a buffer.
  const Bytes data = Pattern(2 * FILE_BUFFER_SIZE + 12345);
  WriteBytes(dir / "big.bin", data);
  File f;
  ASSERT_TRUE(f.readDisk(S(dir / "big.bin")));
  Bytes back(data.size());
  // Sizes at and just below FILE_DIRECT_READ and one above the buffer size. Small pieces between
  // the large ones make each kind of read start from what the other left behind.
  const Int pieces[] = {1, 7, 4096, FILE_DIRECT_READ, FILE_BUFFER_SIZE + 3, 100, FILE_DIRECT_READ - 1};
  size_t at = 0;
  for (Int i = 0; at < data.size(); i++) {
    // The last piece is cut to what is left, so every get in the loop has to succeed in full.
    Int n = Int(std::min<size_t>(size_t(pieces[i % Elms(pieces)]), data.size() - at));
    ASSERT_TRUE(f.get(back.data() + at, n));
    at += size_t(n);
  }
  EXPECT_EQ(back, data);
  EXPECT_TRUE(f.end());
  Byte b = 1;
  EXPECT_FALSE(f.get(&b, 1));
  EXPECT_EQ(b, 0);
}

TEST(File, SeeksInsideTheReadBufferDoNotReadTheDisk) {
  TempDir dir("kv_file");
  const Bytes data = Pattern(3 * FILE_BUFFER_SIZE);
  WriteBytes(dir / "f.bin", data);
  File f;
  ASSERT_TRUE(f.readDisk(S(dir / "f.bin")));
  Byte b[4];
  // Four bytes are asked for, but a whole buffer is read from the disk.
  ASSERT_TRUE(f.get(b, 4));
  // Change the file behind the File's back: what it already buffered stays as it was read.
  WriteBytes(dir / "f.bin", Bytes(data.size(), 0xEE));
  EXPECT_TRUE(f.pos(1));
  EXPECT_EQ(f.getByte(), data[1]);
  EXPECT_TRUE(f.skip(1000));
  // One byte read at 1 leaves the position at 2, and skipping 1000 gives 1002.
  EXPECT_EQ(f.getByte(), data[1002]);
  EXPECT_TRUE(f.pos(FILE_BUFFER_SIZE - 1));
  // The last byte the first buffer holds: an error by one in the range check would read 0xEE from
  // the disk here.
  EXPECT_EQ(f.getByte(), data[FILE_BUFFER_SIZE - 1]);
  // Beyond the buffer the disk is read again.
  EXPECT_TRUE(f.pos(2 * FILE_BUFFER_SIZE));
  EXPECT_EQ(f.getByte(), 0xEE);
}

TEST(File, ShortDiskWritesFail) {
  File f;
  // Linux's /dev/full opens for writing but refuses every byte with "no space left", which gives a
  // full disk without filling one.
  if (!f.write(u"/dev/full")) GTEST_SKIP() << "no /dev/full";
  Bytes data(FILE_BUFFER_SIZE + 10, 1);
  EXPECT_TRUE(f.put(data.data(), 10)); // only buffered
  EXPECT_FALSE(f.flush());
  // Moving away has to write the buffered bytes first; since that fails, the move must fail as
  // well, or the loss would go unnoticed.
  EXPECT_FALSE(f.pos(0)); // the pending bytes could not go out
  f.close();
  ASSERT_TRUE(f.write(u"/dev/full"));
  // More than the buffer holds, so the error comes back from put itself and not from a later
  // flush.
  EXPECT_FALSE(f.put(data.data(), Int(data.size()))); // straight to the handle
  File src(data.data(), Long(data.size()));
  EXPECT_FALSE(src.copy(f, 0, nullptr, -1, true));
}

// Every byte enciphers at its absolute position, whatever the cut of the transfers.
TEST(File, CipheredDiskFileReadsAnyWay) {
  TempDir dir("kv_file");
  Secure key = TestKey();
  const Bytes plain = Pattern(3 << 20, 7);
  Bytes stored(plain.size());
  // The reference: the whole content enciphered in one call from position 0. Any cut of the writes
  // below has to leave exactly these bytes on disk.
  key.encipher(stored.data(), plain.data(), Int(plain.size()), 0);

  // Written through the cipher in pieces of all sizes.
  File w;
  ASSERT_TRUE(w.write(S(dir / "c.bin"), &key));
  std::mt19937 gen(3);
  for (size_t at = 0; at < plain.size();) {
    // About half of the pieces are under 100 bytes and the rest reach up to two buffers. A piece
    // may be 0 bytes long, which put accepts; the loop then simply draws again.
    size_t n = std::min<size_t>(gen() % 2 ? gen() % 100 : gen() % (FILE_BUFFER_SIZE * 2), plain.size() - at);
    ASSERT_TRUE(w.put(plain.data() + at, Int(n)));
    at += n;
  }
  w.close();
  ASSERT_EQ(ReadBytes(dir / "c.bin"), stored);

  File f;
  ASSERT_TRUE(f.readDisk(S(dir / "c.bin"), &key));
  for (Int step = 0; step < 400; step++) {
    Long at = Long(gen() % plain.size());
    Int n = gen() % 3 ? Int(gen() % 64) : Int(gen() % (1 << 20));
    // Four steps of five jump to a random place; the fifth goes on from the last read, so a
    // position left wrong by it would show.
    if (step % 5) ASSERT_TRUE(f.pos(at));
    else at = f.pos(); // go on from where the last read stopped
    Bytes out = Bytes(size_t(n));
    Int got = f.getPartial(out.data(), n);
    // Near the end fewer bytes exist than were asked for, and getPartial has to return exactly
    // that many.
    Int expected = Int(std::min<Long>(n, Long(plain.size()) - at));
    ASSERT_EQ(got, expected) << step;
    ASSERT_TRUE(std::equal(out.begin(), out.begin() + got, plain.begin() + at)) << step;
  }
}

TEST(File, CipheredMemoryUsesTheAbsolutePosition) {
  Secure key = TestKey();
  File m;
  m.writeMemory(16, &key);
  const Bytes plain = Pattern(100);
  m.put(plain.data(), 30);
  m.put(plain.data() + 30, 70);
  // With the cipher taken off, Written shows the bytes as they are stored; otherwise it would
  // decipher them and the comparison below would fail.
  m.cipher(nullptr);
  Bytes stored = Written(m);
  Bytes expected(100);
  key.encipher(expected.data(), plain.data(), 100, 0);
  // Two puts of 30 and 70 bytes have to equal one encipherment of 100: the second must go on at
  // 30, not start again at 0.
  EXPECT_EQ(stored, expected);

  File f(stored.data(), 100, &key);
  f.pos(41);
  Long oldSize, oldPos;
  // Inside the section the position restarts at 0, but the cipher still has to count from the
  // start of the memory, 41 bytes earlier.
  f.enterSection(oldSize, oldPos, 20);
  Byte out[20];
  EXPECT_TRUE(f.get(out, 20));
  EXPECT_TRUE(std::equal(out, out + 20, plain.begin() + 41));
}

// --- pak entries ---
namespace {

struct FakePak {
  std::string path;
  Bytes memory;
};

// Toy codec for the hook: a 4-byte count, then the bytes in reverse.
Bool ReverseDecompress(File &src, File &dest) {
  UInt n = src.getUInt();
  // A count beyond the remaining bytes is refused before any memory is taken for it. This is how a
  // shortened entry shows up as a failure of the hook.
  if (n > src.left()) return false;
  Bytes b(n);
  src.get(b.data(), Int(n));
  for (size_t i = 0; i < b.size(); i++) dest.putByte(b[b.size() - 1 - i]);
  return true;
}

struct PakHooksScope {
  // Copies the hooks when the scope object is made; the destructor brings them back even when a
  // failed ASSERT leaves the test early.
  FilePakHooks saved = PakHooks;
  ~PakHooksScope() { PakHooks = saved; }
};

} // namespace

TEST(File, PakEntriesOnDisk) {
  TempDir dir{"kv_file"};
  Secure key = TestKey();
  Bytes plain = Pattern(300);
  Bytes stored(plain.size());
  // The whole pak is enciphered as one stream, so an entry at offset 100 has to be deciphered from
  // position 100 and not from 0.
  key.encipher(stored.data(), plain.data(), 300, 0);
  WriteBytes(dir / "p.pak", stored);
  Str path = S(dir / "p.pak");
  // Only the address matters: it tells one pak from another.
  static int pakId;

  FilePakEntry e;
  e.pak = &pakId;
  e.path = path.text();
  e.cipher = &key;
  e.offset = 100;
  e.storedSize = 50;
  File f;
  ASSERT_TRUE(f.readPakEntry(e));
  EXPECT_EQ(f.pak(), &pakId);
  EXPECT_EQ(f.size(), 50);
  Byte out[60];
  // The pak goes on behind the entry, but the read stops after its 50 bytes.
  EXPECT_EQ(f.getPartial(out, 60), 50);
  EXPECT_TRUE(std::equal(out, out + 50, plain.begin() + 100));

  // Another entry of the same pak: the handle stays (the name is gone), the buffer starts over.
  std::filesystem::remove(dir / "p.pak");
  e.offset = 7;
  e.storedSize = 10;
  // The file has no name any more, so this can only succeed through the handle that is still open;
  // on POSIX a removed file lives on until it is closed.
  ASSERT_TRUE(f.readPakEntry(e));
  EXPECT_EQ(f.pos(), 0);
  EXPECT_TRUE(f.get(out, 10));
  EXPECT_TRUE(std::equal(out, out + 10, plain.begin() + 7));

  static int otherPak;
  e.pak = &otherPak; // another pak opens its own file
  // Same path but another identity: the open handle must not be used for it, and opening by name
  // fails because the file was removed.
  EXPECT_FALSE(f.readPakEntry(e));
  e.pak = &pakId;
  e.removed = true;
  EXPECT_FALSE(f.readPakEntry(e));
  EXPECT_FALSE(f.is());
}

TEST(File, PakEntriesInMemoryAndCompressed) {
  PakHooksScope scope;
  // The entry starts at 2 and has 7 bytes: the count 3 and the letters "cba". The 9s around it
  // belong to the pak and must never be read.
  Bytes pak = {9, 9, 3, 0, 0, 0, 'c', 'b', 'a', 9};
  FilePakEntry e;
  e.inMemory = true;
  e.memory = pak.data();
  e.memorySize = Long(pak.size());
  e.offset = 2;
  e.storedSize = 7;
  File f;
  ASSERT_TRUE(f.readPakEntry(e));
  EXPECT_EQ(f.kind(), FILE_MEM_FIXED);
  EXPECT_EQ(f.size(), 7);
  EXPECT_EQ(f.getUInt(), 3u);

  // Compressed: decompressed whole into memory, rewound, size = the uncompressed size.
  e.compressed = true;
  PakHooks.decompress = nullptr;
  // Without a codec the call has to fail rather than hand out the compressed bytes as content.
  EXPECT_FALSE(f.readPak(e));
  PakHooks.decompress = ReverseDecompress;
  ASSERT_TRUE(f.readPak(e));
  EXPECT_EQ(f.kind(), FILE_MEM_GROW);
  EXPECT_EQ(f.pos(), 0);
  EXPECT_EQ(f.size(), 3);
  AnsiStr s;
  Byte abc[3];
  EXPECT_TRUE(f.get(abc, 3));
  EXPECT_EQ(Bytes(abc, abc + 3), (Bytes{'a', 'b', 'c'}));

  e.storedSize = 2; // the codec finds its data cut short
  // Of the count only 3, 0 are stored. Filled up with zeros it still reads as 3, and since nothing
  // is left after it the codec gives up.
  EXPECT_FALSE(f.readPak(e));
  EXPECT_FALSE(f.is());

  e.storedSize = 9; // beyond the pak's memory
  // Offset 2 plus 9 bytes ends at 11, one past the 10 bytes of the pak.
  EXPECT_FALSE(f.readPakEntry(e));
}

TEST(File, ReadTriesThePakSetFirst) {
  PakHooksScope scope;
  TempDir dir("kv_file");
  // Disk and pak hold different bytes under the same name, so the byte read tells where it came
  // from.
  WriteBytes(dir / "both.bin", {1});
  static Bytes pak = {2, 3};
  static int set;
  PakHooks.paks = &set;
  PakHooks.find = [](CPtr s, CChar *path, FilePakEntry &e) {
    if (s != &set || std::u16string(path).find(u"both") == std::u16string::npos) return false;
    e.inMemory = true;
    e.memory = pak.data();
    e.memorySize = 2;
    e.storedSize = 2;
    return true;
  };
  File f;
  // Starts as true, so the check below fails unless read really stores an answer.
  Bool compressed = true;
  ASSERT_TRUE(f.read(S(dir / "both.bin"), compressed));
  EXPECT_FALSE(compressed);
  EXPECT_EQ(f.getByte(), 2);
  ASSERT_TRUE(f.readDisk(S(dir / "both.bin")));
  EXPECT_EQ(f.getByte(), 1);
  EXPECT_FALSE(f.readPakSet(u"other", &set));
  // Without a set there is nothing to search, and the call fails although the name would match.
  EXPECT_FALSE(f.readPakSet(u"both", nullptr));
}

TEST(File, OrExitFormsEndTheProgram) {
  // EXPECT_EXIT runs its statement in a child process and compares what that process wrote to
  // stderr, so the exit does not end the test program.
  File f;
  EXPECT_EXIT(f.readOrExit(u"/nowhere/x.bin"), testing::ExitedWithCode(255), "Can't open \"/nowhere/x.bin\"");
  EXPECT_EXIT(f.readDiskOrExit(u"/nowhere/y"), testing::ExitedWithCode(255), "Can't open \"/nowhere/y\"");
  EXPECT_EXIT(f.appendOrExit(u"/nowhere/z"), testing::ExitedWithCode(255), "Can't append \"/nowhere/z\"");
  // The language is changed in the child only, so the tests that follow keep theirs. The message
  // is expected in UTF-8.
  EXPECT_EXIT(
      {
        App.language = LANG_POLISH;
        f.readOrExit(u"q");
      },
      testing::ExitedWithCode(255), "Nie mo\xC5\xBCna otworzy\xC4\x87 \"q\"");
}

TEST(File, SwapExchangesTheRecords) {
  const Bytes b = {5, 6};
  File a(b.data(), 2), m;
  m.writeMemory().putByte(1).putByte(2).putByte(3);
  // Kind, size and position change places together: m was at its end after three bytes, and now
  // reads from the untouched start of the fixed memory.
  a.swap(m);
  EXPECT_EQ(a.kind(), FILE_MEM_GROW);
  EXPECT_EQ(a.size(), 3);
  EXPECT_EQ(m.kind(), FILE_MEM_FIXED);
  EXPECT_EQ(m.getByte(), 5);
}
