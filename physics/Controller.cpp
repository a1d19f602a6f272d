// Character controller: creation, the ground probe, the frame step, crouching, rest handling and
// the saved record.
#include "physics/Controller.h"
#include "physics/Physics.h"
#include "math/Plane.h"
#include "misc/Clock.h"
#include "misc/EngineLocks.h"
#include "misc/File.h"
#include "port/physics/Sdk.h"

#include <cmath>
#include <cstring>

namespace KV {

namespace {
// Moves a character by writing the velocity of its capsule actor each frame. Controller::step
// first sweeps a shrunken copy of the capsule downward, while ControllerHitCallback keeps the
// nearest hit that counts as ground; it then chooses between air and ground movement, and ends
// with crouching and rest. The callback writes hitPos and hitNormal straight into the controller,
// where they stay until another probe finds ground. create or a successful load has to come first,
// as step does nothing without an actor.
constexpr Flt PROBE_FACTOR = 0.5555556f, CROUCH_FACTOR = 0.67f, GROUND_KEEP = 0.2f, JUMP_BLOCK = 0.2f;
constexpr Byte MATERIAL_MOVING = 254, MATERIAL_STILL = 255;

// Copies bytes rather than casting, since the record's fields sit at unaligned offsets such as 1
// and 37.
template <typename T> void PutAt(Byte *b, Int at, const T &v) { std::memcpy(b + at, &v, sizeof(T)); }
template <typename T> T GetAt(const Byte *b, Int at) {
  T v;
  std::memcpy(&v, b + at, sizeof(T));
  return v;
}
} // namespace

// --- ground probe ---

ControllerHitCallback::ControllerHitCallback(Controller &c) : controller(&c) {
  // Uses the standing height even while crouched: setHeight keeps the feet in place, so this level
  // holds for both.
  const Flt feet = c.actor.getPosition().y + c.offset.y - c.height * 0.5f;
  probeHeight = c.height * PROBE_FACTOR;
  lowest = feet - Physics.skinWidth - probeHeight * 0.1f;
  highest = feet + c.radius + probeHeight * 0.05f;
}

Bool ControllerHitCallback::hit(QueryHit &h) {
  // The shrunk capsule starts inside the controller's own one: never ground.
  if (h.actor == controller->actor.actor) return true;
  if (h.pos.y < lowest || h.pos.y > highest) return true;
  // 0.65 allows slopes up to about 49 degrees from level. Steeper hits count only in the walkable
  // group, and a negative walkableGroup turns that exception off.
  if (h.normal.y < 0.65f && !(Physics.walkableGroup >= 0 && h.group == Physics.walkableGroup)) return true;
  // The first accepted hit is taken at any fraction; later ones must be strictly nearer.
  if (found && !(bestFraction > h.frac)) return true;
  if (controller->actor.pairIgnored(h)) return true;
  found = true;
  controller->hitPos = h.pos;
  controller->hitNormal = h.normal;
  bestFraction = h.frac;
  return true;
}

// --- creation ---

void Controller::del() {
  actor.del();
  grounded = onGround = groundContact = crouched = jumping = fly = false;
  crouchHeight = radius = height = currentHeight = airTime = jumpTime = 0;
  lastVelocity = groundNormal = offset = hitPos = hitNormal = Vec(0, 0, 0);
}

Controller &Controller::create(Flt r, Flt h, const Vec &pos, const Vec *origin) {
  del();
  // The height is corrected last because raising the radius to four skin widths can make it too
  // short. With a thin skin, radius 1 and height 1 give radius 0.495 and height 1.
  r = Min(r, (h - 0.01f) / 2);
  r = Max(r, 4 * Physics.skinWidth);
  h = Max(h, 2 * r + 0.01f);
  radius = r;
  height = currentHeight = h;
  crouchHeight = h * CROUCH_FACTOR;
  offset = origin ? pos - *origin : Vec(0, 0, 0);
  actor.create(Capsule(r, h, pos, Vec(0, 1, 0)), 1, origin, false);
  actor.freezeRotation(true).setMaterial(MATERIAL_MOVING).setGroup(CONTROLLER_GROUP).setDamping(1);
  return *this;
}

void Controller::setHeight(Flt h) {
  if (!actor.actor || !actor.actor->shapes() || actor.actor->shapeKind(0) != Phys::GEOM_CAPSULE) return;
  h = Max(h, 2 * radius + 0.01f);
  currentHeight = h;
  Matrix local = actor.actor->shapeLocalPose(0);
  // The centre shifts by half the change, which keeps the feet still: from 1.8 to 1.2 it drops 0.3
  // and the top drops 0.6.
  local.pos = Vec(offset.x, offset.y + (currentHeight - height) / 2, offset.z);
  PhysicsLock.enter();
  // Heights here include both caps, while the shape takes only the part between them.
  actor.actor->setShapeCapsule(0, radius, h - 2 * radius, local);
  PhysicsLock.leave();
}

Controller &Controller::setFlyMode(Bool on) {
  if (on != fly) {
    fly = on;
    actor.setGravity(!fly);
  }
  return *this;
}

// --- step ---

void Controller::step(const Vec &velocity, Bool crouch, Flt jump) {
  if (!actor.is()) return;
  const Flt dt = Clock.gameDelta;
  if (!actor.isSleeping()) {
    if (jumping) {
      jumpTime += dt;
      if (jumpTime > JUMP_BLOCK) {
        jumping = false;
        jumpTime = 0;
      }
    } else if (Physics.stepped) {
      // Skipped during the first 0.2 seconds of a jump, when the ground just left would still be
      // found. A frame without a physics step keeps the previous result.
      ControllerHitCallback cb(*this);
      const Flt d = Physics.skinWidth * 3 + cb.probeHeight * 0.03f;
      Vec dir = velocity;
      dir.normalize();
      // Taking off more than 1 from a unit vector keeps the sweep pointing down even for a
      // velocity straight up: 1 - 1.1 = -0.1.
      dir.y -= 1.1f;
      dir.setLength(d + 0.1f);
      Shape probe = actor.firstShape(false);
      probe.extend(-d);
      const UInt groups = Physics.groupMasks[CONTROLLER_GROUP];
      Physics.sweep(probe, dir, cb, groups);
      // When contact is about to be lost, the opposite horizontal direction is tried too, which
      // finds ground behind a character passing an edge.
      if (groundContact && !cb.found) Physics.sweep(probe, Vec(-dir.x, dir.y, -dir.z), cb, groups);
      groundContact = cb.found;
      if (groundContact) {
        groundNormal = hitNormal;
        // A level or downward normal is tilted up before the division by its y in the ground
        // movement: (1, 0, 0) becomes about (0.71, 0.71, 0).
        if (hitNormal.y <= 0.01f) groundNormal = Normalize(Vec(hitNormal.x, hitNormal.y + 1, hitNormal.z));
      }
    }
    if (groundContact) {
      onGround = true;
      airTime = 0;
    } else {
      airTime += dt;
      // onGround outlives contact by 0.2 seconds, so a jump just after leaving an edge still
      // works.
      if (airTime > GROUND_KEEP) onGround = false;
    }
  }

  if (fly || !(onGround || grounded)) {
    // In the air the wanted velocity acts as an acceleration. Clearing lastVelocity keeps the
    // landing frame from subtracting a walk that was never set.
    actor.applyVelocityChange(velocity * dt);
    lastVelocity = Vec(0, 0, 0);
  } else {
    Vec v = velocity;
    const Flt len = v.length();
    if (groundContact && len != 0 && groundNormal.y != 0) {
      // Along the vertical onto the ground plane through the origin, then back to its length.
      Vec p(v.x, -(v.x * groundNormal.x + v.z * groundNormal.z) / groundNormal.y, v.z);
      p.setLength(len);
      // A jump ignores a downhill slope, which would otherwise take away from its upward speed.
      if (!(jump != 0 && p.y < 0)) v = p;
    }
    // The last walking velocity is taken out of the current one, so that c keeps what came from
    // elsewhere, such as pushes, and is added to the new walk.
    Vec c = actor.getVelocity();
    if (Sign(c.y) == Sign(lastVelocity.y)) {
      const Int before = Sign(c.y);
      c.y -= lastVelocity.y;
      // The subtraction stops at zero: 2 less 3 gives 0, not -1.
      if (Sign(c.y) != before) c.y = 0;
    }
    Vec2 a(c.x, c.z), b(lastVelocity.x, lastVelocity.z);
    const Flt la = a.length(), lb = b.length();
    if (la > 0 && lb > 0) {
      const Flt cosine = (a.x * b.x + a.y * b.y) / (la * lb);
      if (cosine > 0) {
        // Only the share of the old walk along the present motion is removed: speeds 5 and 3 in
        // one direction give 0.4, leaving 2.
        const Flt s = Max(0.f, la - cosine * lb) / la;
        c.x *= s;
        c.z *= s;
      }
    }
    Vec next = v + c;
    lastVelocity = v;
    if (jump != 0 && !jumping && onGround) {
      next.y += jump;
      groundContact = onGround = false;
      jumping = true;
    }
    actor.setVelocity(next);
  }

  if (crouch != crouched) {
    if (crouch) {
      setHeight(crouchHeight);
      crouched = true;
    } else if (!actor.sweep(Vec(0, height - currentHeight, 0), nullptr)) {
      // Reached only when the sweep over the missing height is clear; otherwise the character
      // stays crouched and tries again next frame.
      setHeight(height);
      crouched = false;
    }
  }

  // Resting applies to slopes only, at a wanted speed of about 0.1 or less.
  const Bool still = onGround && hitNormal.y < 0.99f && velocity.length2() <= 0.010000001f;
  switch (Physics.controllerRestMode) {
    case 1: actor.setMaterial(still ? MATERIAL_STILL : MATERIAL_MOVING); break;
    // fly is included because this call would otherwise turn gravity back on in fly mode.
    case 2: actor.setGravity(!(still || fly)); break;
    case 3:
      actor.freezePosX(still);
      actor.freezePosZ(still);
      break;
    default: break;
  }
}

// --- saved record ---

Bool Controller::save(File &f) const {
  f.putVarUInt(0);
  Byte b[CONTROLLER_RECORD_BYTES];
  b[0] = Byte(crouched | onGround << 1 | groundContact << 2 | jumping << 3 | fly << 4 | grounded << 5);
  PutAt(b, 1, radius);
  PutAt(b, 5, height);
  PutAt(b, 9, currentHeight);
  PutAt(b, 13, crouchHeight);
  PutAt(b, 17, airTime);
  PutAt(b, 21, jumpTime);
  PutAt(b, 25, lastVelocity);
  PutAt(b, 37, groundNormal);
  PutAt(b, 49, offset);
  PutAt(b, 61, hitPos);
  PutAt(b, 73, hitNormal);
  f.put(b, CONTROLLER_RECORD_BYTES);
  return actor.save(f) && f.is();
}

Bool Controller::load(File &f) {
  del();
  UInt version;
  Byte b[CONTROLLER_RECORD_BYTES];
  // A short block would build the capsule from garbage.
  if (!f.getVarUInt(version) || version != 0 || !f.get(b, CONTROLLER_RECORD_BYTES)) return false;
  crouched = b[0] & 1;
  onGround = b[0] >> 1 & 1;
  groundContact = b[0] >> 2 & 1;
  jumping = b[0] >> 3 & 1;
  fly = b[0] >> 4 & 1;
  grounded = b[0] >> 5 & 1;
  radius = GetAt<Flt>(b, 1);
  height = GetAt<Flt>(b, 5);
  currentHeight = GetAt<Flt>(b, 9);
  crouchHeight = GetAt<Flt>(b, 13);
  airTime = GetAt<Flt>(b, 17);
  jumpTime = GetAt<Flt>(b, 21);
  lastVelocity = GetAt<Vec>(b, 25);
  groundNormal = GetAt<Vec>(b, 37);
  offset = GetAt<Vec>(b, 49);
  hitPos = GetAt<Vec>(b, 61);
  hitNormal = GetAt<Vec>(b, 73);
  // The negated comparisons also reject NaN, which fails every ordered comparison.
  if (!(radius > 0) || !(height >= 2 * radius) || !std::isfinite(height) || !std::isfinite(offset.x + offset.y + offset.z)) {
    del();
    return false;
  }
  const Vec zero(0, 0, 0);
  if (!actor.createTry(Capsule(radius, height, offset, Vec(0, 1, 0)), 1, &zero, false)) return false;
  if (!actor.load(f)) return false;
  actor.setGroup(CONTROLLER_GROUP);
  // Comes last because it resizes the shape that createTry built at standing height.
  setHeight(currentHeight);
  return true;
}

} // namespace KV
