// The cursor image: a hardware cursor of 32 x 32 pixels with its hot spot at the top-left pixel,
// none while the mouse is exclusive, made again after a display reset (the requests as the window
// layer records them: the offscreen driver has no cursors to show); the engine-drawn cursor.
#include "input/Mouse.h"
#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "port/gpu/RecordingDevice.h"
#include "misc/App.h"
#include "port/window/MouseInput.h"

#include "graphics/DisplayFixture.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

namespace KV {
namespace {

class MouseCursor : public RecordedDisplay {
 protected:
  KV::Test::TempDir dir{"kvcursor"};
  ImageRef image;
  UInt savedFlags = 0;

  void SetUp() override {
    RecordedDisplay::SetUp();
    savedFlags = App.flags;
    Image img(64, 64, 1, B8G8R8A8, IMAGE_SOFT, 1);
    for (Int y = 0; y < 64; y++)
      for (Int x = 0; x < 64; x++) img.color(x, y, x < 32 && y < 32 ? Color(200, 100, 50, 255) : Color(0, 0, 0, 0));
    ASSERT_TRUE(img.saveFile(KV::Test::S(dir / "arrow.gfx")));
    image.get(KV::Test::S(dir / "arrow.gfx"));
    ASSERT_TRUE(image);
  }
  void TearDown() override {
    Mouse.cursor(ImageRef(), false);
    image.clear();
    ImageStore.del();
    App.flags = savedFlags;
    RecordedDisplay::TearDown();
  }
};

TEST_F(MouseCursor, A64PixelImageGivesA32PixelCursorWithItsHotSpotTopLeft) {
  Int asked = MouseInput::CursorLog.asked;
  Mouse.cursor(image, true);
  EXPECT_EQ(MouseInput::CursorLog.asked, asked + 1);
  EXPECT_EQ(MouseInput::CursorLog.w, 32);
  EXPECT_EQ(MouseInput::CursorLog.h, 32);
  EXPECT_EQ(MouseInput::CursorLog.hotX, 0);
  EXPECT_EQ(MouseInput::CursorLog.hotY, 0);
  EXPECT_EQ(MouseInput::CursorLog.firstPixel, 50u | 100u << 8 | 200u << 16 | 255u << 24); // b, g, r, a
  EXPECT_TRUE(Mouse.hardwareCursorWanted);
  Mouse.cursor(image, true); // unchanged: nothing made again
  EXPECT_EQ(MouseInput::CursorLog.asked, asked + 1);
  Mouse.cursor(image, false);
  EXPECT_EQ(MouseInput::CursorLog.asked, asked + 1);
  EXPECT_FALSE(Mouse.iconInUse);
  EXPECT_EQ(Mouse.image.resource(), image.resource());
}

TEST_F(MouseCursor, AnExclusiveMouseGetsNoHardwareCursor) {
  App.flags |= APP_EXCLUSIVE_MOUSE;
  Int asked = MouseInput::CursorLog.asked;
  Mouse.cursor(image, true);
  EXPECT_EQ(MouseInput::CursorLog.asked, asked);
  EXPECT_FALSE(Mouse.iconInUse);
  EXPECT_EQ(Mouse.image.resource(), image.resource()); // the engine draws it
}

TEST_F(MouseCursor, AResetMakesTheCursorAgain) {
  Mouse.cursor(image, true);
  Int asked = MouseInput::CursorLog.asked;
  ASSERT_EQ(Display.reset(), RESET_OK);
  EXPECT_EQ(MouseInput::CursorLog.asked, asked + 1);
  EXPECT_EQ(MouseInput::CursorLog.w, 32);
  EXPECT_EQ(Mouse.image.resource(), image.resource());
  // Without a hardware cursor wanted, a reset asks for none.
  Mouse.cursor(image, false);
  asked = MouseInput::CursorLog.asked;
  ASSERT_EQ(Display.reset(), RESET_OK);
  EXPECT_EQ(MouseInput::CursorLog.asked, asked);
}

// Without a hardware cursor the engine draws the image at its pixel size, top-left at the mouse's
// pixel; with one in use, or outside the window, it draws nothing.
TEST_F(MouseCursor, TheEngineDrawsTheImageWithoutAHardwareCursor) {
  DrawBatch.create();
  Mouse.cursor(image, false);
  Mouse.inWindow = true;
  Mouse.shown = true;
  Mouse.pos = Vec2(0.1f, 0.2f);
  std::vector<Byte> &bytes = *GPU::RecordingDevice::bufferBytes(DrawBatch.vertexBuffer.buffer);
  auto sent = [&] {
    std::fill(bytes.begin(), bytes.end(), 0xEE);
    Mouse.drawCursor();
    return bytes[0] != 0xEE;
  };
  ASSERT_TRUE(sent());
  const Vtx2DTex *v = reinterpret_cast<const Vtx2DTex *>(bytes.data());
  Vec2 p = Mouse.pos;
  AlignToPixel(p);
  Vec2 size = PixelToScreenSize(VecI2(64, 64));
  EXPECT_FLOAT_EQ(v[0].pos.x, p.x); // top-left
  EXPECT_FLOAT_EQ(v[0].pos.y, p.y);
  EXPECT_FLOAT_EQ(v[3].pos.x, p.x + size.x);
  EXPECT_FLOAT_EQ(v[3].pos.y, p.y - size.y);
  EXPECT_FLOAT_EQ(v[3].tex.x, 1);
  Mouse.inWindow = false;
  EXPECT_FALSE(sent());
  Mouse.inWindow = true;
  Mouse.iconInUse = true; // a hardware cursor shows it (the offscreen driver makes none)
  EXPECT_FALSE(sent());
  Mouse.iconInUse = false;
}

} // namespace
} // namespace KV
