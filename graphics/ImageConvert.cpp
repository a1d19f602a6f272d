// Image conversion and processing: copies between sizes, types and modes, the block codecs'
// dispatch, mip-map generation, halving, levels out and in, cube folding, crop, resize, zero, blur,
// normal maps and the colour operations.
// Sections: helpers, copy, codecs, halving and mip maps, levels, cubes, crop and resize, zero and
// blur, colour operations.
//
// The device has no filter of its own here: every level is made from the one above it by the
// engine's box filter, in Vec4 for high-precision types.
#include "graphics/Image.h"
#include "graphics/ImageCodecs.h"
#include "math/Color.h"
#include "math/Scalar.h"
#include "math/Vec.h"
#include "misc/App.h"
#include "misc/MemCommon.h"
#include "misc/Str.h"
#include "port/window/MouseInput.h"

#include <squish.h>

#include <cstring>
#include <utility>

namespace KV {

// --- helpers ---

namespace {

// Level 0 (or one level and face) locked for the scope; a software image is always locked.
struct LevelLock {
  // const_cast is needed because locking writes the image's lock fields, even when a caller only
  // reads a const image.
  Image &img;
  // Callers test this before touching pixels. EditPixels clears it to take over the unlock itself.
  Bool ok;
  LevelLock(const Image &i, Int lockMode, Int mip = 0, Int face = 0)
      : img(const_cast<Image &>(i)), ok(img.lock(lockMode, mip, face)) {}
  ~LevelLock() {
    // A failed lock is not undone, so a scope may end early at any point after construction.
    if (ok) img.unlock();
  }
};

// The cube face each slot of a strip holds (-X, +Z, +X, -Z, -Y, +Y).
const Int StripFaces[6] = {1, 4, 0, 5, 3, 2};

// Types whose channels are whole bytes: their raw bytes average as their colours do.
Bool ByteChannels(Int type) {
  switch (type) {
    case B8G8R8A8:
    case R8G8B8A8:
    case R8G8B8:
    case R8G8:
    case R8:
    case A8:
    case L8:
    case L8A8:
    case I8:
    case B8G8R8:
    case B8G8R8X8: return true;
  }
  return false;
}

Bool HighPrecision(Int type) { return ImageTypeOf(type).highPrecision != 0; }

// A compressed image's pixels as a one-level software B8G8R8A8 image.
Bool Decompressed(const Image &src, Image &out) { return src.copyTry(out, -1, -1, -1, B8G8R8A8, IMAGE_SOFT, 1, 1, false); }

// Runs work on the pixels of level 0 (a compressed image through a B8G8R8A8 software copy that is
// converted back to its type, mode and levels), then rebuilds the levels. False when nothing ran.
template <typename Work> Bool EditPixels(Image &img, Work work) {
  // An empty image, a failed decode or a failed lock returns before work is called.
  if (!img.is()) return false;
  if (img.compressed()) {
    Image soft;
    if (!Decompressed(img, soft)) return false;
    work(soft);
    // The edited copy has one level, so copyTry recompresses level 0 and makes the lower levels
    // again. Its result is the return value.
    return soft.copyTry(img, -1, -1, -1, img.type, img.mode, img.mips, 1, true);
  }
  LevelLock l(img, IMAGE_LOCK_READ_WRITE);
  if (!l.ok) return false;
  work(img);
  // The lock must end before updateMipMaps, which takes its own locks on the levels. Clearing ok
  // keeps the destructor from unlocking a second time.
  l.ok = false;
  img.unlock();
  img.updateMipMaps();
  return true;
}

Bool CopyableMode(Int mode) {
  return mode == IMAGE_2D || mode == IMAGE_3D || mode == IMAGE_SOFT || mode == IMAGE_SURF_SCRATCH || mode == IMAGE_SURF_SYSMEM ||
         mode == IMAGE_SURF;
}

// Levels of a full chain as copyTry counts them: PVRTC by its allocation, or its power-of-two sides.
Int FullChainOfSource(const Image &s) {
  if (ImageTypeIsPvrtc(s.hwType)) {
    // The longer allocated side decides the count: 256 has bit index 8, giving 9 levels. A side of
    // 0 is tested first because it has no highest bit.
    UInt m = UInt(Max(s.hwW, s.hwH));
    return m ? HighestBitIndex(m) + 1 : 0;
  }
  return TotalMipMaps(s.w, s.h, s.d);
}
Int FullChainOf(Int w, Int h, Int d, Int type) {
  // PVRTC sides are rounded up before counting, so 100 x 60 is counted as 128 x 64.
  if (ImageTypeIsPvrtc(type)) return TotalMipMaps(Int(PowerOf2AtLeast(UInt(w))), Int(PowerOf2AtLeast(UInt(h))), d);
  return TotalMipMaps(w, h, d);
}

} // namespace

// --- copy ---

Bool Image::copyTry(Image &dest, Int w, Int h, Int d, Int type, Int mode, Int mips, Int filter, Bool allowSubstitute) const {
  // Copying an empty image counts as success and leaves dest empty.
  if (!is()) {
    dest.del();
    return true;
  }
  if (w <= 0) w = this->w;
  if (h <= 0) h = this->h;
  if (d <= 0) d = this->d;
  if (type <= 0) type = this->type;
  // Only a negative mode means "keep", unlike size and type where 0 does too, so a mode whose
  // constant is 0 can still be requested.
  if (mode < 0) mode = this->mode;
  if (type >= IMAGE_TYPES) return false;
  Bool sameSize = w == this->w && h == this->h && d == this->d;
  // A negative count follows the source. At the same size it is kept, and at another size a
  // partial chain or a single level keeps its count, while a full chain becomes the full chain of
  // the new size: 256 x 256 with 9 levels copied to 64 x 64 gets 7.
  if (mips < 0) {
    if (sameSize) mips = this->mips;
    else if (this->mips < FullChainOfSource(*this)) mips = this->mips;
    else if (this->mips == 1) mips = 1;
    else mips = FullChainOf(w, h, d, type);
  }
  // A software image holds one level, whatever was asked for.
  if (mode == IMAGE_SOFT) mips = 1;
  mips = ImageMipCount(w, h, d, type, mips);
  // Copying an image onto itself with nothing to change stops here, before a second image is
  // allocated.
  if (&dest == this && sameSize && type == this->type && mips == this->mips && mode == this->mode) return true;

  // A cube can only be copied from a cube. It goes through a flat software strip of its six faces
  // and is folded again in the new type.
  if (mode == IMAGE_CUBE) {
    if (this->mode != IMAGE_CUBE) return false;
    Image strip, cube;
    if (!strip.fromCube(*this, IMAGE_TYPE_NONE, IMAGE_SOFT) || !cube.toCube(strip, type)) return false;
    swap(dest, cube);
    return true;
  }
  if (!CopyableMode(mode) || !CopyableMode(this->mode)) return false;

  // The copy is built in a separate image and swapped in last, so dest may be this image and a
  // failure leaves dest as it was.
  Image target;
  if (!target.createTry(w, h, d, type, mode, mips, allowSubstitute)) return false;
  Bool ok;
  // The created hwType is compared, not the requested type, because a substitute may have been
  // chosen. Equal types at equal size copy raw rows, which spares compressed images a lossy decode
  // and encode.
  if (sameSize && target.hwType == hwType) {
    ok = copySoft(*this, target, 0);
  } else {
    const Image *src = this;
    Image decoded, resized;
    ok = true;
    // Only level 0 is decoded here; the lower levels are made again at the end.
    if (compressed()) {
      ok = DecodeBlocks(*this, decoded);
      src = &decoded;
    }
    if (ok && target.compressed()) {
      // The block encoders do not scale, so a change of size happens first, in an uncompressed
      // software image.
      if (src->w != w || src->h != h || src->d != d) {
        ok = resized.createTry(w, h, d, B8G8R8A8, IMAGE_SOFT, 1, false) && copySoft(*src, resized, filter);
        src = &resized;
      }
      ok = ok && EncodeBlocks(target, *src);
    } else if (ok) {
      ok = copySoft(*src, target, filter);
    }
  }
  if (!ok) return false;
  // Only level 0 has been filled so far. This must come before the swap hands the image to the
  // caller.
  target.updateMipMaps();
  swap(dest, target);
  return true;
}

Image &Image::copy(Image &dest, Int w, Int h, Int d, Int type, Int mode, Int mips, Int filter, Bool allowSubstitute) const {
  // For callers that can't go on without the copy: failure ends the program with a message in the
  // user's language.
  if (!copyTry(dest, w, h, d, type, mode, mips, filter, allowSubstitute))
    ExitWithError(App.language == LANG_POLISH ? u"Nie można skopiować tekstury" : u"Can't copy texture");
  return dest;
}

Bool Image::copySoft(const Image &src, Image &dest, Int filter) {
  // Returning early also avoids locking the same image twice.
  if (&src == &dest) return true;
  LevelLock a(src, IMAGE_LOCK_READ);
  if (!a.ok) return false;
  LevelLock b(dest, IMAGE_LOCK_WRITE);
  if (!b.ok) return false;
  const Image &s = src;
  Image &t = dest;
  // A locked depth of 0 counts as one slice, so flat images pass through the same loops as
  // volumes.
  Int sd = Max(1, s.lockD), td = Max(1, t.lockD);
  if (s.lockW == t.lockW && s.lockH == t.lockH && sd == td) {
    if (s.hwType == t.hwType) {
      // For compressed types this counts rows of blocks, not of pixels, and pitch is then the size
      // of one such row.
      Int rows = ImageBlockRows(s.lockW, s.lockH, 0, s.hwType);
      // The two images may pad their rows differently. Copying the shorter pitch keeps memcpy
      // inside both.
      UInt bytes = s.pitch < t.pitch ? s.pitch : t.pitch;
      for (Int z = 0; z < sd; z++)
        for (Int y = 0; y < rows; y++)
          std::memcpy(t.data + Long(z) * t.slicePitch + Long(y) * t.pitch, s.data + Long(z) * s.slicePitch + Long(y) * s.pitch, bytes);
    } else if (s.hwType == R8G8B8 && t.hwType == B8G8R8A8) {
      for (Int z = 0; z < sd; z++)
        for (Int y = 0; y < s.lockH; y++) {
          const Byte *p = s.data + Long(z) * s.slicePitch + Long(y) * s.pitch;
          Byte *q = t.data + Long(z) * t.slicePitch + Long(y) * t.pitch;
          for (Int x = 0; x < s.lockW; x++, p += 3, q += 4) {
            // The channel order is reversed, and the source has no alpha, so the pixel becomes
            // opaque.
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
            q[3] = 255;
          }
        }
    } else if (s.hwType == F32_3 && t.hwType == R8G8B8) {
      // The editor's material weights are saved this way, a whole world at a time: the per-pixel
      // path's conversions, without its type dispatch.
      for (Int z = 0; z < sd; z++)
        for (Int y = 0; y < s.lockH; y++) {
          const Byte *p = s.data + Long(z) * s.slicePitch + Long(y) * s.pitch;
          Byte *q = t.data + Long(z) * t.slicePitch + Long(y) * t.pitch;
          for (Int x = 0; x < s.lockW; x++, p += 12, q += 3)
            for (Int c = 0; c < 3; c++) {
              Flt v;
              // memcpy reads the float without assuming that the row is aligned for it.
              std::memcpy(&v, p + c * 4, 4);
              // ColorByte's rounding, inline: within 0..255 its clamp changes nothing.
              const Flt b = Sat(v) * 255;
              // b == b fails only for NaN, which must not reach the cast because converting NaN to
              // an integer is undefined. The sum is made in Dbl so that a value just under a half
              // isn't rounded up by float addition. An input of 0.5 gives 127.5 and is stored as
              // 128.
              q[c] = b == b ? Byte(Int(Dbl(b) + 0.5)) : ColorByte(b);
            }
        }
    } else if (HighPrecision(s.hwType) && HighPrecision(t.hwType)) {
      // Color holds bytes, so going through it would cut both sides to 8 bits per channel. When
      // either side is not high-precision, the byte path below is used instead.
      for (Int z = 0; z < sd; z++)
        for (Int y = 0; y < s.lockH; y++)
          for (Int x = 0; x < s.lockW; x++) t.color3DF(x, y, z, s.getColor3DF(x, y, z));
    } else {
      for (Int z = 0; z < sd; z++)
        for (Int y = 0; y < s.lockH; y++)
          for (Int x = 0; x < s.lockW; x++) t.color3D(x, y, z, s.getColor3D(x, y, z));
    }
    return true;
  }
  // Pixel centres align: dest pixel i samples the source at i * scale + (scale - 1) / 2.
  Flt sx = Flt(s.lockW) / t.lockW, sy = Flt(s.lockH) / t.lockH, sz = Flt(sd) / td;
  // Shrinking 4 pixels to 2 gives scale 2 and offset 0.5, so the samples lie at 0.5 and 2.5,
  // midway between source pixels. Enlarging 2 to 4 gives scale 0.5 and offset -0.25, so the first
  // sample lies just outside and relies on clamping.
  Flt ox = (sx - 1) / 2, oy = (sy - 1) / 2, oz = (sz - 1) / 2;
  // A8 takes alpha as the same-size copy does, not the red that the float forms read.
  Bool single = ImageTypeOf(t.type).channels <= 1 && t.hwType != A8, deep = sd > 1;
  for (Int z = 0; z < td; z++) {
    Flt fz = z * sz + oz;
    for (Int y = 0; y < t.lockH; y++) {
      Flt fy = y * sy + oy;
      for (Int x = 0; x < t.lockW; x++) {
        Flt fx = x * sx + ox;
        // Filter 0 takes the nearest pixel, 2 is cubic, and other values are linear. Depth is
        // interpolated only when the source has more than one slice.
        if (filter == 0) {
          Int ix = Clamp(Round(fx), 0, s.lockW - 1), iy = Clamp(Round(fy), 0, s.lockH - 1), iz = Clamp(Round(fz), 0, sd - 1);
          if (single) t.pixel3DF(x, y, z, s.getPixel3DF(ix, iy, iz));
          else t.color3DF(x, y, z, s.getColor3DF(ix, iy, iz));
        } else if (single) {
          Flt v = filter == 2 ? (deep ? s.pixel3DFCubic(fx, fy, fz, true) : s.pixelFCubic(fx, fy, true))
                              : (deep ? s.pixel3DFLinear(fx, fy, fz, true) : s.pixelFLinear(fx, fy, true));
          t.pixel3DF(x, y, z, v);
        } else {
          Vec4 v = filter == 2 ? (deep ? s.color3DFCubic(fx, fy, fz, true) : s.colorFCubic(fx, fy, true))
                               : (deep ? s.color3DFLinear(fx, fy, fz, true) : s.colorFLinear(fx, fy, true));
          t.color3DF(x, y, z, v);
        }
      }
    }
  }
  return true;
}

// --- codecs ---

Bool DecodeBlocks(const Image &src, Image &dest) {
  switch (src.hwType) {
    case DXT1:
    case DXT3:
    case DXT5: return DxtDecodeImage(src, dest);
    case PVRTC2:
    case PVRTC4: return PvrtcDecodeImage(src, dest);
    case ETC1: return Etc1DecodeImage(src, dest);
    default: return false;
  }
}

Bool EncodeBlocks(Image &dest, const Image &src) {
  switch (dest.hwType) {
    case DXT1:
    case DXT3:
    case DXT5: return EncodeDXT(src, dest, 0, true, false);
    case PVRTC2:
    case PVRTC4: return PvrtcEncodeImage(src, dest);
    case ETC1: return Etc1EncodeImage(src, dest, 0, true);
    default: return false;
  }
}

Bool EncodeDXT(const Image &src, Image &dest, Int quality, Bool perceptual, Bool weightByAlpha) {
  // The type is checked before anything is locked, since the flags below treat whatever is neither
  // DXT1 nor DXT3 as DXT5.
  if (!ImageTypeIsDxt(dest.hwType)) return false;
  LevelLock a(src, IMAGE_LOCK_READ);
  if (!a.ok) return false;
  LevelLock b(dest, IMAGE_LOCK_WRITE);
  if (!b.ok) return false;
  Int flags = dest.hwType == DXT1 ? squish::kDxt1 : dest.hwType == DXT3 ? squish::kDxt3 : squish::kDxt5;
  flags |= quality <= 0 ? squish::kColourRangeFit : quality == 1 ? squish::kColourClusterFit : squish::kColourIterativeClusterFit;
  if (weightByAlpha) flags |= squish::kWeightColourByAlpha;
  // libsquish takes the metric as channel weights; null is the uniform one.
  float perceptualMetric[3] = {0.2126f, 0.7152f, 0.0722f};
  float *metric = perceptual ? perceptualMetric : nullptr;
  // The step from one block to the next along a row: 16 pixels take 8 bytes in DXT1 and 16 bytes
  // in DXT3 and DXT5.
  Int blockBytes = dest.hwType == DXT1 ? 8 : 16;
  // Partial blocks count as whole ones: a width of 10 gives (10 + 3) / 4 = 3 blocks.
  Int bw = (dest.lockW + 3) / 4, bh = ImageBlockRows(dest.lockW, dest.lockH, 0, dest.hwType);
  Int depth = Max(1, dest.lockD);
  Int sw = src.lockW, sh = src.lockH;
  // 32-bit sources are read straight from their rows where a block lies inside them.
  Bool bgra = src.hwType == B8G8R8A8, rgba = src.hwType == R8G8B8A8;
  // One block in the layout libsquish reads: 16 pixels row by row, each as r, g, b, a.
  Byte pixels[64];
  for (Int z = 0; z < depth; z++)
    for (Int by = 0; by < bh; by++)
      for (Int bx = 0; bx < bw; bx++) {
        Int x0 = bx * 4, y0 = by * 4;
        // The direct copy reads four whole pixels from four rows, so the block must lie fully
        // inside the source. With a source 10 wide, blocks at 0 and 4 qualify, but the one at 8
        // would end at 12 and is read pixel by pixel.
        if ((bgra || rgba) && x0 + 4 <= sw && y0 + 4 <= sh && z < Max(1, src.lockD)) {
          for (Int y = 0; y < 4; y++) {
            // The factors are widened to Long before multiplying so that offsets in large images
            // don't overflow Int.
            const Byte *row = src.data + Long(z) * src.slicePitch + Long(y0 + y) * src.pitch + Long(x0) * 4;
            Byte *p = pixels + y * 16;
            std::memcpy(p, row, 16);
            // libsquish's BGRA flag reaches only its whole-image entry points.
            if (bgra)
              for (Int i = 0; i < 16; i += 4) std::swap(p[i], p[i + 2]);
          }
        } else {
          for (Int y = 0; y < 4; y++)
            for (Int x = 0; x < 4; x++) {
              Color c = src.getColor3D(x0 + x, y0 + y, z);
              Byte *p = pixels + (y * 4 + x) * 4;
              p[0] = c.r;
              p[1] = c.g;
              p[2] = c.b;
              p[3] = c.a;
            }
        }
        // by counts rows of blocks, and the destination's pitch spans one such row, so by is not
        // multiplied by 4.
        squish::Compress(pixels, dest.data + Long(z) * dest.slicePitch + Long(by) * dest.pitch + Long(bx) * blockBytes, flags, metric);
      }
  return true;
}

// --- halving and mip maps ---

namespace {

// dest (locked, half of src's sides, a side of 1 kept) from src (locked). A side of 1 repeats its
// pixel instead of reading outside, so thin levels keep their colour.
void Halve(const Image &s, Image &t, Byte alphaWeight, Bool keepCoverage) {
  Int sw = s.lockW, sh = s.lockH, sd = Max(1, s.lockD);
  Int tw = t.lockW, th = t.lockH, td = Max(1, t.lockD);
  Bool deep = sd > 1;
  // These helpers map a destination coordinate to its two source coordinates; on a side of 1 both
  // are 0. An odd side drops its last line: 5 pixels become 2, read from 0..1 and 2..3, and pixel
  // 4 is not used.
  auto X1 = [&](Int x) { return sw > 1 ? 2 * x + 1 : 0; };
  auto Y1 = [&](Int y) { return sh > 1 ? 2 * y + 1 : 0; };
  auto Z1 = [&](Int z) { return sd > 1 ? 2 * z + 1 : 0; };
  auto X0 = [&](Int x) { return sw > 1 ? 2 * x : 0; };
  auto Y0 = [&](Int y) { return sh > 1 ? 2 * y : 0; };
  auto Z0 = [&](Int z) { return sd > 1 ? 2 * z : 0; };
  // With equal types and whole-byte channels the averages don't depend on channel order, so raw
  // bytes are enough. Alpha weighting and coverage need to know which byte is alpha and take the
  // last path.
  if (!alphaWeight && !keepCoverage && s.hwType == t.hwType && ByteChannels(s.hwType)) {
    Int bpp = s.bytePP;
    for (Int z = 0; z < td; z++)
      for (Int y = 0; y < th; y++) {
        const Byte *r0 = s.data + Long(Z0(z)) * s.slicePitch + Long(Y0(y)) * s.pitch;
        const Byte *r1 = s.data + Long(Z0(z)) * s.slicePitch + Long(Y1(y)) * s.pitch;
        Byte *q = t.data + Long(z) * t.slicePitch + Long(y) * t.pitch;
        if (!deep) {
          // This loop reads the right neighbour at c + 4 directly, which is valid only when the
          // row has more than one pixel. A width of 1 goes through X0 and X1 instead.
          if (sw > 1 && bpp == 4) {
            for (Int x = 0; x < tw; x++, r0 += 8, r1 += 8, q += 4)
              for (Int c = 0; c < 4; c++) q[c] = Byte((r0[c] + r0[c + 4] + r1[c] + r1[c + 4] + 2) >> 2);
          } else {
            for (Int x = 0; x < tw; x++)
              for (Int c = 0; c < bpp; c++) {
                Int a = X0(x) * bpp + c, b = X1(x) * bpp + c;
                // Adding half the divisor rounds to nearest: 1, 2, 2, 2 sum to 7, and (7 + 2) >> 2
                // is 2 where plain truncation would give 1.
                q[x * bpp + c] = Byte((r0[a] + r0[b] + r1[a] + r1[b] + 2) >> 2);
              }
          }
        } else {
          // For a volume the same two rows are also read from the second slice, making eight
          // samples, so the rounding term is 4 and the shift 3.
          const Byte *r2 = s.data + Long(Z1(z)) * s.slicePitch + Long(Y0(y)) * s.pitch;
          const Byte *r3 = s.data + Long(Z1(z)) * s.slicePitch + Long(Y1(y)) * s.pitch;
          for (Int x = 0; x < tw; x++)
            for (Int c = 0; c < bpp; c++) {
              Int a = X0(x) * bpp + c, b = X1(x) * bpp + c;
              q[x * bpp + c] = Byte((r0[a] + r0[b] + r1[a] + r1[b] + r2[a] + r2[b] + r3[a] + r3[b] + 4) >> 3);
            }
        }
      }
    return;
  }
  // Averaging in floats keeps the precision that the Color path below would lose.
  if (!alphaWeight && !keepCoverage && HighPrecision(s.hwType)) {
    for (Int z = 0; z < td; z++)
      for (Int y = 0; y < th; y++)
        for (Int x = 0; x < tw; x++) {
          Vec4 sum = s.getColor3DF(X0(x), Y0(y), Z0(z));
          sum += s.getColor3DF(X1(x), Y0(y), Z0(z));
          sum += s.getColor3DF(X0(x), Y1(y), Z0(z));
          sum += s.getColor3DF(X1(x), Y1(y), Z0(z));
          if (deep) {
            sum += s.getColor3DF(X0(x), Y0(y), Z1(z));
            sum += s.getColor3DF(X1(x), Y0(y), Z1(z));
            sum += s.getColor3DF(X0(x), Y1(y), Z1(z));
            sum += s.getColor3DF(X1(x), Y1(y), Z1(z));
          }
          sum *= deep ? 0.125f : 0.25f;
          t.color3DF(x, y, z, sum);
        }
    return;
  }
  for (Int z = 0; z < td; z++)
    for (Int y = 0; y < th; y++)
      for (Int x = 0; x < tw; x++) {
        Color c[8];
        Int n = deep ? 8 : 4;
        c[0] = s.getColor3D(X0(x), Y0(y), Z0(z));
        c[1] = s.getColor3D(X1(x), Y0(y), Z0(z));
        c[2] = s.getColor3D(X0(x), Y1(y), Z0(z));
        c[3] = s.getColor3D(X1(x), Y1(y), Z0(z));
        if (deep) {
          c[4] = s.getColor3D(X0(x), Y0(y), Z1(z));
          c[5] = s.getColor3D(X1(x), Y0(y), Z1(z));
          c[6] = s.getColor3D(X0(x), Y1(y), Z1(z));
          c[7] = s.getColor3D(X1(x), Y1(y), Z1(z));
        }
        // The shift divides by the number of samples, 4 or 8, and round is half of that number.
        Int shift = deep ? 3 : 2, round = n / 2;
        UInt r = 0, g = 0, b = 0, a = 0;
        for (Int i = 0; i < n; i++) r += c[i].r, g += c[i].g, b += c[i].b, a += c[i].a;
        Color out(Byte((r + round) >> shift), Byte((g + round) >> shift), Byte((b + round) >> shift), Byte((a + round) >> shift));
        // Weighting by alpha keeps the colour of transparent pixels from bleeding into visible
        // ones. One red pixel (255, alpha 255) among three black ones with alpha 0 gives red 255,
        // not the plain mean of 64. When all alphas are 0 there is nothing to divide by, and the
        // plain mean colour stays.
        if (alphaWeight && a > 0) {
          UInt wr = 0, wg = 0, wb = 0;
          for (Int i = 0; i < n; i++) wr += UInt(c[i].r) * c[i].a, wg += UInt(c[i].g) * c[i].a, wb += UInt(c[i].b) * c[i].a;
          out.r = Byte((wr + (a >> 1)) / a);
          out.g = Byte((wg + (a >> 1)) / a);
          out.b = Byte((wb + (a >> 1)) / a);
        } else if (alphaWeight) {
          out.a = 0;
        }
        if (keepCoverage && !deep) {
          // Each pair is merged at 60% of the way from its lower to its higher alpha, so small
          // opaque details fade more slowly than in a plain mean. Alphas 255, 0, 0, 0 give 153 and
          // 0 for the two pairs, then 92, where the mean is 64. Volumes keep the plain mean.
          auto Pair = [](Flt p, Flt q) { Flt lo = Min(p, q), hi = Max(p, q); return lo + 0.6f * (hi - lo); };
          Flt p0 = Pair(c[0].a, c[1].a), p1 = Pair(c[2].a, c[3].a);
          out.a = Byte(Clamp(Round(Pair(p0, p1)), 0, 255));
        }
        t.color3D(x, y, z, out);
      }
}

// A level's pixels in place: the raw block rows of one level of img into a software image of the
// same hwType (min pitches, min rows, every slice).
Bool RawLevel(const Image &img, Int mip, Int face, Image &out) {
  LevelLock l(img, IMAGE_LOCK_READ, mip, face);
  if (!l.ok) return false;
  // Each level halves the sides down to at least 1. Depth shrinks only in volumes.
  Int lw = Max(1, img.w >> mip), lh = Max(1, img.h >> mip), ld = img.mode == IMAGE_3D ? Max(1, img.d >> mip) : 1;
  // A software image has a single level, so its own size is used unshifted.
  if (img.mode == IMAGE_SOFT) lw = img.w, lh = img.h, ld = img.d;
  if (!out.createTry(lw, lh, ld, img.hwType, IMAGE_SOFT, 1, false)) return false;
  // The allocated height and pitch of the two images can differ, so the smaller row count and the
  // smaller pitch are used to keep the copy inside both.
  Int rows = Min(ImageBlockRows(lw, lh, 0, img.hwType), ImageBlockRows(img.hwW, img.hwH, mip, img.hwType));
  UInt bytes = out.pitch < img.pitch ? out.pitch : img.pitch;
  Int depth = Min(ld, Max(1, img.lockD));
  for (Int z = 0; z < depth; z++)
    for (Int y = 0; y < rows; y++)
      std::memcpy(out.data + Long(z) * out.slicePitch + Long(y) * out.pitch, img.data + Long(z) * img.slicePitch + Long(y) * img.pitch, bytes);
  return true;
}

} // namespace

Image &Image::updateMipMaps(Bool alphaWeight, Bool keepCoverage) {
  // An image with one level returns at once. This also ends the recursion through injectMipMap and
  // copyTry, whose converted copies have one level.
  if (mips <= 1 || !is()) return *this;
  Int faces = mode == IMAGE_CUBE ? 6 : 1;
  if (!compressed()) {
    // A second record of the same texture holds the lock of the level below, so each level is
    // made straight from the one above without copies.
    Image below;
    if (below.share(*this)) {
      for (Int face = faces - 1; face >= 0; face--)
        for (Int i = 1; i < mips; i++) {
          // Both locks end with each pass of the loop, so level i is released after writing and
          // before the next pass reads it as the level above.
          LevelLock above(*this, IMAGE_LOCK_READ, i - 1, face), level(below, IMAGE_LOCK_WRITE, i, face);
          if (!above.ok || !level.ok) return *this;
          // Both records name the same texture, but the lock fields of this one point at level i -
          // 1 and those of below at level i.
          Halve(*this, below, alphaWeight, keepCoverage);
        }
      return *this;
    }
  }
  // Compressed images are averaged as B8G8R8A8, and injectMipMap compresses each finished level.
  Int work = compressed() ? B8G8R8A8 : hwType;
  for (Int face = faces - 1; face >= 0; face--) {
    Image prev;
    if (compressed()) {
      if (!extractMipMap(prev, B8G8R8A8, IMAGE_SOFT, 0, face)) return *this;
    } else if (!RawLevel(*this, 0, face, prev)) {
      return *this;
    }
    for (Int i = 1; i < mips; i++) {
      Image next;
      if (!next.createTry(Max(1, prev.w / 2), Max(1, prev.h / 2), Max(1, prev.d / 2), work, IMAGE_SOFT, 1, false)) return *this;
      // prev stays the uncompressed level, not one read back from the image, so compression loss
      // does not build up from level to level.
      Halve(prev, next, alphaWeight, keepCoverage);
      // A failure stops the work; levels already written stay, and the rest keep their old
      // content.
      if (!injectMipMap(next, i, face)) return *this;
      swap(prev, next);
    }
  }
  return *this;
}

Image &Image::downSample(Byte alphaWeight, Bool keepCoverage) {
  // A single pixel can't be halved further.
  if (!is() || (w <= 1 && h <= 1 && d <= 1)) return *this;
  Image soft;
  const Image *src = this;
  if (compressed()) {
    if (!Decompressed(*this, soft)) return *this;
    src = &soft;
  }
  Image result;
  // A compressed image is halved as its software copy with one level; its chain is made during the
  // conversion back.
  result.create(Max(1, w / 2), Max(1, h / 2), Max(1, d / 2), src->type, src->mode, compressed() ? 1 : mips);
  {
    // The inner scope releases both images before updateMipMaps locks the result again.
    LevelLock a(*src, IMAGE_LOCK_READ), b(result, IMAGE_LOCK_WRITE);
    if (!a.ok || !b.ok) return *this;
    Halve(*src, result, alphaWeight, keepCoverage);
  }
  result.updateMipMaps();
  // This image is still unchanged here, so its own type, mode and level count guide the
  // conversion, and a failure leaves it whole.
  if (compressed()) {
    Image back;
    if (!result.copyTry(back, -1, -1, -1, type, mode, mips, 1, true)) return *this;
    swap(*this, back);
  } else {
    swap(*this, result);
  }
  return *this;
}

// --- levels ---

Bool Image::extractMipMap(Image &dest, Int type, Int mode, Int mip, Int face) const {
  if (mip < 0 || mip >= mips) return false;
  Image raw, out;
  if (!RawLevel(*this, mip, face, raw)) return false;
  if (type <= 0) type = this->type;
  if (mode < 0) mode = this->mode;
  // A single face is flat, and copyTry refuses to make a cube from an image that isn't one, so the
  // result becomes a software image.
  if (mode == IMAGE_CUBE) mode = IMAGE_SOFT;
  // The raw level carries hwType; it reads as the image's type where no conversion is asked.
  if (!raw.copyTry(out, -1, -1, -1, type, mode, 1, 1, true)) return false;
  // Swapping last lets dest be this image.
  swap(dest, out);
  return true;
}

Bool Image::injectMipMap(const Image &src, Int mip, Int face) {
  if (mip < 0 || mip >= mips || !src.is()) return false;
  // The target level's size, by the same rule as in RawLevel.
  Int lw = Max(1, w >> mip), lh = Max(1, h >> mip), ld = mode == IMAGE_3D ? Max(1, d >> mip) : 1;
  if (mode == IMAGE_SOFT) lw = w, lh = h, ld = d;
  Image converted;
  const Image *s = &src;
  // A source that already has the level's size and hwType is copied as it is. Others are scaled
  // and converted first, with no substitute type allowed, because the rows below are copied as raw
  // bytes.
  if (!(src.mode == IMAGE_SOFT && src.hwType == hwType && src.w == lw && src.h == lh && src.d == ld)) {
    if (!src.copyTry(converted, lw, lh, ld, hwType, IMAGE_SOFT, 1, 1, false)) return false;
    s = &converted;
  }
  LevelLock l(*this, IMAGE_LOCK_WRITE, mip, face);
  if (!l.ok) return false;
  // Source and level may be allocated with different heights and pitches, so the copy again takes
  // the smaller of each.
  Int rows = Min(ImageBlockRows(s->hwW, s->hwH, 0, hwType), ImageBlockRows(hwW, hwH, mip, hwType));
  UInt bytes = s->pitch < pitch ? s->pitch : pitch;
  Int depth = Min(Max(1, s->d), Max(1, lockD));
  for (Int z = 0; z < depth; z++)
    for (Int y = 0; y < rows; y++)
      std::memcpy(data + Long(z) * slicePitch + Long(y) * pitch, s->data + Long(z) * s->slicePitch + Long(y) * s->pitch, bytes);
  return true;
}

// --- cubes ---

Bool Image::toCube(const Image &src, Int type) {
  if (!src.is() || src.mode == IMAGE_CUBE) return false;
  if (type <= 0) type = src.type;
  Image cube;
  if (!cube.createCubeTry(src.h, type, 1, true)) return false;
  // The shape decides how the source is read. 1536 x 256 has a ratio of 6 and is cut into six
  // slots; 512 x 256 has a ratio of 2, so the whole picture goes onto each face, scaled to the
  // square by injectMipMap.
  if (Flt(src.w) / src.h < 3.5f) {
    for (Int f = 0; f < 6; f++)
      if (!cube.injectMipMap(src, 0, f)) return false;
  } else {
    Image soft;
    const Image *s = &src;
    // crop would decode a compressed source on each call, so it is decoded once here for all six
    // slots.
    if (src.compressed()) {
      if (!Decompressed(src, soft)) return false;
      s = &soft;
    }
    for (Int n = 0; n < 6; n++) {
      Image slot;
      // Multiplying before dividing spreads the remainder when the width is not a multiple of 6:
      // at 100 the slots start at 0, 16, 33, 50, 66 and 83, each 16 wide.
      s->crop(slot, n * s->w / 6, 0, 0, s->w / 6, s->h, 1);
      if (!slot.is() || !cube.injectMipMap(slot, 0, StripFaces[n])) return false;
    }
  }
  swap(*this, cube);
  return true;
}

Bool Image::fromCube(const Image &cube, Int type, Int mode) {
  if (cube.mode != IMAGE_CUBE || !cube.is()) return false;
  if (type < 1) type = cube.type;
  // The strip is flat, so a request for cube mode is answered with a software image.
  if (mode == IMAGE_CUBE) mode = IMAGE_SOFT;
  Int c = cube.h;
  Image strip;
  // Faces are pasted at pixel offsets, which block-compressed data doesn't allow. A compressed
  // type is therefore assembled as B8G8R8A8 and compressed once by the final copy.
  Int stripType = ImageTypeOf(type).compressed ? B8G8R8A8 : type;
  if (!strip.createTry(6 * c, c, 1, stripType, IMAGE_SOFT, 1, true)) return false;
  for (Int n = 0; n < 6; n++) {
    Image face;
    // The strip may have been given a substitute type, so faces are asked for in its actual
    // hwType. The check that they got it is needed because their rows are pasted as raw bytes.
    if (!cube.extractMipMap(face, strip.hwType, IMAGE_SOFT, 0, StripFaces[n]) || face.hwType != strip.hwType) return false;
    Int bytes = Min(Int(face.pitch), c * strip.bytePP);
    // Slot n starts n * c pixels into each row of the strip.
    for (Int y = 0; y < Min(c, face.h); y++)
      std::memcpy(strip.data + Long(y) * strip.pitch + Long(n) * c * strip.bytePP, face.data + Long(y) * face.pitch, size_t(bytes));
  }
  return strip.copyTry(*this, -1, -1, -1, type, mode, -1, 1, true);
}

// --- crop and resize ---

Image &Image::crop(Image &dest, Int x, Int y, Int z, Int w, Int h, Int d) const {
  w = Max(w, 0), h = Max(h, 0), d = Max(d, 0);
  // Cropping an image to its own full extent in place changes nothing, so the copy and the new
  // levels are skipped.
  if (&dest == this && x == 0 && y == 0 && z == 0 && w == this->w && h == this->h && d == this->d) return dest;
  Image soft, out;
  const Image *s = this;
  if (compressed()) {
    if (!Decompressed(*this, soft)) return dest;
    s = &soft;
  }
  if (!out.createTry(w, h, d, s->type, s->mode, s->mips > 1 ? 0 : 1, true) || !out.is()) {
    // An empty region empties dest, while other failures leave dest unchanged.
    if (w == 0 || h == 0 || d == 0) dest.del();
    return dest;
  }
  {
    LevelLock a(*s, IMAGE_LOCK_READ), b(out, IMAGE_LOCK_WRITE);
    if (!a.ok || !b.ok) return dest;
    // Raw values are copied only when the types match and a pixel fits in 4 bytes; larger pixels
    // and substituted types go through floats.
    Bool raw = s->hwType == out.hwType && s->bytePP <= 4, single = ImageTypeOf(s->type).channels <= 1;
    for (Int k = 0; k < out.lockD; k++)
      for (Int j = 0; j < out.lockH; j++)
        for (Int i = 0; i < out.lockW; i++) {
          if (raw) out.pixel3D(i, j, k, s->getPixel3D(x + i, y + j, z + k));
          else if (single) out.pixel3DF(i, j, k, s->getPixel3DF(x + i, y + j, z + k));
          else out.color3DF(i, j, k, s->getColor3DF(x + i, y + j, z + k));
        }
  }
  // The locks ended with the scope above, so the levels can now be locked and rebuilt. The swap
  // comes last because dest may be this image.
  out.updateMipMaps();
  swap(dest, out);
  return dest;
}

Image &Image::resize(Int w, Int h, Int filter, Bool alignCorners) {
  w = Max(w, 0), h = Max(h, 0);
  if (!is() || (w == this->w && h == this->h)) return *this;
  Image soft;
  const Image *s = this;
  if (compressed()) {
    if (!Decompressed(*this, soft)) return *this;
    s = &soft;
  }
  // A side of 0 empties the image instead of failing.
  if (w == 0 || h == 0) return del();
  Image out;
  out.create(w, h, 1, s->type, s->mode, mips > 1 ? 0 : 1);
  {
    LevelLock a(*s, IMAGE_LOCK_READ), b(out, IMAGE_LOCK_WRITE);
    if (!a.ok || !b.ok) return *this;
    // A new side of 1 has no corners to align: it samples as without alignment.
    auto Axis = [&](Int oldSide, Int newSide, Flt &scale, Flt &offset) {
      // Aligned corners map the first and last pixels onto each other: 5 to 3 gives scale 2 and
      // samples 0, 2 and 4. Without alignment the scale is 5/3 and the samples lie near 0.33, 2
      // and 3.67. The test for a side above 1 also avoids dividing by zero.
      if (alignCorners && newSide > 1) {
        scale = Flt(oldSide - 1) / (newSide - 1);
        offset = 0;
      } else {
        scale = Flt(oldSide) / newSide;
        offset = (scale - 1) / 2;
      }
    };
    Flt sx, sy, ox, oy;
    Axis(s->w, w, sx, ox);
    Axis(s->h, h, sy, oy);
    Bool single = ImageTypeOf(hwType).channels <= 1;
    for (Int y = 0; y < h; y++)
      for (Int x = 0; x < w; x++) {
        Flt fx = x * sx + ox, fy = y * sy + oy;
        if (filter == 0) {
          Int ix = Clamp(Round(fx), 0, s->lockW - 1), iy = Clamp(Round(fy), 0, s->lockH - 1);
          if (single) out.pixelF(x, y, s->getPixelF(ix, iy));
          else out.colorF(x, y, s->getColorF(ix, iy));
        } else if (single) {
          out.pixelF(x, y, filter == 2 ? s->pixelFCubic(fx, fy, true) : s->pixelFLinear(fx, fy, true));
        } else {
          out.colorF(x, y, filter == 2 ? s->colorFCubic(fx, fy, true) : s->colorFLinear(fx, fy, true));
        }
      }
  }
  out.updateMipMaps();
  // The resized pixels are compressed again in the old type and mode; this image is replaced only
  // if that succeeds.
  if (compressed()) {
    Image back;
    if (!out.copyTry(back, -1, -1, -1, type, mode, mips > 1 ? 0 : 1, 1, true)) return *this;
    swap(*this, back);
  } else {
    swap(*this, out);
  }
  return *this;
}

// --- zero and blur ---

Image &Image::zero() {
  // Render targets and the modes declared after IMAGE_SURF are left alone, so this test depends on
  // the order of the mode constants.
  if (!is() || mode == IMAGE_RT || mode > IMAGE_SURF) return *this;
  if (mode == IMAGE_SOFT) {
    // A software image's memory can be written without a lock, and it has one level, so a single
    // fill covers its allocated slices.
    std::memset(data, 0, size_t(slicePitch) * Max(1, hwD));
    return *this;
  }
  Int faces = mode == IMAGE_CUBE ? 6 : 1;
  for (Int m = 0; m < mips; m++)
    for (Int f = 0; f < faces; f++) {
      // Each level of each face needs its own lock. One that can't be locked is skipped and the
      // others are still cleared.
      LevelLock l(*this, IMAGE_LOCK_WRITE, m, f);
      if (l.ok) std::memset(data, 0, size_t(slicePitch) * Max(1, lockD));
    }
  return *this;
}

namespace {

// One blur pass along axis 0 (x), 1 (y) or 2 (z) of locked s into locked t of the same size.
void BlurPass(const Image &s, Image &t, Int axis, Int range, Bool clampEdges) {
  // The window covers range pixels on each side plus the centre. Range comes from a Byte, so at
  // most 2 * 255 + 1 weights are needed, the size of the arrays.
  Int n = 2 * range + 1;
  Flt weights[2 * 255 + 1];
  Int byteWeights[2 * 255 + 1];
  for (Int k = -range; k <= range; k++) {
    // Dividing by range + 1 keeps the outermost samples short of the falloff's end at 1: with
    // range 1 they sit at 0.5 and still count.
    weights[k + range] = WyvillFalloff(Flt(k) / (range + 1));
    byteWeights[k + range] = Round(weights[k + range] * 255);
  }
  Int size[3] = {s.lockW, s.lockH, Max(1, s.lockD)};
  Bool precise = HighPrecision(s.hwType);
  for (Int z = 0; z < size[2]; z++)
    for (Int y = 0; y < size[1]; y++)
      for (Int x = 0; x < size[0]; x++) {
        Int p[3] = {x, y, z};
        Vec4 sumF(0, 0, 0, 0);
        Flt totalF = 0;
        UInt sum[4] = {}, total = 0;
        for (Int i = 0; i < n; i++) {
          Int q[3] = {x, y, z};
          Int c = p[axis] + i - range;
          if (c < 0 || c >= size[axis]) {
            // With clampEdges, samples outside are dropped and the division by the total weight
            // makes up for them. Otherwise they wrap around.
            if (clampEdges) continue;
            // The remainder of a negative number is not positive in C++, so the size is added and
            // the remainder taken again: on a side of 4, -1 becomes 3 and so does -5.
            c = ((c % size[axis]) + size[axis]) % size[axis];
          }
          q[axis] = c;
          if (precise) {
            Vec4 v = s.getColor3DF(q[0], q[1], q[2]);
            v *= weights[i];
            sumF += v;
            totalF += weights[i];
          } else {
            Color col = s.getColor3D(q[0], q[1], q[2]);
            // The largest possible sum is 511 samples * 255 * 255, about 33 million, which fits in
            // 32 bits.
            UInt wgt = UInt(byteWeights[i]);
            sum[0] += col.r * wgt, sum[1] += col.g * wgt, sum[2] += col.b * wgt, sum[3] += col.a * wgt;
            total += wgt;
          }
        }
        if (precise) {
          // Only the weights of samples actually used are in the total, so brightness holds up to
          // the edges.
          if (totalF > 0) sumF /= totalF;
          t.color3DF(x, y, z, sumF);
        } else {
          if (!total) total = 1;
          t.color3D(x, y, z, Color(Byte((sum[0] + total / 2) / total), Byte((sum[1] + total / 2) / total),
                                   Byte((sum[2] + total / 2) / total), Byte((sum[3] + total / 2) / total)));
        }
      }
}

Image &BlurAxis(Image &img, Int axis, Byte range, Bool clampEdges) {
  Int side = axis == 0 ? img.w : axis == 1 ? img.h : img.d;
  // A side of 1 has no neighbours to blend. Compressed images are returned unchanged; only blur
  // decodes them.
  if (!range || !img.is() || side <= 1 || img.compressed()) return img;
  Image out;
  // The pass needs a separate target, because each pixel reads neighbours that must still hold
  // their old values.
  out.create(img.w, img.h, img.d, img.type, img.mode, img.mips);
  {
    LevelLock a(img, IMAGE_LOCK_READ), b(out, IMAGE_LOCK_WRITE);
    if (!a.ok || !b.ok) return img;
    BlurPass(img, out, axis, range, clampEdges);
  }
  out.updateMipMaps();
  Image::swap(img, out);
  return img;
}

} // namespace

Image &Image::blurX(Byte range, Bool clampEdges) { return BlurAxis(*this, 0, range, clampEdges); }
Image &Image::blurY(Byte range, Bool clampEdges) { return BlurAxis(*this, 1, range, clampEdges); }
Image &Image::blurZ(Byte range, Bool clampEdges) { return BlurAxis(*this, 2, range, clampEdges); }

// Three passes along one axis each replace one pass over a whole box of neighbours, so the work
// per pixel grows with range and not with its cube.
Image &Image::blur(Byte range, Bool clampEdges) {
  if (!range || !is()) return *this;
  if (compressed()) {
    Image soft;
    if (!Decompressed(*this, soft)) return *this;
    // All three passes run on one decoded copy, so the image is compressed again only once.
    soft.blurX(range, clampEdges).blurY(range, clampEdges).blurZ(range, clampEdges);
    soft.copyTry(*this, -1, -1, -1, type, mode, mips, 1, true);
    return *this;
  }
  return blurX(range, clampEdges).blurY(range, clampEdges).blurZ(range, clampEdges);
}

// --- colour operations ---

Image &Image::bumpToNormal(Image &dest, Flt scale) const {
  if (!is()) return dest;
  Image soft, out;
  const Image *s = this;
  if (compressed()) {
    if (!Decompressed(*this, soft)) return dest;
    s = &soft;
  }
  if (!out.createTry(w, h, 1, B8G8R8A8, mode, 0, true)) return dest;
  {
    LevelLock a(*s, IMAGE_LOCK_READ), b(out, IMAGE_LOCK_WRITE);
    if (!a.ok || !b.ok) return dest;
    const ImageTypeRow &row = ImageTypeOf(type);
    Bool single = row.channels <= 1;
    // One-channel heights by value (float types hold floats, not bits); others by their red byte.
    auto V = [&](Int x, Int y) {
      // Neighbours wrap around, so the normals of a tiling height map match across its edges: x =
      // -1 on a width of 4 reads column 3.
      x = (x + s->w) % s->w, y = (y + s->h) % s->h;
      if (single) {
        if (HighPrecision(s->hwType)) return s->getPixelF(x, y);
        // Whole-number heights are scaled to 0..1 by the largest value of their size, 255 for one
        // byte and 65535 for two. The shift is made in ULong because it reaches 32 bits for 4-byte
        // pixels.
        Dbl max = Dbl((ULong(1) << (8 * Min(4, Int(s->bytePP)))) - 1);
        return Flt(Dbl(s->getPixel(x, y)) / max);
      }
      return s->getColor(x, y).r / 255.0f;
    };
    for (Int y = 0; y < h; y++)
      for (Int x = 0; x < w; x++) {
        Flt dx = scale * (V(x - 1, y) - V(x + 1, y)), dy = scale * (V(x, y - 1) - V(x, y + 1));
        // The differences span two pixels, hence the 2 in z. With scale 1, a left neighbour of 1
        // and a right one of 0 give (1, 0, 2), normalised to about (0.447, 0, 0.894) and stored as
        // 185, 128, 242.
        Vec n = Normalize(Vec(dx, dy, 2));
        // Alpha keeps the height itself, so a shader can read it along with the normal.
        Byte a = single ? Byte(Clamp(Round(V(x, y) * 255), 0, 255)) : s->getColor(x, y).r;
        out.color(x, y, Color(Byte(Round(n.x * 127) + 128), Byte(Round(n.y * 127) + 128), Byte(Round(n.z * 127) + 128), a));
      }
  }
  out.updateMipMaps();
  swap(dest, out);
  return dest;
}

Bool Image::colorRange(Vec4 &min, Vec4 &max) const {
  // The outputs are cleared first, so they hold zeros when the function returns false.
  min = max = Vec4(0, 0, 0, 0);
  if (!is()) return false;
  Image soft;
  const Image *s = this;
  if (compressed()) {
    if (!Decompressed(*this, soft)) return false;
    s = &soft;
  }
  LevelLock l(*s, IMAGE_LOCK_READ);
  if (!l.ok) return false;
  Bool first = true;
  for (Int z = 0; z < Max(1, s->lockD); z++)
    for (Int y = 0; y < s->lockH; y++)
      for (Int x = 0; x < s->lockW; x++) {
        Vec4 c = s->getColor3DF(x, y, z);
        // The first pixel sets both ends. Starting from the zeros above would force 0 into the
        // range of an image that doesn't contain it.
        if (first) {
          min = max = c;
          first = false;
          continue;
        }
        min = Vec4(Min(min.x, c.x), Min(min.y, c.y), Min(min.z, c.z), Min(min.w, c.w));
        max = Vec4(Max(max.x, c.x), Max(max.y, c.y), Max(max.z, c.z), Max(max.w, c.w));
      }
  return true;
}

Image &Image::mulAdd(const Vec4 &mul, const Vec4 &add) {
  // The arithmetic runs on floats per channel, and EditPixels takes care of locking, compressed
  // types and the lower levels.
  EditPixels(*this, [&](Image &img) {
    for (Int z = 0; z < Max(1, img.lockD); z++)
      for (Int y = 0; y < img.lockH; y++)
        for (Int x = 0; x < img.lockW; x++) {
          Vec4 c = img.getColor3DF(x, y, z);
          img.color3DF(x, y, z, Vec4(c.x * mul.x + add.x, c.y * mul.y + add.y, c.z * mul.z + add.z, c.w * mul.w + add.w));
        }
  });
  return *this;
}

Image &Image::normalize(Bool r, Bool g, Bool b, Bool a) {
  Vec4 lo, hi;
  if (!colorRange(lo, hi)) return *this;
  Flt l[4] = {lo.x, lo.y, lo.z, lo.w}, u[4] = {hi.x, hi.y, hi.z, hi.w}, m[4], d[4];
  Bool on[4] = {r, g, b, a};
  for (Int i = 0; i < 4; i++) {
    // Each chosen channel is stretched to 0..1: a range of 0.25 to 0.75 gives m = 2 and d = -0.5.
    // A channel with a single value has no range to divide by and stays unchanged, as do channels
    // not asked for.
    if (on[i] && l[i] != u[i]) {
      m[i] = 1 / (u[i] - l[i]);
      d[i] = -m[i] * l[i];
    } else {
      m[i] = 1, d[i] = 0;
    }
  }
  return mulAdd(Vec4(m[0], m[1], m[2], m[3]), Vec4(d[0], d[1], d[2], d[3]));
}

Image &Image::alphaFromColor() {
  if (!is()) return *this;
  // A type without alpha has nowhere to store the result, so the image first becomes B8G8R8A8 in
  // the same mode with the same number of levels.
  if (!ImageTypeOf(type).alpha) copy(*this, -1, -1, -1, B8G8R8A8, mode, mips);
  EditPixels(*this, [](Image &img) {
    for (Int z = 0; z < Max(1, img.lockD); z++)
      for (Int y = 0; y < img.lockH; y++)
        for (Int x = 0; x < img.lockW; x++) {
          Color c = img.getColor3D(x, y, z);
          // The brightest channel becomes the alpha: (10, 200, 30) gets 200, and black becomes
          // fully transparent.
          c.a = Max(c.r, Max(c.g, c.b));
          img.color3D(x, y, z, c);
        }
  });
  return *this;
}

Image &Image::divideByAlpha() {
  if (!ImageTypeOf(type).alpha) return *this;
  EditPixels(*this, [](Image &img) {
    for (Int z = 0; z < Max(1, img.lockD); z++)
      for (Int y = 0; y < img.lockH; y++)
        for (Int x = 0; x < img.lockW; x++) {
          Color c = img.getColor3D(x, y, z);
          // With alpha 0 the colour can't be recovered, and dividing would fail, so the pixel is
          // left as it is.
          if (!c.a) continue;
          // This undoes a multiplication by alpha: red 64 at alpha 128 becomes 127. A channel
          // larger than its alpha would pass 255 and wrap in the Byte, so it is clamped: 200 at
          // alpha 100 gives 510, stored as 255.
          c.r = Byte(Min(c.r * 255 / c.a, 255));
          c.g = Byte(Min(c.g * 255 / c.a, 255));
          c.b = Byte(Min(c.b * 255 / c.a, 255));
          img.color3D(x, y, z, c);
        }
  });
  return *this;
}

Image &Image::fadeSmallMips() {
  if (mode != IMAGE_2D || !is()) return *this;
  const Color grey(128, 128, 128, 128);
  for (Int m = 0; m < mips; m++) {
    // The longer side picks the strength, so a long thin level fades like a square one of that
    // length.
    Int side = Max(Max(1, w >> m), Max(1, h >> m));
    if (side >= 256) continue;
    // The factor is the share of the level's own colour that remains. For a 512 x 512 image, 512
    // and 256 stay untouched, 128 keeps 66%, 64 keeps 33%, and the smaller ones turn plain grey. A
    // later updateMipMaps would replace the faded levels, so fading has to come after it.
    Flt factor = side >= 128 ? 0.66f : side >= 64 ? 0.33f : 0.0f;
    auto Fade = [&](Image &img) {
      for (Int y = 0; y < img.lockH; y++)
        for (Int x = 0; x < img.lockW; x++) img.color(x, y, ColorLerp(grey, img.getColor(x, y), factor));
    };
    if (compressed()) {
      Image level;
      // Compressed levels can't be edited in place, so each is decoded, faded and compressed back.
      // One that can't be read is skipped.
      if (!extractMipMap(level, B8G8R8A8, IMAGE_SOFT, m, 0)) continue;
      Fade(level);
      injectMipMap(level, m, 0);
    } else {
      LevelLock l(*this, IMAGE_LOCK_READ_WRITE, m, 0);
      if (l.ok) Fade(*this);
    }
  }
  return *this;
}

// --- cursor ---

MouseInput::Cursor *Image::toIcon() const {
  if (!is()) return nullptr;
  Image temp;
  const Image *src = this;
  if (w != 32 || h != 32) {
    // Other sizes are scaled with the linear filter into a 32 x 32 software copy; this image
    // itself isn't changed.
    copy(temp, 32, 32, 1, B8G8R8A8, IMAGE_SOFT, 1, 1, true);
    src = &temp;
  }
  LevelLock l(*src, IMAGE_LOCK_READ);
  if (!l.ok) return nullptr;
  Byte pixels[32 * 32 * 4];
  for (Int y = 0; y < 32; y++)
    for (Int x = 0; x < 32; x++) {
      Color c = src->getColor(x, y);
      Byte *p = pixels + (y * 32 + x) * 4;
      // The cursor's bytes are packed as b, g, r, a with no padding between rows, whatever the
      // source's type and pitch.
      p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = c.a;
    }
  return MouseInput::CreateCursor(pixels, 32, 32, 0, 0);
}

} // namespace KV
