// The base-image builder: where alpha comes from, when base1 is made, and what the material
// takes from its images. Textures are made on the recording device.
#include "mesh/Material.h"

#include "graphics/Display.h"
#include "misc/FileSystem.h"
#include "port/gpu/RecordingDevice.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace KV {
namespace {

class BaseBuilder : public testing::Test {
 protected:
  GPU::RecordingDevice device;
  KV::Test::TempDir dir;
  Str name;

  void SetUp() override {
    InitMaterials();
    D3DDevice = &device;
    name = KV::Test::S(dir / "stone");
  }
  void TearDown() override {
    ImageStore.del();
    D3DDevice = nullptr;
  }

  // A 4 x 4 software image of a type whose pixel (x, y) is f(x, y).
  template <typename F> static void Fill(Image &img, Int type, F f) {
    img.create(4, 4, 1, type, IMAGE_SOFT, 1);
    for (Int y = 0; y < 4; y++)
      for (Int x = 0; x < 4; x++) img.color(x, y, f(x, y));
  }
  static Byte AlphaAt(const ImageRef &ref, Int x, Int y) {
    Image &img = *ref.resource();
    EXPECT_TRUE(img.lock(IMAGE_LOCK_READ));
    Byte a = img.getColor(x, y).a;
    img.unlock();
    return a;
  }
};

TEST_F(BaseBuilder, OpaqueColourAlphaIsDropped) {
  Image color;
  Fill(color, R8G8B8A8, [](Int, Int) { return Color(200, 100, 50, 254); });
  Material m;
  m.reset();
  m.technique = MTECH_ALPHA_TEST;
  ASSERT_TRUE(m.buildBase(&color, nullptr, nullptr, nullptr, nullptr, nullptr, name, false, false, false));
  EXPECT_TRUE(m.base0);
  EXPECT_FALSE(m.base1);
  EXPECT_EQ(AlphaAt(m.base0, 1, 1), 255);
  EXPECT_EQ(m.technique, MTECH_DEFAULT); // no alpha: a technique that uses alpha becomes Default
  EXPECT_FALSE(PathExists(name + ".n.gfx"));
}

TEST_F(BaseBuilder, ColourAlphaBecomesTheAlpha) {
  Image color;
  Fill(color, R8G8B8A8, [](Int x, Int) { return Color(200, 100, 50, Byte(x * 60)); });
  Material m;
  m.reset();
  ASSERT_TRUE(m.buildBase(&color, nullptr, nullptr, nullptr, nullptr, nullptr, name, false, false, false));
  EXPECT_EQ(AlphaAt(m.base0, 2, 0), 120);
  EXPECT_EQ(m.technique, MTECH_ALPHA_TEST);
  EXPECT_FLOAT_EQ(m.color.w, 0.9f);
}

TEST_F(BaseBuilder, OpaqueAlphaImageWithAlphaBitsGivesItsBrightness) {
  Image color, alpha, alphaRgb;
  Fill(color, R8G8B8, [](Int, Int) { return Color(10, 20, 30, 255); });
  // Opaque everywhere, dark somewhere: its brightness is the alpha.
  Fill(alpha, R8G8B8A8, [](Int x, Int) { return x == 0 ? Color(40, 40, 40, 255) : Color(255, 255, 255, 255); });
  Material m;
  m.reset();
  ASSERT_TRUE(m.buildBase(&color, &alpha, nullptr, nullptr, nullptr, nullptr, name, false, false, false));
  EXPECT_EQ(AlphaAt(m.base0, 0, 2), 40);
  EXPECT_EQ(AlphaAt(m.base0, 3, 2), 255);
  // With a real alpha channel, that channel counts.
  Fill(alpha, R8G8B8A8, [](Int x, Int) { return Color(255, 255, 255, x == 0 ? Byte(10) : Byte(255)); });
  ASSERT_TRUE(m.buildBase(&color, &alpha, nullptr, nullptr, nullptr, nullptr, name, false, false, false));
  EXPECT_EQ(AlphaAt(m.base0, 0, 0), 10);
  // An alpha image without alpha bits is not scanned: its first channel is the value.
  Fill(alphaRgb, R8G8B8, [](Int x, Int) { return Color(Byte(x * 50), 255, 255, 255); });
  ASSERT_TRUE(m.buildBase(&color, &alphaRgb, nullptr, nullptr, nullptr, nullptr, name, false, false, false));
  EXPECT_EQ(AlphaAt(m.base0, 3, 1), 150);
}

TEST_F(BaseBuilder, BumpMakesBase1AndFillsBase0Alpha) {
  Image color, bump, gloss;
  Fill(color, B8G8R8A8, [](Int, Int) { return Color(90, 90, 90, 255); });
  Fill(bump, L8, [](Int x, Int) { return Color(Byte(x * 20), Byte(x * 20), Byte(x * 20), 255); });
  Fill(gloss, L8, [](Int, Int) { return Color(77, 77, 77, 255); });
  Material m;
  m.reset();
  m.bump = 0;
  ASSERT_TRUE(m.buildBase(&color, nullptr, &bump, nullptr, &gloss, nullptr, name, false, false, false));
  ASSERT_TRUE(m.base1);
  EXPECT_EQ(AlphaAt(m.base0, 3, 0), 60); // the bump height
  Image &b1 = *m.base1.resource();
  ASSERT_TRUE(b1.lock(IMAGE_LOCK_READ));
  Color c = b1.getColor(1, 1);
  b1.unlock();
  EXPECT_EQ(c.r, 77);  // specular
  EXPECT_EQ(c.b, 255); // no alpha, no glow
  EXPECT_EQ(m.bump, 0.03f);
  EXPECT_EQ(m.normalScale, 0.5f);
  EXPECT_EQ(m.specular, 1.0f);
  EXPECT_TRUE(PathExists(name + ".n.gfx"));
  // Rebuilt without any of them: base1 goes, with its file.
  ASSERT_TRUE(m.buildBase(&color, nullptr, nullptr, nullptr, nullptr, nullptr, name, false, false, false));
  EXPECT_FALSE(m.base1);
  EXPECT_FALSE(PathExists(name + ".n.gfx"));
  EXPECT_FALSE(m.buildBase(nullptr, nullptr, &bump, nullptr, nullptr, nullptr, name, false, false, false));
}

} // namespace
} // namespace KV

namespace KV {
namespace {

class OtherBuilders : public BaseBuilder {
 protected:
  Str source(const char *file, Int w, Int h) {
    Image img(w, h, 1, B8G8R8A8, IMAGE_SOFT, 1);
    for (Int y = 0; y < h; y++)
      for (Int x = 0; x < w; x++) img.color(x, y, Color(Byte(x), Byte(y), 100, 255));
    Str path = KV::Test::S(dir / file);
    EXPECT_TRUE(img.saveFile(path));
    return path;
  }
  Str out() {
    std::filesystem::create_directories(dir.path + "/out");
    return KV::Test::S(dir / "out");
  }
};

TEST_F(OtherBuilders, ReflectionRowOfSixFacesBecomesACube) {
  Material m;
  m.reset();
  ASSERT_TRUE(m.importReflection(source("sky.gfx", 1536, 256), out(), false, true));
  ASSERT_TRUE(m.reflectionMap);
  EXPECT_EQ(m.reflectionMap->mode, IMAGE_CUBE);
  EXPECT_EQ(m.reflectionMap->w, 256);
  EXPECT_EQ(m.reflectionMap->h, 256);
  EXPECT_TRUE(PathExists(KV::Test::S(dir / "out/sky.gfx")));
}

TEST_F(OtherBuilders, LightMapAndMacroFillTheirSlots) {
  Material m;
  m.reset();
  ASSERT_TRUE(m.importLightMap(source("lm.gfx", 6, 3), out(), false, true));
  EXPECT_EQ(m.lightMap->w, 4); // nearest powers of two: 6 gives 4 (ties go down), 3 gives 2
  EXPECT_EQ(m.lightMap->h, 2);
  EXPECT_EQ(m.lightMapColor.x, 1.0f);
  ASSERT_TRUE(m.importMacro(source("macro.gfx", 8, 8), out(), false, false));
  EXPECT_TRUE(m.macroMap);
  EXPECT_EQ(m.multiParams.macro, 1.0f);
  Material untouched;
  untouched.reset();
  EXPECT_FALSE(untouched.importMacro(KV::Test::S(dir / "none.gfx"), out(), false, false));
  EXPECT_FALSE(untouched.macroMap);
}

TEST_F(OtherBuilders, DetailTakesColourAndNormalChannels) {
  Material m;
  m.reset();
  ASSERT_TRUE(m.importDetail(source("d.gfx", 4, 4), Str(), Str(), out(), false, false));
  Image &d = *m.detailMap.resource();
  ASSERT_TRUE(d.lock(IMAGE_LOCK_READ));
  Color c = d.getColor(1, 1);
  d.unlock();
  EXPECT_EQ(c.r, c.b);  // the colour's brightness in r and b
  EXPECT_EQ(c.g, 128); // no normal
  EXPECT_EQ(c.a, 128);
  EXPECT_EQ(m.multiParams.detailMul, m.detailPower);
  EXPECT_FALSE(m.importDetail(Str(), Str(), Str(), out(), false, false));
}

} // namespace
} // namespace KV
