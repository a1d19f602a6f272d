// Incremental 3D convex hull: vertexes and planar triangular faces, grown one point at a time.
// MeshGeometry::createConvex builds on it. No lock: the owner guards it.
#pragma once
#include "math/Vec.h"
#include "misc/Memc.h"

namespace KV {

struct ConvexHullFace {
  Int a, b, c;
  Vec pos;    // its first corner
  Vec normal; // TriangleNormal of the corners: out of the hull
};

struct ConvexHull {
  Memc<Vec> vertexes;
  Memc<ConvexHullFace> faces; // a removed face is replaced by the last one

  ConvexHull() = default;
  ConvexHull(const ConvexHull &) = delete;
  ConvexHull &operator=(const ConvexHull &) = delete;

  void del();
  void addFace(Int a, Int b, Int c);
  Bool inside(const Vec &p) const; // above no face; false without faces
  Flt distance(const Vec &p) const; // the largest distance above a face, at least 0
  // Faces that p is above are replaced by faces from p to their horizon; p becomes a vertex then.
  void addPoint(const Vec &p);
};

} // namespace KV
