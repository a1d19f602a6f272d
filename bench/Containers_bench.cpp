// Containers and sort against their standard counterparts (goal: at most 1.1x their time).
#include "misc/Memc.h"
#include "misc/Sort.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <random>
#include <vector>

using namespace KV;

namespace {

constexpr Int N = 1000000;

// --- add ---

void BM_MemcAdd(benchmark::State &state) {
  for (auto _ : state) {
    Memc<Int> m;
    for (Int i = 0; i < N; i++) m.add(i);
    benchmark::DoNotOptimize(m.data);
  }
  state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_MemcAdd)->Unit(benchmark::kMillisecond);

void BM_VectorPushBack(benchmark::State &state) {
  for (auto _ : state) {
    std::vector<Int> v;
    for (Int i = 0; i < N; i++) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_VectorPushBack)->Unit(benchmark::kMillisecond);

// The same into storage kept from the last run: the add itself, without the heap and page faults
// that dominate the runs above.
void BM_MemcAddKept(benchmark::State &state) {
  Memc<Int> m;
  m.resize(N);
  for (auto _ : state) {
    m.clear();
    for (Int i = 0; i < N; i++) m.add(i);
    benchmark::DoNotOptimize(m.data);
  }
  state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_MemcAddKept)->Unit(benchmark::kMillisecond);

void BM_VectorPushBackKept(benchmark::State &state) {
  std::vector<Int> v(N);
  for (auto _ : state) {
    v.clear();
    for (Int i = 0; i < N; i++) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_VectorPushBackKept)->Unit(benchmark::kMillisecond);

// --- sort of random ints (each run sorts a fresh copy; the copy is in every variant's time) ---

const std::vector<Int> &RandomInput() {
  static const std::vector<Int> input = [] {
    std::mt19937 rng(12345);
    std::vector<Int> v(N);
    for (Int &x : v) x = Int(rng());
    return v;
  }();
  return input;
}

Int CompareInt(CPtr a, CPtr b) {
  Int x = *static_cast<const Int *>(a), y = *static_cast<const Int *>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

void BM_SortRawCallback(benchmark::State &state) {
  std::vector<Int> v;
  for (auto _ : state) {
    v = RandomInput();
    SortRaw(v.data(), N, sizeof(Int), CompareInt, false);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_SortRawCallback)->Unit(benchmark::kMillisecond);

void BM_SortElms(benchmark::State &state) {
  std::vector<Int> v;
  for (auto _ : state) {
    v = RandomInput();
    SortElms(v.data(), N, [](Int x, Int y) { return x < y ? -1 : x > y ? 1 : 0; });
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_SortElms)->Unit(benchmark::kMillisecond);

void BM_StdSort(benchmark::State &state) {
  std::vector<Int> v;
  for (auto _ : state) {
    v = RandomInput();
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_StdSort)->Unit(benchmark::kMillisecond);

// The references that pay what SortRaw's interface pays: a compare reached through a pointer, once
// per comparison. The pointer goes through DoNotOptimize so that std::sort cannot inline it.
void BM_StdSortCallback(benchmark::State &state) {
  CompareFunc compare = CompareInt;
  benchmark::DoNotOptimize(compare);
  std::vector<Int> v;
  for (auto _ : state) {
    v = RandomInput();
    std::sort(v.begin(), v.end(), [compare](const Int &a, const Int &b) { return compare(&a, &b) < 0; });
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_StdSortCallback)->Unit(benchmark::kMillisecond);

void BM_Qsort(benchmark::State &state) {
  std::vector<Int> v;
  for (auto _ : state) {
    v = RandomInput();
    std::qsort(v.data(), v.size(), sizeof(Int), CompareInt);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_Qsort)->Unit(benchmark::kMillisecond);

} // namespace
