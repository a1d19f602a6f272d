// Debug drawing of physics as wire geometry in the current 3D view (Physics::drawDebug draws the
// whole scene). Under DisplayLock, on the drawing thread.
#pragma once
#include "math/Color.h"
#include "math/Matrix.h"

namespace KV {

struct MeshGeometry;

// Triangles (three point indices each), filled or as their edges, carried by matrix when given.
// Nothing is drawn (not even the colour set) without points, indices or count.
void DrawPhysTriangles(const Color &color, const Vec *points, const UInt *triangles, Int count, Bool fill,
                       const Matrix *matrix = nullptr);
// Triangles and quads, filled or as their edges; nothing without positions or faces.
void DrawPhysFaces(const Color &color, const Vec *points, const VecI *triangles, Int triangleCount, const VecI4 *quads,
                   Int quadCount, Bool fill);
// A geometry's faces through DrawPhysFaces (physics/PhysGeometry.cpp: the mesh geometry and the
// display's vertex types can't share a file).
void DrawMeshGeometry(const MeshGeometry &geometry, const Color &color, Bool fill);

} // namespace KV
