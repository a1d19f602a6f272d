// Image conversion: EncodeDXT of 1024² against libsquish's Compress per block on a plain array
// (one thread), and updateMipMaps of a 4096² texture (on the recording device, whose levels are
// memory) against a box loop over plain arrays. Ratio to read: ours over the reference.
#include "graphics/Display.h"
#include "graphics/Image.h"
#include "graphics/ImageCodecs.h"
#include "port/gpu/RecordingDevice.h"

#include <benchmark/benchmark.h>
#include <squish.h>

#include <cstring>
#include <random>
#include <vector>

using namespace KV;

namespace {

const Int DXT_SIDE = 1024, MIP_SIDE = 4096;

// Smooth colours with noise, as a photograph's blocks are: neither flat nor random.
void Pattern(Byte *rgba, Int side) {
  std::mt19937 rng(3);
  for (Int y = 0; y < side; y++)
    for (Int x = 0; x < side; x++) {
      Byte *p = rgba + (size_t(y) * side + x) * 4;
      p[0] = Byte(x + (rng() & 15));
      p[1] = Byte(y + (rng() & 15));
      p[2] = Byte((x ^ y) + (rng() & 7));
      p[3] = Byte(200 + (rng() & 31));
    }
}

Image &EncodeSource() {
  static Image img;
  if (!img.is()) {
    img.createTry(DXT_SIDE, DXT_SIDE, 1, R8G8B8A8, IMAGE_SOFT, 1, false);
    Pattern(img.data, DXT_SIDE);
  }
  return img;
}

void BM_EncodeDXT(benchmark::State &state) {
  Int type = Int(state.range(0));
  Image &src = EncodeSource();
  Image dest;
  dest.createTry(DXT_SIDE, DXT_SIDE, 1, type, IMAGE_SOFT, 1, false);
  for (auto _ : state) {
    EncodeDXT(src, dest, 0, true, false);
    benchmark::DoNotOptimize(dest.data);
  }
  state.SetLabel(type == DXT1 ? "DXT1" : "DXT5");
}
BENCHMARK(BM_EncodeDXT)->Arg(DXT1)->Arg(DXT5)->Unit(benchmark::kMillisecond);

// The reference: each block gathered from a plain RGBA array and compressed with the same flags.
void BM_SquishCompressBlocks(benchmark::State &state) {
  Int type = Int(state.range(0));
  std::vector<Byte> rgba(size_t(DXT_SIDE) * DXT_SIDE * 4);
  Pattern(rgba.data(), DXT_SIDE);
  Int blockBytes = type == DXT1 ? 8 : 16;
  std::vector<Byte> out(size_t(DXT_SIDE / 4) * (DXT_SIDE / 4) * blockBytes);
  Int flags = (type == DXT1 ? squish::kDxt1 : squish::kDxt5) | squish::kColourRangeFit;
  float metric[3] = {0.2126f, 0.7152f, 0.0722f};
  for (auto _ : state) {
    Byte block[64];
    Byte *o = out.data();
    for (Int by = 0; by < DXT_SIDE / 4; by++)
      for (Int bx = 0; bx < DXT_SIDE / 4; bx++, o += blockBytes) {
        for (Int y = 0; y < 4; y++) std::memcpy(block + y * 16, rgba.data() + (size_t(by * 4 + y) * DXT_SIDE + bx * 4) * 4, 16);
        squish::Compress(block, o, flags, metric);
      }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(type == DXT1 ? "DXT1" : "DXT5");
}
BENCHMARK(BM_SquishCompressBlocks)->Arg(DXT1)->Arg(DXT5)->Unit(benchmark::kMillisecond);

// --- mip maps ---

void BM_UpdateMipMaps(benchmark::State &state) {
  GPU::RecordingDevice device;
  D3DDevice = &device;
  {
    Image tex;
    tex.createTry(MIP_SIDE, MIP_SIDE, 1, B8G8R8A8, IMAGE_2D, 0, false);
    if (tex.lock(IMAGE_LOCK_WRITE)) {
      Pattern(tex.data, MIP_SIDE);
      tex.unlock();
    }
    for (auto _ : state) {
      tex.updateMipMaps();
      device.clearCalls();
    }
  }
  D3DDevice = nullptr;
}
BENCHMARK(BM_UpdateMipMaps)->Unit(benchmark::kMillisecond);

// The reference: every level from the one above with the rounded 2x2 average, into arrays made once.
void BM_BoxMipLoop(benchmark::State &state) {
  std::vector<std::vector<Byte>> levels;
  for (Int s = MIP_SIDE; s >= 1; s /= 2) levels.emplace_back(size_t(s) * s * 4);
  Pattern(levels[0].data(), MIP_SIDE);
  for (auto _ : state) {
    for (size_t l = 1; l < levels.size(); l++) {
      Int side = MIP_SIDE >> l, above = side * 2;
      const Byte *src = levels[l - 1].data();
      Byte *dst = levels[l].data();
      for (Int y = 0; y < side; y++) {
        const Byte *r0 = src + size_t(2 * y) * above * 4, *r1 = r0 + size_t(above) * 4;
        Byte *q = dst + size_t(y) * side * 4;
        for (Int x = 0; x < side; x++, r0 += 8, r1 += 8, q += 4)
          for (Int c = 0; c < 4; c++) q[c] = Byte((r0[c] + r0[c + 4] + r1[c] + r1[c + 4] + 2) >> 2);
      }
    }
    benchmark::DoNotOptimize(levels.back().data());
  }
}
BENCHMARK(BM_BoxMipLoop)->Unit(benchmark::kMillisecond);

} // namespace
