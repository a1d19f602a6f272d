// Compression front-end: the rest of a File into another File behind a header that names the
// codec, and back. Stream (current form): form mark 0 (varint), codec (1 byte), size of the
// uncompressed data (varint), packed size (u32), packed data. The older form, read only: 'C',
// 4 skipped bytes, codec 0..2 (1 byte), size (u32), packed size (u32), packed data.
#pragma once
#include "misc/Types.h"

namespace KV {

class File;
class Str;

enum COMPRESS_CODEC : Byte {
  COMPRESS_NONE = 0,
  COMPRESS_ZLIB = 1,
  COMPRESS_LZMA = 2,
  COMPRESS_SNAPPY = 3,
  COMPRESS_RLE = 4,
  COMPRESS_NUM,
};

// The bytes of src from its position to its end, as a stream at dest's position; dest ends after
// the data. False for a codec outside 0..4 (nothing written) or a failing codec (what was
// written stays). level is clamped to 0..9 by zlib and LZMA; the others have none.
Bool Compress(File &src, File &dest, Int codec, Int level, Bool multiThreaded);
// A stream of either form at src's position, its uncompressed bytes written to dest. False for a
// header cut short, an unknown form or codec, packed data past src's end, a recorded size beyond
// dest's room (nothing written), or bad data (dest may hold part of the output); data that decodes
// to other than the recorded size is bad.
Bool Decompress(File &src, File &dest);
// The uncompressed size recorded in a header at src's position, or -1 for an unknown form or a
// header cut short; src's position is unchanged.
Long CompressedSize(File &src);
// False for extensions of data that is compressed already ("jpg", "ogg", "zip", ...), without case.
Bool WorthCompressing(CChar *extension);
Bool WorthCompressing(const Str &extension);

} // namespace KV
