/*
 * Runs the expression evaluator over tables that pair a text with an expected value or an expected
 * error. ExpectCases evaluates each row and passes the result to ExpectValue, which checks the
 * type before it reads the member belonging to that type. ExpectErrors wants a false return, an
 * emptied value and the exact text in ExprError, which has to be read before the next evaluation
 * replaces it. A third outcome has its own test: the text can be read but does not reduce to one
 * value, which returns true with type EXPR_NONE. Variables are supplied as an array of named
 * values with a count.
 */
#include "misc/Expr.h"
#include "math/Scalar.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

using namespace KV;

namespace {

// Makes texts printable in failure messages: a null pointer gives an empty string, and characters
// from 128 up become "?".
std::string Narrow(CChar *text) {
  std::string s;
  for (; text && *text; text++) s += *text < 128 ? char(*text) : '?';
  return s;
}

struct Case {
  CChar *text;
  Int type;
  // A Dbl holds each 32-bit integer exactly, so INT_MIN and INT_MAX can stand in this table too.
  // Components that a row leaves out are 0.
  Dbl c[4];         // Int value, Real value or the components
  Dbl tol = 1e-12;  // relative; single-precision functions get more
};

void ExpectValue(const ExprValue &v, const Case &k) {
  std::string text = Narrow(k.text);
  // The assertion leaves this function on a wrong type, so the switch below does not read a member
  // that was not set.
  ASSERT_EQ(v.type, k.type) << text;
  // Infinity needs an exact comparison, because infinity minus infinity is not a number and would
  // fail any tolerance. Otherwise the tolerance grows with the expected value but not below that
  // for 1, so an expected 0 still has some room: 3000000000 at 1e-12 may be off by 0.003.
  auto near = [&](Dbl got, Dbl want) {
    if (std::isinf(want)) EXPECT_EQ(got, want) << text;
    else EXPECT_NEAR(got, want, k.tol * std::max(1.0, std::fabs(want))) << text;
  };
  switch (v.type) {
    case EXPR_INT: EXPECT_EQ(v.i, Int(k.c[0])) << text; break;
    case EXPR_REAL: near(v.d, k.c[0]); break;
    case EXPR_VEC2: near(v.v2.x, k.c[0]), near(v.v2.y, k.c[1]); break;
    case EXPR_VEC: near(v.v3.x, k.c[0]), near(v.v3.y, k.c[1]), near(v.v3.z, k.c[2]); break;
    case EXPR_VEC4: near(v.v4.x, k.c[0]), near(v.v4.y, k.c[1]), near(v.v4.z, k.c[2]), near(v.v4.w, k.c[3]); break;
    default: break;
  }
}

void ExpectCases(const Case *cases, Int count, const ExprNamedValue *values = nullptr, Int valueCount = 0) {
  for (Int i = 0; i < count; i++) {
    ExprValue v;
    // A text that cannot be evaluated ends the table here, while a wrong value is reported by
    // ExpectValue and the next row still runs.
    ASSERT_TRUE(EvalExpr(v, cases[i].text, values, valueCount))
        << Narrow(cases[i].text) << ": " << Narrow(ExprError);
    EXPECT_EQ(ExprError[0], 0) << Narrow(cases[i].text);
    ExpectValue(v, cases[i]);
  }
}

struct ErrorCase {
  CChar *text;
  CChar *error;
};

void ExpectErrors(const ErrorCase *cases, Int count, const ExprNamedValue *values = nullptr, Int valueCount = 0) {
  for (Int i = 0; i < count; i++) {
    ExprValue v;
    // Preset so that EXPR_NONE afterwards proves that the failed evaluation cleared the value.
    v.setInt(5);
    EXPECT_FALSE(EvalExpr(v, cases[i].text, values, valueCount)) << Narrow(cases[i].text);
    EXPECT_EQ(v.type, EXPR_NONE) << Narrow(cases[i].text);
    EXPECT_EQ(std::u16string(ExprError), std::u16string(cases[i].error)) << Narrow(cases[i].text);
    // Comes last because it evaluates the text again and so rewrites ExprError. The integer form
    // shows a failure only as 0.
    EXPECT_EQ(EvalExprInt(cases[i].text, values, valueCount), 0) << Narrow(cases[i].text);
  }
}

// A scale of 2 moved to (1, 2, 3), for the matrix operations.
ExprNamedValue MatrixValue() {
  ExprNamedValue m{u"M", {}};
  m.value.setMatrix(Matrix(Vec(2, 0, 0), Vec(0, 2, 0), Vec(0, 0, 2), Vec(1, 2, 3)));
  return m;
}

} // namespace

// --- reading and reduction ---

TEST(Expr, EdgeCaseTable) {
  // Some rows differ from C or from usual algebra. The sign is applied before the power, so -2**2
  // is (-2)**2 = 4, and powers group from the left, so 2**3**2 is 8**2 = 64. In 1 << 2 & 3 the "&"
  // goes first: 2 & 3 = 2, then 1 << 2 = 4. "/" gives a Real even for two integers. Blanks inside
  // a number are skipped, and a second point is ignored, so 1.2.3 reads as 1.23.
  const Case cases[] = {
      {u"1+2*3", EXPR_INT, {7}},
      {u"(1+2)*3", EXPR_INT, {9}},
      {u"2(3+4)", EXPR_INT, {14}},
      {u"7/2", EXPR_REAL, {3.5}},
      {u"-7/2", EXPR_REAL, {-3.5}},
      {u"1 + 2 & 3", EXPR_INT, {3}},
      {u"1 << 2 & 3", EXPR_INT, {4}},
      {u"1 < 2 == 1", EXPR_INT, {1}},
      {u"-2**2", EXPR_REAL, {4}},
      {u"2**3**2", EXPR_REAL, {64}},
      {u"8-3-2", EXPR_INT, {3}},
      {u"0x1F", EXPR_INT, {31}},
      {u"0b101", EXPR_INT, {5}},
      {u"0x1.8", EXPR_REAL, {1.5}},
      {u"1 000", EXPR_INT, {1000}},
      {u"1.2.3", EXPR_REAL, {1.23}},
      {u"1342177279", EXPR_INT, {1342177279}},
      {u"0x7FFFFFFF", EXPR_INT, {2147483647}},
      {u"1342177280", EXPR_REAL, {1342177280}},
      {u"3000000000", EXPR_REAL, {3000000000.0}},
      {u"0x80000000", EXPR_REAL, {2147483648.0}},
      {u"PI", EXPR_REAL, {PID}},
      {u"Pi", EXPR_REAL, {PID}},
      {u"pi", EXPR_REAL, {PID}},
      {u"sqrt(4)", EXPR_REAL, {2}},
      {u"5 /* unclosed", EXPR_INT, {5}},
      {u"Vec(1,1,1)+Vec2(1,2)", EXPR_VEC, {2, 3, 1}},
      {u"!Vec(3,0,4)", EXPR_VEC, {0.6, 0, 0.8}},
      {u"Vec(1,2,3) == Vec(1,2,3.0000001)", EXPR_INT, {1}},
      {u"1 == 1.0000001", EXPR_INT, {0}},
  };
  // Decimal literals turn Real from 1342177280 on, well before the end of the Int range, while
  // hexadecimal ones stay Int up to 0x7FFFFFFF. Adding a Vec2 to a Vec leaves z as it is, and "!"
  // scales a vector to length 1: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). Vectors that
  // differ by 1e-7 compare as equal here, Real numbers do not.
  ExpectCases(cases, Elms(cases));
}

TEST(Expr, PrecedenceAndAssociativity) {
  // "//" before a value is the square root and not a comment, so //16 + 1 is 4 + 1 = 5. In 6 & 3
  // << 1 the result is (6 & 3) << 1 = 4, where C would give 6. The logical operators accept Real
  // operands and give an Int of 0 or 1, so 0 || 2 is 1.
  const Case cases[] = {
      {u"2*3-1", EXPR_INT, {5}},
      {u"1-2*3", EXPR_INT, {-5}},
      {u"2*-3+1", EXPR_INT, {-5}},
      {u"1 - -2", EXPR_INT, {3}},
      {u"(1)-2", EXPR_INT, {-1}},   // a ")" before "-" makes it binary
      {u"+-+3", EXPR_INT, {-3}},
      {u"!1+1", EXPR_INT, {1}},      // unary binds tighter
      {u"!(1)+1", EXPR_INT, {1}},
      {u"~0 & 7", EXPR_INT, {7}},
      {u"//16 + 1", EXPR_REAL, {5}},
      {u"2**-1", EXPR_REAL, {0.5}},
      {u"1 << 1 + 1", EXPR_INT, {4}},   // "+" before the shift
      {u"6 & 3 << 1", EXPR_INT, {4}},   // the bitwise operators bind tighter than the shifts
      {u"1 | 2 == 3", EXPR_INT, {1}},   // and tighter than the comparisons
      {u"1 < 2 && 3 < 2", EXPR_INT, {0}},
      {u"0 || 2", EXPR_INT, {1}},
      {u"1 ^^ 1", EXPR_INT, {0}},
      {u"1 ^^ 0.0", EXPR_INT, {1}},
      {u"2 != 3", EXPR_INT, {1}},
      {u"3 >= 3.0", EXPR_INT, {1}},
      {u"2.5 <= 2", EXPR_INT, {0}},
      {u"2 > 1.5", EXPR_INT, {1}},
      {u"Min(1+2, 3*4)", EXPR_INT, {3}},
      {u"Max(Min(1, 2), Abs(-5))", EXPR_INT, {5}},
      {u"Sqrt((4))", EXPR_REAL, {2}},
      {u"(1)2", EXPR_INT, {2}},
      {u"(2)Sqrt(4)", EXPR_REAL, {4}},
      {u"(1)(2)", EXPR_INT, {2}},
      {u"2(3)(4)", EXPR_INT, {24}},
  };
  // A value straight after ")" or a "(" straight after a value multiplies, as in 2(3)(4) = 24 and
  // (2)Sqrt(4) = 4.
  ExpectCases(cases, Elms(cases));
}

TEST(Expr, NumberAndNameForms) {
  const Case cases[] = {
      {u"1.", EXPR_REAL, {1}},
      {u".5", EXPR_REAL, {0.5}},
      {u"0b1.1", EXPR_REAL, {1.5}},
      {u"0XfF", EXPR_INT, {255}},
      {u"1/*x*/2", EXPR_INT, {12}},   // comments between digits too
      {u"1 .5", EXPR_REAL, {1.5}},
      {u"  /* a */ 3 /* b */ ", EXPR_INT, {3}},
      {u"0x7FFFFFF * 16 + 15", EXPR_INT, {2147483647}},
      {u"123456789012", EXPR_REAL, {123456789012.0}},
      {u"SIN(0)", EXPR_REAL, {0}},
      {u"2*Pi", EXPR_REAL, {2 * PID}},
  };
  ExpectCases(cases, Elms(cases));
}

// A true return says only that the text could be read, so a caller has to look at the type as
// well. A name after a number does not multiply, unlike a bracket, which is why 2pi stays
// unreduced. A wrong number of arguments, as in Min(1), also ends here, while wrong argument types
// are reported as an error.
TEST(Expr, ExpressionsWithoutOneValue) {
  // True, with nothing reduced to one value: out's type EXPR_NONE.
  CChar *texts[] = {u"1 = 2", u"Sin 1", u"(1", u"", u"   ", u"/* only */", u",", u"+", u"pi 2", u"2pi",
                    u"Min(1)", u"Vec2(1,2,3)", u"())", u"1)"};
  for (CChar *text : texts) {
    ExprValue v;
    // A leftover Int 1 would show if the evaluation did not reset the value.
    v.setInt(1);
    EXPECT_TRUE(EvalExpr(v, text)) << Narrow(text);
    EXPECT_EQ(v.type, EXPR_NONE) << Narrow(text);
    EXPECT_EQ(EvalExprInt(text), 0) << Narrow(text);
  }
  ExprValue v;
  // A null text behaves like an empty one.
  EXPECT_TRUE(EvalExpr(v, nullptr));
  EXPECT_EQ(v.type, EXPR_NONE);
}

TEST(Expr, ReadingErrors) {
  std::u16string longName(200, u'x'), longRest = u"$" + std::u16string(200, u'y');
  // An unreadable character reports the rest of the text from that point on, so "1 $ 2" gives "$
  // 2". An unknown name reports just the name, so foo+1 gives "foo". In 1e5 the number ends after
  // the 1, and e5 is then looked up as a name.
  const ErrorCase cases[] = {
      {u"1 $ 2", u"$ 2"},
      {u"foo+1", u"foo"},
      {u"1\t+2", u"\t+2"}, // a tab is not skipped
      {u"1e5", u"e5"},     // no exponent syntax
      {u"a.b+1", u"a.b"},
      {u"1 + ;", u";"},
  };
  ExpectErrors(cases, Elms(cases));

  ExprValue v;
  EXPECT_FALSE(EvalExpr(v, longName.c_str()));
  EXPECT_EQ(std::u16string(ExprError), longName.substr(0, 127)); // cut to 127
  // The 127 characters are counted from the "$" where reading stopped, not from the start of the
  // text.
  EXPECT_FALSE(EvalExpr(v, (u"1 " + longRest).c_str()));
  EXPECT_EQ(std::u16string(ExprError), longRest.substr(0, 127));
  EXPECT_TRUE(EvalExpr(v, u"1"));
  EXPECT_EQ(ExprError[0], 0); // emptied by the next evaluation
}

// --- operator types ---

TEST(Expr, VectorArithmetic) {
  // Operators between vectors work component by component, and a single number is applied to each
  // component: 1 + Vec2(1,2) is (2, 3). "!" has two meanings: it normalizes a vector, but on a
  // number it is a logical not that keeps the type, so !0.0 is the Real 1 and !0 the Int 1.
  const Case cases[] = {
      {u"2*Vec2(1,2)", EXPR_VEC2, {2, 4}},
      {u"Vec(1,2,3)*0.5", EXPR_VEC, {0.5, 1, 1.5}},
      {u"Vec(1,2,3)*Vec(2,2,2)", EXPR_VEC, {2, 4, 6}},
      {u"Vec4(1,2,3,4)*Vec4(2,2,2,2)", EXPR_VEC4, {2, 4, 6, 8}},
      {u"Vec4(1,2,3,4)*2", EXPR_VEC4, {2, 4, 6, 8}},
      {u"Vec2(2,4)/2", EXPR_VEC2, {1, 2}},
      {u"Vec(2,4,6)/Vec(2,4,3)", EXPR_VEC, {1, 1, 2}},
      {u"1+Vec2(1,2)", EXPR_VEC2, {2, 3}},
      {u"Vec(1,2,3)+1", EXPR_VEC, {2, 3, 4}},
      {u"Vec4(1,2,3,4)+Vec4(1,1,1,1)", EXPR_VEC4, {2, 3, 4, 5}},
      {u"Vec(1,2,3)-Vec2(1,1)", EXPR_VEC, {0, 1, 3}},
      {u"Vec2(1,2)-1", EXPR_VEC2, {0, 1}},
      {u"-Vec4(1,-2,3,-4)", EXPR_VEC4, {-1, 2, -3, 4}},
      {u"+Vec2(1,2)", EXPR_VEC2, {1, 2}},
      {u"!Vec2(0,0)", EXPR_VEC2, {0, 0}}, // a zero vector stays zero
      {u"!Vec4(2,0,0,0)", EXPR_VEC4, {1, 0, 0, 0}},
      {u"Vec2(1,2) != Vec2(1,2.1)", EXPR_INT, {1}},
      {u"Vec4(1,2,3,4) == Vec4(1,2,3,4.000001)", EXPR_INT, {0}},
      {u"!0.0", EXPR_REAL, {1}},
      {u"!2.5", EXPR_REAL, {0}},
      {u"!0", EXPR_INT, {1}},
  };
  ExpectCases(cases, Elms(cases));
}

TEST(Expr, RefusedOperandTypes) {
  ExprNamedValue m = MatrixValue();
  // The error names the operator and the operand types from left to right. The order matters: Vec
  // + Vec2 works but Vec2 + Vec is refused, and Vec4 * 2 works but 2.0 * Vec4 is refused. "//" and
  // "**" are reported under the function names Sqrt and Pow.
  const ErrorCase cases[] = {
      {u"Vec2(1,2)+Vec(1,1,1)", u"+(Vec2, Vec)"},
      {u"1.5 % 2", u"%(Real, Int)"},
      {u"1 + Vec4(1,2,3,4)", u"+(Int, Vec4)"},
      {u"2.0 * Vec4(1,2,3,4)", u"*(Real, Vec4)"},
      {u"Vec(1,2,3) * Vec2(1,2)", u"*(Vec, Vec2)"},
      {u"1 - Vec2(1,2)", u"-(Int, Vec2)"},
      {u"1 / Vec2(1,2)", u"/(Int, Vec2)"},
      {u"1.0 & 1", u"&(Real, Int)"},
      {u"1 | Vec2(1,1)", u"|(Int, Vec2)"},
      {u"1 << 1.0", u"<<(Int, Real)"},
      {u"Vec2(1,2) == Vec(1,2,3)", u"==(Vec2, Vec)"},
      {u"M != M", u"!=(Matrix, Matrix)"},
      {u"Vec2(1,2) < Vec2(3,4)", u"<(Vec2, Vec2)"},
      {u"Vec(1,2,3) && 1", u"&&(Vec, Int)"},
      {u"~1.5", u"~(Real)"},
      {u"!M", u"!(Matrix)"},
      {u"M + 1", u"+(Matrix, Int)"},
      {u"//M", u"Sqrt(Matrix)"},
      {u"Vec2(1,2)**2", u"Pow(Vec2, Int)"},
      {u"1 + (2 + Vec4(1,1,1,1))", u"+(Int, Vec4)"}, // the inner refusal stops everything
  };
  // M has to be passed in, or the rows that use it would fail as an unknown name instead of a
  // refused type.
  ExpectErrors(cases, Elms(cases), &m, 1);
}

TEST(Expr, MatrixValues) {
  ExprNamedValue m = MatrixValue();
  ExprValue v;
  // "~" inverts a matrix, while on an Int it flips the bits.
  ASSERT_TRUE(EvalExpr(v, u"~M", &m, 1));
  ASSERT_EQ(v.type, EXPR_MATRIX);
  // The inverse scales by 1/2 and moves by -(1, 2, 3)/2.
  EXPECT_FLOAT_EQ(v.m.x.x, 0.5f);
  EXPECT_FLOAT_EQ(v.m.y.y, 0.5f);
  EXPECT_FLOAT_EQ(v.m.z.z, 0.5f);
  EXPECT_FLOAT_EQ(v.m.pos.x, -0.5f);
  EXPECT_FLOAT_EQ(v.m.pos.y, -1.0f);
  EXPECT_FLOAT_EQ(v.m.pos.z, -1.5f);

  // The minus negates the elements one by one, position included, so the result is not the
  // inverse.
  ASSERT_TRUE(EvalExpr(v, u"-M", &m, 1));
  ASSERT_EQ(v.type, EXPR_MATRIX);
  EXPECT_EQ(v.m.x.x, -2.0f);
  EXPECT_EQ(v.m.pos.z, -3.0f);
  // Abs also works on single elements, so it turns -M back into M.
  ASSERT_TRUE(EvalExpr(v, u"Abs(-M)", &m, 1));
  EXPECT_EQ(v.m.x.x, 2.0f);
  EXPECT_EQ(v.m.pos.y, 2.0f);
  EXPECT_EQ(v.m.x.y, 0.0f);
  EXPECT_EQ(EvalExprInt(u"M", &m, 1), 0); // a matrix gives no integer
}

TEST(Expr, IntegerArithmeticWrapsAndNeverTraps) {
  // INT_MIN is written as 1 << 31 because 0x80000000 would be read as a Real. Results keep their
  // low 32 bits: 0x7FFFFFFF * 2 = 4294967294 becomes -2, and Sqr(0x10000) = 2^32 becomes 0. A
  // shift count keeps its low five bits, so -1 shifts by 31 and 40 by 8. The remainder by 0 or -1
  // is 0; the x86 divide instruction would trap on a zero divisor, and on INT_MIN with -1.
  const Case cases[] = {
      {u"0x7FFFFFFF + 1", EXPR_INT, {Dbl(INT_MIN)}},
      {u"(1 << 31) - 1", EXPR_INT, {INT_MAX}},
      {u"0x7FFFFFFF * 2", EXPR_INT, {-2}},
      {u"-(1 << 31)", EXPR_INT, {Dbl(INT_MIN)}},
      {u"(1 << 31) % -1", EXPR_INT, {0}},
      {u"5 % -1", EXPR_INT, {0}},
      {u"(1 << 31) % 0", EXPR_INT, {0}},
      {u"-7 % 2", EXPR_INT, {-1}}, // the sign of the dividend
      {u"7 % -2", EXPR_INT, {1}},
      {u"(1 << 31) / -1", EXPR_REAL, {2147483648.0}}, // "/" divides in double precision
      {u"1 / 0", EXPR_REAL, {INFINITY}},
      {u"-1 / 0", EXPR_REAL, {-INFINITY}},
      {u"1 << 32", EXPR_INT, {1}}, // counts modulo 32
      {u"1 << 33", EXPR_INT, {2}},
      {u"1 << -1", EXPR_INT, {Dbl(INT_MIN)}},
      {u"-8 >> 1", EXPR_INT, {-4}}, // keeps the sign
      {u"-1 >> 40", EXPR_INT, {-1}},
      {u"(1 << 31) >> 31", EXPR_INT, {-1}},
      {u"0x40000000 >> 30", EXPR_INT, {1}},
      {u"3 << 30", EXPR_INT, {-1073741824}},
      {u"Sqr(0x10000)", EXPR_INT, {0}},
      {u"Cube(0x800)", EXPR_INT, {0}},
      {u"Cube(0x600)", EXPR_INT, {-671088640}}, // 1536^3 - 2^32
      {u"Abs(1 << 31)", EXPR_INT, {Dbl(INT_MIN)}},
      {u"Trunc(10**20)", EXPR_INT, {INT_MAX}}, // out of range: the nearest end
      {u"Round(-(10**20))", EXPR_INT, {Dbl(INT_MIN)}},
  };
  ExpectCases(cases, Elms(cases));
  ExprValue v;
  // Kept out of the table because a NaN is not equal to anything, itself included, so no expected
  // value could match it.
  ASSERT_TRUE(EvalExpr(v, u"0 / 0"));
  EXPECT_EQ(v.type, EXPR_REAL);
  EXPECT_TRUE(std::isnan(v.d));
  EXPECT_EQ(EvalExprInt(u"0 / 0"), 0);
}

TEST(Expr, NamedValues) {
  // x is listed as 3 and again as X with 4, so x*2 gives 8 and speed*x gives (1, 2) * 4 = (4, 8).
  // The entry named sin does not hide the function, so Sin(0) is still 0.
  ExprNamedValue values[4] = {{u"x", {}}, {u"Speed", {}}, {u"X", {}}, {u"sin", {}}};
  values[0].value.setInt(3);
  values[1].value.setVec2(VecDbl2(1, 2));
  values[2].value.setInt(4); // later entry wins, without regard to case
  values[3].value.setInt(9); // functions come first
  const Case cases[] = {
      {u"x*2", EXPR_INT, {8}},
      {u"speed*x", EXPR_VEC2, {4, 8}},
      {u"Sin(0)", EXPR_REAL, {0}},
  };
  ExpectCases(cases, Elms(cases), values, Elms(values));
  const ErrorCase errors[] = {{u"y+1", u"y"}};
  ExpectErrors(errors, Elms(errors), values, Elms(values));
  // The count decides and not the pointer: the array is there, but with 0 entries x is unknown,
  // and the error turns into 0.
  EXPECT_EQ(EvalExprInt(u"x", values, 0), 0); // count 0: none
}

TEST(Expr, EvalExprIntRounding) {
  struct IntCase {
    CChar *text;
    Int value;
  };
  // Halves go away from zero: 3.5 gives 4 and -2.5 gives -3. A vector is represented by its x
  // component, values beyond the Int range stop at its nearest end, and the unknown name foo gives
  // 0.
  const IntCase cases[] = {
      {u"7/2", 4}, {u"-7/2", -4}, {u"2.4", 2}, {u"-2.4", -2}, {u"-2.5", -3}, {u"Vec(2.5, 9, 9)", 3},
      {u"Vec4(-0.5,0,0,0)", -1}, {u"42", 42}, {u"10**20", INT_MAX}, {u"-(10**20)", INT_MIN}, {u"foo", 0},
  };
  for (const IntCase &c : cases) EXPECT_EQ(EvalExprInt(c.text), c.value) << Narrow(c.text);
}

TEST(Expr, ValueConversions) {
  EXPECT_EQ(ExprValue().typeName(), nullptr);
  const char *names[] = {"Int", "Real", "Vec2", "Vec", "Vec4", "Matrix"};
  // The index t - 1 relies on EXPR_INT being 1 and on the types following each other in the order
  // of names. A new type in between needs its name at the same place.
  for (Int t = EXPR_INT; t <= EXPR_MATRIX; t++) {
    ExprValue v;
    v.type = t;
    EXPECT_STREQ(v.typeName(), names[t - 1]);
  }
  ExprValue r = ExprValue::fromReal(3000000000.0);
  // 3000000000 fits an unsigned integer but not a signed one, so the same value converts exactly
  // here and is limited to INT_MAX by asInt.
  EXPECT_EQ(r.asUInt(), 3000000000u);
  EXPECT_EQ(r.asInt(), INT_MAX);
  EXPECT_EQ(r.asDbl(), 3000000000.0);
  // Truncation gives 4294967296 = 2^32, whose low 32 bits are 0.
  EXPECT_EQ(ExprValue::fromReal(4294967296.4).asUInt(), 0u); // the low 32 bits
  EXPECT_EQ(ExprValue::fromReal(-1.0).asUInt(), 0u);           // trunc(-0.5)
  EXPECT_EQ(ExprValue::fromReal(1e30).asUInt(), 0u);           // beyond 64 bits
  EXPECT_EQ(ExprValue::fromReal(NAN).asInt(), 0);
  // An Int keeps its bit pattern when read as unsigned, whereas the Real -1.0 ends up as 0.
  EXPECT_EQ(ExprValue::fromInt(-1).asUInt(), 0xFFFFFFFFu);
  EXPECT_EQ(ExprValue::fromInt(-7).asDbl(), -7.0);
  // A matrix has no single number to offer, so the three conversions give 0.
  ExprValue m = MatrixValue().value;
  EXPECT_EQ(m.asDbl(), 0.0);
  EXPECT_EQ(m.asInt(), 0);
  EXPECT_EQ(m.asUInt(), 0u);
}

// --- functions ---

TEST(ExprFunctions, EdgeCaseTable) {
  // The Align functions divide, round and multiply back: 7 / 5 = 1.4 rounds to 1 and gives 5, or
  // up to 2 and gives 10, and -1 / 5 = -0.2 goes down to -1 and gives -5. Frac measures from the
  // next lower integer, so -0.25 - (-1) = 0.75. Two Int arguments keep Min an Int, but one Real
  // makes the result Real even when the Int is chosen.
  const Case cases[] = {
      {u"Trunc(-2.7)", EXPR_INT, {-2}},
      {u"Round(-2.5)", EXPR_INT, {-3}},
      {u"Floor(-2.5)", EXPR_INT, {-3}},
      {u"Ceil(2.1)", EXPR_INT, {3}},
      {u"Frac(-0.25)", EXPR_REAL, {0.75}},
      {u"Frac(3)", EXPR_REAL, {0}},
      {u"AlignRound(7, 5)", EXPR_REAL, {5}},
      {u"AlignCeil(7, 5)", EXPR_REAL, {10}},
      {u"AlignFloor(-1, 5)", EXPR_REAL, {-5}},
      {u"AlignTrunc(-1, 5)", EXPR_REAL, {0}},
      {u"Min(2, 3.5)", EXPR_REAL, {2}},
      {u"Min(2, 3)", EXPR_INT, {2}},
      {u"Avg(1, 2)", EXPR_REAL, {1.5}},
      {u"Sat(5)", EXPR_INT, {1}},
      {u"Sat(-5)", EXPR_INT, {0}},
      {u"Sign(-0.5)", EXPR_REAL, {-1}},
      {u"Angle(0, 1)", EXPR_REAL, {PID_2}},
      {u"DegToRad(180)", EXPR_REAL, {PID}},
      {u"Sqrt(-4)", EXPR_REAL, {0}},
      {u"Cbrt(-8)", EXPR_REAL, {-2}},
      {u"Sqr(Vec2(2, 3))", EXPR_VEC2, {4, 9}},
      {u"Len(Vec(3, 4, 0))", EXPR_REAL, {5}},
      {u"Length(Vec(3, 4, 0))", EXPR_REAL, {5}},
      {u"Len2(Vec2(1, 2))", EXPR_REAL, {5}},
      {u"F16To32(15360)", EXPR_REAL, {1}},
      {u"F32To16(1)", EXPR_INT, {15360}},
      {u"ScaleFactor(-1)", EXPR_REAL, {0.5}},
      {u"ScaleFactorR(0.5)", EXPR_REAL, {-1}},
  };
  // 15360 is 0x3C00, the half-precision pattern of 1. The root of a negative number is 0 instead
  // of NaN, though Cbrt keeps the sign. Angle takes x before y, so (0, 1) lies a quarter turn
  // round.
  ExpectCases(cases, Elms(cases));
}

TEST(ExprFunctions, EveryFamily) {
  // Rows that carry 1e-6 as a third entry use the wider tolerance. LerpR gives the position of the
  // last argument between the first two without a limit, (6 - 2) / (4 - 2) = 2, and LerpRS cuts
  // this to 1. Log takes the base second. ACos(2) is outside the domain and gives 0, and Ctg(0)
  // gives 0 instead of infinity.
  const Case cases[] = {
      {u"Abs(-3)", EXPR_INT, {3}},
      {u"Abs(-2.5)", EXPR_REAL, {2.5}},
      {u"Abs(Vec(-1, 2, -3))", EXPR_VEC, {1, 2, 3}},
      {u"Sign(-7)", EXPR_INT, {-1}},
      {u"Sign(Vec2(-3, 0))", EXPR_VEC2, {-1, 0}},
      {u"Sat(1.5)", EXPR_REAL, {1}},
      {u"Sat(Vec(2, -1, 0.5))", EXPR_VEC, {1, 0, 0.5}},
      {u"Max(Vec2(1, 5), Vec2(3, 2))", EXPR_VEC2, {3, 5}},
      {u"Max(2, 3)", EXPR_INT, {3}},
      {u"Avg(Vec2(0, 2), Vec2(2, 4))", EXPR_VEC2, {1, 3}},
      {u"Round(2.5)", EXPR_INT, {3}},
      {u"Floor(2)", EXPR_INT, {2}},
      {u"Ceil(-2.1)", EXPR_INT, {-2}},
      {u"Trunc(5)", EXPR_INT, {5}},
      {u"Ln(1)", EXPR_REAL, {0}},
      {u"Log2(8)", EXPR_REAL, {3}},
      {u"Log(100, 10)", EXPR_REAL, {2}},
      {u"Sin(pi/2)", EXPR_REAL, {1}},
      {u"Cos(0)", EXPR_REAL, {1}},
      {u"Tan(pi/4)", EXPR_REAL, {1}},
      {u"Ctg(0)", EXPR_REAL, {0}},
      {u"Ctg(pi/4)", EXPR_REAL, {1}, 1e-6},
      {u"ACos(2)", EXPR_REAL, {0}}, // limited to 0..pi
      {u"ACos(-1)", EXPR_REAL, {PID}},
      {u"ATan(1)", EXPR_REAL, {PID / 4}},
      {u"RadToDeg(pi)", EXPR_REAL, {180}},
      {u"Cube(-3)", EXPR_INT, {-27}},
      {u"Cube(0.5)", EXPR_REAL, {0.125}},
      {u"Sqrt(9)", EXPR_REAL, {3}},
      {u"Sqrt(Vec2(4, -1))", EXPR_VEC2, {2, 0}},
      {u"Cbrt(Vec2(8, -27))", EXPR_VEC2, {2, -3}},
      {u"Pow(2, 10)", EXPR_REAL, {1024}},
      {u"Pinch(0.5, 1)", EXPR_REAL, {0.5}, 1e-6},
      {u"Pinch(0.5, 3)", EXPR_REAL, {0.75}, 1e-6},
      {u"Vec2(1, 2.5)", EXPR_VEC2, {1, 2.5}},
      {u"Vec4(1, 2, 3, 4)", EXPR_VEC4, {1, 2, 3, 4}},
      {u"Length(Vec4(1, 1, 1, 1))", EXPR_REAL, {2}},
      {u"Length2(Vec(1, 2, 3))", EXPR_REAL, {14}},
      {u"Dot(Vec(1, 2, 3), Vec(4, 5, 6))", EXPR_REAL, {32}},
      {u"Dot(Vec4(1, 2, 3, 4), Vec4(1, 1, 1, 1))", EXPR_REAL, {10}},
      {u"Cross(Vec(1, 0, 0), Vec(0, 1, 0))", EXPR_VEC, {0, 0, 1}},
      {u"Perp(Vec2(1, 2))", EXPR_VEC2, {2, -1}},
      {u"Perp(Vec(1, 0, 0))", EXPR_VEC, {0, 1, 0}},
      {u"Perp(Vec(0, 1, 2))", EXPR_VEC, {0, 2, -1}},
      {u"Lerp(1, 3, 0.5)", EXPR_REAL, {2}},
      {u"Lerp(Vec2(0, 0), Vec2(2, 4), 0.5)", EXPR_VEC2, {1, 2}},
      {u"LerpR(2, 4, 3)", EXPR_REAL, {0.5}},
      {u"LerpR(2, 4, 6)", EXPR_REAL, {2}},
      {u"LerpRS(2, 4, 6)", EXPR_REAL, {1}},
      {u"LerpCube(0, 1, 0.5)", EXPR_REAL, {0.5}, 1e-6},
      {u"LerpSmoothSin(0, 1, 0.5)", EXPR_REAL, {0.5}, 1e-6},
      {u"LerpSmoothPow(0, 1, 0.25, 2)", EXPR_REAL, {0.125}, 1e-6},
      {u"LerpSmoothPinch(0, 1, 0.5, 2)", EXPR_REAL, {0.5}, 1e-6},
      {u"ScaleFactor(1)", EXPR_REAL, {2}},
      {u"ScaleFactorR(2)", EXPR_REAL, {1}},
      {u"F16To32(0x2000 | 0x10000)", EXPR_REAL, {0.0078125}}, // the low 16 bits only
      {u"F32To16(-2)", EXPR_INT, {0xC000}},
  };
  // F16To32 drops the bit 0x10000; the remaining 0x2000 has exponent 8, which stands for 2^(8 -
  // 15) = 0.0078125. LerpSmoothPow at 0.25 with power 2 gives (2 * 0.25)^2 / 2 = 0.125.
  // ScaleFactorR undoes ScaleFactor: 1 goes to 2 and 2 back to 1.
  ExpectCases(cases, Elms(cases));
}

TEST(ExprFunctions, RefusedArgumentTypes) {
  ExprNamedValue m = MatrixValue();
  // The error lists the types of all arguments, even when only one of them does not fit. Functions
  // are stricter than operators: Min(Vec2, Int) is refused, although "+" spreads a number over a
  // Vec2, and F16To32 does not take a Real, not even a whole one.
  const ErrorCase cases[] = {
      {u"Cross(Vec2(1, 0), Vec2(0, 1))", u"Cross(Vec2, Vec2)"},
      {u"Dot(Vec2(1, 2), Vec(1, 2, 3))", u"Dot(Vec2, Vec)"},
      {u"F16To32(1.0)", u"F16To32(Real)"},
      {u"Lerp(Vec2(1, 2), Vec(1, 2, 3), 1)", u"Lerp(Vec2, Vec, Int)"},
      {u"Lerp(1, 2, Vec2(1, 2))", u"Lerp(Int, Int, Vec2)"},
      {u"Len(1)", u"Length(Int)"},       // the shared operations report the long names
      {u"Len2(1.5)", u"Length2(Real)"},
      {u"Trunc(Vec(1, 2, 3))", u"Trunc(Vec)"},
      {u"Frac(Vec2(1, 2))", u"Frac(Vec2)"},
      {u"Min(Vec2(1, 2), 3)", u"Min(Vec2, Int)"},
      {u"Avg(Vec(1, 2, 3), Vec4(1, 2, 3, 4))", u"Avg(Vec, Vec4)"},
      {u"Sin(Vec2(1, 2))", u"Sin(Vec2)"},
      {u"Vec(1, Vec2(1, 2), 3)", u"Vec(Int, Vec2, Int)"},
      {u"Perp(Vec4(1, 2, 3, 4))", u"Perp(Vec4)"},
      {u"Sign(M)", u"Sign(Matrix)"},
      {u"LerpSmoothPow(0, 1, 0.5, M)", u"LerpSmoothPow(Int, Int, Real, Matrix)"},
      {u"AlignRound(Vec2(1, 1), 2)", u"AlignRound(Vec2, Int)"},
  };
  ExpectErrors(cases, Elms(cases), &m, 1);
}
