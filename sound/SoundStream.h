// Sound streams: a sound file turned into raw PCM bytes, read by position. Three kinds are read:
// the engine's raw sound file ("SFX" and a zero byte), RIFF/WAVE with PCM of 8 to 32 bits in 1 or 2
// channels, and Ogg Vorbis (decoded to 16-bit signed little-endian). The extension picks the
// reader; files come through File, so paks first and the disk otherwise.
// A stream belongs to its channel: SoundLock guards it with the channel.
#pragma once
#include "misc/File.h"
#include "misc/Str.h"
#include "misc/Types.h"

#include <cstddef>

namespace KV {

struct SoundFormat {
  Byte bits = 0, channels = 0, blockAlign = 0; // blockAlign = bits x channels / 8
  Int frequency = 0;
  Int size = 0; // bytes of PCM data

  void zero() { *this = SoundFormat(); }
};

enum SoundStreamKind : Int {
  SOUND_STREAM_CLOSED = 0,
  SOUND_STREAM_PCM = 1, // "SFX" or WAVE, read straight from the file
  SOUND_STREAM_OGG = 2,
};

struct SoundStream {
  Int kind = SOUND_STREAM_CLOSED;
  Int position = 0;  // byte of the PCM data that the next read starts at
  Int dataStart = 0; // PCM files: where the data begins in the file
  Ptr vorbis = nullptr; // Ogg: the decoder, owned
  Str name;
  File file;
  SoundFormat format;

  SoundStream() = default;
  ~SoundStream() { del(); }
  SoundStream(const SoundStream &) = delete;
  SoundStream &operator=(const SoundStream &) = delete;

  Bool open(const Str &name); // false for an empty name, another extension or a failed reader
  void del();
  Bool seek(Int pos);
  // Up to size bytes of PCM from pos; -1 when the seek fails, 0 at the end or for a closed stream.
  Int read(Byte *data, Int pos, Int size);
};

// The readers: each zeroes the format and opens f by name first, and closes f on failure.
Bool OpenSfx(File &f, SoundFormat &format, const Str &name);
Bool OpenWav(File &f, SoundFormat &format, const Str &name);
Ptr OpenOgg(File &f, SoundFormat &format, const Str &name); // the decoder, or null
void CloseOgg(Ptr vorbis);                                  // nothing for null

// The decoder's file callbacks over a File, installed by SetOggCallbacks (CreateSound calls it).
void SetOggCallbacks();
size_t OggRead(void *data, size_t size, size_t count, void *file); // bytes read
int OggSeek(void *file, Long offset, int whence);                  // 0, or -1 on failure
int OggClose(void *file);
long OggTell(void *file); // the low 32 bits of the position

} // namespace KV
