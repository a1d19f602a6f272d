// CRC-32 of 64 MiB against zlib's crc32.
#include "misc/Memory.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <vector>

using namespace KV;

// The buffer is filled on the first call and then shared, so both benchmarks checksum identical
// bytes; calling this before the timed loop keeps the fill unmeasured.
static const std::vector<Byte> &Data() {
  static const std::vector<Byte> data = [] {
    std::vector<Byte> d(64 << 20);
    UInt x = 12345;
    // Takes the top byte because this generator's low bits repeat quickly: the lowest merely
    // alternates.
    for (Byte &b : d) b = Byte((x = x * 1664525u + 1013904223u) >> 24);
    return d;
  }();
  return data;
}

static void Crc32_Engine(benchmark::State &state) {
  const auto &data = Data();
  for (auto _ : state) {
    Crc32Sum sum;
    sum.add(data.data(), Int(data.size()));
    benchmark::DoNotOptimize(sum.result());
  }
  // Widened before multiplying: 32 passes of 2^26 bytes already reach 2^31.
  state.SetBytesProcessed(Long(state.iterations()) * Long(data.size()));
}
BENCHMARK(Crc32_Engine)->Unit(benchmark::kMillisecond);

static void Crc32_Zlib(benchmark::State &state) {
  const auto &data = Data();
  // Zero is zlib's starting value for a new checksum.
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, data.data(), uInt(data.size())));
  state.SetBytesProcessed(Long(state.iterations()) * Long(data.size()));
}
BENCHMARK(Crc32_Zlib)->Unit(benchmark::kMillisecond);
