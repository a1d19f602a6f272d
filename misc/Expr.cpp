// Expression calculator: errors, operator operations, the operator table, reading the text,
// implicit products, reduction, evaluation.
#include "misc/Expr.h"
#include "math/Scalar.h"
#include "misc/Char.h"
#include "misc/LinkedList.h"
#include "misc/Str.h"
#include "misc/Text.h"

#include <initializer_list>

namespace KV {

// --- errors ---

Char ExprError[EXPR_ERROR_ELMS];

Bool ExprRefuse(CChar8 *name, ExprValue **args, Int count) {
  CopyText(ExprError, name, EXPR_ERROR_ELMS);
  AppendText(ExprError, "(", EXPR_ERROR_ELMS);
  for (Int k = 0; k < count; k++) {
    if (k) AppendText(ExprError, ", ", EXPR_ERROR_ELMS);
    AppendText(ExprError, args[k]->typeName(), EXPR_ERROR_ELMS);
  }
  AppendText(ExprError, ")", EXPR_ERROR_ELMS);
  return false;
}

// --- operator operations ---

namespace {

Bool IsSmallVector(const ExprValue &v) { return v.type == EXPR_VEC2 || v.type == EXPR_VEC; }
Bool Truth(const ExprValue &v) { return v.type == EXPR_INT ? v.i != 0 : v.d != 0; } // scalars

// a = a op b per component, b a scalar (every component) or a vector (its components).
template <typename F> void Combine(ExprValue &a, const ExprValue &b, F f) {
  if (b.isScalar()) {
    Dbl s = b.asDbl();
    for (Int k = 0; k < a.dims(); k++) a.comp(k) = f(a.comp(k), s);
  } else {
    for (Int k = 0; k < b.dims(); k++) a.comp(k) = f(a.comp(k), b.comp(k));
  }
}

// The scalar-and-vector cases shared by "+", "-", "*": an Int pair by fi, other scalar pairs as
// a Real by fd, a vector with a scalar or the same vector type per component.
template <typename FI, typename FD> Bool Arithmetic(ExprValue **a, FI fi, FD fd) {
  ExprValue &x = *a[0], &y = *a[1];
  if (x.type == EXPR_INT && y.type == EXPR_INT) x.i = fi(x.i, y.i);
  else if (x.isScalar() && y.isScalar()) x.setReal(fd(x.asDbl(), y.asDbl()));
  else if (x.isVector() && (y.isScalar() || y.type == x.type)) Combine(x, y, fd);
  else return false;
  return true;
}

Bool OpMul(ExprValue **a) {
  if (Arithmetic(a, [](Int x, Int y) { return Int(UInt(x) * UInt(y)); }, [](Dbl x, Dbl y) { return x * y; }))
    return true;
  ExprValue &x = *a[0], &y = *a[1];
  if (x.isScalar() && IsSmallVector(y)) { // scalar times Vec2 or Vec; Vec4 stays refused
    Dbl s = x.asDbl();
    x = y;
    Combine(x, ExprValue::fromReal(s), [](Dbl c, Dbl f) { return c * f; });
    return true;
  }
  return ExprRefuse("*", a, 2);
}

Bool OpDiv(ExprValue **a) {
  ExprValue &x = *a[0], &y = *a[1];
  if (x.isScalar() && y.isScalar()) x.setReal(x.asDbl() / y.asDbl()); // IEEE: x/0 is infinite or NaN
  else if (x.isVector() && y.isScalar()) Combine(x, ExprValue::fromReal(1 / y.asDbl()), [](Dbl c, Dbl r) { return c * r; });
  else if (x.isVector() && y.type == x.type) Combine(x, y, [](Dbl c, Dbl d) { return c / d; });
  else return ExprRefuse("/", a, 2);
  return true;
}

// The truncating remainder; a zero divisor gives 0, and so does -1, whose INT_MIN case traps.
Bool OpMod(ExprValue **a) {
  ExprValue &x = *a[0], &y = *a[1];
  if (x.type != EXPR_INT || y.type != EXPR_INT) return ExprRefuse("%", a, 2);
  x.i = (y.i == 0 || y.i == -1) ? 0 : x.i % y.i;
  return true;
}

Bool OpAdd(ExprValue **a) {
  if (Arithmetic(a, WrapAdd, [](Dbl x, Dbl y) { return x + y; })) return true;
  ExprValue &x = *a[0], &y = *a[1];
  if (x.isScalar() && IsSmallVector(y)) { // scalar plus Vec2 or Vec; Vec4 stays refused
    Dbl s = x.asDbl();
    x = y;
    Combine(x, ExprValue::fromReal(s), [](Dbl c, Dbl f) { return c + f; });
    return true;
  }
  if (x.type == EXPR_VEC && y.type == EXPR_VEC2) { // to x and y, z kept
    x.v3.x += y.v2.x;
    x.v3.y += y.v2.y;
    return true;
  }
  return ExprRefuse("+", a, 2);
}

Bool OpSub(ExprValue **a) {
  if (Arithmetic(a, WrapSub, [](Dbl x, Dbl y) { return x - y; })) return true;
  ExprValue &x = *a[0], &y = *a[1];
  if (x.type == EXPR_VEC && y.type == EXPR_VEC2) {
    x.v3.x -= y.v2.x;
    x.v3.y -= y.v2.y;
    return true;
  }
  return ExprRefuse("-", a, 2);
}

template <typename F> Bool Bitwise(CChar8 *name, ExprValue **a, F f) {
  if (a[0]->type != EXPR_INT || a[1]->type != EXPR_INT) return ExprRefuse(name, a, 2);
  a[0]->i = f(a[0]->i, a[1]->i);
  return true;
}
Bool OpAnd(ExprValue **a) { return Bitwise("&", a, [](Int x, Int y) { return x & y; }); }
Bool OpOr(ExprValue **a) { return Bitwise("|", a, [](Int x, Int y) { return x | y; }); }
Bool OpXor(ExprValue **a) { return Bitwise("^", a, [](Int x, Int y) { return x ^ y; }); }
// Counts modulo 32, as the processor takes them; the left shift in unsigned, the right one keeps
// the sign.
Bool OpShl(ExprValue **a) { return Bitwise("<<", a, [](Int x, Int n) { return Int(UInt(x) << (n & 31)); }); }
Bool OpShr(ExprValue **a) {
  return Bitwise(">>", a, [](Int x, Int n) { return x < 0 ? ~(~x >> (n & 31)) : x >> (n & 31); });
}

// Scalars exactly (Int pairs as integers), same vector types within the double tolerance.
Bool Equality(CChar8 *name, ExprValue **a, Bool wantEqual) {
  ExprValue &x = *a[0], &y = *a[1];
  Bool equal;
  if (x.type == EXPR_INT && y.type == EXPR_INT) equal = x.i == y.i;
  else if (x.isScalar() && y.isScalar()) equal = x.asDbl() == y.asDbl();
  else if (x.type == EXPR_VEC2 && y.type == EXPR_VEC2) equal = Equal(x.v2, y.v2);
  else if (x.type == EXPR_VEC && y.type == EXPR_VEC) equal = Equal(x.v3, y.v3);
  else if (x.type == EXPR_VEC4 && y.type == EXPR_VEC4) equal = Equal(x.v4, y.v4);
  else return ExprRefuse(name, a, 2);
  x.setInt(equal == wantEqual);
  return true;
}
Bool OpEqual(ExprValue **a) { return Equality("==", a, true); }
Bool OpNotEqual(ExprValue **a) { return Equality("!=", a, false); }

// Int 1 or 0; Int pairs compared as integers, other scalar pairs as doubles.
template <typename F> Bool Order(CChar8 *name, ExprValue **a, F f) {
  ExprValue &x = *a[0], &y = *a[1];
  if (!x.isScalar() || !y.isScalar()) return ExprRefuse(name, a, 2);
  Bool r = x.type == EXPR_INT && y.type == EXPR_INT ? f(x.i, y.i) : f(x.asDbl(), y.asDbl());
  x.setInt(r);
  return true;
}
Bool OpGreater(ExprValue **a) { return Order(">", a, [](auto x, auto y) { return x > y; }); }
Bool OpLess(ExprValue **a) { return Order("<", a, [](auto x, auto y) { return x < y; }); }
Bool OpGreaterEqual(ExprValue **a) { return Order(">=", a, [](auto x, auto y) { return x >= y; }); }
Bool OpLessEqual(ExprValue **a) { return Order("<=", a, [](auto x, auto y) { return x <= y; }); }

template <typename F> Bool Logical(CChar8 *name, ExprValue **a, F f) {
  ExprValue &x = *a[0], &y = *a[1];
  if (!x.isScalar() || !y.isScalar()) return ExprRefuse(name, a, 2);
  x.setInt(f(Truth(x), Truth(y)));
  return true;
}
Bool OpLogicalAnd(ExprValue **a) { return Logical("&&", a, [](Bool x, Bool y) { return x && y; }); }
Bool OpLogicalOr(ExprValue **a) { return Logical("||", a, [](Bool x, Bool y) { return x || y; }); }
Bool OpLogicalXor(ExprValue **a) { return Logical("^^", a, [](Bool x, Bool y) { return x != y; }); }

Bool OpNot(ExprValue **a) {
  ExprValue &x = *a[0];
  switch (x.type) {
    case EXPR_INT: x.i = x.i == 0; return true;
    case EXPR_REAL: x.d = x.d == 0 ? 1.0 : 0.0; return true;
    case EXPR_VEC2: x.v2.normalize(); return true;
    case EXPR_VEC: x.v3.normalize(); return true;
    case EXPR_VEC4: x.v4.normalize(); return true;
    default: return ExprRefuse("!", a, 1);
  }
}

Bool OpComplement(ExprValue **a) {
  ExprValue &x = *a[0];
  if (x.type == EXPR_INT) x.i = ~x.i;
  else if (x.type == EXPR_MATRIX) {
    Matrix inverse;
    x.m.inverse(inverse, false);
    x.m = inverse;
  } else return ExprRefuse("~", a, 1);
  return true;
}

// Unary minus takes every type.
void Negate(ExprValue &x) {
  if (x.type == EXPR_INT) x.i = WrapSub(0, x.i);
  else if (x.type == EXPR_REAL) x.d = -x.d;
  else if (x.isVector())
    for (Int k = 0; k < x.dims(); k++) x.comp(k) = -x.comp(k);
  else if (x.type == EXPR_MATRIX)
    for (Vec *v : {&x.m.x, &x.m.y, &x.m.z, &x.m.pos}) v->negate();
}

} // namespace

// --- the operator table ---

const ExprOperator ExprOperators[EXPR_OPERATORS] = {
    {1, 0, "!", OpNot},
    {1, 0, "~", OpComplement},
    {1, 0, "//", ExprSqrt},
    {2, 1, "**", ExprPow},
    {2, 2, "*", OpMul},
    {2, 2, "/", OpDiv},
    {2, 2, "%", OpMod},
    {2, 3, "+", OpAdd},
    {2, 3, "-", OpSub},
    {2, 4, "&", OpAnd},
    {2, 4, "|", OpOr},
    {2, 4, "^", OpXor},
    {2, 5, "<<", OpShl},
    {2, 5, ">>", OpShr},
    {2, 6, "==", OpEqual},
    {2, 6, "!=", OpNotEqual},
    {2, 6, ">", OpGreater},
    {2, 6, "<", OpLess},
    {2, 6, ">=", OpGreaterEqual},
    {2, 6, "<=", OpLessEqual},
    {2, 7, "&&", OpLogicalAnd},
    {2, 7, "||", OpLogicalOr},
    {2, 7, "^^", OpLogicalXor},
    {0, 8, ",", nullptr},
    {0, 9, "(", nullptr},
    {0, 9, ")", nullptr},
};

// --- reading the text ---

namespace {

enum TokenKind : Int {
  TOKEN_OPERATOR = 1,
  TOKEN_VALUE = 2,
  TOKEN_FUNCTION = 4,
};

struct Token {
  Int kind;
  Int row; // of ExprOperators
  const ExprFunction *function;
  ExprValue value;
};

typedef LinkedListOf<Token> TokenList;

Token &Tok(LinkedListNode *node) { return TokenList::elm(node); }
Bool IsValue(LinkedListNode *node) { return node && Tok(node).kind == TOKEN_VALUE; }
Bool IsFunction(LinkedListNode *node) { return node && Tok(node).kind == TOKEN_FUNCTION; }
Bool IsOperator(LinkedListNode *node) { return node && Tok(node).kind == TOKEN_OPERATOR; }
Bool IsOperator(LinkedListNode *node, Int row) { return IsOperator(node) && Tok(node).row == row; }
Int PrecedenceOf(LinkedListNode *node) { return ExprOperators[Tok(node).row].precedence; }

// Spaces (only U+0020) and block comments; a comment without its end ends the text.
CChar *SkipSpace(CChar *t) {
  for (;;) {
    if (*t == ' ') {
      t++;
    } else if (t[0] == '/' && t[1] == '*') {
      CChar *end = t + 2;
      while (*end && !(end[0] == '*' && end[1] == '/')) end++;
      if (!*end) return end;
      t = end + 2;
    } else {
      return t;
    }
  }
}

Int DigitValue(Char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Integral while below 2^27 before each digit (so an Int never exceeds 2^31 - 1), then a Dbl.
CChar *ReadNumber(CChar *t, ExprValue &out) {
  Int radix = 10;
  if (t[0] == '0' && (t[1] == 'b' || t[1] == 'B')) radix = 2, t += 2;
  else if (t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) radix = 16, t += 2;
  Bool integral = true, fraction = false;
  UInt u = 0;
  Dbl d = 0, scale = 1;
  for (;;) {
    t = SkipSpace(t);
    if (*t == '.') {
      if (!fraction) {
        fraction = true;
        if (integral) d = u;
        integral = false;
      }
      t++;
      continue;
    }
    Int digit = DigitValue(*t);
    if (digit < 0 || digit >= radix) break;
    t++;
    if (fraction) {
      scale /= radix;
      d += digit * scale;
    } else if (!integral) {
      d = d * radix + digit;
    } else if (u < (1u << 27)) {
      u = u * UInt(radix) + UInt(digit);
    } else {
      integral = false;
      d = Dbl(u) * radix + digit;
    }
  }
  if (integral) out.setInt(Int(u));
  else out.setReal(d);
  return t;
}

Bool IsWordChar(Char c) { return (CharFlags(c) & CHARF_WORD) != 0; }

// The next operator's row, or -1 for a lone "=" (no token); false for a character that is no
// operator.
Bool ReadOperator(CChar *&t, Int &row) {
  Char c = t[0], n = t[1];
  Int len = 1;
  switch (c) {
    case '!': row = n == '=' ? (len = 2, EXPR_OP_NOT_EQUAL) : EXPR_OP_NOT; break;
    case '~': row = EXPR_OP_COMPLEMENT; break;
    case '%': row = EXPR_OP_MOD; break;
    case '&': row = n == '&' ? (len = 2, EXPR_OP_LOGICAL_AND) : EXPR_OP_AND; break;
    case '|': row = n == '|' ? (len = 2, EXPR_OP_LOGICAL_OR) : EXPR_OP_OR; break;
    case '^': row = n == '^' ? (len = 2, EXPR_OP_LOGICAL_XOR) : EXPR_OP_XOR; break;
    case '*': row = n == '*' ? (len = 2, EXPR_OP_POW) : EXPR_OP_MUL; break;
    case '/': row = n == '/' ? (len = 2, EXPR_OP_SQRT) : EXPR_OP_DIV; break;
    case '+': row = EXPR_OP_ADD; break;
    case '-': row = EXPR_OP_SUB; break;
    case ',': row = EXPR_OP_COMMA; break;
    case '(': row = EXPR_OP_OPEN; break;
    case ')': row = EXPR_OP_CLOSE; break;
    case '<':
      if (n == '<') row = EXPR_OP_SHL, len = 2;
      else if (n == '=') row = EXPR_OP_LESS_EQUAL, len = 2;
      else row = EXPR_OP_LESS;
      break;
    case '>':
      if (n == '>') row = EXPR_OP_SHR, len = 2;
      else if (n == '=') row = EXPR_OP_GREATER_EQUAL, len = 2;
      else row = EXPR_OP_GREATER;
      break;
    case '=': row = n == '=' ? (len = 2, EXPR_OP_EQUAL) : -1; break;
    default: return false;
  }
  t += len;
  return true;
}

// A name: "pi", else a function (last entry first), else a named value (last first).
Bool ResolveName(const Str &name, Token &token, const ExprNamedValue *values, Int count) {
  if (EqualText(name.text(), u"pi")) {
    token.kind = TOKEN_VALUE;
    token.value.setReal(PID);
    return true;
  }
  for (Int f = EXPR_FUNCTIONS - 1; f >= 0; f--)
    if (EqualText(ExprFunctions[f].name, name.text())) {
      token.kind = TOKEN_FUNCTION;
      token.function = &ExprFunctions[f];
      return true;
    }
  if (values)
    for (Int v = count - 1; v >= 0; v--)
      if (EqualText(values[v].name, name.text())) {
        token.kind = TOKEN_VALUE;
        token.value = values[v].value;
        return true;
      }
  return false;
}

Bool ReadTokens(TokenList &list, CChar *t, const ExprNamedValue *values, Int count) {
  for (;;) {
    t = SkipSpace(t);
    Char c = *t;
    if (!c) return true;
    if ((c >= '0' && c <= '9') || c == '.') {
      Token &token = list.add();
      token.kind = TOKEN_VALUE;
      t = ReadNumber(t, token.value);
    } else if (IsWordChar(c)) {
      CChar *start = t;
      while (IsWordChar(*t) || (*t >= '0' && *t <= '9') || *t == '.') t++;
      Str name;
      name.assign(start, Int(t - start));
      Token token{};
      if (!ResolveName(name, token, values, count)) {
        CopyText(ExprError, name.text(), EXPR_ERROR_ELMS);
        return false;
      }
      list.add() = token;
    } else {
      CChar *at = t;
      Int row;
      if (!ReadOperator(t, row)) {
        CopyText(ExprError, at, EXPR_ERROR_ELMS);
        return false;
      }
      if (row >= 0) {
        Token &token = list.add();
        token.kind = TOKEN_OPERATOR;
        token.row = row;
      }
    }
  }
}

// --- implicit products ---

// A "*" between a value and "(", and between ")" and a value, a function or "(".
void InsertImplicitProducts(TokenList &list) {
  for (LinkedListNode *node = list.first; node; node = node->next) {
    LinkedListNode *next = node->next;
    if (!next) break;
    Bool product = IsValue(node) ? IsOperator(next, EXPR_OP_OPEN)
                                 : IsOperator(node, EXPR_OP_CLOSE) &&
                                       (IsValue(next) || IsFunction(next) || IsOperator(next, EXPR_OP_OPEN));
    if (product) {
      Token &mul = TokenList::elm(list.insertBefore(next));
      mul.kind = TOKEN_OPERATOR;
      mul.row = EXPR_OP_MUL;
    }
  }
}

// --- reduction ---

// Applies the function at node to its bracketed arguments; the walk goes on at *next. False
// without a change when the tokens do not form the call, or (with ExprError) when it refuses.
Bool ApplyFunction(TokenList &list, LinkedListNode *node, LinkedListNode *&next, Bool &refused) {
  const ExprFunction &f = *Tok(node).function;
  LinkedListNode *args[4];
  LinkedListNode *q = node->next;
  if (!IsOperator(q, EXPR_OP_OPEN)) return false;
  for (Int k = 0; k < f.arity; k++) {
    q = q->next;
    if (!IsValue(q)) return false;
    args[k] = q;
    q = q->next;
    if (!IsOperator(q, k + 1 < f.arity ? EXPR_OP_COMMA : EXPR_OP_CLOSE)) return false;
  }
  LinkedListNode *close = q;
  ExprValue *values[4];
  for (Int k = 0; k < f.arity; k++) values[k] = &Tok(args[k]).value;
  if (!f.operation(values)) {
    refused = true;
    return false;
  }
  // Everything from the function to the closing bracket goes except the first value.
  for (LinkedListNode *r = node, *end = close->next; r != end;) {
    LinkedListNode *following = r->next;
    if (r != args[0]) list.remove(r);
    r = following;
  }
  next = args[0]->next;
  return true;
}

// One pass over the list: *changed when a rule applied; false when an operation refused.
Bool ReducePass(TokenList &list, Bool &changed) {
  for (LinkedListNode *t = list.first; t;) {
    LinkedListNode *p = t->prev, *n = t->next;
    LinkedListNode *pp = p ? p->prev : nullptr, *nn = n ? n->next : nullptr;
    Token &token = Tok(t);
    if (token.kind == TOKEN_FUNCTION) {
      Bool refused = false;
      LinkedListNode *next;
      if (ApplyFunction(list, t, next, refused)) {
        changed = true;
        t = next;
        continue;
      }
      if (refused) return false;
    } else if (token.kind == TOKEN_OPERATOR) {
      const ExprOperator &o = ExprOperators[token.row];
      // Unary operators apply to the next value as soon as it is one.
      if (o.arity == 1 && IsValue(n)) {
        ExprValue *args[1] = {&Tok(n).value};
        if (!o.operation(args)) return false;
        list.remove(t);
        changed = true;
        t = n->next;
        continue;
      }
      // Binary: left-associative, waiting for tighter operators on either side.
      if (o.arity == 2 && IsValue(p) && IsValue(n) && (!pp || (IsOperator(pp) && PrecedenceOf(pp) > o.precedence)) &&
          (!nn || (IsOperator(nn) && PrecedenceOf(nn) >= o.precedence))) {
        ExprValue *args[2] = {&Tok(p).value, &Tok(n).value};
        if (!o.operation(args)) return false;
        list.remove(t);
        list.remove(n);
        changed = true;
        t = p->next;
        continue;
      }
      // Unary plus and minus, binding tighter than "**".
      if ((token.row == EXPR_OP_ADD || token.row == EXPR_OP_SUB) && IsValue(n) &&
          (!p || (IsOperator(p) && Tok(p).row != EXPR_OP_CLOSE))) {
        if (token.row == EXPR_OP_SUB) Negate(Tok(n).value);
        list.remove(t);
        changed = true;
        t = n->next;
        continue;
      }
      // Brackets around one value, unless they are a call's.
      if (token.row == EXPR_OP_OPEN && IsValue(n) && IsOperator(nn, EXPR_OP_CLOSE) && !IsFunction(p)) {
        list.remove(t);
        list.remove(nn);
        changed = true;
        t = n->next;
        continue;
      }
    }
    t = t->next;
  }
  return true;
}

} // namespace

// --- evaluation ---

Bool EvalExpr(ExprValue &out, CChar *text, const ExprNamedValue *values, Int count) {
  out.type = EXPR_NONE;
  ExprError[0] = 0;
  TokenList list;
  if (!ReadTokens(list, text ? text : u"", values, count)) return false;
  InsertImplicitProducts(list);
  // Every rule removes tokens, so the passes end.
  for (Bool changed = true; changed;) {
    changed = false;
    if (!ReducePass(list, changed)) return false;
  }
  if (list.count == 1 && IsValue(list.first)) out = Tok(list.first).value;
  return true;
}

Int EvalExprInt(CChar *text, const ExprNamedValue *values, Int count) {
  ExprValue v;
  if (!EvalExpr(v, text, values, count)) return 0;
  return v.asInt(); // 0 for a matrix and for no value
}

} // namespace KV
