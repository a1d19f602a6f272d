// The processor record Cpu (features, usable cores, name), the process operations of the
// single-instance check, and DynLib, a dynamic library loaded at run time.
#pragma once
#include "misc/Types.h"
#include "misc/Memc.h"
#include "misc/Str.h"

namespace KV {

// --- processor ---
enum CpuFeature : UInt {
  CPU_MMX = 0x01,
  CPU_3DNOW = 0x02,
  CPU_SSE = 0x04,
  CPU_SSE2 = 0x08,
  CPU_SSE3 = 0x10,
};

struct CpuClass {
  Int cores = 0;     // processors the process may run on; at least 1 once detected
  UInt features = 0; // CpuFeature bits
  AnsiStr name;      // the brand text without leading blanks; empty when the processor has none

  // Fills the record; a processor without SSE2 ends the program. Called once at start-up, on the
  // main thread, before any other thread exists.
  void detect();
};
extern CpuClass Cpu;

// One cpuid query: eax, ebx, ecx, edx of a leaf; false where there is no such instruction.
typedef Bool (*CpuIdFunc)(UInt leaf, UInt (&regs)[4]);
// The brand text of extended leaves 0x80000002..0x80000004, after its leading spaces and tabs.
AnsiStr CpuBrandName(CpuIdFunc cpuid);

// --- processes (ids are UInt; 0 means none) ---
// The ids of the running processes, up to 2048; empty when they cannot be listed.
void ListProcesses(Memc<UInt> &ids);
// The full path of the process's executable; empty for 0 or a process that cannot be looked at.
Str ProcessPath(UInt processId);
// Waits without a time limit until the process has ended; at once for 0 or an unknown process.
void WaitForProcessEnd(UInt processId);

// --- dynamic libraries ---
struct DynLib {
  Ptr module = nullptr; // null when none is loaded

  DynLib() = default;
  DynLib(const DynLib &) = delete;
  DynLib &operator=(const DynLib &) = delete;
  ~DynLib() { del(); }

  // Frees the loaded library first; true when the new one loaded.
  Bool load(const Str &name);
  // The function's address; null when absent or nothing is loaded.
  Ptr getFunc(const AnsiStr &name) const;
  void del();
};

} // namespace KV
