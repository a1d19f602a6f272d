// An actor: the engine's null-safe handle to one rigid body of the scene (static, dynamic or
// kinematic) with one or more shapes, its owner, its physical-mesh references, and its saved
// dynamic state. With an empty actor every setter does nothing and every getter gives the value
// noted beside it. Actors are made, changed and deleted on the main thread.
// Sections: the actor, creation (physics/ActorCreate.cpp), queries (physics/Query.cpp).
#pragma once
#include "math/Matrix.h"
#include "math/Shape.h"
#include "misc/Mems.h"

#include <vector>

namespace KV {

namespace Game {
struct Obj;
}
namespace Phys {
class Actor;
}

class File;
struct PhysMesh;
struct PhysPart;
struct PhysBody;
struct QueryHit;
struct PhysHitCallback;
struct PhysCutsCallback;

// Batch meshes' actors are scene actors (Phys::Actor) that the mesh releases on deletion: this
// installs their release (from the scene, if there is one); start-up calls it.
void InstallBatchMeshActorRelease();

// Actor record flags of the saved form.
enum ActorSaveFlag : UInt {
  ACTOR_SAVE_FROZEN_POS_X = 0x001,
  ACTOR_SAVE_FROZEN_POS_Y = 0x002,
  ACTOR_SAVE_FROZEN_POS_Z = 0x004,
  ACTOR_SAVE_FROZEN_ROT = 0x008,
  ACTOR_SAVE_KINEMATIC = 0x010,
  ACTOR_SAVE_GRAVITY = 0x020,
  ACTOR_SAVE_RAY_HITS = 0x040,
  ACTOR_SAVE_COLLISION = 0x080,
  ACTOR_SAVE_TRIGGER = 0x100,
  ACTOR_SAVE_SLEEPING = 0x200,
  ACTOR_SAVE_CCD = 0x400,
};

constexpr Int ACTOR_RECORD_BYTES = 99;
constexpr UInt ACTOR_SAVE_ALL = 0x7FF;

// What a saved record puts back, read alike from an actor's record and a ragdoll's block: the
// flag bits the record carries, and its motion when it holds one.
struct ActorSavedState {
  UInt flags = 0;
  UInt carried = ACTOR_SAVE_ALL; // the ActorSaveFlag bits the record has; the others stay
  Bool clearsKinematic = false;  // a clear kinematic bit makes the actor dynamic; else only raises
  Bool motion = false;           // pose and velocities follow
  Matrix pose = Matrix().identity();
  Vec velocity = Vec(0, 0, 0), angularVelocity = Vec(0, 0, 0);
};

struct Actor {
  Phys::Actor *actor = nullptr; // null: empty
  Mems<PhysMesh *> meshes;      // one counted reference per mesh the shapes use

  Actor() = default;
  Actor(const Actor &) = delete;
  Actor &operator=(const Actor &) = delete;
  ~Actor() { del(); }

  Bool is() const { return actor != nullptr; }
  void del(); // under PhysicsLock while the scene exists
  void takeMeshes(const std::vector<PhysMesh *> &list); // the array becomes list, one reference each

  // --- position and motion ---
  Vec getPosition() const;                  // zero
  Actor &setPosition(const Vec &pos);
  Matrix pose() const;                      // identity
  Actor &setPose(const Matrix &m);
  Matrix3x3 orientation() const;            // identity
  Vec massCenter() const;                   // zero
  Actor &movePosition(const Vec &pos);      // kinematic moves
  Actor &movePose(const Matrix &m);
  Vec getVelocity() const;                  // zero
  Actor &setVelocity(const Vec &v);
  Vec getAngularVelocity() const;           // zero
  Actor &setAngularVelocity(const Vec &v);
  Actor &applyTorque(const Vec &t);
  Actor &applyVelocityChange(const Vec &v);
  Actor &applyAcceleration(const Vec &a);
  Actor &setDamping(Flt damping);           // a rate per second
  Actor &setAngularDamping(Flt damping);
  Flt damping() const;                      // 0
  Flt angularDamping() const;               // 0
  Flt mass() const;                         // 0
  Actor &setMass(Flt mass);
  Flt sleepEnergy() const;                  // 0
  Actor &setSleepEnergy(Flt e);
  Bool isSleeping() const;                  // false
  Actor &setSleeping(Bool sleep);           // false wakes it with a counter of 1

  // --- body flags ---
  Bool isKinematic() const;                 // false
  Actor &setKinematic(Bool on);
  Bool gravity() const;                     // true
  Actor &setGravity(Bool on);
  Actor &freezePosX(Bool on);
  Actor &freezePosY(Bool on);
  Actor &freezePosZ(Bool on);
  Actor &freezeRotation(Bool on);
  Bool frozenPosX() const;                  // false
  Bool frozenPosY() const;                  // false
  Bool frozenPosZ() const;                  // false
  Bool frozenRotation() const;              // false: any axis

  // --- actor and shape flags ---
  Bool collision() const;                   // true
  Actor &setCollision(Bool on);
  Actor &setShapeFlag(UInt flag, Bool on);
  Bool rayHits() const;                     // true
  Actor &setRayHits(Bool on);
  Bool trigger() const;                     // false: the first shape
  Actor &setTrigger(Bool on);
  Bool continuousCollision() const;         // false
  Actor &setContinuousCollision(Bool on);

  // --- groups, material, user data ---
  UInt getGroup() const;                    // 0
  Actor &setGroup(Byte g);                  // above 30: 31
  UInt getDominanceGroup() const;           // 0
  Actor &setDominanceGroup(Byte g);
  UInt material() const;                    // 0
  Actor &setMaterial(Byte index);
  Ptr getUserData() const;                  // null
  Actor &setUserData(Ptr user);
  Game::Obj *getOwner() const;              // null
  Actor &setOwner(Game::Obj *owner);

  // --- pairs ---
  Actor &ignorePair(Actor &other, Bool ignore);
  Bool pairIgnored(const QueryHit &hit) const;

  // The first shape in the actor's frame (local) or in world space; kind 0 for none.
  Shape firstShape(Bool local) const;

  // --- saved state ---
  // Version 0, then the 99-byte record. The user pointer is written as 0 and never read back:
  // a saved pointer is stale in the next run.
  Bool save(File &f) const;
  Bool load(File &f);
  // The ActorSaveFlag bits of the present state; zero for an empty actor.
  UInt savedFlags() const;
  // Pose, continuous collision, velocities, the other flags, and the sleep state last: switching
  // continuous collision sleeps and wakes the actor, and a pose or velocity may wake it.
  // Frozen bits only ever raise: the body the actor was made from may freeze more.
  Actor &loadState(const ActorSavedState &state);

  // --- creation (physics/ActorCreate.cpp) ---
  Bool createTry(const Box &box, Flt density = 1, const Vec *center = nullptr, Bool kinematic = false);
  Bool createTry(const OrientedBox &box, Flt density = 1, const Vec *center = nullptr, Bool kinematic = false);
  Bool createTry(const Ball &ball, Flt density = 1, const Vec *center = nullptr, Bool kinematic = false);
  Bool createTry(const Capsule &capsule, Flt density = 1, const Vec *center = nullptr, Bool kinematic = false);
  Bool createTry(const Tube &tube, Flt density = 1, const Vec *center = nullptr, Bool kinematic = false);
  Bool createTry(const Plane &plane);
  Bool createTry(const Shape &shape, Flt density = 1, const Vec *center = nullptr, Bool kinematic = false);
  // Shape parts scaled unless scale is 1; mesh parts through their scaled meshes. Densities
  // multiply: caller × body × part. A body without parts leaves the actor empty (true).
  Bool createTry(PhysPart &part, Flt density = 1, Flt scale = 1, Bool kinematic = false);
  Bool createTry(PhysBody &body, Flt density = 1, Flt scale = 1, Bool kinematic = false);
  // The exiting forms: a failure ends the program with a diagnosis.
  Actor &create(PhysBody &body, Flt density = 1, Flt scale = 1, Bool kinematic = false);
  Actor &create(const Ball &ball, Flt density = 1, const Vec *center = nullptr, Bool kinematic = false);
  Actor &create(const Capsule &capsule, Flt density = 1, const Vec *center = nullptr, Bool kinematic = false);

  // --- queries (physics/Query.cpp) ---
  Bool sweep(const Vec &move, QueryHit *hit) const;
  void sweepShapes(const Vec &move, PhysHitCallback &callback) const;
  Bool cuts(UInt groups) const;
  void cuts(PhysCutsCallback &callback, UInt groups) const;
};

} // namespace KV
