// Engine-wide locks. Their "created" rule lets other globals' constructors and destructors use
// them before they are built and after they are gone.
#include "misc/EngineLocks.h"

namespace KV {

DisplayLockClass DisplayLock;
ThreadLock PhysicsLock;
ThreadLock SoundLock;

// --- display lock ---

static thread_local Int DisplayLockDepth = 0;
// Apart from DisplayLock itself: a plain pointer is set before any constructor runs, so the hook
// survives whichever order the globals are built in.
static void (*ContextHook)(Bool current) = nullptr;

void DisplayLockClass::setContextHook(void (*hook)(Bool current)) { ContextHook = hook; }

void DisplayLockClass::enter() {
  lock.enter();
  if (DisplayLockDepth++ == 0 && ContextHook) ContextHook(true);
}

void DisplayLockClass::leave() {
  if (--DisplayLockDepth == 0 && ContextHook) ContextHook(false);
  lock.leave();
}

DisplayLockStepOut::DisplayLockStepOut() : levels(DisplayLockDepth) {
  for (Int i = 0; i < levels; i++) DisplayLock.leave();
}
DisplayLockStepOut::~DisplayLockStepOut() {
  for (Int i = 0; i < levels; i++) DisplayLock.enter();
}

} // namespace KV
