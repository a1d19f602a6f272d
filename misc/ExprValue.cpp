/*
 * Reads a tagged expression value as a plain number, or names its type; the tag picks the union
 * member to read, and a vector counts by its first component alone.
 */
#include "misc/ExprValue.h"
#include "math/Scalar.h"

namespace KV {

const char *ExprValue::typeName() const {
  static const char *const names[] = {nullptr, "Int", "Real", "Vec2", "Vec", "Vec4", "Matrix"};
  return (type >= 0 && type < Elms(names)) ? names[type] : nullptr;
}

Dbl ExprValue::asDbl() const {
  switch (type) {
    case EXPR_INT: return i;
    case EXPR_REAL: return d;
    case EXPR_VEC2: return v2.x;
    case EXPR_VEC: return v3.x;
    case EXPR_VEC4: return v4.x;
    default: return 0;
  }
}

Int ExprValue::asInt() const {
  if (type == EXPR_INT) return i;
  if (type < EXPR_REAL || type > EXPR_VEC4) return 0;
  Dbl x = asDbl();
  return TruncToInt(x >= 0 ? x + 0.5 : x - 0.5);
}

UInt ExprValue::asUInt() const {
  if (type == EXPR_INT) return UInt(i);
  if (type < EXPR_REAL || type > EXPR_VEC4) return 0;
  Dbl x = asDbl() + 0.5;
  // Written as a negated range test so that NaN, which fails both comparisons, returns 0 before
  // the cast.
  if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return 0;
  return UInt(ULong(Long(x)));
}

} // namespace KV
