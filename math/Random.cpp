// The global generator, the vector draws, directions and random points by shape kind.
// Sections: numbers, points on flat shapes, points on boxes and round shapes, points on solids
// with an axis, dispatch.
#include "math/Random.h"

#include "math/Ball.h"
#include "math/Box.h"
#include "math/Rectangle.h"
#include "math/Scalar.h"
#include "math/Shape.h"
#include "math/Solids.h"
#include "math/Triangle.h"

namespace KV {

// Turns uniform draws into vectors, directions and points spread over shapes. For outlines and
// surfaces made of several pieces, one draw over the total length or area picks the piece, and a
// point is then placed on it. Round shapes bend a uniform draw with a square or cube root so that
// points do not crowd at the centre. All draws advance the same three state words, so changing the
// number or order of draws in one function shifts all later results of that generator.
RandomGenerator RandomGen;

// --- numbers ---

void RandomGenerator::seed(UInt s0, UInt s1, UInt s2) {
  // These three words are the whole state: seeding with values read back from s0, s1 and s2
  // resumes the sequence at that place.
  this->s0 = s0;
  this->s1 = s1;
  this->s2 = s2;
}

Vec RandomGenerator::vec() {
  // Separate declarators are evaluated left to right, which fixes the order z, y, x. Calls written
  // as constructor arguments would have no guaranteed order.
  Flt z = unit(), y = unit(), x = unit();
  return Vec(x, y, z);
}

Vec RandomGenerator::vec(Flt min, Flt max) {
  Flt z = range(min, max), y = range(min, max), x = range(min, max);
  return Vec(x, y, z);
}

Vec RandomGenerator::dirAround(const Vec &dir, Flt angle) {
  Flt u1 = unit(), u2 = unit();
  // p and q span the plane across dir; f turns within that plane and t tilts away from dir. The
  // result has unit length only if dir has.
  Vec p = PerpNormalized(dir), q = Cross(dir, p);
  Flt t = angle * u1, f = u2 * PI2;
  return (q * Cos(f) + p * Sin(f)) * Sin(t) + dir * Cos(t);
}

// --- points on flat shapes ---

namespace {

// The shared draws of the round shapes, at the origin.
Vec2 CirclePoint(RandomGenerator &g, Flt r, Bool inside) {
  Flt a = g.unit() * PI2;
  // The area within a radius grows with its square, hence the root: a draw of 0.25 gives half of
  // r, and that inner disc holds a quarter of the area. The rim takes one draw, the disc two.
  Flt radius = inside ? SqrtSafe(g.unit()) * r : r;
  return Vec2(Cos(a), Sin(a)) * radius;
}

Vec BallPoint(RandomGenerator &g, Flt r, Bool inside) {
  Flt a = g.unit() * PI2;
  // Equal slices of height cut equal areas from a sphere, so a uniform y gives uniform directions.
  // For the solid, the cube root does the same for volume: a draw of 0.125 gives half of r.
  Flt y = g.unit() * 2 - 1;
  Flt d = SqrtSafe(1 - y * y);
  Vec dir(d * Cos(a), y, d * Sin(a));
  Flt radius = inside ? Cbrt(g.unit()) * r : r;
  return dir * radius;
}

Vec TubePoint(RandomGenerator &g, Flt r, Flt h, const Vec &pos, const Vec &up, Bool inside) {
  Vec p = PerpNormalized(up), q = Cross(up, p);
  Vec2 xy = CirclePoint(g, r, inside);
  // pos is the middle of the axis, so the offset runs from -h / 2 to h / 2.
  Flt c = h * (g.unit() - 0.5f);
  return pos + q * xy.x + p * xy.y + up * c;
}

Vec Lerp(const Vec &a, const Vec &b, Flt s) { return a + (b - a) * s; }

Vec TrianglePoint(RandomGenerator &g, const Vec &p0, const Vec &p1, const Vec &p2, Bool inside) {
  if (inside) {
    Flt a = g.unit(), b = g.unit();
    // a and b cover a parallelogram; its far half is folded back onto the triangle. For example,
    // 0.9 and 0.6 become 0.1 and 0.4, which keeps the spread uniform without drawing again.
    if (a + b > 1) {
      a = 1 - a;
      b = 1 - b;
    }
    return p0 + (p1 - p0) * a + (p2 - p0) * b;
  }
  Flt c = Distance(p0, p1), d = Distance(p1, p2), e = Distance(p2, p0);
  // m is a distance walked round the outline. With sides 3, 4 and 5, m = 5 leaves o = 2, the
  // middle of the second side. The strict comparisons also skip sides of length 0, so none is
  // divided by.
  Flt m = g.upTo(c + d + e);
  if (m < c) return Lerp(p0, p1, m / c);
  Flt o = m - c;
  if (o < d) return Lerp(p1, p2, o / d);
  if (o - d < e) return Lerp(p2, p0, (o - d) / e);
  return p0; // rounding left the walk past the last side
}

} // namespace

Vec RandomGenerator::pointOnEdge(const Edge &e) { return e.p0 + (e.p1 - e.p0) * unit(); }

Vec RandomGenerator::pointOnTriangle(const Triangle &tri, Bool inside) {
  return TrianglePoint(*this, tri.p0, tri.p1, tri.p2, inside);
}

Vec RandomGenerator::pointOnQuadrangle(const Quadrangle &quad, Bool inside) {
  if (inside) {
    Triangle a, b;
    a.set(quad.p0, quad.p1, quad.p3, nullptr);
    b.set(quad.p1, quad.p2, quad.p3, nullptr);
    Flt areaA = a.area(), areaB = b.area();
    // The first draw picks a triangle in proportion to its area; two more place the point. Picking
    // evenly would crowd the smaller triangle.
    return pointOnTriangle(areaA >= upTo(areaA + areaB) ? a : b, true);
  }
  const Vec corners[5] = {quad.p0, quad.p1, quad.p2, quad.p3, quad.p0};
  Flt lengths[4], total = 0;
  for (Int i = 0; i < 4; i++) total += lengths[i] = Distance(corners[i], corners[i + 1]);
  Flt m = upTo(total);
  for (Int i = 0; i < 4; i++) {
    // A side of length 0 can't pass this test, so the division is defined. If rounding leaves m
    // beyond the last side, the loop ends and p0 is returned.
    if (lengths[i] > m) return Lerp(corners[i], corners[i + 1], m / lengths[i]);
    m -= lengths[i];
  }
  return quad.p0;
}

Vec2 RandomGenerator::pointOnRectangle(const Rectangle &rect, Bool inside) {
  Flt w = rect.max.x - rect.min.x, h = rect.max.y - rect.min.y;
  if (inside) {
    // The first draw goes to y and the second to x; swapping them would move the points of a known
    // seed.
    Flt u1 = unit(), u2 = unit();
    return Vec2(rect.min.x + u2 * w, rect.min.y + u1 * h);
  }
  // The walk takes the sides at min y, max y, min x and max x in turn. With w = 4 and h = 2, g = 9
  // passes both long sides and ends 1 up the min x side.
  Flt g = upTo((w + h) * 2);
  if (g <= w) return Vec2(rect.min.x + g, rect.min.y);
  g -= w;
  if (g <= w) return Vec2(rect.min.x + g, rect.max.y);
  g -= w;
  if (g <= h) return Vec2(rect.min.x, rect.min.y + g);
  return Vec2(rect.max.x, rect.min.y + g - h);
}

// --- points on boxes and round shapes ---

Vec RandomGenerator::pointOnBox(const Box &box, Bool inside) {
  Flt dx = box.max.x - box.min.x, dy = box.max.y - box.min.y, dz = box.max.z - box.min.z;
  if (inside) {
    Vec v = vec();
    return box.min + Vec(dx * v.x, dy * v.y, dz * v.z);
  }
  Flt ax = dy * dz, ay = dx * dz, az = dx * dy;
  // For a box of 1 by 2 by 3 the face areas are 6, 3 and 2, so g runs to 22. g = 14 passes both x
  // faces, leaving 2, which falls on the min y face.
  Flt g = upTo((ax + ay + az) * 2);
  // The faces in the order min x, max x, min y, max y, then the z pair.
  for (Int side = 0; side < 2; side++) {
    if (side == 0 ? g <= ax : ax >= g) {
      Flt z = box.min.z + upTo(dz);
      Flt y = box.min.y + upTo(dy);
      return Vec(side == 0 ? box.min.x : box.max.x, y, z);
    }
    g -= ax;
  }
  for (Int side = 0; side < 2; side++) {
    if (side == 0 ? g <= ay : ay >= g) {
      Flt x = box.min.x + upTo(dx);
      Flt z = box.min.z + upTo(dz);
      return Vec(x, side == 0 ? box.min.y : box.max.y, z);
    }
    g -= ay;
  }
  Flt x = box.min.x + upTo(dx);
  Flt y = box.min.y + upTo(dy);
  return Vec(x, y, g <= az ? box.min.z : box.max.z);
}

Vec RandomGenerator::pointOnOrientedBox(const OrientedBox &box, Bool inside) {
  // The point is drawn in the box's own axes and then carried over by its matrix.
  return pointOnBox(box.box, inside) * box.matrix;
}

Vec2 RandomGenerator::pointOnCircle(const Circle &circle, Bool inside) {
  return circle.pos + CirclePoint(*this, circle.radius, inside);
}

Vec RandomGenerator::pointOnBall(const Ball &ball, Bool inside) { return ball.pos + BallPoint(*this, ball.radius, inside); }

// --- points on solids with an axis ---

Vec RandomGenerator::pointOnTube(const Tube &tube, Bool inside) {
  return TubePoint(*this, tube.radius, tube.height, tube.pos, tube.up, inside);
}

Vec RandomGenerator::pointOnCapsule(const Capsule &c, Bool inside) {
  Flt r = c.radius, h = c.height;
  Flt whole, ball;
  if (inside) {
    // h includes both caps. The straight part, h - 2r long, plus a full ball adds up to this
    // volume; on the surface the sum reduces to PI2 * r * h. With r = 1 and h = 4 the tube gets
    // 60% of the inside points and half of the surface points.
    whole = PI * r * r * (h - 2 * r / 3);
    ball = 4.0f / 3 * PI * r * r * r;
  } else {
    whole = PI2 * r * h;
    ball = 2 * PI2 * r * r;
  }
  if (upTo(whole) >= ball) return TubePoint(*this, r, h - 2 * r, c.pos, c.up, inside);
  // A point of the whole ball, moved onto the cap on its own side.
  Vec p = BallPoint(*this, r, inside);
  // The cap centres lie h / 2 - r from the middle, so each half of the ball moves by that much
  // towards its own end.
  Flt k = (h / 2 - r) * Sign(Dot(c.up, p));
  return c.pos + p + c.up * k;
}

Vec RandomGenerator::pointOnTorus(const Torus &torus, Bool inside) {
  Vec2 xy = CirclePoint(*this, torus.tubeRadius, inside);
  Flt a = unit() * PI2;
  Matrix m;
  m.setPositionUp(torus.pos, torus.up);
  m.orn().rotate(Normalize(m.y), a);
  return Vec(torus.mainRadius + xy.x, xy.y, 0) * m;
}

Vec RandomGenerator::pointOnCone(const Cone &cone, Bool inside) {
  Flt r0 = cone.lowerRadius, r1 = cone.higherRadius, h = cone.height;
  Matrix3x3 m;
  m.setFromUp(cone.up);
  Flt small = Min(r0, r1), big = Max(r0, r1);
  if (inside) {
    // Height fraction with the density of the cross-section area.
    Flt v;
    if (h <= 0) v = 0;
    else if (Equal(r0, r1)) v = unit();
    else if (small <= EPS) v = Cbrt(upTo(1)); // from the apex
    else {
      // Radii 1 and 2 with h = 3 give a = 3 and c = 6. Volume from the apex grows with the cube of
      // the distance, so the draw runs over 0.125..1, and its cube root times c covers exactly
      // 3..6.
      Flt a = small / ((big - small) / h); // the virtual apex lies a beyond the small end
      Flt c = h + a, ac = a / c;
      Flt s = Cbrt(range(ac * ac * ac, 1)) * c;
      v = Sat((s - a) / (c - a)); // from the small end
    }
    // v was measured from the small end, while cone.pos is at the r0 end, so it is turned round
    // when r0 is the larger.
    if (r0 > r1) v = 1 - v;
    Vec2 xy = CirclePoint(*this, r0 + (r1 - r0) * v, true);
    return cone.pos + cone.up * (h * v) + m.x * xy.x + m.z * xy.y;
  }
  // One draw picks the lower disc, the higher disc or the side, in that order. The shares are
  // right only if cone.area() counts all three.
  Flt area = upTo(cone.area());
  Dbl b0 = PID * r0 * r0, b1 = PID * r1 * r1;
  if (b0 >= area) {
    Vec2 xy = CirclePoint(*this, r0, true);
    return cone.pos + m.x * xy.x + m.z * xy.y;
  }
  if (b1 >= area - b0) {
    Vec2 xy = CirclePoint(*this, r1, true);
    return cone.pos + cone.up * h + m.x * xy.x + m.z * xy.y;
  }
  // The side, with the density of the circumference.
  Flt v;
  if (h <= 0) v = 0;
  else if (Equal(r0, r1)) v = unit();
  else if (small <= EPS) v = SqrtSafe(unit());
  else {
    Flt a = small / ((big - small) / h);
    // Circumference grows linearly from the apex and side area with its square, so here the lower
    // limit is squared and a square root undoes it.
    Flt c = h + a, ac = a / c;
    v = LerpRS(a, c, SqrtSafe(range(ac * ac, 1)) * c);
  }
  if (r0 > r1) v = 1 - v;
  Flt t = unit() * PI2;
  Flt k = r0 + (r1 - r0) * v;
  return cone.pos + cone.up * (h * v) + m.x * (k * Cos(t)) + m.z * (k * Sin(t));
}

Vec RandomGenerator::pointOnPyramid(const Pyramid &pyr, Bool inside) {
  const OrientationPos &f = pyr.frame;
  Vec c = pyr.side();
  if (inside) {
    // f.pos is the apex and e the depth along f.dir. The cross-section grows with the square of e,
    // so a draw of 0.125 gives half the height.
    Flt e = pyr.height * Cbrt(unit());
    Flt g = pyr.scaleFactor * (2 * unit() - 1) * e;
    Flt l = pyr.scaleFactor * (2 * unit() - 1) * e;
    return f.pos + f.dir * e + f.perp * g + c * l;
  }
  Flt g = upTo(pyr.area());
  Flt half = pyr.scaleFactor * pyr.height, side = half * 2, base = side * side;
  if (base > g) {
    // The base: the draw that chose it also gives the second coordinate.
    Flt a = half * (2 * unit() - 1);
    // Once the base is chosen, g is uniform over 0..base and can be reused: with half = 1 and base
    // = 4, g = 3 gives b = 0.5.
    Flt b = (g / base * 2 - 1) * half;
    return f.pos + f.dir * pyr.height + f.perp * a + c * b;
  }
  Vec p[5];
  pyr.points(p);
  // The four sides are equal in area, so two bits choose one evenly. This relies on points()
  // giving the apex first, then the base corners in order round; i = 3 joins p[4] to p[1].
  Int i = Int(next() & 3);
  return TrianglePoint(*this, p[0], p[1 + i], p[1 + (i + 1) % 4], true);
}

// --- dispatch ---

Vec RandomGenerator::pointOnShape(const Shape &s, Bool inside) {
  // s.type decides which member of s is read. Points and unhandled kinds draw nothing and leave
  // the generator's state as it was; points and edges ignore inside.
  switch (s.type) {
    case SHAPE_POINT: return s.point;
    case SHAPE_EDGE: return pointOnEdge(s.edge);
    case SHAPE_RECT: {
      Vec2 p = pointOnRectangle(s.rect, inside);
      return Vec(p.x, p.y, 0);
    }
    case SHAPE_BOX: return pointOnBox(s.box, inside);
    case SHAPE_OBOX: return pointOnOrientedBox(s.obox, inside);
    case SHAPE_CIRCLE: {
      Vec2 p = pointOnCircle(s.circle, inside);
      return Vec(p.x, p.y, 0);
    }
    case SHAPE_BALL: return pointOnBall(s.ball, inside);
    case SHAPE_CAPSULE: return pointOnCapsule(s.capsule, inside);
    case SHAPE_TUBE: return pointOnTube(s.tube, inside);
    case SHAPE_TORUS: return pointOnTorus(s.torus, inside);
    case SHAPE_CONE: return pointOnCone(s.cone, inside);
    case SHAPE_PYRAMID: return pointOnPyramid(s.pyramid, inside);
    default: return Vec(0, 0, 0);
  }
}

} // namespace KV
