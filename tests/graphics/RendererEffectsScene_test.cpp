// The screen steps inside the scene's passes. Recording device: the ambient-occlusion techniques by
// the mended digits, when edge softening is available. GL device, 64 × 64, on view depths drawn
// straight into linearDepth: ambient occlusion darkens the inner corner where a wall meets the
// floor and leaves open wall and floor at the ambient colour (golden within 2 on all but 1 %, plus
// probes), at full and half resolution, and under a partial view the same (shifted) inside it and
// nothing outside; edge detection darkens at a depth jump only; edge
// softening blends a colour edge that lies on a depth jump and keeps one on a plane; FXAA blurs a
// staircase's steps and keeps flat colour exact (edge detection and FXAA with goldens as well); the outline draws scratch's rim in its colour;
// cel shading quantises the light by its ramp; the colour transforms, titles and fade; a deferred
// frame with occlusion, edge detection and FXAA keeps a flat box's face and darkens its rim; the
// volumetric lights lay quarter2's shafts over the picture (alpha or added, at most the maximum;
// golden within 2 on all but 1 %), and nothing when no light drew any.
#include "graphics/Renderer.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/View.h"
#include "misc/PakSet.h"

#include "DisplayFixture.h"
#include "HeadlessDisplay.h"
#include "Golden.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace KV;

namespace {

// --- on the recording device ---

class RendererEffectsScene : public RecordedDisplay {
 protected:
  void SetUp() override {
    RecordedDisplay::SetUp();
    ASSERT_TRUE(Paks.add(KV::Test::S(KV_ENGINE_PAK)));
    Display.width = device.backWidth = 64;
    Display.height = device.backHeight = 64;
    Display.extent = Vec2(1, 1);
    Display.settings.shadowMapSize = 16;
  }
  void load() {
    DisplayLockScope lock;
    ASSERT_TRUE(Renderer.createTargets());
    LoadMainShader();
    DrawBatch.create();
    Display.view(RectangleI(0, 0, 64, 64), 0.1f, 100, Vec2(0, 1.5707964f), 0);
  }
  void TearDown() override {
    Display.settings = DisplaySettings();
    Display.shaderModel = saved;
    Renderer.mlaaAreaMap = nullptr;
    DeleteShaders();
    Paks.del();
    DisplayView = ActiveView = View();
    RecordedDisplay::TearDown();
  }
  Int saved = Display.shaderModel;
};

TEST_F(RendererEffectsScene, AmbientOcclusionNamesFollowTheModeLessOne) {
  load();
  DisplayLockScope lock;
  AOShader.load();
  ASSERT_NE(AOShader.shader, nullptr);
  struct Case {
    Int mode;
    Bool jitter, normal;
    Byte soft;
    const char *tech, *blur;
  };
  const Case cases[] = {
      {1, false, false, 0, "AO0", nullptr},    {2, true, false, 1, "AO1J", "AOBlur0"},
      {3, false, true, 2, "AO2N", "AOBlur1"},  {4, true, true, 3, "AO3JN", "AOBlur2"}, // 4 no longer reads the blurs
  };
  DisplaySettings s;
  for (const Case &c : cases) {
    s.ambientMode = c.mode;
    s.ambientJitter = c.jitter;
    s.ambientNormal = c.normal;
    s.ambientSoft = c.soft;
    ShaderTech *t = AOShader.ao[AOTechIndex(s)];
    ASSERT_NE(t, nullptr) << c.mode;
    EXPECT_STREQ(t->name.text(), c.tech);
    Int b = AOBlurIndex(s);
    if (!c.blur) {
      EXPECT_EQ(b, -1);
    } else {
      ASSERT_GE(b, 0);
      EXPECT_STREQ(AOShader.blur[b]->name.text(), c.blur);
    }
  }
}

TEST_F(RendererEffectsScene, EdgeSofteningNeedsItsTechniquesAndDepth) {
  load();
  Image map;
  Renderer.mlaaAreaMap = &map;
  Renderer.path = RENDER_DEFERRED;
  DisplaySettings &s = Display.settings;
  struct Case {
    Int mode;
    Byte multiSample;
    Flt amount;
    Bool available;
  };
  const Case cases[] = {
      {0, 0, 1, false}, {1, 0, 1, true}, {2, 0, 1, true}, {3, 0, 1, true}, {4, 0, 1, true}, {5, 0, 1, false},
      {-1, 0, 1, false}, {1, 0, 1e-4f, false}, {3, 0, 0, true}, // the amount is only softening's
      {1, 4, 1, false},  {3, 4, 1, false},                     // never with multi-sampling
  };
  for (const Case &c : cases) {
    s.edgeSoften = c.mode;
    s.multiSample = c.multiSample;
    s.edgeSoftenAmount = c.amount;
    EXPECT_EQ(Renderer.edgeSoftenAvailable(), c.available) << c.mode << " " << Int(c.multiSample) << " " << c.amount;
  }
  s.multiSample = 0;
  s.edgeSoftenAmount = 1;
  s.edgeSoften = 4;
  Renderer.mlaaAreaMap = nullptr;
  EXPECT_FALSE(Renderer.edgeSoftenAvailable()) << "MLAA needs its area map";
  // Softening reads the depth: forward without a readable depth has none.
  s.edgeSoften = 1;
  Renderer.path = RENDER_FORWARD;
  Renderer.depthReadable = false;
  EXPECT_FALSE(Renderer.edgeSoftenAvailable());
  Renderer.depthReadable = true;
  Renderer.path = RENDER_DEFERRED;
}

TEST_F(RendererEffectsScene, MlaaIsNeverAvailableOnShaderModel2) {
  load();
  // The table as a shader-model-2 device fills it (engine.pak holds the model-3 files only).
  Display.shaderModel = 2;
  {
    DisplayLockScope lock;
    MainShader.params.clear();
    MainShader.params.fill();
  }
  Image map;
  Renderer.mlaaAreaMap = &map; // even with a map: the techniques are not fetched there
  Display.settings.edgeSoften = 4;
  EXPECT_FALSE(Renderer.edgeSoftenAvailable());
  Display.settings.edgeSoften = 3;
  EXPECT_FALSE(Renderer.edgeSoftenAvailable());
}

// --- on the GL device ---

using Picture = std::vector<Byte>;
const Byte *At(const Picture &p, Int x, Int y) { return &p[(size_t(y) * 64 + x) * 4]; }

class RendererEffectsSceneGpu : public HeadlessDisplay {
 protected:
  // The occlusion and volumetric files join the shader tables on first use and stay for the run: a
  // display of its own loads them before the suite counts the display's blocks.
  static void SetUpTestSuite() {
    KV::Test::UseOffscreenVideo();
    LeakCheckPause();
    ASSERT_TRUE(Paks.add(KV::Test::S(KV_ENGINE_PAK)));
    Display.width = Display.height = 64;
    Display.full = false;
    Display.create();
    {
      DisplayLockScope lock;
      AOShader.load();
      for (Bool add : {false, true}) { // the volumetric techniques link on their first draw
        Display.settings.volAdd = add;
        Renderer.volumetricRequested = true;
        Renderer.volumetricLights(&Renderer.mainColor);
      }
      Renderer.volumetricRequested = false;
      Display.settings.volAdd = false;
    }
    Display.del();
    Paks.del();
    LeakCheckResume();
    HeadlessDisplay::SetUpTestSuite();
  }
  void SetUp() override {
    saved = Display.settings;
    Display.view(RectangleI(0, 0, 64, 64), 0.1f, 100, Vec2(0, 1.5707964f), 0);
    Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
  }
  void TearDown() override {
    Display.settings = saved;
    Display.sendShaderParams();
    Renderer.outlineRequested = false;
    EXPECT_EQ(D3DDevice->takeError(), 0u);
  }
  DisplaySettings saved;

  static Picture read(Image &image) {
    Picture p(size_t(64) * 64 * 4);
    EXPECT_TRUE(Renderer.capture(&image));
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
  // A source texture drawn texel for texel into a target.
  static void put(Image &dest, Image &src, Image *depth = nullptr) {
    Renderer.setTarget(&dest, depth, true);
    SetAlphaMode(0);
    ShaderImage *col = MainShader.params.image(SLOT_COL);
    SamplerState *was = col->sampler;
    col->sampler = &SamplerPointClamp;
    Renderer.copyTechnique()->drawQuad(&src);
    col->sampler = was;
  }
  static Bool fill(Image &image, const std::function<Color(Int, Int)> &f) {
    if (!image.createTry(64, 64, 1, B8G8R8A8, IMAGE_2D, 1, false) || !image.lock(IMAGE_LOCK_WRITE)) return false;
    for (Int y = 0; y < 64; y++)
      for (Int x = 0; x < 64; x++) image.color(x, y, f(x, y));
    image.unlock();
    return true;
  }
  // The view depth z(x, y) into linearDepth, and the depth buffer rebuilt from it.
  static Bool depth(const std::function<Flt(Int, Int)> &z) {
    Image t;
    if (!t.createTry(64, 64, 1, F32, IMAGE_2D, 1, false) || !t.lock(IMAGE_LOCK_WRITE)) return false;
    for (Int y = 0; y < 64; y++)
      for (Int x = 0; x < 64; x++) t.pixelF(x, y, z(x, y));
    t.unlock();
    put(Renderer.linearDepth, t);
    Renderer.setTarget(&Renderer.scratch, &Renderer.mainDepth, true);
    ClearDepthStencil(0);
    Renderer.rebuildDepth();
    return true;
  }

  // Within 2 on all but 1 % of the pixels.
  static void expectGolden(const Picture &p, const std::string &name) {
    KV::Test::ExpectGoldenRgba(p, 64, 64, KV::Test::GoldenFolder(__FILE__), name, 2, 0.01f);
  }

};

// A wall at z = 10 facing the camera over a floor 2 below it (view normal up): they meet in the
// row where the floor reaches z = 10 (rows 38 and below are floor).
Flt CornerDepth(Int, Int y) {
  Flt ny = 1 - (y + 0.5f) / 32; // the ray's slope up
  Flt floor = ny < 0 ? -2 / ny : 1e9f;
  return std::min(10.0f, floor);
}
Color CornerNormal(Int x, Int y) {
  return CornerDepth(x, y) < 10 ? Color(128, 255, 128, 0) : Color(128, 128, 0, 0); // up, toward the eye
}

TEST_F(RendererEffectsSceneGpu, AmbientOcclusionDarkensTheInnerCornerOnly) {
  DisplaySettings &s = Display.settings;
  s.ambientMode = 4;
  s.ambientJitter = false;
  s.ambientSoft = 0;
  s.ambRange = 3; // a tenth of the wall's width
  s.ambScale = 4;
  s.ambientColor = Vec(0.4f, 0.4f, 0.4f);
  Display.sendShaderParams();
  DisplayLockScope lock;
  Image normals;
  ASSERT_TRUE(fill(normals, CornerNormal));
  ASSERT_TRUE(depth(CornerDepth));
  put(Renderer.mainNormal, normals);
  const Int ambient = 102; // 0.4
  struct Case {
    Bool normal, halfRes;
    Byte soft;
    const char *golden;
  };
  const Case cases[] = {{true, false, 0, "ao_corner.png"}, {false, false, 0, nullptr}, {true, true, 2, nullptr}};
  for (const Case &c : cases) {
    s.ambientNormal = c.normal;
    s.ambientHalfRes = c.halfRes;
    s.ambientSoft = c.soft;
    Renderer.setTarget(&Renderer.lightAccum, nullptr, true);
    ClearColor(Color(255, 0, 255, 255));
    ASSERT_NE(Renderer.ambientOcclusion(), nullptr);
    Picture p = read(Renderer.lightAccum);
    const char *what = c.normal ? (c.halfRes ? "half" : "normals") : "depth slopes";
    // Beside the corner, on the wall and on the floor (the blurred half-size picture less so).
    for (Int y : {35, 36, 37, 38, 39}) EXPECT_LT(At(p, 32, y)[0], ambient - (c.halfRes ? 10 : 20)) << what << " row " << y;
    // Open wall and open floor keep the ambient colour (alpha 0: no specular).
    for (Int y : {4, 12, 20, 58, 62}) {
      EXPECT_NEAR(At(p, 32, y)[0], ambient, 2) << what << " row " << y;
      EXPECT_NEAR(At(p, 10, y)[1], ambient, 2) << what << " row " << y;
    }
    EXPECT_EQ(At(p, 32, 20)[3], 0) << what;
    if (c.golden) expectGolden(p, c.golden);
  }
}

// Under a partial view (the right half) the occlusion inside the view is what a full view gives,
// shifted: wall and floor depend on the row only, and the partial view's axis runs through its
// own centre (x = 48) as the full view's does through x = 32, at the same scale per pixel. The
// light target's other pixels keep what they held. Columns within `margin` of the view's left
// edge are not compared: a blur there reads its work image beyond the view.
TEST_F(RendererEffectsSceneGpu, AmbientOcclusionUnderAPartialViewDarkensTheSameCorner) {
  DisplaySettings &s = Display.settings;
  s.ambientMode = 4;
  s.ambientJitter = false;
  s.ambientNormal = true;
  s.ambRange = 3;
  s.ambScale = 4;
  s.ambientColor = Vec(0.4f, 0.4f, 0.4f);
  Display.sendShaderParams();
  DisplayLockScope lock;
  Image normals;
  ASSERT_TRUE(fill(normals, CornerNormal));
  ASSERT_TRUE(depth(CornerDepth));
  put(Renderer.mainNormal, normals);
  const Int ambient = 102;
  const Color held(255, 0, 255, 255);
  struct Case {
    Bool halfRes;
    Byte soft;
    Int margin;
  };
  const Case cases[] = {{false, 0, 0}, {false, 1, 1}, {true, 0, 0}, {true, 2, 4}};
  for (const Case &c : cases) {
    s.ambientHalfRes = c.halfRes;
    s.ambientSoft = c.soft;
    Display.view(RectangleI(0, 0, 64, 64), 0.1f, 100, Vec2(0, 1.5707964f), 0);
    Renderer.setTarget(&Renderer.lightAccum, nullptr, true);
    ClearColor(held);
    ASSERT_NE(Renderer.ambientOcclusion(), nullptr);
    Picture want = read(Renderer.lightAccum);
    Renderer.setTarget(&Renderer.lightAccum, nullptr, true);
    ClearColor(held);
    Display.view(RectangleI(32, 0, 64, 64), 0.1f, 100, Vec2(0, 1.5707964f), 0);
    ASSERT_NE(Renderer.ambientOcclusion(), nullptr);
    Display.view(RectangleI(0, 0, 64, 64), 0.1f, 100, Vec2(0, 1.5707964f), 0);
    Picture p = read(Renderer.lightAccum);
    std::string what = std::string(c.halfRes ? "half" : "full") + " resolution, blur " + std::to_string(c.soft);
    for (Int y : {35, 36, 37, 38, 39}) EXPECT_LT(At(p, 48, y)[0], ambient - 10) << what << " row " << y;
    for (Int y : {4, 20, 62}) EXPECT_NEAR(At(p, 48, y)[0], ambient, 2) << what << " row " << y;
    Int worst = 0, touched = 0;
    for (Int y = 0; y < 64; y++)
      for (Int x = 0; x < 64; x++) {
        const Byte *g = At(p, x, y);
        if (x < 32)
          touched += g[0] != held.r || g[1] != held.g || g[2] != held.b || g[3] != held.a;
        else if (x >= 32 + c.margin)
          for (Int i = 0; i < 4; i++) worst = std::max(worst, std::abs(g[i] - At(want, x - 16, y)[i]));
      }
    EXPECT_LE(worst, 2) << what;
    EXPECT_EQ(touched, 0) << what << ": pixels outside the view changed";
  }
}

TEST_F(RendererEffectsSceneGpu, AmbientOcclusionLeavesTheSkyToTheLightTarget) {
  DisplaySettings &s = Display.settings;
  s.ambientMode = 1;
  s.ambientNormal = false;
  s.ambientHalfRes = false;
  s.ambientSoft = 1;
  Display.sendShaderParams();
  DisplayLockScope lock;
  // The left half is sky: the far plane.
  ASSERT_TRUE(depth([](Int x, Int) { return x < 32 ? 1000.0f : 10.0f; })); // beyond the range: depth 1
  Renderer.setTarget(&Renderer.lightAccum, nullptr, true);
  ClearColor(Color(255, 0, 255, 255));
  Renderer.ambientOcclusion();
  Picture p = read(Renderer.lightAccum);
  EXPECT_EQ(At(p, 10, 30)[1], 0) << "the sky keeps what the target held";
  EXPECT_NEAR(At(p, 50, 30)[1], 102, 2);
}

TEST_F(RendererEffectsSceneGpu, EdgeDetectionDarkensAtDepthJumpsOnly) {
  DisplayLockScope lock;
  Image white;
  ASSERT_TRUE(fill(white, [](Int, Int) { return Color(255, 255, 255, 255); }));
  for (Int mode : {1, 2}) {
    Display.settings.edgeDetect = mode;
    // Near on the left, far on the right; the far half slants (a plane: no edge inside it).
    ASSERT_TRUE(depth([](Int x, Int y) { return x < 32 ? 5.0f : 20.0f + 0.2f * y; }));
    put(Renderer.mainColor, white);
    Renderer.edgeDetect(&Renderer.mainColor);
    Picture p = read(Renderer.mainColor);
    Int darkest = 255;
    for (Int x = 30; x <= 33; x++) darkest = std::min<Int>(darkest, At(p, x, 20)[0]);
    EXPECT_LT(darkest, 128) << mode;
    for (Int x : {5, 20, 45, 60}) EXPECT_EQ(At(p, x, 20)[0], 255) << mode << " at " << x;
    EXPECT_EQ(At(p, 45, 40)[0], 255) << mode;
    if (mode == 2) expectGolden(p, "edge_detect.png");
  }
  // Nothing while a reflection is drawn.
  Display.settings.edgeDetect = 1;
  put(Renderer.mainColor, white);
  Renderer.mirror = true;
  Renderer.edgeDetect(&Renderer.mainColor);
  Renderer.mirror = false;
  EXPECT_EQ(At(read(Renderer.mainColor), 31, 20)[0], 255);
}

// Black left of x = 16 and right of x = 48, white between; the depth jumps only at x = 48.
Color Bands(Int x, Int) { return x >= 16 && x < 48 ? Color(255, 255, 255, 255) : Color(0, 0, 0, 255); }
Flt BandsDepth(Int x, Int) { return x < 48 ? 5.0f : 15.0f; }

TEST_F(RendererEffectsSceneGpu, EdgeSofteningBlendsColourEdgesOnDepthJumps) {
  DisplaySettings &s = Display.settings;
  Renderer.mlaaAreaMap = nullptr;
  DisplayLockScope lock;
  Image bands;
  ASSERT_TRUE(fill(bands, Bands));
  ASSERT_TRUE(depth(BandsDepth));
  for (Int mode : {1, 2}) {
    s.edgeSoften = mode;
    s.edgeSoftenAmount = 1;
    put(Renderer.mainColor, bands);
    ASSERT_TRUE(Renderer.edgeSoftenAvailable());
    Image *r = Renderer.antiAlias(&Renderer.mainColor);
    ASSERT_EQ(r, &Renderer.mainNormal) << "the other colour target";
    Picture p = read(*r);
    Int a = At(p, 47, 30)[0], b = At(p, 48, 30)[0];
    EXPECT_TRUE(a < 250 || b > 5) << mode << ": the edge on the depth jump softens";
    EXPECT_EQ(At(p, 15, 30)[0], 0) << mode << ": the edge on a plane stays";
    EXPECT_EQ(At(p, 16, 30)[0], 255) << mode;
    EXPECT_EQ(At(p, 30, 30)[0], 255) << mode;
  }
}

// A slanted edge: white below the line y = x / 3 + 10.
Color Slope(Int x, Int y) { return y > x / 3 + 10 ? Color(255, 255, 255, 255) : Color(0, 0, 0, 255); }

TEST_F(RendererEffectsSceneGpu, FxaaSmoothsStaircasesAndKeepsFlatColour) {
  Display.settings.edgeSoften = 3;
  DisplayLockScope lock;
  Image slope;
  ASSERT_TRUE(fill(slope, Slope));
  put(Renderer.mainColor, slope);
  Image *r = Renderer.antiAlias(&Renderer.mainColor);
  ASSERT_EQ(r, &Renderer.mainNormal);
  Picture p = read(*r);
  Int between = 0;
  for (Int x = 4; x < 60; x++)
    for (Int y = 0; y < 64; y++) {
      Int v = At(p, x, y)[0];
      Bool nearEdge = std::abs(y - (x / 3 + 10)) <= 2;
      if (!nearEdge) {
        ASSERT_EQ(v, Slope(x, y).r) << x << "," << y << " is flat colour";
      }
      between += nearEdge && v > 10 && v < 245;
    }
  EXPECT_GT(between, 20) << "the steps are blended";
  expectGolden(p, "fxaa_slope.png");
}

TEST_F(RendererEffectsSceneGpu, OutlineDrawsScratchsRimInItsColour) {
  DisplayLockScope lock;
  Image grey, disc;
  ASSERT_TRUE(fill(grey, [](Int, Int) { return Color(100, 100, 100, 255); }));
  // The set-colour drawing: an opaque red square 20..43.
  ASSERT_TRUE(fill(disc, [](Int x, Int y) { return x >= 20 && x < 44 && y >= 20 && y < 44 ? Color(255, 0, 0, 255) : Color(0, 0, 0, 0); }));
  put(Renderer.mainColor, grey);
  Renderer.drawCallback = nullptr;
  Renderer.outlineRequested = true;
  // The frame's set-colour pass clears scratch: the square goes in through the callback.
  static Image *square;
  square = &disc;
  Renderer.drawCallback = [] {
    if (Renderer.drawPass == PASS_SET_COLOR) {
      SetAlphaMode(0);
      ShaderImage *col = MainShader.params.image(SLOT_COL);
      SamplerState *was = col->sampler;
      col->sampler = &SamplerPointClamp;
      Renderer.setTarget(&Renderer.scratch, nullptr, true);
      Renderer.copyTechnique()->drawQuad(square);
      col->sampler = was;
    }
  };
  Image *r = Renderer.antiAlias(&Renderer.mainColor);
  Renderer.drawCallback = nullptr;
  ASSERT_EQ(r, &Renderer.mainColor);
  Picture p = read(*r);
  // The rim just outside the square turns red; inside and far away the picture stays.
  for (Int x : {19, 44}) {
    EXPECT_GT(At(p, x, 30)[0], 200) << x;
    EXPECT_LT(At(p, x, 30)[1], 30) << x;
  }
  EXPECT_EQ(At(p, 30, 19)[0], At(p, 19, 30)[0]);
  for (const auto &q : {std::pair<Int, Int>(30, 30), {5, 5}, {17, 30}, {46, 30}}) {
    EXPECT_EQ(At(p, q.first, q.second)[0], 100) << q.first << "," << q.second;
    EXPECT_EQ(At(p, q.first, q.second)[1], 100) << q.first << "," << q.second;
  }
}

TEST_F(RendererEffectsSceneGpu, CelShadingQuantisesTheLightByItsRamp) {
  DisplayLockScope lock;
  // A ramp of two steps: below one half 0.25, above 0.75.
  Image ramp, light;
  ASSERT_TRUE(ramp.createTry(64, 1, 1, B8G8R8A8, IMAGE_2D, 1, false));
  ASSERT_TRUE(ramp.lock(IMAGE_LOCK_WRITE));
  for (Int x = 0; x < 64; x++) ramp.color(x, 0, x < 32 ? Color(64, 64, 64, 255) : Color(191, 191, 191, 255));
  ramp.unlock();
  // Grey light rising across the picture, one reddish column.
  ASSERT_TRUE(fill(light, [](Int x, Int) { return x == 40 ? Color(200, 100, 0, 0) : Color(Byte(x * 4), Byte(x * 4), Byte(x * 4), 0); }));
  put(Renderer.lightAccum, light);
  ShaderTech *t = MainShader.params.tech(158);
  ASSERT_NE(t, nullptr);
  MainShader.params.image(SLOT_DET1)->image = &ramp;
  MainShader.params.image(SLOT_DET1)->sampler = &SamplerPointClamp;
  Renderer.setTarget(&Renderer.lightAccum, nullptr, true);
  D3DDevice->textureBarrier();
  ShaderImage *col = MainShader.params.image(SLOT_COL);
  SamplerState *was = col->sampler;
  col->sampler = &SamplerPointClamp;
  t->drawQuad(&Renderer.lightAccum);
  col->sampler = was;
  MainShader.params.image(SLOT_DET1)->image = nullptr;
  MainShader.params.image(SLOT_DET1)->sampler = nullptr;
  Picture p = read(Renderer.lightAccum);
  EXPECT_NEAR(At(p, 10, 5)[0], 64, 1);
  EXPECT_NEAR(At(p, 30, 5)[0], 64, 1);
  EXPECT_NEAR(At(p, 50, 5)[0], 191, 1);
  // The hue stays: the largest channel takes the ramp's value, the others follow.
  EXPECT_NEAR(At(p, 40, 5)[0], 191, 1);
  EXPECT_NEAR(At(p, 40, 5)[1], 96, 2);
  EXPECT_EQ(At(p, 40, 5)[2], 0);
}

TEST_F(RendererEffectsSceneGpu, ColourTransformsTitlesAndFade) {
  DisplayLockScope lock;
  Image src, out;
  ASSERT_TRUE(fill(src, [](Int x, Int) { return x < 32 ? Color(200, 100, 50, 255) : Color(0, 0, 0, 0); }));
  ASSERT_TRUE(out.createTry(64, 64, 1, B8G8R8A8, IMAGE_RT, 1, false));
  ShaderParam *c0 = FindShaderParam("Color[0]"), *c1 = FindShaderParam("Color[1]"), *c2 = FindShaderParam("Color[2]");
  ShaderParam *step = MainShader.params.param(SLOT_STEP);
  ASSERT_TRUE(c0 && c1 && c2 && step);
  auto draw = [&](Int slot) {
    Renderer.setTarget(&out, nullptr, true);
    SetAlphaMode(0);
    ClearColor(Color(0, 0, 0, 0));
    ShaderImage *col = MainShader.params.image(SLOT_COL);
    SamplerState *was = col->sampler;
    col->sampler = &SamplerPointClamp;
    MainShader.params.tech(slot)->drawQuad(&src);
    col->sampler = was;
    return read(out);
  };
  // A colour matrix that swaps red and blue and adds 0.2 to green.
  c0->setVec4(Vec4(0, 0, 1, 0));
  c1->setVec4(Vec4(0, 1, 0, 0.2f));
  c2->setVec4(Vec4(1, 0, 0, 0));
  Picture p = draw(149);
  EXPECT_NEAR(At(p, 10, 10)[0], 50, 1);
  EXPECT_NEAR(At(p, 10, 10)[1], 151, 1);
  EXPECT_NEAR(At(p, 10, 10)[2], 200, 1);
  EXPECT_EQ(At(p, 10, 10)[3], 255);
  // Hue turned by a third: red to green to blue, roughly; brightness halved.
  c0->setVec4(Vec4(1 / 3.0f, 0.5f, 1, 0));
  p = draw(150);
  EXPECT_NEAR(At(p, 10, 10)[0], 25, 2);
  EXPECT_NEAR(At(p, 10, 10)[1], 100, 2);
  EXPECT_NEAR(At(p, 10, 10)[2], 50, 2);
  // No turn, no saturation: the luminance as grey.
  c0->setVec4(Vec4(0, 0, 1, 0));
  p = draw(151);
  Int grey = Int(std::lround(0.299 * 200 + 0.587 * 100 + 0.114 * 50));
  for (Int k = 0; k < 3; k++) EXPECT_NEAR(At(p, 10, 10)[k], grey, 1) << k;
  // Titles: the art where it is, a dark rim of opacity 0.5 one pixel beyond it.
  c0->setVec4(Vec4(1, 1, 1, 1));
  c1->setVec4(Vec4(0, 0, 0, 0.5f));
  p = draw(154);
  EXPECT_NEAR(At(p, 10, 10)[0], 200, 1);
  EXPECT_EQ(At(p, 10, 10)[3], 255);
  EXPECT_NEAR(At(p, 32, 10)[3], 128, 1);
  EXPECT_EQ(At(p, 32, 10)[0], 0);
  EXPECT_EQ(At(p, 40, 10)[3], 0);
  // Fade: a quarter of the way to white.
  c0->setVec4(Vec4(1, 1, 1, 1));
  step->setFlt(0.25f);
  p = draw(155);
  EXPECT_NEAR(At(p, 10, 10)[0], 214, 1);
  EXPECT_NEAR(At(p, 10, 10)[2], 101, 1);
  step->setFlt(1);
  c0->setVec4(Vec4(1, 1, 1, 1));
  c1->setVec4(Vec4(0, 0, 0, 0));
  c2->setVec4(Vec4(0, 0, 0, 0));
}

// A quad at view z 5 over pixels 16..47 writing the G-buffer: albedo, the view normal toward the eye.
GPU::Program *BoxProgram = nullptr;
GPU::VertexDecl *BoxDecl = nullptr;
const Vec4 BOX_ALBEDO(0.8f, 0.5f, 0.25f, 0);
void DrawBox() {
  if (Renderer.drawPass != PASS_SOLID) return;
  const Vec4 &a = *reinterpret_cast<const Vec4 *>(MainShader.params.param(SLOT_MATRIX_PROJ)->data);
  const Vec4 &b = *reinterpret_cast<const Vec4 *>(MainShader.params.param(SLOT_MATRIX_PROJ)->data + 16);
  const Flt v[] = {-0.5f, 0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f};
  const Vec4 depth(a.z + b.z / 5, 0, 0, 0);
  SetDepthTest(true);
  SetDepthWrite(true);
  D3DDevice->setProgram(BoxProgram);
  SetVertexDecl(BoxDecl);
  D3DDevice->setVertexConstants(0, &depth.x, 1);
  D3DDevice->setPixelConstants(0, &BOX_ALBEDO.x, 1);
  D3DDevice->drawPrimitiveUP(GPU::PRIM_TRIANGLESTRIP, 2, v, 8);
  SetVertexDecl(nullptr);
  D3DDevice->setProgram(nullptr);
}

TEST_F(RendererEffectsSceneGpu, AFrameWithTheStepsKeepsAFlatFaceAndDarkensItsRim) {
  DisplayLockScope lock;
  std::string log;
  BoxProgram = D3DDevice->createProgram(
      "#version 330 core\nuniform vec4 VC[256];\nin vec2 vPos;\nvoid main() { gl_Position = vec4(vPos, VC[0].x, 1.0); }\n",
      "#version 330 core\nuniform vec4 PC[224];\nlayout(location = 0) out vec4 albedo;\nlayout(location = 1) out vec4 normal;\n"
      "void main() { albedo = PC[0]; normal = vec4(0.5, 0.5, 0.0, 0.0); }\n",
      log);
  ASSERT_NE(BoxProgram, nullptr) << log;
  const GPU::VertexElement e[] = {{0, GPU::DECL_FLOAT2, GPU::USAGE_POSITION, 0}};
  BoxDecl = D3DDevice->createVertexDecl(e, 1);
  Camera c;
  c.matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
  c.makeActive();
  Fog = FogClass();
  Image *palette = Renderer.colorPalette[0];
  Renderer.colorPalette[0] = nullptr;
  DisplaySettings &s = Display.settings;
  s.bloomScale = 0;
  s.ambientMode = 2;
  s.ambientHalfRes = false;
  s.edgeSoften = 3;
  Display.sendShaderParams();
  const Vec &amb = s.ambientColor;
  Vec face(BOX_ALBEDO.x * amb.x, BOX_ALBEDO.y * amb.y, BOX_ALBEDO.z * amb.z);
  std::vector<Byte> p[2];
  for (Int detect : {0, 1}) {
    s.edgeDetect = detect;
    Renderer.render(DrawBox);
    p[detect].resize(size_t(64) * 64 * 4);
    EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, 64, 64, p[detect].data()));
  }
  Renderer.colorPalette[0] = palette;
  D3DDevice->releaseVertexDecl(BoxDecl);
  D3DDevice->releaseProgram(BoxProgram);
  for (Int detect : {0, 1})
    for (const auto &q : {std::pair<Int, Int>(32, 32), {20, 40}, {40, 20}})
      for (Int k = 0; k < 3; k++)
        EXPECT_NEAR(At(p[detect], q.first, q.second)[k], (&face.x)[k] * 255, 2) << detect << " at " << q.first << "," << q.second;
  // The sky stays black; with edge detection the face's outermost pixels darken.
  EXPECT_EQ(At(p[1], 4, 4)[0], 0);
  EXPECT_NEAR(At(p[0], 16, 32)[0], face.x * 255, 2);
  EXPECT_LT(At(p[1], 16, 32)[0], face.x * 255 / 2);
  EXPECT_LT(At(p[1], 32, 47)[0], face.x * 255 / 2);
}

// The lights' shafts in quarter2 (16 × 16): orange in the upper left quarter, blue in the lower
// left, none on the right; laid over a grey picture.
TEST_F(RendererEffectsSceneGpu, VolumetricLightsLayTheShaftsOverThePicture) {
  DisplayLockScope lock;
  Image shafts, grey;
  ASSERT_TRUE(shafts.createTry(16, 16, 1, B8G8R8A8, IMAGE_2D, 1, false) && shafts.lock(IMAGE_LOCK_WRITE));
  for (Int y = 0; y < 16; y++)
    for (Int x = 0; x < 16; x++) shafts.color(x, y, x >= 8 ? Color(0, 0, 0, 0) : y < 8 ? Color(200, 100, 0, 0) : Color(0, 0, 200, 0));
  shafts.unlock();
  ASSERT_TRUE(fill(grey, [](Int, Int) { return Color(100, 100, 100, 255); }));
  DisplaySettings &s = Display.settings;
  struct Case {
    Bool requested, add;
    Flt max;
    Int orange[3], blue[3];
    const char *golden;
  };
  // Laid over: c + grey·(1 − max(c)); added: grey + c; both with c at most the maximum.
  const Case cases[] = {
      {false, false, 1, {100, 100, 100}, {100, 100, 100}, nullptr},
      {true, false, 1, {222, 122, 22}, {22, 22, 222}, "volumetric_over.png"},
      {true, true, 1, {255, 200, 100}, {100, 100, 255}, nullptr},
      {true, false, 0.5f, {178, 150, 50}, {50, 50, 178}, nullptr},
      {true, true, 0.5f, {228, 200, 100}, {100, 100, 228}, nullptr},
  };
  for (const Case &c : cases) {
    // Texel for texel into the whole of quarter2.
    Renderer.setTargets(&Renderer.quarter2, nullptr, nullptr, nullptr, nullptr, false);
    GPU::Viewport v;
    v.x = v.y = 0;
    v.width = v.height = 16;
    D3DDevice->setViewport(v);
    SetAlphaMode(0);
    ShaderImage *col = MainShader.params.image(SLOT_COL);
    SamplerState *was = col->sampler;
    col->sampler = &SamplerPointClamp;
    Renderer.copyTechnique()->drawQuad(&shafts);
    col->sampler = was;
    put(Renderer.mainColor, grey);
    s.volAdd = c.add;
    s.volMax = c.max;
    Renderer.volumetricRequested = c.requested;
    Renderer.volumetricLights(&Renderer.mainColor);
    Renderer.volumetricRequested = false;
    Picture p = read(Renderer.mainColor);
    const std::string what = std::string(c.requested ? "" : "not requested ") + (c.add ? "added" : "over") + " max " + std::to_string(c.max);
    for (Int k = 0; k < 3; k++) {
      EXPECT_NEAR(At(p, 10, 10)[k], c.orange[k], 2) << what << " channel " << k;
      EXPECT_NEAR(At(p, 10, 54)[k], c.blue[k], 2) << what << " channel " << k;
      EXPECT_NEAR(At(p, 54, 10)[k], 100, 1) << what << " channel " << k; // no shaft: the picture
      EXPECT_NEAR(At(p, 54, 54)[k], 100, 1) << what << " channel " << k;
    }
    if (c.golden) expectGolden(p, c.golden);
  }
  s.volAdd = false;
  s.volMax = 1;
}

} // namespace
