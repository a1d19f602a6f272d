// World manager lifetime. No world can be loaded yet, so there is nothing to unload.
#include "game/World.h"

namespace KV {

GameWorld TheWorld;

void GameWorld::del() {}
void ObjectParamsStoreClear() {}
void EnumStoreClear() {}

} // namespace KV
