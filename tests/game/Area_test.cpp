// The area file: every chunk round trips byte for byte, hand-made files, letter case, skipped
// versions, materials at their indexes, fresh UIDs for old records, and every cut file.
#include "game/Area.h"
#include "game/World.h"
#include "misc/ChunkFile.h"
#include "TestUtil.h"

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
void Fill(Game::Area::Data &d) {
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
  e.mesh = "tree.mesh";
  d.embeddedBox = Box(Vec(-1, -2, -3), Vec(1, 2, 3));
  GrassEntry &g = d.grass.New();
  g.fadeNearRange = true;
  g.mesh = "grass.mesh";
  g.instances.New().matrix = Matrix(Vec(2, 0, 0), Vec(0, 2, 0), Vec(0, 0, 2), Vec(1, 1, 1));
  g.instances.New().matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(9, 1, 1));
  d.grassBox = Box(Vec(0, 0, 0), Vec(10, 2, 2));
  for (AreaRawChunk *raw : {&d.meshChunk, &d.decals, &d.overlays, &d.water}) {
    raw->version = 0;
    for (Byte b : {9, 8, 7}) raw->data.add(b);
  }
  d.pathGrid = NewAreaPath();
  d.pathGrid->create(8);
}

TEST(AreaFile, EveryChunkRoundTripsByteForByte) {
  Game::Area area(VecI2(0, 0));
  Game::Area::Data d(&area);
  Fill(d);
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
  EXPECT_EQ(e.water.data.count, 3);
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
  Game::Area area(VecI2(0, 0));
  Game::Area::Data d(&area);
  Fill(d);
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
