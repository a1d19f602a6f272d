// MLAA on the GL device with the data builder's area map: a staircase edge (runs of three pixels)
// gets blended steps (most step pixels leave both sides' colours, each column's white follows the
// straight edge the steps stand for), flat colour away from the edge stays exact, and each column
// keeps about its amount of white (the map gives both sides of a step the same area); a golden.
#include "tools/databuild/mlaa/MlaaAreaMap.h"

#include "graphics/Display.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/View.h"
#include "misc/File.h"
#include "port/os/Utf8.h"

#include "graphics/HeadlessDisplay.h"
#include "Golden.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace KV;

namespace {

class MlaaGpu : public HeadlessDisplay {
 protected:
  void TearDown() override {
    Display.settings.edgeSoften = 0;
    Renderer.mlaaAreaMap = nullptr;
    EXPECT_EQ(D3DDevice->takeError(), 0u);
  }
};

Bool White(Int x, Int y) { return y > x / 3 + 10; }

TEST_F(MlaaGpu, StaircaseStepsBlendAndColumnsKeepTheirWhite) {
  KV::Test::TempDir dir("mlaa");
  ASSERT_TRUE(BuildMlaaAreaMap(dir.path));
  File f;
  Image soft;
  std::string name = dir / "gfx/fx/MLAA Area Map.gfx";
  ASSERT_TRUE(f.read(Str(OS::TextFromUtf8(name.c_str()).c_str())));
  ASSERT_TRUE(soft.load(f));
  DisplayLockScope lock;
  Display.view(RectangleI(0, 0, 64, 64), 0.1f, 100, Vec2(0, 1.5707964f), 0);
  Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
  Image map, picture;
  auto upload = [](Image &img, Int w, Int h, auto colour) {
    if (!img.createTry(w, h, 1, B8G8R8A8, IMAGE_2D, 1, false) || !img.lock(IMAGE_LOCK_WRITE)) return false;
    for (Int y = 0; y < h; y++)
      for (Int x = 0; x < w; x++) img.color(x, y, colour(x, y));
    img.unlock();
    return true;
  };
  ASSERT_TRUE(soft.lock(IMAGE_LOCK_READ));
  ASSERT_TRUE(upload(map, soft.w, soft.h, [&](Int x, Int y) { return soft.getColor(x, y); }));
  soft.unlock();
  ASSERT_TRUE(upload(picture, 64, 64, [](Int x, Int y) { return White(x, y) ? Color(255, 255, 255, 255) : Color(0, 0, 0, 255); }));
  Renderer.mlaaAreaMap = &map;
  Display.settings.edgeSoften = 4;
  ASSERT_TRUE(Renderer.edgeSoftenAvailable());

  // The picture into mainColor, texel for texel; the stencil starts clear, as the frame leaves it.
  Renderer.setTarget(&Renderer.mainColor, &Renderer.mainDepth, true);
  ClearDepthStencil(0);
  SetAlphaMode(0);
  ShaderImage *col = MainShader.params.image(SLOT_COL);
  SamplerState *was = col->sampler;
  col->sampler = &SamplerPointClamp;
  Renderer.copyTechnique()->drawQuad(&picture);
  col->sampler = was;
  Image *r = Renderer.antiAlias(&Renderer.mainColor);
  ASSERT_EQ(r, &Renderer.mainNormal);

  ASSERT_TRUE(Renderer.capture(r));
  ASSERT_TRUE(Renderer.captureImage.lock(IMAGE_LOCK_READ));
  Int blended = 0, pure = 0, stepPixels = 0;
  for (Int x = 3; x < 60; x++) {
    Int sum = 0, want = 0;
    for (Int y = 0; y < 64; y++) {
      Int v = Renderer.captureImage.getColor(x, y).r;
      sum += v;
      want += White(x, y) ? 255 : 0;
      if (std::abs(y - (x / 3 + 10)) > 1) {
        EXPECT_EQ(v, White(x, y) ? 255 : 0) << x << "," << y << " lies away from the edge";
      }
      blended += v > 5 && v < 250;
      // The step's pixels: the last black and the first white row of the column.
      if (y == x / 3 + 10 || y == x / 3 + 11) {
        stepPixels++;
        pure += v <= 2 || v >= 253;
      }
    }
    EXPECT_NEAR(sum, want, 128) << "column " << x;
    // Softened: the column's white follows the line through the middles of the steps,
    // y = 10.5 + x / 3 (the staircase itself is up to 2/3 of a pixel off it).
    Flt line = 10.5f + (x + 0.5f) / 3;
    EXPECT_NEAR(sum / 255.0f, 64 - line, 0.25f) << "column " << x << " against the edge's line";
  }
  // On the staircase every step pixel is one side's colour; softened, at most half of them are.
  EXPECT_LE(pure * 2, stepPixels) << pure << " of " << stepPixels << " step pixels keep a side's colour";
  std::vector<Byte> red(64 * 64);
  for (Int y = 0; y < 64; y++)
    for (Int x = 0; x < 64; x++) red[size_t(y) * 64 + x] = Renderer.captureImage.getColor(x, y).r;
  Renderer.captureImage.unlock();
  EXPECT_GT(blended, 30);

  // Against the golden: within 2 on all but 1 % of the pixels.
  std::vector<Byte> drawn(size_t(64) * 64 * 4, 255);
  for (size_t i = 0; i < red.size(); i++) drawn[i * 4] = drawn[i * 4 + 1] = drawn[i * 4 + 2] = red[i];
  KV::Test::ExpectGoldenRgba(drawn, 64, 64, KV::Test::GoldenFolder(__FILE__), "mlaa_staircase.png", 2, 0.01f);
}

} // namespace
