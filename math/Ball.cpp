// Balls and circles: construction, transforms, distances and overlap tests.
#include "math/Ball.h"

namespace KV {

// --- ball queries ---

Ball &Ball::fromBox(const Box &box) {
  pos = box.center();
  // Half the diagonal, so the ball reaches the corners: a 2 x 2 x 1 box has diagonal 3 and radius
  // 1.5.
  radius = 0.5f * box.size().length();
  return *this;
}

Ball &Ball::transform(const Matrix &m) {
  pos.mul(m);
  // A ball can't become an ellipsoid, so the largest scale is taken to keep it enclosing what it
  // held.
  radius *= m.largestScale();
  return *this;
}

Flt Distance(const Vec &p, const Ball &ball) { return Max(Distance(p, ball.pos) - ball.radius, 0.0f); }
Flt Distance(const Edge &e, const Ball &ball) { return Max(Distance(ball.pos, e) - ball.radius, 0.0f); }
Flt Distance(const Ball &a, const Ball &b) { return Max(Distance(a.pos, b.pos) - a.radius - b.radius, 0.0f); }

Flt Distance(const OrientedBox &box, const Ball &ball) {
  Vec p = ball.pos;
  // The centre is moved into the box's own space, where the box is axis-aligned; the radius is
  // used unchanged.
  return Max(Distance(p.div(box.matrix, true), box.box) - ball.radius, 0.0f);
}

// Not clamped at 0 like the other distances: a plane through the centre gives -radius.
Flt Distance(const Ball &ball, const Plane &plane) { return DistPointPlaneOf(ball.pos, plane) - ball.radius; }

// Comparing squares saves the square root; touching counts as cutting.
Bool Cuts(const Vec &p, const Ball &ball) { return Distance2(p, ball.pos) <= ball.radius * ball.radius; }
Bool Cuts(const Edge &e, const Ball &ball) { return Distance(ball.pos, e) <= ball.radius; }

Bool Cuts(const Ball &a, const Ball &b) {
  Flt r = a.radius + b.radius;
  return Distance2(a.pos, b.pos) <= r * r;
}

Bool CutsFaceTest(const Box &box, const Ball &ball) {
  const Flt r = ball.radius;
  Bool near = true;
  Flt d2 = 0;
  for (Int j = 0; j < 3; j++) {
    Flt c = (&ball.pos.x)[j], lo = (&box.min.x)[j], hi = (&box.max.x)[j];
    // A quick test per axis against the box widened by r. It is too generous at corners: with r =
    // 1 and the centre 0.8 beyond a corner on each axis it passes, but d2 = 1.92 exceeds 1 and the
    // result is false.
    near &= !(c < lo - r) & !(c > hi + r);
    // Offset from the nearest point of the box, 0 on an axis where the centre lies between lo and
    // hi.
    Flt o = c - Min(Max(c, lo), hi);
    d2 += o * o;
  }
  return near & (d2 <= r * r);
}

Bool Cuts(const OrientedBox &box, const Ball &ball) {
  Ball local = ball;
  local.pos.div(box.matrix, true);
  return Cuts(box.box, local);
}

// --- circle queries ---

Flt Distance(const Vec2 &p, const Circle &c) { return Max(Distance(p, c.pos) - c.radius, 0.0f); }
Flt Distance(const Circle &a, const Circle &b) { return Max(Distance(a.pos, b.pos) - a.radius - b.radius, 0.0f); }
Flt Distance(const Rectangle &r, const Circle &c) { return Max(DistPointRect(c.pos, r) - c.radius, 0.0f); }

Bool Cuts(const Vec2 &p, const Circle &c) { return Distance2(p, c.pos) <= c.radius * c.radius; }

Bool Cuts(const Circle &a, const Circle &b) {
  Flt r = a.radius + b.radius;
  return Distance2(a.pos, b.pos) <= r * r;
}

Bool Cuts(const Rectangle &r, const Circle &c) { return DistPointRect(c.pos, r) <= c.radius; }

} // namespace KV
