// Text expression calculator: reads a line such as 2*(3+4), 0x10 << 2 or Length(Vec(1,2,2)) into
// tokens and reduces them to one ExprValue. Sections: errors, evaluation, operators and functions.
#pragma once
#include "misc/ExprValue.h"

namespace KV {

// --- errors ---

// Text of the last failure, cut to 127 characters; emptied when an evaluation starts. One buffer
// for the process: evaluations on several threads overwrite each other's text.
constexpr Int EXPR_ERROR_ELMS = 128;
extern Char ExprError[EXPR_ERROR_ELMS];

// --- evaluation ---

// A value the caller names for the expression; names compare without case.
struct ExprNamedValue {
  CChar *name;
  ExprValue value;
};

// False when a token cannot be read or an operation refuses its operand types (ExprError says
// which). Otherwise true, with out the single value left, or out's type EXPR_NONE when the
// expression did not reduce to one value. Of equal names the later value wins.
Bool EvalExpr(ExprValue &out, CChar *text, const ExprNamedValue *values = nullptr, Int count = 0);
// Int results as they are; reals and vectors: the first component rounded half away from zero;
// failures, matrices and expressions without one value: 0.
Int EvalExprInt(CChar *text, const ExprNamedValue *values = nullptr, Int count = 0);

// --- operators and functions ---

// Writes its result into *args[0] and returns true, or sets ExprError and returns false.
typedef Bool (*ExprOperation)(ExprValue **args);

// A lower precedence number binds tighter; arity 0: separators and brackets, no operation.
struct ExprOperator {
  Int arity, precedence;
  CChar8 *text;
  ExprOperation operation;
};
enum ExprOperatorRow : Int {
  EXPR_OP_NOT, EXPR_OP_COMPLEMENT, EXPR_OP_SQRT, EXPR_OP_POW, EXPR_OP_MUL, EXPR_OP_DIV, EXPR_OP_MOD,
  EXPR_OP_ADD, EXPR_OP_SUB, EXPR_OP_AND, EXPR_OP_OR, EXPR_OP_XOR, EXPR_OP_SHL, EXPR_OP_SHR, EXPR_OP_EQUAL,
  EXPR_OP_NOT_EQUAL, EXPR_OP_GREATER, EXPR_OP_LESS, EXPR_OP_GREATER_EQUAL, EXPR_OP_LESS_EQUAL,
  EXPR_OP_LOGICAL_AND, EXPR_OP_LOGICAL_OR, EXPR_OP_LOGICAL_XOR, EXPR_OP_COMMA, EXPR_OP_OPEN, EXPR_OP_CLOSE,
  EXPR_OPERATORS
};
extern const ExprOperator ExprOperators[EXPR_OPERATORS];

// Searched by name without case, from the last entry to the first.
struct ExprFunction {
  Int arity; // 1..4
  CChar8 *name;
  ExprOperation operation;
};
constexpr Int EXPR_FUNCTIONS = 54;
extern const ExprFunction ExprFunctions[EXPR_FUNCTIONS];

// Shared by the operators "//" and "**".
Bool ExprSqrt(ExprValue **args);
Bool ExprPow(ExprValue **args);

// ExprError = name(type names of the count arguments); returns false.
Bool ExprRefuse(CChar8 *name, ExprValue **args, Int count);

} // namespace KV
