// Mesh files: loading a 4 MB ".mesh" (a textured grid with tangents and its compressed render)
// against reading its bytes. The buffers go to the recording device, which keeps them in memory
// as a driver's managed pool would.
#include "graphics/Display.h"
#include "mesh/Mesh.h"
#include "misc/File.h"
#include "port/gpu/RecordingDevice.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <vector>

using namespace KV;

namespace {

// As in the other load benchmarks: the heap keeps what it is given back, as in a running game.
const Bool HeapKept = [] {
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  return true;
}();

ShaderTech *NoTech(Int, const MaterialSet *, UInt, Int, Bool) { return nullptr; }
ForwardTechSet *NoForward(const MaterialSet *, UInt, Int, Bool) { return nullptr; }
BlendLightTechSet *NoBlendLight(const MaterialSet *, UInt) { return nullptr; }

const Str &BigFile() {
  static GPU::RecordingDevice device;
  static Str path;
  if (!path.length()) {
    D3DDevice = &device;
    Display.setTechHook(NoTech);
    Display.setTechHook2(NoForward);
    Display.setTechHook3(NoBlendLight);
    path = Str("/tmp/kv_bench_big.mesh");
    Mesh m;
    m.createParts(1);
    m.parts[0].geometry.makeGrid(210, 210, VTX_NRM | VTX_TAN | VTX_TEX0);
    m.parts[0].buildRender(false);
    m.computeBox();
    if (!m.save(path)) std::fprintf(stderr, "can't write the benchmark mesh\n");
  }
  return path;
}

Long FileSize(const Str &path) {
  File f;
  return f.readDisk(path) ? f.size() : 0;
}

void BM_LoadMesh(benchmark::State &state) {
  const Str &path = BigFile();
  for (auto _ : state) {
    Mesh m;
    if (!m.load(path)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(m.parts[0].geometry.vtx.pos);
  }
  state.SetBytesProcessed(Long(state.iterations()) * FileSize(path));
  state.SetLabel(std::to_string(FileSize(path)) + " bytes");
}
BENCHMARK(BM_LoadMesh)->Unit(benchmark::kMillisecond);

void BM_LoadMeshBytes(benchmark::State &state) {
  const Str &path = BigFile();
  Long size = 0;
  for (auto _ : state) {
    File f;
    if (!f.readDisk(path)) state.SkipWithError("open failed");
    size = f.size();
    std::vector<Byte> bytes(size_t(f.size()));
    f.get(bytes.data(), Int(bytes.size()));
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(Long(state.iterations()) * size);
}
BENCHMARK(BM_LoadMeshBytes)->Unit(benchmark::kMillisecond);

} // namespace
