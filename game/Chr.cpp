// The character: creation, actions and steering, the controller's movement, ragdoll switching,
// carried items and the record. The pose is ChrAnim.cpp's.
#include "game/Chr.h"

#include "game/World.h"
#include "graphics/Camera.h"
#include "graphics/Frustum.h"
#include "math/Ball.h"
#include "math/Random.h"
#include "math/Shape.h"
#include "misc/App.h"
#include "misc/Clock.h"
#include "misc/File.h"
#include "misc/System.h"
#include "physics/PhysBody.h"
#include "physics/Physics.h"

#include <algorithm>
#include <cmath>

namespace KV {
namespace Game {

static void ReleaseGrabOf(Chr &holder) { holder.releaseGrab(); }

// Path points come start first; the character takes them from the back.
static void ReversePath(Memc<Vec> &path) {
  // The guard is needed because taking the address of element 0 of an empty path is not valid.
  if (path.count) std::reverse(&path[0], &path[0] + path.count);
}

Chr::Chr() {
  // An item's pick-up and destruction reach the character's grab through this hook.
  Item::ReleaseHolderGrab = ReleaseGrabOf;
  animState.timeSpeed = speed / 6;
  animState.phase = RandomGen.unit();
}

// Clears the carried item's holder, which would otherwise point to a destroyed character.
Chr::~Chr() { releaseGrab(); }

// --- creation ---

void Chr::create(ObjectParams &p) {
  Matrix m = p.alignedMatrix();
  const Flt s = p.scale();
  // Default capsule when no body is given: a quarter of the scale as radius, but at least 0.4.
  // Scale 2 gives radius 0.5, scale 1.2 gives 0.4, not 0.3.
  Flt r = Max(s * 0.25f, 0.4f), h = s;
  Vec c = m.pos;
  if (PhysBody *body = p.phys.resource()) {
    const Bool capsule = body->parts.count == 1 && body->parts[0].type == PHYS_SHAPE &&
                         body->parts[0].shape.type == SHAPE_CAPSULE;
    if (!capsule) ExitWithError("Character Controller can be created only from PhysBody Capsule");
    const Capsule &cap = body->parts[0].shape.capsule;
    r = cap.radius * s;
    h = cap.height * s;
    // The capsule's centre is given in the object's space, so the full matrix applies scale,
    // rotation and position to it.
    c = cap.pos * m;
  }
  material = p.material;
  mesh = p.mesh;
  if (!mesh.resource()) ExitWithError("Attempting to create a character without Mesh");
  const Skeleton *skeleton = mesh->skeleton;
  // A mesh without a linked skeleton falls back to a .skel file of the same name beside it. If
  // that also gives none, creation ends the program.
  if (!skeleton) {
    CChar *name = MeshStore.fileName(mesh.resource());
    if (name) skeleton = SkeletonStore.get(PathWithoutExt(Str(name)) + u".skel", Str(), false);
  }
  if (!skeleton) ExitWithError("Attempting to create a character without Skeleton");

  Matrix unit = m;
  // The scale is passed to skel.create separately, so the axes have to be unit length here.
  unit.orn().normalize();
  ctrl.create(r, h, c, &m.pos);
  ctrl.actor.setOwner(this);
  skel.create(skeleton, s, unit);
  anims.load(skel);
  // Yaw 0 faces +z: the angle of (0, 1) is 90 degrees, less 90. That is why the heading is written
  // as yaw + PI_2 elsewhere.
  yaw = Angle(Vec2(unit.z.x, unit.z.z)) - PI_2;
}

// --- placement ---

void Chr::setPos(const Vec &p) {
  // Skeleton, controller and ragdoll are shifted by the same difference instead of being set to p,
  // so their offsets from one another are kept.
  const Vec d = p - pos();
  skel.shiftAll(d);
  ctrl.actor.setPosition(ctrl.actor.getPosition() + d);
  if (ragdoll.bones.count) ragdoll.moveTo(ragdoll.getPosition() + d);
}

// To be called when the object's address has changed: the actors and a carried item hold raw
// pointers to the character.
void Chr::relocated() {
  ctrl.actor.setOwner(this);
  ragdoll.setOwner(this);
  // A carried item knows its holder by address.
  if (grab.grabbed)
    if (Item *item = dynamic_cast<Item *>(grab.grabbed->getOwner())) item->holder = this;
}

void Chr::freeze() {
  ctrl.actor.setKinematic(true);
  if (ragdollMode) ragdoll.setKinematic(true);
}

void Chr::unfreeze() {
  Obj::unfreeze();
  // In full ragdoll the controller must stay kinematic, as startRagdoll left it; otherwise it
  // would move on its own beside the ragdoll.
  ctrl.actor.setKinematic(ragdollMode == 2);
  if (ragdollMode) ragdoll.setKinematic(false);
}

// --- camera distances ---

Flt Chr::nearFade() {
  const Flt d2 = (pos() - CurrentCamera.matrix.pos).length2();
  // Works on squared distance: 1 up to 3 units, 0 from 4. At 3.5 units it is (16 - 12.25) / 7,
  // about 0.54.
  return Sat((16 - d2) / 7);
}

// 196 is 14 squared, which saves the root.
Bool Chr::nearCamera() { return (pos() - CurrentCamera.matrix.pos).length2() <= 196; }

// --- drawing ---

UInt Chr::drawMain() {
  if (mesh.resource() && skel.skeleton && ViewFrustum.testBall(Ball().fromBoxMatrix(mesh->box, skel))) {
    MaterialOverride = material.resource();
    mesh->submitSkinned(skel);
    // The override is global, so it is reset at once or the next mesh drawn would take this
    // material.
    MaterialOverride = nullptr;
  }
  return 0;
}

void Chr::drawShadowMap() {
  if (mesh.resource() && skel.skeleton && ViewFrustum.testBall(Ball().fromBoxMatrix(mesh->box, skel)))
    mesh->submitSkinnedShadow(skel);
}

// --- actions and steering ---

Bool Chr::moveTo(const Vec &target) {
  // Done first, so that a failed search leaves the character idle and not on its former path.
  stopAction();
  actionTarget = target;
  if (!TheWorld.path.findPath(pos(), target, path, -1, 1)) return false;
  ReversePath(path);
  action = 1;
  return true;
}

void Chr::stopAction() {
  // Clears the wishes, not the smoothed values: moveSmooth and turnVel then ease to zero in
  // updateAction, so the character does not halt abruptly.
  action = 0;
  path.clear();
  input.move = VecI(0, 0, 0);
  input.turn = VecI2(0, 0);
}

// A third of the full speed at run 0, all of it at run 1. With speed 6 that is 1.98 to 6.
Flt Chr::moveSpeed() { return (ctrl.fly ? flySpeed : speed) * (0.33f + 0.67f * animState.run); }

// Sets the turn for this frame and returns whether the remaining angle is small enough to walk
// already. Both angles use the same convention, and the difference is wrapped so that the shorter
// way round is taken.
Bool Chr::turnTowards(Flt target, Flt current, Flt tSpeed, Flt mSpeed) {
  const Flt dt = Clock.gameDelta;
  const Flt e = AngleWrap(target - current), g = Abs(e);
  if (g < 0.001f) {
    input.turn.x = 0;
    turnVel.x = 0;
  } else if (dt * tSpeed > 3.5e-5f) {
    // No turn inside 5 degrees of dead zone, full from 45.
    const Flt l = Sat((g - 0.0872665f) * 1.4323945f);
    // The wanted value is the turn that would close the whole gap in this frame, approached
    // gradually. The branch condition keeps a zero or tiny frame time out of the division.
    MoveTowards(turnVel.x, e / (dt * tSpeed), dt * 22);
    // The limit is 0.1 inside the dead zone and 3 from 45 degrees, so the turn slows as it nears
    // the target.
    const Flt lim = l * 2.9f + 0.1f;
    turnVel.x = Clamp(turnVel.x, -lim, lim);
    input.turn.x = Sign(turnVel.x);
  }
  // Walking is allowed within 90 degrees at low speeds and in a narrower cone at higher ones, so a
  // fast character does not swing wide. A move speed of 8.2 halves it to 45 degrees.
  Flt cone = PI_2;
  if (mSpeed > 2e-4f && mSpeed / 4.1f > 1) cone /= mSpeed / 4.1f;
  if (tSpeed > 2e-4f && tSpeed / 3.5f > 1) cone /= tSpeed / 3.5f;
  return cone > g;
}

void Chr::walkDirection(const Vec2 &dir) {
  const Flt dt = Clock.gameDelta;
  input.move.x = 0;
  input.move.z = turnTowards(Angle(dir), yaw + PI_2, turnSpeed, moveSpeed()) ? 1 : 0;
  input.move.y = 0;
  // Eased here because updateAction eases moveSmooth itself just for direct control.
  AxisApproach(moveSmooth.x, input.move.x, dt * 10, dt * 4);
  AxisApproach(moveSmooth.y, input.move.y, dt * 10, dt * 4);
  AxisApproach(moveSmooth.z, input.move.z, dt * 10, dt * 4);
}

void Chr::followPath() {
  const Flt dt = Clock.gameDelta;
  const Vec p = ctrl.actor.getPosition();
  // At most one search per call. Reaching the last point also empties the path, so a new search
  // confirms the arrival: if its points are all within reach they are popped too, and the second
  // time the path is empty the action stops.
  Bool replanned = false;
  for (;;) {
    while (!path.count) {
      if (replanned) {
        stopAction();
        // This frame's easing has to happen here, because stopAction leaves the smoothed values
        // alone and updateAction is already in its steering branch.
        AxisApproach(turnVel.x, 0, dt * 10);
        AxisApproach(turnVel.y, 0, dt * 10);
        AxisApproach(moveSmooth.x, 0, dt * 4);
        AxisApproach(moveSmooth.y, 0, dt * 4);
        AxisApproach(moveSmooth.z, 0, dt * 4);
        return;
      }
      if (TheWorld.path.findPath(p, actionTarget, path, -1, 1)) ReversePath(path);
      replanned = true;
    }
    const Vec &q = path[path.count - 1];
    const Vec2 v(q.x - p.x, q.z - p.z);
    // Height is ignored, and a point counts as reached within the controller's radius. The loop
    // then goes on to the next point in the same frame.
    if (v.length() > ctrl.radius) {
      walkDirection(v);
      return;
    }
    path.popLast();
  }
}

void Chr::updateAction() {
  const Flt dt = Clock.gameDelta;
  // Action 1 follows a path and action 2 walks in a fixed direction. Both overwrite the inputs on
  // each update; with any other value the inputs are used as they were set.
  if (action == 1 || action == 2) {
    input.dodge = 0;
    input.jump = 0;
    input.crouch = false;
    input.walk = actionWalk != 0;
    if (action == 1) followPath();
    else walkDirection(actionDir);
  } else {
    AxisApproach(moveSmooth.x, input.move.x, dt * 10, dt * 4);
    AxisApproach(moveSmooth.y, input.move.y, dt * 10, dt * 4);
    AxisApproach(moveSmooth.z, input.move.z, dt * 10, dt * 4);
    AxisApproach(turnVel.x, input.turn.x, dt * 10);
    AxisApproach(turnVel.y, input.turn.y, dt * 10);
  }
  // Shared by both branches, which have just brought turnVel up to date.
  yaw += turnVel.x * turnSpeed * dt;
  pitch = Clamp(pitch + turnVel.y * turnSpeed * dt, -PI_2, PI_2);
  dodgeDelay -= dt;
  // A dodge needs ground contact and an upright stance. The delay of 0.5 s counts from its start,
  // while the dodge itself lasts about 0.3 s, so a held input repeats after the delay.
  if (input.dodge && !ctrl.crouched && ctrl.onGround && dodgeDelay <= 0) {
    dodgeTime = 1;
    dodgeDir = input.dodge;
    dodgeDelay = 0.5f;
  }
}

void Chr::move() {
  const Flt dt = Clock.gameDelta;
  Vec v;
  if (dodgeDir) {
    // This is at a right angle to the heading yaw + PI_2, so a dodge goes sideways: at yaw 0 the
    // character faces +z and moves along +x, or -x for a negative direction.
    v = Vec(std::cos(yaw), 0, std::sin(yaw));
    if (dodgeDir < 0) v = -v;
    // The fourth root keeps the speed high until near the end: at half time it is still 84
    // percent. Max keeps a negative time from giving NaN.
    v *= std::pow(Max(dodgeTime, 0.0f), 0.25f) * speed * 2.5f;
    dodgeTime -= dt * 3.33f;
    if (dodgeTime <= 0) dodgeDir = 0;
  } else {
    const Flt a = yaw + PI_2;
    Flt pv = 0, mx = moveSmooth.x, my = 0;
    // On the ground pitch and vertical input are ignored, so looking up or down does not change
    // the walking speed.
    if (ctrl.fly) {
      pv = pitch;
      my = moveSmooth.y;
    }
    const Flt mz = moveSmooth.z;
    v.x = mz * std::cos(pv) * std::cos(a) + mx * std::sin(a);
    v.z = mz * std::cos(pv) * std::sin(a) - mx * std::cos(a);
    v.y = mz * std::sin(pv) + my;
    Flt limit = 1;
    if (mz < 0) {
      const Flt k = 1 - animState.run * 0.25f;
      // Walking backwards is slower the more the character runs. At full run the limit is 0.75 for
      // mz = -1 and 0.875 for mz = -0.5, reaching 1 at mz = 0 without a jump.
      limit = k + (1 - k) * (mz + 1);
    }
    const Flt len = v.length();
    // Shortens without lengthening: forward and sideways together, length 1.41, are cut to the
    // limit, while partial input stays slow.
    if (len > limit) v *= limit / len;
    v *= moveSpeed();
  }
  // The capsule shrinks once the crouch has blended in, and grows as soon as it is let go.
  const Bool crouch = ctrl.crouched ? input.crouch : animState.crouch >= 1;
  ctrl.step(v, crouch, input.jump);
}

Bool Chr::update() {
  // In full ragdoll the physics bodies drive the skeleton, and input, animation and controller are
  // skipped. A blend, mode 1, still runs all three.
  if (ragdollMode == 2) {
    ragdoll.applyToSkel(skel);
  } else {
    updateAction();
    animate();
    move();
  }
  // Must come after the pose of this frame is final, whichever branch made it.
  skel.computeVelocities(true);
  return true;
}

// --- ragdoll ---

// A character killed or hit before its first update has a skeleton that was never posed (its bone
// matrices are zero): the ragdoll made or matched from that would be NaN. It stands in its rest pose
// at the controller first.
static Bool Unposed(const SkelInstance &skel) { return skel.bones.count && skel.bones[0].matrix.x.length2() == 0; }

void Chr::poseIfUnposed() {
  if (!Unposed(skel)) return;
  skel.resetPose();
  Matrix m;
  m.orn().setRotateY(-yaw);
  // Chosen so that the controller's offset, taken through this matrix, lands on the actor's
  // position plus the unrotated offset: the body turns about that point.
  m.pos = ctrl.actor.getPosition() + ctrl.offset - ctrl.offset * m.orn();
  updateSkeleton(m);
}

void Chr::ensureRagdoll() {
  // Built on first need and then kept; stopping the ragdoll just ends its simulation.
  if (ragdoll.bones.count) return;
  ragdoll.create(skel, 1.0f, false);
  ragdoll.setOwner(this);
  // The ragdoll shares the controller's space, so contact between the two would push them apart.
  ragdoll.ignorePair(ctrl.actor, true);
}

void Chr::startRagdoll() {
  if (ragdollMode == 2) return;
  // The order matters: the ragdoll is built from the skeleton's pose and then matched to it, so
  // the pose has to exist first.
  poseIfUnposed();
  ensureRagdoll();
  // The controller is taken out of collisions and ray hits, leaving those to the ragdoll's bodies.
  // stopRagdoll undoes each of these settings.
  ctrl.actor.setCollision(false).setRayHits(false).setKinematic(true).setSleeping(true);
  ragdoll.setSimulated(true).setGravity(true).matchPose(skel, ctrl.actor.getVelocity(), false);
  ragdollMode = 2;
}

void Chr::stopRagdoll() {
  if (ragdollMode != 2) return;
  ragdoll.setSimulated(false);
  ctrl.actor.setCollision(true).setRayHits(true).setKinematic(false).setSleeping(false);
  // Cleared so that the controller does not resume with motion from before the ragdoll.
  ctrl.actor.setVelocity(Vec(0, 0, 0)).setAngularVelocity(Vec(0, 0, 0));
  ragdollMode = 0;
}

// The controller stays in charge here and the ragdoll runs without gravity. Refused during a full
// ragdoll; during a blend it matches the pose again and restarts the time.
Bool Chr::startRagdollBlend() {
  if (ragdollMode == 2) return false;
  poseIfUnposed();
  ensureRagdoll();
  ragdoll.setSimulated(true).setGravity(false).matchPose(skel, ctrl.actor.getVelocity(), false);
  ragdollTime = 0;
  ragdollMode = 1;
  return true;
}

// --- carried items ---

void Chr::grabItem(Item &item, const Vec &localPos, Flt power) {
  // Comes before the holder test, so an item this character already holds can be grabbed anew. It
  // also means that the old item is let go even when the new one is refused.
  releaseGrab();
  if (item.holder) return;
  grab.attach(item.actor, localPos, power);
  item.holder = this;
}

void Chr::releaseGrab() {
  // The holder is cleared first, while grab.grabbed still leads to the item. The cast covers
  // actors whose owner is not an item.
  if (grab.grabbed)
    if (Item *item = dynamic_cast<Item *>(grab.grabbed->getOwner())) item->holder = nullptr;
  grab.release();
}

namespace {
// Overlaps of a dropped item: anything not of this character stops the test.
struct ChrItemDropDownCuts : PhysCutsCallback {
  Obj *self;
  Bool hitOther = false;
  explicit ChrItemDropDownCuts(Obj *self) : self(self) {}
  Bool hit(ActorBrief &a) override {
    if (a.owner == self) return true;
    hitOther = true;
    return false;
  }
};
// The first touch of a swept item on something not of this character.
struct ChrItemDropDownSweep : PhysHitCallback {
  Obj *self;
  // 1 means the whole sweep was free.
  Flt frac = 1;
  explicit ChrItemDropDownSweep(Obj *self) : self(self) {}
  Bool hit(QueryHit &h) override {
    if (h.owner != self) frac = Min(frac, h.frac);
    return true;
  }
};
Int AlternateIndex(Int i) { return (i & 1) ? (i + 1) / 2 : -(i / 2); } // 0, 1, -1, 2, -2
} // namespace

Matrix Chr::dropMatrix(Item &item) {
  const Vec at = ctrl.actor.getPosition();
  Matrix m;
  m.setRotateY(-yaw);
  m.pos = at;
  // The queries below start from the actor's own pose, so the item is moved to the character
  // before testing.
  item.actor.setPose(m);
  ChrItemDropDownCuts cuts(this);
  item.actor.cuts(cuts, ~0u);
  // Something else already overlaps at the start, so sweeps would tell little; the item goes one
  // radius ahead and a quarter of the height up.
  if (cuts.hitOther) {
    const Flt a = yaw + PI_2;
    m.pos = at + Vec(std::cos(a), 0, std::sin(a)) * ctrl.radius + Vec(0, ctrl.height * 0.25f, 0);
    return m;
  }
  const Flt d = ctrl.radius + 0.3f;
  Flt best = -1;
  Vec bestMove(0, 0, 0);
  for (Int i = 0; i < 5; i++) {
    // Tries straight ahead, then 60 and 120 degrees to either side, each at three heights.
    const Flt b = yaw + PI_2 + AlternateIndex(i) * (PI / 3);
    for (Flt y : {0.5f, 0.0f, -0.5f}) {
      const Vec v(std::cos(b) * d, y, std::sin(b) * d);
      ChrItemDropDownSweep sweep(this);
      item.actor.sweepShapes(v, sweep);
      // A strict comparison keeps the first of equal results, so a free way straight ahead and
      // upwards wins. Starting from -1 lets even a fully blocked sweep be taken.
      if (sweep.frac > best) {
        best = sweep.frac;
        bestMove = v;
      }
    }
  }
  m.pos = at + bestMove;
  return m;
}

Obj *Chr::drop(Obj &item, const Matrix *matrix) {
  if (matrix) return Obj::drop(item, matrix);
  if (Item *it = dynamic_cast<Item *>(&item)) {
    const Matrix m = dropMatrix(*it);
    return Obj::drop(item, &m);
  }
  return Obj::drop(item, nullptr);
}

// --- record ---

static Str StoreName(CChar *name) { return name ? Str(name) : Str(); }

void Chr::save(File &f) {
  Obj::save(f);
  // Record version. load reads the same fields in the same order and refuses other numbers.
  f.putVarUInt(0);
  f.putByte(actionWalk);
  f.put(speed).put(turnSpeed).put(flySpeed);
  f.put(yaw).put(pitch);
  ctrl.save(f);
  skel.save(f);
  f.putStr(StoreName(mesh.resource() ? MeshStore.fileName(mesh.resource()) : nullptr));
  f.putStr(StoreName(material.resource() ? MaterialStore.fileName(material.resource()) : nullptr));
  f.putByte(Byte(ragdollMode));
  if (ragdollMode) {
    f.put(ragdollTime);
    ragdoll.save(f, true);
  }
  f.putInt(dodgeDir);
  if (dodgeDir) f.put(dodgeTime);
  f.put(actionDir.x).put(actionDir.y);
  // Stored as raw bytes, so a change to the struct's layout makes existing records unreadable
  // under the same version.
  f.put(&animState, Int(sizeof(animState)));
  f.putByte(Byte(action));
  // The target is stored without the path, which followPath searches anew when it finds it empty.
  if (action == 1) f.put(actionTarget.x).put(actionTarget.y).put(actionTarget.z);
}

// A character's root is a rotation times its scale: a positive finite scale and three finite,
// perpendicular axes of that length. Anything else is a damaged record.
static Bool UsablePlacement(const SkelInstance &skel) {
  const Flt s = skel.scale;
  // Written as a negated test so that NaN fails as well. The upper bound keeps the squares below
  // within float range.
  if (!(s > 0 && s < 1e15f)) return false;
  const Matrix &m = skel.root.matrix;
  // Reads the matrix as 12 consecutive floats: three axes, then the position.
  const Flt *v = &m.x.x;
  for (Int i = 0; i < 12; i++)
    if (!std::isfinite(v[i])) return false;
  const Flt s2 = s * s;
  // The tolerance scales with the size: at scale 2 the squared length may differ from 4 by 0.004.
  for (const Vec *a : {&m.x, &m.y, &m.z})
    if (!(Abs(a->length2() - s2) <= s2 * 1e-3f)) return false;
  return Abs(Dot(m.x, m.y)) <= s2 * 1e-3f && Abs(Dot(m.y, m.z)) <= s2 * 1e-3f && Abs(Dot(m.z, m.x)) <= s2 * 1e-3f;
}

template <typename Ref> static void LoadNamed(Ref &ref, const Str &name) {
  // An empty name is what save writes for a missing mesh or material.
  if (name.length()) ref.load(name);
  else ref.clear();
}

Bool Chr::load(File &f) {
  if (!Obj::load(f)) return false;
  UInt version;
  if (!f.getVarUInt(version) || version != 0) return false;
  if (!f.get(&actionWalk, 1) || !f.get(&speed, 4) || !f.get(&turnSpeed, 4) || !f.get(&flySpeed, 4) ||
      !f.get(&yaw, 4) || !f.get(&pitch, 4))
    return false;
  if (!ctrl.load(f)) return false;
  // Owner pointers are not part of the record and have to be set again, here and for the ragdoll
  // below.
  ctrl.actor.setOwner(this);
  // A character poses a skeleton: an instance of none is a damaged record.
  if (!skel.load(f) || !skel.skeleton || !UsablePlacement(skel)) return false;
  anims.load(skel);
  Str meshName, materialName;
  if (!f.getStr(meshName) || !f.getStr(materialName)) return false;
  LoadNamed(mesh, meshName);
  LoadNamed(material, materialName);
  Byte mode;
  if (!f.get(&mode, 1) || mode > 2) return false;
  ragdollMode = mode;
  if (ragdollMode) {
    if (!f.get(&ragdollTime, 4)) return false;
    // The ragdoll's pair with the controller wakes the controller: a body's stays asleep as stored.
    const Bool asleep = ctrl.actor.isSleeping();
    // The ragdoll is built from the loaded skeleton before its own state is read into it, so the
    // skeleton must already be loaded.
    ensureRagdoll();
    if (asleep) ctrl.actor.setSleeping(true);
    if (!ragdoll.load(f)) return false;
    ragdoll.setOwner(this);
  }
  if (!f.get(&dodgeDir, 4)) return false;
  dodgeTime = 0;
  if (dodgeDir && !f.get(&dodgeTime, 4)) return false;
  if (!f.get(&actionDir.x, 4) || !f.get(&actionDir.y, 4)) return false;
  if (!f.get(&animState, Int(sizeof(animState)))) return false;
  Byte act;
  if (!f.get(&act, 1) || act > 2) return false;
  // A path left from before the load would otherwise be followed towards the new target.
  path.clear();
  action = act;
  if (action == 1) {
    if (!f.get(&actionTarget.x, 4) || !f.get(&actionTarget.y, 4) || !f.get(&actionTarget.z, 4)) return false;
    // Objects load before their area's path tile is in the world: the first update plans.
  }
  return true;
}

} // namespace Game
} // namespace KV
