// Library codecs behind the compressed stream, each from a File's position to another File:
// zlib (codec 1), raw LZMA1 (codec 2) and snappy (codec 3); and the whole-buffer view of a File
// that the buffer codecs read through.
// Decoders must give exactly the size the stream records: one that would decode to more fails
// before writing the excess, and no buffer is sized beyond what the packed bytes can hold.
#pragma once
#include "misc/Types.h"
#include "misc/Mems.h"

namespace KV {

class File;

// --- library codecs ---
// Compressors take the rest of src; decompressors read src up to its end, so the caller limits src
// to the packed bytes with a section (zlib, LZMA) or gives their count (snappy).
Bool ZlibCompress(File &src, File &dest, Int level);               // level clamped to 0..9
Bool ZlibDecompress(File &src, File &dest, Long size);
// multiThreaded has no effect: the library's LZMA1 encoder has a single-threaded match finder.
Bool LzmaCompress(File &src, File &dest, Int level, Bool multiThreaded); // level clamped to 0..9
Bool LzmaDecompress(File &src, File &dest, Long size);
Bool SnappyCompress(File &src, File &dest);
Bool SnappyDecompress(File &src, File &dest, Long packed, Long size);

// Most bytes that one packed byte can become (format limits), for sizing buffers before decoding.
constexpr Long SNAPPY_MAX_RATIO = 22;   // a 3-byte copy item yields at most 64 bytes
constexpr Long LZMA_MAX_RATIO = 32768;  // about 7,100 is reached: 273-byte matches at the best odds

// --- whole-buffer view ---
// The next n bytes of a File as one block: read in place from a fixed memory block without a
// cipher, else copied into an owned buffer. The File moves past them either way.
struct FileBytes {
  const Byte *data = nullptr;
  Int size = 0;

  // False when fewer than n bytes are left or n does not fit one buffer.
  Bool read(File &f, Long n);

 private:
  Mems<Byte> copy_;
};

} // namespace KV
