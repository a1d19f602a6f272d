// Text, scroll bar and region: inline codes, records of every version from hand-made bytes, the
// bar and region layouts computed by hand, and the faults mended in their loads and drags.
#include "gui/CheckBox.h"
#include "gui/Gui.h"
#include "gui/Progress.h"
#include "gui/GuiObjSet.h"
#include "gui/Region.h"
#include "gui/SlideBar.h"
#include "gui/Slider.h"
#include "gui/Tabs.h"
#include "gui/Text.h"
#include "gui/TextLine.h"
#include "gui/Viewport.h"
#include "graphics/Display.h"
#include "input/Mouse.h"
#include "misc/Clock.h"
#include "misc/File.h"

#include "ByteFields.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace KV {
namespace {

// Checks the simple controls without simulated input events, by calling their methods and
// comparing layouts, values and stored bytes. Hand-made records are built field by field with
// Bytes and read through LoadText, and saved records are read back to be compared byte by byte.
// The fixture creates the Gui after fixing the display size, since styles, desktop and contexts
// come from it. Tests that change the modes of the image or style store, or the mouse, put them
// back themselves, because these are global.
struct Bytes : Test::ByteFields<Bytes> {};

// The fields shared by the controls, which open each hand-made record here: three bytes, the
// rectangle and an empty text. The version byte of the particular control follows directly after
// them.
Bytes Common() { return Bytes().u8(2).u8(0).u8(0).rect(0, -0.1f, 0.3f, 0).text(""); }

class Controls : public testing::Test {
 protected:
  Vec2 savedExtent = Vec2(1, 1);
  Int savedWidth = 0, savedHeight = 0;
  void SetUp() override {
    savedExtent = Display.extent;
    savedWidth = Display.width;
    savedHeight = Display.height;
    Display.extent = Vec2(1.25f, 1);
    Display.width = 800;
    Display.height = 640;
    Gui.create();
  }
  void TearDown() override {
    Gui.del();
    Display.extent = savedExtent;
    Display.width = savedWidth;
    Display.height = savedHeight;
  }
};

// Counts callbacks for both the bar and the slider tests; each sets it to 0 before use.
Int BarFired = 0;


// --- inline codes ---

TEST(TextCodes, HexColours) {
  // Three or four digits are doubled, so 1234 gives 0x11, 0x22, 0x33 and 0x44, or 17, 34, 51 and
  // 68. Six digits leave alpha at 255 and eight set it. Five digits or none give white, and digits
  // after the eighth are ignored.
  struct Case {
    CChar *text;
    Color colour;
  };
  const Case cases[] = {
      {u"FFF", Color(255, 255, 255, 255)},     {u"f00", Color(255, 0, 0, 255)},
      {u"  1234", Color(17, 34, 51, 68)},      {u"ff8000", Color(255, 128, 0, 255)},
      {u"10203040]", Color(16, 32, 48, 64)},   {u"12345", Color(255, 255, 255, 255)},
      {u"", Color(255, 255, 255, 255)},        {u"0000000012", Color(0, 0, 0, 0)},
  };
  for (const Case &c : cases) EXPECT_TRUE(ParseHexColor(c.text) == c.colour) << Int(&c - cases);
  // A single digit is doubled too, so a becomes 0xAA = 170; with no digit at all the result is
  // 255.
  EXPECT_EQ(HexByte(u" a"), 170);
  EXPECT_EQ(HexByte(u"80"), 128);
  EXPECT_EQ(HexByte(u"]"), 255);
}

TEST(TextCodes, Parsing) {
  // Both are reused: each parse replaces the previous contents. A code's pos points into this
  // text, so it holds only until the text is next changed.
  Str text;
  Mems<TextCode> codes;
  ParseTextCodes(u"a[COL=FFF]b", text, codes);
  EXPECT_EQ(KV::Test::U(text), u"ab") << "prefixes match in capitals";
  ASSERT_EQ(codes.count, 1);
  EXPECT_EQ(codes[0].colorKind, 1);
  EXPECT_EQ(codes[0].shadowKind, 3);
  EXPECT_EQ(codes[0].pos, text.text() + 1);

  // Opening codes stack their colours, and col and color close each other. After red and green are
  // pushed, the first closing code returns to red with kind 2, and the second empties the stack
  // and gives kind 3.
  ParseTextCodes(u"[col=f00]r[color=0f0]g[/col]r[/color]w[/col]x", text, codes);
  EXPECT_EQ(KV::Test::U(text), u"rgrwx");
  ASSERT_EQ(codes.count, 5);
  EXPECT_TRUE(codes[1].colour == Color(0, 255, 0, 255));
  EXPECT_EQ(codes[2].colorKind, 2) << "nested: back to red";
  EXPECT_TRUE(codes[2].colour == Color(255, 0, 0, 255));
  EXPECT_EQ(codes[3].colorKind, 3) << "then to the style's colour";
  EXPECT_EQ(codes[4].colorKind, 3) << "a closing code on an empty stack";
  EXPECT_EQ(codes[4].pos, text.text() + 4);

  // The single digit 8 is doubled to 0x88 = 136.
  ParseTextCodes(u"[shd=8]s[/shadow]", text, codes);
  ASSERT_EQ(codes.count, 2);
  EXPECT_EQ(codes[0].shadow, 136);
  EXPECT_EQ(codes[0].shadowKind, 1);
  EXPECT_EQ(codes[1].shadowKind, 3);
  EXPECT_EQ(codes[1].colorKind, 3) << "untouched modes 3 stay 3";

  ParseTextCodes(u"a[b]c[col=f00", text, codes);
  EXPECT_EQ(KV::Test::U(text), u"a[b]c") << "a bracket that starts no code stays; an unclosed code ends the text";

  // Between the nocode marks other codes remain plain text, so only the two marks themselves are
  // recorded, as kinds 1 and 3.
  ParseTextCodes(u"[nocode][col=f00]x[/nocode]y", text, codes);
  EXPECT_EQ(KV::Test::U(text), u"[col=f00]xy");
  ASSERT_EQ(codes.count, 2);
  EXPECT_EQ(codes[0].noCodeKind, 1);
  EXPECT_EQ(codes[1].noCodeKind, 3);
  EXPECT_EQ(codes[1].colorKind, 3);
}

TEST_F(Controls, SetTextKeepsBracketsAndDropsCodes) {
  Text t;
  t.create(Str(u"x"));
  EXPECT_EQ(t.style, &Gui.styles[7]);
  // Only setCodedText parses. setText takes the same characters literally and also discards the
  // codes left by the earlier call.
  t.setCodedText(Str(u"[col=f00]red"));
  EXPECT_EQ(t.codeCount(), 1);
  t.setText(Str(u"[col=f00]red"));
  EXPECT_EQ(t.codeCount(), 0);
  EXPECT_EQ(KV::Test::U(t.text), u"[col=f00]red");
}

// --- text records ---

Bytes TextV4(Int count, Int position) {
  // Version 4 with wrap 2, the text, two empty texts and then the number of codes. With a count of
  // 0 these last four bytes end the record, which the bounds test uses to replace them.
  Bytes b = Common().u8(4).u8(2).text("hello").text("").text("").i32(count);
  // Each code takes 12 bytes: three one-byte modes, the shadow, four colour bytes and the position
  // as an integer.
  for (Int i = 0; i < count; i++) b.u8(3).u8(1).u8(3).u8(255).u8(255).u8(0).u8(0).u8(255).i32(position);
  return b;
}

template <typename T> Bool LoadText(T &t, const Bytes &b) {
  // The file reads straight from the vector's memory, so the bytes must live until load returns; a
  // temporary argument does.
  File f(b.v.data(), Long(b.v.size()));
  return t.load(f);
}

TEST_F(Controls, TextVersions) {
  struct Case {
    Int version;
    Bytes bytes;
    Int wrap, codes;
  };
  // The versions differ in how they store text and in what follows: raw 8-bit text in 0, raw
  // 16-bit text in 1, wrap from 2 and codes from 3. Fields a version lacks must come out as 0.
  const Case cases[] = {
      {0, Common().u8(0).raw8("hello").raw8("").raw8(""), 0, 0},
      {1, Common().u8(1).raw16("hello").raw16("").raw16(""), 0, 0},
      {2, Common().u8(2).u8(1).text("hello").text("").text(""), 1, 0},
      {3, Common().u8(3).u8(3).text("hello").text("").text("").i32(1).i32(0x103).i32(1).u8(9).u8(1).u8(2).u8(3).u8(4).i32(5), 3, 1},
      {4, TextV4(1, 2), 2, 1},
  };
  for (const Case &c : cases) {
    Text t;
    ASSERT_TRUE(LoadText(t, c.bytes)) << c.version;
    EXPECT_EQ(t.type, GO_TEXT);
    EXPECT_EQ(KV::Test::U(t.text), u"hello") << c.version;
    EXPECT_EQ(t.wrap, c.wrap) << c.version;
    EXPECT_EQ(t.style, &Gui.styles[7]) << "an empty style name: the Gui's text style 7";
    EXPECT_EQ(t.background, nullptr);
    ASSERT_EQ(t.codeCount(), c.codes) << c.version;
  }
  Text t3;
  ASSERT_TRUE(LoadText(t3, cases[3].bytes));
  EXPECT_EQ(t3.codes[0].shadowKind, 3) << "the low byte of a 4-byte mode";
  EXPECT_EQ(t3.codes[0].colorKind, 1);
  EXPECT_EQ(t3.codes[0].noCodeKind, 3) << "version 3 has none";
  EXPECT_EQ(t3.codes[0].shadow, 9);
  EXPECT_TRUE(t3.codes[0].colour == Color(1, 2, 3, 4));
  EXPECT_EQ(t3.codes[0].pos, t3.text.text() + 5) << "a code may sit at the end of the text";

  Bytes v5 = TextV4(0, 0);
  // The size of the common part is the index of the version byte, so only the version changes
  // here.
  v5.v[Common().v.size()] = 5;
  Text t;
  EXPECT_FALSE(LoadText(t, v5)) << "versions above 4 are refused";
}

TEST_F(Controls, TextRoundTripIsByteIdentical) {
  // Two codes at the same position must both survive, in their order.
  Bytes b = TextV4(2, 3);
  Text t;
  ASSERT_TRUE(LoadText(t, b));
  File f;
  f.writeMemory();
  ASSERT_TRUE(t.save(f));
  // Writing leaves the position at the end, so it goes back to the start before the bytes are
  // read.
  f.pos(0);
  std::vector<Byte> out(size_t(f.size()));
  ASSERT_TRUE(f.get(out.data(), Int(out.size())));
  EXPECT_EQ(out, b.v);
}

TEST_F(Controls, TextLoadBoundsTheCodes) {
  Text t;
  Bytes big = TextV4(0, 0);
  big.v.resize(big.v.size() - 4);
  // At 12 bytes a code this count would overflow a 32-bit product, so the limit has to come from
  // the bytes that remain.
  big.i32(0x7FFFFFF0);
  EXPECT_FALSE(LoadText(t, big)) << "a count the bytes left cannot hold";
  Bytes negative = TextV4(0, 0);
  negative.v.resize(negative.v.size() - 4);
  negative.i32(-1);
  EXPECT_FALSE(LoadText(t, negative));
  // The text has 5 characters: position 5 is its end and still allowed, 6 and -1 are not.
  EXPECT_FALSE(LoadText(t, TextV4(1, 6))) << "a position past the text";
  EXPECT_FALSE(LoadText(t, TextV4(1, -1)));
  EXPECT_TRUE(LoadText(t, TextV4(1, 5)));
}

// Feeds shortened and altered records to seven kinds of control. The results of load are not
// compared, since a changed byte may still make a valid record; the test only asks that each load
// returns.
TEST_F(Controls, DamagedRecordsLoadOrFail) {
  SlideBar bar;
  bar.create().setRect(Rectangle(0, -0.5f, 0.05f, 0));
  File f;
  f.writeMemory();
  ASSERT_TRUE(bar.save(f));
  f.pos(0);
  std::vector<Byte> barBytes(size_t(f.size()));
  ASSERT_TRUE(f.get(barBytes.data(), Int(barBytes.size())));
  Int imageMode = ImageStore.mode, styleMode = GuiStyleStore.mode;
  // Altered bytes may change the stored names, so both stores run in null mode during the loads.
  // The modes are global and are restored at the end.
  ImageStore.mode = GuiStyleStore.mode = RESOURCE_NULL;
  auto saved = [](const GuiObj &o) {
    File out;
    out.writeMemory();
    o.save(out);
    out.pos(0);
    std::vector<Byte> v(size_t(out.size()));
    out.get(v.data(), Int(v.size()));
    return v;
  };
  Region region;
  region.create().setRect(Rectangle(0, -0.5f, 0.5f, 0));
  Slider slider;
  slider.create();
  TextLine line;
  line.create(Str(u"abc"));
  Tabs tabs;
  CChar *names[2] = {u"a", u"b"};
  tabs.create(names, 2);
  Progress progress;
  progress.create(1);
  const std::vector<Byte> records[] = {TextV4(2, 3).v, barBytes,        saved(region), saved(slider),
                                       saved(line),    saved(tabs),     saved(progress)};
  for (const std::vector<Byte> &good : records) {
    // Each record is read as each of the seven kinds, not just its own, and the position goes back
    // to 0 in between so that each starts from the first byte.
    auto load = [](const std::vector<Byte> &bytes) {
      File g(bytes.data(), Long(bytes.size()));
      Text t;
      t.load(g);
      g.pos(0);
      SlideBar s;
      s.load(g);
      g.pos(0);
      Region r;
      r.load(g);
      g.pos(0);
      Slider sl;
      sl.load(g);
      g.pos(0);
      TextLine l;
      l.load(g);
      g.pos(0);
      Tabs tb;
      tb.load(g);
      g.pos(0);
      Progress p;
      p.load(g);
    };
    // Cuts the record at every length from 0 to one byte short, so the end of data falls inside
    // each field in turn.
    for (size_t n = 0; n < good.size(); n++) load(std::vector<Byte>(good.begin(), good.begin() + Long(n)));
    for (size_t i = 0; i < good.size(); i++)
      for (Byte x : {0x01, 0x5A, 0xFF}) {
        std::vector<Byte> bad = good;
        // An exclusive or with a non-zero mask changes the byte for certain: 2 becomes 3 with
        // 0x01. Setting a fixed value could leave it as it was.
        bad[i] ^= x;
        load(bad);
      }
  }
  ImageStore.mode = imageMode;
  GuiStyleStore.mode = styleMode;
}

// --- scroll bar ---

TEST_F(Controls, SlideBarLayout) {
  // The handle begins offset × scale past the back arrow and is page × scale long, where scale is
  // the track divided by the total. In the first case 0.9 / 10 = 0.09, so offset 3 gives 0.27 and
  // page 2 gives 0.18, measured downwards from the top.
  struct Case {
    Rectangle rect;
    Flt page, total, offset;
    Rectangle handle, back, forward;
  };
  const Case cases[] = {
      // vertical 0.05 x 1: track 0.9, scale 0.09
      {Rectangle(0, -1, 0.05f, 0), 2, 10, 3, Rectangle(0, -0.05f - 0.27f - 0.18f, 0.05f, -0.05f - 0.27f),
       Rectangle(0, -0.05f, 0.05f, 0), Rectangle(0, -1, 0.05f, -0.95f)},
      // horizontal 1 x 0.1: track 0.8, scale 0.08
      {Rectangle(0, -0.1f, 1, 0), 5, 10, 5, Rectangle(0.1f + 0.4f, -0.1f, 0.9f, 0), Rectangle(0, -0.1f, 0.1f, 0),
       Rectangle(0.9f, -0.1f, 1, 0)},
      // shorter than two thicknesses: half-length squares, no track
      {Rectangle(0, -0.1f, 0.15f, 0), 1, 4, 1, Rectangle(0.075f, -0.1f, 0.075f, 0), Rectangle(0, -0.1f, 0.075f, 0),
       Rectangle(0.075f, -0.1f, 0.15f, 0)},
  };
  for (const Case &c : cases) {
    SlideBar s;
    s.create().setRect(c.rect);
    s.setLengths(c.page, c.total);
    s.setOffset(c.offset, true);
    for (auto [got, want] : {std::pair<Rectangle, Rectangle>(s.handle.rect, c.handle), {s.back.rect, c.back},
                             {s.forward.rect, c.forward}}) {
      EXPECT_NEAR(got.min.x, want.min.x, 1e-5f);
      EXPECT_NEAR(got.min.y, want.min.y, 1e-5f);
      EXPECT_NEAR(got.max.x, want.max.x, 1e-5f);
      EXPECT_NEAR(got.max.y, want.max.y, 1e-5f);
    }
  }
}

TEST_F(Controls, SlideBarLengthsAndFit) {
  SlideBar s;
  s.create().setRect(Rectangle(0, -1, 0.05f, 0));
  BarFired = 0;
  s.setCallback([](Ptr) { BarFired++; }, nullptr);
  // The excess of 0.0001 is within the tolerance, so the bar counts as unneeded and hides.
  s.setLengths(1, 1.0001f);
  EXPECT_TRUE(s.hidden);
  EXPECT_FALSE(s.scrollable);
  s.setLengths(2, 10);
  EXPECT_FALSE(s.hidden);
  s.setOffset(7, true);
  // The largest offset shrinks from 8 to 3. The quiet setOffset queued nothing, so the one call
  // counted below comes from this clamp.
  s.setLengths(2, 5);
  EXPECT_EQ(s.offsetValue, 3) << "clamped to total - page";
  Gui.update();
  EXPECT_EQ(BarFired, 1) << "setLengths has no quiet form";

  // With a page of 2 and a total of 5, offset 1 shows 1..3. A range before that aligns its start,
  // 0.5, and a range after it aligns its end, 4 - 2 = 2. One inside does not move the bar. For a
  // range longer than the page the end decides: 9 - 2 = 7, clamped to 3.
  struct Fit {
    Flt offset, from, to, target;
    Bool smoothing;
  };
  const Fit fits[] = {{1, 0.5f, 0.6f, 0.5f, true}, {1, 1.5f, 2.5f, 1, false}, {1, 3.5f, 4, 2, true}, {0, -1, 9, 3, true}};
  for (const Fit &f : fits) {
    s.setLengths(2, 5);
    s.setOffset(f.offset, true);
    s.scrollFit(f.from, f.to);
    EXPECT_NEAR(s.target, f.target, 1e-6f) << f.from;
    EXPECT_EQ(s.smoothing, f.smoothing) << f.from;
    // During a glide offset() already reports where the bar is going, while offsetValue is what is
    // shown.
    EXPECT_EQ(s.offset(), f.smoothing ? f.target : s.offsetValue);
  }
  // The last case left the bar showing offset 0 while gliding to 3. The range is judged by what is
  // shown: the page 3..5 would already hold 4 and ask for no move.
  s.scrollFit(4, 4, true);
  EXPECT_EQ(s.offsetValue, 2) << "immediate: the range's end at the page's end";
  EXPECT_FALSE(s.smoothing);
}

TEST_F(Controls, SlideBarStepsAccumulate) {
  SlideBar s;
  s.create().setRect(Rectangle(0, -1, 0.05f, 0));
  s.setLengths(1, 20);
  s.scroll(1);
  s.scroll(1);
  EXPECT_EQ(s.target, 2) << "two steps one way add up";
  // Nothing has moved yet without an update, so the step back starts from offset 0 and is clamped
  // there.
  s.scroll(-1);
  EXPECT_EQ(s.target, 0) << "the other way starts from the offset";
  s.scroll(3, true);
  EXPECT_EQ(s.offsetValue, 3);
}

// A bar shorter than two thicknesses has no track: dragging its handle ran backwards.
TEST_F(Controls, SlideBarWithoutTrackIgnoresTheDrag) {
  SlideBar s;
  s.create().setRect(Rectangle(0, -0.1f, 0.15f, 0)); // thickness 0.1 > half the length
  s.setLengths(1, 4);
  s.setOffset(1, true);
  // The pressed handle and the mouse focus together stand for a drag, without events being sent.
  s.handle.on = true;
  Gui.mouseFocus = &s.handle;
  GuiContext c = GuiContext::forDesktop(*Gui.activeDesktop);
  Vec2 saved = Mouse.delta;
  Mouse.delta = Vec2(0.01f, 0);
  s.handle.mode = BUTTON_MODE_TOGGLE; // stays on through the update
  s.update(c);
  EXPECT_EQ(s.offsetValue, 1);
  Gui.mouseFocus = nullptr;

  SlideBar w;
  w.create().setRect(Rectangle(0, -0.1f, 1, 0)); // track 0.8
  w.setLengths(1, 8);
  w.handle.mode = BUTTON_MODE_TOGGLE;
  w.handle.on = true;
  Gui.mouseFocus = &w.handle;
  w.update(c);
  // A movement of 0.01 along a track of 0.8 that stands for a total of 8 gives 0.1.
  EXPECT_NEAR(w.offsetValue, 0.01f * 8 / 0.8f, 1e-5f) << "the pointer's track, not length - 2 x thickness";
  Gui.mouseFocus = nullptr;
  Mouse.delta = saved;
}

// --- region ---

TEST_F(Controls, RegionLayoutsBars) {
  struct Case {
    Vec2 content;
    Bool h, v;
    Rectangle client;
  };
  // Bars are 0.05 thick, so a shown bar leaves 0.95 of the width or 0.45 of the height. Need is
  // first judged without bars, which is why 0.97 × 0.47 gets none, and then again once one bar has
  // taken its room: a content width of 0.97 needs a second bar only when the vertical one is
  // there.
  const Case cases[] = {
      {Vec2(1, 0.5f), false, false, Rectangle(0, -0.5f, 1, 0)},
      {Vec2(1.0001f, 0.5f), false, false, Rectangle(0, -0.5f, 1, 0)},
      {Vec2(2, 0.4f), true, false, Rectangle(0, -0.45f, 1, 0)},
      {Vec2(0.9f, 2), false, true, Rectangle(0, -0.5f, 0.95f, 0)},
      {Vec2(2, 0.5f), true, true, Rectangle(0, -0.45f, 0.95f, 0)}, // the horizontal bar makes it too high
      {Vec2(0.97f, 0.47f), false, false, Rectangle(0, -0.5f, 1, 0)},
      {Vec2(1.5f, 0.48f), true, true, Rectangle(0, -0.45f, 0.95f, 0)}, // higher only once the bar takes room
      {Vec2(0.97f, 2), true, true, Rectangle(0, -0.45f, 0.95f, 0)},
  };
  for (const Case &c : cases) {
    Region r;
    r.create().setRect(Rectangle(0, -0.5f, 1, 0));
    // The content size is passed by address; the null further below asks for a new layout from the
    // totals the children have raised.
    r.setContentSize(&c.content);
    EXPECT_EQ(!r.horizontal.hidden, c.h) << c.content.x << " " << c.content.y;
    EXPECT_EQ(!r.vertical.hidden, c.v) << c.content.x << " " << c.content.y;
    EXPECT_EQ(!r.corner.hidden, c.h && c.v);
    EXPECT_NEAR(r.clientRect.min.y, c.client.min.y, 1e-6f);
    EXPECT_NEAR(r.clientRect.max.x, c.client.max.x, 1e-6f);
  }
}

TEST_F(Controls, RegionChildrenRaiseTotalsAndScroll) {
  Region r;
  r.create().setRect(Rectangle(0, -0.5f, 1, 0));
  Text t;
  t.create(Rectangle(0.1f, -2, 0.3f, -1.9f), Str(u"deep"));
  r.add(t);
  // The child's bottom edge lies 2 below the region's top, and add raises the total to that depth
  // at once.
  EXPECT_EQ(r.vertical.total, 2);
  EXPECT_TRUE(r.vertical.hidden) << "not re-laid until asked";
  r.setContentSize(nullptr);
  EXPECT_FALSE(r.vertical.hidden);
  GuiContext c = GuiContext::forDesktop(*Gui.activeDesktop);
  Text under;
  under.create(Rectangle(0.9f, -0.3f, 1, -0.1f), Str(u"under"));
  r.add(under);
  // The text spans x 0.9 to 1, but the point at 0.97 falls in the last 0.05, which belongs to the
  // vertical bar.
  Vec2 point(0.97f + c.offset.x, -0.2f + c.offset.y);
  GuiObj *hit = r.hitTest(c, point);
  EXPECT_NE(hit, &under) << "no hit under a bar";
  EXPECT_TRUE(hit == &r.vertical || hit == &r.vertical.handle || hit == &r.vertical.back) << "the bar's";
  r.vertical.setOffset(1, true);
  // y points up, so scrolling down by 1 adds 1 to the children's offset; clipping stops them from
  // being drawn over the bar.
  GuiContext cc = r.childContext(c);
  EXPECT_NEAR(cc.offset.y, c.offset.y + 1, 0.01f) << "the content moves up by the offset";
  EXPECT_NEAR(cc.clip.max.x, c.offset.x + 0.95f, 1e-5f) << "the children's clip leaves out the bar";
  EXPECT_NEAR(t.screenPos().y, r.screenPos().y - 1.9f + 1, 0.01f) << "screen positions follow the scroll";
}

// --- slider ---

TEST_F(Controls, SliderValues) {
  Slider s;
  s.create();
  BarFired = 0;
  s.setCallback([](Ptr) { BarFired++; }, nullptr);
  // Values are clamped to 0..1 before they are compared, so 1.5 is a change to 1 and the next call
  // with 1 is none.
  s.setValue(1.5f);
  EXPECT_EQ(s.value, 1);
  s.setValue(1);
  Gui.update();
  EXPECT_EQ(BarFired, 1) << "the value it already has queues nothing";
  // A rectangle taller than it is wide turns the slider vertical; there is no separate call for
  // it.
  s.setRect(Rectangle(0, -1, 0.1f, 0));
  EXPECT_TRUE(s.vertical);
}

// A slider of zero length divided by zero under the pointer.
TEST_F(Controls, ZeroLengthSliderIgnoresThePointer) {
  Slider s;
  // Both corners coincide, so there is no length to divide the pointer's position by, and the
  // value must stay 0 despite the held press.
  s.create().setRect(Rectangle(0.1f, -0.1f, 0.1f, -0.1f));
  Gui.mouseFocus = &s;
  Byte saved = Mouse.buttons[0];
  Mouse.buttons[0] = BUTTON_ON;
  s.update(GuiContext::forDesktop(*Gui.activeDesktop));
  Mouse.buttons[0] = saved;
  Gui.mouseFocus = nullptr;
  EXPECT_EQ(s.value, 0);
}

// --- check box and progress ---

TEST_F(Controls, CheckBoxRecords) {
  // After the version come two flags, focusable and on.
  Bytes v0 = Common().u8(0).u8(1).u8(1);
  CheckBox b;
  ASSERT_TRUE(LoadText(b, v0));
  EXPECT_EQ(b.type, GO_CHECKBOX);
  EXPECT_TRUE(b.focusable && b.on);
  Bytes v1 = Common().u8(1).u8(1).u8(1);
  EXPECT_FALSE(LoadText(b, v1)) << "only version 0";
  File f;
  f.writeMemory();
  CheckBox c;
  c.create(true);
  // The same rectangle as in the common part, so that the saved bytes can be compared with it.
  c.rect = Rectangle(0, -0.1f, 0.3f, 0);
  ASSERT_TRUE(c.save(f));
  f.pos(0);
  std::vector<Byte> out(size_t(f.size()));
  ASSERT_TRUE(f.get(out.data(), Int(out.size())));
  EXPECT_EQ(out, Common().u8(0).u8(0).u8(1).v);
}

TEST_F(Controls, ProgressValuesAndTexts) {
  Progress p;
  p.create(1);
  struct Case {
    Int done, total;
    Flt value;
  };
  // A total of 0 gives 0 instead of a division, and results outside 0..1 are clamped: 3 of 2 gives
  // 1 and -1 of 4 gives 0.
  for (const Case &c : {Case{5, 0, 0}, Case{3, 2, 1}, Case{1, 4, 0.25f}, Case{-1, 4, 0}}) {
    p.setValue(c.done, c.total);
    EXPECT_EQ(p.value, c.value) << c.done << "/" << c.total;
  }
  struct Shown {
    Flt value;
    CChar *text;
  };
  // Percentages are rounded: 0.125 is 12.5 and shows as 13.
  for (const Shown &c : {Shown{0.125f, u"13%"}, Shown{1, u"100%"}, Shown{0, u"0%"}}) {
    p.setValue(c.value);
    EXPECT_EQ(KV::Test::U(p.text()), std::u16string(c.text)) << c.value;
  }
  p.setValue(7.0f);
  EXPECT_EQ(p.value, 1);
  p.textMode = 0;
  EXPECT_EQ(p.text().length(), 0);
}

TEST_F(Controls, ProgressRecordVersions) {
  Int imageMode = ImageStore.mode;
  ImageStore.mode = RESOURCE_NULL;
  // Version 0 keeps blue before red, so the bytes 30, 20, 10 are the colour (10, 20, 30). It has
  // no bar colour and only one name.
  Bytes v0 = Common().u8(0).u8(1).u8(30).u8(20).u8(10).u8(255).u8(3).u8(2).u8(1).u8(112).f32(0.5f).raw8("");
  Progress p;
  ASSERT_TRUE(LoadText(p, v0));
  EXPECT_EQ(p.type, GO_PROGRESS);
  EXPECT_TRUE(p.backColor == Color(10, 20, 30, 255)) << "red and blue swapped back";
  EXPECT_TRUE(p.frameColor == Color(1, 2, 3, 112));
  EXPECT_TRUE(p.barColor == Color(255, 255, 255, 255)) << "version 0: a white bar";
  EXPECT_EQ(p.value, 0.5f);
  // Version 3 stores red first and places the bar colour between those of the background and the
  // frame. It is also the version that save writes, so the bytes must come back unchanged.
  Bytes v3 = Common().u8(3).u8(2).u8(1).u8(10).u8(20).u8(30).u8(255).u8(4).u8(5).u8(6).u8(7).u8(1).u8(2).u8(3).u8(112)
                 .f32(0.25f).text("").text("");
  ASSERT_TRUE(LoadText(p, v3));
  EXPECT_EQ(p.imageMode, 1);
  EXPECT_TRUE(p.barColor == Color(4, 5, 6, 7));
  File f;
  f.writeMemory();
  ASSERT_TRUE(p.save(f));
  f.pos(0);
  std::vector<Byte> out(size_t(f.size()));
  ASSERT_TRUE(f.get(out.data(), Int(out.size())));
  EXPECT_EQ(out, v3.v) << "round trip";
  // Cut short after two bytes: the version alone must be enough for load to refuse it.
  Bytes v4 = Common().u8(4).u8(0);
  EXPECT_FALSE(LoadText(p, v4));
  ImageStore.mode = imageMode;
}

// --- tabs ---

TEST_F(Controls, TabsPlace) {
  CChar *names[3] = {u"a", u"b", u"c"};
  Tabs t;
  t.create(names, 3);
  // Layout 0 picks the direction whose tabs are closer to square. Side by side each tab is 0.33 ×
  // 0.1, an aspect of 3.33; stacked they would be 1 × 0.033, or 30.
  t.setRect(Rectangle(0, -0.1f, 1, 0)); // aspect 3.33 against 30
  EXPECT_NEAR(t.tab(1).rect.min.x, 1.0f / 3, 1e-5f);
  EXPECT_NEAR(t.tab(1).rect.height(), 0.1f, 1e-6f);
  // Here stacking gives squares of 0.3, while tabs side by side would be 0.1 × 0.9.
  t.setRect(Rectangle(0, -0.9f, 0.3f, 0));
  EXPECT_NEAR(t.tab(1).rect.max.y, -0.3f, 1e-5f) << "stacked";
  EXPECT_NEAR(t.tab(2).rect.min.y, -0.9f, 1e-5f);
  t.space = 0.05f;
  // Out of range, so it is clamped to the highest layout, 3.
  t.setLayout(7);
  EXPECT_EQ(t.layout, 3);
  t.setRect(Rectangle(0, -0.1f, 1, 0));
  // Two gaps of 0.05 use up the whole height of 0.1, so nothing is left for the tabs and their
  // height is 0, not negative.
  EXPECT_NEAR(t.tab(0).rect.height(), (0.1f - 0.1f) / 3, 1e-6f) << "layout 3 is vertical";
  t.setLayout(1);
  // Two gaps leave 0.9 for three tabs of 0.3, so the second starts at 0.3 + 0.05 = 0.35.
  EXPECT_NEAR(t.tab(1).rect.min.x, (0.9f / 3) + 0.05f, 1e-5f) << "horizontal with the gap";
  t.setLayout(0);
  t.setRect(Rectangle(0, 0, 1, 0));
  EXPECT_NEAR(t.tab(0).rect.width(), 1, 1e-6f) << "a strip of no height lays out vertically";
  Tabs empty;
  CChar *blank[2] = {u"", u""};
  // autoSize shares the width by the texts; with all of them empty there is nothing to share by.
  empty.create(blank, 2, true);
  empty.space = 0;
  empty.setLayout(1);
  empty.setRect(Rectangle(0, -0.1f, 1, 0));
  EXPECT_NEAR(empty.tab(1).rect.min.x, 0.5f, 1e-6f) << "autoSize with no texts: equal widths";
}

TEST_F(Controls, TabsSelectionAndValid) {
  CChar *names[3] = {u"a", u"b", u"c"};
  Tabs t;
  t.create(names, 3);
  t.select(1);
  EXPECT_TRUE(t.tab(1).on);
  t.toggle(1);
  EXPECT_EQ(t.selected, -1) << "toggling the selected tab off";
  t.select(2);
  // From now on a selection must remain. The selected tab is disabled so that pressing it cannot
  // switch it off.
  t.setValid(true);
  EXPECT_TRUE(t.tab(2).disabled);
  t.toggle(2);
  EXPECT_EQ(t.selected, 2) << "valid keeps one selected";
  // Inserting at the front moves the later tabs up, so the selected index follows from 2 to 3;
  // removing that tab moves it back to 2.
  t.add(Str(u"d"), 0);
  EXPECT_EQ(t.selected, 3) << "the same tab stays selected";
  EXPECT_TRUE(t.tab(0).disabled) << "added while valid";
  t.remove(0);
  EXPECT_EQ(t.selected, 2);
  // Removing the selected tab clears the selection, even while valid is set.
  t.remove(2);
  EXPECT_EQ(t.selected, -1);
}

TEST_F(Controls, TabsHiddenTabsGetNoInput) {
  CChar *names[2] = {u"a", u"b"};
  Tabs t;
  t.create(names, 2);
  t.setRect(Rectangle(0, -0.1f, 1, 0));
  // Both texts cover the same area, each under its own tab, so the hit test can tell them apart
  // only by the selected tab.
  Text a, b;
  a.create(Rectangle(0, -0.5f, 1, -0.2f), Str(u"a"));
  b.create(Rectangle(0, -0.5f, 1, -0.2f), Str(u"b"));
  t.tab(0).add(a);
  t.tab(1).add(b);
  t.select(1);
  GuiContext c = GuiContext::forDesktop(*Gui.activeDesktop);
  EXPECT_EQ(t.hitTest(c, Vec2(0.5f, -0.3f) + c.offset), &b);
  t.select(0);
  EXPECT_EQ(t.hitTest(c, Vec2(0.5f, -0.3f) + c.offset), &a);
  // Hiding a tab leaves its children attached.
  EXPECT_EQ(b.parent, &t.tab(1));
}

Bytes TabsRecord(Int count, Int selected) {
  // The count comes last in the fixed part, so in a record without tabs it is the final four
  // bytes.
  Bytes b = Common().u8(0).text("").u8(0).u8(0).i32(selected).f32(0).u8(0).i32(count);
  for (Int i = 0; i < count; i++) {
    Button tab;
    // Each tab follows as a complete button record, produced by the button's own save so that the
    // two formats stay in step.
    tab.create(Str(u"t"));
    File f;
    f.writeMemory();
    tab.save(f);
    f.pos(0);
    std::vector<Byte> v(size_t(f.size()));
    f.get(v.data(), Int(v.size()));
    b.v.insert(b.v.end(), v.begin(), v.end());
  }
  return b;
}

// A count from a damaged file was trusted, and a selected index outside the tabs was drawn.
TEST_F(Controls, TabsLoadBoundsCountAndSelection) {
  Int imageMode = ImageStore.mode;
  ImageStore.mode = RESOURCE_NULL;
  Tabs t;
  ASSERT_TRUE(LoadText(t, TabsRecord(2, 1)));
  EXPECT_EQ(t.tabCount(), 2);
  EXPECT_EQ(t.selected, 1);
  EXPECT_EQ(t.tab(1).parent, &t);
  // A selection outside the tabs becomes -1 and the load still succeeds, while a count that cannot
  // be right makes it fail.
  ASSERT_TRUE(LoadText(t, TabsRecord(2, 5)));
  EXPECT_EQ(t.selected, -1);
  ASSERT_TRUE(LoadText(t, TabsRecord(2, -7)));
  EXPECT_EQ(t.selected, -1);
  Bytes negative = TabsRecord(0, -1);
  negative.v.resize(negative.v.size() - 4);
  negative.i32(-1);
  EXPECT_FALSE(LoadText(t, negative));
  Bytes huge = TabsRecord(0, -1);
  huge.v.resize(huge.v.size() - 4);
  // No tab follows, so a count this large has to be refused from the bytes that are left.
  huge.i32(1 << 28);
  EXPECT_FALSE(LoadText(t, huge));
  ImageStore.mode = imageMode;
}

TEST_F(Controls, ObjectsFileFindsATabByIndex) {
  GuiObjSet set;
  Tabs &t = set.tabs.New();
  CChar *names[2] = {u"a", u"b"};
  t.create(names, 2);
  // The last argument names a tab within the object: -1 means the Tabs itself, and an index past
  // the last tab finds nothing.
  EXPECT_EQ(set.byIndex(GO_TABS, 0, 1), &t.tab(1));
  EXPECT_EQ(set.byIndex(GO_TABS, 0, -1), &t);
  EXPECT_EQ(set.byIndex(GO_TABS, 0, 2), nullptr);
}

TEST_F(Controls, ObjectsFileRoundTripAttachesToTab1) {
  Int imageMode = ImageStore.mode, styleMode = GuiStyleStore.mode;
  ImageStore.mode = GuiStyleStore.mode = RESOURCE_NULL;
  GuiObjSet set;
  set.windows.New().create(Rectangle(-0.5f, -0.3f, 0.5f, 0.3f), Str(u"Main"));
  set.regions.New().create().setRect(Rectangle(0, -0.3f, 0.5f, 0));
  set.texts.New().create(Rectangle(0, -0.1f, 0.3f, 0), Str()).setCodedText(Str(u"[col=f00]red"));
  CChar *names[2] = {u"one", u"two"};
  set.tabs.New().create(names, 2).setRect(Rectangle(0, -0.1f, 0.4f, 0));
  set.texts.New().create(Rectangle(0, -0.3f, 0.3f, -0.2f), Str(u"in tab 1"));
  set.checkBoxes.New().create(true);
  set.table.setNum(6);
  // Fills one table entry. The index counts within the list of the object's own type, so the
  // second text has index 1 although it is entry 4.
  auto record = [&](Int i, const char *name, UInt type, UInt parentType, Int index, Int tab) {
    GuiObjRecord &r = set.table[i];
    // Clearing the entry first also puts the zero after the name, which the copy below does not
    // write.
    std::memset(&r, 0, sizeof(r));
    for (Int k = 0; name[k]; k++) r.name[k] = Char(name[k]);
    r.type = Byte(type);
    r.parentType = Byte(parentType);
    r.index = index;
    r.parentTab = tab;
  };
  record(0, "Main", GO_WINDOW, 0, 0, -1);
  record(1, "Region", GO_REGION, GO_WINDOW, 0, -1);
  record(2, "Text", GO_TEXT, GO_REGION, 0, -1);
  record(3, "Tabs", GO_TABS, GO_WINDOW, 0, -1);
  record(4, "Tab text", GO_TEXT, GO_TABS, 1, 1);
  record(5, "Check", GO_CHECKBOX, GO_WINDOW, 0, -1);
  File a;
  a.writeMemory();
  ASSERT_TRUE(set.save(a));
  a.pos(0);
  GuiObjSet loaded;
  ASSERT_TRUE(loaded.load(a));
  Tabs *tabs = static_cast<Tabs *>(loaded.find(Str(u"Tabs"), GO_TABS));
  ASSERT_NE(tabs, nullptr);
  // The parent is the tab inside the Tabs object, not the object itself, as parentTab 1 asks.
  EXPECT_EQ(loaded.find(Str(u"Tab text"), GO_TEXT)->parent, &tabs->tab(1));
  EXPECT_EQ(loaded.find(Str(u"Text"), GO_TEXT)->parent, loaded.find(Str(u"Region"), GO_REGION));
  EXPECT_EQ(static_cast<Text *>(loaded.find(Str(u"Text"), GO_TEXT))->codeCount(), 1);
  // Attaching raised the region's totals: a loaded set saves what loads back to itself.
  File b;
  b.writeMemory();
  ASSERT_TRUE(loaded.save(b));
  b.pos(0);
  // The comparison is between the saves of the first and the second loaded set, since the set
  // built by hand has not had its totals raised by attaching.
  GuiObjSet again;
  ASSERT_TRUE(again.load(b));
  File c;
  c.writeMemory();
  ASSERT_TRUE(again.save(c));
  b.pos(0);
  c.pos(0);
  std::vector<Byte> vb(size_t(b.size())), vc(size_t(c.size()));
  ASSERT_TRUE(b.get(vb.data(), Int(vb.size())));
  ASSERT_TRUE(c.get(vc.data(), Int(vc.size())));
  EXPECT_EQ(vb, vc) << "byte-identical";
  ImageStore.mode = imageMode;
  GuiStyleStore.mode = styleMode;
}

TEST_F(Controls, ViewportRecords) {
  Viewport v;
  // The colour bytes follow the version directly. Version 1 stores them red first and is what save
  // writes, so it is the one used for the round trip.
  ASSERT_TRUE(LoadText(v, Common().u8(0).u8(30).u8(20).u8(10).u8(112)));
  EXPECT_TRUE(v.color == Color(10, 20, 30, 112)) << "version 0 stored b, g, r, a";
  EXPECT_EQ(v.drawCallback, nullptr);
  Bytes v1 = Common().u8(1).u8(10).u8(20).u8(30).u8(112);
  ASSERT_TRUE(LoadText(v, v1));
  EXPECT_TRUE(v.color == Color(10, 20, 30, 112));
  File f;
  f.writeMemory();
  ASSERT_TRUE(v.save(f));
  f.pos(0);
  std::vector<Byte> out(size_t(f.size()));
  ASSERT_TRUE(f.get(out.data(), Int(out.size())));
  EXPECT_EQ(out, v1.v);
  EXPECT_FALSE(LoadText(v, Common().u8(2).u8(0).u8(0).u8(0).u8(0)));
}

// --- the objects file ---

TEST_F(Controls, ObjectsFileKeepsTextsRegionsAndBars) {
  // A type without a list would give null here, and its objects would have no place in the file.
  GuiObjSet set;
  EXPECT_NE(set.list(GO_TEXT), nullptr);
  EXPECT_NE(set.list(GO_REGION), nullptr);
  EXPECT_NE(set.list(GO_SLIDEBAR), nullptr);
  EXPECT_NE(set.list(GO_SLIDER), nullptr);
}

} // namespace
} // namespace KV
