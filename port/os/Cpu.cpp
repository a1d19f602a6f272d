// Processor queries over cpuid and sched_getaffinity.
#include "port/os/Cpu.h"

#include <cerrno>
#include <sched.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace KV {
namespace OS {

Bool CpuId(UInt leaf, UInt (&regs)[4]) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if defined(__x86_64__) || defined(__i386__)
  __cpuid_count(leaf, 0, regs[0], regs[1], regs[2], regs[3]);
  return true;
#else
  return false;
#endif
}

Bool CpuFeaturePresent(CpuFeatureKind feature) {
  UInt r[4];
  switch (feature) {
    case CPU_FEATURE_MMX: return CpuId(1, r) && (r[3] & (1u << 23));
    case CPU_FEATURE_SSE: return CpuId(1, r) && (r[3] & (1u << 25));
    case CPU_FEATURE_SSE2: return CpuId(1, r) && (r[3] & (1u << 26));
    case CPU_FEATURE_SSE3: return CpuId(1, r) && (r[2] & 1u);
    case CPU_FEATURE_3DNOW: {
      // An extended leaf: only asked when the processor has it.
      if (!CpuId(0x80000000u, r) || r[0] < 0x80000001u) return false;
      return CpuId(0x80000001u, r) && (r[3] & (1u << 31));
    }
  }
  return false;
}

Int AffinityProcessorCount() {
  // The kernel refuses a set smaller than its own processor count: grow until it fits.
  for (Int processors = 1024; processors <= (1 << 16); processors *= 2) {
    cpu_set_t *set = CPU_ALLOC(processors);
    if (!set) return 0;
    size_t size = CPU_ALLOC_SIZE(processors);
    CPU_ZERO_S(size, set);
    Int count = -1;
    if (sched_getaffinity(0, size, set) == 0) count = CPU_COUNT_S(size, set);
    else if (errno != EINVAL) count = 0;
    CPU_FREE(set);
    if (count >= 0) return count;
  }
  return 0;
}

} // namespace OS
} // namespace KV
