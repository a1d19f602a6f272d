// PVRTC (version 1) decoding at 2 and 4 bits per pixel with the format's exact integer arithmetic,
// and encoding through the compressor a host may set.
// Sections: colours and word order, modulation, windows, slices, images.
#include "graphics/Image.h"
#include "graphics/ImageCodecs.h"
#include "misc/EngineLocks.h"
#include "misc/Memory.h"

#include <cstring>

namespace KV {

// Turns PVRTC words into RGBA bytes in software and leaves the opposite direction to a pluggable
// compressor function; while that pointer is null, encoding returns false. Decoding walks a slice
// in windows offset by half a word, because a pixel's two colours are blended from the four word
// centres around it. Each window fetches its four words in twiddled order with wrap-around at the
// edges, unpacks them into a small grid and mixes the colours per pixel. The image functions hold
// the locks around this work and handle volume slices one by one.
PvrtcCompressorFunc PvrtcCompressor = nullptr;

namespace {

// --- colours and word order ---

struct Rgba {
  // PvrtcDecodeWindow indexes the channels from the address of r, so they must stay Ints in the
  // order r, g, b, a.
  Int r, g, b, a; // 5-bit colour, 4-bit alpha
};

// Repeats the top bit at the bottom so that the full range is reached: 15 gives 30 | 1 = 31, and 8
// gives 17.
Int Widen4(Int c) { return (c << 1) | (c >> 3); }

// Bit 15 selects the opaque layout. Bit 0 is the modulation mode, so blue has one bit less than in
// colour B. Translucent alpha is three bits doubled, at most 14; 15 occurs only in the opaque
// layout.
Rgba PvrtcColorA(UInt w) {
  if (w & 0x8000) return {Int(w >> 10) & 31, Int(w >> 5) & 31, Widen4(Int(w >> 1) & 15), 15};
  Int b = Int(w >> 1) & 7;
  return {Widen4(Int(w >> 8) & 15), Widen4(Int(w >> 4) & 15), (b << 2) | (b >> 1), (Int(w >> 12) & 7) << 1};
}
Rgba PvrtcColorB(UInt w) {
  if (w & 0x80000000u) return {Int(w >> 26) & 31, Int(w >> 21) & 31, Int(w >> 16) & 31, 15};
  return {Widen4(Int(w >> 24) & 15), Widen4(Int(w >> 20) & 15), Widen4(Int(w >> 16) & 15), (Int(w >> 28) & 7) << 1};
}

// Interleaves the bits of x and y, y in the even places, up to the shorter side; the remaining
// bits of the longer side go on top. With 4 x 2 words, x = 3 and y = 1 give 3 from the interleaved
// bits plus (3 >> 1) << 2 = 4, so index 7.
UInt PvrtcTwiddle(UInt xWords, UInt yWords, UInt x, UInt y) {
  UInt smaller = xWords < yWords ? xWords : yWords, index = 0;
  Int n = 0;
  for (; (1u << n) < smaller; n++) {
    index |= ((y >> n) & 1) << (2 * n);
    index |= ((x >> n) & 1) << (2 * n + 1);
  }
  UInt c = yWords < xWords ? x : y;
  return index + ((c >> n) << (2 * n));
}

// --- modulation ---

struct Grid {
  Int value[8][16]; // [y][x] of the window's 2W x 8 positions
  Int mode[8][16];
};

void PvrtcUnpackModulation(UInt modulation, UInt colour, Bool twoBit, Grid &g, Int ox, Int oy) {
  Bool modeBit = colour & 1;
  if (!twoBit) {
    for (Int y = 0; y < 4; y++)
      for (Int x = 0; x < 4; x++) {
        Int bits = Int(modulation >> (2 * (4 * y + x))) & 3;
        // 14 stands for weight 4 plus a punch-through mark of 10, which PvrtcDecodeWindow takes
        // off again.
        static const Int plain[4] = {0, 3, 5, 8}, punch[4] = {0, 4, 14, 8};
        g.value[oy + y][ox + x] = modeBit ? punch[bits] : plain[bits];
        g.mode[oy + y][ox + x] = modeBit;
      }
    return;
  }
  if (!modeBit) {
    for (Int y = 0; y < 4; y++)
      for (Int x = 0; x < 8; x++) {
        // One bit per pixel is stored as 0 or 3, so the shared weight table later yields 0 or 8,
        // pure colour A or pure colour B.
        g.value[oy + y][ox + x] = (modulation >> (8 * y + x)) & 1 ? 3 : 0;
        g.mode[oy + y][ox + x] = 0;
      }
    return;
  }
  Int mode;
  if (modulation & 1) {
    // Bit 20 chooses vertical (3) or horizontal (2) averaging. It is also the low bit of pixel (4,
    // 2), so once read it is overwritten with that pixel's high bit, leaving the value 0 or 3.
    mode = (modulation >> 20) & 1 ? 3 : 2;
    modulation = (modulation & ~(1u << 20)) | ((modulation >> 21) & 1) << 20;
  } else {
    mode = 1;
  }
  // Bit 0 served as the mode flag, so pixel (0, 0) also gets its high bit copied down. This must
  // come after the test above.
  modulation = (modulation & ~1u) | ((modulation >> 1) & 1);
  Int bit = 0;
  for (Int y = 0; y < 4; y++)
    for (Int x = 0; x < 8; x++) {
      g.mode[oy + y][ox + x] = mode;
      // Only the pixels of one checkerboard colour are stored, two bits each, 16 in a word;
      // PvrtcModulation fills the others from their neighbours.
      if (((x ^ y) & 1) == 0) {
        g.value[oy + y][ox + x] = Int(modulation >> bit) & 3;
        bit += 2;
      } else {
        g.value[oy + y][ox + x] = 0;
      }
    }
}

Int PvrtcModulation(const Grid &g, Bool twoBit, Int x, Int y) {
  if (!twoBit) return g.value[y][x];
  static const Int weights[4] = {0, 3, 5, 8};
  Int mode = g.mode[y][x];
  // Word origins in the grid are even, so this parity matches the one used when unpacking. The
  // window reads x 4 to 11 and y 2 to 5 at 2 bits per pixel, so the neighbours below stay inside
  // the grid.
  if (mode == 0 || ((x ^ y) & 1) == 0) return weights[g.value[y][x]];
  Int up = weights[g.value[y - 1][x]], down = weights[g.value[y + 1][x]];
  Int left = weights[g.value[y][x - 1]], right = weights[g.value[y][x + 1]];
  if (mode == 1) return (up + down + left + right + 2) / 4;
  if (mode == 2) return (left + right + 1) / 2;
  return (up + down + 1) / 2;
}

// --- windows ---

Int PvrtcInterpolate(Int p, Int q, Int r, Int s, Int u, Int v, Bool twoBit, Bool alpha) {
  if (!twoBit) {
    // The weights add up to 16. Colour 31 gives V = 496 and 7 + 248 = 255; alpha 15 gives V = 240
    // and 240 + 15 = 255.
    Int V = (4 - u) * (4 - v) * p + u * (4 - v) * q + (4 - u) * v * r + u * v * s;
    return alpha ? V + (V >> 4) : (V >> 6) + (V >> 1);
  }
  // Here the weights add up to 32, hence the different shifts: colour 31 gives V = 992 and 7 + 248
  // = 255.
  Int V = (8 - u) * (4 - v) * p + u * (4 - v) * q + (8 - u) * v * r + u * v * s;
  return alpha ? (V >> 5) + (V >> 1) : (V >> 7) + (V >> 2);
}

// The W x 4 pixels from the centre of P to the centre of S, each written to its place in the
// slice (the window's quarters land in P's, Q's, R's and S's words).
void PvrtcDecodeWindow(const UInt words[4][2], Bool twoBit, Byte *rgba, Int width, Int height, Int wordX, Int wordY) {
  Int W = twoBit ? 8 : 4;
  Grid g;
  Rgba a[4], b[4];
  for (Int k = 0; k < 4; k++) {
    PvrtcUnpackModulation(words[k][0], words[k][1], twoBit, g, (k & 1) * W, (k >> 1) * 4);
    a[k] = PvrtcColorA(words[k][1]);
    b[k] = PvrtcColorB(words[k][1]);
  }
  for (Int v = 0; v < 4; v++)
    for (Int u = 0; u < W; u++) {
      Int ca[4], cb[4];
      const Int *pa[4] = {&a[0].r, &a[1].r, &a[2].r, &a[3].r}, *pb[4] = {&b[0].r, &b[1].r, &b[2].r, &b[3].r};
      for (Int c = 0; c < 4; c++) {
        ca[c] = PvrtcInterpolate(pa[0][c], pa[1][c], pa[2][c], pa[3][c], u, v, twoBit, c == 3);
        cb[c] = PvrtcInterpolate(pb[0][c], pb[1][c], pb[2][c], pb[3][c], u, v, twoBit, c == 3);
      }
      Int m = PvrtcModulation(g, twoBit, u + W / 2, v + 2);
      Bool punch = m > 10;
      if (punch) m -= 10;
      // Adding the size keeps the left operand of % from going negative: for word -1, W = 4 and
      // width 16, u = 0 lands at pixel 14, the right half of the last word.
      Int px = (u + wordX * W + W / 2 + width) % width, py = (v + wordY * 4 + 2 + height) % height;
      Byte *out = rgba + (Long(py) * width + px) * 4;
      for (Int c = 0; c < 3; c++) out[c] = Byte((ca[c] * (8 - m) + cb[c] * m) / 8);
      out[3] = punch ? 0 : Byte((ca[3] * (8 - m) + cb[3] * m) / 8);
    }
}

UInt Read32(const Byte *p) { return UInt(p[0]) | UInt(p[1]) << 8 | UInt(p[2]) << 16 | UInt(p[3]) << 24; }

} // namespace

// --- slices ---

void PvrtcDecompress(const Byte *words, Byte *rgba, Int width, Int height, Int bitsPerPixel) {
  Bool twoBit = bitsPerPixel == 2;
  Int W = twoBit ? 8 : 4;
  Int xWords = width / W, yWords = height / 4;
  if (xWords <= 0 || yWords <= 0) return;
  // The word order is defined for power-of-two sides; other sides may name words past the data.
  UInt count = UInt(xWords) * UInt(yWords);
  // Starting at -1 gives exactly one window per word position, and the first row and column of
  // windows straddle the wrapped edges.
  for (Int wordY = -1; wordY <= yWords - 2; wordY++)
    for (Int wordX = -1; wordX <= xWords - 2; wordX++) {
      UInt w[4][2];
      for (Int k = 0; k < 4; k++) {
        Int x = (wordX + (k & 1) + xWords) % xWords, y = (wordY + (k >> 1) + yWords) % yWords;
        UInt index = PvrtcTwiddle(UInt(xWords), UInt(yWords), UInt(x), UInt(y));
        // With 3 x 3 words, x = y = 2 gives index 12, past the 9 words present; such a word is
        // read as zeros.
        if (index < count) {
          w[k][0] = Read32(words + size_t(index) * 8);
          w[k][1] = Read32(words + size_t(index) * 8 + 4);
        } else {
          w[k][0] = w[k][1] = 0;
        }
      }
      PvrtcDecodeWindow(w, twoBit, rgba, xWords * W, yWords * 4, wordX, wordY);
    }
}

// --- images ---

Bool PvrtcDecodeImage(const Image &src, Image &dest) {
  if (!ImageTypeIsPvrtc(src.hwType)) return false;
  if (!dest.createTry(src.hwW, src.hwH, src.d, R8G8B8A8, IMAGE_SOFT, 1, false)) return false;
  Image &s = const_cast<Image &>(src); // locking changes the record, not the picture
  Bool ok = false;
  if (s.lock(IMAGE_LOCK_READ)) {
    Int bpp = src.hwType == PVRTC2 ? 2 : 4;
    // The slice must hold every word of dest's size.
    Long need = Long(dest.hwW) * dest.hwH * bpp / 8;
    if (s.slicePitch >= need) {
      Int depth = s.lockD < dest.hwD ? s.lockD : dest.hwD;
      for (Int z = 0; z < depth; z++)
        PvrtcDecompress(s.data + Long(z) * s.slicePitch, dest.data + Long(z) * dest.slicePitch, dest.hwW, dest.hwH, bpp);
      ok = true;
    }
    s.unlock();
  }
  // dest was created with the allocated size, so the picture's own size is put back here.
  dest.setLogicalSize(src.w, src.h, src.d);
  return ok;
}

Bool PvrtcEncodeImage(const Image &src, Image &dest) {
  if (!PvrtcCompressor || !ImageTypeIsPvrtc(dest.hwType)) return false;
  Image &s = const_cast<Image &>(src);
  if (!s.lock(IMAGE_LOCK_READ)) return false;
  if (!dest.lock(IMAGE_LOCK_WRITE)) {
    s.unlock();
    return false;
  }
  Bool ok = false;
  Image work;
  Int w = ImageMipWidth(dest.w, dest.h, 0, dest.hwType), h = ImageMipHeight(dest.w, dest.h, 0, dest.hwType);
  if (work.createTry(w, h, 1, R8G8B8A8, IMAGE_SOFT, 1, false) && src.lockW > 0 && src.lockH > 0) {
    ok = true;
    Bool two = dest.hwType == PVRTC2;
    Int bpp = ImageTypeOf(dest.hwType).bitPP;
    Int rows = ImageBlockRows(dest.w, dest.h, 0, dest.hwType), rowSize = ImagePitch(w, h, 0, dest.hwType);
    // Keeps the copy inside the block rows of the level that is locked.
    if (rows > ImageBlockRows(dest.hwW, dest.hwH, dest.lockMip, dest.hwType)) rows = ImageBlockRows(dest.hwW, dest.hwH, dest.lockMip, dest.hwType);
    Int depth = dest.lockD < 1 ? 1 : dest.lockD;
    for (Int z = depth - 1; z >= 0; z--) {
      // A source with fewer slices, columns or rows repeats its last one: with 5 columns and a
      // work width of 8, columns 5 to 7 take column 4.
      Int sz = z < src.lockD ? z : src.lockD - 1;
      for (Int y = 0; y < h; y++)
        for (Int x = 0; x < w; x++)
          work.color(x, y, src.getColor3D(x < src.lockW ? x : src.lockW - 1, y < src.lockH ? y : src.lockH - 1, sz));
      Byte *out = nullptr;
      Int size = 0;
      Bool done;
      {
        // The inner block limits the display lock to the compressor call, so copying and freeing
        // happen outside it.
        DisplayLockScope lock;
        done = PvrtcCompressor(w, h, work.data, two, &out, &size);
      }
      if (!done) {
        FreeBytes(out);
        ok = false;
        break;
      }
      // The byte count must match exactly before any row is read from out: 16 x 16 at 4 bits needs
      // 128 bytes, which is 4 block rows of 32.
      if (out && size == Long(w) * h * bpp / 8) {
        Int n = Int(dest.pitch) < rowSize ? Int(dest.pitch) : rowSize;
        for (Int r = 0; r < rows; r++) std::memcpy(dest.data + Long(z) * dest.slicePitch + Long(r) * dest.pitch, out + Long(r) * rowSize, size_t(n));
      } else {
        ok = false; // the other slices are still copied
      }
      FreeBytes(out);
    }
  }
  dest.unlock();
  s.unlock();
  return ok;
}

} // namespace KV
