// Classes, tokens and the pair update of code lines.
#include "edit/code/Source.h"

#include "CodeTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KV {
namespace Edit {
namespace {

std::vector<Int> Classes(const char *text, Bool cpp = true) {
  Source s;
  s.cppMode = cpp;
  s.setText(text);
  s.relink();
  std::vector<Int> out;
  for (Int i = 0; i < s.line(0).classes.count; i++) out.push_back(s.line(0).classes[i]);
  return out;
}

std::vector<std::string> Tokens(const char *text, Bool cpp = true) {
  Source s;
  s.cppMode = cpp;
  s.setText(text);
  s.relink();
  std::vector<std::string> out;
  const Memc<Token> &t = s.line(0).tokens;
  for (Int i = 0; i < t.count; i++) out.push_back(AnsiStr(t[i].text.asStr()).text());
  return out;
}

TEST(CodeLine, ClassesOfTheEdgeCases) {
  struct Case {
    const char *text;
    Bool cpp;
    std::vector<Int> classes;
  };
  const Case cases[] = {
      {"a/**/b", true, {4, 5, 5, 5, 5, 4}},
      {"/*/", true, {5, 5, 5}},
      {"L\"x\"", true, {7, 7, 7, 7}},
      {"u\"x\"", true, {7, 7, 7, 7}},
      {"'u'", true, {8, 8, 8}},
      {"nu\"x\"", true, {4, 4, 6, 6, 6}},
      {"8\"x\"", false, {6, 6, 6, 6}},
      {"8\"x\"", true, {10, 6, 6, 6}},
      {"\"x\"", false, {7, 7, 7}},
      {"'x'", true, {8, 8, 8}},
      {"\"a\\\"b\"", true, {6, 6, 6, 6, 6, 6}}, // the escaped quote does not end it
      {"1.5f", true, {10, 10, 10, 10}},
      {"a.b", true, {4, 2, 4}},
      {".5", true, {10, 10}},
      {"#1", true, {11, 10}},
      {"a##b", true, {4, 2, 2, 4}},
      {"x // c", true, {4, 0, 5, 5, 5, 5}},
      {"int x", true, {3, 3, 3, 0, 4}},
  };
  for (const Case &c : cases) EXPECT_EQ(Classes(c.text, c.cpp), c.classes) << c.text;
}

TEST(CodeLine, CommentStateAtTheEnd) {
  Source s;
  s.setText("/*/\na */ b");
  s.relink();
  EXPECT_TRUE(s.line(0).endsInComment);
  EXPECT_TRUE(s.line(1).startsInComment);
  EXPECT_FALSE(s.line(1).endsInComment);
  EXPECT_EQ(s.line(1).typeAt(0), TOKEN_COMMENT);
  EXPECT_EQ(s.line(1).typeAt(5), TOKEN_CODE);
}

TEST(CodeLine, OperatorMergeTable) {
  struct Case {
    const char *text;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"a<<=b", {"a", "<<=", "b"}},      {"a<<b", {"a", "<", "<", "b"}},
      {"x!!=y", {"x", "!!=", "y"}},      {"x!!y", {"x", "!", "!", "y"}},
      {"a===b", {"a", "===", "b"}},      {"p->*m", {"p", "->*", "m"}},
      {"p->m", {"p", "->", "m"}},        {"a&&b||c", {"a", "&&", "b", "||", "c"}},
      {"a|=b^^c", {"a", "|=", "b", "^^", "c"}}, {"A::b", {"A", "::", "b"}},
      {"i++ --j", {"i", "++", "--", "j"}}, {"a>>=b>=c", {"a", ">>=", "b", ">=", "c"}},
      {"a%=b*=c/=d", {"a", "%=", "b", "*=", "c", "/=", "d"}}, {"a.*b", {"a", ".*", "b"}},
      {"#define X", {"#define", "X"}},   {"a##b", {"a", "##", "b"}},
  };
  for (const Case &c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(CodeLine, KeywordsAndPreprocessorWords) {
  struct Case {
    const char *text;
    Bool cpp;
    Int type; // of the first word
  };
  const Case cases[] = {
      {"uint x", false, TOKEN_KEYWORD}, {"uint x", true, TOKEN_CODE}, {"int x", true, TOKEN_KEYWORD},
      {"int x", false, TOKEN_KEYWORD},  {"null", false, TOKEN_KEYWORD}, {"Int", true, TOKEN_CODE},
  };
  for (const Case &c : cases) {
    Source s;
    s.cppMode = c.cpp;
    s.setText(c.text);
    s.relink();
    ASSERT_GT(s.line(0).tokens.count, 0) << c.text;
    EXPECT_EQ(s.line(0).tokens[0].type, c.type) << c.text << " cpp " << c.cpp;
    EXPECT_EQ(s.line(0).typeAt(0), c.type) << c.text;
  }
  Source s;
  s.setText("#if defined X\nx = defined;");
  s.relink();
  EXPECT_EQ(s.line(0).tokens[1].type, TOKEN_PREPROC);
  EXPECT_EQ(s.line(1).tokens[2].type, TOKEN_CODE); // no directive on that line
  EXPECT_EQ(KeywordCount(), 94);
  EXPECT_EQ(PreprocWordCount(), 11);
}

TEST(CodeLine, ClosingTheCommentSwapsTheNextLineWithoutReclassifying) {
  Source s;
  s.setText("a /* x\nint b;");
  s.relink();
  Line &next = s.line(1);
  EXPECT_TRUE(next.startsInComment);
  EXPECT_EQ(next.typeAt(0), TOKEN_COMMENT);
  const Int *classesBefore = static_cast<const Int *>(next.classes.data);
  s.line(0).insert(6, Str("*/"));
  s.relink();
  EXPECT_FALSE(next.dirty);
  EXPECT_FALSE(next.startsInComment);
  EXPECT_EQ(next.typeAt(0), TOKEN_KEYWORD);
  // The other record's arrays came over whole: no new classification was made.
  EXPECT_EQ(static_cast<const Int *>(next.other.classes.data), classesBefore);
}

TEST(CodeLine, ContinuedDirective) {
  Source s;
  s.setText("#define A \\\n  defined B\nc");
  s.relink();
  EXPECT_TRUE(s.line(0).continuesNext);
  EXPECT_TRUE(s.line(1).continuesPreprocessor);
  EXPECT_EQ(s.line(1).tokens[0].type, TOKEN_PREPROC);
  EXPECT_FALSE(s.line(2).preprocessor);
}

TEST(CodeLine, WordAndTokenStarts) {
  Str t("foo(bar  baz");
  EXPECT_EQ(WordStart(t, 2), 0);
  EXPECT_EQ(WordStart(t, 6), 4);
  EXPECT_EQ(WordStart(t, 99), 12); // the end's character is none: no run
  Source s;
  s.setText("foo(bar  ");
  s.relink();
  EXPECT_EQ(TokenStart(s.line(0).text, s.line(0), 8), 4); // spaces passed over
}

TEST(CodeLine, CellsAndKeywordAt) {
  CodeLine v;
  v.insertText(0, Str("const x"), TOKEN_CODE);
  for (Int i = 0; i < 5; i++) v.cells[i].type = TOKEN_KEYWORD;
  EXPECT_EQ(v.cells[0].col, -1);
  EXPECT_TRUE(v.keywordAt(0, "const"));
  EXPECT_FALSE(v.keywordAt(0, "cons")); // not a whole keyword
  EXPECT_FALSE(v.keywordAt(0, nullptr));
  EXPECT_FALSE(v.keywordAt(4, "tx"));
  v.insertText(7, Str("12345"), TOKEN_CODE);
  EXPECT_FALSE(v.keywordAt(10, "45678")); // runs out
  v.cells[2].col = 9;
  EXPECT_EQ(v.cellOf(9), 2);
  EXPECT_EQ(v.cellOf(77), -1);
  EXPECT_EQ(v.charAt(99), 0);
  EXPECT_EQ(Txt(v.text()), Txt(Str("const x12345")));
}

} // namespace
} // namespace Edit
} // namespace KV
