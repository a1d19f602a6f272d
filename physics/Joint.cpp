// Joints: local frames from world anchors, the builders, break forces, the saved form; the grab.
#include "physics/Joint.h"
#include "physics/Physics.h"
#include "misc/EngineLocks.h"
#include "misc/File.h"
#include "port/physics/Sdk.h"

#include <cmath>

namespace KV {

namespace {
// UNBREAKABLE is the largest finite float; setBreakForce puts it in place of a negative limit.
// BONE_SWING_MAX is 0.4 pi in radians, or 72 degrees.
constexpr Flt UNBREAKABLE = 3.4028235e38f, BONE_SWING_MAX = 1.2566371f;
constexpr Flt BONE_SPRING = 5e-5f, BONE_DAMPER = 1e-4f, BONE_LIMIT_RESTITUTION = 1, BONE_LIMIT_HARDNESS = 0.5f;

// World anchor and axis into each actor's frame; the world's frame for a missing second actor.
void SetFrames(Phys::JointDesc &d, const Actor &a, const Actor *b, const Vec &anchor, const Vec &axis) {
  // Both actors get the same world normal, so at building time the two local frames describe one
  // and the same world frame.
  const Vec normal = PerpNormalized(axis);
  const Matrix frames[2] = {a.pose(), b && b->is() ? b->pose() : Matrix().identity()};
  for (Int i = 0; i < 2; i++) {
    d.localAnchor[i] = anchor;
    // Dividing by the pose takes a world point into the actor's space: with an unrotated actor at
    // (5, 0, 0), the anchor (6, 0, 0) becomes (1, 0, 0).
    d.localAnchor[i].div(frames[i]);
    d.localAxis[i] = axis;
    // Axis and normal are directions, so they skip the translation that the anchor needs.
    d.localAxis[i].div3x3(frames[i]);
    d.localNormal[i] = normal;
    d.localNormal[i].div3x3(frames[i]);
  }
}

// Load calls this too: for hinge and spherical joints the file holds just the spring flag, and
// these constants supply the values behind it. The limit flags and angles stay the caller's
// business.
void BoneSettings(Phys::JointDesc &d) {
  d.spring = true;
  d.springK = BONE_SPRING;
  d.damper = BONE_DAMPER;
  d.limitRestitution = BONE_LIMIT_RESTITUTION;
  d.limitHardness = BONE_LIMIT_HARDNESS;
}

void PutFrame(File &f, const Vec v[2]) {
  f.put(v[0]);
  f.put(v[1]);
}
// Reads the 24 bytes PutFrame wrote, first actor's vector first.
Bool GetFrame(File &f, Vec v[2]) { return f.get(&v[0], 12) && f.get(&v[1], 12); }
// Any nonzero byte counts as true. On a failed read b keeps its former value.
Bool GetByte(File &f, Bool &b) {
  Byte v;
  if (!f.get(&v, 1)) return false;
  b = v != 0;
  return true;
}
} // namespace

// --- building ---

namespace {
// The common end of the builders. The old joint goes first, so an early return leaves j empty
// rather than holding the previous connection. A second actor without a simulation object is
// passed as null, the same as no second actor.
Joint &Build(Joint &j, Actor &a, Actor *b, const Phys::JointDesc &d) {
  j.del();
  Phys::Scene *s = PhysicsScene();
  if (!s || !a.actor) return j;
  PhysicsLock.enter();
  j.joint = s->createJoint(a.actor, b ? b->actor : nullptr, d);
  PhysicsLock.leave();
  return j;
}
} // namespace

Bool Joint::broken() const { return joint && joint->broken(); }

Joint &Joint::del() {
  if (joint) {
    PhysicsLock.enter();
    // Without a scene there is nothing to release the joint from, so just the pointer is dropped.
    if (Phys::Scene *s = PhysicsScene()) s->releaseJoint(joint);
    PhysicsLock.leave();
    joint = nullptr;
  }
  return *this;
}

// No anchor or axis is filled in here, and save and load likewise keep no frames for this kind.
Joint &Joint::makeFixed(Actor &a, Actor *b) {
  Phys::JointDesc d;
  d.kind = Phys::JOINT_FIXED;
  return Build(*this, a, b, d);
}

Joint &Joint::makeHinge(Actor &a, Actor *b, const Vec &anchor, const Vec &axis, Flt minAngle, Flt maxAngle, Bool collision) {
  Phys::JointDesc d;
  d.kind = Phys::JOINT_HINGE;
  SetFrames(d, a, b, anchor, axis);
  d.collision = collision;
  d.limit = true;
  d.low = minAngle;
  d.high = maxAngle;
  return Build(*this, a, b, d);
}

// A null swing or twist leaves that limit off. Twist is symmetric: 0.5 allows -0.5 to 0.5, which
// is why save can store the upper bound alone.
Joint &Joint::makeBall(Actor &a, Actor *b, const Vec &anchor, const Vec &axis, const Flt *swing, const Flt *twist,
                       Bool collision) {
  Phys::JointDesc d;
  d.kind = Phys::JOINT_SPHERICAL;
  SetFrames(d, a, b, anchor, axis);
  d.collision = collision;
  if (swing) {
    d.swingLimit = true;
    d.swing = *swing;
  }
  if (twist) {
    d.limit = true;
    d.low = -*twist;
    d.high = *twist;
  }
  return Build(*this, a, b, d);
}

// The frames are copied as given; unlike the world-anchor builders, this one doesn't look at the
// actors' poses.
Joint &Joint::makeSlider(Actor &a, Actor *b, const Vec localAnchor[2], const Vec localAxis[2], const Vec localNormal[2], Flt d1,
                         Flt d2, Bool collision) {
  Phys::JointDesc d;
  d.kind = Phys::JOINT_SLIDER;
  for (Int i = 0; i < 2; i++) {
    d.localAnchor[i] = localAnchor[i];
    d.localAxis[i] = localAxis[i];
    d.localNormal[i] = localNormal[i];
  }
  d.d1 = d1;
  d.d2 = d2;
  d.collision = collision;
  return Build(*this, a, b, d);
}

Joint &Joint::makeDistance(Actor &a, Actor *b, const Vec &localAnchorA, const Vec &localAnchorB, Flt minDistance, Flt maxDistance,
                           const Vec2 *spring, Bool collision) {
  Phys::JointDesc d;
  d.kind = Phys::JOINT_DISTANCE;
  d.localAnchor[0] = localAnchorA;
  d.localAnchor[1] = localAnchorB;
  d.minDistance = minDistance;
  d.maxDistance = maxDistance;
  // Without a spring pointer the descriptor's own spring defaults stay, and the distance range
  // stands alone.
  if (spring) {
    d.spring = true;
    d.springK = spring->x;
    d.damper = spring->y;
  }
  d.collision = collision;
  return Build(*this, a, b, d);
}

Joint &Joint::makeBoneHinge(Actor &a, Actor &b, const Vec &anchor, const Vec &axis, Flt minAngle, Flt maxAngle) {
  Phys::JointDesc d;
  d.kind = Phys::JOINT_HINGE;
  SetFrames(d, a, &b, anchor, axis);
  d.limit = true;
  d.low = minAngle;
  d.high = maxAngle;
  BoneSettings(d);
  return Build(*this, a, &b, d);
}

Joint &Joint::makeBoneBall(Actor &a, Actor &b, const Vec &anchor, const Vec &axis, Flt swing, Flt twist) {
  Phys::JointDesc d;
  d.kind = Phys::JOINT_SPHERICAL;
  SetFrames(d, a, &b, anchor, axis);
  d.swingLimit = true;
  // A swing of 1.5 is cut to about 1.257; twist is not cut.
  d.swing = Min(swing, BONE_SWING_MAX);
  d.limit = true;
  d.low = -twist;
  d.high = twist;
  BoneSettings(d);
  return Build(*this, a, &b, d);
}

// Does nothing on an empty joint, so call it after a builder. Zero is passed on as a real limit;
// just negative values mean unbreakable. Building again starts from a new descriptor, so limits
// set earlier have to be set again.
Joint &Joint::setBreakForce(Flt maxForce, Flt maxTorque) {
  if (joint) {
    PhysicsLock.enter();
    joint->setBreakForce(maxForce < 0 ? UNBREAKABLE : maxForce, maxTorque < 0 ? UNBREAKABLE : maxTorque);
    PhysicsLock.leave();
  }
  return *this;
}

// --- saved form ---

Bool Joint::save(File &f) const {
  f.putVarUInt(0);
  if (!joint || joint->broken()) {
    // This kind ends the record: no break forces follow, and load returns straight after reading
    // it.
    f.putByte(JOINT_SAVE_NONE);
    return f.is();
  }
  const Phys::JointDesc &d = joint->desc();
  // The simulation's kind is written as it stands and load compares it with JointSaveKind, so the
  // two sets of numbers must stay equal.
  f.putByte(Byte(d.kind));
  switch (d.kind) {
    case Phys::JOINT_HINGE:
      PutFrame(f, d.localAnchor);
      PutFrame(f, d.localAxis);
      PutFrame(f, d.localNormal);
      f.putByte(d.collision);
      f.putByte(d.limit);
      // The flag is enough here: load restores the stiffness and damping through BoneSettings.
      f.putByte(d.spring);
      if (d.limit) {
        f.put(d.low);
        f.put(d.high);
      }
      break;
    case Phys::JOINT_SPHERICAL:
      PutFrame(f, d.localAnchor);
      PutFrame(f, d.localAxis);
      PutFrame(f, d.localNormal);
      f.putByte(d.collision);
      f.putByte(d.swingLimit);
      f.putByte(d.limit);
      f.putByte(d.spring);
      if (d.swingLimit) f.put(d.swing);
      if (d.limit) f.put(d.high);
      break;
    case Phys::JOINT_SLIDER:
      PutFrame(f, d.localAnchor);
      PutFrame(f, d.localAxis);
      PutFrame(f, d.localNormal);
      f.put(d.d1);
      f.put(d.d2);
      f.putByte(d.collision);
      break;
    case Phys::JOINT_DISTANCE:
      PutFrame(f, d.localAnchor);
      f.put(d.minDistance);
      f.put(d.maxDistance);
      f.putByte(d.collision);
      f.putByte(d.spring);
      if (d.spring) {
        f.put(d.springK);
        f.put(d.damper);
      }
      break;
    default: break;
  }
  f.put(d.maxForce);
  f.put(d.maxTorque);
  return f.is();
}

// The old joint is deleted before anything is read, so each failure leaves this one empty. The
// reads must follow the order of the writes in save field by field, since the record has no field
// sizes to resynchronise on.
Bool Joint::load(File &f, Actor &a, Actor *b) {
  del();
  UInt version;
  Byte kind;
  if (!f.getVarUInt(version) || version != 0 || !f.get(&kind, 1) || kind > JOINT_SAVE_DISTANCE) return false;
  if (kind == JOINT_SAVE_NONE) return true;
  Phys::JointDesc d;
  d.kind = kind;
  Bool ok = true;
  switch (kind) {
    case JOINT_SAVE_HINGE:
      ok = GetFrame(f, d.localAnchor) && GetFrame(f, d.localAxis) && GetFrame(f, d.localNormal) && GetByte(f, d.collision) &&
           GetByte(f, d.limit) && GetByte(f, d.spring);
      if (ok && d.limit) ok = f.get(&d.low, 4) && f.get(&d.high, 4);
      break;
    case JOINT_SAVE_SPHERICAL:
      ok = GetFrame(f, d.localAnchor) && GetFrame(f, d.localAxis) && GetFrame(f, d.localNormal) && GetByte(f, d.collision) &&
           GetByte(f, d.swingLimit) && GetByte(f, d.limit) && GetByte(f, d.spring);
      if (ok && d.swingLimit) ok = f.get(&d.swing, 4);
      if (ok && d.limit) {
        ok = f.get(&d.high, 4);
        // The lower twist bound isn't in the file; a stored 0.5 gives -0.5 to 0.5.
        d.low = -d.high;
      }
      break;
    case JOINT_SAVE_SLIDER:
      ok = GetFrame(f, d.localAnchor) && GetFrame(f, d.localAxis) && GetFrame(f, d.localNormal) && f.get(&d.d1, 4) &&
           f.get(&d.d2, 4) && GetByte(f, d.collision);
      break;
    case JOINT_SAVE_DISTANCE:
      ok = GetFrame(f, d.localAnchor) && f.get(&d.minDistance, 4) && f.get(&d.maxDistance, 4) && GetByte(f, d.collision) &&
           GetByte(f, d.spring);
      if (ok && d.spring) ok = f.get(&d.springK, 4) && f.get(&d.damper, 4);
      break;
    default: break;
  }
  Flt force, torque;
  if (!ok || !f.get(&force, 4) || !f.get(&torque, 4)) return false;
  // A distance joint is left out because it has read its own stiffness and damping, which the bone
  // constants would overwrite.
  if (d.spring && (kind == JOINT_SAVE_HINGE || kind == JOINT_SAVE_SPHERICAL)) BoneSettings(d);
  Build(*this, a, b, d);
  // The limits go on last because setBreakForce needs an existing joint. The true below means the
  // record was read; without a scene the joint is still empty.
  setBreakForce(force, torque);
  return true;
}

// --- grab ---

GrabJoint &GrabJoint::attach(Actor &actor, const Vec &pos, Flt p) {
  release();
  localPos = pos;
  // The grab keeps a plain pointer and doesn't own the actor, so release must come before the
  // actor is destroyed.
  grabbed = &actor;
  power = p;
  const Vec g = localPos * actor.pose();
  holder.createTry(Ball(0.1f, g), 100, nullptr, true);
  // The holder sits at the grabbed point, so it must neither push the actor nor show up in ray
  // tests.
  holder.setCollision(false).setRayHits(false);
  rigid = true;
  joint.makeBall(actor, &holder, g, Vec(0, 1, 0), nullptr, nullptr, false);
  return *this;
}

GrabJoint &GrabJoint::setTarget(const Vec &target) {
  if (!grabbed) return *this;
  const Vec g = localPos * grabbed->pose();
  // Free means the actor overlaps nothing now and can be swept by the remaining way from grabbed
  // point to target without a hit.
  const Bool free = !grabbed->cuts(~0u) && !grabbed->sweep(target - g, nullptr);
  // The joint is rebuilt just when the mode changes; otherwise moving the holder is enough.
  if (free != rigid) {
    rigid = free;
    if (rigid) {
      // The holder returns to the grabbed point before the ball joint is made, because makeBall
      // takes its local anchors from the current poses. A holder 0.3 away would otherwise be
      // pinned with that gap.
      holder.setPosition(g);
      joint.makeBall(*grabbed, &holder, g, Vec(0, 1, 0), nullptr, nullptr, false);
    } else {
      // Power is the spring's stiffness and 5 its damping; the 0 to 0 range pulls the grabbed
      // point towards the holder's centre.
      const Vec2 spring(power, 5);
      joint.makeDistance(*grabbed, &holder, localPos, Vec(0, 0, 0), 0, 0, &spring, false);
    }
  }
  holder.movePosition(target);
  return *this;
}

GrabJoint &GrabJoint::release() {
  if (grabbed) {
    // The joint refers to the holder's actor, so it goes first.
    joint.del();
    holder.del();
    grabbed = nullptr;
    rigid = false;
    power = 0;
    localPos = Vec(0, 0, 0);
  }
  return *this;
}

} // namespace KV
