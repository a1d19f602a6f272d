// World objects with test classes: the four item moves and their hooks, the moves that change
// nothing, the base record, update stamps; the world's update order by dependency, objects deleted
// during the pass, lookups by UID while linking, creation over unloaded cells and the ball query.
#include "game/World.h"
#include "game/WorldObj.h"
#include "misc/ChunkFile.h"
#include "ObjFixtures.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

using namespace KV;
using KV::Test::ParamsAt;
using KV::Test::PlainObj;

namespace {

std::vector<std::string> Log;

struct Item : PlainObj {
  void relocated() override { Log.push_back("relocated"); }
  void pickedUp() override { Log.push_back("pickedUp"); }
  void dropped() override { Log.push_back("dropped"); }
};
// Another class of Item's size.
struct OtherItem : PlainObj {};
// A class no row holds.
struct LooseItem : Item {};

template <typename T> struct HolderOf : PlainObj {
  MemvOf<T> held{4};
  std::string name;
  Memv *items() override { return &held; }
  void onItemRemoving(Game::Obj &) override { Log.push_back(name + ".removing"); }
  void onItemRemoved() override { Log.push_back(name + ".removed"); }
  void onItemAdded(Game::Obj &) override { Log.push_back(name + ".added"); }
};
typedef HolderOf<Item> Holder;

MemvOf<PlainObj> Plains(16);
MemvOf<Item> Items(16);
MemvOf<Holder> Holders(4);
MemvOf<HolderOf<OtherItem>> OtherHolders(4);
MemvOf<HolderOf<LooseItem>> LooseHolders(4);

struct WorldObjFixture : testing::Test {
  KV::Test::TempDir dir{"kvobj"};
  std::string oldCwd;
  GameWorld &world = TheWorld;

  void SetUp() override {
    char buf[4096];
    oldCwd = getcwd(buf, sizeof(buf)) ? buf : "/";
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    std::filesystem::create_directories(dir / "w/Game/Area");
    KV::Test::WriteObjTypeEnum(dir.path);
    world.setStreamingMode(0, 0); // radius 2: the cells within 2 of the centre's are active
    world.registerObjType(Plains, 0).registerObjType(Items, 2).registerObjType(Holders, 4);
    world.registerObjType(OtherHolders, 5).registerObjType(LooseHolders, 6);
    ASSERT_TRUE(world.loadTry("w"));
    world.update(Vec2(16, 16));
    Log.clear();
  }
  void TearDown() override {
    world.setStreamingMode(0, 0); // no rows left pointing at the tests' containers
    EnumStoreClear();
    EXPECT_EQ(PlainObj::alive, 0);
    EXPECT_EQ(chdir(oldCwd.c_str()), 0);
  }
  template <typename T = PlainObj> T *spawn(const char16_t *type, const Vec &pos) {
    ObjectParams p = ParamsAt(type, pos);
    return static_cast<T *>(world.spawnObject(p, p.matrix));
  }
  Game::Area &centre() { return *world.areaActiveAt(VecI2(0, 0)); }
  Bool inArea(Game::Obj *o) { return centre().objects.find(o) >= 0; }
};

// --- the item protocol ---

TEST_F(WorldObjFixture, FourMovesKeepTheIdAndCallTheHooksInOrder) {
  Holder *a = spawn<Holder>(u"OBJ_PLAYER", Vec(10, 0, 10)), *b = spawn<Holder>(u"OBJ_PLAYER", Vec(12, 0, 10));
  Item *item = spawn<Item>(u"OBJ_ITEM", Vec(11, 0, 10));
  ASSERT_TRUE(a && b && item);
  a->name = "a";
  b->name = "b";
  const UID id = item->id;
  auto same = [&](Game::Obj &o) { return std::memcmp(o.id.b, id.b, 16) == 0; };
  Log.clear(); // the spawns' relocations

  a->pickUp(*item);
  EXPECT_EQ(Log, (std::vector<std::string>{"pickedUp", "relocated", "a.added"}));
  ASSERT_EQ(a->held.count(), 1);
  EXPECT_EQ(Items.count(), 0);
  EXPECT_TRUE(same(a->held.elm(0)));
  EXPECT_EQ(a->held.elm(0).area, nullptr);
  EXPECT_FALSE(inArea(&a->held.elm(0)));

  Log.clear();
  a->giveTo(a->held.elm(0), *b);
  EXPECT_EQ(Log, (std::vector<std::string>{"a.removing", "relocated", "a.removed", "b.added"}));
  ASSERT_EQ(b->held.count(), 1);
  EXPECT_EQ(a->held.count(), 0);
  EXPECT_TRUE(same(b->held.elm(0)));

  Log.clear();
  a->takeFrom(b->held.elm(0), *b);
  EXPECT_EQ(Log, (std::vector<std::string>{"b.removing", "relocated", "b.removed", "a.added"}));
  ASSERT_EQ(a->held.count(), 1);
  EXPECT_EQ(b->held.count(), 0);
  EXPECT_TRUE(same(a->held.elm(0)));

  Log.clear();
  Matrix m;
  m.identity();
  m.pos = Vec(20, 0, 40); // cell (0, 1)
  Game::Obj *dropped = a->drop(a->held.elm(0), &m);
  EXPECT_EQ(Log, (std::vector<std::string>{"a.removing", "relocated", "dropped", "a.removed"}));
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(a->held.count(), 0);
  ASSERT_EQ(Items.count(), 1);
  EXPECT_EQ(&Items.elm(0), dropped);
  EXPECT_TRUE(same(*dropped));
  EXPECT_EQ(dropped->pos(), Vec(20, 0, 40));
  EXPECT_EQ(dropped->area, world.areaActiveAt(VecI2(0, 1)));
  EXPECT_GE(dropped->area->objects.find(dropped), 0);
}

TEST_F(WorldObjFixture, RefusedMovesChangeNothing) {
  Holder *a = spawn<Holder>(u"OBJ_PLAYER", Vec(10, 0, 10));
  Item *item = spawn<Item>(u"OBJ_ITEM", Vec(11, 0, 10));
  a->pickUp(*item);
  ASSERT_EQ(a->held.count(), 1);
  Item &held = a->held.elm(0);
  Log.clear();

  // No matrix.
  EXPECT_EQ(a->drop(held, nullptr), nullptr);
  // Not in an area (already held): picking it up again does nothing.
  Holder *b = spawn<Holder>(u"OBJ_PLAYER", Vec(12, 0, 10));
  b->pickUp(held);
  EXPECT_EQ(b->held.count(), 0);
  EXPECT_EQ(a->held.count(), 1);
  EXPECT_TRUE(Log.empty());

  // A class no row holds can't be dropped.
  auto *loose = spawn<HolderOf<LooseItem>>(u"OBJ_CHR", Vec(12, 0, 12));
  ASSERT_NE(loose, nullptr);
  LooseItem &l = loose->held.add();
  Matrix m;
  m.identity();
  EXPECT_EQ(loose->drop(l, &m), nullptr);
  EXPECT_EQ(loose->held.count(), 1);

  // A holder of another class of the same size: the new element leaves again.
  auto *other = spawn<HolderOf<OtherItem>>(u"OBJ_HORSE", Vec(13, 0, 10));
  ASSERT_NE(other, nullptr);
  Item *free = spawn<Item>(u"OBJ_ITEM", Vec(14, 0, 10));
  ASSERT_EQ(sizeof(OtherItem), sizeof(Item));
  Log.clear();
  other->pickUp(*free);
  EXPECT_EQ(other->held.count(), 0);
  EXPECT_EQ(Items.count(), 1);
  EXPECT_TRUE(inArea(free));
  EXPECT_TRUE(Log.empty());
}

TEST_F(WorldObjFixture, BaseRecordWithItems) {
  Holder *a = spawn<Holder>(u"OBJ_PLAYER", Vec(10, 0, 10));
  Item &i = a->held.add();
  i.value = 5;
  File f;
  f.writeMemory();
  a->Game::Obj::save(f);
  // varint 0, the id, the item count, the item's record (its base, then its position and value).
  KV::Test::Bytes expect = {0};
  expect.insert(expect.end(), a->id.b, a->id.b + 16);
  for (Byte b : {1, 0, 0, 0, 0}) expect.push_back(b);
  expect.insert(expect.end(), i.id.b, i.id.b + 16);
  expect.resize(expect.size() + 12, 0);
  for (Byte b : {5, 0, 0, 0}) expect.push_back(b);
  KV::Test::Bytes got(size_t(f.size()));
  f.pos(0);
  f.get(got.data(), Int(got.size()));
  EXPECT_EQ(got, expect);

  Holder *b = spawn<Holder>(u"OBJ_PLAYER", Vec(12, 0, 10));
  f.pos(0);
  ASSERT_TRUE(b->Game::Obj::load(f));
  EXPECT_EQ(std::memcmp(b->id.b, a->id.b, 16), 0);
  ASSERT_EQ(b->held.count(), 1);
  EXPECT_EQ(b->held.elm(0).value, 5);
  EXPECT_EQ(std::memcmp(b->held.elm(0).id.b, i.id.b, 16), 0);

  // Version 1; an item cut short; a count past the bytes left.
  got[0] = 1;
  File v1(got.data(), Long(got.size()));
  EXPECT_FALSE(b->Game::Obj::load(v1));
  got[0] = 0;
  File cut(got.data(), Long(got.size() - 1));
  EXPECT_FALSE(b->Game::Obj::load(cut));
  got[17] = 200;
  File many(got.data(), Long(got.size()));
  EXPECT_FALSE(b->Game::Obj::load(many));
}

TEST_F(WorldObjFixture, NewObjectsAreUpdatedInTheirFirstFrame) {
  for (Byte stamp : {0, 127, 128, 255}) {
    world.updateStamp = stamp;
    PlainObj o;
    EXPECT_NE(o.updateStamp, world.updateStamp) << Int(stamp);
    o.updateStamp = stamp;
    o.unfreeze();
    EXPECT_NE(o.updateStamp, world.updateStamp) << Int(stamp);
  }
  PlainObj a, b;
  EXPECT_NE(std::memcmp(a.id.b, b.id.b, 16), 0);
  EXPECT_EQ(a.type(), 0);
  LooseItem loose;
  EXPECT_EQ(loose.type(), -1);
  EXPECT_EQ(loose.container(), nullptr);
}

// --- the world's operations ---

std::vector<Game::Obj *> Order;

struct Ordered : PlainObj {
  Game::Obj *rides = nullptr;
  Game::Obj *dependsOn() override { return rides; }
  Bool update() override {
    Order.push_back(this);
    return PlainObj::update();
  }
};
MemvOf<Ordered> Riders(8);

TEST_F(WorldObjFixture, RiderAfterItsHorseEachOnce) {
  world.registerObjType(Riders, 3);
  Ordered *horse = spawn<Ordered>(u"OBJ_AI", Vec(10, 0, 10));
  Ordered *rider = spawn<Ordered>(u"OBJ_AI", Vec(10, 0, 10)); // last in the list: first updated
  ASSERT_TRUE(horse && rider);
  rider->rides = horse;
  Order.clear();
  world.update(Vec2(16, 16));
  EXPECT_EQ(Order, (std::vector<Game::Obj *>{horse, rider}));
  // A horse in an inactive area is not updated first.
  Order.clear();
  Ordered *far = spawn<Ordered>(u"OBJ_AI", Vec(16 + 3 * 32, 0, 16 + 32)); // cell (3, 1): loaded, inactive
  ASSERT_NE(far, nullptr);
  EXPECT_TRUE(far->frozen);
  rider->rides = far;
  world.update(Vec2(16, 16));
  EXPECT_EQ(Order, (std::vector<Game::Obj *>{rider, horse}));
}

// Deletes its victim in its update and spawns another object, which takes the victim's slot.
struct Killer : PlainObj {
  PlainObj *victim = nullptr;
  Game::Obj *replacement = nullptr;
  Bool update() override {
    if (victim) {
      victim->container()->removeElm(victim);
      ObjectParams p = ParamsAt(u"OBJ_STATIC", Vec(3, 0, 3));
      replacement = TheWorld.spawnObject(p, p.matrix);
      victim = nullptr;
    }
    return PlainObj::update();
  }
};
MemvOf<Killer> Killers(2);

TEST_F(WorldObjFixture, ObjectDeletedByAnotherIsSkipped) {
  world.registerObjType(Killers, 1);
  PlainObj *victim = spawn(u"OBJ_STATIC", Vec(1, 0, 1));
  PlainObj *other = spawn(u"OBJ_STATIC", Vec(2, 0, 1));
  Killer *killer = spawn<Killer>(u"OBJ_KINEMATIC", Vec(4, 0, 1));
  ASSERT_TRUE(victim && other && killer);
  killer->victim = victim;
  world.update(Vec2(16, 16));
  ASSERT_EQ(killer->replacement, victim); // the slot came back
  EXPECT_EQ(static_cast<PlainObj *>(killer->replacement)->updates, 0);
  EXPECT_EQ(other->updates, 1);
  EXPECT_EQ(killer->updates, 1);
  EXPECT_EQ(centre().objects.count, 3);
  world.update(Vec2(16, 16));
  EXPECT_EQ(static_cast<PlainObj *>(killer->replacement)->updates, 1);
}

// Looks its key up while new objects are linked.
struct Finder : PlainObj {
  UID key;
  Int found = -1, first = -1, before = -1;
  void resolveReferences() override {
    found = TheWorld.findById(first, key);
    before = first > 0 ? first - 1 : -1;
  }
};
MemvOf<Finder> Finders(8);

TEST_F(WorldObjFixture, FindByIdGivesTheRangeOfEqualIds) {
  world.registerObjType(Finders, 7);
  UID low, shared, high;
  low.i[3] = 1;
  shared.i[3] = 2;
  shared.i[0] = 0xFFFFFFFF; // the last word decides
  high.i[3] = 3;
  for (const UID *id : {&shared, &high, &shared, &low, &shared}) {
    AreaObject r;
    r.params = ParamsAt(u"OBJ_DOOR", Vec(5, 0, 5));
    r.id = *id;
    ASSERT_TRUE(world.createFromArea(centre(), true, r, false));
  }
  Finder &probe = Finders.elm(0);
  probe.key = shared;
  world.linkNewObjects();
  EXPECT_EQ(probe.found, 3);
  EXPECT_EQ(probe.first, 1);
  EXPECT_EQ(world.newObjects.count, 0);
  EXPECT_EQ(world.objectsById.count, 0);
  UID none;
  none.i[3] = 9;
  probe.key = none;
  for (Int i = 0; i < Finders.count(); i++) world.newObjects.add(&Finders.elm(i));
  world.linkNewObjects();
  EXPECT_EQ(probe.found, 0);
  EXPECT_EQ(probe.first, 0);
}

TEST_F(WorldObjFixture, CreatingOverAnUnloadedCell) {
  const Vec far(16 + 10 * 32, 0, 16); // cell (10, 0): unloaded
  ObjectParams p = ParamsAt(u"OBJ_STATIC", far);
  p.params.New().name = u"value";
  p.params[0].setType(PARAM_INT).value.i = 7;
  p.sortParams();
  EXPECT_TRUE(world.createObject(p, p.matrix));
  EXPECT_EQ(PlainObj::alive, 0);
  Game::Area *area = world.areaOfCell(VecI2(10, 0));
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->state.load(), 0);
  // One chunk named by the type, holding the object's record.
  area->stored.pos(0);
  ChunkFileReader r;
  File copy;
  copy.writeMemory();
  area->stored.copy(copy);
  copy.putByte(0);
  copy.pos(0);
  ASSERT_TRUE(r.init(copy));
  File *c = r.next();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(KV::Test::U(r.name()), u"OBJ_STATIC");
  PlainObj back;
  ASSERT_TRUE(back.load(*c));
  EXPECT_EQ(back.value, 7);
  EXPECT_EQ(back.pos(), far);
  EXPECT_EQ(r.next(), nullptr);

  // Spawning there makes nothing; an unknown type makes nothing either.
  EXPECT_EQ(world.spawnObject(p, p.matrix), nullptr);
  EXPECT_EQ(PlainObj::alive, 1); // back
  ObjectParams unknown = ParamsAt(u"OBJ_UNKNOWN", Vec(16, 0, 16));
  EXPECT_FALSE(world.createObject(unknown, unknown.matrix));
  EXPECT_EQ(world.spawnObject(unknown, unknown.matrix), nullptr);
  // The given UID; a loaded cell keeps the object.
  UID id;
  id.i[0] = 77;
  ObjectParams near = ParamsAt(u"OBJ_STATIC", Vec(16, 0, 16));
  EXPECT_TRUE(world.createObject(near, near.matrix, &id));
  ASSERT_EQ(Plains.count(), 1);
  EXPECT_EQ(Plains.elm(0).id.i[0], 77u);
  EXPECT_TRUE(inArea(&Plains.elm(0)));
}

TEST_F(WorldObjFixture, FindInBallIncludesTheRadius) {
  PlainObj *at = spawn(u"OBJ_STATIC", Vec(20, 0, 16));       // exactly 4 from the centre
  PlainObj *beyond = spawn(u"OBJ_STATIC", Vec(20.01f, 0, 16)); // just outside
  Item *item = spawn<Item>(u"OBJ_ITEM", Vec(16, 3, 13.5f));    // in another row, √15.25 away
  PlainObj *nextCell = spawn(u"OBJ_STATIC", Vec(33, 0, 16));  // 17 away in cell (1, 0)
  ASSERT_TRUE(at && beyond && item && nextCell);
  Memc<Game::Obj *> out;
  world.findInBall(out, Ball(4, Vec(16, 0, 16)), -1);
  ASSERT_EQ(out.count, 2);
  EXPECT_GE(out.find(at), 0);
  EXPECT_GE(out.find(item), 0);
  world.findInBall(out, Ball(4, Vec(16, 0, 16)), 0);
  ASSERT_EQ(out.count, 1);
  EXPECT_EQ(out[0], at);
  world.findInBall(out, Ball(17, Vec(16, 0, 16)), 0);
  EXPECT_EQ(out.count, 3);
  world.findInBall(out, Ball(4, Vec(16 + 100 * 32, 0, 16)), -1); // outside the grid
  EXPECT_EQ(out.count, 0);
}

TEST_F(WorldObjFixture, LoadObjectPlacesByPosition) {
  PlainObj src;
  src.value = 3;
  File f;
  f.writeMemory();
  src.save(f);
  f.pos(0);
  const Vec pos(40, 0, 8);
  EXPECT_TRUE(world.loadObject(0, f, &pos));
  ASSERT_EQ(Plains.count(), 1);
  EXPECT_EQ(Plains.elm(0).value, 3);
  EXPECT_EQ(Plains.elm(0).area, world.areaActiveAt(VecI2(1, 0)));
  EXPECT_EQ(world.newObjects.count, 1);
  const Byte v1[] = {1};
  File wrong(v1, 1);
  EXPECT_FALSE(world.loadObject(0, wrong));
  EXPECT_FALSE(world.loadObject(9, f)); // a row without a container
  EXPECT_EQ(Plains.count(), 1);
}

} // namespace

namespace {

TEST_F(WorldObjFixture, RefilingFollowsTheObjects) {
  PlainObj *mover = spawn(u"OBJ_STATIC", Vec(10, 0, 10));
  PlainObj *away = spawn(u"OBJ_STATIC", Vec(12, 0, 10));
  PlainObj *gone = spawn(u"OBJ_STATIC", Vec(14, 0, 10));
  ASSERT_TRUE(mover && away && gone);
  gone->canSave = false;
  mover->setPos(Vec(40, 0, 10)); // into the active cell (1, 0)
  away->setPos(Vec(16 + 10 * 32, 0, 10));  // into the unloaded cell (10, 0): into its stored file
  gone->setPos(Vec(16 + 10 * 32, 0, 12)); // the same, but not savable: deleted
  world.refileObjects();
  EXPECT_EQ(Plains.count(), 1);
  EXPECT_EQ(mover->area, world.areaActiveAt(VecI2(1, 0)));
  EXPECT_EQ(centre().objects.count, 0);
  EXPECT_GT(world.areaOfCell(VecI2(10, 0))->stored.size(), 0);
}

// Mode 1: an object that moves into a cell without an area loads that area at once.
TEST_F(WorldObjFixture, AllActiveWorldLoadsTheCellAnObjectEnters) {
  world.setStreamingMode(1, 0);
  world.registerObjType(Plains, 0);
  ASSERT_TRUE(world.loadTry("w"));
  world.areaOfCell(VecI2(0, 0));
  world.update(Vec2(0, 0));
  ASSERT_NE(world.areaActiveAt(VecI2(0, 0)), nullptr);
  PlainObj *mover = spawn(u"OBJ_STATIC", Vec(10, 0, 10));
  PlainObj *gone = spawn(u"OBJ_STATIC", Vec(12, 0, 10));
  ASSERT_TRUE(mover && gone);
  gone->canSave = false;
  mover->setPos(Vec(16 + 5 * 32, 0, 10));
  gone->setPos(Vec(16 + 6 * 32, 0, 10));
  world.refileObjects();
  Game::Area *five = world.areaActiveAt(VecI2(5, 0));
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(mover->area, five);
  EXPECT_FALSE(mover->frozen);
  EXPECT_EQ(Plains.count(), 1);
  EXPECT_EQ(world.areaAt(VecI2(6, 0)), nullptr);
}

} // namespace
