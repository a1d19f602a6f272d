// Geometry of mesh parts: merging the level-0 parts, the welded physical geometry and the split
// of a geometry into parts by face id.
#include "mesh/Mesh.h"

namespace KV {

namespace {

// A part that holds only its render is read back from it.
void PartGeometry(const MeshPart &part, MeshGeometry &out, UInt c) {
  if (part.geometry.is())
    out.copy(part.geometry, c);
  else if (part.render.is())
    out.createFromRender(part.render, c);
}

} // namespace

MeshGeometry &MeshGeometry::createFromParts(const Mesh &mesh, UInt c, Bool ids) {
  MeshGeometries list;
  list.setNum(mesh.parts.count);
  for (Int i = 0; i < mesh.parts.count; i++) PartGeometry(mesh.parts[i], list[i], c);
  return createMerged(list.data, list.count, ~0u, ids);
}

MeshGeometry &MeshGeometry::createJoined(const Mesh &mesh) {
  constexpr UInt physical = VTX_POS | TRI_IND | QUAD_IND;
  Bool someLeftOut = false;
  for (Int i = 0; i < mesh.parts.count; i++) someLeftOut |= mesh.parts[i].flag == PART_NO_PHYS_BODY;
  if (someLeftOut) {
    MeshGeometries list;
    for (Int i = mesh.parts.count - 1; i >= 0; i--) {
      const MeshPart &p = mesh.parts[i];
      if (p.flag == PART_NO_PHYS_BODY) continue;
      list.setNum(list.count + 1);
      PartGeometry(p, list[list.count - 1], physical);
    }
    createMerged(list.data, list.count, ~0u, false);
  } else {
    createFromParts(mesh, physical, false);
  }
  return mergeVertexes(0, EPS, true);
}

void MeshGeometry::splitToParts(Mesh &mesh, UInt c) const {
  const Int n = maxFaceId() + 1;
  mesh.MeshLevel::create(n);
  for (Int i = 0; i < n; i++) extractFaceId(mesh.parts[i].geometry, i, c);
}

void MeshGeometry::toMesh(Mesh &mesh, UInt c) const {
  mesh.del();
  splitToParts(mesh, c);
  mesh.computeBox();
}

} // namespace KV
