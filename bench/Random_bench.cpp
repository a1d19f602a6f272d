// Cost of one raw random number: the engine's generator against the standard Mersenne twister.
#include "math/Random.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace KV;

// Each benchmark seeds its generator before the loop and draws one number per iteration, so the
// time per iteration is the cost of one draw and the item count gives draws per second.
static void BM_RandomGeneratorNext(benchmark::State &state) {
  RandomGenerator g;
  g.seed(0x12345678, 0x9ABCDEF0, 0xDEADBEEF);
  for (auto _ : state) benchmark::DoNotOptimize(g.next());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomGeneratorNext);

static void BM_Mt19937(benchmark::State &state) {
  std::mt19937 g(0x12345678);
  for (auto _ : state) benchmark::DoNotOptimize(g());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Mt19937);

// Seeded as in BM_RandomGeneratorNext, so unit() starts from the same state.
static void BM_RandomGeneratorUnit(benchmark::State &state) {
  RandomGenerator g;
  g.seed(0x12345678, 0x9ABCDEF0, 0xDEADBEEF);
  for (auto _ : state) benchmark::DoNotOptimize(g.unit());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomGeneratorUnit);
