// Classes, tokens and the pair update of code lines.
#include "edit/code/Source.h"

#include "CodeTestUtil.h"

#include "misc/Char.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace KV {
namespace Edit {
namespace {

// Gives the class of each character of the first line. The mode is set before relink, which does
// the classifying, and further lines of the text are left out.
std::vector<Int> Classes(const char *text, Bool cpp = true) {
  Source s;
  s.cppMode = cpp;
  s.setText(text);
  s.relink();
  std::vector<Int> out;
  for (Int i = 0; i < s.line(0).classes.count; i++) out.push_back(s.line(0).classes[i]);
  return out;
}

// Gives the texts of the first line's tokens. They are copied out because the tokens point into
// the text of a source that ends with this function.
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

// --- the rules one character at a time, beside the classifier's runs ---
struct PlainToken {
  Int col, length, type;
  bool operator==(const PlainToken &o) const { return col == o.col && length == o.length && type == o.type; }
};
struct PlainLine {
  std::vector<Int> classes;
  std::vector<PlainToken> tokens;
  Bool endsInComment = false, preprocessor = false, continuesNext = false;
};

// The words are kept apart from the classifier's own table, so that one list checks the other.
// There are 79 words of C++, and the script set adds 15 to them, which makes 94.
const std::set<std::u16string> &PlainWords(Bool cpp) {
  static const std::set<std::u16string> cppWords = [] {
    std::set<std::u16string> w;
    for (const char *k :
         {"using", "namespace", "union", "struct", "class", "enum", "typedef", "operator", "public", "private", "protected",
          "static", "extern", "const", "mutable", "explicit", "virtual", "volatile", "inline", "__forceinline", "friend",
          "switch", "case", "default", "return", "break", "continue", "goto", "if", "else", "for", "while", "do", "throw",
          "void", "bool", "char", "short", "int", "long", "float", "double", "size_t", "intptr_t", "uintptr_t", "wchar_t",
          "__int8", "__int16", "__int32", "__int64", "int8_t", "uint8_t", "int16_t", "uint16_t", "int32_t", "uint32_t",
          "int64_t", "uint64_t", "signed", "unsigned", "template", "typename", "sizeof", "typeid", "dynamic_cast",
          "static_cast", "const_cast", "reinterpret_cast", "__super", "this", "true", "false", "new", "delete", "__cdecl",
          "__stdcall", "__fastcall", "__thiscall", "__declspec"})
      w.insert(std::u16string(k, k + std::char_traits<char>::length(k)));
    return w;
  }();
  static const std::set<std::u16string> allWords = [] {
    std::set<std::u16string> w = cppWords;
    for (const char *k : {"super", "byte", "sbyte", "ushort", "uint", "uintptr", "ulong", "flt", "dbl", "ptr", "cptr", "char8",
                          "cchar8", "cchar", "null"})
      w.insert(std::u16string(k, k + std::char_traits<char>::length(k)));
    return w;
  }();
  return cpp ? cppWords : allWords;
}

// Works in two passes. The first gives each character a class from the running class and its
// neighbours, and the second joins runs into tokens and turns words into keywords or preprocessor
// words. The two flags carry the state of the line before: inside a comment, and continuing a
// directive.
PlainLine PlainClassify(const std::u16string &s, Bool cpp, Bool inComment, Bool continuesPre) {
  PlainLine out;
  const Int n = Int(s.size());
  // Gives 0 outside the line, so looking one ahead or two back needs no check of the bounds.
  auto at = [&](Int i) -> Char { return i >= 0 && i < n ? s[size_t(i)] : Char(0); };
  std::vector<Int> &cl = out.classes;
  out.preprocessor = continuesPre;
  Int running = inComment ? TOKEN_COMMENT : TOKEN_NONE;
  Bool escape = false, lineComment = false;
  for (Int i = 0; i < n; i++) {
    const Char c = at(i), next = at(i + 1);
    // The class before this character. A quote closes a text only if the text was already running,
    // so the opening quote doesn't end what it starts.
    const Int prev = running;
    // The character after a backslash takes the running class whatever it is, so an escaped quote
    // doesn't end the text.
    if (escape) {
      cl.push_back(running);
      escape = false;
      continue;
    }
    if (lineComment) {
      cl.push_back(TOKEN_COMMENT);
      continue;
    }
    // Relies on the order of the token types: the four text and character classes lie next to each
    // other, directly behind the comment class.
    if (running >= TOKEN_TEXT8 && running <= TOKEN_CHAR16 && c == '\\') {
      cl.push_back(running);
      escape = true;
      continue;
    }
    Int cls;
    // Comes before the test for symbols, so that the point of "1.5" stays in the number instead of
    // becoming an operator.
    if (running == TOKEN_NUMBER && c == '.') cls = TOKEN_NUMBER;
    else if (running >= TOKEN_COMMENT && running <= TOKEN_CHAR16) cls = running;
    else if (c == '/' && next == '*') {
      cl.push_back(TOKEN_COMMENT);
      i++;
      running = cls = TOKEN_COMMENT;
    } else if (c == '/' && next == '/') {
      running = cls = TOKEN_COMMENT;
      lineComment = true;
    } else if (c == ' ') cls = TOKEN_NONE;
    else if (c == '"' || c == '\'') {
      const Bool quote = c == '"';
      const Char before = at(i - 1);
      // The u counts as a prefix only if it is a word of its own: in nu"x" it belongs to the name,
      // and the text stays 8 bit. The L has no such condition.
      const Bool wide = before == 'L' || (cpp && before == 'u' && CharKind(at(i - 2)) != CHAR_WORD);
      if (i > 0 && wide) {
        cls = quote ? TOKEN_TEXT16 : TOKEN_CHAR16;
        // The prefix was already classed as code or something else one step earlier, so it is
        // changed to the class of the text it belongs to.
        cl[size_t(i - 1)] = cls;
      } else if (cpp) cls = quote ? TOKEN_TEXT8 : TOKEN_CHAR8;
      else if (i > 0 && before == '8') {
        cls = quote ? TOKEN_TEXT8 : TOKEN_CHAR8;
        // Script texts are 16 bit without a prefix, and an 8 before the quote makes them 8 bit.
        // The digit was classed as a number and is changed too.
        cl[size_t(i - 1)] = cls;
      } else cls = quote ? TOKEN_TEXT16 : TOKEN_CHAR16;
    } else if (CharKind(c) == CHAR_SYMBOL) {
      // In ".5" the point starts a number, while in "a.b" it is an operator. A "#" next to another
      // "#" is an operator, and a lone one starts a directive.
      if (c == '.' && next >= '0' && next <= '9') cls = TOKEN_NUMBER;
      else if (c == '#' && next != '#' && at(i - 1) != '#') cls = TOKEN_PREPROC;
      else cls = TOKEN_OPERATOR;
    } else if (running == TOKEN_KEYWORD || running == TOKEN_CODE) cls = running;
    else if (c >= '0' && c <= '9') cls = TOKEN_NUMBER;
    else if (running == TOKEN_NUMBER || running == TOKEN_PREPROC) cls = running;
    else if (i == 0 || CharKind(at(i - 1)) != CHAR_WORD) cls = TOKEN_CODE;
    else cls = running;
    cl.push_back(cls);
    if (cls == TOKEN_PREPROC) out.preprocessor = true;
    if (lineComment || escape) continue;
    // The star and the slash are taken together, and what follows starts with no class running.
    if (cls == TOKEN_COMMENT && c == '*' && next == '/') {
      cl.push_back(TOKEN_COMMENT);
      i++;
      running = TOKEN_NONE;
    } else if ((prev == TOKEN_TEXT8 || prev == TOKEN_TEXT16) && c == '"') running = TOKEN_NONE;
    else if ((prev == TOKEN_CHAR8 || prev == TOKEN_CHAR16) && c == '\'') running = TOKEN_NONE;
    else if (cls == TOKEN_OPERATOR) running = TOKEN_NONE;
    else running = cls;
  }
  // A comment begun with two slashes ends with its line, so it is not handed on to the next.
  out.endsInComment = running == TOKEN_COMMENT && !lineComment;
  // The backslash must be the very last character, and it counts only on a line that is a
  // directive or continues one.
  out.continuesNext = out.preprocessor && n && s.back() == '\\';
  // The tokenizer: runs of one class, operators by the merge table, keywords marked.
  auto op = [&](Int k) -> Char { return k < n && cl[size_t(k)] == TOKEN_OPERATOR ? s[size_t(k)] : Char(0); };
  for (Int i = 0; i < n; i++) {
    const Int type = cl[size_t(i)];
    if (type == TOKEN_NONE || type == TOKEN_COMMENT) continue;
    Int len = 1;
    if (type == TOKEN_OPERATOR) {
      const Char a = op(i), b = op(i + 1), c = op(i + 2);
      // Three characters are tried before two, so "->*" becomes one token and not "->" and "*".
      // "<<" is in neither list and stays two tokens.
      const std::u16string three{a, b, c}, two{a, b};
      for (const char *m : {"!!=", "<<=", ">>=", "===", "->*"})
        if (three == std::u16string(m, m + 3)) len = 3;
      if (len == 1)
        for (const char *m : {"!=", "<=", ">=", "==", "+=", "++", "-=", "--", "->", "%=", "*=", "/=", "&=", "&&", "|=", "||",
                              "^=", "^^", "::", ".*", "##"})
          if (two == std::u16string(m, m + 2)) len = 2;
    } else
      while (i + len < n && cl[size_t(i + len)] == type) len++;
    Int to = type;
    if (type == TOKEN_CODE) {
      const std::u16string w = s.substr(size_t(i), size_t(len));
      // Keywords win over preprocessor words. "#if" runs on from its "#" as one token and doesn't
      // come here, but in "# if" the blank breaks the run, and the "if" becomes a keyword. A word
      // known to scripts alone stays code in C++ and isn't taken as a preprocessor word either.
      if (PlainWords(cpp).count(w)) to = TOKEN_KEYWORD;
      else if (out.preprocessor && !PlainWords(false).count(w))
        for (const char *p : {"include", "if", "ifdef", "ifndef", "elif", "else", "endif", "define", "defined", "pack", "pragma"})
          if (w == std::u16string(p, p + std::char_traits<char>::length(p))) to = TOKEN_PREPROC;
      // The new type is written back over the whole run, so the classes agree with the tokens.
      std::fill(cl.begin() + i, cl.begin() + i + len, to);
    }
    out.tokens.push_back({i, len, to});
    i += len - 1;
  }
  return out;
}

// Lines made of the characters that matter to the rules, in both comment states, in C++ and
// script sources: the classifier's classes, flags and tokens are the plain rules' ones.
TEST(CodeLine, ClassificationFollowsTheRulesCharacterByCharacter) {
  const std::u16string pieces[] = {u"a",  u"L",  u"u",   u"8",   u"1",  u".",  u"/",  u"*",   u"\"", u"'",  u"\\",
                                   u"#",  u"<",  u"=",   u">",   u"!",  u"-",  u"+",  u":",   u"&",  u"|",  u"^",
                                   u"%",  u"(",  u" ",   u"  ",  u"_x", u"\u00e9", u"int", u"uint", u"if", u"define",
                                   u"/*", u"*/", u"//",  u"0x1F", u"->", u"\t"};
  // The seed is fixed, so each run tests the same lines and a failure can be repeated.
  std::mt19937 random(68);
  for (Int round = 0; round < 6000; round++) {
    std::u16string text;
    // From 0 to 13 pieces, so empty lines come up as well.
    const Int parts = Int(random() % 14);
    for (Int k = 0; k < parts; k++) text += pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
    text.erase(std::remove(text.begin(), text.end(), u'\t'), text.end()); // a loaded line holds none
    // The remainders by 3, 2 and 5 are independent of one another, so every 30 rounds go through
    // all eight combinations of the three flags.
    const Bool cpp = round % 3 != 0, inComment = round % 2 == 1, continues = round % 5 == 0;
    Source s;
    s.cppMode = cpp;
    Line &l = s.insertLine(0);
    l.text = Str(text.c_str());
    l.classify(l.text, &l, inComment, continues);
    const PlainLine want = PlainClassify(text, cpp, inComment, continues);
    std::vector<Int> classes(l.classes.count);
    for (Int i = 0; i < l.classes.count; i++) classes[size_t(i)] = l.classes[i];
    std::vector<PlainToken> tokens;
    for (Int i = 0; i < l.tokens.count; i++) tokens.push_back({l.tokens[i].col, l.tokens[i].text.length, l.tokens[i].type});
    const std::string said = AnsiStr(l.text).text() + std::string(inComment ? " (in a comment)" : "") + (cpp ? "" : " (script)");
    // ASSERT stops at the first line that differs. Its text, comment state and mode are printed
    // with it.
    ASSERT_EQ(classes, want.classes) << said;
    ASSERT_EQ(l.endsInComment, want.endsInComment) << said;
    ASSERT_EQ(l.preprocessor, want.preprocessor) << said;
    ASSERT_EQ(l.continuesNext, want.continuesNext) << said;
    ASSERT_TRUE(tokens == want.tokens) << said;
    for (Int i = 0; i < l.tokens.count; i++) {
      // A token holds no copy: its text points into the line's own text at its column, so it is
      // good only while that text stays in place.
      EXPECT_EQ(l.tokens[i].text.data, l.text.text() + l.tokens[i].col) << said;
      EXPECT_EQ(l.tokens[i].line, &l);
    }
  }
}

// A line of more tokens than the tokenizer gathers on its stack.
TEST(CodeLine, ALongLineKeepsEveryToken) {
  std::string text;
  // Names and single plus signs take turns, so no two signs meet and merge into "++". That makes
  // 350 of each, 700 tokens in 1050 characters.
  for (Int i = 0; i < 700; i++) text += i % 2 ? "+" : "ab";
  Source s;
  s.setText(text.c_str());
  s.relink();
  const Memc<Token> &t = s.line(0).tokens;
  ASSERT_EQ(t.count, 700);
  // The column grows by the length of each token in turn, so a gap or an overlap anywhere shows
  // up.
  for (Int i = 0, col = 0; i < t.count; col += t[i].text.length, i++) {
    EXPECT_EQ(t[i].col, col);
    EXPECT_EQ(t[i].type, i % 2 ? TOKEN_OPERATOR : TOKEN_CODE);
    EXPECT_EQ(t[i].text.length, i % 2 ? 1 : 2);
  }
  // After relink the source's own list holds the tokens of its one line.
  EXPECT_EQ(s.tokens.count, 700);
}

TEST(CodeLine, EveryKeywordIsFoundAndNothingElse) {
  for (Int i = 0; i < KeywordCount(); i++) {
    const Str w(KeywordAt(i));
    // The search takes a pointer and a length, not a terminated text, so the shorter word below
    // can be tested on the same characters.
    const KeywordEntry *k = FindKeyword(w.text(), w.length());
    ASSERT_NE(k, nullptr) << KeywordAt(i);
    EXPECT_STREQ(k->word, KeywordAt(i));
    EXPECT_EQ(k->cpp, PlainWords(true).count(std::u16string(w.text())) == 1) << KeywordAt(i);
    // A word one character shorter is found only when it is a keyword itself ("char" of "char8").
    const std::u16string shorter(w.text(), size_t(w.length() - 1));
    EXPECT_EQ(FindKeyword(w.text(), w.length() - 1) != nullptr, PlainWords(false).count(shorter) == 1) << KeywordAt(i);
    const Str longer = w + "x";
    EXPECT_EQ(FindKeyword(longer.text(), longer.length()), nullptr) << KeywordAt(i);
  }
  EXPECT_EQ(Int(PlainWords(false).size()), KeywordCount());
  // Near misses: other case, a beginning, one letter too many, bare underscores and a letter
  // outside ASCII.
  for (const char *w : {"Int", "INT", "in", "intx", "_", "__", "z", "reinterpret_castx", "\xc3\xa9"}) {
    const Str s(w);
    EXPECT_EQ(FindKeyword(s.text(), s.length()), nullptr) << w;
  }
  for (const char *w : {"include", "if", "ifdef", "ifndef", "elif", "else", "endif", "define", "defined", "pack", "pragma"}) {
    const Str s(w);
    EXPECT_TRUE(IsPreprocWord(s.text(), s.length())) << w;
  }
  // "undef" isn't in the list of words. By the plain rules above, "#undef" written together is
  // still a preprocessor token, because it runs on from the "#".
  for (const char *w : {"i", "def", "includes", "Include", "undef"}) {
    const Str s(w);
    EXPECT_FALSE(IsPreprocWord(s.text(), s.length())) << w;
  }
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
  // Each row lists the tokens in order. "<<=" and "!!=" merge while "<<" and "!!" stay two tokens,
  // and "#define" is a single token from its "#" on.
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
  // "uint" is a keyword in scripts alone, "int" in both, and "Int" in neither mode of its own
  // accord, since case counts.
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
  // The same word on two lines: "defined" is a preprocessor word after "#if" and plain code in the
  // assignment.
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
  // A line holds two records, the current one and "other", for the two comment states. The address
  // of the classes stands for the record here, so after the swap it must turn up in "other".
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
  // The backslash ends the first line, so the second still belongs to the directive, and its
  // "defined" is a preprocessor word without any "#" there. The second has no backslash, so the
  // third is an ordinary line.
  s.setText("#define A \\\n  defined B\nc");
  s.relink();
  EXPECT_TRUE(s.line(0).continuesNext);
  EXPECT_TRUE(s.line(1).continuesPreprocessor);
  EXPECT_EQ(s.line(1).tokens[0].type, TOKEN_PREPROC);
  EXPECT_FALSE(s.line(2).preprocessor);
}

TEST(CodeLine, WordAndTokenStarts) {
  Str t("foo(bar  baz");
  // Column 2 lies in "foo", which starts at 0, and column 6 in "bar", which starts at 4. A column
  // past the end is brought back to the length, 12.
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
  // Inserted cells stand for no column of the source line, which is marked by -1.
  EXPECT_EQ(v.cells[0].col, -1);
  EXPECT_TRUE(v.keywordAt(0, "const"));
  // The cells match "cons", but the fifth is a keyword cell too, so the run doesn't end there.
  EXPECT_FALSE(v.keywordAt(0, "cons")); // not a whole keyword
  EXPECT_FALSE(v.keywordAt(0, nullptr));
  EXPECT_FALSE(v.keywordAt(4, "tx"));
  v.insertText(7, Str("12345"), TOKEN_CODE);
  // Cell 10 holds the "4" and cell 11 the "5", and the line ends at 12 cells, so the comparison
  // must stop there.
  EXPECT_FALSE(v.keywordAt(10, "45678")); // runs out
  // cellOf looks the other way, from a column of the source line to the cell that shows it, and
  // gives -1 if there is none.
  v.cells[2].col = 9;
  EXPECT_EQ(v.cellOf(9), 2);
  EXPECT_EQ(v.cellOf(77), -1);
  // Past the last cell the character is 0, so callers can look ahead without checking the length.
  EXPECT_EQ(v.charAt(99), 0);
  EXPECT_EQ(Txt(v.text()), Txt(Str("const x12345")));
}

} // namespace
} // namespace Edit
} // namespace KV
