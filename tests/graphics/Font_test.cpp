// Fonts: hand-made ".font" files of versions 0 to 2 with their paddings, refused magics, versions
// and counts, a failing page, every single-byte corruption, replacement order, kerning from set
// gaps; measuring through the font and through a style, line splitting and "FontPow".
#include "graphics/Font.h"
#include "graphics/TextStyle.h"
#include "misc/File.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace KV;
using KV::Test::Bytes;

namespace {

FontChar Rec(Char c, Byte width, Byte page = 0) {
  FontChar r;
  std::memset(&r, 0, sizeof(r));
  r.chr = c;
  r.page = page;
  r.width = width;
  std::memset(r.gaps, 255, sizeof(r.gaps));
  r.tex[2] = r.tex[3] = 1;
  return r;
}

void Put(Bytes &b, CPtr p, size_t n) { b.insert(b.end(), static_cast<const Byte *>(p), static_cast<const Byte *>(p) + n); }
void PutU32(Bytes &b, UInt v) { Put(b, &v, 4); }

// A 2 x 2 L8A8 software page as the image writer stores it, magic included.
Bytes PageBytes() {
  Image img;
  EXPECT_TRUE(img.createTry(2, 2, 1, L8A8, IMAGE_SOFT, 1, false));
  File f;
  f.writeMemory();
  EXPECT_TRUE(img.save(f));
  Bytes out(size_t(f.size()));
  f.pos(0);
  f.get(out.data(), Int(out.size()));
  return out;
}

// Magic, version, header bytes as given, counts, records, pages.
Bytes FontFile(Byte version, const Bytes &header, const std::vector<FontChar> &recs, Int pages,
               UInt magic = 0x544E4F46) {
  Bytes b;
  PutU32(b, magic);
  b.push_back(version); // one-byte variable-length number
  Put(b, header.data(), header.size());
  PutU32(b, UInt(pages));
  PutU32(b, UInt(recs.size()));
  if (!recs.empty()) Put(b, recs.data(), recs.size() * sizeof(FontChar));
  Bytes page = PageBytes();
  for (Int i = 0; i < pages; i++) Put(b, page.data(), page.size());
  return b;
}

Bool Load(Font &font, const Bytes &b) {
  File f(b.data(), Long(b.size()));
  return font.load(f);
}

const std::vector<FontChar> ABC = {Rec(u'A', 10), Rec(u'B', 12), Rec(u'C', 8), Rec(u'?', 7)};

TEST(FontFile, VersionsLoadWithTheirPaddings) {
  struct Case {
    Byte version;
    Bytes header;
    Byte mode, height, left, right, top, bottom;
  } cases[] = {
      {0, {32, 2, 3}, 0, 32, 2, 3, 2, 3},
      {1, {24, 1, 2, 3, 4}, 0, 24, 1, 2, 3, 4},
      {2, {1, 16, 4, 3, 2, 1}, 1, 16, 4, 3, 2, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.version));
    Font font;
    ASSERT_TRUE(Load(font, FontFile(c.version, c.header, ABC, 1)));
    EXPECT_EQ(font.pageMode, c.mode);
    EXPECT_EQ(font.pixelHeight, c.height);
    EXPECT_EQ(font.paddingLeft, c.left);
    EXPECT_EQ(font.paddingRight, c.right);
    EXPECT_EQ(font.paddingTop, c.top);
    EXPECT_EQ(font.paddingBottom, c.bottom);
    ASSERT_EQ(font.chars.count, 4);
    ASSERT_EQ(font.pages.count, 1);
    EXPECT_EQ(font.pages[0].w, 2);
    EXPECT_EQ(font.pages[0].hwType, L8A8);
    EXPECT_EQ(font.charWidth16(1, u"B"), 12);
  }
}

TEST(FontFile, RefusedFilesEmptyTheFont) {
  Bytes good = FontFile(2, {0, 32, 2, 2, 2, 2}, ABC, 1);
  Bytes tooManyRecords = FontFile(2, {0, 32, 2, 2, 2, 2}, {}, 0);
  tooManyRecords[18] = 0x10; // a record count far beyond the bytes
  Bytes tooManyPages = FontFile(2, {0, 32, 2, 2, 2, 2}, {}, 0);
  tooManyPages[11] = 0x01; // 257 pages, with bytes enough for their magics: indexes are bytes
  tooManyPages[12] = 0x01;
  tooManyPages.resize(tooManyPages.size() + 257 * 4);
  std::vector<FontChar> pastPages = ABC;
  pastPages[1].page = 1;
  struct Case {
    const char *name;
    Bytes file;
  } cases[] = {
      {"magic", FontFile(2, {0, 32, 2, 2, 2, 2}, ABC, 1, 0x544E4F47)},
      {"version 3", FontFile(3, {0, 32, 2, 2, 2, 2}, ABC, 1)},
      {"zero height", FontFile(2, {0, 0, 2, 2, 2, 2}, ABC, 1)},
      {"page index past the pages", FontFile(2, {0, 32, 2, 2, 2, 2}, pastPages, 1)},
      {"records past the file", tooManyRecords},
      {"pages past the limit", tooManyPages},
      {"truncated header", Bytes(good.begin(), good.begin() + 7)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Font font;
    ASSERT_TRUE(Load(font, good));
    EXPECT_FALSE(Load(font, c.file));
    EXPECT_EQ(font.pixelHeight, 0);
    EXPECT_EQ(font.chars.count, 0);
    EXPECT_EQ(font.pages.count, 0);
    EXPECT_EQ(font.map16[u'A'], FONT_NONE);
  }
}

TEST(FontFile, AFailingPageKeepsWhatCameBefore) {
  Bytes b = FontFile(2, {0, 32, 2, 2, 2, 2}, ABC, 2);
  Bytes page = PageBytes();
  b.resize(b.size() - page.size() + 6); // the second page cut short
  Font font;
  EXPECT_FALSE(Load(font, b));
  EXPECT_EQ(font.pixelHeight, 32);
  EXPECT_EQ(font.chars.count, 4);
  EXPECT_EQ(font.map16[u'C'], 2);
  ASSERT_EQ(font.pages.count, 2);
  EXPECT_TRUE(font.pages[0].is());
  EXPECT_FALSE(font.pages[1].is());
}

TEST(FontFile, RoundTripAndEverySingleByteCorruption) {
  Font font;
  ASSERT_TRUE(Load(font, FontFile(1, {20, 1, 2, 3, 4}, ABC, 1)));
  File f;
  f.writeMemory();
  ASSERT_TRUE(font.save(f));
  Bytes saved(size_t(f.size()));
  f.pos(0);
  f.get(saved.data(), Int(saved.size()));
  Font back;
  ASSERT_TRUE(Load(back, saved));
  EXPECT_EQ(back.pixelHeight, 20);
  EXPECT_EQ(back.paddingBottom, 4);
  ASSERT_EQ(back.chars.count, 4);
  EXPECT_EQ(std::memcmp(back.chars.data, font.chars.data, 4 * sizeof(FontChar)), 0);
  // Each byte, each of a few values: loads or fails, never reads astray (the sanitizer build).
  for (size_t i = 0; i < saved.size(); i++)
    for (Byte v : {Byte(0), Byte(1), Byte(0x7F), Byte(0xFF)}) {
      Bytes bad = saved;
      bad[i] = v;
      Font g;
      if (Load(g, bad)) {
        for (Int c = 0; c < g.chars.count; c++) EXPECT_LT(g.chars[c].page, g.pages.count);
      }
      Load(g, Bytes(bad.begin(), bad.begin() + i)); // and every truncation
    }
}

TEST(FontMaps, ReplacementOrder) {
  struct Case {
    std::vector<Char> present;
    Char replacement; // 0: none
  } cases[] = {
      {{u'.', u'#', u'*', u'?'}, u'?'},
      {{u'.', u'#', u'*'}, u'*'},
      {{u'.', u'#'}, u'#'},
      {{u'.'}, u'.'},
      {{u'x'}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.replacement));
    Font font;
    font.pixelHeight = 16;
    for (Char ch : c.present) font.chars.add(Rec(ch, Byte(ch & 0x1F)));
    font.buildMaps();
    UShort unknown = font.map16[u'Z'], unknown8 = font.map8[Byte('Z')];
    if (c.replacement) {
      ASSERT_NE(unknown, FONT_NONE);
      EXPECT_EQ(font.chars[unknown].chr, c.replacement);
      EXPECT_EQ(unknown8, unknown);
      EXPECT_EQ(font.map16[0], FONT_NONE); // character 0 never
      EXPECT_EQ(font.map8[0], FONT_NONE);
    } else {
      EXPECT_EQ(unknown, FONT_NONE);
      EXPECT_EQ(unknown8, FONT_NONE);
      EXPECT_EQ(font.charWidth16(1, u"Z"), 0);
      EXPECT_EQ(font.textWidth16(2, u"ZZx"), font.chars[0].width);
    }
  }
}

TEST(FontMaps, FirstRecordWinsAndNarrowForms) {
  Font font;
  font.pixelHeight = 16;
  font.chars.add(Rec(u'A', 5));
  font.chars.add(Rec(u'A', 9));
  font.chars.add(Rec(0, 4));
  font.chars.add(Rec(u'\u0416', 11)); // Cyrillic: no form in the 8-bit code page
  font.buildMaps();
  EXPECT_EQ(font.charWidth16(1, u"A"), 5);
  EXPECT_EQ(font.charWidth8(1, "A"), 5);
  EXPECT_EQ(font.charWidth16(1, u"\u0416"), 11);
  EXPECT_EQ(font.map8[Byte('A')], 0);
}

// Gaps set per band: right gaps of the left character plus left gaps of the right one.
TEST(FontMaps, KerningFromGaps) {
  Font font;
  font.pixelHeight = 16;
  FontChar a = Rec(u'A', 10), b = Rec(u'B', 10), e = Rec(u'E', 10);
  a.gaps[2][1] = 3;
  b.gaps[2][0] = 6; // 9
  a.gaps[5][1] = 1;
  b.gaps[5][0] = 4; // 5: the least
  a.gaps[7][1] = 0; // b's band 7 is empty: not counted
  b.gaps[0][0] = 0; // a's band 0 is empty: not counted
  font.chars.add(a);
  font.chars.add(b);
  font.chars.add(e); // every band empty
  font.buildMaps();
  EXPECT_EQ(font.kerning16(u'A', u'B'), -2); // -(5 / 2)
  EXPECT_EQ(font.kerning8('A', 'B'), -2);
  EXPECT_EQ(font.kerning16(u'B', u'A'), 0); // no band where both have ink
  EXPECT_EQ(font.kerning16(u'A', u'E'), 0);
  EXPECT_EQ(font.kerning16(u'A', u'q'), 0); // missing record
  struct Case {
    Int mode;
    const char16_t *text;
    Int width;
  } cases[] = {{0, u"AB", 0}, {1, u"AB", 10}, {2, u"AB", 8}, {2, u"A", 10}, {3, u"AB", 0}, {2, u"q", 0}};
  for (const Case &c : cases) EXPECT_EQ(font.charWidth16(c.mode, c.text), c.width) << c.mode;
  EXPECT_EQ(font.charWidth8(2, "AB"), 8);
  // The whole text kerns every pair; a length ends on the last character's advance.
  EXPECT_EQ(font.textWidth16(2, u"ABAB"), 8 + 10 + 8 + 10);
  EXPECT_EQ(font.textWidth16(2, u"ABAB", 3), 8 + 10 + 10);
  EXPECT_EQ(font.textWidth16(2, u"ABAB", 1), 10);
  EXPECT_EQ(font.textWidth16(2, u"ABAB", 0), 0);
  EXPECT_EQ(font.textWidth16(2, u"AB", 9), 18);
  EXPECT_EQ(font.textWidth16(1, u"ABAB"), 40);
  EXPECT_EQ(font.textWidth16(0, u"ABAB"), 0);
  EXPECT_EQ(font.textWidth8(2, "ABAB", 3), 28);
  EXPECT_EQ(font.textWidth8(1, "ABE"), 30);
}

TEST(TextCodes, FindByPosition) {
  CChar *text = u"abcdef";
  TextCode codes[4];
  codes[0].pos = text + 1;
  codes[1].pos = text + 3;
  codes[2].pos = text + 3;
  codes[3].pos = text + 5;
  struct Case {
    Int at, found;
  } cases[] = {{0, -1}, {1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 3}};
  for (const Case &c : cases) EXPECT_EQ(TextCodeFind(text + c.at, codes, 4), c.found) << c.at;
  EXPECT_EQ(TextCodeFind(text, codes, 0), -1);
}

TEST(FontPow, SmallBrightTextIsSharpened) {
  Color white(255, 255, 255);
  EXPECT_FLOAT_EQ(FontPowFor(18, 18, white), 2);
  EXPECT_FLOAT_EQ(FontPowFor(44, 44, white), 1);
  EXPECT_FLOAT_EQ(FontPowFor(44, 5, white), 3); // the smaller side, clamped
  EXPECT_FLOAT_EQ(FontPowFor(18, 18, Color(0, 0, 0)), 1);
  EXPECT_FLOAT_EQ(FontPowFor(18, 18, Color(0, 50, 0)), 1.5f);
}

// A font of 10 font pixels with advances: 'a' 10, 'b' 20, ' ' 5, '?' 4; style size 1, so one font
// pixel is 0.1 screen units.
class StyleMeasure : public testing::Test {
 protected:
  Font font;
  TextStyle style;
  void SetUp() override {
    font.pixelHeight = 10;
    FontChar a = Rec(u'a', 10), b = Rec(u'b', 20);
    a.gaps[0][1] = 2;
    b.gaps[0][0] = 2; // a then b kerns by -2
    font.chars.add(a);
    font.chars.add(b);
    font.chars.add(Rec(u' ', 5));
    font.chars.add(Rec(u'?', 4));
    font.buildMaps();
    style.font = &font;
    style.size = Vec2(1, 1);
    style.spacing = 0;
  }
};

TEST_F(StyleMeasure, TextWidth) {
  EXPECT_FLOAT_EQ(style.textWidth(u""), 0);
  EXPECT_FLOAT_EQ(style.textWidth(u"ab", 0), 0);
  EXPECT_FLOAT_EQ(style.textWidth(u"ab"), 2.8f);
  EXPECT_FLOAT_EQ(style.textWidth(u"ab", 1), 1.0f); // the advance alone, no kerning
  EXPECT_FLOAT_EQ(style.textWidth(u"ab", 5), 2.8f);
  EXPECT_FLOAT_EQ(style.textWidth8("ab"), 2.8f);
  EXPECT_FLOAT_EQ(style.textWidthStr(Str(u"ab")), 2.8f);
  style.spacing = 0.5f;
  EXPECT_FLOAT_EQ(style.textWidth(u"a"), 1.0f); // one character in mode 2: no spacing
  EXPECT_FLOAT_EQ(style.textWidth(u"aab"), 1 + 0.8f + 2 + 2 * 0.5f);
  style.spacingMode = 1;
  EXPECT_FLOAT_EQ(style.textWidth(u"ab"), 3.5f);
  style.spacingMode = 0; // fixed cells: the spacing for every character
  EXPECT_FLOAT_EQ(style.textWidth(u"ab"), 1.0f);
  style.size = Vec2(2, 1);
  style.spacingMode = 1;
  EXPECT_FLOAT_EQ(style.textWidth(u"ab"), 6.5f);
}

TEST_F(StyleMeasure, TextPos) {
  style.spacingMode = 1; // advances 1, 2, 0.5
  struct Case {
    Flt x;
    Bool nearest;
    Int pos;
  } cases[] = {{0, false, 0}, {0.9f, false, 0}, {1.1f, false, 1}, {0.6f, true, 1}, {0.4f, true, 0},
               {2.9f, false, 1}, {3.1f, false, 2}, {2.1f, true, 2}, {99, false, 2}, {-1, true, 0}};
  for (const Case &c : cases) EXPECT_EQ(style.textPos(u"ab", c.x, c.nearest), c.pos) << c.x << " " << c.nearest;
  EXPECT_EQ(style.textPos(u"", 5, false), 0);
}

TEST_F(StyleMeasure, SplitTextLines) {
  style.spacingMode = 1; // 'a' 1, 'b' 2, ' ' 0.5
  struct Line {
    Int offset, length;
  };
  struct Case {
    const char16_t *text;
    Flt width;
    Int mode;
    std::vector<Line> lines;
  } cases[] = {
      {u"aa aa\naaa", 100, 0, {{0, 5}, {6, 3}}},
      {u"aa aa\naaa", 100, 1, {{0, 5}, {6, 3}}},
      {u"a\n", 100, 0, {{0, 1}, {2, 0}}},
      {u"", 100, 1, {}},
      {u"aa aa aa", 4.6f, 1, {{0, 5}, {6, 2}}},          // words kept on the line that holds them
      {u"aaaaaa aa", 3, 1, {{0, 6}, {7, 2}}},            // a long word overflows in mode 1
      {u"aaaaaa aa", 3, 2, {{0, 3}, {3, 3}, {7, 2}}},    // and is broken in mode 2
      {u"aa aaaa", 3, 3, {{0, 3}, {3, 3}, {6, 1}}},      // mode 3 breaks anywhere, spaces included
      {u"bbb", 0.5f, 2, {{0, 1}, {1, 1}, {2, 1}}},       // at least one character a line
      {u"aa\naa aa", 3, 1, {{0, 2}, {3, 2}, {6, 2}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) + " mode " + std::to_string(c.mode));
    Memc<TextRow> lines;
    SplitTextLines(c.text, style, c.width, c.mode, lines);
    ASSERT_EQ(lines.count, Int(c.lines.size()));
    for (Int i = 0; i < lines.count; i++) {
      EXPECT_EQ(lines[i].offset, c.lines[size_t(i)].offset) << i;
      EXPECT_EQ(lines[i].length, c.lines[size_t(i)].length) << i;
      EXPECT_EQ(lines[i].start, c.text + lines[i].offset);
    }
    EXPECT_EQ(style.lineCount(c.text, c.width, c.mode), lines.count);
  }
}

TEST(TextStyleDefaults, NewStylesCopyTheDefault) {
  TextStyle s;
  EXPECT_EQ(s.spacingMode, 2);
  EXPECT_EQ(s.shadow, 255);
  EXPECT_EQ(s.shade, 230);
  EXPECT_EQ(s.font, &DefaultFont);
  EXPECT_FLOAT_EQ(s.size.x, 0.08f);
  EXPECT_FLOAT_EQ(s.spacing, 0.06f);
  EXPECT_EQ(s.edit, nullptr);
}

} // namespace
