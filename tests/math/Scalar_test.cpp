/*
 * Checks scalar helpers, many in both single and double precision: classification, rounding,
 * powers, angles, easing, stepping, a spline, a two-equation solver and half-float conversion.
 * Tables pair inputs with worked results, while sweeps compare against the standard library or a
 * second formula. Comparisons are exact where the helper must hit a definite value, and use a
 * tolerance where rounding may differ. Inputs crowd the places where such code breaks: NaN,
 * infinities, Int limits, ties at a half and the seam at pi.
 */
#include "math/Scalar.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

using namespace KV;

namespace {

const Flt FNAN = std::numeric_limits<Flt>::quiet_NaN();
const Flt FINF = std::numeric_limits<Flt>::infinity();
const Dbl DNAN = std::numeric_limits<Dbl>::quiet_NaN();
const Dbl DINF = std::numeric_limits<Dbl>::infinity();

// Needed because -0.0f == 0.0f is true, so only the bit pattern tells the two zeros apart. memcpy
// reads it without breaking the aliasing rules.
UInt Bits(Flt x) {
  UInt b;
  std::memcpy(&b, &x, 4);
  return b;
}

} // namespace

// --- classification and limits ---

TEST(Scalar, NanAndInfinityAreToldApartByTheirBits) {
  struct Case { Dbl x; Bool nan, inf; };
  // NaN and infinity share an exponent of all ones and differ in the mantissa. DBL_MAX sits one
  // exponent below them, and DBL_MIN / 4 is subnormal with an exponent of all zeros, so neither
  // may be mistaken for them. The negated entries check that the sign bit is ignored.
  const Case cases[] = {{DNAN, true, false}, {-DNAN, true, false}, {DINF, false, true}, {-DINF, false, true},
                        {0.0, false, false}, {-1.5, false, false}, {DBL_MAX, false, false},
                        {DBL_MIN / 4, false, false}};
  for (const Case &c : cases) {
    EXPECT_EQ(IsNan(c.x), c.nan) << c.x;
    EXPECT_EQ(IsInf(c.x), c.inf) << c.x;
  }
}

TEST(Scalar, LimitsAndSign) {
  EXPECT_EQ(Clamp(5, 10, 0), 0); // reversed limits: max wins
  // The value is raised to the minimum 10 first and then cut to the maximum 0; the other order
  // would return 10.
  EXPECT_EQ(Clamp(-5, 10, 0), 0);
  EXPECT_EQ(Clamp(5, 0, 10), 5);
  EXPECT_EQ(Clamp(-1, 0, 10), 0);
  EXPECT_EQ(Clamp(11, 0, 10), 10);
  EXPECT_EQ(Sat(1.5f), 1);
  EXPECT_EQ(Sat(-0.5f), 0);
  EXPECT_EQ(Sat(0.25f), 0.25f);
  EXPECT_EQ(Sign(2.0f), 1);
  EXPECT_EQ(Sign(-1e-30f), -1);
  EXPECT_EQ(Sign(-0.0f), 0);
  // NaN is neither above nor below zero, so it gets the same answer as zero.
  EXPECT_EQ(Sign(FNAN), 0);
  EXPECT_EQ(Abs(-3.0f), 3);
  EXPECT_EQ(Min(2.0f, -1.0f), -1);
  EXPECT_EQ(Max(2.0f, -1.0f), 2);
}

TEST(Scalar, ModIsNeverNegativeForAPositiveDivisorAndNeverOverflows) {
  // The expected values follow one rule: take the C++ remainder and, if it is negative, add the
  // divisor. So -7 % 3 = -1 becomes 2. A negative divisor is added just the same, which turns -1
  // mod -3 into -4. A zero divisor gives 0.
  struct Case { Int a, b, result; };
  const Case cases[] = {
      {-1, 3, 2}, {5, 0, 0}, {-1, -3, -4}, {7, 3, 1}, {-7, 3, 2}, {6, 3, 0}, {-6, 3, 0}, {2, 5, 2},
      {INT_MIN, -1, 0},       // INT_MIN % -1 would trap
      {INT_MIN, 3, 1},        // -2147483648 = -715827883 * 3 + 1
      {-1, INT_MIN, INT_MAX}, // -1 + INT_MIN wraps in 32 bits
      {INT_MAX, INT_MAX, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(Mod(c.a, c.b), c.result) << c.a << " mod " << c.b;
}

// Here the quotient is floored: 1 / -3 floors to -1, and 1 - (-1 * -3) = -2. Unlike the integer
// Mod, a negative divisor keeps the result between the divisor and 0.
TEST(Scalar, FloorModTakesTheSignOfTheDivisor) {
  EXPECT_NEAR(FloorMod(-1, 3), 2, 1e-6);
  EXPECT_NEAR(FloorMod(4, 3), 1, 1e-6);
  EXPECT_NEAR(FloorMod(1, -3), -2, 1e-6);
  EXPECT_NEAR(FloorMod(-7.5f, 2), 0.5f, 1e-6);
}

// --- rounding ---

TEST(Scalar, RoundGoesHalfAwayFromZero) {
  struct Case { Dbl x; Int result; };
  // Each x is also narrowed to Flt. 2147483647.4 then becomes 2147483648, one past INT_MAX, so the
  // single-precision version has to saturate where the double version merely rounds.
  const Case cases[] = {
      {2.5, 3}, {-2.5, -3}, {-0.4, 0}, {0.5, 1}, {-0.5, -1}, {1.49, 1}, {-1.51, -2}, {0, 0},
      {0.49999997, 0},  // just below a half (as a Flt: 0.49999997f) must not round up
      {1e10, INT_MAX}, {-1e10, INT_MIN}, {2147483647.4, INT_MAX}, {-2147483648.4, INT_MIN},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Round(Flt(c.x)), c.result) << c.x;
    EXPECT_EQ(Round(c.x), c.result) << c.x;
  }
  EXPECT_EQ(Round(0.49999999999999994), 0); // adding 0.5 in double would give 1
  EXPECT_EQ(Round(-0.49999999999999994), 0);
  EXPECT_EQ(Round(4503599627370497.0), INT_MAX);
  // Converting NaN to an integer is undefined in C++, so it needs an answer of its own.
  EXPECT_EQ(Round(FNAN), 0);
  EXPECT_EQ(Round(DNAN), 0);
}

TEST(Scalar, FloorCeilTruncOfOrdinaryAndOutOfRangeValues) {
  // Values with a fraction separate the two columns; whole numbers must come back unchanged from
  // both. Beyond the Int range, floor and ceil both stop at the nearer limit.
  struct Case { Dbl x; Int floor, ceil; };
  const Case cases[] = {
      {-0.25, -1, 0}, {-1, -1, -1}, {0.7, 0, 1}, {-0.5, -1, 0}, {3, 3, 3}, {-3.5, -4, -3},
      {1e7, 10000000, 10000000}, {-1e7, -10000000, -10000000},
      {3e9, INT_MAX, INT_MAX}, {-3e9, INT_MIN, INT_MIN},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Floor(Flt(c.x)), c.floor) << c.x;
    EXPECT_EQ(Floor(c.x), c.floor) << c.x;
    EXPECT_EQ(Ceil(Flt(c.x)), c.ceil) << c.x;
    EXPECT_EQ(Ceil(c.x), c.ceil) << c.x;
  }
  EXPECT_EQ(Floor(FNAN), 0);
  EXPECT_EQ(Floor(DNAN), 0);
  // Trunc drops the fraction toward zero, where Floor would give -3.
  EXPECT_EQ(Trunc(-2.75), -2);
  EXPECT_EQ(Trunc(2.75), 2);
}

// The 2^23 trick against the library floor, around integers and around the trick's own limits.
TEST(Scalar, FloorAndFracMatchTheLibraryAcrossTheFloatRange) {
  std::vector<Flt> values;
  // The larger bases surround 2^22, 2^23 and 2^24, where the spacing of floats becomes 0.5, 1 and
  // 2. From 2^23 on no fraction exists, so a floor that works by adding 2^23 must leave such
  // values alone.
  const Flt bases[] = {0, 1, 2, 3, 100, 4194303, 4194304, 8388606, 8388607, 8388608, 8388609, 16777215,
                       16777216, 16777218, 1e9f, 1e30f};
  const Flt offsets[] = {-0.75f, -0.5f, -0.25f, 0, 0.25f, 0.5f, 0.75f};
  for (Flt b : bases)
    for (Flt o : offsets)
      for (Flt sign : {1.0f, -1.0f}) {
        // The sum is rounded to a Flt, so near 2^23 some offsets collapse onto the same value and
        // merely repeat a check. The nextafter neighbours then cover the closest values on both
        // sides, such as the last float below an integer.
        Flt x = sign * (b + o);
        values.push_back(x);
        values.push_back(std::nextafter(x, FINF));
        values.push_back(std::nextafter(x, -FINF));
      }
  values.push_back(FLT_MIN / 8);
  // A negative subnormal must still floor to -1, even though adding it to any ordinary number
  // leaves that number unchanged.
  values.push_back(-FLT_MIN / 8);
  values.push_back(FLT_MAX);
  values.push_back(-FLT_MAX);
  for (Flt x : values) {
    ASSERT_EQ(FloorValue(x), std::floor(x)) << x;
    ASSERT_EQ(FloorValue(Dbl(x)), std::floor(Dbl(x))) << x;
    // This also leaves out zero and its nearest neighbours in single precision; the double check
    // below still takes them.
    if (std::fabs(x) >= 1e-30f) { // tiny negatives round to 1 in single precision
      ASSERT_EQ(Frac(x), x - std::floor(x)) << x;
    }
    ASSERT_EQ(Frac(Dbl(x)), Dbl(x) - std::floor(Dbl(x))) << x;
  }
  // This is 2^52 + 1, where a double has no fraction bits left, so it must return unchanged. The
  // next input is the last half before -2^52 and must still go down.
  EXPECT_EQ(FloorValue(Dbl(4503599627370497.0)), 4503599627370497.0);
  EXPECT_EQ(FloorValue(Dbl(-4503599627370495.5)), -4503599627370496.0);
  // NaN never equals itself, so EXPECT_EQ could not confirm it.
  EXPECT_TRUE(std::isnan(FloorValue(FNAN)));
  EXPECT_TRUE(std::isnan(Frac(FNAN)));
  EXPECT_TRUE(std::isnan(Frac(DNAN)));
}

// The fraction is measured up from the floor: -0.25 - (-1) = 0.75. Large floats such as 1e30 are
// whole numbers and give 0.
TEST(Scalar, FracIsNotNegative) {
  EXPECT_EQ(Frac(-0.25f), 0.75f);
  EXPECT_EQ(Frac(-0.25), 0.75);
  EXPECT_EQ(Frac(2.75f), 0.75f);
  EXPECT_EQ(Frac(-3.0f), 0);
  EXPECT_EQ(Frac(1e30f), 0);
  EXPECT_EQ(Frac(-16777217.0), 0);
}

// --- powers and logarithms ---

TEST(Scalar, PowersAndLogarithms) {
  // A power of 1/3 gives NaN for a negative base, so the sign has to be carried separately.
  EXPECT_EQ(Cbrt(-8.0), -2);
  EXPECT_NEAR(Cbrt(27.0f), 3, 1e-5);
  EXPECT_NEAR(Cbrt(-27.0f), -3, 1e-5);
  EXPECT_EQ(Cbrt(0.0f), 0);
  EXPECT_NEAR(Log2(8.0), 3, 1e-12);
  EXPECT_NEAR(Log2(8.0f), 3, 1e-5);
  // The value comes first and the base second: 10 squared is 100.
  EXPECT_NEAR(Log(100.0, 10.0), 2, 1e-12);
  EXPECT_NEAR(Ln(std::exp(2.0)), 2, 1e-12);
  EXPECT_EQ(PowOneMinus(0.75f, 2), 0.0625f);
  EXPECT_EQ(Pow(2.0f, 10.0f), 1024);
  EXPECT_EQ(Pow(2.0, -1.0), 0.5);
}

// --- trigonometry and angles ---

TEST(Scalar, TrigonometryInBothPrecisions) {
  Flt s, c;
  SinCos(s, c, 0.5f);
  // Exact equality lets callers swap the combined call for the separate ones without changing a
  // result.
  EXPECT_EQ(s, Sin(0.5f));
  EXPECT_EQ(c, Cos(0.5f));
  EXPECT_NEAR(Tan(PID / 4), 1, 1e-12);
  EXPECT_NEAR(Ctg(PID / 4), 1, 1e-6);
  // A tolerance of 0 makes this exact: the double version is held to a value already rounded to
  // single precision.
  EXPECT_NEAR(Ctg(0.1), Dbl(1 / Flt(std::tan(0.1))), 0); // single-precision reciprocal
  EXPECT_EQ(Ctg(0.0), 0);
  EXPECT_NEAR(ATan(1.0), PID / 4, 1e-12);
  EXPECT_NEAR(ATan(1.0f), PI / 4, 1e-6);
}

TEST(Scalar, ACosGivesTheEndsOutsideTheUnitRange) {
  struct Case { Dbl x, result; };
  // The library arc cosine returns NaN outside -1 to 1. A dot product of unit vectors can round
  // just past 1, so such inputs must count as the nearer end, 0 or pi.
  const Case cases[] = {{1.0001, 0}, {1, 0}, {2, 0}, {-1, PID}, {-2, PID}, {-1.0001, PID}, {0, PID / 2}};
  for (const Case &c : cases) {
    EXPECT_NEAR(ACos(c.x), c.result, 1e-15) << c.x;
    EXPECT_NEAR(ACos(Flt(c.x)), Flt(c.result), 1e-7) << c.x;
  }
  EXPECT_EQ(ACos(-2.0f), PI);
  EXPECT_EQ(ACos(-2.0), PID);
}

TEST(Scalar, AngleOfVectors) {
  EXPECT_EQ(Angle(VecDbl2(-1, 0)), PID);
  EXPECT_NEAR(Angle(VecDbl2(0, -2)), -PID / 2, 1e-15);
  EXPECT_EQ(Angle(Vec2(0.3f, -0.7f)), std::atan2(-0.7f, 0.3f));
  // Omitting the flag means the same as false, the atan2 result; true selects the fast
  // approximation tested below.
  EXPECT_EQ(Angle(Vec2(0.3f, -0.7f), false), std::atan2(-0.7f, 0.3f));
}

TEST(Scalar, FastAngleIsExactOnTheAxesAndDiagonals) {
  struct Case { Vec2 v; Dbl angle; };
  // The zero vector has no direction and is given 0, and the negative x axis gives +pi, not -pi.
  const Case cases[] = {
      {{0, 0}, 0},           {{1, 0}, 0},          {{2, 2}, PID / 4},       {{0, 1}, PID / 2},
      {{-1, 1}, 3 * PID / 4}, {{-1, 0}, PID},       {{-3, -3}, -3 * PID / 4}, {{0, -1}, -PID / 2},
      {{1, -1}, -PID / 4},
  };
  for (const Case &c : cases) EXPECT_EQ(Angle(c.v, true), Flt(c.angle)) << c.v.x << ", " << c.v.y;
  EXPECT_EQ(Angle(Vec2(-1, 0), true), PI);
}

// Sorting by the fast angle must give the same order as sorting by atan2.
TEST(Scalar, FastAngleKeepsTheOrderOfAtan2) {
  Flt prev = -FINF;
  // The sweep starts one step after -pi, because -pi and pi are the same direction and could not
  // both keep the order. Steps are pi / 1000, about 0.18 degrees.
  for (Int i = -999; i <= 1000; i++) {
    Dbl a = PID * i / 1000;
    Vec2 v(Flt(std::cos(a)), Flt(std::sin(a)));
    Flt fast = Angle(v, true);
    EXPECT_GE(fast, -PI);
    EXPECT_LE(fast, PI);
    EXPECT_NEAR(fast, a, 0.08) << i; // piecewise linear: within about 4 degrees
    // The comparison is strict, so neighbouring directions may not tie; a tie would lose the order
    // that sorting relies on.
    EXPECT_GT(fast, prev) << i;
    prev = fast;
  }
}

// The range excludes -pi and includes pi, so each direction has one value and -pi itself becomes
// pi.
TEST(Scalar, AngleWrapKeepsPiAndMapsIntoTheHalfOpenRange) {
  EXPECT_EQ(AngleWrap(PI), PI);
  EXPECT_EQ(AngleWrap(-PI), PI);
  EXPECT_NEAR(AngleWrap(3 * PI / 2), -PI / 2, 1e-6);
  EXPECT_NEAR(AngleWrap(-3 * PI / 2), PI / 2, 1e-6);
  EXPECT_NEAR(AngleWrap(PI2), 0, 1e-6);
  EXPECT_EQ(AngleWrap(0), 0);
  EXPECT_NEAR(AngleWrap(7), 7 - PID2, 1e-6);
  EXPECT_NEAR(AngleWrap(-1e-9f), 0, 1e-6);
  // Covers -20 to 20 radians, more than three turns each way. Sine and cosine confirm that the
  // direction is kept whatever number of turns was removed.
  for (Int i = -2000; i <= 2000; i++) {
    Flt a = i * 0.01f;
    Flt r = AngleWrap(a);
    ASSERT_GT(r, -PI) << a;
    ASSERT_LE(r, PI) << a;
    ASSERT_NEAR(std::sin(r), std::sin(a), 1e-4) << a;
    ASSERT_NEAR(std::cos(r), std::cos(a), 1e-4) << a;
  }
}

TEST(Scalar, AngleLerpAndSignedAngleTakeTheShorterWay) {
  // The plain difference -3 - 3 = -6 wraps to about 0.283. Half of that added to 3 gives 3.1416,
  // while an unwrapped lerp would give 0.
  EXPECT_NEAR(AngleLerp(3, -3, 0.5f), PI, 1e-5); // through pi, not through 0
  EXPECT_NEAR(AngleLerp(-3, 3, 0.5f), -PI, 1e-5);
  EXPECT_NEAR(AngleLerp(0.5f, 1.5f, 0.25f), 0.75f, 1e-6);
  EXPECT_NEAR(AngleBetweenSigned(Vec2(1, 0), Vec2(0, 1)), PI / 2, 1e-6);
  EXPECT_NEAR(AngleBetweenSigned(Vec2(0, 1), Vec2(1, 0)), -PI / 2, 1e-6);
  // across the seam at +-pi: a small counter-clockwise turn
  EXPECT_NEAR(AngleBetweenSigned(Vec2(-1, 0.1f), Vec2(-1, -0.1f)), 2 * std::atan(0.1f), 1e-5);
}

// --- curves and easing ---

TEST(Scalar, CurvesAtTheirKeyPoints) {
  // These values fit 1 + x from zero up and 1 / (1 - x) below it, so opposite inputs give
  // reciprocal scales: 2 for 1 and 0.5 for -1.
  EXPECT_EQ(ScaleFactor(-1), 0.5f);
  EXPECT_EQ(ScaleFactor(1), 2);
  EXPECT_EQ(ScaleFactor(0), 1);
  EXPECT_EQ(ScaleFactor(-3), 0.25f);
  EXPECT_EQ(LerpRS(2, 4, 3), 0.5f);
  EXPECT_EQ(LerpRS(2, 4, 5), 1);
  EXPECT_EQ(LerpRS(2, 4, 1), 0);
  // Reversed limits still work, as both differences change sign: (3.5 - 4) / (2 - 4) = 0.25.
  EXPECT_EQ(LerpRS(4, 2, 3.5f), 0.25f);
  // An exponent of 1 leaves the input unchanged; the next two checks show that smaller ones pull
  // the middle down and larger ones push it up.
  for (Flt x : {0.0f, 0.3f, 0.5f, 1.0f}) EXPECT_FLOAT_EQ(Pinch(x, 1), x);
  EXPECT_LT(Pinch(0.5f, 0.5f), 0.5f);
  EXPECT_GT(Pinch(0.5f, 2), 0.5f);
  EXPECT_EQ(SmoothCubic(0.5f), 0.5f);
  EXPECT_EQ(SmoothCubic(-1), 0);
  EXPECT_EQ(SmoothCubic(2), 1);
  EXPECT_EQ(QuadraticFalloff(0.5f), 0.75f);
  EXPECT_EQ(QuadraticFalloff(-2), 0);
  EXPECT_EQ(WyvillFalloff(0), 1);
  EXPECT_EQ(WyvillFalloff(1), 0);
  EXPECT_NEAR(WyvillFalloff(0.9999f), 0, 1e-5); // continuous at the edge
  // The polynomial is 1 - 22/9 r^2 + 17/9 r^4 - 4/9 r^6. With r = 0.5 the powers are 1/4, 1/16 and
  // 1/64, which give these fractions. At r = 1 the terms cancel to 0.
  EXPECT_NEAR(WyvillFalloff(0.5f), 1 - 22.0 / 36 + 17.0 / 144 - 4.0 / 576, 1e-6);
}

TEST(Scalar, EasingGivesTheEndsOutsideAndTheMidpointAtAHalf) {
  const Flt a = 2, b = 10, mid = 6;
  EXPECT_FLOAT_EQ(LerpCube(a, b, 0.5f), mid);
  EXPECT_FLOAT_EQ(LerpSmoothSin(a, b, 0.5f), mid);
  for (Flt p : {0.25f, 0.5f, 1.0f, 2.0f, 7.0f}) {
    EXPECT_FLOAT_EQ(LerpSmoothPow(a, b, 0.5f, p), mid) << p;
    EXPECT_FLOAT_EQ(LerpSmoothPinch(a, b, 0.5f, p), mid) << p;
    // symmetric about the midpoint
    EXPECT_NEAR(LerpSmoothPow(a, b, 0.2f, p) + LerpSmoothPow(a, b, 0.8f, p), a + b, 1e-5) << p;
    EXPECT_NEAR(LerpSmoothPinch(a, b, 0.2f, p) + LerpSmoothPinch(a, b, 0.8f, p), a + b, 1e-5) << p;
    // Beyond the ends the result must be the end value itself, so equality is exact. Without a
    // limit, a negative position raised to a power such as 0.25 would be NaN.
    EXPECT_EQ(LerpSmoothPow(a, b, -0.5f, p), a);
    EXPECT_EQ(LerpSmoothPow(a, b, 1.5f, p), b);
    EXPECT_EQ(LerpSmoothPinch(a, b, -0.5f, p), a);
    EXPECT_EQ(LerpSmoothPinch(a, b, 1.5f, p), b);
  }
  EXPECT_EQ(LerpCube(a, b, -1), a);
  EXPECT_EQ(LerpCube(a, b, 2), b);
  EXPECT_EQ(LerpSmoothSin(a, b, -1), a);
  EXPECT_EQ(LerpSmoothSin(a, b, 2), b);
  EXPECT_FLOAT_EQ(LerpCube(a, b, 1), b);
  EXPECT_FLOAT_EQ(LerpSmoothSin(a, b, 0), a);
}

// --- steps ---

TEST(Scalar, MoveTowardsStopsOnTheTarget) {
  // The rate depends on the direction of travel: up when v is below the target, down when above. A
  // step that would pass the target lands on it, so 0.9 + 0.25 gives 1.
  struct Case { Flt v, target, up, down, result; };
  const Case cases[] = {
      {0, 1, 0.25f, 0.5f, 0.25f}, {0.9f, 1, 0.25f, 0.5f, 1}, {1, 0, 0.25f, 0.5f, 0.5f},
      {0.1f, 0, 0.25f, 0.5f, 0},  {1, 1, 0.25f, 0.5f, 1},    {-2, 3, 10, 10, 3},
  };
  for (const Case &c : cases) {
    Flt v = c.v;
    MoveTowards(v, c.target, c.up, c.down);
    EXPECT_EQ(v, c.result) << c.v << " -> " << c.target;
    // With equal rates the single-rate form must agree, so the same rows test it too. The first
    // call changed v, so it is reset before the second.
    if (c.up == c.down) {
      v = c.v;
      MoveTowards(v, c.target, c.up);
      EXPECT_EQ(v, c.result) << c.v << " -> " << c.target;
    }
  }
  Flt v = 0;
  MoveTowards(v, -1, 0.25f);
  EXPECT_EQ(v, -0.25f);
}

TEST(Scalar, AxisApproachPushesWithinUnitRangeAndReturnsToZero) {
  // A nonzero dir pushes by speed and stops at -1 or 1. A dir of 0 moves toward zero by
  // returnSpeed without crossing it, so 0.1 with a step of 0.25 gives 0, and a speed of 1 has no
  // effect on 0.5 - 0.125 = 0.375.
  struct Case { Flt v; Int dir; Flt speed, returnSpeed, result; };
  const Case cases[] = {
      {0.9f, 1, 0.5f, 0.5f, 1},    {-0.9f, -1, 0.5f, 0.5f, -1}, {0.5f, -1, 0.25f, 0.5f, 0.25f},
      {0.5f, 0, 0.25f, 0.25f, 0.25f}, {0.1f, 0, 0.25f, 0.25f, 0}, {-0.1f, 0, 0.25f, 0.25f, 0},
      {0.5f, 0, 1, 0.125f, 0.375f}, {0, 0, 0.25f, 0.25f, 0},     {0.25f, 0, 0.25f, 0.25f, 0},
  };
  for (const Case &c : cases) {
    Flt v = c.v;
    AxisApproach(v, c.dir, c.speed, c.returnSpeed);
    EXPECT_EQ(v, c.result) << c.v << " dir " << c.dir;
    if (c.speed == c.returnSpeed) {
      v = c.v;
      AxisApproach(v, c.dir, c.speed);
      EXPECT_EQ(v, c.result) << c.v << " dir " << c.dir;
    }
  }
}

TEST(Scalar, FadeStepStaysWithinUnitRange) {
  // The calls share v and each starts from the previous result, so their order is part of the
  // test.
  Flt v = 0.9f;
  EXPECT_EQ(FadeStep(v, true, 0.25f), 1);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(FadeStep(v, false, 0.25f), 0.75f);
  // With two steps, the first applies when rising and the second when falling: 0.75 - 1 is cut to
  // 0, and then 0 + 0.5 = 0.5.
  EXPECT_EQ(FadeStep(v, false, 0.5f, 1.0f), 0);
  EXPECT_EQ(FadeStep(v, true, 0.5f, 1.0f), 0.5f);
  // A Bool in third place means jump: true goes straight to the end and ignores the step 0.01,
  // while false steps normally.
  EXPECT_EQ(FadeStep(v, true, true, 0.01f), 1);
  EXPECT_EQ(FadeStep(v, false, true, 0.01f), 0);
  EXPECT_EQ(FadeStep(v, true, false, 0.25f), 0.25f);
}

// In one unit of time half the distance remains: 2 + 8 * 0.5 = 6. Two half units each keep
// sqrt(0.5) of it, and the product is again 0.5, so the frame length does not change the path.
TEST(Scalar, ApproachExpDoesNotDependOnTheFrameSplit) {
  Flt once = 10;
  ApproachExp(once, 2, 0.5f, 1);
  EXPECT_EQ(once, 6);
  Flt twice = 10;
  ApproachExp(twice, 2, 0.5f, 0.5f);
  ApproachExp(twice, 2, 0.5f, 0.5f);
  EXPECT_NEAR(twice, once, 1e-5);
}

// --- splines ---

TEST(Scalar, CatmullRomMatchesItsBasisForm) {
  const Flt p0 = -1, p1 = 2, p2 = 0.5f, p3 = 4;
  EXPECT_EQ(CatmullRom(p0, p1, p2, p3, 0), p1);
  EXPECT_FLOAT_EQ(CatmullRom(p0, p1, p2, p3, 1), p2);
  EXPECT_FLOAT_EQ(CatmullRom(0, 1, 2, 3, 0.5f), 1.5f); // a straight line stays straight
  // The step 0.125 is exact in binary, so t reaches 1 without drift and the end of the curve is
  // checked as well.
  for (Flt t = 0; t <= 1; t += 0.125f) {
    Flt t2 = t * t, t3 = t2 * t;
    // The curve runs from p1 to p2, and the outer points only shape it: their weights are 0 at
    // both t = 0 and t = 1.
    Flt basis = p1 * (1.5f * t3 - 2.5f * t2 + 1) + p2 * (-1.5f * t3 + 2 * t2 + 0.5f * t) +
                p0 * (-0.5f * t3 + t2 - 0.5f * t) + p3 * (0.5f * t3 - 0.5f * t2);
    EXPECT_NEAR(CatmullRom(p0, p1, p2, p3, t), basis, 1e-5) << t;
  }
}

// --- linear system ---

TEST(Scalar, LineIntersect2) {
  // The starting values act as markers: results 0 and -1 must leave x and y untouched. A caller
  // therefore has to look at the return value before reading them, even for -1, where a solution
  // exists.
  Flt x = 7, y = 8;
  EXPECT_EQ(LineIntersect2(1, 2, 2, 4, 1, 1, x, y), 0); // parallel columns
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
  EXPECT_EQ(LineIntersect2(2, 1, 1, 3, 0, 0, x, y), -1); // the solution is 0, 0
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
  // The determinant is 2 * 3 - 1 * 1 = 5, so x = (5 * 3 - 10) / 5 = 1 and y = (2 * 10 - 5) / 5 =
  // 3.
  EXPECT_EQ(LineIntersect2(2, 1, 1, 3, 5, 10, x, y), 1); // 2x + y = 5, x + 3y = 10
  EXPECT_FLOAT_EQ(x, 1);
  EXPECT_FLOAT_EQ(y, 3);
  EXPECT_EQ(LineIntersect2(1, 0, 0, 1, 3, -4, x, y), 1);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, -4);
}

// --- half floats ---

TEST(Scalar, HalfFromFloat) {
  struct Case { Flt x; UShort h; };
  // A half has 1 sign bit, 5 exponent bits with a bias of 15, and 10 mantissa bits. For 0.1 = 1.6
  // * 2^-4 the exponent field is 11 and the mantissa 0.6 * 1024 = 614.4, cut to 614, which gives
  // 0x2E66. A negative zero loses its sign, but a negative value that underflows keeps it.
  const Case cases[] = {
      {1.0f, 0x3C00}, {-2.0f, 0xC000}, {0.0f, 0x0000}, {-0.0f, 0x0000}, {0.5f, 0x3800},
      {65504, 0x7BFF}, {65535, 0x7BFF}, // truncation keeps the largest half
      {65536, 0x7C00}, {-1e10f, 0xFC00}, {FINF, 0x7C00}, {-FINF, 0xFC00}, {FLT_MAX, 0x7C00},
      {1.0009765625f, 0x3C01}, {1.000732421875f, 0x3C00}, // truncated, not rounded
      {0.1f, 0x2E66},
      {6.103515625e-05f, 0x0400},      // 2^-14, smallest normal
      {3.0517578125e-05f, 0x0200},     // 2^-15, subnormal
      {-5.9604644775390625e-08f, 0x8001}, // -2^-24, smallest subnormal
      {6.097555160522461e-05f, 0x03FF}, // largest subnormal
      {2.98023223876953125e-08f, 0x0000}, // 2^-25 underflows
      {-2.98023223876953125e-08f, 0x8000},
      {FLT_MIN / 2, 0x0000},            // float subnormal
  };
  for (const Case &c : cases) EXPECT_EQ(F32To16(c.x), c.h) << c.x;
  UShort nan = F32To16(FNAN);
  EXPECT_EQ(nan & 0x7C00, 0x7C00);
  // An exponent of all ones with an empty mantissa would mean infinity, so at least one mantissa
  // bit must survive. Which one is left open.
  EXPECT_NE(nan & 0x3FF, 0);
  EXPECT_NE(F32To16(-FNAN) & 0x3FF, 0);
}

TEST(Scalar, FloatFromHalf) {
  struct Case { UShort h; Flt x; };
  // 0x3555 has exponent field 13 and mantissa 341, so its value is (1 + 341 / 1024) / 4. With
  // exponent field 0 there is no implied leading 1, and 0x0001 is simply 2^-24.
  const Case cases[] = {
      {0x3C00, 1.0f}, {0xC000, -2.0f}, {0x0000, 0.0f}, {0x7BFF, 65504}, {0x0400, 6.103515625e-05f},
      {0x0001, 5.9604644775390625e-08f}, {0x8001, -5.9604644775390625e-08f}, {0x03FF, 6.097555160522461e-05f},
      {0x7C00, FINF}, {0xFC00, -FINF}, {0x3555, 0.333251953125f},
  };
  for (const Case &c : cases) EXPECT_EQ(F16To32(c.h), c.x) << std::hex << c.h;
  EXPECT_EQ(Bits(F16To32(0x8000)), 0u); // negative zero gives +0
  EXPECT_TRUE(std::isnan(F16To32(0x7E00)));
  // Only the lowest mantissa bit is set here, so a conversion that looked at the top bit alone
  // would return infinity.
  EXPECT_TRUE(std::isnan(F16To32(0x7C01)));
  EXPECT_TRUE(std::isnan(F16To32(0xFFFF)));
}

TEST(Scalar, EveryHalfSurvivesTheRoundTrip) {
  // The counter is wider than 16 bits on purpose: a UShort would wrap from 0xFFFF to 0 and the
  // loop would never end.
  for (UInt h = 0; h <= 0xFFFF; h++) {
    Flt x = F16To32(UShort(h));
    if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF)) {
      ASSERT_TRUE(std::isnan(x)) << std::hex << h;
      // For a NaN only being NaN has to survive; the mantissa bits may change on the way.
      ASSERT_TRUE(std::isnan(F16To32(F32To16(x)))) << std::hex << h;
    } else if (h == 0x8000) {
      // Zero comes back without its sign, which makes 0x8000 the one pattern besides the NaNs that
      // is not returned bit for bit.
      ASSERT_EQ(F32To16(x), 0) << std::hex << h;
    } else {
      ASSERT_EQ(F32To16(x), h) << std::hex << h;
    }
  }
}
