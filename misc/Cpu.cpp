// Processor detection, processes and dynamic libraries.
#include "misc/Cpu.h"
#include "misc/App.h"
#include "port/os/Cpu.h"
#include "port/os/Library.h"
#include "port/os/Process.h"

namespace KV {

CpuClass Cpu;

// --- processor ---

AnsiStr CpuBrandName(CpuIdFunc cpuid) {
  Byte text[64] = {}; // three leaves of 16 bytes and room for the terminator
  UInt r[4];
  if (cpuid(0x80000000u, r)) {
    UInt last = r[0] < 0x80000004u ? r[0] : 0x80000004u;
    for (UInt leaf = 0x80000002u; leaf <= last; leaf++) {
      if (!cpuid(leaf, r)) break;
      for (Int k = 0; k < 16; k++) text[(leaf - 0x80000002u) * 16 + UInt(k)] = Byte(r[k / 4] >> (8 * (k % 4)));
    }
  }
  CChar8 *name = reinterpret_cast<CChar8 *>(text);
  while (*name == ' ' || *name == '\t') name++;
  return AnsiStr(name);
}

void CpuClass::detect() {
  static const struct {
    OS::CpuFeatureKind kind;
    UInt bit;
  } checks[] = {{OS::CPU_FEATURE_MMX, CPU_MMX},
                {OS::CPU_FEATURE_3DNOW, CPU_3DNOW},
                {OS::CPU_FEATURE_SSE, CPU_SSE},
                {OS::CPU_FEATURE_SSE2, CPU_SSE2},
                {OS::CPU_FEATURE_SSE3, CPU_SSE3}};
  features = 0;
  for (const auto &c : checks)
    if (OS::CpuFeaturePresent(c.kind)) features |= c.bit;
  if (!(features & CPU_SSE2)) ExitWithError(u"SSE2 instruction set not detected in your CPU.");

  cores = OS::AffinityProcessorCount();
  if (cores < 1) cores = 1;

  name = CpuBrandName(OS::CpuId);
  // No floating-point precision to set: x86-64 code does its float and double arithmetic in SSE
  // registers, whose precision is fixed by the type, so no thread has an x87 precision to choose.
}

// --- processes ---

void ListProcesses(Memc<UInt> &ids) {
  ids.clear();
  UInt buf[2048];
  Int n = OS::ListProcessIds(buf, Elms(buf));
  for (Int i = 0; i < n; i++) ids.add(buf[i]);
}

Str ProcessPath(UInt processId) {
  if (!processId) return Str();
  return Str(OS::ProcessExePath(processId).c_str());
}

void WaitForProcessEnd(UInt processId) {
  if (processId) OS::WaitForProcessExit(processId);
}

// --- dynamic libraries ---

Bool DynLib::load(const Str &name) {
  del();
  module = OS::LoadLibrary(name.text());
  return module != nullptr;
}

Ptr DynLib::getFunc(const AnsiStr &name) const { return module ? OS::LibraryFunction(module, name.text()) : nullptr; }

void DynLib::del() {
  OS::FreeLibrary(module);
  module = nullptr;
}

} // namespace KV
