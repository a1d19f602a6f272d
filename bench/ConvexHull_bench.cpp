// The convex hull of 1e5 seeded points, in a ball and on a sphere, against qhull (qh_new_qhull,
// triangulated output) on the same points given in doubles, prepared outside the timing. The
// counters give each side's number of hull vertexes.
#include "math/Ball.h"
#include "math/Random.h"
#include "mesh/MeshGeometry.h"

#include <benchmark/benchmark.h>
extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include <vector>

using namespace KV;

namespace {

struct Cloud {
  std::vector<Vec> pts;
  std::vector<Dbl> coords;
  explicit Cloud(Bool inside) {
    RandomGenerator r;
    r.seed(11, 22, 33);
    for (Int i = 0; i < 100000; i++) {
      Vec p = r.pointOnBall(Ball(1, Vec(0, 0, 0)), inside);
      pts.push_back(p);
      coords.push_back(p.x);
      coords.push_back(p.y);
      coords.push_back(p.z);
    }
  }
};
const Cloud &TheCloud(Bool inside) {
  static Cloud ball(true), sphere(false);
  return inside ? ball : sphere;
}

Int UsedVertexes(const MeshGeometry &g) {
  std::vector<Byte> used(size_t(g.vtx.count), 0);
  for (Int i = 0; i < g.tri.count; i++) used[size_t(g.tri.ind[i].x)] = used[size_t(g.tri.ind[i].y)] = used[size_t(g.tri.ind[i].z)] = 1;
  Int n = 0;
  for (Byte b : used) n += b;
  return n;
}

void BM_CreateConvex(benchmark::State &state) {
  const Cloud &c = TheCloud(state.range(0) != 0);
  MeshGeometry g;
  for (auto _ : state) {
    g.createConvex(c.pts.data(), Int(c.pts.size()));
    benchmark::DoNotOptimize(g.tri.ind);
  }
  state.counters["hullVertexes"] = UsedVertexes(g);
  state.counters["faces"] = g.tri.count;
}
BENCHMARK(BM_CreateConvex)->ArgName("ball")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_Qhull(benchmark::State &state) {
  const Cloud &c = TheCloud(state.range(0) != 0);
  std::vector<Dbl> coords;
  Int vertexes = 0, facets = 0;
  for (auto _ : state) {
    state.PauseTiming();
    coords = c.coords; // qhull may reorder its input
    state.ResumeTiming();
    qhT qhStorage;
    qhT *qh = &qhStorage;
    qh_zero(qh, stderr);
    char options[] = "qhull Qt";
    int err = qh_new_qhull(qh, 3, int(c.pts.size()), coords.data(), False, options, nullptr, stderr);
    if (err) state.SkipWithError("qhull failed");
    vertexes = Int(qh->num_vertices);
    facets = Int(qh->num_facets);
    qh_freeqhull(qh, !qh_ALL);
    int curlong, totlong;
    qh_memfreeshort(qh, &curlong, &totlong);
  }
  state.counters["hullVertexes"] = vertexes;
  state.counters["faces"] = facets;
}
BENCHMARK(BM_Qhull)->ArgName("ball")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
