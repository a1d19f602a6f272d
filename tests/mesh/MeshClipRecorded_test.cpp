// Clipping, splitting and welding pinned byte for byte: every array of each result is hashed and
// compared with the hash recorded from the plain implementation, so that making the work cheaper
// cannot change a single bit of what it gives. The cases: a ball cut to a cell (with and without a
// matrix, every component, split by a plane), a jittered cloud whose corners weld or not by a hair,
// and a mesh of degenerate faces.
#include "math/Ball.h"
#include "mesh/MeshClip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace KV {
namespace {

struct Hash {
  ULong h = 1469598103934665603ull;
  void bytes(const void *p, size_t n) {
    const Byte *b = static_cast<const Byte *>(p);
    for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
  }
  void value(Int v) { bytes(&v, sizeof(v)); }
  // A marker for present or absent, then the array.
  template <typename T> void array(const T *a, Int n) {
    value(a ? 1 : 0);
    if (a) bytes(a, size_t(n) * sizeof(T));
  }
};

void HashGeometry(Hash &h, const MeshGeometry &g) {
  h.value(Int(g.components()));
  const auto &v = g.vtx;
  h.value(v.count);
  h.array(v.pos, v.count), h.array(v.nrm, v.count), h.array(v.tan, v.count), h.array(v.bin, v.count);
  h.array(v.hlp, v.count), h.array(v.tex0, v.count), h.array(v.tex1, v.count), h.array(v.tex2, v.count);
  h.array(v.color, v.count), h.array(v.material, v.count), h.array(v.matrix, v.count);
  h.array(v.blend, v.count), h.array(v.size, v.count), h.array(v.flag, v.count), h.array(v.dup, v.count);
  const auto &e = g.edge;
  h.value(e.count);
  h.array(e.ind, e.count), h.array(e.adjFace, e.count), h.array(e.nrm, e.count), h.array(e.flag, e.count);
  h.array(e.id, e.count);
  const auto &t = g.tri;
  h.value(t.count);
  h.array(t.ind, t.count), h.array(t.adjFace, t.count), h.array(t.adjEdge, t.count), h.array(t.nrm, t.count);
  h.array(t.flag, t.count), h.array(t.id, t.count);
  const auto &q = g.quad;
  h.value(q.count);
  h.array(q.ind, q.count), h.array(q.adjFace, q.count), h.array(q.adjEdge, q.count), h.array(q.nrm, q.count);
  h.array(q.flag, q.count), h.array(q.id, q.count);
}

ULong HashOf(const MeshGeometry &g) {
  Hash h;
  HashGeometry(h, g);
  return h.h;
}

// Every level and part: the geometry, the part's parameter, the level's distance, the box.
ULong HashOf(const Mesh &m) {
  Hash h;
  h.value(m.levelCount());
  for (Int l = 0; l < m.levelCount(); l++) {
    const MeshLevel &level = m.level(l);
    h.bytes(&level.distance, sizeof(level.distance));
    h.value(level.parts.count);
    for (Int p = 0; p < level.parts.count; p++) {
      h.bytes(&level.parts[p].tessellation, sizeof(Flt));
      HashGeometry(h, level.parts[p].geometry);
    }
  }
  h.bytes(&m.box, sizeof(m.box));
  h.bytes(&m.center, sizeof(m.center));
  return h.h;
}

struct Lcg {
  UInt s;
  explicit Lcg(UInt seed) : s(seed) {}
  Flt next() { // in [-1, 1)
    s = s * 1664525u + 1013904223u;
    return Flt(Int(s >> 8) - (1 << 23)) / Flt(1 << 23);
  }
};

const UInt kWorld = ~UInt(VTX_MATRIX | VTX_BLEND);
const Plane kCell[4] = {Plane(Vec(-0.4f, 0, 0), Vec(-1, 0, 0)), Plane(Vec(0.45f, 0, 0), Vec(1, 0, 0)),
                        Plane(Vec(0, -0.5f, 0), Vec(0, -1, 0)), Plane(Vec(0, 0.35f, 0), Vec(0, 1, 0))};

void MakeBall(Mesh &m, UInt c, Bool quads, Int sides = 40, Int rings = 30) {
  m.createParts(1);
  MeshGeometry &g = m.parts[0].geometry;
  g.createBall(KV::Ball(1, Vec(0, 0, 0)), c, sides, rings);
  if (!quads) g.splitQuads(2);
  if (c & VTX_TAN) g.computeTangents();
  if (c & VTX_BIN) g.computeBinormals();
  if (c & VTX_COLOR) g.addComponents(VTX_COLOR);
  if (c & VTX_COLOR)
    for (Int i = 0; i < g.vtx.count; i++)
      g.vtx.color[i] = Color(Byte(i * 7), Byte(i * 13), Byte(255 - i), Byte(i * 3));
  m.parts[0].tessellation = 3;
  m.computeBox();
}

// Triangles over a jittered lattice: each corner is a vertex of its own, a lattice point's corners
// lie within a few weld distances of it, and their normals and texture coordinates differ by
// about EPS, so some of them weld and some do not.
MeshGeometry Cloud() {
  Lcg r(7);
  const Int points = 9, tris = 1500;
  const Flt step = 0.25f;
  MeshGeometry g;
  g.create(tris * 3, 0, tris, 0, VTX_POS | VTX_NRM | VTX_TEX0);
  for (Int t = 0; t < tris; t++) {
    Int x = Int((r.next() + 1) * (points - 1) / 2), y = Int((r.next() + 1) * (points - 1) / 2);
    Int z = Int((r.next() + 1) * (points - 1) / 2);
    for (Int k = 0; k < 3; k++) {
      const Int i = t * 3 + k;
      const Int px = x + (k == 1), py = y + (k == 2), pz = z;
      const Vec base(px * step - 1, py * step - 1, pz * step - 1);
      g.vtx.pos[i] = base + Vec(r.next(), r.next(), r.next()) * (2 * EPS);
      g.vtx.nrm[i] = Normalize(Vec(0.3f, 0.5f, 1) + Vec(r.next(), r.next(), r.next()) * EPS);
      g.vtx.tex0[i] = Vec2(px * 0.1f, py * 0.1f) + Vec2(r.next(), r.next()) * (0.7f * EPS);
    }
    g.tri.ind[t] = VecI(t * 3, t * 3 + 1, t * 3 + 2);
  }
  return g;
}

// A strip of triangles and quads, some of repeated corners, some of corners along a line, some
// with two corners nearer than the weld distance, and good faces between them.
MeshGeometry Degenerate() {
  MeshGeometry g;
  const Int cols = 24;
  g.create((cols + 1) * 2 + 4, 0, 8, cols, VTX_POS | VTX_NRM | VTX_TEX0);
  for (Int i = 0; i <= cols; i++)
    for (Int j = 0; j < 2; j++) {
      const Int v = i * 2 + j;
      g.vtx.pos[v] = Vec(i * 0.1f - 1.2f, j * 0.5f - 0.25f, 0.01f * i);
      g.vtx.nrm[v] = Vec(0, 0, 1);
      g.vtx.tex0[v] = Vec2(i * 0.1f, Flt(j));
    }
  const Int extra = (cols + 1) * 2;
  g.vtx.pos[extra] = g.vtx.pos[6] + Vec(EPS / 4, 0, 0); // welds onto 6
  g.vtx.pos[extra + 1] = (g.vtx.pos[10] + g.vtx.pos[14]) * 0.5f; // on the line 10-14
  g.vtx.pos[extra + 2] = g.vtx.pos[21] + Vec(0, EPS * 3, 0); // near 21, beyond the weld
  g.vtx.pos[extra + 3] = g.vtx.pos[30];
  for (Int k = 0; k < 4; k++) g.vtx.nrm[extra + k] = Vec(0, 0, 1), g.vtx.tex0[extra + k] = g.vtx.tex0[6 + k * 5];
  g.vtx.tex0[extra] = g.vtx.tex0[6];
  g.vtx.tex0[extra + 3] = g.vtx.tex0[30];
  for (Int i = 0; i < cols; i++) {
    const Int a = i * 2;
    g.quad.ind[i] = VecI4(a, a + 2, a + 3, a + 1);
  }
  g.quad.ind[3] = VecI4(6, extra, 9, 7);          // two corners weld: a triangle
  g.quad.ind[5] = VecI4(10, 10, 11, 11);          // two pairs repeated: nothing
  g.quad.ind[7] = VecI4(14, extra + 1, 10, 15);   // three corners on a line
  g.quad.ind[11] = VecI4(22, 24, 25, extra + 3);  // corner 30's twin, far from the rest
  g.tri.ind[0] = VecI(0, 0, 1);                   // repeated corner
  g.tri.ind[1] = VecI(10, extra + 1, 14);         // collinear
  g.tri.ind[2] = VecI(21, extra + 2, 23);         // thin but valid
  g.tri.ind[3] = VecI(6, extra, 8);               // welds away
  g.tri.ind[4] = VecI(2, 4, 3);                   // good
  g.tri.ind[5] = VecI(30, extra + 3, 31);         // exact twin corners
  g.tri.ind[6] = VecI(40, 42, 41);                // good
  g.tri.ind[7] = VecI(44, 46, 48);                // collinear in x, 0.01 z slope: along a line
  return g;
}

struct Recorded {
  const char *name;
  ULong got, want;
};

TEST(MeshClipRecorded, ResultsAreTheRecordedBytes) {
  std::vector<Recorded> cases;
  auto record = [&](const char *name, ULong got, ULong want) { cases.push_back({name, got, want}); };

  Mesh ball, rich;
  MakeBall(ball, VTX_NRM | VTX_TEX0, false);
  MakeBall(rich, VTX_NRM | VTX_TAN | VTX_BIN | VTX_TEX0 | VTX_COLOR, true);
  Mesh out;
  ClipMesh(ball, nullptr, out, kCell, 4, kWorld, 0.000035f);
  record("ball cut", HashOf(out), 0xa1322abf16b45128ull);
  Matrix m;
  m.setRotateY(0.3f);
  m.x *= 1.5f;
  m.y *= 0.8f;
  m.pos = Vec(0.05f, -0.1f, 0.2f);
  ClipMesh(ball, &m, out, kCell, 4, kWorld, 0.000035f);
  record("ball cut under a matrix", HashOf(out), 0x1b306d829fcb106aull);
  ClipMesh(ball, nullptr, out, kCell, 4, kWorld, -1);
  record("ball cut unwelded", HashOf(out), 0xdb7e7cd7cda333afull);
  Mesh large; // the world build's size of mesh
  MakeBall(large, VTX_NRM | VTX_TEX0, false, 320, 320);
  ClipMesh(large, nullptr, out, kCell, 4, kWorld, 0.000035f);
  record("large ball cut", HashOf(out), 0xaab3003da8a929a1ull);

  MeshGeometry g;
  ClipGeometry(rich.parts[0].geometry, &m, g, kCell, 4, ~0u, 0.000035f);
  record("quad ball, every component", HashOf(g), 0xbf3e244826d216b1ull);
  Mesh front, back;
  SplitMesh(rich, nullptr, front, back, Plane(Vec(0.1f, 0.2f, 0), Normalize(Vec(1, 2, 0.5f))), ~0u, 0.000035f);
  record("quad ball split, front", HashOf(front), 0x4045b1a019ca8d4eull);
  record("quad ball split, back", HashOf(back), 0xb3f1dfe73859574eull);

  const MeshGeometry cloud = Cloud();
  const Plane halves[2] = {Plane(Vec(0.1f, 0, 0), Vec(1, 0, 0)), Plane(Vec(0, 0, 0.3f), Normalize(Vec(0, 1, 1)))};
  ClipGeometry(cloud, nullptr, g, halves, 2, VTX_ALL, 0.000035f);
  record("cloud cut", HashOf(g), 0xf397b0017be855b3ull);
  g.copy(cloud);
  g.mergeVertexes(VTX_ALL, 0.000035f, true);
  record("cloud welded", HashOf(g), 0x18b51c8ff0e1d516ull);
  g.copy(cloud);
  g.mergeVertexes(VTX_POS, 0.0001f, false);
  record("cloud welded by position", HashOf(g), 0xc7696edb0d126e8bull);

  Mesh bad;
  bad.createParts(1);
  bad.parts[0].geometry.copy(Degenerate());
  bad.computeBox();
  const Plane cut[2] = {Plane(Vec(0.75f, 0, 0), Vec(1, 0, 0)), Plane(Vec(0, 5, 0), Vec(0, 1, 0))};
  ClipMesh(bad, nullptr, out, cut, 2, kWorld, 0.000035f);
  record("degenerate faces cut", HashOf(out), 0xbe034ecd4f90e026ull);
  g.copy(Degenerate());
  g.mergeVertexes(VTX_ALL, 0.000035f, true);
  record("degenerate faces welded", HashOf(g), 0x0917f88a96a9d75eull);
  g.copy(Degenerate());
  g.removeDegenerateFaces();
  record("degenerate faces removed", HashOf(g), 0xc60d2fa145143413ull);

  for (const Recorded &c : cases) {
    EXPECT_EQ(c.got, c.want) << c.name;
    if (c.got != c.want) std::printf("%s: 0x%016llxull\n", c.name, static_cast<unsigned long long>(c.got));
  }
}

} // namespace
} // namespace KV
