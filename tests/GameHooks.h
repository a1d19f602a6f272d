// The game's hooks for the frame's tests: each calls the function the test installs, if any.
#pragma once
#include "misc/Types.h"

namespace GameHooks {
extern void (*preInit)();
extern KV::Bool (*init)();
extern void (*shut)();
} // namespace GameHooks
