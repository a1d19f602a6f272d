// Matrix and vector throughput on 1e6 items: the engine's types against the same arithmetic written
// as plain loops over float arrays (and against GLM).
// Cases: matrix times matrix, point times matrix, matrix inverse, vector normalise.
#include "math/Matrix.h"
#include "math/Random.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>

using namespace KV;

namespace {

const Int N = 1000000;

// Random rotations with a uniform scale and a position, the usual object transforms.
struct Data {
  std::vector<Matrix> a, b, out;
  std::vector<Vec> points, vecOut;
  Matrix one;

  Data() : a(N), b(N), out(N), points(N), vecOut(N) {
    RandomGenerator g;
    g.seed(1, 2, 3);
    auto make = [&g]() {
      Matrix m;
      m.setRotate(Normalize(g.vec(-1, 1)), g.range(-3, 3));
      m.scale(g.range(0.5f, 2));
      m.pos = g.vec(-100, 100);
      return m;
    };
    for (Int i = 0; i < N; i++) {
      a[i] = make();
      b[i] = make();
      points[i] = g.vec(-10, 10);
    }
    one = make();
  }
  const Flt *fa() const { return &a[0].x.x; }
  const Flt *fb() const { return &b[0].x.x; }
  Flt *fout() { return &out[0].x.x; }
  const Flt *fpoints() const { return &points[0].x; }
  Flt *fvecOut() { return &vecOut[0].x; }
};

Data &TheData() {
  static Data data;
  return data;
}

// Inside the loop: the results count as used.
void Finish(benchmark::State &, const void *out) {
  benchmark::DoNotOptimize(out);
  benchmark::ClobberMemory();
}

// After the loop, when the iterations are known.
void Count(benchmark::State &state) { state.SetItemsProcessed(state.iterations() * N); }

// --- matrix times matrix ---

void BM_MatrixMul(benchmark::State &state) {
  Data &d = TheData();
  for (auto _ : state) {
    for (Int i = 0; i < N; i++) d.a[i].mul(d.b[i], d.out[i]);
    Finish(state, d.out.data());
  }
  Count(state);
}
BENCHMARK(BM_MatrixMul);

// 12 floats a matrix: rows x, y, z, pos.
void PlainMul(const Flt *__restrict a, const Flt *__restrict b, Flt *__restrict o, Int n) {
  for (Int i = 0; i < n; i++, a += 12, b += 12, o += 12) {
    for (Int r = 0; r < 4; r++) {
      Flt x = a[r * 3], y = a[r * 3 + 1], z = a[r * 3 + 2];
      for (Int c = 0; c < 3; c++) o[r * 3 + c] = x * b[c] + y * b[3 + c] + z * b[6 + c] + (r == 3 ? b[9 + c] : 0);
    }
  }
}

void BM_PlainMul(benchmark::State &state) {
  Data &d = TheData();
  for (auto _ : state) {
    PlainMul(d.fa(), d.fb(), d.fout(), N);
    Finish(state, d.out.data());
  }
  Count(state);
}
BENCHMARK(BM_PlainMul);

// --- point times matrix ---

void BM_PointMul(benchmark::State &state) {
  Data &d = TheData();
  const Matrix m = d.one;
  for (auto _ : state) {
    for (Int i = 0; i < N; i++) d.vecOut[i] = d.points[i] * m;
    Finish(state, d.vecOut.data());
  }
  Count(state);
}
BENCHMARK(BM_PointMul);

void PlainPointMul(const Flt *__restrict p, const Flt *__restrict m, Flt *__restrict o, Int n) {
  for (Int i = 0; i < n; i++, p += 3, o += 3) {
    Flt x = p[0], y = p[1], z = p[2];
    for (Int c = 0; c < 3; c++) o[c] = x * m[c] + y * m[3 + c] + z * m[6 + c] + m[9 + c];
  }
}

void BM_PlainPointMul(benchmark::State &state) {
  Data &d = TheData();
  Flt m[12];
  std::memcpy(m, &d.one, sizeof(m));
  for (auto _ : state) {
    PlainPointMul(d.fpoints(), m, d.fvecOut(), N);
    Finish(state, d.vecOut.data());
  }
  Count(state);
}
BENCHMARK(BM_PlainPointMul);

// --- inverse (transpose, rows over their squared lengths, then the position) ---

void BM_MatrixInverse(benchmark::State &state) {
  Data &d = TheData();
  for (auto _ : state) {
    for (Int i = 0; i < N; i++) d.a[i].inverse(d.out[i], false);
    Finish(state, d.out.data());
  }
  Count(state);
}
BENCHMARK(BM_MatrixInverse);

void PlainInverse(const Flt *__restrict a, Flt *__restrict o, Int n) {
  for (Int i = 0; i < n; i++, a += 12, o += 12) {
    Flt t[9];
    for (Int r = 0; r < 3; r++) {
      Flt x = a[r], y = a[3 + r], z = a[6 + r];
      Flt k = 1 / (x * x + y * y + z * z);
      t[r * 3] = x * k;
      t[r * 3 + 1] = y * k;
      t[r * 3 + 2] = z * k;
    }
    for (Int j = 0; j < 9; j++) o[j] = t[j];
    Flt px = a[9], py = a[10], pz = a[11];
    for (Int c = 0; c < 3; c++) o[9 + c] = -(px * t[c] + py * t[3 + c] + pz * t[6 + c]);
  }
}

void BM_PlainInverse(benchmark::State &state) {
  Data &d = TheData();
  for (auto _ : state) {
    PlainInverse(d.fa(), d.fout(), N);
    Finish(state, d.out.data());
  }
  Count(state);
}
BENCHMARK(BM_PlainInverse);

// --- normalise (a zero vector stays zero) ---

void BM_VecNormalize(benchmark::State &state) {
  Data &d = TheData();
  for (auto _ : state) {
    for (Int i = 0; i < N; i++) d.vecOut[i] = Normalize(d.points[i]);
    Finish(state, d.vecOut.data());
  }
  Count(state);
}
BENCHMARK(BM_VecNormalize);

void PlainNormalize(const Flt *__restrict p, Flt *__restrict o, Int n) {
  for (Int i = 0; i < n; i++, p += 3, o += 3) {
    Flt x = p[0], y = p[1], z = p[2], s = x * x + y * y + z * z;
    Flt k = s == 0 ? 1 : 1 / std::sqrt(s);
    o[0] = x * k;
    o[1] = y * k;
    o[2] = z * k;
  }
}

void BM_PlainNormalize(benchmark::State &state) {
  Data &d = TheData();
  for (auto _ : state) {
    PlainNormalize(d.fpoints(), d.fvecOut(), N);
    Finish(state, d.vecOut.data());
  }
  Count(state);
}
BENCHMARK(BM_PlainNormalize);

// GLM has no 3x4 affine type: its 4x4 forms do the general work.

struct GlmData {
  std::vector<glm::mat4> a, b, out;
  std::vector<glm::vec3> points, vecOut;
  glm::mat4 one;

  GlmData() : a(N), b(N), out(N), points(N), vecOut(N) {
    Data &d = TheData();
    auto conv = [](const Matrix &m) {
      glm::mat4 r(1); // column c of GLM holds row c of ours: the same transform on column vectors
      const Vec *rows[4] = {&m.x, &m.y, &m.z, &m.pos};
      for (Int c = 0; c < 4; c++) r[c] = glm::vec4(rows[c]->x, rows[c]->y, rows[c]->z, c == 3 ? 1 : 0);
      return r;
    };
    for (Int i = 0; i < N; i++) {
      a[i] = conv(d.a[i]);
      b[i] = conv(d.b[i]);
      points[i] = glm::vec3(d.points[i].x, d.points[i].y, d.points[i].z);
    }
    one = conv(d.one);
  }
};

GlmData &TheGlmData() {
  static GlmData data;
  return data;
}

void BM_GlmMul(benchmark::State &state) {
  GlmData &d = TheGlmData();
  for (auto _ : state) {
    for (Int i = 0; i < N; i++) d.out[i] = d.b[i] * d.a[i]; // a first, then b
    Finish(state, d.out.data());
  }
  Count(state);
}
BENCHMARK(BM_GlmMul);

void BM_GlmPointMul(benchmark::State &state) {
  GlmData &d = TheGlmData();
  const glm::mat4 m = d.one;
  for (auto _ : state) {
    for (Int i = 0; i < N; i++) d.vecOut[i] = glm::vec3(m * glm::vec4(d.points[i], 1));
    Finish(state, d.vecOut.data());
  }
  Count(state);
}
BENCHMARK(BM_GlmPointMul);

void BM_GlmAffineInverse(benchmark::State &state) {
  GlmData &d = TheGlmData();
  for (auto _ : state) {
    for (Int i = 0; i < N; i++) d.out[i] = glm::affineInverse(d.a[i]);
    Finish(state, d.out.data());
  }
  Count(state);
}
BENCHMARK(BM_GlmAffineInverse);

void BM_GlmNormalize(benchmark::State &state) {
  GlmData &d = TheGlmData();
  for (auto _ : state) {
    for (Int i = 0; i < N; i++) d.vecOut[i] = glm::normalize(d.points[i]); // no zero rule
    Finish(state, d.vecOut.data());
  }
  Count(state);
}
BENCHMARK(BM_GlmNormalize);

} // namespace
