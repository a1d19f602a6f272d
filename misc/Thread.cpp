// Threads: ThreadEvent, the shared thread record, Thread, ThreadLoop, the parallel loops.
#include "misc/Thread.h"
#include "misc/Clock.h"
#include "misc/Memb.h"
#include "misc/Memc.h"
#include "misc/Memory.h"
#include "port/os/Time.h"

namespace KV {

// --- ThreadEvent ---

Bool ThreadEvent::create() {
  del();
  handle = OS::EventCreate();
  return handle != nullptr;
}

void ThreadEvent::del() {
  OS::EventDelete(handle);
  handle = nullptr;
}

void ThreadEvent::signal() {
  if (handle) OS::EventSignal(handle);
}

Bool ThreadEvent::wait(Int ms) { return handle ? OS::EventWait(handle, ms) : true; }

// --- the shared thread record ---

// Owned jointly by the Thread that created it and by the running thread; the last to let go
// deletes it. The owner writes the settings before the thread first runs and the flags later;
// the thread reads them.
struct ThreadRecord {
  Ptr user = nullptr;
  std::atomic<Bool> wantStop{false};
  std::atomic<Bool> wantPause{false}; // set by pause, taken under pauseLock
  std::atomic<Bool> active{false};
  std::atomic<Bool> suspended{false}; // changed under pauseLock
  std::atomic<Int> priority{0}; // written by the owner, readable from func
  Int periodMs = 0;
  Int sleepMs = 0;
  OS::ThreadHandle *handle = nullptr;
  Thread::Func func = nullptr;

  // The thread's decision to suspend itself and the owner's decision to wake it are made under
  // this lock, so every suspension gets exactly one resume: none is lost and none is left over.
  ThreadLock pauseLock;
  std::atomic<Int> refs{2};
  Thread self; // what func is given: it shares this record and does not own the thread

  // Clears a pause request and resumes a suspended thread.
  void wake() {
    pauseLock.enter();
    wantPause = false;
    Bool wasSuspended = suspended.exchange(false);
    pauseLock.leave();
    if (wasSuspended) OS::ThreadResume(handle);
  }

  static void release(ThreadRecord *record) {
    if (record->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete record;
  }
};

// --- Thread ---

Thread::~Thread() {
  if (owner) del();
}

Bool Thread::create(Func func, Int priority, Int periodMs, Int sleepMs, Ptr user, Bool paused) {
  if (record && !owner) return false; // the Thread handed to func owns nothing
  del();
  if (!func) return true;
  ThreadRecord *r = new ThreadRecord;
  r->func = func;
  r->suspended = true;
  r->active = true;
  r->priority = 0;
  r->periodMs = periodMs;
  r->sleepMs = sleepMs;
  r->user = user;
  r->self.record = r;
  r->handle = OS::ThreadCreate(ThreadLoop, r);
  if (!r->handle) {
    delete r;
    return false;
  }
  record = r;
  owner = true;
  setPriority(priority);
  if (!paused) resume();
  return true;
}

void Thread::requestStop() {
  if (!record) return;
  record->wantStop = true;
  record->wake();
}

void Thread::pause() {
  if (record) record->wantPause = true;
}

void Thread::resume() {
  if (record) record->wake();
}

void Thread::setPriority(Int p) {
  if (p < -2) p = -2;
  if (p > 2) p = 2;
  if (!record || !owner || !record->active || p == record->priority) return;
  record->priority = p; // kept even where the system refuses it
  OS::ThreadSetPriority(record->handle, p);
}

Bool Thread::waitEnd(Int ms) {
  if (!record || !owner || !record->active) return true;
  record->wake();
  return OS::ThreadWaitEnd(record->handle, ms);
}

void Thread::terminate() {
  if (!record || !owner) return;
  ThreadRecord *r = record;
  record = nullptr;
  owner = false;
  // A thread cannot be killed safely here: one still running is asked to stop and keeps the
  // record until it ends.
  if (r->active) {
    r->wantStop = true;
    r->wake();
  }
  OS::ThreadRelease(r->handle);
  ThreadRecord::release(r);
}

void Thread::del(Int waitMs) {
  if (!record || !owner) return;
  if (record->active) {
    requestStop();
    if (record->priority < 0) setPriority(0); // a starved thread could not finish
    waitEnd(waitMs);
  }
  terminate();
}

Bool Thread::active() const { return record && record->active; }
Bool Thread::suspended() const { return record && record->suspended; }
Bool Thread::stopping() const { return record && record->wantStop; }
Ptr Thread::user() const { return record ? record->user : nullptr; }
Int Thread::priority() const { return record ? record->priority.load() : 0; }
Int Thread::periodMs() const { return record ? record->periodMs : 0; }
Int Thread::sleepMs() const { return record ? record->sleepMs : 0; }

// --- ThreadLoop ---

void ThreadLoop(Ptr recordPtr) {
  ThreadRecord &r = *static_cast<ThreadRecord *>(recordPtr);
  // The 53-bit x87 precision setting has nothing to do on x86-64: Flt and Dbl arithmetic runs in
  // SSE registers, which always round to the type's own precision.
  while (!r.wantStop) {
    if (r.wantPause) {
      r.pauseLock.enter();
      Bool pausing = r.wantPause.exchange(false);
      if (pausing) r.suspended = true;
      r.pauseLock.leave();
      if (pausing) {
        OS::ThreadSuspendSelf(r.handle);
        continue; // a stop or a new pause may have come meanwhile
      }
    }
    UInt start = r.periodMs > 0 ? Clock.msNow() : 0;
    if (!r.func(r.self)) break;
    Int pause = r.sleepMs;
    if (r.periodMs > 0) {
      UInt spent = Clock.msNow() - start; // unsigned: the millisecond timer wraps
      if (spent < UInt(r.periodMs) && Int(UInt(r.periodMs) - spent) > pause) pause = Int(UInt(r.periodMs) - spent);
    }
    // Slices of at most 100 ms, so that a stop request is seen quickly.
    Bool stop = false;
    while (pause > 0) {
      if (r.wantStop) {
        stop = true;
        break;
      }
      Int slice = pause < 100 ? pause : 100;
      OS::SleepMs(slice);
      pause -= slice;
    }
    if (stop) break;
  }
  r.active = false;
  ThreadRecord::release(&r);
}

// --- parallel loops ---

namespace {

typedef void (*ItemFunc)(Int i, Ptr user);
typedef void (*ItemDataFunc)(Int i, Int thread, Ptr threadData, Ptr user);
typedef void (*ElmFunc)(Ptr item, Ptr user);
typedef void (*ElmDataFunc)(Ptr item, Int thread, Ptr threadData, Ptr user);

struct Work {
  Int count = 0;
  Int threads = 0;
  // Calls the one of the caller's functions that is set for the items first .. end - 1.
  void (*run)(Work &work, Int first, Int end, Int thread) = nullptr;
  ItemFunc itemFunc = nullptr;
  ItemDataFunc itemDataFunc = nullptr;
  ElmFunc elmFunc = nullptr;
  ElmDataFunc elmDataFunc = nullptr;
  Ptr user = nullptr;
  _Memc *threadData = nullptr;
  _Memb *items = nullptr;
  // The first item not yet handed out. One atomic step hands out a run of items: a lock or an
  // atomic per item costs cheap items far more than their own work, with every thread on one
  // cache line. The line is its own, so that taking a run does not slow the reads above.
  alignas(64) std::atomic<Int> next{0};
};

struct Worker {
  Thread thread;
  Work *work;
  Int index;
};

// Runs shrink with what is left (an eighth of each thread's share), down to single items: cheap
// items go out by thousands, and with few items left, or few items at all, every thread takes
// one at a time, so slow items still spread over the threads. Runs go out in increasing index
// order and each is done in order.
Int RunLength(Int left, Int threads) {
  Long n = left / (Long(threads) * 8);
  return n > 1 ? Int(n) : 1;
}

void WorkOn(Work &work, Int thread) {
  Int first = work.next.load(std::memory_order_relaxed);
  for (;;) {
    if (first >= work.count) return;
    Int end = first + RunLength(work.count - first, work.threads);
    // Relaxed: the counter only divides the items; the threads' start and end order the rest.
    if (!work.next.compare_exchange_weak(first, end, std::memory_order_relaxed)) continue;
    work.run(work, first, end, thread);
    first = work.next.load(std::memory_order_relaxed);
  }
}

Bool WorkerTurn(Thread &thread) {
  Worker &w = *static_cast<Worker *>(thread.user());
  WorkOn(*w.work, w.index);
  return false; // one turn: the thread ends
}

// count >= 2, threads >= 2.
void RunWork(Work &work, Int threads) {
  Int n = work.count < threads ? work.count : threads;
  work.threads = n;
  Memc<Worker> workers;
  workers.resize(n); // no growth after this: the threads keep pointers to their elements
  Int started = 0;
  for (Int t = 0; t < n; t++) {
    Worker &w = workers[t];
    w.work = &work;
    w.index = t;
    if (w.thread.create(WorkerTurn, 0, 0, 0, &w)) started++;
  }
  // Items must not be skipped silently: without any thread the caller does them itself.
  if (!started) WorkOn(work, 0);
  for (Int t = 0; t < n; t++) {
    workers[t].thread.waitEnd(-1);
    workers[t].thread.del();
  }
  workers.del();
}

Ptr MembItem(const _Memb &items, Int i) { return *static_cast<Ptr *>(items[i]); }

} // namespace

void RunOnThreads(Int count, ItemFunc func, Ptr user, Int threads) {
  if (threads <= 0 || count <= 0) return;
  if (count == 1 || threads == 1) {
    for (Int i = 0; i < count; i++) func(i, user);
    return;
  }
  Work work;
  work.count = count;
  work.itemFunc = func;
  work.user = user;
  work.run = [](Work &w, Int first, Int end, Int) {
    for (Int i = first; i < end; i++) w.itemFunc(i, w.user);
  };
  RunWork(work, threads);
}

void RunOnThreadsWithData(Int count, ItemDataFunc func, Ptr user, Int threads, _Memc &threadData) {
  if (threads <= 0 || count <= 0) return;
  if (count == 1 || threads == 1) {
    Ptr data = threadData.New();
    for (Int i = 0; i < count; i++) func(i, 0, data, user);
    return;
  }
  threadData.resize(count < threads ? count : threads);
  Work work;
  work.count = count;
  work.itemDataFunc = func;
  work.user = user;
  work.threadData = &threadData;
  work.run = [](Work &w, Int first, Int end, Int t) {
    Ptr data = (*w.threadData)[t];
    for (Int i = first; i < end; i++) w.itemDataFunc(i, t, data, w.user);
  };
  RunWork(work, threads);
}

void RunOnMembThreads(_Memb &items, ElmFunc func, Ptr user, Int threads) {
  Int count = items.count;
  if (threads <= 0 || count <= 0) return;
  if (count == 1 || threads == 1) {
    for (Int i = 0; i < count; i++) func(MembItem(items, i), user);
    return;
  }
  Work work;
  work.count = count;
  work.elmFunc = func;
  work.user = user;
  work.items = &items;
  work.run = [](Work &w, Int first, Int end, Int) {
    for (Int i = first; i < end; i++) w.elmFunc(MembItem(*w.items, i), w.user);
  };
  RunWork(work, threads);
}

void RunOnMembThreadsWithData(_Memb &items, ElmDataFunc func, Ptr user, Int threads, _Memc &threadData) {
  Int count = items.count;
  if (threads <= 0 || count <= 0) return;
  if (count == 1 || threads == 1) {
    Ptr data = threadData.New();
    for (Int i = 0; i < count; i++) func(MembItem(items, i), 0, data, user);
    return;
  }
  threadData.resize(count < threads ? count : threads);
  Work work;
  work.count = count;
  work.elmDataFunc = func;
  work.user = user;
  work.items = &items;
  work.threadData = &threadData;
  work.run = [](Work &w, Int first, Int end, Int t) {
    Ptr data = (*w.threadData)[t];
    for (Int i = first; i < end; i++) w.elmDataFunc(MembItem(*w.items, i), t, data, w.user);
  };
  RunWork(work, threads);
}

} // namespace KV
