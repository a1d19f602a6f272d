// The world manager and the stores of world data, as the application's shutdown empties them.
// Stand-in until the world lands: no world can be loaded, so there is nothing to unload; the
// world's path world is real.
#pragma once
#include "game/PathWorld.h"
#include "misc/Types.h"

namespace KV {

struct GameWorld {
  PathWorld path; // the game world's navigation (driving thread only)

  // Stops the area loader (waiting without limit) and unloads every area and object.
  void del();
};
extern GameWorld TheWorld;

// Empty the object-parameter and enumeration stores (game/ObjectParams.cpp).
void ObjectParamsStoreClear();
void EnumStoreClear();

} // namespace KV
