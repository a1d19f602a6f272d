// get of an already loaded resource by name in a store of 10,000 entries, against a lookup of
// the same names in std::unordered_map (goal: at most 1.2x its time).
#include "misc/ResourceStore.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using namespace KV;

namespace {

constexpr int N = 10000;

struct Res {
  Int value = 0;
};

Bool LoadRes(Res &r, ResourceElm &elm) {
  r.value = elm.name.length();
  return true;
}

// Names as a data folder holds them, looked up in an order that defeats the caches' locality.
struct Names {
  std::vector<std::u16string> names, order;
  Names() {
    static const char *kinds[] = {"Mesh", "Material", "Image", "Anim", "Skel"};
    std::mt19937 rng(12345);
    for (int i = 0; i < N; i++) {
      std::string n = std::string("Obj/") + kinds[i % 5] + "/Item_" + std::to_string(rng() % 1000000) + "_" +
                      std::to_string(i) + ".dat";
      names.emplace_back(n.begin(), n.end());
    }
    order = names;
    std::shuffle(order.begin(), order.end(), rng);
  }
};
const Names &TheNames() {
  static Names n;
  return n;
}

void BM_ResourceStoreGet(benchmark::State &state) {
  const Names &n = TheNames();
  ResourceStoreOf<Res> store(64, LoadRes);
  for (const auto &name : n.names) store.get(name.c_str());
  for (auto _ : state) {
    Long sum = 0;
    for (const auto &name : n.order) sum += store.get(name.c_str())->value;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_ResourceStoreGet)->Unit(benchmark::kMicrosecond);

void BM_UnorderedMapFind(benchmark::State &state) {
  const Names &n = TheNames();
  std::vector<Res> resources(N);
  std::unordered_map<std::u16string, Res *> map;
  for (int i = 0; i < N; i++) {
    resources[size_t(i)].value = Int(n.names[size_t(i)].size());
    map[n.names[size_t(i)]] = &resources[size_t(i)];
  }
  for (auto _ : state) {
    Long sum = 0;
    for (const auto &name : n.order) sum += map.find(name)->second->value;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_UnorderedMapFind)->Unit(benchmark::kMicrosecond);

} // namespace
