// Polygon filling against GEOS's constrained Delaunay triangulation of the same shapes (its input
// geometries built outside the timing):
// - createFromPolygons (ear clipping, no weld) on 10,000 seeded star-shaped polygons of 8 to 64
//   points;
// - triangulateEdges on one outline of 2,000 points with 20 holes.
// The counters give each side's triangle count and filled area.
#include "math/Random.h"
#include "math/Triangle.h"
#include "mesh/MeshGeometry.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cmath>
#include <vector>

using namespace KV;

namespace {

// Times the engine's two polygon fills and GEOS's triangulation on one shared, seeded set of
// shapes. TheShapes builds that set once and holds every shape in both libraries' forms, made from
// the same points. The benchmarks only read it. Area sums half the length of each triangle's raw
// normal, so the engine's filled area can be set beside the one GEOS reports.
Dbl Area(const MeshGeometry &g) {
  Dbl a = 0;
  for (Int i = 0; i < g.tri.count; i++)
    a += TriangleNormalRaw(g.vtx.pos[g.tri.ind[i].x], g.vtx.pos[g.tri.ind[i].y], g.vtx.pos[g.tri.ind[i].z]).length() / 2;
  return a;
}

// Points around a centre at increasing angles with seeded radii: simple, mostly not convex.
std::vector<Vec> Star(RandomGenerator &r, Int n, Vec2 centre, Flt rMin, Flt rMax, Bool clockwise) {
  std::vector<Vec> p;
  for (Int i = 0; i < n; i++) {
    // Each point keeps to the middle of its own sector, so angles never tie or swap and the
    // outline cannot cross itself. With n = 8, point 2 lies between 2.1/8 and 2.9/8 of a turn, or
    // 94.5 to 130.5 degrees.
    Flt a = PI2 * (Flt(i) + r.range(0.1f, 0.9f)) / Flt(n) * (clockwise ? -1 : 1);
    Flt rad = r.range(rMin, rMax);
    p.push_back(Vec(centre.x + rad * std::cos(a), centre.y + rad * std::sin(a), 0));
  }
  return p;
}

// GEOS wants a ring closed by repeating its first point, hence the extra slot and the modulo: four
// points are written as 0, 1, 2, 3, 0. The ring takes ownership of the sequence.
GEOSGeometry *Ring(GEOSContextHandle_t ctx, const std::vector<Vec> &p) {
  GEOSCoordSequence *seq = GEOSCoordSeq_create_r(ctx, unsigned(p.size() + 1), 2);
  for (size_t i = 0; i <= p.size(); i++) GEOSCoordSeq_setXY_r(ctx, seq, unsigned(i), p[i % p.size()].x, p[i % p.size()].y);
  return GEOSGeom_createLinearRing_r(ctx, seq);
}

struct Shapes {
  GEOSContextHandle_t ctx = GEOS_init_r();
  Memc<Memc<Vec>> polys;
  std::vector<GEOSGeometry *> geosPolys;
  MeshGeometry outline;
  GEOSGeometry *geosOutline = nullptr;

  Shapes() {
    RandomGenerator r;
    r.seed(5, 6, 7);
    for (Int i = 0; i < 10000; i++) {
      // below(57) gives 0 to 56, so 8 to 64 points.
      std::vector<Vec> p = Star(r, 8 + Int(r.below(57)), Vec2(0, 0), 0.4f, 1, false);
      Memc<Vec> &m = polys.New();
      for (const Vec &v : p) m.add(v);
      // The polygon takes ownership of its ring.
      geosPolys.push_back(GEOSGeom_createPolygon_r(ctx, Ring(ctx, p), nullptr, 0));
    }
    // The outline walked clockwise (filled on its right), the holes the other way.
    std::vector<std::vector<Vec>> rings;
    rings.push_back(Star(r, 2000, Vec2(0, 0), 9, 10, true));
    for (Int h = 0; h < 20; h++) {
      Flt a = PI2 * Flt(h) / 20;
      // Holes alternate between distances 6 and 3 from the centre. With radii of at most 0.5 they
      // stay clear of each other and of the outline, whose points lie at 9 or more.
      Flt rad = h % 2 ? 3.f : 6.f;
      rings.push_back(Star(r, 12, Vec2(rad * std::cos(a), rad * std::sin(a)), 0.3f, 0.5f, false));
    }
    Int vertexes = 0;
    for (const auto &ring : rings) vertexes += Int(ring.size());
    // A closed ring has as many edges as points, so one count serves both.
    outline.create(vertexes, vertexes, 0, 0, VTX_POS | EDGE_FLAG);
    Int v = 0;
    for (const auto &ring : rings) {
      Int first = v;
      for (size_t i = 0; i < ring.size(); i++, v++) {
        outline.vtx.pos[v] = ring[i];
        // The last point of a ring links back to its first. The first hole holds vertexes 2000 to
        // 2011, so its last edge is (2011, 2000).
        outline.edge.ind[v] = VecI2(v, i + 1 < ring.size() ? v + 1 : first);
        outline.edge.flag[v] = 0x2;
      }
    }
    std::vector<GEOSGeometry *> holes;
    for (size_t i = 1; i < rings.size(); i++) holes.push_back(Ring(ctx, rings[i]));
    // The polygon takes over the ring geometries, but the holes array itself stays ours.
    geosOutline = GEOSGeom_createPolygon_r(ctx, Ring(ctx, rings[0]), holes.data(), unsigned(holes.size()));
  }
};
const Shapes &TheShapes() {
  // Built on the first call, which comes before that benchmark's timed loop, and reused by the
  // later ones.
  static Shapes s;
  return s;
}

void BM_CreateFromPolygons(benchmark::State &state) {
  const Shapes &s = TheShapes();
  MeshGeometry g;
  for (auto _ : state) {
    g.createFromPolygons(s.polys, -1, false);
    benchmark::DoNotOptimize(g.tri.ind);
  }
  state.counters["triangles"] = g.tri.count;
  state.counters["area"] = Area(g);
}
BENCHMARK(BM_CreateFromPolygons)->Unit(benchmark::kMillisecond);

void BM_GeosPolygons(benchmark::State &state) {
  const Shapes &s = TheShapes();
  Dbl area = 0;
  Int tris = 0;
  for (auto _ : state) {
    // Reset on each pass, so that the counters describe one pass and not the sum of them all.
    area = 0;
    tris = 0;
    for (GEOSGeometry *p : s.geosPolys) {
      GEOSGeometry *t = GEOSConstrainedDelaunayTriangulation_r(s.ctx, p);
      tris += GEOSGetNumGeometries_r(s.ctx, t);
      Dbl a = 0;
      GEOSArea_r(s.ctx, t, &a);
      area += a;
      GEOSGeom_destroy_r(s.ctx, t);
    }
  }
  state.counters["triangles"] = tris;
  state.counters["area"] = area;
}
BENCHMARK(BM_GeosPolygons)->Unit(benchmark::kMillisecond);

void BM_TriangulateEdges(benchmark::State &state) {
  const Shapes &s = TheShapes();
  MeshGeometry g;
  for (auto _ : state) {
    state.PauseTiming();
    // triangulateEdges writes its triangles into g itself, so each pass starts from a fresh copy,
    // made with the clock paused.
    g.copy(s.outline);
    state.ResumeTiming();
    g.triangulateEdges(false);
    benchmark::DoNotOptimize(g.tri.ind);
  }
  state.counters["triangles"] = g.tri.count;
  state.counters["area"] = Area(g);
}
BENCHMARK(BM_TriangulateEdges)->Unit(benchmark::kMillisecond);

void BM_GeosOutline(benchmark::State &state) {
  const Shapes &s = TheShapes();
  Dbl area = 0;
  Int tris = 0;
  for (auto _ : state) {
    GEOSGeometry *t = GEOSConstrainedDelaunayTriangulation_r(s.ctx, s.geosOutline);
    tris = GEOSGetNumGeometries_r(s.ctx, t);
    // One shape only: the area is overwritten on each pass, so it needs no reset.
    GEOSArea_r(s.ctx, t, &area);
    GEOSGeom_destroy_r(s.ctx, t);
  }
  state.counters["triangles"] = tris;
  state.counters["area"] = area;
}
BENCHMARK(BM_GeosOutline)->Unit(benchmark::kMillisecond);

} // namespace
