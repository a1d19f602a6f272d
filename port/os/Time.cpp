// Time over clock_gettime(CLOCK_MONOTONIC) and nanosleep.
#include "port/os/Time.h"

#include <cerrno>
#include <ctime>

namespace KV {
namespace OS {

static Bool MonotonicNs(ULong &ns) {
  timespec t;
  if (clock_gettime(CLOCK_MONOTONIC, &t) != 0) return false;
  ns = ULong(t.tv_sec) * 1000000000u + ULong(t.tv_nsec);
  return true;
}

ULong PerfCounter() {
  ULong ns = 0;
  MonotonicNs(ns);
  return ns;
}

ULong PerfFrequency() {
  ULong ns;
  return MonotonicNs(ns) ? 1000000000u : 0;
}

UInt TimerMs() {
  ULong ns = 0;
  MonotonicNs(ns);
  return UInt(ns / 1000000u); // keeps the low 32 bits: the timer wraps like a 32-bit one
}

void SleepMs(Int ms) {
  if (ms <= 0) return;
  timespec left{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {} // a signal leaves the rest in left
}

} // namespace OS
} // namespace KV
