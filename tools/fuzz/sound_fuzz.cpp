// Sound streams from any bytes: the input served under each of the three extensions, opened, read
// whole in pieces as a channel reads them, and read again at a seek. Seeds: an "SFX" file, WAVE
// files (a "LIST" before "fmt ", an 18-byte "fmt ", an odd chunk; 8 to 32 bits) and an Ogg Vorbis
// stream made with the encoder.
#include "tools/fuzz/Fuzz.h"
#include "sound/SoundStream.h"

#include <vorbis/vorbisenc.h>

#include <cmath>

using namespace KVFuzz;

static void Put16(Bytes &b, UInt v) {
  b.push_back(Byte(v));
  b.push_back(Byte(v >> 8));
}
static void Put32(Bytes &b, UInt v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
static void Tag(Bytes &b, const char *t) { b.insert(b.end(), t, t + 4); }

static Bytes Wav(UInt bits, UInt channels, UInt fmtSize, Bool list, Bool odd) {
  Bytes body, pcm(96);
  for (size_t i = 0; i < pcm.size(); i++) pcm[i] = Byte(i * 37);
  Tag(body, "WAVE");
  if (list) {
    Tag(body, "LIST");
    Put32(body, 4);
    Tag(body, "INFO");
  }
  Tag(body, "fmt ");
  Put32(body, fmtSize);
  Put16(body, 1);
  Put16(body, channels);
  Put32(body, 22050);
  Put32(body, 22050 * bits * channels / 8);
  Put16(body, bits * channels / 8);
  Put16(body, bits);
  for (UInt i = 16; i < fmtSize; i++) body.push_back(0);
  if (odd) {
    Tag(body, "junk");
    Put32(body, 3);
    body.insert(body.end(), {1, 2, 3, 0});
  }
  Tag(body, "data");
  Put32(body, UInt(pcm.size()));
  body.insert(body.end(), pcm.begin(), pcm.end());
  Bytes b;
  Tag(b, "RIFF");
  Put32(b, UInt(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

static Bytes Ogg() {
  vorbis_info vi;
  vorbis_info_init(&vi);
  vorbis_encode_init_vbr(&vi, 1, 11025, 0.1f);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 3);
  ogg_page og;
  ogg_packet op, h0, h1, h2;
  Bytes out;
  auto put = [&] {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  };
  vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
  ogg_stream_packetin(&os, &h0);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  while (ogg_stream_flush(&os, &og)) put();
  float **buf = vorbis_analysis_buffer(&vd, 2000);
  for (Int i = 0; i < 2000; i++) buf[0][i] = 0.4f * std::sin(0.2f * i);
  vorbis_analysis_wrote(&vd, 2000);
  vorbis_analysis_wrote(&vd, 0);
  while (vorbis_analysis_blockout(&vd, &vb) == 1) {
    vorbis_analysis(&vb, nullptr);
    vorbis_bitrate_addblock(&vb);
    while (vorbis_bitrate_flushpacket(&vd, &op)) {
      ogg_stream_packetin(&os, &op);
      while (ogg_stream_pageout(&os, &og)) put();
    }
  }
  while (ogg_stream_flush(&os, &og)) put();
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

void WriteSeeds(const std::string &folder) {
  Bytes sfx = {'S', 'F', 'X', 0, 0};
  Put32(sfx, 22050);
  sfx.push_back(16);
  sfx.push_back(1);
  Put32(sfx, 8);
  sfx.insert(sfx.end(), {1, 2, 3, 4, 5, 6, 7, 8});
  SaveSeed(folder, "a.sfx", sfx);
  Int n = 0;
  for (UInt bits : {8u, 16u, 24u, 32u})
    for (UInt ch : {1u, 2u}) SaveSeed(folder, "plain" + std::to_string(n++) + ".wav", Wav(bits, ch, 16, false, false));
  SaveSeed(folder, "list.wav", Wav(16, 1, 18, true, true));
  SaveSeed(folder, "a.ogg", Ogg());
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
