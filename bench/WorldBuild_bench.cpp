// The world build of a generated 4 x 4 world (areas of 32 m, 33 heights, rolling hills, a few
// constant boxes per area) against the same steps written directly on the libraries: the heights'
// triangles, meshopt_simplify to the build's triangle count, a Bullet BVH, Recast to
// dtCreateNavMeshData with the path settings over each area's 3 x 3 cells, LZMA level 4 of the
// compact heightfield, each area's bytes written to a file. Argument: threads (0: all cores);
// per area = the one-thread run's time per item.
#include "edit/world/WorldBuild.h"

#include "graphics/Display.h"
#include "misc/Cpu.h"
#include "misc/FileSystem.h"
#include "physics/PhysBody.h"
#include "physics/Physics.h"
#include "port/gpu/RecordingDevice.h"

#include <DetourAlloc.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <lzma.h>
#include <meshoptimizer.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace KV;
using namespace KV::Edit;

namespace {

constexpr Int AREAS = 4, RES = 33;
constexpr Flt SIZE = 32;

Flt Hill(Flt x, Flt z) { return 3 * std::sin(x * 0.11f) * std::cos(z * 0.07f) + 1.5f * std::sin((x + z) * 0.23f); }

ShaderTech *NoTech(Int, const MaterialSet *, UInt, Int, Bool) { return nullptr; }
ForwardTechSet *NoForward(const MaterialSet *, UInt, Int, Bool) { return nullptr; }
BlendLightTechSet *NoBlendLight(const MaterialSet *, UInt) { return nullptr; }

struct Scene {
  std::string root;
  GPU::RecordingDevice device;
  Int builds = 0;
  Int terrainTris = 0; // the build's level-0 triangles of one area, the simplifier's target

  Scene() {
    char pattern[] = "/tmp/kv_worldbuild_bench_XXXXXX";
    root = mkdtemp(pattern);
    std::filesystem::create_directories(root + "/w/Edit/Area");
    if (!Cpu.cores) Cpu.detect();
    D3DDevice = &device;
    Display.setTechHook(NoTech);
    Display.setTechHook2(NoForward);
    Display.setTechHook3(NoBlendLight);
    Physics.createTry(1, false, Str(u"Bin"));
    WorldEditor &we = WorldEditorObj;
    we.registerGlobalTypes();
    we.openSession(S(root + "/w"), S(root + "/w/Temp bench"));
    we.settings.world.setAreaSize(SIZE);
    we.settings.world.setHeightmapRes(RES);
    we.settings.path.setAreaSize(SIZE);
    we.terrainDetail = 0;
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
    for (Int y = 0; y < AREAS; y++)
      for (Int x = 0; x < AREAS; x++) {
        Area *a = we.getArea(VecI2(x, y));
        a->loadData();
        a->ensureHeightmap(false, false);
        for (Int j = 0; j < RES; j++)
          for (Int i = 0; i < RES; i++)
            a->heightmap->h(i, j) = Hill((Flt(x) + Flt(i) / (RES - 1)) * SIZE, (Flt(y) + Flt(j) / (RES - 1)) * SIZE) / SIZE;
        a->setChanged(false);
        for (Int k = 0; k < 4; k++) {
          Obj &o = we.newObject();
          o.params.matrix.identity();
          const Flt px = (Flt(x) + 0.2f + 0.2f * Flt(k)) * SIZE, pz = (Flt(y) + 0.5f) * SIZE;
          o.params.matrix.pos = Vec(px, Hill(px, pz), pz);
          o.params.setInt1(true, 1);
          o.params.setMesh(true, mesh);
          o.params.setPhys(true, phys);
          o.id.generate();
          o.changed(false);
          o.attach(false);
        }
      }
    we.saveAll();
    WorldBuildEnd(); // areas unloaded: every build loads them as a fresh run does
  }
  ~Scene() {
    WorldEditorObj.closeWorld();
    Physics.del();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  static Str S(const std::string &s) { return Str(s.c_str()); }

  std::string build() {
    const std::string out = root + "/out" + std::to_string(builds++);
    WorldBuildSetup s;
    s.gameWorldPath = S(out);
    s.gameDataPath = s.gameWorldPath + "/Game/";
    static_cast<WorldBuildSetup &>(WorldBuild) = s;
    if (!WorldBuildRun()) std::fprintf(stderr, "the build failed\n");
    WorldBuildEnd();
    if (!terrainTris) {
      Game::Area ga(VecI2(1, 1));
      Game::Area::Data d(&ga);
      File f;
      if (f.read(S(out + "/Game/Area/1, 1"))) d.load(f);
      for (Int m = 0; m < d.meshes.meshes.count; m++) terrainTris += d.meshes.meshes[m].triangleCount();
    }
    return out;
  }
};

Scene &TheScene() {
  static Scene scene;
  return scene;
}

void Threads(benchmark::State &state, Int &saved) {
  saved = Cpu.cores;
  if (state.range(0) > 0) Cpu.cores = Int(state.range(0));
}

void BM_WorldBuild(benchmark::State &state) {
  Scene &scene = TheScene();
  Int saved;
  Threads(state, saved);
  for (auto _ : state) {
    const std::string out = scene.build();
    state.PauseTiming();
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
    state.ResumeTiming();
  }
  Cpu.cores = saved;
  state.SetItemsProcessed(state.iterations() * AREAS * AREAS);
}
BENCHMARK(BM_WorldBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- the reference ---

struct RefArea {
  std::vector<Vec> pos;
  std::vector<UInt> indices; // simplified
};

void Triangulate(Int ax, Int ay, RefArea &a) {
  a.pos.resize(RES * RES);
  for (Int j = 0; j < RES; j++)
    for (Int i = 0; i < RES; i++) {
      const Flt x = (Flt(ax) + Flt(i) / (RES - 1)) * SIZE, z = (Flt(ay) + Flt(j) / (RES - 1)) * SIZE;
      a.pos[size_t(j * RES + i)] = Vec(x, Hill(x, z), z);
    }
  std::vector<UInt> tris;
  for (Int j = 0; j < RES - 1; j++)
    for (Int i = 0; i < RES - 1; i++) {
      const UInt v = UInt(j * RES + i);
      for (UInt t : {v, v + RES, v + RES + 1, v, v + RES + 1, v + 1}) tris.push_back(t);
    }
  const size_t target = size_t(TheScene().terrainTris > 0 ? TheScene().terrainTris : 400) * 3;
  a.indices.resize(tris.size());
  const size_t n = meshopt_simplify(a.indices.data(), tris.data(), tris.size(), &a.pos[0].x, a.pos.size(), sizeof(Vec),
                                    target, 0.05f, 0, nullptr);
  a.indices.resize(n);
  // Boxes of the objects, as their physical bodies stand on the ground.
  for (Int k = 0; k < 4; k++) {
    const Flt px = (Flt(ax) + 0.2f + 0.2f * Flt(k)) * SIZE, pz = (Flt(ay) + 0.5f) * SIZE, py = Hill(px, pz);
    const UInt b = UInt(a.pos.size());
    for (Int c = 0; c < 8; c++) a.pos.push_back(Vec(px + (c & 1 ? 1 : -1), py + (c & 2 ? 2 : 0), pz + (c & 4 ? 1 : -1)));
    const UInt faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                               {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    for (auto &f : faces)
      for (UInt i : f) a.indices.push_back(b + i);
  }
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
std::vector<Byte> NavTile(Int ax, Int ay, const std::vector<RefArea> &areas, std::vector<Byte> &field) {
  std::vector<Flt> verts;
  std::vector<Int> tris;
  for (Int y = ay - 1; y <= ay + 1; y++)
    for (Int x = ax - 1; x <= ax + 1; x++) {
      if (x < 0 || y < 0 || x >= AREAS || y >= AREAS) continue;
      const RefArea &a = areas[size_t(y * AREAS + x)];
      const Int base = Int(verts.size() / 3);
      for (const Vec &p : a.pos) verts.insert(verts.end(), {p.x, p.y, p.z});
      for (UInt i : a.indices) tris.push_back(base + Int(i));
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
  Flt ymin = 1e9f, ymax = -1e9f;
  for (size_t i = 1; i < verts.size(); i += 3) ymin = std::min(ymin, verts[i]), ymax = std::max(ymax, verts[i]);
  const Flt bmin[3] = {Flt(ax) * SIZE - border, ymin, Flt(ay) * SIZE - border};
  const Flt bmax[3] = {Flt(ax + 1) * SIZE + border, ymax, Flt(ay + 1) * SIZE + border};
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
  auto put = [&](const void *p, size_t n) { field.insert(field.end(), (const Byte *)p, (const Byte *)p + n); };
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

struct RefRun {
  std::vector<RefArea> areas = std::vector<RefArea>(size_t(AREAS * AREAS));
  std::string folder;
};

void RefTerrain(Int i, Ptr user) {
  RefRun &run = *static_cast<RefRun *>(user);
  RefArea &a = run.areas[size_t(i)];
  Triangulate(i % AREAS, i / AREAS, a);
  // The collision tree of the simplified triangles.
  btTriangleIndexVertexArray array(Int(a.indices.size() / 3), reinterpret_cast<int *>(a.indices.data()), 12,
                                   Int(a.pos.size()), &a.pos[0].x, sizeof(Vec));
  btBvhTriangleMeshShape shape(&array, true, true);
  benchmark::DoNotOptimize(shape.getOptimizedBvh());
}

void RefPath(Int i, Ptr user) {
  RefRun &run = *static_cast<RefRun *>(user);
  std::vector<Byte> field;
  const std::vector<Byte> tile = NavTile(i % AREAS, i / AREAS, run.areas, field);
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
  Scene &scene = TheScene();
  if (!scene.terrainTris) {
    std::error_code ec;
    std::filesystem::remove_all(scene.build(), ec); // the count to simplify to is the build's
  }
  const Int threads = state.range(0) > 0 ? Int(state.range(0)) : Cpu.cores;
  Int n = 0;
  for (auto _ : state) {
    RefRun run;
    run.folder = scene.root + "/ref" + std::to_string(n++);
    std::filesystem::create_directories(run.folder);
    RunOnThreads(AREAS * AREAS, RefTerrain, &run, threads);
    RunOnThreads(AREAS * AREAS, RefPath, &run, threads);
    state.PauseTiming();
    std::error_code ec;
    std::filesystem::remove_all(run.folder, ec);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * AREAS * AREAS);
}
BENCHMARK(BM_Reference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
