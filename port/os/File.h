// Disk files of the engine's file object, over POSIX file descriptors.
// Names: the engine names files with '\\' or '/' and ignores letter case. At this boundary '\\'
// becomes '/', and a name that does not exist exactly is matched without case, component by
// component, against the entries of each folder (when several match, the first in byte order), so
// data made on systems whose names ignore case opens here. Names are UTF-16 and go to the
// system as UTF-8.
// A handle is a file descriptor, -1 for none. POSIX has no sharing modes: others may always read
// and write a file that is open here. Stateless; callable from any thread.
#pragma once
#include "misc/Types.h"

#include <string>

namespace KV {
namespace OS {

enum DiskOpenMode : Int {
  DISK_READ = 0,   // read only
  DISK_WRITE = 1,  // write only, created (readable and writable) or truncated
  DISK_APPEND = 2, // write only, created when missing, never truncated, positioned at the end
};

// -1 for an empty name, a name that cannot be opened in that mode, or a folder.
Int DiskOpen(CChar *path, DiskOpenMode mode);
void DiskClose(Int handle);
// Reads until size bytes, the end or an error; the count read, -1 for an error before any byte.
Long DiskRead(Int handle, Ptr data, Long size);
// Writes until size bytes or an error; the count written (short after an error).
Long DiskWrite(Int handle, CPtr data, Long size);
// Positions at pos from the start (or from the end with fromEnd); the new position, -1 on failure.
Long DiskSeek(Int handle, Long pos, Bool fromEnd = false);
// The length of the open file, -1 when unknown.
Long DiskLength(Int handle);

// The system's name for an engine path, resolved without case as above: the resolved name when
// every component was found, else the name with the components found so far resolved and the
// rest as given (where a new file would be created).
std::string DiskName(CChar *path);

} // namespace OS
} // namespace KV
