// ThreadLock against std::recursive_mutex, uncontended; RunOnThreads over 1e6 cheap items against
// the same loop split by hand over std::threads.
#include "misc/Thread.h"

#include <benchmark/benchmark.h>

#include <mutex>
#include <thread>
#include <vector>

using namespace KV;

// --- uncontended lock ---

static void ThreadLock_EnterLeave(benchmark::State &state) {
  ThreadLock lock;
  for (auto _ : state) {
    lock.enter();
    // Makes the compiler assume memory is read and written here, so the lock's stores cannot be
    // merged across the pair.
    benchmark::ClobberMemory();
    lock.leave();
  }
}
BENCHMARK(ThreadLock_EnterLeave);

static void RecursiveMutex_LockUnlock(benchmark::State &state) {
  std::recursive_mutex lock;
  for (auto _ : state) {
    lock.lock();
    benchmark::ClobberMemory();
    lock.unlock();
  }
}
BENCHMARK(RecursiveMutex_LockUnlock);

// --- parallel loop ---

static const Int Items = 1000000;

// hardware_concurrency may return 0 when the count is unknown; 0 and 1 both become 2, so the loops
// are always split.
static Int Threads() {
  Int n = Int(std::thread::hardware_concurrency());
  return n > 1 ? n : 2;
}

// Touches only element i, so threads given separate indexes need no lock; user must point to at
// least Items values.
static void CheapItem(Int i, Ptr user) {
  UInt *data = static_cast<UInt *>(user);
  data[i] = data[i] * 2654435761u + 1;
}

static void RunOnThreads_CheapItems(benchmark::State &state) {
  std::vector<UInt> data(Items, 1);
  for (auto _ : state) RunOnThreads(Items, CheapItem, data.data(), Threads());
  benchmark::DoNotOptimize(data.data());
  state.SetItemsProcessed(Long(state.iterations()) * Items);
}
// Wall time, because the calling thread's CPU time would miss work done on other threads.
BENCHMARK(RunOnThreads_CheapItems)->Unit(benchmark::kMillisecond)->UseRealTime();

static void HandSplit_CheapItems(benchmark::State &state) {
  std::vector<UInt> data(Items, 1);
  Int threads = Threads();
  for (auto _ : state) {
    std::vector<std::thread> pool;
    for (Int t = 0; t < threads; t++)
      pool.emplace_back([&data, t, threads] {
        // Neighbours compute their shared bound alike, leaving no gap or overlap: 3 threads get
        // 0-333333, 333333-666666 and 666666-1000000, end excluded.
        Int from = Int(Long(Items) * t / threads), to = Int(Long(Items) * (t + 1) / threads);
        for (Int i = from; i < to; i++) CheapItem(i, data.data());
      });
    // Destroying a joinable std::thread calls std::terminate, so all are joined before pool goes.
    for (auto &t : pool) t.join();
  }
  benchmark::DoNotOptimize(data.data());
  state.SetItemsProcessed(Long(state.iterations()) * Items);
}
BENCHMARK(HandSplit_CheapItems)->Unit(benchmark::kMillisecond)->UseRealTime();
