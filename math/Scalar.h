// Scalar math: constants, classification and limits, rounding, powers, trigonometry and angles,
// curves and easing, per-frame steps, splines, the 2x2 solver and half floats.
#pragma once
#include "misc/Types.h"
#include "math/Vec.h"

#include <cmath>
#include <cstring>

namespace KV {

// --- constants ---
constexpr Flt PI = 3.1415927f;
constexpr Flt PI2 = 6.2831855f;   // 2 pi
constexpr Flt PI_2 = 1.5707964f;  // pi / 2
constexpr Dbl PID = 3.141592653589793;
constexpr Dbl PID2 = 6.283185307179586;
constexpr Dbl PID_2 = 1.5707963267948966;

// --- classification and limits ---
inline Bool IsNan(Dbl x) {
  ULong bits;
  std::memcpy(&bits, &x, 8);
  return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (bits & 0x000FFFFFFFFFFFFFull) != 0;
}
inline Bool IsInf(Dbl x) {
  ULong bits;
  std::memcpy(&bits, &x, 8);
  return (bits & 0x7FFFFFFFFFFFFFFFull) == 0x7FF0000000000000ull;
}

inline Flt Abs(Flt x) { return x >= 0 ? x : -x; }
inline Flt Min(Flt a, Flt b) { return a < b ? a : b; }
inline Flt Max(Flt a, Flt b) { return a > b ? a : b; }
// max wins when the limits are reversed, also for x below both
inline Flt Clamp(Flt x, Flt min, Flt max) { return x >= max ? max : (x <= min ? Min(min, max) : x); }
inline Int Abs(Int x) { return x >= 0 ? x : Int(0u - UInt(x)); }
inline Int Min(Int a, Int b) { return a < b ? a : b; }
inline Int Max(Int a, Int b) { return a > b ? a : b; }
inline Int Clamp(Int x, Int min, Int max) { return x >= max ? max : (x <= min ? Min(min, max) : x); }
inline Dbl Abs(Dbl x) { return x >= 0 ? x : -x; }
inline Dbl Min(Dbl a, Dbl b) { return a < b ? a : b; }
inline Dbl Max(Dbl a, Dbl b) { return a > b ? a : b; }
inline Flt Sat(Flt x) { return x >= 1 ? 1 : (x <= 0 ? 0 : x); }
inline Int Sign(Flt x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

// Result in 0..b-1 for b > 0; a negative remainder gets b added for a negative b too. The addition
// wraps in 32 bits, and INT_MIN % -1 (which would trap) is taken as 0.
inline Int Mod(Int a, Int b) {
  if (b == 0 || b == -1) return 0;
  Int r = a % b;
  return r < 0 ? Int(UInt(r) + UInt(b)) : r;
}

// --- rounding ---
// Float to Int with the truncation of a cast; values beyond the Int range give its nearest end and
// NaN gives 0, where a plain cast would be undefined.
inline Int TruncToInt(Dbl x) {
  if (x >= 2147483647.0) return 2147483647;
  if (x > -2147483649.0) return Int(x);
  return x <= -2147483649.0 ? Int(-2147483647 - 1) : 0;
}

// Whole part below x by adding and subtracting 2^23 (2^52) with the sign of x, without the C
// library. Values that large are already whole, and NaN passes through.
inline Flt FloorValue(Flt x) {
  if (!(Abs(x) < 8388608.0f)) return x;
  Flt big = x >= 0 ? 8388608.0f : -8388608.0f;
  Flt r = (x + big) - big;
  return r > x ? r - 1 : r;
}
inline Dbl FloorValue(Dbl x) {
  if (!(std::fabs(x) < 4503599627370496.0)) return x;
  Dbl big = x >= 0 ? 4503599627370496.0 : -4503599627370496.0;
  Dbl r = (x + big) - big;
  return r > x ? r - 1 : r;
}

// Halves go away from zero. The Flt form adds the half in double precision, so that values just
// below a half (0.49999997) do not round up through the float addition.
inline Int Round(Flt x) {
  Dbl d = x;
  return TruncToInt(d >= 0 ? d + 0.5 : d - 0.5);
}
// Trunc-and-compare instead of adding 0.5, which rounds 0.49999999999999994 up in double.
inline Int Round(Dbl x) {
  Dbl t = std::trunc(x);
  Dbl rest = x - t; // exact
  if (rest >= 0.5) t += 1;
  else if (rest <= -0.5) t -= 1;
  return TruncToInt(t);
}
inline Dbl Trunc(Dbl x) { return std::trunc(x); }
inline Int Floor(Dbl x) { return TruncToInt(FloorValue(x)); }
inline Int Floor(Flt x) { return TruncToInt(FloorValue(x)); }
inline Int Ceil(Dbl x) { return TruncToInt(std::ceil(x)); }
inline Int Ceil(Flt x) { return Ceil(Dbl(x)); }
inline Dbl Frac(Dbl x) { return x - FloorValue(x); }
// Not negative also for negative x (for x >= 0 the floor is the truncation).
inline Flt Frac(Flt x) { return x - FloorValue(x); }
// The result has the sign of b.
inline Flt FloorMod(Flt a, Flt b) { return b * Frac(a / b); }

// --- powers and logarithms ---
inline Dbl Pow(Dbl b, Dbl e) { return std::pow(b, e); }
inline Flt Pow(Flt b, Flt e) { return std::pow(b, e); }
inline Flt PowOneMinus(Flt a, Flt b) { return std::pow(1 - a, b); }
inline Dbl Cbrt(Dbl x) { return x >= 0 ? std::pow(x, 1.0 / 3) : -std::pow(-x, 1.0 / 3); }
inline Flt Cbrt(Flt x) {
  const Dbl third = 1.0f / 3; // the single-precision third, widened
  Dbl d = x;
  return Flt(d >= 0 ? std::pow(d, third) : -std::pow(-d, third));
}
inline Dbl Ln(Dbl x) { return std::log(x); }
inline Dbl Log2(Dbl x) { return std::log(x) * 1.4426950408889634; }
inline Flt Log2(Flt x) { return std::log(x) * 1.442695f; }
inline Dbl Log(Dbl x, Dbl base) { return std::log(x) / std::log(base); }

// --- trigonometry and angles ---
inline Dbl Sin(Dbl x) { return std::sin(x); }
inline Flt Sin(Flt x) { return std::sin(x); }
inline Dbl Cos(Dbl x) { return std::cos(x); }
inline Flt Cos(Flt x) { return std::cos(x); }
inline Dbl Tan(Dbl x) { return std::tan(x); }
inline Flt Tan(Flt x) { return std::tan(x); }
// The compiler merges the two calls into one evaluation.
inline void SinCos(Flt &sin, Flt &cos, Flt angle) {
  sin = std::sin(angle);
  cos = std::cos(angle);
}
// The tangent and its reciprocal are taken in single precision.
inline Dbl Ctg(Dbl x) {
  Flt t = Flt(std::tan(x));
  return t == 0 ? 0 : Dbl(1 / t);
}
// Arguments beyond -1..1 (rounding noise of dot products) give the ends instead of NaN.
inline Dbl ACos(Dbl x) { return x >= 1 ? 0 : (x <= -1 ? PID : std::acos(x)); }
inline Flt ACos(Flt x) { return x >= 1 ? 0 : (x <= -1 ? PI : std::acos(x)); }
inline Dbl ATan(Dbl x) { return std::atan(x); }
inline Flt ATan(Flt x) { return std::atan(x); }

inline Dbl Angle(const VecDbl2 &v) { return std::atan2(v.y, v.x); }
// fast: a piecewise-linear atan2, exact on the axes and the diagonals and ordered like it.
inline Flt Angle(const Vec2 &v, Bool fast = false) {
  if (!fast) return std::atan2(v.y, v.x);
  Flt d = Abs(v.x) + Abs(v.y);
  if (d == 0) return 0;
  Dbl q = v.x / d;
  return Flt(v.y >= 0 ? (1 - q) * PID_2 : (q + 1) * PID_2 - PID);
}

// The same angle in -pi < r <= pi. The wrap test is against the single-precision pi, the largest
// result, so that pi itself stays pi; the wrapped value is formed in double precision.
inline Flt AngleWrap(Flt angle) {
  Flt r = Frac(angle * 0.15915494f) * PI2;
  return r > PI ? Flt(Dbl(r) - PID2) : r;
}
// The turn from a to b.
inline Flt AngleBetweenSigned(const Vec2 &a, const Vec2 &b) {
  return AngleWrap(std::atan2(b.y, b.x) - std::atan2(a.y, a.x));
}
// Interpolation along the shorter way round.
inline Flt AngleLerp(Flt a, Flt b, Flt s) { return a + s * AngleWrap(b - a); }

// --- curves and easing ---
// A slider value turned into a scale, symmetric in the logarithm: -1 halves, 1 doubles.
inline Flt ScaleFactor(Flt x) { return x >= 0 ? 1 + x : 1 / (1 - x); }
// Where value lies between from and to, limited to 0..1.
inline Flt LerpRS(Flt from, Flt to, Flt value) { return Sat((value - from) / (to - from)); }
// Bends 0..1 towards 0 (p < 1) or 1 (p > 1); p = 1 is the identity.
inline Flt Pinch(Flt x, Flt p) { return x * p / (x * (p - 1) + 1); }
inline Flt SmoothCubic(Flt x) { return x < 0 ? 0 : (x > 1 ? 1 : x * x * (3 - 2 * x)); }
inline Flt LerpCube(Flt a, Flt b, Flt s) {
  if (s < 0) return a;
  if (s > 1) return b;
  return a + s * s * (3 - 2 * s) * (b - a);
}
inline Flt LerpSmoothSin(Flt a, Flt b, Flt s) {
  if (s < 0) return a;
  if (s > 1) return b;
  return a + (0.5f - 0.5f * std::cos(s * PI)) * (b - a);
}
// Both halves mirror each other about s = 0.5, which gives the midpoint for every p.
inline Flt LerpSmoothPow(Flt a, Flt b, Flt s, Flt p) {
  if (s < 0) return a;
  if (s > 1) return b;
  if (s <= 0.5f) return a + (b - a) * 0.5f * std::pow(2 * s, p);
  return a + (b - a) * (1 - 0.5f * std::pow(2 - 2 * s, p));
}
inline Flt LerpSmoothPinch(Flt a, Flt b, Flt s, Flt p) {
  if (s < 0) return a;
  if (s > 1) return b;
  if (s <= 0.5f) return a + (b - a) * 0.5f * Pinch(2 * s, p);
  return a + (b - a) * (1 - 0.5f * Pinch(2 - 2 * s, p));
}
inline Flt QuadraticFalloff(Flt x) {
  Flt q = x * x;
  return q < 1 ? 1 - q : 0;
}
// 1 - 22/9 q + 17/9 q^2 - 4/9 q^3 with q = x^2: smooth at both ends.
inline Flt WyvillFalloff(Flt x) {
  Flt q = x * x;
  return q < 1 ? 1 - 2.4444444f * q + 1.8888888f * q * q - 0.44444445f * q * q * q : 0;
}

// --- steps (called once per frame with a step scaled by the frame time) ---
// Moves v by step towards target, never past it.
inline void MoveTowards(Flt &v, Flt target, Flt step) {
  if (target < v) {
    v -= step;
    if (v < target) v = target;
  } else if (target > v) {
    v += step;
    if (v > target) v = target;
  }
}
inline void MoveTowards(Flt &v, Flt target, Flt up, Flt down) {
  if (target < v) {
    v -= down;
    if (v < target) v = target;
  } else if (target > v) {
    v += up;
    if (v > target) v = target;
  }
}
// An input axis in -1..1: pushed by dir, returning to 0 (and stopping there) while dir is 0.
inline void AxisApproach(Flt &v, Int dir, Flt speed, Flt returnSpeed) {
  if (dir) {
    v = Clamp(v + Flt(dir) * speed, -1.0f, 1.0f);
  } else if (v != 0) {
    Int s = Sign(v);
    v -= Flt(s) * returnSpeed;
    if (Sign(v) != s) v = 0;
  }
}
inline void AxisApproach(Flt &v, Int dir, Flt speed) { AxisApproach(v, dir, speed, speed); }
inline Flt FadeStep(Flt &v, Bool increase, Flt up, Flt down) {
  v = Sat(increase ? v + up : v - down);
  return v;
}
inline Flt FadeStep(Flt &v, Bool increase, Flt step) { return FadeStep(v, increase, step, step); }
inline Flt FadeStep(Flt &v, Bool increase, Bool instant, Flt step) {
  if (instant) return v = increase ? 1.0f : 0.0f;
  return FadeStep(v, increase, step, step);
}
// Frame-rate independent damping when exponent is the frame time.
inline void ApproachExp(Flt &v, Flt target, Flt base, Flt exponent) {
  v = target + (v - target) * std::pow(base, exponent);
}

// --- splines ---
// Uniform Catmull-Rom between p1 (t = 0) and p2 (t = 1).
inline Flt CatmullRom(Flt p0, Flt p1, Flt p2, Flt p3, Flt t) {
  return p1 + t * (0.5f * (p2 - p0) +
                   t * (p0 - 2.5f * p1 + 2 * p2 - 0.5f * p3 + t * (0.5f * (p3 - p0) + 1.5f * (p1 - p2))));
}

// --- linear system and half floats ---
// Solves x * (a, b) + y * (c, d) = (e, f). Returns 1 with x, y written; 0 when the columns are
// parallel and -1 when e = f = 0 makes the solution x = y = 0 (x, y not written for either).
Int LineIntersect2(Flt a, Flt b, Flt c, Flt d, Flt e, Flt f, Flt &x, Flt &y);

// Half float: bit 15 sign, bits 10..14 exponent (bias 15), bits 0..9 mantissa.
Flt F16To32(UShort h);
// Normal half values are truncated (the float mantissa's low 13 bits dropped, no rounding), as
// the stored data expect. Only what a plain re-bias of the exponent would wrap is mended: values
// below the normal half range become half subnormals (truncated as well, down to a zero of the
// value's sign), values of 2^16 and above become infinity, and infinities and NaN stay infinities
// and NaN. Zero of either sign gives 0.
UShort F32To16(Flt x);

} // namespace KV
