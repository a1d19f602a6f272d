// Scalar math: the 2x2 solver and the half-float conversions.
#include "math/Scalar.h"

namespace KV {

Int LineIntersect2(Flt a, Flt b, Flt c, Flt d, Flt e, Flt f, Flt &x, Flt &y) {
  Flt det = a * d - b * c;
  if (det == 0) return 0;
  Flt nx = d * e - c * f, ny = a * f - b * e;
  if (nx == 0 && ny == 0) return -1;
  Flt k = 1 / det;
  x = k * nx;
  y = k * ny;
  return 1;
}

// --- half floats ---
// Normal values move their exponent by the bias difference (127 - 15 = 112) and keep the top mantissa
// bits; subnormals, infinities and NaNs are converted to their IEEE counterparts.

Flt F16To32(UShort h) {
  UInt sign = UInt(h & 0x8000) << 16, exponent = (h >> 10) & 31, mantissa = h & 0x3FF;
  UInt bits;
  if ((h & 0x7FFF) == 0) {
    bits = 0; // both zeros give +0
  } else if (exponent == 0) {
    // mantissa * 2^-24, exact in single precision
    Flt value = Flt(mantissa) * (1.0f / 16777216.0f);
    std::memcpy(&bits, &value, 4);
    bits |= sign;
  } else if (exponent == 31) {
    bits = sign | 0x7F800000u | (mantissa << 13); // infinity, or NaN with its payload
  } else {
    bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
  }
  Flt out;
  std::memcpy(&out, &bits, 4);
  return out;
}

UShort F32To16(Flt x) {
  UInt bits;
  std::memcpy(&bits, &x, 4);
  if ((bits & 0x7FFFFFFFu) == 0) return 0;
  UInt sign = (bits >> 16) & 0x8000, exponent = (bits >> 23) & 255, mantissa = bits & 0x7FFFFF;
  if (exponent == 255) return UShort(sign | 0x7C00 | (mantissa ? 0x200 | (mantissa >> 13) : 0));
  if (exponent >= 143) return UShort(sign | 0x7C00); // 2^16 and above: beyond the largest half
  if (exponent >= 113) return UShort(sign | ((exponent - 112) << 10) | (mantissa >> 13));
  // Below 2^-14: a half subnormal in units of 2^-24, truncated like the normal range (so it may
  // become a zero of the value's sign).
  if (exponent < 102) return UShort(sign);
  return UShort(sign | ((mantissa | 0x800000) >> (126 - exponent)));
}

} // namespace KV
