// World manager lifetime. Stand-in until the world lands: no world loads, so nothing unloads but
// the path world.
#include "game/World.h"

namespace KV {

GameWorld TheWorld;

void GameWorld::del() { path.del(); }

} // namespace KV
