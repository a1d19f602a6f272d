// Physics manager lifetime. Stand-in until the physics subsystem lands.
#include "physics/Physics.h"
#include "misc/EngineLocks.h"

namespace KV {

PhysicsClass Physics;

void PhysicsClass::del() {
  PhysicsLock.enter();
  created = false;
  PhysicsLock.leave();
}

} // namespace KV
