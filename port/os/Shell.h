// Opening a file, folder or web address with the user's preferred program: xdg-open started with
// posix_spawn and an argument list, never through a shell, so no character of the target is ever
// interpreted. The target must be a full path or an address (xdg-open takes a leading "-" for an
// option). The call returns once the helper is started, without waiting for it; its exit is
// collected by a detached thread so that it leaves no zombie. Callable from any thread.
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

} // namespace OS
} // namespace KV
