// Overload resolution: the conversion table, argument scores of built-in and
// class arguments, missing arguments and defaults, ambiguities with their
// messages, and duplicates of a declaration and its definition.
#include "edit/code/Overload.h"
#include "edit/code/Parser.h"

#include "CodeTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace KV {
namespace Edit {
namespace {

// Declarations, then a function "caller" whose body holds the variables;
// items() compiles a variable (or literal) of the body as an argument.
struct Scored {
  Memc<SymbolPtr> keywords;
  Source src;
  Symbol *caller = nullptr;

  Scored(const char *decls, const char *locals, const char *call = "0") {
    MakeKeywordSymbols(keywords);
    src.parse = true;
    src.setText(Str((std::string(decls) + "\nvoid caller()\n{\n" + locals + "\n" + call + ";\n}").c_str()));
    src.relink();
    SymbolPtr list = FindSymbol(Str("caller"));
    if (list && list->members.count) caller = list->members[0].resource();
    if (caller) src.analyseFunction(caller);
  }
  // The last token of the text in the source, compiled alone.
  ExprItem item(const char *text) {
    Int at = -1;
    for (Int i = 0; i < src.tokens.count; i++)
      if (src.tokens[i]->is(text)) at = i;
    ExprItem r;
    Memc<CompileMessage> m;
    CompileExpression(src, at, at, r, m, -1, false);
    return r;
  }
  Symbol *list(const char *name) {
    SymbolPtr p = FindSymbol(Str(name));
    return p ? p.resource() : nullptr;
  }
  // The scores of a list's functions for the argument items, in the list's
  // order.
  std::vector<Int> scores(const char *listName, const Memc<ExprItem> &args) {
    std::vector<Int> out;
    Symbol *l = list(listName);
    if (!l) return out;
    Memc<Candidate> c;
    Memc<TypeDesc> none;
    AddCandidates(c, l->members, args, 0, none, false);
    for (Int i = 0; i < c.count; i++) out.push_back(c[i].score);
    return out;
  }
  // The call statement compiled; its messages.
  Memc<CompileMessage> messages;
  ExprItem result;
  Int compileCall(const char *target = nullptr) {
    Int last = src.tokens.count - 1;
    while (last > 0 && !src.tokens[last]->is(';')) last--;
    Int first = last - 1;
    while (first > 0 && !src.tokens[first - 1]->is(';') && !src.tokens[first - 1]->is('{')) first--;
    Int t = -1;
    for (Int i = first; target && i < last && t < 0; i++)
      if (src.tokens[i]->is(target)) t = i;
    return CompileExpression(src, first, last - 1, result, messages, t, false);
  }
};

TEST(Overload, BasicConversionTable) {
  struct Case {
    Int from, to, score;
  } cases[] = {{BASIC_I32, BASIC_I32, 4},  {BASIC_I32, BASIC_FLT, 2},   {BASIC_I16, BASIC_I32, 3},
               {BASIC_I16, BASIC_FLT, 3},  {BASIC_I64, BASIC_FLT, 2},   {BASIC_I64, BASIC_DBL, 2},
               {BASIC_FLT, BASIC_DBL, 3},  {BASIC_CHAR8, BASIC_FLT, 0}, {BASIC_ENUM, BASIC_ENUM, 0},
               {BASIC_ENUM, BASIC_I32, 3}, {BASIC_VOID, BASIC_VOID, 4}, {BASIC_BOOL, BASIC_CHAR8, 0},
               {0, BASIC_I32, 0},          {BASIC_I32, 12, 0}};
  for (const Case &c : cases) EXPECT_EQ(BasicConversion(c.from, c.to), c.score) << c.from << " to " << c.to;
}

TEST(Overload, IntAndFloatOverloads) {
  Scored s("void h(int x);\nvoid h(float x);", "int i; short sh; long l;", "h(i)");
  ASSERT_TRUE(s.caller);
  Memc<ExprItem> args;
  args.New() = s.item("i");
  EXPECT_EQ(s.scores("h", args), (std::vector<Int>{5, 3}));
  EXPECT_EQ(s.compileCall(), COMPILE_COMPLETE);
  EXPECT_EQ(s.messages.count, 0);
  EXPECT_TRUE(s.result.symbol() && s.result.symbol()->nameIs("void"));
  // With the called name as the target the answer is the chosen overload.
  EXPECT_EQ(s.compileCall("h"), COMPILE_COMPLETE);
  Symbol *chosen = s.result.symbol();
  ASSERT_TRUE(chosen && chosen->kind == SYMBOL_FUNC && chosen->params.count == 1);
  EXPECT_TRUE(chosen->params[0]->valueType.type->nameIs("int"));
  args[0] = s.item("sh");
  EXPECT_EQ(s.scores("h", args), (std::vector<Int>{4, 4}));
}

TEST(Overload, AnAmbiguityListsEveryCandidateOfTheTopScore) {
  // One source at a time: each defines "caller".
  {
    Scored s("void h(int x);\nvoid h(float x);\nvoid h(char8 *p);", "short sh;", "h(sh)");
    ASSERT_TRUE(s.caller);
    EXPECT_EQ(s.compileCall(),
              COMPILE_COMPLETE); // the first candidate is used nonetheless
    ASSERT_EQ(s.messages.count, 3);
    EXPECT_EQ(Txt(s.messages[0].text), Txt("Multiple function candidates found for h(short)"));
    std::vector<std::u16string> lines = {s.messages[1].text.text(), s.messages[2].text.text()};
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(Txt(lines[0].c_str()), Txt("   void h(float x)"));
    EXPECT_EQ(Txt(lines[1].c_str()), Txt("   void h(int x)"));
    // Each candidate's line is its name's.
    ASSERT_TRUE(s.messages[1].line && s.messages[2].line);
    EXPECT_LE(s.messages[1].line->index, 1);
  }
  // A 64-bit integer between float and double: both lossy.
  Scored d("void g(float x);\nvoid g(double x);", "long l;", "g(l)");
  d.compileCall();
  ASSERT_EQ(d.messages.count, 3);
  EXPECT_EQ(Txt(d.messages[0].text), Txt("Multiple function candidates found for g(long)"));
}

TEST(Overload, MissingArgumentsAndDefaults) {
  Scored s("void two(int a, int b);\nvoid def(int a, int b = 1);\nvoid none();", "int i;");
  Memc<ExprItem> args;
  args.New() = s.item("i");
  EXPECT_EQ(s.scores("two", args), (std::vector<Int>{5 - 5}));
  EXPECT_EQ(s.scores("def", args), (std::vector<Int>{5}));
  EXPECT_EQ(s.scores("none", args), (std::vector<Int>{-5})); // an argument without a parameter
  Memc<ExprItem> empty;
  EXPECT_EQ(s.scores("two", empty), (std::vector<Int>{-10}));
}

TEST(Overload, ClassArguments) {
  Scored s("class Base {};\nclass Derived : public Base {};\nclass Wrap { "
           "public: Wrap(int v); };\n"
           "void byBase(Base b);\nvoid byPtr(Base *p);\nvoid byWrap(Wrap w);",
           "Derived d; Base b; int i;");
  ASSERT_TRUE(s.caller);
  Symbol *byBase = s.list("byBase"), *byPtr = s.list("byPtr"), *byWrap = s.list("byWrap");
  ASSERT_TRUE(byBase && byPtr && byWrap);
  Symbol *baseParam = byBase->members[0]->params[0].resource(), *ptrParam = byPtr->members[0]->params[0].resource(),
         *wrapParam = byWrap->members[0]->params[0].resource();
  ASSERT_TRUE(baseParam && ptrParam && wrapParam);
  EXPECT_EQ(ArgumentScore(s.item("d"), baseParam, nullptr),
            4); // derived to base fits as the base does
  EXPECT_EQ(ArgumentScore(s.item("b"), baseParam, nullptr), 4);
  EXPECT_EQ(ArgumentScore(s.item("i"), baseParam, nullptr), 0);
  ExprItem null;
  null.text = "null";
  null.kind = TOKEN_NUMBER;
  null.basicType = BASIC_VOID;
  null.type.ptrCount = 1;
  EXPECT_EQ(ArgumentScore(null, ptrParam, nullptr), 3);
  // Through the constructor: a variable whose type symbol is the int keyword,
  // and a literal.
  EXPECT_EQ(ArgumentScore(s.item("i"), wrapParam, nullptr), 3);
  ExprItem one;
  one.text = "1";
  one.kind = TOKEN_NUMBER;
  one.basicType = BASIC_I32;
  one.value = one.constant = true;
  EXPECT_EQ(ArgumentScore(one, wrapParam, nullptr), 1);
}

TEST(Overload, DeclarationAndDefinitionAreOneCandidate) {
  Scored s("class K\n{\npublic:\n   void q(int v);\n   void q(float "
           "v);\n};\nvoid K::q(int v) {}",
           "K k; int i;", "k.q(i)");
  ASSERT_TRUE(s.caller);
  Symbol *l = s.list("K\\q");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->members.count, 3);
  EXPECT_EQ(s.compileCall(), COMPILE_COMPLETE);
  EXPECT_EQ(s.messages.count, 0);
}

TEST(Overload, NoCandidate) {
  Scored n("class E {};", "E e; int i;", "e(i)");
  n.compileCall();
  ASSERT_GE(n.messages.count, 1);
  EXPECT_EQ(Txt(n.messages[0].text), Txt("No function/operator found able to process command"));
}

TEST(Overload, OperatorFunctionsOfClasses) {
  Scored s("class V\n{\npublic:\n   V operator+(const V &o) const;\n   int "
           "operator[](int i);\n};\nV operator*(const V &a, float f);",
           "V a, b;", "a + b");
  ASSERT_TRUE(s.caller);
  EXPECT_EQ(s.compileCall(), COMPILE_COMPLETE);
  EXPECT_EQ(s.messages.count, 0) << Txt(s.messages.count ? s.messages[0].text : Str());
  ASSERT_TRUE(s.result.symbol());
  EXPECT_EQ(Txt(s.result.symbol()->fullName), Txt("V"));
}

TEST(Overload, FreeOperatorFunctions) {
  Scored m("class V\n{\npublic:\n   int operator[](int i);\n};\nV "
           "operator*(const V &a, float f);",
           "V a;", "a * 2.5");
  EXPECT_EQ(m.compileCall(), COMPILE_COMPLETE);
  EXPECT_EQ(m.messages.count, 0);
  ASSERT_TRUE(m.result.symbol());
  EXPECT_EQ(Txt(m.result.symbol()->fullName), Txt("V"));
}

TEST(Overload, IndexOperatorOfAClass) {
  Scored i("class V\n{\npublic:\n   int operator[](int i);\n};", "V a;", "a[3]");
  EXPECT_EQ(i.compileCall(), COMPILE_COMPLETE);
  EXPECT_EQ(i.messages.count, 0);
  ASSERT_TRUE(i.result.symbol());
  EXPECT_TRUE(i.result.symbol()->nameIs("int"));
}

// A parameter written as a template instance binds the class's own parameter: its converting
// constructor takes the instance's type, not any type.
TEST(Overload, ATemplateInstanceParameterBindsItsClassParameter) {
  Scored s("template<typename T> class Box\n{\npublic:\n   Box(T v);\n};\nvoid take(Box<float> b);\n"
           "template<typename U> void put(Box<U> b);",
           "float f; int i; char *p;");
  ASSERT_TRUE(s.caller);
  Symbol *take = s.list("take"), *put = s.list("put");
  ASSERT_TRUE(take && take->members.count == 1 && take->members[0]->params.count == 1);
  Symbol *param = take->members[0]->params[0].resource();
  ASSERT_EQ(param->valueType.templateArgs.count, 1);
  struct Case {
    const char *arg;
    Int score;
  } cases[] = {{"f", 3}, {"i", 1}, {"p", 0}};
  for (const Case &c : cases) EXPECT_EQ(ArgumentScore(s.item(c.arg), param, nullptr), c.score) << c.arg;
  // Through a function's own parameter: put<float> scores as take does.
  ASSERT_TRUE(put && put->members.count == 1 && put->members[0]->params.count == 1);
  Symbol *fn = put->members[0].resource(), *putParam = fn->params[0].resource();
  ASSERT_EQ(putParam->valueType.templateArgs.count, 1);
  {
    ASSERT_EQ(fn->templateParams.count, 1);
    Memc<TypeDesc> bindings;
    TypeDesc &b = bindings.New();
    b.type = KeywordSymbol(Str("float"));
    b.boundParam = fn->templateParams[0];
    for (const Case &c : cases) EXPECT_EQ(ArgumentScore(s.item(c.arg), putParam, &bindings), c.score) << c.arg;
  }
}

} // namespace
} // namespace Edit
} // namespace KV
