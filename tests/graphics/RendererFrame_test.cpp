// The frame on the recording device: the callback's passes per path, the state after render, the
// vertex fog values, the path setter's rules, the lock the frame needs, the multi-sampled deferred
// depth resolve and the blend pass's multi-sampled occlusion add.
#include "graphics/Renderer.h"

#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "graphics/InstanceLists.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/View.h"
#include "misc/Clock.h"
#include "misc/PakSet.h"

#include "DisplayFixture.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace KV;
using GPU::RecordingDevice;

namespace {

std::vector<Int> Passes;
void RecordPass() { Passes.push_back(Renderer.drawPass); }
Int Cleared = 0;

class RendererFrame : public RecordedDisplay {
 protected:
  void SetUp() override {
    RecordedDisplay::SetUp();
    ASSERT_TRUE(Paks.add(KV::Test::S(KV_ENGINE_PAK)));
    Display.width = device.backWidth = 64;
    Display.height = device.backHeight = 64;
    Display.extent = Vec2(1, 1);
    Display.settings.shadowMapSize = 16;
    DisplayLockScope lock;
    ASSERT_TRUE(Renderer.createTargets());
    LoadMainShader();
    DrawBatch.create();
    Display.view(RectangleI(0, 0, 64, 64), 0.1f, 100, Vec2(0, 1.5707964f), 0);
    Passes.clear();
    Cleared = 0;
    RendererHooks = RendererHookSet();
    RendererHooks.clearFrame = [] { Cleared++; };
  }
  void TearDown() override {
    RendererHooks = RendererHookSet();
    DeleteShaders();
    Paks.del();
    DisplayView = ActiveView = View();
    RecordedDisplay::TearDown();
  }
  static void frame() {
    DisplayLockScope lock;
    Renderer.render(RecordPass);
  }
};

TEST_F(RendererFrame, CallbackPassesByPath) {
  struct Case {
    Int path;
    std::vector<Int> passes;
  };
  const Case cases[] = {
      {RENDER_DEFERRED, {16, 2, 5, 4, 9, 7, 6}}, // prepare, solid, overlay, ambient, blend, behind, set colour
      {RENDER_FORWARD, {16, 2, 5, 9, 7, 6}},
      {RENDER_SIMPLE, {16, 2, 5, 9, 7, 6}},
  };
  for (const Case &c : cases) {
    Renderer.path = Renderer.pathSetting = c.path;
    Passes.clear();
    frame();
    EXPECT_EQ(Passes, c.passes) << c.path;
  }
  // Without a readable depth the overlay pass is skipped on the forward path.
  Renderer.path = RENDER_FORWARD;
  Renderer.depthReadable = false;
  Passes.clear();
  frame();
  EXPECT_EQ(Passes, (std::vector<Int>{16, 2, 9, 7, 6}));
  // simple leaves out the light pass.
  Renderer.depthReadable = true;
  Renderer.path = RENDER_DEFERRED;
  Renderer.simple = true;
  Passes.clear();
  frame();
  EXPECT_EQ(Passes, (std::vector<Int>{16, 2, 5, 9, 7}));
}

// Without a readable depth buffer the solid pass writes the view depth, which starts at the view
// range: a fill that clamped to 0..1 made the empty sky lie at z = 1.
TEST_F(RendererFrame, LinearDepthStartsAtTheViewRangeWithoutReadableDepth) {
  Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
  Renderer.depthReadable = false;
  device.clearCalls();
  frame();
  Flt want = ActiveView.range;
  ASSERT_GT(want, 1);
  Bool found = false;
  for (const RecordingDevice::Call &c : device.callsOf(RecordingDevice::CALL_COLOR_FILL)) {
    Flt r;
    std::memcpy(&r, &c.b, 4);
    if (c.a == 1 && r == want) found = true;
  }
  EXPECT_TRUE(found);
  Renderer.depthReadable = true;
}

// The light pass fills the light target with the ambient colour unless ambient occlusion runs;
// with every ambient channel below 4 (of 255) the ambient counts as dark and no occlusion runs.
TEST_F(RendererFrame, AmbientOcclusionOnlyForAnAmbientThatIsNotDark) {
  Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
  DisplaySettings &s = Display.settings;
  s.ambientMode = 1;
  struct Case {
    Byte grey; // of each ambient channel
    Bool filled;
  };
  const Case cases[] = {{3, true}, {102, false}};
  for (const Case &c : cases) {
    s.ambientColor = Vec(c.grey / 255.0f, c.grey / 255.0f, c.grey / 255.0f);
    device.clearCalls();
    frame();
    UInt fill = UInt(c.grey) << 16 | UInt(c.grey) << 8 | c.grey; // 0xAARRGGBB, alpha 0
    Bool filled = false;
    for (const RecordingDevice::Call &k : device.callsOf(RecordingDevice::CALL_COLOR_FILL))
      filled = filled || (k.a == 0 && k.b == fill);
    EXPECT_EQ(filled, c.filled) << Int(c.grey);
  }
  EXPECT_NE(AOShader.shader, nullptr) << "the occlusion loaded its file";
  s.ambientMode = 0;
  s.ambientColor = Vec(0.4f, 0.4f, 0.4f);
}

TEST_F(RendererFrame, StateAfterTheFrame) {
  Renderer.path = RENDER_DEFERRED;
  frame();
  EXPECT_EQ(Renderer.drawPass, 0);
  EXPECT_EQ(Renderer.targets[0], Renderer.mainImage);
  EXPECT_EQ(Renderer.depthTarget, &Renderer.displayDepth);
  EXPECT_EQ(Renderer.targets[1], nullptr);
  EXPECT_EQ(Display.stateCache.alphaMode, 1);
  EXPECT_EQ(Cleared, 1);
  EXPECT_FALSE(Renderer.palettePass);
  EXPECT_EQ(Renderer.solidSlot, PASS_SOLID);
  // The deferred frame drew the lit colour and copied it to the back buffer.
  EXPECT_FALSE(device.callsOf(RecordingDevice::CALL_DRAW).empty() && device.callsOf(RecordingDevice::CALL_DRAW_INDEXED).empty());
}

TEST_F(RendererFrame, VertexFogAtRange100) {
  frame();
  const Flt *v = reinterpret_cast<const Flt *>(MainShader.params.param(SLOT_VERTEX_FOG_MUL_ADD)->data);
  Flt k = 1 / (97.0f * 97 - 80.0f * 80);
  EXPECT_FLOAT_EQ(v[0], -k);
  EXPECT_FLOAT_EQ(v[1], k * 6400 + 1);
  const Flt *c = reinterpret_cast<const Flt *>(MainShader.params.param(SLOT_VERTEX_FOG_COLOR)->data);
  EXPECT_FLOAT_EQ(c[1], 0.48f);
}

TEST_F(RendererFrame, PathSetterRules) {
  Renderer.pathSetting = Renderer.path = 1;
  Renderer.setPath(5);
  EXPECT_EQ(Renderer.pathSetting, 2);
  Display.simultaneousRenderTargets = 3;
  Renderer.setPath(0);
  EXPECT_EQ(Renderer.pathSetting, 2) << "deferred needs four targets";
  Display.simultaneousRenderTargets = 4;
  Display.settings.multiSample = 4;
  Renderer.setPath(0);
  EXPECT_EQ(Renderer.pathSetting, 0);
  EXPECT_EQ(Renderer.path, 0);
  EXPECT_EQ(Display.settings.multiSample, 0);
  Renderer.linearDepth.del();
  Renderer.setPath(1);
  Renderer.setPath(0);
  EXPECT_EQ(Renderer.pathSetting, 1) << "deferred needs the linear depth";
}

TEST_F(RendererFrame, ReflectionRequestsKeepTheFirstOfEqualPriority) {
  Renderer.requestReflection(Vec(0, 1, 0), Vec(0, 1, 0), 2, false, 1);
  Renderer.requestReflection(Vec(0, 5, 0), Vec(0, 1, 0), 2, true, 2);
  EXPECT_EQ(Renderer.reflectionPlane.pos.y, 1);
  Renderer.requestReflection(Vec(0, 7, 0), Vec(0, 1, 0), 3, true, 2);
  EXPECT_EQ(Renderer.reflectionPlane.pos.y, 7);
  EXPECT_TRUE(Renderer.reflectionShadows);
  frame();
  EXPECT_FALSE(Renderer.reflectionRequested); // cleared at the start of every frame
}

// The palette layers draw their lists through the callback's pass, or only empty them.
void DrawPaletteEntry(Ptr) { Passes.push_back(100 + Renderer.drawPass); }

TEST_F(RendererFrame, PaletteLayersDrawOrOnlyEmptyTheirLists) {
  Image palette;
  ASSERT_TRUE(palette.createTry(4, 4, 1, B8G8R8A8, IMAGE_2D, 1, false));
  Renderer.colorPalette[0] = &palette;
  struct Case {
    Byte multiSample;
    std::vector<Int> passes;
  };
  const Case cases[] = {{0, {16, 2, 5, 4, 9, 14, 114, 7, 6}}, {4, {16, 2, 5, 4, 9, 7, 6}}};
  for (const Case &c : cases) {
    Display.settings.multiSample = c.multiSample;
    Passes.clear();
    ObjectLists[LIST_PALETTE0].add({nullptr, DrawPaletteEntry});
    ObjectLists[LIST_PALETTE1].add({nullptr, DrawPaletteEntry}); // layer 1 has no image
    frame();
    EXPECT_EQ(Passes, c.passes) << Int(c.multiSample);
    EXPECT_EQ(ObjectLists[LIST_PALETTE0].count, 0);
    EXPECT_EQ(ObjectLists[LIST_PALETTE1].count, 0);
  }
  Display.settings.multiSample = 0;
  Renderer.colorPalette[0] = nullptr;
  DelInstanceLists();
}

// Where the solid pass draws.
Image *SolidTarget = nullptr;
void NoteSolidTarget() {
  if (Renderer.drawPass == PASS_SOLID) SolidTarget = Renderer.targets[0];
}

TEST_F(RendererFrame, ForwardFramesDrawStraightIntoTheBackBufferUntilSomethingNeedsAnImage) {
  struct Case {
    Byte multiSample, superSample;
    Bool combine;
    Image *target;
    Bool direct;
  };
  Image custom;
  const Case cases[] = {{0, 0, false, nullptr, true}, {4, 0, false, nullptr, false}, {0, 3, false, nullptr, false},
                        {0, 0, true, nullptr, false}, {0, 0, false, &custom, false}};
  Renderer.path = Renderer.pathSetting = RENDER_FORWARD;
  Display.settings.bloomScale = 0; // no colour adjustment either
  for (const Case &c : cases) {
    Display.settings.multiSample = c.multiSample;
    Display.settings.superSample = c.superSample;
    Renderer.combine = c.combine;
    Renderer.target = c.target;
    SolidTarget = nullptr;
    DisplayLockScope lock;
    Renderer.render(NoteSolidTarget);
    EXPECT_EQ(SolidTarget, c.direct ? Renderer.mainImage : &Renderer.mainColor)
        << Int(c.multiSample) << " " << Int(c.superSample) << " " << c.combine;
  }
  Display.settings.multiSample = Display.settings.superSample = 0;
  Display.settings.bloomScale = DisplaySettings().bloomScale;
  Renderer.combine = false;
  Renderer.target = nullptr;
}

TEST_F(RendererFrame, RenderNeedsDisplayLock) {
  EXPECT_EXIT(Renderer.render(RecordPass), testing::ExitedWithCode(255), "DisplayLock");
}

} // namespace

namespace {

TEST_F(RendererFrame, PassTimingEndsTheSceneAfterEachStepAndAveragesOverTheFrames) {
  Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
  device.clearCalls();
  frame();
  EXPECT_TRUE(device.callsOf(RecordingDevice::CALL_BEGIN_SCENE).empty()); // off: no extra scenes
  Renderer.passTiming = true;
  device.clearCalls();
  frame();
  EXPECT_EQ(device.callsOf(RecordingDevice::CALL_BEGIN_SCENE).size(), size_t(RENDER_STEPS));
  Renderer.simple = true; // no light, water, sky or screen-effect steps
  device.clearCalls();
  frame();
  Renderer.simple = false;
  EXPECT_EQ(device.callsOf(RecordingDevice::CALL_BEGIN_SCENE).size(), size_t(7));
  for (Flt s : Renderer.stepTimeSum) EXPECT_GE(s, 0);
  // Once a second past the last average: each sum over the frames counted, then zeroed.
  for (Int i = 0; i < RENDER_STEPS; i++) Renderer.stepTimeSum[i] = Flt(i);
  Renderer.timingFrames = 3; // update counts the fourth
  Renderer.timingLast = Clock.curTime - 2;
  Renderer.update();
  for (Int i = 0; i < RENDER_STEPS; i++) {
    EXPECT_FLOAT_EQ(Renderer.stepTimeAverage[i], i / 4.f) << i;
    EXPECT_EQ(Renderer.stepTimeSum[i], 0) << i;
  }
  EXPECT_EQ(Renderer.timingFrames, 0);
  Renderer.passTiming = false;
}

} // namespace

namespace {

// The stencil references and depth functions the frame set, in order.
std::vector<UInt> StatesOf(const RecordingDevice &device, Int state) {
  std::vector<UInt> out;
  for (const RecordingDevice::Call &c : device.callsOf(RecordingDevice::CALL_RENDER_STATE))
    if (c.a == state) out.push_back(c.b);
  return out;
}

Bool Contains(const std::vector<UInt> &v, const std::vector<UInt> &part) {
  return std::search(v.begin(), v.end(), part.begin(), part.end()) != v.end();
}

TEST_F(RendererFrame, MultiSampledDeferredDepthIsResolvedBetweenEdgeMarks) {
  Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
  for (Byte ms : {Byte(0), Byte(1)}) {
    Display.settings.multiSample = ms;
    device.clearCalls();
    frame();
    std::vector<UInt> refs = StatesOf(device, GPU::RS_STENCILREF), funcs = StatesOf(device, GPU::RS_ZFUNC);
    EXPECT_EQ(Contains(refs, {64, 0, 64}), ms == 1) << Int(ms);
    EXPECT_EQ(Contains(funcs, {8, 4}), ms == 1) << Int(ms);
  }
  Display.settings.multiSample = 0;
}

// Multi-sampled, the occlusion stays out of the light target in the light pass; the blend pass adds
// it (one draw, reading the occlusion image) when a blended material asked for ambient light and
// the light pass made an image (half resolution: full resolution's needs displayColor2, which
// only super-sampling makes).
RecordingDevice &Recorder() { return *static_cast<RecordingDevice *>(D3DDevice); }
size_t BlendPassMark = 0;
Int DrawsBeforeBlendCallback = -1;
Bool RequestAmbient = false;
TEST_F(RendererFrame, MultiSampledOcclusionIsAddedInTheBlendPassWhenAsked) {
  Renderer.path = Renderer.pathSetting = RENDER_DEFERRED;
  DisplaySettings &s = Display.settings;
  s.ambientMode = 1;
  s.ambientColor = Vec(0.4f, 0.4f, 0.4f);
  s.ambientSoft = 0;
  struct Case {
    Byte multiSample;
    Bool halfRes, requested;
    Int draws;
  };
  const Case cases[] = {{1, true, true, 1}, {0, true, true, 0}, {1, true, false, 0}, {1, false, true, 0}};
  RendererHooks.sceneFraction = [] { BlendPassMark = Recorder().calls.size(); };
  for (const Case &c : cases) {
    s.multiSample = c.multiSample;
    s.ambientHalfRes = c.halfRes;
    RequestAmbient = c.requested;
    DrawsBeforeBlendCallback = -1;
    DisplayLockScope lock;
    Renderer.render([] {
      if (Renderer.drawPass == PASS_SOLID && RequestAmbient) Renderer.ambientRequested = true; // as fur does
      if (Renderer.drawPass != PASS_BLEND) return;
      const std::vector<RecordingDevice::Call> &calls = Recorder().calls;
      DrawsBeforeBlendCallback = 0;
      for (size_t i = BlendPassMark; i < calls.size(); i++)
        DrawsBeforeBlendCallback += calls[i].kind == RecordingDevice::CALL_DRAW || calls[i].kind == RecordingDevice::CALL_DRAW_UP;
    });
    EXPECT_EQ(DrawsBeforeBlendCallback, c.draws) << Int(c.multiSample) << c.halfRes << c.requested;
  }
  s = DisplaySettings();
}

} // namespace
