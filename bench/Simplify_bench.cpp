// simplify with the world build's values (normalCos 0, posDistance 0, normalDistance 0.05) on a
// noisy grid of about 200k triangles and on a ball, against meshoptimizer's meshopt_simplify asked
// for the triangle count ours reached (target error 1, so the count decides). The counters give
// each result's error over 1e5 samples spread by area on its triangles: for the grid the vertical
// distance to the input height field (the slopes are tiny), for the ball the distance to the unit
// sphere it approximates; "mean" and "max".
#include "math/Ball.h"
#include "math/Random.h"
#include "math/Triangle.h"
#include "mesh/MeshGeometry.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cmath>
#include <vector>

using namespace KV;

namespace {

constexpr Int GridSide = 317; // 316 x 316 quads, 199,712 triangles

Flt Noise(Int i, Int j) {
  UInt h = UInt(i) * 73856093u ^ UInt(j) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return (Flt(h & 0xFFFF) / 65535.f - 0.5f) * 0.002f;
}

struct Inputs {
  MeshGeometry grid, ball;
  Inputs() {
    grid.makeGrid(GridSide, GridSide, VTX_NRM);
    for (Int i = 0; i < GridSide; i++)
      for (Int j = 0; j < GridSide; j++) grid.vtx.pos[i * GridSide + j].z = Noise(i, j);
    grid.splitQuads(2).computeNormals(true);
    ball.createBall(Ball(1, Vec(0, 0, 0)), VTX_NRM, 96, 64).splitQuads(2).mergeVertexes(0, 0.000035f, true);
    ball.computeNormals(true);
  }
};
const Inputs &TheInputs() {
  static Inputs s;
  return s;
}

// The input grid's height at (x, y), interpolated on its triangles' quad cells.
Flt GridHeight(Flt x, Flt y) {
  const Flt c = Flt(GridSide - 1);
  Flt fx = Min(Max(x * c, 0.f), c - 1e-4f), fy = Min(Max(y * c, 0.f), c - 1e-4f);
  Int j = Int(fx), i = Int(fy);
  Flt u = fx - j, v = fy - i;
  Flt a = Noise(i, j), b = Noise(i, j + 1), d = Noise(i + 1, j), e = Noise(i + 1, j + 1);
  return (a * (1 - u) + b * u) * (1 - v) + (d * (1 - u) + e * u) * v;
}

void Errors(const std::vector<Vec> &pos, const std::vector<UInt> &ind, Bool isGrid, Dbl &mean, Dbl &max) {
  std::vector<Dbl> cumulative;
  Dbl total = 0;
  for (size_t t = 0; t + 2 < ind.size(); t += 3) {
    total += TriangleNormalRaw(pos[ind[t]], pos[ind[t + 1]], pos[ind[t + 2]]).length() / 2;
    cumulative.push_back(total);
  }
  RandomGenerator r;
  r.seed(3, 1, 4);
  mean = max = 0;
  const Int samples = 100000;
  for (Int s = 0; s < samples && total > 0; s++) {
    Dbl at = (Dbl(r.next()) / 4294967295.0) * total;
    size_t t = size_t(std::lower_bound(cumulative.begin(), cumulative.end(), at) - cumulative.begin());
    if (t >= cumulative.size()) t = cumulative.size() - 1;
    Flt a = r.unit(), b = r.unit();
    if (a + b > 1) a = 1 - a, b = 1 - b;
    const Vec &p0 = pos[ind[3 * t]], &p1 = pos[ind[3 * t + 1]], &p2 = pos[ind[3 * t + 2]];
    Vec p = p0 + (p1 - p0) * a + (p2 - p0) * b;
    Dbl d = isGrid ? std::fabs(p.z - GridHeight(p.x, p.y)) : std::fabs(p.length() - 1.0);
    mean += d;
    max = Max(max, d);
  }
  mean /= samples;
}

void Ours(benchmark::State &state, const MeshGeometry &in, Bool isGrid) {
  MeshGeometry src, out;
  for (auto _ : state) {
    state.PauseTiming();
    src.copy(in);
    state.ResumeTiming();
    src.simplify(0, 0, 0.05f, &out);
    benchmark::DoNotOptimize(out.tri.ind);
  }
  std::vector<Vec> pos(out.vtx.pos, out.vtx.pos + out.vtx.count);
  std::vector<UInt> ind;
  for (Int i = 0; i < out.tri.count; i++) ind.insert(ind.end(), {UInt(out.tri.ind[i].x), UInt(out.tri.ind[i].y), UInt(out.tri.ind[i].z)});
  Dbl mean, max;
  Errors(pos, ind, isGrid, mean, max);
  state.counters["triangles"] = out.tri.count;
  state.counters["mean"] = mean;
  state.counters["max"] = max;
}

// The triangle count ours reaches, for meshoptimizer's target.
Int OurCount(const MeshGeometry &in) {
  static Int counts[2] = {-1, -1};
  Int &c = counts[&in == &TheInputs().grid ? 0 : 1];
  if (c < 0) {
    MeshGeometry src, out;
    src.copy(in);
    src.simplify(0, 0, 0.05f, &out);
    c = out.tri.count;
  }
  return c;
}

void Meshopt(benchmark::State &state, const MeshGeometry &in, Bool isGrid) {
  std::vector<UInt> indices;
  for (Int i = 0; i < in.tri.count; i++) indices.insert(indices.end(), {UInt(in.tri.ind[i].x), UInt(in.tri.ind[i].y), UInt(in.tri.ind[i].z)});
  std::vector<UInt> dest(indices.size());
  const size_t target = size_t(OurCount(in)) * 3;
  size_t n = 0;
  for (auto _ : state) {
    n = meshopt_simplify(dest.data(), indices.data(), indices.size(), &in.vtx.pos[0].x, size_t(in.vtx.count), sizeof(Vec),
                         target, 1.f, 0, nullptr);
    benchmark::DoNotOptimize(dest.data());
  }
  std::vector<Vec> pos(in.vtx.pos, in.vtx.pos + in.vtx.count);
  dest.resize(n);
  Dbl mean, max;
  Errors(pos, dest, isGrid, mean, max);
  state.counters["triangles"] = Dbl(n / 3);
  state.counters["mean"] = mean;
  state.counters["max"] = max;
}

void BM_SimplifyGrid(benchmark::State &s) { Ours(s, TheInputs().grid, true); }
void BM_MeshoptGrid(benchmark::State &s) { Meshopt(s, TheInputs().grid, true); }
void BM_SimplifyBall(benchmark::State &s) { Ours(s, TheInputs().ball, false); }
void BM_MeshoptBall(benchmark::State &s) { Meshopt(s, TheInputs().ball, false); }
BENCHMARK(BM_SimplifyGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshoptGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimplifyBall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshoptBall)->Unit(benchmark::kMillisecond);

} // namespace
