// The round shapes: the ball (sphere) and the 2D circle (disc); construction around boxes,
// scaling and transformation, distances and overlap tests against points, segments, balls, planes,
// boxes, oriented boxes and rectangles.
// Sections: types, ball queries, circle queries.
//
// Distances between solids are never negative (0 when they touch or overlap), except the signed
// distances from planes; overlap tests count touching as overlapping.
#pragma once
#include "math/Box.h"
#include "math/Rectangle.h"

namespace KV {

struct SkelInstance;

// --- types ---

struct Ball {
  Flt radius;
  Vec pos; // the centre

  Ball() = default;
  constexpr Ball(Flt radius, const Vec &pos) : radius(radius), pos(pos) {}

  Ball &fromBox(const Box &box); // the box's centre and half diagonal
  // Around a box posed by a skeleton's root matrix: the centre transformed, the radius 0.75 × the
  // diagonal × the length of the matrix's x axis (defined in mesh).
  Ball &fromBoxMatrix(const Box &box, const Matrix &root);
  Ball &fromBoxMatrix(const Box &box, const SkelInstance &skel); // by its root matrix
  Ball &scale(Flt s) { radius *= s; pos *= s; return *this; }
  Ball &transform(const Matrix &m); // the radius grows with the largest axis scale
  Ball transformed(const Matrix &m) const { return Ball(*this).transform(m); }

  // Drawing (defined in graphics): resolution x meridian steps and y rings, each -1 for 24, at
  // least 3. The segment spans the latitudes from..to (radians) about up.
  void draw(const Color &color, Bool fill, const VecI2 &resolution = VecI2(-1, -1)) const;
  void drawSegment(const Color &color, Flt from, Flt to, const Vec &up, Bool fill,
                   const VecI2 &resolution = VecI2(-1, -1)) const;
};

struct Circle {
  Flt radius;
  Vec2 pos; // the centre

  Circle() = default;
  constexpr Circle(Flt radius, const Vec2 &pos) : radius(radius), pos(pos) {}

  // detail steps around (-1: 96, at least 3), in screen units (defined in graphics).
  void draw(const Color &color, Bool fill, Int detail = -1) const;
};

static_assert(sizeof(Ball) == 16 && sizeof(Circle) == 12, "shape records are stored as raw fields");

// --- ball queries ---

Flt Distance(const Vec &p, const Ball &ball);
Flt Distance(const Edge &e, const Ball &ball);
Flt Distance(const Ball &a, const Ball &b);
inline Flt Distance(const Box &box, const Ball &ball) { return Max(Distance(ball.pos, box) - ball.radius, 0.0f); }
Flt Distance(const OrientedBox &box, const Ball &ball);
// Signed, not clamped: negative when the ball reaches behind the plane.
Flt Distance(const Ball &ball, const Plane &plane);

Bool Cuts(const Vec &p, const Ball &ball);
Bool Cuts(const Edge &e, const Ball &ball);
Bool Cuts(const Ball &a, const Ball &b);
// False when the centre lies more than the radius beyond a face on any axis, else the squared
// distance from the (valid) box decides. A squared distance below radius² already puts the centre
// within the radius on every axis (squaring and summing only round upward from each axis's
// share), so the face test is left to the rare ties and to negative radii, out of line: on random
// cases the test is the squared distance alone, without branches.
[[gnu::pure]] Bool CutsFaceTest(const Box &box, const Ball &ball);
inline Bool Cuts(const Box &box, const Ball &ball) {
  Flt d2 = 0;
  for (Int j = 0; j < 3; j++) {
    Flt c = (&ball.pos.x)[j], o = c - Min(Max(c, (&box.min.x)[j]), (&box.max.x)[j]);
    d2 += o * o;
  }
  const Flt r2 = ball.radius * ball.radius;
  if (__builtin_expect((d2 == r2) | (ball.radius < 0), 0)) return CutsFaceTest(box, ball);
  return d2 < r2;
}
Bool Cuts(const OrientedBox &box, const Ball &ball); // the radius is not scaled by the matrix

// --- circle queries ---

Flt Distance(const Vec2 &p, const Circle &c);
Flt Distance(const Circle &a, const Circle &b);
Flt Distance(const Rectangle &r, const Circle &c);

Bool Cuts(const Vec2 &p, const Circle &c);
Bool Cuts(const Circle &a, const Circle &b);
Bool Cuts(const Rectangle &r, const Circle &c);

} // namespace KV
