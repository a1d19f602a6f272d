/*
 * Checks processor detection, process queries and library loading against the running Linux
 * system, taking expected values from sched_getaffinity, /proc/self/exe, waitpid and dlopen. The
 * two detection tests share the global Cpu object and refill it with detect() before reading it.
 * The brand name test leaves that object alone and hands CpuBrandName a fake CPUID function, whose
 * answers come from two static variables that must be set before the call.
 */
#include "misc/Cpu.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace KV;

static std::u16string S(const Str &s) { return s.text(); }

// --- processor ---

TEST(Cpu, DetectFindsSse2CoresAndName) {
  Cpu.detect();
  EXPECT_TRUE(Cpu.features & CPU_SSE2); // every x86-64 processor has it
  EXPECT_TRUE(Cpu.features & CPU_SSE);
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
  EXPECT_EQ(Cpu.cores, CPU_COUNT(&set));
#if defined(__x86_64__)
  ASSERT_GT(Cpu.name.length(), 0);
  EXPECT_NE(Cpu.name.text()[0], ' ');
  EXPECT_NE(Cpu.name.text()[0], '\t');
#endif
}

// A mask of two processors, with a gap between them where the machine has one, gives 2 cores.
TEST(Cpu, CoresFollowTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  std::vector<Int> usable;
  for (Int i = 0; i < CPU_SETSIZE; i++)
    if (CPU_ISSET(i, &all)) usable.push_back(i);
  if (usable.size() < 2) GTEST_SKIP() << "needs two processors";
  cpu_set_t two;
  CPU_ZERO(&two);
  CPU_SET(usable[0], &two);
  // With processors 0, 1, 2 and 3 usable this picks 0 and 2; with just two usable it takes the
  // second one.
  CPU_SET(usable[usable.size() > 2 ? 2 : 1], &two);
  ASSERT_EQ(sched_setaffinity(0, sizeof(two), &two), 0);
  Cpu.detect();
  // The count is kept and the full mask put back before the check, or the tests that follow would
  // run limited to two processors.
  Int cores = Cpu.cores;
  ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
  EXPECT_EQ(cores, 2);
}

// A fake processor: its highest extended leaf and the 48 bytes of its brand text.
static UInt FakeMaxLeaf;
// One byte more than the three leaves deliver, so a text of 48 characters still ends in a zero.
static char FakeBrand[49];
static Bool FakeCpuId(UInt leaf, UInt (&regs)[4]) {
  // regs is a reference to an array, so sizeof covers all 16 bytes and not just a pointer.
  std::memset(regs, 0, sizeof(regs));
  if (leaf == 0x80000000u) regs[0] = FakeMaxLeaf;
  else if (leaf >= 0x80000002u && leaf <= 0x80000004u) std::memcpy(regs, FakeBrand + (leaf - 0x80000002u) * 16, 16);
  else regs[0] = 0xDEADBEEF; // leaves the name must not read
  return true;
}
static void SetFakeBrand(UInt maxLeaf, const char *text) {
  FakeMaxLeaf = maxLeaf;
  // Without the clearing, a short brand would keep the tail of the longer one from the row before.
  std::memset(FakeBrand, 0, sizeof(FakeBrand));
  std::memcpy(FakeBrand, text, std::strlen(text));
}

TEST(Cpu, BrandNameFromExtendedLeaves) {
  struct Case { UInt maxLeaf; const char *brand, *name; };
  const Case cases[] = {
      {0x80000004u, "  \t Example(R) Processor 9000 @ 3.00GHz", "Example(R) Processor 9000 @ 3.00GHz"},
      {0x80000008u, "Brand", "Brand"},      // higher leaves are not read
      {0x80000003u, "0123456789abcdef0123456789ABCDEFtail", "0123456789abcdef0123456789ABCDEF"}, // two leaves
      {0x80000001u, "Hidden", ""},          // no brand leaves
      {0x80000004u, "", ""},
      {0x80000004u, "0123456789abcdef0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef0123456789abcdef"},
  };
  for (const Case &c : cases) {
    SetFakeBrand(c.maxLeaf, c.brand);
    EXPECT_STREQ(CpuBrandName(FakeCpuId).text(), c.name) << c.brand;
  }
}

// --- processes ---

static std::u16string SelfExe() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf));
  return n > 0 ? std::u16string(buf, buf + n) : std::u16string();
}

TEST(Cpu, ProcessListAndPaths) {
  Memc<UInt> ids;
  ids.add(12345); // cleared first
  ListProcesses(ids);
  EXPECT_GE(ids.find(UInt(getpid())), 0);
  // Signal 0 sends nothing and just asks whether the process exists. The stale 12345 must be gone
  // only if no real process has that number.
  if (kill(12345, 0) != 0 && errno == ESRCH) {
    EXPECT_LT(ids.find(12345), 0);
  }
  EXPECT_LT(ids.find(0), 0);

  EXPECT_EQ(S(ProcessPath(UInt(getpid()))), SelfExe());
  EXPECT_EQ(S(ProcessPath(0)), u"");
  EXPECT_EQ(S(ProcessPath(0xFFFFFFF0u)), u""); // no such process
}

TEST(Cpu, WaitForProcessEnd) {
  WaitForProcessEnd(0);           // returns at once
  WaitForProcessEnd(0xFFFFFFF0u); // no such process: returns at once
  // As a pid_t 0xFFFFFFF0 turns into -16, while INT_MAX stays positive, so ids of both signs
  // without a process are tried.
  WaitForProcessEnd(UInt(INT_MAX));

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The delay lets the parent reach its wait first; _exit then skips the exit handlers and
    // stream buffers copied from the parent.
    usleep(200 * 1000);
    _exit(7);
  }
  WaitForProcessEnd(UInt(child));
  // The child has ended (not yet reaped): collecting it does not block.
  Int status = 0;
  // WNOHANG gives 0 while the child still runs, so getting its id proves that the wait lasted to
  // the end and left the exit status uncollected.
  EXPECT_EQ(waitpid(child, &status, WNOHANG), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
}

// --- dynamic libraries ---

TEST(Cpu, DynLibLoadsAndFindsFunctions) {
  DynLib lib;
  EXPECT_EQ(lib.getFunc("cos"), nullptr); // nothing loaded
  ASSERT_TRUE(lib.load(u"libm.so.6"));
  auto cosine = reinterpret_cast<double (*)(double)>(lib.getFunc("cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(lib.getFunc("no_such_function_here"), nullptr);

  // A failed load also drops the library held before: module is null and "cos" is no longer found.
  EXPECT_FALSE(lib.load(u"libkv_no_such_library.so"));
  EXPECT_EQ(lib.module, nullptr);
  EXPECT_EQ(lib.getFunc("cos"), nullptr);
  lib.del(); // safe on an empty one
}

TEST(Cpu, DynLibLoadOfASecondLibraryFreesTheFirst) {
  const char *first = "libbz2.so.1.0";
  // RTLD_NOLOAD gives a handle only if the library is already in memory. That handle counts as a
  // reference, so it is closed again; with another user present the unloading could not be
  // observed.
  if (void *already = dlopen(first, RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(already);
    GTEST_SKIP() << "the program links " << first;
  }
  DynLib lib;
  if (!lib.load(u"libbz2.so.1.0")) GTEST_SKIP() << first << " is not installed";
  EXPECT_NE(lib.getFunc("BZ2_bzlibVersion"), nullptr);
  ASSERT_TRUE(lib.load(u"libm.so.6"));
  EXPECT_EQ(lib.getFunc("BZ2_bzlibVersion"), nullptr);
  EXPECT_EQ(dlopen(first, RTLD_NOW | RTLD_NOLOAD), nullptr); // unloaded
}
