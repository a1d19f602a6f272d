// Time of the operating system, over CLOCK_MONOTONIC: a performance counter with its frequency, a
// 32-bit millisecond timer and sleeping. The monotonic clock never jumps with the wall clock, so
// differences of its readings are always durations.
// Every call may be made from any thread; none keeps state.
#pragma once
#include "misc/Types.h"

namespace KV {
namespace OS {

// Ticks of the counter; a tick lasts 1 / PerfFrequency() seconds.
ULong PerfCounter();
// Ticks per second; 0 when the system has no monotonic counter.
ULong PerfFrequency();
// Milliseconds since an arbitrary start, wrapping at 2^32: take differences in unsigned 32 bits.
UInt TimerMs();
// Blocks the calling thread for at least ms milliseconds; ms <= 0 returns at once.
void SleepMs(Int ms);

} // namespace OS
} // namespace KV
