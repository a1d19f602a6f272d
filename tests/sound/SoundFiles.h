// Sound files as bytes, for tests, fuzz seeds and benchmarks: SFX and WAVE built byte by byte from
// their layouts, Ogg Vorbis made with the encoder. Needs no test framework: the caller checks.
#pragma once
#include "misc/Types.h"

#include "tools/OggVorbis.h"

#include <functional>
#include <vector>

namespace KV {
namespace Test {

typedef std::vector<Byte> Bytes;

inline void Put16(Bytes &b, UInt v) {
  b.push_back(Byte(v));
  b.push_back(Byte(v >> 8));
}
inline void Put32(Bytes &b, UInt v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void PutText(Bytes &b, const char *t) { b.insert(b.end(), t, t + 4); }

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

// An Ogg Vorbis stream of frames frames at the encoder's quality (-0.1..1); sample(frame, channel)
// in -1..1. Empty when the encoder refuses the rate or channel count.
inline Bytes EncodeOgg(Int rate, Int channels, Int frames, const std::function<Flt(Int, Int)> &sample,
                       Flt quality = 0.4f) {
  return EncodeOggVorbis(rate, channels, frames, sample, quality);
}

} // namespace Test
} // namespace KV
