// The physics manager: the one scene, its material table, collision groups, gravity and the
// time step the world manager starts and finishes once a frame. Every other physics type reaches
// the simulation through the scene made here, under PhysicsLock (misc/EngineLocks.h).
// Sections: actor briefs and hooks, the manager, queries (physics/Query.cpp).
#pragma once
#include "math/Vec.h"
#include "misc/Str.h"

namespace KV {

namespace Game {
struct Obj;
}
namespace Phys {
class Scene;
class Actor;
} // namespace Phys

struct Ball;
struct Box;
struct OrientedBox;
struct Capsule;
struct Shape;
struct QueryHit;
struct PhysHitCallback;
struct PhysCutsCallback;

// --- actor briefs and hooks ---

// What hooks and cut queries learn of an actor.
struct ActorBrief {
  UShort group = 0;
  Ptr user = nullptr;
  Game::Obj *owner = nullptr;

  static ActorBrief of(const Phys::Actor *a);
};

// Nothing in the engine sets them; a game may. Called from Physics::endStep.
typedef void (*PhysContactHook)(ActorBrief &a, ActorBrief &b, const Vec &normalForce, const Vec &frictionForce);
typedef void (*PhysTriggerHook)(ActorBrief &trigger, ActorBrief &other);
extern PhysContactHook PhysicsContactHook;
extern PhysTriggerHook PhysicsTriggerHook;

// --- the manager ---

// Fields are written under PhysicsLock on the main thread; other threads only read them.
struct PhysicsClass {
  Int walkableGroup = -1;
  Bool ccd = false, hardwareScene = false;
  Bool stepped = false, steppedBefore = false;
  Byte controllerRestMode = 0;
  Int stepRateRequested = 60, stepRate = 60;
  UInt stepCount = 0;
  UInt groupMasks[32] = {};
  Flt skinWidth = 0.005f;
  Flt stepDuration = 0, simulatedTime = 0, simulatedTimeBefore = 0;
  Vec gravity = Vec(0, 0, 0);
  Int stepMode = 0; // 0: fixed sub-steps of 1/stepRate; 1: each frame split into equal sub-steps

  // createTry, or the end of the program with the initialisation message.
  PhysicsClass &create(Byte controllerRestMode, Bool hardware, const Str &dllFolder);
  Bool createTry(Byte controllerRestMode, Bool hardware, const Str &dllFolder);
  // Under PhysicsLock: finishes a running step, releases the scene, empties the body store.
  void del();
  Bool isCreated() const;

  void beginStep(Flt dt);
  void endStep();

  PhysicsClass &setGravity(const Vec &g);
  PhysicsClass &setStepMode(Int mode);
  PhysicsClass &setStepRate(Int perSecond); // 0 and below: the display's refresh rate, else 60
  PhysicsClass &ignoreGroupPair(UInt a, UInt b, Bool ignore);
  Int totalShapes() const;
  Bool pairFlagsIgnore(Phys::Actor *a, Phys::Actor *b) const;

  // --- queries ---
  // Groups are masks: bit g for group g. Everything answers false or reports nothing without a scene.
  Bool rayCast(const Vec &start, const Vec &move, QueryHit *hit, UInt groups) const;
  Bool sweep(const Ball &ball, const Vec &move, QueryHit *hit, UInt groups) const;
  Bool sweepTo(Ball &ball, const Vec &move, UInt groups) const; // the ball ends where it stops
  void sweep(const Ball &ball, const Vec &move, PhysHitCallback &callback, UInt groups) const;
  void sweep(const Box &box, const Vec &move, PhysHitCallback &callback, UInt groups) const;
  void sweep(const OrientedBox &box, const Vec &move, PhysHitCallback &callback, UInt groups) const;
  void sweep(const Capsule &capsule, const Vec &move, PhysHitCallback &callback, UInt groups) const;
  void sweep(const Shape &shape, const Vec &move, PhysHitCallback &callback, UInt groups) const;
  void cuts(const Ball &ball, PhysCutsCallback &callback, UInt groups) const;

  void drawDebug();
};
extern PhysicsClass Physics;

// The scene; null without physics. Read by the other physics files only.
Phys::Scene *PhysicsScene();

} // namespace KV
