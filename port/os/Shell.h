// Opening a file, folder or web address with the user's preferred program, and starting a program
// with arguments: both with posix_spawn and an argument list, never through a shell, so no
// character of the target or of an argument is ever interpreted. Targets and programs must be full
// paths, addresses or start with "./" (xdg-open takes a leading "-" for an option). The calls
// return once the child is started, without waiting for it; its exit is collected by a detached
// thread so that it leaves no zombie. Callable from any thread.
#pragma once
#include "misc/Types.h"

#include <string>
#include <vector>

namespace KV {
namespace OS {

// The argument list that DesktopOpen starts: the helper's name, then the target in UTF-8.
std::vector<std::string> DesktopOpenArgs(CChar *target);

// Starts the helper in folder (empty or null: the current one). True when it was started.
Bool DesktopOpen(CChar *target, CChar *folder);

// A regular file that this process may execute. Paths are engine paths, resolved as port/os/File.h says.
Bool IsProgram(CChar *path);

// Starts the program at path (not searched for) with args after its own name, in folder (empty
// or null: the current one). True when it was started.
Bool ProgramStart(CChar *path, const std::vector<std::u16string> &args, CChar *folder);

// Runs the program at path (not searched for) with args after its own name, its standard input
// empty and its error output discarded, and waits for it: up to timeoutMs, after which it is
// killed. out gets at most maxBytes of its standard output (UTF-8 as it printed it). True when it
// ran and exited with status 0 in time.
Bool ProgramOutput(CChar *path, const std::vector<std::u16string> &args, std::string &out, Int timeoutMs,
                   Int maxBytes = 65536);

} // namespace OS
} // namespace KV
