// The declarations view: hidden bodies and the compaction of the view lines.
#include "edit/code/Source.h"

#include "CodeTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV {
namespace Edit {
namespace {

// The view lines' characters, hidden placeholders shown as '~'.
std::vector<std::string> ViewTexts(const Source &s) {
  std::vector<std::string> out;
  for (Int i = 0; i < s.viewLines.count; i++) {
    std::string t;
    const CodeLine &v = *s.viewLines[i];
    for (Int k = 0; k < v.cells.count; k++) t += v.cells[k].type == TOKEN_HIDDEN ? '~' : char(v.cells[k].c);
    out.push_back(t);
  }
  return out;
}

struct ViewOptions {
  ViewOptions(Bool bodies, Bool privates) {
    CodeState.declarationsView = true;
    CodeState.showBodies = bodies;
    CodeState.showPrivate = privates;
  }
  ~ViewOptions() { CodeState.declarationsView = CodeState.showBodies = CodeState.showPrivate = false; }
};

TEST(ViewLines, AHiddenBodyLeavesNoEmptyLinesAndTheSemicolonFollows) {
  ViewOptions o(false, true);
  Source s;
  s.setText("void f()\n{\n   a();\n   b();\n}\nint g(int x) const { return x; }\nint h;");
  s.relink();
  s.buildViewLines();
  const std::vector<std::string> expected = {"void f();", "int g(int x) const;", "int h;"};
  EXPECT_EQ(ViewTexts(s), expected);
  EXPECT_EQ(s.viewLines[0]->line, 0);
  EXPECT_EQ(s.viewLines[1]->line, 5);
  EXPECT_EQ(ViewLineOf(s.viewLines, 6), s.viewLines[2]);
  EXPECT_EQ(ViewLineOf(s.viewLines, 2), nullptr);
  // The cells keep their source columns; inserted ones have none.
  EXPECT_EQ(s.viewLines[0]->cells[0].col, 0);
  EXPECT_EQ(s.viewLines[0]->cells[8].col, -1);
}

TEST(ViewLines, HoverMarksTheNameAndItsDeclarationLine) {
  ViewOptions o(false, true);
  Memc<SymbolPtr> keywords;
  MakeKeywordSymbols(keywords);
  Source s;
  s.parse = true;
  s.setText("struct Item { int x; };\nvoid f()\n{\n   a();\n}\nItem it;");
  s.relink();
  s.buildViewLines();
  ASSERT_EQ(ViewTexts(s), (std::vector<std::string>{"struct Item { int x; };", "void f();", "Item it;"}));
  // "Item" of the variable: its four cells, the class's line marked.
  s.hoverViewCell(2, 2);
  EXPECT_EQ(s.hoverRow, 2);
  EXPECT_EQ(s.hoverFrom, 0);
  EXPECT_EQ(s.hoverTo, 4);
  EXPECT_EQ(s.hoverDeclRow, 0);
  // A blank between names is no name; a row past the view neither.
  s.hoverViewCell(2, 4);
  EXPECT_EQ(s.hoverRow, -1);
  s.hoverViewCell(7, 0);
  EXPECT_EQ(s.hoverRow, -1);
  // The view rebuilt forgets the mark.
  s.hoverViewCell(2, 6);
  EXPECT_EQ(s.hoverRow, 2);
  EXPECT_EQ(s.hoverFrom, 5);
  s.buildViewLines();
  EXPECT_EQ(s.hoverRow, -1);
}

TEST(ViewLines, BodiesShownKeepEveryLine) {
  ViewOptions o(true, true);
  Source s;
  s.setText("void f()\n{\n}");
  s.relink();
  s.buildViewLines();
  const std::vector<std::string> expected = {"void f()", "{", "}"};
  EXPECT_EQ(ViewTexts(s), expected);
}

TEST(ViewLines, PrivateSectionsHide) {
  ViewOptions o(true, false);
  Source s;
  s.setText("class A\n{\npublic:\n   int a;\nprivate:\n   int b;\n   void f();\n  protected:\n   int c;\n};\nint d;");
  s.relink();
  s.buildViewLines();
  const std::vector<std::string> expected = {"class A", "{", "public:", "   int a;", "  protected:", "   int c;", "};", "int d;"};
  EXPECT_EQ(ViewTexts(s), expected);
}

TEST(ViewLines, CompactionPasses) {
  auto make = [](const char *text, const char *types) {
    Source::ViewLine *v = new Source::ViewLine;
    for (Int i = 0; text[i]; i++) {
      CodeCell &c = v->cells.New();
      c.c = text[i];
      c.col = i;
      c.type = types[i] == '~' ? TOKEN_HIDDEN : types[i] == 'k' ? TOKEN_KEYWORD : types[i] == 'n' ? TOKEN_CODE
                : types[i] == 'o' ? TOKEN_OPERATOR : TOKEN_NONE;
      if (types[i] == '~') c.c = ' ';
    }
    return v;
  };
  Memc<Source::ViewLine *> lines;
  lines.add(make("int bcdef;", "kkk nnnnno")); // a visible cell above keeps the column
  lines.add(make("int a ~;", "kkk n ~o"));     // a placeholder before ';'
  lines.add(make("  ", "  "));                 // blank before a closing brace
  lines.add(make("~~~~", "~~~~"));             // a placeholder line
  lines.add(make("}", "o"));
  CompactViewLines(lines);
  ASSERT_EQ(lines.count, 3);
  std::string second;
  for (Int i = 0; i < lines[1]->cells.count; i++) second += char(lines[1]->cells[i].c);
  EXPECT_EQ(second, "int a ; ");
  EXPECT_EQ(lines[1]->cells[7].type, TOKEN_HIDDEN);
  EXPECT_EQ(lines[2]->charAt(0), '}');
  // Without the line above the column closes up instead.
  Memc<Source::ViewLine *> one;
  one.add(make("int a ~;", "kkk n ~o"));
  CompactViewLines(one);
  std::string alone;
  for (Int i = 0; i < one[0]->cells.count; i++) alone += char(one[0]->cells[i].c);
  EXPECT_EQ(alone, "int a ;");
  delete one[0];
  for (Int i = 0; i < lines.count; i++) delete lines[i];
}

} // namespace
} // namespace Edit
} // namespace KV
