// The renderer's targets and the screen fade on the GL device: the fade draws its capture over the
// frame by "Step", and a fade without the screen captures the frame drawn after the call.
#include "graphics/Renderer.h"

#include "graphics/Display.h"
#include "misc/Clock.h"

#include "HeadlessDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace KV;

namespace {

class RendererGpu : public HeadlessDisplay {
 protected:
  void TearDown() override {
    Renderer.startFade(0, false);
    EXPECT_EQ(D3DDevice->takeError(), 0u);
  }
  static std::vector<Byte> readBack() {
    std::vector<Byte> p(size_t(64) * 64 * 4);
    DisplayLockScope lock;
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, 64, 64, p.data()));
    return p;
  }
  static Bool near(const Byte *px, Int r, Int g, Int b, Int tolerance) {
    return std::abs(px[0] - r) <= tolerance && std::abs(px[1] - g) <= tolerance && std::abs(px[2] - b) <= tolerance;
  }
  static void clear(Color c) {
    DisplayLockScope lock;
    ClearColor(c);
  }
};

TEST_F(RendererGpu, TargetsExistAtTheDisplaySize) {
  EXPECT_TRUE(Renderer.mainColor.is());
  EXPECT_TRUE(Renderer.linearDepth.is());
  EXPECT_TRUE(Renderer.depthReadable);
  EXPECT_EQ(Renderer.fadeImage.w, 64);
  EXPECT_EQ(Renderer.targets[0], Renderer.mainImage);
}

TEST_F(RendererGpu, FadeAtHalfStepIsHalfOfEach) {
  clear(Color(255, 0, 0, 255));
  Renderer.startFade(1, true); // the screen now
  ASSERT_TRUE(Renderer.fading);
  clear(Color(0, 0, 255, 255));
  Clock.delta = 0.5f;
  Renderer.update();
  EXPECT_FLOAT_EQ(Renderer.fadeProgress, 0.5f);
  {
    DisplayLockScope lock;
    Renderer.drawFade();
  }
  std::vector<Byte> p = readBack();
  EXPECT_TRUE(near(&p[(32 * 64 + 32) * 4], 128, 0, 127, 1)) << Int(p[(32 * 64 + 32) * 4]) << " " << Int(p[(32 * 64 + 32) * 4 + 2]);
  Renderer.update(); // the second half ends it
  EXPECT_FALSE(Renderer.fading);
  Clock.delta = 0;
}

TEST_F(RendererGpu, FadeWithoutTheScreenCapturesTheNextFrame) {
  clear(Color(0, 255, 0, 255)); // the frame before the call
  Renderer.startFade(1, false);
  EXPECT_FALSE(Renderer.fading);
  EXPECT_TRUE(Renderer.fadeCapture);
  clear(Color(255, 255, 0, 255)); // the next frame
  {
    DisplayLockScope lock;
    Renderer.drawFade(); // its end: the capture
  }
  EXPECT_TRUE(Renderer.fading);
  EXPECT_FALSE(Renderer.fadeCapture);
  clear(Color(0, 0, 0, 255));
  {
    DisplayLockScope lock;
    Renderer.drawFade(); // progress 0: the capture covers the frame
  }
  std::vector<Byte> p = readBack();
  EXPECT_TRUE(near(&p[(10 * 64 + 10) * 4], 255, 255, 0, 0));
}

} // namespace
