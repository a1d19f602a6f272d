// The renderer's targets and the screen fade on the GL device: the fade draws its capture over the
// frame by "Step", and a fade without the screen captures the frame drawn after the call. A
// deferred frame with motion blur from velocities starts the sky with none.
#include "graphics/Renderer.h"

#include "graphics/Display.h"
#include "graphics/View.h"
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

// With velocities in use and "MotionBlurSkyVel" off nothing draws the sky's velocities: the first
// pass clears them to none, so the last frame's do not smear the sky.
TEST_F(RendererGpu, TheFirstPassClearsTheVelocitiesTheSkyKeeps) {
  DisplaySettings &s = Display.settings;
  const DisplaySettings saved = s;
  DisplayLockScope lock;
  Display.view(RectangleI(0, 0, 64, 64), 0.1f, 100, Vec2(0, 1.5707964f), 0);
  Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
  s.motionMode = 2;
  s.motionSkyVel = false;
  ASSERT_TRUE(Renderer.velocityUsed());
  Renderer.velocity.clear(Vec4(1, 0.25f, 0, 1)); // the frame before moved fast
  Renderer.render([] {});
  ASSERT_TRUE(Renderer.capture(&Renderer.velocity));
  Image &v = Renderer.captureImage;
  ASSERT_TRUE(v.lock(IMAGE_LOCK_READ));
  Int moving = 0;
  for (Int y = 0; y < 64; y++)
    for (Int x = 0; x < 64; x++) {
      const Color c = v.getColor(x, y);
      moving += std::abs(c.r - 128) > 1 || std::abs(c.g - 128) > 1 || std::abs(c.b - 128) > 1 || c.a != 0;
    }
  v.unlock();
  EXPECT_EQ(moving, 0) << "sky pixels that kept a velocity";
  s = saved;
}

} // namespace
