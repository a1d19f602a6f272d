// A source drawn headless: syntax colours, the selection, the bracket match and the caret, with
// pixel probes and goldens (tests/edit/code/golden/, written by KV_WRITE_GOLDENS=1); the pictures
// also go into the build folder for a look.
#include "edit/code/Source.h"

#include "graphics/Display.h"
#include "graphics/RenderState.h"
#include "gui/Desktop.h"
#include "gui/Gui.h"
#include "misc/App.h"
#include "misc/PakSet.h"
#include "port/gpu/Device.h"

#include "graphics/HeadlessDisplay.h"
#include "Golden.h"
#include "LeakCheck.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <vector>

namespace KV {
namespace Edit {
namespace {

const Int W = 200, H = 120;

class SourceDraw : public testing::Test {
 protected:
  static void SetUpTestSuite() { KV::Test::CreateSuiteDisplay(KV_CODE_ENGINE_PAK, W, H); }
  static void TearDownTestSuite() { KV::Test::DeleteSuiteDisplay(); }
  std::vector<Byte> readBack() {
    std::vector<Byte> p(size_t(W) * H * 4);
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, W, H, p.data()));
    return p;
  }
  // The pixel of a cell's centre (column, line) of a source whose content starts at origin.
  static VecI2 cellPixel(const Source &s, const Vec2 &origin, Int x, Int y) {
    Vec2 e = Display.extent;
    Flt sx = origin.x + (x + 0.5f) * s.charWidth, sy = origin.y - (y + 0.5f) * s.lineHeight;
    return VecI2(Int((sx + e.x) * W / (2 * e.x)), Int((e.y - sy) * H / (2 * e.y)));
  }
};

TEST_F(SourceDraw, SelectionBracketsAndCaret) {
  DisplayLockScope lock;
  App.active = true;
  TextStyle code = Gui.styles[7];
  const Flt px = 2 * Display.extent.y / H; // one pixel in screen units
  code.size = Vec2(12 * px, 12 * px);
  code.spacingMode = 0; // fixed cells
  code.align = Vec2(1, -1);
  code.color = Color(0, 0, 0, 255);
  Source s;
  s.codeStyle = &code;
  s.charWidth = 7 * px;
  s.lineHeight = 14 * px;
  code.spacing = s.charWidth / code.size.y;
  s.setRect(Rectangle(-Display.extent.x, -Display.extent.y, Display.extent.x, Display.extent.y));
  s.setText("int f(int a) // add\n{\n   return a + 1;\n}\n#if 0\ngone\n#endif");
  s.relink();
  // The selection over "return", the caret after "f(" so that its '(' and ')' match.
  s.anchor = Source::Pos(3, 2);
  s.cursor = Source::Pos(9, 2);
  Gui.activeDesktop->add(s);
  Gui.keyboardFocus = nullptr;
  ClearColor(CodeTheme[0]);
  Gui.draw();
  // Bracket probes need the caret on a bracket: draw again with it after '('.
  std::vector<Byte> selection = readBack();
  s.clearSelection();
  s.cursor = Source::Pos(5, 0);
  ClearColor(CodeTheme[0]);
  Gui.draw();
  std::vector<Byte> brackets = readBack();
  Gui.activeDesktop->removeChild(s);

  const Vec2 origin(s.clientRect.min.x, s.clientRect.max.y);
  auto at = [&](const std::vector<Byte> &p, VecI2 c) { return Color(p[(c.y * W + c.x) * 4], p[(c.y * W + c.x) * 4 + 1], p[(c.y * W + c.x) * 4 + 2]); };
  auto near = [](Color c, Color want, Int tol) {
    return std::abs(c.r - want.r) <= tol && std::abs(c.g - want.g) <= tol && std::abs(c.b - want.b) <= tol;
  };
  // The selection's colour shows between the letters' strokes: a cell's corner.
  VecI2 sel = cellPixel(s, origin, 4, 2);
  sel.y -= 5;
  EXPECT_TRUE(near(at(selection, sel), CodeTheme[THEME_SELECTION], 8)) << sel.x << "," << sel.y;
  // Outside it the background.
  VecI2 bg = cellPixel(s, origin, 20, 2);
  EXPECT_TRUE(near(at(selection, bg), CodeTheme[0], 8));
  // The bracket match blends 40/255 of its blue over white between the brackets.
  VecI2 inside = cellPixel(s, origin, 7, 0);
  inside.y -= 5;
  const Color m = CodeTheme[THEME_BRACKET];
  Color blend(Byte(255 + (m.r - 255) * m.a / 255), Byte(255 + (m.g - 255) * m.a / 255), Byte(255 + (m.b - 255) * m.a / 255));
  EXPECT_TRUE(near(at(brackets, inside), blend, 10)) << Int(at(brackets, inside).r) << " " << Int(at(brackets, inside).g);
  // Past the ')' nothing.
  VecI2 after = cellPixel(s, origin, 14, 0);
  after.y -= 5;
  EXPECT_TRUE(near(at(brackets, after), CodeTheme[0], 8));
  // The caret: a bar in the names' colour at the cursor's left edge.
  VecI2 caret = cellPixel(s, origin, 5, 0);
  caret.x -= 3;
  EXPECT_TRUE(near(at(brackets, caret), CodeTheme[TOKEN_CODE], 40));
  // Something of the keyword blue and of the comment green is drawn on line 0, grey on line 5.
  auto anyNear = [&](const std::vector<Byte> &p, Int line, Color want, Int x0, Int x1) {
    for (Int x = x0; x < x1; x++)
      for (Int dy = -6; dy <= 6; dy++) {
        VecI2 c = cellPixel(s, origin, 0, line);
        c.x = cellPixel(s, origin, x, line).x;
        for (Int dx = -3; dx <= 3; dx++)
          if (near(at(p, VecI2(c.x + dx, c.y + dy)), want, 40)) return true;
      }
    return false;
  };
  EXPECT_TRUE(anyNear(selection, 0, CodeTheme[TOKEN_KEYWORD], 0, 3));
  EXPECT_TRUE(anyNear(selection, 0, CodeTheme[TOKEN_COMMENT], 13, 19));
  EXPECT_TRUE(anyNear(selection, 5, CodeTheme[THEME_DISABLED], 0, 4));
  EXPECT_FALSE(anyNear(selection, 5, CodeTheme[TOKEN_CODE], 0, 4));
  KV::Test::SaveRgbaPng(selection, W, H, std::string(KV_TEST_OUTPUT) + "/code_source_selection.png");
  KV::Test::SaveRgbaPng(brackets, W, H, std::string(KV_TEST_OUTPUT) + "/code_source_brackets.png");
  // Glyph edges may move by a shade between font builds: 24 a channel on 1% of the pixels.
  KV::Test::ExpectGoldenRgba(selection, W, H, KV::Test::GoldenFolder(__FILE__), "source_selection.png", 24, 0.01f);
  KV::Test::ExpectGoldenRgba(brackets, W, H, KV::Test::GoldenFolder(__FILE__), "source_brackets.png", 24, 0.01f);
  App.active = false;
}

} // namespace
} // namespace Edit
} // namespace KV
