// The mixer in manual mode, through sounds: gains, interpolation, 3D distance and pan, deferred
// positions, Doppler, clipping and the window's focus.
#include "SoundFixture.h"

using namespace KV;
using namespace KV::Test;

namespace {

class MixerTest : public SoundSystemTest {
 protected:
  // Writes the samples as a 16-bit mono WAVE file in the fixture's temporary folder and returns
  // its path.
  Str wav(const std::string &name, Int rate, const std::vector<Int> &samples) {
    return file(name, Wav(rate, 16, 1, Pcm16(samples)));
  }
};

TEST_F(MixerTest, A44100HzSoundComesOutSampleForSampleAtItsVolume) {
  const std::vector<Int> ramp = Ramp(6000);
  Sound s;
  s.create(wav("ramp.wav", 44100, ramp), false, 0);
  s.volume(0.5f);
  ASSERT_TRUE(s.play());
  std::vector<Flt> out = pull(6000);
  // Volume 0.5 is sent as -670 hundredths of a decibel, which makes a factor of 10^(-0.335), about
  // 0.462, and not 0.5.
  const Flt gain = Flt(std::pow(10.0, -670 / 2000.0));
  for (Int k = 0; k < 6000; k++) {
    ASSERT_NEAR(out[2 * k], ramp[k] / 32768.0f * gain, 1e-6) << k;
    // The output is interleaved stereo, and a mono sound without a position is the same on both
    // sides.
    ASSERT_EQ(out[2 * k + 1], out[2 * k]) << k;
  }
}

TEST_F(MixerTest, A22050HzSoundIsInterpolatedLinearly) {
  const std::vector<Int> ramp = Ramp(4000);
  Sound s;
  s.create(wav("half.wav", 22050, ramp), false, 0);
  ASSERT_TRUE(s.play());
  std::vector<Flt> out = pull(7000);
  for (Int k = 0; k < 7000; k++) {
    // The source has half the output's rate, so even output frames fall on a source sample and odd
    // ones midway between two. For k = 3, i is 1 and the result is the mean of -29993 and -29986,
    // that is -29989.5, before scaling.
    Int i = k / 2;
    Flt expected = (k % 2 ? (ramp[i] + ramp[i + 1]) * 0.5f : Flt(ramp[i])) / 32768;
    ASSERT_NEAR(out[2 * k], expected, 1e-4) << k;
  }
}

TEST_F(MixerTest, ThreeDGainAndPanFollowTheCommittedPosition) {
  const std::vector<Int> full(20000, 32767);
  const Flt one = 32767 / 32768.0f;
  Sound s;
  // At distance 8 with a range of 2 the gain is 2 / 8 = 0.25. The signal is constant, so any frame
  // shows the gain: out[100] and out[101] are the left and right of frame 50.
  s.create3D(wav("dc.wav", 44100, full), Vec(0, 0, 8), 2, true, 1, 0);
  pass(); // commits the position
  ASSERT_TRUE(s.play());
  std::vector<Flt> out = pull(100);
  EXPECT_NEAR(out[100], 0.25f * one, 1e-5);
  EXPECT_NEAR(out[101], 0.25f * one, 1e-5);

  s.pos(Vec(8, 0, 0)); // to the right, not committed yet
  // Mixing alone does not pick up the new position; until the next pass the old gain and pan stay.
  out = pull(100);
  EXPECT_NEAR(out[100], 0.25f * one, 1e-5);
  EXPECT_NEAR(out[101], 0.25f * one, 1e-5);

  pass();
  out = pull(100);
  EXPECT_NEAR(out[100], 0, 1e-6);
  EXPECT_NEAR(out[101], 0.25f * one, 1e-5);

  s.pos(Vec(-1, 0, 0)); // inside the range: full gain, to the left
  pass();
  out = pull(100);
  EXPECT_NEAR(out[100], one, 1e-5);
  EXPECT_NEAR(out[101], 0, 1e-6);
}

TEST_F(MixerTest, AnApproachingSourceSoundsHigher) {
  std::vector<Int> ramp(20000);
  // Each source sample is one higher than the last, so the rise per output frame tells how many
  // source frames the mixer advances.
  for (Int i = 0; i < 20000; i++) ramp[i] = i;
  Sound s;
  // The source is straight ahead and within its range, so neither pan nor distance changes the
  // slope.
  s.create3D(wav("up.wav", 22050, ramp), Vec(0, 0, 1), 2, false, 1, 0);
  s.velocity(Vec(0, 0, -34.3f)); // towards the listener at the origin
  pass();
  ASSERT_TRUE(s.play());
  std::vector<Flt> out = pull(2000);
  // 22050 Hz alone advances 0.5 source frames per output frame. Approaching at a tenth of the
  // speed of sound raises that by 343 / 308.7 to about 0.556.
  const Dbl step = 0.5 * 343 / (343 - 34.3);
  for (Int k = 100; k < 1900; k += 100)
    EXPECT_NEAR((out[2 * (k + 1)] - out[2 * k]) * 32768, step, 1e-3) << k;
  EXPECT_NEAR(step / 0.5, 1.111, 1e-3);
}

TEST_F(MixerTest, TheSumIsClipped) {
  const std::vector<Int> full(20000, 30000);
  Sound a, b;
  a.create(wav("a.wav", 44100, full), false, 0);
  b.create(wav("b.wav", 44100, full), false, 0);
  ASSERT_TRUE(a.play());
  ASSERT_TRUE(b.play());
  std::vector<Flt> out = pull(50);
  // Each sound gives 30000 / 32768, about 0.916; the sum of 1.83 is limited to 1.
  EXPECT_EQ(out[20], 1.0f);
  EXPECT_EQ(out[21], 1.0f);
}

TEST_F(MixerTest, SoundsWithoutGlobalFocusAreSilentWhileInactive) {
  const std::vector<Int> full(20000, 16384);
  Sound local;
  local.create(wav("a.wav", 44100, full), false, 0);
  // The flag counts at the moment of creation: it is cleared again before anything plays, yet this
  // sound stays audible while the window is inactive.
  App.flags |= APP_WORK_IN_BACKGROUND;
  Sound global;
  global.create(wav("b.wav", 44100, full), false, 0);
  App.flags = 0;
  ASSERT_TRUE(local.play());
  EXPECT_NEAR(pull(10)[10], 0.5f, 1e-6);
  SoundWindowActive(false);
  EXPECT_NEAR(pull(10)[10], 0, 1e-6);
  ASSERT_TRUE(global.play());
  EXPECT_NEAR(pull(10)[10], 0.5f, 1e-6);
  SoundWindowActive(true);
  // Both are heard again, 0.5 + 0.5, which just reaches full scale without clipping.
  EXPECT_NEAR(pull(10)[10], 1.0f, 1e-6);
}

} // namespace
