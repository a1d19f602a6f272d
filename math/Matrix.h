// Matrices and orientations: the transform types of the engine, their products, inverses and
// decompositions. Sections: types, vector transforms, products and inverses, free functions.
//
// Row vectors throughout: axes are rows, v·M = v.x·M.x + v.y·M.y + v.z·M.z (+ M.pos), and a
// product A·B applies A first, then B. Every product and division accepts a destination that is
// one of its operands. The identity orientation looks along +z with +y up.
#pragma once
#include "math/Vec.h"

namespace KV {

struct Matrix4x4;
struct Box;
struct Plane;
struct Orientation;
struct OrientationPos;

// --- types ---

// Only converted to a matrix (importers).
struct Quaternion {
  Flt x, y, z, w;
  Quaternion() = default;
  constexpr Quaternion(Flt x, Flt y, Flt z, Flt w) : x(x), y(y), z(z), w(w) {}
};

struct Matrix3x3 {
  Vec x, y, z; // the axes as rows

  Matrix3x3() = default;
  constexpr Matrix3x3(const Vec &x, const Vec &y, const Vec &z) : x(x), y(y), z(z) {}

  Matrix3x3 &identity();
  Matrix3x3 &setScale(Flt s);
  // Right-hand rule about the axis for a positive angle.
  Matrix3x3 &setRotateX(Flt angle);
  Matrix3x3 &setRotateY(Flt angle);
  Matrix3x3 &setRotateZ(Flt angle);
  Matrix3x3 &setRotateXY(Flt angleX, Flt angleY); // about x first, then about y
  Matrix3x3 &setRotate(const Vec &axis, Flt angle); // unit axis
  Matrix3x3 &setFromUp(const Vec &up);
  Matrix3x3 &setFromDir(const Vec &dir);
  Matrix3x3 &setFromDirUp(const Vec &dir, const Vec &up); // taken as they are
  Matrix3x3 &setCubeFace(Int face); // 0..5 as +x, -x, +y, -y, +z, -z; others +z
  // Roll about from, then a fraction of the turn from onto to.
  Matrix3x3 &setRotateTowards(const Vec &from, const Vec &to, Flt fraction, Flt roll);

  static Matrix3x3 fromQuaternion(const Quaternion &q);
  static inline Matrix3x3 fromMatrix(const Matrix &m); // the orientation part
  static Matrix3x3 fromMatrix4x4(const Matrix4x4 &m);
  static Matrix3x3 fromOrientation(const Orientation &o);

  Matrix3x3 &scale(Flt s);
  Matrix3x3 &divScalar(Flt s);
  Matrix3x3 &scaleAlong(const Vec &dir, Flt s); // applied after the matrix; unit dir

  inline void mul(const Matrix3x3 &m, Matrix3x3 &dest) const; // dest = this·m
  // dest = this·inverse(m, normalized).
  void div(const Matrix3x3 &m, Matrix3x3 &dest, Bool normalized = false) const;
  // The transpose, each row then over its squared length unless normalized: exact for rotations
  // with one uniform scale.
  inline void inverse(Matrix3x3 &dest, Bool normalized = false) const;
  // Adjugate over determinant; false with dest untouched when the determinant is exactly 0.
  Bool inverseFull(Matrix3x3 &dest) const;

  Matrix3x3 &normalize(); // the identity when an axis has zero length
  Matrix3x3 &setAxesLength(Flt len); // diagonal len when an axis has zero length
  Flt meanScale() const;
  Flt largestScale() const;
  Bool rightHanded() const { return Dot(Cross(y, z), x) >= 0; }

  // this = this·R; nothing happens for an angle of +0 or -0.
  Matrix3x3 &rotateX(Flt angle);
  Matrix3x3 &rotateY(Flt angle);
  Matrix3x3 &rotateZ(Flt angle);
  Matrix3x3 &rotate(const Vec &axis, Flt angle);

  // The rotation angle (0..pi) and its unit axis; the matrix is normalised on a copy first unless
  // normalized.
  Flt axisAngle(Vec &axis, Bool normalized = false) const;
};

// The orientation part (every Matrix3x3 operation applies to it) followed by the position.
struct Matrix : Matrix3x3 {
  Vec pos;

  Matrix() = default;
  constexpr Matrix(const Matrix3x3 &orn, const Vec &pos) : Matrix3x3(orn), pos(pos) {}
  constexpr Matrix(const Vec &x, const Vec &y, const Vec &z, const Vec &pos) : Matrix3x3(x, y, z), pos(pos) {}

  Matrix3x3 &orn() { return *this; }
  const Matrix3x3 &orn() const { return *this; }

  // The setters without a position argument set pos to zero.
  Matrix &identity();
  Matrix &setScale(const Vec &s);
  Matrix &setPosition(const Vec &pos);
  Matrix &setScalePosition(Flt s, const Vec &pos);
  Matrix &setScalePosition(const Vec &s, const Vec &pos);
  Matrix &setRotateX(Flt angle);
  Matrix &setRotateY(Flt angle);
  Matrix &setRotateZ(Flt angle);
  Matrix &setRotate(const Vec &axis, Flt angle);
  Matrix &setPositionUp(const Vec &pos, const Vec &up);
  // The matrix that maps the box to a box of unit extent centred on the origin, scaled by the
  // largest extent (ties prefer x, then y), or always by the x or the y extent.
  Matrix &setBox(const Box &b);
  Matrix &setBoxX(const Box &b);
  Matrix &setBoxY(const Box &b);
  Matrix &mirror(const Plane &p); // the matrix seen in a mirror plane
  Matrix &setPositionDir(const Vec &pos, const Vec &dir);
  Matrix &setPositionDirs(const Vec &pos, const Vec &dir, const Vec &up);
  Matrix &setAxes(const Vec &pos, const Vec &z, const Vec &y, const Vec &x);
  Matrix &setCubeFace(Int face, const Vec &pos);

  static Matrix fromMatrix4x4(const Matrix4x4 &m);
  static Matrix fromOrientation(const OrientationPos &o);

  Matrix &scale(Flt s);                    // all 12 elements
  Matrix &scaleOrientation(const Vec &s);  // component-wise on each axis; pos kept
  Matrix &scale(const Vec &s);             // component-wise on each axis and on pos
  Matrix &operator+=(const Matrix &m);

  inline void mul3x3(const Matrix3x3 &m, Matrix &dest) const; // axes and pos times m, no translation
  inline void mul(const Matrix &m, Matrix &dest) const;       // dest = this·m
  void mul4x4(const Matrix4x4 &m, Matrix4x4 &dest) const;     // dest = (this as 4x4)·m
  // dest = this·inverse(m, normalized); with normalized, the product with the transpose.
  void div(const Matrix &m, Matrix &dest, Bool normalized = false) const;
  inline void inverse(Matrix &dest, Bool normalized = false) const;
  // A singular orientation leaves dest's orientation untouched (false), and its position is then
  // made from whatever orientation dest held.
  Bool inverseFull(Matrix &dest) const;

  // this = this·R, pos included; skipped for a zero angle (for rotateXY only when both are zero).
  Matrix &rotateX(Flt angle);
  Matrix &rotateY(Flt angle);
  Matrix &rotateZ(Flt angle);
  Matrix &rotateXY(Flt angleX, Flt angleY);
  Matrix &rotate(const Vec &axis, Flt angle);
};

inline Matrix3x3 Matrix3x3::fromMatrix(const Matrix &m) { return m.orn(); }

// Projections and clip planes; row vectors too: (v, 1)·M.
struct Matrix4x4 {
  Vec4 x, y, z, pos;

  Matrix4x4() = default;
  constexpr Matrix4x4(const Vec4 &x, const Vec4 &y, const Vec4 &z, const Vec4 &pos) : x(x), y(y), z(z), pos(pos) {}

  static Matrix4x4 fromMatrix(const Matrix &m); // rows (x, 0), (y, 0), (z, 0), (pos, 1)

  void mul(const Matrix4x4 &m, Matrix4x4 &dest) const; // dest = this·m
  Flt determinant() const;
  Bool inverse(); // in place; false with the matrix unchanged when the determinant is exactly 0
};

// Forward (z) and up (y) axes, unit length and perpendicular; the third is Cross(perp, dir).
struct Orientation {
  Vec dir, perp;

  Orientation() = default;
  constexpr Orientation(const Vec &dir, const Vec &perp) : dir(dir), perp(perp) {}

  Vec cross() const { return Cross(perp, dir); }

  Orientation &identity();
  Orientation &zero();
  static Orientation fromMatrix3x3(const Matrix3x3 &m) { return Orientation(m.z, m.y); }
  void inverse(Matrix3x3 &dest) const; // the transpose of its matrix

  // Element-wise on the six floats (pose blending), not renormalised.
  Orientation &operator+=(const Orientation &o);
  Orientation &operator*=(Flt s);

  Orientation &orthogonalizePerp(); // perp made perpendicular to dir and unit length
  Bool orthonormalize();            // false when dir has zero length (perp untouched)

  Orientation &mul(const Matrix3x3 &m, Bool normalized = false); // renormalised unless normalized
  Orientation &div3x3(const Matrix3x3 &m);
};

// The pose of a skeleton bone.
struct OrientationPos : Orientation {
  Vec pos;

  OrientationPos() = default;
  constexpr OrientationPos(const Vec &dir, const Vec &perp, const Vec &pos) : Orientation(dir, perp), pos(pos) {}

  OrientationPos &mul(const Matrix &m, Bool normalized = false);
  OrientationPos &scale(const Vec &s); // skeleton scaling; dir and perp made orthonormal again
};

// Rotation axis times the angle that turns one dir onto another, then the remaining roll about the
// new dir (animation import).
struct OrientationDelta {
  Vec rotation;
  Flt roll;

  void set(const Orientation &from, const Orientation &to);
};

// The shader matrix layout: the transpose of a Matrix as three rows of four, row j at v[4j] holding
// (x[j], y[j], z[j], pos[j]).
struct MatrixRows {
  Flt v[12];
};

static_assert(sizeof(Matrix3x3) == 36 && sizeof(Matrix) == 48 && sizeof(Matrix4x4) == 64,
              "matrices are stored as raw components");
static_assert(sizeof(Orientation) == 24 && sizeof(OrientationPos) == 36 && sizeof(Quaternion) == 16 &&
                  sizeof(OrientationDelta) == 16 && sizeof(MatrixRows) == 48,
              "orientations are stored as raw components");

// --- vector transforms ---

inline Vec operator*(const Vec &v, const Matrix3x3 &m) {
  return Vec(v.x * m.x.x + v.y * m.y.x + v.z * m.z.x, v.x * m.x.y + v.y * m.y.y + v.z * m.z.y,
             v.x * m.x.z + v.y * m.y.z + v.z * m.z.z);
}
inline Vec operator*(const Vec &v, const Matrix &m) {
  return Vec(v.x * m.x.x + v.y * m.y.x + v.z * m.z.x + m.pos.x, v.x * m.x.y + v.y * m.y.y + v.z * m.z.y + m.pos.y,
             v.x * m.x.z + v.y * m.y.z + v.z * m.z.z + m.pos.z);
}

inline Vec &Vec::mul3x3(const Matrix3x3 &m) { return *this = *this * m; }
inline Vec &Vec::mul(const Matrix &m) { return *this = *this * m; }

inline Vec &Vec::div3x3(const Matrix3x3 &m, Bool normalized) {
  Vec r(Dot(*this, m.x), Dot(*this, m.y), Dot(*this, m.z));
  if (!normalized) {
    r.x /= m.x.length2();
    r.y /= m.y.length2();
    r.z /= m.z.length2();
  }
  return *this = r;
}
inline Vec &Vec::div(const Matrix &m, Bool normalized) {
  *this -= m.pos;
  return div3x3(m, normalized);
}
inline Vec &Vec::mulKeepLength(const Matrix3x3 &m) {
  Flt len = length();
  mul3x3(m);
  setLength(len);
  return *this;
}

// Into the matrix's local space, the axes not taken as normalised.
inline Vec operator/(const Vec &v, const Matrix &m) {
  Vec r = v;
  return r.div(m, false);
}

void Transform(Vec *array, const Matrix3x3 &m, Int count);
void Transform(Vec *array, const Matrix &m, Int count);

// --- products and inverses ---

// Results go through locals so that dest may be an operand.
inline void Matrix3x3::mul(const Matrix3x3 &m, Matrix3x3 &dest) const {
  Matrix3x3 r(x * m, y * m, z * m);
  dest = r;
}

inline void Matrix::mul3x3(const Matrix3x3 &m, Matrix &dest) const {
  Matrix r(x * m, y * m, z * m, pos * m);
  dest = r;
}

// The twelve sums in one form, the axis rows adding +0 where pos adds m.pos: the compiler then
// vectorises them (measured 5-50% faster, by optimisation level). The +0 only turns a -0 result
// into +0.
inline void Matrix::mul(const Matrix &m, Matrix &dest) const {
  Flt r[12];
  r[0] = x.x * m.x.x + x.y * m.y.x + x.z * m.z.x + 0.0f;
  r[1] = x.x * m.x.y + x.y * m.y.y + x.z * m.z.y + 0.0f;
  r[2] = x.x * m.x.z + x.y * m.y.z + x.z * m.z.z + 0.0f;
  r[3] = y.x * m.x.x + y.y * m.y.x + y.z * m.z.x + 0.0f;
  r[4] = y.x * m.x.y + y.y * m.y.y + y.z * m.z.y + 0.0f;
  r[5] = y.x * m.x.z + y.y * m.y.z + y.z * m.z.z + 0.0f;
  r[6] = z.x * m.x.x + z.y * m.y.x + z.z * m.z.x + 0.0f;
  r[7] = z.x * m.x.y + z.y * m.y.y + z.z * m.z.y + 0.0f;
  r[8] = z.x * m.x.z + z.y * m.y.z + z.z * m.z.z + 0.0f;
  r[9] = pos.x * m.x.x + pos.y * m.y.x + pos.z * m.z.x + m.pos.x;
  r[10] = pos.x * m.x.y + pos.y * m.y.y + pos.z * m.z.y + m.pos.y;
  r[11] = pos.x * m.x.z + pos.y * m.y.z + pos.z * m.z.z + m.pos.z;
  std::memcpy(static_cast<void *>(&dest), r, sizeof(r)); // the layout is 12 floats in this order
}

inline Matrix operator*(const Matrix &a, const Matrix &b) {
  Matrix r;
  a.mul(b, r);
  return r;
}

inline void Matrix3x3::inverse(Matrix3x3 &dest, Bool normalized) const {
  Matrix3x3 r(Vec(x.x, y.x, z.x), Vec(x.y, y.y, z.y), Vec(x.z, y.z, z.z));
  if (!normalized) {
    r.x *= 1 / r.x.length2();
    r.y *= 1 / r.y.length2();
    r.z *= 1 / r.z.length2();
  }
  dest = r;
}

inline void Matrix::inverse(Matrix &dest, Bool normalized) const {
  Matrix3x3 r;
  Matrix3x3::inverse(r, normalized);
  Vec p = -(pos * r);
  dest.orn() = r;
  dest.pos = p;
}

// --- free functions ---

// out = inverse(from)·to: the transform that carries from onto to.
void GetTransform(Matrix3x3 &out, const Matrix3x3 &from, const Matrix3x3 &to);
void GetTransform(Matrix &out, const Matrix &from, const Matrix &to);

// Linear and angular velocity that move from onto to in dt (the plain differences when dt is not
// above EPS).
void MatrixDelta(Vec &vel, Vec &ang_vel, const Matrix &from, const Matrix &to, Flt dt);

Orientation operator*(const Orientation &o, Flt s);
Orientation operator*(const Orientation &o, const Matrix3x3 &m);  // renormalised
OrientationPos operator*(const OrientationPos &o, const Matrix &m); // renormalised
// out = o, taken into base's frame when base is given.
void OrientationRelative(Orientation &out, const Orientation &o, const Orientation *base);
// out = o·m, then taken into the frame of base·base_m when both are given (bone orientations
// between a ragdoll and a skeleton).
void TransformOrientation(Orientation &out, const Orientation &o, const Matrix3x3 &m, const Orientation *base,
                          const Matrix3x3 *base_m);
Orientation &MirrorX(Orientation &o);

} // namespace KV
