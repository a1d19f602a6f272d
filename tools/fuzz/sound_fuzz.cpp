// Sound streams from any bytes: the input served under each of the three extensions, opened, read
// whole in pieces as a channel reads them, and read again at a seek. Seeds: an "SFX" file, WAVE
// files (a "LIST" before "fmt ", an 18-byte "fmt ", an odd chunk; 8 to 32 bits) and an Ogg Vorbis
// stream made with the encoder.
#include "tools/fuzz/Fuzz.h"
#include "sound/SoundStream.h"
#include "tests/sound/SoundFiles.h"

#include <cmath>

using namespace KVFuzz;
using namespace KV::Test;

// 96 bytes of PCM at 22,050 Hz.
static Bytes Wav(UInt bits, UInt channels, const WavOptions &o = {}) {
  Bytes pcm(96);
  for (size_t i = 0; i < pcm.size(); i++) pcm[i] = Byte(i * 37);
  return Wav(22050, bits, channels, pcm, o);
}

void WriteSeeds(const std::string &folder) {
  SaveSeed(folder, "a.sfx", Sfx(22050, 16, 1, {1, 2, 3, 4, 5, 6, 7, 8}));
  Int n = 0;
  for (UInt bits : {8u, 16u, 24u, 32u})
    for (UInt ch : {1u, 2u}) SaveSeed(folder, "plain" + std::to_string(n++) + ".wav", Wav(bits, ch));
  SaveSeed(folder, "list.wav", Wav(16, 1, {1, 18, true, true}));
  Bytes ogg = EncodeOgg(11025, 1, 2000, [](Int i, Int) { return 0.4f * std::sin(0.2f * i); }, 0.1f);
  if (ogg.empty()) {
    std::fprintf(stderr, "the Vorbis encoder refuses the seed's format\n");
    std::exit(1);
  }
  SaveSeed(folder, "a.ogg", ogg);
}

FUZZ_TARGET(data, size) {
  Serve(data, size);
  SetOggCallbacks();
  for (CChar *name : {u"fuzz-input.sfx", u"fuzz-input.wav", u"fuzz-input.ogg"}) {
    SoundStream s;
    if (!s.open(name)) continue;
    Byte piece[4096];
    Int pos = 0;
    for (Int reads = 0; pos < s.format.size; reads++) {
      Int n = s.read(piece, pos, Int(sizeof(piece)));
      if (n <= 0) break;
      pos += n;
      if (reads > 1 << 20) Finding("a sound stream that never ends");
    }
    if (s.format.blockAlign) s.read(piece, s.format.size / 2 / s.format.blockAlign * s.format.blockAlign, 1000);
  }
  return 0;
}
