// Path finding against the same work in raw Recast and Detour, on 4 x 4 areas of generated terrain
// with boxes. Cases: 10,000 path searches between random points on the same navigation mesh; a
// tile rebuilt around a door from its unpacked heightfield (the first rebuild's unpacking
// reported as unpack_ms); an area's build from its triangles.
#include "game/PathMesh.h"
#include "game/PathSettings.h"
#include "game/PathWorld.h"
#include "math/Random.h"
#include "math/Shape.h"
#include "mesh/MeshGeometry.h"
#include "misc/File.h"
#include "misc/compress/Compress.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>
#include <RecastAlloc.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace KV;

namespace {

constexpr Int AREAS = 4, PATHS = 10000, BOXES = 48;
constexpr Flt SIZE = 32, OVERLAP = 2; // an area's geometry reaches this far into its neighbours

// --- terrain ---

Flt Height(Flt x, Flt z) { return 1.5f * std::sin(x * 0.09f) * std::cos(z * 0.07f) + 0.5f * std::sin(z * 0.21f); }

// One ground and one set of boxes for all the areas. Each area is cut from the same height
// function and box list, so the overlapping strips of two neighbours agree.
struct Terrain {
  std::vector<Box> boxes;
  Terrain() {
    UInt seed = 12345;
    auto next = [&] {
      // A small generator of its own, so the boxes are the same on every run. The upper 24 bits of
      // the seed divided by 2^24 give a value from 0 up to, but not including, 1.
      seed = seed * 1664525u + 1013904223u;
      return Flt(seed >> 8) / Flt(1 << 24);
    };
    for (Int i = 0; i < BOXES; i++) {
      // Centres lie between 4 and 124 in a world of 128, and half widths stay below 4, so no box
      // crosses the world's edge.
      const Flt x = 4 + next() * (AREAS * SIZE - 8), z = 4 + next() * (AREAS * SIZE - 8);
      const Flt w = 1 + next() * 3, d = 1 + next() * 3, y = Height(x, z);
      boxes.push_back(Box(Vec(x - w, y - 1, z - d), Vec(x + w, y + 1 + next() * 2, z + d)));
    }
  }
  // The area's grid of 1-unit quads and the boxes over it, reaching into the neighbours.
  void area(Int cx, Int cz, MeshGeometry &geo) const {
    std::vector<Vec> pos;
    std::vector<VecI4> quads;
    const Flt x0 = cx * SIZE - OVERLAP, z0 = cz * SIZE - OVERLAP;
    // 32 + 2 x 2 = 36 quads along a side, which makes 37 x 37 vertices.
    const Int n = Int(SIZE + 2 * OVERLAP);
    for (Int j = 0; j <= n; j++)
      for (Int i = 0; i <= n; i++) pos.push_back(Vec(x0 + i, Height(x0 + i, z0 + j), z0 + j));
    for (Int j = 0; j < n; j++)
      for (Int i = 0; i < n; i++) {
        const Int a = j * (n + 1) + i;
        // In the first row with n = 36, quad 0 is 0, 37, 38, 1: first along z, then along x. This
        // winding gives a normal that points up, which Recast's slope test needs to treat the
        // ground as walkable.
        quads.push_back(VecI4(a, a + n + 1, a + n + 2, a + 1));
      }
    const Box reach(Vec(x0, -100, z0), Vec(x0 + n, 100, z0 + n));
    // A box that touches the area is added whole, even where it reaches beyond the grid.
    for (const Box &b : boxes) {
      if (!Cuts(b, reach)) continue;
      const Int at = Int(pos.size());
      for (Int c = 0; c < 8; c++) pos.push_back(b.corner(c));
      // Corner c: bit 0 max x, bit 1 max y, bit 2 max z.
      const Int faces[5][4] = {{2, 6, 7, 3}, {0, 2, 3, 1}, {5, 7, 6, 4}, {4, 6, 2, 0}, {1, 3, 7, 5}};
      // The corner numbers are shifted past the vertices already stored. The underside, where bit
      // 1 is clear in all four corners, is not among the five faces; it lies 1 unit below the
      // ground at the box's centre.
      for (auto &f : faces) quads.push_back(VecI4(at + f[0], at + f[1], at + f[2], at + f[3]));
    }
    geo.create(Int(pos.size()), 0, 0, Int(quads.size()), VTX_POS | QUAD_IND);
    std::memcpy(geo.vtx.pos, pos.data(), pos.size() * sizeof(Vec));
    std::memcpy(geo.quad.ind, quads.data(), quads.size() * sizeof(VecI4));
  }
};

const Terrain &TheTerrain() {
  static Terrain t;
  return t;
}

// The 16 areas built and joined in one path world.
struct Navigation {
  // Declared before the meshes so that it is destroyed after them, as they were added to it.
  PathWorld world;
  std::vector<std::unique_ptr<_PathMesh>> meshes;
  std::vector<Vec> from, to;
  Navigation() {
    world.create(SIZE);
    for (Int z = 0; z < AREAS; z++)
      for (Int x = 0; x < AREAS; x++) {
        MeshGeometry geo;
        TheTerrain().area(x, z, geo);
        // Meshes are stored row by row, so area (x, z) is at z * AREAS + x. LoadedArea relies on
        // this when it picks an index.
        meshes.emplace_back(new _PathMesh);
        meshes.back()->buildFromArea(geo, VecI2(x, z), PathSettings());
        meshes.back()->addToWorld(&world);
      }
    RandomGenerator random;
    // Fixed seeds, so each run and both searches get the same pairs of points.
    random.seed(7, 11, 13);
    for (Int i = 0; i < PATHS; i++)
      for (std::vector<Vec> *v : {&from, &to}) {
        // Points keep 1 unit from the world's edge and stand at ground height, even where a box
        // covers that spot; the searches have to snap them to a nearby polygon.
        const Flt x = random.range(1, AREAS * SIZE - 1), z = random.range(1, AREAS * SIZE - 1);
        v->push_back(Vec(x, Height(x, z), z));
      }
  }
};

Navigation &TheNavigation() {
  static Navigation n;
  return n;
}

// --- path search ---

void BM_FindPath_Ours(benchmark::State &state) {
  // Fetched before the timed loop, so that building the 16 areas on first use is not measured.
  Navigation &n = TheNavigation();
  Memc<Vec> points;
  for (auto _ : state) {
    Int found = 0;
    for (Int i = 0; i < PATHS; i++) found += n.world.findPath(n.from[i], n.to[i], points, -1, 1);
    benchmark::DoNotOptimize(found);
    // Reported so that the number of paths found can be compared with the Detour run.
    state.counters["found"] = found;
  }
}
BENCHMARK(BM_FindPath_Ours)->Unit(benchmark::kMillisecond);

// The same calls as a careful engineer makes them, on the same navigation mesh.
void BM_FindPath_Detour(benchmark::State &state) {
  Navigation &n = TheNavigation();
  dtNavMeshQuery *query = dtAllocNavMeshQuery();
  query->init(n.world.navMesh, PATH_QUERY_NODES);
  dtQueryFilter filter;
  // Only polygons whose flags include bit 0 are accepted.
  filter.setIncludeFlags(1);
  filter.setExcludeFlags(0);
  // Half sizes of the search box around a point: 2 units to each side, but 16 up and down, since a
  // point's height can differ from the mesh's.
  const Flt extents[3] = {2, 16, 2};
  std::vector<dtPolyRef> corridor(PATH_MAX_CORRIDOR);
  std::vector<Flt> straight(PATH_MAX_CORRIDOR * 3);
  for (auto _ : state) {
    Int found = 0;
    for (Int i = 0; i < PATHS; i++) {
      // Detour takes a point as three consecutive floats, so the address of x stands for the whole
      // vector.
      const Flt *a = &n.from[i].x, *b = &n.to[i].x;
      dtPolyRef start = 0, end = 0;
      Flt sp[3], ep[3];
      query->findNearestPoly(a, extents, &filter, &start, sp);
      // The end is looked up with one of the world's filters instead of the search filter, so it
      // may be a polygon that the search cannot enter.
      query->findNearestPoly(b, extents, &n.world.filters[3], &end, ep);
      // No polygon within the extents at either end; the pair is skipped and not counted as found.
      if (!start || !end) continue;
      Int count = 0;
      // When the end cannot be reached, Detour still returns a partial corridor that leads as near
      // to it as the search got.
      query->findPath(start, end, a, b, &filter, corridor.data(), &count, PATH_MAX_CORRIDOR);
      if (count <= 0) continue;
      Flt target[3] = {b[0], b[1], b[2]};
      // On such a partial corridor the target moves to the closest point of its last polygon, so
      // the straight path ends inside the corridor.
      if (corridor[count - 1] != end) query->closestPointOnPoly(corridor[count - 1], b, target, nullptr);
      Int points = 0;
      found += dtStatusSucceed(query->findStraightPath(a, target, corridor.data(), count, straight.data(), nullptr,
                                                       nullptr, &points, PATH_MAX_CORRIDOR));
    }
    benchmark::DoNotOptimize(found);
    state.counters["found"] = found;
  }
  dtFreeNavMeshQuery(query);
}
BENCHMARK(BM_FindPath_Detour)->Unit(benchmark::kMillisecond);

// --- rebuild around a door ---

// An inner area's mesh as the game loads it: tile and packed heightfield.
void LoadedArea(_PathMesh &mesh) {
  // Index 5 is area (1, 1), which has neighbours on all four sides. The mesh goes through save and
  // load in memory, and the file is rewound between the two so that reading starts at the
  // beginning.
  _PathMesh &built = *TheNavigation().meshes[AREAS + 1];
  File f;
  f.writeMemory();
  built.save(f);
  f.pos(0);
  mesh.load(f);
}
Shape Door() {
  const Vec c(SIZE * 1.5f, Height(SIZE * 1.5f, SIZE * 1.5f), SIZE * 1.5f);
  return Shape(Box(c - Vec(1.5f, 0, 0.2f), c + Vec(1.5f, 2.5f, 0.2f)));
}

void BM_DoorRebuild_Ours(benchmark::State &state) {
  _PathMesh mesh;
  LoadedArea(mesh);
  const PathSettings s;
  // The first rebuild's unpacking, by the same steps (decompress, read the record).
  auto t0 = std::chrono::steady_clock::now();
  File src(mesh.packedField.data, mesh.packedField.count), out;
  out.writeMemory();
  Decompress(src, out);
  out.pos(0);
  // The field is read into a separate mesh, so the mesh to be measured is still packed when its
  // first build runs.
  _PathMesh probe;
  probe.loadField(out);
  state.counters["unpack_ms"] = std::chrono::duration<Dbl, std::milli>(std::chrono::steady_clock::now() - t0).count();
  const Shape door = Door();
  // Done once outside the loop, so the timed builds start from a field that is already unpacked.
  mesh.build(&door, 1, s.controllerRadius, s.controllerHeight, s.maxClimbHeight); // unpacks
  for (auto _ : state) {
    mesh.build(&door, 1, s.controllerRadius, s.controllerHeight, s.maxClimbHeight);
    benchmark::DoNotOptimize(mesh.obstacleData.count);
  }
}
BENCHMARK(BM_DoorRebuild_Ours)->Unit(benchmark::kMillisecond);

// Repeats the door rebuild with direct Recast and Detour calls on the mesh's own unpacked field:
// mark the door, then regions, contours, polygons and tile data.
void BM_DoorRebuild_Recast(benchmark::State &state) {
  _PathMesh mesh;
  LoadedArea(mesh);
  const PathSettings s;
  const Shape door = Door();
  mesh.build(&door, 1, s.controllerRadius, s.controllerHeight, s.maxClimbHeight); // unpacks
  rcCompactHeightfield &chf = *mesh.field;
  // Marking writes into the mesh's own field, so the areas are saved here, put back before each
  // turn and once more at the end.
  std::vector<unsigned char> areas(chf.areas, chf.areas + chf.spanCount);
  PathBuildConfig cfg;
  SetupPathBuildConfig(cfg, chf.cs, chf.ch, s.controllerRadius, s.controllerHeight, s.maxClimbHeight);
  // false turns off the context's logging and timers.
  rcContext ctx(false);
  const Flt r = s.controllerRadius, h = s.controllerHeight;
  // The door is grown so that an agent can be treated as a point. With a radius of 0.5, x from
  // 46.5 to 49.5 becomes 46 to 50. It reaches down by the agent's height, which blocks floors
  // where the head would hit the door; the top is not raised, so a floor above it stays open.
  const Flt bmin[3] = {door.box.min.x - r, door.box.min.y - h, door.box.min.z - r};
  const Flt bmax[3] = {door.box.max.x + r, door.box.max.y, door.box.max.z + r};
  for (auto _ : state) {
    // The areas are all that marking changes; regions and distances are rebuilt whole.
    std::memcpy(chf.areas, areas.data(), areas.size());
    rcMarkBoxArea(&ctx, bmin, bmax, PATH_AREA_OBSTACLE, chf);
    // Each step needs the one before: regions grow from the distance field, contours follow the
    // regions, and polygons are made from the contours.
    rcBuildDistanceField(&ctx, chf);
    rcBuildRegions(&ctx, chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea);
    rcContourSet *cset = rcAllocContourSet();
    rcBuildContours(&ctx, chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset, RC_CONTOUR_TESS_WALL_EDGES);
    rcPolyMesh *pm = rcAllocPolyMesh();
    rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pm);
    // Recast leaves the polygon flags for the caller to set. Area 1 gets flag 1, area 2 gets flag
    // 2, and any other area gets 0, which a filter that includes flag 1 rejects.
    for (Int i = 0; i < pm->npolys; i++) pm->flags[i] = pm->areas[i] == 1 ? 1 : pm->areas[i] == 2 ? 2 : 0;
    dtNavMeshCreateParams p;
    // Zeroing leaves the fields not set below empty, so the tile has no detail mesh and no
    // off-mesh links.
    std::memset(&p, 0, sizeof(p));
    p.verts = pm->verts;
    p.vertCount = pm->nverts;
    p.polys = pm->polys;
    p.polyAreas = pm->areas;
    p.polyFlags = pm->flags;
    p.polyCount = pm->npolys;
    p.nvp = pm->nvp;
    p.walkableHeight = h;
    p.walkableRadius = r;
    p.walkableClimb = s.maxClimbHeight;
    p.tileX = 1;
    p.tileY = 1;
    std::memcpy(p.bmin, pm->bmin, sizeof(p.bmin));
    std::memcpy(p.bmax, pm->bmax, sizeof(p.bmax));
    p.cs = chf.cs;
    p.ch = chf.ch;
    p.buildBvTree = true;
    unsigned char *data = nullptr;
    int size = 0;
    dtCreateNavMeshData(&p, &data, &size);
    benchmark::DoNotOptimize(size);
    // Detour allocated the tile data, so its own dtFree has to release it. It is a separate block,
    // which is why the polygon mesh can go as well.
    dtFree(data);
    rcFreePolyMesh(pm);
    rcFreeContourSet(cset);
  }
  std::memcpy(chf.areas, areas.data(), areas.size());
}
BENCHMARK(BM_DoorRebuild_Recast)->Unit(benchmark::kMillisecond);

// --- build from an area ---

void BM_AreaBuild_Ours(benchmark::State &state) {
  MeshGeometry geo;
  TheTerrain().area(1, 1, geo);
  const PathSettings s;
  for (auto _ : state) {
    // A new mesh for each turn, so its construction and destruction are part of the measured time.
    _PathMesh mesh;
    mesh.buildFromArea(geo, VecI2(1, 1), s);
    benchmark::DoNotOptimize(mesh.navData.count);
  }
}
BENCHMARK(BM_AreaBuild_Ours)->Unit(benchmark::kMillisecond);

// The standard Recast pipeline with the same configuration on the same triangles.
void BM_AreaBuild_Recast(benchmark::State &state) {
  MeshGeometry geo;
  TheTerrain().area(1, 1, geo);
  const PathSettings s;
  std::vector<Int> tris;
  for (Int i = 0; i < geo.quad.count; i++) {
    const VecI4 &q = geo.quad.ind[i];
    // Splits the quad along its y-w diagonal and keeps the winding: 0, 37, 38, 1 becomes 0, 37, 1
    // and 1, 37, 38. Both normals still point up.
    tris.insert(tris.end(), {q.x, q.y, q.w, q.w, q.y, q.z});
  }
  const Int nt = Int(tris.size() / 3), nv = geo.vtx.count;
  std::vector<unsigned char> areas(static_cast<size_t>(nt));
  Int cells;
  Flt cs;
  PathAreaCells(s.areaSize, s.cellSize, cells, cs);
  PathBuildConfig cfg;
  SetupPathBuildConfig(cfg, cs, s.cellHeight, s.controllerRadius, s.controllerHeight, s.maxClimbHeight);
  // The border is added on both sides: 100 cells with a border of 4 would give 108.
  const Int width = cells + 2 * cfg.borderSize;
  Box box;
  geo.computeBox(box);
  const Flt border = Flt(cfg.borderSize) * cs;
  // Area (1, 1) spans 32 to 64, widened by the border, which the overlapping geometry fills with
  // ground. The cell count comes from s.areaSize but these bounds from SIZE, so the two have to be
  // equal for the grid to fit.
  const Flt bmin[3] = {SIZE - border, box.min.y, SIZE - border};
  const Flt bmax[3] = {2 * SIZE + border, box.max.y, 2 * SIZE + border};
  // The setting is in radians, while Recast expects degrees.
  const Flt slope = Flt(Dbl(s.maxSlopeAngle) * 57.29577951308232);
  rcContext ctx(false);
  for (auto _ : state) {
    // The slope test below sets steep triangles to 0, so each turn starts again with all of them
    // walkable.
    std::fill(areas.begin(), areas.end(), 1);
    rcHeightfield *solid = rcAllocHeightfield();
    rcCreateHeightfield(&ctx, *solid, width, width, bmin, bmax, cs, s.cellHeight);
    rcClearUnwalkableTriangles(&ctx, slope, &geo.vtx.pos[0].x, nv, tris.data(), nt, areas.data());
    rcRasterizeTriangles(&ctx, &geo.vtx.pos[0].x, nv, tris.data(), areas.data(), nt, *solid, cfg.walkableClimb);
    // The order matters: first low obstacles that can be stepped onto become walkable, then ledges
    // and spans with too little headroom lose it.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
    rcCompactHeightfield *chf = rcAllocCompactHeightfield();
    rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf);
    // The compact field holds its own data, so the solid one is no longer needed.
    rcFreeHeightField(solid);
    // Pulls the walkable area back from walls and edges by the agent's radius, so paths can treat
    // the agent as a point.
    rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf);
    rcBuildDistanceField(&ctx, *chf);
    rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea);
    rcContourSet *cset = rcAllocContourSet();
    rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset, RC_CONTOUR_TESS_WALL_EDGES);
    rcPolyMesh *pm = rcAllocPolyMesh();
    rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pm);
    for (Int i = 0; i < pm->npolys; i++) pm->flags[i] = pm->areas[i] == 1 ? 1 : pm->areas[i] == 2 ? 2 : 0;
    dtNavMeshCreateParams p;
    std::memset(&p, 0, sizeof(p));
    p.verts = pm->verts;
    p.vertCount = pm->nverts;
    p.polys = pm->polys;
    p.polyAreas = pm->areas;
    p.polyFlags = pm->flags;
    p.polyCount = pm->npolys;
    p.nvp = pm->nvp;
    p.walkableHeight = s.controllerHeight;
    p.walkableRadius = s.controllerRadius;
    p.walkableClimb = s.maxClimbHeight;
    p.tileX = 1;
    p.tileY = 1;
    std::memcpy(p.bmin, pm->bmin, sizeof(p.bmin));
    std::memcpy(p.bmax, pm->bmax, sizeof(p.bmax));
    p.cs = cs;
    p.ch = s.cellHeight;
    p.buildBvTree = true;
    unsigned char *data = nullptr;
    int size = 0;
    dtCreateNavMeshData(&p, &data, &size);
    benchmark::DoNotOptimize(size);
    dtFree(data);
    rcFreePolyMesh(pm);
    rcFreeContourSet(cset);
    rcFreeCompactHeightfield(chf); // ours frees its mesh each turn too
  }
}
BENCHMARK(BM_AreaBuild_Recast)->Unit(benchmark::kMillisecond);

} // namespace
