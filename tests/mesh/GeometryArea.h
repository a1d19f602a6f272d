// The surface area of a geometry's triangles and quads (each quad as its two triangles), for the
// tests that cut and split meshes and check that no surface was lost or made.
#pragma once
#include "math/Triangle.h"
#include "mesh/MeshGeometry.h"

namespace KV {
namespace Test {

inline Dbl Area(const MeshGeometry &g) {
  Dbl a = 0;
  auto tri = [&](Int x, Int y, Int z) { a += TriangleNormalRaw(g.vtx.pos[x], g.vtx.pos[y], g.vtx.pos[z]).length() / 2; };
  for (Int i = 0; i < g.tri.count; i++) tri(g.tri.ind[i].x, g.tri.ind[i].y, g.tri.ind[i].z);
  for (Int i = 0; i < g.quad.count; i++) {
    tri(g.quad.ind[i].x, g.quad.ind[i].y, g.quad.ind[i].w);
    tri(g.quad.ind[i].y, g.quad.ind[i].z, g.quad.ind[i].w);
  }
  return a;
}

} // namespace Test
} // namespace KV
