// Physics manager lifetime.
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
