// Shared by the geometry tests: random shapes from a seeded generator, and a brute-force search
// for the smallest value of a function of one to three parameters in 0..1 (the distance from a
// point or solid to the points of a shape), against which the exact distances are checked.
#pragma once
#include "math/Ball.h"
#include "math/Random.h"
#include "math/Triangle.h"

#include <gtest/gtest.h>

namespace KV {
namespace check {

// Samples in 0..1 per parameter, then again and again in a shrinking window around the best
// sample, down to a spacing below 1e-6. The functions searched are convex in their parameters, so
// the window follows the true minimum; the result is a tight upper bound of it.
template <Int N, typename F> Flt MinOverParams(F f) {
  static_assert(N >= 1 && N <= 3, "one to three parameters");
  const Int n = N == 1 ? 33 : (N == 2 ? 13 : 7);
  Dbl lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1}, best[3] = {0, 0, 0};
  Flt bestValue = 3.4e38f;
  for (Int round = 0; round < 20; round++) {
    Dbl step[3];
    for (Int d = 0; d < N; d++) step[d] = (hi[d] - lo[d]) / (n - 1);
    Int total = 1;
    for (Int d = 0; d < N; d++) total *= n;
    for (Int i = 0; i < total; i++) {
      Flt t[3] = {0, 0, 0};
      for (Int d = 0, k = i; d < N; d++, k /= n) t[d] = Flt(lo[d] + step[d] * (k % n));
      Flt v = f(t);
      if (v < bestValue) {
        bestValue = v;
        for (Int d = 0; d < N; d++) best[d] = t[d];
      }
    }
    for (Int d = 0; d < N; d++) {
      lo[d] = best[d] - 1.5 * step[d] < 0 ? 0 : best[d] - 1.5 * step[d];
      hi[d] = best[d] + 1.5 * step[d] > 1 ? 1 : best[d] + 1.5 * step[d];
    }
  }
  return bestValue;
}

// The exact distance d of a case against the brute-force value ref: never negative, never above
// ref (ref is reached by a real point), and below it by at most tol.
inline void ExpectDistance(Flt d, Flt ref, Flt tol, Int caseIndex) {
  EXPECT_GE(d, 0) << "case " << caseIndex;
  EXPECT_LE(d, ref + 2e-5f) << "case " << caseIndex;
  EXPECT_GE(d, ref - tol) << "case " << caseIndex;
}

const Int CASES = 10000;

inline RandomGenerator Seeded(UInt s) {
  RandomGenerator g;
  g.seed(s, s * 7 + 1, s * 13 + 5);
  return g;
}

inline Vec RandomPoint(RandomGenerator &g) { return g.vec(-4, 4); }
inline Vec2 RandomPoint2(RandomGenerator &g) { return Vec2(g.range(-4, 4), g.range(-4, 4)); }

inline Box RandomBox(RandomGenerator &g) {
  Vec min = g.vec(-2, 2);
  return Box(min, min + g.vec(0.05f, 3));
}

inline Rectangle RandomRectangle(RandomGenerator &g) {
  Vec2 min(g.range(-2, 2), g.range(-2, 2));
  return Rectangle(min, min + Vec2(g.range(0.05f, 3), g.range(0.05f, 3)));
}

inline Vec RandomUnit(RandomGenerator &g) {
  Vec v;
  do v = g.vec(-1, 1);
  while (v.length2() < 0.01f || v.length2() > 1);
  return Normalize(v);
}

// An orthonormal frame at a random position.
inline Matrix RandomFrame(RandomGenerator &g) {
  Matrix m;
  m.setRotate(RandomUnit(g), g.range(-PI, PI));
  m.pos = g.vec(-2, 2);
  return m;
}

inline OrientedBox RandomOrientedBox(RandomGenerator &g) {
  Vec min = g.vec(-1, 1);
  return OrientedBox(Box(min, min + g.vec(0.05f, 3)), RandomFrame(g));
}

inline Ball RandomBall(RandomGenerator &g) { return Ball(g.range(0.05f, 2), g.vec(-2, 2)); }
inline Circle RandomCircle(RandomGenerator &g) { return Circle(g.range(0.05f, 2), Vec2(g.range(-2, 2), g.range(-2, 2))); }
inline Edge RandomEdge(RandomGenerator &g) { return Edge(g.vec(-3, 3), g.vec(-3, 3)); }

// Not too thin, so that the 3D inside tests see a well-defined normal.
inline Triangle RandomTriangle(RandomGenerator &g) {
  Triangle t;
  do t.set(g.vec(-3, 3), g.vec(-3, 3), g.vec(-3, 3));
  while (t.area() < 0.2f);
  return t;
}

// The smallest value of g over the points of a shape (affine in the parameters, so a convex g
// stays convex).
template <typename G> Flt MinOver(const Edge &e, G g) {
  return MinOverParams<1>([&](const Flt *t) { return g(e.p0 + (e.p1 - e.p0) * t[0]); });
}
template <typename G> Flt MinOver(const Box &b, G g) {
  return MinOverParams<3>([&](const Flt *t) { return g(b.min + b.size() * Vec(t[0], t[1], t[2])); });
}
template <typename G> Flt MinOver(const OrientedBox &o, G g) {
  return MinOverParams<3>([&](const Flt *t) { return g((o.box.min + o.box.size() * Vec(t[0], t[1], t[2])) * o.matrix); });
}
template <typename G> Flt MinOver(const Rectangle &r, G g) {
  return MinOverParams<2>([&](const Flt *t) { return g(r.min + (r.max - r.min) * Vec2(t[0], t[1])); });
}
// The distance from p to a triangle: the triangle is the union of the segments from
// p0 + s·(p1 - p0) to p2 + s·(p1 - p2), and the distance to the segment at s is convex in s.
inline Flt TriangleBruteForce(const Vec &p, const Vec &p0, const Vec &p1, const Vec &p2) {
  return MinOverParams<1>([&](const Flt *t) { return DistancePointEdge(p, p0 + (p1 - p0) * t[0], p2 + (p1 - p2) * t[0]); });
}
inline Flt TriangleBruteForce(const Vec2 &p, const Vec2 &p0, const Vec2 &p1, const Vec2 &p2) {
  return MinOverParams<1>([&](const Flt *t) { return DistancePointEdge2D(p, p0 + (p1 - p0) * t[0], p2 + (p1 - p2) * t[0]); });
}

inline void ExpectNear(const Vec &v, const Vec &want, Flt eps = 1e-5f) {
  EXPECT_NEAR(v.x, want.x, eps);
  EXPECT_NEAR(v.y, want.y, eps);
  EXPECT_NEAR(v.z, want.z, eps);
}

} // namespace check
} // namespace KV
