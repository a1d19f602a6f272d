// Engine-wide locks of the subsystems that are shared between threads.
#pragma once
#include "misc/Thread.h"

namespace KV {

// Held around every call into the physics simulation: stepping, actor and joint changes, queries,
// and the simulation's deletion.
extern ThreadLock PhysicsLock;
// Held around every sound call: the sound thread's servicing of buffers and streams, and each
// play, stop and volume change made by other threads.
extern ThreadLock SoundLock;

} // namespace KV
