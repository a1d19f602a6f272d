// Threads: the recursive lock, the auto-reset event, Thread's pause, period, stop and release, and
// the parallel loops.
#include "misc/Thread.h"
#include "misc/Memb.h"
#include "misc/Memc.h"
#include "misc/Memory.h"
#include "port/os/Time.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <set>
#include <thread>
#include <vector>

using namespace KV;

namespace {

typedef std::chrono::steady_clock Steady;

Dbl MsSince(Steady::time_point t) { return std::chrono::duration<Dbl, std::milli>(Steady::now() - t).count(); }

// Polls cond for up to limitMs: a broken thread makes the test fail instead of hang.
template <typename F> Bool WaitUntil(F cond, Int limitMs = 5000) {
  Steady::time_point start = Steady::now();
  while (!cond()) {
    if (MsSince(start) > limitMs) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// A thread body that counts its turns and keeps running.
struct Counter {
  std::atomic<Int> calls{0};
  std::atomic<Ptr> user{nullptr};
};

Bool CountTurn(Thread &thread) {
  Counter &c = *static_cast<Counter *>(thread.user());
  c.user = thread.user();
  c.calls++;
  return true;
}

} // namespace

// --- ThreadLock ---

TEST(ThreadLock, RecursiveAndOwnedOnlyByTheOwner) {
  ThreadLock lock;
  EXPECT_FALSE(lock.ownedByCaller());
  lock.enter();
  lock.enter();
  EXPECT_TRUE(lock.ownedByCaller());
  Bool ownedElsewhere = true;
  std::thread other([&] {
    ownedElsewhere = lock.ownedByCaller();
    lock.leave(); // not the owner's: ignored
  });
  other.join();
  EXPECT_FALSE(ownedElsewhere);
  EXPECT_TRUE(lock.ownedByCaller());
  lock.leave();
  EXPECT_TRUE(lock.ownedByCaller()); // entered twice, left once
  lock.leave();
  EXPECT_FALSE(lock.ownedByCaller());
}

TEST(ThreadLock, ExcludesOtherThreads) {
  ThreadLock lock;
  Int total = 0; // guarded by lock
  std::vector<std::thread> threads;
  for (Int t = 0; t < 4; t++)
    threads.emplace_back([&] {
      for (Int i = 0; i < 20000; i++) {
        lock.enter();
        lock.enter();
        total++;
        lock.leave();
        lock.leave();
      }
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(total, 80000);
}

// tryEnter takes a free lock, enters again on its owner, and fails at once on another thread.
TEST(ThreadLock, TryEnterNeverWaits) {
  ThreadLock lock;
  ASSERT_TRUE(lock.tryEnter());
  EXPECT_TRUE(lock.tryEnter());
  EXPECT_TRUE(lock.ownedByCaller());
  Bool tookIt = true, tookItLater = false;
  std::thread([&] { tookIt = lock.tryEnter(); }).join();
  EXPECT_FALSE(tookIt);
  lock.leave();
  EXPECT_TRUE(lock.ownedByCaller()); // entered twice, left once
  lock.leave();
  std::thread([&] {
    tookItLater = lock.tryEnter();
    if (tookItLater) lock.leave();
  }).join();
  EXPECT_TRUE(tookItLater);
  EXPECT_FALSE(lock.ownedByCaller());
}

// Globals are zero before their constructors run; a lock must then do nothing, and again after
// its destructor, so that other globals may use it from their own constructors and destructors.
TEST(ThreadLock, DoesNothingBeforeConstructionAndAfterDestruction) {
  alignas(ThreadLock) static Byte storage[sizeof(ThreadLock)]; // zero, as static storage is
  ThreadLock *lock = reinterpret_cast<ThreadLock *>(storage);
  lock->enter();
  EXPECT_FALSE(lock->ownedByCaller());
  lock->leave();

  new (storage) ThreadLock;
  lock->enter();
  EXPECT_TRUE(lock->ownedByCaller());
  lock->leave();
  lock->~ThreadLock();

  lock->enter();
  EXPECT_FALSE(lock->ownedByCaller());
  lock->leave();
}

// --- ThreadEvent ---

TEST(ThreadEvent, WaitResults) {
  ThreadEvent never;
  EXPECT_TRUE(never.wait(0)); // no event: at once
  never.signal();             // and no crash

  ThreadEvent event;
  ASSERT_TRUE(event.create());
  EXPECT_FALSE(event.wait(0));
  event.signal();
  event.signal(); // a second signal does not count twice
  EXPECT_TRUE(event.wait(0));
  EXPECT_FALSE(event.wait(0)); // auto-reset
  event.del();
  EXPECT_TRUE(event.wait(0));
  EXPECT_TRUE(event.wait(-1));
}

TEST(ThreadEvent, SignalFromAnotherThreadEndsAWait) {
  ThreadEvent event;
  ASSERT_TRUE(event.create());
  Steady::time_point start = Steady::now();
  EXPECT_FALSE(event.wait(40));
  EXPECT_GE(MsSince(start), 39.0);

  std::thread signaller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    event.signal();
  });
  EXPECT_TRUE(event.wait(-1));
  signaller.join();
}

// --- Thread ---

TEST(Thread, NullFuncMakesNoThread) {
  Thread thread;
  EXPECT_TRUE(thread.create(nullptr));
  EXPECT_FALSE(thread.created());
  EXPECT_FALSE(thread.active());
  EXPECT_TRUE(thread.waitEnd(0));
}

TEST(Thread, CreatedPausedDoesNotRunUntilResumed) {
  Counter counter;
  Thread thread;
  ASSERT_TRUE(thread.create(CountTurn, 0, 0, 1, &counter, true));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(counter.calls, 0);
  EXPECT_TRUE(thread.active());
  EXPECT_TRUE(thread.suspended());
  thread.resume();
  EXPECT_TRUE(WaitUntil([&] { return counter.calls > 0; }));
  EXPECT_FALSE(thread.suspended());
  EXPECT_EQ(counter.user, &counter);
  thread.del();
  EXPECT_FALSE(thread.created());
}

TEST(Thread, DelOfAThreadThatNeverRanEndsIt) {
  Counter counter;
  Thread thread;
  ASSERT_TRUE(thread.create(CountTurn, 0, 0, 0, &counter, true));
  thread.del();
  EXPECT_FALSE(thread.created());
  EXPECT_EQ(counter.calls, 0);
}

TEST(Thread, FuncFalseEndsTheThread) {
  static std::atomic<Int> calls;
  calls = 0;
  Thread thread;
  ASSERT_TRUE(thread.create([](Thread &) { return ++calls < 3; }));
  EXPECT_TRUE(thread.waitEnd(5000));
  EXPECT_FALSE(thread.active());
  EXPECT_TRUE(thread.created()); // until del lets go of it
  EXPECT_EQ(calls, 3);
  thread.del();
  EXPECT_FALSE(thread.created());
}

TEST(Thread, PeriodAveragesOverManyTurns) {
  struct Turns {
    std::vector<Steady::time_point> starts; // written by the thread only, read after it ended
  } turns;
  Thread thread;
  ASSERT_TRUE(thread.create(
      [](Thread &t) {
        Turns &turns = *static_cast<Turns *>(t.user());
        turns.starts.push_back(Steady::now());
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return turns.starts.size() < 21;
      },
      0, 53, 0, &turns));
  ASSERT_TRUE(thread.waitEnd(10000));
  thread.del();
  ASSERT_EQ(turns.starts.size(), 21u);
  Dbl average = std::chrono::duration<Dbl, std::milli>(turns.starts.back() - turns.starts.front()).count() / 20;
  // Periods count from each turn's start: counted from each turn's end they would give 83 ms. The
  // upper margin leaves a loaded machine room for late turns.
  EXPECT_GE(average, 48.0);
  EXPECT_LT(average, 75.0);
}

TEST(Thread, ASleepingThreadStopsWithinASlice) {
  struct Sleeper {
    ThreadEvent ran;
  } sleeper;
  ASSERT_TRUE(sleeper.ran.create());
  Thread thread;
  ASSERT_TRUE(thread.create(
      [](Thread &t) {
        static_cast<Sleeper *>(t.user())->ran.signal();
        return true;
      },
      0, 0, 10000, &sleeper));
  ASSERT_TRUE(sleeper.ran.wait(5000));
  std::this_thread::sleep_for(std::chrono::milliseconds(20)); // into its 10 s sleep
  Steady::time_point start = Steady::now();
  thread.del();
  // Sleep slices are 100 ms; the rest is room for a loaded machine. Sleeping on would take 10 s.
  EXPECT_LT(MsSince(start), 250.0);
  EXPECT_FALSE(thread.created());
}

TEST(Thread, PauseSuspendsUntilResume) {
  Counter counter;
  Thread thread;
  ASSERT_TRUE(thread.create(CountTurn, 0, 0, 1, &counter));
  ASSERT_TRUE(WaitUntil([&] { return counter.calls > 0; }));
  thread.pause();
  ASSERT_TRUE(WaitUntil([&] { return thread.suspended(); }));
  Int calls = counter.calls;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(counter.calls, calls);
  thread.resume();
  EXPECT_TRUE(WaitUntil([&] { return counter.calls > calls; }));
  thread.pause();
  ASSERT_TRUE(WaitUntil([&] { return thread.suspended(); }));
  Steady::time_point start = Steady::now();
  thread.del(); // a paused thread is woken to end
  EXPECT_LT(MsSince(start), 1000.0);
}

// A resume that races with the thread's own suspension must never be lost, and a resume without
// a suspension must not make a later pause fall through.
TEST(Thread, PauseResumeCyclesNeverHang) {
  Counter counter;
  Thread thread;
  ASSERT_TRUE(thread.create(CountTurn, 0, 0, 0, &counter));
  for (Int i = 0; i < 1000; i++) {
    thread.pause();
    switch (i % 4) {
      case 0: ASSERT_TRUE(WaitUntil([&] { return thread.suspended(); })) << i; break;
      case 1: std::this_thread::yield(); break;
      case 2: thread.resume(); break; // a resume with nothing to wake
      default: break;
    }
    thread.resume();
  }
  Int calls = counter.calls;
  EXPECT_TRUE(WaitUntil([&] { return counter.calls > calls; })) << "the thread stayed suspended";
  thread.pause();
  ASSERT_TRUE(WaitUntil([&] { return thread.suspended(); }));
  calls = counter.calls;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(counter.calls, calls) << "a left-over resume let the pause fall through";
  thread.del(2000);
  EXPECT_FALSE(thread.created());
}

// The stop request is seen by func through the Thread it was given; the thread is never killed:
// del(0) and terminate leave it to end by itself, and its record lives until it has.
TEST(Thread, ReleasedWhileRunningEndsByItself) {
  struct Busy {
    std::atomic<Bool> running{false}, sawStop{false}, done{false};
  };
  for (Bool viaTerminate : {false, true}) {
    Busy busy;
    Int allocsBefore = LiveAllocCount();
    Thread thread;
    ASSERT_TRUE(thread.create([](Thread &t) {
      Busy &b = *static_cast<Busy *>(t.user());
      b.running = true;
      for (Int i = 0; i < 5000 && !t.stopping(); i++) OS::SleepMs(1);
      b.sawStop = t.stopping();
      OS::SleepMs(50); // does not end at once
      b.done = t.user() == &b;
      return true;
    }, 0, 0, 0, &busy));
    ASSERT_TRUE(WaitUntil([&] { return Bool(busy.running); }));
    Steady::time_point start = Steady::now();
    if (viaTerminate) thread.terminate();
    else thread.del(0);
    EXPECT_LT(MsSince(start), 40.0) << viaTerminate;
    EXPECT_FALSE(thread.created());
    EXPECT_TRUE(WaitUntil([&] { return LiveAllocCount() == allocsBefore; })) << "record not freed";
    EXPECT_TRUE(busy.sawStop) << viaTerminate;
    EXPECT_TRUE(busy.done) << viaTerminate;
  }
}

TEST(Thread, PriorityIsClampedAndApplied) {
  struct Probe {
    std::atomic<Int> nice{100};
  } probe;
  errno = 0;
  Int base = getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  Thread thread;
  ASSERT_TRUE(thread.create([](Thread &t) {
    Probe &p = *static_cast<Probe *>(t.user());
    p.nice = getpriority(PRIO_PROCESS, id_t(OS::CurrentThreadId()));
    return false;
  }, -7, 0, 0, &probe));
  ASSERT_TRUE(thread.waitEnd(5000));
  EXPECT_EQ(thread.priority(), -2);
  EXPECT_EQ(probe.nice, base + 10 < 19 ? base + 10 : 19);
  thread.del();

  Counter counter;
  ASSERT_TRUE(thread.create(CountTurn, 0, 0, 1, &counter));
  thread.setPriority(9); // raising may be refused by the system: the value is still kept
  EXPECT_EQ(thread.priority(), 2);
  thread.setPriority(-1);
  EXPECT_EQ(thread.priority(), -1);
  thread.del();
  EXPECT_EQ(thread.priority(), 0); // no thread
}

// --- parallel loops ---

TEST(RunOnThreads, FiveItemsOnEightThreadsStartFiveThreads) {
  struct Run {
    std::atomic<Int> started{0};
    std::atomic<Int> runs[5] = {};
    std::atomic<UInt> ids[5] = {};
  } run;
  RunOnThreads(5, [](Int i, Ptr user) {
    Run &r = *static_cast<Run *>(user);
    r.runs[i]++;
    r.ids[i] = OS::CurrentThreadId();
    r.started++;
    // All five must be running at once: only five separate threads can get here together.
    WaitUntil([&] { return r.started >= 5; });
  }, &run, 8);
  std::set<UInt> ids;
  for (Int i = 0; i < 5; i++) {
    EXPECT_EQ(run.runs[i], 1) << i;
    ids.insert(run.ids[i]);
  }
  EXPECT_EQ(ids.size(), 5u);
  EXPECT_EQ(ids.count(OS::CurrentThreadId()), 0u); // the caller only waits
}

TEST(RunOnThreads, OneThreadOrOneItemRunsInOrderOnTheCaller) {
  struct Case {
    Int count, threads;
  };
  const Case cases[] = {{5, 1}, {1, 8}};
  for (const Case &c : cases) {
    struct Run {
      std::vector<Int> order;
      std::vector<UInt> ids;
    } run;
    RunOnThreads(c.count, [](Int i, Ptr user) {
      Run &r = *static_cast<Run *>(user);
      r.order.push_back(i);
      r.ids.push_back(OS::CurrentThreadId());
    }, &run, c.threads);
    std::vector<Int> expected;
    for (Int i = 0; i < c.count; i++) expected.push_back(i);
    EXPECT_EQ(run.order, expected) << c.count << " " << c.threads;
    for (UInt id : run.ids) EXPECT_EQ(id, OS::CurrentThreadId());
  }
}

TEST(RunOnThreads, NothingForNoItemsOrNoThreads) {
  struct Case {
    Int count, threads;
  };
  const Case cases[] = {{0, 4}, {-3, 4}, {5, 0}, {5, -1}};
  for (const Case &c : cases) {
    std::atomic<Int> calls{0};
    RunOnThreads(c.count, [](Int, Ptr user) { (*static_cast<std::atomic<Int> *>(user))++; }, &calls, c.threads);
    EXPECT_EQ(calls, 0) << c.count << " " << c.threads;
    Memc<Int> data;
    RunOnThreadsWithData(c.count, [](Int, Int, Ptr, Ptr) {}, nullptr, c.threads, data);
    EXPECT_EQ(data.count, 0);
  }
}

TEST(RunOnThreads, ManyItemsRunOnceEach) {
  for (Int threads : {2, 4, 32}) {
    std::vector<std::atomic<Int>> runs(10000);
    RunOnThreads(Int(runs.size()), [](Int i, Ptr user) { (*static_cast<std::vector<std::atomic<Int>> *>(user))[i]++; },
                 &runs, threads);
    Int wrong = 0;
    for (auto &r : runs) wrong += r != 1;
    EXPECT_EQ(wrong, 0) << threads;
  }
}

// Many items go out in runs, but each thread still meets its items in increasing order, and the
// last ones go out singly: four slow items at the end run on four threads at once.
TEST(RunOnThreads, RunsKeepTheOrderAndSpreadTheLastItems) {
  struct Run {
    std::atomic<Int> lastStarted{0};
    Bool orderKept[4] = {true, true, true, true};
    Int last[4] = {-1, -1, -1, -1};
    std::atomic<Bool> together{true};
  } run;
  Memc<Int> threadData;
  RunOnThreadsWithData(400, [](Int i, Int thread, Ptr, Ptr user) {
    Run &r = *static_cast<Run *>(user);
    if (i <= r.last[thread]) r.orderKept[thread] = false;
    r.last[thread] = i;
    if (i >= 396) {
      r.lastStarted++;
      if (!WaitUntil([&] { return r.lastStarted >= 4; }, 2000)) r.together = false;
    }
  }, &run, 4, threadData);
  for (Int t = 0; t < 4; t++) EXPECT_TRUE(run.orderKept[t]) << t;
  EXPECT_TRUE(run.together);
}

// Without any thread the items must still run, on the caller, instead of being skipped. Threads
// are made to fail by an address-space limit too small for a thread stack.
TEST(RunOnThreads, WithoutThreadsTheCallerRunsTheItems) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators need more address space than the limit leaves";
#else
  EXPECT_EXIT(
      {
        FILE *status = fopen("/proc/self/statm", "r");
        unsigned long pages = 0;
        if (!status || fscanf(status, "%lu", &pages) != 1) exit(2);
        fclose(status);
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (2 << 20);
        if (setrlimit(RLIMIT_AS, &limit)) exit(3);
        Thread probe;
        if (probe.create(CountTurn)) exit(4); // a thread could still be made: no test
        static std::atomic<Int> runs[100];
        RunOnThreads(100, [](Int i, Ptr) { runs[i]++; }, nullptr, 4);
        for (auto &r : runs)
          if (r != 1) exit(1);
        exit(0);
      },
      testing::ExitedWithCode(0), "");
#endif
}

namespace {
struct Tally {
  Int items = 0; // each element is touched by its own thread only
  UInt thread = 0;
  Bool mixed = false;
  Tally() {}
};

void AddToTally(Int, Int thread, Ptr data, Ptr user) {
  Tally &t = *static_cast<Tally *>(data);
  Memc<Tally> &all = *static_cast<Memc<Tally> *>(user);
  if (&all[thread] != &t) t.mixed = true;
  if (t.thread && t.thread != OS::CurrentThreadId()) t.mixed = true;
  t.thread = OS::CurrentThreadId();
  t.items++;
}
} // namespace

TEST(RunOnThreadsWithData, OneElementPerThread) {
  Memc<Tally> data;
  data.resize(2);
  RunOnThreadsWithData(100, AddToTally, &data, 3, data);
  ASSERT_EQ(data.count, 3);
  Int items = 0;
  for (Int t = 0; t < data.count; t++) {
    EXPECT_FALSE(data[t].mixed) << t;
    items += data[t].items;
  }
  EXPECT_EQ(items, 100);

  data.resize(2);
  RunOnThreadsWithData(2, AddToTally, &data, 6, data); // two items: two threads
  EXPECT_EQ(data.count, 2);
}

TEST(RunOnThreadsWithData, OneThreadAddsOneElement) {
  Memc<Tally> data;
  data.resize(2);
  RunOnThreadsWithData(7, [](Int, Int thread, Ptr d, Ptr user) {
    Memc<Tally> &all = *static_cast<Memc<Tally> *>(user);
    if (thread != 0 || d != &all[all.count - 1]) static_cast<Tally *>(d)->mixed = true;
    static_cast<Tally *>(d)->items++;
  }, &data, 1, data);
  ASSERT_EQ(data.count, 3);
  EXPECT_EQ(data[2].items, 7);
  EXPECT_FALSE(data[2].mixed);
  EXPECT_EQ(data[0].items + data[1].items, 0);
}

TEST(RunOnMembThreads, ItemsAreTheStoredPointers) {
  std::vector<std::atomic<Int>> runs(300);
  Memb<Ptr> items(16);
  for (auto &r : runs) items.New() = &r;
  for (Int threads : {1, 4}) {
    RunOnMembThreads(items, [](Ptr item, Ptr) { (*static_cast<std::atomic<Int> *>(item))++; }, nullptr, threads);
    Memc<Tally> data;
    RunOnMembThreadsWithData(items, [](Ptr item, Int, Ptr d, Ptr) {
      (*static_cast<std::atomic<Int> *>(item))++;
      static_cast<Tally *>(d)->items++;
    }, nullptr, threads, data);
    Int perThread = 0;
    for (Int t = 0; t < data.count; t++) perThread += data[t].items;
    EXPECT_EQ(perThread, 300) << threads;
    EXPECT_EQ(data.count, threads) << threads;
  }
  Int wrong = 0;
  for (auto &r : runs) wrong += r != 4;
  EXPECT_EQ(wrong, 0);
}
