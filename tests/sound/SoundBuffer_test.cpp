// The device layer as the calls it makes: volumes, frequencies, locks, the 3D fallback, the
// listener's filtering of equal values, and silence without a device.
#include "SoundFixture.h"
#include "misc/EngineLocks.h"
#include "port/audio/RecordingDevice.h"

using namespace KV;
using namespace KV::Test;
using Rec = Audio::RecordingDevice;

namespace {

class SoundBufferTest : public ::testing::Test {
 protected:
  Rec device;
  void SetUp() override {
    App.flags = 0;
    ASSERT_TRUE(CreateSound(&device, false));
    // Drops the calls that CreateSound made itself, so the tests count just their own.
    device.clearCalls();
  }
  void TearDown() override { DeleteSound(); }
  // Gives the first argument of the latest call of this kind, or 12345 if there was none, a value
  // that no test here expects.
  Int last(Rec::CallKind kind) {
    auto calls = device.callsOf(kind);
    return calls.empty() ? 12345 : calls.back().a;
  }
};

TEST_F(SoundBufferTest, VolumeGoesOutInHundredthsOfADecibel) {
  SoundBuffer b;
  ASSERT_TRUE(b.create(22050, 16, 1, 1000, false));
  // The curve is not the plain 20 * log10(v), which would give -602 for 0.5. Silence is -10000,
  // and values outside 0 to 1 are clamped: -3 counts as 0 and 7 as 1.
  const struct { Flt v; Int hundredths; } cases[] = {
      {1, 0}, {0.9f, -105}, {0.75f, -284}, {0.5f, -670}, {0.25f, -1294},
      {0.1f, -2057}, {0.01f, -3690}, {0, -10000}, {-3, -10000}, {7, 0}};
  for (const auto &c : cases) {
    b.volume(c.v);
    EXPECT_EQ(last(Rec::CALL_VOLUME), c.hundredths) << c.v;
  }
}

TEST_F(SoundBufferTest, FrequencyIsClampedAndSpeedScalesTheBaseRate) {
  SoundBuffer b;
  ASSERT_TRUE(b.create(22050, 16, 1, 1000, false));
  b.frequency(50);
  EXPECT_EQ(last(Rec::CALL_FREQUENCY), 100);
  b.frequency(250000);
  EXPECT_EQ(last(Rec::CALL_FREQUENCY), 200000);
  // Speed scales the 22050 Hz given to create(), not the last frequency set: 0.5 gives 11025
  // although 200000 was set before, and 1.5 then gives 33075.
  b.speed(0.5f);
  EXPECT_EQ(last(Rec::CALL_FREQUENCY), 11025);
  b.speed(1.5f);
  EXPECT_EQ(last(Rec::CALL_FREQUENCY), 33075);
}

TEST_F(SoundBufferTest, ASecondLockFailsWithoutTakingTheLockAgain) {
  SoundBuffer b;
  ASSERT_TRUE(b.create(22050, 16, 1, 1000, false));
  // A size of -1 locks up to the end, here all 1000 bytes. SoundLock stays held from here until
  // unlock().
  ASSERT_TRUE(b.lock(0, -1));
  EXPECT_EQ(b.lockedSize, 1000);
  EXPECT_TRUE(SoundLock.ownedByCaller());
  EXPECT_EQ(SoundLock.section.depth, 1);
  EXPECT_FALSE(b.lock(0, 10));
  // If the refused call had entered SoundLock again, the depth would be 2 and the single unlock()
  // below would leave it held.
  EXPECT_EQ(SoundLock.section.depth, 1);
  b.unlock();
  EXPECT_FALSE(SoundLock.ownedByCaller());
  EXPECT_EQ(b.lockedData, nullptr);

  // When the device refuses, no unlock() is due, so lock() has to give SoundLock back itself.
  device.locksFail = true;
  EXPECT_FALSE(b.lock(0, 10));
  EXPECT_FALSE(SoundLock.ownedByCaller()); // a failed lock leaves the lock
}

TEST_F(SoundBufferTest, ThreeDBuffersFallBackThroughTheAlgorithms) {
  // Bit n of refused makes the device turn down algorithm n. With bits 2 and 1 set, 2 and 1 are
  // tried in vain and 0 succeeds; with 7 all three fail and no buffer is made.
  const struct { UInt refused; std::vector<Int> tried; Bool made; } cases[] = {
      {0, {2}, true},
      {1u << 2, {2, 1}, true},
      {1u << 2 | 1u << 1, {2, 1, 0}, true},
      {7, {2, 1, 0}, false},
  };
  for (const auto &c : cases) {
    device.clearCalls();
    device.refusedAlgorithms = c.refused;
    SoundBuffer b;
    EXPECT_EQ(b.create(22050, 16, 1, 1000, true), c.made) << c.refused;
    std::vector<Int> tried;
    for (auto &call : device.callsOf(Rec::CALL_CREATE_BUFFER)) tried.push_back(call.a);
    EXPECT_EQ(tried, c.tried) << c.refused;
    EXPECT_EQ(b.is3D(), c.made);
  }
  device.refusedAlgorithms = 0;
  // The quality is where the search begins, so at 0 there is nothing lower to fall back to and a
  // single call is made.
  Sound3DQuality = 0; // only the plain algorithm is asked for
  device.clearCalls();
  SoundBuffer b;
  EXPECT_TRUE(b.create(22050, 16, 1, 1000, true));
  EXPECT_EQ(device.callsOf(Rec::CALL_CREATE_BUFFER).size(), 1u);
  EXPECT_EQ(last(Rec::CALL_CREATE_BUFFER), 0);
  // A global that the fixture does not reset; the cases above need it at 2.
  Sound3DQuality = 2;
}

TEST_F(SoundBufferTest, ARefusedThreeDInterfaceDeletesTheBuffer) {
  // The device makes the buffer but then denies its 3D part, so create() must release what it
  // already has: one release and no live buffer.
  device.refuse3DInterface = true;
  SoundBuffer b;
  EXPECT_FALSE(b.create(22050, 16, 1, 1000, true));
  EXPECT_FALSE(b.created());
  EXPECT_EQ(device.buffersLive, 0);
  EXPECT_EQ(device.callsOf(Rec::CALL_RELEASE_BUFFER).size(), 1u);
}

TEST_F(SoundBufferTest, GlobalFocusFollowsWorkInBackground) {
  SoundBuffer a, b;
  ASSERT_TRUE(a.create(22050, 16, 1, 1000, false));
  // The flag is read by create(), so the first buffer keeps 0 and the second gets 1 in the call's
  // c argument, whatever the flags become later.
  App.flags |= APP_WORK_IN_BACKGROUND;
  ASSERT_TRUE(b.create(22050, 16, 1, 1000, false));
  App.flags = 0;
  auto calls = device.callsOf(Rec::CALL_CREATE_BUFFER);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].c, 0);
  EXPECT_EQ(calls[1].c, 1);
}

TEST_F(SoundBufferTest, TheListenerSendsOnlyChangedValues) {
  SoundListener.orient(Vec(0, 0, 1), Vec(0, 1, 0)); // as CreateSound left it
  // A difference of 0.00001 counts as equal, so nothing is sent.
  SoundListener.orient(Vec(0, 0, 1), Vec(0, 1.00001f, 0));
  EXPECT_TRUE(device.calls.empty());
  // Taking the part along the front (1, 0, 0) out of (0.5, 2, 0) leaves (0, 2, 0), which is scaled
  // to (0, 1, 0); w holds this up vector.
  SoundListener.orient(Vec(1, 0, 0), Vec(0.5f, 2, 0)); // up made perpendicular and unit
  auto orient = device.callsOf(Rec::CALL_LISTENER_ORIENTATION);
  ASSERT_EQ(orient.size(), 1u);
  EXPECT_NEAR(orient[0].w.x, 0, 1e-6);
  EXPECT_NEAR(orient[0].w.y, 1, 1e-6);
  EXPECT_EQ(device.callsOf(Rec::CALL_COMMIT).size(), 1u);

  device.clearCalls();
  SoundListener.pos(Vec(1, 2, 3), Vec(0, 0, 0));
  EXPECT_EQ(device.callsOf(Rec::CALL_LISTENER_POSITION).size(), 1u);
  EXPECT_EQ(device.callsOf(Rec::CALL_LISTENER_VELOCITY).size(), 1u);
  device.clearCalls();
  // Position and velocity have a tolerance too: changes of 0.00002 and 0.00003 send nothing.
  SoundListener.pos(Vec(1, 2, 3.00002f), Vec(0, 0, 0.00003f));
  EXPECT_TRUE(device.calls.empty());
}

TEST_F(SoundBufferTest, NothingIsSentWithoutADeviceOrAfterDeleteSound) {
  SoundBuffer b;
  ASSERT_TRUE(b.create(22050, 16, 1, 1000, true));
  // The buffer b outlives the sound system here, so its later calls must notice that the device is
  // gone.
  DeleteSound();
  EXPECT_EQ(device.releases, 1);
  // Everything recorded from here on would be a call to a deleted device; the list must still be
  // empty at the end.
  device.clearCalls();
  // The device has gone: the buffer is forgotten, not released.
  b.volume(0.5f);
  b.play(true);
  b.pos(Vec(1, 2, 3));
  b.del();
  EXPECT_FALSE(b.create(22050, 16, 1, 1000, false));
  EXPECT_FALSE(b.lock(0, -1));
  EXPECT_EQ(b.getRawPos(), 0);
  Sound s;
  s.create(u"missing.wav", false, 0);
  EXPECT_FALSE(s.play());
  PlaySound(u"missing.wav", 1, 0);
  SoundListener.pos(Vec(5, 5, 5), Vec(1, 1, 1));
  EXPECT_TRUE(device.calls.empty());
  ASSERT_TRUE(CreateSound(&device, false)); // for TearDown
}

TEST_F(SoundBufferTest, RefusedFormats) {
  // Each row breaks one rule: no data, 6 bytes where a stereo frame takes 4, 12 bits, three
  // channels, and 3D with two channels.
  const struct { Int frequency, bits, channels, size; Bool is3D; } refused[] = {
      {22050, 16, 1, 0, false}, {22050, 16, 2, 6, false}, {22050, 12, 1, 900, false},
      {22050, 16, 3, 600, false}, {22050, 16, 2, 1000, true}};
  // Asked directly, without SoundBuffer or the fixture's recording device in between.
  Audio::Mixer mixer; // the mixer decides what it accepts
  for (const auto &r : refused) {
    Audio::BufferDesc d;
    d.frequency = r.frequency;
    d.bits = r.bits;
    d.channels = r.channels;
    d.bytes = r.size;
    d.is3D = r.is3D;
    EXPECT_EQ(mixer.createBuffer(d), nullptr) << r.bits << " " << r.channels << " " << r.size;
  }
}

} // namespace
