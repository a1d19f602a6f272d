// Clipping geometry and meshes to planes: the part behind every plane (a point is behind when its
// signed distance is negative; normals are used as given), and the split of a mesh by one plane.
// Results are rebuilt from the clipped polygons, optionally transformed on the way, and welded
// within weldEps (a negative one: no weld). A mesh part that holds only its render is read back
// from it. The tools take no lock.
#pragma once
#include "math/Plane.h"
#include "mesh/Mesh.h"

namespace KV {

void ClipGeometry(const MeshGeometry &src, const Matrix *m, MeshGeometry &out, const Plane planes[], Int count,
                  UInt components, Flt weldEps);
// Positions and faces only.
void ClipGeometryPositions(const MeshGeometry &src, const Matrix *m, MeshGeometry &out, const Plane planes[],
                           Int count, Flt weldEps);
// Cut parts take the source parts' properties and materials and have no render; a mesh wholly
// behind the planes comes back as a copy with its renders.
void ClipMesh(const Mesh &src, const Matrix *m, Mesh &out, const Plane planes[], Int count, UInt components,
              Flt weldEps);
// front = the part on the plane's positive side, back = the part on its negative side.
void SplitMesh(const Mesh &src, const Matrix *m, Mesh &front, Mesh &back, const Plane &plane, UInt components,
               Flt weldEps);
// In `passes` passes over the list (the pieces a pass makes wait for the next one): every mesh of
// more than maxFaces level-0 faces whose box is at least minExtent along its longest axis is cut
// by the plane through its box centre across that axis; the front half stays in its place, the
// back half joins the end of the list.
void SplitLargeMeshes(Mems<Mesh> &meshes, Int maxFaces, Flt minExtent, Int passes, UInt components, Flt weldEps);

} // namespace KV
