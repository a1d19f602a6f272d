// Run-length codec: scanning, output, encoding, decoding, File forms.
#include "misc/compress/Rle.h"
#include "misc/compress/Codecs.h"
#include "misc/File.h"

#include <cstring>

namespace KV {

// --- scanning ---
// Words of 8 little-endian bytes answer 6 positions at once; the lowest flagged zero byte of the
// classic has-zero test is exact (false flags appear only above a true zero).
static constexpr ULong ONES = 0x0101010101010101ull, HIGHS = 0x8080808080808080ull;

static inline ULong Load8(const Byte *p) {
  ULong w;
  std::memcpy(&w, p, 8);
  return w;
}

// First j >= from where src[j] == src[j + 1] == src[j + 2]; n when there is none.
static Int FindTriple(const Byte *s, Int from, Int n) {
  Int j = from;
  for (; j + 8 <= n; j += 6) {
    ULong w = Load8(s + j);
    ULong pairs = w ^ (w >> 8);                                 // byte k zero: s[j+k] == s[j+k+1], k < 7
    ULong triples = pairs | (pairs >> 8) | 0xFFFF000000000000ull; // byte k zero: a triple at j+k, k < 6
    ULong zero = (triples - ONES) & ~triples & HIGHS;
    if (zero) return j + Int(__builtin_ctzll(zero) >> 3);
  }
  for (; j + 2 < n; j++)
    if (s[j] == s[j + 1] && s[j + 1] == s[j + 2]) return j;
  return n;
}

// End of the run of s[j] that starts at j.
static Int RunEnd(const Byte *s, Int j, Int n) {
  Byte b = s[j];
  ULong all = ONES * b;
  Int e = j + 1;
  for (; e + 8 <= n; e += 8) {
    ULong diff = Load8(s + e) ^ all;
    if (diff) return e + Int(__builtin_ctzll(diff) >> 3);
  }
  while (e < n && s[e] == b) e++;
  return e;
}

// --- output ---
static inline Byte *PutVar(Byte *o, UInt v) {
  while (v >= 0x80) {
    *o++ = Byte(v | 0x80);
    v >>= 7;
  }
  *o++ = Byte(v);
  return o;
}

// Items go straight into a buffer large enough for them...
struct BufferOut {
  Byte *o;

  void var(UInt v) { o = PutVar(o, v); }
  void byte(Byte b) { *o++ = b; }
  void bytes(const Byte *s, Long n) {
    std::memcpy(o, s, size_t(n));
    o += n;
  }
  void fill(Byte b, Long n) {
    std::memset(o, b, size_t(n));
    o += n;
  }
};

// ...or through a small buffer into a File, so no buffer of the whole output is ever made; long
// literal stretches are written from where they lie.
struct FileOut {
  static constexpr Int PIECE = 65536;
  File &f;
  Bool ok = true;
  Int used = 0;
  Byte buf[PIECE];

  explicit FileOut(File &file) : f(file) {}
  void flush() {
    if (used && !f.put(buf, used)) ok = false;
    used = 0;
  }
  void var(UInt v) {
    if (used > PIECE - 5) flush();
    used = Int(PutVar(buf + used, v) - buf);
  }
  void byte(Byte b) {
    if (used == PIECE) flush();
    buf[used++] = b;
  }
  void bytes(const Byte *s, Long n) {
    if (n > PIECE - used) {
      flush();
      if (n >= PIECE) {
        if (!f.put(s, Int(n))) ok = false;
        return;
      }
    }
    std::memcpy(buf + used, s, size_t(n));
    used += Int(n);
  }
  void fill(Byte b, Long n) {
    while (n > 0) {
      if (used == PIECE) flush();
      Int k = Int(n < PIECE - used ? n : PIECE - used);
      std::memset(buf + used, b, size_t(k));
      used += k;
      n -= k;
    }
  }
};

// ... or nowhere: decoding with it proves a recorded size before any output is made.
struct NoOut {
  void fill(Byte, Long) {}
  void bytes(const Byte *, Long) {}
};

// --- encoding ---
Long RleMaxPacked(Long n) { return n < 0 ? 32 : n + (n + 9) / 10 + 32; }

template <typename Out> static void EncodeItems(const Byte *src, Int n, Out &out) {
  Int pending = 0;
  for (;;) {
    Int j = pending < n ? FindTriple(src, pending, n) : n;
    if (j > pending) { // literal stretch: header 2(k - 1), the bytes
      out.var(UInt(j - pending - 1) * 2);
      out.bytes(src + pending, j - pending);
    }
    if (j >= n) return;
    Int e = RunEnd(src, j, n);
    out.var(UInt(e - j) * 2 - 5); // run of L = e - j: header 2L - 5, the byte
    out.byte(src[j]);
    pending = e;
  }
}

Int RleEncode(const Byte *src, Int n, Byte *dest) {
  BufferOut out{dest};
  EncodeItems(src, n, out);
  return Int(out.o - dest);
}

// --- decoding ---
// The File's varint form: at most 5 bytes, the fifth giving bits 28-31.
static inline Bool GetVar(const Byte *&p, const Byte *end, UInt &v) {
  UInt r = 0;
  for (Int i = 0; i < 5; i++) {
    if (p >= end) return false;
    Byte b = *p++;
    r |= UInt(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) break;
  }
  v = r;
  return true;
}

// True when the items are whole and give exactly size bytes; nothing past size is written.
template <typename Out> static Bool DecodeItems(const Byte *src, Int packed, Long size, Out &out) {
  const Byte *p = src, *end = src + packed;
  Long o = 0;
  while (p < end) {
    UInt h;
    if (!GetVar(p, end, h)) return false;
    Long n = Long(h >> 1);
    if (h & 1) {
      n += 3;
      if (p >= end || n > size - o) return false;
      out.fill(*p++, n);
    } else {
      n += 1;
      if (n > end - p || n > size - o) return false;
      out.bytes(p, n);
      p += n;
    }
    o += n;
  }
  return o == size;
}

Bool RleDecode(const Byte *src, Int packed, Byte *dest, Int size) {
  BufferOut out{dest};
  return packed >= 0 && size >= 0 && DecodeItems(src, packed, size, out);
}

// --- Files ---
Bool RleCompress(File &src, File &dest) {
  FileBytes in;
  if (!in.read(src, src.left())) return false;
  FileOut out(dest);
  EncodeItems(in.data, in.size, out);
  out.flush();
  return out.ok;
}

Bool RleDecompress(File &src, File &dest, Long packed, Long size) {
  FileBytes in;
  NoOut none;
  if (size < 0 || !in.read(src, packed) || !DecodeItems(in.data, in.size, size, none)) return false;
  FileOut out(dest);
  Bool whole = DecodeItems(in.data, in.size, size, out);
  out.flush();
  return whole && out.ok;
}

} // namespace KV
