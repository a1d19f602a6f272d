// The renderer's targets on the recording device: sizes by super-sampling, fallbacks and the
// adapters without depth textures, the luminance chain, shadow maps that fall back to a power of
// two, binding order and sizes; super-sample rectangles and screen/pixel conversions.
#include "graphics/Renderer.h"
#include "graphics/VertexBuffer.h"

#include "graphics/Display.h"
#include "graphics/Fur.h"
#include "graphics/MainShader.h"
#include "misc/PakSet.h"
#include "graphics/View.h"

#include "DisplayFixture.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

using namespace KV;
using GPU::RecordingDevice;

namespace {

// Codes 0 to 5 multiply a size by 1, 1.125, 1.25, 1.5, 1.75 and 2, so 1024 at code 1 becomes 1152.
// The result is a whole number: 7 at code 3 is 10.5 and comes out as 10.
TEST(SuperSample, ScaleAndUnscale) {
  const Int scaled[6] = {1024, 1152, 1280, 1536, 1792, 2048};
  for (Int code = 0; code <= 5; code++) EXPECT_EQ(SuperSampleScale(1024, code), scaled[code]) << code;
  EXPECT_EQ(SuperSampleScale(7, 3), 10); // truncated
  struct Case {
    Int code;
    RectangleI in, out;
  };
  // Unscaling rounds the minimum down and the maximum up, so the display rectangle covers each
  // pixel the scaled one touched. At code 5, 1..3 halves to 0.5..1.5 and becomes 0..2; at code 1,
  // 9..10 divides to 8..8.89 and becomes 8..9. Code 0 leaves the rectangle as it is.
  const Case cases[] = {
      {3, {0, 0, 1536, 1152}, {0, 0, 1024, 768}},
      {3, {1, 1, 3, 3}, {0, 0, 2, 2}},
      {5, {1, 1, 3, 3}, {0, 0, 2, 2}},
      {1, {9, 9, 10, 10}, {8, 8, 9, 9}},
      {0, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const Case &c : cases) {
    RectangleI r = c.in;
    SuperSampleUnscaleRect(r, c.code);
    EXPECT_EQ(r.min.x, c.out.min.x) << c.code;
    EXPECT_EQ(r.min.y, c.out.min.y) << c.code;
    EXPECT_EQ(r.max.x, c.out.max.x) << c.code;
    EXPECT_EQ(r.max.y, c.out.max.y) << c.code;
  }
  // Unlike the unscaling above, a shift rounds both corners down, also below zero: -3 gives -2 and
  // not -1, and 9 gives 4 and not 5.
  RectangleI s = RectangleShift(RectangleI(-3, 5, 9, 17), 1);
  EXPECT_EQ(s.min.x, -2);
  EXPECT_EQ(s.min.y, 2);
  EXPECT_EQ(s.max.x, 4);
  EXPECT_EQ(s.max.y, 8);
}

// Fixture for tests that create the renderer's targets on the recording device. The display, the
// renderer and the views are globals, so a test that changes more than the targets puts those
// values back itself.
class RendererTargets : public RecordedDisplay {
 protected:
  void SetUp() override {
    // The base set-up goes first, so that the shadow map size below is written to a display that
    // is already prepared.
    RecordedDisplay::SetUp();
    Display.settings.shadowMapSize = 64; // small levels in the device's memory
  }
  // Gives the display and the device's back buffer the same size before the targets are made,
  // since the target sizes follow from it. Returns what createTargets returns, so a test can also
  // expect a failure. Settings such as super-sampling or HDR must be set before the call.
  Bool create(Int w, Int h) {
    Display.width = device.backWidth = w;
    Display.height = device.backHeight = h;
    return Renderer.createTargets();
  }
  static void expectSize(const Image &i, Int w, Int h, const char *name) {
    EXPECT_EQ(i.w, w) << name;
    EXPECT_EQ(i.h, h) << name;
  }
};

TEST_F(RendererTargets, SizesFollowSuperSampling) {
  // Code 3 is a factor of 1.5: 1024 × 768 becomes 1536 × 1152 for the main targets. half0 and
  // quarter2 divide that scaled size, while smallDepth is half of the unscaled display size.
  Display.settings.superSample = 3;
  ASSERT_TRUE(create(1024, 768));
  RendererClass &r = Renderer;
  expectSize(r.mainColor, 1536, 1152, "mainColor");
  expectSize(r.mainDepth, 1536, 1152, "mainDepth");
  expectSize(r.linearDepth, 1536, 1152, "linearDepth");
  expectSize(r.half0, 768, 576, "half0");
  expectSize(r.quarter2, 384, 288, "quarter2");
  expectSize(r.displayColor, 1024, 768, "displayColor");
  expectSize(r.displayColor2, 1024, 768, "displayColor2");
  expectSize(r.smallDepth, 512, 384, "smallDepth");
  expectSize(r.fadeImage, 1024, 768, "fadeImage");
  EXPECT_EQ(r.mainColor.superSample, 3);
  EXPECT_EQ(r.scratch.superSample, 3);
  EXPECT_EQ(r.displayColor.superSample, 0);
  EXPECT_EQ(r.linearDepth.hwType, F32);
  EXPECT_EQ(r.mainDepth.mode, IMAGE_DS_TEX);
  EXPECT_TRUE(r.depthReadable);
  // Both images refer to one surface here, so the shared one takes no memory of its own and a
  // write through either shows in the other.
  EXPECT_EQ(r.lightAccumShare.surface, r.lightAccum.surface);
  expectSize(r.shadowDepth, 128, 192, "shadowDepth"); // 2S × 3S on shader model 3
  EXPECT_EQ(r.shadowColor.hwType, IMAGE_NULL);
  // The back buffer and the display-size depth are bound; views are given in display pixels.
  EXPECT_EQ(r.targets[0], r.mainImage);
  EXPECT_EQ(r.depthTarget, &r.displayDepth);
  EXPECT_EQ(r.viewW, 1024);
  EXPECT_EQ(r.viewH, 768);
}

TEST_F(RendererTargets, LuminanceChainOfA720pDisplay) {
  Display.settings.hdr = true;
  ASSERT_TRUE(create(1280, 720));
  ASSERT_EQ(Renderer.hdrChainCount, 5);
  // Each level is a quarter of the one before on both axes, from 256 down to a single pixel, which
  // makes five levels.
  const Int sizes[5] = {256, 64, 16, 4, 1};
  for (Int i = 0; i < 5; i++) expectSize(Renderer.hdrChain[i], sizes[i], sizes[i], "hdrChain");
  expectSize(Renderer.hdrLum[1], 1, 1, "hdrLum");
  EXPECT_EQ(Renderer.lightAccum.hwType, F16_4);
}

TEST_F(RendererTargets, NamedAdaptersGetADepthSurface) {
  // No format is refused in this test; the adapter's name alone leads to the depth surface. The
  // name is set on both the device and the display, before the targets are created.
  device.description = "ATI Mobility RADEON HD 3200 Series";
  Display.adapterDescription = device.description;
  ASSERT_TRUE(create(640, 480));
  EXPECT_TRUE(Renderer.mainDepth.is());
  EXPECT_NE(Renderer.mainDepth.mode, IMAGE_DS_TEX);
  EXPECT_FALSE(Renderer.depthReadable);
  EXPECT_TRUE(Renderer.linearDepth.is()); // deferred stays possible through the float depth
}

TEST_F(RendererTargets, MissingOptionalTargetsChangeTheSettings) {
  // Refuses the float depth and both depth-stencil formats. Creation still succeeds, but the
  // settings are rewritten to match what exists: path 0 becomes 1 and the shadow mode becomes 0.
  device.refusedFormats = {ImageTypeFormat(F32), ImageTypeFormat(D24X8), ImageTypeFormat(D24S8)};
  Renderer.pathSetting = Renderer.path = 0;
  ASSERT_TRUE(create(640, 480));
  EXPECT_FALSE(Renderer.linearDepth.is());
  EXPECT_EQ(Renderer.pathSetting, 1);
  EXPECT_EQ(Renderer.path, 1);
  EXPECT_EQ(Renderer.reflectionPathSetting, 1);
  EXPECT_FALSE(Renderer.shadowDepth.is());
  EXPECT_EQ(Display.settings.shadowMode, 0);
  EXPECT_FALSE(Renderer.shadowTargetExists);
}

TEST_F(RendererTargets, ShadowCubeFallsBackToAPowerOfTwoOnShaderModel2) {
  Display.shaderModel = 2;
  Display.settings.shadowMapSize = 100;
  // The wanted size of 100 exceeds the limit of 90, so the first attempt cannot work. The fallback
  // is 64, the largest power of two that fits, and it is written back to the setting.
  device.maxTextureSize = 90;
  ASSERT_TRUE(create(80, 60));
  EXPECT_EQ(Display.settings.shadowMapSize, 64);
  expectSize(Renderer.shadowColor, 64, 64, "shadowColor");
  EXPECT_EQ(Renderer.shadowColor.mode, IMAGE_RT_CUBE);
  EXPECT_EQ(Renderer.shadowDepth.mode, IMAGE_DS);
}

TEST_F(RendererTargets, RequiredTargetFailureFails) {
  // Unlike the formats refused in the optional case above, losing this one makes the whole
  // creation return false.
  device.refusedFormats = {ImageTypeFormat(B8G8R8A8)};
  EXPECT_FALSE(create(320, 240));
}

TEST_F(RendererTargets, BindingUnbindsTheHigherTargetsFirst) {
  ASSERT_TRUE(create(320, 240));
  RendererClass &r = Renderer;
  // Fills all four slots, so that the next call has something to unbind; the log is then cleared
  // to record that call alone.
  r.setTargets(&r.mainColor, &r.mainNormal, &r.velocity, &r.linearDepth, &r.mainDepth, false);
  device.clearCalls();
  // linearDepth moves from slot 3 to slot 1, so slot 3 has to be emptied before slot 1 takes it,
  // or one surface would be bound twice at once. velocity keeps slot 2 but is still unbound and
  // set again, because the slots are emptied from the top down to the first one that changes.
  r.setTargets(&r.mainColor, &r.linearDepth, &r.velocity, nullptr, &r.mainDepth, false);
  auto calls = device.callsOf(RecordingDevice::CALL_RENDER_TARGET);
  // 3, 2, 1 go (each only when bound), then 1 and 2 are set again; target 0 stays.
  ASSERT_EQ(calls.size(), 5u);
  const Int slots[5] = {3, 2, 1, 1, 2};
  // 0 marks an unbinding and 1 a target being set, in step with the slots above.
  const UInt surfaces[5] = {0, 0, 0, 1, 1};
  for (Int i = 0; i < 5; i++) {
    EXPECT_EQ(calls[i].a, slots[i]) << i;
    EXPECT_EQ(calls[i].b, surfaces[i]) << i;
  }
  EXPECT_EQ(r.targetWidth, 320);
  // Depth alone sizes the target; the same targets again send nothing.
  r.setTargets(nullptr, nullptr, nullptr, nullptr, &r.shadowDepth, false);
  EXPECT_EQ(r.targetWidth, r.shadowDepth.w);
  EXPECT_EQ(r.viewW, 320); // views are still given in display pixels
  device.clearCalls();
  r.setTargets(nullptr, nullptr, nullptr, nullptr, &r.shadowDepth, false);
  EXPECT_TRUE(device.callsOf(RecordingDevice::CALL_RENDER_TARGET).empty());
  EXPECT_TRUE(device.callsOf(RecordingDevice::CALL_DEPTH_STENCIL).empty());
}

TEST_F(RendererTargets, SettingTheViewAgainOnBinding) {
  ASSERT_TRUE(create(320, 240));
  Display.extent = Vec2(4.0f / 3, 1);
  DisplayView.set(RectangleI(0, 0, 160, 120), 0.1f, 10, Vec2(1, 1), 0);
  // Only the code on the image changes, not its real size. Code 5 doubles the view of 160 × 120
  // display pixels to the 320 × 240 expected below.
  Renderer.mainColor.superSample = 5; // as if super-sampled by 2
  device.clearCalls();
  // The last argument asks for the current view to be set again for the new target, which sends
  // exactly one viewport call. The view stays partial, as it covers a quarter of the display.
  Renderer.setTargets(&Renderer.mainColor, nullptr, nullptr, nullptr, nullptr, true);
  auto views = device.callsOf(RecordingDevice::CALL_VIEWPORT);
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].c, 320u);
  EXPECT_EQ(views[0].d, 240u);
  EXPECT_TRUE(ActiveView.partial);
  EXPECT_TRUE(Renderer.partialView);
  // Both views are globals and would otherwise carry this partial view into later tests.
  DisplayView = ActiveView = View();
}

TEST_F(RendererTargets, ReleaseForgetsEverything) {
  // With HDR on, the luminance images exist too, so the live texture count at the end also covers
  // them.
  Display.settings.hdr = true;
  ASSERT_TRUE(create(320, 240));
  Renderer.fading = true;
  Renderer.fadeTime = 2;
  Renderer.releaseTargets();
  EXPECT_FALSE(Renderer.mainColor.is());
  EXPECT_FALSE(Renderer.hdrLum[0].is());
  EXPECT_EQ(Renderer.hdrChainCount, 0);
  EXPECT_FALSE(Renderer.mainImage);
  EXPECT_FALSE(Renderer.depthReadable);
  EXPECT_FALSE(Renderer.fading);
  EXPECT_EQ(Renderer.fadeTime, 0);
  EXPECT_EQ(device.texturesLive, 0);
}

// Runs without the fixture, so it sets the display's size and extent itself and replaces the whole
// display object at the end.
TEST(ScreenPixels, ConversionsRoundOutwardsAndInwards) {
  Display.width = 800;
  Display.height = 600;
  Display.extent = Vec2(4.0f / 3, 1);
  Renderer.reset();
  Rectangle full = Renderer.pixelToScreen(RectangleI(0, 0, 800, 600));
  EXPECT_FLOAT_EQ(full.min.x, -4.0f / 3);
  EXPECT_FLOAT_EQ(full.max.y, 1);
  Display.extent = Vec2(1, 1); // edges that floats hold exactly
  RectangleI back = Renderer.screenToPixel(Renderer.pixelToScreen(RectangleI(200, 150, 600, 300)));
  EXPECT_EQ(back.min.x, 200);
  EXPECT_EQ(back.min.y, 150);
  EXPECT_EQ(back.max.x, 600);
  EXPECT_EQ(back.max.y, 300);
  // Just inside pixel edges: outwards takes every touched pixel, inwards the whole ones.
  Rectangle nudged(-0.5f + 0.001f, -0.5f + 0.001f, 0.5f - 0.001f, 0.5f - 0.001f); // x 200..600, y 150..450
  // 0.001 screen units are 0.4 pixels across and 0.3 down. The x range is thus 200.4..599.6,
  // giving 200..600 outwards and 201..599 inwards; y is 150.3..449.7, giving 151..449 inwards.
  RectangleI out = Renderer.screenToPixel(nudged), in = Renderer.screenToPixelInner(nudged);
  EXPECT_EQ(out.min.x, 200);
  EXPECT_EQ(out.max.x, 600);
  EXPECT_EQ(in.min.x, 201);
  EXPECT_EQ(in.max.x, 599);
  EXPECT_EQ(in.min.y, 151);
  EXPECT_EQ(in.max.y, 449);
  Display = DisplayClass();
}

} // namespace

namespace {

// Counters at namespace scope, because the hook that raises them is a lambda without captures and
// cannot reach a test's locals. The test sets them to zero before use.
Int StoresEmptied = 0, UnderDisplayLock = 0;

TEST_F(RendererTargets, DeletionEmptiesTheStoresOutsideDisplayLock) {
  ASSERT_TRUE(create(64, 48));
  StoresEmptied = UnderDisplayLock = 0;
  RendererHooks.emptyStores = [] {
    StoresEmptied++;
    if (DisplayLock.ownedByCaller()) UnderDisplayLock++;
  };
  {
    DisplayLockScope lock; // as the display's deletion holds it
    // Called with the lock held, del has to let go of it around the hook and take it back before
    // returning: the hook counts no call under the lock, yet the caller owns it again afterwards.
    Renderer.del();
    EXPECT_TRUE(DisplayLock.ownedByCaller());
  }
  RendererHooks = RendererHookSet();
  EXPECT_EQ(StoresEmptied, 1);
  EXPECT_EQ(UnderDisplayLock, 0);
  EXPECT_FALSE(Renderer.mainColor.is());
}

} // namespace

namespace {

// Made-up, distinct addresses that serve as markers. They are compared but never dereferenced in
// these tests, as no technique lies behind them.
ShaderTech *const EarlyZ = reinterpret_cast<ShaderTech *>(0x10), *const Shadow = reinterpret_cast<ShaderTech *>(0x20),
                  *const ShadowSkinned = reinterpret_cast<ShaderTech *>(0x30);

TEST_F(RendererTargets, CreationFetchesItsTechniquesThroughTheMaterialChoice) {
  // Answers just the three requests expected from creation, each without a material set, detail
  // level or tessellation. A request with other flags gets null, so a wrong one shows up as a
  // failed comparison below.
  RendererHooks.materialTech = [](Int slot, const MaterialSet *set, UInt flags, Int lod, Bool tess) -> ShaderTech * {
    if (set || lod || tess) return nullptr;
    if (slot == PASS_EARLY_Z && flags == 1) return EarlyZ;
    if (slot == PASS_SHADOW_MAP && flags == 1) return Shadow;
    if (slot == PASS_SHADOW_MAP && flags == 193) return ShadowSkinned;
    return nullptr;
  };
  // No pak: the fur's first layer, taken on creation, is missing, which mode 0 would end on.
  const Int mode = ImageStore.mode;
  ImageStore.mode = RESOURCE_NULL;
  {
    DisplayLockScope lock;
    Renderer.create();
  }
  ImageStore.mode = mode;
  RendererHooks = RendererHookSet();
  EXPECT_EQ(Renderer.techEarlyZ, EarlyZ);
  EXPECT_EQ(Renderer.techShadow, Shadow);
  EXPECT_EQ(Renderer.techShadowSkinned, ShadowSkinned);
  EXPECT_EQ(Renderer.colorPalette[0], nullptr); // no pak: no palette
  EXPECT_FALSE(Fur.layers[0]);
  // Resets the global renderer, which held the made-up technique addresses, before another test
  // uses it.
  Renderer.reset();
}

TEST_F(RendererTargets, CreationTakesItsImagesFromTheEnginePak) {
  // Creation reads its images from the pak, so the pak must be added first. It is removed last,
  // after the renderer has been deleted and reset.
  ASSERT_TRUE(Paks.add(KV::Test::S(KV_ENGINE_PAK)));
  {
    DisplayLockScope lock;
    Renderer.create();
  }
  ASSERT_NE(Renderer.colorPalette[0], nullptr);
  ASSERT_NE(Renderer.mlaaAreaMap, nullptr);
  EXPECT_EQ(Renderer.mlaaAreaMap->w, 64);
  EXPECT_EQ(Renderer.mlaaAreaMap->h, 64);
  EXPECT_TRUE(Fur.layers[0]);
  {
    DisplayLockScope lock;
    Renderer.del();
  }
  Renderer.reset();
  Paks.del();
}

} // namespace

namespace {

TEST_F(RendererTargets, SharedQuadIndicesFollowTheParticlePatternAndGoWithTheRenderer) {
  DisplayLockScope lock;
  Renderer.loadEffectImages();
  ASSERT_NE(Renderer.quadIndexes, nullptr);
  // 16384 quads of 4 vertices use 65536 vertices; the highest index, 4 * 16383 + 3 = 65535, is the
  // largest a 16-bit index can hold. One more quad would overflow.
  ASSERT_EQ(Renderer.quadIndexes->idxNum, 16384 * 6);
  EXPECT_TRUE(Renderer.quadIndexes->bit16);
  const UShort *p = reinterpret_cast<const UShort *>(Renderer.quadIndexes->lock(LOCK_READ));
  ASSERT_NE(p, nullptr);
  // Checks the first, second and last quad. Each is two triangles sharing the edge between corners
  // 1 and 3: quad 1 gives 4, 5, 7 and 7, 5, 6.
  for (Int q : {0, 1, 16383}) {
    const UShort want[6] = {UShort(4 * q), UShort(4 * q + 1), UShort(4 * q + 3), UShort(4 * q + 3), UShort(4 * q + 1),
                            UShort(4 * q + 2)};
    for (Int i = 0; i < 6; i++) EXPECT_EQ(p[q * 6 + i], want[i]) << q << " " << i;
  }
  Renderer.quadIndexes->unlock();
  Renderer.del();
  EXPECT_EQ(Renderer.quadIndexes, nullptr);
}

} // namespace
