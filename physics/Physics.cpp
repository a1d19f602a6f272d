// The physics manager: creation and the material table, the step, step mode and rate, groups.
#include "physics/Physics.h"
#include "physics/PhysBody.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "math/Scalar.h"
#include "mesh/AnimatedSkeleton.h"
#include "misc/App.h"
#include "misc/Clock.h"
#include "misc/EngineLocks.h"
#include "port/physics/Sdk.h"

namespace KV {

// Owns the simulation scene and drives it once a frame. createTry makes the scene, sets its
// defaults and connects the skeleton and camera hooks; del disconnects them and releases it. A
// beginStep that starts the simulation leaves PhysicsLock held, and endStep collects the results,
// records the simulated time and gives the lock back, so the two must be paired on one thread. The
// setters take the same lock and keep the manager's fields in agreement with the scene.
PhysicsClass Physics;
PhysContactHook PhysicsContactHook = nullptr;
PhysTriggerHook PhysicsTriggerHook = nullptr;

namespace {

// The loaded simulation: the folder the game names (kept with a trailing slash; nothing is
// loaded from it here, the simulation is linked in) and the scene.
struct PhysicsSdkState {
  Str folder;
  Phys::Scene *scene = nullptr;
  Bool stepRunning = false; // guarded by PhysicsLock, held while it is set
  Flt stepStart = 0;
} Sdk;

struct ContactForwarder : Phys::ContactReport {
  void onContact(Phys::Actor *a, Phys::Actor *b, const Vec &normalForce, const Vec &frictionForce) override {
    if (!PhysicsContactHook || !a || !b) return;
    ActorBrief ba = ActorBrief::of(a), bb = ActorBrief::of(b);
    PhysicsContactHook(ba, bb, normalForce, frictionForce);
  }
  void onTrigger(Phys::Actor *trigger, Phys::Actor *other) override {
    if (!PhysicsTriggerHook || !trigger || !other) return;
    ActorBrief bt = ActorBrief::of(trigger), bo = ActorBrief::of(other);
    PhysicsTriggerHook(bt, bo);
  }
} Contacts;

Bool FixedSteps() { return Physics.stepMode == 0; }
Bool CameraStep(CameraPhysicsStep &step) {
  // Mode 1 answers false; there beginStep makes the simulated time equal to the frame's dt.
  if (!Physics.isCreated() || Physics.stepMode != 0) return false;
  step.stepped = Physics.stepped;
  step.time = Physics.simulatedTime;
  step.steppedPrev = Physics.steppedBefore;
  step.timePrev = Physics.simulatedTimeBefore;
  return true;
}
Flt SimulatedTime() { return Physics.simulatedTime; }

void SetMaterials(Phys::Scene *scene, Byte restMode) {
  Phys::Material m0;
  m0.restitution = 0.3f;
  m0.staticFriction = 1.2f;
  m0.dynamicFriction = 1.0f;
  scene->setMaterial(0, m0);

  Phys::Material moving; // the controller while it moves: no grip along up
  moving.restitution = 0;
  moving.staticFriction = 2.5f;
  moving.dynamicFriction = restMode == 1 ? 0 : 2.5f;
  moving.anisotropic = true;
  moving.anisotropyDir = Vec(0, 1, 0);
  moving.staticFrictionV = 2.5f;
  moving.dynamicFrictionV = 0;
  // Multiplying by a restitution of 0 leaves no bounce: against material 0 it is 0 * 0.3 = 0.
  moving.restitutionCombine = Phys::COMBINE_MULTIPLY;
  scene->setMaterial(254, moving);

  Phys::Material standing;
  standing.restitution = 0;
  standing.staticFriction = 12;
  standing.dynamicFriction = 12;
  standing.restitutionCombine = Phys::COMBINE_MULTIPLY;
  // The larger friction counts, so 12 against material 0's 1.2 stays 12.
  standing.frictionCombine = Phys::COMBINE_MAX;
  scene->setMaterial(255, standing);
}

} // namespace

Phys::Scene *PhysicsScene() { return Sdk.scene; }

ActorBrief ActorBrief::of(const Phys::Actor *a) {
  ActorBrief b;
  if (a) {
    b.group = UShort(a->group());
    b.user = a->userData;
    // The actor's name field carries the owner pointer; the cast holds only while whoever sets
    // name stores a Game::Obj there.
    b.owner = static_cast<Game::Obj *>(a->name);
  }
  return b;
}

// --- creation ---

PhysicsClass &PhysicsClass::create(Byte restMode, Bool hardware, const Str &dllFolder) {
  if (!createTry(restMode, hardware, dllFolder))
    ExitWithError("Can't initialize physics.\nPlease make sure you have PhysX DLL files in the application folder, "
                  "and correct path is used for physics initialization method.");
  return *this;
}

Bool PhysicsClass::createTry(Byte restMode, Bool hardware, const Str &dllFolder) {
  // A second creation succeeds without applying its arguments: the rest mode, folder and settings
  // of the existing scene stay.
  if (Sdk.scene) return true;
  // setGravity and ignoreGroupPair enter this lock again further down, so it must be one that its
  // holder can re-enter.
  PhysicsLock.enter();
  controllerRestMode = restMode;
  stepMode = 0;
  stepRateRequested = stepRate = 60;
  hardwareScene = false; // there is no simulation hardware here
  walkableGroup = -1;
  Sdk.folder = dllFolder;
  if (Sdk.folder.length() && Sdk.folder.lastChar() != u'\\' && Sdk.folder.lastChar() != u'/') Sdk.folder += u'\\';
  Sdk.scene = Phys::Scene::create(0.005f);
  if (!Sdk.scene) {
    PhysicsLock.leave();
    return false;
  }
  Sdk.scene->setContactReport(&Contacts);
  ccd = true;
  skinWidth = 0.005f;
  setGravity(Vec(0, -9.8f, 0));
  // The masks are filled before the pairs are ignored, or the cleared bits would be set again.
  // Group 29 ends with bits 30 and 31 clear, 0x3FFFFFFF.
  for (UInt &m : groupMasks) m = 0xFFFFFFFF;
  ignoreGroupPair(29, 30, true);
  ignoreGroupPair(29, 31, true);
  SetMaterials(Sdk.scene, restMode);
  // Sub-steps of 1/60 s, at most 16 a frame, cover frames of up to about 0.267 s.
  Sdk.scene->setTiming(1.f / stepRate, 16);
  SkelPhysics.fixedSteps = FixedSteps;
  SkelPhysics.simulatedTime = SimulatedTime;
  CameraHooks.physicsStep = CameraStep;
  PhysicsLock.leave();
  return true;
}

void PhysicsClass::del() {
  PhysicsLock.enter();
  // A running step is finished while the scene still exists, because endStep fetches its results
  // from it and returns the lock taken by beginStep.
  endStep();
  if (Sdk.scene) {
    SkelPhysics.fixedSteps = nullptr;
    SkelPhysics.simulatedTime = nullptr;
    CameraHooks.physicsStep = nullptr;
    Sdk.scene->release();
    Sdk.scene = nullptr;
  }
  Sdk.folder.del();
  PhysicsLock.leave();
  PhysBodyStore.del();
}

Bool PhysicsClass::isCreated() const { return Sdk.scene != nullptr; }

// --- the step ---

void PhysicsClass::beginStep(Flt dt) {
  Sdk.stepStart = Clock.secondsNow();
  // The last frame's values are saved before this frame overwrites them; CameraStep hands out both
  // pairs.
  steppedBefore = stepped;
  simulatedTimeBefore = simulatedTime;
  // Written as a negation so that a NaN dt also ends here. The lock is not taken and stepRunning
  // stays false, so endStep then only measures the duration.
  if (!(dt > EPS) || !Sdk.scene) {
    stepped = false;
    simulatedTime = 0;
    return;
  }
  PhysicsLock.enter(); // left by endStep
  if (stepMode == 1) {
    // At rate 60 a dt of 0.033 gives 1.98, rounded to 2 sub-steps. A dt of 0.5 gives 30, held to
    // 16, so each sub-step grows to about 0.031 s.
    Int n = Round(dt * Flt(stepRate));
    if (n < 1) n = 1;
    if (n > 16) n = 16;
    // A hair below dt / n, so that the fixed stepping runs exactly n sub-steps and carries
    // almost nothing over.
    Sdk.scene->setTiming(Flt(Dbl(dt) / (n + 5e-7)), n);
    stepped = true;
    simulatedTime = dt;
  }
  Sdk.scene->simulate(dt);
  Sdk.stepRunning = true;
}

void PhysicsClass::endStep() {
  if (Sdk.stepRunning) {
    Sdk.stepRunning = false;
    Sdk.scene->fetchResults();
    // In mode 0 the scene decides how many sub-steps fit. Two at 1/60 s give a simulated time of
    // 0.033 even if dt was 0.04; none leaves stepped false and the time 0.
    if (stepMode == 0) {
      Flt t;
      Int maxSteps, s;
      Sdk.scene->timing(t, maxSteps, s);
      stepped = s > 0;
      simulatedTime = Flt(s) * t;
    }
    stepCount++;
    PhysicsLock.leave();
  }
  stepDuration = Clock.secondsNow() - Sdk.stepStart;
}

// --- settings ---

PhysicsClass &PhysicsClass::setGravity(const Vec &g) {
  // Stored even without a scene, but createTry later replaces it with its own default.
  gravity = g;
  if (Sdk.scene) {
    PhysicsLock.enter();
    Sdk.scene->setGravity(g);
    PhysicsLock.leave();
  }
  return *this;
}

PhysicsClass &PhysicsClass::setStepMode(Int mode) {
  if (!Sdk.scene) return *this;
  PhysicsLock.enter();
  if (mode > 1) mode = 1;
  if (mode < 0) mode = 0;
  if (mode != stepMode) {
    stepMode = mode;
    // Only the change to mode 0 needs this, since in mode 1 beginStep sets the timing anew for
    // each step.
    if (mode == 0) Sdk.scene->setTiming(1.f / stepRate, 16);
  }
  PhysicsLock.leave();
  return *this;
}

PhysicsClass &PhysicsClass::setStepRate(Int perSecond) {
  if (!Sdk.scene) return *this;
  PhysicsLock.enter();
  if (perSecond < 0) perSecond = 0;
  stepRateRequested = perSecond;
  // The refresh rate is read at this call only; a later display change takes effect when the rate
  // is set again.
  Int rate = perSecond ? perSecond : Display.refreshRate > 0 ? Display.refreshRate : 60;
  if (rate != stepRate) {
    stepRate = rate;
    if (stepMode == 0) Sdk.scene->setTiming(1.f / rate, 16);
  }
  PhysicsLock.leave();
  return *this;
}

PhysicsClass &PhysicsClass::ignoreGroupPair(UInt a, UInt b, Bool ignore) {
  // Each mask has 32 bits, and shifting by 32 or more would be undefined.
  if (a >= 32 || b >= 32 || !Sdk.scene) return *this;
  PhysicsLock.enter();
  Sdk.scene->setGroupCollision(a, b, !ignore);
  if (ignore) {
    groupMasks[a] &= ~(1u << b);
    groupMasks[b] &= ~(1u << a);
  } else {
    groupMasks[a] |= 1u << b;
    groupMasks[b] |= 1u << a;
  }
  PhysicsLock.leave();
  return *this;
}

Int PhysicsClass::totalShapes() const { return Sdk.scene ? Sdk.scene->totalShapes() : 0; }

Bool PhysicsClass::pairFlagsIgnore(Phys::Actor *a, Phys::Actor *b) const {
  return Sdk.scene && a && b && (Sdk.scene->pairFlags(a, b) & Phys::PAIR_IGNORE);
}

} // namespace KV
