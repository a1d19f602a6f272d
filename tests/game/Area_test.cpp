// The area file: every chunk round trips byte for byte, hand-made files, letter case, skipped
// versions, materials at their indexes, fresh UIDs for old records, and every cut file.
#include "game/Area.h"
#include "game/World.h"
#include "misc/ChunkFile.h"
#include "TestUtil.h"
#include "graphics/DisplayFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace KV;

namespace {

typedef std::vector<Byte> Bytes;

Bytes Saved(const Game::Area::Data &d) {
  File f;
  f.writeMemory();
  d.save(f);
  Bytes b(size_t(f.size()));
  f.pos(0);
  f.get(b.data(), Int(b.size()));
  return b;
}

void Load(Game::Area::Data &d, const Bytes &b) {
  File f(b.data(), Long(b.size()));
  EXPECT_TRUE(d.load(f));
}

AreaObject Record(Byte tag) {
  AreaObject o;
  o.id.generate();
  o.params.setType(true, u"OBJ_STATIC");
  o.params.setInt1(true, tag);
  o.params.matrix.pos = Vec(tag, 0, 1);
  return o;
}

// A mesh file of one box part (geometry only: no device here), loaded through the store.
MeshRef BoxMesh(const KV::Test::TempDir &dir, const char *name) {
  Mesh m;
  m.createParts(1).parts[0].geometry.createBox(Box(Vec(-1, 0, -1), Vec(1, 2, 1)));
  m.computeBox();
  const Str file = KV::Test::S(dir / name);
  EXPECT_TRUE(m.save(file));
  MeshRef r;
  r.load(file);
  return r;
}

// A water body: a flat quad of 4 m at height 1.
void FillWater(WaterBody &w) {
  MeshGeometry g;
  g.create(4, 0, 0, 1, VTX_TEX0);
  const Vec p[4] = {Vec(0, 1, 0), Vec(4, 1, 0), Vec(4, 1, 4), Vec(0, 1, 4)};
  for (Int i = 0; i < 4; i++) {
    g.vtx.pos[i] = p[i];
    g.vtx.tex0[i] = Vec2(p[i].x, p[i].z);
  }
  g.quad.ind[0] = VecI4(0, 1, 2, 3);
  w.create(g, true, 2, nullptr);
}

// The parameter bodies of records without ids, one after another.
Bytes Bodies(std::initializer_list<Byte> tags) {
  File f;
  f.writeMemory();
  for (Byte t : tags) Record(t).params.saveData(f);
  Bytes b(size_t(f.size()));
  f.pos(0);
  f.get(b.data(), Int(b.size()));
  return b;
}

// Data with every chunk the writer knows.
void Fill(Game::Area::Data &d, const KV::Test::TempDir &dir) {
  d.heightImage.createSoft(5, 5, 1, F32);
  for (Int y = 0; y < 5; y++)
    for (Int x = 0; x < 5; x++) d.heightImage.pixelF(x, y, Flt(x * 10 + y));
  d.materialImage.createSoft(5, 5, 1, I8);
  d.phys.parts(0).create(Box(Vec(0, 0, 0), Vec(1, 2, 3)), 1);
  d.objects.add(Record(1));
  d.objects.add(Record(7));
  d.constObjects.add(Record(3));
  EmbedInstance &e = d.embedded.New();
  e.flags = 5;
  e.matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(4, 5, 6));
  e.mesh = BoxMesh(dir, "tree.mesh");
  d.embeddedBox = Box(Vec(-1, -2, -3), Vec(1, 2, 3));
  GrassEntry &g = d.grass.New();
  g.fadeNearRange = true;
  g.mesh = BoxMesh(dir, "grass.mesh");
  g.instances.New().matrix = Matrix(Vec(2, 0, 0), Vec(0, 2, 0), Vec(0, 0, 2), Vec(1, 1, 1));
  g.instances.New().matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(9, 1, 1));
  d.grassBox = Box(Vec(0, 0, 0), Vec(10, 2, 2));
  d.meshes.meshes.setNum(1);
  Mesh &t = d.meshes.meshes[0];
  t.createParts(1).parts[0].geometry.createBox(Box(Vec(0, 0, 0), Vec(16, 1, 16)));
  t.computeBox();
  d.meshes.computeBox(false);
  Decal &decal = d.decals.New();
  decal.flags = 1;
  decal.color = Vec4(1, 0.5f, 0.25f, 0.75f);
  decal.matrix = Matrix(Vec(2, 0, 0), Vec(0, 1, 0), Vec(0, 0, 2), Vec(3, 0, 4));
  d.overlays.New(); // no parts: its version and count
  FillWater(d.water.New());
  d.pathGrid = NewAreaPath();
  d.pathGrid->create(8);
}

TEST(AreaFile, EveryChunkRoundTripsByteForByte) {
  KV::Test::TempDir dir;
  Game::Area area(VecI2(0, 0));
  Game::Area::Data d(&area);
  Fill(d, dir);
  const Bytes first = Saved(d);
  Game::Area::Data e(&area);
  Load(e, first);
  EXPECT_EQ(Saved(e), first);
  EXPECT_EQ(e.objects.count, 2);
  EXPECT_EQ(std::memcmp(e.objects[1].id.b, d.objects[1].id.b, 16), 0);
  EXPECT_EQ(e.constObjects.count, 1);
  ASSERT_EQ(e.embedded.count, 1);
  EXPECT_EQ(e.embedded[0].flags, 5);
  EXPECT_EQ(e.embedded[0].matrix.pos, Vec(4, 5, 6));
  ASSERT_EQ(e.grass.count, 1);
  EXPECT_EQ(e.grass[0].instances.count, 2);
  EXPECT_EQ(e.heightImage.getPixelF(3, 4), 34);
  EXPECT_EQ(e.phys.parts.count, 1);
  ASSERT_NE(e.pathGrid, nullptr);
  EXPECT_EQ(e.pathGrid->res(), 8);
  EXPECT_EQ(e.embedded[0].mesh.resource(), d.embedded[0].mesh.resource());
  EXPECT_EQ(e.grass[0].mesh.resource(), d.grass[0].mesh.resource());
  ASSERT_EQ(e.meshes.meshes.count, 1);
  EXPECT_EQ(e.meshes.box.max, Vec(16, 1, 16));
  ASSERT_EQ(e.decals.count, 1);
  EXPECT_EQ(e.decals[0].flags, 1);
  EXPECT_EQ(e.decals[0].color.y, 0.5f);
  EXPECT_EQ(e.decals[0].color.w, 0.75f);
  EXPECT_EQ(e.decals[0].matrix.pos, Vec(3, 0, 4));
  EXPECT_EQ(e.decals[0].tech, nullptr); // no material
  ASSERT_EQ(e.overlays.count, 1);
  EXPECT_EQ(e.overlays[0].parts.count, 0);
  ASSERT_EQ(e.water.count, 1);
  EXPECT_TRUE(e.water[0].lake);
  EXPECT_EQ(e.water[0].box.max, Vec(4, 1, 4));
  EXPECT_EQ(e.objects[1].params.int1, 7);
  EXPECT_EQ(e.objects[1].params.matrix.pos, Vec(7, 0, 1));
  EXPECT_EQ(KV::Test::U(e.objects[1].params.type), u"OBJ_STATIC");
}

TEST(AreaFile, HandMadeFiles) {
  Game::Area area(VecI2(0, 0));
  // Empty data: the magic and the end byte.
  Game::Area::Data empty(&area);
  EXPECT_EQ(Saved(empty), (Bytes{'C', 'H', 'N', 'K', 0}));

  auto chunk = [](Bytes &out, const char *name, UInt version, const Bytes &data) {
    File f;
    f.writeMemory();
    ChunkFileWriter w(f);
    File *c = w.beginChunk(name, version);
    c->put(data.data(), Int(data.size()));
    w.end();
    Bytes b(size_t(f.size()));
    f.pos(0);
    f.get(b.data(), Int(b.size()));
    out = b;
  };
  // A grass chunk under another letter case: one entry, no names, one matrix, then the box.
  Bytes grass = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  grass.resize(grass.size() + 48 + 24, 0);
  Bytes file;
  chunk(file, "grass OBJECT", 0, grass);
  Game::Area::Data d(&area);
  Load(d, file);
  ASSERT_EQ(d.grass.count, 1);
  EXPECT_TRUE(d.grass[0].fadeNearRange);
  EXPECT_EQ(d.grass[0].instances.count, 1);

  // "Heightmap" of version 1 is skipped.
  File hm;
  hm.writeMemory();
  Image img;
  img.createSoft(3, 3, 1, F32);
  img.save(hm);
  img.save(hm);
  hm.putInt(0);
  Bytes hb(size_t(hm.size()));
  hm.pos(0);
  hm.get(hb.data(), Int(hb.size()));
  chunk(file, "Heightmap", 1, hb);
  Game::Area::Data h(&area);
  Load(h, file);
  EXPECT_FALSE(h.heightImage.is());
  EXPECT_FALSE(h.materialImage.is());
  chunk(file, "Heightmap", 0, hb);
  Load(h, file);
  EXPECT_TRUE(h.heightImage.is());
  EXPECT_EQ(h.heightImage.w, 3);

  // "Object" of version 0: records without ids get new ones on every load.
  const Bytes old = Bodies({4, 5});
  chunk(file, "Object", 0, old);
  Game::Area::Data a(&area), b(&area);
  Load(a, file);
  Load(b, file);
  ASSERT_EQ(a.objects.count, 2);
  ASSERT_EQ(b.objects.count, 2);
  EXPECT_NE(std::memcmp(a.objects[0].id.b, b.objects[0].id.b, 16), 0);
  EXPECT_NE(std::memcmp(a.objects[0].id.b, a.objects[1].id.b, 16), 0);
  EXPECT_EQ(a.objects[1].params.int1, 5);
  // A record cut inside leaves the list; the ones before it stay.
  chunk(file, "Object", 0, Bytes(old.begin(), old.end() - 1));
  Load(a, file);
  EXPECT_EQ(a.objects.count, 1);

  // Not a chunk file: nothing read, still true.
  Load(a, Bytes{'X', 'Y'});
}

Bytes ChunkFile(const char *name, UInt version, const Bytes &data) {
  File f;
  f.writeMemory();
  ChunkFileWriter w(f);
  File *c = w.beginChunk(name, version);
  c->put(data.data(), Int(data.size()));
  w.end();
  Bytes b(size_t(f.size()));
  f.pos(0);
  f.get(b.data(), Int(b.size()));
  return b;
}

Bytes FileBytes(File &f) {
  Bytes b(size_t(f.size()));
  f.pos(0);
  f.get(b.data(), Int(b.size()));
  return b;
}

TEST(AreaFile, HandMadeMarks) {
  Game::Area area(VecI2(0, 0));
  // Two decals: version 0, flags 1, colour (1, 1, 1, 1), a matrix of axes 2 at (0, 0, 5), no
  // material; the second's version byte 1 stops the list there.
  const Bytes one = {0, 0, 0x80, 0x3F}, two = {0, 0, 0, 0x40}, five = {0, 0, 0xA0, 0x40}, zero = {0, 0, 0, 0};
  Bytes decal = {0, 1};
  for (Int i = 0; i < 4; i++) decal.insert(decal.end(), one.begin(), one.end());
  const Bytes *m[12] = {&two, &zero, &zero, &zero, &two, &zero, &zero, &zero, &two, &zero, &zero, &five};
  for (const Bytes *b : m) decal.insert(decal.end(), b->begin(), b->end());
  decal.insert(decal.end(), zero.begin(), zero.end()); // the empty name
  Bytes list = {2, 0, 0, 0};
  list.insert(list.end(), decal.begin(), decal.end());
  Bytes second = decal;
  second[0] = 1;
  list.insert(list.end(), second.begin(), second.end());
  Game::Area::Data d(&area);
  Load(d, ChunkFile("decal", 0, list));
  ASSERT_EQ(d.decals.count, 1);
  EXPECT_EQ(d.decals[0].flags, 1);
  EXPECT_EQ(d.decals[0].color.z, 1);
  EXPECT_EQ(d.decals[0].matrix.x, Vec(2, 0, 0));
  EXPECT_EQ(d.decals[0].matrix.pos, Vec(0, 0, 5));
  EXPECT_FALSE(d.decals[0].material);
  // One decal written back: the same record.
  File f;
  f.writeMemory();
  EXPECT_TRUE(SaveDecalList(f, d.decals));
  Bytes back = {1, 0, 0, 0};
  back.insert(back.end(), decal.begin(), decal.end());
  EXPECT_EQ(FileBytes(f), back);

  // An overlay of no parts is its version and count; a count past the bytes left fails.
  Game::Area::Data o(&area);
  Load(o, ChunkFile("Mesh Overlay", 0, Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(o.overlays.count, 1);
  EXPECT_EQ(o.overlays[0].parts.count, 0);
  EXPECT_FALSE(o.overlays[0].material);
  EXPECT_EQ(o.overlays[0].tech, nullptr);
  Load(o, ChunkFile("Mesh Overlay", 0, Bytes{1, 0, 0, 0, 0, 0x10, 0, 0, 0}));
  EXPECT_EQ(o.overlays.count, 0);
  // A list count past the bytes left reads nothing.
  Load(o, ChunkFile("Water", 0, Bytes{0xFF, 0xFF, 0, 0, 0}));
  EXPECT_EQ(o.water.count, 0);
}

// An old "Terrain" chunk holds the meshes and then the body, as "Mesh" and "Phys" would.
TEST(AreaFile, TerrainOnly) {
  Game::Area area(VecI2(0, 0));
  Game::Area::Data src(&area);
  src.meshes.meshes.setNum(1);
  src.meshes.meshes[0].createParts(1).parts[0].geometry.createBox(Box(Vec(0, 0, 0), Vec(8, 1, 8)));
  src.meshes.meshes[0].computeBox();
  src.meshes.computeBox(false);
  src.phys.parts(0).create(Box(Vec(0, 0, 0), Vec(8, 1, 8)), 1);
  File t;
  t.writeMemory();
  t.put("MSHG", 4);
  ASSERT_TRUE(src.meshes.saveBody(t, nullptr));
  ASSERT_TRUE(src.phys.save(t));
  Game::Area::Data d(&area);
  Load(d, ChunkFile("Terrain", 0, FileBytes(t)));
  ASSERT_EQ(d.meshes.meshes.count, 1);
  EXPECT_EQ(d.meshes.box.max, Vec(8, 1, 8));
  EXPECT_EQ(d.meshes.meshes[0].parts.count, 1);
  EXPECT_EQ(d.phys.parts.count, 1);
  // Written back as the newer chunks: the same as the data it came from.
  EXPECT_EQ(Saved(d), Saved(src));
}

// The world build writes its meshes with their renders only: the bundle read back from the area
// file still finds its box in them.
class AreaMeshesTest : public RecordedDisplay {
 protected:
  static ShaderTech *NoTech(Int, const MaterialSet *, UInt, Int, Bool) { return nullptr; }
  void SetUp() override {
    RecordedDisplay::SetUp();
    Display.setTechHook(NoTech);
  }
  void TearDown() override {
    Display.setTechHook(nullptr);
    RecordedDisplay::TearDown();
  }
};

TEST_F(AreaMeshesTest, RenderOnlyMeshesGiveTheBundleItsBox) {
  Game::Area area(VecI2(0, 0));
  Game::Area::Data src(&area);
  src.meshes.meshes.setNum(2);
  for (Int i = 0; i < 2; i++) {
    Mesh &m = src.meshes.meshes[i];
    m.createParts(1).parts[0].geometry.createBox(Box(Vec(Flt(8 * i), 0, 0), Vec(Flt(8 * i + 4), Flt(1 + i), 4)));
    m.computeBox();
    m.buildRender(true);
    m.delGeometry();
  }
  ASSERT_TRUE(src.meshes.computeBox(false));
  Game::Area::Data d(&area);
  Load(d, Saved(src));
  ASSERT_EQ(d.meshes.meshes.count, 2);
  ASSERT_FALSE(d.meshes.meshes[1].parts[0].geometry.is());
  d.meshes.box = Box(Vec(0, 0, 0), Vec(0, 0, 0));
  ASSERT_TRUE(d.meshes.computeBox(true));
  EXPECT_EQ(d.meshes.box.min, Vec(0, 0, 0));
  EXPECT_EQ(d.meshes.box.max, Vec(12, 2, 4));
}

TEST(AreaFile, ThreeMaterialsKeepTheirIndexes) {
  KV::Test::TempDir dir;
  InitMaterials();
  Game::Area area(VecI2(0, 0));
  Game::Area::Data d(&area);
  d.materials.resize(3);
  for (Int i = 0; i < 3; i++) {
    Material m;
    m.reset();
    m.color = Vec4(Flt(i) / 4, 0, 0, 1);
    const Str name = KV::Test::S(dir / ("m" + std::to_string(i) + ".mtrl"));
    ASSERT_TRUE(m.save(name));
    d.materials[i].load(name);
    ASSERT_TRUE(d.materials[i]);
  }
  const Bytes saved = Saved(d);
  Game::Area::Data e(&area);
  Load(e, saved);
  ASSERT_EQ(e.materials.count, 3);
  for (Int i = 0; i < 3; i++) EXPECT_EQ(e.materials[i].resource(), d.materials[i].resource()) << i;
  e.materials.del();
  d.materials.del();
  MaterialStore.del();
}

TEST(AreaFile, CutFilesLoadWhatTheyHold) {
  KV::Test::TempDir dir;
  Game::Area area(VecI2(0, 0));
  Game::Area::Data d(&area);
  Fill(d, dir);
  const Bytes full = Saved(d);
  for (size_t n = 0; n < full.size(); n++) {
    Bytes cut(full.begin(), full.begin() + Long(n));
    Game::Area::Data e(&area);
    File f(cut.data(), Long(cut.size()));
    EXPECT_TRUE(e.load(f));
  }
}

TEST(AreaStored, RecordsAndTheirLimits) {
  Game::Area area(VecI2(3, -2));
  File out;
  out.writeMemory();
  EXPECT_FALSE(area.saveStored(out, area.cell()));
  EXPECT_EQ(out.size(), 0);
  area.visited = true;
  EXPECT_TRUE(area.saveStored(out, area.cell()));
  // x, y, visited, size 0
  const Byte expect[13] = {3, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0};
  Byte got[13];
  out.pos(0);
  ASSERT_EQ(out.size(), 13);
  out.get(got, 13);
  EXPECT_EQ(std::memcmp(got, expect, 13), 0);
  // A size past the bytes left fails.
  const Byte cut[7] = {1, 10, 0, 0, 0, 1, 2};
  File in(cut, 7);
  Game::Area other(VecI2(0, 0));
  EXPECT_FALSE(other.loadStored(in));
}

} // namespace

namespace {

// Baking an object: its path-mesh mode as the flags, its matrix aligned on its mesh's box (the
// box's bottom on the position by default), its three resources.
TEST(EmbedInstance, SetFromParams) {
  KV::Test::TempDir dir;
  InitMaterials();
  {
    Material m;
    m.reset();
    const Str name = KV::Test::S(dir / "bark.mtrl");
    ASSERT_TRUE(m.save(name));
    ObjectParams p;
    p.setMesh(true, BoxMesh(dir, "tree.mesh")); // box y 0..2
    MaterialRef bark;
    bark.load(name);
    p.setMaterial(true, bark);
    p.setInt2(true, 2);
    p.matrix = Matrix(Vec(2, 0, 0), Vec(0, 2, 0), Vec(0, 0, 2), Vec(5, 3, 7)); // box y 3..7
    EmbedInstance e;
    e.setFromParams(p);
    EXPECT_EQ(e.flags, 2);
    EXPECT_EQ(e.mesh.resource(), p.mesh.resource());
    EXPECT_EQ(e.material.resource(), bark.resource());
    EXPECT_FALSE(e.phys);
    EXPECT_EQ(e.matrix.x, Vec(2, 0, 0));
    EXPECT_EQ(e.matrix.pos, Vec(5, 3, 7)); // bottom already at the position
    p.setAlign(true, 2, 2, 2); // centred: the box's middle (5, 5, 7) moves onto (5, 3, 7)
    e.setFromParams(p);
    EXPECT_EQ(e.matrix.pos, Vec(5, 1, 7));
  }
  MeshStore.del();
  MaterialStore.del();
}

} // namespace
