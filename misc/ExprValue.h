// Value of the text expression calculator; the number readers of the text functions produce one too.
#pragma once
#include "misc/Types.h"
#include "math/Matrix.h"
#include "math/Vec.h"

namespace KV {

enum ExprType : Int {
  EXPR_NONE = 0, // the expression did not reduce to one value
  EXPR_INT = 1,
  EXPR_REAL = 2,
  EXPR_VEC2 = 3,
  EXPR_VEC = 4,
  EXPR_VEC4 = 5,
  EXPR_MATRIX = 6,
};

struct ExprValue {
  Int type = EXPR_NONE;
  union {
    Int i;
    Dbl d;
    VecDbl2 v2;
    VecDbl v3;
    VecDbl4 v4;
    Matrix m; // axes x, y, z, then pos
    Byte payload[48];
  };

  ExprValue() : payload{} {}
  static ExprValue fromInt(Int value) { ExprValue v; v.setInt(value); return v; }
  static ExprValue fromReal(Dbl value) { ExprValue v; v.setReal(value); return v; }

  void setInt(Int value) { type = EXPR_INT; i = value; }
  void setReal(Dbl value) { type = EXPR_REAL; d = value; }
  void setVec2(const VecDbl2 &v) { type = EXPR_VEC2; v2 = v; }
  void setVec(const VecDbl &v) { type = EXPR_VEC; v3 = v; }
  void setVec4(const VecDbl4 &v) { type = EXPR_VEC4; v4 = v; }
  void setMatrix(const Matrix &value) { type = EXPR_MATRIX; m = value; }

  Bool isScalar() const { return type == EXPR_INT || type == EXPR_REAL; }
  Bool isVector() const { return type >= EXPR_VEC2 && type <= EXPR_VEC4; }
  // For vectors: 2, 3 or 4 components, component k of them.
  Int dims() const { return type - EXPR_VEC2 + 2; }
  Dbl &comp(Int k) {
    switch (type) {
      case EXPR_VEC2: return k == 0 ? v2.x : v2.y;
      case EXPR_VEC: return k == 0 ? v3.x : (k == 1 ? v3.y : v3.z);
      default: return k == 0 ? v4.x : (k == 1 ? v4.y : (k == 2 ? v4.z : v4.w));
    }
  }
  Dbl comp(Int k) const { return const_cast<ExprValue *>(this)->comp(k); }

  const char *typeName() const;
  Dbl asDbl() const;   // Int converted; reals and vectors: first component; else 0
  // Reals and vectors: the first component rounded half away from zero, trunc(x +- 0.5); beyond
  // the Int range the nearest end, NaN 0 (where a plain conversion would be undefined).
  Int asInt() const;
  // Reals and vectors: trunc(x + 0.5) as a 64-bit integer, its low 32 bits; 0 beyond the 64-bit
  // range and for NaN.
  UInt asUInt() const;
};
static_assert(sizeof(Matrix) == 48, "the matrix payload is twelve Flt");

} // namespace KV
