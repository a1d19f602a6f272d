// What the importer targets share: the input served as a model file by name, the import with
// every target, and the promises of a finished import (cleared targets after a failure; faces
// whose corners name vertexes of their part, one material entry per part after a success).
#pragma once
#include "tools/fuzz/Fuzz.h"
#include "import/Import.h"

namespace KVFuzz {

struct ImportTargets {
  Mesh mesh;
  Skeleton skel;
  Memc<ImportAnimation> anims;
  Memc<ImportMaterialDesc> mats;
  Memc<Int> parts;
};

inline void CheckImport(Bool ok, ImportTargets &t, Bool partEntries) {
  if (!ok) {
    if (t.mesh.parts.count || t.mats.count || t.parts.count || t.skel.bones.count) Finding("a failed import left targets");
    return;
  }
  if (partEntries && t.parts.count != t.mesh.parts.count) Finding("a material entry count other than the parts'");
  for (Int i = 0; i < t.mesh.parts.count; i++) {
    const MeshGeometry &g = t.mesh.parts[i].geometry;
    for (Int f = 0; f < g.tri.count; f++)
      for (Int k = 0; k < 3; k++)
        if (UInt((&g.tri.ind[f].x)[k]) >= UInt(g.vtx.count)) Finding("a triangle corner past its vertexes");
    for (Int f = 0; f < g.quad.count; f++)
      for (Int k = 0; k < 4; k++)
        if (UInt((&g.quad.ind[f].x)[k]) >= UInt(g.vtx.count)) Finding("a quad corner past its vertexes");
  }
}

// Imports the input served as INPUT_NAME with this extension.
inline void FuzzImport(const uint8_t *data, size_t size, CChar *ext, Bool partEntries) {
  Serve(data, size);
  ImportTargets t;
  Bool ok = ImportDispatch(Str(INPUT_NAME) + ext, &t.mesh, &t.skel, &t.anims, &t.mats, &t.parts);
  CheckImport(ok, t, partEntries);
}

} // namespace KVFuzz
