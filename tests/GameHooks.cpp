// The game's entry points for every test program linked with the frame.
#include "GameHooks.h"
#include "misc/App.h"

namespace GameHooks {
void (*preInit)() = nullptr;
KV::Bool (*init)() = nullptr;
void (*shut)() = nullptr;
} // namespace GameHooks

void KV::GamePreInit() {
  if (GameHooks::preInit) GameHooks::preInit();
}
KV::Bool KV::GameInit() { return GameHooks::init ? GameHooks::init() : true; }
void KV::GameShut() {
  if (GameHooks::shut) GameHooks::shut();
}
