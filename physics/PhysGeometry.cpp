// Display geometry of physical parts and simulation meshes.
#include "physics/PhysGeometry.h"
#include "physics/DebugDraw.h"
#include "physics/PhysBody.h"
#include "mesh/MeshGeometry.h"
#include "port/physics/Sdk.h"

#include <cstring>
#include <vector>

namespace KV {

namespace {
// Fills a MeshGeometry supplied by the caller from a physical part or a simulation mesh, replacing
// what it held. Both kinds of simulation mesh pass through point and index lists into FromData, so
// a null mesh arrives as empty lists and leaves an emptied geometry and false.
Bool FromData(MeshGeometry &g, const std::vector<Vec> &points, const std::vector<UInt> &tris) {
  g.del();
  if (points.empty()) return false;
  // Three indices make a triangle, so 36 indices give 12; the copy below writes tris.size() values
  // and fits only while that is a multiple of 3.
  g.create(Int(points.size()), 0, Int(tris.size() / 3), 0, VTX_POS | TRI_IND);
  std::memcpy(g.vtx.pos, points.data(), points.size() * sizeof(Vec));
  if (!tris.empty()) std::memcpy(g.tri.ind, tris.data(), tris.size() * sizeof(UInt));
  return true;
}
} // namespace

Bool CreateFromConvex(MeshGeometry &g, const Phys::ConvexMesh *mesh) {
  std::vector<Vec> points;
  std::vector<UInt> tris;
  if (mesh) Phys::MeshData(mesh, points, tris);
  return FromData(g, points, tris);
}

Bool CreateFromTriangleMesh(MeshGeometry &g, const Phys::TriangleMesh *mesh) {
  std::vector<Vec> points;
  std::vector<UInt> tris;
  if (mesh) Phys::MeshData(mesh, points, tris);
  return FromData(g, points, tris);
}

MeshGeometry &CreateFromPhysPart(MeshGeometry &g, const PhysPart &part) {
  if (part.type == PHYS_SHAPE) {
    const Int kind = part.shape.type;
    // The range test needs the kinds from circle to cone to have consecutive values.
    const Int res = kind == SHAPE_BALL ? 16 : kind >= SHAPE_CIRCLE && kind <= SHAPE_CONE ? 32 : -1;
    return g.createShape(part.shape, 0, res);
  }
  if ((part.type == PHYS_CONVEX || part.type == PHYS_MESH) && part.mesh) {
    const PhysMesh &m = *part.mesh;
    if (m.universal) return g.copy(*m.universal);
    // A part whose mesh has neither form reaches the second call with null, which empties g.
    if (m.convex) CreateFromConvex(g, m.convex);
    else CreateFromTriangleMesh(g, m.triangles);
    return g;
  }
  return g.del();
}

void DrawMeshGeometry(const MeshGeometry &g, const Color &color, Bool fill) {
  DrawPhysFaces(color, g.vtx.pos, g.tri.ind, g.tri.count, g.quad.ind, g.quad.count, fill);
}

} // namespace KV
