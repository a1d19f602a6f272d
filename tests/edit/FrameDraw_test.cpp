// The editor frame drawn on the GL device, headless, probed at chosen pixels: the editor tabs over
// a grey strip across the whole width, and the four views' orientation cubes, whose hovered part
// is drawn brighter. Then a golden of the four views with their cubes over a box.
//
// The golden lives in tests/edit/golden/; KV_WRITE_GOLDENS=1 writes it from what is drawn.
#include "edit/EditWidgets.h"
#include "edit/EditorFrame.h"
#include "edit/Viewport4.h"
#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "graphics/RenderState.h"
#include "gui/Gui.h"
#include "input/Mouse.h"
#include "mesh/Material.h"
#include "misc/App.h"
#include "misc/FileSystem.h"
#include "misc/PakSet.h"
#include "port/gpu/Device.h"

#include "graphics/HeadlessDisplay.h"
#include "Golden.h"
#include "LeakCheck.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace KV {
namespace {

using namespace Edit;

const Int W = 160, H = 120;

struct FrameDraw : testing::Test {
  static void SetUpTestSuite() { KV::Test::CreateSuiteDisplay(KV_ENGINE_PAK, W, H); } // creates the Gui too
  static void TearDownTestSuite() { KV::Test::DeleteSuiteDisplay(); }
  void SetUp() override {
    App.active = true;
    Mouse.pos = Vec2(-10, -10);
  }
  void TearDown() override { App.active = false; }
  static std::vector<Byte> readBack() {
    std::vector<Byte> px(size_t(W) * H * 4);
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, W, H, px.data()));
    return px;
  }
  static const Byte *at(const std::vector<Byte> &px, Int x, Int y) { return &px[(size_t(y) * W + x) * 4]; }
  static Int pxX(Flt sx) { return Int((sx + Display.extent.x) * W / (2 * Display.extent.x)); }
  static Int pxY(Flt sy) { return Int((Display.extent.y - sy) * H / (2 * Display.extent.y)); }
  // One frame of the Gui, read back under the display lock that made it.
  static std::vector<Byte> drawn() {
    DisplayLockScope lock;
    Display.viewRect(nullptr);
    ClearColor(Color(0, 0, 0, 255));
    Gui.draw();
    return readBack();
  }
};

TEST_F(FrameDraw, TabsStandOnAGreyStripAcrossTheScreen) {
  static CChar *const names[5] = {u"A", u"B", u"C", u"D", u"E"};
  ModeTabs.create(names, 5, true);
  MenuNode root;
  root.create(u"");
  MainMenu.create(root);
  MainMenuCombo.create();
  Gui.activeDesktop->add(ModeTabs);
  Gui.activeDesktop->add(MainMenu);
  Gui.activeDesktop->add(MainMenuCombo);
  MainMenu.relayout();
  MainMenu.hide();
  std::vector<Byte> px = drawn();
  // Right of the tabs (they end 1.15 from the left edge) and inside their row: the strip.
  Int y = pxY(Display.extent.y - 0.025f);
  const Byte *strip = at(px, W - 2, y);
  EXPECT_EQ(strip[0], 204);
  EXPECT_EQ(strip[1], 204);
  EXPECT_EQ(strip[2], 204);
  const Byte *below = at(px, W - 2, pxY(Display.extent.y - 0.2f));
  EXPECT_EQ(below[0], 0) << "only the tabs' height";
  ModeTabs.hide();
  px = drawn();
  EXPECT_EQ(at(px, W - 2, y)[0], 0) << "hidden tabs draw no strip";
  ModeTabs.del();
  MainMenu.del();
  MainMenuCombo.del();
}

// A 2 x 1 image (red, red): drawn fitted, it fills the middle of a wide control.
ImageRef RedImage() {
  Image img;
  EXPECT_TRUE(img.createTry(2, 1, 1, R8G8B8A8, IMAGE_2D, 1, false));
  EXPECT_TRUE(img.lock(IMAGE_LOCK_WRITE));
  img.color(0, 0, Color(255, 0, 0, 255));
  img.color(1, 0, Color(255, 0, 0, 255));
  img.unlock();
  Str path = KV::Test::S(std::string(KV_TEST_OUTPUT) + "/edit_red_" + std::to_string(getpid()) + ".gfx");
  EXPECT_TRUE(img.saveFile(path));
  ImageRef ref;
  ref.get(path);
  FileDelete(path); // loaded: the file is no longer needed
  return ref;
}

TEST_F(FrameDraw, ImageButtonsAndTabsDrawTheirImageFitted) {
  ButtonImage plain, pictured;
  plain.create(Rectangle(-1.2f, 0.2f, -0.4f, 0.6f), Str());
  pictured.create(Rectangle(0.2f, 0.2f, 1.0f, 0.6f), Str());
  pictured.picture = RedImage();
  TabsImage tabs;
  static CChar *const names[2] = {u"", u""};
  tabs.create(names, 2);
  tabs.setRect(Rectangle(-1.2f, -0.8f, 1.2f, -0.4f));
  tabs.imageTab(1).picture = RedImage();
  Gui.activeDesktop->add(plain);
  Gui.activeDesktop->add(pictured);
  Gui.activeDesktop->add(tabs);
  std::vector<Byte> px = drawn();
  const Byte *a = at(px, pxX(-0.8f), pxY(0.4f)), *b = at(px, pxX(0.6f), pxY(0.4f));
  EXPECT_EQ(b[0], 255) << "the image over the button";
  EXPECT_EQ(b[1], 0);
  EXPECT_FALSE(a[0] == 255 && a[1] == 0) << "without an image: a plain button";
  Rectangle t0 = tabs.tab(0).rect, t1 = tabs.tab(1).rect;
  const Byte *c0 = at(px, pxX((t0.min.x + t0.max.x) / 2), pxY((t0.min.y + t0.max.y) / 2));
  const Byte *c1 = at(px, pxX((t1.min.x + t1.max.x) / 2), pxY((t1.min.y + t1.max.y) / 2));
  EXPECT_EQ(c1[0], 255) << "the tab with an image";
  EXPECT_EQ(c1[1], 0);
  EXPECT_NEAR(c0[0], a[0], 3) << "the tab without looks like a plain face";
  EXPECT_NEAR(c0[1], a[1], 3);
  // Hidden: neither the control nor its image.
  pictured.hide();
  px = drawn();
  EXPECT_EQ(at(px, pxX(0.6f), pxY(0.4f))[0], 0);
  plain.del();
  pictured.del();
  tabs.del();
}

struct Views {
  Viewport4 views;
  Material shade;
  static inline Views *current = nullptr;
  Views() {
    current = this;
    views.create(
        [](Viewport &v) {
          if (Viewport4::View *view = current->views.viewOf(v)) view->camera.makeActive();
          ClearColorDepth(Color(40, 40, 60, 255));
          SetDepthTest(true);
          const Flt s = 0.5f;
          DrawQuad3D(Color(200, 60, 60), Vec(-s, -s, -s), Vec(s, -s, -s), Vec(s, s, -s), Vec(-s, s, -s), true);
          DrawQuad3D(Color(60, 200, 60), Vec(-s, s, -s), Vec(s, s, -s), Vec(s, s, s), Vec(-s, s, s), true);
          DrawQuad3D(Color(60, 60, 200), Vec(s, -s, -s), Vec(s, -s, s), Vec(s, s, s), Vec(s, s, -s), true);
          SetDepthTest(false);
        },
        *Gui.activeDesktop);
    BuildCubeMesh(views.cubeMesh);
    shade.reset();
    shade.color = Vec4(0.4f, 0.4f, 0.4f, 1);
    for (Int i = 0; i < views.cubeMesh.parts.count; i++) views.cubeMesh.parts[i].setMaterial(MaterialRef::Of(&shade), 0);
    views.cubeMesh.pickTechniques();
    const Flt turns[4][2] = {{0, 0}, {0, -1.5707964f}, {1.5707964f, 0}, {0.7853982f, -0.5f}};
    for (Int k = 0; k < 4; k++) views.views[k].camera.setOrbit(Vec(0, 0, 0), turns[k][0], turns[k][1], 0, 3);
    views.setRect(Rectangle(-Display.extent.x, -Display.extent.y, Display.extent.x, Display.extent.y));
    views.showViews(true);
  }
  ~Views() {
    views.del();
    current = nullptr;
  }
};

TEST_F(FrameDraw, CubesShowAndTheHoveredPartIsBrighter) {
  Views v;
  std::vector<Byte> px = drawn();
  const Rectangle &r = v.views.cubes[0].rect;
  Int cx = pxX((r.min.x + r.max.x) / 2), cy = pxY((r.min.y + r.max.y) / 2);
  Int plain = at(px, cx, cy)[0];
  EXPECT_NEAR(plain, 102, 3) << "the cube's face in its material's grey, not the view behind";
  EXPECT_NEAR(at(px, pxX(r.min.x) + 1, pxY(r.max.y) + 1)[2], 60, 3) << "the view shows at the cube's corner";
  // The middle part hovered and holding the mouse: drawn again at twice the tint.
  v.views.cubes[0].part = 3; // "b", the face a camera at yaw 0 sees
  Gui.mouseFocus = &v.views.cubes[0];
  px = drawn();
  EXPECT_GT(at(px, cx, cy)[0], plain + 50);
  Gui.mouseFocus = nullptr;
  v.views.cubesOn = false;
  v.views.showViews(true);
  px = drawn();
  EXPECT_NE(at(px, cx, cy)[0], plain) << "cubes off: the view alone";
}

TEST_F(FrameDraw, FourViewsWithTheirCubes) {
  Views v;
  std::vector<Byte> px = drawn();
  // The box's red face faces view 0 (yaw 0), its green top view 1 (looking down).
  const Rectangle &r0 = v.views.views[0].viewport.rect, &r1 = v.views.views[1].viewport.rect;
  const Byte *red = at(px, pxX((r0.min.x + r0.max.x) / 2), pxY((r0.min.y + r0.max.y) / 2));
  EXPECT_GT(red[0], 150);
  EXPECT_LT(red[1], 100);
  const Byte *green = at(px, pxX((r1.min.x + r1.max.x) / 2), pxY((r1.min.y + r1.max.y) / 2));
  EXPECT_GT(green[1], 150);
  EXPECT_LT(green[0], 100);
  KV::Test::ExpectGoldenRgba(px, W, H, KV::Test::GoldenFolder(__FILE__), "four_views.png", 8, 0.01f);
}

} // namespace
} // namespace KV
