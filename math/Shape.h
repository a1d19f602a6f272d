// The shape union: one value type for any of the thirteen geometric shapes, with its file form,
// the per-kind move, scale, transform, extend, centre and frame matrix, the text form, and the
// symmetric distance and overlap tables between two shapes.
//
// The in-memory record of each kind is also its file layout: a kind followed by a 72-byte union.
#pragma once
#include "math/Ball.h"
#include "math/Solids.h"
#include "misc/Str.h"

namespace KV {

class File;

enum ShapeType : Int {
  SHAPE_NONE = 0,
  SHAPE_POINT = 1,
  SHAPE_EDGE = 2,
  SHAPE_RECT = 3,
  SHAPE_BOX = 4,
  SHAPE_OBOX = 5,
  SHAPE_CIRCLE = 6,
  SHAPE_BALL = 7,
  SHAPE_CAPSULE = 8,
  SHAPE_TUBE = 9,
  SHAPE_TORUS = 10,
  SHAPE_CONE = 11,
  SHAPE_PYRAMID = 12,
  SHAPE_PLANE = 13,
  SHAPE_NUM = 14,
};

// The wide type name ("Point" ... "Plane"); null for 0 and unknown kinds.
CChar *ShapeTypeName(Int kind);
// Circle, Ball, Capsule, Tube, Torus, Cone.
Bool ShapeIsRound(Int kind);

// A kind outside 1..13 (a load of an unknown kind keeps it) is treated like the empty kind.
struct Shape {
  Int type;
  union {
    Vec point;
    Edge edge;
    Rectangle rect;
    Box box;
    OrientedBox obox;
    Circle circle;
    Ball ball;
    Capsule capsule;
    Tube tube;
    Torus torus;
    Cone cone;
    Pyramid pyramid;
    Plane plane;
  };

  Shape() { clear(); }
  explicit Shape(const Vec &v) { clear(); type = SHAPE_POINT; point = v; }
  explicit Shape(const Edge &e) { clear(); type = SHAPE_EDGE; edge = e; }
  explicit Shape(const Rectangle &r) { clear(); type = SHAPE_RECT; rect = r; }
  explicit Shape(const Box &b) { clear(); type = SHAPE_BOX; box = b; }
  explicit Shape(const OrientedBox &b) { clear(); type = SHAPE_OBOX; obox = b; }
  explicit Shape(const Circle &c) { clear(); type = SHAPE_CIRCLE; circle = c; }
  explicit Shape(const Ball &b) { clear(); type = SHAPE_BALL; ball = b; }
  explicit Shape(const Capsule &c) { clear(); type = SHAPE_CAPSULE; capsule = c; }
  explicit Shape(const Tube &t) { clear(); type = SHAPE_TUBE; tube = t; }
  explicit Shape(const Torus &t) { clear(); type = SHAPE_TORUS; torus = t; }
  explicit Shape(const Cone &c) { clear(); type = SHAPE_CONE; cone = c; }
  explicit Shape(const Pyramid &p) { clear(); type = SHAPE_PYRAMID; pyramid = p; }
  explicit Shape(const Plane &p) { clear(); type = SHAPE_PLANE; plane = p; }

  Shape &move(const Vec &d);
  Shape &scale(Flt s);
  Shape &transform(const Matrix &m);
  Shape &extend(Flt e);
  Shape scaled(Flt s) const { return Shape(*this).scale(s); }
  Shape transformed(const Matrix &m) const { return Shape(*this).transform(m); }

  Vec center() const;
  Matrix matrix() const;
  // The kind's own drawing with its default detail (defined in graphics).
  void draw(const Color &color, Bool fill) const;
  // The kind's fields as text; withType wraps it as "Name(...)". Empty for no or unknown kind.
  Str asText(Bool withType) const;

  // Version 0 (a variable-length integer), the kind as one byte, the record's raw bytes.
  void save(File &f) const;
  // False for another version (kind 0), a truncated kind or record (kind 0), and an unknown kind
  // (which is kept).
  Bool load(File &f);

 private:
  void clear();
};

static_assert(sizeof(Shape) == 76, "the shape is its kind and a 72-byte union");

// Symmetric: either order gives the same answer. Distance is 0 when the shapes touch and for pairs
// without a distance; distances to a plane are signed. Cuts is false for pairs without a test.
Flt Distance(const Shape &a, const Shape &b);
Bool Cuts(const Shape &a, const Shape &b);

// A ball around the segment p0-p1 when fraction >= 0.5, else a capsule from p0 - up·r to exactly
// p1 with r = max(length·fraction, 0.01) (ragdoll parts).
void ShapeAroundSegment(Shape &out, const Vec &p0, const Vec &p1, Flt fraction);

} // namespace KV
