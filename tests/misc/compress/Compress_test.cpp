#include "misc/compress/Compress.h"
#include "misc/File.h"
#include "misc/Str.h"
#include "misc/Memory.h"
#include "misc/compress/MixedData.h"
#include "TestUtil.h"
#include "misc/compress/RunStreams.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace KV;

namespace {

typedef std::vector<Byte> Bytes;

const Int CODECS[] = {COMPRESS_NONE, COMPRESS_ZLIB, COMPRESS_LZMA, COMPRESS_SNAPPY, COMPRESS_RLE};

Bytes ReadAll(File &f) {
  Bytes out(size_t(f.size()));
  f.pos(0);
  if (!out.empty()) f.get(out.data(), Int(out.size()));
  return out;
}

Bytes Pack(const Bytes &in, Int codec, Int level = 5) {
  File src(in.data(), Long(in.size())), dest;
  dest.writeMemory();
  EXPECT_TRUE(Compress(src, dest, codec, level, true)) << codec;
  return ReadAll(dest);
}

// Decompresses from a growable memory file, so the codecs read through copies rather than in place.
Bool Unpack(const Bytes &stream, Bytes &out, Long *endPos = nullptr) {
  File src, dest;
  src.writeMemory();
  src.put(stream.data(), Int(stream.size()));
  src.pos(0);
  dest.writeMemory();
  Bool ok = Decompress(src, dest);
  if (endPos) *endPos = src.pos();
  out = ReadAll(dest);
  return ok;
}

// A current-form stream around packed data, with any recorded size.
Bytes Stream(Int codec, UInt size, const Bytes &packed) {
  File f;
  f.writeMemory();
  f.putVarUInt(0).putByte(Byte(codec)).putVarUInt(size).putUInt(UInt(packed.size()));
  f.put(packed.data(), Int(packed.size()));
  return ReadAll(f);
}

// The packed data of a current-form stream (the header's varint size read back).
Bytes PackedData(const Bytes &stream) {
  File f(stream.data(), Long(stream.size()));
  f.getVarUInt();
  f.getByte();
  f.getVarUInt();
  UInt packed = f.getUInt();
  return Bytes(stream.begin() + f.pos(), stream.begin() + f.pos() + packed);
}

Bytes Text(const char *t) { return Bytes(t, t + std::string(t).size()); }

} // namespace

TEST(Compress, EveryCodecRoundTrips) {
  const Bytes inputs[] = {{}, Text("abc"), KVTest::MixedData(1 << 20)};
  for (Int codec : CODECS)
    for (const Bytes &in : inputs) {
      Bytes stream = Pack(in, codec);
      File s(stream.data(), Long(stream.size()));
      EXPECT_EQ(CompressedSize(s), Long(in.size())) << codec;
      EXPECT_EQ(s.pos(), 0);
      Bytes out;
      Long endPos = 0;
      EXPECT_TRUE(Unpack(stream, out, &endPos)) << codec << " " << in.size();
      EXPECT_TRUE(out == in) << codec << " " << in.size();
      EXPECT_EQ(endPos, Long(stream.size())) << codec;
    }
  // Compressible data gets smaller with every real codec.
  Bytes mixed = KVTest::MixedData(1 << 20);
  for (Int codec : {COMPRESS_ZLIB, COMPRESS_LZMA, COMPRESS_SNAPPY, COMPRESS_RLE})
    EXPECT_LT(Pack(mixed, codec).size(), mixed.size()) << codec;
}

// Fixed memory is read in place: the stream's own start (offset) and position must both count.
TEST(Compress, DecodesFixedMemoryInPlaceInsideASection) {
  Bytes in = KVTest::MixedData(100000, 9);
  for (Int codec : CODECS) {
    Bytes stream = Pack(in, codec);
    Bytes held = {1, 2, 3, 4, 5};
    held.insert(held.end(), stream.begin(), stream.end());
    held.push_back(0x77);
    File src(held.data(), Long(held.size())), dest;
    dest.writeMemory();
    Long oldSize, oldPos;
    src.pos(2);
    src.enterSection(oldSize, oldPos, Long(held.size()) - 3);
    src.pos(3);
    ASSERT_TRUE(Decompress(src, dest)) << codec;
    EXPECT_EQ(src.pos(), Long(stream.size()) + 3) << codec;
    EXPECT_TRUE(ReadAll(dest) == in) << codec;
  }
}

TEST(Compress, CompressesTheRestFromThePositionAndEndsAfterTheData) {
  Bytes in = Text("skip-me:payload");
  File src(in.data(), Long(in.size())), dest;
  dest.writeMemory();
  dest.put("PRE", 3);
  src.pos(8);
  ASSERT_TRUE(Compress(src, dest, COMPRESS_NONE, 0, false));
  EXPECT_EQ(dest.pos(), dest.size());
  Bytes expected = Text("PRE");
  Bytes body = {0x00, 0x00, 7, 7, 0, 0, 0};
  expected.insert(expected.end(), body.begin(), body.end());
  for (char c : std::string("payload")) expected.push_back(Byte(c));
  EXPECT_EQ(ReadAll(dest), expected);
}

TEST(Compress, StreamHeadersAsLaidOut) {
  // form mark, codec, size (varint), packed size (u32), data
  EXPECT_EQ(Pack(Text("abc"), COMPRESS_NONE), (Bytes{0x00, 0x00, 0x03, 0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c'}));
  EXPECT_EQ(Pack({0x41, 0x41, 0x41, 0x41, 0x42, 0x43, 0x43, 0x43}, COMPRESS_RLE),
            (Bytes{0x00, 0x04, 0x08, 0x06, 0x00, 0x00, 0x00, 0x03, 0x41, 0x00, 0x42, 0x01, 0x43}));
  Bytes big(300, 0x11);
  Bytes stream = Pack(big, COMPRESS_NONE);
  EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 7), (Bytes{0x00, 0x00, 0xAC, 0x02, 0x2C, 0x01, 0x00}));

  // zlib: the library's header for the level, Adler-32 of the data (big-endian) at the end.
  Bytes z = PackedData(Pack(Text("abc"), COMPRESS_ZLIB, 6));
  ASSERT_GE(z.size(), 6u);
  EXPECT_EQ(z[0], 0x78);
  EXPECT_EQ(z[1], 0x9C);
  EXPECT_EQ(Bytes(z.end() - 4, z.end()), (Bytes{0x02, 0x4D, 0x01, 0x27}));

  // LZMA: lc 3, lp 0, pb 2 as (pb * 5 + lp) * 9 + lc, then the dictionary size of the level.
  struct LzmaCase { Int level; Bytes props; };
  const LzmaCase lzma[] = {{5, {0x5D, 0x00, 0x00, 0x80, 0x00}},  // 8 MiB
                           {-4, {0x5D, 0x00, 0x00, 0x04, 0x00}}, // clamped to 0: 256 KiB
                           {12, {0x5D, 0x00, 0x00, 0x00, 0x04}}}; // clamped to 9: 64 MiB
  for (const LzmaCase &c : lzma) {
    Bytes l = PackedData(Pack(Text("abc"), COMPRESS_LZMA, c.level));
    ASSERT_GE(l.size(), 5u);
    EXPECT_EQ(Bytes(l.begin(), l.begin() + 5), c.props) << c.level;
  }
  // zlib levels outside 0..9 are clamped, not refused.
  for (Int level : {-7, 0, 9, 40}) {
    Bytes out;
    EXPECT_TRUE(Unpack(Pack(Text("hello hello hello"), COMPRESS_ZLIB, level), out)) << level;
  }
}

TEST(Compress, HandMadeStreamsOfBothForms) {
  struct Case { const char *what; Bytes stream; Bool ok; Bytes out; };
  Bytes zlibAbc = PackedData(Pack(Text("abc"), COMPRESS_ZLIB));
  Bytes oldZlib = {'C', 1, 2, 3, 4, 0x01, 3, 0, 0, 0, Byte(zlibAbc.size()), 0, 0, 0};
  oldZlib.insert(oldZlib.end(), zlibAbc.begin(), zlibAbc.end());
  const Case cases[] = {
      {"current, run-length", {0x00, 0x04, 0x08, 0x06, 0, 0, 0, 0x03, 0x41, 0x00, 0x42, 0x01, 0x43}, true,
       {0x41, 0x41, 0x41, 0x41, 0x42, 0x43, 0x43, 0x43}},
      {"older, none", {'C', 0xDE, 0xAD, 0xBE, 0xEF, 0x00, 3, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'}, true, Text("abc")},
      {"older, zlib", oldZlib, true, Text("abc")},
      {"older, snappy", {'C', 0, 0, 0, 0, 0x03, 1, 0, 0, 0, 3, 0, 0, 0, 0x01, 0x00, 'a'}, false, {}},
      {"older, run-length", {'C', 0, 0, 0, 0, 0x04, 1, 0, 0, 0, 2, 0, 0, 0, 0x00, 'a'}, false, {}},
      {"current, codec 5", {0x00, 0x05, 0x01, 0x01, 0, 0, 0, 'a'}, false, {}},
      {"form mark 1", {0x01, 0x00, 0x01, 0x01, 0, 0, 0, 'a'}, false, {}},
      {"empty", {}, false, {}},
      {"mark only", {0x00}, false, {}},
      {"packed size cut short", {0x00, 0x00, 0x00, 0x00, 0x00}, false, {}},
      {"older header cut short", {'C', 0, 0, 0, 0, 0x00, 0, 0, 0, 0, 0}, false, {}},
      {"empty, none", {0x00, 0x00, 0x00, 0, 0, 0, 0}, true, {}},
      {"empty run-length data for a size of 1", {0x00, 0x04, 0x01, 0, 0, 0, 0}, false, {}},
  };
  for (const Case &c : cases) {
    Bytes out;
    EXPECT_EQ(Unpack(c.stream, out), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(out, c.out) << c.what;
    }
  }
}

TEST(Compress, CompressedSizeReadsEitherHeaderInPlace) {
  struct Case { Bytes stream; Long size; };
  const Case cases[] = {
      {{0x00, 0x01, 0xAC, 0x02, 0, 0, 0, 0}, 300},
      {{'C', 0, 0, 0, 0, 0x02, 0x10, 0x27, 0, 0, 0, 0, 0, 0}, 10000},
      {{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 0}, 4294967295ll}, // beyond an Int
      {{0x05, 0x00, 0x03, 0, 0, 0, 0}, -1},
      {{0x00, 0x00, 0x80}, -1}, // cut short
  };
  for (const Case &c : cases) {
    Bytes stream = {0xAA};
    stream.insert(stream.end(), c.stream.begin(), c.stream.end());
    File f(stream.data(), Long(stream.size()));
    f.pos(1);
    EXPECT_EQ(CompressedSize(f), c.size);
    EXPECT_EQ(f.pos(), 1);
  }
}

TEST(Compress, RefusesUnknownCodecsAndUnwritableDestinations) {
  Bytes in = Text("abc");
  for (Int codec : {-1, 5, 255}) {
    File src(in.data(), 3), dest;
    dest.writeMemory();
    EXPECT_FALSE(Compress(src, dest, codec, 5, false)) << codec;
    EXPECT_EQ(dest.size(), 0) << codec;
  }
  Byte fixed[64];
  File src(in.data(), 3), dest(fixed, sizeof(fixed));
  EXPECT_FALSE(Compress(src, dest, COMPRESS_ZLIB, 5, false));
}

TEST(Compress, TruncatedStreamsFail) {
  Bytes in = KVTest::MixedData(65536 + 777);
  for (Int codec : CODECS) {
    Bytes stream = Pack(in, codec);
    Bytes packed = PackedData(stream);
    Long header = Long(stream.size() - packed.size());
    // The file cut short: the packed size points past the end.
    for (Long cut : {Long(0), Long(1), Long(2), header - 1, header, header + 3, Long(stream.size()) / 2, Long(stream.size()) - 1}) {
      Bytes out;
      EXPECT_FALSE(Unpack(Bytes(stream.begin(), stream.begin() + cut), out)) << codec << " cut at " << cut;
    }
    // The packed data cut short with a packed size to match: the codec itself must notice.
    for (Long keep : {Long(0), Long(1), Long(5), Long(packed.size()) / 2, Long(packed.size()) - 1}) {
      Bytes out;
      Bytes cutStream = Stream(codec, UInt(in.size()), Bytes(packed.begin(), packed.begin() + keep));
      EXPECT_FALSE(Unpack(cutStream, out)) << codec << " keeping " << keep;
      EXPECT_LE(out.size(), in.size());
    }
  }
}

TEST(Compress, CorruptedStreamsFailCleanly) {
  const Int TRIALS = 200;
  Bytes in = KVTest::MixedData(40000, 7);
  UInt x = 12345;
  for (Int codec : CODECS) {
    Bytes stream = Pack(in, codec);
    Long header = Long(stream.size() - PackedData(stream).size());
    Int failures = 0;
    for (Int trial = 0; trial < TRIALS; trial++) {
      Bytes bad = stream;
      for (Int flips = 1 + trial % 4; flips > 0; flips--) {
        x = x * 1103515245u + 12345u;
        size_t at = size_t(header + Long(x >> 8) % (Long(stream.size()) - header));
        bad[at] ^= Byte(1 + (x >> 3) % 255);
      }
      Bytes out;
      Bool ok = Unpack(bad, out);
      failures += !ok;
      EXPECT_LE(out.size(), in.size()) << codec;
      if (ok) {
        EXPECT_EQ(out.size(), in.size()) << codec;
      }
    }
    // zlib checks its Adler-32; the others detect most damage from their structure alone.
    if (codec == COMPRESS_ZLIB) {
      EXPECT_EQ(failures, TRIALS);
    } else if (codec == COMPRESS_NONE) {
      EXPECT_EQ(failures, 0);
    }
  }
}

// Growable memory is decoded into in place: small blocks, a position inside one and bytes before
// it must all come out right; failed output reads as zeros, never as the blocks' old contents.
TEST(Compress, DecodesIntoGrowableMemoryBlocks) {
  Bytes in = KVTest::MixedData(70000, 5);
  for (Int codec : CODECS) {
    Bytes stream = Pack(in, codec);
    File src(stream.data(), Long(stream.size())), dest;
    dest.writeMemory(1024);
    dest.put("head", 4);
    ASSERT_TRUE(Decompress(src, dest)) << codec;
    EXPECT_EQ(dest.pos(), Long(in.size()) + 4) << codec;
    Bytes out = ReadAll(dest);
    Bytes expected = Text("head");
    expected.insert(expected.end(), in.begin(), in.end());
    EXPECT_TRUE(out == expected) << codec;
  }
  Bytes stream = Pack(in, COMPRESS_SNAPPY);
  Bytes packed = PackedData(stream);
  for (size_t at = packed.size() / 2; at < packed.size(); at++) stream[stream.size() - packed.size() + at] = 0xFF;
  File stale; // blocks that held other bytes before
  stale.writeMemory(1024);
  Bytes junk(in.size() + 8, 0xAB);
  stale.put(junk.data(), Int(junk.size()));
  stale.resetMemory();
  File src(stream.data(), Long(stream.size()));
  EXPECT_FALSE(Decompress(src, stale));
  Bytes out = ReadAll(stale);
  ASSERT_LE(out.size(), in.size());
  for (size_t i = 0; i < out.size(); i++) ASSERT_TRUE(out[i] == 0 || out[i] == in[i]) << i;
}

// The recorded size bounds the output (no expansion past it) and must be met exactly; only the
// stored codec, which copies the recorded count, accepts a smaller one.
TEST(Compress, OutputIsExactlyTheRecordedSize) {
  Bytes zeros(1 << 20, 0);
  for (Int codec : CODECS) {
    Bytes packed = PackedData(Pack(zeros, codec));
    for (UInt recorded : {UInt(0), UInt(1000), UInt(zeros.size() - 1), UInt(zeros.size() + 1)}) {
      Bytes out;
      Bool ok = Unpack(Stream(codec, recorded, packed), out);
      EXPECT_LE(out.size(), recorded) << codec << " " << recorded;
      EXPECT_EQ(ok, codec == COMPRESS_NONE && recorded < zeros.size()) << codec << " " << recorded;
    }
  }
}

// Exits 0 when the stream fails to decode with at most 768 MiB more address space than in use.
[[noreturn]] void DecodeInSmallAddressSpace(const Bytes &stream) {
  long pages = 0, resident = 0;
  FILE *statm = fopen("/proc/self/statm", "r");
  if (!statm || fscanf(statm, "%ld %ld", &pages, &resident) != 2) _exit(2);
  fclose(statm);
  rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(768) << 20);
  struct rlimit r = {limit, limit};
  if (setrlimit(RLIMIT_AS, &r) != 0) _exit(3);
  Bytes out;
  _exit(Unpack(stream, out) ? 1 : 0);
}

// A huge recorded size over a few packed bytes must fail before a buffer of that size is made:
// run in a child whose address space could not hold one.
TEST(Compress, HugeRecordedSizesAllocateNothingBig) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#else
  const UInt huge = 0x7FFF0000u; // below what one engine block may hold
  struct Case { const char *what; Int codec; Bytes packed; };
  const Case cases[] = {
      // 2 GiB dictionary in the properties, then a little range-coded data
      {"LZMA", COMPRESS_LZMA, {0x5D, 0x00, 0x00, 0xFF, 0x7F, 0x00, 0x41, 0x10, 0x55, 0x21, 0x00}},
      // snappy block claiming 0x7FFF0000 bytes
      {"snappy", COMPRESS_SNAPPY, {0x80, 0x80, 0xFC, 0xFF, 0x07, 0x00, 'a'}},
      {"run-length", COMPRESS_RLE, {0x01, 0x41}},
  };
  for (const Case &c : cases) {
    Bytes stream = Stream(c.codec, huge, c.packed);
    EXPECT_EXIT(DecodeInSmallAddressSpace(stream), testing::ExitedWithCode(0), "") << c.what;
  }
#endif
}

// Run-length streams of a few packed bytes that cannot give what they record fail before any
// output: each would otherwise fill a gigabyte or two of memory first.
TEST(Compress, RunLengthStreamsProveTheirSizeBeforeAnyOutput) {
  using KVTest::RunItem;
  using KVTest::RunLengthStream;
  const UInt GiB = 1u << 30;
  struct Case { const char *what; Bytes stream; };
  const Case cases[] = {
      {"a run of 2 GiB + 1 bytes, past what a memory file holds", KVTest::RunPastMemoryStream()},
      {"1 GiB run, then a header cut short", RunLengthStream(GiB + 4, {RunItem(GiB, 'A'), {0x80}})},
      {"1 GiB run, then a literal past the packed bytes", RunLengthStream(GiB + 2, {RunItem(GiB, 'A'), {0x02, 'x'}})},
      {"1 GiB run, one byte short of the recorded size", RunLengthStream(GiB + 1, {RunItem(GiB, 'A')})},
  };
  for (const Case &c : cases) {
    File src(c.stream.data(), Long(c.stream.size())), dest;
    dest.writeMemory();
    Long peak = KVTest::PeakResident();
    Int live = LiveAllocCount();
    EXPECT_FALSE(Decompress(src, dest)) << c.what;
    EXPECT_EQ(dest.size(), 0) << c.what;
    EXPECT_EQ(LiveAllocCount(), live) << c.what;
    EXPECT_LT(KVTest::PeakResident() - peak, Long(64) << 20) << c.what;
  }
}

TEST(Compress, ALongRunDecodesFromAFewBytes) {
  const UInt size = 64u << 20;
  Bytes stream = KVTest::RunLengthStream(size, {KVTest::RunItem(size - 1, 'r'), {0x00, 's'}});
  Bytes out;
  ASSERT_TRUE(Unpack(stream, out));
  ASSERT_EQ(out.size(), size);
  EXPECT_EQ(std::count(out.begin(), out.end() - 1, Byte('r')), Long(size) - 1);
  EXPECT_EQ(out.back(), 's');
}

TEST(Compress, DiskFilesRoundTrip) {
  KV::Test::TempDir folder("kv_compress");
  std::string packedPath = folder / "packed", plainPath = folder / "plain";
  Bytes in = KVTest::MixedData(700000, 3);
  for (Int codec : CODECS) {
    {
      File src(in.data(), Long(in.size())), dest;
      ASSERT_TRUE(dest.write(Str(packedPath.c_str())));
      ASSERT_TRUE(Compress(src, dest, codec, 3, false)) << codec;
    }
    File src, dest;
    ASSERT_TRUE(src.readDisk(Str(packedPath.c_str())));
    ASSERT_TRUE(dest.write(Str(plainPath.c_str())));
    EXPECT_EQ(CompressedSize(src), Long(in.size()));
    ASSERT_TRUE(Decompress(src, dest)) << codec;
    dest.close();
    ASSERT_TRUE(dest.readDisk(Str(plainPath.c_str())));
    EXPECT_TRUE(ReadAll(dest) == in) << codec;
  }
}

TEST(Compress, WorthCompressingSkipsCompressedKinds) {
  struct Case { CChar *ext; Bool worth; };
  const Case cases[] = {{u"jpg", false}, {u"JPEG", false}, {u"Ogg", false}, {u"7z", false}, {u"tbz", false},
                        {u"theora", false}, {u"txt", true}, {u"mesh", true}, {u"", true}, {u"jpgx", true},
                        {u"pn", true}, {nullptr, true}};
  for (Int i = 0; i < Elms(cases); i++) EXPECT_EQ(WorthCompressing(cases[i].ext), cases[i].worth) << i;
  EXPECT_FALSE(WorthCompressing(Str(u"FLAC")));
}
