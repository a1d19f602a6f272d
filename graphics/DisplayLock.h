// The display's lock: every device call anywhere happens while holding it. Taking it makes the GPU
// context current on the taking thread; leaving it for the last time on that thread releases the
// context, so another thread can take the lock and use the device.
// Lock order: a resource store's or the pak set's lock is taken before this one.
#pragma once
#include "misc/Thread.h"

namespace KV {

struct DisplayLockClass {
  void enter();
  void leave();
  Bool ownedByCaller() const { return lock.ownedByCaller(); }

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
  Int depth;
};

} // namespace KV
