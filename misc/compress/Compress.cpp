// Compression front-end: header, compressing, decompressing, extensions.
#include "misc/compress/Compress.h"
#include "misc/compress/Codecs.h"
#include "misc/compress/Rle.h"
#include "misc/File.h"
#include "misc/Str.h"
#include "misc/Text.h"

namespace KV {

// --- header ---
static constexpr UInt FORM_CURRENT = 0, FORM_OLD = 67; // 67 = 'C'
static constexpr Int OLD_SKIPPED = 4;

struct StreamHeader {
  Int codec = 0;
  Long size = 0, packed = 0;
};

// Reads either form; false for an unknown form mark or a header cut short. The codec is not checked.
static Bool ReadHeader(File &src, StreamHeader &h, Bool &old) {
  UInt mark;
  if (!src.getVarUInt(mark)) return false;
  Byte codec;
  UInt size, packed;
  if (mark == FORM_CURRENT) {
    old = false;
    if (!src.get(&codec, 1) || !src.getVarUInt(size)) return false;
  } else if (mark == FORM_OLD) {
    old = true;
    if (!src.skip(OLD_SKIPPED) || !src.get(&codec, 1) || !src.get(&size, 4)) return false;
  } else {
    return false;
  }
  if (!src.get(&packed, 4)) return false;
  h.codec = codec;
  h.size = size;
  h.packed = packed;
  return true;
}

// --- compressing ---
Bool Compress(File &src, File &dest, Int codec, Int level, Bool multiThreaded) {
  if (codec < 0 || codec >= COMPRESS_NUM) return false;
  Long size = src.left();
  if (size > Long(UINT32_MAX)) return false; // the header holds 32-bit sizes
  dest.putVarUInt(FORM_CURRENT).putByte(Byte(codec)).putVarUInt(UInt(size));
  Long packedAt = dest.pos();
  UInt packed32 = 0; // patched once the data is complete
  if (!dest.put(&packed32, 4)) return false;
  Bool ok = false;
  switch (codec) {
    case COMPRESS_NONE: ok = src.copy(dest, 0, nullptr, -1, true); break;
    case COMPRESS_ZLIB: ok = ZlibCompress(src, dest, level); break;
    case COMPRESS_LZMA: ok = LzmaCompress(src, dest, level, multiThreaded); break;
    case COMPRESS_SNAPPY: ok = SnappyCompress(src, dest); break;
    case COMPRESS_RLE: ok = RleCompress(src, dest); break;
  }
  if (!ok) return false;
  Long end = dest.pos(), packed = end - packedAt - 4;
  if (packed > Long(UINT32_MAX)) return false;
  packed32 = UInt(packed);
  return dest.pos(packedAt) && dest.put(&packed32, 4) && dest.pos(end);
}

// --- decompressing ---
Bool Decompress(File &src, File &dest) {
  StreamHeader h;
  Bool old;
  if (!ReadHeader(src, h, old)) return false;
  if (h.codec >= (old ? COMPRESS_SNAPPY : COMPRESS_NUM)) return false;
  // Output that dest could never hold (growable memory stops below 2 GiB) fails before any of it
  // is made.
  if (h.size > dest.room()) return false;
  if (h.codec == COMPRESS_NONE) return src.copy(dest, 0, nullptr, h.size, true);
  // Packed data past src's end could only read as zeros.
  if (h.packed > src.left()) return false;
  if (h.codec == COMPRESS_SNAPPY) return SnappyDecompress(src, dest, h.packed, h.size);
  if (h.codec == COMPRESS_RLE) return RleDecompress(src, dest, h.packed, h.size);
  // zlib and LZMA read pieces: a section keeps them inside the packed data.
  Long oldSize, oldPos;
  src.enterSection(oldSize, oldPos, h.packed);
  Bool ok = h.codec == COMPRESS_ZLIB ? ZlibDecompress(src, dest, h.size) : LzmaDecompress(src, dest, h.size);
  src.leaveSection(oldSize, oldPos);
  return ok;
}

Long CompressedSize(File &src) {
  Long at = src.pos();
  StreamHeader h;
  Bool old;
  Bool ok = ReadHeader(src, h, old);
  src.pos(at);
  return ok ? h.size : -1;
}

// --- extensions ---
static CChar8 *const Compressed[] = {
    "jpg", "jpeg", "png", "mp3",  "wma", "ogg", "flac",   "m4a",  "avi", "mpg", "mpeg", "mp4", "m4v", "mkv", "wmv",
    "rmvb", "divx", "ogm", "ogv", "theora", "vob", "flv", "zip", "rar", "7z",  "tar",  "gz",  "bz2", "tgz", "tbz",
};

Bool WorthCompressing(CChar *extension) {
  for (CChar8 *e : Compressed)
    if (EqualText(extension, e)) return false;
  return true;
}

Bool WorthCompressing(const Str &extension) { return WorthCompressing(extension.text()); }

} // namespace KV
