// Vector value types: plain records of 2, 3 or 4 components stored as raw bytes in files and
// shader constants, so nothing but the components may live in them.
// Sections: types, arithmetic, comparisons and ordering, lengths and normalisation, products and
// perpendiculars, per-component operations, array operations.
//
// Row vectors: v·M is v.x·M.x + v.y·M.y + v.z·M.z (+ M.pos); the transforms are defined in
// math/Matrix.h. Normalising never uses a tolerance: only an exactly zero vector is left as it is.
#pragma once
#include "misc/Types.h"

#include <cmath>
#include <cstring>

namespace KV {

struct Matrix3x3;
struct Matrix;
struct Rectangle;
struct RectangleI;
struct Color;

// --- types ---

struct Vec2 {
  Flt x, y;
  Vec2() = default;
  constexpr Vec2(Flt x, Flt y) : x(x), y(y) {}
  Vec2 &clamp(const Rectangle &r); // each coordinate limited to the rectangle's range
  // A filled square of half-size r around the point, in screen units (defined in graphics).
  void drawPoint(const Color &color, Flt r) const;

  Flt length2() const { return x * x + y * y; }
  Flt length() const { return std::sqrt(length2()); }
  inline Flt normalize();               // returns the length before; zero stays zero
  inline Flt setLength(Flt len);        // returns the length before; zero stays zero
  inline Vec2 &clampLength(Flt min, Flt max);
  Vec2 &rotate(Flt angle);
  Vec2 &rotate(Flt sin, Flt cos) {
    Flt nx = x * cos - y * sin;
    y = x * sin + y * cos;
    x = nx;
    return *this;
  }

  Vec2 &operator+=(const Vec2 &v) { x += v.x; y += v.y; return *this; }
  Vec2 &operator-=(const Vec2 &v) { x -= v.x; y -= v.y; return *this; }
  Vec2 &operator*=(const Vec2 &v) { x *= v.x; y *= v.y; return *this; }
  Vec2 &operator/=(const Vec2 &v) { x /= v.x; y /= v.y; return *this; }
  Vec2 &operator*=(Flt s) { x *= s; y *= s; return *this; }
  Vec2 &operator/=(Flt s) { x /= s; y /= s; return *this; }
};

struct Vec {
  Flt x, y, z;
  Vec() = default;
  constexpr Vec(Flt x, Flt y, Flt z) : x(x), y(y), z(z) {}

  Flt length2() const { return x * x + y * y + z * z; }
  Flt length() const { return std::sqrt(length2()); }
  inline Flt normalize();        // returns the length before; zero stays zero
  inline Flt setLength(Flt len); // returns the length before; zero stays zero
  inline Vec &clampLength(Flt min, Flt max);
  inline Vec &mulKeepLength(const Matrix3x3 &m);
  // The square of Vec2::drawPoint around the point projected with the active camera; nothing
  // when it lies behind the viewer (defined in graphics).
  void drawPoint(const Color &color, Flt r) const;
  Vec &negate() { x = -x; y = -y; z = -z; return *this; } // sign bits: 0 becomes -0
  Flt max() const { return x > y ? (x > z ? x : z) : (y > z ? y : z); }

  // Defined in math/Matrix.h.
  inline Vec &mul3x3(const Matrix3x3 &m);                         // v·m without translation
  inline Vec &mul(const Matrix &m);                               // v·m + m.pos
  inline Vec &div3x3(const Matrix3x3 &m, Bool normalized = false); // inverse of mul3x3 for perpendicular axes
  inline Vec &div(const Matrix &m, Bool normalized = false);       // world to local

  Vec &operator+=(const Vec &v) { x += v.x; y += v.y; z += v.z; return *this; }
  Vec &operator-=(const Vec &v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
  Vec &operator*=(const Vec &v) { x *= v.x; y *= v.y; z *= v.z; return *this; }
  Vec &operator/=(const Vec &v) { x /= v.x; y /= v.y; z /= v.z; return *this; }
  Vec &operator*=(Flt s) { x *= s; y *= s; z *= s; return *this; }
  Vec &operator/=(Flt s) { x /= s; y /= s; z /= s; return *this; }

  // Bit patterns, not values: +0 and -0 differ, equal NaNs match. Callers use it to skip
  // re-sending unchanged values.
  Bool operator==(const Vec &v) const { return std::memcmp(this, &v, sizeof(Vec)) == 0; }
  Bool operator!=(const Vec &v) const { return !(*this == v); }
};

// Also the float colour: x red, y green, z blue, w alpha.
struct Vec4 {
  Flt x, y, z, w;
  Vec4() = default;
  constexpr Vec4(Flt x, Flt y, Flt z, Flt w) : x(x), y(y), z(z), w(w) {}
  constexpr Vec4(const Vec &v, Flt w) : x(v.x), y(v.y), z(v.z), w(w) {}

  Vec xyz() const { return Vec(x, y, z); }

  Vec4 &operator+=(const Vec4 &v) { x += v.x; y += v.y; z += v.z; w += v.w; return *this; }
  Vec4 &operator-=(const Vec4 &v) { x -= v.x; y -= v.y; z -= v.z; w -= v.w; return *this; }
  Vec4 &operator*=(const Vec4 &v) { x *= v.x; y *= v.y; z *= v.z; w *= v.w; return *this; }
  Vec4 &operator*=(Flt s) { x *= s; y *= s; z *= s; w *= s; return *this; }
  Vec4 &operator/=(Flt s) { x /= s; y /= s; z /= s; w /= s; return *this; }
};

// Integer vectors add and subtract with 32-bit wrapping (in unsigned, where signed overflow would
// be undefined).
inline Int WrapAdd(Int a, Int b) { return Int(UInt(a) + UInt(b)); }
inline Int WrapSub(Int a, Int b) { return Int(UInt(a) - UInt(b)); }

// Pixel, cell and resolution coordinates; also the two vertex indexes of an edge.
struct VecI2 {
  Int x, y;
  VecI2() = default;
  constexpr VecI2(Int x, Int y) : x(x), y(y) {}
  VecI2 &clamp(const RectangleI &r);

  VecI2 &negate() { x = WrapSub(0, x); y = WrapSub(0, y); return *this; }

  VecI2 &operator+=(const VecI2 &v) { x = WrapAdd(x, v.x); y = WrapAdd(y, v.y); return *this; }
  VecI2 &operator-=(const VecI2 &v) { x = WrapSub(x, v.x); y = WrapSub(y, v.y); return *this; }
  Bool operator==(const VecI2 &v) const { return x == v.x && y == v.y; }
  Bool operator!=(const VecI2 &v) const { return !(*this == v); }
};

// The vertex indexes of a triangle.
struct VecI {
  Int x, y, z;
  VecI() = default;
  constexpr VecI(Int x, Int y, Int z) : x(x), y(y), z(z) {}

  // 0, 1 or 2 for the first component equal to value, -1 when none is.
  Int indexOf(Int value) const { return x == value ? 0 : (y == value ? 1 : (z == value ? 2 : -1)); }

  VecI &operator+=(const VecI &v) { x = WrapAdd(x, v.x); y = WrapAdd(y, v.y); z = WrapAdd(z, v.z); return *this; }
  VecI &operator-=(const VecI &v) { x = WrapSub(x, v.x); y = WrapSub(y, v.y); z = WrapSub(z, v.z); return *this; }
  Bool operator==(const VecI &v) const { return x == v.x && y == v.y && z == v.z; }
  Bool operator!=(const VecI &v) const { return !(*this == v); }
};

// The vertex indexes of a quad.
struct VecI4 {
  Int x, y, z, w;
  VecI4() = default;
  constexpr VecI4(Int x, Int y, Int z, Int w) : x(x), y(y), z(z), w(w) {}

  Bool operator==(const VecI4 &v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
  Bool operator!=(const VecI4 &v) const { return !(*this == v); }
};

// Double vectors serve the expression calculator, which computes vectors in double precision.
struct VecDbl2 {
  Dbl x, y;
  VecDbl2() = default;
  constexpr VecDbl2(Dbl x, Dbl y) : x(x), y(y) {}

  Dbl length2() const { return x * x + y * y; }
  Dbl length() const { return std::sqrt(length2()); }
  inline Dbl normalize();
  VecDbl2 &negate() { x = -x; y = -y; return *this; }

  VecDbl2 &operator+=(const VecDbl2 &v) { x += v.x; y += v.y; return *this; }
  VecDbl2 &operator-=(const VecDbl2 &v) { x -= v.x; y -= v.y; return *this; }
  VecDbl2 &operator*=(Dbl s) { x *= s; y *= s; return *this; }
};

struct VecDbl {
  Dbl x, y, z;
  VecDbl() = default;
  constexpr VecDbl(Dbl x, Dbl y, Dbl z) : x(x), y(y), z(z) {}

  Dbl length2() const { return x * x + y * y + z * z; }
  Dbl length() const { return std::sqrt(length2()); }
  inline Dbl normalize();
  VecDbl &negate() { x = -x; y = -y; z = -z; return *this; }

  VecDbl &operator+=(const VecDbl &v) { x += v.x; y += v.y; z += v.z; return *this; }
  VecDbl &operator-=(const VecDbl &v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
  VecDbl &operator*=(Dbl s) { x *= s; y *= s; z *= s; return *this; }
};

struct VecDbl4 {
  Dbl x, y, z, w;
  VecDbl4() = default;
  constexpr VecDbl4(Dbl x, Dbl y, Dbl z, Dbl w) : x(x), y(y), z(z), w(w) {}

  Dbl length2() const { return x * x + y * y + z * z + w * w; }
  Dbl length() const { return std::sqrt(length2()); }
  inline Dbl normalize();
  VecDbl4 &negate() { x = -x; y = -y; z = -z; w = -w; return *this; }

  VecDbl4 &operator+=(const VecDbl4 &v) { x += v.x; y += v.y; z += v.z; w += v.w; return *this; }
  VecDbl4 &operator-=(const VecDbl4 &v) { x -= v.x; y -= v.y; z -= v.z; w -= v.w; return *this; }
  VecDbl4 &operator*=(Dbl s) { x *= s; y *= s; z *= s; w *= s; return *this; }
};

static_assert(sizeof(Vec2) == 8 && sizeof(Vec) == 12 && sizeof(Vec4) == 16, "vectors are stored as raw components");
static_assert(sizeof(VecI2) == 8 && sizeof(VecI) == 12 && sizeof(VecI4) == 16, "vectors are stored as raw components");
static_assert(sizeof(VecDbl2) == 16 && sizeof(VecDbl) == 24 && sizeof(VecDbl4) == 32,
              "vectors are stored as raw components");

// --- arithmetic ---

inline Vec2 operator+(const Vec2 &a, const Vec2 &b) { return Vec2(a.x + b.x, a.y + b.y); }
inline Vec2 operator-(const Vec2 &a, const Vec2 &b) { return Vec2(a.x - b.x, a.y - b.y); }
inline Vec2 operator*(const Vec2 &a, const Vec2 &b) { return Vec2(a.x * b.x, a.y * b.y); }
inline Vec2 operator/(const Vec2 &a, const Vec2 &b) { return Vec2(a.x / b.x, a.y / b.y); }
inline Vec2 operator*(const Vec2 &v, Flt s) { return Vec2(v.x * s, v.y * s); }
inline Vec2 operator*(Flt s, const Vec2 &v) { return Vec2(v.x * s, v.y * s); }
inline Vec2 operator/(const Vec2 &v, Flt s) { return Vec2(v.x / s, v.y / s); }
inline Vec2 operator-(const Vec2 &v) { return Vec2(-v.x, -v.y); }

inline Vec operator+(const Vec &a, const Vec &b) { return Vec(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vec operator-(const Vec &a, const Vec &b) { return Vec(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vec operator*(const Vec &a, const Vec &b) { return Vec(a.x * b.x, a.y * b.y, a.z * b.z); }
inline Vec operator/(const Vec &a, const Vec &b) { return Vec(a.x / b.x, a.y / b.y, a.z / b.z); }
inline Vec operator*(const Vec &v, Flt s) { return Vec(v.x * s, v.y * s, v.z * s); }
inline Vec operator*(Flt s, const Vec &v) { return Vec(v.x * s, v.y * s, v.z * s); }
inline Vec operator/(const Vec &v, Flt s) { return Vec(v.x / s, v.y / s, v.z / s); }
inline Vec operator-(const Vec &v) { return Vec(-v.x, -v.y, -v.z); }

inline Vec4 operator+(const Vec4 &a, const Vec4 &b) { return Vec4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline Vec4 operator-(const Vec4 &a, const Vec4 &b) { return Vec4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline Vec4 operator*(const Vec4 &a, const Vec4 &b) { return Vec4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w); }
inline Vec4 operator*(const Vec4 &v, Flt s) { return Vec4(v.x * s, v.y * s, v.z * s, v.w * s); }
inline Vec4 operator*(Flt s, const Vec4 &v) { return Vec4(v.x * s, v.y * s, v.z * s, v.w * s); }
inline Vec4 operator/(const Vec4 &v, Flt s) { return Vec4(v.x / s, v.y / s, v.z / s, v.w / s); }
inline Vec4 operator-(const Vec4 &v) { return Vec4(-v.x, -v.y, -v.z, -v.w); }

inline VecI2 operator+(const VecI2 &a, const VecI2 &b) { return VecI2(WrapAdd(a.x, b.x), WrapAdd(a.y, b.y)); }
inline VecI2 operator-(const VecI2 &a, const VecI2 &b) { return VecI2(WrapSub(a.x, b.x), WrapSub(a.y, b.y)); }
inline VecI operator+(const VecI &a, const VecI &b) {
  return VecI(WrapAdd(a.x, b.x), WrapAdd(a.y, b.y), WrapAdd(a.z, b.z));
}
inline VecI operator-(const VecI &a, const VecI &b) {
  return VecI(WrapSub(a.x, b.x), WrapSub(a.y, b.y), WrapSub(a.z, b.z));
}

inline VecDbl2 operator+(const VecDbl2 &a, const VecDbl2 &b) { return VecDbl2(a.x + b.x, a.y + b.y); }
inline VecDbl2 operator-(const VecDbl2 &a, const VecDbl2 &b) { return VecDbl2(a.x - b.x, a.y - b.y); }
inline VecDbl2 operator*(const VecDbl2 &v, Dbl s) { return VecDbl2(v.x * s, v.y * s); }
inline VecDbl operator+(const VecDbl &a, const VecDbl &b) { return VecDbl(a.x + b.x, a.y + b.y, a.z + b.z); }
inline VecDbl operator-(const VecDbl &a, const VecDbl &b) { return VecDbl(a.x - b.x, a.y - b.y, a.z - b.z); }
inline VecDbl operator*(const VecDbl &v, Dbl s) { return VecDbl(v.x * s, v.y * s, v.z * s); }
inline VecDbl4 operator+(const VecDbl4 &a, const VecDbl4 &b) {
  return VecDbl4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline VecDbl4 operator-(const VecDbl4 &a, const VecDbl4 &b) {
  return VecDbl4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline VecDbl4 operator*(const VecDbl4 &v, Dbl s) { return VecDbl4(v.x * s, v.y * s, v.z * s, v.w * s); }

inline Flt Dot(const Vec2 &a, const Vec2 &b) { return a.x * b.x + a.y * b.y; }
inline Flt Dot(const Vec &a, const Vec &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Dbl Dot(const VecDbl2 &a, const VecDbl2 &b) { return a.x * b.x + a.y * b.y; }
inline Dbl Dot(const VecDbl &a, const VecDbl &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// --- comparisons and ordering ---

inline Bool Equal(Flt a, Flt b) { return std::fabs(b - a) <= EPS; }
inline Bool Equal(Flt a, Flt b, Flt eps) { return std::fabs(b - a) <= eps; }
inline Bool Equal(const Vec2 &a, const Vec2 &b) { return Equal(a.x, b.x) && Equal(a.y, b.y); }
inline Bool Equal(const Vec &a, const Vec &b) { return Equal(a.x, b.x) && Equal(a.y, b.y) && Equal(a.z, b.z); }
inline Bool Equal(const Vec2 &a, const Vec2 &b, Flt eps) { return Equal(a.x, b.x, eps) && Equal(a.y, b.y, eps); }
inline Bool Equal(const Vec &a, const Vec &b, Flt eps) {
  return Equal(a.x, b.x, eps) && Equal(a.y, b.y, eps) && Equal(a.z, b.z, eps);
}

// The double tolerance is the single-precision value of EPSD, compared in double precision.
constexpr Dbl EPSD_COMPARE = Dbl(Flt(EPSD));
inline Bool EqualDbl(Dbl a, Dbl b) { return std::fabs(b - a) <= EPSD_COMPARE; }
inline Bool Equal(const VecDbl2 &a, const VecDbl2 &b) { return EqualDbl(a.x, b.x) && EqualDbl(a.y, b.y); }
inline Bool Equal(const VecDbl &a, const VecDbl &b) {
  return EqualDbl(a.x, b.x) && EqualDbl(a.y, b.y) && EqualDbl(a.z, b.z);
}
inline Bool Equal(const VecDbl4 &a, const VecDbl4 &b) {
  return EqualDbl(a.x, b.x) && EqualDbl(a.y, b.y) && EqualDbl(a.z, b.z) && EqualDbl(a.w, b.w);
}

// Three-way: -1 below, 1 above, 0 when neither (unordered NaNs count as equal and pass the
// decision to the next component).
inline Int CompareComponent(Flt a, Flt b) { return a < b ? -1 : (a > b ? 1 : 0); }
inline Int Compare(const Vec2 &a, const Vec2 &b) {
  if (Int r = CompareComponent(a.x, b.x)) return r;
  return CompareComponent(a.y, b.y);
}
inline Int Compare(const Vec &a, const Vec &b) {
  if (Int r = CompareComponent(a.x, b.x)) return r;
  if (Int r = CompareComponent(a.y, b.y)) return r;
  return CompareComponent(a.z, b.z);
}
inline Int Compare(const Vec4 &a, const Vec4 &b) {
  if (Int r = CompareComponent(a.x, b.x)) return r;
  if (Int r = CompareComponent(a.y, b.y)) return r;
  if (Int r = CompareComponent(a.z, b.z)) return r;
  return CompareComponent(a.w, b.w);
}
inline Int Compare(const VecI2 &a, const VecI2 &b) {
  if (a.x != b.x) return a.x < b.x ? -1 : 1;
  return a.y < b.y ? -1 : (a.y > b.y ? 1 : 0);
}
inline Int CompareByte(Byte a, Byte b) { return a < b ? -1 : (a > b ? 1 : 0); }
inline Bool Less(Int a, Int b) { return a < b; }

// Index of the smallest (largest) of three; ties go to the lower index.
inline Int MinIndex3(Flt a, Flt b, Flt c) { return a <= c ? (a <= b ? 0 : 1) : (b <= c ? 1 : 2); }
inline Int MaxIndex3(Flt a, Flt b, Flt c) { return a >= c ? (a >= b ? 0 : 1) : (b >= c ? 1 : 2); }
inline Int Max3(Int a, Int b, Int c) {
  Int m = a > b ? a : b;
  return m > c ? m : c;
}
// Half-open [start, start + length): animation event ranges.
inline Bool InRange(Flt x, Flt start, Flt length) { return start <= x && x < start + length; }
// The closed range [min, max] meets [start, start + length].
inline Bool RangesOverlap(Flt min, Flt max, Flt start, Flt length) { return max >= start && min <= start + length; }

// --- lengths and normalisation ---

inline Flt SqrtSafe(Flt x) { return x > 0 ? std::sqrt(x) : 0; }
inline Dbl SqrtSafe(Dbl x) { return x > 0 ? std::sqrt(x) : 0; }
inline Flt SqrtSafe(Int x) { return x > 0 ? std::sqrt(Flt(x)) : 0; }

inline Flt Distance2(const Vec2 &a, const Vec2 &b) { return (b - a).length2(); }
inline Flt Distance2(const Vec &a, const Vec &b) { return (b - a).length2(); }
inline Int Distance2(const VecI2 &a, const VecI2 &b) {
  UInt dx = UInt(b.x) - UInt(a.x), dy = UInt(b.y) - UInt(a.y); // wraps like 32-bit arithmetic
  return Int(dx * dx + dy * dy);
}
inline Flt Distance(const Vec2 &a, const Vec2 &b) { return SqrtSafe(Distance2(a, b)); }
inline Flt Distance(const Vec &a, const Vec &b) { return SqrtSafe(Distance2(a, b)); }

inline Flt Vec2::normalize() {
  Flt s = length2();
  if (s == 0) return 0;
  Flt len = std::sqrt(s);
  *this *= 1 / len;
  return len;
}
inline Flt Vec::normalize() {
  Flt s = length2();
  if (s == 0) return 0;
  Flt len = std::sqrt(s);
  *this *= 1 / len;
  return len;
}
inline Dbl VecDbl2::normalize() {
  Dbl s = length2();
  if (s == 0) return 0;
  Dbl len = std::sqrt(s);
  *this *= 1 / len;
  return len;
}
inline Dbl VecDbl::normalize() {
  Dbl s = length2();
  if (s == 0) return 0;
  Dbl len = std::sqrt(s);
  *this *= 1 / len;
  return len;
}
inline Dbl VecDbl4::normalize() {
  Dbl s = length2();
  if (s == 0) return 0;
  Dbl len = std::sqrt(s);
  *this *= 1 / len;
  return len;
}

inline Flt Vec2::setLength(Flt len) {
  Flt s = length2();
  if (s == 0) return 0;
  Flt old = std::sqrt(s);
  *this *= len / old;
  return old;
}
inline Flt Vec::setLength(Flt len) {
  Flt s = length2();
  if (s == 0) return 0;
  Flt old = std::sqrt(s);
  *this *= len / old;
  return old;
}
inline Vec2 &Vec2::clampLength(Flt min, Flt max) {
  Flt s = length2();
  if (s == 0) return *this;
  Flt len = std::sqrt(s);
  if (len > max) *this *= max / len;
  else if (len < min) *this *= min / len;
  return *this;
}
inline Vec &Vec::clampLength(Flt min, Flt max) {
  Flt s = length2();
  if (s == 0) return *this;
  Flt len = std::sqrt(s);
  if (len > max) *this *= max / len;
  else if (len < min) *this *= min / len;
  return *this;
}

// Normalised copies.
inline Vec2 Normalize(Vec2 v) { v.normalize(); return v; }
inline Vec Normalize(Vec v) { v.normalize(); return v; }
inline VecDbl2 Normalize(VecDbl2 v) { v.normalize(); return v; }
inline VecDbl Normalize(VecDbl v) { v.normalize(); return v; }
void Normalize(Vec *array, Int count); // each element in place; zero elements stay zero

// --- products and perpendiculars ---

inline Vec Cross(const Vec &a, const Vec &b) {
  return Vec(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline VecDbl Cross(const VecDbl &a, const VecDbl &b) {
  return VecDbl(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline Vec CrossNormalized(const Vec &a, const Vec &b) { return Normalize(Cross(a, b)); }

// A quarter turn clockwise in a y-up plane.
inline Vec2 Perp(const Vec2 &v) { return Vec2(v.y, -v.x); }
inline VecDbl2 Perp(const VecDbl2 &v) { return VecDbl2(v.y, -v.x); }
inline VecI2 Perp(const VecI2 &v) { return VecI2(v.y, WrapSub(0, v.x)); }
// Some vector perpendicular to v, picked away from the axis v is closest to.
inline VecDbl Perp(const VecDbl &v) {
  if (v.y * v.y + v.z * v.z > v.x * v.x) return VecDbl(0, v.z, -v.y);
  return VecDbl(-v.y, v.x, 0);
}
inline Vec2 PerpNormalized(const Vec2 &v) { return Normalize(Perp(v)); }
inline Vec PerpNormalized(const Vec &v) {
  if (v.y * v.y + v.z * v.z > v.x * v.x) return Normalize(Vec(0, v.z, -v.y));
  return Normalize(Vec(-v.y, v.x, 0));
}

// n of unit length.
inline Vec Reflect(const Vec &v, const Vec &n) { return v - n * (2 * Dot(v, n)); }
// The mirror image of a point in the plane through plane_pos with the unit normal plane_normal.
inline Vec ReflectPoint(const Vec &p, const Vec &plane_pos, const Vec &plane_normal) {
  return p - plane_normal * (2 * Dot(p - plane_pos, plane_normal));
}

// --- per-component operations (in place) ---

inline Vec2 &Abs(Vec2 &v) { v.x = std::fabs(v.x); v.y = std::fabs(v.y); return v; }
inline Vec &Abs(Vec &v) { v.x = std::fabs(v.x); v.y = std::fabs(v.y); v.z = std::fabs(v.z); return v; }
inline VecDbl2 &Abs(VecDbl2 &v) { v.x = std::fabs(v.x); v.y = std::fabs(v.y); return v; }
inline VecDbl &Abs(VecDbl &v) { v.x = std::fabs(v.x); v.y = std::fabs(v.y); v.z = std::fabs(v.z); return v; }
inline VecDbl4 &Abs(VecDbl4 &v) {
  v.x = std::fabs(v.x); v.y = std::fabs(v.y); v.z = std::fabs(v.z); v.w = std::fabs(v.w);
  return v;
}

// Limits to 0..1; NaN stays NaN. (Sat of a Flt value is in math/Scalar.h.)
inline Dbl &Sat(Dbl &x) {
  if (x >= 1) x = 1;
  else if (x <= 0) x = 0;
  return x;
}
inline Vec2 &Sat(Vec2 &v) {
  v.x = v.x >= 1 ? 1 : (v.x <= 0 ? 0 : v.x);
  v.y = v.y >= 1 ? 1 : (v.y <= 0 ? 0 : v.y);
  return v;
}
inline VecDbl2 &Sat(VecDbl2 &v) { Sat(v.x); Sat(v.y); return v; }
inline VecDbl &Sat(VecDbl &v) { Sat(v.x); Sat(v.y); Sat(v.z); return v; }
inline VecDbl4 &Sat(VecDbl4 &v) { Sat(v.x); Sat(v.y); Sat(v.z); Sat(v.w); return v; }

// 1 when value > 0, else 0; returns the new value.
inline Int IntToBool(Int &value) { return value = value > 0 ? 1 : 0; }

// --- array operations (a null array does nothing) ---

void Negate(Vec *array, Int count);  // sign bit of every component
void MirrorX(Vec2 *array, Int count); // sign bit of x
void MirrorX(Vec *array, Int count);
// False for no points (min and max untouched).
Bool MinMax(const Vec2 *points, Int count, Vec2 &min, Vec2 &max);
Bool MinMax(const Vec *points, Int count, Vec &min, Vec &max);
void ReverseWinding(VecI2 *edges, Int count); // swaps the two indexes
void ReverseWinding(VecI *tris, Int count);   // swaps indexes 0 and 2
void ReverseWinding(VecI4 *quads, Int count); // swaps indexes 0 and 3, 1 and 2
// (x, y, z) becomes (-x, z, -y): imported coordinate systems.
inline Vec &ConvertAxesYZ(Vec &v) {
  v = Vec(-v.x, v.z, -v.y);
  return v;
}
void ConvertAxesYZ(Vec *array, Int count);

} // namespace KV
