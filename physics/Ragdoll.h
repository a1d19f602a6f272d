// Ragdolls: a capsule (or ball) actor per ragdoll bone of a skeleton, joined to the parent bone's
// actor by a hinge or a spherical joint limited by the bone's name; following the animation,
// driving the skeleton back (fully or blended) and the saved state. Main thread.
// Actors are made in the skeleton's rest space, each at its own shape's frame (one shape, no
// compound); local keeps that frame, so a bone's world matrix is inverse(local) · the actor's pose.
// The owner places them with matchPose.
#pragma once
#include "physics/Joint.h"
#include "misc/Memc.h"

#include <memory>
#include <vector>

namespace KV {

struct Skeleton;
struct SkelInstance;

struct RagdollBone {
  Char8 name[32] = {};
  Actor actor;
  Byte skelBone = 0;
  Byte parent = 255; // ragdoll bone; 255 none
  Matrix local = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0)); // the actor's frame in rest space

  Matrix bonePose() const; // the bone's world matrix (unscaled) the actor stands for
};

struct Ragdoll {
  Flt scale = 0;
  const Skeleton *skeleton = nullptr;
  Mems<RagdollBone> bones; // record 0 is the root (pelvis)
  Memc<Int> resetBones;    // skeleton bones set to identity when the ragdoll drives the skeleton
  std::vector<std::unique_ptr<Joint>> joints;

  Ragdoll() = default;
  Ragdoll(const Ragdoll &) = delete;
  Ragdoll &operator=(const Ragdoll &) = delete;
  ~Ragdoll() { del(); }

  // False without a skeleton or when an actor can't be made; create then ends the program.
  Bool createTry(const SkelInstance &skel, Flt density = 1, Bool kinematic = false);
  Ragdoll &create(const SkelInstance &skel, Flt density = 1, Bool kinematic = false);
  Ragdoll &del();

  // Every bone actor, from the last to the first.
  Ragdoll &setDamping(Flt damping);
  Ragdoll &setKinematic(Bool on);
  Ragdoll &setGravity(Bool on);
  Ragdoll &setRayHits(Bool on);
  Ragdoll &setCollision(Bool on);
  Ragdoll &setSleeping(Bool sleep);
  Ragdoll &setSleepEnergy(Flt e);
  Ragdoll &setContinuousCollision(Bool on);
  Ragdoll &setUserData(Ptr user);
  Ragdoll &setOwner(Game::Obj *owner);
  Ragdoll &setGroup(Byte g);
  Ragdoll &setDominanceGroup(Byte g);
  Ragdoll &setMaterial(Byte index);
  Ragdoll &ignorePair(Actor &other, Bool ignore);
  // Collision and ray hits on, kinematic and sleeping off (velocities zeroed), or the reverse.
  Ragdoll &setSimulated(Bool on);

  Vec getPosition() const; // the first bone's; zero without bones
  Ragdoll &moveTo(const Vec &pos);

  RagdollBone *findBone(CChar8 *name); // case-insensitive, from the last
  Int findBoneIndex(CChar8 *name) const;
  // The ragdoll bone simulating a skeleton bone (it or its nearest simulated ancestor): 0 when
  // none, -1 for an empty ragdoll.
  Int boneForSkelBone(Int skelBone) const;
  Int boneForSkelBone1(Int skelBone1) const { return boneForSkelBone(skelBone1 - 1); }

  // Each only for the ragdoll's own skeleton.
  Ragdoll &matchPose(const SkelInstance &skel, const Vec &velocity, Bool immediate);
  void applyToSkel(SkelInstance &skel) const;
  void blendToSkel(SkelInstance &skel, Flt blend) const;

  // Version 0, 15 bytes of the first actor's settings (the user pointer written as 0), then the
  // poses when asked. Load fails for another version, a short block or a pose count past the file.
  Bool save(File &f, Bool withPoses) const;
  Bool load(File &f);
};

} // namespace KV
