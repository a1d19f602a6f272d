// The image converter: PNG to a DXT5 ".gfx" with its mip chain and back to PNG, within the
// tolerance of DXT5 on a smooth picture; a type by name; wrong command lines.
#include "graphics/Display.h"
#include "graphics/Image.h"
#include "port/gpu/RecordingDevice.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace KV;

namespace {

int RunTool(const std::string &args) { return WEXITSTATUS(std::system((std::string(KV_IMAGE_TOOL) + " " + args + " 2>/dev/null").c_str())); }

TEST(ImageTool, PngToDxt5GfxAndBack) {
  KV::Test::TempDir dir("kvimagetool");
  Image src(64, 32, 1, B8G8R8A8, IMAGE_SOFT, 1);
  for (Int y = 0; y < 32; y++)
    for (Int x = 0; x < 64; x++) src.color(x, y, Color(Byte(x * 4), Byte(y * 8), Byte(128 + x), Byte(255 - y * 4)));
  ASSERT_TRUE(src.exportPNG(KV::Test::S(dir / "in.png")));
  ASSERT_EQ(RunTool(dir / "in.png " + dir / "out.gfx --type DXT5"), 0);
  ASSERT_EQ(RunTool(dir / "out.gfx " + dir / "back.png"), 0);

  GPU::RecordingDevice device;
  D3DDevice = &device;
  {
    Image gfx;
    ASSERT_TRUE(gfx.loadFile(KV::Test::S(dir / "out.gfx")));
    EXPECT_EQ(gfx.type, DXT5);
    EXPECT_EQ(gfx.mode, IMAGE_2D);
    EXPECT_EQ(gfx.mips, 7);
  }
  D3DDevice = nullptr;
  Image back;
  ASSERT_TRUE(back.importAny(KV::Test::S(dir / "back.png"), -1, -1, -1));
  ASSERT_EQ(back.w, 64);
  Int worst = 0;
  for (Int y = 0; y < 32; y++)
    for (Int x = 0; x < 64; x++) {
      Color a = back.getColor(x, y), b = src.getColor(x, y);
      worst = Max(worst, Max(Max(Abs(a.r - b.r), Abs(a.g - b.g)), Max(Abs(a.b - b.b), Abs(a.a - b.a))));
    }
  EXPECT_LE(worst, 16); // DXT5 by the fast range fit of ramps rising 32 steps across a block

  // One level and a type by name: a software L8 image.
  ASSERT_EQ(RunTool(dir / "in.png " + dir / "grey.gfx --type l8 --mips 1"), 0);
  Image grey;
  ASSERT_TRUE(grey.loadFile(KV::Test::S(dir / "grey.gfx")));
  EXPECT_EQ(grey.type, L8);
  EXPECT_EQ(grey.mode, IMAGE_SOFT);
}

TEST(ImageTool, WrongCommandLinesAndMissingFiles) {
  KV::Test::TempDir dir("kvimagetool");
  EXPECT_EQ(RunTool(""), 2);
  EXPECT_EQ(RunTool("a.png"), 2);
  EXPECT_EQ(RunTool("a.png b.gfx --type NOPE"), 2);
  EXPECT_EQ(RunTool(dir / "missing.png " + dir / "b.gfx"), 1);
}

} // namespace
