// Display geometry of physical parts and of the simulation's meshes. They belong with the mesh
// geometry's other sources, but the mesh library sits below physics, so they live here as free
// functions taking the geometry to fill.
#pragma once
#include "misc/Types.h"

namespace KV {

struct MeshGeometry;
struct PhysPart;
namespace Phys {
struct ConvexMesh;
struct TriangleMesh;
} // namespace Phys

// A shape part: its shape's mesh (a ball at 16, circles to cones at 32, others at the mesher's
// default); a convex or mesh part: a copy of the kept universal mesh, else the simulation mesh's
// points and triangles; anything else: empty.
MeshGeometry &CreateFromPhysPart(MeshGeometry &geometry, const PhysPart &part);
// Positions and triangles; false (and an empty geometry) for a null mesh.
Bool CreateFromConvex(MeshGeometry &geometry, const Phys::ConvexMesh *mesh);
Bool CreateFromTriangleMesh(MeshGeometry &geometry, const Phys::TriangleMesh *mesh);

} // namespace KV
