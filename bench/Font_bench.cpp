// Font measuring: Font::textWidth16 over 100,000 characters against a loop summing a table of
// advances indexed by character, the least a measurement can do.
#include "graphics/Font.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

using namespace KV;

namespace {
const Int CHARS = 100000;

// Printable ASCII and Polish and Russian letters, as the default font holds them.
struct Setup {
  Font font;
  std::vector<Char> text;
  std::vector<Byte> advance = std::vector<Byte>(65536, 0);
  Setup() {
    font.pixelHeight = 32;
    std::mt19937 rng(5);
    std::vector<Char> have;
    auto add = [&](Char c) {
      FontChar &r = font.chars.New();
      std::memset(&r, 0, sizeof(r));
      r.chr = c;
      r.width = Byte(8 + rng() % 16);
      for (Int i = 0; i < 8; i++) r.gaps[i][0] = r.gaps[i][1] = Byte(rng() % 4 ? rng() % 6 : 255);
      advance[c] = r.width;
      have.push_back(c);
    };
    for (Char c = 0x20; c < 0x7F; c++) add(c);
    for (Char c = 0x100; c < 0x180; c++) add(c);
    for (Char c = 0x400; c < 0x460; c++) add(c);
    font.buildMaps();
    for (Int i = 0; i < CHARS; i++) text.push_back(have[rng() % have.size()]);
    text.push_back(0);
  }
};
Setup &Data() {
  static Setup s;
  return s;
}
} // namespace

static void TextWidth_Font(benchmark::State &state) {
  Setup &s = Data();
  for (auto _ : state) benchmark::DoNotOptimize(s.font.textWidth16(1, s.text.data()));
  state.SetItemsProcessed(state.iterations() * CHARS);
}
BENCHMARK(TextWidth_Font);

static void TextWidth_AdvanceLoop(benchmark::State &state) {
  Setup &s = Data();
  for (auto _ : state) {
    const Char *t = s.text.data();
    const Byte *adv = s.advance.data();
    Int sum = 0;
    for (; *t; t++) sum += adv[*t];
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * CHARS);
}
BENCHMARK(TextWidth_AdvanceLoop);

// With kerning of every pair: for the record, not a goal.
static void TextWidthKerned_Font(benchmark::State &state) {
  Setup &s = Data();
  for (auto _ : state) benchmark::DoNotOptimize(s.font.textWidth16(2, s.text.data()));
  state.SetItemsProcessed(state.iterations() * CHARS);
}
BENCHMARK(TextWidthKerned_Font);
