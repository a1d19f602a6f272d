// Sound streams: opening by extension, the three readers, seeking and reading, the Ogg callbacks.
#include "sound/SoundStream.h"
#include "math/Scalar.h"
#include "misc/System.h"
#include "misc/Text.h"

#include <vorbis/vorbisfile.h>

#include <cstring>
#include <new>

namespace KV {

// SetOggCallbacks must fill this before the first OpenOgg, which passes the struct to the decoder
// by value; a decoder already open keeps the callbacks it was given.
static ov_callbacks OggFileCallbacks = {nullptr, nullptr, nullptr, nullptr};

// --- callbacks ---

size_t OggRead(void *data, size_t size, size_t count, void *file) {
  File &f = *static_cast<File *>(file);
  if (!size || !count) return 0;
  // The product is taken in Long so that it cannot wrap in Int, then cut to what is left in the
  // file. The result counts bytes, which equals fread's item count for the item size of 1 that
  // vorbisfile uses.
  Long want = Long(size) * Long(count), left = f.left();
  Int n = Int(want < left ? want : left);
  return size_t(f.getPartial(data, n));
}

int OggSeek(void *file, Long offset, int whence) {
  File &f = *static_cast<File *>(file);
  // An end-relative offset is normally negative: -100 in a file of 1000 bytes goes to 900.
  Long to = whence == SEEK_CUR ? f.pos() + offset : (whence == SEEK_END ? f.size() + offset : offset);
  return f.pos(to) ? 0 : -1;
}

int OggClose(void *file) {
  static_cast<File *>(file)->close();
  return 0;
}

long OggTell(void *file) { return long(UInt(static_cast<File *>(file)->pos())); }

// Gives the callback the exact signature vorbisfile expects, as ogg_int64_t and Long may be
// different types.
static int OggSeekCallback(void *file, ogg_int64_t offset, int whence) { return OggSeek(file, Long(offset), whence); }

void SetOggCallbacks() {
  OggFileCallbacks.read_func = OggRead;
  OggFileCallbacks.seek_func = OggSeekCallback;
  OggFileCallbacks.close_func = OggClose;
  OggFileCallbacks.tell_func = OggTell;
}

// --- readers ---

static Bool Fail(File &f, SoundFormat &format) {
  // Zeroing drops fields a reader had already filled, so a failed open leaves no half-read format;
  // the constant false lets callers return this directly.
  f.close();
  format.zero();
  return false;
}

static Bool Magic(File &f, const char *magic) {
  char got[4];
  return f.get(got, 4) && std::memcmp(got, magic, 4) == 0;
}

Bool OpenSfx(File &f, SoundFormat &format, const Str &name) {
  format.zero();
  if (!f.read(name)) return false;
  static const char magic[4] = {'S', 'F', 'X', 0};
  if (!Magic(f, magic)) return Fail(f, format);
  UInt version, frequency, size;
  Byte bits, channels;
  if (!f.getVarUInt(version) || version != 0) return Fail(f, format);
  // Read one by one because the file packs them without padding, 10 bytes in all. The PCM data
  // follows, and open takes the position reached here as dataStart.
  if (!f.get(&frequency, 4) || !f.get(&bits, 1) || !f.get(&channels, 1) || !f.get(&size, 4))
    return Fail(f, format);
  format.frequency = Int(frequency);
  format.bits = bits;
  format.channels = channels;
  format.blockAlign = Byte(bits * channels / 8);
  format.size = Int(size);
  return true;
}

Bool OpenWav(File &f, SoundFormat &format, const Str &name) {
  format.zero();
  if (!f.read(name)) return false;
  if (!Magic(f, "RIFF") || !f.skip(4) || !Magic(f, "WAVE")) return Fail(f, format);
  Bool haveFormat = false;
  while (!f.end()) {
    char id[4];
    Int size;
    if (!f.get(id, 4) || !f.get(&size, 4) || size < 0) return Fail(f, format);
    // Worked out before the chunk's body is read, so the jump below lands right however much was
    // consumed. A chunk of 5 bytes whose body starts at 20 gives 20 + 5 + 1 = 26.
    Long next = f.pos() + size + (size & 1); // chunks are padded to even sizes
    if (std::memcmp(id, "fmt ", 4) == 0) {
      UShort tag, channels, bits;
      UInt rate;
      // The 6 bytes skipped are the byte rate and block align; the latter is computed from bits
      // and channels once the data chunk is met.
      if (size < 16 || !f.get(&tag, 2) || !f.get(&channels, 2) || !f.get(&rate, 4) || !f.skip(6) ||
          !f.get(&bits, 2))
        return Fail(f, format);
      Byte c = Byte(channels), b = Byte(bits);
      if (tag != 1 || (c != 1 && c != 2) || (b != 8 && b != 16 && b != 24 && b != 32)) return Fail(f, format);
      format.channels = c;
      format.bits = b;
      format.frequency = Int(rate);
      haveFormat = true;
    } else if (std::memcmp(id, "data", 4) == 0) {
      // Data before any format cannot be played.
      if (!haveFormat) return Fail(f, format);
      // Returns with the file at the first PCM byte, which open relies on; chunks after the data
      // are not looked at.
      format.size = size;
      format.blockAlign = Byte(format.bits * format.channels / 8);
      return true;
    }
    if (next > f.size() || !f.pos(next)) return Fail(f, format);
  }
  return Fail(f, format);
}

Ptr OpenOgg(File &f, SoundFormat &format, const Str &name) {
  format.zero();
  if (!f.read(name)) return nullptr;
  OggVorbis_File *vf = new (std::nothrow) OggVorbis_File;
  if (!vf) {
    f.close();
    return nullptr;
  }
  // The decoder keeps the address of f and reads through it until ov_clear, so f must neither move
  // nor go away before CloseOgg. SoundStream holds both and cannot be copied.
  if (ov_open_callbacks(&f, vf, nullptr, 0, OggFileCallbacks) < 0) {
    delete vf; // the decoder does not close a source it failed on
    f.close();
    return nullptr;
  }
  vorbis_info *info = ov_info(vf, -1);
  ogg_int64_t total = info ? ov_pcm_total(vf, -1) : -1;
  // Sizes and positions are Int bytes, so the decoded length must fit: in stereo, at 4 bytes a
  // sample, up to 536870911 samples, about 3.4 hours at 44100 Hz.
  if (!info || info->channels < 1 || info->channels > 2 || total < 0 || total * info->channels * 2 > 0x7FFFFFFF) {
    ov_clear(vf); // closes the file through OggClose
    delete vf;
    f.close();
    format.zero();
    return nullptr;
  }
  // Fixed at 16 whatever the source was, to match the 2-byte samples that read asks of ov_read.
  format.bits = 16;
  format.channels = Byte(info->channels);
  format.blockAlign = Byte(info->channels * 2);
  format.frequency = Int(info->rate);
  format.size = Int(total * format.blockAlign);
  return vf;
}

void CloseOgg(Ptr vorbis) {
  if (!vorbis) return;
  OggVorbis_File *vf = static_cast<OggVorbis_File *>(vorbis);
  ov_clear(vf);
  delete vf;
}

// --- stream ---

void SoundStream::del() {
  // The decoder goes first, since ov_clear still uses file to close it through OggClose.
  CloseOgg(vorbis);
  vorbis = nullptr;
  kind = dataStart = position = 0;
  name.del();
  file.close();
  format.zero();
}

Bool SoundStream::open(const Str &path) {
  del();
  if (!path.length()) return false;
  name = path;
  Str ext = PathExtension(path);
  Bool ok = false;
  if (EqualText(ext, "sfx")) {
    ok = OpenSfx(file, format, path);
    if (ok) kind = SOUND_STREAM_PCM;
  } else if (EqualText(ext, "wav")) {
    ok = OpenWav(file, format, path);
    if (ok) kind = SOUND_STREAM_PCM;
  } else if (EqualText(ext, "ogg") || EqualText(ext, "ogm") || EqualText(ext, "ogv") || EqualText(ext, "theora")) {
    vorbis = OpenOgg(file, format, path);
    ok = vorbis != nullptr;
    if (ok) kind = SOUND_STREAM_OGG;
  }
  if (!ok) {
    del();
    return false;
  }
  // Each PCM reader stops right at its first data byte, so the present file position is the origin
  // for seek.
  if (kind == SOUND_STREAM_PCM) dataStart = Int(file.pos());
  position = 0;
  return true;
}

Bool SoundStream::seek(Int pos) {
  // Sequential reads take this way out and go on decoding without a costly Ogg seek.
  if (pos == position) return true;
  position = pos;
  if (kind == SOUND_STREAM_PCM) return pos >= 0 && file.pos(Long(dataStart) + pos);
  // The decoder seeks in samples, not bytes: with 16-bit stereo, byte 4000 is sample 1000. A
  // position inside a sample block rounds down to its start.
  if (kind == SOUND_STREAM_OGG)
    return format.blockAlign && ov_pcm_seek(static_cast<OggVorbis_File *>(vorbis), pos / format.blockAlign) >= 0;
  return false;
}

Int SoundStream::read(Byte *data, Int pos, Int size) {
  if (!seek(pos)) return -1;
  Int got = 0;
  if (kind == SOUND_STREAM_PCM) {
    // Limited by the end of the file, not by format.size, so the caller has to stop at the end of
    // the data itself.
    got = size > 0 ? file.getPartial(data, Int(size < file.left() ? size : file.left())) : 0;
  } else if (kind == SOUND_STREAM_OGG) {
    // The arguments ask for little-endian, 2-byte, signed samples. One call may well give less
    // than size before the end, so a caller wanting a full block must call again; a negative
    // result is a decoder error.
    got = Int(ov_read(static_cast<OggVorbis_File *>(vorbis), reinterpret_cast<char *>(data), size, 0, 2, 1, nullptr));
  }
  // Moves on only by what was delivered, so after a short read the next one continues at pos + got
  // without a seek.
  if (got > 0) position += got;
  return got;
}

} // namespace KV
