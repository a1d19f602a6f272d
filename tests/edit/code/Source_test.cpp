// The source text model: load and save, conditional marks, mark-up, token look-ups, read-only.
#include "edit/code/Source.h"

#include "CodeTestUtil.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace KV {
namespace Edit {
namespace {

using Test::S;
using Test::TempDir;

// Binary mode keeps the line breaks and control bytes exactly as given, which the tests on CR
// handling rely on.
void WriteBytes(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }
// Gives an empty string for a file that can't be opened, so a missing file shows up as a failed
// comparison.
std::string ReadBytes(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Collects the messages that would go to the user, as "title: text". The list is static so that
// the hook, which captures nothing, can reach it, and it is cleared on construction. Within one
// test it keeps growing, so the expected sizes count the earlier messages too.
struct Messages {
  static std::vector<std::string> &list() {
    static std::vector<std::string> l;
    return l;
  }
  Messages() {
    list().clear();
    CodeHooks.message = [](const Str &title, const Str &text) {
      list().push_back(std::string(AnsiStr(title).text()) + ": " + AnsiStr(text).text());
    };
  }
  ~Messages() { CodeHooks.message = nullptr; }
};

// A tab becomes three spaces and the CR goes. The file ends with a line break, so a third, empty
// line follows "b".
TEST(Source, LoadExpandsTabsDropsCrAndEndsWithAnEmptyLine) {
  TempDir dir;
  WriteBytes(dir / "a.cpp", "\tint a;\r\nb\r\n");
  Source s;
  ASSERT_TRUE(s.load(S(dir / "a.cpp")));
  ASSERT_EQ(s.lineCount(), 3);
  EXPECT_EQ(s.line(0).text, Str("   int a;"));
  EXPECT_EQ(Txt(s.line(1).text), Txt(Str("b")));
  EXPECT_EQ(Txt(s.line(2).text), Txt(Str("")));
  EXPECT_TRUE(s.cppMode);
  EXPECT_EQ(Txt(s.name), Txt(Str("a.cpp")));
  EXPECT_FALSE(s.readOnly);
  EXPECT_EQ(s.line(0).tokens[0].type, TOKEN_KEYWORD);
  Source k;
  WriteBytes(dir / "b.KX", "uint");
  ASSERT_TRUE(k.load(S(dir / "b.KX")));
  EXPECT_FALSE(k.cppMode);
  Source missing;
  EXPECT_FALSE(missing.load(S(dir / "none.cpp")));
  // After a failed load there is still one line.
  EXPECT_EQ(missing.lineCount(), 1);
}

// The line break goes between lines and not after the last one, so "a\nb" saves without a final
// break. The byte order mark appears as soon as one character is outside ASCII; U+0105 takes two
// bytes in UTF-8.
TEST(Source, SaveWritesCrLfAndABomOnlyForNonAscii) {
  TempDir dir;
  Source s;
  s.setText("a\nb");
  s.relink();
  ASSERT_TRUE(s.save(S(dir / "x.cpp")));
  EXPECT_EQ(ReadBytes(dir / "x.cpp"), "a\r\nb");
  s.line(1).setText(Str(u"\u0105"));
  ASSERT_TRUE(s.save(S(dir / "y.cpp")));
  // The literal is split after the mark because a hex escape takes as many hex digits as follow,
  // and the 'a' is one.
  EXPECT_EQ(ReadBytes(dir / "y.cpp"), "\xEF\xBB\xBF" "a\r\n\xC4\x85");
  // And back: the same text.
  Source t;
  ASSERT_TRUE(t.load(S(dir / "y.cpp")));
  EXPECT_EQ(Txt(t.line(1).text), Txt(Str(u"\u0105")));
}

TEST(Source, SaveFailureSaysSoAndKeepsTheState) {
  Messages m;
  TempDir dir;
  Source s;
  s.setText("a");
  s.relink();
  // The step makes the source modified beforehand; the failed save must not clear that.
  s.recordStep(0);
  EXPECT_FALSE(s.save(S(dir / "no/such/folder/x.cpp")));
  ASSERT_EQ(m.list().size(), 1u);
  EXPECT_NE(m.list()[0].find("Error: Error saving to "), std::string::npos);
  EXPECT_TRUE(s.modified());
}

TEST(Source, ControlCharactersOpenReadOnlyWithAMessage) {
  Messages m;
  TempDir dir;
  WriteBytes(dir / "n.cpp", std::string("a\nb\0c\nd", 7));
  Source s;
  ASSERT_TRUE(s.load(S(dir / "n.cpp")));
  EXPECT_TRUE(s.readOnly);
  EXPECT_EQ(Txt(s.line(1).text), Txt(Str("bc"))); // nothing after the NUL is lost from view
  ASSERT_EQ(m.list().size(), 1u);
  EXPECT_NE(m.list()[0].find("line 2"), std::string::npos) << m.list()[0];
  // Every edit is refused.
  s.cursor = Source::Pos(0, 0);
  s.typeChar('x');
  s.enter();
  s.deleteBackward();
  s.tab(false);
  EXPECT_EQ(Txt(s.line(0).text), Txt(Str("a")));
  EXPECT_EQ(s.lineCount(), 3);
  EXPECT_EQ(s.undoSteps.count, 0);

  // Nor is the file replaced by a save: its bytes stay.
  EXPECT_FALSE(s.save(S(dir / "n.cpp")));
  EXPECT_EQ(m.list().size(), 2u);
  EXPECT_EQ(ReadBytes(dir / "n.cpp"), std::string("a\nb\0c\nd", 7));
  EXPECT_TRUE(s.save(S(dir / "copy.cpp")));
  WriteBytes(dir / "bell.cpp", "x\r\n\ty\r\nz\x07y\r\n");
  Source b;
  ASSERT_TRUE(b.load(S(dir / "bell.cpp")));
  EXPECT_TRUE(b.readOnly);
  ASSERT_EQ(m.list().size(), 3u);
  EXPECT_NE(m.list()[2].find("line 3"), std::string::npos) << m.list()[2];
  ASSERT_EQ(b.lineCount(), 4);
  EXPECT_EQ(Txt(b.line(1).text), Txt(Str("   y")));
  EXPECT_EQ(Txt(b.line(2).text), Txt(Str("zy")));
  // A stray CR is not a control character in this sense: it is dropped without a message, and it
  // doesn't break the line, so "a\rb\r" reads as "ab". No line feed ends the file, so there is no
  // empty last line.
  WriteBytes(dir / "plain.cpp", "x\n\ty\r\na\rb\r");
  Source p;
  ASSERT_TRUE(p.load(S(dir / "plain.cpp")));
  EXPECT_FALSE(p.readOnly);
  ASSERT_EQ(p.lineCount(), 3);
  EXPECT_EQ(Txt(p.line(1).text), Txt(Str("   y")));
  EXPECT_EQ(Txt(p.line(2).text), Txt(Str("ab"))); // a CR inside a line and at the file's end go too
}

TEST(Source, ReadOnlyFileOpensReadOnly) {
  TempDir dir;
  WriteBytes(dir / "r.cpp", "int a;");
  ::chmod((dir / "r.cpp").c_str(), 0444);
  Source s;
  ASSERT_TRUE(s.load(S(dir / "r.cpp")));
  EXPECT_TRUE(s.readOnly);
  s.typeText(Str("zz"));
  EXPECT_EQ(s.line(0).text, Str("int a;"));
}

// A disabled line gets one colour for its whole text instead of a switch per token. The directives
// around it are not disabled themselves.
TEST(Source, DisabledLinesDrawInTheGreyColour) {
  Source s;
  s.setText("int a;\n#if 0\nint b;\n#else\nint c;\n#endif");
  s.relink();
  const Str grey = Str("[color=") + ColorCode(CodeTheme[THEME_DISABLED]) + "][nocode]";
  EXPECT_EQ(s.lineMarkup(s.line(2)), grey + "int b;");
  EXPECT_FALSE(s.line(1).disabled);
  EXPECT_TRUE(s.line(2).disabled);
  EXPECT_FALSE(s.line(3).disabled);
  EXPECT_FALSE(s.line(4).disabled);
  EXPECT_EQ(Txt(ColorCode(CodeTheme[THEME_DISABLED])), Txt(Str("808080FF")));
  // Removing the condition brings the line back.
  s.line(1).setText(Str("#if 1"));
  s.relink();
  EXPECT_FALSE(s.line(2).disabled);
  EXPECT_TRUE(s.line(4).disabled);
  // Directives give the parser no tokens.
  for (Int i = 0; i < s.tokens.count; i++) EXPECT_NE(s.tokens[i]->type, TOKEN_PREPROC);
}

// Spaces belong to the run before them, as in "int ", so they cause no switch. At a switch the two
// tags are closed in the reverse order of their opening.
TEST(Source, MarkupSwitchesColoursByClass) {
  Source s;
  s.setText("int a; // c");
  s.relink();
  const Str kw = Str("[color=0000FFFF][nocode]");
  const Str name = Str("[/nocode][/color][color=000000FF][nocode]");
  const Str comment = Str("[/nocode][/color][color=008000FF][nocode]");
  // The operator ';' shares the names' colour: no switch between them.
  EXPECT_EQ(s.lineMarkup(s.line(0)), kw + "int " + name + "a; " + comment + "// c");
}

// The expansion is built by hand, so the test doesn't depend on the preprocessor. The three tokens
// of "( 1 )" share column 4, the place of M in the text, and one expansion number, which ties them
// into a group.
TEST(Source, TokenBeforeFindsTheExpansionGroupAtTheMacroUse) {
  Source s;
  s.setText("x = M + y;");
  s.relink();
  Line &l = s.line(0);
  // The preprocessor's form of "M" expanded to "( 1 )" at column 4.
  l.usesPreprocessed = true;
  l.preprocessedTokens.clear();
  const char *texts[] = {"x", "=", "(", "1", ")", "+", "y", ";"};
  const Int cols[] = {0, 2, 4, 4, 4, 6, 8, 9};
  // The tokens' texts are set from these strings, which are static and so outlast the source.
  static Str owned[8];
  for (Int i = 0; i < 8; i++) {
    Token &t = l.preprocessedTokens.New();
    owned[i] = texts[i];
    t.text.set(owned[i].text(), owned[i].length());
    t.col = cols[i];
    t.line = &l;
    t.type = TOKEN_OPERATOR;
    if (i >= 2 && i <= 4) {
      t.originCol = 4;
      t.originLine = &l;
      t.expansion = 1;
    }
  }
  s.rebuildTokens();
  Int index;
  // Three tokens start at column 4, and the look-up answers with the first of them. At column 7
  // the nearest one is '+' at column 6, index 5, past the group. At column 0 nothing lies before,
  // which gives null and the index -1.
  Token *t = s.tokenBefore(Source::Pos(5, 0), &index);
  ASSERT_TRUE(t);
  EXPECT_EQ(index, 2); // the group's first token starts at the use's column
  EXPECT_TRUE(t->is('('));
  t = s.tokenBefore(Source::Pos(7, 0), &index);
  EXPECT_EQ(index, 5);
  EXPECT_FALSE(s.tokenBefore(Source::Pos(0, 0), &index));
  EXPECT_EQ(index, -1);
  t = s.tokenAt(Source::Pos(9, 0), &index);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->is(';'));
  EXPECT_FALSE(s.tokenAt(Source::Pos(3, 0)));
}

TEST(Source, TokenLookupsAcrossLines) {
  Source s;
  s.setText("foo(a,\n  bar[1]");
  s.relink();
  Int i;
  Token *t = s.tokenBefore(Source::Pos(0, 1), &i);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->is(','));
  t = s.tokenAt(Source::Pos(3, 1), &i);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->is("bar"));
  EXPECT_TRUE(s.insideBrackets(Source::Pos(8, 1)));
  EXPECT_FALSE(s.insideBrackets(Source::Pos(0, 0)));
}

TEST(Source, FunctionBodyStartAndExpressionStarts) {
  Source s;
  s.setText("int f(int a)\n{\n   return ::g(a).b + (::x)->c;\n}\nint h();");
  s.relink();
  // int0 f1 (2 int3 a4 )5 {6 return7 ::8 g9 (10 a11 )12 .13 b14 +15 (16 ::17 x18 )19 ->20 c21 ;22 }23
  // int24 h25 (26 )27 ;28
  ASSERT_EQ(s.tokens.count, 29);
  // For f the result is the index of its '{'. For h, which has no body, it is the ';' that ends
  // the declaration, so a caller has to look at the token to tell the two apart. An index past the
  // last token gives -1.
  EXPECT_EQ(FunctionBodyStart(s.tokens, 1), 6);
  EXPECT_EQ(FunctionBodyStart(s.tokens, 25), 28);
  EXPECT_EQ(FunctionBodyStart(s.tokens, 29), -1);
  struct Case {
    Int token;
    Bool starts;
  };
  const Case cases[] = {{8, false},  // "::" after a keyword
                        {13, false}, // '.' after ')'
                        {17, true},  // "::" after '('
                        {20, false}, // "->" after ')'
                        {15, true}, {9, true}};
  for (const Case &c : cases) EXPECT_EQ(StartsExpression(s.tokens, c.token), c.starts) << c.token;
  EXPECT_FALSE(StartsExpression(s.tokens, 99));
}

TEST(Source, LineQueries) {
  Line l;
  l.setText(Str("   ab  "));
  EXPECT_EQ(l.indentation(), 3);
  // One past the last non-space: 'b' is at column 4, so 5.
  EXPECT_EQ(l.contentEnd(), 5);
  Int at;
  EXPECT_EQ(l.lastNonSpaceBefore(7, at), 'b');
  EXPECT_EQ(at, 4);
  // Only spaces follow column 5, which gives the character 0 and the position -1.
  EXPECT_EQ(l.firstNonSpaceFrom(5, at), 0);
  EXPECT_EQ(at, -1);
  l.trimRight();
  EXPECT_EQ(Txt(l.text), Txt(Str("   ab")));
  Line blank;
  blank.setText(Str("    "));
  EXPECT_TRUE(blank.isBlank());
  // A blank line reports no indentation, although it holds four spaces.
  EXPECT_EQ(blank.indentation(), 0);
}

} // namespace
} // namespace Edit
} // namespace KV
