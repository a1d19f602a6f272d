// Vectors: 2D rotation and the array operations of the mesh tools and importers.
#include "math/Vec.h"
#include "math/Scalar.h"

#include <utility>

namespace KV {

// A positive angle turns x towards y, so (1, 0) becomes (cos, sin); for many vectors and one
// angle, the overload taking sine and cosine avoids recomputing them.
Vec2 &Vec2::rotate(Flt angle) {
  Flt s, c;
  SinCos(s, c, angle);
  return rotate(s, c);
}

void Normalize(Vec *array, Int count) {
  if (!array) return;
  for (Int i = 0; i < count; i++) array[i].normalize();
}

void Negate(Vec *array, Int count) {
  if (!array) return;
  for (Int i = 0; i < count; i++) array[i].negate();
}

void MirrorX(Vec2 *array, Int count) {
  if (!array) return;
  for (Int i = 0; i < count; i++) array[i].x = -array[i].x;
}

void MirrorX(Vec *array, Int count) {
  if (!array) return;
  // Negating one axis flips handedness, so triangles over these points face the other way unless
  // ReverseWinding also runs on their indexes.
  for (Int i = 0; i < count; i++) array[i].x = -array[i].x;
}

// A component only moves min when it did not move max, as the first point set both.
Bool MinMax(const Vec2 *points, Int count, Vec2 &min, Vec2 &max) {
  if (!points || count <= 0) return false;
  min = max = points[0];
  for (Int i = 1; i < count; i++) {
    const Vec2 &p = points[i];
    if (p.x > max.x) max.x = p.x;
    else if (p.x < min.x) min.x = p.x;
    if (p.y > max.y) max.y = p.y;
    else if (p.y < min.y) min.y = p.y;
  }
  return true;
}

Bool MinMax(const Vec *points, Int count, Vec &min, Vec &max) {
  if (!points || count <= 0) return false;
  // Comparisons with NaN are false, so a NaN component in the first point stays in both bounds,
  // while one in a later point is skipped.
  min = max = points[0];
  for (Int i = 1; i < count; i++) {
    const Vec &p = points[i];
    if (p.x > max.x) max.x = p.x;
    else if (p.x < min.x) min.x = p.x;
    if (p.y > max.y) max.y = p.y;
    else if (p.y < min.y) min.y = p.y;
    if (p.z > max.z) max.z = p.z;
    else if (p.z < min.z) min.z = p.z;
  }
  return true;
}

void ReverseWinding(VecI2 *edges, Int count) {
  if (!edges) return;
  for (Int i = 0; i < count; i++) std::swap(edges[i].x, edges[i].y);
}

void ReverseWinding(VecI *tris, Int count) {
  if (!tris) return;
  for (Int i = 0; i < count; i++) std::swap(tris[i].x, tris[i].z);
}

void ReverseWinding(VecI4 *quads, Int count) {
  if (!quads) return;
  for (Int i = 0; i < count; i++) {
    // Both swaps are needed: (0, 1, 2, 3) becomes (3, 2, 1, 0), while this one alone would give
    // (3, 1, 2, 0), whose outline crosses itself.
    std::swap(quads[i].x, quads[i].w);
    std::swap(quads[i].y, quads[i].z);
  }
}

// Not its own inverse: (1, 2, 3) becomes (-1, 3, -2), and a second pass gives (1, -2, -3).
// Handedness flips too, as in MirrorX.
void ConvertAxesYZ(Vec *array, Int count) {
  if (!array) return;
  for (Int i = 0; i < count; i++) ConvertAxesYZ(array[i]);
}

} // namespace KV
