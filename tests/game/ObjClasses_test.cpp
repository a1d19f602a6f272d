// The engine's world classes in a physics scene: objects without a body, the door's hinge, swing
// and obstacle, lights from their parameters, the dropped item's spin and the grab released on
// pick-up, the static's placement; every record round trips byte for byte, and hand-made Static
// and Door records load.
#include "game/ObjClasses.h"
#include "math/ScalarVec.h"
#include "game/World.h"
#include "misc/Clock.h"
#include "physics/Physics.h"
#include "ObjFixtures.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <typeinfo>
#include <string>

using namespace KV;
using KV::Test::Bytes;
using KV::Test::ParamsAt;

namespace {

// Every body name loads as one box part of 1 x 2 x 0.2 from x 0 to 1 ("empty" as no part); every
// mesh name as the same box.
struct BoxResources {
  // Member initialisers run before the constructor's body, so these hold the loaders that were set
  // before the box loaders replace them.
  ResourceStore::Loader meshLoader = MeshStore.loader, bodyLoader = PhysBodyStore.loader;
  BoxResources() {
    MeshStore.setLoader(
        [](Mesh &m, ResourceElm &, Ptr) {
          m.createParts(1);
          m.box = Box(Vec(0, 0, -0.1f), Vec(1, 2, 0.1f));
          return true;
        },
        nullptr);
    PhysBodyStore.setLoader(
        [](PhysBody &b, ResourceElm &e, Ptr) {
          // A body that loads but has no parts, which is a different case from an object that
          // names no body at all.
          if (EqualText(e.name.text(), u"empty")) return true;
          b.newPart().create(Box(Vec(0, 0, -0.1f), Vec(1, 2, 0.1f)), 1);
          return true;
        },
        nullptr);
  }
  // Puts back by hand what setLoader changed: the user loader and its pointer become null and the
  // kept loaders return, so later tests load through them again.
  ~BoxResources() {
    MeshStore.del();
    PhysBodyStore.del();
    for (ResourceStore *s : {static_cast<ResourceStore *>(&MeshStore), static_cast<ResourceStore *>(&PhysBodyStore)}) {
      s->userLoader = nullptr;
      s->user = nullptr;
    }
    MeshStore.loader = meshLoader;
    PhysBodyStore.loader = bodyLoader;
  }
};

// Items and Carriers are file-scope because SetUp registers them with the world, which lives
// longer than a single test.
MemvOf<Game::Item> Items(8);
// A world object with an inventory: pickUp puts items into the container that items() returns, so
// held shows what was taken.
struct Carrier : KV::Test::PlainObj {
  MemvOf<Game::Item> held{4};
  Memv *items() override { return &held; }
};
MemvOf<Carrier> Carriers(4);

// Members are built before SetUp and destroyed after TearDown. The box loaders are therefore in
// place while the world loads, and the temporary folder goes away after the working folder has
// been changed back.
struct ClassFixture : testing::Test {
  KV::Test::TempDir dir{"kvclass"};
  std::string oldCwd;
  BoxResources resources;

  void SetUp() override {
    char buf[4096];
    oldCwd = getcwd(buf, sizeof(buf)) ? buf : "/";
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    // The world is loaded by the relative name "w", so the change of folder above has to come
    // first.
    std::filesystem::create_directories(dir / "w/Game/Area");
    KV::Test::WriteObjTypeEnum(dir.path);
    ASSERT_TRUE(Physics.createTry(1, false, Str(u"Bin")));
    Clock.gameDelta = 1.f / 60;
    TheWorld.setStreamingMode(0, 0);
    // 2 and 4 are the rows of OBJ_ITEM and OBJ_PLAYER in ObjTypeNames, so objects spawned under
    // those type names land in Items and Carriers. The enumeration file has to be written before
    // this.
    TheWorld.registerObjType(Items, 2).registerObjType(Carriers, 4);
    ASSERT_TRUE(TheWorld.loadTry("w"));
    TheWorld.update(Vec2(16, 16));
  }
  void TearDown() override {
    TheWorld.setStreamingMode(0, 0);
    Physics.del();
    Clock.gameDelta = 0;
    // The next test writes its own enumeration file into a new folder, so the one read here must
    // not stay in the store.
    EnumStoreClear();
    EXPECT_EQ(chdir(oldCwd.c_str()), 0);
  }
  static ObjectParams Params(const char16_t *type, const Vec &pos, const char16_t *body, Flt scale = 1) {
    ObjectParams p = ParamsAt(type, pos);
    p.setAlign(true, 0, 0, 0); // the placement as it is
    p.setScale(true, scale);
    p.setMesh(true, MeshRef().load(u"box.mesh"));
    // A null name leaves the parameters without a body; "empty" gives them a body without parts.
    if (body) p.setPhys(true, PhysBodyRef().load(body));
    return p;
  }
  // Runs whole frames: the object updates first, then one physics step of Clock.gameDelta follows.
  // SetUp makes that 1/60 s, so 600 frames are ten seconds.
  static void Step(Game::Obj &o, Int frames) {
    for (Int i = 0; i < frames; i++) {
      o.update();
      Physics.beginStep(Clock.gameDelta);
      Physics.endStep();
    }
  }
};

Bytes Saved(Game::Obj &o) {
  File f;
  f.writeMemory();
  o.save(f);
  Bytes b(size_t(f.size()));
  // Writing left the position at the end of the memory file; without this get would have nothing
  // to read.
  f.pos(0);
  f.get(b.data(), Int(b.size()));
  return b;
}

// --- doors ---

// The door's angle as its update measures it: 0 shut, ±π/2 at the limits.
Flt DoorAngle(Game::Door &d) {
  // The angle of the line from the hinge to the actor, on the hinge's x and z axes. A shut door at
  // (5, 0, 5) with its hinge at (6, 0, 5) gives (-1, 0, 0), which is π, and PI - π is 0. The wrap
  // brings a result such as 3π/2 back to -π/2.
  return AngleWrap(PI - AngleOnAxes(d.actor.getPosition() - d.hingeMatrix.pos, d.hingeMatrix.x, d.hingeMatrix.z));
}

TEST_F(ClassFixture, WithoutABodyThereIsNoActorJointOrObstacle) {
  ObjectParams p = Params(u"OBJ_DOOR", Vec(5, 0, 5), nullptr);
  Game::Door d;
  d.create(p);
  EXPECT_FALSE(d.actor.is());
  EXPECT_FALSE(d.joint.is());
  EXPECT_FALSE(d.updateObstacle());
  EXPECT_EQ(d.obstacle.shape, nullptr);
  Game::Static s;
  s.create(p);
  EXPECT_FALSE(s.actor.is());
  EXPECT_EQ(s.pos(), Vec(5, 0, 5));
}

TEST_F(ClassFixture, HingeAtTheBodysEdgeOrHalfTheScale) {
  struct Case {
    const char16_t *body;
    Flt scale, offset;
  };
  // With a part, the offset is the box's far edge at x 1 times the scale: 1 * 2 = 2. Without parts
  // there is no edge to measure and half the scale is used: 2 gives 1, and 1 gives 0.5. The hinge
  // then stands at x 7, 6 and 5.5.
  const Case cases[] = {{u"door.phys", 2, 2}, {u"empty", 2, 1}, {u"empty", 1, 0.5f}};
  for (const Case &c : cases) {
    ObjectParams p = Params(u"OBJ_DOOR", Vec(5, 0, 5), c.body, c.scale);
    Game::Door d;
    d.create(p);
    EXPECT_FLOAT_EQ(d.hingeOffset, c.offset) << c.scale;
    EXPECT_TRUE(Equal(d.hingeMatrix.pos, Vec(5 + c.offset, 0, 5), 1e-5f)) << c.scale;
  }
}

TEST_F(ClassFixture, DoorsSwingToTheirLimitsAndBackShut) {
  ObjectParams p = Params(u"OBJ_DOOR", Vec(5, 0, 5), u"door.phys");
  Game::Door d;
  d.create(p);
  ASSERT_TRUE(d.actor.is());
  ASSERT_TRUE(d.joint.is());
  ASSERT_NE(d.obstacle.shape, nullptr);
  // The shut pose and the obstacle's place are kept before anything moves, to compare with after
  // the door has closed again.
  const Matrix shut = d.actor.pose();
  const Vec obstacleShut = d.obstacle.shape->obox.matrix.pos;
  EXPECT_TRUE(d.actor.isKinematic());

  d.open();
  EXPECT_EQ(d.state, Game::DOOR_MOVING);
  // The actor is kinematic at rest and dynamic while it swings; reaching a limit makes it
  // kinematic again.
  EXPECT_FALSE(d.actor.isKinematic());
  Int frames = 0;
  // The frame limit turns a door that never arrives into a failed check instead of an endless
  // loop.
  while (d.state == Game::DOOR_MOVING && frames < 600) {
    Step(d, 1);
    frames++;
  }
  ASSERT_EQ(d.state, Game::DOOR_OPEN) << frames;
  // The sign depends on the side the door swings to, so the size of the angle is compared.
  EXPECT_NEAR(Abs(DoorAngle(d)), PI_2, 1e-3f);
  EXPECT_TRUE(d.actor.isKinematic());
  EXPECT_FALSE(Equal(d.obstacle.shape->obox.matrix.pos, obstacleShut, 0.1f)); // the obstacle moved with it

  // Opening an open door: nothing.
  d.open();
  EXPECT_EQ(d.state, Game::DOOR_OPEN);
  EXPECT_TRUE(d.actor.isKinematic());

  d.toggle(); // closes
  EXPECT_EQ(d.state, Game::DOOR_MOVING);
  frames = 0;
  while (d.state == Game::DOOR_MOVING && frames < 600) {
    Step(d, 1);
    frames++;
  }
  ASSERT_EQ(d.state, Game::DOOR_CLOSED) << frames;
  Step(d, 1); // the kinematic move lands in the next step
  EXPECT_NEAR(DoorAngle(d), 0, 1e-3f);
  EXPECT_TRUE(Equal(d.actor.pose().pos, shut.pos, 1e-3f));
  EXPECT_TRUE(Equal(d.obstacle.shape->obox.matrix.pos, obstacleShut, 1e-3f));
}

// --- lights ---

TEST_F(ClassFixture, LightTakesItsParameters) {
  struct Case {
    Flt volumetric, expect;
    Bool color;
  };
  // A negative volumetric is raised to 0, and 0.25 is kept. Without a color parameter the light
  // stays white.
  const Case cases[] = {{-1, 0, false}, {0.25f, 0.25f, true}};
  for (const Case &c : cases) {
    ObjectParams p = ParamsAt(u"OBJ_LIGHT_POINT", Vec(1, 2, 3));
    // The scale serves as the light's range, which is checked as 7 below.
    p.setScale(true, 7);
    Param &v = p.params.New();
    v.name = u"volumetric";
    // The type is set before the value, because setType converts whatever value the parameter
    // holds.
    v.setType(PARAM_REAL).value.f = c.volumetric;
    Param &s = p.params.New();
    s.name = u"cast_shadows";
    s.setType(PARAM_BOOL).value.b = 0;
    if (c.color) {
      Param &col = p.params.New();
      col.name = u"color";
      col.setType(PARAM_VEC).value.v = Vec(1, 0.5f, 0);
    }
    // The parameters were appended in no name order; they are sorted before create looks them up.
    p.sortParams();
    Game::ObjLightPoint l;
    l.create(p);
    EXPECT_FLOAT_EQ(l.volumetric, c.expect);
    EXPECT_FLOAT_EQ(l.range, 7);
    EXPECT_FALSE(l.castShadows);
    EXPECT_EQ(l.color, c.color ? Vec(1, 0.5f, 0) : Vec(1, 1, 1));
    EXPECT_EQ(l.pos(), p.alignedMatrix().pos);
  }
}

// --- items ---

TEST_F(ClassFixture, DroppedItemsSpinAtThirtyToFifty) {
  ObjectParams cp = ParamsAt(u"OBJ_PLAYER", Vec(4, 0, 4));
  Carrier *c = static_cast<Carrier *>(TheWorld.spawnObject(cp, cp.matrix));
  ASSERT_NE(c, nullptr);
  ObjectParams ip = Params(u"OBJ_ITEM", Vec(6, 1, 6), u"box.phys");
  // The spin is checked against a range, so one drop would say little about its ends.
  for (Int i = 0; i < 20; i++) {
    Game::Item *item = static_cast<Game::Item *>(TheWorld.spawnObject(ip, ip.matrix));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->actor.is());
    EXPECT_TRUE(item->actor.continuousCollision());
    c->pickUp(*item);
    ASSERT_EQ(c->held.count(), 1);
    // From here on the test uses the element in held and no longer the item pointer, which pointed
    // into Items. The actor's owner has to follow to the new address, both here and after the
    // drop.
    Game::Item &held = c->held.elm(0);
    // A carried item must not push things or stop rays; drop turns its collision back on and makes
    // it dynamic again.
    EXPECT_FALSE(held.actor.collision());
    EXPECT_FALSE(held.actor.rayHits());
    EXPECT_TRUE(held.actor.isKinematic());
    EXPECT_EQ(held.actor.getOwner(), &held);
    Matrix m;
    m.identity();
    m.pos = Vec(8, 1, 8);
    Game::Item *dropped = static_cast<Game::Item *>(c->drop(held, &m));
    ASSERT_NE(dropped, nullptr);
    const Flt spin = dropped->actor.getAngularVelocity().length();
    EXPECT_GE(spin, 30);
    EXPECT_LT(spin, 50);
    EXPECT_TRUE(dropped->actor.collision());
    EXPECT_FALSE(dropped->actor.isKinematic());
    EXPECT_EQ(dropped->actor.getOwner(), dropped);
    EXPECT_TRUE(Equal(dropped->pos(), Vec(8, 1, 8), 1e-4f));
    // Removed each round, so that the dropped items do not pile up in Items.
    Items.removeElm(dropped);
  }
}

// File-scope, because the lambda set as the hook captures nothing and can reach only such
// variables.
Int Released;
Bool ReleasedInWorld;

TEST_F(ClassFixture, PickingUpAGrabbedItemReleasesTheGrabFirst) {
  Released = 0;
  Game::Item::ReleaseHolderGrab = [](Game::Chr &) {
    Released++;
    // The count is still 1 while the item is in the world's container, which proves that the grab
    // is released before the item moves into held.
    ReleasedInWorld = Items.count() == 1;
  };
  ObjectParams cp = ParamsAt(u"OBJ_PLAYER", Vec(4, 0, 4));
  Carrier *c = static_cast<Carrier *>(TheWorld.spawnObject(cp, cp.matrix));
  ObjectParams ip = Params(u"OBJ_ITEM", Vec(6, 1, 6), u"box.phys");
  Game::Item *item = static_cast<Game::Item *>(TheWorld.spawnObject(ip, ip.matrix));
  ASSERT_TRUE(c && item);
  // A Carrier is not a Chr, so this pointer must not be read through; the hook leaves its argument
  // unnamed for that reason.
  item->holder = reinterpret_cast<Game::Chr *>(c); // stands for the grabbing character
  c->pickUp(*item);
  EXPECT_EQ(Released, 1);
  EXPECT_TRUE(ReleasedInWorld);
  ASSERT_EQ(c->held.count(), 1);
  EXPECT_EQ(c->held.elm(0).holder, nullptr);
  // The hook is static and would otherwise be called by pick-ups in later tests.
  Game::Item::ReleaseHolderGrab = nullptr;
}

// --- records ---

TEST_F(ClassFixture, FiveRecordsRoundTripByteForByte) {
  Game::Static s;
  Game::Kinematic k;
  Game::Item i;
  Game::Door d;
  Game::ObjLightPoint l;
  ObjectParams sp = Params(u"OBJ_STATIC", Vec(1, 0, 1), u"box.phys", 1.5f);
  s.create(sp);
  k.create(sp);
  // Moved after create, so the record has to hold the current position and not the one from the
  // parameters.
  k.moveToPos(Vec(2, 0, 2));
  ObjectParams ip = Params(u"OBJ_ITEM", Vec(3, 1, 3), u"box.phys");
  i.create(ip);
  ObjectParams dp = Params(u"OBJ_DOOR", Vec(5, 0, 5), u"door.phys");
  d.create(dp);
  d.open();
  // Three frames leave the door between its limits, so its record is taken in the moving state.
  Step(d, 3);
  ObjectParams lp = ParamsAt(u"OBJ_LIGHT_POINT", Vec(7, 2, 7));
  l.create(lp);
  Game::Static s2;
  Game::Kinematic k2;
  Game::Item i2;
  Game::Door d2;
  Game::ObjLightPoint l2;
  Game::Obj *pairs[5][2] = {{&s, &s2}, {&k, &k2}, {&i, &i2}, {&d, &d2}, {&l, &l2}};
  for (auto &pair : pairs) {
    const Bytes first = Saved(*pair[0]);
    File f(first.data(), Long(first.size()));
    ASSERT_TRUE(pair[1]->load(f)) << typeid(*pair[0]).name();
    // The load must use up exactly what save wrote; a leftover byte would shift whatever follows
    // the record in a larger file.
    EXPECT_EQ(f.left(), 0);
    EXPECT_EQ(Saved(*pair[1]), first) << typeid(*pair[0]).name();
    if (pair[1] == &d2) {
      EXPECT_TRUE(d2.joint.is());
      EXPECT_EQ(d2.state, Game::DOOR_MOVING);
    }
    if (pair[1] == &k2) {
      EXPECT_EQ(k2.pos(), Vec(2, 0, 2));
    }
    // Cut short anywhere: false.
    for (size_t n = 0; n < first.size(); n += 7) {
      File cut(first.data(), Long(n));
      EXPECT_FALSE(pair[1]->load(cut)) << typeid(*pair[0]).name() << " " << n;
    }
  }
}

// Each method returns the writer, so a record reads as one chain in file order, and b is taken at
// its end.
struct Writer {
  Bytes b;
  Writer &u8(Byte v) {
    b.push_back(v);
    return *this;
  }
  Writer &u32(UInt v) {
    for (Int i = 0; i < 4; i++) b.push_back(Byte(v >> (8 * i)));
    return *this;
  }
  Writer &f32(Flt v) {
    UInt u;
    // Copies the bits without converting the number: 2.0f goes out as 00 00 00 40.
    std::memcpy(&u, &v, 4);
    return u32(u);
  }
  Writer &matrix(Vec pos) {
    // The indices 0, 4 and 8 are the diagonal, which gives unit axes. With the position that makes
    // 12 floats, or 48 bytes.
    for (Int i = 0; i < 9; i++) f32(i % 4 == 0 ? 1 : 0);
    return f32(pos.x).f32(pos.y).f32(pos.z);
  }
  Writer &str(const std::string &s) {
    // The length goes first and no NUL follows: "box.mesh" takes 4 + 8 = 12 bytes and an empty
    // text takes 4.
    u32(UInt(s.size()));
    for (char c : s) u8(Byte(c));
    return *this;
  }
  Writer &base() { // version 0, the id 1..16
    u8(0);
    for (Int i = 1; i <= 16; i++) u8(Byte(i));
    return *this;
  }
};

TEST_F(ClassFixture, HandMadeStaticAndDoorRecords) {
  const Bytes stat = Writer().base().u8(0).f32(2).matrix(Vec(1, 2, 3)).str("box.mesh").str("").str("").b;
  // In order: the base with its version and id, the class version, the scale, the matrix, the mesh
  // name and two empty names, 90 bytes together.
  ASSERT_EQ(stat.size(), 17u + 1 + 4 + 48 + 12 + 8);
  Game::Static s;
  File f(stat.data(), Long(stat.size()));
  ASSERT_TRUE(s.load(f));
  EXPECT_EQ(s.id.b[0], 1);
  EXPECT_EQ(s.id.b[15], 16);
  EXPECT_FLOAT_EQ(s.scale, 2);
  EXPECT_EQ(s.pos(), Vec(1, 2, 3));
  // The record's axes have length 1; load multiplies them by the stored scale.
  EXPECT_FLOAT_EQ(s.scaledPlacement.y.length(), 2);
  EXPECT_TRUE(s.mesh);
  EXPECT_FALSE(s.actor.is());
  EXPECT_EQ(Saved(s), stat);

  // After the scale the door adds two bytes of 1, which load as wantOpen and DOOR_OPEN, then the
  // last angle, the hinge offset and the hinge matrix.
  const Bytes door =
      Writer().base().u8(0).f32(1).u8(1).u8(1).f32(1.5f).f32(0.5f).matrix(Vec(5, 0, 5)).str("box.mesh").str("").str("").b;
  Game::Door d;
  File g(door.data(), Long(door.size()));
  ASSERT_TRUE(d.load(g));
  EXPECT_TRUE(d.wantOpen);
  EXPECT_EQ(d.state, Game::DOOR_OPEN);
  EXPECT_FLOAT_EQ(d.lastAngle, 1.5f);
  EXPECT_FLOAT_EQ(d.hingeOffset, 0.5f);
  EXPECT_EQ(d.hingeMatrix.pos, Vec(5, 0, 5));
  EXPECT_FALSE(d.actor.is());
  EXPECT_EQ(Saved(d), door);

  // Another version of the class record.
  Bytes v1 = stat;
  // Byte 17 is the first one after the base's version and 16 id bytes, so it is the class's own
  // version.
  v1[17] = 1;
  File h(v1.data(), Long(v1.size()));
  EXPECT_FALSE(s.load(h));
}

TEST_F(ClassFixture, StaticSetPosKeepsTheOrientation) {
  ObjectParams p = Params(u"OBJ_STATIC", Vec(5, 0, 5), u"box.phys", 2);
  p.matrix.orn().setRotateY(0.5f);
  // The axes' lengths carry the scale and the rotation has just rewritten them, so the scale is
  // set again.
  p.setScale(true, 2);
  Game::Static s;
  s.create(p);
  // Kept before the move, to show that setPos changes the position in both matrices and leaves the
  // axes alone.
  const Matrix3x3 orn = s.placement.orn(), scaledOrn = s.scaledPlacement.orn();
  s.setPos(Vec(9, 1, 9));
  EXPECT_EQ(s.placement.pos, Vec(9, 1, 9));
  EXPECT_EQ(s.scaledPlacement.pos, Vec(9, 1, 9));
  EXPECT_EQ(s.placement.x, orn.x);
  EXPECT_EQ(s.scaledPlacement.z, scaledOrn.z);
  EXPECT_NEAR(s.scaledPlacement.x.length(), 2, 1e-5f);
  EXPECT_TRUE(Equal(s.actor.getPosition(), Vec(9, 1, 9), 1e-5f));
}

} // namespace
