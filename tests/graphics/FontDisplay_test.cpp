// The default font built into engine.pak, as the display loads it at creation: its metrics, the
// characters of the three scripts, the replacement record, its pages, and gaps that agree with
// the ink on the page.
#include "graphics/Font.h"
#include "graphics/TextStyle.h"

#include "HeadlessDisplay.h"

using namespace KV;

namespace {

class DefaultFontLoaded : public HeadlessDisplay {};

TEST_F(DefaultFontLoaded, MetricsScriptsAndPages) {
  const Font &f = DefaultFont;
  ASSERT_TRUE(f.is());
  EXPECT_EQ(f.pageMode, 0);
  EXPECT_EQ(f.pixelHeight, 32);
  EXPECT_EQ(f.paddingLeft, 2);
  EXPECT_EQ(f.paddingBottom, 2);
  ASSERT_GE(f.pages.count, 1);
  for (Int p = 0; p < f.pages.count; p++) {
    EXPECT_EQ(f.pages[p].mode, IMAGE_2D);
    EXPECT_EQ(f.pages[p].type, L8A8);
    EXPECT_EQ(f.pages[p].w, 1024);
    EXPECT_EQ(f.pages[p].mips, 11); // the full chain
  }
  for (Char c : {u'A', u'z', u'~', u'\u00A0', u'\u0105', u'\u017C', u'\u0416', u'\u044F', u'\u2014', u'\u2026', u'?'}) {
    const FontChar *r = f.record16(c);
    ASSERT_NE(r, nullptr) << int(c);
    EXPECT_EQ(r->chr, c) << int(c);
    EXPECT_LT(r->page, f.pages.count);
  }
  EXPECT_EQ(f.record16(u'\u4E00')->chr, u'?'); // outside the ranges: the replacement
  EXPECT_EQ(f.record8('A')->chr, u'A');
  // Hinted advances in whole pixels, a space narrower than an M, kerning that pulls A and V together.
  EXPECT_GT(f.charWidth16(1, u"M"), f.charWidth16(1, u" "));
  EXPECT_LT(f.kerning16(u'A', u'V'), 0);
  EXPECT_EQ(f.kerning16(u' ', u'A'), 0);
  EXPECT_GT(DefaultTextStyle.textWidth(u"Hello"), 0);
  EXPECT_EQ(DefaultTextStyle.font, &DefaultFont);
}

// The cell of 'l' on its page: alpha (coverage) where the band gaps say ink is, none in the padding.
TEST_F(DefaultFontLoaded, GapsAgreeWithThePage) {
  const Font &f = DefaultFont;
  const FontChar *r = f.record16(u'l');
  ASSERT_NE(r, nullptr);
  Image &page = const_cast<Image &>(f.pages[r->page]);
  ASSERT_TRUE(page.lock(IMAGE_LOCK_READ));
  Int x0 = Int(r->tex[0] * 1024 + 0.5f), y0 = Int(r->tex[1] * 1024 + 0.5f);
  Int band = 3, y = y0 + f.paddingTop + band * 4 + 2;
  Int inkX = x0 + f.paddingLeft + r->gaps[band][0];
  EXPECT_NE(r->gaps[band][0], 255);
  EXPECT_GE(page.getColor(inkX, y).a, 128);
  EXPECT_LT(page.getColor(inkX - 1, y).a, 128);
  EXPECT_EQ(page.getColor(x0, y).a, 0);      // padding
  EXPECT_GT(page.getColor(inkX - 1, y).r, 0); // the shadow spreads past the ink
  page.unlock();
}

} // namespace
