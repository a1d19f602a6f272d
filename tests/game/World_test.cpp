// The world manager with test objects: streaming radii and rings, re-plans, held areas, objects
// kept across a release, the coverage limit, load texts, the frame's order, timed decals, the
// saved state (bytes, refused blocks), the loader thread while the centre moves and reading ahead
// of it, objects filed into the renderer's pass lists, the water query and mode 1 loading the area
// an object enters.
#include "game/World.h"
#include "game/WorldObj.h"
#include "ObjFixtures.h"
#include "PathFixtures.h"
#include "game/PathMesh.h"
#include "game/PathWorld.h"
#include "misc/App.h"
#include "misc/ChunkFile.h"
#include "misc/Clock.h"
#include "misc/PakCreate.h"
#include "misc/PakSet.h"
#include "graphics/Camera.h"
#include "graphics/Frustum.h"
#include "math/Box.h"
#include "graphics/Renderer.h"
#include "mesh/Water.h"
#include "physics/Physics.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace KV;

namespace {

typedef std::vector<Byte> Bytes;

struct TestObj : KV::Test::PlainObj {
  static Int updatesBeforeStep, updatesAfterStep;
  Bool update() override {
    // A step in progress has cleared the simulated time (no scene): that tells before from after.
    (Physics.simulatedTime == 7 ? updatesBeforeStep : updatesAfterStep)++;
    return PlainObj::update();
  }
};
Int TestObj::updatesBeforeStep, TestObj::updatesAfterStep;
MemvOf<TestObj> TestObjs(16);

// An "OBJ_STATIC" record at (x, 0, z) with a UID made from x.
Bytes Record(Flt x, Flt z) {
  AreaObject o;
  o.params = KV::Test::ParamsAt(u"OBJ_STATIC", Vec(x, 0, z));
  for (Int i = 0; i < 16; i++) o.id.b[i] = Byte(i * 7 + Int(x));
  File f;
  f.writeMemory();
  o.save(f);
  Bytes b(size_t(f.size()));
  f.pos(0);
  f.get(b.data(), Int(b.size()));
  return b;
}

// A world "w" in a temporary working folder, with area files at the given cells.
struct WorldFixture : testing::Test {
  KV::Test::TempDir dir{"kvworld"};
  std::string oldCwd;
  GameWorld &world = TheWorld; // the objects' world

  void SetUp() override {
    char buf[4096];
    oldCwd = getcwd(buf, sizeof(buf)) ? buf : "/";
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    std::filesystem::create_directories(dir / "w/Game/Area");
    KV::Test::WriteObjTypeEnum(dir.path);
    TestObj::updatesBeforeStep = TestObj::updatesAfterStep = 0;
    Physics.simulatedTime = 0;
    Clock.gameDelta = 0;
  }
  void TearDown() override {
    world.setStreamingMode(0, 0); // no rows left pointing at the tests' containers
    world.updateAfterPhysics = world.preloadAreas = true;
    world.createAreaData = GameWorld::CreateAreaData;
    EnumStoreClear();
    EXPECT_EQ(TestObj::alive, 0);
    EXPECT_EQ(chdir(oldCwd.c_str()), 0);
    Clock.gameDelta = 0;
    Physics.simulatedTime = 0;
  }
  // An area file at cell with objects (non-constant) and constant objects at the cell's middle.
  void areaFile(VecI2 cell, Int objects, Int constants) {
    File f;
    f.writeMemory();
    ChunkFileWriter w(f);
    const Flt x = (Flt(cell.x) + 0.5f) * 32, z = (Flt(cell.y) + 0.5f) * 32;
    auto chunk = [&](const char *name, Int n) {
      if (!n) return;
      File *c = w.beginChunk(name, 1);
      for (Int i = 0; i < n; i++) {
        Bytes r = Record(x + Flt(i), z);
        c->put(r.data(), Int(r.size()));
      }
    };
    chunk("Object", objects);
    chunk("Const Object", constants);
    w.end();
    f.pos(0);
    std::string name = dir / ("w/Game/Area/" + std::to_string(cell.x) + ", " + std::to_string(cell.y));
    std::ofstream o(name, std::ios::binary);
    Bytes b(size_t(f.size()));
    f.get(b.data(), Int(b.size()));
    o.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
  }
  // An area file at cell holding a lake over the whole cell: surface at 1, 2 m deep.
  void lakeFile(VecI2 cell) {
    Game::Area area(cell);
    Game::Area::Data d(&area);
    MeshGeometry g;
    g.create(4, 0, 0, 1, VTX_TEX0);
    const Flt x = Flt(cell.x) * 32, z = Flt(cell.y) * 32;
    const Vec p[4] = {Vec(x, 1, z), Vec(x + 32, 1, z), Vec(x + 32, 1, z + 32), Vec(x, 1, z + 32)};
    for (Int i = 0; i < 4; i++) g.vtx.pos[i] = p[i];
    g.quad.ind[0] = VecI4(0, 3, 2, 1); // facing up
    d.water.New().create(g, true, 2, nullptr);
    File f;
    f.writeMemory();
    d.save(f);
    f.pos(0);
    std::ofstream o(dir / ("w/Game/Area/" + std::to_string(cell.x) + ", " + std::to_string(cell.y)), std::ios::binary);
    Bytes b(size_t(f.size()));
    f.get(b.data(), Int(b.size()));
    o.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
  }
  void start(Int mode, Flt range) {
    world.setStreamingMode(mode, range);
    world.registerObjType(TestObjs, 0);
    ASSERT_TRUE(world.loadTry("w"));
  }
  Int state(VecI2 cell) {
    Game::Area *a = world.areaAt(cell);
    return a ? a->state.load() : 0;
  }
  static Vec2 Centre(VecI2 cell) { return Vec2((Flt(cell.x) + 0.5f) * 32, (Flt(cell.y) + 0.5f) * 32); }
};

TEST_F(WorldFixture, RadiiAndRings) {
  struct { Flt range; Int r, near, loaded, keep; } cases[] = {{100, 5, 30, 48, 63}, {0, 2, 6, 15, 24}};
  for (auto &c : cases) {
    world.setStreamingMode(0, c.range);
    EXPECT_EQ(world.streamRadius, c.r);
    EXPECT_EQ(world.radius2Near, c.near);
    EXPECT_EQ(world.radius2Loaded, c.loaded);
    EXPECT_EQ(world.radius2Keep, c.keep);
  }
  start(0, 100);
  world.preloadAreas = false;
  world.update(Centre(VecI2(0, 0)));
  EXPECT_EQ(world.wantedState(VecI2(5, 0)), 3);
  EXPECT_EQ(world.wantedState(VecI2(4, 4)), 2);
  EXPECT_EQ(world.wantedState(VecI2(7, 3)), 1);
  EXPECT_EQ(world.wantedState(VecI2(8, 0)), 0);
  EXPECT_EQ(state(VecI2(5, 0)), 3);
  EXPECT_EQ(state(VecI2(4, 4)), 2);
  EXPECT_EQ(state(VecI2(8, 0)), 0);
  EXPECT_EQ(world.activeRect.min, VecI2(-5, -5));
  EXPECT_EQ(world.gridRect.max, VecI2(7, 7));
  // Within 3.5e-5 nothing changes; the same radius is stored without a re-plan.
  world.setStreamingRange(100.00001f);
  EXPECT_EQ(world.streamRange, 100);
  world.setStreamingRange(101);
  EXPECT_EQ(world.streamRange, 101);
  EXPECT_EQ(world.streamRadius, 5);
}

TEST_F(WorldFixture, ReplansOnlyPastOneAreaSize) {
  start(0, 0);
  world.update(Vec2(30, 16));
  EXPECT_EQ(world.centreCell, VecI2(0, 0));
  world.update(Vec2(30 + 0.9f * 32, 16)); // into cell 1, 0.9 area sizes from the plan
  EXPECT_EQ(world.centreCell, VecI2(0, 0));
  world.update(Vec2(30 - 0.5f * 32, 16));
  world.update(Vec2(30 + 1.1f * 32, 16));
  EXPECT_EQ(world.centreCell, VecI2(2, 0));
  EXPECT_EQ(state(VecI2(2, 0)), 3);
  // Held areas: a re-plan in the same frame changes no state.
  world.holdAreas();
  world.setStreamingRange(1000);
  EXPECT_EQ(state(VecI2(9, 0)), 0);
  world.update(Vec2(30 + 1.1f * 32, 16));
  world.setStreamingRange(0);
  world.setStreamingRange(1000);
  EXPECT_EQ(state(VecI2(9, 0)), 3);
}

TEST_F(WorldFixture, ReleasedAreaKeepsItsObjectsAndMakesConstantsAnew) {
  areaFile(VecI2(0, 0), 1, 1);
  start(0, 0); // near 6, loaded 15, keep 24
  world.update(Centre(VecI2(0, 0)));
  Game::Area *a = world.areaAt(VecI2(0, 0));
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->state.load(), 3);
  ASSERT_EQ(a->objects.count, 2);
  TestObj *kept = nullptr, *constant = nullptr;
  for (Int i = 0; i < 2; i++) (a->objects[i]->constant ? constant : kept) = static_cast<TestObj *>(a->objects[i]);
  ASSERT_TRUE(kept && constant);
  kept->value = 42;
  constant->value = 9;
  // 3 -> 1: cell (0, 0) at d² 16 from (4, 0), then back.
  world.update(Centre(VecI2(4, 0)) + Vec2(1, 0));
  world.update(Centre(VecI2(4, 0)));
  ASSERT_EQ(state(VecI2(0, 0)), 1);
  EXPECT_EQ(TestObj::alive, 0);
  EXPECT_GT(a->stored.size(), 0);
  world.update(Centre(VecI2(0, 0)));
  ASSERT_EQ(a->state.load(), 3);
  ASSERT_EQ(a->objects.count, 2);
  for (Int i = 0; i < 2; i++) {
    const TestObj &o = *static_cast<TestObj *>(a->objects[i]);
    EXPECT_EQ(o.value, o.constant ? 0 : 42) << o.constant;
  }
  EXPECT_EQ(a->stored.size(), 0);
  // Types stay through del and a new load.
  world.del();
  EXPECT_EQ(world.objTypes.count, 1);
  ASSERT_TRUE(world.loadTry("w"));
  EXPECT_EQ(world.objTypes.count, 1);
}

TEST_F(WorldFixture, FrameOrderAndTimedDecals) {
  areaFile(VecI2(0, 0), 1, 0);
  start(0, 0);
  for (Bool after : {false, true}) {
    world.updateAfterPhysics = after;
    TestObj::updatesBeforeStep = TestObj::updatesAfterStep = 0;
    Physics.simulatedTime = 7;
    world.update(Centre(VecI2(0, 0)));
    EXPECT_EQ(TestObj::updatesBeforeStep, after ? 0 : 1) << after;
    EXPECT_EQ(TestObj::updatesAfterStep, after ? 1 : 0) << after;
  }
  // An object whose update gives false is deleted.
  Game::Area *a = world.areaAt(VecI2(0, 0));
  ASSERT_EQ(a->objects.count, 1);
  static_cast<TestObj *>(a->objects[0])->lifetime = 1;
  world.update(Centre(VecI2(0, 0)));
  EXPECT_EQ(a->objects.count, 0);

  for (Flt t : {0.5f, 2.0f, 0.7f}) world.timedDecals.New().timeLeft = t;
  Clock.gameDelta = 0.25f;
  world.update(Centre(VecI2(0, 0)));
  EXPECT_EQ(world.timedDecals.count, 3);
  world.update(Centre(VecI2(0, 0)));
  ASSERT_EQ(world.timedDecals.count, 2); // 0.5 s gone at 0.5 s
  EXPECT_FLOAT_EQ(world.timedDecals[0].timeLeft, 1.5f);
  EXPECT_FLOAT_EQ(world.timedDecals[1].timeLeft, 0.2f);
}

TEST_F(WorldFixture, SavedState) {
  start(0, 0);
  // Before any area was visited: the version, the name and the end marker.
  File f;
  f.writeMemory();
  world.save(f);
  const Byte unvisited[] = {0, 1, 0, 0, 0, 'w', 0, 0, 0, 0x80, 0, 0, 0, 0x80};
  ASSERT_EQ(f.size(), Long(sizeof(unvisited)));
  Byte got[sizeof(unvisited)];
  f.pos(0);
  f.get(got, Int(sizeof(got)));
  EXPECT_EQ(std::memcmp(got, unvisited, sizeof(got)), 0);

  areaFile(VecI2(0, 0), 2, 1);
  world.update(Centre(VecI2(0, 0)));
  Game::Area *a = world.areaAt(VecI2(0, 0));
  ASSERT_EQ(a->objects.count, 3);
  for (Int i = 0; i < 3; i++) static_cast<TestObj *>(a->objects[i])->value = 10 + i;
  File s;
  s.writeMemory();
  world.save(s, [](File &g) { g.putInt(77); });
  s.pos(0);
  static Int extra;
  extra = 0;
  ASSERT_TRUE(world.loadState(s, [](File &g) { return g.get(&extra, 4); }));
  EXPECT_EQ(extra, 77);
  world.update(Centre(VecI2(0, 0)));
  a = world.areaAt(VecI2(0, 0));
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->objects.count, 3); // two restored, the constant one anew
  Int constants = 0;
  for (Int i = 0; i < 3; i++) {
    const TestObj &o = *static_cast<TestObj *>(a->objects[i]);
    if (o.constant) {
      constants++;
      EXPECT_EQ(o.value, 0);
    } else {
      EXPECT_GE(o.value, 10);
    }
  }
  EXPECT_EQ(constants, 1);

  // A visited area whose objects were all deleted still writes a record.
  for (Int i = a->objects.count - 1; i >= 0; i--) static_cast<TestObj *>(a->objects[i])->lifetime = 1;
  world.update(Centre(VecI2(0, 0)));
  EXPECT_EQ(a->objects.count, 0);
  File e;
  e.writeMemory();
  world.save(e);
  EXPECT_GT(e.size(), Long(sizeof(unvisited)));

  // Refused: another version, a cut block, a name with "..", an absolute name.
  Bytes saved(size_t(e.size()));
  e.pos(0);
  e.get(saved.data(), Int(saved.size()));
  std::vector<Bytes> bad;
  Bytes v1 = saved;
  v1[0] = 1;
  bad.push_back(v1);
  bad.push_back(Bytes(saved.begin(), saved.end() - 3));
  bad.push_back(Bytes{0, 4, 0, 0, 0, '.', '.', '/', 'w', 0, 0, 0, 0x80, 0, 0, 0, 0x80});
  const std::string abs = dir.path + "/w";
  Bytes absolute = {0, Byte(abs.size()), 0, 0, 0};
  absolute.insert(absolute.end(), abs.begin(), abs.end());
  for (Byte b : {0, 0, 0, 0x80, 0, 0, 0, 0x80}) absolute.push_back(b);
  bad.push_back(absolute);
  for (auto &b : bad) {
    ASSERT_TRUE(world.loadTry("w"));
    File k(b.data(), Long(b.size()));
    EXPECT_FALSE(world.loadState(k));
    EXPECT_EQ(world.name.length(), 0);
  }
}

TEST_F(WorldFixture, LoaderReadsWhileTheCentreMoves) {
  for (Int y = -3; y <= 3; y++)
    for (Int x = -2; x <= 24; x++) areaFile(VecI2(x, y), 1, 1);
  start(0, 0);
  for (Int frame = 0; frame < 600; frame++) {
    world.update(Vec2(Flt(frame) * 1.2f, 16));
    // What the loader hands over is read unlocked; every loaded area has its objects.
    const Game::Area *a = world.areaActiveAt(world.centreCell);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->objects.count, 2);
  }
  EXPECT_EQ(world.centreCell.x, 22);
}

namespace {
std::thread::id MainThread;
Int MainThreadReads;
Game::Area::Data *ReadOnWhichThread(Game::Area &area) {
  if (std::this_thread::get_id() == MainThread) MainThreadReads++;
  return GameWorld::CreateAreaData(area);
}
} // namespace

// Moving one area at a time, every area that comes within the loaded ring was read ahead by the
// loader, the ones in the keep ring's outermost row too (the ring reaches two areas past the
// active square there): the main thread reads no file after the first plan.
TEST_F(WorldFixture, StraightWalkReadsNoFileOnTheMainThread) {
  for (Int y = -5; y <= 5; y++)
    for (Int x = -5; x <= 14; x++) areaFile(VecI2(x, y), 0, 0);
  world.createAreaData = ReadOnWhichThread;
  MainThread = std::this_thread::get_id();
  start(0, 0); // radius 2: near 6, loaded 15, keep 24
  auto loaderDone = [&] {
    for (Int i = 0; i < 5000; i++) {
      {
        ThreadLockGuard guard(world.areaLock);
        if (!world.preloadQueue.count) return true;
      }
      usleep(1000);
    }
    return false;
  };
  for (Int x = 0; x <= 8; x++) {
    MainThreadReads = 0;
    world.update(Vec2(16 + Flt(x) * 32.5f, 16));
    ASSERT_EQ(world.centreCell, VecI2(x, 0));
    if (x) {
      EXPECT_EQ(MainThreadReads, 0) << "step " << x;
    }
    ASSERT_TRUE(loaderDone());
    // What the keep ring holds ahead was read: (x + 4, 2) is 16 + 4 away, within 24.
    const _Cell *ahead = world.cells.findCell(VecI2(x + 4, 2));
    EXPECT_TRUE(ahead && static_cast<Game::Area *>(ahead->data)->state.load() == 1) << "step " << x;
  }
}

using WorldDeath = WorldFixture;

TEST_F(WorldDeath, CoverageLimitAndLoadTexts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  areaFile(VecI2(0, 0), 0, 0);
  areaFile(VecI2(16383, 0), 0, 0);
  start(1, 0);
  world.update(Vec2(0, 0));
  EXPECT_EQ(world.gridRect.max.x, 16383);
  EXPECT_NE(world.areaActiveAt(VecI2(16383, 0)), nullptr);
  world.del();
  areaFile(VecI2(16384, 0), 0, 0);
  ASSERT_TRUE(world.loadTry("w"));
  EXPECT_DEATH(world.update(Vec2(0, 0)),
               "Loaded Game::Area coverage exceeds allowed memory limits!\nLoaded Area coordinates:\nMin: 0, 0, Max: "
               "16384, 0\nWidth: 16384, Height: 0\nTotal Areas: 0");
  EXPECT_DEATH(world.load("none"), "Can't load world \"none\"\\.");
  App.language = LANG_POLISH;
  EXPECT_DEATH(world.load("none"), "Nie można wczytać świata \"none\"\\.");
  App.language = LANG_ENGLISH;
}

// A world shipped in a pak (as data.pak holds one): mode 1 finds its area files in the pak set,
// with no folder of the world on the disk.
TEST_F(WorldFixture, AllActiveWorldListsTheAreasOfAPak) {
  const VecI2 cells[3] = {VecI2(0, 0), VecI2(2, 0), VecI2(-1, 3)};
  for (const VecI2 &c : cells) areaFile(c, 0, 0);
  Memb<PakNode> nodes(32);
  PakNode &w = nodes.New();
  w.name = u"w";
  w.folder = true;
  PakNode &game = w.newChild();
  game.name = u"Game";
  game.folder = true;
  PakNode &area = game.newChild();
  area.name = u"Area";
  area.folder = true;
  std::vector<File> data(3);
  for (Int i = 0; i < 3; i++) {
    const std::string name = std::to_string(cells[i].x) + ", " + std::to_string(cells[i].y);
    ASSERT_TRUE(data[size_t(i)].readDisk(KV::Test::S(dir / ("w/Game/Area/" + name))));
    PakNode &n = area.newChild();
    n.name = KV::Test::S(name);
    n.data = &data[size_t(i)];
  }
  Pak pak;
  ASSERT_TRUE(PakCreate(pak, nodes, KV::Test::S(dir / "world.pak")));
  pak.del();
  for (File &f : data) f.close();
  std::filesystem::remove_all(dir / "w");
  ASSERT_TRUE(Paks.add(KV::Test::S(dir / "world.pak")));
  start(1, 0);
  world.update(Vec2(0, 0));
  EXPECT_EQ(world.activeAreas.count, 3);
  for (const VecI2 &c : cells) EXPECT_EQ(state(c), 3) << c.x << ", " << c.y;
  world.del();
  Paks.del();
}

} // namespace

namespace {

// A 5 x 5 world, all active (mode 1), seen from above through a box-shaped view.
struct DrawFixture : WorldFixture {
  void SetUp() override {
    WorldFixture::SetUp();
    for (Int y = 0; y < 5; y++)
      for (Int x = 0; x < 5; x++) areaFile(VecI2(x, y), 0, 0);
    start(1, 0);
    world.update(Vec2(0, 0));
  }
  std::vector<VecI2> collect(const WorldView &v, Bool sorted) {
    Memc<Game::Area *> out;
    world.collectVisibleAreas(out, sorted, v);
    std::vector<VecI2> cells;
    for (Int i = 0; i < out.count; i++) cells.push_back(out[i]->cell());
    return cells;
  }
};

TEST_F(DrawFixture, SortedListsAlongTheView) {
  // Along +x: whole columns from the smallest x to the largest.
  WorldView v = WorldView::Box(Vec(-40, 10, 80), Vec(1, 0, 0), 400, 200);
  std::vector<VecI2> along = collect(v, true);
  ASSERT_EQ(along.size(), 25u);
  for (size_t i = 0; i < along.size(); i++) EXPECT_EQ(along[i], VecI2(Int(i / 5), Int(i % 5))) << i;
  // Along -z: whole rows from the largest z to the smallest.
  v = WorldView::Box(Vec(80, 10, 300), Vec(0, 0, -1), 400, 200);
  std::vector<VecI2> down = collect(v, true);
  ASSERT_EQ(down.size(), 25u);
  for (size_t i = 0; i < down.size(); i++) EXPECT_EQ(down[i], VecI2(Int(i % 5), 4 - Int(i / 5))) << i;
  // A diagonal view visits every cell once.
  v = WorldView::Box(Vec(-60, 10, -60), Vec(1, 0, 1), 500, 300);
  std::vector<VecI2> diag = collect(v, true);
  EXPECT_EQ(diag.size(), 25u);
  EXPECT_EQ(diag.front(), VecI2(0, 0));
  EXPECT_EQ(diag.back(), VecI2(4, 4));
  // Past D cells of the camera's cell: out of the sorted list, still in the unsorted one.
  v = WorldView::Box(Vec(-40, 10, 80), Vec(1, 0, 0), 400, 200);
  v.range = 0; // D = 2 around the camera's cell (-2, 2)
  std::vector<VecI2> near = collect(v, true), all = collect(v, false);
  EXPECT_EQ(all.size(), 25u);
  for (const VecI2 &c : near) EXPECT_LE((c.x + 2) * (c.x + 2) + (c.y - 2) * (c.y - 2), 4);
  EXPECT_EQ(near.size(), 1u); // (0, 2)
  // A narrow view sees only the cells under it.
  v = WorldView::Box(Vec(16, 10, -40), Vec(0, 0, 1), 300, 4);
  for (const VecI2 &c : collect(v, false)) EXPECT_LE(c.x, 1);
}

} // namespace

namespace {

Int TestDrawMains, TestDrawShadows;

// Area data that reports a change: unloading writes the area file back whole.
struct ChangedData : Game::Area::Data {
  using Game::Area::Data::Data;
  Bool changed() override { return true; }
};
Game::Area::Data *MakeChanged(Game::Area &area) {
  ChangedData *d = new ChangedData(&area);
  return d;
}

TEST_F(WorldFixture, ChangedDataIsWrittenBackOnUnload) {
  areaFile(VecI2(0, 0), 1, 0);
  const std::string file = dir / "w/Game/Area/0, 0";
  const auto before = std::filesystem::file_size(file);
  start(0, 0);
  world.createAreaData = MakeChanged;
  world.update(Centre(VecI2(0, 0)));
  ASSERT_EQ(state(VecI2(0, 0)), 3);
  Game::Area::Data *d = world.areaAt(VecI2(0, 0))->data;
  ASSERT_NE(d, nullptr);
  d->constObjects.add(d->objects[0]); // a change the file did not have
  world.del();
  EXPECT_GT(std::filesystem::file_size(file), before);
  for (auto &e : std::filesystem::directory_iterator(dir / "w/Game/Area"))
    EXPECT_EQ(e.path().filename().string().find('~'), std::string::npos) << "no temporary left";
  world.createAreaData = GameWorld::CreateAreaData;
}

TEST_F(DrawFixture, PassesReachObjectsAndData) {
  struct DrawObj : TestObj {
    UInt drawMain() override { return UInt(TestDrawMains++ * 0); }
    void drawShadowMap() override { TestDrawShadows++; }
  };
  static MemvOf<DrawObj> drawObjs(4);
  world.registerObjType(drawObjs, 1);
  ASSERT_NE(world.areaActiveAt(VecI2(2, 2)), nullptr);
  ObjectParams params = KV::Test::ParamsAt(u"OBJ_KINEMATIC", Vec(80, 0, 80));
  ASSERT_NE(world.spawnObject(params, params.matrix), nullptr);
  const WorldView v = WorldView::Box(Vec(-40, 10, 80), Vec(1, 0, 0), 400, 200);
  world.collectDrawAreas(v);
  Renderer.drawPass = PASS_PREPARE;
  world.draw(v);
  Renderer.drawPass = PASS_SHADOW_MAP;
  world.draw(v);
  Renderer.drawPass = PASS_WATER;
  world.draw(v);
  Renderer.drawPass = 0;
  EXPECT_EQ(TestDrawMains, 1);
  EXPECT_EQ(TestDrawShadows, 1);
  EXPECT_EQ(world.shadowAreas.count, 25);
}

} // namespace

namespace {

TEST_F(WorldDeath, RingTooWideForTheGridEndsBeforeMakingCells) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  start(0, 1e9f);
  EXPECT_DEATH(world.update(Vec2(0, 0)), "Loaded Game::Area coverage exceeds allowed memory limits!");
}

} // namespace

namespace {

GameWorld *QueueWorld;
Int QueueReads;
// Reads count; the second one asks the loader to stop, as a re-plan does.
Game::Area::Data *CountingData(Game::Area &area) {
  if (++QueueReads == 2) QueueWorld->stopLoading = true;
  return GameWorld::CreateAreaData(area);
}

TEST_F(WorldFixture, StoppedQueueKeepsTheRestUnread) {
  for (Int x = 0; x < 5; x++) areaFile(VecI2(x, 0), 0, 0);
  world.dataPath = "w/Game/"; // no loader thread: its pass runs here
  world.createAreaData = CountingData;
  QueueWorld = &world;
  QueueReads = 0;
  std::vector<Game::Area *> areas;
  for (Int x = 0; x < 5; x++) {
    areas.push_back(static_cast<Game::Area *>(world.cells.getCell(VecI2(x, 0))->data));
    world.preloadQueue.add(areas.back());
  }
  world.loaderEvent.signal();
  world.loaderThread();
  EXPECT_EQ(QueueReads, 2);
  EXPECT_EQ(world.preloadQueue.count, 0);
  Int read = 0;
  for (Game::Area *a : areas) read += a->state.load() == 1;
  EXPECT_EQ(read, 2);
  EXPECT_EQ(areas[4]->state.load(), 1); // from the last
  EXPECT_EQ(areas[0]->state.load(), 0);
  // Queued again, the rest is read.
  world.stopLoading = false;
  for (Game::Area *a : areas) world.preloadQueue.add(a);
  world.loaderEvent.signal();
  world.loaderThread();
  for (Game::Area *a : areas) EXPECT_EQ(a->state.load(), 1);
  EXPECT_EQ(world.dataAreas.count, 5);
  world.createAreaData = GameWorld::CreateAreaData;
  world.name = "w"; // so that del unloads the areas
}

} // namespace

namespace {

// After a re-plan in mode 0 the mini map keeps the tiles of centre ± (radius + 2) areas: with 4
// areas a tile, centre (9, -1) and radius 5 that is tiles (0, -2) .. (4, 1).
TEST_F(WorldFixture, MiniMapTilesDropAfterARePlan) {
  std::filesystem::create_directories(dir / "w/MiniMap");
  {
    std::ofstream o(dir / "w/MiniMap/settings", std::ios::binary);
    const Byte s[13] = {0, 4, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0};
    o.write(reinterpret_cast<const char *>(s), 13);
  }
  start(0, 96);
  ASSERT_EQ(world.streamRadius, 5);
  ASSERT_EQ(world.miniMap.areasPerImage, 4);
  world.preloadAreas = false;
  world.update(Centre(VecI2(100, 100)));
  for (VecI2 t : {VecI2(0, -2), VecI2(4, 1), VecI2(5, 1), VecI2(-1, 0), VecI2(2, 0)}) ASSERT_NE(world.miniMap.tile(t), nullptr);
  ASSERT_EQ(world.miniMap.tiles.count, 5);
  world.update(Centre(VecI2(9, -1)));
  EXPECT_EQ(world.miniMap.tiles.count, 3);
  EXPECT_NE(world.miniMap.tiles.find(VecI2(0, -2)), nullptr);
  EXPECT_NE(world.miniMap.tiles.find(VecI2(4, 1)), nullptr);
  EXPECT_NE(world.miniMap.tiles.find(VecI2(2, 0)), nullptr);
  EXPECT_EQ(world.miniMap.tiles.find(VecI2(5, 1)), nullptr);
  EXPECT_EQ(world.miniMap.tiles.find(VecI2(-1, 0)), nullptr);
}

// Water mode 2 asks only the active area under the camera: beneath the lake of the active centre
// area the water test finds the camera under water; over an inactive area's lake it does not.
TEST_F(WorldFixture, WaterModeTwoTestsTheActiveAreaUnderTheCamera) {
  for (VecI2 cell : {VecI2(0, 0), VecI2(3, 0)}) lakeFile(cell);
  start(0, 0);
  world.preloadAreas = false;
  world.update(Centre(VecI2(0, 0)));
  ASSERT_EQ(state(VecI2(0, 0)), 3);
  ASSERT_EQ(state(VecI2(3, 0)), 2);
  ASSERT_EQ(world.areaAt(VecI2(0, 0))->data->water.count, 1);
  ASSERT_EQ(world.areaAt(VecI2(3, 0))->data->water.count, 1);
  const Matrix oldCamera = CameraMatrix;
  struct Case { Vec camera; Bool under; } cases[] = {{Vec(16, 0.5f, 16), true}, {Vec(112, 0.5f, 16), false}};
  for (const Case &c : cases) {
    Water.under = nullptr;
    Water.underFactor = 0;
    Water.mode = 2;
    CameraMatrix.pos = c.camera;
    Renderer.drawPass = PASS_WATER;
    world.draw(WorldView::Box(c.camera, Vec(0, 0, 1), 100, 50));
    Renderer.drawPass = 0;
    Water.mode = 0;
    EXPECT_EQ(Water.under != nullptr, c.under) << c.camera.x;
  }
  Water.under = nullptr;
  Water.underFactor = 0;
  CameraMatrix = oldCamera;
}

} // namespace

namespace {

// Area data asking for the blend pass and both palette passes is filed there, and the renderer's
// walks call its hooks; the blend entry's distance is its cell's middle from the camera plane.
TEST(WorldDraw, AreaDataFiledForBlendAndPalettes) {
  struct Filed : Game::Area::Data {
    using Data::Data;
    UInt bits = 0;
    Int blends = 0, palettes0 = 0, palettes1 = 0;
    UInt drawMain() override { return bits; }
    void drawHook3() override { blends++; }
    void drawHook4() override { palettes0++; }
    void drawHook5() override { palettes1++; }
  };
  GameWorld world;
  Game::Area area(VecI2(2, 1));
  Filed *d = new Filed(&area);
  area.data = d;
  const Matrix oldCamera = CameraMatrix;
  CameraMatrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 10, 0)); // looking along +z
  d->bits = 0x4; // an object list: no data list
  world.prepareArea(area);
  EXPECT_EQ(BlendList.count, 0);
  d->bits = 0x200 | 0x4000 | 0x8000;
  world.prepareArea(area);
  ASSERT_EQ(BlendList.count, 1);
  EXPECT_EQ(BlendList[0].kind, 6);
  EXPECT_FLOAT_EQ(BlendList[0].distance, 1.5f * world.settings.areaSize);
  EXPECT_EQ(ObjectLists[LIST_PALETTE0_AREAS].count, 1);
  EXPECT_EQ(ObjectLists[LIST_PALETTE1_AREAS].count, 1);
  BlendList[0].draw(BlendList[0].object, BlendList[0].kind); // the blend walk needs a device
  BlendList.clear();
  DrawPaletteLists(0);
  DrawPaletteLists(1);
  EXPECT_EQ(d->blends, 1);
  EXPECT_EQ(d->palettes0, 1);
  EXPECT_EQ(d->palettes1, 1);
  CameraMatrix = oldCamera;
}

} // namespace

namespace {

// An object asking for passes by its drawMain bits, counting which pass operations ran.
enum PassCall { CALL_OVERLAY, CALL_BLEND, CALL_PALETTE0, CALL_PALETTE1, CALL_SOLID_EXTRA, CALL_AMBIENT, CALL_SET_COLOR, CALL_BEHIND, CALLS };
struct PassObj : KV::Test::PlainObj {
  UInt bits = 0;
  Int mains = 0, calls[CALLS] = {};
  UInt drawMain() override { return mains++, bits; }
  void drawOverlayPass() override { calls[CALL_OVERLAY]++; }
  void drawBlend() override { calls[CALL_BLEND]++; }
  void drawPalettePass0() override { calls[CALL_PALETTE0]++; }
  void drawPalettePass1() override { calls[CALL_PALETTE1]++; }
  void drawSolidExtra() override { calls[CALL_SOLID_EXTRA]++; }
  void drawAmbientPass() override { calls[CALL_AMBIENT]++; }
  void drawSetColorPass() override { calls[CALL_SET_COLOR]++; }
  void drawBehindPass() override { calls[CALL_BEHIND]++; }
};

void ClearPassLists() {
  BlendList.clear();
  for (Memc<PassObject> &l : ObjectLists) l.clear();
}

// Every pass bit files the object into its own list, whose entry calls that pass's operation;
// the blend entry is kind 5 at the object's distance from the camera plane; an object asking for
// nothing is drawn and filed nowhere.
TEST(WorldDraw, ObjectsFiledByTheirPassBits) {
  struct Case { UInt bit; Int list; PassCall call; };
  const Case cases[] = {
      {0x20, LIST_OVERLAY, CALL_OVERLAY},         {0x4000, LIST_PALETTE0, CALL_PALETTE0}, {0x8000, LIST_PALETTE1, CALL_PALETTE1},
      {0x4, LIST_SOLID_EXTRA, CALL_SOLID_EXTRA}, {0x10, LIST_AMBIENT, CALL_AMBIENT},     {0x40, LIST_SET_COLOR, CALL_SET_COLOR},
      {0x80, LIST_BEHIND, CALL_BEHIND},
  };
  GameWorld world;
  Game::Area area(VecI2(0, 0));
  const Matrix oldCamera = CameraMatrix;
  CameraMatrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 10, 0)); // looking along +z
  ClearPassLists();
  for (const Case &c : cases) {
    PassObj o, idle;
    o.bits = c.bit;
    area.objects.add(&idle);
    area.objects.add(&o);
    world.prepareArea(area);
    area.objects.clear();
    EXPECT_EQ(o.mains, 1);
    EXPECT_EQ(idle.mains, 1);
    EXPECT_EQ(BlendList.count, 0) << c.bit;
    for (Int l = 0; l < OBJECT_LISTS; l++) {
      ASSERT_EQ(ObjectLists[l].count, l == c.list ? 1 : 0) << c.bit << " list " << l;
      if (l == c.list) ObjectLists[l][0].draw(ObjectLists[l][0].object);
    }
    for (Int k = 0; k < CALLS; k++) EXPECT_EQ(o.calls[k], k == c.call ? 1 : 0) << c.bit << " call " << k;
    ClearPassLists();
  }
  // The blend pass, and all bits at once: every list once.
  PassObj near, far;
  near.bits = 0x200;
  near.m.pos = Vec(3, 0, 5);
  far.bits = 0x20 | 0x200 | 0x4000 | 0x8000 | 0x4 | 0x10 | 0x40 | 0x80;
  far.m.pos = Vec(-3, 0, 20);
  area.objects.add(&near);
  area.objects.add(&far);
  world.prepareArea(area);
  ASSERT_EQ(BlendList.count, 2);
  EXPECT_EQ(BlendList[0].kind, 5);
  EXPECT_EQ(BlendList[0].object, static_cast<Game::Obj *>(&far)); // from the last object
  EXPECT_FLOAT_EQ(BlendList[0].distance, 20);
  EXPECT_FLOAT_EQ(BlendList[1].distance, 5);
  for (Int l : {LIST_OVERLAY, LIST_PALETTE0, LIST_PALETTE1, LIST_SOLID_EXTRA, LIST_AMBIENT, LIST_SET_COLOR, LIST_BEHIND})
    EXPECT_EQ(ObjectLists[l].count, 1) << l;
  BlendList[1].draw(BlendList[1].object, BlendList[1].kind);
  EXPECT_EQ(near.calls[CALL_BLEND], 1);
  EXPECT_EQ(far.calls[CALL_BLEND], 0);
  ClearPassLists();
  // Without the renderer's sorting the entries carry no distance.
  Renderer.sortBlend = false;
  world.prepareArea(area);
  Renderer.sortBlend = true;
  ASSERT_EQ(BlendList.count, 2);
  EXPECT_EQ(BlendList[0].distance, 0);
  ClearPassLists();
  area.objects.clear();
  CameraMatrix = oldCamera;
}

// While the renderer suppresses filing (the prepare pass run again for more lights) objects and
// the area's data still draw their meshes, but nothing joins a list.
TEST(WorldDraw, SuppressedFilingDrawsButFilesNothing) {
  struct Filed : Game::Area::Data {
    using Data::Data;
    Int mains = 0;
    UInt drawMain() override { return mains++, 0x200 | 0x4000 | 0x8000; }
  };
  GameWorld world;
  Game::Area area(VecI2(0, 0));
  Filed *d = new Filed(&area);
  area.data = d;
  PassObj o;
  o.bits = 0x20 | 0x200 | 0x4000 | 0x8000 | 0x4 | 0x10 | 0x40 | 0x80;
  area.objects.add(&o);
  ClearPassLists();
  Renderer.noListFiling = true;
  world.prepareArea(area);
  Renderer.noListFiling = false;
  EXPECT_EQ(o.mains, 1);
  EXPECT_EQ(d->mains, 1);
  EXPECT_EQ(BlendList.count, 0);
  for (Int l = 0; l < OBJECT_LISTS; l++) EXPECT_EQ(ObjectLists[l].count, 0) << l;
  world.prepareArea(area); // and filed again once it is lifted
  EXPECT_EQ(BlendList.count, 2);
  EXPECT_EQ(ObjectLists[LIST_OVERLAY].count, 1);
  EXPECT_EQ(ObjectLists[LIST_PALETTE0_AREAS].count, 1);
  ClearPassLists();
  area.objects.clear();
}

} // namespace

namespace {

// waterAt: under the enabled global plane its material and the (non-positive) distance, even
// inside a lake; otherwise the water bodies of the area under pos, loaded active or not.
TEST_F(WorldFixture, WaterAtThePlaneThenTheAreasBodies) {
  for (VecI2 cell : {VecI2(0, 0), VecI2(3, 0)}) lakeFile(cell);
  start(0, 0);
  world.preloadAreas = false;
  world.update(Centre(VecI2(0, 0)));
  ASSERT_EQ(state(VecI2(0, 0)), 3);
  ASSERT_EQ(state(VecI2(3, 0)), 2);
  WaterMaterial lakeA, lakeB;
  world.areaAt(VecI2(0, 0))->data->water[0].material = &lakeA;
  world.areaAt(VecI2(3, 0))->data->water[0].material = &lakeB;
  struct Case { Bool plane; Vec pos; const WaterMaterial *result; Flt depth; };
  const Case cases[] = {
      {false, Vec(16, 0.5f, 16), &lakeA, 0.5f},  // 0.5 m under the lake's surface at 1
      {false, Vec(112, 0, 16), &lakeB, 1},       // an inactive area's lake
      {false, Vec(16, 1.5f, 16), nullptr, -9},   // above the lake
      {false, Vec(16, -1.5f, 16), nullptr, -9},  // below its depth of 2
      {false, Vec(16 + 32 * 9, 0.5f, 16), nullptr, -9}, // no area there
      {true, Vec(16, 0.5f, 16), &Water, -2.5f},  // the plane at 3 wins over the lake
      {true, Vec(16 + 32 * 9, 3, 16), &Water, 0}, // on the plane
      {true, Vec(16, 3.5f, 16), nullptr, -9},    // over the plane, over the lake
  };
  for (const Case &c : cases) {
    Water.planeOn = c.plane;
    Water.planePos = Vec(0, 3, 0);
    Water.planeNormal = Vec(0, 1, 0);
    Flt depth = -9;
    EXPECT_EQ(world.waterAt(c.pos, &depth), c.result) << c.plane << " " << c.pos.x << " " << c.pos.y;
    EXPECT_NEAR(depth, c.depth, 1e-5f) << c.plane << " " << c.pos.x << " " << c.pos.y;
    EXPECT_EQ(world.waterAt(c.pos, nullptr), c.result); // no depth wanted
  }
  Water.planeOn = false;
  Water.planePos = Vec(0, 0, 0);
}

// All areas active: an object walking into a cell not loaded yet loads that area at once, with
// the objects of its file (made from the type table, linked by the next frame), and keeps going.
TEST_F(WorldFixture, AllActiveWorldLoadsTheAreaAnObjectWalksInto) {
  areaFile(VecI2(0, 0), 1, 0);
  start(1, 0);
  world.update(Vec2(0, 0));
  ASSERT_EQ(state(VecI2(0, 0)), 3);
  ASSERT_EQ(TestObjs.count(), 1);
  // The file of cell (4, 0) appears after the first update: mode 1 found the files then only.
  areaFile(VecI2(4, 0), 2, 1);
  EXPECT_EQ(world.areaAt(VecI2(4, 0)), nullptr);
  TestObj &walker = TestObjs.elm(0);
  walker.setPos(Vec(4 * 32 + 5, 0, 9));
  world.update(Vec2(0, 0)); // the frame re-files the objects
  Game::Area *four = world.areaActiveAt(VecI2(4, 0));
  ASSERT_NE(four, nullptr);
  EXPECT_TRUE(four->visited);
  ASSERT_NE(four->data, nullptr);
  EXPECT_EQ(four->data->objects.count, 2);
  EXPECT_EQ(TestObjs.count(), 4); // the walker, two objects and a constant one
  EXPECT_EQ(four->objects.count, 4);
  EXPECT_EQ(walker.area, four);
  EXPECT_FALSE(walker.frozen);
  EXPECT_EQ(world.areaActiveAt(VecI2(0, 0))->objects.count, 0);
  EXPECT_TRUE(world.newObjects.count > 0); // the area's own objects wait for the next frame's link
  world.update(Vec2(0, 0));
  EXPECT_EQ(world.newObjects.count, 0);
  for (Int i = 0; i < four->objects.count; i++) EXPECT_GT(static_cast<TestObj *>(four->objects[i])->resolves, 0) << i;
  // The walker goes on into an empty cell: an area without data; the area grid now spans both.
  walker.setPos(Vec(-2 * 32 + 5, 0, -32 + 9));
  world.update(Vec2(0, 0));
  Game::Area *empty = world.areaActiveAt(VecI2(-2, -1));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->data, nullptr);
  EXPECT_EQ(walker.area, empty);
  EXPECT_EQ(world.gridRect.min, VecI2(-2, -1));
  EXPECT_EQ(world.gridRect.max, VecI2(4, 0));
  EXPECT_EQ(four->objects.count, 3);
}

// An object that stands a box 2 m wide and 12 m long in the path world from its creation on, as
// a shut door blocks its doorway.
struct WallObj : KV::Test::PlainObj {
  PathObstacle obstacle;
  static Box Wall(const Vec &p) { return Box(p + Vec(-1, 0, -6), p + Vec(1, 2.5f, 6)); }
  void create(ObjectParams &params) override {
    PlainObj::create(params);
    obstacle.set(Shape(Wall(m.pos)));
  }
  Bool load(File &f) override { return PlainObj::load(f) && obstacle.set(Shape(Wall(m.pos))); }
};
MemvOf<WallObj> WallObjs(4);

// Whether a path keeps out of the box (sampled every 5 cm along its segments).
Bool Avoids(const Memc<Vec> &path, const Box &box) {
  for (Int i = 1; i < path.count; i++) {
    const Vec a = path[i - 1], d = path[i] - a;
    const Int steps = Int(d.length() / 0.05f) + 1;
    for (Int k = 0; k <= steps; k++) {
      const Vec p = a + d * (Flt(k) / Flt(steps));
      if (p.x > box.min.x && p.x < box.max.x && p.z > box.min.z && p.z < box.max.z) return false;
    }
  }
  return true;
}

// The walls of an area's objects cut its tile as the area loads, in both streaming modes: a path
// across the area goes round the wall made before the tile was there.
TEST_F(WorldFixture, ObstaclesOfAnAreasObjectsCutItsTile) {
  {
    Game::Area area(VecI2(0, 0));
    Game::Area::Data d(&area);
    KV::Test::AreaGeometry floor;
    KV::Test::AreaFloor(floor, 0, 0, 32);
    d.pathMesh = new _PathMesh;
    ASSERT_TRUE(KV::Test::BuildArea(*d.pathMesh, floor, 0, 0));
    AreaObject &o = d.objects.New();
    o.params = KV::Test::ParamsAt(u"OBJ_STATIC", Vec(16, 0, 16));
    File f;
    f.writeMemory();
    d.save(f);
    f.pos(0);
    std::ofstream out(dir / "w/Game/Area/0, 0", std::ios::binary);
    Bytes b(size_t(f.size()));
    f.get(b.data(), Int(b.size()));
    out.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
  }
  const Box wall = WallObj::Wall(Vec(16, 0, 16));
  for (Int mode : {0, 1}) {
    world.setStreamingMode(mode, 0);
    world.registerObjType(WallObjs, 0);
    ASSERT_TRUE(world.loadTry("w"));
    world.preloadAreas = false;
    world.update(Centre(VecI2(0, 0)));
    ASSERT_EQ(state(VecI2(0, 0)), 3) << mode;
    ASSERT_EQ(WallObjs.count(), 1) << mode;
    Memc<Vec> path;
    ASSERT_TRUE(world.path.findPath(Vec(8, 0, 16), Vec(24, 0, 16), path, -1, 1)) << mode;
    ASSERT_GE(path.count, 2) << mode;
    EXPECT_LT((Vec2(path[path.count - 1].x, path[path.count - 1].z) - Vec2(24, 16)).length(), 0.5f) << mode;
    EXPECT_TRUE(Avoids(path, wall)) << mode << ": " << path.count << " points";
  }
}

// The reflection's view collects its own draw areas (here those near a small box) and gives the
// main frame's list back whole afterwards.
TEST_F(DrawFixture, MirroredViewCollectsItsOwnAreas) {
  InstallWorldDrawHooks();
  ASSERT_NE(RendererHooks.mirrorDrawAreas, nullptr);
  world.collectDrawAreas(WorldView::Box(Vec(-40, 10, 80), Vec(1, 0, 0), 400, 200));
  ASSERT_EQ(world.drawAreas.count, 25);
  std::vector<Game::Area *> main;
  for (Int i = 0; i < world.drawAreas.count; i++) main.push_back(world.drawAreas[i]);
  const Matrix camera = CameraMatrix;
  const Frustum frustum = ViewFrustum;
  SetCamera(Matrix(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), Vec(10, 2, 10)), false);
  ViewFrustum.setFromBox(Box(Vec(1, 0, 1), Vec(20, 5, 20)));
  const std::vector<VecI2> mirrored = collect(WorldView::Current(), true);
  ASSERT_FALSE(mirrored.empty());
  ASSERT_LT(mirrored.size(), 25u);
  RendererHooks.mirrorDrawAreas(true);
  ASSERT_EQ(size_t(world.drawAreas.count), mirrored.size());
  for (Int i = 0; i < world.drawAreas.count; i++) EXPECT_EQ(world.drawAreas[i]->cell(), mirrored[size_t(i)]) << i;
  EXPECT_EQ(world.mirrorAreas.count, 25);
  RendererHooks.mirrorDrawAreas(false);
  ASSERT_EQ(world.drawAreas.count, 25);
  for (Int i = 0; i < 25; i++) EXPECT_EQ(world.drawAreas[i], main[size_t(i)]) << i;
  EXPECT_EQ(world.mirrorAreas.count, 0);
  ViewFrustum = frustum;
  SetCamera(camera, false);
}

} // namespace
