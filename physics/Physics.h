// The physics manager as the application's shutdown drives it.
// Stand-in until the physics subsystem lands: no scene exists, so there is nothing to release.
#pragma once
#include "misc/Types.h"

namespace KV {

struct PhysicsClass {
  Bool created = false;

  // Under PhysicsLock: stops the simulation, deletes the simulation and empties the body store.
  void del();
};
extern PhysicsClass Physics;

} // namespace KV
