// Font measuring: Font::textWidth16 over 100,000 characters against a loop summing a table of
// advances indexed by character, the least a measurement can do.
#include "graphics/Font.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

using namespace KV;

namespace {
// Times text measuring and text drawing on fonts built in memory, with bare loops as the
// references. Setup serves the measuring benchmarks and DrawSetup the drawing ones; each is made
// once, before the timed loop that first needs it, and random generators with fixed seeds give the
// same widths and text in every run. Results are counted in characters, without the closing zero.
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
    // Gives a character a width of 8 to 23 and stores it both in the font and in the advance
    // table, so the two measurements read equal widths. About three in four gap pairs get a value
    // from 0 to 5, the others 255.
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
    // Picks from the 95 + 128 + 96 = 319 characters added above, so the text holds none that the
    // font lacks.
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

// --- DrawText on the recording device ---
// 2,000 characters in one call against a loop that writes the same quads (four font vertices and
// six indices a character, positions aligned to pixels) into memory the way the batch lays them.

#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "graphics/TextStyle.h"
#include "graphics/VertexBuffer.h"
#include "port/gpu/RecordingDevice.h"

#include <cmath>

namespace {
const Int DRAWN = 2000;

struct DrawSetup {
  GPU::RecordingDevice device;
  Font font;
  TextStyle style;
  std::vector<Char> text;
  DrawSetup() {
    // The global points to this object's member, so the object has to outlive the drawing; Draw()
    // keeps it in a static.
    D3DDevice = &device;
    Display.width = 1920;
    Display.height = 1080;
    Display.extent = Display.baseExtent = Vec2(16.f / 9, 1);
    DrawBatch.create();
    font.pixelHeight = 32;
    font.paddingLeft = font.paddingRight = font.paddingTop = font.paddingBottom = 2;
    std::mt19937 rng(9);
    for (Char c = 0x21; c < 0x7F; c++) {
      FontChar &r = font.chars.New();
      std::memset(&r, 0, sizeof(r));
      r.chr = c;
      r.width = Byte(8 + rng() % 16);
      std::memset(r.gaps, 255, sizeof(r.gaps));
      // Texture coordinates treat the page as 16 × 16 cells: 'A', code 65, falls in column 1, row
      // 4, so its corners are (0.0625, 0.25) and (0.125, 0.3125).
      r.tex[0] = Flt(c % 16) / 16;
      r.tex[1] = Flt(c / 16) / 16;
      r.tex[2] = r.tex[0] + 1.f / 16;
      r.tex[3] = r.tex[1] + 1.f / 16;
    }
    font.buildMaps();
    font.pages.setNum(1);
    font.pages[0].createTry(64, 64, 1, L8A8, IMAGE_2D, 1, false);
    style.font = &font;
    style.pixelSize();
    style.spacingMode = 1;
    style.align = Vec2(1, 0);
    for (Int i = 0; i < DRAWN; i++) text.push_back(Char(0x21 + rng() % 94));
    text.push_back(0);
  }
};
DrawSetup &Draw() {
  static DrawSetup s;
  return s;
}
} // namespace

static void DrawText_Batch(benchmark::State &state) {
  DrawSetup &s = Draw();
  for (auto _ : state) {
    DrawTextW(s.style, -1.7f, 0, s.text.data());
    // Empties the device's record each time, so that it doesn't grow with the number of
    // iterations.
    s.device.clearCalls();
  }
  state.SetItemsProcessed(state.iterations() * DRAWN);
}
BENCHMARK(DrawText_Batch);

static void DrawText_QuadLoop(benchmark::State &state) {
  DrawSetup &s = Draw();
  std::vector<VtxFont> vertices(size_t(DRAWN) * 4);
  std::vector<UShort> indices(size_t(DRAWN) * 6);
  // px is pixels per screen unit: 1920 / (2 × 16/9) = 540.
  Flt sx = s.style.size.x / 32, px = Flt(Display.width) / (2 * Display.extent.x);
  // Adds room for the font's padding of 2 on each side, scaled to the text size.
  Flt qh = s.style.size.y + 4 * sx, extra = 4 * sx;
  for (auto _ : state) {
    Flt pen = -1.7f, y = s.style.size.y / 2;
    VtxFont *v = vertices.data();
    UShort *ix = indices.data();
    UShort first = 0;
    for (const Char *t = s.text.data(); *t; t++) {
      const FontChar &r = s.font.chars[s.font.map16[*t]];
      // Only the quad's edge is rounded, not pen, so rounding errors don't add up along the line:
      // a pen of -1.699 is pixel -917.46 and is drawn at -917 / 540.
      Flt left = std::round(pen * px) / px, w = r.width * sx + extra;
      v[0] = {Vec2(left, y), Vec2(r.tex[0], r.tex[1]), 3.5f};
      v[1] = {Vec2(left + w, y), Vec2(r.tex[2], r.tex[1]), 3.5f};
      v[2] = {Vec2(left + w, y - qh), Vec2(r.tex[2], r.tex[3]), -1.5f};
      v[3] = {Vec2(left, y - qh), Vec2(r.tex[0], r.tex[3]), -1.5f};
      // Two triangles sharing the edge from top right to bottom left; for the second character
      // first is 4, giving 4, 5, 7 and 7, 5, 6. The last vertex is number 7,999, which fits a
      // UShort.
      UShort q[6] = {first, UShort(first + 1), UShort(first + 3), UShort(first + 3), UShort(first + 1), UShort(first + 2)};
      std::memcpy(ix, q, sizeof(q));
      v += 4;
      ix += 6;
      first = UShort(first + 4);
      pen += r.width * sx;
    }
    benchmark::DoNotOptimize(vertices.data());
    benchmark::DoNotOptimize(indices.data());
  }
  state.SetItemsProcessed(state.iterations() * DRAWN);
}
BENCHMARK(DrawText_QuadLoop);
