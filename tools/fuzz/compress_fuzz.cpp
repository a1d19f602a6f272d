// The compression front-end: the input decompressed as a stream of any form and codec (what it
// gives must be its recorded size, and a damaged stream must not fill memory first), and the input's tail compressed and decompressed again with
// the codec its first byte names. Seeds: streams that Compress writes with every codec id.
#include "tools/fuzz/Fuzz.h"
#include "misc/compress/Compress.h"

#include <cstring>

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  std::string mixed;
  for (Int i = 0; mixed.size() < 4000; i++) mixed += i % 5 ? std::string(size_t(i % 37), char('a' + i % 26)) : std::to_string(i * 7919);
  const std::vector<std::string> datas = {"", "x", mixed, std::string(3000, '\0')};
  for (Int codec = COMPRESS_NONE; codec < COMPRESS_NUM; codec++)
    for (size_t d = 0; d < datas.size(); d++) {
      File src, dest;
      src.writeMemory().put(datas[d].data(), Int(datas[d].size()));
      src.pos(0);
      dest.writeMemory();
      if (!Compress(src, dest, codec, 1, false)) {
        std::fprintf(stderr, "codec %d does not compress\n", codec);
        std::exit(1);
      }
      SaveSeed(folder, "codec" + std::to_string(codec) + "-" + std::to_string(d), FileBytes(dest));
    }
}

static void RoundTrip(Int codec, Int level, const uint8_t *data, size_t size) {
  File src(data, Long(size)), packed, back;
  packed.writeMemory();
  if (!Compress(src, packed, codec, level, false)) {
    if (codec < COMPRESS_NUM) Finding("a codec refused to compress");
    return;
  }
  packed.pos(0);
  back.writeMemory();
  if (!Decompress(packed, back) || back.size() != Long(size) || FileBytes(back) != Bytes(data, data + size))
    Finding("compressed data does not decompress to itself");
}

FUZZ_TARGET(data, size) {
  File src(data, Long(size)), dest;
  Long recorded = CompressedSize(src);
  if (DecodeInMemory(src)) {
    dest.writeMemory();
    Bool whole = Decompress(src, dest);
    if (whole && dest.size() != recorded) Finding("a stream decoded to other than its recorded size");
    // Only run-length data gives more than this from a fuzzer's input, and it proves its size first.
    if (!whole && dest.size() > DECODE_LIMIT) Finding("a damaged stream wrote much output before failing");
  }
  if (size) RoundTrip(data[0] % (COMPRESS_NUM + 1), data[0] / (COMPRESS_NUM + 1) % 3, data + 1, size - 1);
  return 0;
}
