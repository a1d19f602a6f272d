// ClipMesh with the world build's values (four planes, all components but the bone ones, weld
// within 0.000035) on a ball of about 200k triangles with normals and texture coordinates, cut to
// a cell that holds about a third of it, against a raw clipping loop over the same triangles:
// Sutherland-Hodgman on fixed arrays of position, normal and texture coordinate, the survivors
// fanned into a triangle list (no weld, no rebuild).
#include "math/Ball.h"
#include "mesh/MeshClip.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace KV;

namespace {

struct Scene {
  Mesh ball;
  Plane planes[4] = {Plane(Vec(-0.4f, 0, 0), Vec(-1, 0, 0)), Plane(Vec(0.45f, 0, 0), Vec(1, 0, 0)),
                     Plane(Vec(0, -0.5f, 0), Vec(0, -1, 0)), Plane(Vec(0, 0.35f, 0), Vec(0, 1, 0))};
  Scene() {
    ball.createParts(1);
    ball.parts[0].geometry.createBall(Ball(1, Vec(0, 0, 0)), VTX_NRM | VTX_TEX0, 320, 320).splitQuads(2);
    ball.computeBox();
  }
};
const Scene &TheScene() {
  static Scene s;
  return s;
}

void BM_ClipMesh(benchmark::State &state) {
  const Scene &s = TheScene();
  Int tris = 0;
  for (auto _ : state) {
    Mesh out;
    ClipMesh(s.ball, nullptr, out, s.planes, 4, ~UInt(VTX_MATRIX | VTX_BLEND), 0.000035f);
    tris = out.parts.count ? out.parts[0].geometry.tri.count : 0;
    benchmark::DoNotOptimize(out.parts.data);
  }
  state.counters["inputTriangles"] = s.ball.parts[0].geometry.tri.count;
  state.counters["triangles"] = tris;
}
BENCHMARK(BM_ClipMesh)->Unit(benchmark::kMillisecond);

struct V {
  Vec pos, nrm;
  Vec2 tex;
};

void BM_RawClipLoop(benchmark::State &state) {
  const Scene &s = TheScene();
  const MeshGeometry &g = s.ball.parts[0].geometry;
  std::vector<V> out;
  for (auto _ : state) {
    out.clear();
    for (Int i = 0; i < g.tri.count; i++) {
      V a[16], b[16];
      Int n = 3;
      const Int c[3] = {g.tri.ind[i].x, g.tri.ind[i].y, g.tri.ind[i].z};
      for (Int k = 0; k < 3; k++) a[k] = V{g.vtx.pos[c[k]], g.vtx.nrm[c[k]], g.vtx.tex0[c[k]]};
      V *src = a, *dst = b;
      for (Int p = 3; p >= 0 && n; p--) {
        const Plane &pl = s.planes[p];
        Int m = 0;
        Flt dp = DistPointPlaneOf(src[n - 1].pos, pl);
        for (Int k = 0, prev = n - 1; k < n; prev = k, k++) {
          Flt dk = DistPointPlaneOf(src[k].pos, pl);
          if (dp < 0) dst[m++] = src[prev];
          if ((dp < 0) != (dk < 0)) {
            Flt t = dp / (dp - dk);
            const V &P = src[prev], &Q = src[k];
            dst[m++] = V{P.pos + (Q.pos - P.pos) * t, Normalize(P.nrm + (Q.nrm - P.nrm) * t), P.tex + (Q.tex - P.tex) * t};
          }
          dp = dk;
        }
        n = m;
        std::swap(src, dst);
      }
      for (Int k = 1; k + 1 < n; k++) {
        out.push_back(src[0]);
        out.push_back(src[k]);
        out.push_back(src[k + 1]);
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["triangles"] = Dbl(out.size() / 3);
}
BENCHMARK(BM_RawClipLoop)->Unit(benchmark::kMillisecond);

} // namespace
