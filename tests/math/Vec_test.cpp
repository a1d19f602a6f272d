/*
 * Checks the vector types, the scalar functions applied to them and their matrix transforms
 * against small values worked out by hand. Two helpers set how strict a check is: one compares bit
 * patterns, so a negative zero or a changed last digit fails, the other allows an absolute error
 * per component. Outputs that must stay untouched are preset to odd values first, and integer
 * wrapping is provoked with INT_MIN and INT_MAX. The tests share no state, so they can run in any
 * order.
 */
#include "math/Matrix.h"
#include "math/ScalarVec.h"
#include "math/Vec.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using namespace KV;

namespace {

// Copies the raw bytes, so 0.0 and -0.0 differ and a NaN equals another NaN of the same pattern,
// unlike with the float ==.
UInt Bits(Flt x) {
  UInt b;
  std::memcpy(&b, &x, 4);
  return b;
}

// Exact components, sign of zero included.
void ExpectBits(const Vec &v, const Vec &want) {
  EXPECT_EQ(Bits(v.x), Bits(want.x)) << v.x << " want " << want.x;
  EXPECT_EQ(Bits(v.y), Bits(want.y)) << v.y << " want " << want.y;
  EXPECT_EQ(Bits(v.z), Bits(want.z)) << v.z << " want " << want.z;
}

// The error is absolute. From 16 upward neighbouring floats are about 1.9e-6 apart, so the default
// then accepts nothing but the exact value; pass a larger eps for big numbers.
void ExpectNear(const Vec &v, const Vec &want, Flt eps = 1e-6f) {
  EXPECT_NEAR(v.x, want.x, eps);
  EXPECT_NEAR(v.y, want.y, eps);
  EXPECT_NEAR(v.z, want.z, eps);
}

} // namespace

// --- comparisons and ordering ---

TEST(VecCompare, EqualUsesTheTolerancesInclusively) {
  // The two probes bracket the default float tolerance: a gap of 3e-5 passes and one of 4e-5
  // fails.
  EXPECT_TRUE(Equal(1.0f, 1.0f + 3e-5f));
  EXPECT_FALSE(Equal(1.0f, 1.0f + 4e-5f));
  EXPECT_TRUE(Equal(0.0f, EPS)); // the bound itself counts
  EXPECT_TRUE(Equal(Vec(1, 2, 3), Vec(1, 2, 3 + 3e-5f)));
  EXPECT_FALSE(Equal(Vec(1, 2, 3), Vec(1, 2 + 4e-5f, 3)));
  EXPECT_TRUE(Equal(Vec2(1, 2), Vec2(1.01f, 2), 0.02f));
  EXPECT_FALSE(Equal(Vec2(1, 2), Vec2(1.03f, 2), 0.02f));
  // Doubles have a much finer tolerance, between 4.9e-7 and 5.1e-7 here, so a gap that is equal in
  // floats can differ in doubles.
  EXPECT_TRUE(Equal(VecDbl(1, 2, 3), VecDbl(1, 2, 3 + 4.9e-7)));
  EXPECT_FALSE(Equal(VecDbl(1, 2, 3), VecDbl(1, 2, 3 + 5.1e-7)));
  EXPECT_FALSE(Equal(VecDbl4(0, 0, 0, 0), VecDbl4(0, 0, 0, 1e-6)));
}

// The operator is not the negation of Equal: it has no tolerance, and it tells the two zeros
// apart.
TEST(VecCompare, InequalityComparesBitPatterns) {
  EXPECT_TRUE(Vec(0, 0, 0) != Vec(-0.0f, 0, 0));
  EXPECT_FALSE(Vec(1, 2, 3) != Vec(1, 2, 3));
  Flt nan = std::numeric_limits<Flt>::quiet_NaN();
  EXPECT_FALSE(Vec(nan, 0, 0) != Vec(nan, 0, 0)); // same pattern
}

TEST(VecCompare, ThreeWayOrderIsLexicographic) {
  struct Case { Vec2 a, b; Int result; };
  // The first differing component decides, so (2, 0) sorts after (1, 9). The zeros compare by
  // value here, so -0.0 and 0 tie, although != calls them different.
  const Case cases[] = {{{1, 2}, {1, 3}, -1}, {{2, 0}, {1, 9}, 1}, {{1, 2}, {1, 2}, 0}, {{-0.0f, 1}, {0, 1}, 0}};
  for (const Case &c : cases) EXPECT_EQ(Compare(c.a, c.b), c.result) << c.a.x << "," << c.a.y;
  Flt nan = std::numeric_limits<Flt>::quiet_NaN();
  EXPECT_EQ(Compare(Vec(nan, 1, 0), Vec(0, 2, 0)), -1); // an unordered component passes to the next
  EXPECT_EQ(Compare(Vec(1, 2, 3), Vec(1, 2, 2)), 1);
  EXPECT_EQ(Compare(Vec4(1, 2, 3, 4), Vec4(1, 2, 3, 5)), -1);
  EXPECT_EQ(Compare(VecI2(1, INT_MAX), VecI2(2, INT_MIN)), -1);
  // The result can't come from the sign of a subtraction: INT_MIN - INT_MAX wraps to 1 and would
  // give the wrong order.
  EXPECT_EQ(Compare(VecI2(3, INT_MIN), VecI2(3, INT_MAX)), -1);
  // Read as signed bytes, 200 would be -56 and sort below 100.
  EXPECT_EQ(CompareByte(200, 100), 1);
}

TEST(VecCompare, IndexOfExtremeTiesGoToTheLowerIndex) {
  struct Case { Flt a, b, c; Int min, max; };
  // In {2, 1, 1} the components 1 and 2 tie for the minimum, so index 1 is expected; in {1, 2, 2}
  // the same two tie for the maximum.
  const Case cases[] = {{1, 1, 1, 0, 0}, {1, 2, 2, 0, 1}, {3, 2, 1, 2, 0}, {2, 1, 1, 1, 0},
                        {1, 3, 2, 0, 1}, {2, 2, 1, 2, 0}, {1, 0, 1, 1, 0}};
  for (const Case &c : cases) {
    EXPECT_EQ(MinIndex3(c.a, c.b, c.c), c.min) << c.a << " " << c.b << " " << c.c;
    EXPECT_EQ(MaxIndex3(c.a, c.b, c.c), c.max) << c.a << " " << c.b << " " << c.c;
  }
  EXPECT_EQ(Max3(-1, 7, 3), 7);
}

TEST(VecCompare, RangesAreHalfOpenForEventsAndClosedForOverlap) {
  // The expected values fit a start followed by a length, not a start and an end: 1 and 2 span 1
  // to 3, with 3 itself outside.
  EXPECT_TRUE(InRange(1, 1, 2));
  EXPECT_FALSE(InRange(3, 1, 2));
  EXPECT_TRUE(RangesOverlap(0, 1, 1, 2)); // touching counts
  // With starts and lengths this is 3..7 against 1..3, which touch at 3; moving the first start to
  // 3.1 below parts them.
  EXPECT_TRUE(RangesOverlap(3, 4, 1, 2));
  EXPECT_FALSE(RangesOverlap(3.1f, 4, 1, 2));
  EXPECT_FALSE(RangesOverlap(-1, 0.9f, 1, 2));
}

// --- lengths and normalisation ---

TEST(VecLength, NormalizeReturnsTheOldLengthAndLeavesZero) {
  Vec v(0, 3, 4);
  EXPECT_EQ(v.normalize(), 5);
  ExpectNear(v, Vec(0, 0.6f, 0.8f));

  // A zero vector has no direction. It must come back bit for bit, sign of zero included, rather
  // than as NaN from a division by 0.
  Vec zero(0, 0, 0);
  EXPECT_EQ(zero.normalize(), 0);
  ExpectBits(zero, Vec(0, 0, 0));
  Vec negZero(-0.0f, 0, 0);
  negZero.normalize();
  ExpectBits(negZero, Vec(-0.0f, 0, 0));

  Vec tiny(1e-15f, 0, 0); // no tolerance: very short vectors are normalised
  // The squared length is 1e-30, still a normal float; components near 1e-20 would square to a
  // denormal and lose precision.
  tiny.normalize();
  ExpectNear(tiny, Vec(1, 0, 0));

  Vec2 v2(3, 4);
  EXPECT_EQ(v2.normalize(), 5);
  EXPECT_NEAR(v2.x, 0.6f, 1e-7f);
  VecDbl vd(0, 0, -2);
  EXPECT_EQ(vd.normalize(), 2);
  EXPECT_EQ(vd.z, -1);
  VecDbl4 v4(0, 0, 0, 0);
  EXPECT_EQ(v4.normalize(), 0);
  EXPECT_EQ(v4.w, 0);

  // The zero entry in the middle must neither change nor stop the pass before the last one.
  Vec array[] = {{0, 0, 2}, {0, 0, 0}, {-3, 0, 0}};
  Normalize(array, 3);
  ExpectBits(array[0], Vec(0, 0, 1));
  ExpectBits(array[1], Vec(0, 0, 0));
  ExpectBits(array[2], Vec(-1, 0, 0));
  Normalize(nullptr, 3);
}

TEST(VecLength, SetAndClampLength) {
  Vec zero(0, 0, 0);
  EXPECT_EQ(zero.setLength(2), 0);
  ExpectBits(zero, Vec(0, 0, 0));
  Vec v(3, 0, 4);
  // The return value is the length before the change, so the factor was 10 / 5 = 2.
  EXPECT_EQ(v.setLength(10), 5);
  ExpectNear(v, Vec(6, 0, 8), 1e-5f);

  struct Case { Vec in, out; };
  // Too long is cut to 2, too short is stretched to 1, and a length inside the range stays. Zero
  // stays zero although it is below the minimum, as it can't be stretched.
  const Case cases[] = {{{0, 0, 3}, {0, 0, 2}}, {{0, 0.5f, 0}, {0, 1, 0}}, {{0, 0, 1.5f}, {0, 0, 1.5f}},
                        {{0, 0, 0}, {0, 0, 0}}};
  for (const Case &c : cases) {
    Vec r = c.in;
    r.clampLength(1, 2);
    ExpectNear(r, c.out);
  }
  Vec2 v2(0, 5);
  v2.clampLength(1, 2);
  EXPECT_NEAR(v2.y, 2, 1e-6f);
}

TEST(VecLength, DistancesAndSafeRoots) {
  EXPECT_EQ(Distance2(Vec(1, 2, 3), Vec(1, 5, 7)), 25);
  EXPECT_EQ(Distance(Vec(1, 2, 3), Vec(1, 5, 7)), 5);
  EXPECT_EQ(Distance(Vec2(1, 1), Vec2(1, 1)), 0);
  EXPECT_EQ(Distance2(VecI2(-1, 2), VecI2(2, -2)), 25);
  // INT_MIN - INT_MAX is -(2^32 - 1), which wraps to 1 in 32 bits, and 1 squared is 1.
  EXPECT_EQ(Distance2(VecI2(INT_MIN, 0), VecI2(INT_MAX, 0)), 1); // wraps, no overflow
  EXPECT_EQ(SqrtSafe(-4.0f), 0);
  EXPECT_EQ(SqrtSafe(-4.0), 0);
  EXPECT_EQ(SqrtSafe(16), 4);
  EXPECT_EQ(SqrtSafe(0), 0);
}

// --- products and perpendiculars ---

TEST(VecProducts, CrossFollowsTheRightHand) {
  ExpectBits(Cross(Vec(1, 0, 0), Vec(0, 1, 0)), Vec(0, 0, 1));
  ExpectBits(Cross(Vec(0, 1, 0), Vec(0, 0, 1)), Vec(1, 0, 0));
  VecDbl c = Cross(VecDbl(0, 0, 1), VecDbl(1, 0, 0));
  EXPECT_EQ(c.y, 1);
  ExpectNear(CrossNormalized(Vec(2, 0, 0), Vec(0, 0, 3)), Vec(0, -1, 0));
  ExpectBits(CrossNormalized(Vec(2, 0, 0), Vec(4, 0, 0)), Vec(0, 0, 0)); // parallel: zero stays
}

TEST(VecProducts, PerpendicularsKeepTheSignOfZero) {
  // The signs of zero show which components are swapped: x fits (-y, x, 0) and z fits (0, z, -y).
  // One formula can't serve both, since (-y, x, 0) is zero for the z axis.
  ExpectBits(PerpNormalized(Vec(1, 0, 0)), Vec(-0.0f, 1, 0));
  ExpectBits(PerpNormalized(Vec(0, 0, 1)), Vec(0, 1, -0.0f));
  ExpectBits(PerpNormalized(Vec(0, 0, 0)), Vec(-0.0f, 0, 0));
  Vec p = PerpNormalized(Vec(1, 2, 3));
  EXPECT_NEAR(Dot(p, Vec(1, 2, 3)), 0, 1e-6f);
  EXPECT_NEAR(p.length(), 1, 1e-6f);

  Vec2 p2 = Perp(Vec2(1, 2));
  EXPECT_EQ(p2.x, 2);
  EXPECT_EQ(p2.y, -1);
  Vec2 n2 = PerpNormalized(Vec2(0, -4));
  // The turn gives (y, -x) = (-4, -0), so y may be a negative zero; EXPECT_EQ accepts that where
  // ExpectBits would not.
  EXPECT_EQ(n2.x, -1);
  EXPECT_EQ(n2.y, 0);
  EXPECT_EQ(Perp(VecI2(3, 4)), VecI2(4, -3));
  EXPECT_EQ(Perp(VecI2(0, INT_MIN)).y, 0);
  EXPECT_EQ(Perp(VecI2(INT_MIN, 0)).y, INT_MIN); // arithmetic negation wraps
  // The 3D form turns the other way, (x, y) to (-y, x), while the 2D forms give (y, -x). Swapping
  // one for the other flips the sign.
  VecDbl pd = Perp(VecDbl(5, 1, 0));
  EXPECT_EQ(pd.x, -1);
  EXPECT_EQ(pd.y, 5);
  VecDbl2 p2d = Perp(VecDbl2(1, 2));
  EXPECT_EQ(p2d.y, -1);
}

TEST(VecProducts, ReflectionsInADirectionAndInAPlane) {
  ExpectNear(Reflect(Vec(1, -1, 0), Vec(0, 1, 0)), Vec(1, 1, 0));
  // The point lies 3 above the plane y = 2, so its image lies 3 below it, at y = -1.
  ExpectNear(ReflectPoint(Vec(3, 5, 1), Vec(0, 2, 0), Vec(0, 1, 0)), Vec(3, -1, 1));
}

// --- per-component and array operations ---

TEST(VecComponents, SignBitsAndLimits) {
  Vec v(0, -1, 2);
  v.negate();
  ExpectBits(v, Vec(-0.0f, 1, -2));
  Abs(v);
  ExpectBits(v, Vec(0, 1, 2));
  VecDbl vd(-0.0, -3, 1);
  Abs(vd);
  // EXPECT_EQ can't tell -0.0 from 0, so the sign bit is read directly.
  EXPECT_FALSE(std::signbit(vd.x));
  EXPECT_EQ(vd.y, 3);
  VecDbl4 v4(1, -2, 3, -4);
  v4.negate();
  EXPECT_EQ(v4.w, 4);

  Vec2 s(1.5f, -0.5f);
  Sat(s);
  EXPECT_EQ(s.x, 1);
  EXPECT_EQ(s.y, 0);
  VecDbl sd(0.25, 2, -1);
  Sat(sd);
  EXPECT_EQ(sd.x, 0.25);
  EXPECT_EQ(sd.y, 1);
  EXPECT_EQ(sd.z, 0);
  Dbl d = 7;
  EXPECT_EQ(Sat(d), 1);
  EXPECT_EQ(d, 1);

  VecI2 n(INT_MIN, 5);
  n.negate();
  EXPECT_EQ(n, VecI2(INT_MIN, -5));
  EXPECT_EQ(VecI(4, 7, 4).indexOf(4), 0);
  EXPECT_EQ(VecI(4, 7, 4).indexOf(7), 1);
  EXPECT_EQ(VecI(4, 7, 9).indexOf(9), 2);
  EXPECT_EQ(VecI(4, 7, 9).indexOf(1), -1);
  // The argument is rewritten as well as returned, and a negative number becomes 0, unlike in a
  // C++ conversion to bool.
  Int b = 5;
  EXPECT_EQ(IntToBool(b), 1);
  b = -5;
  EXPECT_EQ(IntToBool(b), 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(Vec(1, 5, 2).max(), 5);
  EXPECT_EQ(Vec(1, 5, 7).max(), 7);
}

TEST(VecArrays, MirrorNegateWindingAndAxes) {
  Vec v[] = {{1, 2, 3}, {0, -1, 0}};
  Negate(v, 2);
  ExpectBits(v[0], Vec(-1, -2, -3));
  ExpectBits(v[1], Vec(-0.0f, 1, -0.0f));
  // Works on the negated values from above and flips the sign of x alone, so the -0.0 in z
  // survives.
  MirrorX(v, 2);
  ExpectBits(v[0], Vec(1, -2, -3));
  ExpectBits(v[1], Vec(0, 1, -0.0f));
  Vec2 v2[] = {{1, 2}};
  MirrorX(v2, 1);
  EXPECT_EQ(v2[0].x, -1);
  Negate(nullptr, 5);
  MirrorX(static_cast<Vec *>(nullptr), 5);

  Vec axes(1, 2, 3);
  // Maps (x, y, z) to (-x, z, -y), which also flips the handedness. It doesn't undo itself: a
  // second pass gives (x, -y, -z).
  ExpectBits(ConvertAxesYZ(axes), Vec(-1, 3, -2));
  Vec many[] = {{1, 2, 3}, {4, 5, 6}};
  ConvertAxesYZ(many, 2);
  ExpectBits(many[1], Vec(-4, 6, -5));

  VecI2 e[] = {{1, 2}};
  VecI t[] = {{1, 2, 3}};
  VecI4 q[] = {{1, 2, 3, 4}};
  ReverseWinding(e, 1);
  ReverseWinding(t, 1);
  ReverseWinding(q, 1);
  EXPECT_EQ(e[0], VecI2(2, 1));
  EXPECT_EQ(t[0], VecI(3, 2, 1));
  EXPECT_EQ(q[0], VecI4(4, 3, 2, 1));
}

TEST(VecArrays, MinMaxOfPoints) {
  // Odd starting values, to show that a null or empty input leaves both outputs as they were.
  Vec min(7, 7, 7), max(8, 8, 8);
  EXPECT_FALSE(MinMax(static_cast<const Vec *>(nullptr), 3, min, max));
  const Vec none[] = {{0, 0, 0}};
  EXPECT_FALSE(MinMax(none, 0, min, max));
  ExpectBits(min, Vec(7, 7, 7));
  ExpectBits(max, Vec(8, 8, 8));

  const Vec pts[] = {{1, 5, -1}, {3, -2, 0}, {-4, 6, 2}, {2, 0, -3}};
  EXPECT_TRUE(MinMax(pts, 4, min, max));
  // Each corner is gathered per component from different points: -4 comes from the third, -2 from
  // the second and -3 from the fourth.
  ExpectBits(min, Vec(-4, -2, -3));
  ExpectBits(max, Vec(3, 6, 2));
  const Vec2 pts2[] = {{1, 1}, {0, 2}};
  Vec2 min2, max2;
  EXPECT_TRUE(MinMax(pts2, 2, min2, max2));
  EXPECT_EQ(min2.x, 0);
  EXPECT_EQ(max2.y, 2);
}

// --- transforms ---

TEST(VecTransform, RowVectorTimesMatrix) {
  Matrix m(Vec(0, 1, 0), Vec(-1, 0, 0), Vec(0, 0, 2), Vec(10, 20, 30));
  Vec p(1, 2, 3);
  ExpectBits(p * m, Vec(8, 21, 36)); // 1·x + 2·y + 3·z + pos
  Vec q = p;
  // The product without the position: (-2, 1, 6) is the result above minus (10, 20, 30).
  ExpectBits(q.mul3x3(m), Vec(-2, 1, 6));
  Vec r = p * m;
  ExpectNear(r / m, p);
  ExpectNear(r.div(m, false), p);

  Vec arr[] = {{1, 2, 3}, {0, 0, 0}};
  Transform(arr, m, 2);
  ExpectBits(arr[1], Vec(10, 20, 30));
  Transform(arr, static_cast<const Matrix3x3 &>(m), 1);
  Transform(nullptr, m, 4);
}

TEST(VecTransform, DivUndoesMulForPerpendicularAxesOfAnyLength) {
  Matrix3x3 rot;
  rot.setRotate(Normalize(Vec(1, 2, 3)), 0.7f);
  // Projecting back on an axis of length 3 gives 9 times the component, so with false the squared
  // axis length has to be divided out.
  Matrix m(rot.x * 2, rot.y * 3, rot.z * 4, Vec(1, -2, 5));
  const Vec p(0.3f, -1.5f, 2.25f);
  Vec q = p;
  q.mul3x3(m).div3x3(m, false);
  ExpectNear(q, p, 1e-5f);
  q = p;
  q.mul(m).div(m);
  ExpectNear(q, p, 1e-5f);
  // normalized: the axes are taken as unit length, which undoes only a rotation.
  q = p;
  q.mul3x3(rot).div3x3(rot, true);
  ExpectNear(q, p, 1e-6f);
}

TEST(VecTransform, MulKeepLength) {
  Matrix3x3 m(Vec(3, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1));
  Vec v(1, 1, 0);
  v.mulKeepLength(m);
  // The plain product is (3, 1, 0) with length sqrt(10); it is scaled back to sqrt(2), keeping the
  // 3 : 1 direction.
  EXPECT_NEAR(v.length(), std::sqrt(2.0f), 1e-6f);
  EXPECT_NEAR(v.x / v.y, 3, 1e-5f);
}

TEST(VecTransform, Rotate2D) {
  Vec2 v(1, 0);
  v.rotate(PI_2);
  EXPECT_NEAR(v.x, 0, 1e-7f);
  EXPECT_NEAR(v.y, 1, 1e-7f);
  Vec2 w(1, 0);
  w.rotate(1, 0); // sine first
  EXPECT_EQ(w.x, 0);
  EXPECT_EQ(w.y, 1);
}

// --- the scalar functions on vectors ---

TEST(VecScalar, AnglesBetweenAndOnAxes) {
  EXPECT_NEAR(AngleBetween(Vec(1, 0, 0), Vec(0, 3, 0)), PI_2, 1e-6f);
  EXPECT_EQ(AngleBetween(Vec(1, 0, 0), Vec(-2, 0, 0)), PI);
  EXPECT_EQ(AngleBetween(Vec(2, 0, 0), Vec(2, 0, 0)), 0);
  EXPECT_EQ(CosBetween(Vec(0, 0, 0), Vec(1, 0, 0)), 0);
  EXPECT_NEAR(AngleBetween(Vec(0, 0, 0), Vec(1, 0, 0)), PI_2, 1e-6f); // zero gives cosine 0
  EXPECT_NEAR(AngleOnAxes(Vec(0, 0, 5), Vec(0, 1, 0), Vec(0, 0, 1)), PI_2, 1e-6f);
  EXPECT_NEAR(AngleOnAxes(Vec(0, -1, 0), Vec(0, 1, 0), Vec(0, 0, 1), true), PI, 1e-6f);
}

TEST(VecScalar, ApproachExpDampsEveryComponentByOneFactor) {
  Vec v(10, 0, -4);
  // A base of 0.5 over a time of 1 halves the distance to the target; over a time of 0, as below,
  // the factor is 1 and nothing moves.
  ApproachExp(v, Vec(0, 0, 0), 0.5f, 1);
  ExpectNear(v, Vec(5, 0, -2));
  ApproachExp(v, Vec(1, 1, 1), 0.5f, 0);
  ExpectNear(v, Vec(5, 0, -2));
}

TEST(VecScalar, SplinesMatchTheirEndsAndTheScalarForm) {
  const Vec4 p0(0, 1, 2, 3), p1(1, -1, 0, 2), p2(4, 2, 2, 0), p3(-2, 0, 5, 1);
  for (Flt t : {0.0f, 0.25f, 0.5f, 1.0f}) {
    Vec4 c = CatmullRom(p0, p1, p2, p3, t);
    EXPECT_NEAR(c.x, CatmullRom(p0.x, p1.x, p2.x, p3.x, t), 1e-5f) << t;
    EXPECT_NEAR(c.z, CatmullRom(p0.z, p1.z, p2.z, p3.z, t), 1e-5f) << t;
  }
  Vec4 c0 = CatmullRom(p0, p1, p2, p3, 0);
  EXPECT_EQ(c0.y, p1.y);

  const Vec a(0, 0, 0), b(1, 2, 3), ta(1, 0, 0), tb(0, 1, 0);
  ExpectNear(Hermite(a, b, 0, ta, tb), a);
  ExpectNear(Hermite(a, b, 1, ta, tb), b);
  // The derivative at the ends is the tangent: a small step from 0 moves along ta.
  Vec step = Hermite(a, b, 1e-3f, ta, tb) - a;
  // At t = 0.001 the tangent adds 0.998 and the pull towards b adds 0.003, so the quotient is
  // about 1.001.
  EXPECT_NEAR(step.x / 1e-3f, 1, 0.01f);
  Vec4 h = Hermite(Vec4(0, 0, 0, 0), Vec4(1, 1, 1, 1), 1, Vec4(5, 5, 5, 5), Vec4(5, 5, 5, 5));
  EXPECT_NEAR(h.w, 1, 1e-6f);

  ExpectNear(Tangent(Vec(0, 0, 0), Vec(2, 4, 6)), Vec(1, 2, 3));
  EXPECT_NEAR(Tangent(Vec4(0, 0, 0, 0), Vec4(2, 4, 6, 8)).w, 4, 1e-6f);
  // Same keys give no tangent; opposite unit keys get the longest factor 0.5 + 0.31753802.
  ExpectNear(TangentDir(Vec(1, 0, 0), Vec(1, 0, 0)), Vec(0, 0, 0));
  ExpectNear(TangentDir(Vec(1, 0, 0), Vec(-1, 0, 0)), Vec(-2 * 0.81753802f, 0, 0), 1e-5f);
  // At a right angle the extra term counts a quarter: 0.5 + 0.0794 = 0.5794 times the difference
  // of the keys.
  ExpectNear(TangentDir(Vec(1, 0, 0), Vec(0, 1, 0)), Vec(-1, 1, 0) * (0.5f + 0.31753802f * 0.25f), 1e-5f);
}
