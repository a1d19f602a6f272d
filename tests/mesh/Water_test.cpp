// Water material and body files (round trips, hand-made bytes, refused versions, magics and every
// truncation), the height query, the under-water choice and the plane's screen band. No display.
#include "mesh/Water.h"

#include "mesh/Mesh.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace KV;

namespace {

std::vector<Byte> Bytes(File &f) {
  std::vector<Byte> out(size_t(f.size()));
  f.pos(0);
  if (!out.empty()) f.get(out.data(), Int(out.size()));
  return out;
}
std::vector<Byte> Saved(const WaterMaterial &m) {
  File f;
  f.writeMemory();
  EXPECT_TRUE(m.save(f));
  return Bytes(f);
}
std::vector<Byte> Saved(const WaterBody &b) {
  File f;
  f.writeMemory();
  EXPECT_TRUE(b.save(f));
  return Bytes(f);
}
template <typename T> void Put(std::vector<Byte> &v, const T &x) {
  const Byte *p = reinterpret_cast<const Byte *>(&x);
  v.insert(v.end(), p, p + sizeof(T));
}
void PutText(std::vector<Byte> &v, const char *s) { v.insert(v.end(), s, s + std::strlen(s)); }

// A 2 × 2 quad at height y over x, z in 0..2, and a slope from y 0 at z 0 to y 2 at z 2.
MeshGeometry Quad(Flt y0, Flt y1) {
  MeshGeometry g;
  g.create(4, 0, 0, 1, VTX_POS | VTX_TEX0);
  g.vtx.pos[0] = Vec(0, y0, 0);
  g.vtx.pos[1] = Vec(0, y1, 2);
  g.vtx.pos[2] = Vec(2, y1, 2);
  g.vtx.pos[3] = Vec(2, y0, 0);
  for (Int i = 0; i < 4; i++) g.vtx.tex0[i] = Vec2(g.vtx.pos[i].x, g.vtx.pos[i].z);
  g.quad.ind[0] = VecI4(0, 1, 2, 3);
  return g;
}

} // namespace

TEST(WaterMaterialFile, RoundTripAndHandMadeBytes) {
  WaterMaterial m;
  m.density = 0.5f;
  m.wave = 0.75f;
  m.fresnelRough = 3;
  m.colorUnderDepths = Vec(0.25f, 0.5f, 1);
  std::vector<Byte> saved = Saved(m);
  // Version byte, 17 floats, 4 vectors, three empty names (a 4-byte length each).
  std::vector<Byte> want = {0};
  const Flt v[17] = {0.5f, 0.45f, 0.02f, 0.6f, 200, 10, 100, 1, 0.1f, 0.18f, 0.1f, 0.06f, 0.01f, 1.5f, 0.75f, 5.5f, 3};
  for (Flt f : v) Put(want, f);
  for (Vec x : {Vec(0.1f, 0.1f, 0.1f), Vec(0.42f, 0.5f, 0.58f), Vec(0.26f, 0.35f, 0.42f), Vec(0.25f, 0.5f, 1)}) Put(want, x);
  for (Int i = 0; i < 3; i++) Put(want, UInt(0));
  ASSERT_EQ(saved.size(), size_t(1 + 68 + 48 + 12));
  EXPECT_EQ(saved, want);

  File f(want.data(), Long(want.size()));
  WaterMaterial back;
  ASSERT_TRUE(back.load(f));
  EXPECT_EQ(Saved(back), want);
  EXPECT_FLOAT_EQ(back.wave, 0.75f);
  EXPECT_FLOAT_EQ(back.colorUnderDepths.z, 1);
}

TEST(WaterMaterialFile, OtherVersionsAndEveryTruncationFail) {
  WaterMaterial m;
  std::vector<Byte> saved = Saved(m);
  for (Byte version : {Byte(1), Byte(255)}) {
    std::vector<Byte> b = saved;
    b[0] = version;
    File f(b.data(), Long(b.size()));
    WaterMaterial back;
    back.density = 0.7f;
    EXPECT_FALSE(back.load(f)) << Int(version);
    EXPECT_FLOAT_EQ(back.density, 0.7f) << "a refused record changes nothing";
  }
  for (size_t n = 0; n < saved.size(); n++) {
    File f(saved.data(), Long(n));
    WaterMaterial back;
    back.density = 0.7f;
    EXPECT_FALSE(back.load(f)) << n;
    EXPECT_FLOAT_EQ(back.density, 0.7f) << n;
  }
}

TEST(WaterBodyFile, RoundTripWithTheGlobalMaterial) {
  WaterBody b;
  b.create(Quad(1, 1), true, 3, nullptr);
  EXPECT_EQ(b.material, &Water);
  EXPECT_EQ(b.box.min.y, 1);
  std::vector<Byte> saved = Saved(b);
  // The material name is last: empty for the global material.
  ASSERT_GE(saved.size(), size_t(4));
  UInt nameLength;
  std::memcpy(&nameLength, &saved[saved.size() - 4], 4);
  EXPECT_EQ(nameLength, 0u);

  File f(saved.data(), Long(saved.size()));
  WaterBody back;
  ASSERT_TRUE(back.load(f));
  EXPECT_TRUE(back.lake);
  EXPECT_EQ(back.depth, 3);
  EXPECT_EQ(back.material, &Water);
  EXPECT_EQ(back.geometry.vtx.count, 4);
  EXPECT_EQ(back.geometry.quad.count, 1);
  EXPECT_EQ(Saved(back), saved);
}

TEST(WaterBodyFile, HandMadeBytes) {
  // Version, lake, depth, box; "MSHB" and the geometry stream (version 1, positions and
  // triangles, counts of vertexes, edges, triangles and quads, the positions, the triangle
  // corners packed as bytes); "MSHR" and an empty render stream (version 4, no vertexes, no
  // indexes); an empty material name.
  std::vector<Byte> b = {0, 0};
  Put(b, Flt(2.5f));
  for (Flt x : {0.0f, 1.0f, 0.0f, 4.0f, 1.0f, 4.0f}) Put(b, x);
  PutText(b, "MSHB");
  b.push_back(1);
  Put(b, UInt(VTX_POS | TRI_IND));
  for (UInt c : {3u, 0u, 1u, 0u}) Put(b, c);
  for (Vec p : {Vec(0, 1, 0), Vec(0, 1, 4), Vec(4, 1, 0)}) Put(b, p);
  const size_t corners = b.size() + 1;
  for (Byte v : {8, 0, 1, 2}) b.push_back(v);
  const size_t render = b.size();
  PutText(b, "MSHR");
  b.push_back(4);
  b.push_back(0);
  Put(b, UInt(0));
  Put(b, UInt(0));
  b.push_back(0);
  b.push_back(1);
  Put(b, UInt(0));
  Put(b, UInt(0));
  File f(b.data(), Long(b.size()));
  WaterBody body;
  ASSERT_TRUE(body.load(f));
  EXPECT_FALSE(body.lake);
  EXPECT_EQ(body.depth, 2.5f);
  EXPECT_EQ(body.geometry.tri.count, 1);
  Flt g = 0;
  EXPECT_TRUE(body.heightAt(Vec(1, 0.5f, 1), &g));
  EXPECT_FLOAT_EQ(g, 0.5f);

  struct Case {
    const char *what;
    size_t at;
    Byte value;
  } cases[] = {
      {"version 1", 0, 1},
      {"another geometry magic", 2 + 4 + 24, 'X'},
      {"a geometry stream of version 2", 2 + 4 + 24 + 4, 2},
      {"a triangle corner past the vertexes", corners, 9},
      {"another render magic", render, 'Y'},
      {"a render stream of version 5", render + 4, 5},
  };
  for (const Case &c : cases) {
    std::vector<Byte> d = b;
    d[c.at] = c.value;
    File df(d.data(), Long(d.size()));
    WaterBody x;
    EXPECT_FALSE(x.load(df)) << c.what;
  }
  for (size_t n = 0; n < b.size(); n++) {
    File tf(b.data(), Long(n));
    WaterBody x;
    EXPECT_FALSE(x.load(tf)) << n;
  }
}

// A whole mesh file in place of the geometry stream: its parts become the body's geometry, kept to
// positions, texture coordinates and faces.
TEST(WaterBodyFile, MeshFileGeometryIsAccepted) {
  Mesh mesh;
  MeshGeometry &part = mesh.createParts(1).parts[0].geometry;
  part.create(4, 0, 0, 1, VTX_POS | VTX_TEX0 | VTX_NRM);
  MeshGeometry q = Quad(1, 1);
  for (Int i = 0; i < 4; i++) part.vtx.pos[i] = q.vtx.pos[i], part.vtx.tex0[i] = q.vtx.tex0[i], part.vtx.nrm[i] = Vec(0, 1, 0);
  part.quad.ind[0] = q.quad.ind[0];
  WaterBody source;
  source.create(q, true, 3, nullptr);
  std::vector<Byte> saved = Saved(source);
  // Swap the "MSHB" stream for "MESH" and the mesh stream.
  const size_t at = 2 + 4 + 24;
  ASSERT_EQ(std::memcmp(&saved[at], "MSHB", 4), 0);
  File g;
  g.writeMemory();
  ASSERT_TRUE(source.geometry.saveFile(g));
  const size_t geometryBytes = size_t(g.size());
  File m;
  m.writeMemory();
  ASSERT_TRUE(m.put("MESH", 4));
  ASSERT_TRUE(mesh.saveBody(m, nullptr));
  std::vector<Byte> meshBytes = Bytes(m);
  std::vector<Byte> d(saved.begin(), saved.begin() + Long(at));
  d.insert(d.end(), meshBytes.begin(), meshBytes.end());
  d.insert(d.end(), saved.begin() + Long(at + geometryBytes), saved.end());
  File f(d.data(), Long(d.size()));
  WaterBody back;
  ASSERT_TRUE(back.load(f));
  EXPECT_EQ(back.geometry.vtx.count, 4);
  EXPECT_EQ(back.geometry.quad.count, 1);
  EXPECT_EQ(back.geometry.components() & VTX_NRM, 0u);
  Flt h = 0;
  EXPECT_TRUE(back.heightAt(Vec(1, 0.5f, 1), &h));
  EXPECT_FLOAT_EQ(h, 0.5f);
}

TEST(WaterBody, HeightAt) {
  WaterBody flat, slope;
  flat.create(Quad(1, 1), true, 3, nullptr);
  slope.create(Quad(0, 2), false, 0.5f, nullptr);
  struct Case {
    const WaterBody *body;
    Vec pos;
    Bool inside;
    Flt g;
  } cases[] = {
      {&flat, Vec(1, 0.5f, 1), true, 0.5f},
      {&flat, Vec(0.1f, -1.9f, 1.9f), true, 2.9f}, // down to depth below the bottom
      {&flat, Vec(1, -2.1f, 1), false, 0},         // deeper than that
      {&flat, Vec(1, 1.1f, 1), false, 0},          // above the box
      {&flat, Vec(2.5f, 0.5f, 1), false, 0},       // outside the outline
      {&slope, Vec(1, 0.75f, 1), true, 0.25f},     // surface 1 at z 1
      {&slope, Vec(1, 1.25f, 1), false, 0},        // above the surface
      {&slope, Vec(1, 0.4f, 1), false, 0},         // deeper than depth below it
  };
  for (const Case &c : cases) {
    Flt g = -1;
    EXPECT_EQ(c.body->heightAt(c.pos, &g), c.inside) << c.pos.x << " " << c.pos.y << " " << c.pos.z;
    if (c.inside) {
      EXPECT_NEAR(g, c.g, 1e-5f);
    }
  }
}

TEST(WaterPlane, ScreenBand) {
  struct Case {
    Flt yA, yB, d;
    Bool visible;
    Vec2 mulAdd;
  } cases[] = {
      // Looking level: the band from the bottom to the horizon at the middle.
      {0, 0, 1, true, Vec2(0.5f, 0.5f)},
      // The horizon above the view: everything.
      {2, 3, 1, true, Vec2(1, 0)},
      // The horizon below the view: hidden.
      {-2, -3, 1, false, Vec2(0, 0)},
      // Upside down: from the horizon to the top.
      {0.5f, 0, -1, true, Vec2(0.5f, 0)},
      // Exactly at the tolerance: the second case (it took neither before).
      {0.5f, 0, 0.000035f, true, Vec2(0.5f, 0)},
      {-2, -3, 0.000035f, true, Vec2(1, 0)},
  };
  for (const Case &c : cases) {
    Vec2 m(-9, -9);
    EXPECT_EQ(WaterClass::Band(c.yA, c.yB, -1, 1, c.d, m), c.visible) << c.yA << " " << c.d;
    if (c.visible) {
      EXPECT_NEAR(m.x, c.mulAdd.x, 1e-6f) << c.yA << " " << c.d;
      EXPECT_NEAR(m.y, c.mulAdd.y, 1e-6f) << c.yA << " " << c.d;
    }
  }
}
