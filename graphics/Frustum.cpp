// Frustum: building from the view, a box and a pyramid; the visibility tests; volume against
// volume.
#include "graphics/Frustum.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Renderer.h"
#include "graphics/View.h"
#include "math/Ball.h"
#include "math/Box.h"
#include "math/Solids.h"

#include <cmath>

namespace KV {

// Describes each view volume in two forms: a local frame with tangents, cosines or half extents
// for cheap tests, and six outward world planes for reaches and edge clipping. The builders fill
// the planes and the shape, then end with finish, which derives what the tests and edge walks
// read. A test takes a shape's centre into the local frame and compares it with limits widened by
// the shape's reach. Volume against volume clips the edges of one by the planes of the other and
// hands each hit to testPoint.
Frustum ViewFrustum, CameraFrustum, GrassFrustum;

// Indexes into points: the apex to the four far corners, then the ring around the far side.
static const VecI2 PerspEdges[8] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {2, 3}, {3, 4}, {4, 1}};
// The four depth edges first, then the near ring, then the far ring.
static const VecI2 BoxEdges[12] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {0, 1}, {1, 2},
                                   {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};

// With absolute normals, one dot product gives how far an axis-aligned box reaches along a plane's
// normal: half extents (1, 2, 3) and normal (0.6, 0, -0.8) give 0.6 + 2.4 = 3.
static Vec AbsVec(const Vec &v) { return Vec(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

// --- building ---

void Frustum::finish() {
  for (Int i = 0; i < 6; i++) planeAbsNormal[i] = AbsVec(planes[i].normal);
  // The corners of a perspective volume must already be in points; only box-shaped corners are
  // worked out here, from size, halfRange and matrix.
  if (persp) {
    pointCount = 5;
    edgeCount = 8;
    for (Int i = 0; i < 8; i++) edges[i] = PerspEdges[i];
  } else {
    pointCount = 8;
    edgeCount = 12;
    for (Int i = 0; i < 12; i++) edges[i] = BoxEdges[i];
    // (±size x, ±size y, ±halfRange) about the centre, near side first.
    static const Flt sx[4] = {-1, 1, 1, -1}, sy[4] = {1, 1, -1, -1};
    for (Int i = 0; i < 8; i++)
      points[i] = Vec(sx[i & 3] * size.x, sy[i & 3] * size.y, i < 4 ? -halfRange : halfRange) * matrix;
  }
}

// Reads ActiveView, CameraMatrix and the Renderer's mirror state, so these must be current before
// the call. Planes are laid out in view space first and then moved to the world.
void Frustum::build(Flt farZ) {
  const View &v = ActiveView;
  const Matrix &cam = CameraMatrix;
  Plane local[6];
  if (v.perspective()) {
    Flt cx = v.cosHalf.x, sx = v.sinHalf.x, cy = v.cosHalf.y, sy = v.sinHalf.y;
    // The side planes pass through the eye, tilted by half the field of view. With cosine 0.8 and
    // sine 0.6, the point (10, 0, 10) lies 8 - 6 = 2 outside the right plane.
    local[FRUSTUM_RIGHT] = Plane(Vec(0, 0, 0), Vec(cx, 0, -sx));
    local[FRUSTUM_LEFT] = Plane(Vec(0, 0, 0), Vec(-cx, 0, -sx));
    local[FRUSTUM_TOP] = Plane(Vec(0, 0, 0), Vec(0, cy, -sy));
    local[FRUSTUM_BOTTOM] = Plane(Vec(0, 0, 0), Vec(0, -cy, -sy));
  } else {
    local[FRUSTUM_RIGHT] = Plane(Vec(v.fov.x, 0, 0), Vec(1, 0, 0));
    local[FRUSTUM_LEFT] = Plane(Vec(-v.fov.x, 0, 0), Vec(-1, 0, 0));
    local[FRUSTUM_TOP] = Plane(Vec(0, v.fov.y, 0), Vec(0, 1, 0));
    local[FRUSTUM_BOTTOM] = Plane(Vec(0, -v.fov.y, 0), Vec(0, -1, 0));
  }
  local[FRUSTUM_FAR] = Plane(Vec(0, 0, farZ), Vec(0, 0, 1));
  local[FRUSTUM_NEAR] = Plane(Vec(0, 0, v.from), Vec(0, 0, -1));
  // Only the position takes the camera's translation; a normal is a direction and is just rotated.
  for (Int i = 0; i < 6; i++) planes[i] = Plane(local[i].pos * cam, Vec(local[i].normal).mul3x3(cam.orn()));

  mirror = Renderer.mirror;
  if (mirror) {
    // Negated so that a positive distance means out, as with the six other planes.
    mirrorPlane = Plane(Renderer.reflectionPlane.pos, -Renderer.reflectionPlane.normal);
    mirrorAbsNormal = AbsVec(mirrorPlane.normal);
  }
  persp = v.perspective();
  if (persp) {
    range = farZ;
    fovTan = v.tanHalf;
    fovCos = v.cosHalf;
    matrix = cam;
    Flt tx = fovTan.x * farZ, ty = fovTan.y * farZ;
    points[0] = matrix.pos;
    points[1] = Vec(-tx, ty, farZ) * matrix;
    points[2] = Vec(tx, ty, farZ) * matrix;
    points[3] = Vec(tx, -ty, farZ) * matrix;
    points[4] = Vec(-tx, -ty, farZ) * matrix;
  } else {
    size = v.fov;
    // The matrix of a box-shaped volume sits at its centre, so it moves half the depth ahead of
    // the camera: a farZ of 200 puts it 100 along the view axis.
    halfRange = farZ / 2;
    matrix = cam;
    matrix.pos += cam.z * halfRange;
  }
  finish();
}

void Frustum::setFromCamera() {
  ViewFrustum.build(ActiveView.range);
  if (Renderer.drawPass == 10) return; // a shadow pass: the camera's volume stays as it was
  CameraFrustum = ViewFrustum;
  Flt grass = Display.settings.grassRange;
  // A grass range beyond the view's is cut to the view's: 50 against 1000 builds with 50, 2000
  // against 1000 with 1000.
  GrassFrustum.build(grass < ActiveView.range ? grass : ActiveView.range);
}

void Frustum::setFromBox(const Box &box) {
  planes[FRUSTUM_RIGHT] = Plane(Vec(box.max.x, 0, 0), Vec(1, 0, 0));
  planes[FRUSTUM_LEFT] = Plane(Vec(box.min.x, 0, 0), Vec(-1, 0, 0));
  planes[FRUSTUM_TOP] = Plane(Vec(0, box.max.y, 0), Vec(0, 1, 0));
  planes[FRUSTUM_BOTTOM] = Plane(Vec(0, box.min.y, 0), Vec(0, -1, 0));
  planes[FRUSTUM_FAR] = Plane(Vec(0, 0, box.max.z), Vec(0, 0, 1));
  planes[FRUSTUM_NEAR] = Plane(Vec(0, 0, box.min.z), Vec(0, 0, -1));
  // The perspective fields keep their old values, which the tests don't read while persp is false.
  persp = mirror = false;
  Vec half = box.size() * 0.5f;
  size = Vec2(half.x, half.y);
  halfRange = half.z;
  matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), box.center());
  finish();
}

void Frustum::setFromPyramid(const Pyramid &p) {
  Vec2 n = Vec2(p.scaleFactor, 1);
  Flt len = std::sqrt(n.x * n.x + n.y * n.y);
  // Normalised, n holds the sine and cosine of the half angle whose tangent is scaleFactor: 0.75
  // gives length 1.25 and n = (0.6, 0.8).
  n = Vec2(n.x / len, n.y / len);
  // Local axes: z the direction, y the perpendicular.
  matrix = Matrix(p.side(), p.frame.perp, p.frame.dir, p.frame.pos);
  const Vec sides[4] = {Vec(n.y, 0, -n.x), Vec(-n.y, 0, -n.x), Vec(0, n.y, -n.x), Vec(0, -n.y, -n.x)};
  for (Int i = 0; i < 4; i++) planes[i] = Plane(p.frame.pos, Vec(sides[i]).mul3x3(matrix.orn()));
  planes[FRUSTUM_FAR] = Plane(p.frame.pos + p.frame.dir * p.height, p.frame.dir);
  planes[FRUSTUM_NEAR] = Plane(p.frame.pos, -p.frame.dir);
  persp = true;
  mirror = false;
  fovTan = Vec2(p.scaleFactor, p.scaleFactor);
  fovCos = Vec2(n.y, n.y);
  range = p.height;
  // Must give the apex first and then the far corners in ring order, because the edges set by
  // finish index them that way.
  p.points(points);
  finish();
}

// --- tests ---

// The shape's centre in the frustum's own axes.
static Vec Local(const Matrix &m, const Vec &c) {
  // Dot products with the axes undo the matrix only while those axes are perpendicular unit
  // vectors.
  Vec d = c - m.pos;
  return Vec(Dot(d, m.x), Dot(d, m.y), Dot(d, m.z));
}

Bool Frustum::testPoint(const Vec &p) const {
  Vec l = Local(matrix, p);
  if (persp) {
    if (l.z < 0 || l.z > range) return false;
    // The allowed width grows with depth: a tangent of 0.5 at depth 10 accepts x from -5 to 5,
    // both ends included.
    if (std::fabs(l.x) > fovTan.x * l.z || std::fabs(l.y) > fovTan.y * l.z) return false;
    if (mirror && DistPointPlaneOf(p, mirrorPlane) > 0) return false;
    return true;
  }
  return !(std::fabs(l.y) > size.y || std::fabs(l.x) > size.x || std::fabs(l.z) > halfRange);
}

Bool Frustum::testBall(const Ball &b) const {
  Vec l = Local(matrix, b.pos);
  Flt r = b.radius;
  if (persp) {
    if (l.z < -r || l.z > range + r) return false;
    // Moving a slanted plane out by r shifts it r / cosine sideways. With r 2, cosine 0.8, tangent
    // 0.75 and depth 10 the limit is 2.5 + 7.5 = 10.
    if (std::fabs(l.x) > r / fovCos.x + fovTan.x * l.z) return false;
    if (std::fabs(l.y) > r / fovCos.y + fovTan.y * l.z) return false;
    if (mirror && DistPointPlaneOf(b.pos, mirrorPlane) - r > 0) return false;
    return true;
  }
  return !(std::fabs(l.y) > size.y + r || std::fabs(l.x) > size.x + r || std::fabs(l.z) > halfRange + r);
}

// The rules of testBox with each plane's reach given.
Bool Frustum::testReaches(const Vec &c, const Flt R[6], Flt mirrorReach) const {
  Vec l = Local(matrix, c);
  if (persp) {
    // A centre within the limits passes without looking at the reach. The far reach serves the
    // near end too, since the two normals are opposite.
    if ((l.z < 0 || l.z > range) && (l.z < -R[FRUSTUM_FAR] || l.z > range + R[FRUSTUM_FAR])) return false;
    Flt lx = fovTan.x * l.z;
    if (std::fabs(l.x) > lx && (l.x > R[FRUSTUM_RIGHT] / fovCos.x + lx || l.x < -lx - R[FRUSTUM_LEFT] / fovCos.x)) return false;
    Flt ly = fovTan.y * l.z;
    if (std::fabs(l.y) > ly && (l.y > R[FRUSTUM_TOP] / fovCos.y + ly || l.y < -ly - R[FRUSTUM_BOTTOM] / fovCos.y)) return false;
    if (mirror) {
      Flt s = DistPointPlaneOf(c, mirrorPlane);
      if (s > 0 && s > mirrorReach) return false;
    }
    return true;
  }
  Flt ay = std::fabs(l.y), ax = std::fabs(l.x), az = std::fabs(l.z);
  // Opposite sides of a box shape have opposite normals, so one reach serves both.
  if (ay > size.y && ay > R[FRUSTUM_TOP] + size.y) return false;
  if (ax > size.x && ax > R[FRUSTUM_RIGHT] + size.x) return false;
  if (az > halfRange && az > R[FRUSTUM_FAR] + halfRange) return false;
  return true;
}

Bool Frustum::testBox(const Box &b) const {
  Vec e = b.size() * 0.5f;
  Flt R[6];
  for (Int i = 0; i < 6; i++) R[i] = Dot(e, planeAbsNormal[i]);
  return testReaches(b.center(), R, mirror ? Dot(e, mirrorAbsNormal) : 0);
}

Bool Frustum::testBoxMatrix(const Box &b, const Matrix &m) const {
  Vec e = b.size() * 0.5f;
  // The half extents along the box's own axes as world vectors, the matrix's scale included.
  Vec ax = m.x * e.x, ay = m.y * e.y, az = m.z * e.z;
  // The absolute value per axis picks the corner farthest along n whichever way the axis points:
  // dots of -2, 1 and 0.5 reach 3.5.
  auto reach = [&](const Vec &n) { return std::fabs(Dot(ax, n)) + std::fabs(Dot(ay, n)) + std::fabs(Dot(az, n)); };
  Flt R[6];
  for (Int i = 0; i < 6; i++) R[i] = reach(planes[i].normal);
  return testReaches(b.center() * m, R, mirror ? reach(mirrorPlane.normal) : 0);
}

Bool Frustum::testOrientedBox(const OrientedBox &b) const { return testBoxMatrix(b.box, b.matrix); }

// The value of fully counts only when the result is true; a box rejected at the first side leaves
// it true.
Bool Frustum::testBoxFully(const Box &b, Bool &fully) const {
  fully = true;
  Vec e = b.size() * 0.5f, c = b.center();
  Flt R[6];
  for (Int i = 0; i < 6; i++) R[i] = Dot(e, planeAbsNormal[i]);
  Vec l = Local(matrix, c);
  // One side: when the box reaches past the limit it is out if it lies wholly past it.
  auto side = [&](Flt reachesPast, Flt outPast) {
    if (reachesPast > 0) {
      if (outPast > 0) return false;
      fully = false;
    }
    return true;
  };
  if (persp) {
    Flt rf = R[FRUSTUM_FAR];
    if (!side(rf - l.z, -rf - l.z)) return false;
    // With range 100, reach 2 and depth 99 the box passes the limit by 1 but is not wholly beyond
    // it (99 - 102 = -3), so it is visible and not fully inside.
    if (!side(l.z - (range - rf), l.z - (range + rf))) return false;
    Flt lx = fovTan.x * l.z, rr = R[FRUSTUM_RIGHT] / fovCos.x, rl = R[FRUSTUM_LEFT] / fovCos.x;
    if (!side(l.x - (lx - rr), l.x - (lx + rr))) return false;
    if (!side((rl - lx) - l.x, (-lx - rl) - l.x)) return false;
    Flt ly = fovTan.y * l.z, rt = R[FRUSTUM_TOP] / fovCos.y, rb = R[FRUSTUM_BOTTOM] / fovCos.y;
    if (!side(l.y - (ly - rt), l.y - (ly + rt))) return false;
    if (!side((rb - ly) - l.y, (-ly - rb) - l.y)) return false;
    if (mirror) {
      Flt s = DistPointPlaneOf(c, mirrorPlane), rm = Dot(e, mirrorAbsNormal);
      if (!side(s + rm, s - rm)) return false;
    }
    return true;
  }
  Flt my = std::fabs(l.y) - size.y, mx = std::fabs(l.x) - size.x, mz = std::fabs(l.z) - halfRange;
  return side(my + R[FRUSTUM_TOP], my - R[FRUSTUM_TOP]) && side(mx + R[FRUSTUM_RIGHT], mx - R[FRUSTUM_RIGHT]) &&
         side(mz + R[FRUSTUM_FAR], mz - R[FRUSTUM_FAR]);
}

// --- volume against volume ---

// An edge of this volume that crosses a plane of other at a point other accepts.
Bool Frustum::crossesInto(const Frustum &other) const {
  for (Int e = edgeCount - 1; e >= 0; e--) {
    const Vec &a = points[edges[e].x], &b = points[edges[e].y];
    for (Int p = 5; p >= 0; p--) {
      const Plane &pl = other.planes[p];
      Flt da = DistPointPlaneOf(a, pl), db = DistPointPlaneOf(b, pl);
      // Both ends on the same side means no crossing; a distance of zero counts as inside.
      if ((da > 0) == (db > 0) || da == db) continue;
      // Distances 3 and -1 put the hit three quarters of the way from a to b. Without the step
      // inward, rounding could make testPoint refuse a point on the boundary.
      Vec hit = LerpAtZeroVec(a, b, da, db) - pl.normal * 2e-4f; // just inside the plane
      if (other.testPoint(hit)) return true;
    }
  }
  return false;
}

Bool Frustum::intersects(const Frustum &other) const {
  // Both directions are needed: a thin volume can pierce a face of the other while no edge of the
  // other reaches it.
  if (crossesInto(other) || other.crossesInto(*this)) return true;
  // One wholly inside the other crosses no plane: a corner inside tells.
  return (pointCount > 0 && other.testPoint(points[0])) || (other.pointCount > 0 && testPoint(other.points[0]));
}

} // namespace KV
