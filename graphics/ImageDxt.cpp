// DXT1, DXT3 and DXT5 decoding with the exact integer expansion and interpolation that decides
// every decoded value.
// Sections: palettes, blocks, texels, images.
#include "graphics/Image.h"
#include "graphics/ImageCodecs.h"

#include <cstring>

namespace KV {

// --- palettes ---

namespace {

struct Rgb {
  Int r, g, b;
};
Rgb Expand565(UInt c) {
  // Truncating: 4 of 5 bits is 32, not 33.
  return {Int((c >> 11) & 31) * 255 / 31, Int((c >> 5) & 63) * 255 / 63, Int(c & 31) * 255 / 31};
}
UInt Read16(const Byte *p) { return UInt(p[0]) | UInt(p[1]) << 8; }
UInt Read32(const Byte *p) { return Read16(p) | Read16(p + 2) << 16; }
ULong Read48(const Byte *p) { return ULong(Read32(p)) | ULong(Read16(p + 4)) << 32; }

// Entry i (0..3) of a colour block's palette; dxt1 allows the three-colour mode.
Color ColourEntry(const Byte *block, Int i, Bool dxt1) {
  UInt c0 = Read16(block), c1 = Read16(block + 2);
  Rgb a = Expand565(c0), b = Expand565(c1);
  switch (i) {
    case 0: return Color(Byte(a.r), Byte(a.g), Byte(a.b));
    case 1: return Color(Byte(b.r), Byte(b.g), Byte(b.b));
  }
  if (dxt1 && c0 <= c1) {
    if (i == 3) return Color(0, 0, 0, 0);
    return Color(Byte((a.r + b.r + 1) / 2), Byte((a.g + b.g + 1) / 2), Byte((a.b + b.b + 1) / 2));
  }
  if (i == 2) return Color(Byte((2 * a.r + b.r + 1) / 3), Byte((2 * a.g + b.g + 1) / 3), Byte((2 * a.b + b.b + 1) / 3));
  return Color(Byte((a.r + 2 * b.r + 1) / 3), Byte((a.g + 2 * b.g + 1) / 3), Byte((a.b + 2 * b.b + 1) / 3));
}

Byte AlphaEntry(const Byte *block, Int i) {
  Int a0 = block[0], a1 = block[1];
  if (i == 0) return Byte(a0);
  if (i == 1) return Byte(a1);
  if (a0 > a1) return Byte(((8 - i) * a0 + (i - 1) * a1 + 3) / 7);
  if (i == 6) return 0;
  if (i == 7) return 255;
  return Byte(((6 - i) * a0 + (i - 1) * a1 + 2) / 5);
}

Int ColourIndex(const Byte *colourBlock, Int x, Int y) { return Int(Read32(colourBlock + 4) >> (8 * y + 2 * x)) & 3; }
Byte Dxt3Alpha(const Byte *block, Int x, Int y) {
  Int a = (block[2 * y + x / 2] >> (4 * (x & 1))) & 15;
  return Byte(a * 255 / 15);
}
Int Dxt5AlphaIndex(const Byte *block, Int x, Int y) { return Int(Read48(block + 2) >> (12 * y + 3 * x)) & 7; }

} // namespace

// --- blocks ---

// The four palette colours of a colour block as 4-byte pixels b, g, r, a, computed once a block.
// dxt1 allows the three-colour mode and sets the alphas; otherwise the alpha bytes are 0, for the
// alpha block to fill.
__attribute__((always_inline)) static inline void Palette(const Byte *block, Bool dxt1, UInt out[4]) {
  UInt c0 = Read16(block), c1 = Read16(block + 2);
  Rgb a = Expand565(c0), b = Expand565(c1);
  auto pack = [](Int r, Int g, Int bl) { return UInt(bl) | UInt(g) << 8 | UInt(r) << 16; };
  UInt opaque = dxt1 ? 0xFF000000u : 0;
  out[0] = pack(a.r, a.g, a.b) | opaque;
  out[1] = pack(b.r, b.g, b.b) | opaque;
  if (dxt1 && c0 <= c1) {
    out[2] = pack((a.r + b.r + 1) / 2, (a.g + b.g + 1) / 2, (a.b + b.b + 1) / 2) | opaque;
    out[3] = 0; // transparent black
  } else {
    out[2] = pack((2 * a.r + b.r + 1) / 3, (2 * a.g + b.g + 1) / 3, (2 * a.b + b.b + 1) / 3) | opaque;
    out[3] = pack((a.r + 2 * b.r + 1) / 3, (a.g + 2 * b.g + 1) / 3, (a.b + 2 * b.b + 1) / 3) | opaque;
  }
}

// Little-endian: the bytes b, g, r, a. Each pixel is stored as it is made: gathering a row first
// and copying it stalls on the store forwarding.
static inline void StorePixel(Byte *p, UInt v) { std::memcpy(p, &v, 4); }
static inline void StoreRow(Byte *row, UInt a, UInt b, UInt c, UInt d) {
  StorePixel(row, a);
  StorePixel(row + 4, b);
  StorePixel(row + 8, c);
  StorePixel(row + 12, d);
}

void Dxt1DecodeBlock(const Byte *block, Byte *pixels, Int pitch) {
  UInt palette[4];
  Palette(block, true, palette);
  UInt bits = Read32(block + 4);
  for (Int y = 0; y < 4; y++, bits >>= 8)
    StoreRow(pixels + Long(y) * pitch, palette[bits & 3], palette[(bits >> 2) & 3], palette[(bits >> 4) & 3], palette[(bits >> 6) & 3]);
}

void Dxt3DecodeBlock(const Byte *block, Byte *pixels, Int pitch) {
  UInt palette[4];
  Palette(block + 8, false, palette);
  UInt bits = Read32(block + 12);
  for (Int y = 0; y < 4; y++, bits >>= 8) {
    UInt alphas = Read16(block + 2 * y);
    Byte *row = pixels + Long(y) * pitch;
    for (Int x = 0; x < 4; x++) StorePixel(row + 4 * x, palette[(bits >> (2 * x)) & 3] | UInt(((alphas >> (4 * x)) & 15) * 17) << 24);
  }
}

void Dxt5DecodeBlock(const Byte *block, Byte *pixels, Int pitch) {
  UInt palette[4], alphas[8];
  Palette(block + 8, false, palette);
  UInt a0 = block[0], a1 = block[1];
  alphas[0] = a0 << 24, alphas[1] = a1 << 24;
  if (a0 > a1) {
    for (UInt i = 1; i < 7; i++) alphas[i + 1] = (((7 - i) * a0 + i * a1 + 3) / 7) << 24;
  } else {
    for (UInt i = 1; i < 5; i++) alphas[i + 1] = (((5 - i) * a0 + i * a1 + 2) / 5) << 24;
    alphas[6] = 0, alphas[7] = 0xFF000000u;
  }
  UInt bits = Read32(block + 12);
  ULong abits = Read48(block + 2);
  for (Int y = 0; y < 4; y++, bits >>= 8, abits >>= 12) {
    UInt c = bits, a = UInt(abits);
    StoreRow(pixels + Long(y) * pitch, palette[c & 3] | alphas[a & 7], palette[(c >> 2) & 3] | alphas[(a >> 3) & 7],
             palette[(c >> 4) & 3] | alphas[(a >> 6) & 7], palette[(c >> 6) & 3] | alphas[(a >> 9) & 7]);
  }
}

// --- texels ---

void Dxt1Texel(Color &out, const Byte *block, Int x, Int y) { out = ColourEntry(block, ColourIndex(block, x, y), true); }

void Dxt3Texel(Color &out, const Byte *block, Int x, Int y) {
  out = ColourEntry(block + 8, ColourIndex(block + 8, x, y), false);
  out.a = Dxt3Alpha(block, x, y);
}

void Dxt5Texel(Color &out, const Byte *block, Int x, Int y) {
  out = ColourEntry(block + 8, ColourIndex(block + 8, x, y), false);
  out.a = AlphaEntry(block, Dxt5AlphaIndex(block, x, y));
}

// --- images ---

Bool DxtDecodeImage(const Image &src, Image &dest) {
  if (!ImageTypeIsDxt(src.hwType)) return false;
  Int w = ImageMipWidth(src.w, src.h, 0, src.hwType), h = ImageMipHeight(src.w, src.h, 0, src.hwType);
  if (!dest.createTry(w, h, src.d, B8G8R8A8, IMAGE_SOFT, 1, false)) return false;
  Image &s = const_cast<Image &>(src); // locking changes the record, not the picture
  Bool ok = false;
  if (s.lock(IMAGE_LOCK_READ)) {
    Int block = src.hwType == DXT1 ? 8 : 16;
    void (*decode)(const Byte *, Byte *, Int) = src.hwType == DXT1 ? Dxt1DecodeBlock : src.hwType == DXT3 ? Dxt3DecodeBlock : Dxt5DecodeBlock;
    // Blocks the source's level does not hold (a shorter lock) stay zero.
    Int bw = dest.hwW / 4, bh = dest.hwH / 4;
    Int sbw = Int(s.pitch / UInt(block)), sbh = ImageBlockRows(s.hwW, s.hwH, s.lockMip, s.hwType);
    if (bw > sbw) bw = sbw;
    if (bh > sbh) bh = sbh;
    Int depth = s.lockD < dest.hwD ? s.lockD : dest.hwD;
    for (Int z = 0; z < depth; z++)
      for (Int by = 0; by < bh; by++)
        for (Int bx = 0; bx < bw; bx++)
          decode(s.data + Long(z) * s.slicePitch + Long(by) * s.pitch + Long(bx) * block,
                 dest.data + Long(z) * dest.slicePitch + Long(by) * 4 * dest.pitch + Long(bx) * 16, Int(dest.pitch));
    s.unlock();
    ok = true;
  }
  dest.setLogicalSize(src.w, src.h, src.d);
  return ok;
}

} // namespace KV
