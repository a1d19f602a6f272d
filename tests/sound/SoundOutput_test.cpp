// The real path: the default output under SDL's dummy driver, the sound thread running, and what
// the output callback mixed, captured.
#include "SoundFixture.h"
#include "misc/EngineLocks.h"

#include <chrono>
#include <thread>

using namespace KV;
using namespace KV::Test;

namespace {

TEST(SoundOutput, AToneFromPlaySoundReachesTheOutputAtItsFrequency) {
  TempDir dir("kv_output");
  // Half a second, 22050 frames.
  const Int rate = 44100, frames = rate / 2;
  std::vector<Int> tone(frames);
  for (Int i = 0; i < frames; i++) tone[i] = Int(std::lround(Sine(i, 1000, rate) * 32767));
  WriteBytes(dir / "tone.wav", Wav(rate, 16, 1, Pcm16(tone)));

  // There is no fixture here, so the state the sound system depends on is set by hand.
  App.active = true;
  Clock.speed = 1;
  if (!CreateSound()) GTEST_SKIP() << "no audio output (SDL_AUDIODRIVER=dummy gives one)";
  auto *mixer = dynamic_cast<Audio::Mixer *>(SoundDevice);
  ASSERT_NE(mixer, nullptr);
  // Capture begins before the sound is played, so the tone's start is inside it; two seconds leave
  // room for silence around the half second of tone.
  mixer->startCapture(2 * rate);
  PlaySound(S(dir / "tone.wav"), 1, 0);
  EXPECT_EQ(SoundChannels.count, 1);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The output runs in real time on its own; the deadline turns a dead callback into a failure
  // below instead of an endless wait.
  while (mixer->capturedFrames() < 2 * rate && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::vector<Flt> out = mixer->takeCapture();
  ASSERT_GE(out.size(), size_t(4 * rate)) << "the output callback did not run";

  // The stretch that sounds: its length is the tone's, its up-crossings 1 kHz.
  Int first = -1, last = -1, crossings = 0;
  // Stops one frame early because the crossing test reads the next frame.
  for (Int k = 0; k + 1 < Int(out.size() / 2); k++) {
    if (out[2 * k] != 0) {
      if (first < 0) first = k;
      last = k;
    }
    // Counts each step from below zero to zero or above, once per period: 1000 Hz for half a
    // second makes 500.
    if (out[2 * k] < 0 && out[2 * k + 2] >= 0) crossings++;
    ASSERT_EQ(out[2 * k], out[2 * k + 1]) << k;
  }
  ASSERT_GE(first, 0) << "nothing was heard";
  EXPECT_NEAR(last - first, frames, 50);
  EXPECT_NEAR(crossings, 500, 3);
  // The fire-and-forget channel went away once it ended.
  until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    // The sound thread removes ended channels, so the count is read under SoundLock. The lock is
    // left before sleeping, or the thread could not do its work.
    SoundLock.enter();
    Int count = SoundChannels.count;
    SoundLock.leave();
    if (!count || std::chrono::steady_clock::now() > until) {
      EXPECT_EQ(count, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  DeleteSound();
  EXPECT_EQ(SoundDevice, nullptr);
}

TEST(SoundOutput, WithoutAnOutputEverythingIsSilent) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_FALSE(CreateSound());
  // The environment belongs to the whole process, so a usable driver is named again for tests that
  // run later.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_FALSE(SoundCreated);
  Sound s;
  s.create(u"anything.wav", false, 0);
  // Without a sound system, create() does not even make a channel, and play() has to cope with
  // null.
  EXPECT_EQ(s.channel, nullptr);
  EXPECT_FALSE(s.play());
  PlaySound(u"anything.wav", 1, 0);
  EXPECT_EQ(SoundChannels.count, 0);
  DeleteSound(); // nothing to delete
}

} // namespace
