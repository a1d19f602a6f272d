// Number text: digit writers, integer and hexadecimal formatters, reals, the number reader.
#include "misc/NumberText.h"
#include "math/Scalar.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace KV {

Int TextPrecisionFlt = 3;
Int TextPrecisionDbl = 9;

// --- digit writers ---

// With groups of one a 126-digit text takes 251 characters, which leaves room for a sign or prefix.
constexpr Int MAX_DIGITS = 126;

static const char HexDigits[] = "0123456789ABCDEF";

static Char *TextEnd(NumberText &text) {
  text[NUMBER_TEXT_ELMS - 1] = 0;
  return &text[NUMBER_TEXT_ELMS - 1];
}

// "00" to "99" as two Chars each, stored by one 4-byte write.
struct DigitPairTable {
  Char pairs[100][2];
  constexpr DigitPairTable() : pairs() {
    for (Int i = 0; i < 100; i++) {
      pairs[i][0] = Char('0' + i / 10);
      pairs[i][1] = Char('0' + i % 10);
    }
  }
};
static constexpr DigitPairTable DigitPairs;

// All the digits of v, two at a time, backwards from p.
template <typename U> static inline Char *PutDecimalFast(Char *p, U v) {
  while (v >= 100) {
    U q = v / 100;
    p -= 2;
    std::memcpy(p, DigitPairs.pairs[v - q * 100], 2 * sizeof(Char));
    v = q;
  }
  if (v >= 10) {
    p -= 2;
    std::memcpy(p, DigitPairs.pairs[v], 2 * sizeof(Char));
  } else {
    *--p = Char('0' + UInt(v));
  }
  return p;
}

// Digits of v in base 10 or 16 backwards from p; see FormatUInt for digits and groupSize.
static Char *PutDigits(Char *p, ULong v, UInt base, Int digits, Int groupSize) {
  if (digits > MAX_DIGITS) digits = MAX_DIGITS;
  if (digits < 0 && groupSize <= 0 && base == 10)
    return v <= 0xFFFFFFFFu ? PutDecimalFast(p, UInt(v)) : PutDecimalFast(p, v);
  Int written = 0;
  auto put = [&](UInt d) {
    if (groupSize > 0 && written > 0 && written % groupSize == 0) *--p = u' ';
    *--p = Char(HexDigits[d]);
    written++;
  };
  if (digits < 0) {
    do {
      put(UInt(v % base));
      v /= base;
    } while (v);
  } else {
    for (Int i = 0; i < digits; i++) {
      put(UInt(v % base));
      v /= base;
    }
  }
  return p;
}

static Char *PutText(Char *p, const char *text) {
  Int n = 0;
  while (text[n]) n++;
  while (n > 0) *--p = Char(text[--n]);
  return p;
}

// --- integer formatters ---

CChar *FormatUInt(NumberText &text, UInt value, Int digits, Int groupSize) {
  if (digits < 0 && groupSize <= 0) return PutDecimalFast(TextEnd(text), value);
  return PutDigits(TextEnd(text), value, 10, digits, groupSize);
}

CChar *FormatULong(NumberText &text, ULong value, Int digits, Int groupSize) {
  return PutDigits(TextEnd(text), value, 10, digits, groupSize);
}

CChar *FormatInt(NumberText &text, Int value, Int digits, Int groupSize) {
  // The magnitude in unsigned arithmetic: the smallest Int has no positive twin.
  UInt magnitude = value < 0 ? 0u - UInt(value) : UInt(value);
  Char *p = digits < 0 && groupSize <= 0 ? PutDecimalFast(TextEnd(text), magnitude)
                                         : PutDigits(TextEnd(text), magnitude, 10, digits, groupSize);
  if (value < 0) *--p = u'-';
  return p;
}

CChar *FormatLong(NumberText &text, Long value, Int digits, Int groupSize) {
  Char *p = PutDigits(TextEnd(text), value < 0 ? 0u - ULong(value) : ULong(value), 10, digits, groupSize);
  if (value < 0) *--p = u'-';
  return p;
}

CChar *FormatHex(NumberText &text, UInt value, Int digits, Int groupSize, Bool prefix) {
  return FormatHexLong(text, value, digits, groupSize, prefix);
}

CChar *FormatHexLong(NumberText &text, ULong value, Int digits, Int groupSize, Bool prefix) {
  Char *p = PutDigits(TextEnd(text), value, 16, digits, groupSize);
  return prefix ? PutText(p, "0x") : p;
}

// --- reals ---

static const Dbl Pow10Table[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
static const Dbl NegPow10Table[16] = {1e0, 1e-1, 1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                      1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15};

CChar *FormatReal(NumberText &text, Dbl value, Int precision, Int groupSize) {
  Char *p = TextEnd(text);
  if (IsNan(value)) return PutText(p, "NaN");
  if (IsInf(value)) return PutText(p, value < 0 ? "-Inf" : "Inf");

  Bool trim = precision < 0; // drop trailing zeros
  Int n = precision >= 15 ? 15 : precision >= 0 ? precision : precision >= -8 ? -precision : 9;
  Dbl a = std::fabs(value);
  Dbl half = 0.5 * NegPow10Table[n];

  Bool fraction = false;
  if (n > 0) {
    Dbl f = Frac(Frac(a) + half); // the fraction rounded at its last digit
    Byte digit[15];
    if (n <= 9) {
      ULong limit = ULong(Pow10Table[n]);
      ULong q = ULong(Pow10Table[n] * f);
      if (q >= limit) q = limit - 1;
      for (Int k = n - 1; k >= 0; k--, q /= 10) digit[k] = Byte(q % 10);
    } else {
      for (Int k = 0; k < n; k++) {
        f = Frac(f) * 10;
        digit[k] = Byte(Int(f) % 10);
      }
    }
    Int count = n;
    if (trim)
      while (count > 0 && digit[count - 1] == 0) count--;
    if (count > 0) {
      for (Int k = count - 1; k >= 0; k--) {
        *--p = Char('0' + digit[k]);
        if (!trim && groupSize > 0 && k > 0 && k % groupSize == 0) *--p = u' ';
      }
      *--p = u'.';
      fraction = true;
    }
  }

  Dbl whole = a + half;
  if (whole <= 4294967295.0) {
    UInt w = UInt(whole);
    if (w == 0 && !fraction) return PutText(p, "0"); // no "-0"
    p = PutDigits(p, w, 10, -1, groupSize);
  } else {
    // Beyond 32 bits: digit by digit from the right, each rounded from the tenth's fraction.
    Dbl v = std::trunc(whole);
    Int chars = 0, digits = 0;
    do {
      Bool space = groupSize > 0 && digits > 0 && digits % groupSize == 0;
      if (chars + (space ? 2 : 1) > MAX_DIGITS) break;
      Dbl t = v / 10, rest = std::floor(t);
      if (space) {
        *--p = u' ';
        chars++;
      }
      *--p = Char('0' + Int((t - rest) * 10 + 0.5) % 10);
      chars++;
      digits++;
      v = rest;
    } while (v >= 1);
  }
  if (value < 0) *--p = u'-';
  return p;
}

// --- text to number ---

template <typename C> static UInt CharCode(C c) { return UInt(typename std::make_unsigned<C>::type(c)); }

// Digits accumulate exactly in 64 bits while mant is below this (19 decimal digits); beyond it
// further integer digits only scale the value (the first dropped digit rounds), and further
// fraction digits are below double precision.
template <UInt BASE> constexpr ULong ExactLimit() { return (~0ull - (BASE - 1)) / BASE; }

// Value of a digit of BASE, or BASE and above for any other character.
template <UInt BASE> static inline UInt DigitOf(UInt c) {
  UInt d = c - '0';
  if (BASE <= 10 || d < 10) return d;
  UInt letter = (c | 0x20) - 'a';
  return letter < 6 ? letter + 10 : BASE;
}

template <UInt BASE> static inline Bool IsExponent(UInt c) { return BASE == 10 && (c | 0x20) == 'e'; }

// A number read: the calculator's type with its Int or Dbl, without the rest of an ExprValue.
struct NumberRead {
  Int type;
  Int i;
  Dbl d;
};

// The digits after the base prefix; see ParseNumber.
template <typename C, Bool NARROW, UInt BASE>
[[gnu::always_inline]] static inline const C *ParseDigits(const C *t, Bool negative, NumberRead &out) {
  ULong mant = 0;  // the digits read while it stays exact, fraction digits included
  Int dropped = 0; // integer digits beyond that
  Int fracDigits = 0, exponent = 0;
  Bool real = false;
  UInt d;
  // The first digits can neither leave 32 bits nor reach the 8-bit form's switch to real (2^27).
  constexpr Int QUICK = BASE == 10 ? 9 : BASE == 16 ? 7 : 27;
  UInt quick = 0;
  Int n = 0;
  for (; n < QUICK && (d = DigitOf<BASE>(CharCode(t[n]))) < BASE; n++) quick = quick * BASE + d;
  t += n;
  Bool any = n > 0;
  mant = quick;
  for (; (d = DigitOf<BASE>(CharCode(*t))) < BASE; t++) {
    any = true;
    if (NARROW && mant >= 134217728) real = true;
    if (mant < ExactLimit<BASE>()) {
      mant = mant * BASE + d;
    } else {
      if (!dropped && d * 2 >= BASE) mant++;
      if (dropped < 100000) dropped++;
    }
  }
  if (*t == '.') {
    real = true;
    for (t++; (d = DigitOf<BASE>(CharCode(*t))) < BASE; t++) {
      any = true;
      if (mant < ExactLimit<BASE>()) {
        mant = mant * BASE + d;
        fracDigits++;
      }
    }
  }
  // The 8-bit form takes an exponent only after a point.
  if (IsExponent<BASE>(CharCode(*t)) && (!NARROW || real)) {
    real = true;
    t++;
    Bool down = *t == '-';
    if (*t == '-' || *t == '+') t++;
    for (; CharCode(*t) - '0' < 10; t++)
      if (exponent < 100000) exponent = exponent * 10 + Int(CharCode(*t) - '0');
    if (down) exponent = -exponent;
  }

  if (!any) {
    out.type = EXPR_NONE;
  } else if (!real && mant <= 2147483647u) {
    out.type = EXPR_INT;
    out.i = negative ? -Int(mant) : Int(mant);
  } else {
    Dbl v = Dbl(mant);
    if (BASE != 10) {
      v = std::ldexp(v, (dropped - fracDigits) * (BASE == 16 ? 4 : 1));
    } else {
      Int e = exponent - fracDigits + dropped;
      if (e > 0) v = e <= 22 ? v * Pow10Table[e] : v * std::pow(10.0, e);
      else if (e < 0) v = e >= -22 ? v / Pow10Table[-e] : v / 1e22 / std::pow(10.0, -e - 22);
    }
    out.type = EXPR_REAL;
    out.d = negative ? -v : v;
  }
  return *t ? t + 1 : t;
}

template <typename C, Bool NARROW>
[[gnu::always_inline]] static inline const C *ParseNumberT(const C *t, NumberRead &out) {
  out.type = EXPR_NONE;
  if (!t) return nullptr;
  while (*t == ' ') t++;
  Bool negative = *t == '-';
  if (negative) t++;
  if (t[0] == '0') {
    UInt next = CharCode(t[1]) | 0x20;
    if (next == 'b') return ParseDigits<C, NARROW, 2>(t + 2, negative, out);
    if (next == 'x') return ParseDigits<C, NARROW, 16>(t + 2, negative, out);
  }
  return ParseDigits<C, NARROW, 10>(t, negative, out);
}

template <typename C, Bool NARROW> static const C *ParseInto(const C *text, ExprValue &out) {
  NumberRead r;
  const C *end = ParseNumberT<C, NARROW>(text, r);
  out.type = r.type;
  if (r.type == EXPR_INT) out.i = r.i;
  else if (r.type == EXPR_REAL) out.d = r.d;
  return end;
}

CChar *ParseNumber(CChar *text, ExprValue &out) { return ParseInto<Char, false>(text, out); }
CChar8 *ParseNumber(CChar8 *text, ExprValue &out) { return ParseInto<Char8, true>(text, out); }

Long ParseLong(CChar *t) {
  if (!t) return 0;
  while (*t == ' ') t++;
  Bool negative = *t == '-';
  if (negative) t++;
  UInt base = 10;
  if (t[0] == '0') {
    UInt next = CharCode(t[1]) | 0x20;
    if (next == 'b') {
      base = 2;
      t += 2;
    } else if (next == 'x') {
      base = 16;
      t += 2;
    }
  }
  ULong value = 0;
  for (;; t++) {
    UInt c = CharCode(*t), d = c - '0';
    if (d >= 10) {
      UInt lower = c | 0x20;
      d = lower - 'a' + 10;
      if (lower < 'a' || d >= 16) break;
    }
    if (d >= base) break;
    value = value * base + d;
  }
  return Long(negative ? 0 - value : value);
}

// Reals go through 64 bits and keep the low 32 bits; beyond that range the result is 0.
static UInt RealToUInt(Dbl x) {
  Dbl t = std::trunc(x + 0.5);
  return (t > -9.2e18 && t < 9.2e18) ? UInt(ULong(Long(t))) : 0;
}

static Int ValueInt(const NumberRead &v) { return v.type == EXPR_INT ? v.i : v.type == EXPR_REAL ? Round(v.d) : 0; }
static Flt ValueFlt(const NumberRead &v) { return v.type == EXPR_INT ? Flt(v.i) : v.type == EXPR_REAL ? Flt(v.d) : 0; }

Int ParseInt(CChar *text) {
  NumberRead v;
  ParseNumberT<Char, false>(text, v);
  return ValueInt(v);
}

Int ParseInt(CChar8 *text) {
  NumberRead v;
  ParseNumberT<Char8, true>(text, v);
  return ValueInt(v);
}

UInt ParseUInt(CChar *text) {
  NumberRead v;
  ParseNumberT<Char, false>(text, v);
  return v.type == EXPR_INT ? UInt(v.i) : v.type == EXPR_REAL ? RealToUInt(v.d) : 0;
}

Flt ParseFlt(CChar *text) {
  NumberRead v;
  ParseNumberT<Char, false>(text, v);
  return ValueFlt(v);
}

Bool ParseBool(CChar *text) { return ParseInt(text) != 0; }

template <Int N> static void ParseFlts(CChar *text, Flt (&out)[N]) {
  NumberRead v;
  for (Int i = 0; i < N; i++) {
    text = ParseNumberT<Char, false>(text, v);
    out[i] = ValueFlt(v);
  }
}

template <Int N> static void ParseInts(CChar *text, Int (&out)[N]) {
  NumberRead v;
  for (Int i = 0; i < N; i++) {
    text = ParseNumberT<Char, false>(text, v);
    out[i] = ValueInt(v);
  }
}

Vec2 ParseVec2(CChar *text) {
  Flt c[2];
  ParseFlts(text, c);
  return Vec2(c[0], c[1]);
}

Vec ParseVec(CChar *text) {
  Flt c[3];
  ParseFlts(text, c);
  return Vec(c[0], c[1], c[2]);
}

Vec4 ParseVec4(CChar *text) {
  Flt c[4];
  ParseFlts(text, c);
  return Vec4(c[0], c[1], c[2], c[3]);
}

VecI2 ParseVecI2(CChar *text) {
  Int c[2];
  ParseInts(text, c);
  return VecI2(c[0], c[1]);
}

VecI ParseVecI(CChar *text) {
  Int c[3];
  ParseInts(text, c);
  return VecI(c[0], c[1], c[2]);
}

VecI4 ParseVecI4(CChar *text) {
  Int c[4];
  ParseInts(text, c);
  return VecI4(c[0], c[1], c[2], c[3]);
}

Color ParseColor(CChar *text) {
  Int c[4];
  ParseInts(text, c);
  return Color(Byte(c[0]), Byte(c[1]), Byte(c[2]), Byte(c[3]));
}

} // namespace KV
