// The FBX importer's block reader and its library loader's test seam. ImportFBX itself is declared
// in import/Import.h with the other importers.
#pragma once
#include "import/Import.h"
#include "misc/File.h"

namespace KV {

// The library's file name, looked for in the executable's folder only.
constexpr CChar FBX_LIBRARY_NAME[] = u"libkvfbx.so";

// Reads a result block (version, mesh image, skeleton image, animations, material descriptions,
// part material indexes) into the five targets, none null. Every length is bounded by what is
// left in f; names that things are named after are made safe file names. False at the first part
// that fails to read; what was read before stays.
Bool ImportFBXBlock(File &f, Mesh &mesh, Skeleton &skel, Memc<ImportAnimation> &animations,
                    Memc<ImportMaterialDesc> &materials, Memc<Int> &partMaterials);

// Test seam: frees the loaded library, forgets that loading was tried and looks in folder next
// time (empty: the executable's folder again). Not for use while imports run.
void ImportFBXResetLibrary(const Str &folder);
// How many times loading the library was tried since the start or the last reset.
Int ImportFBXLoadTries();

} // namespace KV
