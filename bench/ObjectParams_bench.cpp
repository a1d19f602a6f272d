// findParam on a set of 64 params with 3 bases of 64 params each, names found at every level and
// missed, against std::lower_bound over each level's params with the same compare, walking the
// same base chain (goal: at most 1.1x its time).
#include "game/ObjectParams.h"
#include "misc/Text.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

using namespace KV;

namespace {

constexpr Int PARAMS = 64, BASES = 3;

void Fill(ObjectParams &p, Int level) {
  for (Int i = 0; i < PARAMS; i++) {
    Param &q = p.params.New();
    std::string n = "Param_" + std::to_string(i * 7919 % 1000) + "_L" + std::to_string(level);
    q.name = n.c_str();
    q.setType(PARAM_REAL);
    q.value.f = Flt(i);
  }
  p.sortParams();
}

// "level1" to "level3", each on the next.
Bool LoadLevel(ObjectParams &p, ResourceElm &elm, Ptr) {
  Int level = elm.name.lastChar() - '0';
  Fill(p, level);
  if (level < BASES) {
    std::string next = "level" + std::to_string(level + 1);
    p.setBase(ObjectParamsRef().load(Str(next.c_str())));
  }
  return true;
}

struct Chain {
  ObjectParams set;
  std::vector<Str> names; // a quarter at each level, one in eight missing
  Chain() {
    ObjectParamsStore.setLoader(LoadLevel, nullptr);
    Fill(set, 0);
    set.setBase(ObjectParamsRef().load(u"level1"));
    std::mt19937 rng(7);
    for (Int i = 0; i < 1024; i++) {
      Int level = Int(rng() % (BASES + 1)), k = Int(rng() % PARAMS);
      std::string n = "param_" + std::to_string(k * 7919 % 1000) + "_l" + std::to_string(level);
      if (i % 8 == 7) n += "x";
      names.emplace_back(n.c_str());
    }
  }
};

Chain &TheChain() {
  static Chain chain;
  return chain;
}

const Param *LowerBoundChain(const ObjectParams &set, CChar *name);

void BM_FindParam(benchmark::State &state) {
  Chain &c = TheChain();
  for (const Str &n : c.names)
    if (c.set.findParam(n) != LowerBoundChain(c.set, n.text())) state.SkipWithError("the two lookups disagree");
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(c.set.findParam(c.names[i]));
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_FindParam);

// The careful loop: std::lower_bound on each level's sorted params, then the base.
const Param *LowerBoundChain(const ObjectParams &set, CChar *name) {
  for (const ObjectParams *p = &set; p; p = p->base.resource()) {
    const Param *begin = p->params.count ? &p->params[0] : nullptr, *end = begin + p->params.count;
    const Param *it = std::lower_bound(begin, end, name, [](const Param &a, CChar *n) { return CompareText(a.name.text(), n) < 0; });
    if (it != end && !CompareText(it->name.text(), name)) return it;
  }
  return nullptr;
}

void BM_LowerBoundPerLevel(benchmark::State &state) {
  Chain &c = TheChain();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(LowerBoundChain(c.set, c.names[i].text()));
    i = (i + 1) & 1023;
  }
}
BENCHMARK(BM_LowerBoundPerLevel);

} // namespace
