// A flat square of ground for the drawing tests: one quad facing up from (x0, z0) to (x0 + s, z0 + s)
// at y 0, texture coordinates from x and z, with material m.
#pragma once
#include "mesh/Mesh.h"

namespace KV {
namespace Test {

inline void GroundQuad(Mesh &mesh, Flt x0, Flt z0, Flt s, const MaterialRef &m, Flt y = 0) {
  MeshPart &p = mesh.createParts(1).parts[0];
  p.geometry.create(4, 0, 0, 1, VTX_NRM | VTX_TEX0);
  const Vec c[4] = {Vec(x0, y, z0), Vec(x0, y, z0 + s), Vec(x0 + s, y, z0 + s), Vec(x0 + s, y, z0)};
  for (Int i = 0; i < 4; i++) {
    p.geometry.vtx.pos[i] = c[i];
    p.geometry.vtx.nrm[i] = Vec(0, 1, 0);
    p.geometry.vtx.tex0[i] = Vec2(c[i].x, c[i].z);
  }
  p.geometry.quad.ind[0] = VecI4(0, 1, 2, 3);
  p.buildRender(false);
  p.setMaterial(m, 0);
  mesh.computeBox();
}

} // namespace Test
} // namespace KV
