#include "misc/TextFile.h"

#include "TestUtil.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace KV;
using namespace KV::Test;
using namespace std::string_literals;

namespace {

void WriteBytes(const std::string &name, const Bytes &data) {
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
}

Bytes ReadBytes(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Cat(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Bytes UTF8_MARK = {0xEF, 0xBB, 0xBF};

// For the character-rule tests: six files of 300,000 bytes of noise after a mark (none, UTF-8,
// UTF-16, twice over), each opened by two readers for check(a, b, round) to compare a fast
// reader's results on a with the rules' on b. A draw (0..255) under letters gives a letter, any
// other a byte of pool.
template <size_t N, class Check> void OnNoiseFiles(UInt seed, UInt letters, const Byte (&pool)[N], Check check) {
  TempDir dir("kv_textfile");
  for (Int round = 0; round < 6; round++) {
    Bytes bytes = round % 3 == 0 ? Bytes() : round % 3 == 1 ? UTF8_MARK : Bytes{0xFF, 0xFE};
    for (Int i = 0; i < 300000; i++) {
      seed = seed * 1664525u + 1013904223u;
      UInt r = seed >> 24;
      bytes.push_back(r < letters ? Byte('a' + r % 26) : pool[r % N]);
    }
    WriteBytes(dir / "any.txt", bytes);
    TextFile a, b;
    ASSERT_TRUE(a.openRead(S(dir / "any.txt")));
    ASSERT_TRUE(b.openRead(S(dir / "any.txt")));
    check(a, b, round);
  }
}

// Every character of the file through readChar.
std::u16string ReadAll(TextFile &f) {
  std::u16string out;
  while (!f.atEnd()) out += f.readChar();
  return out;
}

// A file opened for reading over bytes written to a fresh temporary file.
struct Fixture {
  TempDir dir{"kv_textfile"};
  TextFile f;
  Bool open(const Bytes &bytes) {
    WriteBytes(dir / "in.txt", bytes);
    return f.openRead(S(dir / "in.txt"));
  }
};

} // namespace

// --- marks ---
TEST(TextFile, MarkDecidesTheEncoding) {
  struct Case { Bytes bytes; Int encoding; std::u16string chars; };
  const Case cases[] = {
      {{0xFF, 0xFE, 0x41, 0x00, 0xE9, 0x00}, TEXT_UTF16, u"A\u00E9"},
      {{0xEF, 0xBB, 0xBF, 0x41, 0xC3, 0xA9}, TEXT_UTF8, u"A\u00E9"},
      {{0xEF, 0xBB, 0x41}, TEXT_ANSI, u"\u00EF\u00BB" u"A"}, // no third byte of the mark: ANSI from byte 0
      {{0xEF, 0xBB}, TEXT_ANSI, u"\u00EF\u00BB"},
      {{0xFE, 0xFF, 0x00, 0x41}, TEXT_ANSI, u"\u00FE\u00FF\u0000A"s}, // the big-endian mark is not known
      {{0xFF}, TEXT_ANSI, u"\u00FF"},                                // fewer than 2 bytes
      {{0x41, 0x80, 0xE9}, TEXT_ANSI, u"A\u20AC\u00E9"},             // through the code page
      {{}, TEXT_ANSI, u""},
  };
  for (const Case &c : cases) {
    Fixture fx;
    ASSERT_TRUE(fx.open(c.bytes));
    EXPECT_EQ(fx.f.encoding, c.encoding) << c.bytes.size();
    EXPECT_EQ(ReadAll(fx.f), c.chars) << c.bytes.size();
    EXPECT_EQ(fx.f.readChar(), 0); // past the end
  }
}

TEST(TextFile, WriteStartsWithTheMark) {
  struct Case { Int encoding; Bytes bytes; };
  const Case cases[] = {
      {TEXT_ANSI, {0x41, 0xE9, 0x3F, 0x0D, 0x0A}}, // U+0416 is not in the code page
      {TEXT_UTF16, {0xFF, 0xFE, 0x41, 0x00, 0xE9, 0x00, 0x16, 0x04, 0x0D, 0x00, 0x0A, 0x00}},
      {TEXT_UTF8, {0xEF, 0xBB, 0xBF, 0x41, 0xC3, 0xA9, 0xD0, 0x96, 0x0D, 0x0A}},
  };
  TempDir dir("kv_textfile");
  for (const Case &c : cases) {
    std::string name = dir / "out.txt";
    WriteBytes(name, {'o', 'l', 'd', ' ', 'd', 'a', 't', 'a'}); // truncated, so the mark is written
    TextFile f;
    ASSERT_TRUE(f.openWrite(S(name), c.encoding));
    f.writeText(u"A\u00E9\u0416");
    f.newLine();
    f.close();
    EXPECT_EQ(ReadBytes(name), c.bytes) << c.encoding;
  }
}

TEST(TextFile, OpenFailsAndCloseResets) {
  TempDir dir("kv_textfile");
  TextFile f;
  EXPECT_FALSE(f.openRead(S(dir / "missing.txt")));
  EXPECT_FALSE(f.openWrite(S(dir / "no/such/folder.txt"), TEXT_UTF8));
  EXPECT_TRUE(f.atEnd());
  EXPECT_EQ(f.readChar(), 0);

  WriteBytes(dir / "a.txt", Cat(UTF8_MARK, {'x', ' ', 'y'}));
  ASSERT_TRUE(f.openRead(S(dir / "a.txt")));
  f.indent = 4;
  EXPECT_EQ(U(f.readWord()), u"x");
  f.close();
  EXPECT_EQ(f.token.length(), 0);
  EXPECT_EQ(f.indent, 0);
  EXPECT_EQ(f.encoding, TEXT_ANSI);
  EXPECT_TRUE(f.atEnd());
}

// --- UTF-8 ---
TEST(TextFile, Utf8Decoding) {
  struct Case { Bytes bytes; std::u16string chars; };
  const Case cases[] = {
      {{0xC3, 0xA9}, u"\u00E9"},
      {{0xE2, 0x82, 0xAC}, u"\u20AC"},
      {{0xF0, 0x9F, 0x98, 0x80, 'A'}, u"\U0001F600A"}, // past 0xFFFF: a surrogate pair
      {{0xF4, 0x8F, 0xBF, 0xBF}, u"\U0010FFFF"},
      {{0xF4, 0x90, 0x80, 0x80}, u"?"},        // beyond the last code point
      {{0xF0, 0x80, 0x81, 0x81}, u"A"},        // overlong forms are taken as they come
      {{0xED, 0xA0, 0xBD}, u"\xD83D"},         // a lone surrogate in 3 bytes reads as itself
      {{0x80, 0x41}, u"\x0001"},               // a stray continuation byte starts a 2-byte form
      {{0xC3, 'A'}, u"\u00C1"},                // continuation bytes are not validated
      {{'A', 0xE2, 0x82}, u"A\u2080"},         // cut short by the end: the missing byte reads as 0
      {{0xF0}, u"\u0000"s},                     // a 4-byte lead alone at the end
  };
  for (const Case &c : cases) {
    Fixture fx;
    ASSERT_TRUE(fx.open(Cat(UTF8_MARK, c.bytes)));
    EXPECT_EQ(ReadAll(fx.f), c.chars) << c.bytes.size() << " bytes from " << Int(c.bytes[0]);
  }
}

TEST(TextFile, Utf8Encoding) {
  struct Case { std::u16string chars; Bytes bytes; };
  const Case cases[] = {
      {u"A", {0x41}},
      {u"\u007F\u0080", {0x7F, 0xC2, 0x80}},
      {u"\u07FF\u0800", {0xDF, 0xBF, 0xE0, 0xA0, 0x80}},
      {u"\uFFFF", {0xEF, 0xBF, 0xBF}},
      {u"\U0001F600", {0xF0, 0x9F, 0x98, 0x80}},
      {u"\U00010000\U0010FFFF", {0xF0, 0x90, 0x80, 0x80, 0xF4, 0x8F, 0xBF, 0xBF}},
      {u"\xD800" u"A", {0xED, 0xA0, 0x80, 0x41}}, // a lone high surrogate keeps its 3 bytes
      {u"\xDC00", {0xED, 0xB0, 0x80}},
      {u"A\xDBFF", {0x41, 0xED, 0xAF, 0xBF}},     // high surrogate last: written on close
  };
  TempDir dir("kv_textfile");
  for (const Case &c : cases) {
    for (Bool byChar : {false, true}) {
      TextFile f;
      ASSERT_TRUE(f.openWrite(S(dir / "u.txt"), TEXT_UTF8));
      if (byChar)
        for (Char ch : c.chars) f.writeChar(ch);
      else
        f.writeText(Str(c.chars.c_str()));
      f.close();
      EXPECT_EQ(ReadBytes(dir / "u.txt"), Cat(UTF8_MARK, c.bytes)) << byChar << " " << Int(c.chars[0]);
    }
  }
}

TEST(TextFile, TextPastTheBasicPlaneRoundTrips) {
  const std::u16string lines[] = {
      u"emoji \U0001F600 and \U0001F680",
      u"\U00010000\U0010FFFF\U00020000",
      u"mixed \u00E9\u20AC\U0001D11E end",
  };
  TempDir dir("kv_textfile");
  for (Int encoding : {TEXT_UTF8, TEXT_UTF16}) {
    TextFile f;
    ASSERT_TRUE(f.openWrite(S(dir / "r.txt"), encoding));
    for (const auto &l : lines) f.writeLine(Str(l.c_str()));
    f.close();
    ASSERT_TRUE(f.openRead(S(dir / "r.txt")));
    EXPECT_EQ(f.encoding, encoding);
    for (const auto &l : lines) EXPECT_EQ(U(f.readLine()), l) << encoding;
    EXPECT_TRUE(f.atEnd());
  }
}

// --- lines, words and tokens ---
TEST(TextFile, ReadLineInEveryEncoding) {
  const std::u16string text = u"  first line\r\n\tsecond\t with\ttabs \r\n\r\nfourth\x01\x02 ctl\u00E9\r\n   \r\nlast";
  const std::u16string expected[] = {u"first line", u"second\t with\ttabs ", u"", u"fourth ctl\u00E9", u"", u"last"};
  TempDir dir("kv_textfile");
  for (Int encoding : {TEXT_ANSI, TEXT_UTF16, TEXT_UTF8}) {
    TextFile f;
    ASSERT_TRUE(f.openWrite(S(dir / "l.txt"), encoding));
    f.writeText(Str(text.c_str()));
    f.close();
    ASSERT_TRUE(f.openRead(S(dir / "l.txt")));
    for (const auto &e : expected) EXPECT_EQ(U(f.readLine()), e) << encoding;
    EXPECT_TRUE(f.atEnd());
    EXPECT_EQ(U(f.readLine()), u"");
  }
}

// Lines far longer than the read buffer, with multi-byte sequences cut at every buffer boundary.
TEST(TextFile, LongLinesAcrossTheBuffer) {
  std::u16string a, b;
  for (Int i = 0; i < 30000; i++) a += (i % 7 == 3) ? u'\u00E9' : (i % 11 == 5 ? u'\u20AC' : char16_t('a' + i % 26));
  for (Int i = 0; i < 5000; i++) b += u"x\U0001F600";
  TempDir dir("kv_textfile");
  for (Int encoding : {TEXT_ANSI, TEXT_UTF16, TEXT_UTF8}) {
    TextFile f;
    ASSERT_TRUE(f.openWrite(S(dir / "long.txt"), encoding));
    f.writeLine(Str(a.c_str()));
    if (encoding != TEXT_ANSI) f.writeLine(Str(b.c_str()));
    f.close();
    ASSERT_TRUE(f.openRead(S(dir / "long.txt")));
    EXPECT_EQ(U(f.readLine()), a) << encoding;
    if (encoding != TEXT_ANSI) {
      EXPECT_EQ(U(f.readLine()), b) << encoding;
    }
    EXPECT_TRUE(f.atEnd());
  }
}

// readLine decodes whole runs from its buffer; it must give what the rules give character by
// character, for any bytes, also where the buffer ends (files larger than its 256 KiB).
TEST(TextFile, ReadLineMatchesTheCharacterRules) {
  auto reference = [](TextFile &f) {
    std::vector<std::u16string> lines;
    while (!f.atEnd()) {
      std::u16string line;
      while (!f.atEnd()) {
        Char c = f.readChar();
        if (c == '\n') break;
        if (c < 32 && c != '\t') continue;
        if ((c == ' ' || c == '\t') && line.empty()) continue;
        line += c;
      }
      lines.push_back(line);
    }
    return lines;
  };
  const Byte pool[] = {' ', '\t', '\r', '\n', 0x01, 0x00, 0x7F, 0x80, 0xBF, 0xC0, 0xC3, 0xA9, 0xDF,
                       0xE2, 0x82, 0xAC, 0xED, 0xF0, 0x9F, 0x98, 0xF4, 0xFF};
  OnNoiseFiles(99, 150, pool, [&](TextFile &a, TextFile &b, Int round) {
    std::vector<std::u16string> lines;
    while (!a.atEnd()) lines.push_back(U(a.readLine()));
    EXPECT_EQ(lines, reference(b)) << round;
  });
}

// readRun takes stretches straight from the buffer; it must give what readChar gives, for any
// bytes and where the buffer ends: '|' stops a run, a space is dropped, everything else is kept.
TEST(TextFile, ReadRunMatchesTheCharacterRules) {
  auto classify = [](Char c) { return c == '|' ? TEXT_RUN_STOP : c == ' ' ? TEXT_RUN_DROP : TEXT_RUN_KEEP; };
  const Byte pool[] = {' ', '|', '|', '\n', 0x00, 0x7F, 0x80, 0xBF, 0xC3, 0xA9, 0xDF, 0xE2, 0x82,
                       0xAC, 0xED, 0xF0, 0x9F, 0x98, 0xFF};
  OnNoiseFiles(7, 200, pool, [&](TextFile &a, TextFile &b, Int round) {
    std::vector<std::u16string> runs, expected;
    for (;;) {
      Str run;
      Char stop = a.readRun(&run, classify);
      runs.push_back(U(run) + char16_t(stop));
      if (!stop && a.atEnd()) break;
    }
    for (;;) {
      std::u16string run;
      Char c;
      for (;;) {
        c = b.readChar();
        if ((!c && b.atEnd()) || classify(c) == TEXT_RUN_STOP) break;
        if (c && classify(c) == TEXT_RUN_KEEP) run += c;
      }
      expected.push_back(run + char16_t(c));
      if (!c && b.atEnd()) break;
    }
    EXPECT_EQ(runs, expected) << round;
  });
}

TEST(TextFile, AFileCutWhileReadEnds) {
  TempDir dir("kv_textfile");
  std::string name = dir / "cut.txt";
  std::string line = "a line of text\r\n";
  std::string text;
  while (text.size() < 1000000) text += line;
  WriteBytes(name, Bytes(text.begin(), text.end()));
  TextFile f;
  ASSERT_TRUE(f.openRead(S(name)));
  std::filesystem::resize_file(name, 100000); // the File still expects a million bytes
  Int lines = 0;
  while (!f.atEnd() && lines < 1000000) {
    f.readLine();
    lines++;
  }
  EXPECT_TRUE(f.atEnd());
  EXPECT_LT(lines, 70000);
  EXPECT_EQ(f.readChar(), 0);
}

TEST(TextFile, SkipLine) {
  Fixture fx;
  ASSERT_TRUE(fx.open({'a', ' ', 'b', '\r', '\n', 'c', '\n', 'd'}));
  fx.f.skipLine();
  EXPECT_EQ(U(fx.f.readLine()), u"c");
  fx.f.skipLine();
  EXPECT_TRUE(fx.f.atEnd());
  fx.f.skipLine();
  EXPECT_TRUE(fx.f.atEnd());
}

TEST(TextFile, WordsTokensAndQuotedTexts) {
  enum Reader { WORD, TOKEN, QUOTED };
  struct Case { const char *text; Reader reader; std::vector<std::u16string> tokens; };
  const Case cases[] = {
      {"  alpha\tbeta\n\ngamma\r\n", WORD, {u"alpha", u"beta", u"gamma", u""}},
      {"a\x01" "b\x1F" "c d", WORD, {u"abc", u"d", u""}},        // control characters dropped
      {"key=value", WORD, {u"key=value", u""}},
      {"key=value", TOKEN, {u"key", u"value", u""}},
      {"key = value", TOKEN, {u"key", u"value", u""}},
      {"=key", TOKEN, {u"key", u""}},                            // a leading '=' is skipped
      {"name=\"two words\" next", TOKEN, {u"name", u"\"two words\"", u"next"}},
      {"\"open to the end", TOKEN, {u"\"open to the end\""}},    // closing quote always added
      {"\"cut\nrest", TOKEN, {u"\"cut\"", u"rest"}},             // an LF ends a quoted token
      {"\"a\tb\" c", TOKEN, {u"\"ab\"", u"c"}},                  // controls dropped inside quotes
      {"ab\"cd\"", TOKEN, {u"ab", u"cd", u""}},                // a quote after characters ends the token
      {"x \"quoted text\" y", QUOTED, {u"quoted text", u""}},
      {"x\n\"later\"", QUOTED, {u"", u"later"}},                 // an LF before the quote: empty
      {"\"no end", QUOTED, {u"no end", u""}},
  };
  for (const Case &c : cases) {
    Fixture fx;
    std::string t = c.text;
    ASSERT_TRUE(fx.open(Bytes(t.begin(), t.end())));
    for (const auto &expected : c.tokens) {
      const Str &got = c.reader == WORD ? fx.f.readWord() : c.reader == TOKEN ? fx.f.readToken() : fx.f.readQuoted();
      EXPECT_EQ(U(got), expected) << c.text;
      EXPECT_EQ(&got, &fx.f.token);
    }
  }
}

TEST(TextFile, WordsInUtf16) {
  Fixture fx;
  ASSERT_TRUE(fx.open({0xFF, 0xFE, 'a', 0, ' ', 0, 0x16, 0x04, '=', 0, '"', 0, 'q', 0, '"', 0}));
  EXPECT_EQ(U(fx.f.readToken()), u"a");
  EXPECT_EQ(U(fx.f.readToken()), u"\u0416");
  EXPECT_EQ(U(fx.f.readToken()), u"\"q\"");
  EXPECT_EQ(U(fx.f.readToken()), u"");
}

TEST(TextFile, TypedReaders) {
  Fixture fx;
  std::string t = "1 0 -42 2.5 x=1.5 -2 3 1 2 3 4 7 8 9 0.25 5 6 1 2 3 1 2 3 4 -1 2 3";
  ASSERT_TRUE(fx.open(Bytes(t.begin(), t.end())));
  TextFile &f = fx.f;
  EXPECT_TRUE(f.readBool());
  EXPECT_FALSE(f.readBool());
  EXPECT_EQ(f.readInt(), -42);
  EXPECT_FLOAT_EQ(f.readFlt(), 2.5f);
  EXPECT_EQ(U(f.readToken()), u"x");
  Vec2 v2 = f.readVec2();
  EXPECT_EQ(v2.x, 1.5f);
  EXPECT_EQ(v2.y, -2);
  Vec v = f.readVec();
  EXPECT_EQ(v, Vec(3, 1, 2));
  Vec4 v4 = f.readVec4();
  EXPECT_EQ(Vec(v4.x, v4.y, v4.z), Vec(3, 4, 7));
  EXPECT_EQ(v4.w, 8);
  Int i;
  Flt x;
  f.readInto(i).readInto(x);
  EXPECT_EQ(i, 9);
  EXPECT_FLOAT_EQ(x, 0.25f);
  Vec2 a;
  Vec b;
  Vec4 c;
  VecI d;
  f.readInto(a).readInto(b).readInto(c).readInto(d);
  EXPECT_EQ(Vec(a.x, a.y, 0), Vec(5, 6, 0));
  EXPECT_EQ(b, Vec(1, 2, 3));
  EXPECT_EQ(Vec(c.x, c.y, c.z), Vec(1, 2, 3));
  EXPECT_EQ(c.w, 4);
  EXPECT_EQ(d, VecI(-1, 2, 3));
  EXPECT_EQ(f.readInt(), 0); // nothing left
}

// --- blocks ---
TEST(TextFile, Blocks) {
  Fixture fx;
  std::string t = "header\n{\n  a 1\n  nested {\n x { y } z\n }\n  b\n}\nafter {\n}\n";
  ASSERT_TRUE(fx.open(Bytes(t.begin(), t.end())));
  TextFile &f = fx.f;
  ASSERT_TRUE(f.enterBlock());
  std::vector<std::u16string> items;
  while (f.nextItemInBlock()) items.push_back(U(f.token));
  EXPECT_EQ(items, (std::vector<std::u16string>{u"a", u"1", u"nested", u"b"}));
  ASSERT_TRUE(f.enterBlock()); // "after" is passed over
  EXPECT_FALSE(f.nextItemInBlock());
  EXPECT_FALSE(f.enterBlock()); // the end
  EXPECT_FALSE(f.nextItemInBlock());
}

TEST(TextFile, BlockEdges) {
  struct Case { const char *text; Bool enter; };
  const Case cases[] = {{"} {", false}, {"{x", true}, {"no braces", false}, {"", false}};
  for (const Case &c : cases) {
    Fixture fx;
    std::string t = c.text;
    ASSERT_TRUE(fx.open(Bytes(t.begin(), t.end())));
    EXPECT_EQ(fx.f.enterBlock(), c.enter) << c.text;
  }
  Fixture fx;
  std::string t = "{ a { b { c } } d } tail";
  ASSERT_TRUE(fx.open(Bytes(t.begin(), t.end())));
  ASSERT_TRUE(fx.f.enterBlock());
  fx.f.skipBlock();
  EXPECT_EQ(U(fx.f.readWord()), u"tail");
  Fixture open;
  t = "{ a { b";
  ASSERT_TRUE(open.open(Bytes(t.begin(), t.end())));
  ASSERT_TRUE(open.f.enterBlock());
  open.f.skipBlock(); // unclosed: stops at the end
  EXPECT_TRUE(open.f.atEnd());
}

// --- writing ---
TEST(TextFile, LinesWithIndentation) {
  TempDir dir("kv_textfile");
  TextFile f;
  ASSERT_TRUE(f.openWrite(S(dir / "w.txt"), TEXT_ANSI));
  f.writeLine(u"top");
  f.indent = 2;
  f.writeLine(u"deep");
  f.indent = 1;
  f.writeLineQuoted(u"name=", u"a b");
  f.writeLine2(u"k=", u"v");
  f.writeLineInt(u"n=", -7);
  f.writeLineFlt(u"x=", 1.5f);
  f.indent = 0;
  f.writeText(u"no end");
  f.close();
  std::string expected = "top\r\n      deep\r\n   name=\"a b\"\r\n   k=v\r\n   n=-7\r\n   x=1.500\r\nno end";
  EXPECT_EQ(ReadBytes(dir / "w.txt"), Bytes(expected.begin(), expected.end()));
}

// A write that fails midway (as on a full disk) reports false and leaves the old file whole.
TEST(TextFile, AFailedSaveKeepsTheOldFile) {
  TempDir dir("kv_textfile");
  const std::string name = dir / "keep.txt";
  const std::string old = "the old text, longer than nothing";
  WriteBytes(name, Bytes(old.begin(), old.end()));
  auto write = [&](TextFile &f) {
    ASSERT_TRUE(f.openWrite(S(name), TEXT_UTF8));
    for (Int i = 0; i < 100; i++) f.writeLine(u"more text than the disk takes");
  };
  {
    FileSizeLimit full(64);
    TextFile f;
    write(f);
    EXPECT_FALSE(f.flush());
    f.close();
  }
  EXPECT_EQ(ReadBytes(name), Bytes(old.begin(), old.end()));
  {
    FileSizeLimit full(64);
    TextFile f; // closed without a flush: the same
    write(f);
  }
  EXPECT_EQ(ReadBytes(name), Bytes(old.begin(), old.end()));
  EXPECT_EQ(FolderNames(dir.path), std::vector<std::string>{"keep.txt"}); // no half-written file left
  TextFile f; // with room on the disk
  write(f);
  EXPECT_TRUE(f.flush());
  f.close();
  EXPECT_EQ(ReadBytes(name).size(), 3 + 100 * 31u);
}
