// The world build of the demo land (data/world/land/world.txt, written as an editor world by the
// world generator; 12 x 12 areas of 32 m, 33 heights, path 32, 714 objects of every access mode, a
// wall over four areas, a pond) against the same steps written directly on the libraries, on the
// build's own inputs read from the editor world: the heights' triangles, meshopt_simplify to the
// build's triangle count of each area, a Bullet BVH, Recast to dtCreateNavMeshData with the path
// settings over each area's 3 x 3 cells (the bodies' boxes, the cut objects and the pond in it),
// LZMA level 4 of the compact heightfield, each area's bytes written to a file. Argument: threads
// (0: all cores, the reference on as many); per area = the one-thread run's time per item.
//
// BM_PeakRss builds the demo land, a generated 12 x 12 world like it and a 24 x 24 one of the
// same density, each in a fresh process of this program (one world's peak would hide another's),
// and reports their peak resident sizes (the build's own counted from the end of the editor
// world's writing) and the most areas the block walks held loaded. BM_UnchangedRerun times the
// data builder on unchanged sources (the worlds step skipped), also in a fresh process.
#include "edit/world/WorldBuild.h"

#include "graphics/Display.h"
#include "graphics/Shader.h"
#include "graphics/VertexBuffer.h"
#include "math/Random.h"
#include "mesh/MeshBundle.h"
#include "misc/ChunkFile.h"
#include "misc/Cpu.h"
#include "misc/FileSystem.h"
#include "misc/PakSet.h"
#include "misc/Text.h"
#include "physics/PhysBody.h"
#include "physics/Physics.h"
#include "port/gpu/RecordingDevice.h"
#include "tools/databuild/DataBuild.h"
#include "tools/databuild/Steps.h"
#include "tools/databuild/worlds/WorldGen.h"

#include <DetourAlloc.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <fcntl.h>
#include <lzma.h>
#include <meshoptimizer.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

using namespace KV;
using namespace KV::Edit;

namespace {

constexpr Int RES = 33, DEMO_AREAS = 12;
constexpr Flt SIZE = 32;

// --- the world ---

// Object kinds: a box with a body (trees, rocks, barrels, the door, road slabs, walls) or grass
// (a mesh without a body).
struct Placed {
  Matrix matrix;
  Int access = 1; // 0 dynamic, 1 constant, 2 embedded, 3 grass
  Bool body = true;
  Bool scaled = false; // its own scale, kept over the set's
};

struct Plan {
  Int areas = DEMO_AREAS;
  Flt width = DEMO_AREAS * SIZE;
  std::vector<Placed> objects;
  std::vector<Vec2> lake;
  Flt lakeHeight = -2.5f, lakeDepth = 2.5f;
  Vec2 pond;

  static Flt Smooth(Flt t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
  }
  Flt height(Flt x, Flt z) const {
    Flt h = 2.5f * std::sin(x * 0.057f + 1.3f) * std::cos(z * 0.049f - 0.4f) +
            1.1f * std::sin((x - z) * 0.021f) + 0.35f * std::sin(x * 0.26f) * std::sin(z * 0.31f);
    const Flt edge = std::min(std::min(x, z), std::min(width - x, width - z));
    if (edge < 64) h += 28 * (1 - edge / 64) * (1 - edge / 64);
    const Flt d = std::sqrt((x - pond.x) * (x - pond.x) + (z - pond.y) * (z - pond.y));
    h -= 5 * (1 - Smooth((d - 22) / 10));
    return h;
  }

  Matrix place(Flt x, Flt z, Flt yaw, const Vec &scale, Flt lift) const {
    Matrix m;
    m.setScale(scale);
    m.rotateY(yaw * 0.0174532925f);
    m.pos = Vec(x, height(x, z) + lift, z);
    return m;
  }
  void add(Flt x, Flt z, Flt yaw, const Vec &scale, Flt lift, Int access, Bool body) {
    Placed p;
    p.matrix = place(x, z, yaw, scale, lift);
    p.access = access;
    p.body = body;
    p.scaled = scale != Vec(1, 1, 1);
    objects.push_back(p);
  }

  // The demo land's content at its density (per area), laid out on a world of n x n areas.
  explicit Plan(Int n) : areas(n), width(Flt(n) * SIZE) {
    const Flt k = width / (DEMO_AREAS * SIZE), perArea = Flt(n * n) / Flt(DEMO_AREAS * DEMO_AREAS);
    pond = Vec2(300 * k, 112 * k);
    RandomGenerator r;
    r.seed(UInt(n), 0x243F6A88u, 0x85A308D3u);
    auto scatter = [&](Int count, Flt x0, Flt z0, Flt x1, Flt z1, Flt s0, Flt s1, Int access, Bool body) {
      for (Int i = 0; i < count; i++) {
        const Flt x = r.range(x0 * k, x1 * k), z = r.range(z0 * k, z1 * k), s = r.range(s0, s1);
        add(x, z, r.range(0.0f, 360.0f), Vec(s, s, s), 0, access, body);
      }
    };
    const auto count = [&](Int demo) { return Int(std::lround(Flt(demo) * perArea)); };
    // Trees (constant), rocks (embedded) towards the mountains, grass in three patches.
    scatter(count(70), 150, 262, 360, 360, 0.8f, 1.6f, 1, true);
    scatter(count(45), 20, 180, 120, 360, 0.8f, 1.6f, 1, true);
    scatter(count(40), 180, 20, 360, 80, 0.8f, 1.6f, 1, true);
    scatter(count(12), 120, 40, 160, 110, 0.9f, 1.3f, 1, true);
    scatter(count(12), 16, 16, 368, 56, 0.5f, 1.5f, 2, true);
    scatter(count(12), 16, 60, 56, 368, 0.5f, 1.5f, 2, true);
    scatter(count(10), 330, 140, 368, 368, 0.5f, 1.5f, 2, true);
    scatter(count(10), 60, 330, 330, 368, 0.5f, 1.5f, 2, true);
    scatter(count(160), 190, 170, 228, 200, 0.8f, 1.4f, 3, false);
    scatter(count(120), 196, 200, 226, 236, 0.8f, 1.4f, 3, false);
    scatter(count(200), 60, 60, 132, 132, 0.8f, 1.4f, 3, false);
    // The door, barrels by the start (dynamic), the road's slabs and the wall (embedded, cut).
    add(260 * k, 250 * k, 0, Vec(0.8f, 1.2f, 0.15f), 0, 0, true);
    for (const Vec2 &b : {Vec2(240, 200), Vec2(241.5f, 201), Vec2(240.6f, 202.4f), Vec2(224, 212)})
      add(b.x * k, b.y * k, 0, Vec(0.4f, 0.5f, 0.4f), 0, 0, true);
    for (Int i = 0; i < 16; i++)
      add((232 + 1.87f * Flt(i)) * k, (209 + 2.4f * Flt(i)) * k, 37.9f, Vec(2, 0.2f, 1.6f), -0.1f, 2, true);
    add(214.7f * k, 250 * k, 0, Vec(44.7f, 3, 0.5f), -2, 2, true);
    add(285.3f * k, 250 * k, 0, Vec(24.7f, 3, 0.5f), -2, 2, true);
    for (Int i = 0; i < 12; i++) {
      const Flt a = Flt(i) * 0.5235988f;
      lake.push_back(Vec2(pond.x + 30 * std::cos(a), pond.y + 30 * std::sin(a)));
    }
  }
};

ShaderTech *NoTech(Int, const MaterialSet *, UInt, Int, Bool) { return nullptr; }
ForwardTechSet *NoForward(const MaterialSet *, UInt, Int, Bool) { return nullptr; }
BlendLightTechSet *NoBlendLight(const MaterialSet *, UInt) { return nullptr; }

Str S(const std::string &s) { return Str(s.c_str()); }

GlobalType *TypeOf(const Memv &objects) {
  WorldEditor &we = WorldEditorObj;
  for (Int i = 0; i < we.globalTypes.count(); i++)
    if (we.globalTypes.elm(i).objects == &objects) return &we.globalTypes.elm(i);
  return nullptr;
}

// The editor world of a plan, written area by area as a generator does (each area saved into
// the session and unloaded once filled), and its builds into fresh folders.
struct Scene {
  Plan plan;
  Int areas = 0; // per side
  std::string root, error;
  GPU::RecordingDevice device;
  Int builds = 0, mostLoaded = 0;
  std::vector<Int> terrainTris; // the build's level-0 terrain triangles of each area: the simplifier's targets

  void start() {
    char pattern[] = "/tmp/kv_worldbuild_bench_XXXXXX";
    root = mkdtemp(pattern);
    if (!Cpu.cores) Cpu.detect();
    D3DDevice = &device;
    Display.setTechHook(NoTech);
    Display.setTechHook2(NoForward);
    Display.setTechHook3(NoBlendLight);
    Physics.createTry(1, false, Str(u"Bin"));
    ShaderStore.mode = RESOURCE_NULL; // the water's effect shaders are the renderer's: none here
  }

  // The demo land: the data builder's steps before the worlds make its resources (a plain pak
  // added to the pak set), the world generator writes its editor world from the source and builds
  // it; the editor world is copied once the build has flushed it, and opened.
  struct Land {};
  explicit Scene(Land) : plan(DEMO_AREAS), areas(DEMO_AREAS) {
    start();
    std::vector<DataStep> steps;
    for (DataStep &step : DataPakSteps(KV_SOURCE_DIR))
      if (step.name != "worlds") steps.push_back(step);
    DataBuildOptions o;
    o.workDir = root + "/data";
    o.pakPath = root + "/resources.pak";
    o.builderId = "WorldBuild_bench";
    if (!RunDataBuild(steps, o) || !Paks.add(S(o.pakPath))) {
      error = "the data builder's steps failed";
      return;
    }
    WorldGenOptions g;
    g.source = std::string(KV_SOURCE_DIR) + "/data/world/land/world.txt";
    g.outRoot = root + "/gen";
    g.tempDir = root + "/gentemp";
    const std::string edit = g.tempDir + "/land.world.edit/edit", copy = root + "/land";
    Bool copied = false;
    g.poll = [&](double, const std::string &) {
      if (!copied && WorldBuild.stage.load() >= 2) { // stage 1 has saved everything
        std::error_code ec;
        std::filesystem::copy(edit, copy, std::filesystem::copy_options::recursive, ec);
        copied = !ec;
      }
      return true;
    };
    WorldGenReport report;
    std::string genError;
    if (!GenerateWorld(g, report, genError) || !copied) {
      error = "the demo land was not generated: " + genError;
      return;
    }
    // The generator ends with the editor closed and its stores emptied: open the copy as it was.
    Display.setTechHook(NoTech);
    Display.setTechHook2(NoForward);
    Display.setTechHook3(NoBlendLight);
    ShaderStore.mode = RESOURCE_NULL;
    WorldEditor &we = WorldEditorObj;
    we.registerGlobalTypes();
    we.openSession(S(copy), S(copy + "/Temp bench"));
    we.terrainDetail = 0;
    we.gridLevel = 0;
    we.physStorage[0] = we.physStorage[1] = true;
    we.physStorage[2] = false;
    if (we.areaSize() != SIZE || we.settings.world.heightmapRes != RES) error = "the demo land is not 32 m, 33 heights";
    std::error_code ec;
    std::filesystem::remove_all(root + "/gen", ec);
  }

  explicit Scene(Int n) : plan(n), areas(n) {
    start();
    std::filesystem::create_directories(root + "/w/Edit/Area");
    WorldEditor &we = WorldEditorObj;
    we.registerGlobalTypes();
    we.openSession(S(root + "/w"), S(root + "/w/Temp bench"));
    we.settings.world.setAreaSize(SIZE);
    we.settings.world.setHeightmapRes(RES);
    we.settings.world.setPathRes(32);
    we.settings.path.setAreaSize(SIZE);
    we.terrainDetail = 0;
    we.physStorage[0] = we.physStorage[1] = true;
    we.physStorage[2] = false;
    Mesh boxMesh;
    boxMesh.createParts(1);
    boxMesh.parts[0].geometry.createBox(Box(Vec(-1, 0, -1), Vec(1, 2, 1)));
    boxMesh.computeBox();
    boxMesh.save(S(root + "/box.mesh"));
    PhysBody boxBody;
    boxBody.newPart().create(Box(Vec(-1, 0, -1), Vec(1, 2, 1)), 1);
    boxBody.save(S(root + "/box.phys"));
    MeshRef mesh;
    mesh.load(S(root + "/box.mesh"));
    PhysBodyRef phys;
    phys.load(S(root + "/box.phys"));

    std::vector<std::vector<const Placed *>> byCell(size_t(n * n));
    for (const Placed &p : plan.objects) {
      const VecI2 c = we.areaCell(p.matrix.pos);
      if (c.x >= 0 && c.y >= 0 && c.x < n && c.y < n) byCell[size_t(c.y * n + c.x)].push_back(&p);
    }
    for (Int y = 0; y < n; y++)
      for (Int x = 0; x < n; x++) {
        Area *a = we.getArea(VecI2(x, y));
        a->loadData();
        a->ensureHeightmap(false, false);
        for (Int j = 0; j < RES; j++)
          for (Int i = 0; i < RES; i++)
            a->heightmap->h(i, j) =
                plan.height((Flt(x) + Flt(i) / (RES - 1)) * SIZE, (Flt(y) + Flt(j) / (RES - 1)) * SIZE) / SIZE;
        a->heightmap->updateBox();
        a->setChanged(false);
        for (const Placed *p : byCell[size_t(y * n + x)]) {
          Obj &o = we.newObject();
          o.params.setInt1(true, p->access);
          o.params.setMesh(true, mesh);
          if (p->body) o.params.setPhys(true, phys);
          o.params.matrix = p->matrix;
          if (p->scaled) o.params.overrideFlags |= OBJ_OVR_SCALE;
          o.id.generate();
          o.changed(false);
          o.attach(false);
        }
        a->unloadData(); // memory stays one area's while writing
      }
    Lake &lake = we.lakes.add();
    lake.type = TypeOf(we.lakes);
    we.lakeList.add(&lake);
    lake.id.generate();
    lake.depth = plan.lakeDepth;
    Memc<Vec> &poly = lake.polys.New();
    for (const Vec2 &p : plan.lake) poly.add(Vec(p.x, plan.lakeHeight, p.y));
    lake.changed();
    we.saveAll();
    WorldBuildEnd(); // areas unloaded: every build loads them as a fresh run does
  }
  ~Scene() {
    WorldEditorObj.del();
    Paks.del();
    Physics.del();
    VertexDecls.del(); // the meshes made their declarations on the recording device, gone after this
    D3DDevice = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  std::string build() {
    const std::string out = root + "/out" + std::to_string(builds++);
    WorldBuildSetup s;
    s.gameWorldPath = S(out);
    s.gameDataPath = s.gameWorldPath + "/Game/";
    static_cast<WorldBuildSetup &>(WorldBuild) = s;
    if (!WorldBuildRun()) std::fprintf(stderr, "the build failed\n");
    mostLoaded = WorldBuild.mostLoaded;
    WorldBuildEnd();
    if (terrainTris.empty()) {
      terrainTris.assign(size_t(areas * areas), 0);
      for (Int y = 0; y < areas; y++)
        for (Int x = 0; x < areas; x++) {
          File f;
          if (!f.read(S(out + "/Game/Area/" + std::to_string(x) + ", " + std::to_string(y)))) continue;
          ChunkFileReader r;
          if (!r.init(f)) continue;
          while (File *c = r.next())
            if (EqualText(r.name(), "Mesh")) { // the first one is the terrain's
              MeshBundle b;
              if (b.load(*c, nullptr) && b.meshes.count) terrainTris[size_t(y * areas + x)] = b.meshes[0].triangleCount();
              break;
            }
        }
    }
    return out;
  }
};

Dbl FolderMB(const std::string &folder) {
  std::error_code ec;
  uintmax_t bytes = 0;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) bytes += it->file_size(ec);
  return Dbl(bytes) / (1 << 20);
}

Scene &DemoScene() {
  static Scene scene{Scene::Land()};
  return scene;
}

void BM_WorldBuild(benchmark::State &state) {
  Scene &scene = DemoScene();
  if (!scene.error.empty()) {
    state.SkipWithError(scene.error.c_str());
    return;
  }
  const Int saved = Cpu.cores;
  if (state.range(0) > 0) Cpu.cores = Int(state.range(0));
  for (auto _ : state) {
    const std::string out = scene.build();
    state.PauseTiming();
    state.counters["outMB"] = FolderMB(out);
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
    state.ResumeTiming();
  }
  state.counters["threads"] = Cpu.cores;
  state.counters["mostLoaded"] = scene.mostLoaded;
  Cpu.cores = saved;
  state.SetItemsProcessed(state.iterations() * scene.areas * scene.areas);
}
BENCHMARK(BM_WorldBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Where the all-core build's time goes: the build on its thread, its stage read every 0.2 ms.
void BM_WorldBuildStages(benchmark::State &state) {
  Scene &scene = DemoScene();
  if (!scene.error.empty()) {
    state.SkipWithError(scene.error.c_str());
    return;
  }
  Dbl seconds[10] = {};
  for (auto _ : state) {
    const std::string out = scene.root + "/out" + std::to_string(scene.builds++);
    WorldBuildSetup s;
    s.gameWorldPath = S(out);
    s.gameDataPath = s.gameWorldPath + "/Game/";
    auto last = std::chrono::steady_clock::now();
    Int stage = 0;
    if (!WorldBuildStart(s)) state.SkipWithError("the build did not start");
    while (WorldBuildActive()) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      const Int now = std::clamp(WorldBuild.stage.load(), 0, 9);
      if (now != stage) {
        const auto t = std::chrono::steady_clock::now();
        seconds[stage] += std::chrono::duration<Dbl>(t - last).count();
        last = t;
        stage = now;
      }
    }
    seconds[stage] += std::chrono::duration<Dbl>(std::chrono::steady_clock::now() - last).count();
    WorldBuildEnd();
    state.PauseTiming();
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
    state.ResumeTiming();
  }
  const char *names[10] = {"s0_start", "s1_flush", "s2_detect", "s3_terrain", "s4_embed", "s5_overlay",
                           "s6_water", "s7_paths", "s8_waypoints", "s9_done"};
  for (Int i = 0; i < 10; i++) state.counters[names[i]] = seconds[i] / Dbl(state.iterations());
}
BENCHMARK(BM_WorldBuildStages)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- the reference ---

struct RefArea {
  std::vector<Vec> pos;
  std::vector<UInt> indices; // simplified terrain, then the boxes of the area's small objects
};

// The eight corners of a box under m, with its 12 triangles.
void AddBox(const Box &box, const Matrix &m, std::vector<Vec> &pos, std::vector<UInt> &indices) {
  const UInt b = UInt(pos.size());
  for (Int c = 0; c < 8; c++) pos.push_back(box.corner(c) * m);
  static const UInt faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                    {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  for (auto &f : faces)
    for (UInt i : f) indices.push_back(b + i);
}

// The build's inputs as the reference takes them, read from the editor world before the clock
// runs: each area's heights (world units) and the boxes of its objects' bodies; the cut objects
// and the lakes' water whole, each with its bounds.
struct RefInputs {
  Int areas = 0;
  std::vector<std::vector<Flt>> heights;          // per area, RES x RES
  std::vector<std::vector<std::pair<Box, Matrix>>> boxes; // per area
  std::vector<Vec> largePos;
  std::vector<UInt> largeIndices;
  std::vector<Box> largeBounds;                       // per group
  std::vector<std::pair<size_t, size_t>> largeRanges; // index ranges of the groups

  void group(size_t from) {
    Box b(largePos[largeIndices[from]], largePos[largeIndices[from]]);
    for (size_t i = from; i < largeIndices.size(); i++) b.include(largePos[largeIndices[i]]);
    largeBounds.push_back(b);
    largeRanges.emplace_back(from, largeIndices.size());
  }

  void read(Int n) {
    WorldEditor &we = WorldEditorObj;
    areas = n;
    heights.assign(size_t(n * n), {});
    boxes.assign(size_t(n * n), {});
    for (Int y = 0; y < n; y++)
      for (Int x = 0; x < n; x++) {
        Area *a = we.getArea(VecI2(x, y));
        if (!a) continue;
        a->loadData();
        std::vector<Flt> &h = heights[size_t(y * n + x)];
        h.resize(RES * RES);
        for (Int j = 0; j < RES; j++)
          for (Int i = 0; i < RES; i++) h[size_t(j * RES + i)] = a->heightmap ? a->heightmap->heightSample(i, j) * SIZE : 0;
        for (Int i = 0; i < a->objectList.count; i++) {
          const Obj *o = a->objectList[i];
          const ObjectParams &p = o->params;
          Box box;
          // Grass and objects the path ignores stand in no path; a body is what the path sees.
          if (!p.phys || p.int1 == 3 || p.int2 == 1 || !ObjectBox(p.mesh, p.phys, box)) continue;
          if (p.int1 == 2 && IsLargeEmbed(*o, box, *a)) {
            const size_t from = largeIndices.size();
            AddBox(box, p.alignedMatrix(), largePos, largeIndices);
            group(from);
          } else {
            boxes[size_t(y * n + x)].emplace_back(box, p.alignedMatrix());
          }
        }
        a->unload(true);
      }
    for (Int i = 0; i < we.lakeList.count; i++) {
      MeshGeometry g;
      if (!we.lakeList[i] || !we.lakeList[i]->buildMesh(g) || !g.tri.count) continue;
      const UInt base = UInt(largePos.size());
      for (Int v = 0; v < g.vtx.count; v++) largePos.push_back(g.vtx.pos[v]);
      const size_t from = largeIndices.size();
      for (Int t = 0; t < g.tri.count; t++)
        for (Int c : {g.tri.ind[t].x, g.tri.ind[t].y, g.tri.ind[t].z}) largeIndices.push_back(base + UInt(c));
      group(from);
    }
  }
};

struct RefRun {
  Scene *scene = nullptr;
  const RefInputs *in = nullptr;
  std::vector<RefArea> areas;
  std::string folder;
};

void Triangulate(Int ax, Int ay, RefRun &run, RefArea &a) {
  const Int n = run.in->areas;
  const std::vector<Flt> &h = run.in->heights[size_t(ay * n + ax)];
  a.pos.resize(RES * RES);
  for (Int j = 0; j < RES; j++)
    for (Int i = 0; i < RES; i++) {
      const Flt x = (Flt(ax) + Flt(i) / (RES - 1)) * SIZE, z = (Flt(ay) + Flt(j) / (RES - 1)) * SIZE;
      a.pos[size_t(j * RES + i)] = Vec(x, h[size_t(j * RES + i)], z);
    }
  std::vector<UInt> tris;
  tris.reserve((RES - 1) * (RES - 1) * 6);
  for (Int j = 0; j < RES - 1; j++)
    for (Int i = 0; i < RES - 1; i++) {
      const UInt v = UInt(j * RES + i);
      for (UInt t : {v, v + RES, v + RES + 1, v, v + RES + 1, v + 1}) tris.push_back(t);
    }
  const Int ours = run.scene->terrainTris.empty() ? 0 : run.scene->terrainTris[size_t(ay * n + ax)];
  const size_t target = size_t(ours > 0 ? ours : 400) * 3;
  a.indices.resize(tris.size());
  const size_t kept = meshopt_simplify(a.indices.data(), tris.data(), tris.size(), &a.pos[0].x, a.pos.size(),
                                       sizeof(Vec), target, 0.05f, 0, nullptr);
  a.indices.resize(kept);
}

std::vector<Byte> Lzma4(const std::vector<Byte> &in) {
  lzma_options_lzma opt;
  lzma_lzma_preset(&opt, 4);
  lzma_filter f[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream strm = LZMA_STREAM_INIT;
  std::vector<Byte> out(in.size() + in.size() / 2 + 1024);
  if (lzma_raw_encoder(&strm, f) != LZMA_OK) return {};
  strm.next_in = in.data();
  strm.avail_in = in.size();
  strm.next_out = out.data();
  strm.avail_out = out.size();
  if (lzma_code(&strm, LZMA_FINISH) != LZMA_STREAM_END) out.clear();
  else out.resize(out.size() - strm.avail_out);
  lzma_end(&strm);
  return out;
}

// Recast over the area's 3 x 3 cells, as the build's path settings set it up.
std::vector<Byte> NavTile(Int ax, Int ay, const RefRun &run, std::vector<Byte> &field) {
  const Int n = run.in->areas;
  std::vector<Flt> verts;
  std::vector<Int> tris;
  auto addMesh = [&](const RefArea &a, size_t from, size_t to) {
    const Int base = Int(verts.size() / 3);
    for (const Vec &p : a.pos) verts.insert(verts.end(), {p.x, p.y, p.z});
    for (size_t i = from; i < to; i++) tris.push_back(base + Int(a.indices[i]));
  };
  for (Int y = ay - 1; y <= ay + 1; y++)
    for (Int x = ax - 1; x <= ax + 1; x++)
      if (x >= 0 && y >= 0 && x < n && y < n) {
        const RefArea &a = run.areas[size_t(y * n + x)];
        addMesh(a, 0, a.indices.size());
      }
  const PathSettings s = WorldEditorObj.settings.path;
  const Int cells = Int(std::floor(s.areaSize / s.cellSize + 0.5f));
  rcConfig cfg{};
  cfg.cs = s.areaSize / Flt(cells);
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.maxSlopeAngle * 57.29578f;
  cfg.walkableHeight = Int(std::ceil(s.controllerHeight / cfg.ch));
  cfg.walkableClimb = Int(std::floor(s.maxClimbHeight / cfg.ch));
  cfg.walkableRadius = Int(std::ceil(s.controllerRadius / cfg.cs));
  cfg.borderSize = cfg.walkableRadius + 3;
  cfg.tileSize = cells;
  cfg.width = cfg.height = cells + 2 * cfg.borderSize;
  cfg.maxEdgeLen = Int(12.0 / Dbl(cfg.cs));
  cfg.maxSimplificationError = 1.3f;
  cfg.minRegionArea = 64;
  cfg.mergeRegionArea = 400;
  cfg.maxVertsPerPoly = 6;
  const Flt border = Flt(cfg.borderSize) * cfg.cs;
  const Flt x0 = Flt(ax) * SIZE - border, x1 = Flt(ax + 1) * SIZE + border;
  const Flt z0 = Flt(ay) * SIZE - border, z1 = Flt(ay + 1) * SIZE + border;
  // The cut objects and the pond where they reach the tile, once each: the geometry is only
  // what lies over the tile, so a reference that shares it unpieced is no slower for it.
  const RefInputs &in = *run.in;
  Int largeBase = -1;
  for (size_t g = 0; g < in.largeRanges.size(); g++) {
    const Box &b = in.largeBounds[g];
    if (b.max.x < x0 || b.min.x > x1 || b.max.z < z0 || b.min.z > z1) continue;
    if (largeBase < 0) {
      largeBase = Int(verts.size() / 3);
      for (const Vec &p : in.largePos) verts.insert(verts.end(), {p.x, p.y, p.z});
    }
    for (size_t i = in.largeRanges[g].first; i < in.largeRanges[g].second; i++)
      tris.push_back(largeBase + Int(in.largeIndices[i]));
  }
  Flt ymin = 1e9f, ymax = -1e9f;
  for (size_t i = 1; i < verts.size(); i += 3) ymin = std::min(ymin, verts[i]), ymax = std::max(ymax, verts[i]);
  const Flt bmin[3] = {x0, ymin, z0};
  const Flt bmax[3] = {x1, ymax, z1};
  rcContext ctx(false);
  rcHeightfield *hf = rcAllocHeightfield();
  rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, bmin, bmax, cfg.cs, cfg.ch);
  const Int nt = Int(tris.size() / 3), nv = Int(verts.size() / 3);
  std::vector<unsigned char> areasOf(size_t(nt), 0);
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts.data(), nv, tris.data(), nt, areasOf.data());
  rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areasOf.data(), nt, *hf, cfg.walkableClimb);
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
  rcCompactHeightfield *chf = rcAllocCompactHeightfield();
  rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf);
  rcFreeHeightField(hf);
  rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf);
  // The field as a record: cells, spans and areas.
  field.clear();
  auto put = [&](const void *p, size_t bytes) { field.insert(field.end(), (const Byte *)p, (const Byte *)p + bytes); };
  put(chf->cells, size_t(chf->width * chf->height) * sizeof(rcCompactCell));
  put(chf->spans, size_t(chf->spanCount) * sizeof(rcCompactSpan));
  put(chf->areas, size_t(chf->spanCount));
  rcBuildDistanceField(&ctx, *chf);
  rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea);
  rcContourSet *cset = rcAllocContourSet();
  rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset, RC_CONTOUR_TESS_WALL_EDGES);
  rcPolyMesh *pm = rcAllocPolyMesh();
  rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pm);
  for (Int i = 0; i < pm->npolys; i++) pm->flags[i] = pm->areas[i] ? 1 : 0;
  dtNavMeshCreateParams params{};
  params.verts = pm->verts;
  params.vertCount = pm->nverts;
  params.polys = pm->polys;
  params.polyAreas = pm->areas;
  params.polyFlags = pm->flags;
  params.polyCount = pm->npolys;
  params.nvp = pm->nvp;
  params.walkableHeight = s.controllerHeight;
  params.walkableRadius = s.controllerRadius;
  params.walkableClimb = s.maxClimbHeight;
  params.tileX = ax;
  params.tileY = ay;
  std::memcpy(params.bmin, pm->bmin, sizeof(params.bmin));
  std::memcpy(params.bmax, pm->bmax, sizeof(params.bmax));
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  unsigned char *data = nullptr;
  int size = 0;
  std::vector<Byte> out;
  if (pm->npolys && dtCreateNavMeshData(&params, &data, &size)) {
    out.assign(data, data + size);
    dtFree(data);
  }
  rcFreePolyMesh(pm);
  rcFreeContourSet(cset);
  rcFreeCompactHeightfield(chf);
  return out;
}

void RefTerrain(Int i, Ptr user) {
  RefRun &run = *static_cast<RefRun *>(user);
  const Int n = run.in->areas;
  RefArea &a = run.areas[size_t(i)];
  Triangulate(i % n, i / n, run, a);
  // The collision tree of the simplified terrain.
  {
    btTriangleIndexVertexArray array(Int(a.indices.size() / 3), reinterpret_cast<int *>(a.indices.data()), 12,
                                     Int(a.pos.size()), &a.pos[0].x, sizeof(Vec));
    btBvhTriangleMeshShape shape(&array, true, true);
    benchmark::DoNotOptimize(shape.getOptimizedBvh());
  }
  // The bodies of the area's objects, as they stand on the ground.
  for (const auto &b : run.in->boxes[size_t(i)]) AddBox(b.first, b.second, a.pos, a.indices);
}

void RefPath(Int i, Ptr user) {
  RefRun &run = *static_cast<RefRun *>(user);
  const Int n = run.in->areas;
  std::vector<Byte> field;
  const std::vector<Byte> tile = NavTile(i % n, i / n, run, field);
  const std::vector<Byte> packed = Lzma4(field);
  const RefArea &a = run.areas[size_t(i)];
  FILE *f = std::fopen((run.folder + "/" + std::to_string(i)).c_str(), "wb");
  if (!f) return;
  std::fwrite(a.pos.data(), sizeof(Vec), a.pos.size(), f);
  std::fwrite(a.indices.data(), 4, a.indices.size(), f);
  std::fwrite(tile.data(), 1, tile.size(), f);
  std::fwrite(packed.data(), 1, packed.size(), f);
  std::fclose(f);
}

void BM_Reference(benchmark::State &state) {
  Scene &scene = DemoScene();
  if (!scene.error.empty()) {
    state.SkipWithError(scene.error.c_str());
    return;
  }
  if (scene.terrainTris.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(scene.build(), ec); // the counts to simplify to are the build's
  }
  static RefInputs inputs;
  static Dbl readSeconds = 0; // every editor area loaded and unloaded once, on one thread, as the block walk does
  if (!inputs.areas) {
    const auto start = std::chrono::steady_clock::now();
    inputs.read(scene.areas);
    readSeconds = std::chrono::duration<Dbl>(std::chrono::steady_clock::now() - start).count();
  }
  const Int threads = state.range(0) > 0 ? Int(state.range(0)) : Cpu.cores;
  const Int areas = scene.areas * scene.areas;
  Int n = 0;
  for (auto _ : state) {
    RefRun run;
    run.scene = &scene;
    run.in = &inputs;
    run.areas.assign(size_t(areas), RefArea());
    run.folder = scene.root + "/ref" + std::to_string(n++);
    std::filesystem::create_directories(run.folder);
    RunOnThreads(areas, RefTerrain, &run, threads);
    RunOnThreads(areas, RefPath, &run, threads);
    state.PauseTiming();
    state.counters["outMB"] = FolderMB(run.folder);
    Long tris = 0;
    for (Int t : scene.terrainTris) tris += t;
    state.counters["terrainTris"] = Dbl(tris) / Dbl(areas);
    std::error_code ec;
    std::filesystem::remove_all(run.folder, ec);
    state.ResumeTiming();
  }
  state.counters["threads"] = threads;
  state.counters["editorAreasReadS"] = readSeconds;
  state.SetItemsProcessed(state.iterations() * areas);
}
BENCHMARK(BM_Reference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- peak resident size, one world per process ---

constexpr const char *CHILD_AREAS = "KV_WORLDBUILD_RSS_AREAS", *CHILD_OUT = "KV_WORLDBUILD_RSS_OUT";

// The process's peak resident size and its current one, in MB (from /proc/self/status).
void ResidentMB(Dbl &peak, Dbl &now) {
  peak = now = -1;
  std::ifstream in("/proc/self/status");
  std::string key;
  long kb = 0;
  while (in >> key) {
    if (key == "VmHWM:" && in >> kb) peak = Dbl(kb) / 1024;
    else if (key == "VmRSS:" && in >> kb) now = Dbl(kb) / 1024;
  }
}

// In the child: the world written, its peak so far; the peak reset to the resident size, one build.
void RssChild(benchmark::State &state, Int areas) {
  for (auto _ : state) {
    Dbl basePeak, base, writePeak, written, peak, after;
    ResidentMB(basePeak, base);
    // 0: the demo land (its writing peak then includes the data steps and the generator's build)
    auto scene = areas ? std::make_unique<Scene>(areas) : std::make_unique<Scene>(Scene::Land());
    if (!scene->error.empty()) {
      state.SkipWithError(scene->error.c_str());
      return;
    }
    ResidentMB(writePeak, written);
    Bool reset = false;
    if (std::FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
      reset = std::fputs("5", f) >= 0;
      reset = std::fclose(f) == 0 && reset;
    }
    const auto start = std::chrono::steady_clock::now();
    scene->build();
    const Dbl seconds = std::chrono::duration<Dbl>(std::chrono::steady_clock::now() - start).count();
    ResidentMB(peak, after);
    if (const char *out = std::getenv(CHILD_OUT)) {
      std::ofstream o(out);
      o << base << ' ' << writePeak << ' ' << written << ' ' << (reset ? peak : -1.0) << ' ' << scene->mostLoaded
        << ' ' << seconds << '\n';
    }
  }
}

const bool ChildRegistered = [] {
  if (const char *a = std::getenv(CHILD_AREAS))
    benchmark::RegisterBenchmark("WorldBuildRssChild", RssChild, Int(std::atoi(a)))->Iterations(1);
  return true;
}();

struct ChildResult {
  Dbl base = -1, writePeak = -1, written = -1, buildPeak = -1, mostLoaded = -1, seconds = -1;
  Bool ok = false;
};

// Runs this program again with one child benchmark and the given variables; its standard output
// goes to stdoutPath (or nowhere), its standard error nowhere (its table is not ours).
Bool Spawn(const char *filter, const std::vector<std::string> &vars, const char *stdoutPath) {
  std::vector<std::string> env;
  for (char **e = environ; *e; e++)
    if (std::strncmp(*e, "KV_WORLDBUILD_", 14)) env.push_back(*e);
  for (const std::string &v : vars) env.push_back(v);
  std::vector<char *> envp;
  for (std::string &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = "/proc/self/exe", flag = std::string("--benchmark_filter=^") + filter + "/";
  char *argv[] = {exe.data(), flag.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, stdoutPath ? stdoutPath : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string TempFile() {
  char path[] = "/tmp/kv_worldbuild_out_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return std::string();
  close(fd);
  return path;
}

ChildResult RunChild(Int areas) {
  ChildResult r;
  const std::string path = TempFile();
  if (path.empty()) return r;
  if (Spawn("WorldBuildRssChild", {std::string(CHILD_AREAS) + "=" + std::to_string(areas), std::string(CHILD_OUT) + "=" + path},
            nullptr)) {
    std::ifstream in(path);
    r.ok = bool(in >> r.base >> r.writePeak >> r.written >> r.buildPeak >> r.mostLoaded >> r.seconds);
  }
  std::remove(path.c_str());
  return r;
}

void BM_PeakRss(benchmark::State &state) {
  ChildResult land, small, large;
  for (auto _ : state) {
    land = RunChild(0);
    small = RunChild(DEMO_AREAS);
    large = RunChild(2 * DEMO_AREAS);
    if (!land.ok || !small.ok || !large.ok) state.SkipWithError("a world's process failed");
  }
  auto report = [&](const char *name, const ChildResult &r) {
    const std::string n(name);
    state.counters[n + "_baseMB"] = r.base;
    state.counters[n + "_writePeakMB"] = r.writePeak;
    state.counters[n + "_buildPeakMB"] = r.buildPeak;
    state.counters[n + "_mostLoaded"] = r.mostLoaded;
    state.counters[n + "_buildS"] = r.seconds;
  };
  report("land", land);
  report("w12", small);
  report("w24", large);
  // The build's peak: the 24 x 24 world against the demo land.
  state.counters["buildPeakRatio24_land"] = land.buildPeak > 0 ? large.buildPeak / land.buildPeak : -1;
  const Dbl peakSmall = std::max(small.writePeak, small.buildPeak), peakLarge = std::max(large.writePeak, large.buildPeak);
  state.counters["peakRatio24_12"] = peakSmall > 0 ? peakLarge / peakSmall : -1;
  state.counters["buildPeakRatio24_12"] = small.buildPeak > 0 ? large.buildPeak / small.buildPeak : -1;
  // Above what the process held before the world: the build's own growth.
  const Dbl growSmall = small.buildPeak - small.written, growLarge = large.buildPeak - large.written;
  state.counters["growthRatio24_12"] = growSmall > 0 ? growLarge / growSmall : -1;
}
BENCHMARK(BM_PeakRss)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

// --- the unchanged re-run ---

namespace {

constexpr const char *RERUN_OUT = "KV_WORLDBUILD_RERUN_OUT";
constexpr Int RERUNS = 5;

// In the child: the data builder's steps into a fresh work folder (the demo land built from its
// source on the way), then runs on the unchanged sources, each timed.
void RerunChild(benchmark::State &state) {
  for (auto _ : state) {
    GPU::RecordingDevice device; // the image steps keep their levels in it
    D3DDevice = &device;
    char pattern[] = "/tmp/kv_worldbuild_rerun_XXXXXX";
    const std::string work = mkdtemp(pattern);
    DataBuildOptions o;
    o.workDir = work + "/work";
    o.pakPath = work + "/data.pak";
    o.builderId = HashFile("/proc/self/exe");
    const std::vector<DataStep> steps = DataPakSteps(KV_SOURCE_DIR);
    auto start = std::chrono::steady_clock::now();
    DataBuildReport first;
    const Bool built = RunDataBuild(steps, o, &first);
    const Dbl firstSeconds = std::chrono::duration<Dbl>(std::chrono::steady_clock::now() - start).count();
    std::vector<Dbl> times;
    Bool skipped = built;
    for (Int i = 0; i < RERUNS && built; i++) {
      DataBuildReport again;
      start = std::chrono::steady_clock::now();
      o.builderId = HashFile("/proc/self/exe"); // as the data builder does on every run
      skipped = RunDataBuild(steps, o, &again) && skipped && again.built.empty() && !again.pakWritten &&
                std::find(again.skipped.begin(), again.skipped.end(), "worlds") != again.skipped.end();
      times.push_back(std::chrono::duration<Dbl>(std::chrono::steady_clock::now() - start).count());
    }
    VertexDecls.del(); // the steps' meshes made their declarations on the recording device
    D3DDevice = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    std::sort(times.begin(), times.end());
    if (const char *out = std::getenv(RERUN_OUT)) {
      std::ofstream f(out);
      f << "RESULT " << (built && skipped ? 1 : 0) << ' ' << firstSeconds << ' ' << (times.empty() ? -1.0 : times.front())
        << ' ' << (times.empty() ? -1.0 : times[times.size() / 2]) << '\n';
    }
  }
}

const bool RerunRegistered = [] {
  if (std::getenv(RERUN_OUT)) benchmark::RegisterBenchmark("WorldBuildRerunChild", RerunChild)->Iterations(1);
  return true;
}();

// The data builder on unchanged sources skips the worlds step (and every other): the time of such
// a run, after a first one in a fresh process; with the demo land's build time from the first.
void BM_UnchangedRerun(benchmark::State &state) {
  Dbl first = -1, fastest = -1, median = -1, landBuild = -1, landWrite = -1;
  Bool ok = false;
  for (auto _ : state) {
    const std::string result = TempFile(), log = TempFile();
    if (Spawn("WorldBuildRerunChild", {std::string(RERUN_OUT) + "=" + result}, log.c_str())) {
      std::ifstream in(result);
      std::string tag;
      Int skipped = 0;
      ok = bool(in >> tag >> skipped >> first >> fastest >> median) && skipped == 1;
      // "databuild: worlds: land: N areas, M objects: written in W s, built in B s"
      std::ifstream lines(log);
      for (std::string line; std::getline(lines, line);) {
        double w = 0, b = 0;
        const size_t at = line.find("worlds: land:");
        if (at != std::string::npos) {
          const size_t written = line.find("written in ");
          if (written != std::string::npos && std::sscanf(line.c_str() + written, "written in %lf s, built in %lf s", &w, &b) == 2)
            landWrite = w, landBuild = b;
        }
      }
    }
    std::remove(result.c_str());
    std::remove(log.c_str());
    if (!ok) state.SkipWithError("the data builder's child failed or did not skip the worlds step");
  }
  state.counters["firstRunS"] = first;
  state.counters["rerunFastestS"] = fastest;
  state.counters["rerunMedianS"] = median;
  state.counters["landWriteS"] = landWrite;
  state.counters["landBuildS"] = landBuild;
}
BENCHMARK(BM_UnchangedRerun)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
