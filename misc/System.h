// System helpers: integer rounding, path text, file kinds, opening through the desktop, known
// folders, random text, registry reading. None keeps state.
// Paths: "/" and "\" both separate components. The C-text forms that build a new path write into a
// PathBuffer and handle at most 259 characters of it (a longer path is cut first); the Str forms
// take the whole text and give an empty Str where the C form gives null.
#pragma once
#include "misc/Types.h"
#include "misc/MemCommon.h" // PowerOf2AtLeast, HighestBitIndex
#include "misc/Memc.h"
#include "misc/Str.h"

namespace KV {

// --- integers ---
// x rounded up to a multiple of 2, 4 or 8; wraps around past the largest Int as unsigned does.
Int RoundUp2(Int x);
Int RoundUp4(Int x);
Int RoundUp8(Int x);
// The largest power of two <= x; 0 for 0.
UInt PowerOf2AtMost(UInt x);
// The nearer power of two; a tie goes down (3 gives 2, 6 gives 4), 2^31 for anything above it.
UInt RoundToPow2(UInt x);
// x wrapped into min..max; min when min = max + 1.
Int WrapInRange(Int x, Int min, Int max);

// --- paths ---
constexpr Int PATH_BUFFER_ELMS = 260;
typedef Char PathBuffer[PATH_BUFFER_ELMS];

// A drive letter and ":" alone or followed by one separator (C: C:/ C:\).
Bool IsDrivePath(CChar *path);
// A drive letter and ":" that end the text or are followed by a separator.
Bool HasDrive(const Str &path);
// A drive, two backslashes, or (on this system) a path from the root "/".
Bool IsFullPath(const Str &path);

// The part after the last separator; the whole text for a drive path or without separators.
CChar *PathFileName(CChar *path);
Str PathFileName(const Str &path);
// The part after the last "."; null when there is none or a separator follows it.
CChar *PathExtension(CChar *path);
Str PathExtension(const Str &path);
// Without the last "." and what follows; unchanged when a separator follows the last ".".
CChar *PathWithoutExt(CChar *path, PathBuffer &dest);
Str PathWithoutExt(const Str &path);
// The text before the last separator (a/b/ gives a/b); a leading separator stays (/abc gives /);
// empty without a separator and for a drive path.
CChar *PathFolder(CChar *path, PathBuffer &dest);
Str PathFolder(const Str &path);
// The characters before the first separator.
CChar *PathFirstPart(CChar *path, PathBuffer &dest);
Str PathFirstPart(const Str &path);
// The part after the first separator; null when there is none.
CChar *PathAfterFirstPart(CChar *path);
Str PathAfterFirstPart(const Str &path);
// Every "../" component removes the component before it (a/b/../c gives a/c, ../a gives a).
Str PathResolveDots(const Str &path);
// Without the characters file names may not hold: " * / : < > ? \ |
Str FileNameSafe(const Str &name);

// --- files and the system ---
enum FileKindType : Int {
  FILE_KIND_NONE = 0,
  FILE_KIND_TEXT = 1,
  FILE_KIND_IMAGE = 2,
  FILE_KIND_SOUND = 3,
  FILE_KIND_MATERIAL = 4,
  FILE_KIND_MESH = 5, // meshes, models and animations
  FILE_KIND_PHYS = 6,
  FILE_KIND_VIDEO = 7,
};
// The kind of a file by its extension (without the dot, any case).
Int FileKindByExt(const Str &ext);

// The major version from a file's version record; -1 when it has none. Executables here carry no
// version record, so the answer is always -1.
Int FileVersionMajor(const Str &file);

// What ShellOpen hands to the desktop opener: the target and the folder it starts in (empty: the
// current one). Addresses ("http://", "https://") pass unchanged; a full path starts in its own
// folder; any other path is taken relative to currentFolder. "\" becomes "/" in paths, and a
// target that would start with "-" (an option to the opener) gets "./" in front.
// False for an empty path, or a relative one without a current folder.
Bool ShellOpenTarget(const Str &path, const Str &currentFolder, Str &target, Str &folder);
// Opens a file, folder or address with the user's preferred program. An empty path does nothing and
// gives true. With params the target must be a program: it is started itself, never through a
// shell, with the params split as a command line (spaces separate, '"' quotes, \" is a quote),
// each word one argument; params for anything else (the desktop opener takes none) give false and
// open nothing. hide has no meaning here. True when the opener or the program was started.
Bool ShellOpen(const Str &path, const Str &params = Str(), Bool hide = false);

// 1 desktop, 2 program files, 3 start menu, 4 start menu programs, 5 startup, 6 favorites,
// 7 documents, 8 and 9 application data, 10 application data of all users; any other kind and a
// folder that the system does not know give an empty text.
Str SystemFolder(Int kind);

// length characters drawn from RandomGen out of the chosen sets (letters a-z, digits, symbols);
// empty for length <= 0 or no set.
Str RandomText(Int length, Bool letters = true, Bool digits = true, Bool symbols = false);

// --- registry ---
enum RegistryValueKind : Int {
  REGISTRY_VALUE_NONE = 0, // missing, or of a type not listed
  REGISTRY_VALUE_TEXT = 1,
  REGISTRY_VALUE_UINT = 2,
  REGISTRY_VALUE_ULONG = 3,
  REGISTRY_VALUE_BINARY = 4,
};
// Roots: 0 classes, 1 current user, 2 local machine, 3 users. path is the key and, after its last
// separator, the value name. Gives the value's kind and its bytes in data (cleared first).
// This system has no registry: every value is missing.
Int RegistryRead(Int root, const Str &path, Memc<Byte> &data);
// A text value up to its first terminator; empty (found false) for a missing or non-text value.
Str RegistryGetText(Int root, const Str &path, Bool *found = nullptr);
// The install folder of a version of the Visual Studio tools, from the local machine's registry.
Str VisualStudioFolder(Int version, Bool express);

} // namespace KV
