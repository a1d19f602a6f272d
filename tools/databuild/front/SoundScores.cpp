// The front end's sounds (tools/databuild/front/SoundScores.h). Sections: reading, rendering,
// encoding, the step.
#include "tools/databuild/front/SoundScores.h"

#include "tools/OggVorbis.h"
#include "tools/databuild/worlds/SourceText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace KV {

// --- reading ---
Int SoundScore::frames() const {
  // Notes may overlap and come in any order, so the end is the latest start plus length, not the
  // end of the last note listed.
  Dbl end = 0;
  for (const Note &n : notes) end = std::max(end, Dbl(n.start) + n.length);
  // The small subtraction absorbs float error before rounding up: 0.001 s at rate 8000 comes out
  // as about 8.0000004, which would otherwise give 9 frames instead of 8.
  return Int(std::ceil(end * rate - 1e-6));
}

bool ReadSoundScore(const std::string &path, SoundScore &score, std::string &error) {
  score = SoundScore();
  error.clear(); // the line reader keeps the first problem it is given
  std::vector<SourceLine> lines;
  if (!ReadSourceLines(path, lines, error)) return false;
  for (const SourceLine &line : lines) {
    SourceValues v(path, line, error);
    // The rate holds for the whole score wherever its line stands, as rendering starts only after
    // reading; a later rate line replaces an earlier one.
    if (v.keyword() == "rate") {
      if (!v.integer(score.rate, 8000, 48000, "the rate") || !v.end()) return false;
      continue;
    }
    SoundScore::Note n;
    if (v.keyword() == "tone") {
      if (!v.number(n.start, 0, 600, "the start") || !v.number(n.length, 0.001, 600, "the length") ||
          !v.number(n.freq, 1, 20000, "the frequency") || !v.number(n.volume, 0, 1, "the volume") ||
          !v.number(n.attack, 0, 600, "the attack") || !v.number(n.release, 0, 600, "the release"))
        return false;
      // Without an end frequency the glide runs from freq to freq, a constant pitch.
      n.freqEnd = n.freq;
      if (v.more()) {
        std::string wave;
        v.word(wave, "the wave");
        if (wave == "sine") n.wave = 0;
        else if (wave == "square") n.wave = 1;
        else if (wave == "saw") n.wave = 2;
        else return v.fail("the wave is sine, square or saw");
      }
      // The optional values go by position, so an end frequency needs a wave before it: "sine
      // 880", not "880" alone.
      if (v.more() && !v.number(n.freqEnd, 1, 20000, "the end frequency")) return false;
    } else if (v.keyword() == "noise") {
      n.noise = true;
      // The default cutoff leaves noise almost unfiltered: at rate 22050 the low pass factor k
      // becomes about 0.997.
      n.cutoff = 20000;
      if (!v.number(n.start, 0, 600, "the start") || !v.number(n.length, 0.001, 600, "the length") ||
          !v.number(n.volume, 0, 1, "the volume") || !v.number(n.attack, 0, 600, "the attack") ||
          !v.number(n.release, 0, 600, "the release"))
        return false;
      if (v.more() && !v.number(n.cutoff, 20, 20000, "the cutoff")) return false;
    } else {
      return v.fail("a line is rate, tone or noise");
    }
    if (!v.end()) return false;
    score.notes.push_back(n);
  }
  if (score.notes.empty()) {
    error = path + ": no notes";
    return false;
  }
  return true;
}

// --- rendering ---
std::vector<Flt> RenderSoundScore(const SoundScore &score) {
  const Int frames = score.frames();
  std::vector<Flt> out(size_t(std::max(frames, 0)), 0.0f);
  const Dbl pi2 = 6.283185307179586;
  // A fixed seed makes every build render the same samples. The sequence runs on from one noise
  // note to the next, so reordering those notes changes their noise.
  UInt seed = 12345;
  for (const SoundScore::Note &n : score.notes) {
    const Int first = Int(std::lround(Dbl(n.start) * score.rate));
    const Int count = Int(std::lround(Dbl(n.length) * score.rate));
    Dbl phase = 0, low = 0;
    const Dbl k = 1 - std::exp(-pi2 * n.cutoff / score.rate); // the one-pole low pass
    // Start and length are rounded separately and can pass the end: 1.5 frames each round to 2 + 2
    // = 4 where frames() gives 3. The second condition keeps the index inside out.
    for (Int i = 0; i < count && first + i < frames; i++) {
      const Dbl t = Dbl(i) / score.rate;
      Dbl env = 1;
      if (n.attack > 0 && t < n.attack) env = t / n.attack;
      const Dbl left = n.length - t;
      // Where attack and release overlap the lower ramp wins: with length 1 and both 0.8, the
      // envelope peaks at 0.625 in the middle.
      if (n.release > 0 && left < n.release) env = std::min(env, left / n.release);
      Dbl s;
      if (n.noise) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the seed map to -1 up to just below 1, and low moves towards that
        // value by the fraction k.
        low += ((Dbl(seed >> 8) / 8388608.0 - 1) - low) * k;
        s = low;
      } else {
        const Dbl f = n.freq + (n.freqEnd - n.freq) * (t / n.length);
        // Phase is summed step by step because f changes: sin(2 pi f t) on a glide from 440 to 880
        // would end sounding like 1320.
        phase += f / score.rate;
        phase -= std::floor(phase);
        s = n.wave == 1 ? (phase < 0.5 ? 1.0 : -1.0) * 0.5 : n.wave == 2 ? (phase * 2 - 1) * 0.6 : std::sin(pi2 * phase);
      }
      out[size_t(first + i)] += Flt(s * env * n.volume);
    }
  }
  // Clipping waits until all notes are mixed, so a loud sum can still be lowered by a later note
  // of opposite sign.
  for (Flt &s : out) s = std::clamp(s, -1.0f, 1.0f);
  return out;
}

// --- encoding ---
std::vector<Byte> EncodeVorbis(const std::vector<Flt> &samples, Int rate) {
  return EncodeOggVorbis(rate, 1, Int(samples.size()), [&](Int frame, Int) { return samples[size_t(frame)]; }, 0.4f);
}

// 16-bit mono PCM in a RIFF WAVE file: the game names some of its short sounds ".wav".
std::vector<Byte> EncodeWave(const std::vector<Flt> &samples, Int rate) {
  const UInt data = UInt(samples.size()) * 2;
  std::vector<Byte> out;
  out.reserve(44 + size_t(data));
  // Low byte first, whatever the host's byte order.
  auto u32 = [&](UInt v) { for (Int i = 0; i < 4; i++) out.push_back(Byte(v >> (8 * i))); };
  auto u16 = [&](UInt v) { for (Int i = 0; i < 2; i++) out.push_back(Byte(v >> (8 * i))); };
  auto tag = [&](const char *t) { for (Int i = 0; i < 4; i++) out.push_back(Byte(t[i])); };
  tag("RIFF");
  // The RIFF size leaves out its own 8 byte header: 100 samples give 200 data bytes, 236 here and
  // a file of 244.
  u32(36 + data);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1); // PCM
  u16(1); // mono
  u32(UInt(rate));
  // Bytes per second, then bytes per frame and bits per sample; all three must change together
  // with the sample format.
  u32(UInt(rate) * 2);
  u16(2);
  u16(16);
  tag("data");
  u32(data);
  // Scaling by 32767 keeps both ends in range; -1 becomes -32767, stored as 01 80.
  for (Flt v : samples) u16(UInt(UShort(Short(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767)))));
  return out;
}

// --- the step ---
std::vector<std::string> SoundScoreSources(const std::string &sourceDir) {
  std::vector<std::string> out;
  std::error_code ec;
  // A missing folder sets ec and yields an empty list, with which BuildFrontSounds succeeds
  // without writing anything.
  for (fs::recursive_directory_iterator it(sourceDir + "/data/sound", ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && it->path().extension() == ".txt") out.push_back(it->path().string());
  // Directory order is unspecified; sorting fixes the build order.
  std::sort(out.begin(), out.end());
  return out;
}

bool BuildFrontSounds(const std::string &sourceDir, const std::string &out) {
  const fs::path root = fs::path(sourceDir) / "data" / "sound";
  for (const std::string &source : SoundScoreSources(sourceDir)) {
    SoundScore score;
    std::string error;
    if (!ReadSoundScore(source, score, error)) {
      std::fprintf(stderr, "databuild: %s\n", error.c_str());
      return false;
    }
    // The path relative to data/sound keeps subfolders in the output.
    fs::path target = fs::path(out) / fs::relative(source, root);
    // "x.wav.txt" becomes "x.wav"; any other score "x.ogg".
    const Bool wave = target.stem().extension() == ".wav";
    // Without an argument this only drops ".txt", leaving the ".wav" already in the name.
    if (wave) target.replace_extension();
    else target.replace_extension(".ogg");
    const std::vector<Flt> samples = RenderSoundScore(score);
    const std::vector<Byte> ogg = wave ? EncodeWave(samples, score.rate) : EncodeVorbis(samples, score.rate);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(ogg.data()), std::streamsize(ogg.size()));
    // A stream that failed to open or write stays failed, so this one test covers both, and also a
    // folder that could not be created.
    if (ogg.empty() || !file) {
      std::fprintf(stderr, "databuild: can't write \"%s\"\n", target.c_str());
      return false;
    }
  }
  return true;
}

} // namespace KV
