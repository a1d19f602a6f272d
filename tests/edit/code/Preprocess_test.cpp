// The preprocessor and the header parse: macro kinds, conditions, pasting, expansion, include
// recursion, "#pragma once", the macros the header parse drops.
#include "edit/code/Preprocess.h"

#include "CodeTestUtil.h"

#include "misc/Text.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <fstream>

namespace KV {
namespace Edit {
namespace {

using Test::TempDir;

// Lines preprocessed as a header read does, with defines applied, into the given macros.
struct Lines {
  Source src;
  Memc<CodeMacro> macros;
  Lines(const char *text) {
    src.setText(Str(text));
    src.relink();
    Memc<CondState> stack;
    Memc<TextSpan> params;
    for (Int i = 0; i < src.lineCount(); i++) src.preprocessLine(macros, i, params, true, stack);
    src.rebuildTokens();
  }
  // Null when the name has no macro, which lets a test assert on the pointer before reading
  // through it. The result points into macros, so it must not outlive this object.
  const CodeMacro *macro(const char *name) {
    TextSpan s;
    Str n(name);
    s.set(n.text(), n.length());
    Int m = FindMacroName(macros, s);
    return m >= 0 ? &macros[m] : nullptr;
  }
  // The texts of a line's tokens for the parser, joined by spaces.
  std::string line(Int i) {
    // An empty result means the line gives the parser nothing, as for a disabled line or one
    // swallowed by a macro call begun above it.
    std::string out;
    const Memc<Token> &t = src.line(i).tokenList();
    for (Int k = 0; k < t.count; k++) {
      if (k) out += ' ';
      out += AnsiStr(t[k].text.asStr()).text();
    }
    return out;
  }
};

// The space in "G (x)" makes "(x)" the body, three tokens long, and paramCount is -1 for a macro
// without a parameter list. "H()" has a list with nothing in it, so its count is 0, which must
// stay distinct from -1. The param of a body token is the index of the parameter it stands for: x
// is the first, so 0.
TEST(Preprocess, FunctionLikeOnlyWithTheParenthesisGlued) {
  Lines r("#define F(x) x+1\n#define G (x)\n#define H() 7");
  ASSERT_TRUE(r.macro("F") && r.macro("G") && r.macro("H"));
  EXPECT_EQ(r.macro("F")->paramCount, 1);
  EXPECT_EQ(r.macro("G")->paramCount, -1);
  EXPECT_EQ(r.macro("H")->paramCount, 0);
  EXPECT_EQ(r.macro("G")->tokens.count, 3);
  EXPECT_EQ(r.macro("F")->tokens[0].param, 0);
  EXPECT_EQ(Txt(r.macro("F")->text), Txt("#define F(x) x+1"));
}

// An undefined name counts as 0, so "defined(A) && B" fails until B is defined as 1. An "#elif" is
// tried after a failed "#if" and takes "defined A" without parentheses. An "#if 1" nested in an
// "#if 0" stays off, because the outer condition rules.
TEST(Preprocess, Conditions) {
  struct Case {
    const char *text;
    Bool disabled; // the line after the condition
  } cases[] = {
      {"#define A\n#if defined(A) && B\nint x;\n#endif", true},
      {"#define A\n#define B 1\n#if defined(A) && B\nint x;\n#endif", false},
      {"#define A\n#ifdef A\nint x;\n#endif", false},
      {"#define A\n#ifndef A\nint x;\n#endif", true},
      {"#define A\n#if 0\n#elif defined A\nint x;\n#endif", false},
      {"#define A\n#if 1\n#else\nint x;\n#endif", true},
      {"#define A\n#undef A\n#ifdef A\nint x;\n#endif", true},
      {"#define A\n#define N 3\n#if N > 2\nint x;\n#endif", false},
      {"#define A\n#if 0\n#if 1\nint x;\n#endif\n#endif", true},
  };
  for (const Case &c : cases) {
    Lines r(c.text);
    // The line is searched by its text since its index differs from case to case. The assertion
    // after the loop keeps -1 from being used as an index.
    Int x = -1;
    for (Int i = 0; i < r.src.lineCount(); i++)
      if (EqualText(r.src.line(i).text.text(), "int x;", true)) x = i;
    ASSERT_GE(x, 0);
    // The flag and the token list have to agree: a disabled line hands the parser no tokens, an
    // enabled one does.
    EXPECT_EQ(r.src.line(x).disabled, c.disabled) << c.text;
    EXPECT_EQ(r.line(x).empty(), c.disabled) << c.text;
  }
}

// Expansion repeats on its own result, so M becomes N*N and then 4 * 4. A macro naming itself is
// not expanded again: R gives R + 1 and stops. A function-like name with no parenthesis after it
// stays a plain name, an empty body leaves nothing behind, and a backslash at a line's end carries
// the body on to the next line.
TEST(Preprocess, ExpansionPastingAndPlainNames) {
  struct Case {
    const char *text;
    const char *expect; // the tokens of the last line
  } cases[] = {
      {"#define CAT(a,b) a##b\nint CAT(x,y);", "int xy ;"},
      {"#define F(x) x+1\nint F;", "int F ;"},
      {"#define F(x) x+1\nint a = F(2);", "int a = 2 + 1 ;"},
      {"#define N 4\n#define M N*N\nint a[M];", "int a [ 4 * 4 ] ;"},
      {"#define R R+1\nint a = R;", "int a = R + 1 ;"},
      {"#define TWO(a,b) a b\nTWO(int, x);", "int x ;"},
      {"#define E()\nE() int x;", "int x ;"},
      {"#define LONG \\\n  int \\\n  y\nLONG;", "int y ;"},
  };
  for (const Case &c : cases) {
    Lines r(c.text);
    EXPECT_EQ(r.line(r.src.lineCount() - 1), c.expect) << c.text;
  }
  // The macro flag on a source token marks a real use. Token 1 of "int F;" is F without arguments,
  // so it is unset; token 3 of "int a = F(2);" is F with them, so it is set.
  Lines r("#define F(x) x+1\nint F;");
  EXPECT_FALSE(r.src.line(1).tokens[1].macro);
  Lines m("#define F(x) x+1\nint a = F(2);");
  EXPECT_TRUE(m.src.line(1).tokens[3].macro);
}

// Macros that double themselves end: the condition of such a macro is read once, and nested
// doubling stops at the expansion limit (a hang found by the fuzz target).
TEST(Preprocess, GrowingMacrosEnd) {
  Lines a("#define A A A\n#if A\nint x;\n#endif");
  EXPECT_TRUE(a.src.line(2).disabled);
  std::string text;
  // M1 is M0 twice, M2 is M1 twice, and so on, so a full expansion of M40 would hold 2^40 tokens.
  // The text uses M40 both in a condition and in a declaration, so both ways of expanding have to
  // stop. The bound checked is 65536 tokens plus a margin of 64.
  for (Int i = 0; i < 40; i++)
    text += "#define M" + std::to_string(i + 1) + " M" + std::to_string(i) + " M" + std::to_string(i) + "\n";
  text += "#if M40\n#endif\nint y = M40;";
  Lines b(text.c_str());
  EXPECT_LE(b.src.line(b.src.lineCount() - 1).tokenList().count, (1 << 16) + 64);
}

TEST(Preprocess, ArgumentsOverLines) {
  Lines r("#define ADD(a,b) a+b\nint x = ADD(1,\n 2);\nint y;");
  EXPECT_EQ(r.line(1), "int x = 1 + 2 ;");
  EXPECT_EQ(r.line(2), "");
  EXPECT_EQ(r.line(3), "int y ;");
}

// The temporary stream closes at the end of the statement, so the file is complete before a parse
// opens it.
void Write(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

// Counts the classes in the source's list whose name equals the given one or begins with it: find
// returns 0 for a match at the start. "K" would thus also count a class named "K2", so a test's
// other classes need different first letters. Null entries are skipped.
Int ClassesNamed(const Source &s, const char *name) {
  Int n = 0;
  for (Int i = 0; i < s.defined.count; i++)
    if (s.defined[i].get() && s.defined[i]->kind == SYMBOL_CLASS && EqualText(s.defined[i]->name.text(), name, true)) n++;
    else if (s.defined[i].get() && s.defined[i]->kind == SYMBOL_CLASS && !std::u16string(s.defined[i]->name.text()).find(Str(name).text()))
      n++;
  return n;
}

TEST(HeaderParse, SelfIncludeStopsAtDepth17AndPragmaOnceReadsOnce) {
  TempDir dir;
  // Nothing guards this header, so every read of it reaches its own include line again and adds
  // another K; the depth rule alone ends it, after 17 reads.
  Write(dir / "self.h", "class K {};\n#include \"self.h\"\n");
  Write(dir / "once.h", "#pragma once\nclass L {};\n#include \"once.h\"\n");
  CodeSources sources;
  Memc<CodeMacro> macros;
  Memc<SymbolPtr> symbols;
  ParseHeader(sources, Str((dir / "self.h").c_str()), macros, symbols, false);
  Source *self = sources.find(Str((dir / "self.h").c_str()));
  ASSERT_TRUE(self);
  EXPECT_EQ(ClassesNamed(*self, "K"), 17);
  ParseHeader(sources, Str((dir / "once.h").c_str()), macros, symbols, false);
  Source *once = sources.find(Str((dir / "once.h").c_str()));
  ASSERT_TRUE(once);
  EXPECT_EQ(ClassesNamed(*once, "L"), 1);
  EXPECT_EQ(once->timesRead, 1);
}

// Two headers that include each other twice each would be read 2^17 times by the depth rule alone.
TEST(HeaderParse, MutualIncludesEnd) {
  TempDir dir;
  Write(dir / "p.h", "#include \"q.h\"\n#include \"q.h\"\nint p;\n");
  Write(dir / "q.h", "#include \"p.h\"\n#include \"p.h\"\nint q;\n");
  CodeSources sources;
  Memc<CodeMacro> macros;
  Memc<SymbolPtr> symbols;
  ParseHeader(sources, Str((dir / "p.h").c_str()), macros, symbols, false);
  Source *p = sources.find(Str((dir / "p.h").c_str())), *q = sources.find(Str((dir / "q.h").c_str()));
  ASSERT_TRUE(p && q);
  EXPECT_LE(p->timesRead + q->timesRead, 2 * 4096 + 2);
  // Each nested read has to give its depth back, also where a limit cut the recursion short.
  EXPECT_EQ(p->includeDepth, 0);
  EXPECT_EQ(q->includeDepth, 0);
}

TEST(HeaderParse, IncludesFollowedSymbolsLandInTheirSources) {
  TempDir dir;
  Write(dir / "a.h", "#pragma once\n#include \"sub/b.h\"\n#ifdef NEVER\n#include \"missing.h\"\n#endif\nB value;");
  // The folder has to exist first: an ofstream does not create one, and the write would fail
  // silently.
  std::filesystem::create_directory(dir / "sub");
  Write(dir / "sub/b.h", "#pragma once\n#include \"../a.h\"\n#define min(a,b) a\n#define max(a,b) b\n#define KEEP 1\nstruct B { int x; };");
  CodeSources sources;
  Memc<Str> headers;
  headers.add(Str((dir / "a.h").c_str()));
  ParseHeaders(sources, headers);
  Source *a = sources.find(Str((dir / "a.h").c_str())), *b = sources.find(Str((dir / "sub/b.h").c_str()));
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->header && b->header);
  // Two sources: "../a.h" resolves to the a.h already open, and the include of missing.h sits
  // under an undefined name, so it is not followed.
  EXPECT_EQ(sources.sources.count, 2);
  SymbolPtr cls = FindSymbol(Str("B")), value = FindSymbol(Str("value"));
  ASSERT_TRUE(cls && value);
  EXPECT_EQ(cls->source, b);
  EXPECT_EQ(value->source, a);
  EXPECT_EQ(value->valueType.type.resource(), cls.resource());
  // The sources' own tokens got the links: the name token of B in b.h.
  ASSERT_GE(UInt(cls->nameToken), 0u);
  ASSERT_LT(cls->nameToken, b->tokens.count);
  EXPECT_EQ(b->tokens[cls->nameToken]->symbol.resource(), cls.resource());
  EXPECT_GE(FindSymbolIn(WorkSymbols, cls.resource()), 0);
  auto has = [](const char *name) {
    TextSpan s;
    Str n(name);
    s.set(n.text(), n.length());
    return FindMacroName(ActiveMacros, s) >= 0;
  };
  EXPECT_TRUE(has("KEEP"));
  EXPECT_FALSE(has("min"));
  EXPECT_FALSE(has("max"));
  // These lists are global and outlive the test, so they are emptied for the tests that run after
  // it.
  sources.clear();
  ActiveMacros.clear();
  WorkMacros.clear();
  ActiveSymbols.clear();
  WorkSymbols.clear();
}

// The engine's cache is built in engine mode: structure macros read as plain structs, and the
// headers are kept read-only.
TEST(HeaderParse, EngineModeConvertsStructureLines) {
  Memc<SymbolPtr> keywords; // the data file's keyword symbols: "int" is a type
  MakeKeywordSymbols(keywords);
  TempDir dir;
  Write(dir / "e.h", "struct Base { int b; };\nSTRUCT(Derived, Base)\n//{\n   int d;\n};\nSTRUCT_PRIVATE(Hidden, Base)\n//{\n};");
  CodeSources sources;
  Memc<CodeMacro> macros;
  Memc<SymbolPtr> symbols;
  ParseHeader(sources, Str((dir / "e.h").c_str()), macros, symbols, true);
  Source *e = sources.find(Str((dir / "e.h").c_str()));
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->readOnly && e->keptHeader && e->header);
  EXPECT_EQ(Txt(e->line(1).text), Txt("struct Derived: Base"));
  EXPECT_EQ(Txt(e->line(2).text), Txt("{"));
  EXPECT_EQ(Txt(e->line(5).text), Txt("struct Hidden: private Base"));
  SymbolPtr d = FindSymbol(Str("Derived")), h = FindSymbol(Str("Hidden"));
  ASSERT_TRUE(d && h);
  ASSERT_EQ(d->bases.count, 1);
  EXPECT_EQ(d->bases[0].flags, 0u);
  ASSERT_EQ(h->bases.count, 1);
  EXPECT_EQ(h->bases[0].flags, UInt(SF_PRIVATE));
  // A member is looked up by its class and name joined with one backslash, doubled here as the
  // literal's escape.
  EXPECT_TRUE(FindSymbol(Str("Derived\\d")));
  EXPECT_GE(FindSymbolIn(symbols, d.resource()), 0);
}

} // namespace
} // namespace Edit
} // namespace KV
