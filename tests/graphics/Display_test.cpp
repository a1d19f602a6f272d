// The display's mode choice, resets and their failures, presentation and the gamma ramp, on the
// recording device.
#include "DisplayFixture.h"

#include <cmath>

using namespace KV;

namespace {

// One row of the mode table: the modes the device lists, the size and full-screen flag asked for,
// then what Display must hold after findMode.
struct ModeCase {
  std::initializer_list<VecI2> modes;
  Int w, h;
  Bool full;
  Int wantW, wantH;
  Bool wantFull;
};

TEST_F(RecordedDisplay, FindModeChoosesAMode) {
  // The nearest mode is the one whose pixel count differs least from the request. 1000 x 700 is
  // 700000 pixels: 800 x 600 is 220000 off and 1024 x 768 only 86432, so the latter wins. In the
  // tie, 100 x 200 is 20000 pixels and both modes are 10000 off. A window wider than the desktop
  // goes through the same choice: 2000 x 500 is 692800 pixels from 640 x 480 but 1073600 from 1920
  // x 1080.
  const ModeCase cases[] = {
      {{{640, 480}, {800, 600}, {1024, 768}}, 800, 600, true, 800, 600, true},    // exact
      {{{640, 480}, {800, 600}, {1024, 768}}, 1000, 700, true, 1024, 768, true},  // nearest pixel count
      {{{100, 100}, {100, 300}}, 100, 200, true, 100, 300, true},                 // a tie: the later mode
      {{{100, 300}, {200, 100}}, 100, 260, true, 100, 300, true},                 // nearest, not last
      {{{640, 480}, {1920, 1080}}, 1920, 1080, false, 1920, 1080, true},          // windowed desktop size
      {{{640, 480}, {1920, 1080}}, 2000, 500, false, 640, 480, true},             // wider than the desktop
      {{{640, 480}}, 1000, 700, false, 1000, 700, false},                          // windowed: any size
  };
  for (const ModeCase &c : cases) {
    setModes(c.modes);
    // findMode writes its choice back into these three fields, so each row has to set them all
    // again or it would start from the previous row's result.
    Display.width = c.w;
    Display.height = c.h;
    Display.full = c.full;
    EXPECT_TRUE(Display.findMode());
    EXPECT_EQ(Display.width, c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(Display.height, c.wantH) << c.w << "x" << c.h;
    EXPECT_EQ(Display.full, c.wantFull) << c.w << "x" << c.h;
    EXPECT_EQ(Display.presentParams.width, c.wantW);
    EXPECT_EQ(Display.presentParams.windowed, !c.wantFull);
  }
}

TEST_F(RecordedDisplay, FindModeFailsWithoutModesOrDevice) {
  setModes({});
  Display.full = true;
  EXPECT_FALSE(Display.findMode());
  D3DDevice = nullptr;
  Display.full = false;
  EXPECT_FALSE(Display.findMode());
}

TEST_F(RecordedDisplay, FewerThanFourTargetsSwitchesTheRendererToForward) {
  // Too few targets is no failure: findMode still returns true and moves the setting, the active
  // path and the reflection path together.
  Display.simultaneousRenderTargets = 2;
  EXPECT_TRUE(Display.findMode());
  EXPECT_EQ(Renderer.pathSetting, 1);
  EXPECT_EQ(Renderer.path, 1);
  EXPECT_EQ(Renderer.reflectionPath, 1);
}

TEST_F(RecordedDisplay, ModeTryResetsOnlyOnChange) {
  // The fixture starts as an 800 x 600 window, so this asks for what is already set and must not
  // reach the device.
  EXPECT_EQ(Display.modeTry(800, 600, 0), RESET_OK);
  EXPECT_TRUE(device.callsOf(GPU::RecordingDevice::CALL_RESET).empty());
  // A height of 0 and a flag of -1 mean "keep the current value", which is why the recorded reset
  // has 600 as its height.
  EXPECT_EQ(Display.modeTry(1024, 0, -1), RESET_OK); // height and flag kept
  auto resets = device.callsOf(GPU::RecordingDevice::CALL_RESET);
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(resets[0].a, 1024);
  EXPECT_EQ(resets[0].b, 600u);
}

TEST_F(RecordedDisplay, FailedResetReturnsToThePreviousMode) {
  // Queued results are used up in order and later resets succeed, so the new mode fails and the
  // return to the old one works: two resets in all.
  device.resetResults = {false};
  Display.mode(1024, 768, 0);
  EXPECT_EQ(Display.width, 800);
  EXPECT_EQ(Display.height, 600);
  EXPECT_FALSE(Display.full);
  EXPECT_EQ(device.callsOf(GPU::RecordingDevice::CALL_RESET).size(), 2u);
}

TEST_F(RecordedDisplay, TwoFailedResetsEndTheProgram) {
  device.resetResults = {false, false};
  // EXPECT_EXIT runs the statement in a child process, so the exit doesn't end the test run.
  EXPECT_EXIT(Display.mode(1024, 768, 0), testing::ExitedWithCode(255),
              "Can't set new display mode: RESET_DEVICE_RESET_FAILED\nCan't set old display mode: RESET_DEVICE_RESET_FAILED");
}

TEST_F(RecordedDisplay, FailedPresentThatCantResetEndsTheProgram) {
  device.presentResult = false;
  // One queued failure is enough to end the program here, whereas a mode change recovers from a
  // single one.
  device.resetResults = {false};
  EXPECT_EXIT(Present(), testing::ExitedWithCode(255),
              "Can't set new display mode: RESET_DEVICE_RESET_FAILED\nCan't set old display mode: RESET_DEVICE_RESET_FAILED");
}

TEST_F(RecordedDisplay, ResetCallbacksDecideTheResult) {
  Display.lostCallback = [] { return false; };
  EXPECT_EQ(Display.reset(), RESET_CUSTOM_LOST_FAILED);
  EXPECT_TRUE(device.callsOf(GPU::RecordingDevice::CALL_RESET).empty()); // device untouched
  // Cleared first, since a lost callback that still failed would end the reset before the reset
  // callback could decide anything.
  Display.lostCallback = nullptr;
  Display.resetCallback = [] { return false; };
  EXPECT_EQ(Display.reset(), RESET_CUSTOM_RESET_FAILED);
  Display.resetCallback = nullptr;
  EXPECT_EQ(Display.reset(), RESET_OK);
  D3DDevice = nullptr;
  EXPECT_EQ(Display.reset(), RESET_DEVICE_NOT_CREATED);
}

TEST_F(RecordedDisplay, ResetKeepsTheSceneStateItFound) {
  BeginScene();
  device.clearCalls();
  EXPECT_EQ(Display.reset(), RESET_OK);
  EXPECT_TRUE(Display.inScene);
  EndScene();
  EXPECT_EQ(Display.reset(), RESET_OK);
  EXPECT_FALSE(Display.inScene);
}

TEST(ResetResult, Names) {
  const CChar8 *names[] = {"RESET_OK", "RESET_DEVICE_NOT_CREATED", "RESET_CUSTOM_LOST_FAILED", "RESET_CUSTOM_RESET_FAILED",
                           "RESET_DEVICE_RESET_FAILED", "RESET_RENDER_TARGET_FAILED", "RESET_UNKNOWN"};
  // A name's position in the array is its result value; 6 and -1 both give RESET_UNKNOWN.
  for (Int i = 0; i < 7; i++) EXPECT_STREQ(ResetResultName(i), names[i]);
  EXPECT_STREQ(ResetResultName(-1), "RESET_UNKNOWN");
}

// --- gamma ---

TEST_F(RecordedDisplay, MissingDesktopRampBecomesTheIdentity) {
  device.gammaReadable = true; // all zeros
  Display.saveGamma();
  for (Int i = 0; i < 256; i++) {
    // Multiplying by 257 spreads 0..255 over the full 16-bit range: 255 * 257 = 65535.
    ASSERT_EQ(Display.savedGamma.red[i], i * 257);
    ASSERT_EQ(Display.savedGamma.blue[i], i * 257);
  }
  Display.gamma(0);
  // One gamma call sends two ramps, and the second is the computed one.
  ASSERT_EQ(device.ramps.size(), 2u);
  for (Int i = 0; i < 256; i++) ASSERT_EQ(device.ramps[1].green[i], i * 257);
}

TEST_F(RecordedDisplay, EightBitDesktopRampIsWidened) {
  device.gammaReadable = true;
  // The ramp peaks at 255 instead of 65535, so saveGamma must scale it by 257.
  for (Int i = 0; i < 256; i++) device.savedRamp.red[i] = device.savedRamp.green[i] = device.savedRamp.blue[i] = UShort(i);
  Display.saveGamma();
  EXPECT_EQ(Display.savedGamma.green[255], 65535);
  EXPECT_EQ(Display.savedGamma.green[1], 257);
}

TEST_F(RecordedDisplay, GammaRampFollowsTheExponent) {
  Display.saveGamma(); // unreadable: identity
  for (Flt g : {0.5f, -0.5f}) {
    // Dropping the previous exponent's ramps keeps the count at two and the indices valid for each
    // pass.
    device.ramps.clear();
    Display.gamma(g);
    Dbl e = g > 0 ? 1 / 1.25 : 1.25; // positive gamma brightens
    ASSERT_EQ(device.ramps.size(), 2u);
    // Sent first with the lowest bit of the first blue entry changed, then as computed.
    EXPECT_EQ(device.ramps[0].blue[0], device.ramps[1].blue[0] ^ 1);
    for (Int i = 0; i < 256; i++) {
      // Adding 0.5 before floor rounds to the nearest step. Entry 128 is about 0.502 of full
      // scale; it becomes about 0.576 with exponent 0.8 and about 0.423 with 1.25.
      UShort want = UShort(std::floor(std::pow(i * 257 / 65535.0, e) * 65535.0 + 0.5));
      ASSERT_EQ(device.ramps[1].red[i], want) << g << " " << i;
      ASSERT_EQ(device.ramps[1].blue[i], want) << g << " " << i;
    }
    // The operands swap with the sign: entry 128 must lie above the identity for positive gamma
    // and below it for negative.
    EXPECT_GT(g > 0 ? device.ramps[1].red[128] : 128 * 257, g > 0 ? 128 * 257 : device.ramps[1].red[128]);
  }
  EXPECT_TRUE(Display.gammaApplied);
}

// --- clears ---

TEST_F(RecordedDisplay, ClearsFollowTheBoundDepthImage) {
  ClearColor(Color(1, 2, 3, 4));
  ClearDepthStencil(7); // no depth image: nothing
  Renderer.depthBound = true;
  ClearColorDepth(Color(1, 2, 3, 4));
  Renderer.depthHasStencil = true;
  ClearDepthStencil(7);
  auto clears = device.callsOf(GPU::RecordingDevice::CALL_CLEAR);
  // Four clears were asked for, but the one made without a depth image sends nothing.
  ASSERT_EQ(clears.size(), 3u);
  EXPECT_EQ(clears[0].a, Int(GPU::CLEAR_TARGET));
  // Colour is packed with alpha in the top byte, then red, green and blue, so Color(1, 2, 3, 4)
  // gives 04 01 02 03.
  EXPECT_EQ(clears[0].b, 0x04010203u);
  EXPECT_EQ(clears[1].a, Int(GPU::CLEAR_TARGET | GPU::CLEAR_ZBUFFER));
  EXPECT_EQ(clears[2].a, Int(GPU::CLEAR_ZBUFFER | GPU::CLEAR_STENCIL));
  EXPECT_EQ(clears[2].c, 7u);
}

} // namespace
