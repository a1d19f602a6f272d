// Drawing with the skin built into engine.pak: icon and shadow probes, the colour picker's square,
// hue strip and inverted marker against HsbColor and HueColor, and a picture of a window in the
// built skin beside a picker and one of the file dialog, left in the build folder to be looked at.
#include "gui/Button.h"
#include "gui/CheckBox.h"
#include "gui/ColorPicker.h"
#include "gui/Gui.h"
#include "gui/Progress.h"
#include "gui/Window.h"
#include "gui/WindowIO.h"
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "graphics/Image.h"
#include "math/Color.h"
#include "misc/App.h"
#include "misc/PakSet.h"

#include "graphics/HeadlessDisplay.h"
#include "LeakCheck.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace KV {
namespace {

// The back buffer is made with this size, and every probe computes its row and column from it. At
// four bytes a pixel the copy takes 480 * 360 * 4 = 691200 bytes.
const Int W = 480, H = 360;

class SkinDraw : public testing::Test {
 protected:
  static void SetUpTestSuite() { KV::Test::CreateSuiteDisplay(KV_ENGINE_PAK, W, H); } // loads the skin through Gui.create
  static void TearDownTestSuite() { KV::Test::DeleteSuiteDisplay(); }
  void SetUp() override { App.active = true; }
  void TearDown() override { App.active = false; }

  // Rows from the top, red, green, blue and a fourth byte for each pixel. It holds the picture of
  // the last read(), so a test that draws again must call read() again before probing.
  std::vector<Byte> px = std::vector<Byte>(size_t(W) * H * 4);
  // Returns void because ASSERT_TRUE may stand only in a function without a result.
  void read() { ASSERT_TRUE(D3DDevice->readBackBuffer(0, 0, W, H, px.data())); }
  const Byte *at(Int x, Int y) const { return &px[(size_t(y) * W + x) * 4]; }
  // Screen x runs from -extent.x at the left to +extent.x at the right and is mapped to 0..W, so 0
  // gives column 240. The right edge itself gives W, one past the last column, so probes there
  // must step inwards.
  static Int toX(Flt sx) { return Int((sx + Display.extent.x) * W / (2 * Display.extent.x)); }
  // Screen y grows upwards while rows grow downwards, hence the subtraction: +extent.y gives row 0
  // and 0 gives row 180.
  static Int toY(Flt sy) { return Int((Display.extent.y - sy) * H / (2 * Display.extent.y)); }
  // Compares red, green and blue apart, so a failure tells which channel is off. The fourth byte
  // is not looked at.
  void expectNear(Int x, Int y, const Color &c, Int tol, const char *what) const {
    const Byte *p = at(x, y);
    EXPECT_NEAR(p[0], c.r, tol) << what << " at " << x << "," << y;
    EXPECT_NEAR(p[1], c.g, tol) << what << " at " << x << "," << y;
    EXPECT_NEAR(p[2], c.b, tol) << what << " at " << x << "," << y;
  }
};

TEST_F(SkinDraw, EverySlotLoaded) {
  // The file name printed on a failure tells which slot stayed empty.
  for (Int slot = 0; slot < GUI_IMAGES; slot++) EXPECT_TRUE(Gui.image(slot)) << GuiImageFiles[slot];
  EXPECT_TRUE(GuiImages.shadow);
  for (Image *icon : GuiImages.icons) EXPECT_TRUE(icon);
}

TEST_F(SkinDraw, IconAndShadowProbes) {
  // Held until the test ends, so the clear, the drawing and the read back share one lock.
  DisplayLockScope lock;
  ClearColor(Color(0, 0, 0, 255));
  DrawGuiIcon(4, Vec2(0, 0), 0.5f, Color(255, 0, 0, 255)); // the up arrow, tinted
  read();
  // On black ground with a pure red tint, a hit shows as (255, 0, 0) and a miss leaves black. The
  // two outer probes would turn red if the arrow were too large, or filled its whole square.
  expectNear(toX(0), toY(0.05f), Color(255, 0, 0), 8, "inside the arrow: the tint");
  expectNear(toX(0), toY(0.2f), Color(0, 0, 0), 8, "above its point");
  expectNear(toX(-0.2f), toY(-0.2f), Color(0, 0, 0), 8, "beside its base");

  // White ground this time, since a shadow can be seen only by how much it darkens.
  ClearColor(Color(255, 255, 255, 255));
  DrawShadow(255, Rectangle(-0.3f, -0.3f, 0.3f, 0.3f), 0.1f, 0);
  read();
  // The rectangle ends at x = 0.3 and the shadow is 0.1 wide, so it should be gone at 0.4. The
  // probes at 0.31 and 0.36 lie within it and the one at 0.45 lies beyond. Red alone is enough to
  // measure the darkness.
  EXPECT_LT(at(toX(0.31f), toY(0))[0], 140) << "dark just outside the edge";
  EXPECT_GT(at(toX(0.36f), toY(0))[0], at(toX(0.31f), toY(0))[0]) << "fading outwards";
  EXPECT_GT(at(toX(0.45f), toY(0))[0], 250) << "gone past its size";
}

TEST_F(SkinDraw, ThePickersSquareStripAndMarker) {
  DisplayLockScope lock;
  ColorPicker p;
  p.create(Str(u"Probe"));
  // Half saturation and half brightness put the marker in the middle of the square, where the ring
  // is looked for below. The colour there is (128, 64, 64).
  p.setHSB(Vec(0, 0.5f, 0.5f), true);
  p.activate();
  ClearColor(Color(40, 60, 80, 255));
  Gui.draw();
  read();
  // The panels' rectangles are relative to the window, so the offset is built in the order of
  // nesting, first the desktop and then the picker. Without it the probes would land elsewhere on
  // the screen.
  GuiContext c = GuiContext::forWindow(GuiContext::forDesktop(*Gui.activeDesktop), p);
  Rectangle s = p.satLumPanel.rect + c.offset, h = p.huePanel.rect + c.offset;
  // Three pixels in from each corner; the cells interpolate, so a few steps of tolerance.
  const Int in = 3, tol = 24;
  // The top of the square is max.y but a small row number, so +in moves down from the top edge and
  // -in moves up from the bottom edge.
  expectNear(toX(s.min.x) + in, toY(s.max.y) + in, HsbColor(0, 0, 1), tol, "top left: white");
  expectNear(toX(s.max.x) - in, toY(s.max.y) + in, HsbColor(0, 1, 1), tol, "top right: the hue");
  expectNear(toX(s.min.x) + in, toY(s.min.y) - in, HsbColor(0, 0, 0), tol, "bottom left: black");
  expectNear(toX(s.max.x) - in, toY(s.min.y) - in, HsbColor(0, 1, 0), tol, "bottom right: black");
  // The strip starts with hue 0 at its lower edge, so a fraction f of its height must show
  // HueColor(f). The samples are taken halfway across its width.
  for (Flt f : {0.17f, 0.42f, 0.58f, 0.83f}) {
    std::string what = "hue strip at " + std::to_string(f);
    expectNear(toX((h.min.x + h.max.x) / 2), toY(h.min.y + h.height() * f), HueColor(f), 16, what.c_str());
  }
  // The marker's ring inverts what lies under it: (128, 64, 64) turns towards (127, 191, 191).
  Int mx = toX(s.min.x + s.width() * 0.5f + 0.01f), my = toY(s.min.y + s.height() * 0.5f);
  // The ring is thin, so the greenest pixel of a 5 by 5 block is taken instead of one exact pixel.
  // The square's own green is about 64 here and the inverted one about 191, which leaves 150 well
  // between the two.
  Int green = 0;
  for (Int dy = -2; dy <= 2; dy++)
    for (Int dx = -2; dx <= 2; dx++) green = std::max(green, Int(at(mx + dx, my + dy)[1]));
  EXPECT_GT(green, 150);
  expectNear(toX(s.min.x + s.width() * 0.5f), my, HsbColor(0, 0.5f, 0.5f), tol, "inside the ring: untouched");
  p.hide();
}

TEST_F(SkinDraw, PictureOfTheBuiltSkin) {
  DisplayLockScope lock;
  Window w;
  w.create(Rectangle(-1.3f, -0.9f, -0.2f, 0.9f), Str(u"Skin"));
  w.closeButton().show();
  Button b;
  // The children's rectangles are relative to the window they are added to below, and their y is
  // negative because y grows upwards.
  b.create(Rectangle(0.05f, -0.15f, 0.5f, -0.05f), Str(u"Button"));
  CheckBox off, on;
  off.create(false).setRect(Rectangle(0.05f, -0.3f, 0.12f, -0.23f));
  on.create(true).setRect(Rectangle(0.2f, -0.3f, 0.27f, -0.23f));
  Progress bar;
  bar.create(0).setValue(0.6f);
  bar.setRect(Rectangle(0.05f, -0.45f, 0.9f, -0.38f));
  for (GuiObj *o : std::vector<GuiObj *>{&b, &off, &on, &bar}) w.add(*o);
  Gui.activeDesktop->add(w);
  ColorPicker p;
  p.create(Str(u"Tint"));
  p.setRGBA(Vec4(0.2f, 0.6f, 0.9f, 1), true);
  // The window ends at x = -0.2, so the picker is moved to the right to stand beside it.
  p.move(Vec2(0.75f, 0));
  p.activate();
  ClearColor(Color(40, 60, 80, 255));
  Gui.draw();
  read();
  Image shot;
  ASSERT_TRUE(shot.createTry(W, H, 1, R8G8B8A8, IMAGE_SOFT, 1, false));
  // The fourth byte is replaced by 255, so the PNG is opaque whatever the back buffer holds there.
  for (Int y = 0; y < H; y++)
    for (Int x = 0; x < W; x++) shot.color(x, y, Color(at(x, y)[0], at(x, y)[1], at(x, y)[2], 255));
  std::string path = std::string(KV_TEST_OUTPUT) + "/gui_built_skin.png";
  // The test checks that the PNG could be written; the look of the controls is not compared with
  // anything.
  EXPECT_TRUE(shot.exportPNG(KV::Test::S(path))) << path;
  p.hide();
  w.hide();
}

// The file dialog over a small folder (a sub-folder and two files), in the built skin.
TEST_F(SkinDraw, PictureOfTheFileDialog) {
  // Declared before the dialog, so the folder is still there for as long as the dialog exists.
  KV::Test::TempDir dir("kv_skin_dlg");
  std::filesystem::create_directories(dir / "levels");
  // The sizes give the size column something to round: 1025 bytes are 2 KB and 40000 bytes are 40
  // KB, counted in started kilobytes.
  std::ofstream(dir / "box.mesh", std::ios::binary) << std::string(1025, 'x');
  std::ofstream(dir / "ball.mesh", std::ios::binary) << std::string(40000, 'x');
  DisplayLockScope lock;
  WindowIO dlg;
  dlg.create(Str(u"mesh"), KV::Test::S(dir.path), Str(), nullptr, nullptr, nullptr);
  dlg.openLoad();
  // A fatal check, because the loop below reads exactly three rows.
  ASSERT_EQ(dlg.files.count, 3);
  // Shown grouped: the folder first, then the files by name.
  CChar *want[3] = {u"levels", u"ball.mesh", u"box.mesh"};
  // visibleElement() follows the order on the screen, not the order in which the files were found.
  for (Int v = 0; v < 3; v++)
    EXPECT_EQ(KV::Test::U(static_cast<const WindowIO::File *>(dlg.list.visibleElement(v))->name), want[v]) << v;
  ClearColor(Color(40, 60, 80, 255));
  Gui.draw();
  read();
  Image shot;
  ASSERT_TRUE(shot.createTry(W, H, 1, R8G8B8A8, IMAGE_SOFT, 1, false));
  for (Int y = 0; y < H; y++)
    for (Int x = 0; x < W; x++) shot.color(x, y, Color(at(x, y)[0], at(x, y)[1], at(x, y)[2], 255));
  std::string path = std::string(KV_TEST_OUTPUT) + "/gui_built_skin_dialog.png";
  EXPECT_TRUE(shot.exportPNG(KV::Test::S(path))) << path;
  dlg.del();
}

} // namespace
} // namespace KV
