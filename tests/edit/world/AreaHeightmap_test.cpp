// Area heightmaps: resolutions, a new heightmap fitted to its neighbours, the palette kept small,
// the chunk content (round trip, a byte fixture, damaged and truncated input), material groups and
// the terrain mesh's levels, borders and normals.
#include "edit/world/AreaHeightmap.h"

#include "graphics/DisplayFixture.h"
#include "misc/File.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

namespace KV {
namespace Edit {
namespace {

typedef std::vector<Byte> Bytes;

Bytes Saved(const AreaHeightmap &hm) {
  File f;
  f.writeMemory();
  EXPECT_TRUE(hm.save(f));
  Bytes out(size_t(f.size()));
  f.pos(0);
  f.get(out.data(), Int(out.size()));
  return out;
}

Bool Loaded(AreaHeightmap &hm, const Bytes &b) {
  File f(b.data(), Long(b.size()));
  return hm.load(f);
}

class AreaHeightmapTest : public RecordedDisplay {
 protected:
  KV::Test::TempDir dir{"kv_heightmap"};
  MaterialRef grass, rock, sand;

  MaterialRef make(const char *name) {
    Material m;
    m.reset();
    Str file = KV::Test::S(dir / name);
    EXPECT_TRUE(m.save(file));
    MaterialRef r;
    r.load(file);
    return r;
  }
  void SetUp() override {
    RecordedDisplay::SetUp();
    grass = make("grass.mtrl");
    rock = make("rock.mtrl");
    sand = make("sand.mtrl");
  }
  void TearDown() override {
    grass.release();
    rock.release();
    sand.release();
    VertexDecls.del();
    RecordedDisplay::TearDown();
  }
};

TEST(AreaHeightmapResolution, RoundsToPowerOfTwoPlusOne) {
  const Int cases[][2] = {{100, 129}, {90, 65}, {1, 3}, {-5, 3}, {2, 3}, {3, 3}, {4, 5}, {7, 9}, {33, 33},
                          {48, 33}, {49, 65}, {129, 129}, {500, 129}};
  for (auto &c : cases) EXPECT_EQ(HeightmapResolution(c[0]), c[1]) << c[0];
}

TEST_F(AreaHeightmapTest, SetResolutionResizesAllMaps) {
  AreaHeightmap hm;
  hm.create(33, 0.25f, grass, false, {});
  hm.color.create(33, 33, 1, R8G8B8, IMAGE_SOFT, 1);
  hm.setResolution(100);
  EXPECT_EQ(hm.resolution(), 129);
  EXPECT_TRUE(hm.valid());
  EXPECT_EQ(hm.color.w, 129);
  EXPECT_FLOAT_EQ(hm.heightSample(64, 64), 0.25f);
  EXPECT_EQ(hm.indexAt(128, 128)[0], 1);
  hm.setResolution(90);
  EXPECT_EQ(hm.resolution(), 65);
  hm.setResolution(1);
  EXPECT_EQ(hm.resolution(), 3);
  EXPECT_TRUE(hm.valid());
  EXPECT_FLOAT_EQ(hm.weightAt(2, 2)[0], 1);
}

TEST_F(AreaHeightmapTest, PaletteIndex) {
  AreaHeightmap hm;
  EXPECT_EQ(hm.paletteIndex(MaterialRef()), 0);
  EXPECT_EQ(hm.palette.count, 1);
  EXPECT_EQ(hm.paletteIndex(grass), 1);
  EXPECT_EQ(hm.paletteIndex(rock), 2);
  EXPECT_EQ(hm.paletteIndex(grass), 1);
  EXPECT_EQ(hm.paletteIndex(MaterialRef()), 0);
  AreaHeightmap fresh;
  EXPECT_EQ(fresh.paletteIndex(rock), 1); // the null entry first
  EXPECT_FALSE(fresh.palette[0]);
  // Full at 255 entries.
  std::vector<Material> many(260);
  AreaHeightmap full;
  for (Int i = 0; i < 254; i++) EXPECT_EQ(full.paletteIndex(MaterialRef::Of(&many[size_t(i)])), i + 1);
  EXPECT_EQ(full.palette.count, 255);
  EXPECT_EQ(full.paletteIndex(MaterialRef::Of(&many[258])), -1);
  EXPECT_EQ(full.paletteIndex(MaterialRef::Of(&many[3])), 4);
}

// Only a left neighbour: its last column becomes the first exactly; the far column lies between
// the corner values, which are the flat height here.
TEST_F(AreaHeightmapTest, CreateFitsLeftNeighbour) {
  AreaHeightmap left;
  left.create(9, 0, rock, false, {});
  for (Int y = 0; y < 9; y++)
    for (Int x = 0; x < 9; x++) left.h(x, y) = 0.01f * x + 0.003f * y * y;
  left.indexAt(8, 4)[0] = 1, left.indexAt(8, 4)[1] = 0;
  HeightmapNeighbours n;
  n.left = &left;
  AreaHeightmap hm;
  hm.create(9, 0.5f, grass, false, n);
  for (Int y = 0; y < 9; y++) EXPECT_EQ(hm.h(0, y), left.h(8, y)) << y;
  for (Int y = 0; y < 9; y++) EXPECT_FLOAT_EQ(hm.h(8, y), 0.5f) << y;
  // Rows without a neighbour are lines between their ends.
  Flt a = hm.h(0, 0), b = hm.h(8, 0);
  for (Int x = 0; x <= 8; x++) EXPECT_NEAR(hm.h(x, 0), a + x / 8.f * (b - a), 1e-6f);
  // Inner samples are blends of the four border samples: between the extremes.
  for (Int y = 1; y < 8; y++)
    for (Int x = 1; x < 8; x++) EXPECT_TRUE(hm.h(x, y) >= 0.08f && hm.h(x, y) <= 0.5f + 1e-6f) << x << "," << y;
  // The left column's materials come through the neighbour's palette (rock is new here).
  EXPECT_EQ(hm.palette.count, 3);
  EXPECT_EQ(hm.palette[1].resource(), grass.resource());
  EXPECT_EQ(hm.palette[2].resource(), rock.resource());
  EXPECT_EQ(hm.indexAt(0, 0)[0], 2);
  EXPECT_EQ(hm.indexAt(1, 0)[0], 1);
  EXPECT_EQ(hm.indexAt(0, 4)[0], 2);
}

// A neighbour of another resolution is sampled along its border line (linearly for heights,
// the nearest sample for materials).
TEST_F(AreaHeightmapTest, CreateSamplesNeighbourOfAnotherResolution) {
  AreaHeightmap down;
  down.create(5, 0, rock, false, {});
  for (Int x = 0; x < 5; x++) down.h(x, 4) = 0.1f * x;
  HeightmapNeighbours n;
  n.down = &down;
  AreaHeightmap hm;
  hm.create(9, 0, grass, false, n);
  for (Int x = 0; x < 9; x++) EXPECT_NEAR(hm.h(x, 0), 0.05f * x, 1e-6f) << x;
  EXPECT_EQ(hm.palette[hm.indexAt(3, 0)[0]].resource(), rock.resource());
  EXPECT_EQ(hm.palette[hm.indexAt(3, 1)[0]].resource(), grass.resource());
}

TEST_F(AreaHeightmapTest, CreateFlatBordersAndCorners) {
  AreaHeightmap corner;
  corner.create(5, 0.9f, grass, false, {});
  HeightmapNeighbours n;
  n.rightUp = &corner;
  AreaHeightmap hm;
  hm.create(5, 0.1f, grass, true, n);
  EXPECT_FLOAT_EQ(hm.h(4, 4), 0.9f);
  EXPECT_FLOAT_EQ(hm.h(4, 2), 0.5f); // between 0.1 and 0.9
  EXPECT_FLOAT_EQ(hm.h(2, 4), 0.5f);
  EXPECT_FLOAT_EQ(hm.h(0, 0), 0.1f);
  EXPECT_EQ(hm.indexAt(4, 4)[0], 1); // corners give no materials
}

TEST_F(AreaHeightmapTest, WeightRoundTripsAsBytes) {
  AreaHeightmap hm;
  hm.create(5, 0.125f, grass, false, {});
  hm.paletteIndex(rock);
  hm.indexAt(2, 3)[1] = 2;
  hm.weightAt(2, 3)[0] = 0.5f;
  hm.weightAt(2, 3)[1] = 0.25f;
  hm.h(1, 1) = -0.75f;
  const Bytes saved = Saved(hm);
  AreaHeightmap back;
  ASSERT_TRUE(Loaded(back, saved));
  EXPECT_EQ(back.resolution(), 5);
  EXPECT_FALSE(back.color.is());
  EXPECT_EQ(back.weightAt(2, 3)[0], 128 / 255.f);
  EXPECT_EQ(back.weightAt(2, 3)[1], 64 / 255.f);
  EXPECT_EQ(back.weightAt(0, 0)[0], 1.f);
  EXPECT_EQ(back.h(1, 1), -0.75f);
  EXPECT_EQ(back.indexAt(2, 3)[1], 2);
  ASSERT_EQ(back.palette.count, 3);
  EXPECT_FALSE(back.palette[0]);
  EXPECT_EQ(back.palette[1].resource(), grass.resource());
  EXPECT_EQ(back.palette[2].resource(), rock.resource());
  EXPECT_EQ(Saved(back), saved);
  // A colour map of another type is stored as R8G8B8.
  hm.color.create(5, 5, 1, B8G8R8A8, IMAGE_SOFT, 1);
  hm.color.color(1, 2, Color(10, 20, 30, 40));
  ASSERT_TRUE(Loaded(back, Saved(hm)));
  EXPECT_EQ(back.color.type, R8G8B8);
  EXPECT_EQ(back.color.getColor(1, 2).g, 20);
}

void PutF(Bytes &b, Flt v) {
  Byte p[4];
  std::memcpy(p, &v, 4);
  b.insert(b.end(), p, p + 4);
}
void PutU(Bytes &b, UInt v) {
  for (Int i = 0; i < 4; i++) b.push_back(Byte(v >> (8 * i)));
}
// An image header of the current image form: version 3, sizes, type, mode, levels.
void PutImage(Bytes &b, Int w, Int h, Byte type, Byte mode, Byte mips) {
  b.push_back(3);
  PutU(b, UInt(w)), PutU(b, UInt(h)), PutU(b, w ? 1 : 0);
  b.push_back(type), b.push_back(mode), b.push_back(mips);
}

// The chunk content by hand: 3 x 3 heights, no colours, indices, weights as bytes, a palette of
// the null entry and one material.
TEST_F(AreaHeightmapTest, ByteFixture) {
  Bytes b;
  b.push_back(0); // version
  PutImage(b, 3, 3, 16, 3, 1);
  for (Int i = 0; i < 9; i++) PutF(b, 0.125f * i);
  PutImage(b, 0, 0, 0, 0, 0);
  PutImage(b, 3, 3, 1, 3, 1);
  for (Int i = 0; i < 9; i++) b.insert(b.end(), {1, 0, 0, 0});
  PutImage(b, 3, 3, 3, 3, 1);
  for (Int i = 0; i < 9; i++) b.insert(b.end(), {Byte(i == 4 ? 128 : 255), 0, 0});
  PutU(b, 2);
  PutU(b, 0);
  CChar *name = MaterialStore.fileName(grass.resource());
  ASSERT_TRUE(name);
  Int len = 0;
  while (name[len]) len++;
  PutU(b, UInt(len));
  for (Int i = 0; i < len; i++) b.push_back(Byte(name[i]));

  AreaHeightmap hm;
  ASSERT_TRUE(Loaded(hm, b));
  EXPECT_EQ(hm.resolution(), 3);
  EXPECT_EQ(hm.h(2, 1), 0.125f * 5);
  EXPECT_EQ(hm.weightAt(1, 1)[0], 128 / 255.f);
  EXPECT_EQ(hm.indexAt(2, 2)[0], 1);
  EXPECT_EQ(hm.palette[1].resource(), grass.resource());

  AreaHeightmap made;
  made.create(3, 0, grass, false, {});
  for (Int i = 0; i < 9; i++) made.h(i % 3, i / 3) = 0.125f * i;
  made.weightAt(1, 1)[0] = 0.5f;
  EXPECT_EQ(Saved(made), b);
}

TEST_F(AreaHeightmapTest, DamagedAndTruncatedInputFails) {
  AreaHeightmap hm;
  hm.create(5, 0.5f, grass, false, {});
  hm.paletteIndex(rock);
  hm.indexAt(1, 1)[1] = 2;
  const Bytes good = Saved(hm);
  AreaHeightmap back;
  for (size_t n = 0; n < good.size(); n++) {
    Bytes cut(good.begin(), good.begin() + Long(n));
    EXPECT_FALSE(Loaded(back, cut)) << n;
    EXPECT_FALSE(back.height.is());
    EXPECT_EQ(back.palette.count, 0);
  }
  ASSERT_TRUE(Loaded(back, good));

  // Another version; an index past the palette; a palette over 255; a missing material; a
  // resolution that is no power of two plus one; images of different sizes; a non-finite height.
  Bytes v1 = good;
  v1[0] = 1;
  EXPECT_FALSE(Loaded(back, v1));

  AreaHeightmap bad;
  bad.create(5, 0.5f, grass, false, {});
  bad.indexAt(3, 3)[2] = 7;
  EXPECT_FALSE(Loaded(back, Saved(bad)));

  {
    // The palette count follows the four images, as a heightmap without palette shows.
    AreaHeightmap noPalette;
    noPalette.create(5, 0.5f, grass, false, {});
    noPalette.palette.del();
    const size_t at = Saved(noPalette).size() - 4;
    Bytes big = good;
    big[at] = 0, big[at + 1] = 1, big[at + 2] = 0, big[at + 3] = 0; // 256
    EXPECT_FALSE(Loaded(back, big));
    big[at] = 0xFF, big[at + 1] = 0xFF, big[at + 2] = 0xFF, big[at + 3] = 0x7F;
    EXPECT_FALSE(Loaded(back, big));
  }

  {
    // A material whose file is gone fails the read, and nothing ends the program.
    const std::string file = dir / "gone.mtrl";
    MaterialRef gone = make("gone.mtrl");
    AreaHeightmap missing;
    missing.create(5, 0.5f, gone, false, {});
    const Bytes withGone = Saved(missing);
    missing.del();
    gone.release();
    ASSERT_EQ(std::remove(file.c_str()), 0);
    EXPECT_FALSE(Loaded(back, withGone));
  }

  AreaHeightmap odd;
  odd.create(5, 0.5f, grass, false, {});
  odd.height.resize(4, 4, 0, true);
  odd.matIndex.resize(4, 4, 0, true);
  odd.matWeight.resize(4, 4, 0, true);
  EXPECT_FALSE(Loaded(back, Saved(odd)));
  odd.create(5, 0.5f, grass, false, {});
  odd.matWeight.resize(9, 9, 0, true);
  EXPECT_FALSE(Loaded(back, Saved(odd)));
  odd.create(5, 0.5f, grass, false, {});
  odd.h(2, 2) = std::nanf("");
  EXPECT_FALSE(Loaded(back, Saved(odd)));
}

TEST_F(AreaHeightmapTest, RemoveUnusedMaterialShiftsHigherIndices) {
  AreaHeightmap hm;
  hm.create(5, 0, grass, false, {});
  ASSERT_EQ(hm.paletteIndex(rock), 2);
  ASSERT_EQ(hm.paletteIndex(sand), 3);
  Byte *a = hm.indexAt(1, 1);
  Flt *aw = hm.weightAt(1, 1);
  a[0] = 3, a[1] = 2, a[2] = 1, a[3] = 3;
  aw[0] = 0.5f, aw[1] = 0.3f, aw[2] = 0.2f;
  hm.groups.New().key = 3 | 1 << 8;
  hm.groups.New().key = 2 | 1 << 8;
  hm.removeUnusedMaterial(2); // a group uses it: kept
  EXPECT_EQ(hm.palette.count, 4);
  hm.groups.removeAt(1, true);
  hm.removeUnusedMaterial(0);
  hm.removeUnusedMaterial(9);
  EXPECT_EQ(hm.palette.count, 4);
  hm.removeUnusedMaterial(2);
  ASSERT_EQ(hm.palette.count, 3);
  EXPECT_EQ(hm.palette[2].resource(), sand.resource());
  EXPECT_EQ(hm.groups[0].key, UInt(2 | 1 << 8));
  EXPECT_EQ(a[0], 2);
  EXPECT_EQ(a[1], 1);
  EXPECT_EQ(a[2], 0);
  EXPECT_EQ(a[3], 2);
  EXPECT_EQ(aw[0], 0.5f);
  EXPECT_EQ(aw[1], 0.2f);
  EXPECT_EQ(aw[2], 0.f);
  EXPECT_EQ(hm.indexAt(0, 0)[0], 1);
  // The removed index in the middle of a key: the rest packed to the front.
  hm.groups[0].key = 2 | 1 << 8 | 0 << 16;
  hm.paletteIndex(rock); // 3
  hm.groups.New().key = 3 | 2 << 8 | 1 << 16;
  hm.groups.removeAt(0, true);
  hm.groups[0].key = 3 | 1 << 8;
  hm.indexAt(4, 4)[0] = 3, hm.indexAt(4, 4)[1] = 2, hm.indexAt(4, 4)[2] = 1;
  hm.weightAt(4, 4)[0] = 0.1f, hm.weightAt(4, 4)[1] = 0.2f, hm.weightAt(4, 4)[2] = 0.7f;
  hm.removeUnusedMaterial(2);
  EXPECT_EQ(hm.groups[0].key, UInt(2 | 1 << 8));
  EXPECT_EQ(hm.indexAt(4, 4)[0], 2);
  EXPECT_EQ(hm.indexAt(4, 4)[1], 1);
  EXPECT_EQ(hm.weightAt(4, 4)[1], 0.7f);
}


// --- material groups and the terrain mesh ---

HeightmapCorner C(Byte i0, Flt w0, Byte i1 = 0, Flt w1 = 0, Byte i2 = 0, Flt w2 = 0) {
  return HeightmapCorner{{i0, i1, i2}, {w0, w1, w2}};
}

TEST(MaterialGroupKeyTest, Table) {
  struct Case {
    const char *what;
    HeightmapCorner c[4];
    UInt key;
  };
  const Case cases[] = {
      {"one material", {C(1, 1), C(1, 1), C(1, 1), C(1, 1)}, 1},
      {"none", {C(0, 0), C(0, 0), C(0, 0), C(0, 0)}, 0},
      {"two, decreasing order", {C(1, 1), C(2, 1), C(1, 1), C(1, 1)}, 2 | 1 << 8},
      // Second at exactly 0.055 of the first: dropped with the third.
      {"second at 0.055", {C(3, 1, 4, 0.055f), C(3, 1), C(3, 1), C(3, 1, 5, 0.05f)}, 3},
      {"second just above", {C(3, 1, 4, 0.23f), C(3, 1), C(3, 1), C(3, 1)}, 4 | 3 << 8},
      // Third against 0.055 of the first two: 0.1 of 4 + 0.3... kept above, dropped at or below.
      {"third dropped", {C(7, 1, 2, 1), C(7, 1), C(7, 1), C(7, 1, 9, 0.2f)}, 7 | 2 << 8},
      {"third kept", {C(7, 1, 2, 1), C(7, 1), C(7, 1), C(7, 1, 9, 0.3f)}, 9 | 7 << 8 | 2 << 16},
      // Four materials of equal sums: the first three met (corner order, each corner from its
      // third index to its first) win.
      {"ties: first met", {C(1, 1, 2, 1, 3, 1), C(4, 1), C(0, 0), C(0, 0)}, 3 | 2 << 8 | 1 << 16},
      {"ties: first met", {C(4, 1), C(1, 1, 2, 1, 3, 1), C(0, 0), C(0, 0)}, 4 | 3 << 8 | 2 << 16},
      {"heaviest three of five", {C(1, 1, 2, 2, 3, 3), C(4, 4, 5, 0.5f), C(0, 0), C(0, 0)}, 4 | 3 << 8 | 2 << 16},
      {"weights summed over corners", {C(6, 0.5f, 8, 0.5f), C(6, 1), C(8, 0.2f, 6, 0.8f), C(8, 0.1f)}, 8 | 6 << 8},
      {"an index with zero weight", {C(5, 0), C(5, 0), C(6, 0), C(5, 0)}, 0},
  };
  for (const Case &c : cases) {
    UInt key = MaterialGroupKey(c.c, 4);
    EXPECT_EQ(key, c.key) << c.what << ": got " << (key & 0xFF) << "," << (key >> 8 & 0xFF) << "," << (key >> 16);
  }
  // Triangles take three corners.
  HeightmapCorner t[3] = {C(1, 1), C(2, 1), C(3, 1)};
  EXPECT_EQ(MaterialGroupKey(t, 3), UInt(3 | 2 << 8 | 1 << 16));
}

// Heights with some relief, different on every sample.
void Relief(AreaHeightmap &hm, Int seed) {
  const Int res = hm.resolution();
  for (Int y = 0; y < res; y++)
    for (Int x = 0; x < res; x++) hm.h(x, y) = 0.05f * std::sin(0.7f * x + seed) * std::cos(0.45f * y - seed) + 0.01f * x;
}

// Triangle area in the xz plane, signed: positive for the quads' winding.
Dbl SignedArea(const Vec &a, const Vec &b, const Vec &c) {
  return -0.5 * (Dbl(b.x - a.x) * (c.z - a.z) - Dbl(b.z - a.z) * (c.x - a.x));
}

struct EdgeVertex {
  Flt along, y;
  Vec nrm;
};
// The vertexes of a level on the line x = at (or z = at), by position along it.
std::vector<EdgeVertex> EdgeOf(const MeshLevel &level, Bool alongZ, Flt at) {
  std::vector<EdgeVertex> out;
  for (Int p = 0; p < level.parts.count; p++) {
    const MeshGeometry &g = level.parts[p].geometry;
    for (Int v = 0; v < g.vtx.count; v++) {
      const Vec &pos = g.vtx.pos[v];
      if ((alongZ ? pos.x : pos.z) != at) continue;
      Flt along = alongZ ? pos.z : pos.x;
      Bool seen = false;
      for (auto &e : out) seen |= e.along == along;
      if (!seen) out.push_back({along, pos.y, g.vtx.nrm[v]});
    }
  }
  std::sort(out.begin(), out.end(), [](const EdgeVertex &a, const EdgeVertex &b) { return a.along < b.along; });
  return out;
}

TEST_F(AreaHeightmapTest, LevelsShareBordersAndNeighboursMeet) {
  for (Int detail : {0, 1}) {
    AreaHeightmap a, b;
    a.create(33, 0, grass, false, {});
    Relief(a, 1);
    HeightmapNeighbours nb;
    nb.left = &a;
    b.create(33, 0, rock, false, nb);
    Relief(b, 5);
    for (Int y = 0; y < 33; y++) b.h(0, y) = a.h(32, y);
    // Materials differ inside, so several groups meet at the border.
    for (Int y = 10; y < 20; y++) b.indexAt(0, y)[1] = Byte(b.paletteIndex(sand)), b.weightAt(0, y)[1] = 0.7f;
    HeightmapNeighbours na, nbb;
    na.right = &b;
    nbb.left = &a;
    HeightmapBuildWork work;
    ASSERT_TRUE(a.buildMesh(detail, 0.1875f, false, true, false, work, na));
    ASSERT_TRUE(b.buildMesh(detail, 0.1875f, false, true, false, work, nbb));
    const Int levels = 4; // the coarsest has two quads a side
    ASSERT_EQ(a.mesh.levelCount(), levels) << detail;
    ASSERT_EQ(b.mesh.levelCount(), levels);
    const Int step = 1 << detail;
    for (Int L = 0; L < levels; L++) {
      const MeshLevel &la = a.mesh.level(L);
      // The level covers the square once, every face wound alike.
      Dbl area = 0;
      for (Int p = 0; p < la.parts.count; p++) {
        const MeshGeometry &g = la.parts[p].geometry;
        for (Int t = 0; t < g.tri.count; t++) {
          Dbl s = SignedArea(g.vtx.pos[g.tri.ind[t].x], g.vtx.pos[g.tri.ind[t].y], g.vtx.pos[g.tri.ind[t].z]);
          EXPECT_GT(s, 0) << "level " << L;
          area += s;
        }
      }
      EXPECT_NEAR(area, 1.0, 1e-6) << "level " << L;
      // Every border sample at the detail's step, on each of the four sides.
      for (Int side = 0; side < 4; side++) {
        auto e = EdgeOf(la, side < 2, side % 2 ? 1.f : 0.f);
        ASSERT_EQ(Int(e.size()), 32 / step + 1) << "level " << L << " side " << side;
      }
      for (Int M = 0; M < levels; M++) {
        auto ea = EdgeOf(la, true, 1), eb = EdgeOf(b.mesh.level(M), true, 0);
        ASSERT_EQ(ea.size(), eb.size());
        for (size_t i = 0; i < ea.size(); i++) {
          EXPECT_EQ(ea[i].along, eb[i].along);
          EXPECT_EQ(ea[i].y, eb[i].y) << "levels " << L << ", " << M << " at " << i;
          if (L == M) {
            EXPECT_LT((ea[i].nrm - eb[i].nrm).length(), 1e-5f) << "level " << L << " at " << i;
          }
        }
      }
    }
    EXPECT_EQ(a.mesh.level(1).distance, 4.f);
    EXPECT_EQ(a.mesh.level(2).distance, 16.f);
    if (levels > 3) {
      EXPECT_EQ(a.mesh.level(3).distance, 144.f); // (8 x 1.5)^2
    }
    EXPECT_EQ(a.skirtDepth, 0.1875f);
  }
}

TEST_F(AreaHeightmapTest, DetailIsClampedAndSmallGridsBuild) {
  AreaHeightmap hm;
  hm.create(33, 0.2f, grass, false, {});
  HeightmapBuildWork work;
  ASSERT_TRUE(hm.buildMesh(255, 0, false, true, false, work, {}));
  EXPECT_EQ(hm.mesh.levelCount(), 3);
  ASSERT_EQ(hm.mesh.parts.count, 1);
  EXPECT_EQ(hm.mesh.parts[0].geometry.vtx.count, 9 * 9);
  EXPECT_EQ(hm.mesh.parts[0].geometry.tri.count, 8 * 8 * 2);
  ASSERT_TRUE(hm.buildMesh(-3, 0, false, true, false, work, {}));
  EXPECT_EQ(hm.mesh.parts[0].geometry.vtx.count, 33 * 33);
  AreaHeightmap small;
  small.create(3, 0, grass, false, {});
  ASSERT_TRUE(small.buildMesh(2, 0, false, true, false, work, {}));
  EXPECT_EQ(small.mesh.levelCount(), 1);
  EXPECT_EQ(small.mesh.parts[0].geometry.tri.count, 2);
  EXPECT_FLOAT_EQ(small.mesh.box.max.x, 1);
  AreaHeightmap none;
  EXPECT_TRUE(none.buildMesh(0, 0, false, true, false, work, {}));
  EXPECT_EQ(none.mesh.parts.count, 0);
}

TEST_F(AreaHeightmapTest, VertexContentsAndNormals) {
  AreaHeightmap hm;
  hm.create(5, 0, grass, false, {});
  const Int r = hm.paletteIndex(rock);
  for (Int y = 0; y < 5; y++)
    for (Int x = 0; x < 5; x++) {
      hm.h(x, y) = 0.1f * x;
      hm.indexAt(x, y)[1] = Byte(r);
      hm.weightAt(x, y)[0] = 0.5f, hm.weightAt(x, y)[1] = 0.5f;
    }
  hm.weightAt(2, 2)[0] = 0.2f, hm.weightAt(2, 2)[1] = 0.2f;
  hm.color.create(5, 5, 1, R8G8B8, IMAGE_SOFT, 1);
  for (Int y = 0; y < 5; y++)
    for (Int x = 0; x < 5; x++) hm.color.color(x, y, Color(Byte(x * 10), 7, 9, 255));
  HeightmapBuildWork work;
  ASSERT_TRUE(hm.buildMesh(0, 0, false, true, false, work, {}));
  ASSERT_EQ(hm.groups.count, 1);
  EXPECT_EQ(hm.groups[0].key, UInt(r | 1 << 8));
  const MeshPart &p = hm.mesh.parts[0];
  EXPECT_EQ(p.geometry.components() & (VTX_ALL | TRI_IND), UInt(0x8003 | VTX_COLOR | VTX_MATERIAL));
  EXPECT_EQ(p.materials[0].resource(), rock.resource());
  EXPECT_EQ(p.materials[1].resource(), grass.resource());
  Vec expect(-0.1f * 4 * 2, 2, 0); // (h(x-1) - h(x+1)) (res - 1), 2, 0
  expect.normalize();
  for (Int v = 0; v < p.geometry.vtx.count; v++) {
    const Vec &pos = p.geometry.vtx.pos[v];
    EXPECT_LT((p.geometry.vtx.nrm[v] - expect).length(), 1e-5f) << pos.x << "," << pos.z;
    EXPECT_EQ(p.geometry.vtx.material[v].c[0], 127);
    EXPECT_EQ(p.geometry.vtx.material[v].c[1], 128);
    EXPECT_EQ(p.geometry.vtx.material[v].c[2], 0);
    EXPECT_EQ(p.geometry.vtx.color[v].r, Byte(Round(pos.x * 4) * 10));
    EXPECT_FLOAT_EQ(pos.y, 0.1f * Round(pos.x * 4));
  }
  // A quad whose second weight is light is drawn by a one-material group without weights.
  for (Int y = 0; y < 5; y++)
    for (Int x = 0; x < 5; x++) hm.weightAt(x, y)[0] = 1, hm.weightAt(x, y)[1] = x < 2 ? 0.01f : 0.5f;
  hm.color.del();
  ASSERT_TRUE(hm.buildMesh(0, 0, false, true, true, work, {}));
  ASSERT_EQ(hm.groups.count, 2);
  Int single = hm.groups[0].key == UInt(1) ? 0 : 1;
  EXPECT_EQ(hm.groups[single].key, 1u);
  EXPECT_EQ(hm.mesh.parts[single].geometry.components() & VTX_ALL, UInt(VTX_POS | VTX_NRM));
  EXPECT_TRUE(hm.mesh.parts[single].render.is());
  EXPECT_FALSE(hm.mesh.parts[single].materials[1]);
  // The colour flag without a colour map: white vertex colours.
  ASSERT_TRUE(hm.buildMesh(0, 0, true, true, false, work, {}));
  EXPECT_EQ(hm.mesh.parts[0].geometry.vtx.color[0], Color(255, 255, 255, 255));
}

TEST_F(AreaHeightmapTest, NeighboursOfAnotherResolutionAreIgnored) {
  AreaHeightmap hm, other, same;
  hm.create(17, 0, grass, false, {});
  Relief(hm, 2);
  other.create(9, 0.3f, grass, false, {});
  same.create(17, 0.3f, grass, false, {});
  HeightmapNeighbours all;
  all.left = all.right = all.down = all.up = &other;
  all.leftDown = all.leftUp = all.rightDown = all.rightUp = &other;
  HeightmapBuildWork work;
  ASSERT_TRUE(hm.buildMesh(0, 0, false, true, false, work, {}));
  const Bytes alone = Saved(hm);
  std::vector<Vec> lone;
  for (Int L = 0; L < hm.mesh.levelCount(); L++)
    for (Int p = 0; p < hm.mesh.level(L).parts.count; p++) {
      const MeshGeometry &g = hm.mesh.level(L).parts[p].geometry;
      for (Int v = 0; v < g.vtx.count; v++) lone.push_back(g.vtx.nrm[v]), lone.push_back(g.vtx.pos[v]);
    }
  auto same_as_alone = [&]() {
    size_t k = 0;
    Bool equal = true;
    for (Int L = 0; L < hm.mesh.levelCount(); L++)
      for (Int p = 0; p < hm.mesh.level(L).parts.count; p++) {
        const MeshGeometry &g = hm.mesh.level(L).parts[p].geometry;
        for (Int v = 0; v < g.vtx.count; v++, k += 2)
          equal &= k + 1 < lone.size() && lone[k].x == g.vtx.nrm[v].x && lone[k].z == g.vtx.nrm[v].z &&
                   lone[k + 1].x == g.vtx.pos[v].x;
      }
    return equal && k == lone.size();
  };
  ASSERT_TRUE(hm.buildMesh(0, 0, false, true, false, work, all));
  EXPECT_TRUE(same_as_alone());
  // A neighbour of this resolution does change the border normals.
  all.left = &same;
  ASSERT_TRUE(hm.buildMesh(0, 0, false, true, false, work, all));
  EXPECT_FALSE(same_as_alone());
  EXPECT_EQ(Saved(hm), alone);
}

TEST_F(AreaHeightmapTest, UpdateNormalsFollowsHeights) {
  AreaHeightmap hm;
  hm.create(9, 0, grass, false, {});
  HeightmapBuildWork work;
  ASSERT_TRUE(hm.buildMesh(0, 0, false, true, true, work, {}));
  for (Int y = 0; y < 9; y++)
    for (Int x = 0; x < 9; x++) hm.h(x, y) = 0.05f * y;
  hm.updateNormals(0, {});
  Vec expect(0, 2, -0.05f * 8 * 2);
  expect.normalize();
  for (Int L = 0; L < hm.mesh.levelCount(); L++) {
    const MeshGeometry &g = hm.mesh.level(L).parts[0].geometry;
    for (Int v = 0; v < g.vtx.count; v++) EXPECT_LT((g.vtx.nrm[v] - expect).length(), 1e-5f) << L;
  }
  // A flat up neighbour: the top line takes its first row instead of the doubled one-sided step.
  AreaHeightmap up;
  up.create(9, 0.4f, grass, false, {});
  HeightmapNeighbours n;
  n.up = &up;
  hm.updateNormals(0, n);
  Vec top(0, 2, (0.35f - 0.4f) * 8);
  top.normalize();
  const MeshGeometry &g = hm.mesh.parts[0].geometry;
  Int onTop = 0;
  for (Int v = 0; v < g.vtx.count; v++)
    if (g.vtx.pos[v].z == 1) {
      EXPECT_LT((g.vtx.nrm[v] - top).length(), 1e-5f);
      onTop++;
    } else {
      EXPECT_LT((g.vtx.nrm[v] - expect).length(), 1e-5f);
    }
  EXPECT_EQ(onTop, 9);
  EXPECT_TRUE(hm.mesh.parts[0].render.is()); // rebuilt with the new normals
}

TEST_F(AreaHeightmapTest, UnusedGroupsGoWithTheirParts) {
  AreaHeightmap hm;
  hm.create(9, 0, grass, false, {});
  const Int r = hm.paletteIndex(rock), s = hm.paletteIndex(sand);
  for (Int y = 0; y < 9; y++)
    for (Int x = 0; x < 9; x++) hm.indexAt(x, y)[0] = Byte(x < 4 ? r : s);
  HeightmapBuildWork work;
  ASSERT_TRUE(hm.buildMesh(0, 0, false, false, false, work, {}));
  ASSERT_EQ(hm.groups.count, 3); // rock, sand, and both where they meet
  for (Int y = 0; y < 9; y++)
    for (Int x = 0; x < 9; x++) hm.indexAt(x, y)[0] = Byte(s);
  ASSERT_TRUE(hm.buildMesh(0, 0, false, false, false, work, {}));
  EXPECT_EQ(hm.groups.count, 3);
  EXPECT_EQ(hm.palette.count, 4);
  hm.removeUnusedGroups();
  ASSERT_EQ(hm.groups.count, 1);
  ASSERT_EQ(hm.palette.count, 2); // grass and rock are gone, sand is 1 now
  EXPECT_EQ(hm.palette[1].resource(), sand.resource());
  EXPECT_EQ(hm.groups[0].key, 1u);
  EXPECT_EQ(hm.indexAt(3, 3)[0], 1);
  for (Int L = 0; L < hm.mesh.levelCount(); L++) {
    ASSERT_EQ(hm.mesh.level(L).parts.count, 1);
    EXPECT_EQ(hm.mesh.level(L).parts[0].materials[0].resource(), sand.resource());
  }
}

TEST_F(AreaHeightmapTest, UpdateBoxFromHeights) {
  AreaHeightmap hm;
  hm.create(9, 0.2f, grass, false, {});
  HeightmapBuildWork work;
  ASSERT_TRUE(hm.buildMesh(0, 0, false, true, false, work, {}));
  hm.h(4, 8) = 0.9f;
  hm.h(0, 4) = -0.3f;
  hm.h(3, 3) = 5; // not a fourth sample
  hm.updateBox();
  EXPECT_EQ(hm.mesh.box.min.y, -0.3f);
  EXPECT_EQ(hm.mesh.box.max.y, 0.9f);
  EXPECT_FLOAT_EQ(hm.mesh.center.y, 0.3f);
  EXPECT_FLOAT_EQ(hm.mesh.box.max.x, 1);
}

// More than 24 groups at one grid vertex: the fan of the coarsest level's inner corner vertex
// meets a different material pair on every border segment.
TEST_F(AreaHeightmapTest, TooManyGroupsAtOneVertexEndsTheProgram) {
  static Material many[40];
  AreaHeightmap hm;
  hm.create(129, 0, MaterialRef::Of(&many[0]), false, {});
  for (Int i = 1; i < 40; i++) hm.paletteIndex(MaterialRef::Of(&many[i]));
  for (Int t = 0; t <= 16; t++) hm.indexAt(t, 0)[0] = Byte(2 + t);
  for (Int t = 1; t <= 16; t++) hm.indexAt(0, t)[0] = Byte(19 + t);
  HeightmapBuildWork work;
  EXPECT_DEATH(hm.buildMesh(0, 0, false, true, false, work, {}), "VMCA");
  // At detail 2 the border segments are four samples long: fewer pairs meet at that vertex.
  EXPECT_TRUE(hm.buildMesh(2, 0, false, true, false, work, {}));
}

} // namespace
} // namespace Edit
} // namespace KV
