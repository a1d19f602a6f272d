// Engine-wide locks of the subsystems that are shared between threads.
// Lock order, first taken first: SoundLock; a resource store's or the pak set's lock; DisplayLock.
// The sound device's mixer lock (port/audio) is taken last, inside SoundLock, and takes nothing.
#pragma once
#include "misc/Thread.h"

namespace KV {

// The display's lock: every device call anywhere happens while holding it. Taking it makes the GPU
// context current on the taking thread; leaving it for the last time on that thread releases the
// context, so another thread can take the lock and use the device. The display installs the part
// that switches the context; until then the lock is a plain recursive lock.
struct DisplayLockClass {
  void enter();
  void leave();
  Bool ownedByCaller() const { return lock.ownedByCaller(); }
  // Called with true when a thread takes the lock first, with false when it leaves it last.
  static void setContextHook(void (*hook)(Bool current));

  ThreadLock lock;
};
extern DisplayLockClass DisplayLock;

// Holds DisplayLock for a scope.
struct DisplayLockScope {
  DisplayLockScope() { DisplayLock.enter(); }
  ~DisplayLockScope() { DisplayLock.leave(); }
  DisplayLockScope(const DisplayLockScope &) = delete;
  DisplayLockScope &operator=(const DisplayLockScope &) = delete;
};

// Leaves DisplayLock for a scope, as often as the calling thread holds it, and takes it back as
// often at the end: a thread that holds it steps out while it waits for a lock that comes first.
struct DisplayLockStepOut {
  DisplayLockStepOut();
  ~DisplayLockStepOut();
  DisplayLockStepOut(const DisplayLockStepOut &) = delete;
  DisplayLockStepOut &operator=(const DisplayLockStepOut &) = delete;

 private:
  Int levels;
};

// Held around every call into the physics simulation: stepping, actor and joint changes, queries,
// and the simulation's deletion.
extern ThreadLock PhysicsLock;
// Held around every sound call: the sound thread's servicing of buffers and streams, and each
// play, stop and volume change made by other threads. Recursive; opening a stream under it reads
// the pak set, so it is never taken while DisplayLock is held.
extern ThreadLock SoundLock;

} // namespace KV
