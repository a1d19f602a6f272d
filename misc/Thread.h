// Threads and their synchronisation: ThreadLock, ThreadEvent, Thread, and the parallel loops
// RunOnThreads, RunOnThreadsWithData, RunOnMembThreads, RunOnMembThreadsWithData.
#pragma once
#include "misc/Types.h"
#include "port/os/Thread.h"

namespace KV {

struct _Memb;
struct _Memc;

// --- ThreadLock ---

// Recursive critical section. Before construction and after destruction (created == 0) enter and
// leave do nothing, so global locks may be used from global constructors and destructors in any
// order: static storage is zero before any constructor runs.
struct ThreadLock {
  OS::Lock section;
  std::atomic<Int> created;

  ThreadLock() {
    OS::LockInit(section);
    created.store(1, std::memory_order_release);
  }
  ~ThreadLock() {
    created.store(0, std::memory_order_release);
    OS::LockFree(section);
  }
  ThreadLock(const ThreadLock &) = delete;
  ThreadLock &operator=(const ThreadLock &) = delete;

  void enter() {
    if (created.load(std::memory_order_acquire)) OS::LockEnter(section);
  }
  // enter without waiting: false while another thread holds the lock (true where enter does nothing)
  Bool tryEnter() { return !created.load(std::memory_order_acquire) || OS::LockTryEnter(section); }
  void leave() {
    if (created.load(std::memory_order_acquire)) OS::LockLeave(section);
  }
  Bool ownedByCaller() const { return created.load(std::memory_order_acquire) && OS::LockOwnedByCaller(section); }
};

// --- ThreadEvent ---

// Auto-reset event: a signal releases one wait, and is kept until a wait takes it.
struct ThreadEvent {
  OS::Event *handle = nullptr;

  ThreadEvent() = default;
  ~ThreadEvent() { del(); }
  ThreadEvent(const ThreadEvent &) = delete;
  ThreadEvent &operator=(const ThreadEvent &) = delete;

  Bool create(); // not signalled; a previous event is deleted first
  void del();    // nobody may be waiting
  void signal(); // nothing without an event
  // ms < 0: no limit. False only on time-out: without an event it is true at once.
  Bool wait(Int ms = -1);
};

// --- Thread ---

struct ThreadRecord;

// Worker thread with a priority, a period, a pause and a stop request. The thread runs on a
// record that it shares with its Thread: the record lives until both have let go, so a thread
// that del leaves running still has valid state (and a valid Thread to pass to func) until it
// ends. Only the owner calls create, del, setPriority, pause and resume.
struct Thread {
  typedef Bool (*Func)(Thread &thread); // one turn of work; false ends the thread

  Thread() = default;
  ~Thread();
  Thread(const Thread &) = delete;
  Thread &operator=(const Thread &) = delete;

  // Deletes a previous thread first (waiting without limit). Null func: nothing more, true.
  // The thread starts suspended and is resumed unless paused is set.
  Bool create(Func func, Int priority = 0, Int periodMs = 0, Int sleepMs = 0, Ptr user = nullptr,
              Bool paused = false);
  // Asks the thread to stop and waits up to waitMs (< 0: no limit). A thread that has not ended
  // by then is left to end by itself: it sees the stop request at its next turn or sleep slice.
  void del(Int waitMs = -1);
  void requestStop();
  void pause();  // the thread suspends itself at its next turn
  void resume();
  void setPriority(Int priority); // clamped to -2..2
  Bool waitEnd(Int ms = -1);      // true when it ended or there is no active thread
  // Lets go of the thread: an ended one is joined, a running one is asked to stop and left to
  // end by itself (threads are never killed).
  void terminate();

  Bool created() const { return record != nullptr; } // there is a thread
  Bool active() const;    // runs: from creation until its loop ends
  Bool suspended() const; // created suspended, or paused
  Bool stopping() const;  // there is a thread and a stop was requested: long work returns early
  Ptr user() const;
  Int priority() const;
  Int periodMs() const;
  Int sleepMs() const;

 private:
  ThreadRecord *record = nullptr;
  Bool owner = false; // false for the Thread that the record hands to func

  friend struct ThreadRecord;
  friend void ThreadLoop(Ptr record);
};

// Start routine of every Thread: the pause, period and sleep loop around func.
void ThreadLoop(Ptr record);

// --- parallel loops ---

// func(i, user) for every i in 0..count-1, on min(count, threads) new threads that take the items
// in increasing index order, in runs of consecutive items that shrink to single items as the work
// runs out (one at a time throughout when there are fewer than eight items per thread); with one
// item or one thread, in order on the calling thread. Nothing runs for threads <= 0 or
// count <= 0. Returns when every item is done.
void RunOnThreads(Int count, void (*func)(Int i, Ptr user), Ptr user, Int threads);
// The same, with one element of threadData per thread: with several threads threadData is
// resized to their number and thread t gets element t; otherwise one element is added at its end
// and every call gets thread 0 and that element.
void RunOnThreadsWithData(Int count, void (*func)(Int i, Int thread, Ptr threadData, Ptr user), Ptr user,
                          Int threads, _Memc &threadData);
// Over a Memb of pointers: item i is the pointer stored in element i.
void RunOnMembThreads(_Memb &items, void (*func)(Ptr item, Ptr user), Ptr user, Int threads);
void RunOnMembThreadsWithData(_Memb &items, void (*func)(Ptr item, Int thread, Ptr threadData, Ptr user),
                              Ptr user, Int threads, _Memc &threadData);

} // namespace KV
