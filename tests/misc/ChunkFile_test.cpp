/*
 * Checks the chunk file writer and reader against hand-made bytes and through a round trip on
 * disk. A file is a four-byte magic, the chunks and a zero byte; a chunk is a byte 1, the name
 * length, the name, the version, the data size and the data, with each number in four
 * little-endian bytes. The writer hands out the caller's File for the data and fills in the size
 * once the chunk ends, through a new chunk, endChunk, end or detach. The reader narrows the same
 * File to one chunk at a time, so size and position are relative to that chunk until next moves
 * on.
 */
#include "misc/ChunkFile.h"
#include "misc/File.h"

#include "TestUtil.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace KV;

namespace {

typedef std::vector<Byte> Bytes;

// Rewinds first, because the writer leaves the position after its last byte; the position is at
// the end again afterwards.
Bytes Written(File &f) {
  f.pos(0);
  Bytes out(size_t(f.size()));
  f.get(out.data(), Int(out.size()));
  return out;
}

std::u16string U(const Str &s) { return s.text(); }

// Two chunks, "Mesh" (version 3, bytes 1 2 3) and "Tag" (version 1, no data), as the layout has them.
const Bytes Fixture = {'C', 'H', 'N', 'K',
                       1, 4, 0, 0, 0, 'M', 'e', 's', 'h', 3, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3,
                       1, 3, 0, 0, 0, 'T', 'a', 'g', 1, 0, 0, 0, 0, 0, 0, 0,
                       0};

} // namespace

TEST(ChunkFile, WriterLaysOutTheFixture) {
  File f;
  f.writeMemory();
  ChunkFileWriter w(f);
  File *data = w.beginChunk(u"Mesh", 3);
  ASSERT_EQ(data, &f);
  data->putByte(1).putByte(2).putByte(3);
  w.beginChunk(u"Tag", 1); // ends the open chunk, patching its size
  w.end();
  EXPECT_EQ(Written(f), Fixture);
  EXPECT_EQ(w.beginChunk(u"late", 0), nullptr); // detached
}

TEST(ChunkFile, ReaderWalksTheFixture) {
  File f(Fixture.data(), Long(Fixture.size()));
  ChunkFileReader r;
  ASSERT_TRUE(r.init(f));
  File *c = r.next();
  ASSERT_EQ(c, &f);
  EXPECT_EQ(U(r.name()), u"Mesh");
  EXPECT_EQ(r.version(), 3u);
  EXPECT_EQ(c->size(), 3);
  EXPECT_EQ(c->pos(), 0);
  Byte b[5];
  EXPECT_EQ(c->getPartial(b, 5), 3); // the chunk ends the stream
  ASSERT_NE(r.next(), nullptr);
  EXPECT_EQ(U(r.name()), u"Tag");
  EXPECT_EQ(r.version(), 1u);
  EXPECT_EQ(f.size(), 0);
  EXPECT_EQ(r.next(), nullptr);
  EXPECT_FALSE(r.failed());
  EXPECT_EQ(f.pos(), Long(Fixture.size())); // whole again, after the end byte
  EXPECT_EQ(f.size(), Long(Fixture.size()));
}

TEST(ChunkFile, RoundTripOnDiskWithPartialLoaders) {
  KV::Test::TempDir temp("kv_chunk");
  std::string path = temp / "area.bin";
  {
    // The inner scope destroys the writer and its File before the same path is opened for reading.
    File f;
    ASSERT_TRUE(f.write(path.c_str()));
    ChunkFileWriter w(f);
    for (UInt i = 0; i < 5; i++) {
      File *d = w.beginChunk(Str(u"chunk") + Int(i), 10 + i);
      // The bound is inclusive, so chunk 0 still holds one value and the reader can take a first
      // UInt from each chunk. Chunk 2 holds 201 values, which is 804 bytes.
      for (UInt k = 0; k <= i * 100; k++) d->putUInt(k);
    }
    w.end();
  }
  File f;
  ASSERT_TRUE(f.readDisk(path.c_str()));
  ChunkFileReader r(f);
  UInt seen = 0;
  while (File *c = r.next()) {
    EXPECT_EQ(U(r.name()), U(Str(u"chunk") + Int(seen)));
    EXPECT_EQ(r.version(), 10 + seen);
    EXPECT_EQ(c->size(), Long(seen * 100 + 1) * 4);
    EXPECT_EQ(c->getUInt(), 0u); // reads only the start: the next call still lands on the next chunk
    if (seen == 2) c->skip(1 << 20); // wandering off the end stays inside the chunk
    seen++;
  }
  EXPECT_EQ(seen, 5u);
  EXPECT_FALSE(r.failed());
  f.close();
}

TEST(ChunkFile, MagicAndEndOnly) {
  const Bytes empty = {'C', 'H', 'N', 'K', 0};
  File f(empty.data(), 5);
  ChunkFileReader r(f);
  EXPECT_EQ(r.next(), nullptr);
  EXPECT_FALSE(r.failed());

  const Bytes wrong = {'C', 'H', 'N', 'X', 0};
  File g(wrong.data(), 5);
  EXPECT_FALSE(r.init(g));
  EXPECT_EQ(r.next(), nullptr);
}

TEST(ChunkFile, DamagedFramesStopTheReaderWithAFailure) {
  struct Case { const char *what; Bytes bytes; };
  // The first row claims 0xFFFF data bytes with 3 left, the second a name of 64 characters with 1
  // left.
  const Case cases[] = {
      {"size beyond the end", {'C', 'H', 'N', 'K', 1, 1, 0, 0, 0, 'a', 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 1, 2, 0}},
      {"name beyond the end", {'C', 'H', 'N', 'K', 1, 0x40, 0, 0, 0, 'a'}},
      {"cut in the version", {'C', 'H', 'N', 'K', 1, 1, 0, 0, 0, 'a', 0, 0}},
      {"no end byte", {'C', 'H', 'N', 'K', 1, 1, 0, 0, 0, 'a', 0, 0, 0, 0, 1, 0, 0, 0, 9}},
  };
  for (const Case &c : cases) {
    File f(c.bytes.data(), Long(c.bytes.size()));
    ChunkFileReader r(f);
    File *first = r.next();
    if (first) first = r.next(); // the last case has one good chunk
    EXPECT_EQ(first, nullptr) << c.what;
    EXPECT_TRUE(r.failed()) << c.what;
    EXPECT_EQ(r.next(), nullptr) << c.what;
  }
}

TEST(ChunkFile, BeginFileContinuesAStartedFile) {
  File f;
  f.writeMemory();
  ChunkFileWriter w;
  w.beginFile(f); // at position 0: the magic
  w.beginChunk(u"a", 0)->putByte(7);
  // The expected bytes show that detach still fills in the size of the open chunk, here 1. With
  // end instead, a zero byte would stand between the two chunks and mark the end of the file too
  // early.
  w.detach(); // no end byte
  ChunkFileWriter more;
  more.beginFile(f); // positioned after content: no second magic
  more.beginChunk(u"b", 2);
  more.end();
  const Bytes expected = {'C', 'H', 'N', 'K', 1, 1, 0, 0, 0, 'a', 0, 0, 0, 0, 1, 0, 0, 0, 7,
                          1, 1, 0, 0, 0, 'b', 2, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Written(f), expected);
}

TEST(ChunkFile, SizeCountsOnlyTheData) {
  File f;
  f.writeMemory();
  ChunkFileWriter w(f);
  w.beginChunk(u"a rather long chunk name of many characters", 0)->put(nullptr, 10);
  w.endChunk();
  // Steps over the magic, the chunk's leading byte, the name length, the 43 characters of the name
  // and the version, to the size field at offset 56.
  f.pos(4 + 1 + 4 + 43 + 4);
  EXPECT_EQ(f.getUInt(), 10u);
}

TEST(ChunkFile, RestartEndsTheFirstFileAndStartsTheNext) {
  File a, b;
  a.writeMemory();
  b.writeMemory();
  ChunkFileWriter w(a);
  w.beginChunk(u"x", 1);
  // Finishes the first file with its zero byte, as end would, and writes the magic to the second,
  // so the final end applies to b alone.
  w.restart(b);
  w.end();
  EXPECT_EQ(Written(a), (Bytes{'C', 'H', 'N', 'K', 1, 1, 0, 0, 0, 'x', 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Written(b), (Bytes{'C', 'H', 'N', 'K', 0}));
}
