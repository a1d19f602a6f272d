// Recording: 10,000 submissions of a mesh of three parts on the deferred path (each part files one
// solid instance with its velocities, keyed by material and technique), then the end-of-frame
// clearing, against a raw loop that files the same records by a key index kept in the key, with
// the same chains and the same local angular velocity. No drawing.
#include "graphics/Renderer.h"
#include "mesh/MeshDraw.h"

#include "math/Scalar.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace KV;

namespace {

constexpr Int SUBMISSIONS = 10000, PARTS = 3;

// The submissions' matrices, turned and scaled differently each, read from memory by both loops.
const std::vector<Matrix> &Matrices() {
  static std::vector<Matrix> m = [] {
    std::vector<Matrix> out;
    for (Int i = 0; i < SUBMISSIONS; i++) {
      Flt a = Flt(i) * 0.001f, s = 1 + Flt(i % 7) * 0.1f;
      out.push_back(Matrix(Matrix3x3(Vec(Cos(a), 0, -Sin(a)) * s, Vec(0, s, 0), Vec(Sin(a), 0, Cos(a)) * s),
                           Vec(Flt(i % 100), 0, Flt(i / 100))));
    }
    return out;
  }();
  return m;
}

void Ours(benchmark::State &state) {
  static ShaderTech techs[PARTS];
  Mesh mesh;
  mesh.createParts(PARTS);
  for (Int p = 0; p < PARTS; p++) mesh.parts[p].techs[PASS_SOLID] = &techs[p];
  Renderer.path = RENDER_DEFERRED;
  Renderer.solidSlot = PASS_SOLID;
  const Vec vel(1, 0, 0), angVel(0, 0.5f, 0);
  const std::vector<Matrix> &mats = Matrices();
  for (auto _ : state) {
    for (Int i = 0; i < SUBMISSIONS; i++) mesh.submit(mats[size_t(i)], vel, angVel, false);
    benchmark::DoNotOptimize(InstancePool.count);
    ClearMeshLists();
  }
  state.SetItemsProcessed(state.iterations() * SUBMISSIONS);
}
BENCHMARK(Ours)->Unit(benchmark::kMicrosecond);

// The reference: one key record per (material, technique) holding its index, a pool of instances
// linked into chains, both kept across frames.
struct RawInstance {
  Byte mark;
  Color highlight;
  const void *part;
  Matrix matrix;
  Vec vel, angVel;
  Int next;
};
struct RawChain {
  Int first, last;
  const void *tech;
};
struct RawGroup {
  std::vector<RawChain> chains;
  const void *material;
};
struct RawKey {
  Int index = -1;
};

void RawLoop(benchmark::State &state) {
  static ShaderTech techs[PARTS];
  RawKey material;
  std::vector<RawGroup> groups;
  std::vector<RawInstance> pool;
  pool.reserve(SUBMISSIONS * PARTS);
  const Vec vel(1, 0, 0), angVel(0, 0.5f, 0);
  const std::vector<Matrix> &mats = Matrices();
  for (auto _ : state) {
    for (Int i = 0; i < SUBMISSIONS; i++) {
      const Matrix &m = mats[size_t(i)];
      const Flt scale = m.x.length();
      const Vec local = Vec(Dot(angVel, Normalize(m.x)), Dot(angVel, Normalize(m.y)), Dot(angVel, Normalize(m.z))) / scale;
      for (Int p = 0; p < PARTS; p++) {
        if (material.index < 0) {
          material.index = Int(groups.size());
          groups.push_back({{}, &material});
        }
        RawGroup &g = groups[size_t(material.index)];
        RawChain *c = nullptr;
        for (RawChain &ch : g.chains)
          if (ch.tech == &techs[p]) c = &ch;
        if (!c) {
          g.chains.push_back({-1, -1, &techs[p]});
          c = &g.chains.back();
        }
        Int n = Int(pool.size());
        pool.push_back({0, Color(0, 0, 0, 0), &techs[p], m, vel, local, -1});
        if (c->last >= 0)
          pool[size_t(c->last)].next = n;
        else
          c->first = n;
        c->last = n;
      }
    }
    benchmark::DoNotOptimize(pool.data());
    groups.clear();
    pool.clear();
    material.index = -1;
  }
  state.SetItemsProcessed(state.iterations() * SUBMISSIONS);
}
BENCHMARK(RawLoop)->Unit(benchmark::kMicrosecond);

} // namespace
