// The find panel's searches over parsed sources: every word of the everything search, full names
// for "A::B", find next wrapping through the other sources, the reference search's headings.
#include "edit/code/CodeEditor.h"

#include "CodeTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV {
namespace Edit {
namespace {

// Runs the find panel's searches and the jump to a definition on small sources parsed in memory,
// and compares the resulting rows, cursor and active source. The fixture adds each text to the
// editor's own source list and relinks it at once, so its symbols exist before a search asks for
// them. It must be declared after the editor it refers to, so that it is destroyed first and can
// still empty that editor. Two tests use the global editor, because the functions they call are
// given none; whatever they leave there has to be cleared by hand.
struct Sources {
  Memc<SymbolPtr> keywords;
  CodeEditor &e;
  explicit Sources(CodeEditor &editor) : e(editor) { MakeKeywordSymbols(keywords); }
  ~Sources() {
    // The active pointer and the result rows go before the sources, so neither can refer to a
    // source that is already destroyed.
    e.active = nullptr;
    e.find.results.tree.clear();
    e.sources.clear();
  }
  // The reference is kept while further sources are added, so the list must not move its elements.
  Source &add(const char *path, const char *text) {
    Source &s = e.sources.add();
    s.path = path;
    s.name = path;
    s.parse = true;
    s.opened = true;
    s.setText(Str(text));
    s.relink();
    return s;
  }
};

std::vector<std::u16string> Rows(const Find::ResultRegion &r) {
  std::vector<std::u16string> out;
  for (Int i = 0; i < r.tree.count(); i++) out.push_back(r.tree.elm(i).text.text());
  return out;
}
// Compares whole rows: "Outer.inner" does not count as "inner".
Bool Has(const std::vector<std::u16string> &rows, const char16_t *text) {
  for (const auto &r : rows)
    if (r == text) return true;
  return false;
}

TEST(FindSearch, EverythingNeedsEveryWord) {
  CodeEditor e;
  Sources src(e);
  src.add("/p/a.cpp", "int alphaBeta;\nint alphaGamma;\nint betaOnly;\n");
  e.find.results.editor = &e;
  // The words may stand anywhere in the name and in another case: "alphaBeta" holds both, each of
  // the other two names only one.
  e.find.results.search(u"alpha beta", false, false, 0, 2, false);
  std::vector<std::u16string> rows = Rows(e.find.results);
  EXPECT_TRUE(Has(rows, u"VARIABLES:"));
  EXPECT_TRUE(Has(rows, u"alphaBeta"));
  EXPECT_FALSE(Has(rows, u"alphaGamma"));
  EXPECT_FALSE(Has(rows, u"betaOnly"));
  // Hiding the panel searches with an empty text: no rows.
  e.find.results.search(Str(), false, false, 0, 2, false);
  EXPECT_EQ(e.find.results.tree.count(), 0);
}

TEST(FindSearch, ScopeOperatorMatchesFullNames) {
  CodeEditor e;
  Sources src(e);
  src.add("/p/b.cpp", "namespace Outer { int inner; }\nint inner;\n");
  e.find.results.editor = &e;
  e.find.results.search(u"Outer::inner", false, false, 0, 2, false);
  std::vector<std::u16string> rows = Rows(e.find.results);
  EXPECT_TRUE(Has(rows, u"Outer.inner"));
  EXPECT_FALSE(Has(rows, u"inner")) << "the global one's full name lacks the namespace";
  e.find.results.search(u"inner", false, false, 0, 2, false);
  rows = Rows(e.find.results);
  EXPECT_TRUE(Has(rows, u"Outer.inner"));
  EXPECT_TRUE(Has(rows, u"inner"));
}

TEST(FindSearch, FindNextWrapsThroughTheOtherSources) {
  CodeEditor e;
  Sources src(e);
  Source &a = src.add("/p/a.cpp", "int needle;\nint x;\nint y;\n");
  src.add("/p/b.cpp", "int z;\n");
  src.add("/p/c.cpp", "int w;\n");
  e.find.build(e);
  e.active = &a;
  a.cursor = Source::Pos(0, 2);
  e.find.text.setText(u"needle", true);
  e.find.scope.select(1, true);
  EXPECT_TRUE(e.find.findNext());
  EXPECT_EQ(e.active, &a);
  // The match covers columns 4 to 10 of "int needle;": the anchor is at its start, the cursor
  // behind its end.
  EXPECT_EQ(a.cursor, Source::Pos(10, 0));
  EXPECT_EQ(a.anchor, Source::Pos(4, 0));
  // A text found in another source makes it the active one.
  e.find.text.setText(u"int w", true);
  EXPECT_TRUE(e.find.findNext());
  EXPECT_EQ(Txt(e.active->path), Txt("/p/c.cpp"));
  e.find.del();
}

TEST(FindSearch, ReferencesListEachLineOnceUnderHeadings) {
  CodeEditor &e = CodeEditorObj;
  Sources src(e);
  src.add("/p/a.cpp", "int total;\nint twice = total + total;\n");
  src.add("/p/b.cpp", "int other;\n");
  SymbolPtr total = FindSymbol(Str("total"));
  ASSERT_TRUE(total);
  FindReferences(total.resource());
  std::vector<std::u16string> rows;
  for (Int i = 0; i < e.buildResults.count; i++) rows.push_back(e.buildResults[i].text.text());
  // The second line uses the name twice but gives one row, and a source without a reference gets
  // no heading.
  EXPECT_EQ(rows, (std::vector<std::u16string>{u"\"/p/a.cpp\":", u"   int total;", u"   int twice = total + total;"}));
  EXPECT_EQ(Txt(e.buildResults[1].file), Txt("/p/a.cpp"));
  e.clearBuildResults();
}

TEST(GoToDefinition, TheTwinGoesBetweenDeclarationAndDefinition) {
  CodeEditor &e = CodeEditorObj;
  e.installHooks();
  Sources src(e);
  Source &s = src.add("/p/twin.cpp", "void f();\nvoid g() { f(); }\nvoid f() {}\n");
  struct Case {
    Source::Pos from;
    Bool twin;
    Source::Pos to;
  } cases[] = {
      {{11, 1}, false, {5, 0}}, // a call: the declaration
      {{11, 1}, true, {5, 2}},  // its twin: the body
      {{5, 0}, false, {5, 2}},  // the declaration: the body
      {{5, 0}, true, {5, 2}},   // nothing else to go to
      {{5, 2}, false, {5, 0}},  // the body: the declaration
      {{5, 2}, true, {5, 0}},
  };
  for (const Case &c : cases) {
    // Each case sets the cursor anew, since the jump before it moved it.
    e.active = &s;
    s.cursor = c.from;
    CodeHooks.goToDefinition(s, c.twin);
    EXPECT_EQ(e.active, &s);
    EXPECT_EQ(s.cursor, c.to) << c.from.x << "," << c.from.y << (c.twin ? " twin" : "") << " -> " << s.cursor.x << ","
                              << s.cursor.y;
  }
  // The global editor outlives this test, so its history and the position in it are reset
  // together.
  e.history.clear();
  e.historyPos = 0;
}

} // namespace
} // namespace Edit
} // namespace KV
