// The terrain brushes over a world the size of the demo land (12 x 12 areas of 32 m, heightmaps
// of 33 x 33 samples, rolling heights, one material), with a device so that painted meshes are
// uploaded. The stroke lies on the corner of four areas; the brush has size 20.
// Height: one update of the height brush in Down / Up (snapshot already taken, strength per
// sample, the geometry patched, border stitching, the vertex buffers written under DisplayLock)
// against a plain loop that applies the same strength function to the same samples of the same
// four areas, on the same number of threads, and adds it to the heights.
// Upload: that update's share of writing the four areas' vertex heights to the device.
// Material: one update of the material brush (weights per texel, then the part's mesh rebuilt and
// its buffers made, as the brush must) against the same plain loop adding the strength to the
// first weight of each texel.
// Import: a 2049 x 2049 16-bit heightmap PNG imported over 8 x 8 areas of 65 x 65 samples (the
// file read into a float image, then every area loaded, sampled bicubically, saved and freed), on
// the Gui thread, against decoding the same file with libpng and resampling it into the same
// 64 heightmaps with a plain bilinear loop on the one thread. The plain loop writes no file, while
// the import saves each area through an atomic replace (file and folder synchronised): the third
// case adds those 64 durable replaces of each area's heights to the plain loop, so the disk's
// share can be told from ours. It runs last: it opens a world of its own in place of the brushes'.
#include "BenchDisplay.h"
#include "edit/world/WorldEditor.h"
#include "edit/world/tools/HeightBrush.h"
#include "edit/world/tools/MaterialBrush.h"
#include "edit/world/tools/TerrainImport.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "misc/Clock.h"
#include "misc/Cpu.h"
#include "misc/FileSystem.h"
#include "misc/Thread.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <vector>
#include <filesystem>
#include <string>

using namespace KV;
using namespace KV::Edit;

namespace {

constexpr Int AREAS = 12, RES = 33;
constexpr Flt SIZE = 32;
const VecI2 CORNER(5, 5); // the stroke's areas: 4..5 x 4..5

struct World {
  std::string folder;
  Material grass, rock;
  World() {
    static Bool display = (CreateBenchDisplay(64, 64), true);
    (void)display;
    if (!Cpu.cores) Cpu.detect();
    folder = (std::filesystem::temp_directory_path() / "kv_brush_bench").string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Str f(folder.c_str());
    WorldEditor &we = WorldEditorObj;
    we.del();
    we.setPaths(f + u"/W", f + u"/W/Temp bench");
    FolderCreate(f + u"/W/Edit");
    we.createFolders();
    we.worldDataPending = false;
    we.settings.world.setAreaSize(SIZE).setHeightmapRes(RES);
    grass.reset();
    rock.reset();
    HeightmapBuildWork work;
    for (Int y = 0; y < AREAS; y++)
      for (Int x = 0; x < AREAS; x++) {
        Area &a = *we.getArea(VecI2(x, y));
        a.loadData();
        a.heightmap = new AreaHeightmap;
        a.heightmap->create(RES, 0, MaterialRef::Of(&grass), false, a.neighbours());
        for (Int j = 0; j < RES; j++)
          for (Int i = 0; i < RES; i++) {
            Flt wx = (x + i / Flt(RES - 1)) * SIZE, wz = (y + j / Flt(RES - 1)) * SIZE;
            a.heightmap->h(i, j) = (3 * std::sin(wx * 0.05f) + 2 * std::cos(wz * 0.07f)) / SIZE;
          }
      }
    for (Int y = 0; y < AREAS; y++)
      for (Int x = 0; x < AREAS; x++) we.findArea(VecI2(x, y))->buildMesh(false, true, true, work);
    we.loadedCells = we.terrainCells = we.objectCells = RectangleI(0, 0, AREAS - 1, AREAS - 1);
    const Flt c = CORNER.x * SIZE;
    we.cursorValid = we.cursorHit = true;
    we.cursorPos = Vec(c, 0, c);
    we.cursorMove[0] = c - 2, we.cursorMove[1] = c - 1, we.cursorMove[2] = c + 2, we.cursorMove[3] = c + 1;
    BrushClass &b = BrushClassWin;
    b.size = 20;
    b.soft = 0.5f;
    b.speed = 0.0005f;
    b.shape = 0;
    b.updateCells();
  }
};

World &TheWorld() {
  static World w;
  return w;
}

// Argument 0: all cores; 1: one thread (the work alone, without the threads' start-up, which on a
// loaded machine varies more than the work).
struct Threads {
  Int saved;
  explicit Threads(const benchmark::State &state) : saved(Cpu.cores) {
    if (state.range(0) == 1) Cpu.cores = 1;
  }
  ~Threads() { Cpu.cores = saved; }
};

// The reference: the strength of every sample of the four areas, on as many threads.
struct Plain {
  Area *areas[4];
  Bool weights;
};

void PlainLoop(Plain &p) {
  RunOnThreads(
      4,
      [](Int i, Ptr u) {
        Plain &p = *static_cast<Plain *>(u);
        Area &a = *p.areas[i];
        AreaHeightmap &hm = *a.heightmap;
        const Flt P = BrushClassWin.speed;
        for (Int y = 0; y < RES; y++)
          for (Int x = 0; x < RES; x++) {
            Flt s = BrushClassWin.strength(SamplePos(a.xy, x, y, RES, SIZE), true);
            if (s == 0) continue;
            if (p.weights) hm.weightAt(x, y)[0] += s * P;
            else hm.h(x, y) += s * P;
          }
      },
      &p, Cpu.cores);
}

Plain StrokeAreas(Bool weights) {
  WorldEditor &we = WorldEditorObj;
  Plain p{{we.findArea(VecI2(CORNER.x - 1, CORNER.y - 1)), we.findArea(VecI2(CORNER.x, CORNER.y - 1)),
           we.findArea(VecI2(CORNER.x - 1, CORNER.y)), we.findArea(VecI2(CORNER.x, CORNER.y))},
          weights};
  return p;
}

void BM_HeightBrushUpdate(benchmark::State &state) {
  TheWorld();
  Threads threads(state);
  HeightBrush &hb = HeightBrushWin;
  hb.mode = HEIGHT_DOWN_UP;
  Mouse.buttons[1] = BUTTON_ON; // held, not pushed: no new step
  Mouse.buttons[0] = 0;
  Keyboard.alt = false;
  Clock.frames = 1; // the normals are refreshed on every eighth frame, not in this one
  hb.paintStep();   // the snapshots of the step
  for (auto _ : state) hb.paintStep();
  state.counters["areas"] = Flt(hb.changedAreas.count);
}
BENCHMARK(BM_HeightBrushUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_HeightPlainLoop(benchmark::State &state) {
  TheWorld();
  Threads threads(state);
  Plain p = StrokeAreas(false);
  for (auto _ : state) PlainLoop(p);
}
BENCHMARK(BM_HeightPlainLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The upload's share of the height update: the four areas' vertex heights written to the device.
void BM_HeightUploadOnly(benchmark::State &state) {
  TheWorld();
  Plain p = StrokeAreas(false);
  for (auto _ : state) {
    for (Area *a : p.areas) TerrainUploadsList.patch(*a);
    TerrainUploadsList.flush();
  }
}
BENCHMARK(BM_HeightUploadOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MaterialBrushUpdate(benchmark::State &state) {
  World &w = TheWorld();
  Threads threads(state);
  MaterialBrush &mb = MaterialBrushWin;
  mb.materials[0] = MaterialRef::Of(&w.rock);
  mb.selected = 0;
  BrushClassWin.speed = 0.0005f;
  mb.paint(); // the snapshots and the new palette entry
  for (auto _ : state) mb.paint();
  mb.selected = -1;
  mb.materials[0] = MaterialRef();
}
BENCHMARK(BM_MaterialBrushUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_MaterialPlainLoop(benchmark::State &state) {
  TheWorld();
  Threads threads(state);
  Plain p = StrokeAreas(true);
  for (auto _ : state) PlainLoop(p);
}
BENCHMARK(BM_MaterialPlainLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// --- import ---

constexpr Int IMPORT_SIDE = 2049, IMPORT_AREAS = 8, IMPORT_RES = 65;

struct ImportWorld {
  std::string folder, png;
  ImportWorld() {
    static Bool display = (CreateBenchDisplay(64, 64), true);
    (void)display;
    folder = (std::filesystem::temp_directory_path() / "kv_import_bench").string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    png = folder + "/height.png";
    // Rolling hills, as a terrain heightmap looks to the compressor.
    FILE *f = std::fopen(png.c_str(), "wb");
    png_structp w = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(w);
    png_init_io(w, f);
    png_set_IHDR(w, info, IMPORT_SIDE, IMPORT_SIDE, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w, info);
    std::vector<png_byte> row(IMPORT_SIDE * 2);
    for (Int y = 0; y < IMPORT_SIDE; y++) {
      for (Int x = 0; x < IMPORT_SIDE; x++) {
        const Flt v = 0.5f + 0.25f * std::sin(x * 0.011f) + 0.2f * std::cos(y * 0.017f + x * 0.003f);
        const UInt u = UInt(Clamp(v, 0.0f, 1.0f) * 65535);
        row[size_t(x * 2)] = png_byte(u >> 8), row[size_t(x * 2 + 1)] = png_byte(u);
      }
      png_write_row(w, row.data());
    }
    png_write_end(w, nullptr);
    png_destroy_write_struct(&w, &info);
    std::fclose(f);
    Str s(folder.c_str());
    WorldEditor &we = WorldEditorObj;
    we.del();
    we.setPaths(s + u"/W", s + u"/W/Temp bench");
    FolderCreate(s + u"/W/Edit");
    we.createFolders();
    we.worldDataPending = false;
    we.settings.world.setAreaSize(SIZE).setHeightmapRes(IMPORT_RES);
  }
};

ImportWorld &TheImportWorld() {
  static ImportWorld w;
  return w;
}

const RectangleI IMPORT_RANGE(0, 0, IMPORT_AREAS - 1, IMPORT_AREAS - 1);

void BM_HeightmapImport(benchmark::State &state) {
  ImportWorld &w = TheImportWorld();
  Str path(w.png.c_str());
  for (auto _ : state) {
    Image source;
    source.import(path, F32, IMAGE_SOFT, -1);
    RunTerrainImport(IMPORT_RANGE, false,
                     [](AreaHeightmap &hm, VecI2 cell, const RectangleI &range, Ptr user) {
                       ImportHeights(hm, cell, range, *static_cast<const Image *>(user), 0, -0.5f, 0.5f);
                     },
                     &source);
  }
}
BENCHMARK(BM_HeightmapImport)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the import's save does per file, plainly: write beside, sync, rename over, sync the folder.
Bool ReplaceDurably(const std::string &folder, const std::string &name, const void *data, size_t size) {
  const std::string path = folder + "/" + name, temp = path + "@new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  Bool ok = ::write(fd, data, size) == ssize_t(size) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok && ::rename(temp.c_str(), path.c_str()) == 0;
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ok = ok && dir >= 0 && ::fsync(dir) == 0;
  if (dir >= 0) ::close(dir);
  return ok;
}

void PlainImport(benchmark::State &state, Bool save) {
  ImportWorld &w = TheImportWorld();
  std::vector<Flt> heights(size_t(IMPORT_AREAS * IMPORT_AREAS * IMPORT_RES * IMPORT_RES));
  const std::string saved = w.folder + "/plain";
  std::filesystem::create_directories(saved);
  for (auto _ : state) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, w.png.c_str())) state.SkipWithError("libpng");
    img.format = PNG_FORMAT_LINEAR_Y;
    std::vector<png_uint_16> px(PNG_IMAGE_SIZE(img) / 2);
    png_image_finish_read(&img, nullptr, px.data(), 0, nullptr);
    const Int W = Int(img.width), H = Int(img.height);
    Flt *out = heights.data();
    for (Int a = 0; a < IMPORT_AREAS * IMPORT_AREAS; a++)
      for (Int y = 0; y < IMPORT_RES; y++)
        for (Int x = 0; x < IMPORT_RES; x++) {
          const Flt u = (Flt(x) / (IMPORT_RES - 1) + Flt(a % IMPORT_AREAS)) / IMPORT_AREAS;
          const Flt v = (Flt(y) / (IMPORT_RES - 1) + Flt(a / IMPORT_AREAS)) / IMPORT_AREAS;
          const Flt fx = u * Flt(W - 1), fy = (1 - v) * Flt(H - 1);
          const Int x0 = Min(Int(fx), W - 2), y0 = Min(Int(fy), H - 2);
          const Flt tx = fx - Flt(x0), ty = fy - Flt(y0);
          const png_uint_16 *p = px.data() + size_t(y0) * size_t(W) + size_t(x0);
          const Flt top = p[0] + (p[1] - p[0]) * tx, bottom = p[W] + (p[W + 1] - p[W]) * tx;
          *out++ = (top + (bottom - top) * ty) / 65535 - 0.5f;
        }
    const size_t area = size_t(IMPORT_RES * IMPORT_RES);
    for (Int a = 0; save && a < IMPORT_AREAS * IMPORT_AREAS; a++)
      if (!ReplaceDurably(saved, std::to_string(a), heights.data() + size_t(a) * area, area * sizeof(Flt)))
        state.SkipWithError("save");
    benchmark::DoNotOptimize(heights.data());
  }
}
void BM_HeightmapImportPlain(benchmark::State &state) { PlainImport(state, false); }
BENCHMARK(BM_HeightmapImportPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_HeightmapImportPlainSaved(benchmark::State &state) { PlainImport(state, true); }
BENCHMARK(BM_HeightmapImportPlainSaved)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

void KV::GamePreInit() {}
Bool KV::GameInit() { return true; }
void KV::GameShut() {}
