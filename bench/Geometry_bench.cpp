// Geometry tests on 1e6 random cases each: the engine's functions against references written here
// as a careful engineer would write them: clamps by min and max, and no branches on the random
// outcome where the test allows it. Where the engine's test does more (the ray against a triangle
// accepts points within EPS of it, with bevelled corners, and starts just behind its plane), the
// reference is the plain test.
// Cases: ray against box, ray against triangle, ball against box (overlap and distance), point to
// triangle distance.
#include "math/Ball.h"
#include "math/Random.h"
#include "math/Triangle.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace KV;

namespace {

const Int N = 1000000;

struct Data {
  std::vector<Box> boxes;
  std::vector<Ball> balls;
  std::vector<Triangle> tris;
  std::vector<Vec> starts, moves, triStarts, triMoves, points;

  Data() : boxes(N), balls(N), tris(N), starts(N), moves(N), triStarts(N), triMoves(N), points(N) {
    RandomGenerator g;
    g.seed(7, 8, 9);
    for (Int i = 0; i < N; i++) {
      Vec min = g.vec(-2, 2);
      boxes[i] = Box(min, min + g.vec(0.1f, 2));
      balls[i] = Ball(g.range(0.1f, 1), g.vec(-3, 3));
      Triangle &t = tris[i];
      t.set(g.vec(-1, 1), g.vec(-1, 1), g.vec(-1, 1));
      // Rays from all around, aimed near the middle: about half of them hit.
      starts[i] = g.vec(-6, 6);
      moves[i] = boxes[i].center() + g.vec(-1.5f, 1.5f) - starts[i];
      triStarts[i] = g.vec(-3, 3);
      triMoves[i] = ((t.p0 + t.p1 + t.p2) * (1.0f / 3) + g.vec(-0.5f, 0.5f) - triStarts[i]) * 1.5f;
      points[i] = g.vec(-2, 2);
    }
  }
};

Data &TheData() {
  static Data data;
  return data;
}

// Sums what a case gives over all cases, so that no call can be dropped.
template <class Case> void EveryCase(benchmark::State &state, Case one) {
  for (auto _ : state) {
    Flt sum = 0;
    for (Int i = 0; i < N; i++) sum += one(i);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * N);
}

// --- ray against box ---

void BM_RayHitsBox(benchmark::State &state) {
  Data &d = TheData();
  EveryCase(state, [&](Int i) {
    Flt frac;
    Vec hit;
    return RayHitsBox(d.starts[i], d.moves[i], d.boxes[i], &frac, &hit) ? frac + hit.x : 0.0f;
  });
}
BENCHMARK(BM_RayHitsBox);

// The slab test: the entry and exit fractions of the three slabs, entry at least 0. Ordered with
// min and max and tested once at the end: the early outs would branch on random data. A zero
// component (never drawn here, so the branch predicts) leaves only the inside-the-slab condition.
Bool SlabRayBox(const Vec &start, const Vec &move, const Box &box, Flt &frac, Vec &hit) {
  Flt enter = 0, exit = 3.4e38f;
  Bool parallelOut = false;
  for (Int j = 0; j < 3; j++) {
    Flt s = (&start.x)[j], m = (&move.x)[j], lo = (&box.min.x)[j], hi = (&box.max.x)[j];
    if (m == 0) {
      parallelOut |= (s < lo) | (s > hi);
      continue;
    }
    Flt inv = 1 / m, t0 = (lo - s) * inv, t1 = (hi - s) * inv;
    enter = std::max(enter, std::min(t0, t1));
    exit = std::min(exit, std::max(t0, t1));
  }
  frac = enter;
  hit = start + move * enter;
  return !parallelOut & (enter <= exit);
}

void BM_RayBoxReference(benchmark::State &state) {
  Data &d = TheData();
  EveryCase(state, [&](Int i) {
    Flt frac;
    Vec hit;
    return SlabRayBox(d.starts[i], d.moves[i], d.boxes[i], frac, hit) ? frac + hit.x : 0.0f;
  });
}
BENCHMARK(BM_RayBoxReference);

// --- ray against triangle ---

void BM_RayHitsTriangle(benchmark::State &state) {
  Data &d = TheData();
  EveryCase(state, [&](Int i) {
    Flt frac;
    Vec hit;
    return RayHitsTriangle(d.triStarts[i], d.triMoves[i], d.tris[i], &frac, &hit) ? frac + hit.x : 0.0f;
  });
}
BENCHMARK(BM_RayHitsTriangle);

// Moller-Trumbore, front faces only (the side the stored normal points to) and within the move.
// The barycentric and distance tests are scaled by the determinant and combined without early
// outs, which would branch on random data; the one division is the fraction itself.
Bool MollerTrumbore(const Vec &start, const Vec &move, const Triangle &tri, Flt &frac, Vec &hit) {
  Vec e1 = tri.p1 - tri.p0, e2 = tri.p2 - tri.p0;
  Vec p = Cross(move, e2);
  Flt det = Dot(e1, p); // <= 0: parallel, or the back face
  Vec s = start - tri.p0;
  Flt u = Dot(s, p);
  Vec q = Cross(s, e1);
  Flt v = Dot(move, q), t = Dot(e2, q);
  frac = t / det;
  hit = start + move * frac;
  return (det > 0) & (u >= 0) & (v >= 0) & (u + v <= det) & (t >= 0) & (t <= det);
}

void BM_RayTriangleReference(benchmark::State &state) {
  Data &d = TheData();
  EveryCase(state, [&](Int i) {
    Flt frac;
    Vec hit;
    return MollerTrumbore(d.triStarts[i], d.triMoves[i], d.tris[i], frac, hit) ? frac + hit.x : 0.0f;
  });
}
BENCHMARK(BM_RayTriangleReference);

// --- ball against box ---

void BM_BallBoxCuts(benchmark::State &state) {
  Data &d = TheData();
  EveryCase(state, [&](Int i) { return Flt(Cuts(d.boxes[i], d.balls[i])); });
}
BENCHMARK(BM_BallBoxCuts);

// The squared distance from the centre to its clamp into the box.
Flt CentreOutside2(const Box &box, const Ball &ball) {
  Flt d2 = 0;
  for (Int j = 0; j < 3; j++) {
    Flt c = (&ball.pos.x)[j];
    Flt lo = (&box.min.x)[j], hi = (&box.max.x)[j];
    Flt o = c - std::min(std::max(c, lo), hi);
    d2 += o * o;
  }
  return d2;
}

void BM_BallBoxCutsReference(benchmark::State &state) {
  Data &d = TheData();
  EveryCase(state, [&](Int i) { return Flt(CentreOutside2(d.boxes[i], d.balls[i]) <= d.balls[i].radius * d.balls[i].radius); });
}
BENCHMARK(BM_BallBoxCutsReference);

void BM_BallBoxDistance(benchmark::State &state) {
  Data &d = TheData();
  EveryCase(state, [&](Int i) { return Distance(d.boxes[i], d.balls[i]); });
}
BENCHMARK(BM_BallBoxDistance);

void BM_BallBoxDistanceReference(benchmark::State &state) {
  Data &d = TheData();
  EveryCase(state, [&](Int i) {
    return std::max(std::sqrt(CentreOutside2(d.boxes[i], d.balls[i])) - d.balls[i].radius, 0.0f);
  });
}
BENCHMARK(BM_BallBoxDistanceReference);

// --- point to triangle distance ---

void BM_PointTriangleDistance(benchmark::State &state) {
  Data &d = TheData();
  EveryCase(state, [&](Int i) { return DistancePointTriangle(d.points[i], d.tris[i]); });
}
BENCHMARK(BM_PointTriangleDistance);

// The nearest point by Voronoi regions of the corners, then the edges, then the face.
Vec ClosestPointOnTriangle(const Vec &p, const Vec &a, const Vec &b, const Vec &c) {
  Vec ab = b - a, ac = c - a, ap = p - a;
  Flt d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  Vec bp = p - b;
  Flt d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  Flt vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  Vec cp = p - c;
  Flt d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  Flt vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  Flt va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  Flt denom = 1 / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

void BM_PointTriangleReference(benchmark::State &state) {
  Data &d = TheData();
  EveryCase(state, [&](Int i) {
    const Triangle &t = d.tris[i];
    return Distance(d.points[i], ClosestPointOnTriangle(d.points[i], t.p0, t.p1, t.p2));
  });
}
BENCHMARK(BM_PointTriangleReference);

} // namespace
