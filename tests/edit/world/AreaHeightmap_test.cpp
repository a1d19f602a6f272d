// Area heightmaps: resolutions, a new heightmap fitted to its neighbours, the palette kept small,
// the chunk content (round trip, a byte fixture, damaged and truncated input), material groups and
// the terrain mesh's levels, borders and normals.
#include "edit/world/AreaHeightmap.h"

#include "graphics/DisplayFixture.h"
#include "misc/File.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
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

} // namespace
} // namespace Edit
} // namespace KV
