// The character controller: one dynamic capsule actor with frozen rotation whose velocity is set
// every frame from the wanted walking velocity, a ground probe (a sweep of the shrunk capsule),
// jumps, crouching toward the feet, fly mode, and the rest handling on slopes the physics manager
// was created with. Main thread, inside the world update.
#pragma once
#include "physics/Actor.h"
#include "physics/Query.h"

namespace KV {

class File;
struct Controller;

constexpr Int CONTROLLER_GROUP = 28;
constexpr Int CONTROLLER_RECORD_BYTES = 85;

// One ground probe: the nearest hit around the feet on walkable ground.
struct ControllerHitCallback : PhysHitCallback {
  Bool found = false;
  Flt probeHeight = 0, lowest = 0, highest = 0, bestFraction = 0;
  Controller *controller = nullptr;

  explicit ControllerHitCallback(Controller &c);
  Bool hit(QueryHit &hit) override;
};

struct Controller {
  Bool grounded = false; // forces ground movement (saved; set by no one here)
  Flt crouchHeight = 0;
  Actor actor;
  Bool onGround = false, groundContact = false, crouched = false, jumping = false, fly = false;
  Flt radius = 0, height = 0, currentHeight = 0, airTime = 0, jumpTime = 0;
  Vec lastVelocity = Vec(0, 0, 0), groundNormal = Vec(0, 0, 0), offset = Vec(0, 0, 0);
  Vec hitPos = Vec(0, 0, 0), hitNormal = Vec(0, 0, 0);

  Controller() = default;
  Controller(const Controller &) = delete;
  Controller &operator=(const Controller &) = delete;

  void del(); // no actor, every field zero
  // pos is the capsule's centre; origin, when given, the actor's origin (offset = pos - origin).
  // Radius and height are clamped to what a capsule can be.
  Controller &create(Flt radius, Flt height, const Vec &pos, const Vec *origin = nullptr);
  // One frame of Clock.gameDelta: velocity is the wanted walking velocity, jump an upward speed.
  void step(const Vec &velocity, Bool crouch, Flt jump);
  Controller &setFlyMode(Bool fly);

  // Version 0, the 85-byte block, the actor's record. Load fails for another version, a short
  // block or an unreadable actor record.
  Bool save(File &f) const;
  Bool load(File &f);

 private:
  void setHeight(Flt h);
};

} // namespace KV
