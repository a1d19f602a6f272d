// The post-processing chain. Recording device: where each step draws (the destination rule for
// every mix of active steps, with and without a target), the chain's technique letters. GL
// device, 64 × 64: one bright pixel's bloom reaches only over the blur's radius, adaptation
// moves toward the scene's luminance by "Step" each frame, depth of field keeps what lies at
// "DofZ" sharp and blurs what lies away from it. Under a partial view, bloom, depth of field and
// motion blur give inside the view what a full view gives and leave the rest of the target alone,
// and adaptation measures the view's luminance only.
#include "graphics/Renderer.h"

#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/View.h"
#include "misc/Clock.h"
#include "misc/PakSet.h"

#include "DisplayFixture.h"
#include "HeadlessDisplay.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace KV;

namespace {

class RendererEffects : public RecordedDisplay {
 protected:
  void SetUp() override {
    RecordedDisplay::SetUp();
    ASSERT_TRUE(Paks.add(KV::Test::S(KV_ENGINE_PAK)));
    Display.width = device.backWidth = 64;
    Display.height = device.backHeight = 64;
    Display.extent = Vec2(1, 1);
    Display.settings.shadowMapSize = 16;
    Display.settings.hdr = true;
    DisplayLockScope lock;
    ASSERT_TRUE(Renderer.createTargets());
    LoadMainShader();
    DrawBatch.create();
    Display.view(RectangleI(0, 0, 64, 64), 0.1f, 100, Vec2(0, 1.5707964f), 0);
    RendererHooks = RendererHookSet();
  }
  void TearDown() override {
    Display.settings = DisplaySettings();
    Renderer.target = nullptr;
    Renderer.combine = false;
    DeleteShaders();
    Paks.del();
    DisplayView = ActiveView = View();
    RecordedDisplay::TearDown();
  }
  // Only the named steps active ("a"daptation, "b"loom, "m"otion blur, "d"epth of field, "c"ombine).
  static void activate(const char *steps) {
    auto has = [&](char c) { return std::strchr(steps, c) != nullptr; };
    DisplaySettings &s = Display.settings;
    Renderer.eyeAdaptation = has('a');
    s.bloomScale = has('b') ? 0.3f : 0;
    s.motionMode = has('m') ? 1 : 0;
    s.dofMode = has('d') ? 1 : 0;
    Renderer.combine = has('c');
    Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
  }
};

TEST_F(RendererEffects, EachStepDrawsWhereTheNextReads) {
  RendererClass &r = Renderer;
  Image target;
  Image *back = r.mainImage, *dc = &r.displayColor, *dc2 = &r.displayColor2, *mc = &r.mainColor;
  ASSERT_TRUE(r.hdrChainCount > 0);
  struct Case {
    const char *steps;
    Image *target, *first;
    Bool copyIn;
    Image *dest[POST_STEPS]; // adaptation, bloom, motion blur, depth of field, combine
    Image *last;
  };
  const Case cases[] = {
      {"", nullptr, back, false, {}, back},                                 // nothing draws
      {"", nullptr, mc, false, {}, mc},                                     // the output step copies
      {"a", nullptr, mc, false, {back}, back},                              // straight into the back buffer
      {"a", nullptr, back, true, {back}, back},                             // out of the back buffer first
      {"ab", nullptr, mc, false, {mc, back}, back},
      {"ab", &target, mc, false, {mc, mc}, mc},
      {"m", nullptr, mc, false, {nullptr, nullptr, back}, back},
      // Without displayColor2 (made only for super-sampling) motion blur takes displayColor, or
      // mainColor when that is the picture.
      {"md", nullptr, mc, false, {nullptr, nullptr, dc, back}, back},
      {"md", &target, mc, false, {nullptr, nullptr, dc, dc}, dc},           // then copied into the target
      {"md", &target, back, true, {nullptr, nullptr, mc, mc}, mc},
      {"mdc", nullptr, mc, false, {nullptr, nullptr, dc, dc, back}, back},
      {"abmdc", &target, mc, false, {mc, mc, dc, dc, dc}, dc},
      {"c", &target, mc, false, {nullptr, nullptr, nullptr, nullptr, mc}, mc},
  };
  ASSERT_FALSE(dc2->is());
  for (const Case &c : cases) {
    activate(c.steps);
    r.target = c.target;
    PostProcessPlan p = PlanPostProcess(c.first, true);
    EXPECT_EQ(p.copyIn, c.copyIn) << c.steps;
    EXPECT_EQ(p.start, c.copyIn ? dc : c.first) << c.steps;
    for (Int i = 0; i < POST_STEPS; i++) {
      EXPECT_EQ(p.active[i], c.dest[i] != nullptr) << c.steps << " step " << i;
      EXPECT_EQ(p.dest[i], c.dest[i]) << c.steps << " step " << i;
    }
    EXPECT_EQ(p.last, c.last) << c.steps;
  }
  // With displayColor2 motion blur draws there, unless it is the picture.
  {
    DisplayLockScope lock;
    ASSERT_TRUE(dc2->createTry(64, 64, 1, B8G8R8A8, IMAGE_RT, 1, false));
  }
  activate("md");
  r.target = &target;
  PostProcessPlan p = PlanPostProcess(mc, true);
  EXPECT_EQ(p.dest[POST_MOTION], dc2);
  EXPECT_EQ(p.dest[POST_DOF], dc2);
  EXPECT_EQ(PlanPostProcess(dc2, true).dest[POST_MOTION], dc);
  EXPECT_EQ(PlanPostProcess(dc, true).dest[POST_MOTION], dc2);
  // The combine step only runs for the main frame.
  activate("c");
  EXPECT_FALSE(PlanPostProcess(mc, false).active[POST_COMBINE]);
}

TEST_F(RendererEffects, AnIdleChainOutOfTheBackBufferDrawsNothing) {
  activate("");
  Renderer.path = Renderer.pathSetting = RENDER_FORWARD;
  DisplayLockScope lock;
  device.clearCalls();
  Renderer.postProcess(Renderer.mainImage, true);
  EXPECT_TRUE(device.callsOf(GPU::RecordingDevice::CALL_DRAW_UP).empty());
  EXPECT_TRUE(device.callsOf(GPU::RecordingDevice::CALL_DRAW).empty());
  EXPECT_TRUE(device.callsOf(GPU::RecordingDevice::CALL_STRETCH_RECT).empty());
}

TEST_F(RendererEffects, DitheredVariantsOnlyFromHighPrecisionIntoLowPrecision) {
  Display.settings.hpRt = true;
  Display.settings.dither = true;
  activate("b");
  Image hp, low;
  {
    DisplayLockScope lock;
    ASSERT_TRUE(hp.createTry(8, 8, 1, F16_4, IMAGE_RT, 1, false));
  }
  // The back buffer is 8-bit: from hp the bloom dithers; with depth of field after it, it doesn't.
  EXPECT_TRUE(PlanPostProcess(&hp, true).dithered[POST_BLOOM]);
  EXPECT_FALSE(PlanPostProcess(Renderer.mainImage, true).dithered[POST_BLOOM]);
  activate("bd");
  PostProcessPlan p = PlanPostProcess(&hp, true);
  EXPECT_FALSE(p.dithered[POST_BLOOM]);
  EXPECT_TRUE(p.dithered[POST_DOF]);
  // A target takes the picture undithered.
  Renderer.target = &low;
  EXPECT_FALSE(PlanPostProcess(&hp, true).dither);
}

TEST_F(RendererEffects, TechniqueLettersComeInTheirOrder) {
  DisplayLockScope lock;
  ASSERT_NE(MainShader.params.tech(SLOT_BLOOM_DS + 7), nullptr);
  EXPECT_STREQ(MainShader.params.tech(SLOT_BLOOM_DS + 7)->name.text(), "BloomGDSCH");
  EXPECT_STREQ(MainShader.params.tech(SLOT_BLOOM_DS + 1)->name.text(), "BloomDSH");
  EXPECT_STREQ(MainShader.params.tech(SLOT_BLOOM + 1)->name.text(), "BloomD");
  MotionBlurShader.load();
  ASSERT_NE(MotionBlurShader.blur[7], nullptr);
  EXPECT_STREQ(MotionBlurShader.blur[7]->name.text(), "MBlurHCD");
  EXPECT_EQ(MotionBlurShader.named[0], nullptr); // "MtnExplosion": no user
  HdrShader.load();
  ASSERT_NE(HdrShader.ds0[3], nullptr);
  EXPECT_STREQ(HdrShader.ds0[3]->name.text(), "HdrDS0CW");
  DofShader.load();
  for (Int i = 0; i < 11; i++) EXPECT_NE(DofShader.named[i], nullptr) << i;
}

// --- on the GL device ---

class RendererEffectsGpu : public HeadlessDisplay {
 protected:
  // The effect files join the shader tables on first use and stay there for the run: a display
  // of their own loads them before the suite counts the display's blocks.
  static void SetUpTestSuite() {
    KV::Test::UseOffscreenVideo();
    LeakCheckPause();
    ASSERT_TRUE(Paks.add(KV::Test::S(KV_ENGINE_PAK)));
    Display.width = Display.height = 64;
    Display.full = false;
    Display.create();
    {
      DisplayLockScope lock;
      HdrShader.load();
      MotionBlurShader.load();
      DofShader.load();
    }
    Display.del();
    Paks.del();
    LeakCheckResume();
    HeadlessDisplay::SetUpTestSuite();
  }
  void SetUp() override {
    saved = Display.settings;
    Display.view(RectangleI(0, 0, 64, 64), 0.1f, 100, Vec2(0, 1.5707964f), 0);
  }
  void TearDown() override {
    out.del();
    Display.settings = saved;
    EXPECT_EQ(D3DDevice->takeError(), 0u);
  }
  DisplaySettings saved;

  // The 8-bit target the steps draw into, read back as r, g, b, a rows from the top.
  Image out;
  Image *dest() {
    if (!out.is()) {
      EXPECT_TRUE(out.createTry(64, 64, 1, B8G8R8A8, IMAGE_RT, 1, false));
    }
    return &out;
  }
  std::vector<Byte> readBack() {
    std::vector<Byte> p(size_t(64) * 64 * 4);
    EXPECT_TRUE(Renderer.capture(&out));
    EXPECT_TRUE(Renderer.captureImage.lock(IMAGE_LOCK_READ));
    for (Int y = 0; y < 64; y++)
      for (Int x = 0; x < 64; x++) {
        Color c = Renderer.captureImage.getColor(x, y);
        Byte *q = &p[(size_t(y) * 64 + x) * 4];
        q[0] = c.r, q[1] = c.g, q[2] = c.b, q[3] = c.a;
      }
    Renderer.captureImage.unlock();
    return p;
  }
  static const Byte *at(const std::vector<Byte> &p, Int x, Int y) { return &p[(size_t(y) * 64 + x) * 4]; }
  // The source drawn unchanged into the target, sampled as the steps sample it.
  std::vector<Byte> copied(Image &src) {
    Renderer.setTarget(dest(), nullptr, true);
    SetAlphaMode(0);
    ShaderImage *col = MainShader.params.image(SLOT_COL);
    SamplerState *saved = col->sampler;
    col->sampler = &SamplerLinearClamp;
    Renderer.copyTechnique()->drawQuad(&src);
    col->sampler = saved;
    return readBack();
  }
  // A 64 × 64 texture of colour f(x, y).
  template <typename F> static Bool fill(Image &image, F f) {
    if (!image.createTry(64, 64, 1, B8G8R8A8, IMAGE_2D, 1, false) || !image.lock(IMAGE_LOCK_WRITE)) return false;
    for (Int y = 0; y < 64; y++)
      for (Int x = 0; x < 64; x++) image.color(x, y, f(x, y));
    image.unlock();
    return true;
  }
};

TEST_F(RendererEffectsGpu, OneBrightPixelsBloomSpreadsOverTheBlurRadiusOnly) {
  DisplaySettings &s = Display.settings;
  s.bloomOriginal = 1;
  s.bloomScale = 1;
  s.bloomCut = 0;
  s.bloomContrast = 1;
  s.bloomFlag1 = false;
  s.bloomFlag2 = true; // half resolution
  s.bloomSoft = false; // 7 taps: 3 half-size texels each way
  s.bloomBlurs = 1;
  Display.sendShaderParams();
  Image src;
  DisplayLockScope lock;
  ASSERT_TRUE(fill(src, [](Int x, Int y) { return x == 32 && y == 32 ? Color(128, 128, 128, 255) : Color(0, 0, 0, 255); }));
  std::vector<Byte> plain = copied(src);
  Renderer.glowRequested = false;
  Renderer.bloom(&src, dest(), false);
  std::vector<Byte> p = readBack();
  auto added = [&](Int x, Int y) { return Int(at(p, x, y)[0]) - Int(at(plain, x, y)[0]); };
  // The half-size texel under the pixel holds a quarter of it; the blur spreads that 3 texels
  // (6 pixels, and the bilinear reads one more) each way, and nothing further.
  EXPECT_GT(added(32, 32), 0);
  for (Int d : {-4, 4}) {
    EXPECT_GT(added(32 + d, 32), 0) << d;
    EXPECT_GT(added(32, 32 + d), 0) << d;
  }
  for (Int d : {-24, -10, 10, 24}) {
    EXPECT_EQ(added(32 + d, 32), 0) << d;
    EXPECT_EQ(added(32, 32 + d), 0) << d;
    EXPECT_EQ(added(32 + d, 32 + d), 0) << d;
  }
  EXPECT_EQ(added(0, 0), 0);
  EXPECT_EQ(added(63, 63), 0);
}

// Under a partial view (the right half) every step that works through half- and quarter-size
// images gives inside the view what a full view gives of the same picture, and leaves the target's
// other pixels as they were. Under the partial view the left half of the source is white, which
// the view must not take in. Columns within `margin` of the view's left edge are not compared:
// there a full view blurs across while the partial view stops at its edge.
TEST_F(RendererEffectsGpu, APartialViewGivesTheFullViewsPictureInsideAndLeavesTheRest) {
  DisplaySettings &s = Display.settings;
  s.bloomOriginal = 1;
  s.bloomScale = 1;
  s.bloomCut = 0;
  s.bloomContrast = 1;
  s.bloomFlag1 = false;
  s.bloomFlag2 = true;
  s.bloomSoft = false;
  s.bloomBlurs = 1;
  s.dofMode = 1;
  s.dofZ = 10;
  s.dofRange = 5;
  s.dofPower = 1;
  s.dofBlurs = 2;
  s.motionMode = 2; // the velocity image
  s.motionLeaks = 0;
  s.motionSmooth = false;
  s.motionScale = 2; // velocities as stored
  Display.sendShaderParams();
  DisplayLockScope lock;
  Renderer.glowRequested = false;
  Int savedPath = Renderer.path, savedSetting = Renderer.pathSetting;
  Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
  const RectangleI full(0, 0, 64, 64), right(32, 0, 64, 64);
  auto view = [](const RectangleI &r) { Display.view(r, 0.1f, 100, Vec2(0, 1.5707964f), 0); };
  // The view depth 40 everywhere: far from "DofZ", so depth of field blurs all of it.
  view(full);
  Renderer.setTarget(&Renderer.linearDepth, nullptr, true);
  SetAlphaMode(0);
  DrawQuadColor(Vec4(40, 40, 40, 40), nullptr);
  // Pixels 36 to 59 move right, the others stay. Stored is the motion over the view z (v * 127 +
  // 128): the half-wide view's projection doubles x, so it reads half of the full view's value for
  // the same motion on the screen, about a quarter of the width.
  auto storeVelocity = [&](Byte red) {
    Image moving;
    ASSERT_TRUE(fill(moving, [&](Int x, Int) { return x >= 36 && x < 60 ? Color(red, 128, 128, 255) : Color(128, 128, 128, 255); }));
    Renderer.setTarget(&Renderer.velocity, nullptr, true);
    Renderer.copyTechnique()->drawQuad(&moving);
  };
  ASSERT_TRUE(Renderer.velocityUsed());

  struct Case {
    const char *step;
    Color (*picture)(Int x, Int y); // what lies in the view
    void (*run)(Image *src, Image *dest);
    Int margin, tolerance;
  };
  const Case cases[] = {
      {"bloom", [](Int x, Int y) { return x == 44 && y == 32 ? Color(160, 160, 160, 255) : Color(0, 0, 0, 255); },
       [](Image *src, Image *dest) { Renderer.bloom(src, dest, false); }, 0, 1},
      {"depth of field", [](Int x, Int) { return (x / 2) % 2 ? Color(255, 255, 255, 255) : Color(0, 0, 0, 255); },
       [](Image *src, Image *dest) { Renderer.depthOfField(src, dest, false); }, 10, 2},
      {"motion blur", [](Int x, Int) { return x >= 46 && x < 50 ? Color(255, 255, 255, 255) : Color(0, 0, 0, 255); },
       [](Image *src, Image *dest) { Renderer.motionBlur(src, dest, false); }, 10, 2},
  };
  const Color outside(20, 200, 40, 255);
  for (const Case &c : cases) {
    Image picture, shifted;
    ASSERT_TRUE(fill(picture, c.picture));
    ASSERT_TRUE(fill(shifted, [&](Int x, Int y) { return x < 32 ? Color(255, 255, 255, 255) : c.picture(x, y); }));
    view(full);
    storeVelocity(158);
    c.run(&picture, dest());
    std::vector<Byte> want = readBack();
    Renderer.setTarget(dest(), nullptr, true);
    ClearColor(outside);
    view(right);
    storeVelocity(143);
    c.run(&shifted, dest());
    std::vector<Byte> got = readBack();
    view(full);
    Int worst = 0, touched = 0;
    for (Int y = 0; y < 64; y++)
      for (Int x = 0; x < 64; x++) {
        const Byte *g = at(got, x, y);
        if (x < 32) {
          touched += g[0] != outside.r || g[1] != outside.g || g[2] != outside.b;
        } else if (x >= 32 + c.margin) {
          const Byte *w = at(want, x, y);
          for (Int i = 0; i < 3; i++) worst = std::max(worst, std::abs(g[i] - w[i]));
        }
      }
    EXPECT_LE(worst, c.tolerance) << c.step;
    EXPECT_EQ(touched, 0) << c.step << ": pixels outside the view changed";
    // The step did something there: the picture is not merely copied.
    Int changed = 0;
    for (Int x = 32 + c.margin; x < 64; x++) changed += at(got, x, 32)[0] != c.picture(x, 32).r;
    EXPECT_GT(changed, 0) << c.step;
  }
  Renderer.path = savedPath;
  Renderer.pathSetting = savedSetting;
}

TEST_F(RendererEffectsGpu, AdaptationMovesTowardTheSceneLuminanceByStep) {
  DisplaySettings &s = Display.settings;
  s.hdr = true;
  s.eyeAdaptRate = 4;
  s.eyeAdaptWeight = false;
  DisplayLockScope lock;
  Renderer.releaseTargets();
  ASSERT_TRUE(Renderer.createTargets());
  MainShader.bindRendererImages();
  ASSERT_GT(Renderer.hdrChainCount, 0);
  Renderer.resetLuminance();
  Image src;
  ASSERT_TRUE(fill(src, [](Int, Int) { return Color(64, 64, 64, 255); }));
  const Flt scene = 64 / 255.0f; // grey: its luminance is its value
  Flt saved = Clock.delta;
  Clock.delta = 1; // Step = (1/4)^1
  Flt lum = 1;
  for (Int frame = 0; frame < 3; frame++) {
    Renderer.toneMap(&src, dest());
    lum = scene + (lum - scene) * 0.25f;
    ASSERT_TRUE(Renderer.capture(&Renderer.hdrLum[Renderer.hdrLumIndex]));
    ASSERT_TRUE(Renderer.captureImage.lock(IMAGE_LOCK_READ));
    EXPECT_NEAR(Renderer.captureImage.getPixelF(0, 0), lum, 2e-3f) << frame;
    Renderer.captureImage.unlock();
  }
  Clock.delta = saved;
  // The picture is scaled by the exposure over the luminance.
  std::vector<Byte> p = readBack();
  Flt want = scene * s.hdrExposure / lum * 255;
  EXPECT_NEAR(at(p, 10, 50)[0], want, 2);
  s.hdr = false;
  Renderer.releaseTargets();
  ASSERT_TRUE(Renderer.createTargets());
  MainShader.bindRendererImages();
}

// Under a partial view (the middle half) the luminance is measured over the view only: the black
// outside it does not count, and the picture outside keeps what the target held.
TEST_F(RendererEffectsGpu, AdaptationUnderAPartialViewMeasuresTheViewOnly) {
  DisplaySettings &s = Display.settings;
  s.hdr = true;
  s.eyeAdaptRate = 4;
  s.eyeAdaptWeight = false;
  DisplayLockScope lock;
  Renderer.releaseTargets();
  ASSERT_TRUE(Renderer.createTargets());
  MainShader.bindRendererImages();
  ASSERT_GT(Renderer.hdrChainCount, 0);
  Renderer.resetLuminance();
  Image src;
  ASSERT_TRUE(fill(src, [](Int x, Int) { return x < 16 || x >= 48 ? Color(0, 0, 0, 255) : x < 32 ? Color(64, 64, 64, 255) : Color(16, 16, 16, 255); }));
  const Color held(20, 200, 40, 255);
  Renderer.setTarget(dest(), nullptr, true);
  ClearColor(held);
  Display.view(RectangleI(16, 0, 48, 64), 0.1f, 100, Vec2(0, 1.5707964f), 0);
  Flt saved = Clock.delta;
  Clock.delta = 1; // Step = 1/4
  Renderer.toneMap(&src, dest());
  Clock.delta = saved;
  Display.view(RectangleI(0, 0, 64, 64), 0.1f, 100, Vec2(0, 1.5707964f), 0);
  // The mean of the logarithms: half of the view at 64, half at 16.
  const Flt scene = 32 / 255.0f, lum = scene + (1 - scene) * 0.25f;
  ASSERT_TRUE(Renderer.capture(&Renderer.hdrLum[Renderer.hdrLumIndex]));
  ASSERT_TRUE(Renderer.captureImage.lock(IMAGE_LOCK_READ));
  EXPECT_NEAR(Renderer.captureImage.getPixelF(0, 0), lum, 2e-3f);
  Renderer.captureImage.unlock();
  std::vector<Byte> p = readBack();
  EXPECT_NEAR(at(p, 20, 20)[0], 64 / 255.0f * s.hdrExposure / lum * 255, 2);
  for (Int x : {0, 15, 48, 63}) EXPECT_EQ(at(p, x, 20)[1], held.g) << x;
  s.hdr = false;
  Renderer.releaseTargets();
  ASSERT_TRUE(Renderer.createTargets());
  MainShader.bindRendererImages();
}

TEST_F(RendererEffectsGpu, DepthOfFieldKeepsWhatLiesAtDofZSharp) {
  DisplaySettings &s = Display.settings;
  s.dofMode = 1;
  s.dofZ = 10;
  s.dofRange = 5;
  s.dofPower = 1;
  s.dofBlurs = 2;
  Display.sendShaderParams();
  Image src;
  DisplayLockScope lock;
  // Stripes two pixels wide: blurred they turn grey.
  ASSERT_TRUE(fill(src, [](Int x, Int) { return (x / 2) % 2 ? Color(255, 255, 255, 255) : Color(0, 0, 0, 255); }));
  std::vector<Byte> plain = copied(src);
  for (Flt z : {10.0f, 40.0f}) {
    // The view depth drawn (a clear would clamp it to 0..1).
    Renderer.setTarget(&Renderer.linearDepth, nullptr, true);
    SetAlphaMode(0);
    DrawQuadColor(Vec4(z, z, z, z), nullptr);
    Renderer.depthOfField(&src, dest(), false);
    std::vector<Byte> p = readBack();
    Int worst = 0, contrast = 0;
    for (Int x = 8; x < 56; x++) {
      worst = std::max(worst, std::abs(at(p, x, 32)[0] - at(plain, x, 32)[0]));
      contrast = std::max(contrast, std::abs(at(p, x, 32)[0] - at(p, x + 2, 32)[0]));
    }
    if (z == 10) {
      EXPECT_LE(worst, 1) << "at DofZ the picture stays as it was";
    } else {
      EXPECT_LE(contrast, 8) << "far from DofZ the stripes blur";
    }
  }
}

} // namespace
