// Sound: the device's mixer against a plain mixing loop, and Ogg decoding through SoundStream::read
// against ov_read on the same file.
// - Mix: 32 looping buffers of 16-bit mono at 22,050 Hz (half of them 3D, placed around the
//   listener) mixed into 10 s of float stereo at 44,100 Hz in callbacks of 1,024 frames. The plain
//   loop does the same sums over the same float samples with gains worked out per callback.
// - Ogg: 10 s of stereo at 44,100 Hz read whole in pieces of half a buffer (0.16 s).
// Ratios to read: Mix/Mixer over Mix/PlainLoop, Ogg/SoundStream over Ogg/ovRead.
#include "port/audio/Mixer.h"
#include "sound/SoundStream.h"
#include "tests/sound/SoundFiles.h"

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace KV;

namespace {

constexpr Int CHANNELS = 32, RATE = 22050, OUT_RATE = 44100, SECONDS = 10;
constexpr Int BUFFER_FRAMES = RATE * 320 / 1000;

Short SampleOf(Int channel, Int i) { return Short(std::lround(12000 * std::sin(0.01 * (channel + 1) * i))); }

// --- mixing ---

void MixMixer(benchmark::State &state) {
  Audio::Mixer mixer;
  for (Int c = 0; c < CHANNELS; c++) {
    Audio::BufferDesc d;
    d.frequency = RATE;
    d.bits = 16;
    d.channels = 1;
    d.bytes = BUFFER_FRAMES * 2;
    d.is3D = c % 2 == 1;
    Audio::Buffer *b = mixer.createBuffer(d);
    Byte *data;
    Int got;
    mixer.lock(b, 0, -1, data, got);
    for (Int i = 0; i < BUFFER_FRAMES; i++) {
      Short s = SampleOf(c, i);
      data[2 * i] = Byte(s);
      data[2 * i + 1] = Byte(UShort(s) >> 8);
    }
    mixer.unlock(b, data, got);
    mixer.setVolume(b, -300 - 20 * c);
    if (d.is3D) {
      mixer.setPosition(b, Vec(Flt(c % 5) - 2, 0, Flt(c % 7)));
      mixer.setMinDistance(b, 1.5f);
    }
    mixer.play(b, true);
  }
  mixer.commit();
  std::vector<Flt> out(size_t(Audio::CALLBACK_FRAMES) * 2);
  for (auto _ : state) {
    for (Int done = 0; done < SECONDS * OUT_RATE; done += Audio::CALLBACK_FRAMES) {
      mixer.mix(out.data(), Audio::CALLBACK_FRAMES);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * SECONDS * OUT_RATE);
}
BENCHMARK(MixMixer)->Name("Mix/Mixer")->Unit(benchmark::kMillisecond);

struct PlainVoice {
  std::vector<Flt> samples; // one frame past the end: the first again
  Dbl pos = 0;
  Flt left = 1, right = 1;
};

void MixPlainLoop(benchmark::State &state) {
  std::vector<PlainVoice> voices(CHANNELS);
  for (Int c = 0; c < CHANNELS; c++) {
    PlainVoice &v = voices[c];
    v.samples.resize(BUFFER_FRAMES + 1);
    for (Int i = 0; i < BUFFER_FRAMES; i++) v.samples[i] = SampleOf(c, i) * (1.0f / 32768);
    v.samples[BUFFER_FRAMES] = v.samples[0];
  }
  std::vector<Flt> sum(size_t(Audio::CALLBACK_FRAMES) * 2), out(sum.size());
  const Dbl step = Dbl(RATE) / OUT_RATE;
  for (auto _ : state) {
    for (Int done = 0; done < SECONDS * OUT_RATE; done += Audio::CALLBACK_FRAMES) {
      std::fill(sum.begin(), sum.end(), 0.0f);
      for (Int c = 0; c < CHANNELS; c++) {
        PlainVoice &v = voices[c];
        // Gains per callback, as the mixer works them out (a 3D voice's pan and distance too).
        Flt gain = Flt(std::pow(10.0, (-300 - 20 * c) / 2000.0));
        v.left = gain;
        v.right = c % 2 ? gain * 0.7f : gain;
        const Flt *s = v.samples.data();
        Dbl pos = v.pos;
        for (Int k = 0; k < Audio::CALLBACK_FRAMES; k++) {
          Int i = Int(pos);
          Flt f = Flt(pos - i);
          Flt x = s[i] + (s[i + 1] - s[i]) * f;
          sum[2 * k] += x * v.left;
          sum[2 * k + 1] += x * v.right;
          pos += step;
          if (pos >= BUFFER_FRAMES) pos -= BUFFER_FRAMES;
        }
        v.pos = pos;
      }
      for (size_t i = 0; i < sum.size(); i++) out[i] = sum[i] > 1 ? 1 : (sum[i] < -1 ? -1 : sum[i]);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * SECONDS * OUT_RATE);
}
BENCHMARK(MixPlainLoop)->Name("Mix/PlainLoop")->Unit(benchmark::kMillisecond);

// --- Ogg decoding ---

const std::string &OggPath() {
  static std::string path;
  if (!path.empty()) return path;
  char name[] = "/tmp/kv_sound_bench_XXXXXX.ogg"; // the extension picks the reader
  Int fd = mkstemps(name, 4);
  if (fd < 0) std::abort();
  path = name;
  const Test::Bytes ogg = Test::EncodeOgg(OUT_RATE, 2, SECONDS * OUT_RATE, [](Int i, Int c) {
    return c ? 0.4f * std::sin(0.017f * i) : 0.4f * std::sin(0.031f * i) + 0.1f * std::sin(0.0021f * i);
  });
  FILE *f = fdopen(fd, "wb");
  if (ogg.empty() || !f || std::fwrite(ogg.data(), 1, ogg.size(), f) != ogg.size() || std::fclose(f) != 0)
    std::abort();
  std::atexit([] { std::remove(OggPath().c_str()); });
  return path;
}

constexpr Int PIECE = OUT_RATE * 4 * 160 / 1000; // 0.16 s of 16-bit stereo

void OggSoundStream(benchmark::State &state) {
  SetOggCallbacks();
  Str path(OggPath().c_str());
  std::vector<Byte> piece(PIECE);
  Long total = 0;
  for (auto _ : state) {
    SoundStream s;
    if (!s.open(path)) std::abort();
    for (Int pos = 0; pos < s.format.size;) {
      Int n = s.read(piece.data(), pos, PIECE);
      if (n <= 0) break;
      pos += n;
      total += n;
    }
    benchmark::DoNotOptimize(piece.data());
  }
  state.SetBytesProcessed(total);
}
BENCHMARK(OggSoundStream)->Name("Ogg/SoundStream")->Unit(benchmark::kMillisecond);

void OggOvRead(benchmark::State &state) {
  const std::string &path = OggPath();
  std::vector<Byte> piece(PIECE);
  Long total = 0;
  for (auto _ : state) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) < 0) std::abort();
    Long size = ov_pcm_total(&vf, -1) * 4;
    for (Long pos = 0; pos < size;) {
      // Pieces as the channel asks for them: each filled by as many calls as it takes.
      Int want = Int(size - pos < PIECE ? size - pos : PIECE), got = 0;
      while (got < want) {
        long n = ov_read(&vf, reinterpret_cast<char *>(piece.data()) + got, want - got, 0, 2, 1, nullptr);
        if (n <= 0) break;
        got += Int(n);
      }
      if (!got) break;
      pos += got;
      total += got;
    }
    ov_clear(&vf);
    benchmark::DoNotOptimize(piece.data());
  }
  state.SetBytesProcessed(total);
}
BENCHMARK(OggOvRead)->Name("Ogg/ovRead")->Unit(benchmark::kMillisecond);

} // namespace
