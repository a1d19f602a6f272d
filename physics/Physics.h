// The physics manager as the application's shutdown drives it.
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
