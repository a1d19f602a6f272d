// Compression front-end against the same libraries called directly on the same mixed data, and
// the run-length codec against memcpy. The front-end runs File to File (fixed memory in, growable
// memory out); a direct call runs buffer to a newly allocated buffer, as a caller of the library
// would. Ratio to read: Front/... time over Raw/... time of the same codec and direction.
#include "misc/File.h"
#include "misc/compress/Compress.h"
#include "misc/compress/Rle.h"
#include "tests/misc/compress/MixedData.h"

#include <benchmark/benchmark.h>
#include <lzma.h>
#include <snappy.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace KV;

namespace {

// Measures four codecs by running each one through the front-end and through its own library on
// identical input, in both directions. Input and finished streams are built once per size and kept
// in static caches, so the timed loops only read them. The direct decompression runs take their
// input from the front-end's own stream, cut out behind its header, so both sides decode the same
// packed bytes. The macro at the end registers the four runs for each codec, and a memcpy run
// gives the floor for the run-length figures.
typedef std::vector<Byte> Bytes;

// The cast comes before the shift so that it is done in size_t: 64 << 20 is 67108864 bytes and 8
// << 20 is 8388608. LZMA runs on the smaller size, so compare its times only with each other.
const size_t BIG = size_t(64) << 20, LZMA_SIZE = size_t(8) << 20;
const Int ZLIB_LEVEL = 6, LZMA_LEVEL = 5;

// The reference stays valid while other sizes are added, because std::map does not move its
// elements.
const Bytes &Data(size_t size) {
  static std::map<size_t, Bytes> cache;
  Bytes &b = cache[size];
  if (b.empty()) b = KVTest::MixedData(size, 11);
  return b;
}

// Both sides must use the same level, or their ratio would compare settings instead of overhead.
Int Level(Int codec) { return codec == COMPRESS_LZMA ? LZMA_LEVEL : ZLIB_LEVEL; }

// The whole stream of the data through the front-end, for the decompression runs.
const Bytes &Stream(Int codec, size_t size) {
  static std::map<std::pair<Int, size_t>, Bytes> cache;
  Bytes &s = cache[{codec, size}];
  if (s.empty()) {
    const Bytes &in = Data(size);
    File src(in.data(), Long(in.size())), dest;
    dest.writeMemory();
    Compress(src, dest, codec, Level(codec), true);
    s.resize(size_t(dest.size()));
    // Go back to the start, so that the read covers the stream from its first header byte.
    dest.pos(0);
    dest.get(s.data(), Int(s.size()));
  }
  return s;
}

// The codec's own data inside the stream (behind the header).
Bytes Packed(Int codec, size_t size) {
  // Reads step over the leading header fields until the fixed-width length of the packed data.
  // After that read, f.pos() is the offset of the first packed byte, and exactly that many bytes
  // are copied out.
  const Bytes &s = Stream(codec, size);
  File f(s.data(), Long(s.size()));
  f.getVarUInt();
  f.getByte();
  f.getVarUInt();
  UInt packed = f.getUInt();
  return Bytes(s.begin() + f.pos(), s.begin() + f.pos() + packed);
}

// Counts uncompressed bytes in both directions, so 10 iterations over 64 MiB report 640 MiB
// whatever the codec's ratio. Call it after the loop, when the iteration count is final.
void Finish(benchmark::State &state, size_t size) {
  state.SetBytesProcessed(Long(state.iterations()) * Long(size));
}

// --- front-end ---
void FrontCompress(benchmark::State &state, Int codec, size_t size) {
  const Bytes &in = Data(size);
  for (auto _ : state) {
    // Both files are made anew in each iteration: the source is read from its start again, and the
    // growth of the destination is part of the measured time.
    File src(in.data(), Long(in.size())), dest;
    dest.writeMemory();
    if (!Compress(src, dest, codec, Level(codec), true)) state.SkipWithError("compress failed");
    benchmark::DoNotOptimize(dest.size());
  }
  Finish(state, size);
}

void FrontDecompress(benchmark::State &state, Int codec, size_t size) {
  const Bytes &stream = Stream(codec, size);
  for (auto _ : state) {
    File src(stream.data(), Long(stream.size())), dest;
    dest.writeMemory();
    if (!Decompress(src, dest)) state.SkipWithError("decompress failed");
    benchmark::DoNotOptimize(dest.size());
  }
  Finish(state, size);
}

// --- libraries called directly ---
void RawCompress(benchmark::State &state, Int codec, size_t size) {
  const Bytes &in = Data(size);
  for (auto _ : state) {
    size_t packed = 0;
    std::unique_ptr<Byte[]> out;
    switch (codec) {
      case COMPRESS_ZLIB: {
        // n goes in as the capacity of the buffer and comes back as the packed size.
        uLongf n = compressBound(uLong(in.size()));
        out.reset(new Byte[n]);
        compress2(out.get(), &n, in.data(), uLong(in.size()), ZLIB_LEVEL);
        packed = n;
      } break;
      case COMPRESS_LZMA: {
        lzma_options_lzma opt;
        lzma_lzma_preset(&opt, LZMA_LEVEL);
        // The entry with LZMA_VLI_UNKNOWN ends the filter chain.
        lzma_filter f[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
        // Room for input that does not shrink: for 8388608 bytes this is 8388608 + 2796202 + 4096
        // = 11188906.
        size_t room = in.size() + in.size() / 3 + 4096;
        out.reset(new Byte[room]);
        // The 5 property bytes go in front of the raw data, which starts at offset 5. total_out
        // does not count them, so they are added to the packed size below.
        lzma_properties_encode(&f[0], out.get());
        lzma_stream strm = LZMA_STREAM_INIT;
        if (lzma_raw_encoder(&strm, f) != LZMA_OK) state.SkipWithError("encoder failed");
        strm.next_in = in.data();
        strm.avail_in = in.size();
        strm.next_out = out.get() + 5;
        strm.avail_out = room - 5;
        if (lzma_code(&strm, LZMA_FINISH) != LZMA_STREAM_END) state.SkipWithError("encoder failed");
        packed = 5 + strm.total_out;
        lzma_end(&strm);
      } break;
      case COMPRESS_SNAPPY:
        out.reset(new Byte[snappy::MaxCompressedLength(in.size())]);
        snappy::RawCompress(reinterpret_cast<const char *>(in.data()), in.size(), reinterpret_cast<char *>(out.get()), &packed);
        break;
      case COMPRESS_RLE:
        out.reset(new Byte[size_t(RleMaxPacked(Long(in.size())))]);
        packed = size_t(RleEncode(in.data(), Int(in.size()), out.get()));
        break;
    }
    benchmark::DoNotOptimize(packed);
  }
  Finish(state, size);
}

void RawDecompress(benchmark::State &state, Int codec, size_t size) {
  // Copied out before the loop, so cutting up the stream is not timed.
  const Bytes packed = Packed(codec, size);
  for (auto _ : state) {
    std::unique_ptr<Byte[]> out(new Byte[size]);
    Bool ok = false;
    switch (codec) {
      case COMPRESS_ZLIB: {
        uLongf n = uLongf(size);
        ok = uncompress(out.get(), &n, packed.data(), uLong(packed.size())) == Z_OK;
      } break;
      case COMPRESS_LZMA: {
        lzma_filter f[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        // The properties are the first 5 packed bytes. With a null allocator the decoded options
        // come from malloc and belong to the caller, hence the free() once the decoder is set up.
        lzma_properties_decode(&f[0], nullptr, packed.data(), 5);
        lzma_stream strm = LZMA_STREAM_INIT;
        ok = lzma_raw_decoder(&strm, f) == LZMA_OK;
        free(f[0].options);
        strm.next_in = packed.data() + 5;
        strm.avail_in = packed.size() - 5;
        strm.next_out = out.get();
        strm.avail_out = size;
        // The && keeps lzma_code from running on a decoder that failed to start, and STREAM_END is
        // required, so a partial decode counts as failure.
        ok = ok && lzma_code(&strm, LZMA_FINISH) == LZMA_STREAM_END;
        lzma_end(&strm);
      } break;
      case COMPRESS_SNAPPY:
        ok = snappy::RawUncompress(reinterpret_cast<const char *>(packed.data()), packed.size(), reinterpret_cast<char *>(out.get()));
        break;
      case COMPRESS_RLE: ok = RleDecode(packed.data(), Int(packed.size()), out.get(), Int(size)); break;
    }
    if (!ok) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.get());
  }
  Finish(state, size);
}

// Allocates its buffer inside the loop as the direct codec runs do, so the cost of fresh memory is
// in both figures.
void Memcpy(benchmark::State &state, size_t size) {
  const Bytes &in = Data(size);
  for (auto _ : state) {
    std::unique_ptr<Byte[]> out(new Byte[size]);
    std::memcpy(out.get(), in.data(), size);
    benchmark::DoNotOptimize(out.get());
  }
  Finish(state, size);
}

} // namespace

// Registers front-end and direct run next to each other for each direction, so the two times to
// divide are on neighbouring lines. Each run lasts at least 2 seconds to steady the average.
#define CODEC_BENCH(name, codec, size)                                                                   \
  BENCHMARK_CAPTURE(FrontCompress, name, codec, size)->Unit(benchmark::kMillisecond)->MinTime(2);     \
  BENCHMARK_CAPTURE(RawCompress, name, codec, size)->Unit(benchmark::kMillisecond)->MinTime(2);       \
  BENCHMARK_CAPTURE(FrontDecompress, name, codec, size)->Unit(benchmark::kMillisecond)->MinTime(2);   \
  BENCHMARK_CAPTURE(RawDecompress, name, codec, size)->Unit(benchmark::kMillisecond)->MinTime(2);

CODEC_BENCH(zlib, COMPRESS_ZLIB, BIG)
CODEC_BENCH(lzma, COMPRESS_LZMA, LZMA_SIZE)
CODEC_BENCH(snappy, COMPRESS_SNAPPY, BIG)
CODEC_BENCH(rle, COMPRESS_RLE, BIG)
BENCHMARK_CAPTURE(FrontCompress, none, Int(COMPRESS_NONE), BIG)->Unit(benchmark::kMillisecond)->MinTime(2);
// Stored data has no library counterpart, so these runs show the front-end's own cost and are best
// read against the memcpy run.
BENCHMARK_CAPTURE(FrontDecompress, none, Int(COMPRESS_NONE), BIG)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(Memcpy, copy, BIG)->Unit(benchmark::kMillisecond)->MinTime(2);
