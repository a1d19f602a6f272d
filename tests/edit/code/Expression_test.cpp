// The expression compiler: literals, precedence and grouping, "this", address and indirection,
// const checks, sizeof, member chains with a target, an expression ending in '.', constant truth,
// and the source's expression type and symbol look-ups.
#include "edit/code/Expression.h"
#include "edit/code/Parser.h"

#include "CodeTestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace KV {
namespace Edit {
namespace {

// A parsed source; the function named fn is analysed and the expression of its last statement
// compiled (with the target at the n-th token of that text, when given).
struct Compiled {
  // Members are destroyed in reverse order, so the keyword symbols outlive the source that was
  // parsed with them.
  Memc<SymbolPtr> keywords;
  Source src;
  ExprItem result;
  Memc<CompileMessage> messages;
  // These stay at -1 when the constructor finds no function with a body.
  Int code = -1, first = -1, last = -1;

  // The steps depend on each other: keywords, parse, relink, name look-up, analysis of the body,
  // and only then the compile. nth counts matches of target from 0.
  Compiled(const char *text, const char *fn, const char *target = nullptr, Int nth = 0, Bool acceptList = false) {
    MakeKeywordSymbols(keywords);
    src.parse = true;
    src.setText(Str(text));
    src.relink();
    SymbolPtr list = FindSymbol(Str(fn));
    Symbol *f = nullptr;
    // Members without a body are passed over, and if several have one the last is taken.
    if (list)
      for (Int i = 0; i < list->members.count; i++)
        if (list->members[i] && (list->members[i]->flags & SF_BODY)) f = list->members[i].resource();
    if (!f) return;
    // Called without a message list, so messages holds only what the compiler reports and the
    // tests can compare exact counts.
    src.analyseFunction(f);
    // The last statement: before the last ';' ahead of the body's closing brace.
    Int close = src.bodyStart(f->nameToken), depth = 0;
    // Starts on the body's opening brace, so depth is 1 after the first step. In "{ a; { b; } c;
    // }" the inner '}' brings it back to 1 and only the outer one to 0, where close stops.
    for (; close < src.tokens.count; close++) {
      if (src.tokens[close]->is('{')) depth++;
      else if (src.tokens[close]->is('}') && --depth == 0) break;
    }
    last = close - 1;
    while (last > 0 && !src.tokens[last]->is(';')) last--;
    // Leaves the ';' out of the range. For the tokens "{ a ; }" at 0 to 3, close is 3, last moves
    // to 2 and ends at 1.
    last--;
    // The statement's start (a ':' of "?:" does not end it here).
    for (first = last; first > 0 && !src.tokens[first - 1]->is(';') && !src.tokens[first - 1]->is('{'); first--) {
    }
    // -1 asks for the whole expression, and it also remains when the target isn't among the
    // tokens. nth goes down only on a matching token, because && tests the name first: with nth 1
    // the second match is taken.
    Int t = -1;
    if (target)
      for (Int i = first; i <= last; i++)
        if (src.tokens[i]->is(target) && nth-- == 0) {
          t = i;
          break;
        }
    code = CompileExpression(src, first, last, result, messages, t, acceptList);
  }
  // An index past the end gives an empty Str, so a test can print the first message even when
  // there is none.
  Str message(Int i = 0) const { return i < messages.count ? messages[i].text : Str(); }
};

// The expression alone in a function with the given declarations before it.
std::string Body(const char *decls, const char *expr) {
  // The ';' is added here, so expr is passed without one. It must come last, since Compiled
  // compiles only the final statement and leaves decls to the analysis.
  return std::string("void body()\n{\n") + decls + "\n" + expr + ";\n}";
}

TEST(Expression, LiteralsTakeTheirBasicTypes) {
  // A string literal is its character type with one pointer level, and null is a pointer to void.
  // A plain 1.5 is a float here, unlike in C++, and the d suffix makes it a double.
  struct Case {
    const char *expr;
    Int basic, ptr;
  } cases[] = {{"1.5d", BASIC_DBL, 0}, {"1.5", BASIC_FLT, 0}, {"1", BASIC_I32, 0}, {"'a'", BASIC_CHAR8, 0},
               {"L'a'", BASIC_CHAR16, 0}, {"\"s\"", BASIC_CHAR8, 1}, {"L\"s\"", BASIC_CHAR16, 1}, {"true", BASIC_BOOL, 0},
               {"null", BASIC_VOID, 1}};
  for (const Case &c : cases) {
    Compiled k(Body("", c.expr).c_str(), "body");
    EXPECT_EQ(k.code, COMPILE_COMPLETE) << c.expr;
    EXPECT_EQ(k.result.basicType, c.basic) << c.expr;
    EXPECT_EQ(k.result.type.ptrCount, c.ptr) << c.expr;
    EXPECT_TRUE(k.result.value && k.result.constant && k.result.temporary) << c.expr;
    EXPECT_EQ(k.messages.count, 0) << c.expr;
  }
}

TEST(Expression, PrecedenceAndGrouping) {
  {
    // The root of the result is the operator applied last, so '+' is on top and "b * c" is its
    // second operand. The counts are asserted before op and operands are indexed.
    Compiled k(Body("int a, b, c;", "a + b * c").c_str(), "body");
    ASSERT_EQ(k.code, COMPILE_COMPLETE);
    ASSERT_EQ(k.result.op.count, 1);
    EXPECT_EQ(Txt(k.result.op[0].text), Txt("+"));
    ASSERT_EQ(k.result.operands.count, 2);
    ASSERT_EQ(k.result.operands[1].op.count, 1);
    EXPECT_EQ(Txt(k.result.operands[1].op[0].text), Txt("*"));
    EXPECT_EQ(k.result.basicType, BASIC_I32);
    EXPECT_TRUE(k.result.temporary);
  }
  {
    // Right to left: the second '=' first.
    Compiled k(Body("int a, b, c;", "a = b = c").c_str(), "body");
    ASSERT_EQ(k.code, COMPILE_COMPLETE);
    EXPECT_EQ(k.messages.count, 0);
    ASSERT_EQ(k.result.operands.count, 2);
    EXPECT_EQ(k.result.operands[0].op.count, 0);
    ASSERT_EQ(k.result.operands[1].op.count, 1);
    EXPECT_EQ(Txt(k.result.operands[1].op[0].text), Txt("="));
    EXPECT_FALSE(k.result.temporary); // an assignment is its left operand
  }
  {
    // Left to right, so the nested '-' must be the first operand: with 9, 4 and 2 this grouping
    // gives 3, the other one 7.
    Compiled k(Body("int a, b, c;", "a - b - c").c_str(), "body");
    ASSERT_EQ(k.code, COMPILE_COMPLETE);
    ASSERT_EQ(k.result.operands.count, 2);
    ASSERT_EQ(k.result.operands[0].op.count, 1);
    EXPECT_EQ(Txt(k.result.operands[0].op[0].text), Txt("-"));
    EXPECT_EQ(k.result.operands[1].op.count, 0);
  }
  {
    // The '?' binds loosest, so it is the root although a comparison, a product, a sum and a unary
    // minus follow it.
    Compiled k(Body("int a, b; bool c;", "c ? a : (b < a) * 2 + -a").c_str(), "body");
    EXPECT_EQ(k.code, COMPILE_COMPLETE);
    EXPECT_EQ(k.messages.count, 0);
    ASSERT_EQ(k.result.op.count, 1);
    EXPECT_EQ(Txt(k.result.op[0].text), Txt("?"));
  }
  {
    // Two values in a row with no operator between them.
    Compiled k(Body("int a, b;", "a b").c_str(), "body");
    EXPECT_EQ(k.code, COMPILE_PARTIAL);
  }
}

TEST(Expression, MessagesOfTheBuiltInRules) {
  // Each source breaks one rule in its last statement. Statements before it, such as the
  // declaration of k, are not compiled and serve only as context.
  struct Case {
    const char *source, *fn, *message;
  } cases[] = {
      {"class C\n{\npublic:\n   int v;\n   static void s() { this; }\n};", "C\\s",
       "'this' can be used only in non-static class methods"},
      {"void body()\n{\n&5;\n}", "body", "Can't take address of a temporary"},
      {"void body()\n{\nint i;\n*i;\n}", "body", "Invalid * operator"},
      {"void body()\n{\nconst int k = 1;\nk = 2;\n}", "body", "Can't modify a const value"},
      {"int value();\nvoid body()\n{\nvalue() = 3;\n}", "body", "Can't modify a const value"},
      {"class D {};\nvoid body()\n{\nD d;\n-d;\n}", "body", "No function/operator found able to process command"},
      {"void body()\n{\nint i;\ni[0];\n}", "body", "Invalid object for the [] operator"},
      {"void body()\n{\nint(1, 2);\n}", "body", "Invalid number of parameters for cast to int"},
  };
  for (const Case &c : cases) {
    Compiled k(c.source, c.fn);
    // At least one, because only the first message is compared. The assert also protects the index
    // into messages below.
    ASSERT_GE(k.messages.count, 1) << c.message;
    EXPECT_EQ(Txt(k.message()), Txt(c.message));
    ASSERT_TRUE(k.messages[0].line) << c.message;
  }
  // The same constructs where they are allowed.
  const char *fine[][2] = {
      {"class C\n{\npublic:\n   int v;\n   void m() { this->v; }\n};", "C\\m"},
      {"void body()\n{\nint i;\n&i;\n}", "body"},
      {"void body()\n{\nint *p;\n*p = 2;\n}", "body"},
      {"void body()\n{\nint k = 1;\nk = 2;\n}", "body"},
      {"int &ref();\nvoid body()\n{\nref() = 3;\n}", "body"},
      {"class D {};\nvoid body()\n{\nD d, e;\nd = e;\n}", "body"},
  };
  // Counterparts of the cases above that differ in the deciding detail: a call can be assigned to
  // when it returns a reference, and class D needs no declared operator for "d = e" although "-d"
  // is refused.
  for (auto &f : fine) {
    Compiled k(f[0], f[1]);
    EXPECT_EQ(k.messages.count, 0) << f[0] << ": " << Txt(k.message());
    EXPECT_EQ(k.code, COMPILE_COMPLETE) << f[0];
  }
}

TEST(Expression, ThisInAMethodIsAPointerToItsClass) {
  // The answer comes in parts: the symbol is the class itself, the pointer is only a count, and
  // the two const levels take one bit each, 1 + 2 = 3.
  Compiled k("class C\n{\npublic:\n   int v;\n   void m() const { this; }\n};", "C\\m");
  ASSERT_EQ(k.code, COMPILE_COMPLETE);
  ASSERT_TRUE(k.result.symbol());
  EXPECT_EQ(Txt(k.result.symbol()->fullName), Txt("C"));
  EXPECT_EQ(k.result.type.ptrCount, 1);
  EXPECT_EQ(k.result.type.constBits, 3); // the pointer, and the object in a const method
}

TEST(Expression, SizeOf) {
  // The size is returned as constant text: "int v[3]" gives 3 * 4 = "12", and a pointer counts 8
  // bytes. N is not declared, so that array gives "0" and one message, yet the compile still
  // completes.
  struct Case {
    const char *decls, *expr, *size;
    Int messages;
  } cases[] = {
      {"int v[3];", "sizeof(v)", "12", 0}, {"", "sizeof(int)", "4", 0},   {"double d;", "sizeof(d)", "8", 0},
      {"char *p;", "sizeof(p)", "8", 0},  {"", "sizeof(1.5d)", "8", 0}, {"int arr[N];", "sizeof(arr)", "0", 1},
  };
  for (const Case &c : cases) {
    Compiled k(Body(c.decls, c.expr).c_str(), "body");
    EXPECT_EQ(k.code, COMPILE_COMPLETE) << c.expr;
    EXPECT_EQ(Txt(k.result.text), Txt(c.size)) << c.expr;
    EXPECT_EQ(k.result.basicType, BASIC_I32) << c.expr;
    EXPECT_TRUE(k.result.constant) << c.expr;
    EXPECT_EQ(k.messages.count, c.messages) << c.expr;
    if (c.messages) {
      EXPECT_EQ(Txt(k.message()), Txt("Unknown array dimensions"));
    }
  }
}

TEST(Expression, MemberChainsAndTargets) {
  // Each class holds the next one, so "o.mid.in.deep" passes through three member look-ups.
  // Without a target the answer is the type of the last member, here int.
  const char *classes = "class Inner { public: int deep; };\nclass Mid { public: Inner in; };\nclass Outer { public: Mid mid; };\n";
  {
    Compiled k((std::string(classes) + Body("Outer o;", "o.mid.in.deep")).c_str(), "body");
    ASSERT_EQ(k.code, COMPILE_COMPLETE);
    ASSERT_TRUE(k.result.symbol());
    EXPECT_TRUE(k.result.symbol()->nameIs("int"));
    EXPECT_TRUE(k.result.value);
  }
  {
    // With the last name as the target the answer is the member itself.
    Compiled k((std::string(classes) + Body("Outer o;", "o.mid.in.deep")).c_str(), "body", "deep");
    ASSERT_EQ(k.code, COMPILE_COMPLETE);
    ASSERT_TRUE(k.result.symbol());
    EXPECT_EQ(Txt(k.result.symbol()->fullName), Txt("Inner\\deep"));
  }
  {
    // A target in the middle of the chain gives the member at that point, not the type or member
    // at its end.
    Compiled k((std::string(classes) + Body("Outer o;", "o.mid.in.deep")).c_str(), "body", "mid");
    ASSERT_TRUE(k.result.symbol());
    EXPECT_EQ(Txt(k.result.symbol()->fullName), Txt("Outer\\mid"));
  }
  {
    // While typing: an expression that ends in '.'.
    Compiled k((std::string(classes) + Body("Outer o;", "o.mid.")).c_str(), "body");
    ASSERT_TRUE(k.result.symbol());
    EXPECT_EQ(Txt(k.result.symbol()->fullName), Txt("Mid"));
  }
  {
    // Same chain entered through a pointer with "->". It has no target, so the answer is the class
    // Inner and not the member "in".
    Compiled k((std::string(classes) + Body("Outer *p;", "p->mid.in").c_str()).c_str(), "body");
    ASSERT_EQ(k.code, COMPILE_COMPLETE);
    ASSERT_TRUE(k.result.symbol());
    EXPECT_EQ(Txt(k.result.symbol()->fullName), Txt("Inner"));
  }
}

TEST(Expression, MembersOfABaseInADerivedMethod) {
  // The name is written without an object inside a method defined outside its class, so the
  // look-up has to go from Derived to Base.
  Compiled k("class Base\n{\npublic:\n   float value;\n};\n"
             "class Derived : public Base\n{\npublic:\n   void m();\n};\nvoid Derived::m() { value; }",
             "Derived\\m");
  ASSERT_EQ(k.code, COMPILE_COMPLETE);
  ASSERT_TRUE(k.result.symbol());
  EXPECT_TRUE(k.result.symbol()->nameIs("float"));
}

// The template arguments written along the base path bind the base's parameters: through one
// base, and through two where the middle one passes its own parameter on.
TEST(Expression, MembersOfATemplateBaseTakeTheBaseArguments) {
  // bases stops before the opening brace of Derived, which is added below. In the last case
  // Middle<double> sets U to double, and Base<U> then hands it on as T, so value is a double.
  struct Case {
    const char *bases, *type;
  } cases[] = {
      {"class Derived : public Base<float>", "float"},
      {"class Derived : public Base<int>", "int"},
      {"template<typename U> class Middle : public Base<U>\n{\n};\nclass Derived : public Middle<double>", "double"},
  };
  for (const Case &c : cases) {
    Compiled k((std::string("template<typename T> class Base\n{\npublic:\n   T value;\n};\n") + c.bases +
                "\n{\npublic:\n   void m();\n};\nvoid Derived::m() { value; }")
                   .c_str(),
               "Derived\\m");
    ASSERT_EQ(k.code, COMPILE_COMPLETE) << c.bases;
    ASSERT_TRUE(k.result.symbol()) << c.bases;
    EXPECT_EQ(Txt(k.result.symbol()->name), Txt(c.type)) << c.bases;
  }
}

TEST(Expression, CastsAndIndexing) {
  // type names the symbol without its pointers, which ptr counts: indexing "int *p" takes the
  // count from 1 to 0. The keyword char answers to the name char8.
  struct Case {
    const char *decls, *expr, *type;
    Int ptr;
  } cases[] = {
      {"int i;", "(float)i", "float", 0},
      {"int *p;", "p[2]", "int", 0},
      {"int m[3][4];", "m[1]", "int", 0},
      {"int i;", "static_cast<double>(i)", "double", 0},
      {"float f;", "int(f)", "int", 0},
      {"int i;", "(char *)&i", "char8", 1},
  };
  for (const Case &c : cases) {
    Compiled k(Body(c.decls, c.expr).c_str(), "body");
    EXPECT_EQ(k.code, COMPILE_COMPLETE) << c.expr;
    EXPECT_EQ(k.messages.count, 0) << c.expr << ": " << Txt(k.message());
    ASSERT_TRUE(k.result.symbol()) << c.expr;
    EXPECT_TRUE(k.result.symbol()->nameIs(c.type)) << c.expr;
    EXPECT_EQ(k.result.type.ptrCount, c.ptr) << c.expr;
  }
  // The table has no column for dimensions, so this case is compiled again. Indexing removes the
  // first dimension: "int m[3][4]" becomes an int array with the single dimension 4.
  Compiled m(Body("int m[3][4];", "m[1]").c_str(), "body");
  ASSERT_EQ(m.result.type.dims.count, 1);
  EXPECT_EQ(m.result.type.dims[0], 4);
}

TEST(Expression, ConstantTruth) {
  // truth is what ConstantTruth answers, and false doesn't prove the expression false: "1 == 1" is
  // constant but carries no value text, so it is false as well.
  struct Case {
    const char *expr;
    Bool constant, truth;
  } cases[] = {{"!0", true, true},    {"!1", true, false},        {"!'\\0'", true, true}, {"!\"\"", true, false},
               {"!null", true, true}, {"!0.0", true, true},       {"!2.5", true, false},  {"1 && 0", true, false},
               {"0 || 3", true, true}, {"1 == 1", true, false /* no value text */}};
  for (const Case &c : cases) {
    Compiled k(Body("", c.expr).c_str(), "body");
    EXPECT_EQ(k.result.constant, c.constant) << c.expr;
    EXPECT_EQ(ConstantTruth(k.result), c.truth) << c.expr;
  }
  // Built by hand with the text of a true value, so that only the missing constant flag can make
  // the answer false.
  ExprItem plain;
  plain.text = "1";
  EXPECT_FALSE(ConstantTruth(plain)); // not constant
}

TEST(Expression, SourceLookUps) {
  // Repeats the steps of Compiled by hand, because the look-ups below start from token positions
  // in the source rather than from a whole statement.
  Memc<SymbolPtr> keywords;
  MakeKeywordSymbols(keywords);
  Source src;
  src.parse = true;
  src.setText(Str("class S { public: int size; S *next; };\nvoid look()\n{\nS s;\nint x = s.next->size + 1;\n}"));
  src.relink();
  SymbolPtr list = FindSymbol(Str("look"));
  ASSERT_TRUE(list && list->members.count);
  src.analyseFunction(list->members[0].resource());
  Int size = -1, next = -1;
  for (Int i = 0; i < src.tokens.count; i++) {
    // Skips the declarations: in the class, size is token 6 and next is token 10, so only their
    // uses in look() have a higher index.
    if (src.tokens[i]->is("size") && i > 10) size = i;
    if (src.tokens[i]->is("next") && i > 10) next = i;
  }
  ASSERT_GT(size, 0);
  Bool value;
  Int ptr, code;
  // Asked at the same token, expressionType gives the type of the member, int, while symbolAt
  // further down gives the member itself, S\size.
  Symbol *t = src.expressionType(size, value, ptr, nullptr, code, -1, false);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->nameIs("int"));
  EXPECT_TRUE(value);
  EXPECT_EQ(code, COMPILE_COMPLETE);
  Symbol *n = src.symbolAt(next, false);
  ASSERT_TRUE(n);
  EXPECT_EQ(Txt(n->fullName), Txt("S\\next"));
  Symbol *sz = src.symbolAt(size, true);
  ASSERT_TRUE(sz);
  EXPECT_EQ(Txt(sz->fullName), Txt("S\\size"));
}

} // namespace
} // namespace Edit
} // namespace KV
