// Byte colour: four bytes in memory order r, g, b, a (255 = full intensity, alpha 255 = opaque),
// and its conversions to and from the float colours Vec (r, g, b) and Vec4 (r, g, b, a).
// Sections: type, blends, hue, saturation and brightness.
//
// A byte made from a float rounds halves away from zero and is then limited to 0..255; the
// conversions from 0..1 floats limit the float to 0..1 before scaling by 255.
#pragma once
#include "misc/Types.h"
#include "math/Vec.h"

namespace KV {

// --- type ---

struct Color {
  Byte r, g, b, a;
  Color() = default;
  constexpr Color(Byte r, Byte g, Byte b, Byte a = 255) : r(r), g(g), b(b), a(a) {}

  static Color fromVec(const Vec &v);   // alpha 255
  static Color fromVec4(const Vec4 &v);
  Vec toVec() const;
  Vec4 toVec4() const;

  Bool operator==(const Color &c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
  Bool operator!=(const Color &c) const { return !(*this == c); }
};
static_assert(sizeof(Color) == 4, "a colour is stored as four bytes");

// Rounded half away from zero, then limited to 0..255 (NaN gives 0).
Byte ColorByte(Flt v);

// Three-way by the bytes r, g, b, a in that order.
inline Int Compare(const Color &x, const Color &y) {
  if (x.r != y.r) return x.r < y.r ? -1 : 1;
  if (x.g != y.g) return x.g < y.g ? -1 : 1;
  if (x.b != y.b) return x.b < y.b ? -1 : 1;
  return x.a < y.a ? -1 : (x.a > y.a ? 1 : 0);
}

// --- blends ---

Color WhiteAlpha(Flt alpha);
Color GreyColor(Flt level);
Color ColorAlpha(const Color &c, Flt mul);   // r, g, b kept
Color ColorMul(const Color &c, Flt mul);     // alpha kept
Color ColorMulRGBA(const Color &c, Flt mul);
Color ColorInvert(const Color &c);           // alpha kept
Color ColorLerp(const Color &a, const Color &b, Flt s);                  // a·(1 - s) + b·s
Color ColorMix3(const Color &a, const Color &b, const Color &c, const Vec &w); // barycentric weights

// --- hue, saturation and brightness ---

// Hue in turns (negative hues wrap), saturation and brightness 0..1.
Color HueColor(Flt hue);                 // full saturation and brightness
Color HsbColor(Flt h, Flt s, Flt b);     // s and b are expected in 0..1
Vec RgbToHsb(const Vec &rgb);            // black has saturation 1
Vec HsbToRgb(const Vec &hsb);

} // namespace KV
