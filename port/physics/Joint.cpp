// Joints over Bullet's constraints: the frames from the descriptors, the distance limit of our
// own, break thresholds per sub-step, detaching from released actors.
#include "port/physics/Bullet.h"

#include <algorithm>
#include <cmath>

namespace KV {
namespace Phys {

namespace {

// The anchors' distance kept within min..max: one row along their line when it is outside.
class DistanceLimit : public btTypedConstraint {
 public:
  // The pivots are relative to each body's centre of mass, not to the actor's frame. The type
  // passed on is the end marker of Bullet's list, so it matches none of the built-in constraints.
  DistanceLimit(btRigidBody &a, btRigidBody &b, const btVector3 &pivotA, const btVector3 &pivotB, btScalar minD, btScalar maxD)
      : btTypedConstraint(MAX_CONSTRAINT_TYPE, a, b), pivotA(pivotA), pivotB(pivotB), minD(minD), maxD(maxD) {}

  void buildJacobian() override {}
  // Bullet asks for the number of rows first and for their contents afterwards. Within the range
  // the constraint takes no row and so costs the solver nothing.
  void getInfo1(btConstraintInfo1 *info) override {
    measure();
    info->m_numConstraintRows = mode ? 1 : 0;
    info->nub = 0;
  }
  void getInfo2(btConstraintInfo2 *info) override {
    measure();
    if (!mode) return;
    const btVector3 rA = pA - m_rbA.getCenterOfMassPosition(), rB = pB - m_rbB.getCenterOfMassPosition();
    // The lever arms turn a push along n into torque. With these signs the row measures how fast
    // the anchors approach each other, which decides the signs of the errors and limits below.
    const btVector3 ca = rA.cross(n), cb = rB.cross(n);
    for (Int k = 0; k < 3; k++) {
      info->m_J1linearAxis[k] = n[k];
      info->m_J1angularAxis[k] = ca[k];
      info->m_J2linearAxis[k] = -n[k];
      info->m_J2angularAxis[k] = -cb[k];
    }
    const btScalar gain = info->fps * info->erp;
    if (mode > 0) { // too far: pull
      // The error is a closing speed: at 60 steps a second, an erp of 0.2 and a distance 0.5
      // beyond maxD, it is 60 * 0.2 * 0.5 = 6. The impulse may not go below 0, so the row can pull
      // but never push.
      info->m_constraintError[0] = gain * (dist - maxD);
      info->m_lowerLimit[0] = 0;
      info->m_upperLimit[0] = SIMD_INFINITY;
    } else { // too near: push
      // Here dist - minD is negative, which asks for a separating speed, and the limits allow
      // impulses of that sign alone.
      info->m_constraintError[0] = gain * (dist - minD);
      info->m_lowerLimit[0] = -SIMD_INFINITY;
      info->m_upperLimit[0] = 0;
    }
  }
  void setParam(int, btScalar, int) override {}
  btScalar getParam(int, int) const override { return 0; }

 private:
  btVector3 pivotA, pivotB, pA, pB, n;
  btScalar minD, maxD, dist = 0;
  Int mode = 0;

  void measure() {
    pA = m_rbA.getCenterOfMassTransform() * pivotA;
    pB = m_rbB.getCenterOfMassTransform() * pivotB;
    const btVector3 d = pB - pA;
    dist = d.length();
    // Coinciding anchors have no direction between them; a fixed axis avoids dividing by zero and
    // still lets minD push them apart.
    n = dist > SIMD_EPSILON ? d / dist : btVector3(0, 1, 0);
    // With a range of 1 to 3, a distance of 3.5 gives 1, 0.5 gives -1 and 2 gives 0.
    mode = dist > maxD ? 1 : dist < minD ? -1 : 0;
  }
};

// Bullet's hinge turns about the frame's z axis, while the cone-twist and slider constraints work
// along x, so the caller picks the column that receives the axis. Both layouts are right-handed.
// setValue takes rows, which is why each column is spread over the arguments.
btTransform FrameOf(const Vec &anchor, const Vec &axis, const Vec &normal, Bool axisIsZ) {
  Vec x = Normalize(axis), y = Normalize(normal);
  y = Normalize(y - x * Dot(x, y)); // perpendicular even when the caller's normal drifted
  Vec z = Cross(x, y);
  btMatrix3x3 b;
  if (axisIsZ) { // columns: normal, binormal, axis
    b.setValue(y.x, z.x, x.x, y.y, z.y, x.y, y.z, z.z, x.z);
  } else { // columns: axis, normal, binormal
    b.setValue(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
  }
  return btTransform(b, ToBt(anchor));
}

// An actor's frame carried into its body's (the centre of mass); the world's stays as it is.
btTransform BodyFrame(const BtActor *a, const btTransform &actorFrame) { return a ? a->toActor * actorFrame : actorFrame; }

// A missing actor stands for the world, represented by Bullet's shared fixed body.
btRigidBody &BodyOf(BtActor *a) { return a ? *a->body : btTypedConstraint::getFixedBody(); }

Bool Finite(const Vec &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
Bool Finite(const JointDesc &d) {
  for (Int i = 0; i < 2; i++)
    if (!Finite(d.localAnchor[i]) || !Finite(d.localAxis[i]) || !Finite(d.localNormal[i])) return false;
  return std::isfinite(d.low) && std::isfinite(d.high) && std::isfinite(d.swing) && std::isfinite(d.d1) && std::isfinite(d.d2) &&
         std::isfinite(d.minDistance) && std::isfinite(d.maxDistance) && std::isfinite(d.springK) && std::isfinite(d.damper);
}

// The caller owns the returned constraint. An unknown kind gives null.
btTypedConstraint *MakeConstraint(BtActor *a, BtActor *b, const JointDesc &d) {
  btRigidBody &ra = BodyOf(a), &rb = BodyOf(b);
  auto frame = [&](Int i, Bool axisIsZ) {
    return BodyFrame(i ? b : a, FrameOf(d.localAnchor[i], d.localAxis[i], d.localNormal[i], axisIsZ));
  };
  switch (d.kind) {
    case JOINT_FIXED: {
      // Holds the pose the two have now.
      const btTransform inB = rb.getCenterOfMassTransform().inverse() * ra.getCenterOfMassTransform();
      // Frame A is the identity and frame B is A's pose seen from B, so the two coincide at the
      // start and the joint has no error to correct.
      return new btFixedConstraint(ra, rb, btTransform::getIdentity(), inB);
    }
    case JOINT_HINGE: {
      auto *h = new btHingeConstraint(ra, rb, frame(0, true), frame(1, true), false);
      if (d.limit) h->setLimit(d.low, d.high);
      return h;
    }
    case JOINT_SPHERICAL: {
      auto *c = new btConeTwistConstraint(ra, rb, frame(0, false), frame(1, false));
      const btScalar swing = d.swingLimit ? btScalar(d.swing) : SIMD_PI * 0.99f;
      // The cone-twist constraint takes a single twist angle for both directions, so the larger
      // one is used: -0.2 to 0.5 becomes 0.5 either way.
      const btScalar twist = d.limit ? btScalar(std::max(std::fabs(d.low), std::fabs(d.high))) : SIMD_PI;
      c->setLimit(swing, swing, twist);
      return c;
    }
    case JOINT_SLIDER: {
      auto *s = new btSliderConstraint(ra, rb, frame(0, false), frame(1, false), true);
      // The range is negated, which also swaps its ends: d1 = 0.5 and d2 = 2 give limits from -2
      // to -0.5.
      s->setLowerLinLimit(-d.d2);
      s->setUpperLinLimit(-d.d1);
      // Equal angular limits stop the bodies from turning about the slide axis.
      s->setLowerAngLimit(0);
      s->setUpperAngLimit(0);
      return s;
    }
    case JOINT_DISTANCE: {
      const btVector3 pa = BodyFrame(a, btTransform(btMatrix3x3::getIdentity(), ToBt(d.localAnchor[0]))).getOrigin();
      const btVector3 pb = BodyFrame(b, btTransform(btMatrix3x3::getIdentity(), ToBt(d.localAnchor[1]))).getOrigin();
      // A maximum below the minimum is raised to it, so 2 and 1 hold the anchors exactly 2 apart.
      if (!d.spring) return new DistanceLimit(ra, rb, pa, pb, d.minDistance, std::max(d.minDistance, d.maxDistance));
      auto *g = new btGeneric6DofSpring2Constraint(ra, rb, btTransform(btMatrix3x3::getIdentity(), pa),
                                                   btTransform(btMatrix3x3::getIdentity(), pb));
      g->setLinearLowerLimit(btVector3(1, 1, 1)); // lower above upper: free
      g->setLinearUpperLimit(btVector3(-1, -1, -1));
      g->setAngularLowerLimit(btVector3(1, 1, 1));
      g->setAngularUpperLimit(btVector3(-1, -1, -1));
      // Axes 0 to 2 are the linear ones. Their springs rest at 0, so they draw the two anchors
      // together while rotation stays free.
      for (Int i = 0; i < 3; i++) {
        g->enableSpring(i, true);
        g->setStiffness(i, d.springK);
        g->setDamping(i, d.damper);
        g->setEquilibriumPoint(i, 0);
      }
      return g;
    }
    default: return nullptr;
  }
}

} // namespace

const JointDesc &Joint::desc() const { return Bt(this)->d; }
// A joint counts as broken in two cases: its constraint was removed along with an actor, or Bullet
// disabled it when the impulse passed the threshold.
Bool Joint::broken() const {
  const BtJoint *j = Bt(this);
  return !j->constraint || !j->constraint->isEnabled();
}
void Joint::setBreakForce(Flt maxForce, Flt maxTorque) {
  BtJoint *j = Bt(this);
  j->d.maxForce = maxForce;
  j->d.maxTorque = maxTorque;
  // Bullet compares impulses, not forces, so the force is multiplied by the sub-step's length: 600
  // at 1/60 of a second gives 10.
  if (j->constraint) j->constraint->setBreakingImpulseThreshold(maxForce * j->scene->maxStep);
}
Actor *Joint::actor(Int i) const { return i == 0 ? Bt(this)->a : i == 1 ? Bt(this)->b : nullptr; }

// The thresholds depend on maxStep, so they have to be set again after it changes: a force of 600
// goes from 10 to 5 when the step goes from 1/60 to 1/120. The largest float means unbreakable,
// and such joints are passed over.
void UpdateBreakThresholds(BtScene *s) {
  for (BtJoint *j : s->jointList)
    if (j->constraint && j->d.maxForce < 3.4028235e38f) j->constraint->setBreakingImpulseThreshold(j->d.maxForce * s->maxStep);
}

void DetachJoints(BtScene *s, BtActor *a) {
  for (BtJoint *j : s->jointList)
    if (j->constraint && (j->a == a || j->b == a)) {
      // The world lets go of the constraint before it is destroyed. The joint itself stays in the
      // list until releaseJoint, and its empty constraint keeps releaseJoint from waking an actor
      // that is gone.
      s->world->removeConstraint(j->constraint.get());
      j->constraint.reset();
    }
}

Joint *Scene::createJoint(Actor *actorA, Actor *actorB, const JointDesc &desc) {
  BtScene *s = Bt(this);
  BtActor *a = Bt(actorA), *b = Bt(actorB);
  // The first actor is required; a null second one ties it to the world. Non-finite numbers are
  // refused before they can reach the solver.
  if (!a || a == b || !Finite(desc)) return nullptr;
  if (!a->hasBody && (!b || !b->hasBody)) return nullptr; // nothing would move
  btTypedConstraint *c = MakeConstraint(a, b, desc);
  if (!c) return nullptr;
  auto *j = new BtJoint;
  j->scene = s;
  j->d = desc;
  j->a = a;
  j->b = b;
  j->constraint.reset(c);
  if (desc.maxForce < 3.4028235e38f) c->setBreakingImpulseThreshold(desc.maxForce * s->maxStep);
  // Bullet's flag means the opposite of the descriptor's: true turns off collisions between the
  // two bodies.
  s->world->addConstraint(c, !desc.collision);
  // A sleeping body would not respond to the new joint until something else woke it.
  a->wakeUp();
  if (b) b->wakeUp();
  s->jointList.push_back(j);
  return j;
}

void Scene::releaseJoint(Joint *joint) {
  BtScene *s = Bt(this);
  BtJoint *j = Bt(joint);
  // Null or a joint already released is not in the list and is ignored without being dereferenced.
  auto it = std::find(s->jointList.begin(), s->jointList.end(), j);
  if (it == s->jointList.end()) return;
  s->jointList.erase(it);
  if (j->constraint) {
    s->world->removeConstraint(j->constraint.get());
    // With the constraint gone, a body at rest may have lost its support, so both are woken.
    if (j->a) j->a->wakeUp();
    if (j->b) j->b->wakeUp();
  }
  delete j;
}

} // namespace Phys
} // namespace KV
