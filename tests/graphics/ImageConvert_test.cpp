// Conversion and processing: copies between sizes, types and modes (and their mip counts), bad
// targets, cube folding of strips and squares, halving (a side of 1 keeps its colour), resize
// positions, alignment to one pixel, faded small levels, blur weights, normal maps of float
// heights, alpha of A8 resamples, the copy's exit message, DXT encoding through libsquish.
#include "graphics/Image.h"
#include "graphics/ImageCodecs.h"
#include "math/Color.h"
#include "math/Scalar.h"
#include "misc/App.h"

#include "DisplayFixture.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cstring>

using namespace KV;

namespace {

class ImageConvert : public RecordedDisplay {};

// A soft image whose pixel (x, y) is the colour f(x, y).
template <typename F> void Fill(Image &img, F f) {
  ASSERT_TRUE(img.lock(IMAGE_LOCK_WRITE));
  for (Int y = 0; y < img.lockH; y++)
    for (Int x = 0; x < img.lockW; x++) img.color(x, y, f(x, y));
  img.unlock();
}

Color LevelPixel(const Image &img, Int mip, Int face, Int x, Int y) {
  Image level;
  if (!img.extractMipMap(level, B8G8R8A8, IMAGE_SOFT, mip, face)) return Color(1, 2, 3, 4);
  return level.getColor(x, y);
}

TEST_F(ImageConvert, CopyToItselfWithEverythingKeptChangesNothing) {
  Image img(4, 4, 1, B8G8R8A8, IMAGE_SOFT, 1);
  Fill(img, [](Int x, Int y) { return Color(Byte(x * 10), Byte(y * 10), 5, 255); });
  Byte *data = img.data;
  EXPECT_TRUE(img.copyTry(img, 0, 0, 0, 0, -1, -1, 1, true));
  EXPECT_EQ(img.data, data);
  EXPECT_EQ(img.getColor(3, 2), Color(30, 20, 5, 255));
}

// Float colours to bytes (how the World Editor saves its material weights): clamped, then rounded
// to the nearest of 255 steps, the same as each pixel's colour read and written on its own.
TEST_F(ImageConvert, FloatTripletsToBytesClampAndRoundAsThePixelsDo) {
  const Flt values[] = {-1, 0, 0.001f, 0.5f / 255, 0.499f, 0.5f, 0.50196f, 0.998f, 1, 7};
  const Int n = Int(sizeof(values) / sizeof(values[0]));
  Image f(n, n, 1, F32_3, IMAGE_SOFT, 1);
  ASSERT_TRUE(f.lock(IMAGE_LOCK_WRITE));
  for (Int y = 0; y < n; y++)
    for (Int x = 0; x < n; x++) f.color3DF(x, y, 0, Vec4(values[x], values[y], values[(x + y) % n], 1));
  f.unlock();
  Image b;
  ASSERT_TRUE(f.copyTry(b, -1, -1, -1, R8G8B8, IMAGE_SOFT, 1, 0, false));
  for (Int y = 0; y < n; y++)
    for (Int x = 0; x < n; x++) {
      const Color c = b.getColor(x, y);
      const Byte want[3] = {ColorByte(Sat(values[x]) * 255), ColorByte(Sat(values[y]) * 255), ColorByte(Sat(values[(x + y) % n]) * 255)};
      ASSERT_EQ(c, Color(want[0], want[1], want[2], 255)) << x << ", " << y;
    }
  EXPECT_EQ(b.getColor(9, 5), Color(255, 128, 127, 255)); // 7, 0.5 and 0.499
}

TEST_F(ImageConvert, MipCountsOfCopiesFollowTheSourceChain) {
  Image dxt;
  ASSERT_TRUE(dxt.createTry(256, 256, 1, DXT5, IMAGE_2D, 0, false));
  ASSERT_EQ(dxt.mips, 9);
  Image soft(256, 256, 1, B8G8R8A8, IMAGE_SOFT, 1);
  Fill(soft, [](Int x, Int y) { return Color(Byte(x), Byte(y), 128, 255); });
  ASSERT_TRUE(dxt.injectMipMap(soft, 0, 0));

  struct Case {
    Int w, h, mips;
  };
  const Case cases[] = {{256, 256, 9}, {100, 100, 7}};
  for (const Case &c : cases) {
    Image out;
    ASSERT_TRUE(dxt.copyTry(out, c.w, c.h, -1, B8G8R8A8, -1, -1, 1, true)) << c.w;
    EXPECT_EQ(out.mips, c.mips) << c.w;
    EXPECT_EQ(out.mode, IMAGE_2D);
  }
  // The same size keeps the decoded pixels: DXT5's colour endpoints are within a few steps.
  Image out;
  ASSERT_TRUE(dxt.copyTry(out, -1, -1, -1, B8G8R8A8, IMAGE_SOFT, -1, 1, true));
  EXPECT_NEAR(out.getColor(200, 40).r, 200, 12);
  EXPECT_NEAR(out.getColor(200, 40).g, 40, 12);
  EXPECT_EQ(out.getColor(200, 40).a, 255);
}

TEST_F(ImageConvert, BadTargetsFailAndKeepTheDestination) {
  Image src(8, 8, 1, B8G8R8A8, IMAGE_SOFT, 1), dest(2, 2, 1, L8, IMAGE_SOFT, 1);
  EXPECT_FALSE(src.copyTry(dest, -1, -1, -1, -1, IMAGE_RT, -1, 1, true));
  EXPECT_FALSE(src.copyTry(dest, -1, -1, -1, -1, IMAGE_CUBE, -1, 1, true)); // not a cube
  EXPECT_FALSE(src.copyTry(dest, -1, -1, -1, -1, IMAGE_DS, -1, 1, true));
  EXPECT_EQ(dest.type, L8);
  EXPECT_EQ(dest.w, 2);
  Image cube;
  ASSERT_TRUE(cube.createCubeTry(8, B8G8R8A8, 1, true));
  EXPECT_FALSE(cube.copyTry(dest, -1, -1, -1, -1, IMAGE_2D, -1, 1, true));
  Image strip;
  EXPECT_TRUE(strip.fromCube(cube, -1, IMAGE_SOFT));
  EXPECT_EQ(strip.w, 48);
  EXPECT_EQ(strip.h, 8);
}

TEST_F(ImageConvert, ToCubeFoldsAStripBySlotAndASquareOntoEveryFace) {
  Image strip(600, 100, 1, B8G8R8A8, IMAGE_SOFT, 1);
  Fill(strip, [](Int x, Int) { return Color(Byte(x / 100 * 40), Byte(x % 100), 0, 255); });
  Image cube;
  ASSERT_TRUE(cube.toCube(strip, -1));
  EXPECT_EQ(cube.mode, IMAGE_CUBE);
  EXPECT_EQ(cube.w, 100);
  const Int faceOfSlot[6] = {1, 4, 0, 5, 3, 2};
  for (Int n = 0; n < 6; n++) {
    EXPECT_EQ(LevelPixel(cube, 0, faceOfSlot[n], 7, 3), Color(Byte(n * 40), 7, 0, 255)) << n;
  }
  // +X (face 0) is x 200..299.
  EXPECT_EQ(LevelPixel(cube, 0, 0, 99, 0), Color(80, 99, 0, 255));

  Image square(16, 16, 1, B8G8R8A8, IMAGE_SOFT, 1);
  Fill(square, [](Int x, Int y) { return Color(Byte(x * 16), Byte(y * 16), 9, 255); });
  ASSERT_TRUE(cube.toCube(square, -1));
  for (Int f = 0; f < 6; f++) EXPECT_EQ(LevelPixel(cube, 0, f, 5, 11), Color(80, 176, 9, 255)) << f;

  // Unfolded again, the strip holds the faces in their slots.
  Image back;
  ASSERT_TRUE(back.toCube(strip, -1));
  Image unfolded;
  ASSERT_TRUE(unfolded.fromCube(back, -1, IMAGE_SOFT));
  EXPECT_EQ(unfolded.getColor(250, 60), strip.getColor(250, 60));
  EXPECT_EQ(unfolded.getColor(599, 99), strip.getColor(599, 99));
}

TEST_F(ImageConvert, DownSampleAveragesAndASideOfOneKeepsItsColour) {
  // Fixed: the missing column read as (0, 0, 0, 0) and halved colour and alpha of thin levels.
  Image thin(1, 4, 1, B8G8R8A8, IMAGE_SOFT, 1);
  Fill(thin, [](Int, Int y) { return y < 2 ? Color(200, 100, 50, 255) : Color(0, 0, 0, 255); });
  thin.downSample();
  ASSERT_EQ(thin.w, 1);
  ASSERT_EQ(thin.h, 2);
  EXPECT_EQ(thin.getColor(0, 0), Color(200, 100, 50, 255));
  EXPECT_EQ(thin.getColor(0, 1), Color(0, 0, 0, 255));

  struct Case {
    Byte alphaWeight;
    Bool keepCoverage;
    Color expect;
  };
  // Pixels (255, 0, 0, 255), (0, 0, 255, 0), (0, 255, 0, 255), (0, 0, 0, 0).
  const Case cases[] = {
      {0, false, Color(64, 64, 64, 128)},   // (sum + 2) >> 2
      {1, false, Color(128, 128, 0, 128)},  // colours weighted by alpha: (255 * 255 + 255) / 510
      {0, true, Color(64, 64, 64, 153)},    // 0.6 between each pair, then between the pairs
  };
  for (const Case &c : cases) {
    Image img(2, 2, 1, B8G8R8A8, IMAGE_SOFT, 1);
    const Color px[4] = {Color(255, 0, 0, 255), Color(0, 0, 255, 0), Color(0, 255, 0, 255), Color(0, 0, 0, 0)};
    Fill(img, [&](Int x, Int y) { return px[y * 2 + x]; });
    img.downSample(c.alphaWeight, c.keepCoverage);
    EXPECT_EQ(img.getColor(0, 0), c.expect) << Int(c.alphaWeight) << c.keepCoverage;
  }
}

TEST_F(ImageConvert, MipChainsOfThinTexturesKeepTheirColour) {
  Image tex;
  ASSERT_TRUE(tex.createTry(1, 8, 1, B8G8R8A8, IMAGE_2D, 0, false));
  ASSERT_EQ(tex.mips, 4);
  Image soft(1, 8, 1, B8G8R8A8, IMAGE_SOFT, 1);
  Fill(soft, [](Int, Int) { return Color(90, 60, 30, 200); });
  ASSERT_TRUE(tex.injectMipMap(soft, 0, 0));
  tex.updateMipMaps();
  EXPECT_EQ(LevelPixel(tex, 3, 0, 0, 0), Color(90, 60, 30, 200));
}

TEST_F(ImageConvert, MipLevelsOfCompressedAndFloatTextures) {
  // DXT levels are decoded, halved and encoded again.
  Image dxt;
  ASSERT_TRUE(dxt.createTry(16, 16, 1, DXT5, IMAGE_2D, 0, false));
  Image soft(16, 16, 1, B8G8R8A8, IMAGE_SOFT, 1);
  Fill(soft, [](Int, Int) { return Color(255, 0, 0, 255); }); // a colour 565 holds exactly
  ASSERT_TRUE(dxt.injectMipMap(soft, 0, 0));
  dxt.updateMipMaps();
  for (Int m = 1; m < dxt.mips; m++) EXPECT_EQ(LevelPixel(dxt, m, 0, 0, 0), Color(255, 0, 0, 255)) << m;
  // Float levels average in floats, not in bytes.
  Image f;
  ASSERT_TRUE(f.createTry(2, 1, 1, F32, IMAGE_2D, 0, false));
  ASSERT_TRUE(f.lock(IMAGE_LOCK_WRITE));
  f.pixelF(0, 0, 0.1f);
  f.pixelF(1, 0, 0.3001f);
  f.unlock();
  f.updateMipMaps();
  ASSERT_TRUE(f.lock(IMAGE_LOCK_READ, 1));
  EXPECT_NEAR(f.getPixelF(0, 0), 0.20005f, 1e-6f);
  f.unlock();
}

TEST_F(ImageConvert, ResizeSamplesPixelCentresAndAlignsToOnePixel) {
  Image img(4, 1, 1, L8, IMAGE_SOFT, 1);
  for (Int x = 0; x < 4; x++) img.pixel(x, 0, UInt(10 + x * 10));
  img.resize(2, 1, 0, false); // positions 0.5 and 2.5 round to pixels 1 and 3
  ASSERT_EQ(img.w, 2);
  EXPECT_EQ(img.getPixel(0, 0), 20u);
  EXPECT_EQ(img.getPixel(1, 0), 40u);

  // Fixed: alignCorners to a side of 1 divided by zero.
  Image one(4, 4, 1, L8, IMAGE_SOFT, 1);
  for (Int i = 0; i < 16; i++) one.pixel(i % 4, i / 4, 100);
  one.resize(1, 1, 1, true);
  ASSERT_EQ(one.w, 1);
  EXPECT_EQ(one.getPixel(0, 0), 100u);
}

TEST_F(ImageConvert, ResamplingIntoA8TakesAlpha) {
  // Fixed: a different size read red into A8, the same size alpha.
  Image src(4, 4, 1, B8G8R8A8, IMAGE_SOFT, 1);
  Fill(src, [](Int, Int) { return Color(10, 20, 30, 222); });
  for (Int side : {4, 2}) {
    Image a8;
    ASSERT_TRUE(src.copyTry(a8, side, side, -1, A8, IMAGE_SOFT, 1, 1, false));
    EXPECT_EQ(a8.getPixel(1, 1), 222u) << side;
  }
}

TEST_F(ImageConvert, FadeSmallMipsLeavesLargeLevelsAndFlattensTinyOnes) {
  Image tex;
  ASSERT_TRUE(tex.createTry(256, 256, 1, B8G8R8A8, IMAGE_2D, 0, false));
  Image soft(256, 256, 1, B8G8R8A8, IMAGE_SOFT, 1);
  Fill(soft, [](Int, Int) { return Color(228, 28, 128, 255); });
  ASSERT_TRUE(tex.injectMipMap(soft, 0, 0));
  tex.updateMipMaps();
  tex.fadeSmallMips();
  EXPECT_EQ(LevelPixel(tex, 0, 0, 0, 0), Color(228, 28, 128, 255));
  EXPECT_EQ(LevelPixel(tex, 1, 0, 0, 0), ColorLerp(Color(128, 128, 128, 128), Color(228, 28, 128, 255), 0.66f));
  EXPECT_EQ(LevelPixel(tex, 2, 0, 0, 0), ColorLerp(Color(128, 128, 128, 128), Color(228, 28, 128, 255), 0.33f));
  EXPECT_EQ(LevelPixel(tex, 3, 0, 0, 0), Color(128, 128, 128, 128));
  EXPECT_EQ(LevelPixel(tex, 8, 0, 0, 0), Color(128, 128, 128, 128));
}

TEST_F(ImageConvert, BlurWeighsNeighboursByTheFalloff) {
  Image img(5, 1, 1, L8, IMAGE_SOFT, 1);
  img.pixel(2, 0, 255);
  img.blur(1, true);
  Int side = Round(WyvillFalloff(0.5f) * 255), total = 255 + 2 * side;
  EXPECT_EQ(img.getPixel(2, 0), UInt((255 * 255 + total / 2) / total));
  EXPECT_EQ(img.getPixel(1, 0), UInt((255 * side + total / 2) / total));
  EXPECT_EQ(img.getPixel(3, 0), img.getPixel(1, 0));
  EXPECT_EQ(img.getPixel(0, 0), 0u);
  // At a clamped edge the weights are those of the taps inside.
  Image edge(3, 1, 1, L8, IMAGE_SOFT, 1);
  edge.pixel(0, 0, 200);
  edge.blur(1, true);
  EXPECT_EQ(edge.getPixel(0, 0), UInt((200 * 255 + (255 + side) / 2) / (255 + side)));
}

TEST_F(ImageConvert, BumpToNormalReadsFloatHeightsByValue) {
  // Fixed: float heights were read as their bits.
  Image h(3, 1, 1, F32, IMAGE_SOFT, 1);
  h.pixelF(0, 0, 0.0f);
  h.pixelF(1, 0, 0.5f);
  h.pixelF(2, 0, 1.0f);
  Image n;
  h.bumpToNormal(n, 1.0f);
  ASSERT_EQ(n.type, B8G8R8A8);
  Color c = n.getColor(1, 0); // dx = 0 - 1, dy = 0
  Vec v = Normalize(Vec(-1, 0, 2));
  EXPECT_EQ(c.r, Byte(Round(v.x * 127) + 128));
  EXPECT_EQ(c.g, 128);
  EXPECT_EQ(c.b, Byte(Round(v.z * 127) + 128));
  EXPECT_EQ(c.a, 128); // Round(0.5 * 255)
}

TEST_F(ImageConvert, ColourOperations) {
  Image img(2, 1, 1, B8G8R8A8, IMAGE_SOFT, 1);
  img.color(0, 0, Color(50, 100, 0, 255));
  img.color(1, 0, Color(150, 100, 255, 51));
  Vec4 lo, hi;
  ASSERT_TRUE(img.colorRange(lo, hi));
  EXPECT_NEAR(lo.x, 50 / 255.0f, 1e-6f);
  EXPECT_NEAR(hi.x, 150 / 255.0f, 1e-6f);
  img.normalize(true, true, false, false);
  EXPECT_EQ(img.getColor(0, 0), Color(0, 100, 0, 255));
  EXPECT_EQ(img.getColor(1, 0), Color(255, 100, 255, 51));
  img.divideByAlpha();
  EXPECT_EQ(img.getColor(1, 0), Color(255, 255, 255, 51)); // min(c * 255 / 51, 255)
  Image rgb(1, 1, 1, R8G8B8, IMAGE_SOFT, 1);
  rgb.color(0, 0, Color(10, 90, 40, 255));
  rgb.alphaFromColor();
  EXPECT_EQ(rgb.type, B8G8R8A8);
  EXPECT_EQ(rgb.getColor(0, 0), Color(10, 90, 40, 90));
}

TEST_F(ImageConvert, EncodeDxtMatchesLibsquishPerBlock) {
  Image src(8, 4, 1, R8G8B8A8, IMAGE_SOFT, 1);
  Fill(src, [](Int x, Int y) { return Color(Byte(x * 30), Byte(y * 60), Byte(255 - x * 20), Byte(x < 4 ? 255 : 100)); });
  Image dxt;
  ASSERT_TRUE(dxt.createTry(8, 4, 1, DXT5, IMAGE_SOFT, 1, false));
  ASSERT_TRUE(EncodeDXT(src, dxt, 0, false, false));
  Byte block[16];
  Byte rgba[64];
  for (Int y = 0; y < 4; y++)
    for (Int x = 0; x < 4; x++) {
      Color c = src.getColor(4 + x, y);
      Byte *p = rgba + (y * 4 + x) * 4;
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  squish::Compress(rgba, block, squish::kDxt5 | squish::kColourRangeFit);
  EXPECT_EQ(0, std::memcmp(dxt.data + 16, block, 16));
}

TEST_F(ImageConvert, CopyEndsTheProgramWithItsMessage) {
  EXPECT_EXIT(
      {
        Image src(4, 4, 1, B8G8R8A8, IMAGE_SOFT, 1);
        Image dest;
        src.copy(dest, -1, -1, -1, -1, IMAGE_RT);
      },
      testing::ExitedWithCode(255), "Can't copy texture");
}

} // namespace
