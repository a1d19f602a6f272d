// The scalar functions that take vectors: angles between and on axes, damping, splines and
// tangents. Kept apart from math/Scalar.h, which math/Vec.h's types build on.
#pragma once
#include "math/Scalar.h"
#include "math/Vec.h"

namespace KV {

// --- angles ---

// The angle of v in the plane of the two axes.
inline Flt AngleOnAxes(const Vec &v, const Vec &axisX, const Vec &axisY, Bool fast = false) {
  return Angle(Vec2(Dot(v, axisX), Dot(v, axisY)), fast);
}
// 0 when either is a zero vector.
inline Flt CosBetween(const Vec &a, const Vec &b) { return Dot(Normalize(a), Normalize(b)); }
// 0..pi.
inline Flt AngleBetween(const Vec &a, const Vec &b) {
  Flt c = CosBetween(a, b);
  return c >= 1 ? 0 : (c <= -1 ? PI : std::acos(c));
}

// --- steps ---

// Frame-rate independent damping when exponent is the frame time; one factor for all components.
inline void ApproachExp(Vec &v, const Vec &target, Flt base, Flt exponent) {
  v = target + (v - target) * std::pow(base, exponent);
}

// --- splines ---

// Uniform Catmull-Rom between p1 (t = 0) and p2 (t = 1).
inline Vec4 CatmullRom(const Vec4 &p0, const Vec4 &p1, const Vec4 &p2, const Vec4 &p3, Flt t) {
  Flt t2 = t * t, t3 = t2 * t;
  return p1 * (1.5f * t3 - 2.5f * t2 + 1) + p2 * (-1.5f * t3 + 2 * t2 + 0.5f * t) +
         p0 * (-0.5f * t3 + t2 - 0.5f * t) + p3 * (0.5f * t3 - 0.5f * t2);
}

// Cubic Hermite from p0 (tangent t0) to p1 (tangent t1).
inline Vec Hermite(const Vec &p0, const Vec &p1, Flt t, const Vec &t0, const Vec &t1) {
  Flt t2 = t * t, t3 = t2 * t;
  return p0 + (p0 - p1) * (2 * t3 - 3 * t2) + t0 * (t3 - 2 * t2 + t) + t1 * (t3 - t2);
}
inline Vec4 Hermite(const Vec4 &p0, const Vec4 &p1, Flt t, const Vec4 &t0, const Vec4 &t1) {
  Flt t2 = t * t, t3 = t2 * t;
  return p0 + (p0 - p1) * (2 * t3 - 3 * t2) + t0 * (t3 - 2 * t2 + t) + t1 * (t3 - t2);
}

inline Vec Tangent(const Vec &prev, const Vec &next) { return (next - prev) * 0.5f; }
inline Vec4 Tangent(const Vec4 &prev, const Vec4 &next) { return (next - prev) * 0.5f; }
// For unit direction vectors of rotation keys: longer as the keys turn further apart, so that the
// curve follows the arc.
inline Vec TangentDir(const Vec &prev, const Vec &next) {
  Flt a = AngleBetween(prev, next) * 0.31830987f; // over pi
  return (next - prev) * (0.5f + 0.31753802f * a * a);
}

} // namespace KV
