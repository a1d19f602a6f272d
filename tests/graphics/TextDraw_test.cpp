// Text drawn on the GL device, headless, with the default font from engine.pak: "Hello" against
// its golden image and FreeType's box of the string, the selection and the caret, and a sample of
// English, Polish and Russian text written as a PNG into the build folder to be looked at; shapes
// and images (border, gradient, nine-slice cut to half, tiles, mirrored fit, shadow, full screen).
//
// Goldens live in tests/graphics/golden/; KV_WRITE_GOLDENS=1 writes them from what is drawn.
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "graphics/Font.h"
#include "graphics/Image.h"
#include "graphics/RenderState.h"
#include "graphics/TextStyle.h"
#include "misc/App.h"
#include "misc/PakSet.h"

#include "graphics/HeadlessDisplay.h"
#include "LeakCheck.h"
#include "Golden.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace KV;

namespace {

const Int W = 160, H = 48;

struct Pixels {
  std::vector<Byte> p = std::vector<Byte>(size_t(W) * H * 4);
  const Byte *at(Int x, Int y) const { return &p[(size_t(y) * W + x) * 4]; }
  Int grey(Int x, Int y) const { return at(x, y)[0]; }
};

Bool SavePng(const Pixels &px, const std::string &path) { return KV::Test::SaveRgbaPng(px.p, W, H, path); }

void ExpectGolden(const Pixels &px, const std::string &name, Int tolerance, Flt maxShare) {
  KV::Test::ExpectGoldenRgba(px.p, W, H, KV::Test::GoldenFolder(__FILE__), name, tolerance, maxShare);
}

class TextDraw : public testing::Test {
 protected:
  static void SetUpTestSuite() { KV::Test::CreateSuiteDisplay(KV_ENGINE_PAK, W, H); }
  static void TearDownTestSuite() { KV::Test::DeleteSuiteDisplay(); }
  void SetUp() override { App.active = true; }
  void TearDown() override { App.active = false; }

  static Pixels readBack() {
    Pixels px;
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, W, H, px.p.data()));
    return px;
  }
  // A style of one screen pixel per font pixel, advancing by advances only, hanging below and right
  // of the point; the point 4 pixels in from the top-left corner.
  static TextStyle pixelStyle() {
    TextStyle s;
    s.pixelSize();
    s.spacingMode = 1;
    s.spacing = 0;
    s.align = Vec2(1, -1);
    return s;
  }
  static Vec2 origin() {
    Vec2 four = PixelToScreenSize(VecI2(4, 4));
    return Vec2(-Display.extent.x + four.x, Display.extent.y - four.y);
  }
};

// FreeType's box of the string as the font tool sizes it, in pixels from the line's top-left.
RectangleI FreeTypeBox(const char16_t *text) {
  RectangleI box(1 << 20, 1 << 20, -(1 << 20), -(1 << 20));
  FT_Library ft;
  FT_Face face;
  if (FT_Init_FreeType(&ft) || FT_New_Face(ft, KV_DEFAULT_FONT_TTF, 0, &face)) return box;
  Int units = face->ascender - face->descender;
  FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(32.0 * 64 * face->units_per_EM / units)), 72, 72);
  Int baseline = Int(std::lround(Dbl(face->ascender) * 32 / units)), pen = 0;
  for (const char16_t *c = text; *c; c++) {
    FT_Load_Char(face, *c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL);
    FT_GlyphSlot g = face->glyph;
    if (g->bitmap.width && g->bitmap.rows) {
      box.min.x = std::min(box.min.x, pen + g->bitmap_left);
      box.max.x = std::max(box.max.x, pen + g->bitmap_left + Int(g->bitmap.width));
      box.min.y = std::min(box.min.y, baseline - g->bitmap_top);
      box.max.y = std::max(box.max.y, baseline - g->bitmap_top + Int(g->bitmap.rows));
    }
    pen += Int((g->advance.x + 32) >> 6);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(ft);
  return box;
}

TEST_F(TextDraw, HelloInsideFreeTypesBoxAndAsItsGolden) {
  DisplayLockScope lock;
  ClearColor(Color(0, 0, 0, 255));
  DrawTextW(pixelStyle(), origin().x, origin().y, u"Hello");
  Pixels px = readBack();
  RectangleI box = FreeTypeBox(u"Hello");
  ASSERT_LT(box.min.x, box.max.x);
  Int inside = 0, outside = 0;
  for (Int y = 0; y < H; y++)
    for (Int x = 0; x < W; x++) {
      Int bx = x - 4, by = y - 4; // in the line's pixels
      Bool in = bx >= box.min.x && bx < box.max.x && by >= box.min.y && by < box.max.y;
      if (px.grey(x, y) > 64) (in ? inside : outside)++;
    }
  EXPECT_GT(inside, 150);
  EXPECT_EQ(outside, 0);
  // Probes: the stem of 'H' is solid, the gap between its stems is not.
  Int stemX = 4 + box.min.x + 1, midY = 4 + (box.min.y + box.max.y) / 2;
  EXPECT_GT(px.grey(stemX, midY - 4), 200);
  EXPECT_LT(px.grey(stemX + 8, midY - 6), 40);
  ExpectGolden(px, "text_hello.png", 24, 0.01f);
}

// A glyph drawn at its font's pixel size under the display's texture filter (anisotropic, as
// after the display's creation) shows the font page's coverage texel for texel: no blur.
TEST_F(TextDraw, AGlyphAtItsPixelSizeKeepsThePagesCoverage) {
  DisplayLockScope lock;
  ApplyTexFilterSettings();
  ASSERT_EQ(Display.stateCache.samplerMin, Int(GPU::FILTER_ANISOTROPIC));
  ClearColor(Color(0, 0, 0, 255));
  TextStyle s = pixelStyle();
  s.shadow = 0;
  s.shade = 0; // no darkening toward the bottom: the ink is the coverage
  DrawTextW(s, origin().x, origin().y, u"T");
  Pixels px = readBack();
  const Font &font = s.fontOrDefault();
  const FontChar *r = font.record16(u'T');
  ASSERT_NE(r, nullptr);
  Image &page = const_cast<Image &>(font.pages[r->page]);
  ASSERT_TRUE(page.lock(IMAGE_LOCK_READ));
  // The quad's top-left, padding included, lies at the point moved up and left by the padding.
  Int x0 = Int(std::lround(r->tex[0] * page.w)), y0 = Int(std::lround(r->tex[1] * page.h));
  Int cw = Int(std::lround(r->tex[2] * page.w)) - x0, ch = Int(std::lround(r->tex[3] * page.h)) - y0;
  Int worst = 0, ink = 0;
  for (Int y = 0; y < ch; y++)
    for (Int x = 0; x < cw; x++) {
      Int want = page.getColor(x0 + x, y0 + y).a;
      worst = std::max(worst, std::abs(px.grey(4 - font.paddingLeft + x, 4 - font.paddingTop + y) - want));
      ink += want > 250;
    }
  page.unlock();
  EXPECT_GT(ink, 40) << "the glyph has solid ink";
  EXPECT_LE(worst, 2) << "drawn pixels against the page's coverage";
  ResetSamplers();
}

TEST_F(TextDraw, SelectionAndCaret) {
  DisplayLockScope lock;
  ClearColor(Color(0, 0, 0, 255));
  TextStyle s = pixelStyle();
  TextEditState edit;
  edit.cursor = 4;
  edit.selectionStart = 1;
  s.edit = &edit;
  DrawTextW(s, origin().x, origin().y, u"Hello");
  Pixels px = readBack();
  // The highlight from after 'H' to before 'o', in the blue of a selection, where there is no ink.
  Int hx = 4 + s.fontOrDefault().charWidth16(1, u"H") + 1;
  const Byte *hl = px.at(hx, 6);
  EXPECT_GT(hl[2], hl[0]);
  EXPECT_NEAR(hl[2], 51, 8);
  // The caret: a bar in the style's white at the cursor, as tall as the line's quads.
  Int cx = 4 + s.fontOrDefault().textWidth16(1, u"Hell");
  EXPECT_GT(px.grey(cx, 20), 200);
  EXPECT_GT(px.grey(cx, 36), 200);
  ExpectGolden(px, "text_selection.png", 24, 0.01f);
}

// What a text changes against its background: the summed change (in 1/255 steps), and how many
// pixels it makes lighter and darker by more than 24.
struct Ink {
  Long sum = 0;
  Int lighter = 0, darker = 0;
};
Ink InkOf(const Pixels &px, Int background) {
  Ink ink;
  for (Int y = 0; y < H; y++)
    for (Int x = 0; x < W; x++) {
      const Int d = px.grey(x, y) - background;
      ink.sum += std::abs(d);
      ink.lighter += d > 24;
      ink.darker += d < -24;
    }
  return ink;
}

TEST_F(TextDraw, LightTitlesCarryTheInkOfDarkOnes) {
  DisplayLockScope lock;
  TextStyle s = pixelStyle();
  s.size = PixelToScreenSize(VecI2(14, 14)); // a window title's size
  ASSERT_GT(FontPowFor(14, 14, Color(255, 255, 255, 255)), 2) << "what made small bright text thin";
  auto draw = [&](Color text, Byte background, Byte shadow, Byte shade = 0) {
    ClearColor(Color(background, background, background, 255));
    s.color = text;
    s.shadow = shadow;
    s.shade = shade;
    DrawTextW(s, origin().x, origin().y, u"Title");
    return InkOf(readBack(), background);
  };
  // Without a shadow: white on black as much ink as black on white.
  const Ink white = draw(Color(255, 255, 255, 255), 0, 0), black = draw(Color(0, 0, 0, 255), 255, 0);
  ASSERT_GT(black.sum, 0);
  EXPECT_NEAR(Dbl(white.sum) / Dbl(black.sum), 1.0, 0.12) << white.sum << " " << black.sum;
  EXPECT_NEAR(Dbl(white.lighter) / Dbl(black.darker), 1.0, 0.15) << white.lighter << " " << black.darker;
  // A white title with its full shadow on a mid-grey bar reads light: the shadow rims the glyphs
  // instead of burying them (it made 130 pixels darker and 16 lighter).
  const Ink bar = draw(Color(255, 255, 255, 255), 110, 255);
  EXPECT_GT(bar.lighter, 4 * bar.darker) << bar.lighter << " " << bar.darker;
  EXPECT_GT(bar.lighter, white.lighter / 3) << bar.lighter << " " << white.lighter;
}

TEST_F(TextDraw, ScriptsSampleForAPerson) {
  DisplayLockScope lock;
  ClearColor(Color(40, 40, 90, 255));
  TextStyle s = pixelStyle();
  s.size *= 0.45f;
  s.spacingMode = 2;
  Flt line = s.size.y * 1.05f;
  Vec2 o = origin();
  DrawTextW(s, o.x, o.y, u"Hello, world! (AV To)");
  DrawTextW(s, o.x, o.y - line, u"Zażółć gęślą jaźń");
  DrawTextW(s, o.x, o.y - 2 * line, u"Съешь же ещё этих");
  Pixels px = readBack();
  EXPECT_TRUE(SavePng(px, "text_scripts.png"));
  Int lit = 0;
  for (Int y = 0; y < H; y++)
    for (Int x = 0; x < W; x++) lit += px.grey(x, y) > 100;
  EXPECT_GT(lit, 150);
}

// A texture of the given size whose pixels come from f(x, y).
template <typename F> void Fill(Image &img, Int w, Int h, F f) {
  ASSERT_TRUE(img.createTry(w, h, 1, R8G8B8A8, IMAGE_2D, 1, false));
  ASSERT_TRUE(img.lock(IMAGE_LOCK_WRITE));
  for (Int y = 0; y < h; y++)
    for (Int x = 0; x < w; x++) img.color(x, y, f(x, y));
  img.unlock();
}

// Pixel rectangle (left, top, right, bottom; y down) in screen units.
Rectangle Px(Int l, Int t, Int r, Int b) {
  Vec2 e = Display.extent;
  auto sx = [&](Int x) { return -e.x + 2 * e.x * x / W; };
  auto sy = [&](Int y) { return e.y - 2 * e.y * y / H; };
  return Rectangle(sx(l), sy(b), sx(r), sy(t));
}

TEST_F(TextDraw, ShapesAndImages) {
  DisplayLockScope lock;
  ClearColor(Color(128, 128, 128, 255));
  Color none(0, 0, 0, 0), white(255, 255, 255, 255);
  Px(2, 2, 30, 22).drawBorder(Color(255, 0, 0, 255), PixelToScreenSize(VecI2(3, 3)).x);
  Px(34, 2, 62, 22).drawColorsV(Color(0, 0, 255, 255), Color(0, 255, 0, 255));
  Image frame, checker, halves, shadow;
  Fill(frame, 8, 8, [](Int x, Int y) {
    return x < 2 || y < 2 || x > 5 || y > 5 ? Color(255, 255, 255, 255) : Color(0, 160, 0, 255);
  });
  frame.drawBorderColor(white, none, Px(66, 2, 94, 22), PixelToScreenSize(VecI2(40, 40)).x, 0.25f); // cut to half
  Fill(checker, 2, 2, [](Int x, Int y) { return (x + y) & 1 ? Color(255, 255, 0, 255) : Color(0, 0, 0, 255); });
  checker.drawTile(white, none, Px(98, 2, 126, 22), 1 / PixelToScreenSize(VecI2(7, 7)).x);
  Fill(halves, 2, 1, [](Int x, Int) { return x ? Color(0, 0, 255, 255) : Color(255, 0, 0, 255); });
  Rectangle right = Px(130, 2, 158, 22);
  std::swap(right.min.x, right.max.x);
  halves.drawFit(right); // given right to left: mirrored
  Fill(shadow, 16, 16, [](Int x, Int y) {
    Int d = std::min({x, y, 15 - x, 15 - y});
    return Color(255, 255, 255, Byte(std::min(255, d * 50)));
  });
  GuiImages.shadow = &shadow;
  DrawShadow(220, Px(10, 28, 60, 40), PixelToScreenSize(VecI2(4, 4)).x, 0.5f);
  GuiImages.shadow = nullptr;
  DrawShadow(220, Px(80, 28, 130, 40), PixelToScreenSize(VecI2(4, 4)).x, 0.5f); // no shadow image: nothing
  Pixels px = readBack();
  auto near = [&](Int x, Int y, Int r, Int g, Int b) {
    const Byte *c = px.at(x, y);
    EXPECT_NEAR(c[0], r, 40) << x << "," << y;
    EXPECT_NEAR(c[1], g, 40) << x << "," << y;
    EXPECT_NEAR(c[2], b, 40) << x << "," << y;
  };
  near(3, 12, 255, 0, 0);     // the border
  near(16, 12, 128, 128, 128); // inside it
  near(35, 12, 0, 0, 255);    // gradient ends
  near(61, 12, 0, 255, 0);
  near(67, 3, 255, 255, 255); // nine-slice corner
  EXPECT_GT(px.at(80, 12)[0], 150); // no centre cell: the borders, cut to half, meet
  near(137, 12, 0, 0, 255);   // mirrored: blue on the left (at the texels' centres)
  near(151, 12, 255, 0, 0);
  EXPECT_LT(px.grey(35, 34), 80);   // under the shadow
  near(105, 34, 128, 128, 128);     // the second shadow drew nothing
  ExpectGolden(px, "shapes_images.png", 24, 0.01f);
}

// A control's skin, its text over it and a second control's skin over part of that text, as a
// Gui frame draws them: however the drawing is grouped into draws, each is painted over the one
// before. Where the second skin covers a glyph it shows, the uncovered glyphs stay on the first.
TEST_F(TextDraw, ASkinItsTextAndASecondSkinKeepTheirOrder) {
  DisplayLockScope lock;
  Color none(0, 0, 0, 0), white(255, 255, 255, 255);
  Image red, blue;
  Fill(red, 8, 8, [](Int, Int) { return Color(200, 0, 0, 255); });
  Fill(blue, 8, 8, [](Int, Int) { return Color(0, 0, 200, 255); });
  auto frame = [&](Bool second) {
    ClearColor(Color(0, 0, 0, 255));
    red.drawBorderColor(white, none, Px(4, 4, 150, 44), PixelToScreenSize(VecI2(3, 3)).x, 0.25f);
    TextStyle s = pixelStyle();
    Vec2 at = origin() + PixelToScreenSize(VecI2(4, 4)) * Vec2(1, -1);
    DrawTextW(s, at.x, at.y, u"HHHHHHHH");
    if (second) blue.drawBorderColor(white, none, Px(60, 2, 158, 46), PixelToScreenSize(VecI2(3, 3)).x, 0.25f);
    return readBack();
  };
  Pixels text = frame(false), both = frame(true);
  Int leftGlyph = 0, coveredGlyph = 0;
  for (Int y = 4; y < 44; y++)
    for (Int x = 4; x < 150; x++) {
      const Byte *t = text.at(x, y), *b = both.at(x, y);
      Bool glyph = t[1] > 200; // white over red: green only where the text is
      if (x < 60) {
        EXPECT_EQ(std::vector<Byte>(t, t + 4), std::vector<Byte>(b, b + 4)) << x << "," << y;
        leftGlyph += glyph;
      } else {
        EXPECT_TRUE(b[0] == 0 && b[1] == 0 && b[2] == 200) << "the second skin is on top at " << x << "," << y;
        coveredGlyph += glyph;
      }
    }
  EXPECT_GT(leftGlyph, 50);
  EXPECT_GT(coveredGlyph, 50);
  EXPECT_GT(both.at(6, 40)[0], 150); // the first skin outside the text
  red.del();
  blue.del();
}

TEST_F(TextDraw, FullScreenFitOfAWideImage) {
  DisplayLockScope lock;
  ClearColor(Color(0, 0, 0, 255));
  Image wide;
  Fill(wide, 64, 4, [](Int, Int) { return Color(255, 255, 255, 255); }); // wider than the screen's 160:48
  wide.drawFs(Color(255, 255, 255, 255), Color(0, 0, 0, 0), 0, 0, 1, 0, 0, false);
  Pixels px = readBack();
  Int rows = Int(std::lround(Flt(W) / 16)); // 160 / (64 / 4) = 10 rows, centred
  EXPECT_GT(px.grey(0, H / 2), 200);
  EXPECT_GT(px.grey(W - 1, H / 2), 200);
  EXPECT_LT(px.grey(W / 2, H / 2 - rows / 2 - 2), 30);
  EXPECT_LT(px.grey(W / 2, H / 2 + rows / 2 + 2), 30);
  Int lit = 0;
  for (Int y = 0; y < H; y++) lit += px.grey(W / 2, y) > 128;
  EXPECT_NEAR(lit, rows, 1);
}

} // namespace
