// The posed skeleton of one object: a BoneState per bone that animations blend into, the bone
// matrices (skeleton rest space to world space), velocities and lag vectors, the points placed in
// the world, the upload of the matrices for a skinned draw and the saved form.
// Sections: bone state, physics hook, SkelInstance.
//
// Posing and uploads run on the main thread inside the frame; nothing is allocated per frame. An
// instance belongs to its object, which guards it; lookups of animations take the skeleton's
// SkelAnimCache lock (then AnimationStore's).
#pragma once
#include "mesh/Animation.h"

namespace KV {

struct AnimationState;

// --- bone state ---
struct BoneState {
  // The pose: sums of weighted samples; zero after clear (vec4 one).
  Orientation orient;
  Vec rotAxis; // axis times angle
  Flt rotRoll;
  Vec pos;
  Vec scale;
  Vec4 vec4;
  // Set by the owner.
  Byte frozen;          // takes no animation; the matrix is its parent's
  Byte childrenFrozen;  // marker of setChildrenMode
  Byte useMatrix;       // the matrix is customMatrix
  Byte useExtra;        // the finished matrix turned by extraMatrix about the bone's position
  // computeVelocities.
  Vec prevPos, vel, lag;
  Matrix matrix, customMatrix, extraMatrix;

  void clear(); // the pose only; useMatrix and useExtra off
};

// One applyAnim call.
struct AnimSampleParams {
  Bool loop, linear, replace;
  Flt length, time, blend, keep;

  void set(const Animation &anim, Flt time, Flt blend, Bool replace);
};

// --- physics hook ---
// What computeVelocities needs of the physics, installed by the physics manager when a scene
// exists. Unset: there is no physics, and velocities follow the game clock.
struct SkelPhysicsHooks {
  Bool (*fixedSteps)() = nullptr;   // a scene runs in its fixed-step mode
  Flt (*simulatedTime)() = nullptr; // seconds simulated this frame; 0 when it did not step
};
extern SkelPhysicsHooks SkelPhysics;

// --- SkelInstance ---
struct SkelInstance {
  Flt lagBase = 0, lagLift = 0, lagVelocity = 0;
  BoneState root = {}; // its matrix is the root matrix
  Bool velocitiesReady = false;
  Flt scale = 0;
  const Skeleton *skeleton = nullptr; // from SkeletonStore; counted only when load took it
  Mems<BoneState> bones;              // one per skeleton bone
  Mems<OrientationPos> points;        // the skeleton's points in world space
  Int cached[4] = {-1, -1, -1, -1};   // kept for the owner

  SkelInstance() = default;
  SkelInstance(const SkelInstance &src) { *this = src; }
  SkelInstance &operator=(const SkelInstance &src); // the cached slots are not copied
  ~SkelInstance();

  void create(const Skeleton *skeleton, Flt scale, const Matrix &initial);
  void del();
  void setPointCount(Int n);

  // Lookups; without a skeleton -1 or null.
  Int boneIndex(CChar8 *name) const;
  OrientationPos *pointByName(CChar8 *name);
  SkelAnim *skelAnim(const Str &animation) const; // loaded and bound on first use
  // A miss ends the program.
  Int requirePointIndex(CChar8 *name) const;
  SkelAnim &requireSkelAnim(const Str &animation) const;

  // Posing, each frame in this order.
  void resetPose();
  void applyAnim(const SkelAnim *skelAnim, Flt time, Flt blend, Bool replace = false);
  void applyState(const AnimationState &state, Bool replace = false);
  void applyAnimByName(CChar *animation, Flt time, Flt blend, Bool replace = false);
  void computeMatrices(const Matrix &initial);
  void computeBoneMatrix(const Matrix &initial, Int bone); // the root, the bone's ancestors, the bone
  void computeVelocities(Bool physicsTime = false);
  // The root and up to 255 bones into the bone store of the current draw pass.
  void uploadMatrices() const;

  void setBoneMode(Int bone, Byte frozen);
  void setChildrenMode(Int bone, Byte value); // freezes the bone's subtree
  void shift(const Vec &delta);    // the next velocities include the move
  void shiftAll(const Vec &delta); // a teleport: velocities unchanged

  // Version 0; the pose is not stored. A failed load leaves the instance empty. A loaded instance
  // holds a counted reference to its skeleton, given back when it drops the skeleton.
  Bool save(File &f) const;
  Bool load(File &f);

 private:
  Bool skeletonCounted = false; // the instance holds a SkeletonStore reference to skeleton
  void releaseSkeleton();
  void computeRootMatrix(const Matrix &initial);
  void computeBone(Int i);
  void computePoints();
  Str skeletonLocation() const;
};

} // namespace KV
