// The main shader of the built "engine.pak" on the real GL device, headless: it loads at display
// creation, every technique links, and the quads of the table draw the expected pixels.
#include "graphics/Display.h"
#include "graphics/MainShader.h"
#include "misc/PakSet.h"
#include "misc/App.h"

#include "LeakCheck.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace KV;

namespace {

// Pak look-ups while the display is created, and those made under DisplayLock (the pak set's lock
// comes before it).
FilePakHooks SavedPakHooks;
Int PakLookups = 0, PakLookupsUnderDisplayLock = 0;
Bool NotePakLookup(CPtr set, CChar *path, FilePakEntry &entry) {
  PakLookups++;
  if (DisplayLock.ownedByCaller()) PakLookupsUnderDisplayLock++;
  return SavedPakHooks.find(set, path, entry);
}

class ShaderDraw : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    KV::Test::UseOffscreenVideo();
    LeakCheckPause();
    ASSERT_TRUE(Paks.add(KV_ENGINE_PAK));
    Display.width = Display.height = 64;
    Display.full = false;
    SavedPakHooks = PakHooks;
    PakHooks.find = NotePakLookup;
    Display.create();
    PakHooks = SavedPakHooks;
  }
  static void TearDownTestSuite() {
    Display.del();
    Paks.del();
    LeakCheckResume();
  }

  static std::vector<Byte> readBack() {
    std::vector<Byte> pixels(size_t(Display.width) * Display.height * 4);
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, Display.width, Display.height, pixels.data()));
    return pixels;
  }
  static const Byte *at(const std::vector<Byte> &pixels, Int x, Int y) { return &pixels[(size_t(y) * Display.width + x) * 4]; }
};

TEST_F(ShaderDraw, MainShaderIsReadOutsideDisplayLock) {
  EXPECT_GT(PakLookups, 0);
  EXPECT_EQ(PakLookupsUnderDisplayLock, 0);
}

TEST_F(ShaderDraw, MainLoadsAndEveryTechniqueLinks) {
  EXPECT_EQ(std::string(AnsiStr(MainShader.folder).text()), "Shader\\3\\");
  EXPECT_TRUE(MainShader.params.tech(SLOT_DRAW_2D_FLAT));
  EXPECT_TRUE(MainShader.params.param(SLOT_COLOR0));
  EXPECT_EQ(MainShader.params.image(SLOT_POS)->sampler, &SamplerPointClamp);
  for (Int i = 0; i < MainShader.shader.techs.count; i++)
    EXPECT_TRUE(MainShader.shader.lookupTech(MainShader.shader.techs[i].name)) << MainShader.shader.techs[i].name.text();
}

TEST_F(ShaderDraw, ColorQuadsFillTheTargetOrARectangle) {
  DisplayLockScope lock;
  ClearColor(Color(0, 0, 0, 255));
  DrawQuadColor(Vec4(1, 0, 0, 1));
  std::vector<Byte> pixels = readBack();
  for (Int y = 0; y < 64; y += 7)
    for (Int x = 0; x < 64; x += 7) {
      ASSERT_EQ(at(pixels, x, y)[0], 255) << x << "," << y;
      ASSERT_EQ(at(pixels, x, y)[1], 0) << x << "," << y;
    }

  // The left half in screen units: exactly 32 pixel columns.
  ClearColor(Color(0, 0, 0, 255));
  Rectangle left(-Display.extent.x, -Display.extent.y, 0, Display.extent.y);
  DrawQuadColor(Vec4(0, 1, 0, 1), &left);
  pixels = readBack();
  for (Int y = 0; y < 64; y += 9) {
    EXPECT_EQ(at(pixels, 0, y)[1], 255) << y;
    EXPECT_EQ(at(pixels, 31, y)[1], 255) << y;
    EXPECT_EQ(at(pixels, 32, y)[1], 0) << y;
    EXPECT_EQ(at(pixels, 63, y)[1], 0) << y;
  }

  // Entirely outside the target: nothing drawn.
  ClearColor(Color(0, 0, 0, 255));
  Rectangle outside(Display.extent.x * 2, 0, Display.extent.x * 3, 1);
  DrawQuadColor(Vec4(1, 1, 1, 1), &outside);
  pixels = readBack();
  EXPECT_EQ(at(pixels, 63, 32)[0], 0);
  EXPECT_EQ(D3DDevice->takeError(), 0u);
}

} // namespace
