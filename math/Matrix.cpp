// Matrices and orientations: construction, arithmetic, divisions and full inverses, normalisation,
// incremental rotations, decompositions, orientation transforms.
#include "math/Matrix.h"
#include "math/Scalar.h"
#include "math/ScalarVec.h"

namespace KV {

// --- construction ---

Matrix3x3 &Matrix3x3::identity() {
  x = Vec(1, 0, 0);
  y = Vec(0, 1, 0);
  z = Vec(0, 0, 1);
  return *this;
}

Matrix3x3 &Matrix3x3::setScale(Flt s) {
  x = Vec(s, 0, 0);
  y = Vec(0, s, 0);
  z = Vec(0, 0, s);
  return *this;
}

Matrix3x3 &Matrix3x3::setRotateX(Flt angle) {
  Flt s, c;
  SinCos(s, c, angle);
  x = Vec(1, 0, 0);
  y = Vec(0, c, s);
  z = Vec(0, -s, c);
  return *this;
}

Matrix3x3 &Matrix3x3::setRotateY(Flt angle) {
  Flt s, c;
  SinCos(s, c, angle);
  x = Vec(c, 0, -s);
  y = Vec(0, 1, 0);
  z = Vec(s, 0, c);
  return *this;
}

Matrix3x3 &Matrix3x3::setRotateZ(Flt angle) {
  Flt s, c;
  SinCos(s, c, angle);
  x = Vec(c, s, 0);
  y = Vec(-s, c, 0);
  z = Vec(0, 0, 1);
  return *this;
}

Matrix3x3 &Matrix3x3::setRotateXY(Flt angleX, Flt angleY) {
  Flt sx, cx, sy, cy;
  SinCos(sx, cx, angleX);
  SinCos(sy, cy, angleY);
  x = Vec(cy, 0, -sy);
  y = Vec(sy * sx, cx, cy * sx);
  z = Vec(sy * cx, -sx, cy * cx);
  return *this;
}

Matrix3x3 &Matrix3x3::setRotate(const Vec &axis, Flt angle) {
  Flt s, c;
  SinCos(s, c, angle);
  Flt t = 1 - c;
  const Flt ax = axis.x, ay = axis.y, az = axis.z;
  x = Vec(t * ax * ax + c, t * ax * ay + az * s, t * ax * az - ay * s);
  y = Vec(t * ax * ay - az * s, t * ay * ay + c, t * ay * az + ax * s);
  z = Vec(t * ax * az + ay * s, t * ay * az - ax * s, t * az * az + c);
  return *this;
}

Matrix3x3 &Matrix3x3::setFromUp(const Vec &up) {
  y = up;
  z = PerpNormalized(up);
  x = Cross(y, z);
  return *this;
}

Matrix3x3 &Matrix3x3::setFromDir(const Vec &dir) {
  z = dir;
  y = PerpNormalized(dir);
  x = Cross(y, z);
  return *this;
}

Matrix3x3 &Matrix3x3::setFromDirUp(const Vec &dir, const Vec &up) {
  z = dir;
  y = up;
  x = Cross(y, z);
  return *this;
}

Matrix3x3 &Matrix3x3::setCubeFace(Int face) {
  switch (face) {
  case 0: x = Vec(0, 0, -1); y = Vec(0, 1, 0); z = Vec(1, 0, 0); break;
  case 1: x = Vec(0, 0, 1); y = Vec(0, 1, 0); z = Vec(-1, 0, 0); break;
  case 2: x = Vec(1, 0, 0); y = Vec(0, 0, -1); z = Vec(0, 1, 0); break;
  case 3: x = Vec(1, 0, 0); y = Vec(0, 0, 1); z = Vec(0, -1, 0); break;
  case 5: x = Vec(-1, 0, 0); y = Vec(0, 1, 0); z = Vec(0, 0, -1); break;
  default: identity(); break;
  }
  return *this;
}

Matrix3x3 &Matrix3x3::setRotateTowards(const Vec &from, const Vec &to, Flt fraction, Flt roll) {
  if (roll != 0) setRotate(from, roll);
  else identity();
  Flt a = AngleBetween(from, to) * fraction;
  if (a > EPS) {
    Matrix3x3 r;
    r.setRotate(CrossNormalized(from, to), a);
    mul(r, *this);
  }
  return *this;
}

Matrix3x3 Matrix3x3::fromQuaternion(const Quaternion &q) {
  const Flt x = q.x, y = q.y, z = q.z, w = q.w;
  Matrix3x3 m(Vec(1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)),
              Vec(2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)),
              Vec(2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)));
  m.normalize();
  return m;
}

Matrix3x3 Matrix3x3::fromMatrix4x4(const Matrix4x4 &m) { return Matrix3x3(m.x.xyz(), m.y.xyz(), m.z.xyz()); }

Matrix3x3 Matrix3x3::fromOrientation(const Orientation &o) { return Matrix3x3(o.cross(), o.perp, o.dir); }

Matrix &Matrix::identity() {
  Matrix3x3::identity();
  pos = Vec(0, 0, 0);
  return *this;
}

Matrix &Matrix::setScale(const Vec &s) {
  x = Vec(s.x, 0, 0);
  y = Vec(0, s.y, 0);
  z = Vec(0, 0, s.z);
  pos = Vec(0, 0, 0);
  return *this;
}

Matrix &Matrix::setPosition(const Vec &p) {
  Matrix3x3::identity();
  pos = p;
  return *this;
}

Matrix &Matrix::setScalePosition(Flt s, const Vec &p) {
  Matrix3x3::setScale(s);
  pos = p;
  return *this;
}

Matrix &Matrix::setScalePosition(const Vec &s, const Vec &p) {
  setScale(s);
  pos = p;
  return *this;
}

Matrix &Matrix::setRotateX(Flt angle) {
  Matrix3x3::setRotateX(angle);
  pos = Vec(0, 0, 0);
  return *this;
}

Matrix &Matrix::setRotateY(Flt angle) {
  Matrix3x3::setRotateY(angle);
  pos = Vec(0, 0, 0);
  return *this;
}

Matrix &Matrix::setRotateZ(Flt angle) {
  Matrix3x3::setRotateZ(angle);
  pos = Vec(0, 0, 0);
  return *this;
}

Matrix &Matrix::setRotate(const Vec &axis, Flt angle) {
  Matrix3x3::setRotate(axis, angle);
  pos = Vec(0, 0, 0);
  return *this;
}

Matrix &Matrix::setPositionUp(const Vec &p, const Vec &up) {
  setFromUp(up);
  pos = p;
  return *this;
}

Matrix &Matrix::setPositionDir(const Vec &p, const Vec &dir) {
  setFromDir(dir);
  pos = p;
  return *this;
}

Matrix &Matrix::setPositionDirs(const Vec &p, const Vec &dir, const Vec &up) {
  setFromDirUp(dir, up);
  pos = p;
  return *this;
}

Matrix &Matrix::setAxes(const Vec &p, const Vec &axisZ, const Vec &axisY, const Vec &axisX) {
  x = axisX;
  y = axisY;
  z = axisZ;
  pos = p;
  return *this;
}

Matrix &Matrix::setCubeFace(Int face, const Vec &p) {
  Matrix3x3::setCubeFace(face);
  pos = p;
  return *this;
}

Matrix Matrix::fromMatrix4x4(const Matrix4x4 &m) { return Matrix(m.x.xyz(), m.y.xyz(), m.z.xyz(), m.pos.xyz()); }

Matrix Matrix::fromOrientation(const OrientationPos &o) { return Matrix(Matrix3x3::fromOrientation(o), o.pos); }

Matrix4x4 Matrix4x4::fromMatrix(const Matrix &m) {
  return Matrix4x4(Vec4(m.x, 0), Vec4(m.y, 0), Vec4(m.z, 0), Vec4(m.pos, 1));
}

// --- arithmetic ---

Matrix3x3 &Matrix3x3::scale(Flt s) {
  x *= s;
  y *= s;
  z *= s;
  return *this;
}

Matrix3x3 &Matrix3x3::divScalar(Flt s) { return scale(1 / s); }

Matrix3x3 &Matrix3x3::scaleAlong(const Vec &dir, Flt s) {
  Flt k = s - 1;
  x += dir * (Dot(x, dir) * k);
  y += dir * (Dot(y, dir) * k);
  z += dir * (Dot(z, dir) * k);
  return *this;
}

Matrix &Matrix::scale(Flt s) {
  Matrix3x3::scale(s);
  pos *= s;
  return *this;
}

Matrix &Matrix::scaleOrientation(const Vec &s) {
  x *= s;
  y *= s;
  z *= s;
  return *this;
}

Matrix &Matrix::scale(const Vec &s) {
  scaleOrientation(s);
  pos *= s;
  return *this;
}

Matrix &Matrix::operator+=(const Matrix &m) {
  x += m.x;
  y += m.y;
  z += m.z;
  pos += m.pos;
  return *this;
}

// --- products, divisions and full inverses ---

void Matrix3x3::div(const Matrix3x3 &m, Matrix3x3 &dest, Bool normalized) const {
  Matrix3x3 inv;
  m.inverse(inv, normalized);
  mul(inv, dest);
}

void Matrix::mul4x4(const Matrix4x4 &m, Matrix4x4 &dest) const { Matrix4x4::fromMatrix(*this).mul(m, dest); }

// With normalized, the product with the transpose of m is formed directly (pos' = the dot products
// of pos - m.pos with the axes of m); m is copied first, so dest may be m as well and gives the
// same result.
void Matrix::div(const Matrix &m, Matrix &dest, Bool normalized) const {
  if (normalized) {
    const Matrix mc = m;
    const Vec d = pos - mc.pos;
    Matrix r(Vec(Dot(x, mc.x), Dot(x, mc.y), Dot(x, mc.z)), Vec(Dot(y, mc.x), Dot(y, mc.y), Dot(y, mc.z)),
             Vec(Dot(z, mc.x), Dot(z, mc.y), Dot(z, mc.z)), Vec(Dot(d, mc.x), Dot(d, mc.y), Dot(d, mc.z)));
    dest = r;
  } else {
    Matrix inv;
    m.inverse(inv, false);
    mul(inv, dest);
  }
}

// The rows of the inverse are the columns of Cross(y, z), Cross(z, x), Cross(x, y) over the
// determinant.
Bool Matrix3x3::inverseFull(Matrix3x3 &dest) const {
  Vec cx = Cross(y, z), cy = Cross(z, x), cz = Cross(x, y);
  Flt det = Dot(x, cx);
  if (det == 0) return false;
  Flt k = 1 / det;
  dest = Matrix3x3(Vec(cx.x, cy.x, cz.x) * k, Vec(cx.y, cy.y, cz.y) * k, Vec(cx.z, cy.z, cz.z) * k);
  return true;
}

Bool Matrix::inverseFull(Matrix &dest) const {
  const Vec p = pos;
  Bool ok = Matrix3x3::inverseFull(dest);
  dest.pos = -(p * dest.orn());
  return ok;
}

void Matrix4x4::mul(const Matrix4x4 &m, Matrix4x4 &dest) const {
  auto row = [&m](const Vec4 &r) {
    return Vec4(r.x * m.x.x + r.y * m.y.x + r.z * m.z.x + r.w * m.pos.x,
                r.x * m.x.y + r.y * m.y.y + r.z * m.z.y + r.w * m.pos.y,
                r.x * m.x.z + r.y * m.y.z + r.z * m.z.z + r.w * m.pos.z,
                r.x * m.x.w + r.y * m.y.w + r.z * m.z.w + r.w * m.pos.w);
  };
  Matrix4x4 r(row(x), row(y), row(z), row(pos));
  dest = r;
}

namespace {

// The 16 elements row after row, and the cofactor matrix transposed (the adjugate) from them.
void ToArray(const Matrix4x4 &m, Flt a[16]) {
  const Vec4 *rows[4] = {&m.x, &m.y, &m.z, &m.pos};
  for (Int i = 0; i < 4; i++) {
    a[i * 4 + 0] = rows[i]->x;
    a[i * 4 + 1] = rows[i]->y;
    a[i * 4 + 2] = rows[i]->z;
    a[i * 4 + 3] = rows[i]->w;
  }
}

void Adjugate(const Flt m[16], Flt inv[16]) {
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
}

} // namespace

Flt Matrix4x4::determinant() const {
  Flt m[16], inv[16];
  ToArray(*this, m);
  Adjugate(m, inv);
  return m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
}

Bool Matrix4x4::inverse() {
  Flt m[16], inv[16];
  ToArray(*this, m);
  Adjugate(m, inv);
  Flt det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0) return false;
  Flt k = 1 / det;
  Vec4 *rows[4] = {&x, &y, &z, &pos};
  for (Int i = 0; i < 4; i++)
    *rows[i] = Vec4(inv[i * 4 + 0] * k, inv[i * 4 + 1] * k, inv[i * 4 + 2] * k, inv[i * 4 + 3] * k);
  return true;
}

// --- normalisation and measures ---

Matrix3x3 &Matrix3x3::normalize() {
  if (x.length2() == 0 || y.length2() == 0 || z.length2() == 0) return identity();
  x.normalize();
  y.normalize();
  z.normalize();
  return *this;
}

Matrix3x3 &Matrix3x3::setAxesLength(Flt len) {
  if (x.length2() == 0 || y.length2() == 0 || z.length2() == 0) return setScale(len);
  x.setLength(len);
  y.setLength(len);
  z.setLength(len);
  return *this;
}

Flt Matrix3x3::meanScale() const { return (x.length() + y.length() + z.length()) * 0.33333334f; }

Flt Matrix3x3::largestScale() const { return SqrtSafe(Max(Max(x.length2(), y.length2()), z.length2())); }

// --- incremental rotations ---

Matrix3x3 &Matrix3x3::rotateX(Flt angle) {
  if (angle == 0) return *this;
  Matrix3x3 r;
  mul(r.setRotateX(angle), *this);
  return *this;
}

Matrix3x3 &Matrix3x3::rotateY(Flt angle) {
  if (angle == 0) return *this;
  Matrix3x3 r;
  mul(r.setRotateY(angle), *this);
  return *this;
}

Matrix3x3 &Matrix3x3::rotateZ(Flt angle) {
  if (angle == 0) return *this;
  Matrix3x3 r;
  mul(r.setRotateZ(angle), *this);
  return *this;
}

Matrix3x3 &Matrix3x3::rotate(const Vec &axis, Flt angle) {
  if (angle == 0) return *this;
  Matrix3x3 r;
  mul(r.setRotate(axis, angle), *this);
  return *this;
}

Matrix &Matrix::rotateX(Flt angle) {
  if (angle == 0) return *this;
  Matrix3x3 r;
  mul3x3(r.setRotateX(angle), *this);
  return *this;
}

Matrix &Matrix::rotateY(Flt angle) {
  if (angle == 0) return *this;
  Matrix3x3 r;
  mul3x3(r.setRotateY(angle), *this);
  return *this;
}

Matrix &Matrix::rotateZ(Flt angle) {
  if (angle == 0) return *this;
  Matrix3x3 r;
  mul3x3(r.setRotateZ(angle), *this);
  return *this;
}

Matrix &Matrix::rotateXY(Flt angleX, Flt angleY) {
  if (angleX == 0 && angleY == 0) return *this;
  Matrix3x3 r;
  mul3x3(r.setRotateXY(angleX, angleY), *this);
  return *this;
}

Matrix &Matrix::rotate(const Vec &axis, Flt angle) {
  if (angle == 0) return *this;
  Matrix3x3 r;
  mul3x3(r.setRotate(axis, angle), *this);
  return *this;
}

// --- decompositions ---

// m[i][j] is component j of axis i. The skew part gives the axis unless the angle is 0 or pi;
// there the diagonal decides. The angle is taken as 0 only when the whole diagonal is near 1: a
// half turn about x also has m[0][0] = 1.
Flt Matrix3x3::axisAngle(Vec &axis, Bool normalized) const {
  Matrix3x3 m = *this;
  if (!normalized) m.normalize();
  axis = Vec(m.y.z - m.z.y, m.z.x - m.x.z, m.x.y - m.y.x);
  if (axis.normalize() != 0) return ACos((m.x.x + m.y.y + m.z.z - 1) * 0.5f);
  if (m.x.x >= 0.999f && m.y.y >= 0.999f && m.z.z >= 0.999f) {
    axis = Vec(1, 0, 0);
    return 0;
  }
  Flt xx = (m.x.x + 1) / 2, yy = (m.y.y + 1) / 2, zz = (m.z.z + 1) / 2;
  Flt xy = (m.x.y + m.y.x) / 4, xz = (m.x.z + m.z.x) / 4, yz = (m.y.z + m.z.y) / 4;
  const Flt h = 0.70710677f;
  if (xx > yy && xx > zz) {
    if (xx < EPS) {
      axis = Vec(0, h, h);
    } else {
      Flt s = SqrtSafe(xx);
      axis = Vec(s, xy / s, xz / s);
    }
  } else if (yy > zz) {
    if (yy < EPS) {
      axis = Vec(h, 0, h);
    } else {
      Flt s = SqrtSafe(yy);
      axis = Vec(xy / s, s, yz / s);
    }
  } else {
    if (zz < EPS) {
      axis = Vec(h, h, 0);
    } else {
      Flt s = SqrtSafe(zz);
      axis = Vec(xz / s, yz / s, s);
    }
  }
  return PI;
}

void GetTransform(Matrix3x3 &out, const Matrix3x3 &from, const Matrix3x3 &to) {
  Matrix3x3 inv;
  from.inverse(inv, false);
  inv.mul(to, out);
}

void GetTransform(Matrix &out, const Matrix &from, const Matrix &to) {
  Matrix inv;
  from.inverse(inv, false);
  inv.mul(to, out);
}

void MatrixDelta(Vec &vel, Vec &ang_vel, const Matrix &from, const Matrix &to, Flt dt) {
  Vec v = to.pos - from.pos;
  Vec n = CrossNormalized(from.z, to.z);
  Flt a = ACos(Dot(from.z, to.z));
  Vec w = n * a;
  Vec y = from.y;
  if (Abs(a) > 0.001f) {
    Matrix3x3 r;
    y.mul3x3(r.setRotate(n, a));
  }
  w += CrossNormalized(y, to.y) * ACos(Dot(to.y, y));
  if (dt > EPS) {
    v /= dt;
    w /= dt;
  }
  vel = v;
  ang_vel = w;
}

// --- orientations ---

Orientation &Orientation::identity() {
  dir = Vec(0, 0, 1);
  perp = Vec(0, 1, 0);
  return *this;
}

Orientation &Orientation::zero() {
  dir = perp = Vec(0, 0, 0);
  return *this;
}

void Orientation::inverse(Matrix3x3 &dest) const {
  Vec c = cross();
  dest = Matrix3x3(Vec(c.x, perp.x, dir.x), Vec(c.y, perp.y, dir.y), Vec(c.z, perp.z, dir.z));
}

Orientation &Orientation::operator+=(const Orientation &o) {
  dir += o.dir;
  perp += o.perp;
  return *this;
}

Orientation &Orientation::operator*=(Flt s) {
  dir *= s;
  perp *= s;
  return *this;
}

Orientation operator*(const Orientation &o, Flt s) { return Orientation(o.dir * s, o.perp * s); }

Orientation &Orientation::orthogonalizePerp() {
  perp -= dir * Dot(perp, dir);
  if (perp.normalize() == 0) perp = PerpNormalized(dir);
  return *this;
}

Bool Orientation::orthonormalize() {
  if (dir.normalize() == 0) return false;
  orthogonalizePerp();
  return true;
}

Orientation &Orientation::mul(const Matrix3x3 &m, Bool normalized) {
  dir.mul3x3(m);
  perp.mul3x3(m);
  if (!normalized) {
    dir.normalize();
    perp.normalize();
  }
  return *this;
}

Orientation &Orientation::div3x3(const Matrix3x3 &m) {
  dir.div3x3(m, false);
  perp.div3x3(m, false);
  dir.normalize();
  perp.normalize();
  return *this;
}

OrientationPos &OrientationPos::mul(const Matrix &m, Bool normalized) {
  Orientation::mul(m, normalized);
  pos.mul(m);
  return *this;
}

OrientationPos &OrientationPos::scale(const Vec &s) {
  dir *= s;
  perp *= s;
  pos *= s;
  if (dir.normalize() != 0) orthogonalizePerp();
  return *this;
}

Orientation operator*(const Orientation &o, const Matrix3x3 &m) {
  Orientation r = o;
  return r.mul(m, false);
}

OrientationPos operator*(const OrientationPos &o, const Matrix &m) {
  OrientationPos r = o;
  return r.mul(m, false);
}

void OrientationRelative(Orientation &out, const Orientation &o, const Orientation *base) {
  if (!base) {
    out = o;
    return;
  }
  Matrix3x3 inv;
  base->inverse(inv); // before out is written: out may be *base
  out = o;
  out.mul(inv, false);
}

void TransformOrientation(Orientation &out, const Orientation &o, const Matrix3x3 &m, const Orientation *base,
                          const Matrix3x3 *base_m) {
  Bool relative = base && base_m;
  Matrix3x3 inv;
  if (relative) (*base * *base_m).inverse(inv); // before out is written: out may be *base
  out = o * m;
  if (relative) out.mul(inv, false);
}

Orientation &MirrorX(Orientation &o) {
  o.dir.x = -o.dir.x;
  o.perp.x = -o.perp.x;
  return o;
}

// The swing turns from.dir onto to.dir; the roll is then the turn about the new dir from the swung
// perp to to.perp, both measured on the swung x and y axes.
void OrientationDelta::set(const Orientation &from, const Orientation &to) {
  rotation = Cross(from.dir, to.dir);
  rotation.setLength(AngleBetween(from.dir, to.dir));
  Flt angle = rotation.length();
  Matrix3x3 r;
  r.setRotate(Normalize(rotation), angle);
  Orientation s = from * r;
  Matrix3x3 sm = Matrix3x3::fromOrientation(s);
  roll = AngleWrap(AngleOnAxes(to.perp, sm.x, sm.y) - AngleOnAxes(s.perp, sm.x, sm.y));
}

// --- array transforms ---

void Transform(Vec *array, const Matrix3x3 &m, Int count) {
  if (!array) return;
  for (Int i = 0; i < count; i++) array[i].mul3x3(m);
}

void Transform(Vec *array, const Matrix &m, Int count) {
  if (!array) return;
  for (Int i = 0; i < count; i++) array[i].mul(m);
}

} // namespace KV
