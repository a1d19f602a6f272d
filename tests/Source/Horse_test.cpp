// The horse on the built data: its fatal messages, the keys of a ridden horse (no sideways step
// without going, diagonal with the body turned 45 degrees, the legs running backwards, speed 12),
// stopping and fading its run once unridden; the player's riding: the refusal before the quest,
// the saddle points together, the rider facing the horse's way, and the step off to the side.
#include "Characters.h"

#include "Source/GameState.h"
#include "Source/Horse.h"
#include "Source/Quest.h"
#include "Source/Save.h"
#include "graphics/Camera.h"
#include "gui/Text.h"
#include "input/Touch.h"
#include "misc/Clock.h"

#include <cmath>

namespace KV {
namespace Test {
namespace {

using Riding = Land;

std::string QuestText() {
  Text *t = static_cast<Text *>(QuestSet.get(u"Text", GO_TEXT));
  return t ? std::string(AnsiStr(t->text).text()) : std::string();
}

Vec SaddleOf(SkelInstance &s) { return s.points[s.requirePointIndex("Saddle")].pos; }

TEST_F(Riding, AHorseWithoutMeshOrSkeletonEndsTheProgram) {
  enter();
  EXPECT_DEATH(
      {
        ObjectParams p;
        p.matrix.identity();
        Horse h;
        h.create(p);
      },
      "Horse doesn't have mesh");
  EXPECT_DEATH(
      {
        ObjectParams p = At(u"obj/sword.obj", Vec(0, 0, 0)); // an item's mesh has no skeleton
        Horse h;
        h.create(p);
      },
      "Horse doesn't have skel");
}

TEST_F(Riding, TheRefusalBeforeTheQuestThenZMountsAndDismounts) {
  Player &p = enter();
  ASSERT_EQ(Horses.count(), 1) << "the shopkeeper's horse stands in the land";
  Horse &h = Horses.elm(0);
  EXPECT_TRUE(h.skel.skeleton);
  EXPECT_NEAR(h.ctrl.radius, 1, 0.01f); // a ball: the controller keeps it a capsule
  QuestDone = false;
  p.mount(h);
  EXPECT_EQ(QuestText(), AnsiStr(MountRefusal).text());
  EXPECT_FALSE(h.rider.valid());
  EXPECT_FALSE(p.horse.valid());

  QuestDone = true;
  p.mount(h);
  ASSERT_TRUE(p.horse.valid());
  ASSERT_TRUE(h.rider.valid());
  EXPECT_EQ(p.ridden(), &h);
  for (Int i = 0; i < 3; i++) frame();
  ASSERT_TRUE(p.horse.valid());
  EXPECT_LT((SaddleOf(p.skel) - SaddleOf(h.skel)).length(), 1e-3f) << "the two saddle points coincide";
  EXPECT_NEAR(AngleWrap(p.yaw - (h.facing + h.bodyTurn)), 0, 1e-4f);
  EXPECT_GE((CurrentCamera.matrix.pos - p.pos()).length(), 1.0f) << "the camera keeps away from the rider";

  // Z gets off: 1.5 to the side of the rider's root.
  const Vec side = p.skel.root.matrix.x, before = p.pos();
  tap(SDL_SCANCODE_Z);
  EXPECT_FALSE(p.horse.valid());
  EXPECT_FALSE(HoldsId(h.rider));
  Vec step = side;
  step.setLength(1.5f);
  const Vec moved = p.pos() - before;
  EXPECT_NEAR(moved.x, step.x, 0.15f);
  EXPECT_NEAR(moved.z, step.z, 0.15f);
  EXPECT_FALSE(p.ctrl.actor.isKinematic());
}

TEST_F(Riding, TheKeysOfARiddenHorse) {
  Player &p = enter();
  QuestDone = true;
  Horse &h = Horses.elm(0);
  p.mount(h);
  for (Int i = 0; i < 30; i++) frame();
  const Flt facing = h.facing;
  Vec at = h.pos();
  // A or D alone: neither moving nor turning the body.
  for (SDL_Scancode k : {SDL_SCANCODE_A, SDL_SCANCODE_D}) {
    hold(k, 30);
    EXPECT_LT(Vec2(h.pos().x - at.x, h.pos().z - at.z).length(), 0.05f) << k;
    EXPECT_FLOAT_EQ(h.bodyTurn, 0) << k;
    EXPECT_FLOAT_EQ(h.side, 0) << k;
    EXPECT_NEAR(h.facing, facing, 1e-5f) << k;
  }
  // W with D: diagonally, the body turned 45 degrees, at most 12 a second.
  at = h.pos();
  key(SDL_SCANCODE_W, true);
  key(SDL_SCANCODE_D, true);
  for (Int i = 0; i < 90; i++) frame();
  EXPECT_NEAR(h.bodyTurn, -0.7853982f, 0.01f);
  EXPECT_NEAR(h.side, 1, 0.01f);
  EXPECT_NEAR(h.forward, 1, 0.01f);
  const Vec v = h.ctrl.actor.getVelocity();
  EXPECT_LE(Vec2(v.x, v.z).length(), 12.01f);
  EXPECT_GT(Vec2(v.x, v.z).length(), 6);
  // The velocity (side, forward) turned by facing: 45 degrees from straight ahead.
  const Vec2 ahead(-std::sin(h.facing), std::cos(h.facing)), right(std::cos(h.facing), std::sin(h.facing));
  const Vec2 hv(v.x, v.z);
  EXPECT_NEAR(std::atan2(Dot(hv, right), Dot(hv, ahead)), 0.7853982f, 0.05f);
  EXPECT_GT(h.runBlend, 0.99f);
  key(SDL_SCANCODE_W, false);
  key(SDL_SCANCODE_D, false);
  frame();

  // S: the run animation at negative time, so the legs run backwards.
  key(SDL_SCANCODE_S, true);
  for (Int i = 0; i < 60; i++) frame();
  ASSERT_LT(h.forward, -0.9f);
  SkelInstance expect = h.skel;
  Matrix body;
  body.identity();
  body.orn().setRotateY(-h.facing - h.bodyTurn);
  body.pos = h.ctrl.actor.getPosition();
  const Flt t = Flt(Clock.gameTime);
  expect.resetPose();
  expect.applyAnimByName(u"anim/horse/stand.anim", t, 1 - h.runBlend);
  expect.applyAnimByName(u"anim/horse/run.anim", -t, h.runBlend);
  expect.computeMatrices(body);
  const Int leg = h.skel.boneIndex("LegFLU");
  ASSERT_GE(leg, 0);
  EXPECT_LT((expect.bones[leg].matrix.y - h.skel.bones[leg].matrix.y).length(), 1e-4f);
  SkelInstance forwards = expect;
  forwards.resetPose();
  forwards.applyAnimByName(u"anim/horse/stand.anim", t, 1 - h.runBlend);
  forwards.applyAnimByName(u"anim/horse/run.anim", t, h.runBlend);
  forwards.computeMatrices(body);
  EXPECT_GT((forwards.bones[leg].matrix.y - h.skel.bones[leg].matrix.y).length(), 1e-3f) << "not the forward run";
  key(SDL_SCANCODE_S, false);
  frame();

  // Unridden: stopped at the next update, the run blend gone in a quarter second.
  key(SDL_SCANCODE_W, true);
  for (Int i = 0; i < 30; i++) frame();
  ASSERT_GT(h.runBlend, 0.99f);
  p.dismount();
  Clock.gameDelta = 1.0f / 60;
  h.update();
  EXPECT_EQ(h.forward, 0);
  EXPECT_EQ(h.side, 0);
  EXPECT_NEAR(h.runBlend, 1 - 4.0f / 60, 1e-4f);
  const Vec v2 = h.ctrl.actor.getVelocity();
  EXPECT_LT(Vec2(v2.x, v2.z).length(), 0.01f);
  for (Int i = 0; i < 14; i++) h.update();
  EXPECT_NEAR(h.runBlend, 0, 1e-5f) << "faded in 0.25 s";
  key(SDL_SCANCODE_W, false);
  frame();
}

// Mounting makes the sorceress's cape again with its free cloth laid in the riding pose (the ride
// animation at the horse, the saddle points together), not where she stood; ridden, it stays with
// her.
TEST_F(Riding, TheCapeIsLaidInTheRidingPose) {
  Player &p = enter("sorceress");
  ASSERT_TRUE(p.cape.cloth && p.cape.mesh);
  QuestDone = true;
  Horse &h = Horses.elm(0);
  p.mount(h);
  ASSERT_TRUE(p.ridden());
  const MeshGeometry &g = p.cape.mesh->geometry;
  ASSERT_EQ(p.cape.vertexCount(), UInt(g.vtx.count));
  SkelInstance ride = p.skel;
  Matrix at = h.matrix();
  at.orn().normalize();
  ride.resetPose();
  ride.applyAnimByName(u"anim/ride.anim", 0, 1);
  ride.computeMatrices(at);
  ride.shift(SaddleOf(h.skel) - SaddleOf(ride));
  Int laid = 0;
  for (Int i = 0; i < g.vtx.count; i++) {
    if (!(g.vtx.flag[i] & 1)) continue;
    const Int b = Int(g.vtx.matrix[i].c[0]);
    const Vec want = g.vtx.pos[i] * (b ? ride.bones[b - 1].matrix : ride.root.matrix);
    EXPECT_LT((p.cape.vertexPosition(UInt(i)) - want).length(), 1e-3f) << "vertex " << i;
    laid++;
  }
  ASSERT_GT(laid, 0);
  for (Int i = 0; i < 60; i++) frame();
  for (Int i = 0; i < g.vtx.count; i++)
    EXPECT_LT((p.cape.vertexPosition(UInt(i)) - p.pos()).length(), 1.5f) << "vertex " << i << " rides with her";
}

// The touch zones steer a ridden horse as the keys do: the stick past its dead zone as W/A/S/D (and
// no sideways step without going), the look zone turns it.
TEST_F(Riding, TheTouchZonesOfARiddenHorse) {
  Player &p = enter();
  QuestDone = true;
  Horse &h = Horses.elm(0);
  p.mount(h);
  for (Int i = 0; i < 10; i++) frame();
  ASSERT_TRUE(h.rider.valid());
  Clock.gameDelta = 1.0f / 60;
  auto touch = [](UInt role, const Vec2 &from, const Vec2 &to, const Vec2 &delta) {
    Touches.clear();
    Touch &t = Touches.New();
    t = Touch(from, nullptr);
    t.pos = to;
    t.delta = delta;
    t.reserved[0] = role;
    t.state = BUTTON_ON;
  };
  struct Stick {
    Vec2 to;
    Flt side, forward;
  } sticks[] = {{Vec2(0.1f, 0.2f), 1, 1}, {Vec2(-0.05f, -0.3f), -1, -1}, {Vec2(0.2f, 0.03f), 0, 0}, {Vec2(0.03f, 0.1f), 0, 1}};
  for (const Stick &c : sticks) {
    touch(TOUCH_STICK, Vec2(-0.7f, -0.5f), Vec2(-0.7f, -0.5f) + c.to, Vec2(0, 0));
    for (Int i = 0; i < 90; i++) h.update();
    EXPECT_NEAR(h.side, c.side, 0.01f) << c.to.x << "," << c.to.y;
    EXPECT_NEAR(h.forward, c.forward, 0.01f) << c.to.x << "," << c.to.y;
    EXPECT_NEAR(h.bodyTurn, c.side * c.forward * -0.7853982f, 0.01f) << c.to.x << "," << c.to.y;
  }
  touch(TOUCH_LOOK, Vec2(0.5f, 0), Vec2(0.55f, 0), Vec2(0.05f, 0));
  for (Int i = 0; i < 60; i++) h.update(); // the turn keys' smoothing settles
  const Flt facing = h.facing;
  h.update();
  EXPECT_NEAR(h.facing, facing - 0.05f * 0.8f, 1e-4f) << "the look zone turns it";
  Touches.clear();
}

} // namespace
} // namespace Test
} // namespace KV
