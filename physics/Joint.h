// Joints between an actor and a second actor or the world (fixed, hinge, spherical, slider,
// distance), the ragdoll bones' sprung forms, break forces and the saved form; the grab that
// holds an actor at a dragged point through a kinematic holder ball. Joints are made and released
// under PhysicsLock on the main thread; each keeps its descriptor for saving.
#pragma once
#include "physics/Actor.h"

namespace KV {

namespace Phys {
class Joint;
}
class File;

enum JointSaveKind : Byte {
  JOINT_SAVE_NONE = 0,
  JOINT_SAVE_FIXED = 1,
  JOINT_SAVE_HINGE = 2,
  JOINT_SAVE_SPHERICAL = 3,
  JOINT_SAVE_SLIDER = 4,
  JOINT_SAVE_DISTANCE = 5,
};

struct Joint {
  Phys::Joint *joint = nullptr; // null: empty

  Joint() = default;
  Joint(const Joint &) = delete;
  Joint &operator=(const Joint &) = delete;
  ~Joint() { del(); }

  Bool is() const { return joint != nullptr; }
  Bool broken() const; // a broken joint holds nothing and saves as kind 0
  Joint &del();

  // World anchors and axes; b null: the world. Every builder deletes the present joint first and
  // leaves the joint empty without a scene or when the simulation refuses it.
  Joint &makeFixed(Actor &a, Actor *b);
  Joint &makeHinge(Actor &a, Actor *b, const Vec &anchor, const Vec &axis, Flt minAngle, Flt maxAngle, Bool collision = false);
  Joint &makeBall(Actor &a, Actor *b, const Vec &anchor, const Vec &axis, const Flt *swing, const Flt *twist,
                  Bool collision = false);
  // Frames in the actors' own spaces; the second frame's offset along its axis stays in -d2..-d1.
  Joint &makeSlider(Actor &a, Actor *b, const Vec localAnchor[2], const Vec localAxis[2], const Vec localNormal[2], Flt d1,
                    Flt d2, Bool collision = false);
  // Anchors in the actors' own spaces; spring (stiffness, damping) makes it a spring-damper.
  Joint &makeDistance(Actor &a, Actor *b, const Vec &localAnchorA, const Vec &localAnchorB, Flt minDistance, Flt maxDistance,
                      const Vec2 *spring, Bool collision = false);
  // Ragdoll bones: limits of restitution 1 and hardness 0.5 and weak springs (kept, not felt).
  Joint &makeBoneHinge(Actor &a, Actor &b, const Vec &anchor, const Vec &axis, Flt minAngle, Flt maxAngle);
  Joint &makeBoneBall(Actor &a, Actor &b, const Vec &anchor, const Vec &axis, Flt swing, Flt twist); // swing at most 0.4 pi
  // Negative: unbreakable.
  Joint &setBreakForce(Flt maxForce, Flt maxTorque);

  // Version 0, the kind and its fields, then the break forces. Load fails for another version or
  // a kind above 5, or when the fields end early; kind 0 loads as an empty joint.
  Bool save(File &f) const;
  Bool load(File &f, Actor &a, Actor *b);
};

// Holds an actor at a point that is dragged: rigid (a ball joint) while the actor moves freely, a
// zero-length spring while it is pushed into something. The holder is invisible to queries.
struct GrabJoint {
  Bool rigid = false;
  Flt power = 0;
  Vec localPos = Vec(0, 0, 0);
  Actor holder;
  Actor *grabbed = nullptr;
  Joint joint;

  GrabJoint() = default;
  GrabJoint(const GrabJoint &) = delete;
  GrabJoint &operator=(const GrabJoint &) = delete;
  ~GrabJoint() { release(); }

  Bool is() const { return grabbed != nullptr; }
  GrabJoint &attach(Actor &actor, const Vec &localPos, Flt power);
  GrabJoint &setTarget(const Vec &target);
  GrabJoint &release();
};

} // namespace KV
