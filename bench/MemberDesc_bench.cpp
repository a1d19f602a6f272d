// Sorting 100,000 records by a member descriptor (Int, Flt, Str) against std::sort with a direct
// comparison of the same member.
#include "graphics/MemberDesc.h"
#include "misc/Text.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

using namespace KV;

namespace {
// Sorts pointers to a shared table of rows by one member, either through a MemberDesc or through a
// lambda that reads the member directly. Both variants go through SortPointers, so they differ
// only in the comparison. The table is filled once on first use and the sorts never change it.
struct Row {
  Int i;
  Flt f;
  Str s;
};
const Int ROWS = 100000;

std::vector<Row> &Rows() {
  static std::vector<Row> rows = [] {
    std::vector<Row> r(ROWS);
    std::mt19937 rng(3);
    for (Row &x : r) {
      x.i = Int(rng());
      // The cast comes before the division, so fractions survive: a draw of 10 gives about 1.43,
      // not 1. Equal values can occur.
      x.f = Flt(rng() % 100000) / 7;
      Char t[9];
      for (Int k = 0; k < 8; k++) t[k] = Char(u'a' + rng() % 26);
      t[8] = 0;
      x.s = t;
    }
    return r;
  }();
  return rows;
}

template <typename Less> void SortPointers(benchmark::State &state, Less less) {
  std::vector<const Row *> order(ROWS);
  for (auto _ : state) {
    // Restores the unsorted order, since the previous iteration left the pointers sorted. This
    // refill is inside the measured time for both variants.
    for (Int k = 0; k < ROWS; k++) order[size_t(k)] = &Rows()[size_t(k)];
    std::sort(order.begin(), order.end(), less);
    benchmark::DoNotOptimize(order.data());
  }
}

void ByMember(benchmark::State &state, MemberDesc member) {
  // The lambda holds member by reference, which is valid because the sorting ends before ByMember
  // returns.
  SortPointers(state, [&](const Row *a, const Row *b) { return member.compare(a, b) < 0; });
}
} // namespace

static void SortInt_MemberDesc(benchmark::State &s) { ByMember(s, MemberDesc(MEMBER_INT, Int(offsetof(Row, i)), 4)); }
static void SortInt_Direct(benchmark::State &s) { SortPointers(s, [](const Row *a, const Row *b) { return a->i < b->i; }); }
static void SortFlt_MemberDesc(benchmark::State &s) { ByMember(s, MemberDesc(MEMBER_REAL, Int(offsetof(Row, f)), 4)); }
static void SortFlt_Direct(benchmark::State &s) { SortPointers(s, [](const Row *a, const Row *b) { return a->f < b->f; }); }
static void SortStr_MemberDesc(benchmark::State &s) { ByMember(s, MemberDesc(MEMBER_STR, Int(offsetof(Row, s)), Int(sizeof(Str)))); }
static void SortStr_Direct(benchmark::State &s) {
  SortPointers(s, [](const Row *a, const Row *b) { return CompareText(a->s.text(), b->s.text(), false) < 0; });
}
BENCHMARK(SortInt_MemberDesc);
BENCHMARK(SortInt_Direct);
BENCHMARK(SortFlt_MemberDesc);
BENCHMARK(SortFlt_Direct);
BENCHMARK(SortStr_MemberDesc);
BENCHMARK(SortStr_Direct);
