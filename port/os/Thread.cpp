// Threads and synchronisation over POSIX: thread ids, locks, events, threads.
#include "port/os/Thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <new>

namespace KV {
namespace OS {

// --- thread ids ---

// gettid is a system call: cached per thread. Constant-initialised, so no guard on each read.
static thread_local UInt CachedThreadId = 0;

static inline UInt ThreadIdNow() {
  UInt id = CachedThreadId;
  if (!id) CachedThreadId = id = UInt(gettid());
  return id;
}

// A forked child is a new thread of a new process: its id must be read again.
static const int ForkHandler = pthread_atfork(nullptr, nullptr, [] { CachedThreadId = 0; });

UInt CurrentThreadId() { return ThreadIdNow(); }

// --- locks ---

static_assert(sizeof(pthread_mutex_t) <= sizeof(Lock::mutex) && alignof(pthread_mutex_t) <= 8,
              "Lock::mutex holds a pthread_mutex_t");

static inline pthread_mutex_t *MutexOf(Lock &lock) { return reinterpret_cast<pthread_mutex_t *>(lock.mutex); }

void LockInit(Lock &lock) {
  new (lock.mutex) pthread_mutex_t;
  pthread_mutex_init(MutexOf(lock), nullptr); // a plain mutex: recursion is counted in depth
  lock.owner.store(0, std::memory_order_relaxed);
  lock.depth = 0;
}

void LockFree(Lock &lock) { pthread_mutex_destroy(MutexOf(lock)); }

// owner is written only by the thread that holds the mutex, so a thread reads its own id there
// only while it is the owner; relaxed order is enough for that comparison.
void LockEnter(Lock &lock) {
  UInt self = ThreadIdNow();
  if (lock.owner.load(std::memory_order_relaxed) == self) {
    lock.depth++;
    return;
  }
  pthread_mutex_lock(MutexOf(lock));
  lock.owner.store(self, std::memory_order_relaxed);
  lock.depth = 1;
}

Bool LockTryEnter(Lock &lock) {
  UInt self = ThreadIdNow();
  if (lock.owner.load(std::memory_order_relaxed) == self) {
    lock.depth++;
    return true;
  }
  if (pthread_mutex_trylock(MutexOf(lock))) return false;
  lock.owner.store(self, std::memory_order_relaxed);
  lock.depth = 1;
  return true;
}

void LockLeave(Lock &lock) {
  if (lock.owner.load(std::memory_order_relaxed) != ThreadIdNow()) return;
  if (--lock.depth > 0) return;
  lock.owner.store(0, std::memory_order_relaxed);
  pthread_mutex_unlock(MutexOf(lock));
}

// --- waiting with a time limit ---

static Bool InitCond(pthread_cond_t &cond) {
  pthread_condattr_t attr;
  if (pthread_condattr_init(&attr)) return false;
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC); // time limits must not follow the wall clock
  Bool ok = pthread_cond_init(&cond, &attr) == 0;
  pthread_condattr_destroy(&attr);
  return ok;
}

static timespec DeadlineIn(Int ms) {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  t.tv_sec += ms / 1000;
  t.tv_nsec += long(ms % 1000) * 1000000L;
  if (t.tv_nsec >= 1000000000L) {
    t.tv_sec++;
    t.tv_nsec -= 1000000000L;
  }
  return t;
}

// Waits on cond (its mutex held) until *flag is set; false when the time runs out first.
static Bool WaitFor(pthread_cond_t &cond, pthread_mutex_t &mutex, const Bool &flag, Int ms) {
  if (ms < 0) {
    while (!flag) pthread_cond_wait(&cond, &mutex);
    return true;
  }
  timespec deadline = DeadlineIn(ms);
  while (!flag)
    if (pthread_cond_timedwait(&cond, &mutex, &deadline) == ETIMEDOUT) return flag;
  return true;
}

// --- events ---

struct Event {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  Bool signalled = false;
};

Event *EventCreate() {
  Event *event = new Event;
  if (pthread_mutex_init(&event->mutex, nullptr)) {
    delete event;
    return nullptr;
  }
  if (!InitCond(event->cond)) {
    pthread_mutex_destroy(&event->mutex);
    delete event;
    return nullptr;
  }
  return event;
}

void EventDelete(Event *event) {
  if (!event) return;
  pthread_cond_destroy(&event->cond);
  pthread_mutex_destroy(&event->mutex);
  delete event;
}

void EventSignal(Event *event) {
  pthread_mutex_lock(&event->mutex);
  event->signalled = true;
  pthread_cond_signal(&event->cond);
  pthread_mutex_unlock(&event->mutex);
}

Bool EventWait(Event *event, Int ms) {
  pthread_mutex_lock(&event->mutex);
  Bool got = WaitFor(event->cond, event->mutex, event->signalled, ms);
  if (got) event->signalled = false; // auto-reset: this wait takes the signal
  pthread_mutex_unlock(&event->mutex);
  return got;
}

// --- threads ---

struct ThreadHandle {
  pthread_t thread;
  pthread_mutex_t mutex;
  pthread_cond_t cond;     // resumed, started and ended changes
  Bool resumed = false;    // a resume that no suspend has taken yet
  Bool started = false;    // tid is known
  Bool ended = false;      // start has returned
  UInt tid = 0;
  Int baseNice = 0;        // the creator's nice value: level 0
  std::atomic<Int> refs{2}; // the owner and the thread
  ThreadStart start;
  Ptr arg;
};

static void Unref(ThreadHandle *t) {
  if (t->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  pthread_cond_destroy(&t->cond);
  pthread_mutex_destroy(&t->mutex);
  delete t;
}

static void *ThreadMain(void *arg) {
  ThreadHandle *t = static_cast<ThreadHandle *>(arg);
  pthread_mutex_lock(&t->mutex);
  t->tid = ThreadIdNow();
  t->started = true;
  pthread_cond_broadcast(&t->cond);
  pthread_mutex_unlock(&t->mutex);

  ThreadSuspendSelf(t); // created suspended
  t->start(t->arg);

  pthread_mutex_lock(&t->mutex);
  t->ended = true;
  pthread_cond_broadcast(&t->cond);
  pthread_mutex_unlock(&t->mutex);
  Unref(t);
  return nullptr;
}

ThreadHandle *ThreadCreate(ThreadStart start, Ptr arg) {
  if (!start) return nullptr;
  ThreadHandle *t = new ThreadHandle;
  t->start = start;
  t->arg = arg;
  errno = 0;
  Int nice = getpriority(PRIO_PROCESS, 0); // on Linux: the calling thread's nice value
  t->baseNice = errno ? 0 : nice;
  if (pthread_mutex_init(&t->mutex, nullptr)) {
    delete t;
    return nullptr;
  }
  if (!InitCond(t->cond)) {
    pthread_mutex_destroy(&t->mutex);
    delete t;
    return nullptr;
  }
  if (pthread_create(&t->thread, nullptr, ThreadMain, t)) {
    pthread_cond_destroy(&t->cond);
    pthread_mutex_destroy(&t->mutex);
    delete t;
    return nullptr;
  }
  return t;
}

void ThreadResume(ThreadHandle *t) {
  pthread_mutex_lock(&t->mutex);
  t->resumed = true;
  pthread_cond_broadcast(&t->cond);
  pthread_mutex_unlock(&t->mutex);
}

void ThreadSuspendSelf(ThreadHandle *t) {
  pthread_mutex_lock(&t->mutex);
  WaitFor(t->cond, t->mutex, t->resumed, -1);
  t->resumed = false;
  pthread_mutex_unlock(&t->mutex);
}

Bool ThreadSetPriority(ThreadHandle *t, Int level) {
  static const Int NiceOffset[5] = {10, 5, 0, -5, -10}; // lowest, below normal, normal, above, highest
  if (level < -2) level = -2;
  if (level > 2) level = 2;
  Int nice = t->baseNice + NiceOffset[level + 2];
  if (nice < -20) nice = -20;
  if (nice > 19) nice = 19;
  pthread_mutex_lock(&t->mutex);
  // The id is known once the thread runs, within microseconds; only priorities need it, so the
  // creator does not wait for it (starting many threads would take turns with each of them).
  WaitFor(t->cond, t->mutex, t->started, -1);
  // Until ended is set under this mutex the thread exists, so its id is not yet anyone else's.
  Bool ok = !t->ended && setpriority(PRIO_PROCESS, id_t(t->tid), nice) == 0;
  pthread_mutex_unlock(&t->mutex);
  return ok;
}

Bool ThreadWaitEnd(ThreadHandle *t, Int ms) {
  pthread_mutex_lock(&t->mutex);
  Bool ended = WaitFor(t->cond, t->mutex, t->ended, ms);
  pthread_mutex_unlock(&t->mutex);
  return ended;
}

void ThreadRelease(ThreadHandle *t) {
  if (!t) return;
  pthread_mutex_lock(&t->mutex);
  Bool ended = t->ended;
  pthread_mutex_unlock(&t->mutex);
  if (ended) pthread_join(t->thread, nullptr); // it has only its last steps left
  else pthread_detach(t->thread);
  Unref(t);
}

} // namespace OS
} // namespace KV
