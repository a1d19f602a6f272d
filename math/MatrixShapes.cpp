// The operations of vectors and matrices that take shapes: clamping to rectangles, box and mirror
// matrices. Apart from Vec.cpp and Matrix.cpp because the shapes are built on those types.
#include "math/Box.h"
#include "math/Matrix.h"
#include "math/Plane.h"
#include "math/Rectangle.h"
#include "math/Vec.h"

namespace KV {

Vec2 &Vec2::clamp(const Rectangle &r) {
  if (x < r.min.x) x = r.min.x;
  else if (x > r.max.x) x = r.max.x;
  if (y < r.min.y) y = r.min.y;
  else if (y > r.max.y) y = r.max.y;
  return *this;
}

VecI2 &VecI2::clamp(const RectangleI &r) {
  if (x < r.min.x) x = r.min.x;
  else if (x > r.max.x) x = r.max.x;
  if (y < r.min.y) y = r.min.y;
  else if (y > r.max.y) y = r.max.y;
  return *this;
}

static Matrix &SetBoxScaled(Matrix &m, const Box &b, Flt extent) {
  Flt k = extent > EPS ? 1 / extent : 1;
  Vec centre = (b.min + b.max) * 0.5f;
  m.x = Vec(k, 0, 0);
  m.y = Vec(0, k, 0);
  m.z = Vec(0, 0, k);
  m.pos = centre * -k;
  return m;
}

Matrix &Matrix::setBox(const Box &b) {
  Vec e = b.max - b.min;
  Flt extent = (e.x >= e.y && e.x >= e.z) ? e.x : (e.y >= e.z ? e.y : e.z);
  return SetBoxScaled(*this, b, extent);
}

Matrix &Matrix::setBoxX(const Box &b) { return SetBoxScaled(*this, b, b.max.x - b.min.x); }
Matrix &Matrix::setBoxY(const Box &b) { return SetBoxScaled(*this, b, b.max.y - b.min.y); }

Matrix &Matrix::mirror(const Plane &p) {
  x = Reflect(x, p.normal);
  y = Reflect(y, p.normal);
  z = Reflect(z, p.normal);
  pos = ReflectPoint(pos, p.pos, p.normal);
  return *this;
}

} // namespace KV
