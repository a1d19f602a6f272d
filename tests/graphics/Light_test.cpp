// Lights on the recording device: submission and the shadow rule, limiting, fades and ordering,
// the shadow values (splits, snapping, depth terms, face sizes, jitter), the shadow views' cells,
// the forward light modes and main light, and when shafts are drawn.
#include "graphics/Light.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "graphics/Frustum.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/Shadow.h"
#include "graphics/View.h"
#include "misc/Clock.h"
#include "misc/PakSet.h"

#include "DisplayFixture.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace KV;
using GPU::RecordingDevice;

namespace {

// Tests put their per-pass work here as a capturing lambda, which the renderer's own callback
// could not be, as it is a plain function. The lambdas capture locals by reference, so SetUp and
// TearDown both empty it, lest a later render call into a finished test.
std::function<void()> Draw;
void Callback() {
  if (Draw) Draw();
}

// Fixture for all tests in this suite: a 64 by 64 display on the recording device, with the camera
// at the origin looking along +z, a 90 degree view and a depth range of 0.1 to 100. A light at (0,
// 0, 5) is therefore in plain sight. Tests judge by recorded calls, shader parameters and the
// engine's globals, not by pixels.
class Lighting : public RecordedDisplay {
 protected:
  void SetUp() override {
    RecordedDisplay::SetUp();
    ASSERT_TRUE(Paks.add(KV::Test::S(KV_ENGINE_PAK)));
    Display.width = device.backWidth = 64;
    Display.height = device.backHeight = 64;
    Display.extent = Vec2(1, 1);
    // Cells of 16 pixels are far smaller than the 64-pixel main view, which lets shadowViewports
    // tell the two apart by size alone.
    Display.settings.shadowMapSize = 16;
    DisplayLockScope lock;
    ASSERT_TRUE(Renderer.createTargets());
    LoadMainShader();
    DrawBatch.create();
    Display.view(RectangleI(0, 0, 64, 64), 0.1f, 100, Vec2(0, PI_2), 0);
    Camera c;
    c.matrix = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0));
    // The target lies 10 in front of the eye, so a light's distance to the target and to the eye
    // differ; the limiting test depends on this.
    c.at = Vec(0, 0, 10);
    c.makeActive();
    CurrentCamera = c;
    // Hooks, lights, fades and shadow settings are globals that outlive a test, so each test
    // starts them from defaults.
    RendererHooks = RendererHookSet();
    Lights.clear();
    LightFades = LightFadeList();
    ShadowSettings = ShadowSettingsClass();
    Draw = nullptr;
    Renderer.drawCallback = Callback; // for the shadow functions called outside a frame
  }
  void TearDown() override {
    Draw = nullptr;
    Lights.clear();
    DeleteShaders();
    Paks.del();
    // Some tests change the view's mode or leave a light's view in effect, so both views go back
    // to defaults before the base class tears down.
    DisplayView = ActiveView = View();
    RecordedDisplay::TearDown();
  }
  // Takes the display lock itself. Tests that render whole frames call it without holding the
  // lock, while those calling the shadow functions directly hold one for their whole body.
  static void frame() {
    DisplayLockScope lock;
    Renderer.render(Callback);
  }
  // Gives a pointer into the parameter's live data, so a value to be compared with a later one has
  // to be copied out first, as RestoreMainViewGivesBackTheMainView does with the projection.
  static const Flt *values(Int slot) { return reinterpret_cast<const Flt *>(MainShader.params.param(slot)->data); }
  static const Flt *values(CChar8 *name) { return reinterpret_cast<const Flt *>(FindShaderParam(name)->data); }
  static LightPoint point(const Vec &pos, Flt power, Flt colour = 1) {
    LightPoint p;
    p.pos = pos;
    p.power = power;
    p.color = Vec(colour, colour, colour);
    return p;
  }
  // The shadow views' viewports: those inside the atlas's cells, in order.
  std::vector<RecordingDevice::Call> shadowViewports(Int size) const {
    std::vector<RecordingDevice::Call> out;
    // A viewport counts as a shadow view when neither side exceeds a cell. Calls recorded earlier
    // count too, so tests clear the device's calls first.
    for (const RecordingDevice::Call &c : device.callsOf(RecordingDevice::CALL_VIEWPORT))
      if (Int(c.c) <= size && Int(c.d) <= size) out.push_back(c);
    return out;
  }
  // The atlas is two cells wide and numbered row by row: a viewport at (16, 32) with cells of 16
  // gives 1 + 2 * 2 = 5. Whole-number division ignores a border inside the cell.
  static Int cellOf(const RecordingDevice::Call &c, Int size) { return (c.a / size) + 2 * (Int(c.b) / size); }
};

// --- submission ---

TEST_F(Lighting, SubmissionKeepsWhatIsBrightAndSeen) {
  struct Case {
    const char *what;
    LightPoint light;
    Bool sqr;
    Bool kept;
    Flt range;
  };
  // A point light's range is where power / d² falls to 1 / 31.875, so power 1 ends at the root of
  // about 31.875, which is 5.6458. With the square fall-off the range is the power itself.
  const Case cases[] = {
      {"power 1 reaches sqrt(31.874998)", point(Vec(0, 0, 5), 1), false, true, 5.6458f},
      {"too dark: 1 x 1e-4", point(Vec(0, 0, 5), 1, 1e-4f), false, false, 0},
      {"square fall-off reaches its power", point(Vec(0, 0, 10), 4), true, true, 4},
      {"behind the camera", point(Vec(0, 0, -20), 1), false, false, 0},
  };
  for (const Case &c : cases) {
    Lights.clear();
    if (c.sqr)
      c.light.submitSqr(0, nullptr);
    else
      c.light.submit(0, nullptr);
    // This stops the test on a wrong count, because Lights[0] is read next.
    ASSERT_EQ(Lights.count, c.kept ? 1 : 0) << c.what;
    if (c.kept) {
      EXPECT_NEAR(Lights[0].range(), c.range, 1e-4f) << c.what;
      EXPECT_EQ(Lights[0].kind, c.sqr ? LIGHT_SQR : LIGHT_POINT);
    }
  }
  LightDir d;
  d.color = Vec(2e-4f, 1e-4f, 0);
  // The last row above is rejected and leaves the list empty, so a count of 0 here speaks for the
  // directional light alone.
  d.submit(true, nullptr);
  EXPECT_EQ(Lights.count, 0) << "a directional light at 2e-4 is too dark";
}

TEST_F(Lighting, TheShadowRule) {
  struct Case {
    const char *what;
    Flt opacity;
    Int shadows, path, fovMode;
    Bool shadow;
    Flt stored;
  };
  // The rows place the opacity threshold between 0.01 and 0.02 and the upper clamp at 1. A light
  // refused a shadow must also store opacity 0, not the value it was submitted with.
  const Case cases[] = {
      {"0.01 casts none", 0.01f, 1, RENDER_DEFERRED, 0, false, 0},
      {"0.02 casts", 0.02f, 1, RENDER_DEFERRED, 0, true, 0.02f},
      {"5 is clamped", 5.0f, 1, RENDER_DEFERRED, 0, true, 1},
      {"\"Shadows\" 0", 1, 0, RENDER_DEFERRED, 0, false, 0},
      {"the simple path", 1, 1, RENDER_SIMPLE, 0, false, 0},
      {"an orthographic view", 1, 1, RENDER_DEFERRED, 3, false, 0},
      {"stencil shadows forward", 1, 2, RENDER_FORWARD, 0, true, 1},
  };
  for (const Case &c : cases) {
    Display.settings.shadowMode = c.shadows;
    Renderer.path = c.path;
    DisplayView.mode = c.fovMode;
    Lights.clear();
    point(Vec(0, 0, 5), 1).submit(c.opacity, nullptr);
    ASSERT_EQ(Lights.count, 1) << c.what;
    EXPECT_EQ(Lights[0].shadow, c.shadow) << c.what;
    EXPECT_FLOAT_EQ(Lights[0].shadowOpacity, c.stored) << c.what;
  }
  DisplayView.mode = 0;
  Renderer.path = RENDER_DEFERRED;
  // Shader model 2 keeps maps for the deferred path only.
  Display.shaderModel = 2;
  Display.settings.shadowMode = 1;
  Renderer.path = RENDER_FORWARD;
  Lights.clear();
  LightDir().submit(true, nullptr);
  EXPECT_FALSE(Lights[0].shadow);
  EXPECT_EQ(Lights[0].shadowOpacity, 0);
  Display.shaderModel = 3;
}

TEST_F(Lighting, NothingIsSubmittedWhileExtraLightsDraw) {
  Renderer.extraLight = true;
  LightDir().submit(false, nullptr);
  point(Vec(0, 0, 5), 1).submit(0, nullptr);
  point(Vec(0, 0, 5), 1).submitSqr(0, nullptr);
  // The flag belongs to the global renderer and would silence submissions in later tests if it
  // stayed set.
  Renderer.extraLight = false;
  EXPECT_EQ(Lights.count, 0);
}

// --- limiting, fades, order ---

TEST_F(Lighting, LimitingKeepsTheDirectionalLightAndTheNearestToTheTarget) {
  Display.settings.maxLights = 2;
  // Distances to the target are 6.7 for this light, 1 for the one at z 9 and 8 for the one at z 2;
  // from the eye they are 5, 9 and 2. The directional light takes one of the two places, so the
  // survivor shows which distance counts: by the eye it would be z 2.
  point(Vec(3, 0, 4), 1).submit(0, nullptr);
  LightDir d;
  d.color = Vec(0.5f, 0.5f, 0.5f);
  d.submit(false, nullptr);
  point(Vec(0, 0, 9), 1).submit(0, nullptr); // nearest to the target (0, 0, 10), not to the eye
  point(Vec(0, 0, 2), 1).submit(0, nullptr);
  ASSERT_EQ(Lights.count, 4);
  LimitLights();
  ASSERT_EQ(Lights.count, 2);
  EXPECT_EQ(Lights[0].kind, LIGHT_DIR);
  EXPECT_EQ(Lights[1].pos().z, 9);
  // Above 32 the setting itself is lowered.
  Display.settings.maxLights = 40;
  LimitLights();
  EXPECT_EQ(Display.settings.maxLights, 32);
}

TEST_F(Lighting, WithoutMaxLightsNothingIsLimitedOrFaded) {
  Display.settings.maxLights = 0;
  Int owner = 0;
  // The owner matters: with a limit set, an owned light would start dimmed. Full power and an
  // empty fade list below show that a limit of 0 turns off fading as well as limiting.
  for (Int i = 0; i < 5; i++) point(Vec(0, 0, 5), 1).submit(0, &owner);
  LimitLights();
  EXPECT_EQ(Lights.count, 5);
  EXPECT_EQ(Lights[0].desc.point.power, 1);
  EXPECT_EQ(LightFades.count, 0);
}

TEST_F(Lighting, OwnersFadeInOverAThirdOfASecond) {
  Display.settings.maxLights = 8;
  Int torch = 0;
  // A fade grows by three times the frame's time, here 0.3 a frame: 0.3, 0.6, 0.9, then 1.2 held
  // at 1. The light's power of 2 is scaled by it, so the first frame gives 0.6.
  Clock.rawDelta = 0.1f;
  const Flt want[] = {0.3f, 0.6f, 0.9f, 1.0f};
  for (Flt w : want) {
    Lights.clear();
    // The owner's address ties this light to its fade from one frame to the next, as the list
    // itself is emptied every time.
    point(Vec(0, 0, 5), 2).submitSqr(0, &torch);
    LimitLights();
    ASSERT_EQ(Lights.count, 1);
    EXPECT_NEAR(Lights[0].desc.point.power, 2 * w, 1e-5f);
  }
  // A frame without it: it starts from zero again.
  Lights.clear();
  LimitLights();
  LightDir d;
  d.submit(false, nullptr);
  LimitLights();
  EXPECT_EQ(LightFades.count, 0);
  Lights.clear();
  point(Vec(0, 0, 5), 2).submitSqr(0, &torch);
  LimitLights();
  EXPECT_NEAR(Lights[0].desc.point.power, 0.6f, 1e-5f);
  // The clock is global too; a time step left here would carry over into other tests.
  Clock.rawDelta = 0;
}

TEST_F(Lighting, MoveDirLightFirstTakesTheLastDirectionalLight) {
  struct Case {
    std::vector<Int> kinds;
    std::vector<Int> after; // kind and the original index packed as 10 * index + kind
  };
  // Results show a swap with the first place, not a shift: in the first row, index 3 (kind 1)
  // comes to the front as 31 and index 0 (kind 2) goes to the end as 2, while 11 and 23 stay. A
  // list without a directional light keeps its order.
  const Case cases[] = {
      {{2, 1, 3, 1}, {31, 11, 23, 2}},
      {{1, 2, 1}, {21, 12, 1}},
      {{1, 2}, {1, 12}},
      {{2, 3}, {2, 13}},
      {{}, {}},
  };
  for (const Case &c : cases) {
    Lights.clear();
    for (size_t i = 0; i < c.kinds.size(); i++) {
      Light &l = Lights.New();
      l = Light();
      l.kind = c.kinds[i];
      // The opacity only carries the original index here, so that each light can be recognised
      // after the move.
      l.shadowOpacity = Flt(i);
    }
    MoveDirLightFirst();
    std::vector<Int> got;
    for (Int i = 0; i < Lights.count; i++) got.push_back(10 * Int(Lights[i].shadowOpacity) + Lights[i].kind);
    EXPECT_EQ(got, c.after);
  }
}

// --- shadow values ---

TEST_F(Lighting, SplitFractions) {
  // Halfway between a constant 0.0175 and the curve 0.5^2.3 = 0.20306, which gives 0.11028. The
  // literal on the next line guards against the same slip in both the formula and this test.
  EXPECT_NEAR(DefaultSplitFraction(1, 2), 0.0175f + 0.5f * (std::pow(0.5f, 2.3f) - 0.0175f), 1e-6f);
  EXPECT_NEAR(DefaultSplitFraction(1, 2), 0.11028f, 1e-5f);
  EXPECT_EQ(ShadowSplitFraction(0, 4), 0);
  EXPECT_EQ(ShadowSplitFraction(4, 4), 1);
  // An installed function replaces the default curve; SetUp's fresh ShadowSettings removes it for
  // the next test.
  ShadowSettings.split = [](Int i, Int n) { return Flt(i) / n; };
  EXPECT_FLOAT_EQ(ShadowSplitFraction(1, 4), 0.25f);
}

TEST_F(Lighting, DirectionalSplitsInTheirCellsOnWholeTexelsWithLoweredDepth) {
  DisplayLockScope lock;
  // No frame runs here, so the test itself sets the range and the current light before calling
  // ShadowMapsDir.
  Renderer.shadowRange = 100;
  Display.settings.shadowMapNum = 6;
  LightDir d;
  d.dir = Vec(0.3f, -0.9f, 0.3f);
  d.dir.normalize();
  CurLight.setDir(d, true, nullptr);
  std::vector<Int> passes;
  Draw = [&] { passes.push_back(Renderer.drawPass); };
  device.clearCalls();
  Int maps = 0;
  EXPECT_FALSE(ShadowMapsDir(&maps, d, false));
  EXPECT_EQ(maps, 6);
  EXPECT_EQ(passes, std::vector<Int>(6, PASS_SHADOW_MAP));
  const Int S = 16;
  std::vector<Int> cells;
  for (const auto &v : shadowViewports(S)) cells.push_back(cellOf(v, S));
  // The first two splits go to the bottom row of the atlas and the rest fill it from the top. The
  // last split lands in cell 3, which is why ShadowAtlasMatrix(3) is used below.
  EXPECT_EQ(cells, (std::vector<Int>{4, 5, 0, 1, 2, 3}));
  // The last split's view is still in effect: its box lies on whole texels.
  Vec2 half = ActiveView.fov;
  Vec centre(Dot(CameraMatrix.pos, CameraMatrix.x), Dot(CameraMatrix.pos, CameraMatrix.y), 0);
  for (Int axis = 0; axis < 2; axis++) {
    Flt h = axis ? half.y : half.x, lo = (axis ? centre.y : centre.x) - h;
    Bool whole = false;
    // The box may be 15, 16 or 17 texels across. For one of these counts its lower edge must be a
    // whole multiple of the texel size, within 2e-3 of a texel.
    for (Int k = S - 1; k <= S + 1; k++) {
      Flt t = 2 * h / k;
      whole |= std::fabs(lo / t - std::round(lo / t)) < 2e-3f;
    }
    EXPECT_TRUE(whole) << "axis " << axis;
  }
  // The split's matrix: camera to the light view, its projection and the cell, depth lowered.
  Matrix inv, toView;
  // CameraMatrix is the light's at this point and ActiveCameraMatrix still the main camera's.
  // Their product takes a point from the main camera's space through the world into the light's.
  CameraMatrix.inverse(inv, true);
  ActiveCameraMatrix.mul(inv, toView);
  Matrix4x4 m, mp, a = ShadowAtlasMatrix(3), proj = ActiveView.projection();
  Matrix4x4::fromMatrix(toView).mul(proj, mp);
  mp.mul(a, m);
  // Both half-angle tangents are 1 here, so E is about 0.01303, and the depth scale drops by about
  // 4.9e-6 and its offset by about 7.7e-6.
  Flt E = 1.3032253f * Min(DisplayView.tanHalf.x, DisplayView.tanHalf.y) / 100;
  // The parameter holds the matrix transposed: floats 8 to 11 are the depth row, with the scale
  // from z at 8 + 2 and the offset at 8 + 3. Index 5 is the last of six splits.
  const Flt *r = values("ShdMatrix6[5]");
  EXPECT_NEAR(r[8 + 2], m.z.z - E * 3.75e-4f, 1e-6f);
  EXPECT_NEAR(r[8 + 3], m.pos.z - E * 5.875e-4f, 1e-4f);
  EXPECT_NEAR(r[0], m.x.x, 1e-5f);
  // Each split's far distance.
  EXPECT_NEAR(values("ShdStep[5]")[0], 100, 1e-3f);
  EXPECT_NEAR(values("ShdStep[0]")[0], ShadowSplitFraction(1, 6) * 100, 1e-3f);
  // The shadow functions leave the light's view in effect, so the main view has to be put back
  // before the test ends.
  RestoreMainView();
}

TEST_F(Lighting, JitterValues) {
  DisplayLockScope lock;
  Renderer.shadowRange = 100;
  LightDir d;
  CurLight.setDir(d, true, nullptr);
  Int maps;
  ShadowMapsDir(&maps, d, false);
  EXPECT_EQ(values("ShdJitterDir")[0], 0);
  EXPECT_EQ(values("ShdJitterDir")[1], 0);
  Display.settings.shadowJitter = true;
  ShadowMapsDir(&maps, d, false);
  Flt j = values("ShdJitterDir")[0];
  EXPECT_GT(j, 0);
  EXPECT_FLOAT_EQ(values("ShdJitterDir")[1], -j / 2);
  // Point faces of s pixels: 8.192 / s.
  CurLight.setPoint(point(Vec(0, 0, 5), 1), DisplayView.screenRect, 1, nullptr);
  // The light covers the whole screen, so its faces fill their 16-pixel cells: 8.192 / 16 = 0.512,
  // and the second value is minus half of it.
  ShadowMapsPoint(Vec(0, 0, 5), 5, false);
  EXPECT_FLOAT_EQ(values("ShdJitter")[0], 8.192f / 16);
  EXPECT_FLOAT_EQ(values("ShdJitter")[1], -8.192f / 32);
  RestoreMainView();
}

TEST_F(Lighting, PointFacesFollowTheLightsShareOfTheScreen) {
  DisplayLockScope lock;
  Display.settings.shadowMapSize = 1024;
  // The shadow targets are created anew because the map size has changed since SetUp.
  ASSERT_TRUE(Renderer.createTargets());
  Display.view(RectangleI(0, 0, 64, 64), 0.1f, 100, Vec2(0, PI_2), 0);
  // The screen's smaller extent is 2: a rectangle of larger side 0.5 is a quarter of it.
  CurLight.setPoint(point(Vec(0, 0, 5), 1), Rectangle(-0.25f, -0.1f, 0.25f, 0.1f), 1, nullptr);
  device.clearCalls();
  ShadowMapsPoint(Vec(0, 0, 5), 5, false);
  // At this size a 64-pixel main viewport would pass the filter as well, so the list is read
  // before RestoreMainView.
  std::vector<RecordingDevice::Call> faces = shadowViewports(1024);
  ASSERT_EQ(faces.size(), 6u);
  for (const auto &f : faces) {
    EXPECT_EQ(f.c, 256u);
    EXPECT_EQ(f.d, 256u);
    // The remainder drops the cell's origin: a face in the right column starts at 1024 + 384 =
    // 1408 and still gives 384, which is (1024 - 256) / 2.
    EXPECT_EQ(f.a % 1024, 384); // the border of 384 on every side
  }
  RestoreMainView();
}

TEST_F(Lighting, MapCounts) {
  struct Case {
    Int model, path, setting, maps;
  };
  // The setting is a wish: shader model 2 holds 6 down to 4, the forward path raises 3 to 4, and 0
  // still gives one map.
  const Case cases[] = {{2, RENDER_DEFERRED, 6, 4}, {3, RENDER_DEFERRED, 6, 6}, {3, RENDER_FORWARD, 3, 4}, {3, RENDER_DEFERRED, 0, 1}};
  for (const Case &c : cases) {
    Display.shaderModel = c.model;
    Renderer.path = c.path;
    Display.settings.shadowMapNum = Byte(c.setting);
    EXPECT_EQ(Display.shadowMapNumActual(), c.maps);
  }
  Display.shaderModel = 3;
}

// --- shadow views on the recording device ---

TEST_F(Lighting, PointLightFacesInCellOrderAndSkippedWhenOutOfSight) {
  DisplayLockScope lock;
  const Int S = 16;
  CurLight.setPoint(point(Vec(0, 0, 5), 1), DisplayView.screenRect, 1, nullptr);
  device.clearCalls();
  Int drawn = 0;
  Draw = [&] { drawn++; };
  ShadowMapsPoint(Vec(0, 0, 5), 5, false);
  std::vector<Int> cells;
  for (const auto &v : shadowViewports(S)) cells.push_back(cellOf(v, S));
  // Faces use another cell order than the directional splits, so code that reads the atlas cannot
  // share one table for both.
  EXPECT_EQ(cells, (std::vector<Int>{4, 5, 1, 0, 3, 2}));
  EXPECT_EQ(drawn, 6) << "inside the camera's frustum every face is drawn";
  RestoreMainView();
  // Behind the camera: the faces whose frustum misses the camera's are skipped; the face looking
  // forward (+z, cell 4) reaches into it.
  drawn = 0;
  // With a range of 5 the light still reaches z 2, in front of the camera, so it cannot be dropped
  // as a whole. The bounds ask only that some faces are drawn and some skipped.
  ShadowMapsPoint(Vec(0, 0, -3), 5, false);
  EXPECT_GE(drawn, 1);
  EXPECT_LT(drawn, 6);
  RestoreMainView();
}

TEST_F(Lighting, ShadowsOffTouchNoShadowTarget) {
  Display.settings.shadowMode = 0;
  Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
  Bool atlas = false;
  Draw = [&] {
    if (Renderer.drawPass == PASS_PREPARE) {
      LightDir().submit(true, nullptr);
      point(Vec(0, 0, 5), 1).submit(1, nullptr);
    }
    // Gathered over every pass of the frame, so a single touch of the atlas is enough to set it.
    atlas |= Renderer.depthTarget == &Renderer.shadowDepth || Renderer.drawPass == PASS_SHADOW_MAP;
  };
  frame();
  EXPECT_FALSE(atlas);
  // The counterpart shows that the probe does notice the atlas; without it, the false above could
  // come from a probe that never fires.
  for (Int path : {RENDER_FORWARD, RENDER_DEFERRED}) {
    Display.settings.shadowMode = 1;
    Renderer.path = Renderer.pathSetting = path;
    frame();
    EXPECT_TRUE(atlas) << "with shadows on the same frame uses the atlas, path " << path;
    atlas = false;
  }
}

TEST_F(Lighting, RestoreMainViewGivesBackTheMainView) {
  DisplayLockScope lock;
  Renderer.setPass(PASS_SOLID);
  Vec4 proj0 = reinterpret_cast<const Vec4 *>(values(SLOT_MATRIX_PROJ))[0];
  CurLight.setPoint(point(Vec(0, 0, 5), 1), DisplayView.screenRect, 1, nullptr);
  // The light stands off the camera's axis at x 1, so the next check can tell that the light's
  // view really was in effect before it is undone.
  ShadowMapsPoint(Vec(1, 2, 5), 5, false);
  EXPECT_NE(CameraMatrix.pos.x, ActiveCameraMatrix.pos.x);
  RestoreMainView();
  EXPECT_EQ(Renderer.drawPass, PASS_SOLID);
  EXPECT_EQ(CameraMatrix.pos.x, ActiveCameraMatrix.pos.x);
  EXPECT_EQ(CameraMatrix.z.z, ActiveCameraMatrix.z.z);
  for (Int i = 0; i < ViewFrustum.pointCount; i++) EXPECT_EQ(ViewFrustum.points[i].z, CameraFrustum.points[i].z);
  Vec4 proj = reinterpret_cast<const Vec4 *>(values(SLOT_MATRIX_PROJ))[0];
  EXPECT_EQ(proj.x, proj0.x);
  EXPECT_EQ(proj.z, proj0.z);
}

// --- forward light modes ---

TEST_F(Lighting, ForwardLightModes) {
  struct Case {
    Int kind, maps, mode;
  };
  // Directional modes are 8 + 4 * maps: 1 gives 12, 4 gives 24 and 6 gives 32, where it stops, so
  // 9 gives 32 too. The other kinds have one step of 4 for having maps at all.
  const Case cases[] = {{LIGHT_DIR, 0, 8},   {LIGHT_DIR, 1, 12},  {LIGHT_DIR, 4, 24},  {LIGHT_DIR, 6, 32}, {LIGHT_DIR, 9, 32},
                        {LIGHT_POINT, 0, 36}, {LIGHT_POINT, 1, 40}, {LIGHT_SQR, 0, 44}, {LIGHT_SQR, 1, 48},
                        {LIGHT_CONE, 0, 52},  {LIGHT_CONE, 1, 56}};
  for (const Case &c : cases) EXPECT_EQ(ForwardLightMode(c.kind, c.maps), c.mode) << c.kind << " " << c.maps;
}

TEST_F(Lighting, ForwardFrameModesPerLightAndNoSubmissionsWhileExtraLightsDraw) {
  Renderer.path = Renderer.pathSetting = RENDER_FORWARD;
  struct Case {
    Int shadows, mapSetting;
    std::vector<Int> modes; // lightMode of every solid pass, main light first
  };
  // A shadowed directional light and a point light with stencil or map shadows.
  const Case cases[] = {
      // Another light casts shadows: no main light; then each light additively. "ShadowMapNum" 3
      // forward: four maps.
      {1, 3, {4, 24, 40}},
      {2, 6, {8, 36}},  // stencil shadows: the unshadowed variants
      {0, 6, {8, 36}},
  };
  for (const Case &c : cases) {
    Display.settings.shadowMode = c.shadows;
    Display.settings.shadowMapNum = Byte(c.mapSetting);
    std::vector<Int> modes, counts;
    Draw = [&] {
      if (Renderer.drawPass == PASS_PREPARE) {
        LightDir d;
        // In the stencil row an unshadowed directional light can be the main light, so the frame
        // starts with mode 8 and not with 4.
        d.submit(c.shadows != 2, nullptr); // with stencil shadows the main light casts none
        point(Vec(0, 0, 5), 1).submit(1, nullptr);
      }
      if (Renderer.drawPass == PASS_SOLID) {
        modes.push_back(Renderer.lightMode);
        // The callback submits on every prepare pass, including those of extra lights. If these
        // were not ignored, the count would grow beyond 2 in the later solid passes.
        counts.push_back(Lights.count);
      }
    };
    frame();
    EXPECT_EQ(modes, c.modes) << c.shadows;
    EXPECT_EQ(counts, std::vector<Int>(c.modes.size(), 2)) << "the extra light's prepare pass submits nothing";
    EXPECT_FALSE(Renderer.extraLight);
    EXPECT_EQ(Display.stateCache.stencilMode, 0);
  }
  // No light at all: mode 4.
  std::vector<Int> modes;
  // This also replaces the loop's lambda, which refers to vectors that no longer exist.
  Draw = [&] {
    if (Renderer.drawPass == PASS_SOLID) modes.push_back(Renderer.lightMode);
  };
  frame();
  EXPECT_EQ(modes, std::vector<Int>{4});
}

TEST_F(Lighting, ForwardMainLight) {
  struct Entry {
    Int kind;
    Bool shadow;
  };
  struct Case {
    Int shadows;
    std::vector<Entry> lights;
    Int main;
  };
  // The result is an index into the list, or -1 when no light can be drawn in the main pass. The
  // row with two shadowed lights is the situation behind mode 4 at the start of the frame test's
  // first case.
  const Case cases[] = {
      {1, {{1, true}}, 0},
      {1, {{1, true}, {2, false}, {1, true}}, 2},       // the last other shadowed directional light
      {1, {{1, true}, {2, false}}, 0},                   // no other shadowed light
      {1, {{1, true}, {2, true}}, -1},                   // another shadowed light: none
      {1, {{2, false}, {1, false}, {1, false}}, 2},     // the last directional light
      {1, {{2, false}, {3, false}}, -1},
      {2, {{1, false}, {2, false}, {1, false}, {1, true}}, 2}, // stencil: the last unshadowed one
  };
  for (const Case &c : cases) {
    Display.settings.shadowMode = c.shadows;
    Lights.clear();
    for (const Entry &e : c.lights) {
      Light &l = Lights.New();
      l = Light();
      l.kind = e.kind;
      l.shadow = e.shadow;
    }
    EXPECT_EQ(ForwardMainLight(), c.main);
  }
}

// --- volumetric shafts ---

TEST_F(Lighting, ShaftsOnlyAboveTheirThresholdWithVolumetricLightsOn) {
  Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
  struct Case {
    Bool on;
    Flt vol;
    Bool drawn;
  };
  // The first two rows place the threshold between 2e-4 and 3e-4; the third shows that the setting
  // overrides a light that is strong enough.
  const Case cases[] = {{true, 2e-4f, false}, {true, 3e-4f, true}, {false, 3e-4f, false}};
  for (const Case &c : cases) {
    Display.settings.volumetricLights = c.on;
    Draw = [&] {
      if (Renderer.drawPass != PASS_PREPARE) return;
      LightDir d;
      d.vol = c.vol;
      d.submit(true, nullptr);
    };
    frame();
    EXPECT_EQ(Renderer.volumetricRequested, c.drawn) << c.vol;
  }
  // Without maps (stencil shadows) there are no shafts.
  Display.settings.volumetricLights = true;
  // Draw still submits the last row's light at 3e-4, which gave shafts with maps, so only the
  // shadow mode can account for their absence.
  Display.settings.shadowMode = 2;
  frame();
  EXPECT_FALSE(Renderer.volumetricRequested);
}

} // namespace
