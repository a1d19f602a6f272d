// The World Editor over a world the size of the demo land (12 × 12 areas of 32 m, heightmaps of
// 33 × 33 samples, rolling heights), without a device.
// Cursor: WorldEditor::rayHitAreas for 64 rays looking down at points of the world, each from
// above its point, against a raw walk of the same heightmaps' triangles (each area's height
// bounds, made beforehand, first; then every triangle of the area with RayHitsTriangle).
// Open and save: every area loaded from the world's files and saved again (all changed), against
// reading the same files' bytes and writing them into another folder.
// Synchronisation: the world's 144 area files synchronised into an empty data server on loopback
// and back into an empty editor's session (the whole run each way: settings, listing, areas,
// global paks), against the same files going up and down with the transfers alone (one plan of
// uploads, one of downloads). Both begin with the editor logged in; the server is emptied
// between iterations, outside the timing.
// Objects: 1,000 objects selected and each moved half an area along x (back again on the next
// pass), so that about half cross a cell border: the World Editor's selection, setPos with its
// re-filing and the areas' snapshots of a new step, against the same matrices moved in a plain
// array and re-filed in a hash of cells.
// Object list: 10,000 objects over 40 meshes listed grouped by mesh (the list window's refresh,
// on a Gui over a recording device), against gathering the same texts and a std::sort of the
// records by the mesh key without case.
#include "edit/server/FileServer.h"
#include "edit/world/ObjectWindows.h"
#include "edit/world/WorldEditor.h"
#include "edit/world/WorldSync.h"
#include "gui/Gui.h"
#include "graphics/Display.h"
#include "misc/Text.h"
#include "port/gpu/RecordingDevice.h"
#include "graphics/Camera.h"
#include "math/Box.h"
#include "math/Triangle.h"
#include "misc/File.h"
#include "misc/FileSystem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <unordered_map>
#include <string>
#include <vector>

using namespace KV;
using namespace KV::Edit;

namespace {

constexpr Int AREAS = 12, RES = 33, RAYS = 64;
constexpr Flt SIZE = 32;

struct World {
  std::string folder;
  Vec starts[RAYS], moves[RAYS];
  Box boxes[AREAS][AREAS]; // each area's height bounds, for the raw walk
  World() {
    folder = (std::filesystem::temp_directory_path() / "kv_world_bench").string();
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
    HeightmapBuildWork work;
    for (Int y = 0; y < AREAS; y++)
      for (Int x = 0; x < AREAS; x++) {
        Area &a = *we.getArea(VecI2(x, y));
        a.loadData();
        a.heightmap = new AreaHeightmap;
        a.heightmap->create(RES, 0, MaterialRef(), false, a.neighbours());
        for (Int j = 0; j < RES; j++)
          for (Int i = 0; i < RES; i++) {
            Flt wx = (x + i / Flt(RES - 1)) * SIZE, wz = (y + j / Flt(RES - 1)) * SIZE;
            a.heightmap->height.pixelF(i, j, (3 * std::sin(wx * 0.05f) + 2 * std::cos(wz * 0.07f)) / SIZE);
          }
        a.setChanged(false);
      }
    for (Int y = 0; y < AREAS; y++)
      for (Int x = 0; x < AREAS; x++) we.findArea(VecI2(x, y))->buildMesh(false, true, false, work);
    we.loadedCells = we.terrainCells = we.objectCells = RectangleI(0, 0, AREAS - 1, AREAS - 1);
    we.viewRange = AREAS / 2 + 1;
    we.saveAll();
    for (Int y = 0; y < AREAS; y++)
      for (Int x = 0; x < AREAS; x++) {
        Image &h = we.findArea(VecI2(x, y))->heightmap->height;
        Flt lo = 1e30f, hi = -1e30f;
        for (Int j = 0; j < RES; j++)
          for (Int i = 0; i < RES; i++) {
            Flt v = h.getPixelF(i, j) * SIZE;
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
          }
        boxes[y][x] = Box(Vec(x * SIZE, lo, y * SIZE), Vec((x + 1) * SIZE, hi, (y + 1) * SIZE));
      }
    for (Int r = 0; r < RAYS; r++) {
      Flt px = (r % 8 + 0.37f) * AREAS * SIZE / 8, pz = (r / 8 + 0.61f) * AREAS * SIZE / 8;
      starts[r] = Vec(px - 6, 60, pz - 9);
      moves[r] = Vec(12, -120, 18);
    }
  }
  ~World() {
    WorldEditorObj.del();
    std::filesystem::remove_all(folder);
  }
};

World &TheWorld() {
  static World w;
  return w;
}

void BM_WorldEditorCursor(benchmark::State &state) {
  World &w = TheWorld();
  WorldEditor &we = WorldEditorObj;
  Int hits = 0;
  for (auto _ : state)
    for (Int r = 0; r < RAYS; r++) {
      CurrentCamera.matrix.pos = w.starts[r];
      Flt frac;
      Bool onTerrain;
      Obj *o;
      hits += we.rayHitAreas(w.starts[r], w.moves[r], true, false, frac, onTerrain, o);
    }
  if (hits != RAYS * Int(state.iterations())) state.SkipWithError("a ray missed the terrain");
}

void BM_RawRayTriangles(benchmark::State &state) {
  World &w = TheWorld();
  WorldEditor &we = WorldEditorObj;
  Int hits = 0;
  for (auto _ : state)
    for (Int r = 0; r < RAYS; r++) {
      Flt best = 2;
      for (Int y = 0; y < AREAS; y++)
        for (Int x = 0; x < AREAS; x++) {
          Image &h = we.findArea(VecI2(x, y))->heightmap->height;
          if (!RayHitsBox(w.starts[r], w.moves[r], w.boxes[y][x])) continue;
          auto at = [&](Int i, Int j) {
            return Vec((x + i / Flt(RES - 1)) * SIZE, h.getPixelF(i, j) * SIZE, (y + j / Flt(RES - 1)) * SIZE);
          };
          for (Int j = 0; j + 1 < RES; j++)
            for (Int i = 0; i + 1 < RES; i++) {
              Triangle t0(at(i, j), at(i, j + 1), at(i + 1, j + 1)), t1(at(i + 1, j + 1), at(i + 1, j), at(i, j));
              Flt f;
              if (RayHitsTriangle(w.starts[r], w.moves[r], t0, &f) && f < best) best = f;
              if (RayHitsTriangle(w.starts[r], w.moves[r], t1, &f) && f < best) best = f;
            }
        }
      hits += best <= 1;
    }
  if (hits != RAYS * Int(state.iterations())) state.SkipWithError("a ray missed the terrain");
}

void BM_WorldEditorOpenSave(benchmark::State &state) {
  TheWorld();
  WorldEditor &we = WorldEditorObj;
  for (auto _ : state) {
    we.areas.del(); // each area unloads; the files stay in the session
    for (Int y = 0; y < AREAS; y++)
      for (Int x = 0; x < AREAS; x++) {
        Area &a = *we.getArea(VecI2(x, y));
        a.loadData();
        a.setChanged(false);
      }
    we.saveAll();
  }
}

void BM_FileBytesReadWrite(benchmark::State &state) {
  World &w = TheWorld();
  Str from = WorldEditorObj.sessionFolder + u"/Area/", to = Str(w.folder.c_str()) + u"/copy/";
  FolderCreate(to);
  for (auto _ : state)
    for (Int y = 0; y < AREAS; y++)
      for (Int x = 0; x < AREAS; x++) {
        Str name = AreaFileName(VecI2(x, y));
        File in, out;
        in.readDisk(from + name);
        std::vector<Byte> bytes;
        bytes.resize(size_t(in.size()));
        in.get(bytes.data(), Int(bytes.size()));
        out.writeMemory();
        out.put(bytes.data(), Int(bytes.size()));
        FileReplace(out, to + name, nullptr, u"@new");
      }
}


// --- objects ---

constexpr Int MOVED = 1000, LISTED = 10000, MESHES = 40;

Vec ObjectStart(Int i) {
  // Spread over the world, each a quarter of an area from a cell's low border.
  return Vec((i % AREAS + 0.25f) * SIZE, 1, (i / AREAS % AREAS + 0.5f) * SIZE);
}

void PlaceObjects(Int n) {
  WorldEditor &we = WorldEditorObj;
  we.deselectAll();
  while (we.objects.count()) we.removeObject(we.objects.elm(we.objects.count() - 1));
  for (Int i = 0; i < n; i++) {
    Obj &o = we.newObject();
    o.params.matrix.pos = ObjectStart(i);
    o.attach(false);
  }
}

void BM_WorldEditorMoveObjects(benchmark::State &state) {
  TheWorld();
  WorldEditor &we = WorldEditorObj;
  PlaceObjects(MOVED);
  Flt step = SIZE / 2;
  for (auto _ : state) {
    we.clearSnapshots();
    we.changeDepth++;
    we.deselectAll();
    for (Int i = 0; i < we.objects.count(); i++) we.select(&we.objects.elm(i));
    we.endChange();
    for (Int i = we.selection.count - 1; i >= 0; i--) {
      Obj &o = *we.selection[i];
      o.setPos(o.params.matrix.pos + Vec(step, 0, 0));
    }
    step = -step;
  }
  PlaceObjects(0);
}

struct CellHash {
  size_t operator()(const VecI2 &c) const { return size_t(UInt(c.x) * 73856093u ^ UInt(c.y) * 19349663u); }
};

void BM_PlainMoveAndRefile(benchmark::State &state) {
  std::vector<Matrix> matrices(MOVED);
  std::unordered_map<VecI2, std::vector<Int>, CellHash> cells;
  auto cellOf = [](const Vec &p) { return VecI2(Int(std::floor(p.x / SIZE)), Int(std::floor(p.z / SIZE))); };
  for (Int i = 0; i < MOVED; i++) {
    matrices[size_t(i)].identity();
    matrices[size_t(i)].pos = ObjectStart(i);
    cells[cellOf(matrices[size_t(i)].pos)].push_back(i);
  }
  Flt step = SIZE / 2;
  for (auto _ : state) {
    for (Int i = MOVED - 1; i >= 0; i--) {
      Matrix &m = matrices[size_t(i)];
      VecI2 from = cellOf(m.pos);
      m.pos += Vec(step, 0, 0);
      VecI2 to = cellOf(m.pos);
      if (from == to) continue;
      std::vector<Int> &list = cells[from];
      auto it = std::find(list.begin(), list.end(), i);
      *it = list.back();
      list.pop_back();
      cells[to].push_back(i);
    }
    step = -step;
    benchmark::DoNotOptimize(cells);
  }
}

struct ListSetup {
  GPU::RecordingDevice device;
  std::vector<MeshRef> meshes;
  ListSetup() {
    World &w = TheWorld();
    Display.extent = Vec2(1.25f, 1);
    D3DDevice = &device;
    Gui.create();
    ObjListWin.create(*Gui.activeDesktop);
    ObjListWin.hideGrass.setState(false, true);
    Str folder = Str(w.folder.c_str()) + u"/Meshes/";
    FolderCreate(folder);
    for (Int m = 0; m < MESHES; m++) {
      Mesh mesh;
      mesh.parts.add().geometry.createBox(Box(Vec(0, 0, 0), Vec(1, 1, 1)));
      mesh.box = Box(Vec(0, 0, 0), Vec(1, 1, 1));
      Str name = folder + u"Rock " + IntToText((m * 7919) % MESHES) + u".mesh";
      mesh.save(name);
      MeshRef r;
      r.get(name);
      meshes.push_back(r);
    }
  }
};

ListSetup &TheList() {
  static ListSetup s;
  return s;
}

void PlaceListedObjects() {
  ListSetup &l = TheList();
  PlaceObjects(LISTED);
  WorldEditor &we = WorldEditorObj;
  for (Int i = 0; i < we.objects.count(); i++) we.objects.elm(i).params.setMesh(true, l.meshes[size_t((i * 31) % MESHES)]);
}

void BM_ObjectListGroupedByMesh(benchmark::State &state) {
  PlaceListedObjects();
  ObjList &list = ObjListWin;
  list.grouping.select(2, true);
  list.groupingChanged();
  for (auto _ : state) list.refresh();
  if (list.elms.count() != MESHES) state.SkipWithError("groups");
  list.list.clearData();
  list.elms.clear();
  PlaceObjects(0);
}

void BM_SortObjectsByMesh(benchmark::State &state) {
  PlaceListedObjects();
  WorldEditor &we = WorldEditorObj;
  struct Record {
    Obj *obj;
    Str type, base, mesh, phys;
    Vec pos;
  };
  auto name = [](CChar *n) { return n ? Str(n) : Str(); };
  for (auto _ : state) {
    std::vector<Record> records;
    records.reserve(size_t(we.objects.count()));
    for (Int i = 0; i < we.objects.count(); i++) {
      Obj &o = we.objects.elm(i);
      records.push_back({&o, o.params.type,
                         o.params.base ? name(ObjectParamsStore.fileName(o.params.base.resource())) : Str(),
                         o.params.mesh ? name(MeshStore.fileName(o.params.mesh.resource())) : Str(),
                         o.params.phys ? name(PhysBodyStore.fileName(o.params.phys.resource())) : Str(), o.pos()});
    }
    std::sort(records.begin(), records.end(),
              [](const Record &a, const Record &b) { return CompareText(a.mesh.text(), b.mesh.text(), false) < 0; });
    benchmark::DoNotOptimize(records.data());
  }
  PlaceObjects(0);
}


// --- synchronisation ---

// The server over folder/server and its update loop; the bench world's folder holds "W", so
// "W/Edit" is the server's world; the empty editor is folder/B/W.
struct Served {
  std::string root, other;
  FileServer server;
  std::atomic<bool> stop{false};
  std::thread loop;
  Served(const std::string &folder) : root(folder + "/server"), other(folder + "/B") {
    std::filesystem::create_directories(root);
    server.root(root.c_str());
    server.secret("pw");
    server.listen();
    loop = std::thread([this] {
      while (!stop) {
        server.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~Served() {
    stop = true;
    loop.join();
    server.del();
  }
  void empty() {
    std::filesystem::remove_all(root + "/W");
    std::filesystem::remove_all(other);
    std::filesystem::create_directories(other + "/W/Edit/Area");
  }
};

void BM_WorldSyncUpAndDown(benchmark::State &state) {
  World &w = TheWorld();
  WorldEditor &we = WorldEditorObj;
  we.registerGlobalTypes();
  Str a(w.folder.c_str()), b;
  Served s(w.folder);
  b = Str(s.other.c_str());
  WorldSync &sync = WorldSyncObj;
  Int failed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.empty();
    we.closeWorld();
    we.setPaths(a + u"/W", a + u"/W/Temp bench");
    we.worldDataPending = true;
    we.loadWorldData();
    sync.dataFolder = a + u"/";
    failed += !sync.connect(s.server.address(), u"me", u"pw");
    state.ResumeTiming();
    failed += !sync.sync();
    state.PauseTiming();
    we.closeWorld();
    we.setPaths(b + u"/W", b + u"/W/Temp s");
    we.createFolders();
    we.worldDataPending = true;
    we.loadWorldData();
    we.settings = EditWorldSettings();
    we.settings.world.setAreaSize(SIZE).setHeightmapRes(RES);
    sync.dataFolder = b + u"/";
    failed += !sync.connect(s.server.address(), u"me", u"pw");
    state.ResumeTiming();
    failed += !sync.sync();
  }
  sync.disconnect();
  Memc<VecI2> cells;
  we.listAreaFiles(cells);
  if (failed || cells.count != AREAS * AREAS) state.SkipWithError("a synchronisation failed");
  we.closeWorld();
  we.setPaths(a + u"/W", a + u"/W/Temp bench");
}

struct Transfers : DataBrowserTransfers {
  std::atomic<int> logins{0}, answers{0};
  ~Transfers() override { disconnect(); }
  void loggedIn(DataServerClient &) override { logins++; }
  void existsReceived(const Str &, Bool) override { answers++; }
  void error(const Str &) override {}
  Bool run(SyncPlan &plan) {
    applyPlan(plan);
    for (;;) {
      {
        ThreadLockGuard guard(lock);
        checkCompletion();
        if (!planActive) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
};

void BM_TransferAreasUpAndDown(benchmark::State &state) {
  World &w = TheWorld();
  Served s(w.folder);
  Str from = Str(w.folder.c_str()) + u"/W/Temp bench/Area/";
  Int failed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.empty();
    Str to = Str(s.other.c_str()) + u"/W/Temp s/Area/";
    FolderCreate(to);
    Transfers up, down;
    up.dataFolder = Str(w.folder.c_str()) + u"/";
    down.dataFolder = Str(s.other.c_str()) + u"/";
    up.connect(s.server.address(), u"me", u"pw", false);
    down.connect(s.server.address(), u"me", u"pw", false);
    while (up.logins < 3 || down.logins < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state.ResumeTiming();
    SyncPlan put, get;
    put.localRoot = up.dataFolder;
    get.localRoot = down.dataFolder;
    put.remoteRoot = get.remoteRoot = u"W/Edit";
    for (Int y = 0; y < AREAS; y++)
      for (Int x = 0; x < AREAS; x++) {
        Str name = AreaFileName(VecI2(x, y));
        put.uploads.push_back({from + name, Str(u"W/Edit/Area/") + name, false});
        get.downloads.push_back({to + name, Str(u"W/Edit/Area/") + name});
      }
    up.run(put);
    // The server has written what it took once it answers a later request on that connection.
    up.requestExists(u"W/Edit", DataServerClient::SENDING);
    while (!up.answers) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    down.run(get);
    state.PauseTiming();
    for (Int y = 0; y < AREAS; y++)
      for (Int x = 0; x < AREAS; x++) failed += !DiskExists(to + AreaFileName(VecI2(x, y)));
    down.disconnect();
    state.ResumeTiming();
  }
  if (failed) state.SkipWithError("a file did not arrive");
}

} // namespace

BENCHMARK(BM_WorldEditorCursor)->Unit(benchmark::kMicrosecond)->MinTime(1);
BENCHMARK(BM_RawRayTriangles)->Unit(benchmark::kMicrosecond)->MinTime(1);
BENCHMARK(BM_WorldEditorOpenSave)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_FileBytesReadWrite)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_TransferAreasUpAndDown)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_WorldSyncUpAndDown)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_WorldEditorMoveObjects)->Unit(benchmark::kMicrosecond)->MinTime(1);
BENCHMARK(BM_PlainMoveAndRefile)->Unit(benchmark::kMicrosecond)->MinTime(1);
BENCHMARK(BM_ObjectListGroupedByMesh)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_SortObjectsByMesh)->Unit(benchmark::kMillisecond)->MinTime(1);

void KV::GamePreInit() {}
Bool KV::GameInit() { return true; }
void KV::GameShut() {}
