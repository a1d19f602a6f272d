/*
 * Pins the run-length codec from both sides: exact packed bytes, round trips, rejected damage and
 * the forms that work on files. Encode and Decode wrap the raw pointer calls, and Decode surrounds
 * each call with an overrun check, so the tests built on it look for stray writes too. A packed
 * stream is a chain of items, each a varint header followed by one repeated byte or by the literal
 * bytes, an odd header marking a run.
 */
#include "misc/compress/Rle.h"
#include "misc/File.h"
#include "misc/compress/MixedData.h"

#include <gtest/gtest.h>
#include <vector>

using namespace KV;

namespace {

typedef std::vector<Byte> Bytes;

Bytes Encode(const Bytes &in) {
  // The encoder writes through a bare pointer, so the buffer starts at the worst-case size and is
  // then cut to the length returned.
  Bytes out(size_t(RleMaxPacked(Long(in.size()))));
  out.resize(size_t(RleEncode(in.data(), Int(in.size()), out.data())));
  return out;
}

// Decodes into size bytes followed by guard bytes that must stay untouched.
Bool Decode(const Bytes &packed, Int size, Bytes &out) {
  out.assign(size_t(size) + 16, 0xEE);
  // The result is kept rather than asserted, so the guard bytes are also compared after a decode
  // that fails.
  Bool ok = RleDecode(packed.data(), Int(packed.size()), out.data(), size);
  EXPECT_EQ(Bytes(out.begin() + size, out.end()), Bytes(16, 0xEE)) << "written past the size";
  out.resize(size_t(size));
  return ok;
}

Bytes Repeat(Byte b, size_t n) { return Bytes(n, b); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

} // namespace

TEST(Rle, EncodesItemsByteForByte) {
  struct Case { const char *what; Bytes in, packed; };
  Bytes distinct100;
  for (Int i = 0; i < 100; i++) distinct100.push_back(Byte(i));
  const Case cases[] = {
      {"run 4, literal 1, run 3", {0x41, 0x41, 0x41, 0x41, 0x42, 0x43, 0x43, 0x43}, {0x03, 0x41, 0x00, 0x42, 0x01, 0x43}},
      {"two equal bytes stay literal", {0x41, 0x41, 0x42}, {0x04, 0x41, 0x41, 0x42}},
      {"empty", {}, {}},
      {"one byte", {0x7F}, {0x00, 0x7F}},
      {"run of exactly 3", {9, 9, 9}, {0x01, 9}},
      {"pairs then a run", {1, 1, 2, 2, 3, 3, 3}, {0x06, 1, 1, 2, 2, 0x01, 3}},
      {"literal after the last run", {5, 5, 5, 6, 7}, {0x01, 5, 0x02, 6, 7}},
      // header 2L - 5 = 395 and 2(k - 1) = 198 need two varint bytes
      {"run of 200", Repeat(0xAA, 200), {0x8B, 0x03, 0xAA}},
      {"literal of 100", distinct100, Cat({{0xC6, 0x01}, distinct100})},
      {"run of 64 (largest one-byte header)", Repeat(0, 64), {0x7B, 0}},
  };
  // Comparing fixed bytes in each direction catches an encoder and a decoder that agree with each
  // other on a wrong format.
  for (const Case &c : cases) {
    EXPECT_EQ(Encode(c.in), c.packed) << c.what;
    Bytes out;
    EXPECT_TRUE(Decode(c.packed, Int(c.in.size()), out)) << c.what;
    EXPECT_EQ(out, c.in) << c.what;
  }
}

TEST(Rle, RoundTripsAndStaysInsideItsBound) {
  // Word-at-a-time scanning must find triples at every offset and near the end.
  std::vector<Bytes> inputs;
  // The filler bytes 1, 8, 15 and so on are distinct, but index 12 is itself 0x55 (12 * 7 + 1 =
  // 85), so a triple placed at 9 or 13 becomes a run of four.
  for (Int at = 0; at < 20; at++) {
    Bytes b;
    for (Int i = 0; i < 24; i++) b.push_back(Byte(i * 7 + 1));
    b.resize(size_t(at + 3 < 24 ? 24 : at + 3));
    b[size_t(at)] = b[size_t(at) + 1] = b[size_t(at) + 2] = 0x55;
    inputs.push_back(b);
  }
  inputs.push_back(KVTest::MixedData(1 << 20));
  // Worst cases for the size: a literal byte between runs of 3, alternating pairs.
  Bytes lit1run3, pairs;
  for (Int i = 0; i < 4000; i++) {
    Bytes item = {Byte(i * 2), Byte(i * 2 + 1), Byte(i * 2 + 1), Byte(i * 2 + 1)};
    lit1run3.insert(lit1run3.end(), item.begin(), item.end());
    // Gives 0, 0, 3, 3, 6, 6: neighbouring pairs differ even when the byte wraps, so no run of
    // three ever forms.
    pairs.push_back(Byte(i / 2 * 3));
  }
  inputs.push_back(lit1run3);
  inputs.push_back(pairs);
  for (const Bytes &in : inputs) {
    Bytes packed = Encode(in);
    Long n = Long(in.size());
    EXPECT_LE(Long(packed.size()), (n * 11 + 5) / 10 + 32) << n;
    Bytes out;
    ASSERT_TRUE(Decode(packed, Int(in.size()), out)) << n;
    EXPECT_EQ(out, in) << n;
  }
}

TEST(Rle, DamagedItemsFail) {
  struct Case { const char *what; Bytes packed; Int size; };
  // A run header h means (h + 5) / 2 bytes, a literal header h / 2 + 1. So 0x03 asks for 4 bytes
  // where 3 are recorded, and 0x04 for 3 literals where 2 follow. The huge header is 0xFFFFFFFF, a
  // run of 0x80000002; adding the 5 in 32 bits would wrap it to a length of 2.
  const Case cases[] = {
      {"header cut short", {0x80}, 4},
      {"five-byte header cut short", {0x80, 0x80, 0x80, 0x80}, 4},
      {"run without its byte", {0x01}, 3},
      {"literal past the packed bytes", {0x04, 0x41, 0x42}, 3},
      {"run past the recorded size", {0x03, 0x41}, 3},
      {"literal past the recorded size", {0x02, 0x41, 0x42}, 1},
      {"fewer bytes than recorded", {0x01, 0x41}, 4},
      {"empty data for a size of 1", {}, 1},
      {"huge run header", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x41}, 16},
  };
  for (const Case &c : cases) {
    Bytes out;
    EXPECT_FALSE(Decode(c.packed, c.size, out)) << c.what;
  }
}

TEST(Rle, FileFormsReadExactlyThePackedBytes) {
  Bytes in = {0x41, 0x41, 0x41, 0x41, 0x42, 0x43, 0x43, 0x43};
  File src(in.data(), Long(in.size())), packed;
  packed.writeMemory();
  ASSERT_TRUE(RleCompress(src, packed));
  EXPECT_TRUE(src.end());
  EXPECT_EQ(packed.size(), 6);
  // Trailing bytes after the packed data stay unread.
  packed.putByte(0x99);
  // Writing left the position at the end, so the file is rewound before it is read.
  packed.pos(0);
  File out;
  out.writeMemory();
  ASSERT_TRUE(RleDecompress(packed, out, 6, 8));
  EXPECT_EQ(packed.pos(), 6);
  Bytes got(8);
  out.pos(0);
  ASSERT_TRUE(out.get(got.data(), 8));
  EXPECT_EQ(got, in);
  packed.pos(0);
  EXPECT_FALSE(RleDecompress(packed, out, 8, 8)); // more packed bytes than the file holds
}
