// Threads and synchronisation of the operating system, over POSIX threads:
// - Lock: a recursive lock that knows its owning thread. The caller initialises it before use and
//   frees it when no thread holds it; only the thread that entered it may leave it.
// - Event: an auto-reset event (a mutex, a condition variable and a flag). A signal releases one
//   wait, or the next one when nobody waits; a successful wait resets it. Nobody may wait on an
//   event while it is deleted.
// - ThreadHandle: a thread that is created suspended. Suspension is cooperative: a thread suspends
//   only itself (ThreadSuspendSelf), and ThreadResume wakes it; a resume that comes before the
//   suspend is kept, so the pair cannot lose a wake-up. No thread is ever stopped or suspended
//   from outside. The handle lives until both the owner has released it and the thread has ended.
// Thread ids are the kernel's ids of the threads, never 0. Priorities -2..2 become nice values
// around the creator's; where the process may not change them they stay as they are.
#pragma once
#include "misc/Types.h"

#include <atomic>

namespace KV {
namespace OS {

// --- thread ids ---
UInt CurrentThreadId();

// --- locks ---
struct Lock {
  alignas(8) Byte mutex[48]; // the system mutex, opaque here
  std::atomic<UInt> owner;   // id of the owning thread, 0 = none
  Int depth;                 // enters of the owner that are not yet left
};

void LockInit(Lock &lock);
void LockFree(Lock &lock);
void LockEnter(Lock &lock);
Bool LockTryEnter(Lock &lock); // enters at once or not at all: false while another thread holds it
void LockLeave(Lock &lock); // a leave by a thread that does not own the lock does nothing
inline Bool LockOwnedByCaller(const Lock &lock) {
  return lock.owner.load(std::memory_order_relaxed) == CurrentThreadId();
}

// --- events ---
struct Event;

Event *EventCreate(); // not signalled; null when the system has no resources for it
void EventDelete(Event *event);
void EventSignal(Event *event);
Bool EventWait(Event *event, Int ms); // ms < 0: no limit; false on time-out

// --- threads ---
struct ThreadHandle;
typedef void (*ThreadStart)(Ptr arg);

// A new thread that runs start(arg) after its first ThreadResume; null when it cannot be made.
ThreadHandle *ThreadCreate(ThreadStart start, Ptr arg);
// Wakes the thread from its suspension, or lets its next ThreadSuspendSelf return at once.
void ThreadResume(ThreadHandle *thread);
// Called by the thread itself: waits for a ThreadResume.
void ThreadSuspendSelf(ThreadHandle *thread);
// level -2..2 (lowest .. highest); false when the system refused it or the thread has ended.
Bool ThreadSetPriority(ThreadHandle *thread, Int level);
// Waits until start has returned (ms < 0: no limit); false on time-out.
Bool ThreadWaitEnd(ThreadHandle *thread, Int ms);
// The owner lets go of the handle: an ended thread is joined, a running one goes on detached and
// frees the handle itself when it ends. The handle may not be used by the owner afterwards.
void ThreadRelease(ThreadHandle *thread);

} // namespace OS
} // namespace KV
