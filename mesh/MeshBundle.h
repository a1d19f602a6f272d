// A bundle of meshes with one bounding box, as the world build keeps the meshes it cut.
//
// Stand-in: the box, the list and submission only. Loading, and the per-mesh operations (deleting
// geometry, joining parts, building renders, picking techniques, sorting by material), join with
// mesh loading.
#pragma once
#include "mesh/Mesh.h"

namespace KV {

struct MeshBundle {
  Box box = Box(Vec(0, 0, 0), Vec(0, 0, 0));
  Mems<Mesh> meshes;

  MeshBundle() = default;
  MeshBundle(const MeshBundle &) = delete;
  MeshBundle &operator=(const MeshBundle &) = delete;

  // With recompute, every mesh's box first; then the union of the boxes of the meshes that have a
  // level-0 part with vertexes. False and a zero box when none has.
  Bool computeBox(Bool recompute);

  // False for an empty bundle or one outside the view; a bundle of one mesh tests only its mesh
  // (MeshDraw.cpp).
  Bool submitVisible(const Matrix &m, const Vec &vel, const Vec &angVel, Bool earlyZ) const;
  Bool submitShadowVisible(const Matrix &m) const;
};

} // namespace KV
