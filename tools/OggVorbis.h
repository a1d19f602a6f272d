// Ogg Vorbis made with libvorbisenc, for the data builder's sounds and the sound tests'
// files: one logical stream, no comments, pages flushed after the headers and at the end.
#pragma once
#include "misc/Types.h"

#include <vorbis/vorbisenc.h>

#include <functional>
#include <vector>

namespace KV {

// A stream of frames frames at the encoder's quality (-0.1..1); sample(frame, channel)
// in -1..1. Empty when the encoder refuses the rate or channel count.
inline std::vector<Byte> EncodeOggVorbis(Int rate, Int channels, Int frames, const std::function<Flt(Int, Int)> &sample,
                                         Flt quality = 0.4f) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return {};
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  std::vector<Byte> out;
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
    Int n = frames - done < 1024 ? frames - done : 1024;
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

} // namespace KV
