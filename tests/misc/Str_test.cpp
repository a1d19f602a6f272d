/*
 * Exercises Str, AnsiStr and TextSpan through construction, assignment, appending and editing,
 * checking the characters together with the capacity from max(), which counts the closing 0.
 * Expected capacities depend on the order of calls, because a string keeps its buffer when shorter
 * text is assigned. Spans are followed through borrowing and owning, and strings through sources
 * that lie in their own buffer. The last tests count live blocks, compare saved bytes and end a
 * child process with a message.
 */
#include "misc/Str.h"
#include "misc/File.h"
#include "misc/Memc.h"
#include "misc/Memory.h"
#include "misc/NumberText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KV;

// Copies up to the first 0 into a standard string, which gtest can compare by value and print.
static std::u16string U(const Str &s) { return std::u16string(s.text()); }
static std::string A(const AnsiStr &s) { return std::string(s.text()); }

TEST(Str, EmptyOwnsNoBuffer) {
  // Four ways to make an empty string: wide, null, narrow and a 0 character. The cast chooses the
  // wide overload for the null.
  const Str fromEmpty(u""), fromNull(static_cast<CChar *>(nullptr)), fromNarrow(""), fromZero(Char(0));
  for (const Str *s : {&fromEmpty, &fromNull, &fromNarrow, &fromZero}) {
    EXPECT_EQ(s->data(), nullptr);
    EXPECT_EQ(s->max(), 0);
    EXPECT_EQ(s->length(), 0);
    EXPECT_EQ(s->lastChar(), 0);
    EXPECT_EQ(s->firstChar(), 0);
    EXPECT_EQ(s->charAt(0), 0);
    // text() yields a readable 0 although data() is null, so callers can pass it on without a
    // test.
    EXPECT_EQ(s->text()[0], 0);
  }
  AnsiStr a(static_cast<CChar8 *>(nullptr));
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(a.charAt(0), 0);
}

TEST(Str, Capacity) {
  Str s;
  s += u"abc";
  EXPECT_EQ(s.max(), 20); // 3 + 0 + 1 + 16
  Str c;
  c += u'x';
  // One character appended to an empty string reserves 32, so the next append needs no new buffer.
  EXPECT_EQ(c.max(), 32);
  c += u'y';
  EXPECT_EQ(c.max(), 32);

  Str h(u"ab");
  // Construction takes exactly the length plus the closing 0, here 2 + 1.
  EXPECT_EQ(h.max(), 3);
  h = u"hello";
  EXPECT_EQ(h.max(), 6);
  h = u"hi";
  // "hi" needs 3, but the buffer of 6 is kept and used again.
  EXPECT_EQ(h.max(), 6);
  EXPECT_EQ(U(h), u"hi");
  h = u"";
  EXPECT_EQ(h.max(), 6); // the buffer stays
  EXPECT_EQ(h.length(), 0);

  Str one(u'q');
  EXPECT_EQ(one.max(), 2);
  Str assigned;
  assigned = u'q';
  // Assigning a character reserves as appending one does, unlike the constructor above, which
  // takes 2.
  EXPECT_EQ(assigned.max(), 32);
  EXPECT_EQ(assigned.length(), 1);

  Str room(Str(u"abc"), 10);
  // The extra room comes on top of the text: 3 + 10 + 1.
  EXPECT_EQ(room.max(), 14);
  EXPECT_EQ(U(room), u"abc");
  EXPECT_EQ(Str(Str(), 0).max(), 1); // always allocated

  Str ins(u"ad");
  ins.insertText(1, Str(u"bc"));
  EXPECT_EQ(ins.max(), 5); // exactly
  EXPECT_EQ(U(ins), u"abcd");

  Str r(u"abcdef");
  r.reserveWide(4);
  // The argument counts the closing 0, so reserving 4 cuts "abcdef" to three characters.
  EXPECT_EQ(r.max(), 4);
  EXPECT_EQ(U(r), u"abc");
  r.reserveWide(10);
  EXPECT_EQ(r.max(), 10);
  EXPECT_EQ(U(r), u"abc");
  // A capacity below 1 can't hold even the closing 0, so the buffer is freed.
  r.reserveWide(-1);
  EXPECT_EQ(r.max(), 0);
  EXPECT_EQ(r.data(), nullptr);
  EXPECT_EQ(r.length(), 0);
}

TEST(Str, SumsAreExactAndLeaveOperandsAlone) {
  Str a(u"abc");
  a += u"d"; // a has room to spare
  Str b(u"xy");
  Str sum = a + b;
  EXPECT_EQ(U(sum), u"abcdxy");
  // 4 + 2 + 1: a sum takes no spare room, even though its left operand had some.
  EXPECT_EQ(sum.max(), 7);
  EXPECT_EQ(U(a), u"abcd");
  EXPECT_EQ(U(b), u"xy");

  EXPECT_EQ(U(a + "e" + u"f" + AnsiStr("g")), u"abcdefg");
  EXPECT_EQ(U(u"<" + b + ">"), u"<xy>");
  EXPECT_EQ(U("<" + b), u"<xy");
  // Adding a 0 character leaves the text as it was.
  EXPECT_EQ(U(b + 'c' + u'\u0105' + Char(0)), u"xyc\u0105");
  EXPECT_EQ(U(b + true + false), u"xy10");
  // Byte prints as a number, not as a character, and the unsigned value above INT_MAX keeps its
  // sign: -12, 255, 4000000000.
  EXPECT_EQ(U(b + -12 + Byte(255) + 4000000000u), u"xy-122554000000000");
  // A Flt prints three decimals and a double nine.
  EXPECT_EQ(U(b + 1.5f + 0.25), u"xy1.5000.250000000");
  EXPECT_EQ(U(b + Vec2(1, 2)), u"xy1.000, 2.000");
  EXPECT_EQ(U(b + VecI2(-1, 2)), u"xy-1, 2");
  EXPECT_EQ(U(b + Vec(1, 2, 3.5f)), u"xy1.000, 2.000, 3.500");
  EXPECT_EQ(U(b + Vec4(0, 0, 0, -1)), u"xy0.000, 0.000, 0.000, -1.000");
  Str n = b + 7;
  EXPECT_EQ(n.max(), n.length() + 1);

  Str empty = Str() + u"";
  EXPECT_EQ(empty.data(), nullptr);

  AnsiStr x("ab");
  EXPECT_EQ(A(x + "cd" + 'e' + -3), "abcde-3");
  EXPECT_EQ((x + "cd").max(), 5);
}

TEST(Str, ConversionsBetweenWidths) {
  Str w("caf\xE9 \x80");
  // Byte 0x80 becomes U+20AC and not U+0080, so widening has to go through the code page instead
  // of extending the byte.
  EXPECT_EQ(U(w), u"caf\u00E9 \u20AC");
  EXPECT_EQ(w.max(), 7);
  AnsiStr a(u"\u0105b\u20AC");
  // U+0105 has no place in the code page and becomes "?", while U+20AC narrows back to 0x80.
  EXPECT_EQ(A(a), "?b\x80");
  EXPECT_EQ(U(Str(a)), u"?b\u20AC");
  EXPECT_EQ(A(AnsiStr(Str(u"x\u0416"))), "x?");
  Str s;
  s = "\xE9";
  EXPECT_EQ(U(s), u"\u00E9");
  s += AnsiStr("\x80");
  s = a;
  EXPECT_EQ(U(s), u"?b\u20AC");
  a = u'\u0416';
  EXPECT_EQ(A(a), "?");
  a = Char(0);
  EXPECT_EQ(a.length(), 0);
  a += u'\u00E9';
  EXPECT_EQ(A(a), "\xE9");
}

TEST(Str, AssignAndAppendFromItself) {
  Str s(u"abcdef");
  s = s.text();
  EXPECT_EQ(U(s), u"abcdef");
  s = s;
  EXPECT_EQ(U(s), u"abcdef");
  // The source begins inside the target's own buffer, so the characters must survive being moved
  // to its front.
  s = s.text() + 2;
  EXPECT_EQ(U(s), u"cdef");
  s.reserveWide(5); // full: the next appends reallocate while reading the old buffer
  s += s;
  EXPECT_EQ(U(s), u"cdefcdef");
  // Offset 6 of "cdefcdef" is "ef", read from a buffer that the append itself may replace.
  s += s.text() + 6;
  EXPECT_EQ(U(s), u"cdefcdefef");
  // "cd", then the whole old text, then its rest from index 2. The inserted text must be the one
  // from before the gap was opened.
  s.insertText(2, s);
  EXPECT_EQ(U(s), u"cdcdefcdefefefcdefef");

  // Again leaves no spare room, so appending the span has to cope with its source buffer being
  // replaced.
  s.reserveWide(s.length() + 1);
  TextSpan span;
  span.set(s.text() + 2, 4);
  s += span;
  EXPECT_EQ(U(s), u"cdcdefcdefefefcdefefcdef");
  span.set(s.text(), 3);
  // The span points into the very string it is written to: the first three characters replace the
  // whole text.
  span.toStr(s);
  EXPECT_EQ(U(s), u"cdc");
}

// Both widths into both kinds, 0s left out, the buffer growing.
TEST(Str, AppendNonZeroLeavesOutZeros) {
  const Char wide[] = {u'a', 0, u'\u0416', 0}; // not in the code page: "?" when narrowed
  const Char8 narrow[] = {'x', 0, '\xE9', 'y'};
  Str s(u"old");
  s.appendNonZero(wide, 4).appendNonZero(narrow, 4);
  EXPECT_EQ(U(s), u"olda\u0416x\u00E9y");
  // 3 old characters, 2 of the wide array and 3 of the narrow one; the zeros don't count.
  EXPECT_EQ(s.length(), 8);
  AnsiStr a;
  a.appendNonZero(narrow, 4).appendNonZero(wide, 4);
  EXPECT_STREQ(a.text(), "x\xE9ya?");
  Str zeros;
  const Char none[3] = {};
  zeros.appendNonZero(none, 3);
  EXPECT_EQ(zeros.length(), 0);
  EXPECT_EQ(zeros.text()[0], 0);
}

TEST(Str, AssignmentForms) {
  Str s;
  s = true;
  EXPECT_EQ(U(s), u"1");
  s = false;
  EXPECT_EQ(U(s), u"0");
  s = -42;
  EXPECT_EQ(U(s), u"-42");
  s = Vec(1, -2, 0.5f);
  EXPECT_EQ(U(s), u"1.000, -2.000, 0.500");
  s = 'z';
  EXPECT_EQ(U(s), u"z");
  s = Char(0);
  EXPECT_EQ(s.length(), 0);
  EXPECT_EQ(s.text()[0], 0);

  AnsiStr a;
  a = Vec2(1, 2);
  EXPECT_EQ(A(a), "1.000, 2.000");
  a = Vec4(1, 2, 3, 4);
  EXPECT_EQ(A(a), "1.000, 2.000, 3.000, 4.000");
  a = VecI(1, 2, 3);
  EXPECT_EQ(A(a), "1, 2, 3");
  a = VecI2(5, -6);
  EXPECT_EQ(A(a), "5, -6");
  a = VecI4(1, 2, 3, 4);
  EXPECT_EQ(A(a), "1, 2, 3, 4");
  a = VecDbl2(0.5, 1);
  EXPECT_EQ(A(a), "0.500000000, 1.000000000");
  a = VecDbl(1, 2, 3);
  EXPECT_EQ(A(a), "1.000000000, 2.000000000, 3.000000000");
  a = VecDbl4(1, 2, 3, 4);
  // Each number takes 11 characters, as in "1.000000000", and three separators of 2 join them: 50
  // in all.
  EXPECT_EQ(a.length(), 4 * 11 + 3 * 2);
  a = true;
  EXPECT_EQ(A(a), "1");
  a = 17;
  EXPECT_EQ(A(a), "17");
  a = Str(u"s");
  EXPECT_EQ(A(a), "s");
}

TEST(Str, AppendForms) {
  Str s;
  s += "a";
  s += u"b";
  s += Str(u"c");
  s += 'd';
  s += u'e';
  s += Char(0);
  s += -1;
  s += Byte(200);
  s += 7u;
  EXPECT_EQ(U(s), u"abcde-12007");
  s.clear();
  s += 1.5f;
  EXPECT_EQ(U(s), u"1.500");
  s.clear();
  s += 1.5;
  EXPECT_EQ(U(s), u"1.500000000");
  s.clear();
  // A global read while numbers are formatted. It has to be put back to 3 before the appends
  // below, which expect three decimals.
  TextPrecisionFlt = 2; // callers lower it for a while
  s += Vec2(1, 2);
  TextPrecisionFlt = 3;
  EXPECT_EQ(U(s), u"1.00, 2.00");
  s += VecI2(3, 4);
  s += Vec(0, 0, 0);
  s += Vec4(1, 1, 1, 1);
  EXPECT_EQ(U(s), u"1.00, 2.003, 40.000, 0.000, 0.0001.000, 1.000, 1.000, 1.000");

  AnsiStr a;
  a += "x";
  a += u"\u20AC";
  a += Str(u"y");
  a += 'z';
  a += u'\u0105';
  a += Char(0);
  a += 5;
  a += Byte(6);
  a += 7u;
  a += 0.5f;
  a += 0.5;
  // The parts run together: 5, 6 and 7, then 0.500 for the Flt and 0.500000000 for the double.
  EXPECT_EQ(A(a), "x\x80yz?5670.5000.500000000");
  a.clear();
  a += Vec2(1, 2);
  a += VecI2(3, 4);
  a += Vec(1, 2, 3);
  a += Vec4(1, 2, 3, 4);
  EXPECT_EQ(A(a), "1.000, 2.0003, 41.000, 2.000, 3.0001.000, 2.000, 3.000, 4.000");
  TextSpan span;
  span.set(u"span");
  a += span;
  // The size is tested first because substr would throw if the start wrapped below 0.
  EXPECT_TRUE(A(a).size() > 4 && A(a).substr(A(a).size() - 4) == "span");
  a.reserve(3);
  // Capacity 3 holds two characters and the closing 0.
  EXPECT_EQ(A(a), "1.");
  EXPECT_EQ(a.max(), 3);
  a.clear();
  EXPECT_EQ(a.max(), 3);
  EXPECT_EQ(a.charAt(0), 0);
}

TEST(Str, Editing) {
  struct EraseCase { Int i, n; const char16_t *result; };
  // The range is clipped to the text: index -1 with count 2 covers places -1 and 0, so just "a"
  // goes, and -3 with 2 ends before the text and removes nothing.
  const EraseCase erases[] = {
      {1, 2, u"adef"}, {-1, 2, u"bcdef"}, {-3, 2, u"abcdef"}, {4, 10, u"abcd"},
      {6, 1, u"abcdef"}, {2, 0, u"abcdef"}, {2, -1, u"abcdef"}, {0, 6, u""},
  };
  for (const EraseCase &c : erases) {
    Str s(u"abcdef");
    s.eraseChars(c.i, c.n);
    EXPECT_EQ(U(s), c.result) << c.i << " " << c.n;
    EXPECT_EQ(s.length(), Int(std::u16string(c.result).size()));
  }

  Str s(u"abc");
  s.dropLastChar();
  EXPECT_EQ(U(s), u"ab");
  // A length beyond the text changes nothing, and a negative one below counts as 0.
  s.truncate(5);
  EXPECT_EQ(U(s), u"ab");
  s.truncate(-2);
  EXPECT_EQ(s.length(), 0);
  s.dropLastChar();
  EXPECT_EQ(s.length(), 0);
  // Runs the chain on a string without a buffer, where each call must avoid writing its closing 0
  // through null.
  Str().dropLastChar().truncate(0).clear().eraseChars(0, 5);

  Str ins(u"ac");
  // Indexes are clamped to the ends: "<ac", then "<ac>", then "b" at 2 gives "<abc>".
  ins.insertText(-5, Str(u"<"));
  ins.insertText(99, Str(u">"));
  ins.insertText(2, Str(u"b"));
  ins.insertText(1, Str());
  EXPECT_EQ(U(ins), u"<abc>");

  EXPECT_EQ(U(Str(u"a").addSpaceSeparator()), u"a ");
  // No space follows a line break, and none is put into an empty string.
  EXPECT_EQ(U(Str(u"a\n").addSpaceSeparator()), u"a\n");
  EXPECT_EQ(Str().addSpaceSeparator().length(), 0);

  struct SlashCase { const char16_t *text; Bool on; const char16_t *result; };
  // Either kind of slash counts as present, "\\" is the one added, a lone "/" stays, and just one
  // is removed from "a//".
  const SlashCase slashes[] = {
      {u"a", true, u"a\\"},  {u"a/", true, u"a/"},  {u"", true, u""},   {u"a\\", true, u"a\\"},
      {u"/", false, u"/"},   {u"a\\", false, u"a"}, {u"a/", false, u"a"}, {u"a//", false, u"a/"}, {u"a", false, u"a"},
  };
  for (const SlashCase &c : slashes) {
    Str t(c.text);
    t.setTrailingSlash(c.on);
    EXPECT_EQ(U(t), c.result) << std::string(c.text, c.text + std::u16string(c.text).size());
  }
}

TEST(Str, TextSpan) {
  CChar *source = u"hello world";
  TextSpan a;
  a.set(source, 5);
  EXPECT_FALSE(a.owned);
  EXPECT_EQ(a.data, source);
  EXPECT_TRUE(a.is(u"hello"));
  EXPECT_TRUE(a.is("hello"));
  EXPECT_FALSE(a.is(u"hell"));
  EXPECT_FALSE(a.is("hello!"));
  EXPECT_EQ(a.charAt(4), u'o');
  EXPECT_EQ(a.charAt(5), 0);
  EXPECT_EQ(a.charAt(-1), 0);
  EXPECT_TRUE(a == Str(u"hello"));
  EXPECT_FALSE(a == Str(u"hello "));
  // A borrowed span grows by its length alone, from 5 to 11, because the source text continues
  // behind it.
  a.extend(6);
  EXPECT_TRUE(a.is(u"hello world"));
  a.set(source);
  EXPECT_EQ(a.length, 11);

  TextSpan one;
  one.set(u"x", 1);
  EXPECT_TRUE(one.is('x'));
  EXPECT_FALSE(a.is('h'));

  TextSpan copy;
  {
    Str s(u"copied");
    // The source string dies at the end of this block, so the checks after it hold only if the
    // characters were copied.
    copy.copy(s);
  }
  EXPECT_TRUE(copy.owned);
  EXPECT_TRUE(copy.is(u"copied"));
  copy.extend(5); // an owned copy has no room beyond its characters
  EXPECT_EQ(copy.length, 6);
  copy.extend(-2);
  EXPECT_TRUE(copy.is(u"copi"));

  TextSpan assigned;
  assigned = copy;
  EXPECT_TRUE(assigned.owned);
  // Assigning an owned span gives the target its own characters, so each can free its own; a
  // borrowed one, below, shares the pointer.
  EXPECT_NE(assigned.data, copy.data);
  EXPECT_TRUE(assigned == copy);
  assigned = a;
  EXPECT_FALSE(assigned.owned);
  EXPECT_EQ(assigned.data, a.data);
  TextSpan copied(copy);
  EXPECT_TRUE(copied.owned);
  // Self-assignment must not free the characters before they are copied.
  copied = copied;
  EXPECT_TRUE(copied.is(u"copi"));

  TextSpan empty;
  empty.copy(Str());
  EXPECT_FALSE(empty.owned);
  EXPECT_EQ(empty.length, 0);
  EXPECT_TRUE(empty.is(u""));
  EXPECT_EQ(U(empty.asStr()), u"");

  const Char withZero[] = {u'a', 0, u'b', 0};
  TextSpan z;
  z.set(withZero, 4);
  // The span counts all four places, but the zeros are left out when it becomes a string, which
  // would otherwise end at the first one.
  EXPECT_EQ(U(z.asStr()), u"ab");
  Str target(u"old text");
  z.toStr(target);
  EXPECT_EQ(U(target), u"ab");
  EXPECT_EQ(U(Str(u"<") + z), u"<ab");
  Str appended(u"<");
  appended += z;
  EXPECT_EQ(U(appended), u"<ab");
  EXPECT_EQ(appended.length(), 3);

  copy.del();
  EXPECT_FALSE(copy.owned);
  EXPECT_EQ(copy.data, nullptr);
  EXPECT_EQ(copy.length, 0);
}

TEST(Str, NoBlocksLeak) {
  // The inner block ends before the second count, so all destructors have run by then.
  Int before = LiveAllocCount();
  {
    Str s(u"abc"), t;
    for (Int i = 0; i < 100; i++) t += s + i;
    t.insertText(3, s);
    t = u"x";
    AnsiStr a(t);
    a += 3.5;
    TextSpan span, owned;
    owned.copy(t);
    span = owned;
    span.set(u"y");
    Memc<Str> list;
    list.New() = s;
    list.New() = t;
    Memc<Str> other;
    other = list; // element by element
    EXPECT_EQ(U(other[1]), u"x");
    // Assigning a list to itself must not drop its elements before reading them.
    other = other;
    EXPECT_EQ(other.count, 2);
  }
  EXPECT_EQ(LiveAllocCount(), before);
}

TEST(Str, SaveWritesTheFileStringForm) {
  File f;
  f.writeMemory();
  Str(u"abc").save(f);
  Str(u"\u0105").save(f);
  Str().save(f);
  // The length comes first, four bytes with the low one first. "abc" follows in single bytes. For
  // U+0105 the length's top bit is set, hence 0x80, and 16-bit characters follow. The empty string
  // is a length of 0 alone.
  const std::vector<Byte> expected = {3, 0, 0, 0, 'a', 'b', 'c', 1, 0, 0, 0x80, 0x05, 0x01, 0, 0, 0, 0};
  ASSERT_EQ(f.size(), Long(expected.size()));
  f.pos(0);
  std::vector<Byte> got(expected.size());
  f.get(got.data(), Int(got.size()));
  EXPECT_EQ(got, expected);
  f.pos(0);
  EXPECT_EQ(U(f.getStr()), u"abc");
  EXPECT_EQ(U(f.getStr()), u"\u0105");
}

TEST(StrDeathTest, ExitWithStr) {
  // gtest runs the statement in a child process and matches the text against its error output, so
  // the exit doesn't end the test run.
  EXPECT_EXIT(ExitWithError(Str(u"Can't load \"") + "x" + "\""), testing::ExitedWithCode(255), "Can't load \"x\"");
}
