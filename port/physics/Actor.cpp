// Actors over Bullet rigid bodies: pose, motion, flags, groups and shapes.
#include "port/physics/Bullet.h"

#include <cmath>

namespace KV {
namespace Phys {

namespace {
// Bullet keeps (1 - b)^t of a velocity; a rate c keeps e^(-c·t).
btScalar DampingFactor(Flt rate) { return rate > 0 ? btScalar(1 - std::exp(-rate)) : 0; }
} // namespace

// Bullet has one response flag for the whole body, so a single trigger shape turns off the
// response of all the actor's shapes. The flag is cleared and worked out afresh, so this must run
// after each change to the shape flags or actorFlags.
void BtActor::applyResponse() {
  Bool trigger = false;
  for (const BtShape &s : shapes) trigger |= (s.flags & SHAPE_TRIGGERS) != 0;
  Int f = body->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
  if (trigger || (actorFlags & (ACTOR_DISABLE_RESPONSE | ACTOR_DISABLE_COLLISION))) f |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  body->setCollisionFlags(f);
}

// The forced setter is needed because the plain one does not leave DISABLE_DEACTIVATION. Clearing
// the deactivation time gives the body a full rest period before it may sleep again.
void BtActor::wakeUp() {
  body->forceActivationState(bodyFlagBits & BODY_KINEMATIC ? DISABLE_DEACTIVATION : ACTIVE_TAG);
  body->setDeactivationTime(0);
}

// Bullet multiplies forces and solver impulses by these factors, so a 0 freezes its axis and a 1
// leaves it free.
void BtActor::applyFactors() {
  UInt b = bodyFlagBits;
  body->setLinearFactor(btVector3(b & BODY_FROZEN_POS_X ? 0 : 1, b & BODY_FROZEN_POS_Y ? 0 : 1, b & BODY_FROZEN_POS_Z ? 0 : 1));
  body->setAngularFactor(btVector3(b & BODY_FROZEN_ROT_X ? 0 : 1, b & BODY_FROZEN_ROT_Y ? 0 : 1, b & BODY_FROZEN_ROT_Z ? 0 : 1));
}

// --- pose ---

Matrix Actor::pose() const { return FromBt(Bt(this)->body->getWorldTransform() * Bt(this)->toActor); }

// Places the actor at once, without motion. As pose() is body * toActor, the body's transform is m
// * inverse(toActor). The interpolation pose is set as well, so that a kinematic body gets no
// velocity from the jump.
void Actor::setPose(const Matrix &m) {
  BtActor *a = Bt(this);
  btTransform t = ToBt(m) * a->toActor.inverse();
  a->body->setWorldTransform(t);
  a->body->setInterpolationWorldTransform(t);
  // Only a body that is in the world has a broadphase handle; its box is refreshed now so that
  // queries before the next step find it at the new place.
  if (a->body->getBroadphaseHandle()) a->scene->world->updateSingleAabb(a->body.get());
  a->body->activate();
}

void Actor::setPosition(const Vec &p) {
  Matrix m = pose();
  m.pos = p;
  setPose(m);
}

// Unlike setPose, this leaves the interpolation pose behind, and the gap between the two poses is
// what becomes velocity. Actors that are not kinematic ignore the call.
void Actor::movePose(const Matrix &m) {
  BtActor *a = Bt(this);
  if (!(a->bodyFlagBits & BODY_KINEMATIC)) return;
  // Bullet takes no kinematic velocity from a sleeping body: a move wakes it.
  if (a->body->getActivationState() == ISLAND_SLEEPING) a->wakeUp();
  // The step takes the kinematic velocity from the previous pose to this one.
  a->body->setWorldTransform(ToBt(m) * a->toActor.inverse());
}

Vec Actor::massCenter() const { return FromBt(Bt(this)->body->getCenterOfMassPosition()); }
// Reads the stored mass, since Bullet's own is 0 while the body is kinematic.
Flt Actor::mass() const { return Bt(this)->hasBody ? Bt(this)->dynamicMass : 0; }

// Inertia grows in proportion to mass for an unchanged shape: going from mass 2 to 6 triples it. A
// kinematic body only stores the new values, and setBodyFlags hands them to Bullet when the body
// becomes dynamic again. The negated test also refuses NaN.
void Actor::setMass(Flt mass) {
  BtActor *a = Bt(this);
  if (!a->hasBody || !(mass > 0)) return;
  a->dynamicInertia *= mass / a->dynamicMass;
  a->dynamicMass = mass;
  if (!(a->bodyFlagBits & BODY_KINEMATIC)) a->body->setMassProps(mass, a->dynamicInertia);
}

// --- motion ---

Vec Actor::velocity() const { return Bt(this)->hasBody ? FromBt(Bt(this)->body->getLinearVelocity()) : Vec(0, 0, 0); }
void Actor::setVelocity(const Vec &v) {
  BtActor *a = Bt(this);
  if (!a->hasBody) return;
  a->body->setLinearVelocity(ToBt(v));
  // Setting a zero velocity does not wake a sleeping body.
  if (v.length2() > 0) a->body->activate();
}
Vec Actor::angularVelocity() const { return Bt(this)->hasBody ? FromBt(Bt(this)->body->getAngularVelocity()) : Vec(0, 0, 0); }
void Actor::setAngularVelocity(const Vec &v) {
  BtActor *a = Bt(this);
  if (!a->hasBody) return;
  a->body->setAngularVelocity(ToBt(v));
  if (v.length2() > 0) a->body->activate();
}

void Actor::addForce(const Vec &f, Int mode) {
  BtActor *a = Bt(this);
  if (!a->hasBody || (a->bodyFlagBits & BODY_KINEMATIC)) return;
  btVector3 v = ToBt(f);
  // setLinearVelocity does not apply the linear factor, so it is multiplied in here to keep frozen
  // axes still; applyCentralForce does that itself. An acceleration of 3 on a mass of 2 is passed
  // on as a force of 6.
  if (mode == VELOCITY_CHANGE) a->body->setLinearVelocity(a->body->getLinearVelocity() + v * a->body->getLinearFactor());
  else a->body->applyCentralForce(mode == ACCELERATION ? v * a->dynamicMass : v);
  a->body->activate(true);
}

void Actor::addTorque(const Vec &t, Int mode) {
  BtActor *a = Bt(this);
  if (!a->hasBody || (a->bodyFlagBits & BODY_KINEMATIC)) return;
  btVector3 v = ToBt(t);
  if (mode == VELOCITY_CHANGE) a->body->setAngularVelocity(a->body->getAngularVelocity() + v);
  else if (mode == ACCELERATION) a->body->setAngularVelocity(a->body->getAngularVelocity() + v * a->scene->maxStep);
  else a->body->applyTorque(v);
  a->body->activate(true);
}

Flt Actor::linearDamping() const { return Bt(this)->linDamping; }
Flt Actor::angularDamping() const { return Bt(this)->angDamping; }
// Bullet sets both dampings in one call, so the stored angular rate is passed along unchanged. The
// rate itself is kept for the getter, as Bullet receives the converted factor: a rate of 1 becomes
// about 0.632, which leaves 0.368 of the velocity after one second. Negative rates count as 0.
void Actor::setLinearDamping(Flt c) {
  BtActor *a = Bt(this);
  a->linDamping = c > 0 ? c : 0;
  a->body->setDamping(DampingFactor(a->linDamping), DampingFactor(a->angDamping));
}
void Actor::setAngularDamping(Flt c) {
  BtActor *a = Bt(this);
  a->angDamping = c > 0 ? c : 0;
  a->body->setDamping(DampingFactor(a->linDamping), DampingFactor(a->angDamping));
}

// Energy per unit mass, as a velocity threshold: e = v²/2.
Flt Actor::sleepEnergy() const { return Bt(this)->hasBody ? Bt(this)->sleepEnergyValue : 0; }
void Actor::setSleepEnergy(Flt e) {
  BtActor *a = Bt(this);
  if (!a->hasBody) return;
  a->sleepEnergyValue = e > 0 ? e : 0;
  // An energy of 0.005 gives sqrt(0.01) = 0.1, used as both the linear and the angular threshold.
  Flt v = std::sqrt(2 * a->sleepEnergyValue);
  a->body->setSleepingThresholds(v, v);
}

Bool Actor::sleeping() const {
  const BtActor *a = Bt(this);
  return a->hasBody && a->body->getActivationState() == ISLAND_SLEEPING;
}
// Kinematic bodies sleep too; awake, they never deactivate on their own.
void Actor::sleep() {
  BtActor *a = Bt(this);
  if (!a->hasBody) return;
  // Cleared first, so that the body does not carry on with its old motion when it is woken.
  a->body->setLinearVelocity(btVector3(0, 0, 0));
  a->body->setAngularVelocity(btVector3(0, 0, 0));
  // A kinematic move not yet stepped is where the body stays: no velocity from it on waking.
  a->body->setInterpolationWorldTransform(a->body->getWorldTransform());
  a->body->forceActivationState(ISLAND_SLEEPING); // the plain setter keeps a kinematic body's state
}
// The argument is ignored: how long the body stays awake is left to Bullet's own deactivation.
void Actor::wake(Flt) {
  BtActor *a = Bt(this);
  if (a->hasBody) a->wakeUp();
}

// --- flags ---

Bool Actor::dynamic() const { return Bt(this)->hasBody; }
UInt Actor::bodyFlags() const { return Bt(this)->bodyFlagBits; }

// The flags replace the whole old set. Only a change of BODY_KINEMATIC takes the body out of the
// world; gravity and frozen axes are applied again on each call.
void Actor::setBodyFlags(UInt flags) {
  BtActor *a = Bt(this);
  if (!a->hasBody) return;
  UInt old = a->bodyFlagBits;
  a->bodyFlagBits = flags;
  btRigidBody *b = a->body.get();
  if ((old ^ flags) & BODY_KINEMATIC) {
    // Bullet sorts bodies into its lists on insertion: a changed kind goes out and back in.
    a->scene->world->removeRigidBody(b);
    if (flags & BODY_KINEMATIC) {
      b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      // Zero mass makes the body immovable for the solver. The real mass and inertia stay in
      // dynamicMass and dynamicInertia for the way back.
      b->setMassProps(0, btVector3(0, 0, 0));
      b->setLinearVelocity(btVector3(0, 0, 0));
      b->setAngularVelocity(btVector3(0, 0, 0));
      b->setActivationState(DISABLE_DEACTIVATION);
    } else {
      b->setCollisionFlags(b->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
      b->setMassProps(a->dynamicMass, a->dynamicInertia);
      // Forced, because the kinematic state DISABLE_DEACTIVATION would survive the plain setter.
      b->forceActivationState(ACTIVE_TAG);
    }
    // Both poses are made equal, so the switch itself produces no kinematic velocity.
    b->setInterpolationWorldTransform(b->getWorldTransform());
    a->scene->world->addRigidBody(b);
  }
  // This comes after the reinsertion because addRigidBody may give the body the world's gravity
  // while the old flag still stands. It also needs the mass restored above, since Bullet turns the
  // gravity into a force with it.
  if (flags & BODY_DISABLE_GRAVITY) {
    b->setFlags(b->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b->setGravity(btVector3(0, 0, 0));
  } else {
    b->setFlags(b->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    b->setGravity(a->scene->world->getGravity());
  }
  a->applyFactors();
}

UInt Actor::flags() const { return Bt(this)->actorFlags; }
// The flags are stored before applyResponse, which reads them. The body is then activated so that
// a resting one reacts to the change.
void Actor::setFlags(UInt flags) {
  BtActor *a = Bt(this);
  a->actorFlags = flags;
  a->applyResponse();
  a->body->activate();
}

UInt Actor::group() const { return Bt(this)->group; }
// Groups index the scene's 32 masks and serve as shift counts in BtScene::collide, so larger
// numbers are held at 31.
void Actor::setGroup(UInt g) { Bt(this)->group = g < 32 ? g : 31; }
UInt Actor::dominance() const { return Bt(this)->dominance; }
void Actor::setDominance(UInt g) { Bt(this)->dominance = g < 32 ? g : 31; }

// --- shapes ---

Int Actor::shapes() const { return Int(Bt(this)->shapes.size()); }

// Opens a getter: it declares a and s in the getter's own scope and returns the fallback from it
// when i is out of range, so the code after it may use s freely.
#define KV_SHAPE(i, fallback)                                    \
  const BtActor *a = Bt(this);                                   \
  if (i < 0 || i >= Int(a->shapes.size())) return fallback;      \
  const BtShape &s = a->shapes[i];

Int Actor::shapeKind(Int i) const { KV_SHAPE(i, GEOM_NONE) return s.desc.kind; }
Matrix Actor::shapeLocalPose(Int i) const { KV_SHAPE(i, Matrix().identity()) return s.desc.localPose; }
Matrix Actor::shapeGlobalPose(Int i) const {
  KV_SHAPE(i, Matrix().identity())
  Matrix out;
  // With row vectors the local pose is applied first and the actor's pose after it.
  s.desc.localPose.mul(pose(), out);
  return out;
}
Vec Actor::shapeHalfExtents(Int i) const { KV_SHAPE(i, Vec(0, 0, 0)) return s.desc.halfExtents; }
Flt Actor::shapeRadius(Int i) const { KV_SHAPE(i, 0) return s.desc.radius; }
Flt Actor::shapeHeight(Int i) const { KV_SHAPE(i, 0) return s.desc.height; }
Vec Actor::shapeNormal(Int i) const { KV_SHAPE(i, Vec(0, 1, 0)) return s.desc.normal; }
Flt Actor::shapeD(Int i) const { KV_SHAPE(i, 0) return s.desc.d; }
ConvexMesh *Actor::shapeConvex(Int i) const { KV_SHAPE(i, nullptr) return s.desc.convex; }
TriangleMesh *Actor::shapeMesh(Int i) const { KV_SHAPE(i, nullptr) return s.desc.mesh; }
UInt Actor::shapeFlags(Int i) const { KV_SHAPE(i, 0) return s.flags; }
Byte Actor::shapeMaterial(Int i) const { KV_SHAPE(i, 0) return s.material; }
Bool Actor::shapeContinuous(Int i) const { KV_SHAPE(i, false) return s.continuous; }

#undef KV_SHAPE

void Actor::setShapeFlags(Int i, UInt flags) {
  BtActor *a = Bt(this);
  if (i < 0 || i >= Int(a->shapes.size())) return;
  // SHAPE_TRIGGERS may have changed, so the response of the whole body is worked out again.
  a->shapes[i].flags = flags;
  a->applyResponse();
}

void Actor::setShapeMaterial(Int i, Byte material) {
  BtActor *a = Bt(this);
  if (i >= 0 && i < Int(a->shapes.size())) a->shapes[i].material = material;
}

// Bullet sweeps whole bodies, so one continuous shape turns sweeping on for the actor, and it goes
// off only when no shape asks for it. An actor without a dynamic body just stores the flag.
void Actor::setShapeContinuous(Int i, Bool on) {
  BtActor *a = Bt(this);
  if (i < 0 || i >= Int(a->shapes.size())) return;
  a->shapes[i].continuous = on;
  Bool any = false;
  for (const BtShape &s : a->shapes) any |= s.continuous;
  if (any && a->hasBody) {
    // Swept when a step moves the body more than a quarter of its smallest extent.
    btVector3 lo, hi;
    // The identity transform gives the box in the body's own frame, so the result does not depend
    // on how the body is turned. A box of 1 x 2 x 4 gives r = 0.25.
    a->body->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
    btVector3 e = hi - lo;
    btScalar r = btScalar(0.25) * std::min(e.x(), std::min(e.y(), e.z()));
    a->body->setCcdMotionThreshold(r);
    a->body->setCcdSweptSphereRadius(r);
  } else {
    // A threshold of 0 switches Bullet's sweep off.
    a->body->setCcdMotionThreshold(0);
    a->body->setCcdSweptSphereRadius(0);
  }
}

} // namespace Phys
} // namespace KV
