// The render-state cache on the recording device: which device calls each setter makes.
#include "DisplayFixture.h"

using namespace KV;
using GPU::RecordingDevice;

namespace {

// Render-state setters run against a device that logs each call and keeps the last value sent per
// state, so a test can check both what arrived and what was held back. The fixture first brings
// the cache to its defaults and then empties the log, which makes later counts start from zero.
// Tests clear the log again before the step they measure. Because the cache and the renderer's
// target size are global, each test depends on the fixture putting them back.
class StateCacheTest : public RecordedDisplay {
 protected:
  void SetUp() override {
    RecordedDisplay::SetUp();
    Display.defaultStateCache();
    Display.extent = Vec2(1, 1);
    // With extent 1, a span of -1 to 1 covers 100 pixels, so a coordinate c lands on pixel (c + 1)
    // × 50.
    Renderer.targetWidth = Renderer.targetHeight = 100;
    // Has to come last, or calls made while setting the defaults would be counted by the tests.
    device.clearCalls();
  }
  // Counts calls for every render state since the log was last cleared.
  size_t stateCalls() const { return device.callsOf(RecordingDevice::CALL_RENDER_STATE).size(); }
};

TEST_F(StateCacheTest, AlphaModeSentOnceReturnsPrevious) {
  // Mode 1 is the default, so the test first leaves it; otherwise the next call would be no change
  // and send nothing.
  EXPECT_EQ(SetAlphaMode(0), 1);
  device.clearCalls();
  EXPECT_EQ(SetAlphaMode(1), 0);
  EXPECT_EQ(device.renderStates[GPU::RS_ALPHABLENDENABLE], 1u);
  EXPECT_EQ(device.renderStates[GPU::RS_SRCBLEND], UInt(GPU::BLEND_SRCALPHA));
  EXPECT_EQ(device.renderStates[GPU::RS_DESTBLEND], UInt(GPU::BLEND_INVSRCALPHA));
  EXPECT_EQ(device.renderStates[GPU::RS_SEPARATEALPHABLENDENABLE], 0u);
  size_t sent = stateCalls();
  EXPECT_GT(sent, 0u);
  // Asking for the mode already in force returns that mode and leaves the count as it was.
  EXPECT_EQ(SetAlphaMode(1), 1);
  EXPECT_EQ(stateCalls(), sent);
}

TEST_F(StateCacheTest, AlphaModeTable) {
  // When separate is 0 the last three columns are not compared, so their zeros carry no meaning.
  struct Case { Byte mode; UInt src, dest, separate, op, srcA, destA; };
  const Case cases[] = {
      {6, GPU::BLEND_SRCALPHA, GPU::BLEND_INVSRCALPHA, 1, GPU::BLENDOP_MAX, GPU::BLEND_ONE, GPU::BLEND_ONE},
      {9, GPU::BLEND_BLENDFACTOR, GPU::BLEND_INVBLENDFACTOR, 1, GPU::BLENDOP_ADD, GPU::BLEND_ZERO, GPU::BLEND_INVBLENDFACTOR},
      {4, GPU::BLEND_DESTCOLOR, GPU::BLEND_ZERO, 0, 0, 0, 0},
  };
  // The order of the rows matters: mode 4 has to be last, as the check after the loop expects it
  // as the previous mode.
  for (const Case &c : cases) {
    SetAlphaMode(c.mode);
    EXPECT_EQ(device.renderStates[GPU::RS_SRCBLEND], c.src) << int(c.mode);
    EXPECT_EQ(device.renderStates[GPU::RS_DESTBLEND], c.dest) << int(c.mode);
    EXPECT_EQ(device.renderStates[GPU::RS_SEPARATEALPHABLENDENABLE], c.separate) << int(c.mode);
    if (c.separate) {
      EXPECT_EQ(device.renderStates[GPU::RS_BLENDOPALPHA], c.op) << int(c.mode);
      EXPECT_EQ(device.renderStates[GPU::RS_SRCBLENDALPHA], c.srcA) << int(c.mode);
      EXPECT_EQ(device.renderStates[GPU::RS_DESTBLENDALPHA], c.destA) << int(c.mode);
    }
  }
  device.clearCalls();
  EXPECT_EQ(SetAlphaMode(13), 4); // remembered, nothing sent
  EXPECT_EQ(stateCalls(), 0u);
  // Returns 13, which proves that the mode was stored although nothing was sent for it.
  EXPECT_EQ(SetAlphaMode(12), 13);
  EXPECT_EQ(device.renderStates[GPU::RS_ALPHABLENDENABLE], 0u);
}

TEST_F(StateCacheTest, DepthTestLock) {
  // Depth testing is already off, so this sends nothing and only sets the lock, which then
  // swallows the request to turn it on.
  SetDepthTestLocked(false);
  SetDepthTest(true);
  EXPECT_EQ(device.stateSends(GPU::RS_ZENABLE), 0);
  UnlockDepthTest();
  SetDepthTest(true);
  // The count runs from the start of the test, so the single send is the one made after unlocking.
  EXPECT_EQ(device.stateSends(GPU::RS_ZENABLE), 1);

  SetDepthTestReadOnly(false); // already on: the lock set, depth write off, GREATER
  EXPECT_TRUE(Display.stateCache.depthTestLock);
  EXPECT_EQ(device.renderStates[GPU::RS_ZWRITEENABLE], 0u);
  EXPECT_EQ(device.renderStates[GPU::RS_ZFUNC], UInt(GPU::CMP_GREATER));
  // Ignored while the lock holds, so the cached value stays true.
  SetDepthTest(false);
  EXPECT_TRUE(Display.stateCache.depthTest);
  // Releases the lock and also restores depth writing and the LESSEQUAL comparison, after which
  // the same request to turn testing off takes effect.
  ResetDepthStates();
  EXPECT_FALSE(Display.stateCache.depthTestLock);
  EXPECT_EQ(device.renderStates[GPU::RS_ZWRITEENABLE], 1u);
  EXPECT_EQ(device.renderStates[GPU::RS_ZFUNC], UInt(GPU::CMP_LESSEQUAL));
  SetDepthTest(false);
  EXPECT_FALSE(Display.stateCache.depthTest);
}

TEST_F(StateCacheTest, StencilDetailsSentOnlyForANewMode) {
  SetStencilMode(9);
  EXPECT_EQ(device.renderStates[GPU::RS_STENCILENABLE], 1u);
  EXPECT_EQ(device.renderStates[GPU::RS_STENCILMASK], 0x1Fu);
  EXPECT_EQ(device.renderStates[GPU::RS_STENCILZFAIL], UInt(GPU::STENCILOP_INCRSAT));
  EXPECT_EQ(device.renderStates[GPU::RS_CCW_STENCILZFAIL], UInt(GPU::STENCILOP_DECRSAT));
  EXPECT_EQ(device.renderStates[GPU::RS_STENCILFUNC], UInt(GPU::CMP_ALWAYS));
  device.clearCalls();
  // Turning stencil off leaves mode 9's details on the device, so going back to 9 needs just the
  // enable state: one call with 0, one with 1.
  SetStencilMode(0);
  SetStencilMode(9);
  auto calls = device.callsOf(RecordingDevice::CALL_RENDER_STATE);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].a, GPU::RS_STENCILENABLE);
  EXPECT_EQ(calls[0].b, 0u);
  EXPECT_EQ(calls[1].a, GPU::RS_STENCILENABLE);
  EXPECT_EQ(calls[1].b, 1u);
  SetStencilMode(2); // from one mode to another: no second enable, the details
  // Still the two sends from the off and on steps, so changing from mode 9 to mode 2 added none.
  EXPECT_EQ(device.stateSends(GPU::RS_STENCILENABLE), 2);
  EXPECT_EQ(device.renderStates[GPU::RS_STENCILMASK], 0x80u);
  EXPECT_EQ(device.renderStates[GPU::RS_STENCILWRITEMASK], 0u);
}

TEST_F(StateCacheTest, ClipRectUsesInnerPixels) {
  Rectangle r(-0.5f, -0.5f, 0.5f, 0.5f);
  SetClipRect(&r);
  auto scissors = device.callsOf(RecordingDevice::CALL_SCISSOR);
  ASSERT_EQ(scissors.size(), 1u);
  // (-0.5 + 1) × 50 = 25 and (0.5 + 1) × 50 = 75.
  EXPECT_EQ(scissors[0].rect.left, 25);
  EXPECT_EQ(scissors[0].rect.top, 25);
  EXPECT_EQ(scissors[0].rect.right, 75);
  EXPECT_EQ(scissors[0].rect.bottom, 75);
  EXPECT_EQ(device.renderStates[GPU::RS_SCISSORTESTENABLE], 1u);
  SetClipRect(&r); // the same: nothing
  EXPECT_EQ(device.callsOf(RecordingDevice::CALL_SCISSOR).size(), 1u);
  SetClip(false);
  EXPECT_EQ(device.renderStates[GPU::RS_SCISSORTESTENABLE], 0u);
  SetClip(true);
  // A null rectangle switches the scissor test off even though clipping was just enabled.
  SetClipRect(nullptr);
  EXPECT_EQ(device.renderStates[GPU::RS_SCISSORTESTENABLE], 0u);
}

TEST_F(StateCacheTest, EmptyClipRectClipsEverything) {
  // The edges fall at pixels 50.05 and 50.1, with no whole pixel between them.
  Rectangle thin(0.001f, -0.5f, 0.002f, 0.5f); // narrower than a pixel
  SetClipRect(&thin);
  auto scissors = device.callsOf(RecordingDevice::CALL_SCISSOR);
  ASSERT_EQ(scissors.size(), 1u);
  // An empty area is sent as a rectangle starting at or beyond the 100-pixel target, with the
  // scissor test left on, so no pixel can pass.
  EXPECT_GE(scissors[0].rect.left, 100);
  EXPECT_GE(scissors[0].rect.top, 100);
  EXPECT_EQ(device.renderStates[GPU::RS_SCISSORTESTENABLE], 1u);
}

TEST_F(StateCacheTest, ClipRectScaledForSuperSampling) {
  // This setting doubles the coordinates rather than multiplying them by 5: 25 becomes 50 and 75
  // becomes 150.
  Renderer.targetSuperSample = 5;
  Rectangle r(-0.5f, -0.5f, 0.5f, 0.5f);
  SetClipRect(&r);
  auto scissors = device.callsOf(RecordingDevice::CALL_SCISSOR);
  ASSERT_EQ(scissors.size(), 1u);
  EXPECT_EQ(scissors[0].rect.left, 50);
  EXPECT_EQ(scissors[0].rect.right, 150);
}

TEST_F(StateCacheTest, TexFilterSettingsReachEveryPixelSampler) {
  // The value selects anisotropic filtering and is also the maximum anisotropy sent; with the mip
  // filter off, mip levels are point sampled.
  Display.settings.texFilter = 4;
  Display.settings.texMipFilter = false;
  ApplyTexFilterSettings();
  auto samplers = device.callsOf(RecordingDevice::CALL_SAMPLER_STATE);
  Int seen = 0;
  for (const auto &c : samplers) {
    EXPECT_LT(c.a, GPU::PIXEL_SAMPLERS);
    if (c.b == GPU::SAMP_MINFILTER) {
      EXPECT_EQ(c.c, UInt(GPU::FILTER_ANISOTROPIC));
    }
    if (c.b == GPU::SAMP_MIPFILTER) {
      EXPECT_EQ(c.c, UInt(GPU::FILTER_POINT));
    }
    if (c.b == GPU::SAMP_ADDRESSU) {
      EXPECT_EQ(c.c, UInt(GPU::ADDRESS_WRAP));
    }
    if (c.b == GPU::SAMP_MAXANISOTROPY) {
      EXPECT_EQ(c.c, 4u);
      seen++;
    }
  }
  // Each sampler's maximum anisotropy is counted, so the total shows that the settings went to as
  // many samplers as there are.
  EXPECT_EQ(seen, GPU::PIXEL_SAMPLERS);
}

// A reset after another sends nothing while no sampler changed; a change (here one sampler's
// filter) makes the next reset send every pixel sampler's defaults again.
TEST_F(StateCacheTest, SamplerResetSendsOnlyAfterAChange) {
  // Brings the samplers to their defaults first, so the second reset has nothing left to change.
  ResetSamplers();
  device.clearCalls();
  ResetSamplers();
  EXPECT_TRUE(device.callsOf(RecordingDevice::CALL_SAMPLER_STATE).empty());
  // Set on the device directly, not through a render-state setter, and the reset still has to
  // notice it.
  D3DDevice->setSamplerState(3, GPU::SAMP_MINFILTER, GPU::FILTER_POINT);
  device.clearCalls();
  ResetSamplers();
  auto sent = device.callsOf(RecordingDevice::CALL_SAMPLER_STATE);
  Int filters = 0;
  for (const auto &c : sent)
    if (c.b == GPU::SAMP_MINFILTER) {
      EXPECT_EQ(c.c, UInt(GPU::FILTER_LINEAR)) << c.a;
      filters++;
    }
  // One changed sampler is enough to resend the filter for all of them.
  EXPECT_EQ(filters, GPU::PIXEL_SAMPLERS);
}

TEST_F(StateCacheTest, EveryStateReachesTheDeviceAfterReset) {
  // Values unlike the defaults are chosen where possible, so a reset that sent defaults instead of
  // the cached state would show up below.
  SetDepthTest(true);
  SetDepthWrite(false);
  SetDepthFunc(GPU::CMP_GREATER);
  SetWireframe(true);
  SetCullMode(2);
  SetDepthBias(1);
  SetAlphaMode(3);
  SetBlendFactor(Color(1, 2, 3, 4));
  Rectangle r(-0.5f, -0.5f, 0.5f, 0.5f);
  SetClipRect(&r);
  SetColorWrite(7, 2);
  SetStencilMode(5);
  SetStencilRef(9);
  // A new device knows nothing of what was sent.
  for (UInt &v : device.renderStates) v = 0xDEADBEEF;
  device.clearCalls();
  EXPECT_EQ(Display.reset(), RESET_OK);
  const UInt *s = device.renderStates;
  EXPECT_EQ(s[GPU::RS_ZENABLE], 1u);
  EXPECT_EQ(s[GPU::RS_ZWRITEENABLE], 0u);
  EXPECT_EQ(s[GPU::RS_ZFUNC], UInt(GPU::CMP_GREATER));
  EXPECT_EQ(s[GPU::RS_FILLMODE], UInt(GPU::FILL_WIREFRAME));
  EXPECT_EQ(s[GPU::RS_CULLMODE], Renderer.cullTable[2]);
  // The state takes an integer, so the float 2.0 travels as its bit pattern.
  EXPECT_EQ(s[GPU::RS_SLOPESCALEDEPTHBIAS], GPU::FltBits(2.0f));
  EXPECT_EQ(s[GPU::RS_SRCBLEND], UInt(GPU::BLEND_ONE));
  // Packed with alpha in the top byte, then red, green and blue: 04, 01, 02, 03.
  EXPECT_EQ(s[GPU::RS_BLENDFACTOR], 0x04010203u);
  EXPECT_EQ(s[GPU::RS_SCISSORTESTENABLE], 1u);
  EXPECT_EQ(device.callsOf(RecordingDevice::CALL_SCISSOR).size(), 1u);
  // The mask 7 belongs to target 2 alone; target 0 keeps all four channels, 15.
  EXPECT_EQ(s[GPU::RS_COLORWRITEENABLE2], 7u);
  EXPECT_EQ(s[GPU::RS_COLORWRITEENABLE], 15u);
  EXPECT_EQ(s[GPU::RS_STENCILENABLE], 1u);
  EXPECT_EQ(s[GPU::RS_STENCILMASK], 0x20u); // mode 5's details
  EXPECT_EQ(s[GPU::RS_STENCILREF], 9u);
  EXPECT_EQ(s[GPU::RS_TWOSIDEDSTENCILMODE], 1u);
  EXPECT_EQ(s[GPU::RS_STENCILFAIL], UInt(GPU::STENCILOP_KEEP));
  // The cached declaration is forgotten rather than sent again.
  EXPECT_EQ(Display.stateCache.vertexDecl, nullptr);
}

} // namespace
