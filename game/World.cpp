// World manager lifetime. Stand-in until the world lands: no world loads, so nothing unloads.
#include "game/World.h"

namespace KV {

GameWorld TheWorld;

void GameWorld::del() {}

} // namespace KV
