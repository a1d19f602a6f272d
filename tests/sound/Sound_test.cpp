// Sounds on the manual mixer: gapless streaming across the half refills, the end of one-shots,
// the heard position, fades, restarts, fire-and-forget channels and saving; the frequencies and
// volumes they send, on the recording device.
#include "SoundFixture.h"
#include "port/audio/RecordingDevice.h"

using namespace KV;
using namespace KV::Test;
using Rec = Audio::RecordingDevice;

namespace {

// Plays sounds through a mixer driven by hand and compares the output, frame by frame, with the
// samples written to the file. pull() advances the output and returns two floats per frame, left
// then right; pass() runs the update that refills halves, moves fades and ends channels, so a test
// decides when these happen. A second fixture uses a device that records calls instead, to check
// the frequencies and volumes sent.
constexpr Int RATE = 44100;
constexpr Int HALF_FRAMES = RATE * 320 / 1000 / 2; // 7,056 frames of 16-bit mono

class SoundTest : public SoundSystemTest {
 protected:
  // 220,500 frames are 31.25 halves of 7,056, so the file ends a quarter of the way into a half,
  // not on its edge.
  std::vector<Int> ramp = Ramp(5 * RATE);
  Str rampFile() { return file("ramp.wav", Wav(RATE, 16, 1, Pcm16(ramp))); }
  Flt at(Int frame) const { return ramp[frame] / 32768.0f; }
};

TEST_F(SoundTest, ALoopingSoundStreamsWithoutGaps) {
  Sound s;
  s.create(rampFile(), false, 0);
  s.channel->loop = true;
  ASSERT_TRUE(s.play());
  // Playback passes the end of the ramp at frames 220,500 and 441,000, which are 31.25 and 62.5
  // halves in. Both fall inside a half, so the last samples must be joined to the first within it.
  const Int frames = 12 * RATE;
  std::vector<Flt> out = pullWithPasses(frames);
  const Int n = Int(ramp.size());
  for (Int k = 0; k < frames; k++) {
    ASSERT_EQ(out[2 * k], at(k % n)) << k;
    ASSERT_EQ(out[2 * k + 1], at(k % n)) << k;
  }
  EXPECT_TRUE(s.playing());
}

TEST_F(SoundTest, AOneShotEndsInSilenceAndItsChannelIsReset) {
  Sound s;
  s.create(rampFile(), false, 0);
  ASSERT_TRUE(s.play());
  const Int n = Int(ramp.size());
  std::vector<Flt> out;
  Int resetAt = -1;
  while (Int(out.size() / 2) < n + 5 * HALF_FRAMES) {
    Int done = Int(out.size() / 2);
    if (resetAt < 0 && done < n) {
      // The position is in bytes, 2 per frame of 16-bit mono, and follows what has been heard, not
      // how far the refills have read ahead.
      ASSERT_EQ(s.rawPos(), 2 * done);
      ASSERT_NEAR(s.time(), Flt(done) / RATE, 1e-6);
    }
    // 2,337 frames is just under a third of a half and does not divide it, so the passes drift
    // across the half edges.
    std::vector<Flt> part = pull(2337);
    out.insert(out.end(), part.begin(), part.end());
    pass();
    if (resetAt < 0 && !s.channel->buffer.created()) resetAt = Int(out.size() / 2);
  }
  for (Int k = 0; k < n; k++) ASSERT_EQ(out[2 * k], at(k)) << k;
  for (Int k = n; k < Int(out.size() / 2); k++) ASSERT_EQ(out[2 * k], 0.0f) << k;
  // Two refills after the fill that met the end: at the first pass after the half holding the end
  // has played out.
  const Int endOfHalf = (n / HALF_FRAMES + 1) * HALF_FRAMES;
  EXPECT_GE(resetAt, endOfHalf);
  EXPECT_LE(resetAt, endOfHalf + 2337);
  EXPECT_FALSE(s.playing());
  EXPECT_FALSE(s.play()); // reset: nothing to play until created again
}

TEST_F(SoundTest, ASoundShorterThanAHalfFillsHalfZeroAndSilence) {
  const std::vector<Int> shortRamp = Ramp(RATE / 10);
  Sound s;
  s.create(file("short.wav", Wav(RATE, 16, 1, Pcm16(shortRamp))), false, 0);
  ASSERT_TRUE(s.play());
  // The 4,410 frames fit into the first half, so the end is already met and the countdown set when
  // play() returns.
  EXPECT_EQ(s.channel->half, 1);
  EXPECT_EQ(s.channel->endCountdown, 1);
  std::vector<Flt> out = pullWithPasses(2 * HALF_FRAMES);
  for (Int k = 0; k < 2 * HALF_FRAMES; k++)
    ASSERT_EQ(out[2 * k], k < Int(shortRamp.size()) ? shortRamp[k] / 32768.0f : 0.0f) << k;
  EXPECT_FALSE(s.channel->buffer.created()); // reset at the first pass in half 1
}

TEST_F(SoundTest, FadesAdvanceOncePerPass) {
  Sound s;
  s.create(rampFile(), false, 0);
  ASSERT_TRUE(s.play());
  s.fadeInFrom(1);
  EXPECT_EQ(s.channel->fadeVolume, 0);
  // No sound is pulled between these passes: the fade moves by passes alone, and the nineteenth
  // reaches 1.
  for (Int i = 0; i < 18; i++) pass();
  EXPECT_LT(s.channel->fadeVolume, 1);
  pass();
  EXPECT_EQ(s.channel->fadeVolume, 1);
  EXPECT_EQ(s.channel->fadeMode, SOUND_FADE_NONE);

  pull(100);
  // A zero-length fade-out mutes at once, but the channel counts as playing until the next pass
  // stops and resets it.
  s.fadeOut(0);
  std::vector<Flt> out = pull(100);
  for (Flt v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_TRUE(s.playing());
  pass();
  EXPECT_FALSE(s.playing());
  EXPECT_FALSE(s.channel->buffer.created());
}

TEST_F(SoundTest, PlayRestartsFromTheBeginning) {
  Sound s;
  s.create(rampFile(), false, 0);
  ASSERT_TRUE(s.play());
  // One second is more than the two halves hold (14,112 frames), so the start has left the buffer
  // and play() must fill it again from the beginning of the file.
  pullWithPasses(RATE);
  ASSERT_TRUE(s.play());
  EXPECT_EQ(s.rawPos(), 0);
  std::vector<Flt> out = pull(500);
  for (Int k = 0; k < 500; k++) ASSERT_EQ(out[2 * k], at(k)) << k;
}

TEST_F(SoundTest, StopAndPlayStartsAtThePositionSet) {
  Sound s;
  s.create(rampFile(), false, 0);
  ASSERT_TRUE(s.play());
  pullWithPasses(RATE);
  // Unlike the reset at the end of a one-shot, stopping keeps the channel ready, so a position can
  // be set: half of 220,500 is frame 110,250.
  s.stop();
  EXPECT_FALSE(s.playing());
  s.setFraction(0.5f);
  ASSERT_TRUE(s.play());
  std::vector<Flt> out = pull(300);
  const Int start = Int(ramp.size()) / 2;
  for (Int k = 0; k < 300; k++) ASSERT_EQ(out[2 * k], at(start + k)) << k;
  EXPECT_NEAR(s.length(), 5, 1e-6);
}

TEST_F(SoundTest, FireAndForgetChannels) {
  PlaySound(u"", 1, 0);
  PlaySound(S(dir / "missing.wav"), 1, 0);
  PlaySound3D(S(dir / "missing.wav"), Vec(0, 0, 0), 1, 1, 0);
  EXPECT_EQ(SoundChannels.count, 0);

  const std::vector<Int> shortRamp = Ramp(RATE / 10);
  PlaySound(file("short.wav", Wav(RATE, 16, 1, Pcm16(shortRamp))), 1, 0);
  EXPECT_EQ(SoundChannels.count, 1);
  EXPECT_EQ(PlayingChannels.count, 1);
  std::vector<Flt> out = pullWithPasses(4 * HALF_FRAMES);
  EXPECT_EQ(out[2 * 100], shortRamp[100] / 32768.0f);
  EXPECT_EQ(SoundChannels.count, 0); // destroyed once it ended
  EXPECT_EQ(PlayingChannels.count, 0);
}

TEST_F(SoundTest, ASavedHandleWithoutAChannelIsOneZeroByte) {
  Sound s;
  File f;
  f.writeMemory();
  s.save(f);
  EXPECT_EQ(f.size(), 1);
  Sound t;
  // This handle already has a channel, which loading the empty record must delete.
  t.create(rampFile(), false, 0);
  ASSERT_NE(t.channel, nullptr);
  f.pos(0);
  EXPECT_TRUE(t.load(f));
  EXPECT_EQ(t.channel, nullptr);
  EXPECT_EQ(SoundChannels.count, 0);
}

TEST_F(SoundTest, APlaying3DSoundSavedAndLoadedPlaysOnFromItsPlace) {
  Sound s;
  const Str name = rampFile();
  s.create3D(name, Vec(0.5f, 0, 0), 2, true, 0.75f, 0);
  ASSERT_TRUE(s.play());
  pullWithPasses(RATE + 123);
  File f;
  f.writeMemory();
  s.save(f);
  const Int heard = s.rawPos();
  EXPECT_EQ(heard, 2 * (RATE + 123));

  // The record: present, version 0, 41 bytes, then the name.
  std::vector<Byte> bytes(size_t(f.size()));
  f.pos(0);
  f.get(bytes.data(), Int(bytes.size()));
  ASSERT_EQ(bytes.size(), 1 + 1 + 41 + 4 + size_t(name.length())); // an 8-bit name
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 1); // 3D
  EXPECT_EQ(bytes[3], 1); // loop
  EXPECT_EQ(bytes[4], 1); // playing
  EXPECT_EQ(bytes[5], 0); // group
  Int rawPos;
  // The fields start at odd offsets, so memcpy avoids an unaligned read. The position is 88,446,
  // two bytes for each of the 44,223 frames heard.
  std::memcpy(&rawPos, &bytes[7], 4);
  EXPECT_EQ(rawPos, heard);
  Flt volume, range, x;
  std::memcpy(&volume, &bytes[11], 4);
  std::memcpy(&range, &bytes[19], 4);
  std::memcpy(&x, &bytes[31], 4);
  EXPECT_EQ(volume, 0.75f);
  EXPECT_EQ(range, 2);
  EXPECT_EQ(x, 0.5f);

  s.del();
  pull(50); // the old channel is gone: nothing plays
  Sound t;
  f.pos(0);
  ASSERT_TRUE(t.load(f));
  EXPECT_TRUE(t.playing());
  EXPECT_TRUE(t.channel->loop);
  EXPECT_EQ(t.channel->buffer.getRange(), 2);
  EXPECT_EQ(t.channel->buffer.getPos().x, 0.5f);
  EXPECT_EQ(t.rawPos(), heard);
  pass(); // commits the position
  std::vector<Flt> out = pull(200);
  // Hundredths of a decibel become a factor by 10^(h / 2000); -600, for instance, gives about 0.5.
  // No distance factor applies: at 0.5 units the sound is within its range of 2.
  const Flt gain = Flt(std::pow(10.0, SoundVolumeToHundredths(0.75f) / 2000.0));
  for (Int k = 0; k < 200; k++) {
    Flt v = at(RATE + 123 + k) * gain;
    ASSERT_NEAR(out[2 * k + 1], v, 1e-6) << k;    // the near channel
    ASSERT_NEAR(out[2 * k], 0, 1e-6) << k;         // to the right: the far channel x (1 - 1)
  }
}

TEST_F(SoundTest, ALoadedGroupOutsideTheVolumesFails) {
  Sound s;
  s.create3D(rampFile(), Vec(0, 0, 0), 1, false, 1, 0);
  File f;
  f.writeMemory();
  s.save(f);
  std::vector<Byte> bytes(size_t(f.size()));
  f.pos(0);
  f.get(bytes.data(), Int(bytes.size()));
  // Offset 5 is the group. The load makes the channel before it refuses the value, so the handle
  // is left with a channel that has no buffer.
  bytes[5] = 7;
  File g(bytes.data(), Long(bytes.size()));
  Sound t;
  EXPECT_FALSE(t.load(g));
  ASSERT_NE(t.channel, nullptr);
  EXPECT_FALSE(t.channel->buffer.created());

  bytes[5] = 0;
  bytes[1] = 1; // version 1
  File h(bytes.data(), Long(bytes.size()));
  EXPECT_FALSE(t.load(h));
  for (size_t n = 1; n < bytes.size(); n++) { // every truncation fails cleanly
    File cut(bytes.data(), Long(n));
    EXPECT_FALSE(t.load(cut)) << n;
  }
}

// --- what the sounds send ---

class SoundCallsTest : public ::testing::Test {
 protected:
  TempDir dir{"kv_sound_calls"};
  Rec device;
  Str name;
  void SetUp() override {
    App.flags = 0;
    Clock.speed = 1;
    SoundVolume = SoundVolumeClass();
    ASSERT_TRUE(CreateSound(&device, false));
    WriteBytes(dir / "a.wav", Wav(22050, 16, 1, Pcm16(Ramp(22050))));
    name = S(dir / "a.wav");
  }
  void TearDown() override {
    Clock.speed = 1;
    // The sound system was given a pointer to the device member, so it has to end before the
    // fixture is destroyed.
    DeleteSound();
  }
  Int lastFrequency() {
    auto calls = device.callsOf(Rec::CALL_FREQUENCY);
    return calls.empty() ? -1 : calls.back().a;
  }
};

TEST_F(SoundCallsTest, ClockSpeedSlowsEffectsButNotMusicOrAmbience) {
  Clock.speed = 0.5f;
  const struct { Int group, hz; } cases[] = {{0, 11025}, {1, 22050}, {2, 22050}, {3, 11025}};
  for (const auto &c : cases) {
    Sound s;
    s.create(name, false, c.group);
    ASSERT_TRUE(s.play()) << c.group;
    EXPECT_EQ(lastFrequency(), c.hz) << c.group;
  }
}

TEST_F(SoundCallsTest, VolumeSettersApplyOnlyChanges) {
  Sound s;
  s.create(name, false, 1);
  s.volume(0.5f);
  ASSERT_TRUE(s.play());
  // Drops the calls made by create and play, so the counts below start at zero.
  device.clearCalls();
  SoundVolume.music(0.5f);
  SoundVolume.music(0.5f);
  auto calls = device.callsOf(Rec::CALL_VOLUME);
  ASSERT_EQ(calls.size(), 1u);
  // The sound's 0.5 times the group's 0.5; the repeated setting sent nothing.
  EXPECT_EQ(calls[0].a, SoundVolumeToHundredths(0.25f));
  // Values outside 0 to 1 are clamped. The count of volume calls is 2 after this one, 3 after the
  // global one and 4 after sfx(0.2f), which reaches this music channel too; a change of 0.00001 is
  // too small to send a fifth.
  SoundVolume.music(1.5f);
  EXPECT_EQ(SoundVolume.music, 1.0f);
  SoundVolume.global(-1);
  EXPECT_EQ(SoundVolume.global, 0.0f);
  EXPECT_EQ(device.callsOf(Rec::CALL_VOLUME).back().a, -10000);
  SoundVolume.sfx(0.2f); // every playing channel gets its volume again
  EXPECT_EQ(SoundVolume.sfx, 0.2f);
  EXPECT_EQ(device.callsOf(Rec::CALL_VOLUME).size(), 4u);
  SoundVolume.sfx(0.20001f);
  EXPECT_EQ(device.callsOf(Rec::CALL_VOLUME).size(), 4u);
}

} // namespace
