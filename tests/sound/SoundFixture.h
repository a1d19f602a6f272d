// Sound test helpers: the sound files of SoundFiles.h written to a temporary folder, and a fixture
// that runs the sound system on a manual mixer: the test pulls the mixed frames and runs the sound
// thread's passes itself.
#pragma once
#include "TestUtil.h"
#include "misc/App.h"
#include "math/Scalar.h"
#include "misc/Clock.h"
#include "port/audio/Mixer.h"
#include "sound/Music.h"
#include "sound/Sound.h"
#include "sound/SoundVolume.h"
#include "tests/sound/SoundFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

namespace KV {
namespace Test {

// --- bytes ---

inline void WriteBytes(const std::string &path, const Bytes &bytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// 16-bit samples as little-endian bytes.
inline Bytes Pcm16(const std::vector<Int> &samples) {
  Bytes b;
  for (Int s : samples) Put16(b, UInt(s) & 0xFFFF);
  return b;
}

// A frame-numbering ramp of 16-bit mono samples: every frame of a long stretch differs.
inline std::vector<Int> Ramp(Int frames) {
  std::vector<Int> s(frames);
  for (Int i = 0; i < frames; i++) s[i] = (i * 7) % 60001 - 30000;
  return s;
}

// An Ogg Vorbis stream of frames frames; sample(frame, channel) in -1..1.
inline Bytes Ogg(Int rate, Int channels, Int frames, const std::function<Flt(Int, Int)> &sample) {
  Bytes out = EncodeOgg(rate, channels, frames, sample);
  EXPECT_FALSE(out.empty()) << "the encoder refuses " << rate << " Hz, " << channels << " channels";
  return out;
}

inline Flt Sine(Int frame, Flt hz, Int rate) { return 0.5f * std::sin(Flt(2 * PID * hz * frame / rate)); }

// --- the sound system on a manual mixer ---

class SoundSystemTest : public ::testing::Test {
 protected:
  TempDir dir{"kv_sound"};
  Audio::Mixer *mixer = nullptr;
  Thread passThread; // handed to the passes; never started

  void SetUp() override {
    App.active = true;
    App.flags = 0;
    Clock.speed = 1;
    SoundVolume = SoundVolumeClass();
    mixer = new Audio::Mixer;
    ASSERT_TRUE(CreateSound(mixer, false));
  }
  void TearDown() override { DeleteSound(); }

  Str file(const std::string &name, const Bytes &bytes) {
    WriteBytes(dir / name, bytes);
    return S(dir / name);
  }
  void pass() { SoundThreadFunc(passThread); }
  // Interleaved stereo.
  std::vector<Flt> pull(Int frames) {
    std::vector<Flt> out(size_t(frames) * 2);
    mixer->mix(out.data(), frames);
    return out;
  }
  // frames pulled in steps of 53 ms (2,337 frames), a thread pass after each.
  std::vector<Flt> pullWithPasses(Int frames) {
    std::vector<Flt> out;
    while (Int(out.size() / 2) < frames) {
      Int n = Min(2337, frames - Int(out.size() / 2));
      std::vector<Flt> part = pull(n);
      out.insert(out.end(), part.begin(), part.end());
      pass();
    }
    return out;
  }
};

} // namespace Test
} // namespace KV
