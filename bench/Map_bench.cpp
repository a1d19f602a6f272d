// Map find against std::map on the same keys (goal: at most 1.2x its time).
#include "misc/Map.h"
#include "misc/Str.h"
#include "misc/Text.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <random>
#include <vector>

using namespace KV;

namespace {

// Times looking up the same keys in Map and in std::map, once with Int keys and once with Str
// keys. Each benchmark fills its container before the timed loop, so only the finds are measured.
// The key sets are built once on first use and then shared, and the Str set is derived from the
// Int set, so all four cases have the same number of keys and matching lookup orders.
constexpr Int N = 100000;

Bool CreateInt(Int &data, const Int &key, Ptr) {
  data = key;
  return true;
}

// The keys spread over the Int range, looked up in an order that defeats the caches' locality.
struct Keys {
  std::vector<Int> keys, order;
  Keys() {
    std::mt19937 rng(12345);
    keys.resize(N);
    for (Int &k : keys) k = Int(rng());
    std::sort(keys.begin(), keys.end());
    // unique only drops adjacent repeats, so the sort must come first. The set may end up smaller
    // than N, which is why the item counts use order.size().
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    order = keys;
    std::shuffle(order.begin(), order.end(), rng);
  }
};
const Keys &TheKeys() {
  static Keys k;
  return k;
}

void BM_MapFind(benchmark::State &state) {
  const Keys &k = TheKeys();
  Map<Int, Int> m(CreateInt);
  for (Int key : k.keys) m.get(key);
  for (auto _ : state) {
    Long sum = 0;
    // The result is dereferenced unchecked: each key in order must have gone through get above.
    for (Int key : k.order) sum += *m.find(key);
    // Without a use of sum the compiler could drop the whole lookup loop.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * Long(k.order.size()));
}
BENCHMARK(BM_MapFind)->Unit(benchmark::kMillisecond);

void BM_StdMapFind(benchmark::State &state) {
  const Keys &k = TheKeys();
  std::map<Int, Int> m;
  // Stores the same value as CreateInt, so both loops add up the same sum.
  for (Int key : k.keys) m[key] = key;
  for (auto _ : state) {
    Long sum = 0;
    for (Int key : k.order) sum += m.find(key)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * Long(k.order.size()));
}
BENCHMARK(BM_StdMapFind)->Unit(benchmark::kMillisecond);

// --- Str keys (names of shader images, paks and the like) ---

Int CompareStrKeys(const Str &a, const Str &b) { return CompareText(a.text(), b.text(), true); }
// Reduces the three-way result to the less-than std::map needs, so both containers compare keys
// with the same function.
struct StrLess {
  Bool operator()(const Str &a, const Str &b) const { return CompareStrKeys(a, b) < 0; }
};

Bool CreateStr(Int &data, const Str &key, Ptr) {
  data = key.length();
  return true;
}

struct StrKeys {
  std::vector<Str> keys, order;
  StrKeys() {
    for (Int key : TheKeys().keys) keys.push_back(Str(u"Image/") += Int(key));
    // These are separately built strings, so a lookup matches by content and not by being the same
    // object as the stored key.
    for (Int key : TheKeys().order) order.push_back(Str(u"Image/") += Int(key));
  }
};
const StrKeys &TheStrKeys() {
  static StrKeys k;
  return k;
}

void BM_MapFindStr(benchmark::State &state) {
  const StrKeys &k = TheStrKeys();
  Map<Str, Int, CompareStrKeys> m(CreateStr);
  for (const Str &key : k.keys) m.get(key);
  for (auto _ : state) {
    Long sum = 0;
    for (const Str &key : k.order) sum += *m.find(key);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * Long(k.order.size()));
}
BENCHMARK(BM_MapFindStr)->Unit(benchmark::kMillisecond);

void BM_StdMapFindStr(benchmark::State &state) {
  const StrKeys &k = TheStrKeys();
  std::map<Str, Int, StrLess> m;
  for (const Str &key : k.keys) m[key] = key.length();
  for (auto _ : state) {
    Long sum = 0;
    for (const Str &key : k.order) sum += m.find(key)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * Long(k.order.size()));
}
BENCHMARK(BM_StdMapFindStr)->Unit(benchmark::kMillisecond);

} // namespace
