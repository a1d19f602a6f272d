// Sound test helpers: sound files built byte by byte (SFX, WAVE) or encoded (Ogg Vorbis), written to
// a temporary folder, and a fixture that runs the sound system on a manual mixer: the test pulls the
// mixed frames and runs the sound thread's passes itself.
#pragma once
#include "TestUtil.h"
#include "misc/App.h"
#include "math/Scalar.h"
#include "misc/Clock.h"
#include "port/audio/Mixer.h"
#include "sound/Music.h"
#include "sound/Sound.h"
#include "sound/SoundVolume.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <functional>

namespace KV {
namespace Test {

// --- bytes ---

inline void Put16(Bytes &b, UInt v) {
  b.push_back(Byte(v));
  b.push_back(Byte(v >> 8));
}
inline void Put32(Bytes &b, UInt v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void PutText(Bytes &b, const char *t) { b.insert(b.end(), t, t + 4); }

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

inline Bytes Sfx(UInt frequency, Byte bits, Byte channels, const Bytes &pcm, Byte version = 0) {
  Bytes b = {'S', 'F', 'X', 0, version};
  Put32(b, frequency);
  b.push_back(bits);
  b.push_back(channels);
  Put32(b, UInt(pcm.size()));
  b.insert(b.end(), pcm.begin(), pcm.end());
  return b;
}

struct WavOptions {
  UInt tag = 1;
  UInt fmtSize = 16;      // 18 adds two extra bytes
  Bool listFirst = false; // a "LIST" chunk before "fmt "
  Bool oddChunk = false;  // a chunk of 3 bytes (and its pad byte) before "data"
};

inline Bytes Wav(UInt rate, UInt bits, UInt channels, const Bytes &pcm, const WavOptions &o = {}) {
  Bytes body;
  PutText(body, "WAVE");
  if (o.listFirst) {
    PutText(body, "LIST");
    Put32(body, 4);
    PutText(body, "INFO");
  }
  PutText(body, "fmt ");
  Put32(body, o.fmtSize);
  Put16(body, o.tag);
  Put16(body, channels);
  Put32(body, rate);
  Put32(body, rate * bits * channels / 8);
  Put16(body, bits * channels / 8);
  Put16(body, bits);
  for (UInt i = 16; i < o.fmtSize; i++) body.push_back(0);
  if (o.oddChunk) {
    PutText(body, "junk");
    Put32(body, 3);
    body.insert(body.end(), {1, 2, 3, 0}); // three bytes and the pad
  }
  PutText(body, "data");
  Put32(body, UInt(pcm.size()));
  body.insert(body.end(), pcm.begin(), pcm.end());
  Bytes b;
  PutText(b, "RIFF");
  Put32(b, UInt(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// An Ogg Vorbis stream of frames frames; sample(frame, channel) in -1..1.
inline Bytes Ogg(Int rate, Int channels, Int frames, const std::function<Flt(Int, Int)> &sample) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  EXPECT_EQ(vorbis_encode_init_vbr(&vi, channels, rate, 0.4f), 0);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  Bytes out;
  ogg_page og;
  ogg_packet op, header, comments, codes;
  auto putPage = [&] {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  };
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codes);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codes);
  while (ogg_stream_flush(&os, &og)) putPage();
  Int done = 0;
  for (;;) {
    Int n = Min(frames - done, 1024);
    if (n > 0) {
      float **buf = vorbis_analysis_buffer(&vd, n);
      for (Int i = 0; i < n; i++)
        for (Int c = 0; c < channels; c++) buf[c][i] = sample(done + i, c);
      vorbis_analysis_wrote(&vd, n);
      done += n;
    } else {
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) putPage();
      }
    }
    if (n <= 0) break;
  }
  while (ogg_stream_flush(&os, &og)) putPage();
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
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
