// The volume one view sees, kept for cheap visibility tests: the view's axes with tangents and
// cosines for points, balls and boxes, six world planes for rotated boxes and for volumes
// against volumes, and the corner points and edges. Main thread only.
#pragma once
#include "math/Matrix.h"
#include "math/Plane.h"

namespace KV {

struct Ball;
struct Box;
struct OrientedBox;
struct Pyramid;

enum FrustumPlane : Int { FRUSTUM_RIGHT, FRUSTUM_LEFT, FRUSTUM_TOP, FRUSTUM_BOTTOM, FRUSTUM_FAR, FRUSTUM_NEAR };

struct Frustum {
  // Perspective: 0 the apex, 1 (-x, +y), 2 (+x, +y), 3 (+x, -y), 4 (-x, -y) at the far distance.
  // Box-shaped: 0 (-x, +y), 1 (+x, +y), 2 (+x, -y), 3 (-x, -y) on the near side, 4..7 the far side.
  Vec points[8] = {};
  Int pointCount = 0;
  VecI2 edges[12] = {};
  Int edgeCount = 0;
  Bool persp = true;
  Bool mirror = false; // mirrorPlane is tested too
  Flt range = 0;                             // perspective: far distance along the view axis
  Vec2 fovTan = Vec2(0, 0), fovCos = Vec2(1, 1); // perspective: of half the field of view
  Vec2 size = Vec2(0, 0);                    // box-shaped: half extents along x and y
  Flt halfRange = 0;                         // box-shaped: half the depth
  Vec planeAbsNormal[6] = {};
  Vec mirrorAbsNormal = Vec(0, 0, 0);
  Plane planes[6] = {}; // FrustumPlane order; normals point out of the volume
  Plane mirrorPlane = Plane(Vec(0, 0, 0), Vec(0, 1, 0)); // normal away from the visible side
  // The view's axes: the eye of a perspective volume, the centre of a box-shaped one.
  Matrix matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));

  // From the applied view and CameraMatrix.
  void build(Flt range);
  // ViewFrustum from the camera; outside the shadow-map pass CameraFrustum and GrassFrustum too.
  static void setFromCamera();
  void setFromBox(const Box &box);
  void setFromPyramid(const Pyramid &p);

  // True when the shape may be visible; a shape on a boundary is visible.
  Bool testPoint(const Vec &p) const;
  Bool testBall(const Ball &b) const;
  Bool testBox(const Box &b) const;
  Bool testBoxMatrix(const Box &b, const Matrix &m) const;
  Bool testOrientedBox(const OrientedBox &b) const;
  Bool testBoxFully(const Box &b, Bool &fully) const; // fully: wholly inside
  // Whether the two volumes overlap: an edge of one crosses into the other, or a corner of one
  // lies inside the other.
  Bool intersects(const Frustum &other) const;

 private:
  void finish(); // absolute normals, points and edges from the planes and the shape
  Bool testReaches(const Vec &centre, const Flt reach[6], Flt mirrorReach) const;
  Bool crossesInto(const Frustum &other) const;
};

extern Frustum ViewFrustum;   // of the view in effect
extern Frustum CameraFrustum; // the camera's, while a shadow pass holds ViewFrustum
extern Frustum GrassFrustum;  // the camera's, cut to the grass range

} // namespace KV
