// Processor queries: the cpuid instruction (x86 and x86-64) and the processors that the calling
// thread may run on (its affinity mask). At start-up the calling thread is the main thread, whose
// mask is the process's. Stateless; callable from any thread.
#pragma once
#include "misc/Types.h"

namespace KV {
namespace OS {

// Registers eax, ebx, ecx, edx of cpuid for leaf (sub-leaf 0). False, with zeros, on a machine
// without the instruction.
Bool CpuId(UInt leaf, UInt (&regs)[4]);

enum CpuFeatureKind : Int {
  CPU_FEATURE_MMX,
  CPU_FEATURE_3DNOW,
  CPU_FEATURE_SSE,
  CPU_FEATURE_SSE2,
  CPU_FEATURE_SSE3,
};
// Whether the processor reports the instruction set.
Bool CpuFeaturePresent(CpuFeatureKind feature);

// Count of processors in the calling thread's affinity mask; 0 when the system cannot tell.
Int AffinityProcessorCount();

} // namespace OS
} // namespace KV
