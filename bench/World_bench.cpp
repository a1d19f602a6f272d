// The world on a generated 16 x 16-area world (65 x 65 heights, a material image, 20 objects and
// a 32 x 32 path grid an area). Cases: an area file read by the world's reader against a raw
// reader of the same bytes (chunk frames walked by hand, pixels and records copied into plain
// buffers); the visible areas at stream radius 22 against a plane test of every active area; the
// main thread's frame times while the centre crosses the world at 10 m/s, with the loader reading
// ahead and without it (max_ms and p99_ms counters).
#include "game/World.h"
#include "game/WorldObj.h"

#include "ObjTypes.h"
#include "misc/ChunkFile.h"
#include "misc/FileSystem.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace KV;

namespace {

typedef std::vector<Byte> Bytes;

struct BenchObj : Game::Obj {
  Vec p = Vec(0, 0, 0);
  void create(ObjectParams &params) override { p = params.matrix.pos; }
  void setPos(const Vec &v) override { p = v; }
  Vec pos() override { return p; }
  void setMatrix(const Matrix &m) override { p = m.pos; }
  Matrix matrix() override {
    Matrix m;
    m.identity();
    m.pos = p;
    return m;
  }
  Bool update() override { return true; }
  UInt drawMain() override { return 0; }
  void save(File &f) override {
    Game::Obj::save(f);
    f.put(p);
  }
  Bool load(File &f) override { return Game::Obj::load(f) && f.get(&p, 12); }
};
MemvOf<BenchObj> BenchObjs(256);

Bytes AreaBytes(Int cx, Int cy) {
  Game::Area area(VecI2(cx, cy));
  Game::Area::Data d(&area);
  d.heightImage.createSoft(65, 65, 1, F32);
  d.materialImage.createSoft(65, 65, 1, I8);
  for (Int y = 0; y < 65; y++)
    for (Int x = 0; x < 65; x++) d.heightImage.pixelF(x, y, Flt((x * 7 + y * 3) % 11));
  for (Int i = 0; i < 20; i++) {
    AreaObject &o = d.objects.New();
    o.id.generate();
    o.params.setType(true, u"OBJ_STATIC");
    o.params.matrix.pos = Vec((Flt(cx) + 0.5f) * 32 + Flt(i % 5), 0, (Flt(cy) + 0.5f) * 32);
  }
  d.pathGrid = NewAreaPath();
  d.pathGrid->create(32);
  File f;
  f.writeMemory();
  d.save(f);
  Bytes b(size_t(f.size()));
  f.pos(0);
  f.get(b.data(), Int(b.size()));
  return b;
}

// The world folder, made once per process in /tmp.
const std::string &WorldFolder() {
  static std::string folder;
  if (folder.empty()) {
    char pattern[] = "/tmp/kvworldbench_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    std::filesystem::create_directories(folder + "/w/Game/Area");
    WriteObjTypes(folder);
    for (Int y = 0; y < 16; y++)
      for (Int x = 0; x < 16; x++) {
        const Bytes b = AreaBytes(x, y);
        std::ofstream o(folder + "/w/Game/Area/" + std::to_string(x) + ", " + std::to_string(y), std::ios::binary);
        o.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
      }
    std::atexit([] { std::filesystem::remove_all(folder); });
  }
  return folder;
}

// --- an area file ---

void BM_ReadAreaFile_World(benchmark::State &state) {
  const Bytes b = AreaBytes(3, 4);
  Game::Area area(VecI2(3, 4));
  for (auto _ : state) {
    Game::Area::Data d(&area);
    File f(b.data(), Long(b.size()));
    d.load(f);
    benchmark::DoNotOptimize(d.objects.count);
  }
  state.SetBytesProcessed(Long(state.iterations()) * Long(b.size()));
}
BENCHMARK(BM_ReadAreaFile_World);

// The reference: the chunk frames walked over the bytes, images copied into plain buffers after
// their headers, object records and the grid copied as they lie.
struct RawArea {
  std::vector<Byte> heights, materials, cells;
  std::vector<std::vector<Byte>> objects;
};

Bool RawImage(const Byte *&p, const Byte *end, std::vector<Byte> &pixels, Int bytesPerPixel) {
  if (end - p < 4 + 1 + 12 + 3) return false;
  Int w, h;
  std::memcpy(&w, p + 5, 4);
  std::memcpy(&h, p + 9, 4);
  p += 4 + 1 + 12 + 3;
  const Long n = Long(w) * h * bytesPerPixel;
  if (n < 0 || end - p < n) return false;
  pixels.assign(p, p + n);
  p += n;
  return true;
}

void BM_ReadAreaFile_Raw(benchmark::State &state) {
  const Bytes b = AreaBytes(3, 4);
  for (auto _ : state) {
    RawArea a;
    const Byte *p = b.data() + 4, *end = b.data() + b.size();
    while (p < end && *p == 1) {
      UInt n;
      std::memcpy(&n, p + 1, 4);
      const std::string name(reinterpret_cast<const char *>(p + 5), n);
      p += 5 + n;
      UInt version, size;
      std::memcpy(&version, p, 4);
      std::memcpy(&size, p + 4, 4);
      p += 8;
      const Byte *c = p, *ce = p + size;
      if (name == "Heightmap") {
        RawImage(c, ce, a.heights, 4);
        RawImage(c, ce, a.materials, 1);
      } else if (name == "Object") {
        // Each record: varint 0, the UID, then the parameter body: varint 5, flags, matrix, the
        // base's and the type's names, the param and sub-object counts (both 0 here).
        while (ce - c > 17 + 2 + 48 + 8) {
          const Byte *r = c + 17 + 2 + 48;
          for (Int k = 0; k < 2; k++) {
            UInt n;
            std::memcpy(&n, r, 4);
            r += 4 + n;
          }
          r += 8;
          a.objects.emplace_back(c, r);
          c = r;
        }
      } else if (name == "AreaPath") {
        c += 2;
        RawImage(c, ce, a.cells, 1);
      }
      p = ce;
    }
    benchmark::DoNotOptimize(a.objects.size());
  }
  state.SetBytesProcessed(Long(state.iterations()) * Long(b.size()));
}
BENCHMARK(BM_ReadAreaFile_Raw);

// --- visible areas ---

struct ViewWorld {
  GameWorld &world = TheWorld;
  WorldView view;
  ViewWorld() {
    // Areas without files: every cell of the ring exists and is active.
    char cwd[4096];
    if (!getcwd(cwd, sizeof(cwd)) || chdir(WorldFolder().c_str())) std::abort();
    world.setStreamingMode(0, (22 - 2.2f) * 32 + 1);
    world.registerObjType(BenchObjs, 0);
    std::filesystem::create_directories("v/Game");
    if (!world.loadTry("v")) std::abort();
    world.update(Vec2(0, 0));
    if (chdir(cwd)) std::abort();
    view = WorldView::Box(Vec(-40, 10, 0), Vec(1, 0, 0.3f), Flt(22 * 32), 300);
  }
};

void BM_VisibleAreas_World(benchmark::State &state) {
  static ViewWorld v;
  Memc<Game::Area *> out;
  for (auto _ : state) {
    v.world.collectVisibleAreas(out, state.range(0) != 0, v.view);
    benchmark::DoNotOptimize(out.count);
  }
  state.counters["areas"] = Flt(out.count);
  state.counters["active"] = Flt(v.world.activeAreas.count);
}
BENCHMARK(BM_VisibleAreas_World)->Arg(0)->Arg(1);

// The reference: every active area's box against the view's six planes.
void BM_VisibleAreas_EachArea(benchmark::State &state) {
  static ViewWorld v;
  const WorldView &w = v.view;
  // Planes of the box view: normal out, offset; built from its corners (0..7, bits x side, y, far).
  Vec n[6];
  Flt o[6];
  auto plane = [&](Int k, const Vec &normal, const Vec &at) {
    n[k] = normal;
    o[k] = normal.x * at.x + normal.y * at.y + normal.z * at.z;
  };
  const Vec f = w.dir * (1 / w.dir.length()), side = Vec(-f.z, 0, f.x) * (1 / Vec2(f.x, f.z).length());
  plane(0, f, w.corners[4]);
  plane(1, -f, w.corners[0]);
  plane(2, side, w.corners[1]);
  plane(3, -side, w.corners[0]);
  plane(4, Vec(0, 1, 0), w.corners[2]);
  plane(5, Vec(0, -1, 0), w.corners[0]);
  Memc<Game::Area *> out;
  const Flt size = v.world.settings.areaSize;
  for (auto _ : state) {
    out.clear();
    for (Int i = 0; i < v.world.activeAreas.count; i++) {
      Game::Area *a = v.world.activeAreas[i];
      const Vec lo(Flt(a->x) * size, -100, Flt(a->y) * size), hi = lo + Vec(size, 200, size);
      Bool in = true;
      for (Int k = 0; k < 6 && in; k++) {
        // Outside when even the box corner farthest against the normal lies beyond the plane.
        const Vec p(n[k].x > 0 ? lo.x : hi.x, n[k].y > 0 ? lo.y : hi.y, n[k].z > 0 ? lo.z : hi.z);
        in = n[k].x * p.x + n[k].y * p.y + n[k].z * p.z <= o[k];
      }
      if (in) out.add(a);
    }
    benchmark::DoNotOptimize(out.count);
  }
  state.counters["areas"] = Flt(out.count);
}
BENCHMARK(BM_VisibleAreas_EachArea);

// --- streaming ---

void BM_Streaming(benchmark::State &state) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof(cwd)) || chdir(WorldFolder().c_str())) std::abort();
  std::vector<Dbl> frames;
  for (auto _ : state) {
    GameWorld &world = TheWorld;
    world.setStreamingMode(0, 100);
    world.registerObjType(BenchObjs, 0);
    world.preloadAreas = state.range(0) != 0;
    if (!world.loadTry("w")) std::abort();
    frames.clear();
    for (Int i = 0; i < 3600; i++) { // 60 s of 1/60 frames at 10 m/s along the world's diagonal
      const Flt t = Flt(i) / 60;
      const auto start = std::chrono::steady_clock::now();
      world.update(Vec2(20 + t * 7.07f, 20 + t * 7.07f));
      frames.push_back(std::chrono::duration<Dbl, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    world.del();
  }
  if (chdir(cwd)) std::abort();
  std::sort(frames.begin(), frames.end());
  state.counters["max_ms"] = frames.back();
  state.counters["p99_ms"] = frames[frames.size() * 99 / 100];
}
BENCHMARK(BM_Streaming)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
