// The declaration parser: namespaces, classes and their duplicates, function lists, function
// pointers, bases and access, typedef targets, enums, declarators that cannot be placed.
#include "edit/code/Parser.h"
#include "edit/code/Preprocess.h"
#include "edit/code/TokenRecord.h"

#include "CodeTestUtil.h"

#include "misc/Text.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <fstream>

namespace KV {
namespace Edit {
namespace {

// Parses short texts and checks the symbols, flags, types and sizes the declaration parser makes
// of them. The fixture creates the keyword symbols first, then sets the language mode and the
// text, and relinks, which does the parsing; a test may set a new text and relink again. Symbols
// are then looked up by full name, with a backslash between scope and name, in a table that is not
// part of the source. A function's name leads to a list symbol, and the declarations and
// definitions are that list's members in the order of the text.
struct Parsed {
  Memc<SymbolPtr> keywords;
  Source src;
  explicit Parsed(const char *text, Bool cpp = true) {
    MakeKeywordSymbols(keywords);
    src.parse = true;
    src.cppMode = cpp;
    src.setText(Str(text));
    src.relink();
  }
  Symbol *find(const char *full) {
    SymbolPtr p = FindSymbol(Str(full));
    // A symbol can stay in the table after its last definition is gone, so one without definitions
    // counts as not found.
    return p && p->definitions > 0 ? p.resource() : nullptr;
  }
  // The defined symbols of a kind whose full name starts with prefix.
  std::vector<Symbol *> all(Byte kind, const char *prefix) {
    std::vector<Symbol *> out;
    for (Int i = 0; i < src.defined.count; i++) {
      Symbol *s = src.defined[i].get();
      // rfind from position 0 can match only at the start, where it returns 0, so the negation is
      // true just for names with the prefix. A symbol met again is skipped, and the order of first
      // appearance is kept, which tests rely on when they index the result.
      if (s && s->kind == kind && !std::u16string(s->fullName.text()).rfind(Str(prefix).text(), 0) &&
          std::find(out.begin(), out.end(), s) == out.end())
        out.push_back(s);
    }
    return out;
  }
};

TEST(Parser, NamespaceBlocksAreOneSymbol) {
  Parsed p("namespace N { int a; }\nnamespace N { int b; }");
  Symbol *n = p.find("N");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->kind, SYMBOL_NAMESPACE);
  // Each block counts as one definition of the shared symbol, and the members of both blocks hang
  // under it.
  EXPECT_EQ(n->definitions, 2);
  EXPECT_TRUE(p.find("N\\a") && p.find("N\\b"));
  EXPECT_EQ(p.find("N\\a")->parent.resource(), n);
}

TEST(Parser, ASecondClassOfTheNameGetsASuffix) {
  Parsed p("class Twice { int a; };\nclass Twice { int b; };");
  std::vector<Symbol *> c = p.all(SYMBOL_CLASS, "Twice");
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(Txt(c[0]->fullName), Txt("Twice"));
  const Str &second = c[1]->fullName;
  // "Twice" has 5 characters, then come '$' and 8 hexadecimal digits, 14 in all; the loop below
  // checks positions 6 to 13.
  ASSERT_EQ(second.length(), 5 + 1 + 8);
  EXPECT_EQ(second.charAt(5), '$');
  for (Int i = 6; i < 14; i++) {
    Char h = second.charAt(i);
    EXPECT_TRUE((h >= '0' && h <= '9') || (h >= 'A' && h <= 'F')) << i;
  }
  EXPECT_TRUE(c[1]->flags & SF_GENERATED);
  EXPECT_FALSE(c[0]->flags & SF_GENERATED);
  // Members of the renamed class are filed under the name with the suffix, so they cannot mix with
  // those of the first class.
  EXPECT_TRUE(FindSymbol(second + Str("\\b")));
}

TEST(Parser, MethodDeclaredInsideAndDefinedOutside) {
  Parsed p("class C\n{\npublic:\n   int get(int i) const;\n};\nint C::get(int i) const { return i; }");
  Symbol *list = p.find("C\\get");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->kind, SYMBOL_FUNC_LIST);
  ASSERT_EQ(list->members.count, 2);
  Symbol *inside = list->members[0].resource(), *outside = list->members[1].resource();
  EXPECT_EQ(inside->kind, SYMBOL_FUNC);
  // The declaration in the class has neither flag; the definition below it has both, though the
  // two share one signature.
  EXPECT_FALSE(inside->flags & (SF_OUTSIDE | SF_BODY));
  EXPECT_TRUE(outside->flags & SF_OUTSIDE);
  EXPECT_TRUE(outside->flags & SF_BODY);
  EXPECT_TRUE(inside->flags & SF_CONST_METHOD);
  EXPECT_EQ(inside->params.count, 1);
  EXPECT_TRUE(inside->sameSignature(*outside));
  EXPECT_TRUE(inside->isMethod());
  EXPECT_EQ(Txt(inside->displayName()), Txt("get"));
  // The argument index picks the parameter to highlight: 0 puts the colour tags around "int i".
  EXPECT_EQ(Txt(inside->callSignature(0)), Txt("int get([color=F00]int i[/color])"));
}

TEST(Parser, GoingToADefinitionAlternatesBetweenDeclarationAndDefinition) {
  Parsed p("class C\n{\n   void run();\n};\nvoid C::run() {}");
  SymbolPtr s;
  const CodeMacro *m;
  Int from, to;
  ASSERT_TRUE(p.src.symbolAtPosition(Source::Pos(8, 2), s, m, from, to));
  Symbol *list = p.find("C\\run");
  ASSERT_TRUE(list && list->members.count == 2);
  // Asked on the declaration, the answer is the definition, member 1; asked on the definition
  // below, it is the declaration, member 0.
  EXPECT_EQ(s.resource(), list->members[1].resource());
  EXPECT_EQ(from, 8);
  EXPECT_EQ(to, 11);
  ASSERT_TRUE(p.src.symbolAtPosition(Source::Pos(8, 4), s, m, from, to));
  EXPECT_EQ(s.resource(), list->members[0].resource());
}

// Every relink drops the previous parse: functions leave their lists, a symbol nothing defines
// any more is retired.
TEST(Parser, RelinkRetiresTheOldParse) {
  Parsed p("class C { void f(); int g; };");
  // With the constructor's relink this makes four parses; a function left over from any of them
  // would raise the counts above 1.
  for (Int round = 0; round < 3; round++) p.src.relink();
  Symbol *list = p.find("C\\f");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->members.count, 1);
  EXPECT_EQ(list->definitions, 1);
  p.src.setText(Str("class C { void f(); };"));
  p.src.relink();
  EXPECT_FALSE(p.find("C\\g"));
  SymbolPtr gone = FindSymbol(Str("C\\g"));
  // The record may be gone altogether or remain without definitions; both are accepted.
  if (gone) {
    EXPECT_EQ(gone->definitions, 0);
    EXPECT_EQ(gone->kind, SYMBOL_VAR); // the record stays as it was named, its contents reset
    EXPECT_FALSE(gone->valueType.type);
  }
}

TEST(Parser, ParseAllReadsHeadersFirst) {
  Memc<SymbolPtr> keywords;
  MakeKeywordSymbols(keywords);
  KV::Test::TempDir dir;
  // The temporary stream is destroyed at the end of this statement, which closes the file and
  // writes it out before ParseAll reads it.
  std::ofstream(dir / "h.h") << "#pragma once\n#define COUNT 3\nclass Header { int v; };\n";
  CodeSources sources;
  Source &code = sources.add();
  code.parse = true;
  code.setText(Str("Header h[COUNT];"));
  // At this first parse neither Header nor COUNT is known yet; ParseAll has to bring them in from
  // the header and parse the source again.
  code.relink();
  Memc<Str> headers;
  headers.add(Str((dir / "h.h").c_str()));
  ParseAll(sources, true, headers);
  SymbolPtr h = FindSymbol(Str("h"));
  ASSERT_TRUE(h && h->definitions > 0);
  ASSERT_TRUE(h->valueType.type);
  EXPECT_EQ(Txt(h->valueType.type->fullName), Txt("Header"));
  ASSERT_EQ(h->valueType.dims.count, 1);
  EXPECT_EQ(h->valueType.dims[0], 3); // the header's macro expanded in the parsed source
  // Three elements of a class holding one 4-byte int: 3 * 4 = 12.
  EXPECT_EQ(h->size(), 12);
  sources.clear();
  // These tables are global, so the header's macro and class would otherwise still be there for
  // the tests that follow.
  ActiveMacros.clear();
  WorkMacros.clear();
  ActiveSymbols.clear();
  WorkSymbols.clear();
}

TEST(Parser, NamesResolveThroughNamespacesInUse) {
  Parsed p("namespace N { namespace M { class A {}; } }\nusing namespace N::M;\nA a;\nB b;");
  Symbol *a = p.find("a");
  ASSERT_TRUE(a);
  ASSERT_TRUE(a->valueType.type);
  // The type is written as a bare "A" and found through the using directive, but the symbol keeps
  // its full name.
  EXPECT_EQ(Txt(a->valueType.type->fullName), Txt("N\\M\\A"));
  EXPECT_FALSE(p.find("b")); // an unknown type declares nothing
  ASSERT_EQ(p.src.usings.count, 1);
  p.src.setText(Str("A a;"));
  p.src.relink();
  // The new parse starts without the old using directive, so the same "A a;" now names an unknown
  // type and declares nothing.
  EXPECT_EQ(p.src.usings.count, 0);
  EXPECT_FALSE(p.find("a"));
}

TEST(Parser, FunctionPointerIsOneFunction) {
  Parsed p("int (*p)(int a);");
  Symbol *f = p.find("p");
  ASSERT_TRUE(f);
  // Unlike a plain function, the pointer is not wrapped in a list: the name leads straight to the
  // function symbol, which also holds a value, as a variable does.
  EXPECT_EQ(f->kind, SYMBOL_FUNC);
  EXPECT_EQ(f->fnPointerLevel, 1);
  EXPECT_TRUE(f->holdsValue());
  ASSERT_EQ(f->params.count, 1);
  EXPECT_EQ(Txt(f->params[0]->name), Txt("a"));
  EXPECT_TRUE(f->params[0]->flags & SF_PARAM);
}

TEST(Parser, FunctionsAndObjectsWithArguments) {
  Parsed p("void f();\nvoid g(int n);\nstruct S { S(int); };\nS s(5);\nint a = 3, *b;");
  EXPECT_EQ(p.find("f")->kind, SYMBOL_FUNC_LIST);
  EXPECT_EQ(p.find("g")->kind, SYMBOL_FUNC_LIST);
  Symbol *s = p.find("s");
  // "S s(5)" and "void g(int n)" have the same shape; what stands in the parentheses decides. A
  // value makes an object with an initializer, a parameter declaration makes a function.
  ASSERT_TRUE(s);
  EXPECT_EQ(s->kind, SYMBOL_VAR);
  EXPECT_TRUE(s->flags & SF_INIT);
  // The initializer's token range leaves out the parentheses.
  EXPECT_EQ(Txt(TokenRangeText(p.src.tokens, s->initFirst, s->initLast)), Txt("5"));
  EXPECT_EQ(p.find("a")->valueType.ptrCount, 0);
  // The star belongs to its own declarator: in "int a = 3, *b" only b is a pointer.
  EXPECT_EQ(p.find("b")->valueType.ptrCount, 1);
  EXPECT_TRUE(p.find("a")->flags & SF_INIT);
}

TEST(Parser, BaseAccessDefaults) {
  // The expected flags of the two bases; 0 means public, which has no flag of its own. A base
  // without an access word is private only for a class in C++ mode, and public for a struct or
  // outside that mode.
  struct Case {
    const char *text;
    Bool cpp;
    UInt first, second;
  } cases[] = {
      {"class A {};\nclass C {};\nclass D : A, public C {};", true, SF_PRIVATE, 0},
      {"class A {};\nclass C {};\nclass D : A, public C {};", false, 0, 0},
      {"class A {};\nclass C {};\nstruct D : A, private C {};", true, 0, SF_PRIVATE},
      {"class A {};\nclass C {};\nclass D : public A, protected C {};", true, 0, SF_PROTECTED},
  };
  for (const Case &c : cases) {
    Parsed p(c.text, c.cpp);
    Symbol *d = p.find("D");
    ASSERT_TRUE(d) << c.text;
    ASSERT_EQ(d->bases.count, 2) << c.text;
    EXPECT_EQ(d->bases[0].type.resource(), p.find("A"));
    EXPECT_EQ(d->bases[0].flags, c.first) << c.text << c.cpp;
    EXPECT_EQ(d->bases[1].flags, c.second) << c.text << c.cpp;
  }
}

TEST(Parser, MemberAccess) {
  for (Bool cpp : {true, false}) {
    Parsed p("class K { int a; protected: int b; public: int c; };", cpp);
    // Before the first access label, members of a class are private in C++ mode and public
    // otherwise; the labels themselves work the same in both modes.
    EXPECT_EQ(p.find("K\\a")->flags & (SF_PRIVATE | SF_PROTECTED), cpp ? UInt(SF_PRIVATE) : 0u) << cpp;
    EXPECT_EQ(p.find("K\\b")->flags & (SF_PRIVATE | SF_PROTECTED), UInt(SF_PROTECTED)) << cpp;
    EXPECT_EQ(p.find("K\\c")->flags & (SF_PRIVATE | SF_PROTECTED), 0u) << cpp;
  }
}

TEST(Parser, TypedefTargets) {
  Parsed p("typedef unsigned int T;\ntypedef struct { int x; } Anon;\nclass Q {};\ntypedef Q *QP;");
  Symbol *t = p.find("T");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->kind, SYMBOL_TYPEDEF);
  // The target is the same keyword symbol that a plain "int" gives.
  EXPECT_EQ(t->valueType.type.resource(), KeywordSymbol(Str("int")).resource());
  Symbol *anon = p.find("Anon");
  ASSERT_TRUE(anon);
  EXPECT_TRUE(anon->flags & SF_TYPEDEF);
  // The unnamed struct becomes a class symbol of its own, and Anon is a typedef pointing to it;
  // both carry the typedef flag.
  ASSERT_TRUE(anon->valueType.type);
  EXPECT_EQ(anon->valueType.type->kind, SYMBOL_CLASS);
  EXPECT_TRUE(anon->valueType.type->flags & SF_TYPEDEF);
  Symbol *qp = p.find("QP");
  ASSERT_TRUE(qp);
  EXPECT_EQ(qp->valueType.type.resource(), p.find("Q"));
  // The star is kept in the typedef's own value type, while the type it names stays the class Q
  // itself.
  EXPECT_EQ(qp->valueType.ptrCount, 1);
}

TEST(Parser, Enums) {
  Parsed p("enum { A0, A1 = 5, A2 };\nenum Named { N0 };\nenum Fwd;\nenum Opaque : int;\nenum Based : int { X0 };");
  std::vector<Symbol *> enums = p.all(SYMBOL_ENUM, "");
  // The unnamed enum, Named and Based; the two declarations without a body add nothing.
  ASSERT_EQ(enums.size(), 3u);
  EXPECT_TRUE(enums[0]->flags & SF_ANONYMOUS);
  for (const char *e : {"A0", "A1", "A2"}) {
    Symbol *s = p.find(e);
    ASSERT_TRUE(s) << e;
    EXPECT_EQ(s->kind, SYMBOL_ENUM_ELM);
    // The elements are found by their bare names, outside the enum's scope, and lead back to the
    // enum through their type.
    EXPECT_EQ(s->valueType.type.resource(), enums[0]);
  }
  // The value given to A1 must not be taken for an element's name.
  EXPECT_FALSE(p.find("5"));
  EXPECT_TRUE(p.find("N0"));
  EXPECT_FALSE(p.find("Fwd"));
  EXPECT_FALSE(p.find("Opaque"));
  ASSERT_TRUE(p.find("Based")); // an underlying type before the body is passed over
  EXPECT_EQ(p.find("X0")->valueType.type.resource(), p.find("Based"));
}

TEST(Parser, TemplateParametersInOrder) {
  Parsed p("template<class T, int N> class Arr { T data[N]; };");
  Symbol *a = p.find("Arr");
  ASSERT_TRUE(a);
  ASSERT_EQ(a->templateParams.count, 2);
  // A "class" parameter is a type name, a value parameter such as "int N" a variable.
  EXPECT_EQ(a->templateParams[0]->kind, SYMBOL_TYPENAME);
  EXPECT_EQ(a->templateParams[1]->kind, SYMBOL_VAR);
}

TEST(Parser, OperatorsAndConstructors) {
  Parsed p("class V { public: V(); ~V(); V &operator/=(int); bool operator==(const V &o) const; };");
  // The '/' of an operator's name is stored as '`' in the full name, so a lookup has to use that
  // spelling.
  EXPECT_TRUE(p.find("V\\operator`="));
  EXPECT_TRUE(p.find("V\\operator=="));
  Symbol *ctor = p.find("V\\V"), *dtor = p.find("V\\~V");
  ASSERT_TRUE(ctor && dtor);
  ASSERT_EQ(ctor->members.count, 1);
  // The constructor and destructor flags are on the functions, not on the lists that hold them.
  EXPECT_TRUE(ctor->members[0]->flags & SF_CTOR);
  EXPECT_TRUE(dtor->members[0]->flags & SF_DTOR);
}

TEST(Parser, ConversionOperators) {
  Parsed p("class V { public: operator int() const; operator const char *(); };\nV::operator int() const { return 0; }");
  // Conversion operators share this one list whatever type they convert to; the target type is
  // each function's value type. The definition outside the class joins as the third member.
  Symbol *list = p.find("V\\operator cast");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->kind, SYMBOL_FUNC_LIST);
  ASSERT_EQ(list->members.count, 3);
  EXPECT_TRUE(list->members[0]->flags & SF_CONST_METHOD);
  EXPECT_EQ(list->members[0]->valueType.type.resource(), KeywordSymbol(Str("int")).resource());
  EXPECT_EQ(list->members[1]->valueType.ptrCount, 1);
  // For "const char *" the lowest bit is set: the characters are const, the pointer is not.
  EXPECT_EQ(list->members[1]->valueType.constBits, 1);
  EXPECT_TRUE(list->members[2]->flags & SF_BODY);
}

TEST(Parser, StatementStarts) {
  Parsed p("void f() { int a; for (int i = 0;;) {} x = y; }");
  const TokenList &t = p.src.tokens;
  // Index of the first token with this text at or after from, or -1 when there is none.
  auto at = [&](const char *text, Int from = 0) {
    for (Int i = from; i < t.count; i++)
      if (t[i]->is(text)) return i;
    return -1;
  };
  Symbol *i32 = KeywordSymbol(Str("int")).resource();
  EXPECT_TRUE(IsStatementStart(t, i32, at("int")));
  // The "int" in the head of the for loop also begins a statement, although it follows a
  // parenthesis.
  EXPECT_TRUE(IsStatementStart(t, i32, at("int", at("for"))));
  EXPECT_FALSE(IsStatementStart(t, i32, at("y")));
  // From the "y" of "x = y" the walk back ends at "x", the first token of that statement.
  EXPECT_EQ(StatementStart(t, at("y")), at("x"));
  // An index past the end of the list gives -1.
  EXPECT_EQ(StatementStart(t, t.count + 3), -1);
}

// Declarations the rules cannot place end nothing: no symbol or an unknown size.
TEST(Parser, DeclarationsThatCannotBePlacedFailSoftly) {
  // The message list is global and keeps growing, so it must be empty before the parse for the
  // counts below to hold.
  DeclarationMessages.clear();
  Parsed p("int (*table[4])(int);\nint a[N];\nint z[0];\nstruct U { int u[N]; };\noperator;\nint b[3][2];");
  ASSERT_EQ(DeclarationMessages.count, 1);
  EXPECT_EQ(Txt(DeclarationMessages[0].text), Txt("array of pointer to functions is not currently supported"));
  EXPECT_EQ(DeclarationMessages[0].line, &p.src.line(0));
  Symbol *a = p.find("a");
  ASSERT_TRUE(a);
  ASSERT_EQ(a->valueType.dims.count, 1);
  // An unknown name and the length 0 are both stored as -1, so the array keeps its dimension but
  // has no known size.
  EXPECT_EQ(a->valueType.dims[0], -1);
  EXPECT_EQ(p.find("z")->valueType.dims[0], -1);
  EXPECT_EQ(p.find("U")->size(), 0);
  ASSERT_EQ(DeclarationMessages.count, 2);
  EXPECT_EQ(Txt(DeclarationMessages[1].text), Txt("Unknown array dimensions"));
  EXPECT_EQ(DeclarationMessages[1].line, &p.src.line(3));
  DeclarationMessages.clear();
  Symbol *b = p.find("b");
  ASSERT_EQ(b->valueType.dims.count, 2);
  // 3 * 2 elements of 4 bytes each.
  EXPECT_EQ(b->valueType.size(false, NewStamp()), 24);
  EXPECT_EQ(Txt(b->valueType.text()), Txt("int[3][2]"));
  Symbol *t = p.find("table");
  // Whether a symbol is made for the rejected declarator is left open; if there is one, it must
  // not carry the array's dimension.
  if (t) {
    EXPECT_EQ(t->valueType.dims.count, 0);
  }
}

// Cut and malformed declarations end the passes without reading past the tokens (found by the
// fuzz target: a typedef with an unclosed template list).
TEST(Parser, CutDeclarationsStayInsideTheTokens) {
  const char *texts[] = {"typedef stru< A1 = 5 };", "typedef A<", "class", "class X : public", "enum E : int {",
                         "int (*", "int f(", "template<class T", "namespace", "struct S { S(", "int a = ", "int a["};
  for (const char *text : texts) {
    Parsed p(text);
    // The real test is that the parse in the constructor ends; the count only shows that the text
    // was split into tokens.
    EXPECT_GE(p.src.tokens.count, 1) << text;
  }
}

TEST(Parser, BodiesTakeTheFunctionAsScope) {
  Parsed p("void f() { class Inner {}; int local; }");
  // Names declared in a body must not appear as global symbols.
  EXPECT_FALSE(p.find("Inner"));
  EXPECT_FALSE(p.find("local"));
  Symbol *f = p.find("f");
  ASSERT_TRUE(f && f->members.count == 1);
  Int local = -1;
  for (Int i = 0; i < p.src.tokens.count; i++)
    if (p.src.tokens[i]->is("local")) local = i;
  ASSERT_GE(local, 0);
  // The scope is the function itself, not the list under its name, so the bodies of overloads stay
  // apart.
  EXPECT_EQ(p.src.tokens[local]->scope, f->members[0].resource());
}

TEST(Parser, CharMeansChar8InCpp) {
  for (Bool cpp : {true, false}) {
    Parsed p("void f(char c);", cpp);
    Symbol *list = p.find("f");
    ASSERT_TRUE(list && list->members.count == 1);
    ASSERT_EQ(list->members[0]->params.count, 1);
    EXPECT_EQ(Txt(list->members[0]->params[0]->valueType.type->name), Txt(cpp ? "char8" : "char")) << cpp;
  }
}

// A base written with template arguments is no template declaration: the class keeps its body.
TEST(Parser, ABaseWithTemplateArgumentsKeepsTheBody) {
  {
    // The base list's "public" sets no member access.
    Parsed q("template<typename T> class Base { };\nclass E : public Base<int> { int hidden; };");
    ASSERT_TRUE(q.find("E\\hidden"));
    // The "public" before Base<int> stands ahead of the body, so the class still begins with
    // private members.
    EXPECT_EQ(q.find("E\\hidden")->flags & SF_PRIVATE, UInt(SF_PRIVATE));
  }
  // The global "own" and "m" repeat names of D's members. Should D lose its body, those members
  // would be read as further declarations of the globals.
  Parsed p("int own;\nvoid m();\ntemplate<typename T> class Base\n{\npublic:\n   T value;\n   void m();\n};\n"
           "class D : public Base<float>\n{\npublic:\n   int own;\n   void m();\n   void n() { own; }\n};");
  Symbol *d = p.find("D");
  ASSERT_TRUE(d);
  ASSERT_EQ(d->bases.count, 1);
  // The base's type is the template class itself; the arguments are kept beside it in the base
  // entry.
  EXPECT_EQ(d->bases[0].type.resource(), p.find("Base"));
  ASSERT_EQ(d->bases[0].templateArgs.count, 1);
  EXPECT_EQ(d->bases[0].templateArgs[0].type.resource(), KeywordSymbol(Str("float")).resource());
  for (const char *member : {"D\\own", "D\\m", "D\\n"}) {
    Symbol *s = p.find(member);
    ASSERT_TRUE(s) << member;
    EXPECT_EQ(s->parent.resource(), d) << member;
  }
  // The global names and the base's method keep one declaration each.
  EXPECT_EQ(p.find("own")->definitions, 1);
  EXPECT_EQ(p.find("m")->members.count, 1);
  EXPECT_EQ(p.find("Base\\m")->members.count, 1);
}

// An operator defined outside its class joins the class's list and owns its body: a '<' in the
// body is no template list, and the declarations after it are read (the engine's headers lost
// everything after such a body up to a far '>').
TEST(Parser, OperatorDefinedOutsideItsClassOwnsItsBody) {
  Parsed p("class X\n{\npublic:\n   X &operator=(const X &o);\n};\n"
           "inline X &X::operator=(const X &o) { for (int i = 0; i < 3; i++) {} return *this; }\n"
           "inline int Min(int a, int b) { return a < b ? a : b; }\nconstexpr float PI = 3.14f;\nint after;\n"
           "template<typename T> T Max(T a, T b) { return a > b ? a : b; }");
  Symbol *list = p.find("X\\operator=");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->members.count, 2);
  Symbol *def = list->members[1].resource();
  EXPECT_EQ(def->flags & (SF_BODY | SF_OUTSIDE), UInt(SF_BODY | SF_OUTSIDE));
  EXPECT_TRUE(list->members[0]->sameSignature(*def));
  // The first '<' of the text is the one in the operator's loop, "i < 3"; its token must have the
  // definition as its scope.
  Int less = -1;
  for (Int i = 0; i < p.src.tokens.count && less < 0; i++)
    if (p.src.tokens[i]->is('<')) less = i;
  ASSERT_GE(less, 0);
  EXPECT_EQ(p.src.tokens[less]->scope, def);
  // These stand after the operator's body and are lost if its '<' opens a template list. Min has a
  // '<' of its own with no '>' in its body.
  for (const char *name : {"Min", "PI", "after"}) EXPECT_TRUE(p.find(name)) << name;
  // A function template returning its own parameter's type.
  Symbol *max = p.find("Max");
  ASSERT_TRUE(max && max->kind == SYMBOL_FUNC_LIST && max->members.count == 1);
  Symbol *fn = max->members[0].resource();
  ASSERT_EQ(fn->templateParams.count, 1);
  // The T returned and the T of the parameters are the function's own template parameter, the same
  // symbol and not a copy.
  EXPECT_EQ(fn->valueType.type.resource(), fn->templateParams[0].resource());
  ASSERT_EQ(fn->params.count, 2);
  EXPECT_EQ(fn->params[0]->valueType.type.resource(), fn->templateParams[0].resource());
}

// The platform's 16-bit character type is the engine's Char: its typedefs resolve to "char",
// also inside a namespace, where a "const" after "typedef" is read in the namespace's scope.
TEST(Parser, Char16TypedefsResolveToChar) {
  Parsed p("namespace N {\ntypedef char16_t Char;\ntypedef char Char8;\ntypedef const Char CChar;\n"
           "typedef const Char8 CChar8;\n}");
  struct Case {
    const char *name;
    Byte basic;
  } cases[] = {{"N\\Char", BASIC_CHAR16}, {"N\\CChar", BASIC_CHAR16}, {"N\\Char8", BASIC_CHAR8}, {"N\\CChar8", BASIC_CHAR8}};
  for (const Case &c : cases) {
    Symbol *s = p.find(c.name);
    ASSERT_TRUE(s) << c.name;
    Int constBits, ptr;
    // Follows the typedefs down to a keyword: CChar leads to Char and from there to the 16-bit
    // character.
    Symbol *r = ResolveType(s, constBits, ptr, nullptr);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->kind, SYMBOL_KEYWORD) << c.name;
    EXPECT_EQ(r->basicType, c.basic) << c.name;
  }
  // This "char" is the 16-bit keyword, although the word "char" written in a C++ source means
  // char8, as the Char8 case shows.
  EXPECT_EQ(Txt(p.find("N\\Char")->valueType.type->name), Txt("char"));
  // A typedef records the type it was written with, so CChar points to the typedef Char and not to
  // the keyword behind it, and adds its const bit there.
  EXPECT_EQ(p.find("N\\CChar")->valueType.type.resource(), p.find("N\\Char"));
  EXPECT_EQ(p.find("N\\CChar")->valueType.constBits, 1);
}

} // namespace
} // namespace Edit
} // namespace KV
