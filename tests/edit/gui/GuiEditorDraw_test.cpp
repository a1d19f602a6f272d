// The Gui Editor's grid window drawn on the GL device, headless, probed at chosen pixels: the
// selection's red border and white handles (full while Ctrl is held, faint otherwise) and the
// screen proportions' magenta cross when the view menu's item is on. Then a golden of a window with
// a selected button, the proportions and the texts.
//
// The golden lives in tests/edit/gui/golden/; KV_WRITE_GOLDENS=1 writes it from what is drawn.
#include "edit/gui/GuiEditor.h"
#include "edit/EditorFrame.h"
#include "graphics/Display.h"
#include "graphics/RenderState.h"
#include "gui/Gui.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "misc/App.h"
#include "port/gpu/Device.h"

#include "graphics/HeadlessDisplay.h"
#include "Golden.h"

#include <gtest/gtest.h>

#include <vector>

namespace KV {
namespace {

using namespace Edit;

const Int W = 160, H = 120;

struct GuiEditorDraw : testing::Test {
  static void SetUpTestSuite() { KV::Test::CreateSuiteDisplay(KV_ENGINE_PAK, W, H); }
  static void TearDownTestSuite() { KV::Test::DeleteSuiteDisplay(); }
  void SetUp() override {
    App.active = true;
    Mouse.pos = Vec2(-10, -10);
    MenuNode root;
    root.create(u"");
    root.add(u"GE View").add(u"Screen Proportions").setFlags(CMENU_CHECKABLE);
    MainMenu.create(root);
    Gui.activeDesktop->add(MainMenu);
    MainMenu.hide();
    GuiEditorObj.create(*Gui.activeDesktop);
    ActiveEditor = EDITOR_NONE;
    Editors[EDITOR_GUI].setActive = [](Bool on) { GuiEditorObj.setActive(on); };
    SetActiveEditor(EDITOR_GUI);
    GuiEditorObj.elements.hide(); // out of the probed area
  }
  void TearDown() override {
    GuiEditorObj.del();
    MainMenu.del();
    Editors[EDITOR_GUI] = EditorHooks();
    ActiveEditor = EDITOR_NONE;
    Keyboard.ctrl = false;
    App.active = false;
  }
  static std::vector<Byte> drawn() {
    DisplayLockScope lock;
    Display.viewRect(nullptr);
    ClearColor(Color(0, 0, 0, 255));
    Gui.draw();
    std::vector<Byte> px(size_t(W) * H * 4);
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, W, H, px.data()));
    return px;
  }
  static const Byte *at(const std::vector<Byte> &px, Flt sx, Flt sy) {
    Int x = Int((sx + Display.extent.x) * W / (2 * Display.extent.x));
    Int y = Int((Display.extent.y - sy) * H / (2 * Display.extent.y));
    return &px[(size_t(y) * W + x) * 4];
  }
  // Lines thinner than a pixel land on one of the pixels about a point: the reddest, greenest or
  // bluest pixel within one pixel of it, by channel.
  static Int most(const std::vector<Byte> &px, Flt sx, Flt sy, Int channel) {
    const Flt step = 2 * Display.extent.y / H;
    Int best = 0;
    for (Int dy = -1; dy <= 1; dy++)
      for (Int dx = -1; dx <= 1; dx++) best = Max(best, Int(at(px, sx + dx * step, sy + dy * step)[channel]));
    return best;
  }
};

TEST_F(GuiEditorDraw, TheSelectionHasARedBorderAndWhiteHandles) {
  GuiEditor &e = GuiEditorObj;
  auto &c = static_cast<GuiCustom2 &>(*e.objs.New(GO_CUSTOM));
  // The border's bottom strip (0.008 high, under a pixel) holds the pixel centre at y -0.5083.
  c.setRect(Rectangle(-0.5f, -0.505f, 0.5f, 0.5f));
  Gui.activeDesktop->add(c);
  e.select(&c);
  Keyboard.ctrl = true;
  std::vector<Byte> px = drawn();
  // In the bottom strip, away from the handles: red and no green.
  EXPECT_GT(at(px, 0.0f, -0.5083f)[0], 230);
  EXPECT_LT(at(px, 0.0f, -0.5083f)[1], 25);
  const Byte *corner = at(px, 0.508f, 0.508f);
  EXPECT_GT(corner[0], 230);
  EXPECT_GT(corner[1], 230);
  EXPECT_GT(corner[2], 230);
  const Byte *inside = at(px, 0.2f, 0.2f);
  EXPECT_LT(inside[0], 25) << "only the outline";

  // Without Ctrl the handles are drawn at 0.3 of their opacity.
  Keyboard.ctrl = false;
  px = drawn();
  corner = at(px, 0.508f, 0.508f);
  EXPECT_NEAR(corner[1], 77, 12);
}

TEST_F(GuiEditorDraw, ScreenProportionsDrawAMagentaCross) {
  std::vector<Byte> px = drawn();
  EXPECT_LT(at(px, 0.0f, 0.6f)[0], 25) << "off: nothing";
  MainMenu.setOn(Str(u"GE View/Screen Proportions"), true, true);
  px = drawn();
  EXPECT_GT(most(px, 0.0f, 0.6f, 0), 230);
  EXPECT_GT(most(px, 0.0f, 0.6f, 2), 230);
  EXPECT_LT(most(px, 0.0f, 0.6f, 1), 25);
}

TEST_F(GuiEditorDraw, AWindowWithASelectedButton) {
  GuiEditor &e = GuiEditorObj;
  auto &w = static_cast<Window2 &>(*e.objs.New(GO_WINDOW));
  w.setRect(Rectangle(-0.9f, -0.6f, 0.4f, 0.6f));
  w.setTitle(Str(u"Menu"));
  Gui.activeDesktop->add(w);
  auto &b = static_cast<Button2 &>(*e.objs.New(GO_BUTTON));
  b.text = Str(u"Play");
  b.setRect(Rectangle(0.2f, -0.5f, 0.9f, -0.3f));
  w.add(b);
  e.select(&b);
  e.propWins[GO_BUTTON].hide();
  MainMenu.setOn(Str(u"GE View/Screen Proportions"), true, true);
  Keyboard.ctrl = true;
  Mouse.pos = Vec2(0.25f, -0.75f);
  std::vector<Byte> px = drawn();
  KV::Test::ExpectGoldenRgba(px, W, H, KV::Test::GoldenFolder(__FILE__), "grid.png", 8, 0.01f);
}

} // namespace
} // namespace KV
