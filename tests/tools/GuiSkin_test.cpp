// The Gui skin in the built engine.pak: every file there, each a B8G8R8A8 2D texture with its
// mip maps and power-of-two sides, and what each kind of image must hold for its drawing: panels
// framed in the outer quarter, white icons, centred cursors, the shadow's falling alpha, three
// different check boxes; the entry icons in their colours.
#include "tools/databuild/gui/GuiSkin.h"

#include "graphics/Display.h"
#include "graphics/Image.h"
#include "misc/File.h"
#include "misc/PakSet.h"
#include "port/gpu/RecordingDevice.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace KV;

namespace {

struct Picture {
  Int w = 0, h = 0, mips = 0;
  ImageType type = IMAGE_TYPE_NONE;
  std::vector<Color> px;
  const Color &at(Int x, Int y) const { return px[size_t(y) * w + x]; }
};

class GuiSkin : public testing::Test {
 protected:
  GPU::RecordingDevice device;
  void SetUp() override {
    D3DDevice = &device;
    ASSERT_TRUE(Paks.add(KV::Test::S(KV_ENGINE_PAK)));
  }
  void TearDown() override {
    Paks.del();
    D3DDevice = nullptr;
  }
  static Bool read(const char *name, Picture &p) {
    File f;
    Image img;
    if (!f.read(Str(name)) || !img.load(f) || !img.lock(IMAGE_LOCK_READ)) return false;
    p.w = img.w;
    p.h = img.h;
    p.mips = img.mips;
    p.type = img.type;
    for (Int y = 0; y < img.h; y++)
      for (Int x = 0; x < img.w; x++) p.px.push_back(img.getColor(x, y));
    img.unlock();
    return true;
  }
};

Bool PowerOfTwo(Int v) { return v > 0 && !(v & (v - 1)); }

TEST_F(GuiSkin, EveryFileIsAMipMappedPowerOfTwoTexture) {
  ASSERT_EQ(GuiSkinFile(30), nullptr); // thirty files
  for (Int i = 0; i < 30; i++) {
    const char *name = GuiSkinFile(i);
    ASSERT_NE(name, nullptr) << i;
    Picture p;
    ASSERT_TRUE(read(name, p)) << name;
    EXPECT_EQ(p.type, B8G8R8A8) << name;
    EXPECT_TRUE(PowerOfTwo(p.w) && PowerOfTwo(p.h)) << name;
    EXPECT_EQ(p.mips, TotalMipMaps(p.w, p.h, 1)) << name;
  }
}

TEST_F(GuiSkin, PanelsKeepTheirFrameInTheOuterQuarter) {
  for (const char *name : {"Gui/button.gfx", "Gui/checkbox0.gfx", "Gui/progress0.gfx", "Gui/progress1.gfx", "Gui/list_column.gfx",
                           "Gui/menu.gfx", "Gui/cmenu.gfx", "Gui/desc.gfx", "Gui/slidebar.gfx", "Gui/slider0.gfx",
                           "Gui/slider1.gfx", "Gui/win_bar.gfx"}) {
    Picture p;
    ASSERT_TRUE(read(name, p)) << name;
    Int q = p.w / 4;
    // The inner half is opaque body with no frame: along a row, the same colour everywhere.
    for (Int y = q; y < p.h - q; y++)
      for (Int x = q; x < p.w - q; x++) {
        EXPECT_EQ(p.at(x, y).a, 255) << name;
        EXPECT_EQ(p.at(x, y).r, p.at(q, y).r) << name << " " << x << "," << y;
      }
    // The frame line at the edge differs from the body next to it.
    const Color &edge = p.at(0, p.h / 2), &body = p.at(q, p.h / 2);
    EXPECT_EQ(edge.a, 255) << name;
    EXPECT_GT(std::abs(edge.r - body.r) + std::abs(edge.g - body.g) + std::abs(edge.b - body.b), 60) << name;
    EXPECT_LT(p.at(0, 0).a, 128) << name << ": rounded corners";
  }
}

TEST_F(GuiSkin, TheWindowBackgroundIsOpaqueThroughout) {
  Picture p;
  ASSERT_TRUE(read("Gui/win_back.gfx", p));
  for (const Color &c : p.px) EXPECT_EQ(c.a, 255);
}

TEST_F(GuiSkin, CheckBoxStatesDiffer) {
  Picture s[3];
  for (Int i = 0; i < 3; i++) ASSERT_TRUE(read(GuiSkinFile(1 + i), s[i]));
  auto darkCentre = [](const Picture &p) {
    Int dark = 0;
    for (Int y = 8; y < 24; y++)
      for (Int x = 8; x < 24; x++) dark += p.at(x, y).r < 100;
    return dark;
  };
  EXPECT_EQ(darkCentre(s[0]), 0) << "off: an empty box";
  EXPECT_GT(darkCentre(s[1]), 20) << "on: a mark";
  EXPECT_GT(darkCentre(s[2]), 20) << "mixed: a dash";
  EXPECT_NE(s[1].px == s[2].px, true);
  // The dash is level: row 16 dark across, the check's ends are not.
  EXPECT_LT(s[2].at(11, 16).r, 100);
  EXPECT_LT(s[2].at(20, 16).r, 100);
  EXPECT_GT(s[2].at(16, 11).r, 200);
}

TEST_F(GuiSkin, IconsAreWhiteOnTransparentAndCursorsCentred) {
  const char *icons[] = {"Gui/win_minimize.gfx", "Gui/win_maximize.gfx", "Gui/win_close.gfx", "Gui/drag.gfx", "Gui/shape_check.gfx",
                         "Gui/shape_arrow_down.gfx", "Gui/shape_arrow_left.gfx", "Gui/shape_arrow_right.gfx", "Gui/shape_arrow_up.gfx"};
  for (const char *name : icons) {
    Picture p;
    ASSERT_TRUE(read(name, p)) << name;
    Int covered = 0;
    for (const Color &c : p.px) {
      if (c.a) {
        EXPECT_TRUE(c.r == 255 && c.g == 255 && c.b == 255) << name;
      }
      covered += c.a > 128;
    }
    EXPECT_GT(covered, p.w * p.h / 40) << name;
    EXPECT_EQ(p.at(0, 0).a, 0) << name;
  }
  // Each arrow's point: opaque towards its side of the centre, clear on the other.
  struct ArrowCase {
    const char *name;
    Int tipX, tipY, baseX, baseY;
  };
  const ArrowCase arrows[] = {{"Gui/shape_arrow_up.gfx", 32, 20, 32, 48}, {"Gui/shape_arrow_down.gfx", 32, 44, 32, 14},
                              {"Gui/shape_arrow_left.gfx", 20, 32, 48, 32}, {"Gui/shape_arrow_right.gfx", 44, 32, 14, 32}};
  for (const ArrowCase &a : arrows) {
    Picture p;
    ASSERT_TRUE(read(a.name, p));
    EXPECT_EQ(p.at(a.tipX, a.tipY).a, 255) << a.name;
    EXPECT_EQ(p.at(a.baseX, a.baseY).a, 0) << a.name;
  }
  for (const char *name : {"Gui/resize_x.gfx", "Gui/resize_y.gfx", "Gui/resize_ru.gfx", "Gui/resize_rd.gfx", "Gui/resize_column.gfx"}) {
    Picture p;
    ASSERT_TRUE(read(name, p)) << name;
    Dbl sx = 0, sy = 0, sum = 0;
    for (Int y = 0; y < p.h; y++)
      for (Int x = 0; x < p.w; x++) {
        Dbl a = p.at(x, y).a;
        sx += a * (x + 0.5);
        sy += a * (y + 0.5);
        sum += a;
      }
    ASSERT_GT(sum, 0) << name;
    EXPECT_NEAR(sx / sum, p.w * 0.5, 0.25) << name;
    EXPECT_NEAR(sy / sum, p.h * 0.5, 0.25) << name;
    EXPECT_EQ(p.at(p.w / 2, p.h / 2).r, 255) << name << ": white inside";
  }
}

// The browsers' and the project list's entry icons: in colour, outlined, the folders told apart
// by their body (a library green, an application blue), the file a white page.
TEST_F(GuiSkin, EntryIconsAreOutlinedAndTheFoldersDifferInColour) {
  struct IconCase {
    const char *name;
    Int r, g, b; // the body's colour at (32, 40)
  };
  const IconCase cases[] = {{"Gui/folder.gfx", 240, 196, 80}, {"Gui/folder_green.gfx", 80, 190, 80},
                            {"Gui/folder_blue.gfx", 70, 130, 230}, {"Gui/file.gfx", 255, 255, 255}};
  for (const IconCase &c : cases) {
    Picture p;
    ASSERT_TRUE(read(c.name, p)) << c.name;
    EXPECT_EQ(p.type, B8G8R8A8) << c.name;
    EXPECT_EQ(p.w, 64) << c.name;
    EXPECT_EQ(p.mips, TotalMipMaps(p.w, p.h, 1)) << c.name;
    const Color &body = p.at(32, 40);
    EXPECT_EQ(body.a, 255) << c.name;
    EXPECT_NEAR(body.r, c.r, 2) << c.name;
    EXPECT_NEAR(body.g, c.g, 2) << c.name;
    EXPECT_NEAR(body.b, c.b, 2) << c.name;
    EXPECT_EQ(p.at(0, 0).a, 0) << c.name << ": transparent around";
    // The dark outline left of the body, on the row through its middle.
    Int darkest = 255;
    for (Int x = 0; x < 32; x++)
      if (p.at(x, 40).a == 255) darkest = std::min<Int>(darkest, p.at(x, 40).r);
    EXPECT_LT(darkest, 80) << c.name;
  }
  for (Int i = 0; GuiEntryIconFile(i); i++) {
    Picture p;
    EXPECT_TRUE(read(GuiEntryIconFile(i), p)) << GuiEntryIconFile(i);
  }
  EXPECT_EQ(GuiEntryIconFile(5), nullptr);
}

TEST_F(GuiSkin, TheShadowFadesOverItsOuterThird) {
  Picture p;
  ASSERT_TRUE(read("Gui/shadow.gfx", p));
  for (const Color &c : p.px) EXPECT_TRUE(c.r == 0 && c.g == 0 && c.b == 0);
  Int n = p.w;
  EXPECT_LT(p.at(0, n / 2).a, 8);
  EXPECT_LT(p.at(n / 2, n - 1).a, 8);
  EXPECT_EQ(p.at(n / 2, n / 2).a, 255);
  EXPECT_EQ(p.at(Int(n * 0.34f), n / 2).a, 255) << "full from a third in";
  // Falling all the way across the band.
  for (Int x = 1; x < Int(n * 0.33f); x++) EXPECT_GE(p.at(x, n / 2).a, p.at(x - 1, n / 2).a) << x;
}

} // namespace
