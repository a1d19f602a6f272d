// Mesh geometry tools on a sphere of about 1e6 vertexes, unwelded (every triangle has its own three
// vertexes), against references that do the same job:
// - the weld (epsilon 0) against meshoptimizer's exact vertex remap followed by its index and
//   vertex remaps (the welded geometry is the result on both sides);
// - vertex normals (by area) against a loop over the triangles;
// - adjacency on the welded sphere against a hash map of directed edges that gives every triangle
//   side its neighbour and builds the edge list;
// - the ray hit against a loop of the plain front-face ray-triangle test (Möller-Trumbore) over
//   every triangle, nearest hit kept. The engine's test grows triangles by EPS.
#include "math/Ball.h"
#include "math/Random.h"
#include "mesh/MeshGeometry.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

using namespace KV;

namespace {

// The sphere as a triangle soup: 2 · 408 · 408 triangles, 998784 vertexes.
struct Sphere {
  MeshGeometry soup, welded;
  Sphere() {
    MeshGeometry ball;
    ball.createBall(Ball(1, Vec(0, 0, 0)), 0, 408, 410).splitQuads(2);
    soup.create(ball.tri.count * 3, 0, ball.tri.count, 0, 0);
    for (Int i = 0; i < ball.tri.count; i++) {
      const VecI &t = ball.tri.ind[i];
      soup.vtx.pos[3 * i] = ball.vtx.pos[t.x];
      soup.vtx.pos[3 * i + 1] = ball.vtx.pos[t.y];
      soup.vtx.pos[3 * i + 2] = ball.vtx.pos[t.z];
      soup.tri.ind[i] = VecI(3 * i, 3 * i + 1, 3 * i + 2);
    }
    welded.copy(soup);
    welded.mergeVertexes(0, 0, false);
  }
};
const Sphere &TheSphere() {
  static Sphere s;
  return s;
}

void BM_MergeVertexes(benchmark::State &state) {
  const Sphere &s = TheSphere();
  MeshGeometry g;
  for (auto _ : state) {
    state.PauseTiming();
    g.copy(s.soup);
    state.ResumeTiming();
    g.mergeVertexes(0, 0, false);
    benchmark::DoNotOptimize(g.vtx.pos);
  }
  state.counters["vertexes"] = g.vtx.count;
}
BENCHMARK(BM_MergeVertexes)->Unit(benchmark::kMillisecond);

void BM_MergeVertexesMeshopt(benchmark::State &state) {
  const Sphere &s = TheSphere();
  const size_t n = size_t(s.soup.vtx.count), indexes = size_t(s.soup.tri.count) * 3;
  const unsigned *ind = reinterpret_cast<const unsigned *>(s.soup.tri.ind);
  std::vector<unsigned> remap(n), outInd(indexes);
  std::vector<Vec> outPos(n);
  size_t unique = 0;
  for (auto _ : state) {
    unique = meshopt_generateVertexRemap(remap.data(), ind, indexes, s.soup.vtx.pos, n, sizeof(Vec));
    meshopt_remapIndexBuffer(outInd.data(), ind, indexes, remap.data());
    meshopt_remapVertexBuffer(outPos.data(), s.soup.vtx.pos, n, sizeof(Vec), remap.data());
    benchmark::DoNotOptimize(outPos.data());
  }
  state.counters["vertexes"] = Dbl(unique);
}
BENCHMARK(BM_MergeVertexesMeshopt)->Unit(benchmark::kMillisecond);

void BM_ComputeNormals(benchmark::State &state) {
  MeshGeometry g;
  g.copy(TheSphere().soup);
  for (auto _ : state) {
    g.computeNormals(true);
    benchmark::DoNotOptimize(g.vtx.nrm);
  }
}
BENCHMARK(BM_ComputeNormals)->Unit(benchmark::kMillisecond);

void BM_ComputeNormalsLoop(benchmark::State &state) {
  const MeshGeometry &g = TheSphere().soup;
  std::vector<Vec> nrm(static_cast<size_t>(g.vtx.count));
  for (auto _ : state) {
    std::memset(nrm.data(), 0, nrm.size() * sizeof(Vec));
    const Vec *P = g.vtx.pos;
    for (Int i = 0; i < g.tri.count; i++) {
      const VecI &t = g.tri.ind[i];
      const Vec n = Cross(P[t.x] - P[t.z], P[t.y] - P[t.x]);
      nrm[size_t(t.x)] += n;
      nrm[size_t(t.y)] += n;
      nrm[size_t(t.z)] += n;
    }
    for (Vec &n : nrm) n.normalize();
    benchmark::DoNotOptimize(nrm.data());
  }
}
BENCHMARK(BM_ComputeNormalsLoop)->Unit(benchmark::kMillisecond);

void BM_ComputeAdjacency(benchmark::State &state) {
  MeshGeometry g;
  for (auto _ : state) {
    state.PauseTiming();
    g.copy(TheSphere().welded, VTX_POS | TRI_IND);
    state.ResumeTiming();
    g.computeAdjacency();
    benchmark::DoNotOptimize(g.edge.ind);
  }
  state.counters["edges"] = g.edge.count;
}
BENCHMARK(BM_ComputeAdjacency)->Unit(benchmark::kMillisecond);

void BM_ComputeAdjacencyHashMap(benchmark::State &state) {
  const MeshGeometry &g = TheSphere().welded;
  const Int tris = g.tri.count;
  std::vector<VecI> adjFace(static_cast<size_t>(tris)), adjEdge(static_cast<size_t>(tris));
  std::vector<VecI2> edgeInd, edgeFace;
  for (auto _ : state) {
    std::unordered_map<ULong, Int> half; // directed edge (from, to) -> triangle side 3·t + k
    half.reserve(size_t(tris) * 3);
    auto key = [](Int a, Int b) { return (ULong(UInt(a)) << 32) | UInt(b); };
    for (Int t = 0; t < tris; t++) {
      const Int *c = &g.tri.ind[t].x;
      for (Int k = 0; k < 3; k++) half.emplace(key(c[k], c[(k + 1) % 3]), 3 * t + k);
    }
    std::fill(adjFace.begin(), adjFace.end(), VecI(-1, -1, -1));
    std::fill(adjEdge.begin(), adjEdge.end(), VecI(-1, -1, -1));
    edgeInd.clear();
    edgeFace.clear();
    edgeInd.reserve(size_t(tris) * 3 / 2 + 16);
    edgeFace.reserve(size_t(tris) * 3 / 2 + 16);
    for (Int t = 0; t < tris; t++) {
      const Int *c = &g.tri.ind[t].x;
      for (Int k = 0; k < 3; k++) {
        if ((&adjEdge[size_t(t)].x)[k] >= 0) continue;
        const Int e = Int(edgeInd.size());
        edgeInd.push_back(VecI2(c[k], c[(k + 1) % 3]));
        (&adjEdge[size_t(t)].x)[k] = e;
        auto it = half.find(key(c[(k + 1) % 3], c[k]));
        if (it == half.end()) {
          edgeFace.push_back(VecI2(t, -1));
          continue;
        }
        const Int o = it->second / 3, j = it->second % 3;
        edgeFace.push_back(VecI2(t, o));
        (&adjFace[size_t(t)].x)[k] = o;
        (&adjFace[size_t(o)].x)[j] = t;
        (&adjEdge[size_t(o)].x)[j] = e;
      }
    }
    benchmark::DoNotOptimize(edgeInd.data());
  }
  state.counters["edges"] = Dbl(edgeInd.size());
}
BENCHMARK(BM_ComputeAdjacencyHashMap)->Unit(benchmark::kMillisecond);

// Rays from outside towards the sphere, about 3 in 4 hitting.
struct Rays {
  std::vector<Vec> starts, moves;
  Rays() {
    RandomGenerator r;
    r.seed(3, 4, 5);
    for (Int i = 0; i < 16; i++) {
      Vec s = Normalize(r.vec(-1, 1)) * 3;
      starts.push_back(s);
      moves.push_back(r.vec(-0.6f, 0.6f) - s);
    }
  }
};

void BM_RayHitGeometry(benchmark::State &state) {
  MeshGeometry g;
  g.copy(TheSphere().soup);
  if (state.range(0)) g.computeFaceNormals();
  Rays rays;
  Int hits = 0;
  for (auto _ : state)
    for (size_t i = 0; i < rays.starts.size(); i++) {
      Flt f;
      hits += RayHitGeometry(rays.starts[i], rays.moves[i], g, nullptr, &f);
      benchmark::DoNotOptimize(f);
    }
  state.counters["hits"] = Dbl(hits) / Dbl(state.iterations());
  state.SetItemsProcessed(state.iterations() * Long(rays.starts.size()));
}
BENCHMARK(BM_RayHitGeometry)->Arg(0)->Arg(1)->ArgName("storedNormals")->Unit(benchmark::kMillisecond);

void BM_RayHitLoop(benchmark::State &state) {
  const MeshGeometry &g = TheSphere().soup;
  Rays rays;
  Int hits = 0;
  for (auto _ : state)
    for (size_t r = 0; r < rays.starts.size(); r++) {
      const Vec s = rays.starts[r], m = rays.moves[r];
      Flt best = 2;
      const Vec *P = g.vtx.pos;
      for (Int i = g.tri.count - 1; i >= 0; i--) {
        const VecI &t = g.tri.ind[i];
        const Vec p0 = P[t.x], e1 = P[t.y] - p0, e2 = P[t.z] - p0;
        // Front faces: the engine's normal is Cross(e1, e2), and the ray moves against it.
        const Vec q = Cross(m, e2);
        const Flt det = Dot(e1, q);
        if (det <= 0) continue;
        const Vec d = s - p0;
        const Flt u = Dot(d, q);
        if (u < 0 || u > det) continue;
        const Vec r2 = Cross(d, e1);
        const Flt v = Dot(m, r2);
        if (v < 0 || u + v > det) continue;
        const Flt f = Dot(e2, r2) / det;
        if (f >= 0 && f <= 1 && f < best) best = f;
      }
      hits += best <= 1;
      benchmark::DoNotOptimize(best);
    }
  state.counters["hits"] = Dbl(hits) / Dbl(state.iterations());
  state.SetItemsProcessed(state.iterations() * Long(rays.starts.size()));
}
BENCHMARK(BM_RayHitLoop)->Unit(benchmark::kMillisecond);

} // namespace
