// Processes of the machine, from /proc: ids, the executable of a process, waiting for a process to
// end, and the calling process's working folder. Process ids are the kernel's pids; 0 means none.
// A process that cannot be looked at (gone, or another user's) answers as if it did not exist.
// Stateless; callable from any thread.
#pragma once
#include "misc/Types.h"

#include <string>

namespace KV {
namespace OS {

UInt CurrentProcessId();

// Up to maxIds ids of running processes in the order /proc lists them; the count, or -1 when the
// list cannot be read.
Int ListProcessIds(UInt *ids, Int maxIds);

// Full path of the process's executable file (the target of /proc/<id>/exe); empty when unknown.
std::u16string ProcessExePath(UInt processId);

// Blocks without a time limit until the process has ended (a zombie counts as ended); returns at
// once for an unknown process id.
void WaitForProcessExit(UInt processId);

// The working folder, without a trailing "/" (except for the root itself); empty when unknown.
std::u16string WorkingFolder();

} // namespace OS
} // namespace KV
