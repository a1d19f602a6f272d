// The rideable horse (Source/Horse.h). Sections: creation, placement, the frame, drawing, record.
#include "Source/Horse.h"
#include "Source/Chr.h"
#include "Source/GameState.h"
#include "Source/Player.h"
#include "game/ObjectParams.h"
#include "graphics/Frustum.h"
#include "graphics/Light.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "input/Touch.h"
#include "math/Ball.h"
#include "math/Random.h"
#include "misc/App.h"
#include "misc/Clock.h"
#include "misc/File.h"
#include "physics/PhysBody.h"
#include "sound/Sound.h"

#include <cmath>

using namespace KV;

// Turns the rider's input into movement and keeps four parts in step: skeleton, capsule
// controller, ragdoll and mesh. Each update first checks the rider, then eases the input into a
// turn and a velocity, steps the controller, poses the skeleton where the capsule ended up and
// last matches the ragdoll to that pose, so every stage needs the one before it. The horse's
// reported position is the skeleton's root, which is why a placement has to move skeleton and
// capsule together. A record stores the same parts in one fixed order, and loading rebuilds the
// ragdoll from the loaded skeleton.
MemvOf<Horse> Horses(32);

static constexpr Byte HORSE_RAGDOLL_GROUP = 4;
static constexpr Flt HORSE_SPEED = 12;

static Bool Held(Int key) { return Keyboard.keyState[key] & KEY_ON; }

// --- creation ---

Horse::~Horse() {
  ctrl.actor.del();
  ragdoll.del();
  ctrl.del();
  skel.del();
}

// Kinematic: it follows the animated pose and never falls on its own between two matches.
void Horse::makeRagdoll() {
  ragdoll.create(skel, 1, true);
  ragdoll.setGroup(HORSE_RAGDOLL_GROUP).setRayHits(false).setOwner(this);
}

void Horse::create(ObjectParams &params) {
  mesh = params.mesh;
  if (!mesh.resource()) ExitWithError("Horse doesn't have mesh");
  if (!mesh->skeleton) ExitWithError("Horse doesn't have skel");
  const Matrix m = params.alignedMatrix();
  Matrix unit = m;
  unit.orn().normalize();
  skel.create(mesh->skeleton, params.scale(), m);
  makeRagdoll();
  ragdoll.matchPose(skel, Vec(0, 0, 0), true);
  // Radius 1 and height 2 stand unless the body's first part is a capsule; later parts are not
  // looked at.
  Flt r = 1, h = 2;
  if (PhysBody *body = params.phys.resource())
    if (body->parts.count && body->parts[0].type == PHYS_SHAPE && body->parts[0].shape.type == SHAPE_CAPSULE) {
      r = body->parts[0].shape.capsule.radius;
      h = body->parts[0].shape.capsule.height;
    }
  ctrl.create(r, h, m.pos);
  ctrl.actor.setOwner(this).setDamping(0.1f).setContinuousCollision(true);
  // Facing 0 looks along +z: a z axis of (0, 1) on the ground has the angle PI/2, and the quarter
  // turn taken off leaves 0. The velocity in update relies on this zero.
  facing = Angle(Vec2(unit.z.x, unit.z.z)) - PI_2;
}

// --- placement ---

void Horse::setPos(const Vec &p) {
  // The difference is taken before anything moves, because pos() reads the skeleton root that
  // shiftAll changes. The ragdoll is not moved here; the next update matches it to the pose.
  const Vec d = p - pos();
  skel.shiftAll(d);
  ctrl.actor.setPosition(ctrl.actor.getPosition() + d);
}

void Horse::relocated() {
  ctrl.actor.setOwner(this);
  ragdoll.setOwner(this);
}

void Horse::resolveReferences() { rider.resolveAs<Chr>(); }

void Horse::freeze() { ctrl.actor.setKinematic(true); }

void Horse::unfreeze() {
  Game::Obj::unfreeze();
  ctrl.actor.setKinematic(false);
}

// --- the frame ---

Bool Horse::update() {
  const Flt dt = Clock.gameDelta;
  if (HoldsId(rider)) {
    // The link must hold on both sides: a rider that is no longer valid, is not a Chr, or refers
    // to another horse is dropped before any input is read.
    Chr *chr = rider.valid() ? dynamic_cast<Chr *>(rider.object) : nullptr;
    if (!chr || chr->horse.differs(this)) rider.clear();
  }
  Bool moving = false;
  Vec velocity(0, 0, 0);
  if (rider.valid()) {
    Flt f = Flt(Int(Held(PKEY_W)) - Int(Held(PKEY_S))), s = Flt(Int(Held(PKEY_D)) - Int(Held(PKEY_A)));
    // The virtual stick instead: the sign of its offset from where it began, past a dead zone.
    for (Int i = Touches.count - 1; i >= 0; i--)
      if (Touches[i].reserved[0] == TOUCH_STICK) {
        // A stick touch replaces the keys even inside the dead zone, where it writes 0. With
        // several such touches the lowest index is written last and wins. An offset of (0.03,
        // -0.2) gives s = 0 and f = -1, straight back.
        const Vec2 d = Touches[i].pos - Touches[i].startPos;
        s = std::fabs(d.x) > 0.04f ? (d.x > 0 ? 1.0f : -1.0f) : 0.0f;
        f = std::fabs(d.y) > 0.04f ? (d.y > 0 ? 1.0f : -1.0f) : 0.0f;
      }
    if (f == 0) s = 0; // no sideways without going
    ApproachExp(turnSpeed, Flt(Int(Held(PKEY_Q)) - Int(Held(PKEY_E))), 0.0001f, dt);
    ApproachExp(side, s, 0.01f, dt);
    ApproachExp(forward, f, 0.01f, dt);
    // Only the drawn body uses this turn, not the velocity. W with D aims at -0.785, an eighth of
    // a turn, so the horse points along its diagonal; S with D flips the sign, because it then
    // backs along the other one.
    ApproachExp(bodyTurn, s * f * -0.7853982f, 0.01f, dt);
    facing += dt * turnSpeed * 2;
    if (!CursorFree()) facing -= Mouse.smoothDelta.x * 0.8f;
    for (Int i = Touches.count - 1; i >= 0; i--)
      if (Touches[i].reserved[0] == TOUCH_LOOK) facing -= Touches[i].delta.x * 0.8f;
    moving = s != 0 || f != 0;
    Vec2 v(side * HORSE_SPEED, forward * HORSE_SPEED);
    const Flt len = v.length();
    // Keeps a diagonal from being faster: (12, 12) has length 16.97 and is scaled to about (8.49,
    // 8.49), while shorter vectors from the easing pass unchanged.
    if (len > HORSE_SPEED) v *= HORSE_SPEED / len;
    const Flt c = std::cos(facing), sn = std::sin(facing);
    velocity = Vec(v.x * c - v.y * sn, 0, v.x * sn + v.y * c);
  } else {
    side = bodyTurn = turnSpeed = forward = 0;
  }
  FadeStep(runBlend, moving, 4 * dt);
  ctrl.step(velocity, false, 0);
  animate(moving);
  ragdoll.matchPose(skel, ctrl.actor.getVelocity(), false);
  return true;
}

void Horse::animate(Bool) {
  const Flt dt = Clock.gameDelta, t = Flt(Clock.gameTime);
  Matrix body;
  body.identity();
  // Both angles are negated because facing grows from +z towards -x, as the velocity in update
  // shows.
  body.orn().setRotateY(-facing - bodyTurn);
  body.pos = ctrl.actor.getPosition();
  skel.resetPose();
  skel.applyAnimByName(u"anim/horse/stand.anim", t, 1 - runBlend);
  const SkelAnim *run = skel.skelAnim(u"anim/horse/run.anim");
  // The two weights add up to 1. Running backwards plays the same animation with negated time, and
  // the switch follows the eased forward value, not the key.
  skel.applyAnim(run, forward < 0 ? -t : t, runBlend);
  skel.computeMatrices(body);
  skel.computeVelocities();
  if (ctrl.onGround && runBlend > 0.25f && run && run->animation && run->animation->eventInRange("step", t, dt))
    playSound(Str(u"sound/step/material/stone/r") + UInt(RandomGen.below(6)) + u".wav", 1, 0.8f);
}

// --- drawing ---

static Bool Visible(Horse &h) {
  return h.mesh.resource() && h.skel.skeleton && ViewFrustum.testBall(Ball().fromBoxMatrix(h.mesh->box, h.skel));
}

UInt Horse::drawMain() {
  if (!Visible(*this)) return 0;
  const Bool lit = CursorTarget.highlight && CursorTarget.obj.valid() && !CursorTarget.obj.differs(this);
  // The highlight colour stays set between draws, so it is put back to black after the mesh;
  // otherwise whatever is drawn next would glow too.
  SetHighlightColor(lit ? Color(34, 85, 85, 255) : Color(0, 0, 0, 255));
  mesh->submitSkinned(skel);
  SetHighlightColor(Color(0, 0, 0, 255));
  return 0;
}

void Horse::drawShadowMap() {
  if (Visible(*this)) mesh->submitSkinnedShadow(skel);
}

void Horse::playSound(const Str &sound, Flt range, Flt volume) { PlaySound3D(sound, pos(), range * 2.5f, volume, 0); }

// --- record ---

void Horse::save(File &f) {
  Game::Obj::save(f);
  CChar *name = mesh.resource() ? MeshStore.fileName(mesh.resource()) : nullptr;
  f.putStr(name ? name : u"");
  skel.save(f);
  ctrl.save(f);
  rider.save(f);
  // load reads these six back as one block, so their order and number must match there.
  for (Flt v : {facing, bodyTurn, runBlend, turnSpeed, side, forward}) f.put(v);
  ragdoll.save(f, true);
}

Bool Horse::load(File &f) {
  if (!Game::Obj::load(f)) return false;
  Str name;
  if (!f.getStr(name)) return false;
  if (name.length()) mesh.load(name);
  else mesh.clear();
  if (!skel.load(f) || !ctrl.load(f)) return false;
  ctrl.actor.setOwner(this);
  Flt v[6];
  if (!rider.load(f) || !f.get(v, sizeof(v))) return false;
  facing = v[0], bodyTurn = v[1], runBlend = v[2], turnSpeed = v[3], side = v[4], forward = v[5];
  // The ragdoll is built from the skeleton, so the old one goes and a new one is made from the
  // loaded skeleton before its own state is read. A record without a skeleton fails first.
  ragdoll.del();
  if (!skel.skeleton) return false;
  makeRagdoll();
  return ragdoll.load(f);
}
