// The vertex-cache optimiser against meshoptimizer's meshopt_optimizeVertexCache on the same
// index list: a ball of about 200k triangles whose triangles come in a shuffled order, as an
// importer may hand them over. Counters: "misses32", the misses of a 32-entry FIFO cache over the
// result, and "acmr", misses per triangle.
#include "port/gpu/SystemMesh.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace KV;

namespace {

struct Input {
  std::vector<UInt> indexes;
  Int vertexes = 0;
  Input() {
    // A ball's grid of 317 x 317 quads, welded along the seam, split into 200,978 triangles.
    const Int rings = 317, sides = 317;
    vertexes = (rings + 1) * sides;
    for (Int r = 0; r < rings; r++)
      for (Int s = 0; s < sides; s++) {
        UInt a = UInt(r * sides + s), b = UInt(r * sides + (s + 1) % sides);
        UInt c = a + UInt(sides), d = b + UInt(sides);
        indexes.insert(indexes.end(), {a, b, d, a, d, c});
      }
    // Triangles shuffled with a fixed sequence.
    Int tris = Int(indexes.size() / 3);
    uint32_t h = 12345;
    for (Int t = tris - 1; t > 0; t--) {
      h = h * 1664525u + 1013904223u;
      Int o = Int(h % uint32_t(t + 1));
      for (Int k = 0; k < 3; k++) std::swap(indexes[size_t(t * 3 + k)], indexes[size_t(o * 3 + k)]);
    }
  }
};
const Input &TheInput() {
  static Input s;
  return s;
}

void Report(benchmark::State &state, const std::vector<UInt> &result, Int vertexes) {
  Int misses = GPU::CountCacheMisses(result.data(), Int(result.size()), vertexes, 32);
  state.counters["misses32"] = Dbl(misses);
  state.counters["acmr"] = Dbl(misses) / Dbl(result.size() / 3);
}

void Ours(benchmark::State &state) {
  const Input &in = TheInput();
  std::vector<UInt> work;
  for (auto _ : state) {
    work = in.indexes;
    GPU::OptimizeVertexCache(work.data(), Int(work.size() / 3), in.vertexes);
    benchmark::DoNotOptimize(work.data());
  }
  Report(state, work, in.vertexes);
}
BENCHMARK(Ours)->Unit(benchmark::kMillisecond);

void Meshoptimizer(benchmark::State &state) {
  const Input &in = TheInput();
  std::vector<UInt> work, out(in.indexes.size());
  for (auto _ : state) {
    work = in.indexes;
    meshopt_optimizeVertexCache(out.data(), work.data(), work.size(), size_t(in.vertexes));
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, out, in.vertexes);
}
BENCHMARK(Meshoptimizer)->Unit(benchmark::kMillisecond);

void Unoptimised(benchmark::State &state) {
  const Input &in = TheInput();
  for (auto _ : state) benchmark::DoNotOptimize(in.indexes.data());
  Report(state, in.indexes, in.vertexes);
}
BENCHMARK(Unoptimised)->Iterations(1);

} // namespace
