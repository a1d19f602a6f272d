// The suggestion list through a parsed source: members after "obj.", one row per name, nothing on
// a disabled line or while a name is declared, acceptance with the history; the call tip.
#include "edit/code/CodeEditor.h"
#include "edit/code/Suggest.h"

#include "CodeTestUtil.h"

#include "misc/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV {
namespace Edit {
namespace {

// Holds a source parsed from inline text with the cursor at column x of line y, both counted from
// zero. The column lies between characters: 7 on "   obj." is just after the dot, since three
// blanks and four characters come before it. The keyword list is declared first, so it is
// destroyed after the source.
struct Parsed {
  Memc<SymbolPtr> keywords;
  Source s;
  Parsed(const char *text, Int x, Int y) {
    MakeKeywordSymbols(keywords);
    s.parse = true;
    s.setText(Str(text));
    s.relink();
    s.cursor = Source::Pos(x, y);
  }
  // Runs on every way out of a test, including the early return of a failed ASSERT, so no list
  // stays open for the next test.
  ~Parsed() { CloseSuggestions(s); }
  std::vector<std::u16string> names() const {
    std::vector<std::u16string> out;
    for (Int i = 0; i < s.suggestions.count; i++) out.push_back(s.suggestions[i].name.text());
    return out;
  }
};

TEST(SuggestionList, MembersAfterADotSortedByUnderscoresThenName) {
  Parsed p("struct Obj { int _b; int a; void f(); int Z; };\nObj obj;\nvoid g() {\n   obj.\n}\n", 7, 3);
  // The tests here pass 1 when the cursor follows a dot and 0 while a plain name is being typed.
  RefreshSuggestions(p.s, 1);
  // Letter case doesn't count in the order: plain character codes would put "Z" before "a". The
  // leading underscore sends "_b" to the end.
  EXPECT_EQ(p.names(), (std::vector<std::u16string>{u"a", u"f", u"Z", u"_b"}));
  ASSERT_TRUE(SuggestionsShown(p.s));
  // The function's row shows its parentheses.
  EXPECT_EQ(Txt(p.s.suggestions[1].display), Txt(u"f(\u2026)"));
  // Ctrl+Space is the key that asks for it.
  CloseSuggestions(p.s);
  EXPECT_TRUE(p.s.key(32, true, false, false));
  // The list was closed just before, so these four rows were built again by the key alone.
  EXPECT_EQ(p.s.suggestions.count, 4);
}

TEST(SuggestionList, MembersOfWhatOnlyTheCompilerTypes) {
  // A local the statement checker declares, and a call's result: neither is a name the parse links.
  const char *decls = "struct Obj { int alpha; int beta; };\nObj make();\nvoid g() {\n   Obj local;\n";
  {
    Parsed p((std::string(decls) + "   local.\n}\n").c_str(), 9, 4);
    RefreshSuggestions(p.s, 1);
    EXPECT_EQ(p.names(), (std::vector<std::u16string>{u"alpha", u"beta"}));
  }
  {
    Parsed p((std::string(decls) + "   make().\n}\n").c_str(), 10, 4);
    RefreshSuggestions(p.s, 1);
    EXPECT_EQ(p.names(), (std::vector<std::u16string>{u"alpha", u"beta"}));
  }
}

TEST(SuggestionList, BracesOnTheirOwnLines) {
  Parsed p("struct Obj\n{\n   int alpha;\n};\nObj obj;\nvoid g()\n{\n   obj.\n}\n", 7, 7);
  // Checked before the list is asked for, so a class body the parser failed to enter shows up here
  // and not as a missing suggestion.
  EXPECT_TRUE(FindSymbol(Str("Obj\\alpha")));
  RefreshSuggestions(p.s, 1);
  EXPECT_EQ(p.names(), (std::vector<std::u16string>{u"alpha"}));
}

TEST(SuggestionList, AMacroAndASymbolOfOneNameGiveOneRow) {
  Parsed p("int foo;\nint fob;\nvoid g() {\n   fo\n}\n", 5, 3);
  // The macro list is shared by all sources, so it is set aside here and put back at the end.
  Memc<CodeMacro> saved = ActiveMacros;
  ActiveMacros.clear();
  CodeMacro &m = ActiveMacros.New();
  m.name = "foo";
  m.text = "#define foo 1";
  RefreshSuggestions(p.s, 0);
  std::vector<std::u16string> names = p.names();
  // Both "foo" and "fob" match the typed "fo". "foo" exists twice, as a variable and as a macro,
  // yet adds one row, hence two and not three.
  ASSERT_EQ(names.size(), 2u);
  // The order of the two rows is left open; only the content of the "foo" row matters, and it has
  // to be the macro.
  Int foo = names[0] == u"foo" ? 0 : 1;
  EXPECT_EQ(names[size_t(foo)], u"foo");
  EXPECT_EQ(p.s.suggestions[foo].isMacro, 1);
  EXPECT_EQ(Txt(SuggestionTipText(p.s.suggestions[foo])), Txt("Type:\n   Macro\n\nDefinition:\n   #define foo 1"));
  CloseSuggestions(p.s);
  ActiveMacros = saved;
}

TEST(SuggestionList, NothingOnADisabledLineOrWhileDeclaring) {
  {
    Parsed p("int foo;\n#if 0\nfo\n#endif\n", 2, 2);
    // Makes sure the line really is disabled, so that the empty list below has that as its cause.
    ASSERT_TRUE(p.s.line(2).disabled);
    RefreshSuggestions(p.s, 0);
    EXPECT_EQ(p.s.suggestions.count, 0);
  }
  {
    // Column 6 is right after "fo" in "int fo;". The known "foo" would match, but the name is
    // being declared here, not used.
    Parsed p("int foo;\nint fo;\n", 6, 1);
    RefreshSuggestions(p.s, 0);
    EXPECT_EQ(p.s.suggestions.count, 0);
  }
  {
    // A source outside the project gets none.
    Parsed p("int foo;\nvoid g() { fo }\n", 13, 1);
    // The flag is turned off only after the parse, so "foo" is already known and the flag alone
    // has to keep the list empty.
    p.s.parse = false;
    RefreshSuggestions(p.s, 0);
    EXPECT_EQ(p.s.suggestions.count, 0);
  }
}

TEST(SuggestionList, EnterAcceptsAndRecordsTheName) {
  // The history is shared between tests; starting from an empty one makes the index 0 expected
  // below certain.
  SuggestionHistory.clear();
  Parsed p("int counter;\nvoid g() {\n   cou\n}\n", 6, 2);
  RefreshSuggestions(p.s, 0);
  ASSERT_GE(p.s.suggestions.count, 1);
  EXPECT_EQ(Txt(p.s.suggestions[0].name), Txt("counter"));
  EXPECT_TRUE(p.s.key(13, false, false, false));
  // Enter (13) replaces the typed "cou" instead of adding to it. The cursor ends after the name: 3
  // blanks + 7 letters = column 10.
  EXPECT_EQ(Txt(p.s.line(2).text), Txt("   counter"));
  EXPECT_EQ(p.s.cursor.x, 10);
  EXPECT_EQ(HistoryIndex(Str("counter")), 0);
  SuggestionHistory.clear();
}

TEST(CallTip, ListsTheOverloadsWithTheArgumentMarked) {
  Parsed p("void put(int a, int b);\nvoid put(int a);\nvoid g() {\n   put(1, \n}\n", 10, 3);
  Str tip = CallTipText(p.s);
  Memc<Str> rows = SplitText(tip, '\n');
  ASSERT_EQ(rows.count, 2) << Txt(tip);
  // The two-parameter one takes the second argument: it comes first, white, with "int b" red.
  EXPECT_TRUE(TextStartsWith(rows[0].text(), u"[color=000F]", true)) << Txt(rows[0]);
  EXPECT_TRUE(TextContains(rows[0].text(), u"[color=F00]int b[/color]", true)) << Txt(rows[0]);
  // The one-parameter overload has no place for a second argument, so it is listed last and in the
  // dimmer colour.
  EXPECT_TRUE(TextStartsWith(rows[1].text(), u"[color=0008]", true)) << Txt(rows[1]);
}

TEST(CallTip, RanksTheOverloadThatTakesTheTypedArgumentFirst) {
  // Both take one argument: only the typed argument's type tells them apart.
  const char *decls = "struct A {};\nstruct B {};\nvoid put(A a);\nvoid put(B b);\nvoid g() {\n   A a; B b;\n";
  struct Case {
    const char *call;
    // The parameter text expected in the first row. In the third case a second argument has begun
    // that neither overload takes, so the type of the first one still decides the order.
    const char *first;
  } cases[] = {{"   put(b", "B b"}, {"   put(a", "A a"}, {"   put(b, ", "B b"}};
  for (const Case &c : cases) {
    std::string text = std::string(decls) + c.call + "\n}\n";
    Parsed p(text.c_str(), Int(std::string(c.call).size()), 6);
    Memc<Str> rows = SplitText(CallTipText(p.s), '\n');
    ASSERT_EQ(rows.count, 2) << c.call;
    EXPECT_TRUE(TextStartsWith(rows[0].text(), u"[color=000F]", true)) << c.call << Txt(rows[0]);
    EXPECT_TRUE(TextContains(rows[0].text(), c.first, true)) << c.call << Txt(rows[0]);
    EXPECT_TRUE(TextStartsWith(rows[1].text(), u"[color=0008]", true)) << c.call << Txt(rows[1]);
  }
}

TEST(ViewLineTip, CompactsSpacesAndBreaksAfterStatements) {
  // A line break follows each semicolon and also comes before a trailing comment; runs of blanks
  // shrink to one.
  EXPECT_EQ(Txt(ViewLineTipText(Str("int   a;   int b;  // both"))), Txt("int a;\nint b;\n// both"));
  EXPECT_EQ(Txt(ViewLineTipText(Str("void f(int x)   // the one"))), Txt("void f(int x)\n// the one"));
}

} // namespace
} // namespace Edit
} // namespace KV
