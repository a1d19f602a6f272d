// The actor handle: deletion, pose and motion, flags, groups, pairs, shape read-back, the saved
// record.
#include "physics/Actor.h"
#include "mesh/BatchMesh.h"
#include "physics/Physics.h"
#include "physics/PhysBody.h"
#include "physics/Query.h"
#include "misc/EngineLocks.h"
#include "misc/File.h"
#include "port/physics/Sdk.h"

#include <cstring>

namespace KV {


// Releases the scene actor before the mesh references, so no mesh loses its reference while a
// shape may still use it. Calling it twice is harmless: the pointer is nulled and the array
// emptied the first time, and the destructor relies on that. Without a scene the pointer is only
// dropped.
void Actor::del() {
  if (actor) {
    PhysicsLock.enter();
    if (Phys::Scene *s = PhysicsScene()) s->releaseActor(actor);
    PhysicsLock.leave();
    actor = nullptr;
  }
  for (Int i = 0; i < meshes.count; i++) PhysMesh::release(meshes[i]);
  meshes.del();
}

// Called by BatchMesh::del, which holds PhysicsLock.
void InstallBatchMeshActorRelease() {
  BatchMeshActorRelease = [](Ptr actor) {
    // The cast is unchecked, so whatever is handed over must have been a Phys::Actor. The lambda
    // takes no lock itself, unlike del().
    if (Phys::Scene *s = PhysicsScene()) s->releaseActor(static_cast<Phys::Actor *>(actor));
  };
}

// Expects an empty array, as entries already there are overwritten without being released. A mesh
// listed twice gets two references, and del() gives both back.
void Actor::takeMeshes(const std::vector<PhysMesh *> &list) {
  meshes.setNum(Int(list.size()));
  for (Int i = 0; i < meshes.count; i++) {
    meshes[i] = list[i];
    PhysMesh::addRef(meshes[i]);
  }
}

// --- position and motion ---

Vec Actor::getPosition() const { return actor ? actor->pose().pos : Vec(0, 0, 0); }
Actor &Actor::setPosition(const Vec &pos) {
  if (actor) actor->setPosition(pos);
  return *this;
}
Matrix Actor::pose() const { return actor ? actor->pose() : Matrix().identity(); }
Actor &Actor::setPose(const Matrix &m) {
  if (actor) actor->setPose(m);
  return *this;
}
Matrix3x3 Actor::orientation() const { return actor ? Matrix3x3(actor->pose().orn()) : Matrix3x3().identity(); }
Vec Actor::massCenter() const { return actor ? actor->massCenter() : Vec(0, 0, 0); }
// Only the position of the current pose is replaced, so the orientation stays as it is during the
// move.
Actor &Actor::movePosition(const Vec &pos) {
  if (actor) {
    Matrix m = actor->pose();
    m.pos = pos;
    actor->movePose(m);
  }
  return *this;
}
Actor &Actor::movePose(const Matrix &m) {
  if (actor) actor->movePose(m);
  return *this;
}
Vec Actor::getVelocity() const { return actor ? actor->velocity() : Vec(0, 0, 0); }
Actor &Actor::setVelocity(const Vec &v) {
  if (actor) actor->setVelocity(v);
  return *this;
}
Vec Actor::getAngularVelocity() const { return actor ? actor->angularVelocity() : Vec(0, 0, 0); }
Actor &Actor::setAngularVelocity(const Vec &v) {
  if (actor) actor->setAngularVelocity(v);
  return *this;
}
Actor &Actor::applyTorque(const Vec &t) {
  if (actor) actor->addTorque(t, Phys::FORCE);
  return *this;
}
Actor &Actor::applyVelocityChange(const Vec &v) {
  if (actor) actor->addForce(v, Phys::VELOCITY_CHANGE);
  return *this;
}
Actor &Actor::applyAcceleration(const Vec &a) {
  if (actor) actor->addForce(a, Phys::ACCELERATION);
  return *this;
}
Actor &Actor::setDamping(Flt d) {
  if (actor) actor->setLinearDamping(d);
  return *this;
}
Actor &Actor::setAngularDamping(Flt d) {
  if (actor) actor->setAngularDamping(d);
  return *this;
}
Flt Actor::damping() const { return actor ? actor->linearDamping() : 0; }
Flt Actor::angularDamping() const { return actor ? actor->angularDamping() : 0; }
Flt Actor::mass() const { return actor ? actor->mass() : 0; }
Actor &Actor::setMass(Flt m) {
  if (actor) actor->setMass(m);
  return *this;
}
Flt Actor::sleepEnergy() const { return actor ? actor->sleepEnergy() : 0; }
Actor &Actor::setSleepEnergy(Flt e) {
  if (actor) actor->setSleepEnergy(e);
  return *this;
}
Bool Actor::isSleeping() const { return actor && actor->sleeping(); }
Actor &Actor::setSleeping(Bool sleep) {
  if (actor) {
    if (sleep) actor->sleep();
    else actor->wake(1);
  }
  return *this;
}

// --- body flags ---

namespace {
// Reads the flags, changes the asked bits and writes all of them back, so the other bits survive:
// 5 with flag 2 on becomes 7, and off again 5. A flag of several bits is set or cleared whole.
Actor &SetBodyFlag(Actor &a, UInt flag, Bool on) {
  if (a.actor) {
    UInt f = a.actor->bodyFlags();
    a.actor->setBodyFlags(on ? f | flag : f & ~flag);
  }
  return a;
}
// True when at least one bit of flag is set; an empty actor gives false.
Bool BodyFlag(const Actor &a, UInt flag) { return a.actor && (a.actor->bodyFlags() & flag); }
} // namespace

Bool Actor::isKinematic() const { return BodyFlag(*this, Phys::BODY_KINEMATIC); }
Actor &Actor::setKinematic(Bool on) {
  // Asking for the present state does nothing, so it does not wake a sleeping actor. A real switch
  // to dynamic does wake it, after the flag has changed, which is why loadState sets the sleep
  // state later.
  if (actor && on != isKinematic()) {
    SetBodyFlag(*this, Phys::BODY_KINEMATIC, on);
    if (!on) actor->wake(1);
  }
  return *this;
}
// The body stores the opposite (a disable bit), so the test is inverted here and setGravity passes
// !on. BodyFlag does not fit, as it would give false for an empty actor, where this must give
// true.
Bool Actor::gravity() const { return !actor || !(actor->bodyFlags() & Phys::BODY_DISABLE_GRAVITY); }
Actor &Actor::setGravity(Bool on) { return SetBodyFlag(*this, Phys::BODY_DISABLE_GRAVITY, !on); }
Actor &Actor::freezePosX(Bool on) { return SetBodyFlag(*this, Phys::BODY_FROZEN_POS_X, on); }
Actor &Actor::freezePosY(Bool on) { return SetBodyFlag(*this, Phys::BODY_FROZEN_POS_Y, on); }
Actor &Actor::freezePosZ(Bool on) { return SetBodyFlag(*this, Phys::BODY_FROZEN_POS_Z, on); }
Actor &Actor::freezeRotation(Bool on) { return SetBodyFlag(*this, Phys::BODY_FROZEN_ROT, on); }
Bool Actor::frozenPosX() const { return BodyFlag(*this, Phys::BODY_FROZEN_POS_X); }
Bool Actor::frozenPosY() const { return BodyFlag(*this, Phys::BODY_FROZEN_POS_Y); }
Bool Actor::frozenPosZ() const { return BodyFlag(*this, Phys::BODY_FROZEN_POS_Z); }
Bool Actor::frozenRotation() const { return BodyFlag(*this, Phys::BODY_FROZEN_ROT); }

// --- actor and shape flags ---

Bool Actor::collision() const { return !actor || !(actor->flags() & Phys::ACTOR_DISABLE_COLLISION); }
Actor &Actor::setCollision(Bool on) {
  if (actor) {
    // The three bits are switched together, while collision() reads only the first of them;
    // changing one alone would make that answer incomplete.
    const UInt off = Phys::ACTOR_DISABLE_COLLISION | Phys::ACTOR_DISABLE_RESPONSE | Phys::ACTOR_FLUID_DISABLE_COLLISION;
    actor->setFlags(on ? actor->flags() & ~off : actor->flags() | off);
  }
  return *this;
}
// Changes the flag on every shape and keeps each shape's other bits. rayHits() and trigger() look
// at shape 0 alone, so they speak for the whole actor only while the shapes agree.
Actor &Actor::setShapeFlag(UInt flag, Bool on) {
  if (actor)
    for (Int i = 0; i < actor->shapes(); i++) {
      UInt f = actor->shapeFlags(i);
      actor->setShapeFlags(i, on ? f | flag : f & ~flag);
    }
  return *this;
}
Bool Actor::rayHits() const { return !actor || !(actor->shapeFlags(0) & Phys::SHAPE_DISABLE_RAYCASTING); }
Actor &Actor::setRayHits(Bool on) { return setShapeFlag(Phys::SHAPE_DISABLE_RAYCASTING, !on); }
Bool Actor::trigger() const { return actor && (actor->shapeFlags(0) & Phys::SHAPE_TRIGGERS); }
Actor &Actor::setTrigger(Bool on) { return setShapeFlag(Phys::SHAPE_TRIGGERS, on); }
Bool Actor::continuousCollision() const { return actor && actor->shapeContinuous(0); }
// Leaves the actor awake even if it slept before, so a caller that cares about the sleep state
// must set it afterwards.
Actor &Actor::setContinuousCollision(Bool on) {
  if (actor) {
    for (Int i = 0; i < actor->shapes(); i++) actor->setShapeContinuous(i, on);
    actor->sleep(); // so that the change takes effect
    actor->wake(1);
  }
  return *this;
}

// --- groups, material, user data ---

UInt Actor::getGroup() const { return actor ? actor->group() : 0; }
// The shapes' groups follow the actor's, limited alike: there are only 32 group masks.
Actor &Actor::setGroup(Byte g) {
  // 30 stays 30, while 31 and 200 both become 31.
  if (actor) actor->setGroup(g > 30 ? 31 : g);
  return *this;
}
UInt Actor::getDominanceGroup() const { return actor ? actor->dominance() : 0; }
Actor &Actor::setDominanceGroup(Byte g) {
  if (actor) actor->setDominance(g);
  return *this;
}
// Reads the first shape only, while setMaterial writes to all shapes.
UInt Actor::material() const { return actor ? actor->shapeMaterial(0) : 0; }
Actor &Actor::setMaterial(Byte index) {
  if (actor)
    for (Int i = 0; i < actor->shapes(); i++) actor->setShapeMaterial(i, index);
  return *this;
}
Ptr Actor::getUserData() const { return actor ? actor->userData : nullptr; }
Actor &Actor::setUserData(Ptr user) {
  if (actor) actor->userData = user;
  return *this;
}
// The owner is kept in the scene actor's name field, so nothing but an owner may be put there: the
// cast back is unchecked. The handle does not own the object, and del() leaves it alone.
Game::Obj *Actor::getOwner() const { return actor ? static_cast<Game::Obj *>(actor->name) : nullptr; }
Actor &Actor::setOwner(Game::Obj *owner) {
  if (actor) actor->name = owner;
  return *this;
}

// --- pairs ---

Actor &Actor::ignorePair(Actor &other, Bool ignore) {
  Phys::Scene *s = PhysicsScene();
  // An empty handle on either side, an actor paired with itself or a missing scene makes this a
  // no-op.
  if (actor && other.actor && actor != other.actor && s) {
    PhysicsLock.enter();
    // Ending an ignore gives the pair PAIR_NOTIFY_ALL rather than no flags.
    s->setPairFlags(actor, other.actor, ignore ? Phys::PAIR_IGNORE : Phys::PAIR_NOTIFY_ALL);
    PhysicsLock.leave();
  }
  return *this;
}

Bool Actor::pairIgnored(const QueryHit &hit) const {
  // A hit without an actor, or an empty handle, counts as not ignored.
  return actor && hit.actor && Physics.pairFlagsIgnore(actor, hit.actor);
}

// --- shape read-back ---

Shape Actor::firstShape(Bool local) const {
  // Each case builds the shape in the shape's own frame; the one transform at the end then places
  // it. A kind not listed returns the default shape untransformed.
  Shape s;
  if (!actor || !actor->shapes()) return s;
  switch (actor->shapeKind(0)) {
    case Phys::GEOM_PLANE: {
      Vec n = actor->shapeNormal(0);
      // Normal times distance is a point on the plane: normal (0, 1, 0) with distance 2 gives the
      // point (0, 2, 0).
      s = Shape(Plane(n * actor->shapeD(0), n));
    } break;
    case Phys::GEOM_SPHERE: s = Shape(Ball(actor->shapeRadius(0), Vec(0, 0, 0))); break;
    case Phys::GEOM_BOX: {
      Vec h = actor->shapeHalfExtents(0);
      s = Shape(OrientedBox(Box(-h, h), Matrix().identity()));
    } break;
    case Phys::GEOM_CAPSULE: {
      Flt r = actor->shapeRadius(0);
      // The stored height leaves out the round caps, while Capsule takes the full height: radius
      // 0.5 and height 1 give 2. The axis is the shape's own y.
      s = Shape(Capsule(r, actor->shapeHeight(0) + 2 * r, Vec(0, 0, 0), Vec(0, 1, 0)));
    } break;
    default: return s;
  }
  s.transform(local ? actor->shapeLocalPose(0) : actor->shapeGlobalPose(0));
  return s;
}

// --- saved state ---

namespace {
// Fields lie at unaligned offsets such as 7 and 11, so they are copied bytewise instead of through
// typed pointers. Nothing checks the bounds: at + size must stay within the record.
void PutAt(Byte *rec, Int at, CPtr value, Int size) { std::memcpy(rec + at, value, size); }
template <typename T> T GetAt(const Byte *rec, Int at) {
  T v;
  std::memcpy(&v, rec + at, sizeof(T));
  return v;
}
} // namespace

UInt Actor::savedFlags() const {
  // Without this return the getters for gravity, ray hits and collision, true for an empty actor,
  // would set their bits.
  if (!actor) return 0;
  UInt flags = 0;
  if (frozenPosX()) flags |= ACTOR_SAVE_FROZEN_POS_X;
  if (frozenPosY()) flags |= ACTOR_SAVE_FROZEN_POS_Y;
  if (frozenPosZ()) flags |= ACTOR_SAVE_FROZEN_POS_Z;
  if (frozenRotation()) flags |= ACTOR_SAVE_FROZEN_ROT;
  if (isKinematic()) flags |= ACTOR_SAVE_KINEMATIC;
  if (gravity()) flags |= ACTOR_SAVE_GRAVITY;
  if (rayHits()) flags |= ACTOR_SAVE_RAY_HITS;
  if (collision()) flags |= ACTOR_SAVE_COLLISION;
  if (trigger()) flags |= ACTOR_SAVE_TRIGGER;
  if (isSleeping()) flags |= ACTOR_SAVE_SLEEPING;
  if (continuousCollision()) flags |= ACTOR_SAVE_CCD;
  return flags;
}

Bool Actor::save(File &f) const {
  // Zeroing the record gives the bytes that are not written below, offset 3 among them, a fixed
  // value.
  Byte rec[ACTOR_RECORD_BYTES] = {};
  // An empty actor still writes a full record, with the flags its getters report; savedFlags()
  // would give 0 for it.
  UInt flags = ACTOR_SAVE_GRAVITY | ACTOR_SAVE_RAY_HITS | ACTOR_SAVE_COLLISION;
  Matrix m = Matrix().identity();
  Flt values[4] = {};
  Vec vel(0, 0, 0), angVel(0, 0, 0);
  if (actor) {
    rec[0] = Byte(getGroup());
    rec[1] = Byte(getDominanceGroup());
    rec[2] = Byte(material());
    flags = savedFlags();
    values[0] = mass();
    values[1] = damping();
    values[2] = angularDamping();
    values[3] = sleepEnergy();
    vel = getVelocity();
    angVel = getAngularVelocity();
    m = pose();
  }
  // Offset 3 keeps its 4 bytes for the user pointer, written as 0.
  PutAt(rec, 7, &flags, 4);
  // The fields adjoin: 11 + 16 = 27, + 12 = 39, + 12 = 51, + 48 = 99. Values are copied as they
  // lie in memory, so the layout of Vec and Matrix is part of the format, and load() must use the
  // same offsets.
  PutAt(rec, 11, values, 16);
  PutAt(rec, 27, &vel, 12);
  PutAt(rec, 39, &angVel, 12);
  PutAt(rec, 51, &m, 48);
  f.putVarUInt(0);
  return f.put(rec, ACTOR_RECORD_BYTES);
}

Actor &Actor::loadState(const ActorSavedState &s) {
  auto has = [&](UInt bit) { return (s.carried & bit) != 0; };
  auto on = [&](UInt bit) { return (s.flags & bit) != 0; };
  if (s.motion) setPose(s.pose);
  // Skipped when nothing changes, to spare the actor the sleep and wake. It comes before the
  // velocities because it puts the actor to sleep in passing.
  if (has(ACTOR_SAVE_CCD) && continuousCollision() != on(ACTOR_SAVE_CCD)) setContinuousCollision(on(ACTOR_SAVE_CCD));
  if (s.motion) setVelocity(s.velocity).setAngularVelocity(s.angularVelocity);
  // A bit counts only if it is both carried and set: flags 0x003 with carried 0x001 freezes X and
  // leaves Y as it is.
  const UInt frozen = s.flags & s.carried;
  if (frozen & ACTOR_SAVE_FROZEN_POS_X) freezePosX(true);
  if (frozen & ACTOR_SAVE_FROZEN_POS_Y) freezePosY(true);
  if (frozen & ACTOR_SAVE_FROZEN_POS_Z) freezePosZ(true);
  if (frozen & ACTOR_SAVE_FROZEN_ROT) freezeRotation(true);
  // A set bit makes the actor kinematic. A clear one makes it dynamic only with clearsKinematic,
  // and otherwise changes nothing.
  if (has(ACTOR_SAVE_KINEMATIC) && (on(ACTOR_SAVE_KINEMATIC) || s.clearsKinematic)) setKinematic(on(ACTOR_SAVE_KINEMATIC));
  if (has(ACTOR_SAVE_GRAVITY)) setGravity(on(ACTOR_SAVE_GRAVITY));
  if (has(ACTOR_SAVE_RAY_HITS)) setRayHits(on(ACTOR_SAVE_RAY_HITS));
  if (has(ACTOR_SAVE_COLLISION)) setCollision(on(ACTOR_SAVE_COLLISION));
  if (has(ACTOR_SAVE_TRIGGER)) setTrigger(on(ACTOR_SAVE_TRIGGER));
  if (has(ACTOR_SAVE_SLEEPING)) setSleeping(on(ACTOR_SAVE_SLEEPING));
  return *this;
}

// The version and the whole record are read before the first setter runs, so a failed load leaves
// the actor unchanged, though the File may have moved. An empty actor still consumes the record
// and returns true.
Bool Actor::load(File &f) {
  UInt version;
  if (!f.getVarUInt(version) || version != 0) return false;
  Byte rec[ACTOR_RECORD_BYTES];
  if (!f.get(rec, ACTOR_RECORD_BYTES)) return false;
  setGroup(rec[0]);
  setDominanceGroup(rec[1]);
  // The record holds the first shape's material, and loading gives it to all shapes.
  setMaterial(rec[2]);
  setMass(GetAt<Flt>(rec, 11));
  setDamping(GetAt<Flt>(rec, 15));
  setAngularDamping(GetAt<Flt>(rec, 19));
  setSleepEnergy(GetAt<Flt>(rec, 23));
  // carried and clearsKinematic keep their defaults: each flag is applied, but a clear kinematic
  // bit does not turn a kinematic actor dynamic.
  ActorSavedState s;
  s.flags = GetAt<UInt>(rec, 7);
  s.motion = true;
  s.pose = GetAt<Matrix>(rec, 51);
  s.velocity = GetAt<Vec>(rec, 27);
  s.angularVelocity = GetAt<Vec>(rec, 39);
  loadState(s);
  return true;
}

} // namespace KV
