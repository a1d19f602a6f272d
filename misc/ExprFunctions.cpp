// The calculator's named functions. Sections: component helpers, one per family of functions, the table.
#include "misc/Expr.h"
#include "math/Scalar.h"

#include <initializer_list>

namespace KV {

// --- component helpers ---

namespace {

// Writes each result back into v, so the type of v stays as it was. f gets and returns one
// component at a time and can't see the others.
template <typename F> void EachComp(ExprValue &v, F f) {
  for (Int k = 0; k < v.dims(); k++) v.comp(k) = f(v.comp(k));
}
// The loop bound comes from a alone, so b must have at least as many components. Callers make sure
// of this with SameVectors first.
template <typename F> void EachCompPair(ExprValue &a, const ExprValue &b, F f) {
  for (Int k = 0; k < a.dims(); k++) a.comp(k) = f(a.comp(k), b.comp(k));
}
// Testing a alone for a vector is enough, since equal types make b one too. Scalars fail here, so
// Min(Vec(1,2,3), 0) is refused although Vec(1,2,3) * 2 works.
Bool SameVectors(const ExprValue &a, const ExprValue &b) { return a.isVector() && a.type == b.type; }

// Visits the twelve numbers of the three axes and the position. f works on Flt here, not on Dbl as
// in EachComp.
template <typename F> void EachMatrixNumber(Matrix &m, F f) {
  for (Vec *v : {&m.x, &m.y, &m.z, &m.pos}) {
    v->x = f(v->x);
    v->y = f(v->y);
    v->z = f(v->z);
  }
}

// Sum of the squared components, without the root: (1, 2, 2) gives 1 + 4 + 4 = 9.
Dbl Length2Of(const ExprValue &v) {
  Dbl s = 0;
  for (Int k = 0; k < v.dims(); k++) s += v.comp(k) * v.comp(k);
  return s;
}

// NaN fails both comparisons and so gives 0.
Dbl SignOf(Dbl x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }
// Gives Sat a plain Dbl to Dbl signature, so that it can be handed on as fd.
Dbl SatOf(Dbl x) { return Sat(x); }
// Multiplies as unsigned because signed overflow is undefined in C++. The product keeps its low 32
// bits: 65536 * 65536 gives 0.
Int WrapMul(Int a, Int b) { return Int(UInt(a) * UInt(b)); }

// Scalar arguments only, a Real result of f (Dbl, ...).
template <typename F> Bool Real1(CChar8 *name, ExprValue **a, F f) {
  // The test comes before any write, since ExprRefuse builds its text from the types the arguments
  // still have.
  if (!a[0]->isScalar()) return ExprRefuse(name, a, 1);
  a[0]->setReal(f(a[0]->asDbl()));
  return true;
}
template <typename F> Bool Real2(CChar8 *name, ExprValue **a, F f) {
  if (!a[0]->isScalar() || !a[1]->isScalar()) return ExprRefuse(name, a, 2);
  // args[0] is both the first operand and the place of the result. f has read both operands before
  // setReal changes it.
  a[0]->setReal(f(a[0]->asDbl(), a[1]->asDbl()));
  return true;
}
template <typename F> Bool Real3(CChar8 *name, ExprValue **a, F f) {
  if (!a[0]->isScalar() || !a[1]->isScalar() || !a[2]->isScalar()) return ExprRefuse(name, a, 3);
  a[0]->setReal(f(a[0]->asDbl(), a[1]->asDbl(), a[2]->asDbl()));
  return true;
}
template <typename F> Bool Real4(CChar8 *name, ExprValue **a, F f) {
  // Reads four arguments, so the table entry must have arity 4: ApplyFunction fills just as many
  // pointers as the arity says and leaves the rest unset. The same match is needed for every
  // operation in the table.
  for (Int k = 0; k < 4; k++)
    if (!a[k]->isScalar()) return ExprRefuse(name, a, 4);
  a[0]->setReal(f(a[0]->asDbl(), a[1]->asDbl(), a[2]->asDbl(), a[3]->asDbl()));
  return true;
}

// Int -> Int by fi, Real -> Real and vectors per component by fd.
template <typename FI, typename FD> Bool IntRealVec(CChar8 *name, ExprValue **a, FI fi, FD fd) {
  ExprValue &x = *a[0];
  // Int and Real are written in place without a change of type, so Sqr(3) stays the Int 9 and
  // Sqr(3.0) the Real 9. A matrix is refused.
  if (x.type == EXPR_INT) x.i = fi(x.i);
  else if (x.type == EXPR_REAL) x.d = fd(x.d);
  else if (x.isVector()) EachComp(x, fd);
  else return ExprRefuse(name, a, 1);
  return true;
}

// Int -> Real, Real -> Real, vectors per component.
template <typename F> Bool RealVec(CChar8 *name, ExprValue **a, F f) {
  ExprValue &x = *a[0];
  // setReal turns an Int argument into a Real, even when the result is a whole number.
  if (x.isScalar()) x.setReal(f(x.asDbl()));
  else if (x.isVector()) EachComp(x, f);
  else return ExprRefuse(name, a, 1);
  return true;
}

// Int -> Int unchanged, Real -> Int by f.
template <typename F> Bool ToInt(CChar8 *name, ExprValue **a, F f) {
  ExprValue &x = *a[0];
  // Unlike in RealVec, vectors are refused here. An Int skips f, so it doesn't go through a Dbl.
  if (x.type == EXPR_REAL) x.setInt(f(x.d));
  else if (x.type != EXPR_INT) return ExprRefuse(name, a, 1);
  return true;
}

// (x / step rounded to an Int by f) * step.
template <typename F> Bool Align(CChar8 *name, ExprValue **a, F f) {
  // The multiple is turned back into a Dbl before the product, so the result is Real even for two
  // Ints and may lie outside the Int range. AlignFloor(7, 5): 7 / 5 = 1.4, rounded to 1, times 5
  // gives 5.
  return Real2(name, a, [f](Dbl x, Dbl step) { return Dbl(f(x / step)) * step; });
}

// --- magnitude and pairs ---

Bool OpAbs(ExprValue **a) {
  // Matrices are taken first because IntRealVec would refuse them. No other function in the table
  // accepts one.
  if (a[0]->type == EXPR_MATRIX) {
    EachMatrixNumber(a[0]->m, [](Flt x) { return std::fabs(x); });
    return true;
  }
  return IntRealVec("Abs", a, [](Int x) { return Abs(x); }, [](Dbl x) { return std::fabs(x); });
}
Bool OpSign(ExprValue **a) {
  return IntRealVec("Sign", a, [](Int x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }, SignOf);
}
Bool OpSat(ExprValue **a) {
  // For an Int the range 0 to 1 leaves two results: Sat(5) is 1 and Sat(-3) is 0.
  return IntRealVec("Sat", a, [](Int x) { return x > 0 ? 1 : 0; }, SatOf);
}

template <typename FI, typename FD> Bool Pair(CChar8 *name, ExprValue **a, FI fi, FD fd) {
  // Two Ints give an Int, but one Real among the scalars makes the result Real: Min(3, 4.5) is the
  // Real 3. Vectors must be of the same type and are compared component by component, so the
  // result can mix both.
  ExprValue &x = *a[0], &y = *a[1];
  if (x.type == EXPR_INT && y.type == EXPR_INT) x.i = fi(x.i, y.i);
  else if (x.isScalar() && y.isScalar()) x.setReal(fd(x.asDbl(), y.asDbl()));
  else if (SameVectors(x, y)) EachCompPair(x, y, fd);
  else return ExprRefuse(name, a, 2);
  return true;
}
Bool OpMin(ExprValue **a) {
  return Pair("Min", a, [](Int x, Int y) { return Min(x, y); }, [](Dbl x, Dbl y) { return Min(x, y); });
}
Bool OpMax(ExprValue **a) {
  return Pair("Max", a, [](Int x, Int y) { return Max(x, y); }, [](Dbl x, Dbl y) { return Max(x, y); });
}
Bool OpAvg(ExprValue **a) {
  auto avg = [](Dbl x, Dbl y) { return (x + y) * 0.5; };
  // There is no case for Int pairs, so Avg(1, 2) is the Real 1.5 and not a truncated 1. What isn't
  // a pair of like vectors goes to Real2, which refuses all but scalars.
  if (SameVectors(*a[0], *a[1])) {
    EachCompPair(*a[0], *a[1], avg);
    return true;
  }
  return Real2("Avg", a, avg);
}

// --- rounding and alignment ---

Bool OpTrunc(ExprValue **a) { return ToInt("Trunc", a, [](Dbl x) { return TruncToInt(x); }); }
Bool OpRound(ExprValue **a) { return ToInt("Round", a, [](Dbl x) { return Round(x); }); }
Bool OpFloor(ExprValue **a) { return ToInt("Floor", a, [](Dbl x) { return Floor(x); }); }
Bool OpCeil(ExprValue **a) { return ToInt("Ceil", a, [](Dbl x) { return Ceil(x); }); }
Bool OpFrac(ExprValue **a) {
  ExprValue &x = *a[0];
  // An Int has no fraction, but the result is made Real so that the type doesn't depend on the
  // argument.
  if (x.type == EXPR_INT) x.setReal(0);
  else if (x.type == EXPR_REAL) x.d = Frac(x.d);
  else return ExprRefuse("Frac", a, 1);
  return true;
}
Bool OpAlignTrunc(ExprValue **a) { return Align("AlignTrunc", a, [](Dbl x) { return TruncToInt(x); }); }
Bool OpAlignRound(ExprValue **a) { return Align("AlignRound", a, [](Dbl x) { return Round(x); }); }
// Differs from AlignTrunc below zero: for -7 and 5 the quotient -1.4 goes down to -2, giving -10,
// where truncation gives -5.
Bool OpAlignFloor(ExprValue **a) { return Align("AlignFloor", a, [](Dbl x) { return Floor(x); }); }
Bool OpAlignCeil(ExprValue **a) { return Align("AlignCeil", a, [](Dbl x) { return Ceil(x); }); }

// --- logarithms and trigonometry ---

Bool OpLn(ExprValue **a) { return Real1("Ln", a, [](Dbl x) { return Ln(x); }); }
Bool OpLog2(ExprValue **a) { return Real1("Log2", a, [](Dbl x) { return Log2(x); }); }
// The base is the second argument: Log(8, 2) is 3.
Bool OpLog(ExprValue **a) { return Real2("Log", a, [](Dbl x, Dbl base) { return Log(x, base); }); }
Bool OpSin(ExprValue **a) { return Real1("Sin", a, [](Dbl x) { return Sin(x); }); }
Bool OpCos(ExprValue **a) { return Real1("Cos", a, [](Dbl x) { return Cos(x); }); }
Bool OpTan(ExprValue **a) { return Real1("Tan", a, [](Dbl x) { return Tan(x); }); }
Bool OpCtg(ExprValue **a) { return Real1("Ctg", a, [](Dbl x) { return Ctg(x); }); }
Bool OpACos(ExprValue **a) { return Real1("ACos", a, [](Dbl x) { return ACos(x); }); }
Bool OpATan(ExprValue **a) { return Real1("ATan", a, [](Dbl x) { return ATan(x); }); }
// Always a Real, also for an Int argument: DegToRad(180) gives about 3.14159.
Bool OpDegToRad(ExprValue **a) { return Real1("DegToRad", a, [](Dbl x) { return x * 0.017453292519943295; }); }
Bool OpRadToDeg(ExprValue **a) { return Real1("RadToDeg", a, [](Dbl x) { return x * 57.29577951308232; }); }
// The expression names x first while atan2 wants y first, hence the swap. The result is in radians
// from -pi to pi: Angle(0, 1) is pi / 2.
Bool OpAngle(ExprValue **a) { return Real2("Angle", a, [](Dbl x, Dbl y) { return std::atan2(y, x); }); }

// --- powers ---

Bool OpSqr(ExprValue **a) {
  // Int squares wrap and Real ones don't: Sqr(65536) is 0, Sqr(65536.0) is 4294967296.
  return IntRealVec("Sqr", a, [](Int x) { return WrapMul(x, x); }, [](Dbl x) { return x * x; });
}
Bool OpCube(ExprValue **a) {
  // Wrapping after the first product does no harm to the low 32 bits of the second. Cube(1291) is
  // 2151685171, which wraps to -2143282125.
  return IntRealVec("Cube", a, [](Int x) { return WrapMul(WrapMul(x, x), x); }, [](Dbl x) { return x * x * x; });
}
Bool OpCbrt(ExprValue **a) { return RealVec("Cbrt", a, [](Dbl x) { return Cbrt(x); }); }
// The arguments are narrowed to Flt, so digits beyond its precision are lost although the result
// is stored as a Dbl. The LerpCube and LerpSmooth functions below do the same.
Bool OpPinch(ExprValue **a) { return Real2("Pinch", a, [](Dbl x, Dbl p) { return Dbl(Pinch(Flt(x), Flt(p))); }); }

// --- constructors and vectors ---

Bool OpVec2(ExprValue **a) {
  if (!a[0]->isScalar() || !a[1]->isScalar()) return ExprRefuse("Vec2", a, 2);
  // a[0] holds the first component and also receives the result, so the whole vector is built from
  // the arguments before it is overwritten. Vec and Vec4 rely on the same order.
  a[0]->setVec2(VecDbl2(a[0]->asDbl(), a[1]->asDbl()));
  return true;
}
Bool OpVec(ExprValue **a) {
  if (!a[0]->isScalar() || !a[1]->isScalar() || !a[2]->isScalar()) return ExprRefuse("Vec", a, 3);
  a[0]->setVec(VecDbl(a[0]->asDbl(), a[1]->asDbl(), a[2]->asDbl()));
  return true;
}
Bool OpVec4(ExprValue **a) {
  for (Int k = 0; k < 4; k++)
    if (!a[k]->isScalar()) return ExprRefuse("Vec4", a, 4);
  a[0]->setVec4(VecDbl4(a[0]->asDbl(), a[1]->asDbl(), a[2]->asDbl(), a[3]->asDbl()));
  return true;
}
Bool OpLength(ExprValue **a) {
  // "Len" and "Length" share this operation, so a refused Len is reported under the name Length.
  // Len2 and Length2 are paired the same way.
  if (!a[0]->isVector()) return ExprRefuse("Length", a, 1);
  a[0]->setReal(std::sqrt(Length2Of(*a[0])));
  return true;
}
Bool OpLength2(ExprValue **a) {
  if (!a[0]->isVector()) return ExprRefuse("Length2", a, 1);
  a[0]->setReal(Length2Of(*a[0]));
  return true;
}
Bool OpDot(ExprValue **a) {
  if (!SameVectors(*a[0], *a[1])) return ExprRefuse("Dot", a, 2);
  // Summed in a local because a[0] is read until the last round; only then may it become the Real
  // result. (1, 2, 3) and (4, 5, 6) give 4 + 10 + 18 = 32.
  Dbl s = 0;
  for (Int k = 0; k < a[0]->dims(); k++) s += a[0]->comp(k) * a[1]->comp(k);
  a[0]->setReal(s);
  return true;
}
Bool OpCross(ExprValue **a) {
  // Defined for three components only, so even two Vec2 or two Vec4 are refused.
  if (a[0]->type != EXPR_VEC || a[1]->type != EXPR_VEC) return ExprRefuse("Cross", a, 2);
  a[0]->v3 = Cross(a[0]->v3, a[1]->v3);
  return true;
}
Bool OpPerp(ExprValue **a) {
  ExprValue &v = *a[0];
  // For a Vec, the choice between the two forms keeps the result from being zero unless the input
  // is: (1, 2, 2) has 1 < 8 and gives (0, 2, -2), while (3, 1, 0) gives (-1, 3, 0).
  if (v.type == EXPR_VEC2) v.v2 = Perp(v.v2);
  else if (v.type == EXPR_VEC) v.v3 = Perp(v.v3); // (0, z, -y) when x * x < y * y + z * z, else (-y, x, 0)
  else return ExprRefuse("Perp", a, 1);
  return true;
}

// --- interpolation, scale and half floats ---

Bool OpLerp(ExprValue **a) {
  ExprValue &x = *a[0], &y = *a[1];
  // Both cases below need a scalar as the third argument. With anything else, or with ends of
  // different kinds, control falls through to the refusal at the end.
  if (a[2]->isScalar()) {
    Dbl s = a[2]->asDbl();
    if (SameVectors(x, y)) {
      EachCompPair(x, y, [s](Dbl from, Dbl to) { return from + (to - from) * s; });
      return true;
    }
    if (x.isScalar() && y.isScalar()) {
      // Real even for three Ints, and the step isn't limited to 0..1: Lerp(2, 6, 0.25) is 4 * 0.25
      // + 2 = 3, and Lerp(2, 6, 2) goes on to 10.
      x.setReal((y.asDbl() - x.asDbl()) * s + x.asDbl());
      return true;
    }
  }
  return ExprRefuse("Lerp", a, 3);
}
Bool OpLerpR(ExprValue **a) {
  // The inverse of Lerp, finding the step that leads to value: LerpR(2, 6, 3) is 1 / 4 = 0.25.
  // Equal ends divide by zero, which gives an infinite value or NaN.
  return Real3("LerpR", a, [](Dbl from, Dbl to, Dbl value) { return (value - from) / (to - from); });
}
Bool OpLerpRS(ExprValue **a) {
  // As LerpR, but limited by SatOf: 10 between 2 and 6 is 2 before it and 1 after.
  return Real3("LerpRS", a, [](Dbl from, Dbl to, Dbl value) { return SatOf((value - from) / (to - from)); });
}
Bool OpLerpCube(ExprValue **a) {
  return Real3("LerpCube", a, [](Dbl x, Dbl y, Dbl s) { return Dbl(LerpCube(Flt(x), Flt(y), Flt(s))); });
}
Bool OpLerpSmoothSin(ExprValue **a) {
  return Real3("LerpSmoothSin", a, [](Dbl x, Dbl y, Dbl s) { return Dbl(LerpSmoothSin(Flt(x), Flt(y), Flt(s))); });
}
Bool OpLerpSmoothPow(ExprValue **a) {
  return Real4("LerpSmoothPow", a,
               [](Dbl x, Dbl y, Dbl s, Dbl p) { return Dbl(LerpSmoothPow(Flt(x), Flt(y), Flt(s), Flt(p))); });
}
Bool OpLerpSmoothPinch(ExprValue **a) {
  return Real4("LerpSmoothPinch", a,
               [](Dbl x, Dbl y, Dbl s, Dbl p) { return Dbl(LerpSmoothPinch(Flt(x), Flt(y), Flt(s), Flt(p))); });
}
Bool OpScaleFactor(ExprValue **a) {
  return Real1("ScaleFactor", a, [](Dbl x) {
    Flt f = Flt(x);
    // Maps a signed amount to a factor, with 0 giving 1: an amount of 1 gives 2, and -1 gives 1 /
    // 2. In the negative branch the divisor is greater than 1, so it can't be zero.
    return Dbl(f < 0 ? 1 / (1 - f) : 1 + f);
  });
}
Bool OpScaleFactorR(ExprValue **a) {
  return Real1("ScaleFactorR", a, [](Dbl x) {
    Flt f = Flt(x);
    // Undoes ScaleFactor for factors above 0, switching at 1 because that is where the amount is
    // 0: 2 gives 1, and 0.5 gives 1 - 2 = -1.
    return Dbl(f < 1 ? 1 - 1 / f : f - 1);
  });
}
Bool OpF16To32(ExprValue **a) {
  if (a[0]->type != EXPR_INT) return ExprRefuse("F16To32", a, 1);
  // The Int is taken as a bit pattern, not as a number, and bits above the low 16 are dropped:
  // 0x13C00 is read as 0x3C00, which is 1.0.
  a[0]->setReal(F16To32(UShort(a[0]->i & 0xFFFF)));
  return true;
}
Bool OpF32To16(ExprValue **a) {
  if (!a[0]->isScalar()) return ExprRefuse("F32To16", a, 1);
  // The result is the half float's bit pattern as an Int, so F32To16(1) is 15360 (0x3C00).
  a[0]->setInt(F32To16(Flt(a[0]->asDbl())));
  return true;
}

} // namespace

// Outside the unnamed namespace because the operator table in another source file points to it and
// to ExprPow. A refused "//" is therefore reported as Sqrt, and a refused "**" as Pow.
Bool ExprSqrt(ExprValue **a) { return RealVec("Sqrt", a, [](Dbl x) { return SqrtSafe(x); }); }
// Scalars only, unlike ExprSqrt, and the result is Real even for Ints: 2 ** 3 is the Real 8.
Bool ExprPow(ExprValue **a) { return Real2("Pow", a, [](Dbl b, Dbl e) { return Pow(b, e); }); }

// --- the table ---

const ExprFunction ExprFunctions[EXPR_FUNCTIONS] = {
    {1, "Abs", OpAbs},
    {1, "Sign", OpSign},
    {1, "Sat", OpSat},
    {2, "Min", OpMin},
    {2, "Max", OpMax},
    {2, "Avg", OpAvg},
    {1, "Trunc", OpTrunc},
    {1, "Round", OpRound},
    {1, "Floor", OpFloor},
    {1, "Ceil", OpCeil},
    {1, "Frac", OpFrac},
    {2, "AlignTrunc", OpAlignTrunc},
    {2, "AlignRound", OpAlignRound},
    {2, "AlignFloor", OpAlignFloor},
    {2, "AlignCeil", OpAlignCeil},
    {1, "Ln", OpLn},
    {1, "Log2", OpLog2},
    {2, "Log", OpLog},
    {1, "Sin", OpSin},
    {1, "Cos", OpCos},
    {1, "Tan", OpTan},
    {1, "Ctg", OpCtg},
    {1, "ACos", OpACos},
    {1, "ATan", OpATan},
    {1, "DegToRad", OpDegToRad},
    {1, "RadToDeg", OpRadToDeg},
    {2, "Angle", OpAngle},
    {1, "Sqr", OpSqr},
    {1, "Cube", OpCube},
    {1, "Sqrt", ExprSqrt},
    {1, "Cbrt", OpCbrt},
    {2, "Pow", ExprPow},
    {2, "Pinch", OpPinch},
    {2, "Vec2", OpVec2},
    {3, "Vec", OpVec},
    {4, "Vec4", OpVec4},
    {1, "Len", OpLength},
    {1, "Length", OpLength},
    {1, "Len2", OpLength2},
    {1, "Length2", OpLength2},
    {2, "Dot", OpDot},
    {2, "Cross", OpCross},
    {1, "Perp", OpPerp},
    {3, "Lerp", OpLerp},
    {3, "LerpR", OpLerpR},
    {3, "LerpRS", OpLerpRS},
    {3, "LerpCube", OpLerpCube},
    {3, "LerpSmoothSin", OpLerpSmoothSin},
    {4, "LerpSmoothPow", OpLerpSmoothPow},
    {4, "LerpSmoothPinch", OpLerpSmoothPinch},
    {1, "ScaleFactor", OpScaleFactor},
    {1, "ScaleFactorR", OpScaleFactorR},
    {1, "F16To32", OpF16To32},
    {1, "F32To16", OpF32To16},
};

} // namespace KV
