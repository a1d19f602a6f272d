// Display settings: limits of the setters, resets on change, shader parameters; screen space.
#include "BatchFixture.h"

#include <cmath>
#include <cstring>

using namespace KV;
using GPU::RecordingDevice;

namespace {

// Runs the setters against the recording device, whose list of calls shows how often a setting
// reset it. Scripted entries in `resetResults` make the next resets fail; once they are used up,
// resets succeed again.
class SettingsTest : public RecordedDisplay {
 protected:
  // As the main shader file defines it.
  static Flt grassValue() {
    DefineMainConstants();
    ShaderParam *p = FindShaderParam("GrassRangeSqr");
    EXPECT_TRUE(p);
    // Ends the read before a null pointer is used; -1 can't be mistaken for a squared range.
    if (!p) return -1;
    Flt v;
    std::memcpy(&v, p->data, 4);
    return v;
  }
  void SetUp() override {
    RecordedDisplay::SetUp();
    // Called for its side effect: the shader constants must be defined before a setter looks one
    // up by name.
    grassValue();
  }
  size_t resets() const { return device.callsOf(RecordingDevice::CALL_RESET).size(); }
};

TEST_F(SettingsTest, SettersLimitTheirValues) {
  // Zero tests the lower bound of the two counts, which must stay at 1 or more; the other values
  // test upper bounds. The setters return the display, so they can be chained.
  Display.shadowMapNum(0).texLod(20).shadowSoft(9).ambientSoft(9).motionLeaks(9).bloomBlurs(0);
  EXPECT_EQ(Display.settings.shadowMapNum, 1);
  EXPECT_EQ(Display.settings.texLod, 16);
  EXPECT_EQ(Display.settings.shadowSoft, 2);
  EXPECT_EQ(Display.settings.ambientSoft, 3);
  EXPECT_EQ(Display.settings.motionLeaks, 3);
  EXPECT_EQ(Display.settings.bloomBlurs, 1);
  Display.shadowMapNum(9).bloomBlurs(9).shadowMode(5).ambientMode(7).motionMode(3).dofMode(3).edgeSoften(5);
  EXPECT_EQ(Display.settings.shadowMapNum, 6);
  EXPECT_EQ(Display.settings.bloomBlurs, 4);
  EXPECT_EQ(Display.settings.shadowMode, 2);
  EXPECT_EQ(Display.settings.ambientMode, 4);
  EXPECT_EQ(Display.settings.motionMode, 2);
  EXPECT_EQ(Display.settings.dofMode, 2);
  EXPECT_EQ(Display.settings.edgeSoften, 4);
  Display.texDetail(5).texReflect(5).bumpMode(5);
  EXPECT_EQ(Display.settings.texDetail, 2);
  EXPECT_EQ(Display.settings.texReflect, 2);
  EXPECT_EQ(Display.settings.bumpMode, 3);
}

TEST_F(SettingsTest, TexFilterLimitedToTheDeviceAnisotropy) {
  Display.texFilter(16);
  // The fixture gives the device a maximum anisotropy of 4, so 16 is cut to 4.
  EXPECT_EQ(Display.settings.texFilter, 4);
  D3DDevice = nullptr; // before creation any value is kept
  Display.texFilter(16);
  EXPECT_EQ(Display.settings.texFilter, 16);
}

TEST_F(SettingsTest, ShadowMapCountInUse) {
  Display.shadowMapNum(5);
  EXPECT_EQ(Display.shadowMapNumActual(), 5);
  // The count in use is worked out at each call from the setting, the shader model and the
  // renderer's path, so plain assignments to these are enough: 5 stays 5, is capped at 4 for model
  // 2, and is rounded up to 6 for the forward path.
  Display.shaderModel = 2;
  EXPECT_EQ(Display.shadowMapNumActual(), 4);
  Display.shaderModel = 3;
  Renderer.path = 1; // forward: an even count
  EXPECT_EQ(Display.shadowMapNumActual(), 6);
}

TEST_F(SettingsTest, SuperSampleLimitedAndSwitchesMultiSampleOff) {
  Renderer.path = Renderer.reflectionPath = 1; // multi-sampling allowed
  device.multiSampleLevels = 4;
  Display.multiSample(2);
  EXPECT_EQ(Display.settings.multiSample, 2);
  Display.superSample(7);
  EXPECT_EQ(Display.settings.superSample, 5);
  EXPECT_EQ(Display.settings.multiSample, 0);
  // One reset per setter: switching multi-sampling off happens within the reset that
  // super-sampling needs anyway.
  EXPECT_EQ(resets(), 2u);
  Display.multiSample(9); // limited to the device's levels, switches super-sampling off
  EXPECT_EQ(Display.settings.multiSample, 4);
  EXPECT_EQ(Display.settings.superSample, 0);
}

TEST_F(SettingsTest, ShadowMapSizeBoundedAndRestoredOnFailure) {
  Display.shadowMapSize(1 << 20);
  EXPECT_EQ(Display.settings.shadowMapSize, SHADOW_MAP_SIZE_MAX);
  // Only the next reset fails, so the one that restores the old size can succeed.
  device.resetResults = {false};
  Display.shadowMapSize(2048);
  EXPECT_EQ(Display.settings.shadowMapSize, SHADOW_MAP_SIZE_MAX); // the previous size, not 0
  // The first change, the failed change and the restoring reset.
  EXPECT_EQ(resets(), 3u);
  D3DDevice = nullptr;
  Display.shadowMapSize(1 << 20); // bounded before creation too
  EXPECT_EQ(Display.settings.shadowMapSize, SHADOW_MAP_SIZE_MAX);
}

TEST_F(SettingsTest, ResetSettingsFallBackToTheirSafeValue) {
  // With one failure the setter turns its option off and resets again. With two, as for `hpRt`
  // below, the fallback fails as well and the program ends.
  device.resetResults = {false};
  Display.hdr(true);
  EXPECT_FALSE(Display.settings.hdr);
  device.resetResults = {false};
  Display.superSample(3);
  EXPECT_EQ(Display.settings.superSample, 0);
  device.resetResults = {false, false};
  // The statement runs in a child process, so its exit leaves this test's display and device as
  // they were.
  EXPECT_EXIT(Display.hpRt(true), testing::ExitedWithCode(255), "RESET_DEVICE_RESET_FAILED");
}

TEST_F(SettingsTest, SyncResetFailureEndsAtOnce) {
  // A single failure is scripted, so a second attempt would succeed. The expected exit therefore
  // shows that `sync` makes none, although its message names both the new and the old mode.
  device.resetResults = {false};
  EXPECT_EXIT(Display.sync(true), testing::ExitedWithCode(255),
              "Can't set new display mode: RESET_DEVICE_RESET_FAILED\nCan't set old display mode: RESET_DEVICE_RESET_FAILED");
}

TEST_F(SettingsTest, GrassRangeSendsItsSquare) {
  Display.grassRange(-5);
  EXPECT_EQ(Display.settings.grassRange, 0);
  // The shader receives the square of the limited value: -5 becomes 0 and sends 0, while 3 sends
  // 9.
  EXPECT_EQ(grassValue(), 0);
  Display.grassRange(3);
  EXPECT_EQ(grassValue(), 9);
  Display.bloomScale(-1); // a parameter the shader lacks is skipped
  EXPECT_EQ(Display.settings.bloomScale, 0);
}

// --- screen space ---

TEST_F(SettingsTest, AspectAndGuiScaleGiveTheExtents) {
  Display.width = 1920;
  Display.height = 1080;
  Display.full = true;
  Display.aspectMode(0);
  EXPECT_NEAR(Display.extent.x, 1.7778f, 1e-4f);
  EXPECT_NEAR(Display.extent.y, 1, 1e-6f);
  // A GUI scale of 2 halves both extents: 1.7778 → 0.8889 and 1 → 0.5.
  SetGuiScale(2);
  EXPECT_NEAR(Display.extent.x, 0.8889f, 1e-4f);
  EXPECT_NEAR(Display.extent.y, 0.5f, 1e-6f);
  // Back to 1, or the extents checked below would be halved as well.
  SetGuiScale(1);
  // Windowed 800x600 on the 16:9 desktop asking for 4:3: the window's shape times the wanted aspect.
  Display.width = 800;
  Display.height = 600;
  Display.full = false;
  Display.aspectMode(4.0f / 3);
  // 1.3333 / 1.7778 * 1.3333 = 0.75 * 1.3333 = 1. The first two factors alone, 0.75, are the
  // wanted aspect over the desktop's, which is also the expected pixel aspect.
  Flt a = (800.0f / 600) / (1920.0f / 1080) * (4.0f / 3);
  EXPECT_NEAR(Display.extent.x, a, 1e-5f);
  EXPECT_NEAR(Display.pixelAspect, (4.0f / 3) / (1920.0f / 1080), 1e-5f);
  // In this mode the horizontal extent is held at 1 and the vertical one becomes 1 / a; before,
  // the vertical one was held at 1.
  Display.settings.aspectMode = 1;
  Display.aspectInUse = 0;
  Display.aspectMode(4.0f / 3);
  EXPECT_NEAR(Display.extent.x, 1, 1e-6f);
  EXPECT_NEAR(Display.extent.y, 1 / a, 1e-5f);
}

TEST_F(SettingsTest, ScreenPixelConversions) {
  Display.width = 800;
  Display.height = 600;
  Display.extent = Vec2(2, 1); // 200 pixels per unit across, 300 down
  // Screen y points up and texture v points down, so the top-left corner (-2, 1) maps to (0, 0).
  Vec2 uv = ScreenToUV(Vec2(-2, 1));
  EXPECT_NEAR(uv.x, 0, 1e-6f);
  EXPECT_NEAR(uv.y, 0, 1e-6f);
  // The right edge lies at 400 + 0.001 * 200 = 400.2 pixels and rounds out to 401, so a partly
  // covered pixel column is included. The top edge, y = 1, becomes pixel row 0.
  RectangleI p = ScreenToPixelRect(Rectangle(-2, 0, 0.001f, 1)); // outer rounding
  EXPECT_EQ(p.min.x, 0);
  EXPECT_EQ(p.min.y, 0);
  EXPECT_EQ(p.max.x, 401);
  EXPECT_EQ(p.max.y, 300);
  Rectangle s = PixelToScreenRect(RectangleI(0, 0, 400, 300));
  EXPECT_NEAR(s.min.x, -2, 1e-5f);
  EXPECT_NEAR(s.max.x, 0, 1e-5f);
  EXPECT_NEAR(s.max.y, 1, 1e-5f);
  EXPECT_NEAR(s.min.y, 0, 1e-5f);
  // Sizes are only scaled: unlike positions, they get no centre offset and no flip of y.
  Vec2 size = ScreenToPixelSize(Vec2(2, 1));
  EXPECT_NEAR(size.x, 400, 1e-3f);
  EXPECT_NEAR(size.y, 300, 1e-3f);
  Vec2 back = PixelToScreenSize(VecI2(400, 300));
  EXPECT_NEAR(back.x, 2, 1e-5f);
  EXPECT_NEAR(back.y, 1, 1e-5f);
  Vec2 q(0.0062f, 0.0041f); // 1.24 pixels right of and 1.23 pixels above the centre
  AlignToPixel(q);
  // 1.24 pixels round to 1, which is 1 / 200 = 0.005 units; vertically 1.23 round to 1, which is 1
  // / 300.
  EXPECT_NEAR(q.x, 0.005f, 1e-5f);
  EXPECT_NEAR(q.y, 2.0f / 600, 1e-5f);
  // The top-left corner is (min.x, max.y). Its offset is applied to all edges, so the width stays
  // 0.5; rounding each edge by itself could change the size.
  Rectangle r(0.0062f, 0.0041f - 0.5f, 0.5062f, 0.0041f);
  AlignRectToPixels(r); // moved as a whole by its top-left corner's offset
  EXPECT_NEAR(r.min.x, 0.005f, 1e-5f);
  EXPECT_NEAR(r.max.x, 0.505f, 1e-5f);
  EXPECT_NEAR(r.min.y, 2.0f / 600 - 0.5f, 1e-5f);
}

} // namespace

namespace {

// The address is made up and serves only for comparison, so nothing here may dereference it. These
// variables are at file scope because the hooks are lambdas without captures.
const Material *MeshFilter = reinterpret_cast<const Material *>(0x10), *SeenFilter = nullptr, *FilterDuring = nullptr;
Int MeshCalls = 0, BatchCalls = 0, WorldCalls = 0;

TEST_F(SettingsTest, ShaderSettingsRepickThroughTheLayersWithTheFilter) {
  // Globals keep their values when the test is repeated in one process, so the counts start again
  // here.
  MeshCalls = BatchCalls = WorldCalls = 0;
  ResetShadersHooks.meshes = [](const Material *f) {
    MeshCalls++;
    SeenFilter = f;
    // Read inside the hook, because the display holds the filter only while the call runs;
    // afterwards it must be null again.
    FilterDuring = Display.resetShadersFilter;
  };
  ResetShadersHooks.batchMeshes = [](const Material *) { BatchCalls++; };
  ResetShadersHooks.world = [] { WorldCalls++; };
  Display.resetShaders(MeshFilter);
  EXPECT_EQ(SeenFilter, MeshFilter);
  EXPECT_EQ(FilterDuring, MeshFilter);
  EXPECT_EQ(Display.resetShadersFilter, nullptr);
  // The second `bumpMode(3)` changes nothing and must not re-pick, so the chain adds two calls,
  // both with a null filter.
  Display.bumpMode(3).bumpMode(3).texMacro(false);
  EXPECT_EQ(SeenFilter, nullptr);
  EXPECT_EQ(MeshCalls, 3); // the filtered call, then one per change
  EXPECT_EQ(BatchCalls, 3);
  EXPECT_EQ(WorldCalls, 3);
  D3DDevice = nullptr;
  Display.resetShaders();
  EXPECT_EQ(MeshCalls, 3) << "nothing to re-pick without a device";
  // The fixture's TearDown does not restore these hooks; left in place, they would also be called
  // by later tests.
  ResetShadersHooks = ResetShadersHookSet();
}

} // namespace
