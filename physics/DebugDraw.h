// Debug drawing of physics as wire geometry in the current 3D view (Physics::drawDebug draws the
// whole scene). Under DisplayLock, on the drawing thread.
#pragma once
#include "math/Color.h"
#include "math/Matrix.h"

namespace KV {

// Triangles (three point indices each), filled or as their edges, carried by matrix when given.
// Nothing is drawn (not even the colour set) without points, indices or count.
void DrawPhysTriangles(const Color &color, const Vec *points, const UInt *triangles, Int count, Bool fill,
                       const Matrix *matrix = nullptr);

} // namespace KV
