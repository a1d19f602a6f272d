/*
 * Checks text functions on 16-bit (Char) and 8-bit (Char8) strings: measuring, copying, comparing,
 * path handling, searching, replacing, number formatting and splitting. Many tests walk a table of
 * inputs with expected results, then add single checks for mixed widths, null and empty input. U
 * turns results into std::u16string so that gtest compares contents, not pointers, and N prints
 * the inputs of a failing row. The tests don't depend on each other; the last one changes the
 * global App.language and puts it back.
 */
#include "misc/Text.h"
#include "misc/App.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace KV;

// Has no null check, unlike the overload below, so it needs text() to give a terminated string
// even for an empty Str.
static std::u16string U(const Str &s) { return std::u16string(s.text()); }
// Null gets a text of its own, because std::u16string can't be built from a null pointer and a
// null result must not pass for an empty one.
static std::u16string U(CChar *t) { return t ? std::u16string(t) : u"<null>"; }
// For failure messages: the codes as \uXXXX beyond ASCII.
static std::string N(CChar *t) {
  if (!t) return "<null>";
  std::string s;
  char hex[8];
  for (; *t; t++) {
    if (*t < 128) {
      s += char(*t);
    } else {
      std::snprintf(hex, sizeof(hex), "\\u%04X", unsigned(*t));
      s += hex;
    }
  }
  return s;
}

TEST(Text, LengthsAndCopies) {
  // The casts pick the 16-bit or the 8-bit overload, which a bare nullptr can't do.
  EXPECT_EQ(TextLength(static_cast<CChar *>(nullptr)), 0);
  EXPECT_EQ(TextLength(static_cast<CChar8 *>(nullptr)), 0);
  EXPECT_EQ(TextLength(u"abc"), 3);
  EXPECT_EQ(TextLength("abcd"), 4);
  EXPECT_FALSE(HasNonAscii("plain~"));
  // Where char is signed, \xE9 is negative, so the bytes must be tested as unsigned.
  EXPECT_TRUE(HasNonAscii("caf\xE9"));
  // 0x7F is the last ASCII code and 0x80 the first one beyond it.
  EXPECT_FALSE(HasNonAscii(u"\x7F"));
  EXPECT_TRUE(HasNonAscii(u"\x80"));
  EXPECT_FALSE(HasNonAscii(static_cast<CChar *>(nullptr)));

  Char w[4];
  Char8 n[4];
  // The size counts the terminator: 4 leaves room for 3 characters.
  EXPECT_EQ(U(CopyText(w, u"abcdef", 4)), u"abc");
  // Widening maps bytes as Windows-1252 does: 0xE9 keeps its value, but 0x80 becomes U+20AC.
  EXPECT_EQ(U(CopyText(w, "\xE9\x80", 4)), u"\u00E9\u20AC");
  // U+0105 has no 8-bit form and turns into '?'; the 'd' is cut because the terminator needs the
  // fourth place.
  EXPECT_EQ(std::string(CopyText(n, u"\u0105bcd", 4)), "?bc");
  EXPECT_EQ(std::string(CopyText(n, "xy", 4)), "xy");
  // A null source counts as empty, and the destination is still terminated.
  EXPECT_EQ(U(CopyText(w, static_cast<CChar *>(nullptr), 4)), u"");
  EXPECT_EQ(CopyText(static_cast<Char *>(nullptr), u"abc", 4), nullptr);
  w[0] = u'q';
  CopyText(w, u"abc", 0); // nothing written
  EXPECT_EQ(w[0], u'q');
  CopyText(w, u"abc", 1);
  EXPECT_EQ(w[0], 0);
  // The count is what was written without the terminator, 3 here, not the source's length of 6.
  EXPECT_EQ(CopyTextCount(w, u"abcdef", 4), 3);
  EXPECT_EQ(CopyTextCount(w, u"ab", 4), 2);

  Char buf[6] = u"ab";
  // The size is that of the whole buffer, not the room left: after "abcd" only 'e' fits before the
  // terminator, and then 'z' finds no room.
  EXPECT_EQ(U(AppendText(buf, u"cd", 6)), u"abcd");
  EXPECT_EQ(U(AppendText(buf, "efgh", 6)), u"abcde");
  EXPECT_EQ(U(AppendText(buf, u"z", 6)), u"abcde");
  Char full[3] = {u'a', u'b', u'c'}; // no terminator within reach: left alone
  AppendText(full, u"d", 3);
  EXPECT_EQ(full[2], u'c');
}

TEST(Text, CompareText) {
  struct Case { CChar *a, *b; Bool cs; Int result; };
  // Null equals empty. With case ignored, sort keys decide rather than codes: '.' (0x2E) comes
  // before the blank (0x20), '_' before '0', and U+0141 between L and M. With case counted the
  // codes decide, as unsigned values: U+FFFF is above U+0001, where a signed 16-bit comparison
  // would put it below.
  const Case cases[] = {
      {u"abc", u"ABD", false, -1},   {u"\u0104", u"B", false, -1}, {u"a", u"B", true, 1},
      {u"abc", u"ABC", false, 0},    {u"abc", u"ABC", true, 1},    {u"ab", u"abc", false, -1},
      {u"abc", u"ab", true, 1},      {nullptr, u"", false, 0},     {nullptr, nullptr, true, 0},
      {nullptr, u"a", false, -1},    {u"a", nullptr, true, 1},     {u"a.b", u"a b", false, -1},
      {u"a_", u"a0", false, -1},     {u"\u0141", u"M", false, -1}, {u"\u0142", u"L", false, 1},
      {u"\u00DF", u"t", false, -1},  {u"\u1E9E", u"\u00DF", false, 0}, {u"\uFFFF", u"\u0001", true, 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(CompareText(c.a, c.b, c.cs), c.result) << N(c.a) << " " << N(c.b);
    // Swapping the arguments must exactly negate the result, so each row also tests the opposite
    // order.
    EXPECT_EQ(CompareText(c.b, c.a, c.cs), -c.result) << N(c.a) << " " << N(c.b);
    EXPECT_EQ(EqualText(c.a, c.b, c.cs), c.result == 0);
  }

  // Every length and every position of the first difference (or of the end) of the walk.
  for (Int n = 0; n < 11; n++) {
    // The letters 'a' and 'z' lie on either side of 'k', so a difference is tried in both
    // directions; the zero makes b end early.
    std::u16string base(n, u'k');
    for (Int at = 0; at <= n; at++) {
      for (Char other : {u'a', u'z', Char(0)}) {
        std::u16string b = base;
        if (at < n) b[at] = other;
        else if (other) b += other;
        else continue;
        // c_str() makes compare stop at a zero put inside b. For n = 3, at = 1 and other = 0, b
        // reads as "k", so "kkk" is greater and 1 is expected; comparing with b itself would see
        // all three characters.
        Int expected = base.compare(b.c_str()) < 0 ? -1 : base.compare(b.c_str()) > 0 ? 1 : 0;
        EXPECT_EQ(CompareText(base.c_str(), b.c_str(), true), expected) << n << " " << at;
        EXPECT_EQ(CompareText(b.c_str(), base.c_str(), false), -expected) << n << " " << at;
      }
    }
    EXPECT_EQ(CompareText(base.c_str(), base.c_str(), true), 0);
  }

  // 8-bit text: bytes in order when case counts, sort keys otherwise; mixed widths widen.
  EXPECT_EQ(CompareText("ABC", "abc", false), 0);
  EXPECT_EQ(CompareText("\x80", "a", true), 1); // byte 0x80 above 'a'
  EXPECT_EQ(CompareText("caf\xE9", u"CAF\u00C9", false), 0);
  EXPECT_EQ(CompareText(u"CAF\u00C9", "caf\xE9", false), 0);
  // Here 0x80 widens to the euro sign first, so the two are equal even with case counted.
  EXPECT_EQ(CompareText("\x80", u"\u20AC", true), 0);
  EXPECT_EQ(CompareText(u"\u20AC", "\x80", true), 0);
  EXPECT_EQ(CompareText("\x80", "a", false), 1); // the euro sign sorts after the letters
  EXPECT_FALSE(EqualText("\x8A", "s", false));  // S with caron is a letter of its own
  // Without the third argument, case is ignored.
  EXPECT_TRUE(EqualText("x", u"X"));
  EXPECT_TRUE(EqualText(u"x", "X"));
  EXPECT_TRUE(EqualText("\xE9", "\xC9"));
  EXPECT_TRUE(EqualText(Str(u"Name"), "NAME"));
  EXPECT_TRUE(EqualNames(u"name", Str(u"NAME")));
  EXPECT_TRUE(EqualNames("name", Str(u"Name")));
  EXPECT_FALSE(EqualNames(u"name", Str(u"names")));

  TextSpan span;
  // The span covers "ab" only; its length ends it, not a terminator, so "abc" compares greater
  // than it.
  span.set(u"abc", 2);
  EXPECT_EQ(CompareStrSpan(Str(u"ab"), span), 0);
  EXPECT_EQ(CompareStrSpan(Str(u"abc"), span), 1);
  EXPECT_EQ(CompareStrSpan(Str(u"a"), span), -1);
  EXPECT_EQ(CompareStrSpan(Str(u"aa"), span), -1);
  EXPECT_EQ(CompareStrSpan(Str(u"B"), span), -1); // raw codes
  EXPECT_EQ(CompareStrSpan(Str(), TextSpan()), 0);
}

TEST(Text, Paths) {
  struct Case { CChar *a, *b; Bool cs; Int result; };
  // '/' and '\' count as the same character, and one separator at the end is ignored. Only one:
  // "a//" still has a separator left over and is greater than "a".
  const Case cases[] = {
      {u"Data/Maps/", u"data\\maps", false, 0}, {u"a/b", u"a\\b", true, 0},  {u"a", u"a/", false, 0},
      {u"a\\", u"a", true, 0},                  {u"a//", u"a", false, 1},    {u"A/b", u"a/b", true, -1},
      {u"a/b", u"a/c", false, -1},              {u"", u"/", false, 0},       {nullptr, u"", false, 0},
      {u"ab", u"a/", false, 1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ComparePath(c.a, c.b, c.cs), c.result) << N(c.a) << " " << N(c.b);
    EXPECT_EQ(EqualPath(c.a, c.b, c.cs), c.result == 0);
  }
  EXPECT_EQ(ComparePath(Str(u"x/Y"), Str(u"X\\y/")), 0);
  EXPECT_TRUE(EqualPath(Str(u"x/Y"), Str(u"X\\y")));

  struct StartCase { CChar *path, *start; Bool result; CChar *rest; };
  // The start must end where a path part ends, so "Data" matches "Data/Maps/x" but not "Database".
  // The separator after it is skipped too, and rest is null when nothing follows.
  const StartCase starts[] = {
      {u"Data/Maps/x", u"data", true, u"Maps/x"}, {u"Database", u"Data", false, u"Database"},
      {u"Data", u"Data", true, nullptr},          {u"Data\\x", u"Data/", true, u"x"},
      {u"Data", u"data/", true, nullptr},         {u"Data/", u"Data", true, nullptr},
      {u"abc", u"ab", false, u"abc"},             {u"x", u"", true, u"x"},
      {u"Da", u"Data", false, u"Da"},             {u"Data/Maps", u"Data\\Maps", true, nullptr},
      {u"Data/Maps/x", u"Data/Maps", true, u"x"}, {u"Other/x", u"Data", false, u"Other/x"},
  };
  for (const StartCase &c : starts) {
    EXPECT_EQ(PathStartsWith(c.path, c.start), c.result) << N(c.path) << " " << N(c.start);
    CChar *rest = SkipPathPrefix(c.path, c.start);
    EXPECT_EQ(U(rest), U(c.rest)) << N(c.path) << " " << N(c.start);
    if (!c.result) {
      // Without a match the very same pointer comes back, not just equal text.
      EXPECT_EQ(rest, c.path);
    }
  }
  EXPECT_EQ(SkipPathPrefix(u"", u""), nullptr);
  EXPECT_EQ(U(RemovePathPrefix(Str(u"Data/Maps/x"), u"DATA")), u"Maps/x");
  // The Str version gives an empty text where SkipPathPrefix gives null.
  EXPECT_EQ(U(RemovePathPrefix(Str(u"Data/"), u"Data")), u"");
  EXPECT_EQ(U(RemovePathPrefix(Str(u"Database"), u"Data")), u"Database");
}

TEST(Text, PrefixesAndSuffixes) {
  struct Case { CChar *text, *start; Bool cs, ww, result; };
  // With ww set, a match may not end in the middle of a word: "file" fails in "filename" because
  // 'n' follows, but passes in "file.txt". The prefix "a." passes before 'b' because its own last
  // character is not part of a word. An empty start matches a text that isn't null; a null start
  // does not match.
  const Case cases[] = {
      {u"filename", u"file", false, true, false}, {u"file.txt", u"file", false, true, true},
      {u"filename", u"file", false, false, true}, {u"FILE", u"file", false, false, true},
      {u"FILE", u"file", true, false, false},     {u"fi", u"file", false, false, false},
      {u"file", u"", false, true, true},          {nullptr, u"", false, false, false},
      {u"a", nullptr, false, false, false},       {u"a.b", u"a.", false, true, true},
      {u"file", u"file", false, true, true},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(TextStartsWith(c.text, c.start, c.cs, c.ww), c.result) << N(c.text) << " " << N(c.start);
  }
  EXPECT_TRUE(TextStartsWith(u"\u00C9t\u00E9", "\xE9T", false, false));
  EXPECT_FALSE(TextStartsWith(u"\u00C9t\u00E9", "\xE9T", true, false));
  EXPECT_TRUE(TextStartsWith(u"\u20ACx", "\x80", true, false));
  EXPECT_TRUE(TextStartsWith("abc", "AB", false, false));
  EXPECT_FALSE(TextStartsWith("abc", "ab", false, true));

  EXPECT_TRUE(TextEndsWith(u"photo.JPG", u".jpg"));
  EXPECT_FALSE(TextEndsWith(u"photo.JPG", u".jpg", true));
  // A suffix longer than the text must fail without reading before its beginning.
  EXPECT_FALSE(TextEndsWith(u"jpg", u".jpg"));
  EXPECT_TRUE(TextEndsWith(u"x", u""));
  EXPECT_TRUE(TextEndsWith(u"a.TXT", ".txt"));
  EXPECT_TRUE(TextEndsWith("a.TXT", ".txt"));
  EXPECT_FALSE(TextEndsWith("a.TXT", ".txt", true));

  CChar *text = u"Prefix-rest";
  // The result points into text itself, 7 characters on, the length of "prefix-".
  EXPECT_EQ(AfterPrefix(text, u"prefix-"), text + 7);
  EXPECT_EQ(AfterPrefix(text, u"other"), text);
  EXPECT_EQ(AfterPrefix(text, nullptr), text);

  EXPECT_EQ(U(RemovePrefix(Str(u"Prefix-rest"), u"PREFIX-")), u"rest");
  EXPECT_EQ(U(RemovePrefix(Str(u"rest"), u"PREFIX-")), u"rest");
  EXPECT_EQ(U(RemoveSuffix(Str(u"name.TXT"), u".txt")), u"name");
  EXPECT_EQ(U(RemoveSuffix(Str(u"name.txt"), u".bin")), u"name.txt");
  EXPECT_EQ(U(RemoveSuffix(Str(u".txt"), u".txt")), u"");
  // Only the leading blanks go; the one at the end stays.
  EXPECT_EQ(U(TrimLeadingBlanks(Str(u" \t x y "))), u"x y ");
  EXPECT_EQ(U(SkipBlanks(u"  \ta")), u"a");
  EXPECT_EQ(std::string(SkipBlanks("\t b")), "b");
  EXPECT_EQ(SkipBlanks(static_cast<CChar *>(nullptr)), nullptr);
}

TEST(Text, Search) {
  struct Case { CChar *text, *find; Bool cs, ww, result; };
  // Whole-word matches are checked at both ends, but only where the searched text itself has a
  // word character: ".y" is found in "x.y", not in "x.yz". A rejected match doesn't end the
  // search: in "apps app" the second "app" counts.
  const Case cases[] = {
      {u"an apple", u"app", false, true, false}, {u"an app.", u"app", false, true, true},
      {u"an apple", u"app", false, false, true}, {u"an APPLE", u"apple", true, false, false},
      {u"an APPLE", u"apple", false, false, true}, {u"snapp", u"app", false, true, false},
      {u"x", u"", false, false, true},           {nullptr, u"", false, false, false},
      {u"x", nullptr, false, false, false},      {u"a+b", u"+", false, true, true},
      {u"a++", u"++", false, true, true},        {u"app app", u"app", false, true, true},
      {u"apps app", u"app", false, true, true},  {u"ab", u"abc", false, false, false},
      {u"x.y", u".y", false, true, true},        {u"x.yz", u".y", false, true, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TextContains(c.text, c.find, c.cs, c.ww), c.result) << N(c.text) << " / " << N(c.find);
  EXPECT_TRUE(TextContains(u"na\u00EFve", "\xCF", false, false));
  EXPECT_TRUE(TextContains("Hello World", "WORLD", false, true));
  EXPECT_FALSE(TextContains("Hello World", "WORLD", true, false));

  // The third argument is the number of the match, counted from 0, not a start position. "aaaa"
  // holds "aa" at 0, 1 and 2, so number 3 gives -1.
  EXPECT_EQ(TextFindIndex(u"aaaa", u"aa"), 0);
  EXPECT_EQ(TextFindIndex(u"aaaa", u"aa", 1), 1); // matches overlap
  EXPECT_EQ(TextFindIndex(u"aaaa", u"aa", 2), 2);
  EXPECT_EQ(TextFindIndex(u"aaaa", u"aa", 3), -1);
  EXPECT_EQ(TextFindIndex(u"aaaa", u"aa", -1), -1);
  // An empty search text has no index, though TextContains finds it in any text that isn't null.
  EXPECT_EQ(TextFindIndex(u"aaaa", u""), -1);
  // With case ignored, "Ab" at 1 is match 0 and "ab" at 3 is match 1; with case counted, the one
  // at 3 becomes match 0.
  EXPECT_EQ(TextFindIndex(u"xAbab", u"ab", 1, false), 3);
  EXPECT_EQ(TextFindIndex(u"xAbab", u"ab", 0, true), 3);
  EXPECT_EQ(TextFindIndex(u"cat concat cat", u"cat", 1, false, true), 11);
  CChar *text = u"find me";
  EXPECT_EQ(TextFind(text, u"me"), text + 5);
  EXPECT_EQ(TextFind(text, u"you"), nullptr);

  EXPECT_TRUE(TextHasChar(u"abc", u'b'));
  EXPECT_FALSE(TextHasChar(u"abc", u'd'));
  // The terminator is not a character of the text.
  EXPECT_FALSE(TextHasChar(u"abc", 0));
  EXPECT_EQ(NthCharIndex(u"a/b/c", u'/', 0), 1);
  EXPECT_EQ(NthCharIndex(u"a/b/c", u'/', 1), 3);
  EXPECT_EQ(NthCharIndex(u"a/b/c", u'/', 2), -1);
  EXPECT_EQ(NthChar(u"a/b/c", u'x', 0), nullptr);

  // The words may come in any order, and the double blank makes no empty word.
  EXPECT_TRUE(ContainsAllWords(u"the quick brown fox", u"fox  THE"));
  EXPECT_FALSE(ContainsAllWords(u"the quick brown fox", u"fox dog"));
  EXPECT_FALSE(ContainsAllWords(u"the quick brown fox", u"THE", true));
  EXPECT_FALSE(ContainsAllWords(u"concat", u"cat", false, true));
  EXPECT_TRUE(ContainsAllWords(u"concat", u"cat", false, false));
  // Blanks alone hold no words, so nothing is missing.
  EXPECT_TRUE(ContainsAllWords(u"x", u"   "));
  EXPECT_FALSE(ContainsAllWords(nullptr, u"x"));
  EXPECT_FALSE(ContainsAllWords(u"x", nullptr));
}

TEST(Text, Replace) {
  struct Case { CChar *s, *from, *to; Bool cs, ww; CChar *result; };
  // Matches are taken from left to right and don't overlap, unlike in TextFindIndex: "aaa" becomes
  // "ba". The replacement is not searched again, so "b" to "bb" ends after one step. An empty from
  // changes nothing, and a null to removes the matches.
  const Case cases[] = {
      {u"aaa", u"aa", u"b", true, false, u"ba"},
      {u"cat concat cat", u"cat", u"dog", false, true, u"dog concat dog"},
      {u"cat concat cat", u"cat", u"dog", false, false, u"dog condog dog"},
      {u"Cat CAT", u"cat", u"x", true, false, u"Cat CAT"},
      {u"Cat CAT", u"cat", u"x", false, false, u"x x"},
      {u"a+b+c", u"+", u"", false, true, u"abc"},
      {u"abc", u"", u"x", false, false, u"abc"},
      {u"", u"a", u"x", false, false, u""},
      {u"abc", u"abc", nullptr, false, false, u""},
      {u"x.y", u".y", u"!", false, true, u"x!"},
      {u"ab", u"b", u"bb", true, false, u"abb"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(U(ReplaceText(Str(c.s), c.from, c.to, c.cs, c.ww)), U(c.result)) << N(c.s) << " / " << N(c.from);
  Str r = ReplaceText(Str(u"a-b-c"), u"-", u"--");
  // The result is allocated to fit: "a--b--c" has 7 characters, so max is 8 with the terminator.
  EXPECT_EQ(r.max(), r.length() + 1);

  EXPECT_EQ(U(ReplaceChar(Str(u"a\\b\\c"), u'\\', u'/')), u"a/b/c");
  // Replacing by 0 removes the character instead of ending the text there.
  EXPECT_EQ(U(ReplaceChar(Str(u"a b c"), u' ', 0)), u"abc");
  EXPECT_EQ(U(ReplaceChar(Str(u"abc"), 0, u'x')), u"abc");
  EXPECT_EQ(U(ToLowerText(Str(u"\u0104BC \u0416\u1E9E"))), u"\u0105bc \u0436\u00DF");
}

TEST(Text, NumbersSplitAndLanguage) {
  // The last argument sets the digits per group; the sign is not counted as one.
  EXPECT_EQ(U(IntToText(-1234567, -1, 3)), u"-1 234 567");
  EXPECT_EQ(U(IntToText(5, 3)), u"005");
  EXPECT_EQ(U(LongToText(-9000000000ll)), u"-9000000000");
  EXPECT_EQ(U(HexToText(255, 4, 0, true)), u"0x00FF");
  EXPECT_EQ(U(RealToText(1234.5, 1, 3)), u"1 234.5");
  EXPECT_EQ(U(RealToText3(0.5)), u"0.500");
  // The fraction is rounded, not cut: .56789 gives 568.
  EXPECT_EQ(U(RealToText3(-1234.56789, 3)), u"-1 234.568");
  EXPECT_EQ(IntToText(12).max(), 3);

  struct SplitCase { CChar *s; std::vector<std::u16string> parts; };
  // Empty parts are kept, so n separators give n + 1 parts, and an empty text gives one empty
  // part.
  const SplitCase splits[] = {
      {u"a,,b", {u"a", u"", u"b"}}, {u"", {u""}}, {u",", {u"", u""}}, {u"abc", {u"abc"}}, {u"a,b,", {u"a", u"b", u""}},
  };
  for (const SplitCase &c : splits) {
    Memc<Str> parts = SplitText(Str(c.s), u',');
    // This must be an ASSERT: the loop below indexes c.parts by the count of parts and would read
    // past its end if there were more.
    ASSERT_EQ(parts.count, Int(c.parts.size())) << N(c.s);
    for (Int i = 0; i < parts.count; i++) EXPECT_EQ(U(parts[i]), c.parts[i]) << N(c.s) << " " << i;
  }
  // 0 separates nothing, so the text stays whole.
  EXPECT_EQ(SplitText(Str(u"a,b"), 0).count, 1);

  // App is shared by the whole program. The checks up to the restore are EXPECTs, which go on
  // after a failure; an ASSERT would return early and leave the language changed.
  Int saved = App.language;
  App.language = LANG_ENGLISH;
  EXPECT_EQ(U(LanguageText(u"Error", LANG_POLISH, u"B\u0142\u0105d")), u"Error");
  App.language = LANG_POLISH;
  EXPECT_EQ(U(LanguageText(u"Error", LANG_POLISH, u"B\u0142\u0105d")), u"B\u0142\u0105d");
  // The first text is the fallback: Polish is set, but only a Russian text is offered.
  EXPECT_EQ(U(LanguageText(u"Error", LANG_RUSSIAN, u"\u041E")), u"Error");
  App.language = saved;
}
