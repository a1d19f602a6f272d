// Library codecs: whole-buffer view, zlib, LZMA (the engine's allocator, encoder, decoder), snappy.
#include "misc/compress/Codecs.h"
#include "misc/File.h"
#include "misc/Memory.h"
#include "misc/App.h"

#include <climits>
#include <lzma.h>
#include <snappy-sinksource.h>
#include <snappy.h>
#include <sys/uio.h>
#define ZLIB_CONST // input pointers to const: pieces may be read in place
#include <zlib.h>

namespace KV {

static inline Long MinL(Long a, Long b) { return a < b ? a : b; }
static inline Int ClampLevel(Int level) { return level < 0 ? 0 : (level > 9 ? 9 : level); }

// --- whole-buffer view ---
// Where f's next byte lies when f's bytes can be read in place (fixed memory without a cipher).
static const Byte *InPlace(const File &f) {
  return f.memData() && !f.cipher() ? static_cast<const Byte *>(f.memData()) + f.offset() + f.pos() : nullptr;
}

Bool FileBytes::read(File &f, Long n) {
  data = nullptr;
  size = 0;
  copy_.del();
  if (n < 0 || n > INT_MAX || n > f.left()) return false;
  if (const Byte *at = InPlace(f)) {
    if (!f.skip(n)) return false;
    data = at;
  } else {
    copy_.setNum(Int(n));
    if (!f.get(copy_.data, Int(n))) return false;
    data = copy_.data;
  }
  size = Int(n);
  return true;
}

// The next n bytes of f, in place or read into buffer; null when they are not all there.
static const Byte *NextPiece(File &f, Byte *buffer, Int n) {
  if (const Byte *at = InPlace(f)) return n <= f.left() && f.skip(n) ? at : nullptr;
  return f.get(buffer, n) ? buffer : nullptr;
}

// --- zlib ---
static constexpr Int ZLIB_PIECE = 16384;
// The decoder copies what each call produces, up to its 32 KiB window, into that window: with
// 16 KiB pieces that is nearly every byte again (a sixth of the decoding time). Its pieces are
// larger so that each call produces far more than the window.
static constexpr Int ZLIB_DECODE_PIECE = 262144;

Bool ZlibCompress(File &src, File &dest, Int level) {
  z_stream strm{};
  if (deflateInit(&strm, ClampLevel(level)) != Z_OK) return false;
  Byte in[ZLIB_PIECE], out[ZLIB_PIECE];
  Int ret = Z_OK, flush;
  do {
    Int n = Int(MinL(src.left(), ZLIB_PIECE));
    const Byte *piece = NextPiece(src, in, n);
    if (!piece) {
      deflateEnd(&strm);
      return false;
    }
    // The piece that reaches the end finishes the stream.
    flush = src.end() ? Z_FINISH : Z_NO_FLUSH;
    strm.next_in = piece;
    strm.avail_in = UInt(n);
    do {
      strm.next_out = out;
      strm.avail_out = ZLIB_PIECE;
      ret = deflate(&strm, flush);
      if (ret == Z_STREAM_ERROR) ExitWithError("ret!=Z_STREAM_ERROR");
      if (!dest.put(out, ZLIB_PIECE - Int(strm.avail_out))) {
        deflateEnd(&strm);
        return false;
      }
    } while (strm.avail_out == 0);
    if (strm.avail_in != 0) ExitWithError("strm.avail_in ==0");
  } while (flush != Z_FINISH);
  if (ret != Z_STREAM_END) ExitWithError("ret==Z_STREAM_END");
  deflateEnd(&strm);
  return true;
}

Bool ZlibDecompress(File &src, File &dest, Long size) {
  z_stream strm{};
  if (inflateInit(&strm) != Z_OK) return false;
  Mems<Byte> in, out;
  in.setNum(ZLIB_DECODE_PIECE);
  out.setNum(ZLIB_DECODE_PIECE);
  Long total = 0;
  Int ret = Z_OK;
  do {
    Int n = Int(MinL(src.left(), ZLIB_DECODE_PIECE));
    const Byte *piece = n > 0 ? NextPiece(src, in.data, n) : nullptr;
    if (!piece) break; // input used up before the stream's end
    strm.next_in = piece;
    strm.avail_in = UInt(n);
    do {
      strm.next_out = out.data;
      strm.avail_out = ZLIB_DECODE_PIECE;
      ret = inflate(&strm, Z_NO_FLUSH);
      if (ret == Z_STREAM_ERROR || ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR) {
        inflateEnd(&strm);
        return false;
      }
      Int have = ZLIB_DECODE_PIECE - Int(strm.avail_out);
      if (have > size - total || !dest.put(out.data, have)) {
        inflateEnd(&strm);
        return false;
      }
      total += have;
    } while (strm.avail_out == 0);
  } while (ret != Z_STREAM_END);
  inflateEnd(&strm);
  return ret == Z_STREAM_END && total == size;
}

// --- LZMA: the engine's allocator ---
static void *LzmaAlloc(void *, size_t count, size_t size) {
  // A request beyond one engine block is refused (the library then reports a memory error)
  // rather than ending the program.
  if (size && count > size_t(INT_MAX) / size) return nullptr;
  return AllocBytes(Int(count * size));
}
static void LzmaFree(void *, void *p) { FreeBytes(p); }
static const lzma_allocator LzmaAllocator = {LzmaAlloc, LzmaFree, nullptr};

static constexpr Int LZMA_PIECE = 65536;
static constexpr Int LZMA_PROPS = 5;

// Runs a coder from src to dest through 64 KiB buffers until the stream's end; src's end is the
// end of the input (a decoder without its end mark by then stops with an error). size, when not
// negative, is the exact output the stream must give.
static Bool LzmaRun(lzma_stream &strm, File &src, File &dest, Long size) {
  Mems<Byte> in, out;
  in.setNum(LZMA_PIECE);
  out.setNum(LZMA_PIECE);
  strm.next_out = out.data;
  strm.avail_out = LZMA_PIECE;
  lzma_action action = LZMA_RUN;
  Long total = 0;
  for (;;) {
    if (strm.avail_in == 0 && action == LZMA_RUN) {
      Int n = Int(MinL(src.left(), LZMA_PIECE));
      const Byte *piece = NextPiece(src, in.data, n);
      if (!piece) return false;
      strm.next_in = piece;
      strm.avail_in = size_t(n);
      if (src.end()) action = LZMA_FINISH;
    }
    lzma_ret ret = lzma_code(&strm, action);
    if (strm.avail_out == 0 || ret == LZMA_STREAM_END) {
      Int have = LZMA_PIECE - Int(strm.avail_out);
      if ((size >= 0 && have > size - total) || !dest.put(out.data, have)) return false;
      total += have;
      strm.next_out = out.data;
      strm.avail_out = LZMA_PIECE;
    }
    if (ret == LZMA_STREAM_END) return size < 0 || total == size;
    if (ret != LZMA_OK) return false; // bad data, data cut short, or a memory error
  }
}

// --- LZMA encoder ---
Bool LzmaCompress(File &src, File &dest, Int level, Bool multiThreaded) {
  lzma_options_lzma opt;
  if (lzma_lzma_preset(&opt, UInt(ClampLevel(level)))) return false;
  // The raw LZMA1 encoder always closes its data with the end mark.
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  Byte props[LZMA_PROPS];
  if (lzma_properties_encode(&filters[0], props) != LZMA_OK) return false;
  if (!dest.put(props, LZMA_PROPS)) return false;
  lzma_stream strm = LZMA_STREAM_INIT;
  strm.allocator = &LzmaAllocator;
  if (lzma_raw_encoder(&strm, filters) != LZMA_OK) {
    lzma_end(&strm);
    return false;
  }
  Bool ok = LzmaRun(strm, src, dest, -1);
  lzma_end(&strm);
  return ok;
}

// --- LZMA decoder ---
Bool LzmaDecompress(File &src, File &dest, Long size) {
  Byte props[LZMA_PROPS];
  if (!src.get(props, LZMA_PROPS)) return false;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], &LzmaAllocator, props, LZMA_PROPS) != LZMA_OK) return false;
  // The dictionary is allocated whole when the decoder starts: no larger than the output can
  // become, by the recorded size and by what the packed bytes can expand to. Matches never
  // reach back further than the output so far, so a smaller dictionary decodes the same.
  auto *opt = static_cast<lzma_options_lzma *>(filters[0].options);
  Long reach = MinL(size, MinL(src.left(), Long(UINT_MAX) / LZMA_MAX_RATIO) * LZMA_MAX_RATIO);
  if (reach < Long(LZMA_DICT_SIZE_MIN)) reach = LZMA_DICT_SIZE_MIN;
  if (Long(opt->dict_size) > reach) opt->dict_size = UInt(reach);
  lzma_stream strm = LZMA_STREAM_INIT;
  strm.allocator = &LzmaAllocator;
  lzma_ret init = lzma_raw_decoder(&strm, filters);
  LzmaFree(nullptr, opt);
  Bool ok = init == LZMA_OK && LzmaRun(strm, src, dest, size);
  lzma_end(&strm);
  return ok;
}

// --- snappy ---
// Takes the library's output in the pieces it makes, so no buffer of the whole output is needed.
class FileSink : public snappy::Sink {
 public:
  Bool ok = true;

  explicit FileSink(File &f) : f_(f) {}
  void Append(const char *bytes, size_t n) override {
    if (ok && !f_.put(bytes, Int(n))) ok = false;
  }

 private:
  File &f_;
};

Bool SnappyCompress(File &src, File &dest) {
  FileBytes in;
  if (!in.read(src, src.left())) return false;
  snappy::ByteArraySource source(reinterpret_cast<const char *>(in.data), size_t(in.size));
  FileSink sink(dest);
  snappy::Compress(&source, &sink);
  return sink.ok;
}

// Decodes into dest's own blocks when dest is growable memory without a cipher (true, with the
// library's verdict in ok); false, with dest unchanged, for other destinations. The blocks' bytes
// are unset until decoded, so output that fails is zeroed.
static Bool SnappyDecompressInPlace(File &dest, const char *data, size_t n, Long size, Bool &ok) {
  Mems<iovec> pieces;
  pieces.setNum(Int(size / FILE_PAK_MEM_BLOCK + 2)); // doubled below for smaller blocks
  Int count = 0;
  ok = true;
  for (Long left = size; left > 0;) {
    Int room = Int(MinL(left, INT_MAX));
    Byte *p = dest.putInPlace(room);
    if (!p) {
      if (!count) return false;
      ok = false; // past the blocks' reach
      break;
    }
    if (count == pieces.count) pieces.setNum(count * 2);
    pieces[count++] = {p, size_t(room)};
    left -= room;
  }
  // One piece (output within a block) takes the library's faster flat decoder.
  if (ok && count == 1) ok = snappy::RawUncompress(data, n, static_cast<char *>(pieces[0].iov_base));
  else if (ok) ok = snappy::RawUncompressToIOVec(data, n, pieces.data, size_t(count));
  if (!ok)
    for (Int i = 0; i < count; i++) FillZero(pieces[i].iov_base, Int(pieces[i].iov_len));
  return true;
}

Bool SnappyDecompress(File &src, File &dest, Long packed, Long size) {
  FileBytes in;
  if (!in.read(src, packed)) return false;
  const char *data = reinterpret_cast<const char *>(in.data);
  // The block states its own length: it must be the recorded size and reachable from the packed
  // bytes before any output is made for it.
  size_t length = 0;
  if (!snappy::GetUncompressedLength(data, size_t(in.size), &length)) return false;
  if (Long(length) != size || Long(length) > Long(in.size) * SNAPPY_MAX_RATIO) return false;
  // Growable memory is decoded into in place, block by block: no copy of the output.
  if (Bool ok; SnappyDecompressInPlace(dest, data, size_t(in.size), size, ok)) return ok;
  // Given no buffer of the whole length, the library decodes into blocks that it allocates as the
  // output grows and hands over at the end.
  snappy::ByteArraySource source(data, size_t(in.size));
  FileSink sink(dest);
  return snappy::Uncompress(&source, &sink) && sink.ok;
}

} // namespace KV
