// Image files: ".gfx" load of a 4096² DXT5 chain (a texture of the recording device, whose levels
// are memory) against reading the file's bytes, and importTGA and importBMP of 2048² against
// stb_image's stbi_load_from_memory of the same bytes. Ratio to read: ours over the reference.
#include "graphics/Display.h"
#include "graphics/Image.h"
#include "misc/File.h"
#include "port/gpu/RecordingDevice.h"

#include <benchmark/benchmark.h>
#include <stb_image.h>

#include <cstdio>
#include <random>
#include <unistd.h>
#include <string>
#include <vector>

using namespace KV;

namespace {

typedef std::vector<Byte> Bytes;

Bytes FileBytes(File &f) {
  Bytes out(size_t(f.size()));
  f.pos(0);
  f.get(out.data(), Int(out.size()));
  return out;
}

// --- .gfx ---

const Bytes &GfxChain(GPU::RecordingDevice &device) {
  static Bytes bytes;
  if (bytes.empty()) {
    Image tex;
    tex.createTry(4096, 4096, 1, DXT5, IMAGE_2D, 0, false);
    std::mt19937 rng(5);
    for (Int m = 0; m < tex.mips; m++)
      if (tex.lock(IMAGE_LOCK_WRITE, m)) {
        for (Int i = 0; i < tex.slicePitch; i++) tex.data[i] = Byte(rng());
        tex.unlock();
      }
    File f;
    tex.save(f.writeMemory());
    bytes = FileBytes(f);
  }
  device.clearCalls();
  return bytes;
}

void BM_GfxLoad(benchmark::State &state) {
  GPU::RecordingDevice device;
  D3DDevice = &device;
  const Bytes &bytes = GfxChain(device);
  {
    Image img;
    for (auto _ : state) {
      File f(bytes.data(), Long(bytes.size()));
      img.load(f);
      benchmark::DoNotOptimize(img.mips);
      device.clearCalls();
    }
  }
  D3DDevice = nullptr;
}
BENCHMARK(BM_GfxLoad)->Unit(benchmark::kMillisecond);

// The reference: the same bytes read from the same kind of File into new memory, as a load must
// have memory of its own for them (made zeroed, as the device's levels are).
void BM_GfxReadBytes(benchmark::State &state) {
  GPU::RecordingDevice device;
  D3DDevice = &device;
  const Bytes &bytes = GfxChain(device);
  D3DDevice = nullptr;
  for (auto _ : state) {
    Bytes out(bytes.size());
    File f(bytes.data(), Long(bytes.size()));
    f.get(out.data(), Int(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_GfxReadBytes)->Unit(benchmark::kMillisecond);

// --- TGA and BMP ---

const Int SIDE = 2048;

// A 2048² picture exported by our writers (TGA through stb_image_write, raw 24 bits; BMP 24 bits).
const Bytes &Foreign(Bool tga) {
  static Bytes files[2];
  Bytes &b = files[tga ? 1 : 0];
  if (b.empty()) {
    Image img;
    img.createTry(SIDE, SIDE, 1, R8G8B8, IMAGE_SOFT, 1, false);
    std::mt19937 rng(9);
    for (Int i = 0; i < img.slicePitch; i++) img.data[i] = Byte(rng() & 0x3F);
    std::string path = std::string("/tmp/kv_bench_") + std::to_string(getpid()) + (tga ? ".tga" : ".bmp");
    Str name(path.c_str());
    if (tga ? img.exportTGA(name) : img.exportBMP(name)) {
      File f;
      if (f.readDisk(name)) b = FileBytes(f);
    }
    std::remove(path.c_str());
  }
  return b;
}

void BM_Import(benchmark::State &state) {
  Bool tga = state.range(0) != 0;
  const Bytes &bytes = Foreign(tga);
  if (bytes.empty()) state.SkipWithError("no file");
  Image img;
  for (auto _ : state) {
    File f(bytes.data(), Long(bytes.size()));
    if (tga) img.importTGA(f, -1, true, -1);
    else img.importBMP(f);
    benchmark::DoNotOptimize(img.data);
  }
  state.SetLabel(tga ? "TGA" : "BMP");
}
BENCHMARK(BM_Import)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_StbLoad(benchmark::State &state) {
  Bool tga = state.range(0) != 0;
  const Bytes &bytes = Foreign(tga);
  if (bytes.empty()) state.SkipWithError("no file");
  for (auto _ : state) {
    int w, h, n;
    stbi_uc *px = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 0);
    benchmark::DoNotOptimize(px);
    stbi_image_free(px);
  }
  state.SetLabel(tga ? "TGA" : "BMP");
}
BENCHMARK(BM_StbLoad)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
