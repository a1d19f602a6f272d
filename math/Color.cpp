// Colours: byte and float conversions, blends, hue, saturation and brightness.
#include "math/Color.h"
#include "math/Scalar.h"

namespace KV {

// --- type ---

Byte ColorByte(Flt v) {
  Int r = Round(v);
  return Byte(r < 0 ? 0 : (r > 255 ? 255 : r));
}

// 1/255 in single precision.
static const Flt BYTE_TO_FLT = 0.003921569f;

// Limiting comes before the scaling, so 1.7 gives 255 and 0.5 gives 127.5, rounded to 128.
Color Color::fromVec(const Vec &v) {
  return Color(ColorByte(Sat(v.x) * 255), ColorByte(Sat(v.y) * 255), ColorByte(Sat(v.z) * 255), 255);
}

Color Color::fromVec4(const Vec4 &v) {
  return Color(ColorByte(Sat(v.x) * 255), ColorByte(Sat(v.y) * 255), ColorByte(Sat(v.z) * 255),
               ColorByte(Sat(v.w) * 255));
}

Vec Color::toVec() const { return Vec(r * BYTE_TO_FLT, g * BYTE_TO_FLT, b * BYTE_TO_FLT); }

Vec4 Color::toVec4() const { return Vec4(r * BYTE_TO_FLT, g * BYTE_TO_FLT, b * BYTE_TO_FLT, a * BYTE_TO_FLT); }

// --- blends ---

Color WhiteAlpha(Flt alpha) { return Color(255, 255, 255, ColorByte(alpha * 255)); }

Color GreyColor(Flt level) {
  Byte v = ColorByte(Sat(level) * 255);
  return Color(v, v, v, 255);
}

Color ColorAlpha(const Color &c, Flt mul) { return Color(c.r, c.g, c.b, ColorByte(c.a * mul)); }

// Each channel is limited on its own, so a mul above 1 can shift the hue: (200, 100, 0) times 2
// gives (255, 200, 0).
Color ColorMul(const Color &c, Flt mul) {
  return Color(ColorByte(c.r * mul), ColorByte(c.g * mul), ColorByte(c.b * mul), c.a);
}

Color ColorMulRGBA(const Color &c, Flt mul) {
  return Color(ColorByte(c.r * mul), ColorByte(c.g * mul), ColorByte(c.b * mul), ColorByte(c.a * mul));
}

// No limiting is needed, as 255 minus a byte stays in 0..255; inverting twice restores the colour.
Color ColorInvert(const Color &c) { return Color(Byte(255 - c.r), Byte(255 - c.g), Byte(255 - c.b), c.a); }

// s is not limited: outside 0..1 the blend extrapolates and ColorByte limits the result. Channels
// 100 and 200 with s = 1.5 give -50 + 300 = 250.
Color ColorLerp(const Color &a, const Color &b, Flt s) {
  Flt t = 1 - s;
  return Color(ColorByte(a.r * t + b.r * s), ColorByte(a.g * t + b.g * s), ColorByte(a.b * t + b.b * s),
               ColorByte(a.a * t + b.a * s));
}

// The weights are used as given, without normalizing; a sum below 1 darkens the result and lowers
// its alpha too.
Color ColorMix3(const Color &a, const Color &b, const Color &c, const Vec &w) {
  return Color(ColorByte(a.r * w.x + b.r * w.y + c.r * w.z), ColorByte(a.g * w.x + b.g * w.y + c.g * w.z),
               ColorByte(a.b * w.x + b.b * w.y + c.b * w.z), ColorByte(a.a * w.x + b.a * w.y + c.a * w.z));
}

// --- hue, saturation and brightness ---

namespace {

// The sextant 0..5 of a hue and the fraction t within it.
struct Sextant {
  Int i;
  Flt t;
};

Sextant HueSextant(Flt hue) {
  // Only the fraction of the hue counts: 1.25 gives 0.25 · 6 = 1.5, so sextant 1 with t = 0.5.
  Flt x = Frac(hue) * 6;
  Int i = x < 1 ? 0 : x < 2 ? 1 : x < 3 ? 2 : x < 4 ? 3 : x < 5 ? 4 : 5;
  return {i, Frac(x)};
}

// Channels are rounded but not limited: s and b are expected in 0..1, where they stay in range.
Byte HsbByte(Flt v) { return Byte(Round(v)); }

} // namespace

Color HueColor(Flt hue) {
  Sextant h = HueSextant(hue);
  // The one channel that changes within a sextant rises in even sextants and falls in odd ones.
  // Hue 0.25 has c = 128 in sextant 1, giving (127, 255, 0).
  Byte c = Byte(Round(h.t * 255));
  switch (h.i) {
  case 0: return Color(255, c, 0);
  case 1: return Color(Byte(255 - c), 255, 0);
  case 2: return Color(0, 255, c);
  case 3: return Color(0, Byte(255 - c), 255);
  case 4: return Color(c, 0, 255);
  default: return Color(255, 0, Byte(255 - c));
  }
}

Color HsbColor(Flt hue, Flt s, Flt b) {
  Sextant h = HueSextant(hue);
  // v is the largest channel, p the smallest, q falls and u rises across the sextant. Hue 0.25, s
  // 0.5, b 1 gives (q, v, p) = (191, 255, 128).
  Byte v = HsbByte(b * 255), p = HsbByte((1 - s) * b * 255), q = HsbByte((1 - h.t * s) * b * 255),
       u = HsbByte((1 - (1 - h.t) * s) * b * 255);
  switch (h.i) {
  case 0: return Color(v, u, p);
  case 1: return Color(q, v, p);
  case 2: return Color(p, v, u);
  case 3: return Color(p, q, v);
  case 4: return Color(u, p, v);
  default: return Color(v, p, q);
  }
}

Vec HsbToRgb(const Vec &hsb) {
  Sextant h = HueSextant(hsb.x);
  Flt s = hsb.y, b = hsb.z;
  // The same four levels as in HsbColor but unrounded, so a brightness above 1 is kept.
  Flt v = b, p = (1 - s) * b, q = (1 - h.t * s) * b, u = (1 - (1 - h.t) * s) * b;
  switch (h.i) {
  case 0: return Vec(v, u, p);
  case 1: return Vec(q, v, p);
  case 2: return Vec(p, v, u);
  case 3: return Vec(p, q, v);
  case 4: return Vec(u, p, v);
  default: return Vec(v, p, q);
  }
}

Vec RgbToHsb(const Vec &rgb) {
  Flt r = rgb.x, g = rgb.y, b = rgb.z;
  Flt max = Max(Max(r, g), b), min = Min(Min(r, g), b), d = max - min;
  Flt hue;
  // Equal channels have no hue, and leaving early avoids dividing by zero. Otherwise the hue is
  // counted in sextants from the largest channel, with 6 added to keep it from going negative: (1,
  // 0, 0.5) gives -0.5 + 6 = 5.5.
  if (d <= 0) hue = 0;
  else if (r >= max) hue = (g - b) / d + (g < b ? 6 : 0);
  else if (g >= max) hue = (b - r) / d + 2;
  else hue = (r - g) / d + 4;
  // From sextants to turns: 5.5 becomes about 0.917.
  hue *= 0.16666667f;
  // Testing for 0 avoids 0 / 0 on black.
  Flt sat = max == 0 ? 1 : 1 - min / max;
  return Vec(hue, sat, max);
}

} // namespace KV
