// The character on the data builder's figure skeleton and animations, in a physics scene of
// gravity (0, -25, 0) at 60 Hz: the creation's fatal messages and capsule, steering, dodges and
// ragdoll switching, walking a path around a box and after a save during the walk, and the
// animation's weights, bones, footsteps, ragdoll blend and its missing-animation end.
#include "game/Chr.h"
#include "game/PathMesh.h"
#include "game/World.h"
#include "mesh/Skeleton.h"
#include "mesh/Stores.h"
#include "misc/Clock.h"
#include "misc/File.h"
#include "misc/Text.h"
#include "math/ScalarVec.h"
#include "physics/PhysBody.h"
#include "physics/Physics.h"
#include "tools/databuild/skeletons/CharacterAnimations.h"

#include "../game/PathFixtures.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

using namespace KV;

namespace {

constexpr Flt DT = 1.f / 60;

// A character that counts its footsteps.
struct StepChr : Game::Chr {
  Int steps = 0;
  void onStep() override { steps++; }
};

// Meshes: "figure.mesh" on the figure skeleton, "side.mesh" without one (its "side.skel" lies
// beside it), "bare.mesh" without either. Bodies: "capsule", "box", "two" (two capsules).
struct ChrResources {
  ResourceStore::Loader meshLoader = MeshStore.loader, bodyLoader = PhysBodyStore.loader;
  ChrResources() {
    MeshStore.setLoader(
        [](Mesh &m, ResourceElm &e, Ptr) {
          m.createParts(1);
          m.box = Box(Vec(-0.4f, 0, -0.3f), Vec(0.4f, 1.8f, 0.3f));
          if (EqualText(e.name.text(), u"figure.mesh"))
            m.skeleton = SkeletonStore.get(u"obj/chr/figure/0.skel", nullptr, false);
          return true;
        },
        nullptr);
    PhysBodyStore.setLoader(
        [](PhysBody &b, ResourceElm &e, Ptr) {
          const Capsule cap(0.3f, 1.6f, Vec(0, 0.8f, 0), Vec(0, 1, 0));
          if (EqualText(e.name.text(), u"box")) b.newPart().create(Box(Vec(0, 0, 0), Vec(1, 1, 1)), 1);
          else b.newPart().create(cap, 1);
          if (EqualText(e.name.text(), u"two")) b.newPart().create(cap, 1);
          return true;
        },
        nullptr);
  }
  ~ChrResources() {
    MeshStore.del();
    PhysBodyStore.del();
    for (ResourceStore *s : {static_cast<ResourceStore *>(&MeshStore), static_cast<ResourceStore *>(&PhysBodyStore)}) {
      s->userLoader = nullptr;
      s->user = nullptr;
    }
    MeshStore.loader = meshLoader;
    PhysBodyStore.loader = bodyLoader;
    SkeletonStoreClear();
    ClearAnimationStores();
  }
};

struct ChrScene : testing::Test {
  static KV::Test::TempDir *data;
  std::string oldCwd;
  ChrResources resources;
  Actor ground;

  static void SetUpTestSuite() {
    data = new KV::Test::TempDir("kvchr");
    ASSERT_TRUE(BuildCharacterAnimations(data->path));
    std::filesystem::copy_file(*data / "obj/chr/figure/0.skel", *data / "side.skel");
  }
  static void TearDownTestSuite() {
    delete data;
    data = nullptr;
  }
  void SetUp() override {
    char buf[4096];
    oldCwd = getcwd(buf, sizeof(buf)) ? buf : "/";
    ASSERT_EQ(chdir(data->path.c_str()), 0);
    ASSERT_TRUE(Physics.createTry(1, false, Str(u"Bin")));
    Physics.setGravity(Vec(0, -25, 0)).setStepMode(1);
    Clock.gameDelta = DT;
    Clock.gameTime = 0;
    ASSERT_TRUE(ground.createTry(Box(Vec(-50, -1, -50), Vec(50, 0, 50)), 0));
  }
  void TearDown() override {
    ground.del();
    TheWorld.path.del();
    Physics.del();
    Clock.gameDelta = 0;
    EXPECT_EQ(chdir(oldCwd.c_str()), 0);
  }
  static ObjectParams Params(const Vec &pos, const char16_t *mesh = u"figure.mesh", const char16_t *body = nullptr,
                             Flt scale = 1) {
    ObjectParams p;
    p.setType(true, u"OBJ_CHR");
    p.matrix.identity();
    p.matrix.pos = pos;
    p.setAlign(true, 0, 0, 0);
    p.setScale(true, scale);
    if (mesh) p.setMesh(true, MeshRef().load(mesh));
    if (body) p.setPhys(true, PhysBodyRef().load(body));
    return p;
  }
  static void Make(Game::Chr &c, const Vec &pos = Vec(0, 0.01f, 0)) {
    ObjectParams p = Params(pos);
    c.create(p);
  }
  static void Step(Game::Chr &c, Int frames = 1) {
    for (Int i = 0; i < frames; i++) {
      c.update();
      Physics.beginStep(DT);
      Physics.endStep();
      Clock.gameTime += DT;
    }
  }
};
KV::Test::TempDir *ChrScene::data = nullptr;

// --- creation ---

using ChrDeath = ChrScene;
TEST_F(ChrDeath, CreationEndsWithTheThreeMessages) {
  struct Case {
    const char16_t *mesh, *body;
    const char *message;
  } cases[] = {
      {u"figure.mesh", u"two", "Character Controller can be created only from PhysBody Capsule"},
      {u"figure.mesh", u"box", "Character Controller can be created only from PhysBody Capsule"},
      {nullptr, nullptr, "Attempting to create a character without Mesh"},
      {u"bare.mesh", nullptr, "Attempting to create a character without Skeleton"},
  };
  for (const Case &k : cases) {
    EXPECT_DEATH(
        {
          ObjectParams p = Params(Vec(0, 0, 0), k.mesh, k.body);
          Game::Chr c;
          c.create(p);
        },
        k.message);
  }
}

TEST_F(ChrScene, CapsuleFromScaleOrBodyAndSkeletonBesideTheMesh) {
  struct Case {
    const char16_t *mesh, *body;
    Flt scale, radius, height;
  } cases[] = {
      {u"figure.mesh", nullptr, 1, 0.4f, 1},    // radius never below 0.4
      {u"figure.mesh", nullptr, 2.4f, 0.6f, 2.4f},
      {u"figure.mesh", u"capsule", 2, 0.6f, 3.2f}, // the capsule's, scaled
      {u"side.mesh", nullptr, 1, 0.4f, 1},      // "side.skel" found by the mesh's name
  };
  for (const Case &k : cases) {
    ObjectParams p = Params(Vec(1, 2, 3), k.mesh, k.body, k.scale);
    Game::Chr c;
    c.create(p);
    EXPECT_NEAR(c.ctrl.radius, k.radius, 1e-5f);
    EXPECT_NEAR(c.ctrl.height, k.height, 1e-5f);
    EXPECT_NE(c.skel.skeleton, nullptr);
    EXPECT_EQ(c.ctrl.actor.getOwner(), &c);
    EXPECT_NEAR(c.yaw, 0, 1e-5f); // the identity faces +z
  }
}

// --- steering ---

TEST_F(ChrScene, TurnVelocityAndWalkingCone) {
  struct Case {
    Flt degrees, speed;
    Int frames;
    Flt maxTurn; // the largest |turnVel.x| reached
    Bool walks;
  } cases[] = {
      {4, 4.1f, 30, 0.1f, true},   // dead zone: at most 0.1
      {50, 4.1f, 30, 3.0f, true},  // 45 degrees and beyond: up to 3
      {80, 4.1f, 1, 0.3667f, true}, // inside the cone of 90 degrees
      {100, 4.1f, 1, 0.3667f, false},
      {40, 8.2f, 1, 0.3667f, true}, // twice the speed: the cone halves
      {50, 8.2f, 1, 0.3667f, false},
  };
  for (const Case &k : cases) {
    Game::Chr c;
    const Flt target = k.degrees * PI / 180;
    Bool walks = false;
    Flt top = 0;
    for (Int i = 0; i < k.frames; i++) {
      walks = c.turnTowards(target, 0, 3.5f, k.speed);
      top = Max(top, Abs(c.turnVel.x));
    }
    EXPECT_NEAR(top, k.maxTurn, 2e-3f) << k.degrees;
    EXPECT_LE(Abs(c.turnVel.x), k.maxTurn + 1e-5f) << k.degrees;
    EXPECT_EQ(walks, k.walks) << k.degrees << " at " << k.speed;
    EXPECT_EQ(c.input.turn.x, 1);
  }
  Game::Chr c;
  c.turnVel.x = 2;
  c.input.turn.x = 1;
  EXPECT_TRUE(c.turnTowards(0.0005f, 0, 3.5f, 4.1f));
  EXPECT_EQ(c.turnVel.x, 0); // reached: turning stops
  EXPECT_EQ(c.input.turn.x, 0);
}

TEST_F(ChrScene, BackwardSpeedAndDodgeConditions) {
  Game::Chr c;
  Make(c);
  Step(c, 30); // settle on the ground
  ASSERT_TRUE(c.ctrl.onGround);
  EXPECT_NEAR(c.moveSpeed(), 4.1f * 0.33f, 1e-4f); // walking weight at rest

  // Dodges: crouched, in the air and within half a second of the last one refuse.
  struct Case {
    const char *what;
    Bool crouched, onGround;
    Flt delay;
    Bool starts;
  } cases[] = {{"free", false, true, 0, true},
               {"crouched", true, true, 0, false},
               {"in the air", false, false, 0, false},
               {"too soon", false, true, 0.3f, false},
               {"just after", false, true, DT, true}};
  for (const Case &k : cases) {
    c.dodgeDir = 0;
    c.dodgeTime = 0;
    c.dodgeDelay = k.delay;
    c.ctrl.crouched = k.crouched;
    c.ctrl.onGround = k.onGround;
    c.input.dodge = -1;
    c.updateAction();
    EXPECT_EQ(c.dodgeDir != 0, k.starts) << k.what;
    if (k.starts) {
      EXPECT_NEAR(c.dodgeDelay, 0.5f, 1e-6f) << k.what;
    }
  }
  c.ctrl.crouched = false;
  c.input.dodge = 0;

  // Walking backward at full run: 0.75 of the forward speed.
  c.dodgeDir = 0;
  c.animState.run = 1;
  auto speedAlong = [&](Flt z) {
    c.moveSmooth = Vec(0, 0, z);
    Vec start;
    for (Int i = 0; i < 40; i++) {
      if (i == 10) start = c.ctrl.actor.getPosition(); // past the change of pace
      c.move();
      Physics.beginStep(DT);
      Physics.endStep();
    }
    return (c.ctrl.actor.getPosition().z - start.z) / (30 * DT); // yaw 0 faces +z
  };
  const Flt forward = speedAlong(1), backward = speedAlong(-1);
  EXPECT_GT(forward, 3);
  EXPECT_NEAR(backward / forward, -0.75f, 0.02f);
}

TEST_F(ChrScene, RagdollSwitching) {
  Game::Chr c;
  Make(c);
  Step(c, 5);
  EXPECT_TRUE(c.startRagdollBlend());
  EXPECT_EQ(c.ragdollMode, 1);
  EXPECT_GT(c.ragdoll.bones.count, 0);
  c.stopRagdoll(); // outside mode 2: nothing
  EXPECT_EQ(c.ragdollMode, 1);
  c.startRagdoll();
  EXPECT_EQ(c.ragdollMode, 2);
  EXPECT_TRUE(c.ctrl.actor.isKinematic());
  EXPECT_FALSE(c.ctrl.actor.collision());
  const Int bones = c.ragdoll.bones.count;
  c.startRagdoll(); // twice: nothing
  EXPECT_EQ(c.ragdoll.bones.count, bones);
  EXPECT_FALSE(c.startRagdollBlend());
  Step(c, 10); // the ragdoll drives the skeleton
  c.stopRagdoll();
  EXPECT_EQ(c.ragdollMode, 0);
  EXPECT_FALSE(c.ctrl.actor.isKinematic());
  EXPECT_TRUE(c.ctrl.actor.collision());
  EXPECT_EQ(c.ctrl.actor.getVelocity().length(), 0);
}

// --- carried items ---

struct ChrItems : ChrScene {
  static void MakeItem(Game::Item &item, const Vec &pos) {
    ObjectParams p = Params(pos, u"bare.mesh", u"box");
    item.create(p);
  }
};

TEST_F(ChrItems, GrabReleasedByPickUpAndByAnotherGrab) {
  Game::Chr a, b;
  Make(a, Vec(0, 0.01f, 0));
  Make(b, Vec(4, 0.01f, 0));
  Game::Item first, second;
  MakeItem(first, Vec(1, 0.5f, 1));
  MakeItem(second, Vec(2, 0.5f, 1));
  a.grabItem(first, Vec(0, 0, 0), 1);
  EXPECT_EQ(first.holder, &a);
  EXPECT_TRUE(a.grab.is());
  b.grabItem(first, Vec(0, 0, 0), 1); // held by another: nothing
  EXPECT_EQ(first.holder, &a);
  EXPECT_FALSE(b.grab.is());
  a.grabItem(second, Vec(0, 0, 0), 1); // the first is let go
  EXPECT_EQ(first.holder, nullptr);
  EXPECT_EQ(second.holder, &a);
  second.pickedUp(); // taken into a container: the grab lets go through the hook
  EXPECT_EQ(second.holder, nullptr);
  EXPECT_FALSE(a.grab.is());
  b.grabItem(first, Vec(0, 0, 0), 1);
  b.releaseGrab();
  EXPECT_EQ(first.holder, nullptr);
  EXPECT_FALSE(b.grab.is());
}

TEST_F(ChrItems, DropPlaceInFrontBesideAWallOrOverTheBody) {
  Game::Chr c;
  Make(c); // the capsule centred on the actor's position: the item placed there clears the ground
  Step(c, 20);
  Game::Item item;
  MakeItem(item, Vec(5, 0.5f, 5));
  const Vec at = c.ctrl.actor.getPosition();
  // Open ground: straight ahead (+z at yaw 0), raised by 0.5, radius + 0.3 away.
  Matrix m = c.dropMatrix(item);
  EXPECT_NEAR(m.pos.x, at.x, 1e-4f);
  EXPECT_NEAR(m.pos.z, at.z + c.ctrl.radius + 0.3f, 1e-4f);
  EXPECT_NEAR(m.pos.y, at.y + 0.5f, 1e-4f);
  // A wall just ahead: another of the five directions.
  Actor wall;
  ASSERT_TRUE(wall.createTry(Box(Vec(-3, 0, at.z + 1.2f), Vec(3, 3, at.z + 1.5f)), 0));
  m = c.dropMatrix(item);
  EXPECT_LT(m.pos.z, at.z + c.ctrl.radius + 0.3f - 0.01f);
  // Something where the item starts: in front at the radius, a quarter of the height up.
  Actor block;
  ASSERT_TRUE(block.createTry(Box(Vec(at.x - 0.2f, at.y - 0.2f, at.z - 0.2f), Vec(at.x + 0.2f, at.y + 0.2f, at.z + 0.2f)), 0));
  m = c.dropMatrix(item);
  EXPECT_NEAR(m.pos.z, at.z + c.ctrl.radius, 1e-4f);
  EXPECT_NEAR(m.pos.y, at.y + c.ctrl.height * 0.25f, 1e-4f);
}

// --- paths ---

// A 32-unit tile with a box from (14, 12) to (18, 20), the same box in the scene.
struct ChrPath : ChrScene {
  _PathMesh mesh;
  Actor box;
  const Box obstacle = Box(Vec(14, 0, 12), Vec(18, 1.5f, 20));
  void SetUp() override {
    ChrScene::SetUp();
    KV::Test::AreaGeometry a;
    KV::Test::AreaFloor(a, 0, 0, 32);
    a.box(obstacle.min, obstacle.max);
    PathSettings agent; // the character's capsule: 0.4 wide
    agent.controllerRadius = 0.5f;
    ASSERT_TRUE(KV::Test::BuildArea(mesh, a, 0, 0, agent));
    ASSERT_TRUE(TheWorld.path.create(32));
    ASSERT_TRUE(mesh.addToWorld(&TheWorld.path));
    ASSERT_TRUE(box.createTry(obstacle, 0));
  }
  void TearDown() override {
    box.del();
    mesh.del();
    ChrScene::TearDown();
  }
  // Walks until the action ends; false when it does not within the frames. No position is
  // inside the box (grown by the capsule's radius less a margin).
  Bool Walk(Game::Chr &c, Int frames) {
    for (Int i = 0; i < frames && c.action == 1; i++) {
      Step(c);
      const Vec p = c.ctrl.actor.getPosition();
      const Flt r = c.ctrl.radius * 0.5f;
      EXPECT_FALSE(p.x > obstacle.min.x - r && p.x < obstacle.max.x + r && p.z > obstacle.min.z - r &&
                   p.z < obstacle.max.z + r)
          << "inside the box at " << p.x << ", " << p.z;
    }
    return c.action == 0;
  }
  static Flt Dist2D(const Vec &a, const Vec &b) { return Vec2(a.x - b.x, a.z - b.z).length(); }
};

TEST_F(ChrPath, WalksAroundTheBox) {
  Game::Chr c;
  Make(c, Vec(16, 0.01f, 8));
  Step(c, 10);
  const Vec target(16, 0, 24);
  ASSERT_TRUE(c.moveTo(target));
  EXPECT_EQ(c.action, 1);
  ASSERT_GE(c.path.count, 2); // around a corner
  EXPECT_LE(Dist2D(c.path[0], target), 0.1f); // the next point last: the target first
  ASSERT_TRUE(Walk(c, 60 * 20)) << c.ctrl.actor.getPosition().x << ", " << c.ctrl.actor.getPosition().z << " "
                                 << c.path.count << " yaw " << c.yaw;
  EXPECT_LE(Dist2D(c.ctrl.actor.getPosition(), target), c.ctrl.radius + 0.3f);
  EXPECT_EQ(c.input.move.z, 0);
  EXPECT_EQ(c.path.count, 0);
}

TEST_F(ChrPath, NearPointsSkippedReplanOnceAndUnreachableStops) {
  Game::Chr c;
  Make(c, Vec(4, 0.01f, 4));
  Step(c, 10);
  // A point within the radius is passed in the same frame; the next one is steered to.
  const Vec p = c.ctrl.actor.getPosition();
  c.action = 1;
  c.actionTarget = Vec(10, 0, 4);
  c.path.clear();
  c.path.add(Vec(10, 0, 4));
  c.path.add(Vec(p.x + 0.2f, 0, p.z));
  c.updateAction();
  EXPECT_EQ(c.path.count, 1);
  EXPECT_EQ(c.action, 1);

  // Out of points before the target: planned again in the frame.
  c.path.clear();
  c.updateAction();
  EXPECT_EQ(c.action, 1);
  EXPECT_GE(c.path.count, 1);

  // Off the mesh: one plan fails and the action stops.
  c.actionTarget = Vec(200, 0, 200);
  c.path.clear();
  c.input.move.z = 1;
  c.updateAction();
  EXPECT_EQ(c.action, 0);
  EXPECT_EQ(c.input.move.z, 0);
  EXPECT_FALSE(c.moveTo(Vec(200, 0, 200)));
  EXPECT_EQ(c.action, 0);
}

TEST_F(ChrPath, SavedDuringTheWalkLoadsAndArrives) {
  Game::Chr c;
  Make(c, Vec(16, 0.01f, 8));
  Step(c, 10);
  const Vec target(16, 0, 24);
  ASSERT_TRUE(c.moveTo(target));
  Step(c, 60);
  File f;
  f.writeMemory();
  c.save(f);
  const Long bytes = f.size();
  f.pos(0);
  Game::Chr d;
  ASSERT_TRUE(d.load(f));
  EXPECT_EQ(f.pos(), bytes);
  EXPECT_EQ(d.action, 1);
  EXPECT_EQ(d.path.count, 0); // planned at the first update
  EXPECT_EQ(d.ctrl.actor.getOwner(), &d);
  EXPECT_NEAR(d.yaw, c.yaw, 1e-6f);
  EXPECT_EQ(std::memcmp(&d.animState, &c.animState, sizeof(d.animState)), 0);
  c.ctrl.del(); // one walker in the scene
  ASSERT_TRUE(Walk(d, 60 * 20));
  EXPECT_LE(Dist2D(d.ctrl.actor.getPosition(), target), d.ctrl.radius + 0.3f);

  // Saved again, it round trips byte for byte; a later version and truncations fail.
  File a;
  a.writeMemory();
  d.save(a);
  KV::Test::Bytes first(size_t(a.size()));
  a.pos(0);
  a.get(first.data(), Int(first.size()));
  a.pos(0);
  Game::Chr e;
  ASSERT_TRUE(e.load(a));
  File b;
  b.writeMemory();
  e.save(b);
  KV::Test::Bytes second(size_t(b.size()));
  b.pos(0);
  b.get(second.data(), Int(second.size()));
  EXPECT_EQ(first, second);
  for (size_t cut : {size_t(30), first.size() / 2, first.size() - 1}) {
    File t;
    t.readMemory(first.data(), Int(cut));
    Game::Chr g;
    EXPECT_FALSE(g.load(t)) << cut;
  }
}

TEST_F(ChrScene, DamagedSkeletonPlacementFailsTheLoad) {
  Game::Chr c;
  Make(c);
  File f;
  f.writeMemory();
  c.save(f);
  KV::Test::Bytes good(size_t(f.size()));
  f.pos(0);
  f.get(good.data(), Int(good.size()));
  // The instance's scale and root follow the base record, the character's 22 bytes and the
  // controller's record.
  File base, ctrl;
  base.writeMemory();
  c.Game::Obj::save(base);
  ctrl.writeMemory();
  c.ctrl.save(ctrl);
  const size_t scaleAt = size_t(base.size() + 22 + ctrl.size() + 1), rootAt = scaleAt + 4;
  auto put = [](KV::Test::Bytes &b, size_t at, Flt v) { std::memcpy(&b[at], &v, 4); };
  struct Case {
    const char *what;
    size_t at;
    Flt value;
  } cases[] = {{"zero scale", scaleAt, 0},
               {"negative scale", scaleAt, -1},
               {"axes not perpendicular", rootAt + 4, 0.5f},
               {"infinite position", rootAt + 36, INFINITY}};
  for (const Case &k : cases) {
    KV::Test::Bytes bad = good;
    put(bad, k.at, k.value);
    File r;
    r.readMemory(bad.data(), Int(bad.size()));
    Game::Chr d;
    EXPECT_FALSE(d.load(r)) << k.what;
  }
  File r;
  r.readMemory(good.data(), Int(good.size()));
  Game::Chr d;
  EXPECT_TRUE(d.load(r));
}

// --- animation ---

TEST_F(ChrScene, MotionWeightsFromRestAndCrouchRates) {
  Game::Chr c;
  Make(c);
  Step(c, 10);
  // From rest every target is taken at once.
  c.input.move = VecI(1, 0, -1);
  c.updateMotion();
  EXPECT_EQ(c.animState.run, 1);
  EXPECT_EQ(c.animState.back, 1);
  EXPECT_EQ(c.animState.right, 1);
  EXPECT_EQ(c.animState.strafe, 0);
  EXPECT_NEAR(c.animState.move, DT * 6, 1e-6f);
  EXPECT_EQ(c.animState.time, 0); // it was still this frame
  // Moving, they ease.
  c.input.move = VecI(-1, 0, 0);
  c.input.walk = true;
  c.updateMotion();
  EXPECT_NEAR(c.animState.run, 1 - DT * 6, 1e-5f);
  EXPECT_NEAR(c.animState.right, 1 - DT * 6, 1e-5f);
  EXPECT_NEAR(c.animState.strafe, DT * 6, 1e-5f);
  EXPECT_EQ(c.animState.back, 1); // no forward input: kept
  // Standing still resets the cycle.
  c.input.move = VecI(0, 0, 0);
  c.animState.move = 0;
  c.updateMotion();
  EXPECT_EQ(c.animState.time, 0);

  // Crouching: up at 2 per second, the capsule only once the weight is 1; down at 1.5.
  c.input = Game::ChrInput();
  c.input.crouch = true;
  Step(c, 15);
  EXPECT_NEAR(c.animState.crouch, 15 * DT * 2, 1e-4f);
  EXPECT_FALSE(c.ctrl.crouched);
  Step(c, 20);
  EXPECT_EQ(c.animState.crouch, 1);
  Step(c, 2);
  EXPECT_TRUE(c.ctrl.crouched);
  c.input.crouch = false;
  Step(c, 2);
  EXPECT_FALSE(c.ctrl.crouched); // grows as soon as it is let go
  // The first of the two frames still saw the crouched capsule.
  EXPECT_NEAR(c.animState.crouch, 1 - DT * 1.5f, 1e-4f);
}

TEST_F(ChrScene, FallbackBoneNamesMatchTheLongOnes) {
  Game::Chr c;
  Make(c);
  const Game::ChrAnims &a = c.anims;
  const Int shortIdx[] = {a.head, a.neck, a.pelvis, a.spine, a.armRU, a.armLU, a.thighL,
                          a.thighR, a.calfL, a.calfR, a.handL, a.handR, a.toeL, a.toeR};
  for (Int i : shortIdx) EXPECT_GE(i, 0);

  // The same skeleton with the long names finds the same bones.
  const Skeleton &fig = *c.skel.skeleton;
  Skeleton *renamed = SkeletonStore.get(u"side.skel", nullptr, false);
  ASSERT_NE(renamed, nullptr);
  struct Rename {
    const char *from, *to;
  } names[] = {{"Head", "Bip01_Head"},         {"Neck", "Bip01_Neck"},       {"Body", "Bip01_Pelvis"},
               {"BodyU", "Bip01_Spine1"},      {"ArmRU", "Bip01_R_UpperArm"}, {"ArmLU", "Bip01_L_UpperArm"},
               {"LegLU", "Bip01_L_Thigh"},     {"LegRU", "Bip01_R_Thigh"},   {"LegLD", "Bip01_L_Calf"},
               {"LegRD", "Bip01_R_Calf"},      {"HandL", "Bip01_L_Hand"},    {"HandR", "Bip01_R_Hand"},
               {"FootL0", "Bip01_L_Toe0"},     {"FootR0", "Bip01_R_Toe0"}};
  for (Int i = 0; i < renamed->bones.count; i++)
    for (const Rename &r : names)
      if (!std::strcmp(renamed->bones[i].name, r.from)) std::strcpy(renamed->bones[i].name, r.to);
  SkelInstance s;
  Matrix id;
  id.identity();
  s.create(renamed, 1, id);
  Game::ChrAnims b;
  b.load(s);
  const Int longIdx[] = {b.head, b.neck, b.pelvis, b.spine, b.armRU, b.armLU, b.thighL,
                         b.thighR, b.calfL, b.calfR, b.handL, b.handR, b.toeL, b.toeR};
  for (Int i = 0; i < 14; i++) EXPECT_EQ(longIdx[i], shortIdx[i]) << fig.bones[shortIdx[i]].name;
}

TEST_F(ChrScene, WalkRaisesStepsAndTheFeetStayOnTheGround) {
  StepChr c;
  Make(c);
  Step(c, 10);
  c.action = 2;
  c.actionWalk = 1;
  c.actionDir = Vec2(0, 1);
  // Two steps a cycle; the cycle runs speed / 6 per second.
  const Int frames = 180;
  Step(c, frames);
  const Flt cycles = frames * DT * c.animState.timeSpeed;
  EXPECT_NEAR(c.steps, 2 * cycles, 1.5f);
  EXPECT_GT(c.ctrl.actor.getPosition().z, 2);
  // Walking, the feet align by the strafe and crouch weights only: none here.
  EXPECT_NEAR(c.feetAlignFactor(), 0, 1e-4f);
  c.animState.fly = 1;
  c.animState.crouch = 1;
  EXPECT_EQ(c.feetAlignFactor(), 0); // flying: never
  c.animState.fly = 0;
  c.animState.move = 0;
  EXPECT_NEAR(c.feetAlignFactor(), 1, 1e-6f); // crouching still: full
}

TEST_F(ChrScene, PitchBendsSpineAndHeadOverTheKeys) {
  Game::Chr a, b;
  Make(a, Vec(0, 0.01f, 0));
  Make(b, Vec(3, 0.01f, 0));
  b.pitch = 0.6f;
  for (Game::Chr *c : {&a, &b}) c->animate();
  const Int head = a.anims.head;
  ASSERT_GE(head, 0);
  const Vec up = a.skel.bones[head].matrix.y, bent = b.skel.bones[head].matrix.y;
  // Bends of 0.6 / 4 on pelvis, spine, neck and head: about 0.6 in all.
  EXPECT_NEAR(AngleBetween(up, bent), 0.6f, 0.1f);
}

TEST_F(ChrScene, ABusyFrameKeepsItsPoseBitForBit) {
  // Every standard animation weighted, the bends, the crouch anchor, the falling legs and the feet:
  // the root, bone matrices and points of such frames, as the plain posing gave them.
  Game::Chr c;
  Make(c);
  Clock.gameDelta = 0; // the weights stay as set
  UInt hash = 2166136261u;
  auto mix = [&hash](const void *p, size_t n) {
    for (size_t i = 0; i < n; i++) hash = (hash ^ static_cast<const Byte *>(p)[i]) * 16777619u;
  };
  for (Flt t : {0.0f, 0.37f, 1.9f}) {
    Game::ChrAnimState &s = c.animState;
    s = Game::ChrAnimState();
    s.turnLeft = 0.5f, s.turnLeftTime = 0.3f + t, s.turnRight = 0.2f, s.turnRightTime = 0.1f;
    s.crouch = 0.3f, s.move = 0.6f, s.run = 0.5f, s.back = 0.3f, s.right = 0.6f, s.strafe = 0.4f;
    s.diagonal = 0.3f, s.lean = 0.02f, s.time = t, s.timeSpeed = 4.1f / 6, s.phase = 0.25f, s.fly = 0.1f;
    c.input = Game::ChrInput();
    c.input.move = VecI(1, 0, 1);
    c.input.turn = VecI2(1, 0);
    c.dodgeDir = 1;
    c.dodgeTime = 0.5f;
    c.pitch = 0.2f;
    Clock.gameTime = t;
    c.animate();
    mix(&c.skel.root.matrix, sizeof(Matrix));
    for (Int i = 0; i < c.skel.bones.count; i++) mix(&c.skel.bones[i].matrix, sizeof(Matrix));
    for (Int i = 0; i < c.skel.points.count; i++) mix(&c.skel.points[i], sizeof(OrientationPos));
  }
  EXPECT_EQ(hash, 0x1a97fba1u) << std::hex << hash;
}

TEST_F(ChrScene, RagdollBlendEndsAtItsTime) {
  EXPECT_NEAR(Game::ChrRagdollBlend(0.1f / 2.941176f), 0.99f * 0.45f, 1e-5f);
  EXPECT_NEAR(Game::ChrRagdollBlend(0.17f), (1 - 0.25f) * 0.45f, 1e-4f);
  Game::Chr c;
  Make(c);
  Step(c, 5);
  ASSERT_TRUE(c.startRagdollBlend());
  Clock.gameDelta = 0.1f;
  Step(c, 3);
  EXPECT_EQ(c.ragdollMode, 1); // 0.3 s
  Clock.gameDelta = 0.04f;
  Step(c, 1);
  EXPECT_EQ(c.ragdollMode, 0); // 0.34 s
}

TEST_F(ChrDeath, MissingFloatAnimationEndsTheProgram) {
  EXPECT_DEATH(
      {
        std::filesystem::rename(*data / "anim/float.anim", *data / "anim/float.off");
        Game::Chr c;
        Make(c);
      },
      "SkelAnim \"anim/float.anim\" not found in skeleton \".*0\\.skel\"\\.");
  std::error_code ec; // a child that shares the folder renamed it
  if (std::filesystem::exists(*data / "anim/float.off"))
    std::filesystem::rename(*data / "anim/float.off", *data / "anim/float.anim", ec);
}

} // namespace
