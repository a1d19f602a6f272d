// Engine-wide locks. Their "created" rule lets other globals' constructors and destructors use
// them before they are built and after they are gone.
#include "misc/EngineLocks.h"

namespace KV {

ThreadLock PhysicsLock;
ThreadLock SoundLock;

} // namespace KV
