// ClipMesh with the world build's values (four planes, all components but the bone ones, weld
// within 0.000035) on a ball of about 200k triangles with normals and texture coordinates, cut to
// a cell that holds about a third of it, against a raw clipping loop over the same triangles:
// each vertex measured against the planes once, the triangles outside a plane passed over, the
// others clipped by Sutherland-Hodgman on fixed arrays of position, normal and texture
// coordinate, the survivors fanned into a triangle list (no weld, no rebuild); and against the
// same loop followed by the weld ClipMesh does (vertexes within the distance in position and
// within EPS in normal and texture coordinate become one, triangles that lose a corner go),
// written the plain fast way: a hash table of position cells.
#include "math/Ball.h"
#include "mesh/MeshClip.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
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
  Int tris = 0, vertexes = 0;
  for (auto _ : state) {
    Mesh out;
    ClipMesh(s.ball, nullptr, out, s.planes, 4, ~UInt(VTX_MATRIX | VTX_BLEND), 0.000035f);
    tris = out.parts.count ? out.parts[0].geometry.tri.count : 0;
    vertexes = out.parts.count ? out.parts[0].geometry.vtx.count : 0;
    benchmark::DoNotOptimize(out.parts.data);
  }
  state.counters["inputTriangles"] = s.ball.parts[0].geometry.tri.count;
  state.counters["triangles"] = tris;
  state.counters["vertexes"] = vertexes;
}
BENCHMARK(BM_ClipMesh)->Unit(benchmark::kMillisecond);

struct V {
  Vec pos, nrm;
  Vec2 tex;
};

// The survivors of every plane fanned into a triangle list. Each vertex is measured against the
// planes once: a triangle with every corner outside one plane is passed over without its vertexes.
void RawClip(const MeshGeometry &g, const Plane planes[4], std::vector<V> &out, std::vector<Byte> &behind) {
  out.clear();
  behind.resize(size_t(g.vtx.count));
  for (Int i = 0; i < g.vtx.count; i++) {
    Byte b = 0;
    for (Int p = 0; p < 4; p++) b |= Byte((DistPointPlaneOf(g.vtx.pos[i], planes[p]) < 0) << p);
    behind[size_t(i)] = b;
  }
  for (Int i = 0; i < g.tri.count; i++) {
    V a[16], b[16];
    Int n = 3;
    const Int c[3] = {g.tri.ind[i].x, g.tri.ind[i].y, g.tri.ind[i].z};
    if ((behind[size_t(c[0])] | behind[size_t(c[1])] | behind[size_t(c[2])]) != 0xF) continue;
    for (Int k = 0; k < 3; k++) a[k] = V{g.vtx.pos[c[k]], g.vtx.nrm[c[k]], g.vtx.tex0[c[k]]};
    V *src = a, *dst = b;
    for (Int p = 3; p >= 0 && n; p--) {
      const Plane &pl = planes[p];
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
}

void BM_RawClipLoop(benchmark::State &state) {
  const Scene &s = TheScene();
  const MeshGeometry &g = s.ball.parts[0].geometry;
  std::vector<V> out;
  std::vector<Byte> behind;
  for (auto _ : state) {
    RawClip(g, s.planes, out, behind);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["triangles"] = Dbl(out.size() / 3);
}
BENCHMARK(BM_RawClipLoop)->Unit(benchmark::kMillisecond);

// The weld over the fanned list: cells of 32 times the distance, so that a match lies in the
// vertex's own cell or, on an axis where it is within the distance of the cell's side, in the
// neighbour there; chained vertex lists per cell in an open-addressed table.
struct Welder {
  std::vector<ULong> keys;
  std::vector<Int> heads, next, at;
  std::vector<V> vtx;
  std::vector<VecI> tris;

  static Bool near(const V &a, const V &b, Flt eps) {
    return std::fabs(a.pos.x - b.pos.x) <= eps && std::fabs(a.pos.y - b.pos.y) <= eps &&
           std::fabs(a.pos.z - b.pos.z) <= eps && std::fabs(a.nrm.x - b.nrm.x) <= EPS &&
           std::fabs(a.nrm.y - b.nrm.y) <= EPS && std::fabs(a.nrm.z - b.nrm.z) <= EPS &&
           std::fabs(a.tex.x - b.tex.x) <= EPS && std::fabs(a.tex.y - b.tex.y) <= EPS;
  }
  static ULong key(Long x, Long y, Long z) {
    return (ULong(x) & 0x1FFFFF) | (ULong(y) & 0x1FFFFF) << 21 | (ULong(z) & 0x1FFFFF) << 42;
  }
  UInt slot(ULong k) const {
    const UInt mask = UInt(keys.size() - 1);
    UInt h = UInt((k * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (heads[h] >= 0 && keys[h] != k) h = (h + 1) & mask;
    return h;
  }
  void weld(const std::vector<V> &in, Flt eps) {
    const Int n = Int(in.size());
    size_t size = 16;
    while (size < size_t(n) * 2) size <<= 1;
    keys.assign(size, 0);
    heads.assign(size, -1);
    next.resize(size_t(n));
    vtx.clear();
    tris.clear();
    const Flt cell = 32 * eps, inv = 1 / cell;
    at.resize(static_cast<size_t>(n));
    for (Int i = 0; i < n; i++) {
      const V &v = in[size_t(i)];
      const Vec q(v.pos.x * inv, v.pos.y * inv, v.pos.z * inv);
      const Long cx = Long(std::floor(q.x)), cy = Long(std::floor(q.y)), cz = Long(std::floor(q.z));
      // The neighbour on each axis where the vertex is within the distance of the side, else its own.
      auto side = [r = eps * inv](Flt q, Long c) {
        const Flt f = q - Flt(c);
        return f < r ? c - 1 : f > 1 - r ? c + 1 : c;
      };
      const Long nx = side(q.x, cx), ny = side(q.y, cy), nz = side(q.z, cz);
      Int found = -1;
      for (Int corner = 0; corner < 8 && found < 0; corner++) {
        const Long x = corner & 1 ? nx : cx, y = corner & 2 ? ny : cy, z = corner & 4 ? nz : cz;
        if (((corner & 1) && x == cx) || ((corner & 2) && y == cy) || ((corner & 4) && z == cz)) continue;
        const UInt h = slot(key(x, y, z));
        for (Int e = heads[h]; e >= 0 && found < 0; e = next[size_t(e)])
          if (near(vtx[size_t(e)], v, eps)) found = e;
      }
      if (found < 0) {
        found = Int(vtx.size());
        vtx.push_back(v);
        const UInt h = slot(key(cx, cy, cz));
        keys[h] = key(cx, cy, cz);
        next[size_t(found)] = heads[h];
        heads[h] = found;
      }
      at[size_t(i)] = found;
    }
    for (Int i = 0; i + 2 < n; i += 3) {
      const Int a = at[size_t(i)], b = at[size_t(i + 1)], c = at[size_t(i + 2)];
      if (a != b && b != c && a != c) tris.push_back(VecI(a, b, c));
    }
  }
};

void BM_RawClipWeld(benchmark::State &state) {
  const Scene &s = TheScene();
  const MeshGeometry &g = s.ball.parts[0].geometry;
  std::vector<V> out;
  std::vector<Byte> behind;
  Welder w;
  for (auto _ : state) {
    RawClip(g, s.planes, out, behind);
    w.weld(out, 0.000035f);
    benchmark::DoNotOptimize(w.tris.data());
  }
  state.counters["vertexes"] = Dbl(w.vtx.size());
  state.counters["triangles"] = Dbl(w.tris.size());
}
BENCHMARK(BM_RawClipWeld)->Unit(benchmark::kMillisecond);

} // namespace
