// Solids with an axis: scaling and transforms, areas, pyramid points, containment, and the capsule
// distances and overlap tests that the shape union dispatches to.
#include "math/Solids.h"

#include "math/Ball.h"
#include "math/Box.h"
#include "math/Triangle.h"

#include <utility>

namespace KV {

// --- transforms and measures ---

Capsule &Capsule::scale(Flt s) {
  radius *= s;
  height *= s;
  pos *= s;
  return *this;
}

// The axis keeps its direction and its length moves into the height.
Capsule &Capsule::transform(const Matrix &m) {
  pos.mul(m);
  up.mul3x3(m);
  height *= up.normalize();
  radius *= m.largestScale();
  return *this;
}

Tube &Tube::scale(Flt s) {
  radius *= s;
  height *= s;
  pos *= s;
  return *this;
}

Edge Tube::axis() const {
  Vec h = up * (height / 2);
  return Edge(pos - h, pos + h);
}

Torus &Torus::scale(Flt s) {
  mainRadius *= s;
  tubeRadius *= s;
  pos *= s;
  return *this;
}

Torus &Torus::transform(const Matrix &m) {
  pos.mul(m);
  up.mul3x3(m);
  up.normalize();
  Flt s = m.largestScale();
  mainRadius *= s;
  tubeRadius *= s;
  return *this;
}

Cone &Cone::transform(const Matrix &m) {
  pos.mul(m);
  up.mul3x3(m);
  height *= up.normalize();
  Flt s = m.largestScale();
  lowerRadius *= s;
  higherRadius *= s;
  return *this;
}

Flt Cone::area() const {
  Flt a = Max(lowerRadius, higherRadius), b = Min(lowerRadius, higherRadius), h = height;
  if (b == 0) return PI * a * (SqrtSafe(h * h + a * a) + a);
  if (a == b) return PI2 * a * (a + h);
  // The frustum as the cone to the virtual apex, e beyond the small disc, minus the cone beyond it.
  Flt e = h * b / (a - b);
  return PI * (b * (b - SqrtSafe(e * e + b * b)) + a * (a + SqrtSafe((h + e) * (h + e) + a * a)));
}

Pyramid &Pyramid::scale(Flt s) {
  frame.pos *= s;
  height *= s;
  return *this;
}

Pyramid &Pyramid::transform(const Matrix &m) {
  frame.mul(m, false);
  frame.orthonormalize();
  height *= m.largestScale();
  return *this;
}

Flt Pyramid::area() const {
  Flt s = 2 * scaleFactor * height, c = SqrtSafe(s * s / 4 + height * height);
  return s * (2 * c + s);
}

void Pyramid::points(Vec out[5]) const {
  Vec c = frame.pos + frame.dir * height, side = this->side() * (scaleFactor * height),
      perp = frame.perp * (scaleFactor * height);
  out[0] = frame.pos;
  out[1] = c - side + perp;
  out[2] = c + side + perp;
  out[3] = c + side - perp;
  out[4] = c - side - perp;
}

// --- containment ---

Bool Cuts(const Vec &p, const Tube &tube) {
  Flt t = DistPointPlane(p, tube.pos, tube.up), h = tube.height / 2;
  return t >= -h && t <= h && DistPointLine(p, tube.pos, tube.up) <= tube.radius;
}

Bool Cuts(const Edge &e, const Tube &tube) {
  Flt h = tube.height / 2;
  Flt a = DistPointPlane(e.p0, tube.pos, tube.up), b = DistPointPlane(e.p1, tube.pos, tube.up);
  Vec lo = e.p0, hi = e.p1;
  Flt c = a, d = b;
  if (c > d) {
    std::swap(lo, hi);
    std::swap(c, d);
  }
  if (c > h || d < -h) return false; // wholly beyond one end
  if (c != d) {
    // Clip to the slab between the end discs; the heights change linearly along the segment.
    if (c < -h) {
      lo = LerpAtZeroVec(lo, hi, c + h, d + h);
      c = -h;
    }
    if (d > h) hi = LerpAtZeroVec(lo, hi, c - h, d - h);
  }
  return Distance(Edge(lo, hi), tube.axis()) <= tube.radius;
}

Bool Cuts(const Vec &p, const Cone &cone) {
  if (cone.height <= 0) return false;
  Flt t = DistPointPlane(p, cone.pos, cone.up);
  if (t < 0 || t > cone.height) return false;
  Flt r = cone.lowerRadius + (cone.higherRadius - cone.lowerRadius) * t / cone.height;
  return Distance2(p, cone.pos + cone.up * t) <= r * r;
}

Bool Cuts(const Vec &p, const Pyramid &pyr) {
  const OrientationPos &f = pyr.frame;
  Flt t = DistPointPlane(p, f.pos, f.dir);
  if (t < 0 || t > pyr.height) return false;
  Flt reach = pyr.scaleFactor * t;
  return reach >= Abs(DistPointPlane(p, f.pos, pyr.side())) && reach >= Abs(DistPointPlane(p, f.pos, f.perp));
}

// --- capsule queries ---

namespace {

// The segment between the centres of the two caps.
Edge Inner(const Capsule &c) {
  Vec g = c.up * (c.height / 2 - c.radius);
  return Edge(c.pos - g, c.pos + g);
}

// The capsule's axis in the box's space; the box's axes are taken as unit length.
Edge InnerInBox(const Capsule &c, const OrientedBox &b) {
  Vec pos = c.pos, up = c.up;
  pos.div(b.matrix, true);
  up.div3x3(b.matrix, true);
  Vec g = up * (c.height / 2 - c.radius);
  return Edge(pos - g, pos + g);
}

Flt PointInner(const Vec &p, const Capsule &c) {
  Edge s = Inner(c);
  return DistancePointEdge(p, s.p0, s.p1);
}

} // namespace

Flt Distance(const Vec &p, const Capsule &c) { return Max(0.0f, PointInner(p, c) - c.radius); }
Flt Distance(const Edge &e, const Capsule &c) { return Max(0.0f, Distance(Inner(c), e) - c.radius); }
Flt Distance(const Box &b, const Capsule &c) { return Max(0.0f, Distance(Inner(c), b) - c.radius); }
Flt Distance(const OrientedBox &b, const Capsule &c) { return Max(0.0f, Distance(InnerInBox(c, b), b.box) - c.radius); }
Flt Distance(const Ball &b, const Capsule &c) { return Max(0.0f, PointInner(b.pos, c) - c.radius - b.radius); }
Flt Distance(const Capsule &a, const Capsule &b) {
  return Max(0.0f, Distance(Inner(a), Inner(b)) - a.radius - b.radius);
}

// The point of the capsule deepest behind the plane: off the cap that lies lower along the normal.
Flt Distance(const Capsule &c, const Plane &plane) {
  Flt k = Dot(c.up, plane.normal), g = c.height / 2 - c.radius;
  Vec q = c.pos - plane.normal * c.radius - c.up * (g * Sign(k));
  return DistPointPlaneOf(q, plane);
}

Bool Cuts(const Vec &p, const Capsule &c) { return PointInner(p, c) <= c.radius; }
Bool Cuts(const Edge &e, const Capsule &c) { return Distance(Inner(c), e) <= c.radius; }
Bool Cuts(const Box &b, const Capsule &c) { return Distance(Inner(c), b) <= c.radius; }
Bool Cuts(const OrientedBox &b, const Capsule &c) { return Distance(InnerInBox(c, b), b.box) <= c.radius; }
Bool Cuts(const Ball &b, const Capsule &c) { return PointInner(b.pos, c) <= c.radius + b.radius; }
Bool Cuts(const Capsule &a, const Capsule &b) { return Distance(Inner(a), Inner(b)) <= a.radius + b.radius; }

Bool CutsTriangleCapsule(const Triangle &tri, const Capsule &c) { return DistanceEdgeTriangle(Inner(c), tri) <= c.radius; }

} // namespace KV
