// Foreign image files: the DDS, TGA, BMP and PSD readers, the BMP and DDS writers, straight PNGs
// through zlib, and the other forms through stb_image (reading) and stb_image_write (PNG, JPG, TGA).
// Sections: helpers, DDS, TGA, BMP, PSD, PNG, other files, export.
//
// Every reader checks a size against the bytes it has before it allocates or reads, and leaves
// an empty image with false on anything it does not understand.
#include "graphics/Image.h"
#include "math/Scalar.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "misc/Str.h"
#include "misc/System.h"

#include <stb_image.h>
#include <stb_image_write.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace KV {

// --- helpers ---

namespace {

const Int MAX_SIDE = 16384;

inline Long MinL(Long a, Long b) { return a < b ? a : b; }

// The unread bytes of a file, whole.
Bool ReadRest(File &f, std::vector<Byte> &out) {
  Long n = f.left();
  if (n > 0x7FFFFFFF) return false;
  out.resize(size_t(n));
  return f.get(out.data(), Int(n));
}

// A bounded cursor over bytes: reads past the end fail and read nothing.
struct Bytes {
  const Byte *data;
  Long size, pos = 0;
  Bytes(const std::vector<Byte> &v) : data(v.data()), size(Long(v.size())) {}
  Long left() const { return size - pos; }
  Bool has(Long n) const { return n >= 0 && n <= left(); }
  Bool skip(Long n) {
    if (!has(n)) return false;
    pos += n;
    return true;
  }
  Bool seek(Long p) {
    if (p < 0 || p > size) return false;
    pos = p;
    return true;
  }
  const Byte *take(Long n) {
    if (!has(n)) return nullptr;
    const Byte *p = data + pos;
    pos += n;
    return p;
  }
  Bool u8(UInt &v) {
    const Byte *p = take(1);
    if (p) v = p[0];
    return p != nullptr;
  }
  Bool u16(UInt &v) {
    const Byte *p = take(2);
    if (p) v = UInt(p[0]) | UInt(p[1]) << 8;
    return p != nullptr;
  }
  Bool u32(UInt &v) {
    const Byte *p = take(4);
    if (p) v = UInt(p[0]) | UInt(p[1]) << 8 | UInt(p[2]) << 16 | UInt(p[3]) << 24;
    return p != nullptr;
  }
  Bool be16(UInt &v) {
    const Byte *p = take(2);
    if (p) v = UInt(p[0]) << 8 | UInt(p[1]);
    return p != nullptr;
  }
  Bool be32(UInt &v) {
    const Byte *p = take(4);
    if (p) v = UInt(p[0]) << 24 | UInt(p[1]) << 16 | UInt(p[2]) << 8 | UInt(p[3]);
    return p != nullptr;
  }
};

// A finished file in memory replaces name whole, or not at all.
Bool WriteWhole(const Str &name, const Byte *data, Long size) {
  File f;
  f.writeMemory();
  if (size > 0x7FFFFFFF || !f.put(data, Int(size))) return false;
  f.pos(0);
  return FileReplace(f, name, nullptr, Str());
}

// Level 0 of an image as pixels to write: a one-level software image, uncompressed, a cube
// unfolded into its strip, A8 as the grey of its alpha.
Bool WorkImage(const Image &img, Image &out) {
  if (!img.is()) return false;
  Image strip;
  const Image *src = &img;
  if (img.mode == IMAGE_CUBE) {
    if (!strip.fromCube(img, img.compressed() ? B8G8R8A8 : -1, IMAGE_SOFT)) return false;
    src = &strip;
  }
  if (src->type == A8) {
    Image a8;
    if (!src->copyTry(a8, -1, -1, -1, A8, IMAGE_SOFT, 1, 1, true)) return false;
    if (!out.createTry(a8.w, a8.h, 1, L8, IMAGE_SOFT, 1, false)) return false;
    for (Int y = 0; y < a8.h; y++)
      for (Int x = 0; x < a8.w; x++) {
        Byte a = a8.getColor(x, y).a;
        out.color(x, y, Color(a, a, a, 255));
      }
    return true;
  }
  Int type = ImageTypeOf(src->type).compressed ? B8G8R8A8 : src->type;
  return src->copyTry(out, -1, -1, -1, type, IMAGE_SOFT, 1, 1, true);
}

} // namespace

// --- DDS ---

namespace {

struct DdsRow {
  UInt bits, r, g, b, a;
  Bool luminance;
  ImageType type;
};
const DdsRow DdsMasks[] = {
    {8, 0xFF, 0, 0, 0, true, L8},
    {16, 0xFF, 0, 0, 0xFF00, true, L8A8},
    {16, 0xFFFF, 0, 0, 0, true, I16},
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, false, B8G8R8A8},
    {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, false, R8G8B8A8},
    {24, 0xFF, 0xFF00, 0xFF0000, 0, false, R8G8B8},
    {16, 0xFF, 0xFF00, 0, 0, false, R8G8},
    {8, 0xFF, 0, 0, 0, false, R8},
    {8, 0, 0, 0, 0xFF, false, A8},
    {16, 0xF00, 0xF0, 0xF, 0, false, B4G4R4X4},
    {16, 0xF00, 0xF0, 0xF, 0xF000, false, B4G4R4A4},
    {16, 0x7C00, 0x3E0, 0x1F, 0, false, B5G5R5X1},
    {16, 0x7C00, 0x3E0, 0x1F, 0x8000, false, B5G5R5A1},
    {16, 0xF800, 0x7E0, 0x1F, 0, false, B5G6R5},
    {24, 0xFF0000, 0xFF00, 0xFF, 0, false, B8G8R8},
    {32, 0xFF0000, 0xFF00, 0xFF, 0, false, B8G8R8X8},
    {32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, false, R10G10B10A2},
};
const UInt DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40, DDPF_LUMINANCE = 0x20000;

struct DdsFloat {
  UInt fourCC, bits;
  ImageType type;
};
const DdsFloat DdsFloats[] = {{111, 16, F16}, {112, 32, F16_2}, {113, 64, F16_4}, {114, 32, F32}, {115, 64, F32_2}, {116, 128, F32_4}};

} // namespace

Bool Image::importDDS(const Str &name, Int type, Int mode, Int mips) {
  File f;
  if (!f.read(name)) {
    del();
    return false;
  }
  return importDDS(f, type, mode, mips);
}

Bool Image::importDDS(File &file, Int type, Int mode, Int mips) {
  del();
  std::vector<Byte> bytes;
  if (!ReadRest(file, bytes)) return false;
  Bytes f(bytes);
  UInt magic, size, flags, height, width, pitchField, depth, levels, pfSize, pfFlags, fourCC, bits, rm, gm, bm, am, caps, caps2;
  if (!f.u32(magic) || magic != FourCC('D', 'D', 'S', ' ')) return false;
  if (!f.u32(size) || (size != 124 && size != 24) || !f.u32(flags) || !f.u32(height) || !f.u32(width) || !f.u32(pitchField) ||
      !f.u32(depth) || !f.u32(levels) || !f.skip(44) || !f.u32(pfSize) || pfSize != 32 || !f.u32(pfFlags) || !f.u32(fourCC) ||
      !f.u32(bits) || !f.u32(rm) || !f.u32(gm) || !f.u32(bm) || !f.u32(am) || !f.u32(caps) || !f.u32(caps2) || !f.skip(12))
    return false;
  if (caps2 & (0x200 | 0x200000)) return false; // cube maps and volumes
  ImageType c = IMAGE_TYPE_NONE;
  if (pfFlags & DDPF_FOURCC) {
    if (fourCC == FourCC('D', 'X', 'T', '1')) c = DXT1;
    else if (fourCC == FourCC('D', 'X', 'T', '2') || fourCC == FourCC('D', 'X', 'T', '3')) c = DXT3;
    else if (fourCC == FourCC('D', 'X', 'T', '4') || fourCC == FourCC('D', 'X', 'T', '5')) c = DXT5;
    for (const DdsFloat &fl : DdsFloats)
      if (fl.fourCC == fourCC) c = fl.type, bits = fl.bits;
  } else {
    for (const DdsRow &r : DdsMasks)
      if (r.luminance == ((pfFlags & DDPF_LUMINANCE) != 0) && r.bits == bits && r.r == rm && r.g == gm && r.b == bm &&
          r.a == ((pfFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) ? am : 0)) {
        c = r.type;
        break;
      }
  }
  if (!c || width < 1 || height < 1 || width > UInt(MAX_SIDE) || height > UInt(MAX_SIDE)) return false;
  Int w = Int(width), h = Int(height);

  Bool choose = mode != IMAGE_2D && mode != IMAGE_SOFT;
  Int wanted = type < 1 ? Int(c) : type;
  if (wanted > ETC1) wanted = B8G8R8A8;
  if (choose) mode = ImageTypeOf(wanted).compressed ? IMAGE_2D : IMAGE_SOFT;
  if (mips < 0) mips = levels < 2 || mode != IMAGE_2D ? 1 : 0;

  // The row size from the width: stored pitches may be short or wrong.
  Long row = c == DXT1 ? Max(1, (w + 3) / 4) * 8 : ImageTypeIsDxt(c) ? Max(1, (w + 3) / 4) * 16 : (Long(bits) * w + 7) / 8;
  Long rows = ImageBlockRowsL(w, h, 0, c);
  if (row * rows > f.left()) return false;
  Bool direct = c == wanted;
  Bool made = direct ? createTry(w, h, 1, c, mode, mips, false)
                     : createTry(w, h, 1, c, ImageTypeOf(c).compressed ? IMAGE_SURF_SCRATCH : mode, 1, false);
  if (!made || hwType != c) {
    direct = direct && mode == IMAGE_SOFT;
    if (!createTry(w, h, 1, c, IMAGE_SOFT, 1, false) || hwType != c) return del(), false;
  }
  if (!lock(IMAGE_LOCK_WRITE)) return del(), false;
  Long p = ImagePitchL(w, h, 0, c), r = ImageBlockRowsL(w, h, 0, c);
  if (row < p) {
    unlock();
    return del(), false;
  }
  for (Long y = 0; y < r; y++) std::memcpy(data + y * pitch, f.take(row), size_t(p));
  unlock();
  if (direct) {
    updateMipMaps();
    return true;
  }
  if (!copyTry(*this, -1, -1, -1, wanted, mode, mips, 1, true)) return del(), false;
  return true;
}

// --- TGA ---

namespace {

// A TGA pixel of bytesPP bytes as b, g, r, a.
inline void TgaPixel(const Byte *p, Int depth, Byte out[4]) {
  switch (depth) {
    case 8: out[0] = out[1] = out[2] = p[0], out[3] = 255; break;
    case 15:
    case 16: {
      UInt v = UInt(p[0]) | UInt(p[1]) << 8;
      out[2] = Byte((v >> 7) & 0xF8), out[1] = Byte((v >> 2) & 0xF8), out[0] = Byte((v << 3) & 0xFF), out[3] = 255;
      break;
    }
    case 24: out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255; break;
    default: out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = p[3]; break;
  }
}

} // namespace

Bool Image::importTGA(const Str &name, Int type, Bool soft, Int mips) {
  File f;
  if (!f.read(name)) {
    del();
    return false;
  }
  return importTGA(f, type, soft, mips);
}

Bool Image::importTGA(File &file, Int type, Bool soft, Int mips) {
  if (mips < 0) mips = 1;
  del();
  std::vector<Byte> bytes;
  if (!ReadRest(file, bytes)) return false;
  Bytes f(bytes);
  UInt idLength, mapType, imageType, mapFirst, mapLength, mapEntry, xo, yo, width, height, depth, descriptor;
  if (!f.u8(idLength) || !f.u8(mapType) || !f.u8(imageType) || !f.u16(mapFirst) || !f.u16(mapLength) || !f.u8(mapEntry) ||
      !f.u16(xo) || !f.u16(yo) || !f.u16(width) || !f.u16(height) || !f.u8(depth) || !f.u8(descriptor))
    return false;
  Bool rle = imageType >= 9;
  UInt kind = rle ? imageType - 8 : imageType;
  if (kind < 1 || kind > 3 || (imageType > 3 && imageType < 9) || imageType > 11) return false;
  if (!width || !height || mapLength > 256) return false;
  if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
  if (!f.skip(idLength)) return false;
  // The colour map is skipped by its own entry size; colour-mapped images read through it.
  Byte map[256][4] = {};
  Bool mapped = kind == 1;
  if (mapped && (mapType != 1 || depth != 8)) return false;
  UInt mapEntryBytes = (mapEntry + 7) / 8;
  if (mapType == 1) {
    if (mapEntry != 15 && mapEntry != 16 && mapEntry != 24 && mapEntry != 32) return false;
    for (UInt i = 0; i < mapLength; i++) {
      const Byte *p = f.take(mapEntryBytes);
      if (!p) return false;
      TgaPixel(p, Int(mapEntry), map[i]);
    }
  }
  // Indices outside the map read its first entry.
  auto MapIndex = [&](UInt i) { return i >= mapFirst && i - mapFirst < mapLength ? i - mapFirst : 0; };
  Int w = Int(width), h = Int(height), bpp = Int((depth + 7) / 8);
  // Raw pixels must all be there; a run packet gives at most 128 pixels.
  Long pixels = Long(w) * h;
  if (!rle && pixels * bpp > f.left()) return false;
  if (rle && (pixels + 127) / 128 * (1 + bpp) > f.left()) return false;
  if (type < 1) type = mapped ? (mapEntry == 32 ? B8G8R8A8 : R8G8B8) : depth == 8 ? L8 : depth == 32 ? B8G8R8A8 : R8G8B8;
  Bool compressedType = ImageTypeOf(type).compressed != 0;
  if (!createTry(w, h, 1, compressedType ? B8G8R8A8 : type, soft ? IMAGE_SOFT : IMAGE_2D, compressedType ? 1 : mips, true)) return false;
  if (!lock(IMAGE_LOCK_WRITE)) return del(), false;
  Bool topDown = (descriptor & 0x20) != 0;
  std::vector<Byte> rowBuf(size_t(w) * 4);
  Int left = 0;        // pixels left in the current packet
  Bool run = false;    // the packet repeats one value
  Byte value[4] = {};  // its value
  Bool ok = true;
  for (Int i = 0; i < h && ok; i++) {
    Int y = topDown ? i : h - 1 - i;
    Byte *out = rowBuf.data();
    for (Int x = 0; x < w; x++, out += 4) {
      const Byte *p;
      if (rle) {
        if (!left) {
          UInt header;
          if (!f.u8(header)) {
            ok = false;
            break;
          }
          run = (header & 0x80) != 0;
          left = Int(header & 0x7F) + 1;
          if (run) {
            if (!(p = f.take(bpp))) {
              ok = false;
              break;
            }
            TgaPixel(p, Int(depth), value);
            if (mapped) std::memcpy(value, map[MapIndex(p[0])], 4);
          }
        }
        left--;
        if (run) {
          std::memcpy(out, value, 4);
          continue;
        }
      }
      if (!(p = f.take(bpp))) {
        ok = false;
        break;
      }
      if (mapped) std::memcpy(out, map[MapIndex(p[0])], 4);
      else TgaPixel(p, Int(depth), out);
    }
    if (!ok) break;
    // A packet that runs past the last pixel loses its rest: nothing reads beyond the image.
    Byte *dst = data + Long(y) * pitch;
    const Byte *src = rowBuf.data();
    if (hwType == B8G8R8A8) {
      std::memcpy(dst, src, size_t(w) * 4);
    } else if (bytePP == 1 && depth == 8 && !mapped) {
      for (Int x = 0; x < w; x++) dst[x] = src[x * 4];
    } else {
      for (Int x = 0; x < w; x++, src += 4) color(x, y, Color(src[2], src[1], src[0], src[3]));
    }
  }
  unlock();
  if (!ok) return del(), false;
  if (!compressedType) {
    updateMipMaps();
    return true;
  }
  if (!copyTry(*this, -1, -1, -1, type, -1, mips, 1, true)) return del(), false;
  return true;
}

// --- BMP ---

Bool Image::importBMP(const Str &name) {
  File f;
  if (!f.read(name)) {
    del();
    return false;
  }
  return importBMP(f);
}

Bool Image::importBMP(File &file) {
  del();
  std::vector<Byte> bytes;
  if (!ReadRest(file, bytes)) return false;
  Bytes f(bytes);
  UInt magic, fileSize, reserved, offset, infoSize, width, height, planes, bits, compression;
  if (!f.u16(magic) || magic != 0x4D42 || !f.u32(fileSize) || !f.u32(reserved) || !f.u32(offset)) return false;
  if (!f.u32(infoSize) || infoSize < 40 || !f.u32(width) || !f.u32(height) || !f.u16(planes) || !f.u16(bits) || !f.u32(compression))
    return false;
  if (bits != 8 && bits != 24 && bits != 32) return false;
  // Bit fields only as the plain layout (32 bits, b g r a); any other compression is refused.
  if (compression == 3) {
    UInt masks[4] = {};
    if (!f.seek(14 + 40)) return false;
    for (Int i = 0; i < (infoSize >= 56 ? 4 : 3); i++)
      if (!f.u32(masks[i])) return false;
    if (bits != 32 || masks[0] != 0xFF0000 || masks[1] != 0xFF00 || masks[2] != 0xFF || (masks[3] != 0 && masks[3] != 0xFF000000))
      return false;
  } else if (compression != 0) {
    return false;
  }
  Int w = Int(width), h = Int(height);
  Bool topDown = h < 0;
  if (topDown) h = h == -2147483647 - 1 ? 0 : -h;
  if (w < 1 || h < 1 || w > MAX_SIDE || h > MAX_SIDE) return false;
  Byte palette[256][4] = {};
  if (bits == 8) {
    UInt used = 0;
    if (!f.seek(14 + 32) || !f.u32(used)) return false;
    if (!used || used > 256) used = 256;
    // A palette shorter than the gap to the pixels is cut there.
    Long at = 14 + Long(infoSize);
    Long room = Long(offset) > at ? (Long(offset) - at) / 4 : 0;
    if (Long(used) > room) used = UInt(room);
    if (!f.seek(at) || !f.has(Long(used) * 4)) return false;
    std::memcpy(palette, f.take(Long(used) * 4), size_t(used) * 4);
  }
  Long stride = ((Long(w) * bits / 8) + 3) & ~3LL;
  if (!f.seek(offset) || !f.has(stride * h)) return false;
  if (!createTry(w, h, 1, bits == 32 ? B8G8R8A8 : R8G8B8, IMAGE_SOFT, 1, false)) return false;
  for (Int k = 0; k < h; k++) {
    const Byte *src = f.take(stride);
    Byte *dst = data + Long(topDown ? k : h - 1 - k) * pitch;
    if (bits == 32) {
      std::memcpy(dst, src, size_t(w) * 4);
    } else if (bits == 24) {
      for (Int x = 0; x < w; x++, src += 3, dst += 3) dst[0] = src[2], dst[1] = src[1], dst[2] = src[0];
    } else {
      for (Int x = 0; x < w; x++, dst += 3) {
        const Byte *e = palette[src[x]];
        dst[0] = e[2], dst[1] = e[1], dst[2] = e[0];
      }
    }
  }
  return true;
}

Bool Image::exportBMP(const Str &name) const {
  Image work;
  if (!WorkImage(*this, work)) return false;
  const ImageTypeRow &row = ImageTypeOf(work.type);
  Int b = row.channels <= 1 ? 1 : row.alpha ? 4 : 3;
  Int w = work.w, h = work.h;
  Long stride = (Long(b) * w + 3) & ~3LL, header = b == 1 ? 1078 : 54;
  std::vector<Byte> out(size_t(header + stride * h), 0);
  auto Put16 = [&](size_t at, UInt v) { out[at] = Byte(v), out[at + 1] = Byte(v >> 8); };
  auto Put32 = [&](size_t at, UInt v) { Put16(at, v & 0xFFFF), Put16(at + 2, v >> 16); };
  out[0] = 'B', out[1] = 'M';
  Put32(2, UInt(header + stride * h));
  Put32(10, UInt(header));
  Put32(14, 40);
  Put32(18, UInt(w));
  Put32(22, UInt(h));
  Put16(26, 1);
  Put16(28, UInt(b * 8));
  Put32(34, UInt(stride * h));
  Put32(38, 2834);
  Put32(42, 2834);
  if (b == 1) {
    Put32(46, 256);
    Put32(50, 256);
    for (Int i = 0; i < 256; i++) out[54 + i * 4] = out[55 + i * 4] = out[56 + i * 4] = Byte(i), out[57 + i * 4] = 255;
  }
  for (Int y = 0; y < h; y++) {
    Byte *dst = out.data() + header + Long(h - 1 - y) * stride;
    const Byte *src = work.data + Long(y) * work.pitch;
    if (b == 1) {
      for (Int x = 0; x < w; x++) dst[x] = Byte(Round(Sat(work.getPixelF(x, y)) * 255));
    } else if (b == 4 && work.hwType == B8G8R8A8) {
      std::memcpy(dst, src, size_t(w) * 4);
    } else if (b == 3 && work.hwType == B8G8R8) {
      std::memcpy(dst, src, size_t(w) * 3);
    } else {
      for (Int x = 0; x < w; x++, dst += b) {
        Color c = work.getColor(x, y);
        dst[0] = c.b, dst[1] = c.g, dst[2] = c.r;
        if (b == 4) dst[3] = c.a;
      }
    }
  }
  return WriteWhole(name, out.data(), Long(out.size()));
}

// --- PSD ---

Bool Image::importPSD(const Str &name) {
  File f;
  if (!f.read(name)) {
    del();
    return false;
  }
  return importPSD(f);
}

namespace {

Flt LabToSrgb(Flt v) {
  v = v > 0.0031308f ? 1.055f * std::pow(v, 1 / 2.4f) - 0.055f : 12.92f * v;
  return Sat(v);
}
Flt LabF(Flt t) {
  Flt t3 = t * t * t;
  return t3 > 0.008856f ? t3 : (t - 16 / 116.0f) / 7.787f;
}

} // namespace

Bool Image::importPSD(File &file) {
  del();
  std::vector<Byte> bytes;
  if (!ReadRest(file, bytes)) return false;
  Bytes f(bytes);
  const Byte *sig = f.take(4);
  UInt version, channels, height, width, depth, colorMode, len, compression;
  if (!sig || std::memcmp(sig, "8BPS", 4) || !f.be16(version) || version != 1) return false;
  const Byte *reserved = f.take(6);
  if (!reserved || reserved[0] | reserved[1] | reserved[2] | reserved[3] | reserved[4] | reserved[5]) return false;
  if (!f.be16(channels) || !f.be32(height) || !f.be32(width) || !f.be16(depth) || !f.be16(colorMode)) return false;
  for (Int section = 0; section < 3; section++)
    if (!f.be32(len) || !f.skip(len)) return false;
  if (!f.be16(compression) || compression > 1) return false;
  // The channels each mode reads; fewer would read past the data.
  UInt need = colorMode == 1 || colorMode == 8 ? 1 : colorMode == 3 || colorMode == 9 ? 3 : colorMode == 4 ? 4 : 0;
  if (!need || channels < need || channels > 56) return false;
  if (depth != 8 && depth != 16 && depth != 24 && depth != 32) return false;
  if (compression == 1 && depth != 8) return false; // run-length data of deeper samples isn't unpacked
  if (width < 1 || height < 1 || width > UInt(MAX_SIDE) || height > UInt(MAX_SIDE)) return false;
  Int w = Int(width), h = Int(height), sb = Int(depth / 8);
  Long plane = Long(w) * h * sb;
  // Channels read: the mode's, and a fourth one as alpha for RGB and Lab.
  Int used = Int(need == 3 && channels >= 4 ? 4 : need);
  std::vector<Byte> planes;
  if (compression == 0) {
    if (plane * channels > f.left()) return false;
    planes.resize(size_t(plane * used));
    for (Int c = 0; c < used; c++) std::memcpy(planes.data() + c * plane, f.take(plane), size_t(plane));
  } else {
    if (!f.skip(Long(channels) * h * 2)) return false;
    // PackBits gives at most 128 bytes for 2.
    if (plane * used > f.left() * 64) return false;
    planes.resize(size_t(plane * used));
    for (Int c = 0; c < used; c++) {
      Byte *out = planes.data() + c * plane;
      Long got = 0;
      while (got < plane) {
        UInt n;
        if (!f.u8(n)) return false;
        if (n < 128) {
          Long count = MinL(Long(n) + 1, plane - got);
          const Byte *p = f.take(Long(n) + 1);
          if (!p) return false;
          std::memcpy(out + got, p, size_t(count));
          got += count;
        } else if (n > 128) {
          Long count = MinL(Long(257 - n), plane - got);
          UInt v;
          if (!f.u8(v)) return false;
          std::memset(out + got, Int(v), size_t(count));
          got += count;
        }
      }
    }
  }
  auto S = [&](Int c, Long i) {
    const Byte *p = planes.data() + c * plane + i * sb;
    UInt v = 0;
    for (Int k = 0; k < sb; k++) v = v << 8 | p[k];
    return v;
  };
  auto F = [&](Int c, Long i) {
    UInt v = S(c, i);
    Flt x;
    std::memcpy(&x, &v, 4);
    return x;
  };
  auto Top = [&](Int c, Long i) { return planes[size_t(c * plane + i * sb)]; };
  Dbl M = Dbl((ULong(1) << depth) - 1);
  Int type = colorMode == 1 || colorMode == 8 ? (depth == 8 ? L8 : depth == 16 ? I16 : depth == 24 ? I24 : I32)
             : colorMode == 4 ? R8G8B8
             : used == 4 ? B8G8R8A8 : R8G8B8;
  if (!createTry(w, h, 1, type, IMAGE_SOFT, 1, false)) return false;
  for (Int y = 0; y < h; y++)
    for (Int x = 0; x < w; x++) {
      Long i = Long(y) * w + x;
      if (colorMode == 1 || colorMode == 8) {
        UInt raw = S(0, i);
        if (depth == 32) {
          Dbl v = std::pow(Dbl(Max(F(0, i), 0.0f)), 0.5714286);
          raw = UInt(Min(v, 1.0) * 4294967295.0);
        }
        pixel(x, y, raw);
      } else if (colorMode == 3) {
        Byte rgb[3];
        for (Int c = 0; c < 3; c++)
          rgb[c] = depth == 32 ? Byte(Round(Sat(std::pow(Max(F(c, i), 0.0f), 0.47169814f)) * 255)) : Top(c, i);
        Byte a = used < 4 ? 0 : depth == 32 ? Byte(Round(Sat(F(3, i)) * 255)) : Top(3, i);
        color(x, y, Color(rgb[0], rgb[1], rgb[2], used < 4 ? 255 : a));
      } else if (colorMode == 4) {
        Flt k = Flt(S(3, i) / M);
        Byte rgb[3];
        for (Int c = 0; c < 3; c++) rgb[c] = Byte(Round(Sat(Flt(S(c, i) / M) * k) * 255));
        color(x, y, Color(rgb[0], rgb[1], rgb[2], 255));
      } else {
        Flt L = Flt(S(0, i) * 100 / M), a = Flt(S(1, i) * 256 / M - 128), b = Flt(S(2, i) * 256 / M - 128);
        Flt fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
        Flt X = LabF(fx) * 0.95047f, Y = LabF(fy) * 1.0f, Z = LabF(fz) * 1.08883f;
        Flt r = 3.2406f * X - 1.5372f * Y - 0.4986f * Z, g = -0.9689f * X + 1.8758f * Y + 0.0415f * Z,
            bl = 0.0557f * X - 0.2040f * Y + 1.0570f * Z;
        color(x, y, Color(Byte(Round(LabToSrgb(r) * 255)), Byte(Round(LabToSrgb(g) * 255)), Byte(Round(LabToSrgb(bl) * 255)),
                          used == 4 ? Top(3, i) : 255));
      }
    }
  return true;
}

// --- PNG ---

// Straight PNGs (not interlaced, 8 or 16 bits a sample, grey, grey and alpha, RGB or RGBA, no
// transparency key) are inflated by zlib, several times faster than stb_image's own inflate on a
// large heightmap. Every other form, and anything this reader does not accept, goes to
// stb_image, so a file reads the same either way.
namespace {

struct PlainPng {
  Int w = 0, h = 0, channels = 0, bits = 0;
  Long rowBytes = 0;        // without the filter byte
  std::vector<Byte> rows;   // h rows of (filter byte, rowBytes), unfiltered in place
  const Byte *row(Int y) const { return rows.data() + size_t(y) * size_t(rowBytes + 1) + 1; }
};

const Byte PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

inline UInt Be32(const Byte *p) { return UInt(p[0]) << 24 | UInt(p[1]) << 16 | UInt(p[2]) << 8 | UInt(p[3]); }
inline Bool ChunkIs(const Byte *type, const char *name) { return std::memcmp(type, name, 4) == 0; }

// The Paeth predictor with its distances written from a, b and c alone (p - a = b - c and so on),
// over rows that never overlap.
void PaethRow(Byte *__restrict cur, const Byte *__restrict up, Long n, Long bpp) {
  for (Long i = 0; i < bpp; i++) cur[i] = Byte(cur[i] + up[i]);
  for (Long i = bpp; i < n; i++) {
    const Int a = cur[i - bpp], b = up[i], c = up[i - bpp];
    const Int pa = Abs(b - c), pb = Abs(a - c), pc = Abs(a + b - 2 * c);
    cur[i] = Byte(cur[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
  }
}

// Undoes the row filters; the row above the first counts as zeros. False on an unknown filter.
Bool Unfilter(PlainPng &png) {
  const Long n = png.rowBytes, bpp = png.channels * png.bits / 8;
  const std::vector<Byte> zeros(size_t(n), 0);
  for (Int y = 0; y < png.h; y++) {
    Byte *line = png.rows.data() + size_t(y) * size_t(n + 1);
    const Byte filter = line[0];
    Byte *cur = line + 1;
    const Byte *up = y ? cur - (n + 1) : zeros.data();
    switch (filter) {
    case 0: break;
    case 1:
      for (Long i = bpp; i < n; i++) cur[i] = Byte(cur[i] + cur[i - bpp]);
      break;
    case 2:
      for (Long i = 0; i < n; i++) cur[i] = Byte(cur[i] + up[i]);
      break;
    case 3:
      for (Long i = 0; i < bpp; i++) cur[i] = Byte(cur[i] + (up[i] >> 1));
      for (Long i = bpp; i < n; i++) cur[i] = Byte(cur[i] + ((Int(cur[i - bpp]) + Int(up[i])) >> 1));
      break;
    case 4: PaethRow(cur, up, n, bpp); break;
    default: return false;
    }
  }
  return true;
}

// False for anything but a straight PNG read whole: the caller then leaves it to stb_image.
Bool ReadPlainPng(const std::vector<Byte> &bytes, PlainPng &png) {
  const Long size = Long(bytes.size());
  const Byte *data = bytes.data();
  if (size < 8 + 25 || std::memcmp(data, PNG_SIGNATURE, 8)) return false;
  // The header: the first chunk.
  const Byte *ihdr = data + 8;
  if (Be32(ihdr) != 13 || !ChunkIs(ihdr + 4, "IHDR")) return false;
  const Byte *hd = ihdr + 8;
  const UInt w = Be32(hd), h = Be32(hd + 4);
  const Int bits = hd[8], colour = hd[9];
  if (w < 1 || h < 1 || w > UInt(MAX_SIDE) || h > UInt(MAX_SIDE) || (bits != 8 && bits != 16) || hd[10] || hd[11] || hd[12])
    return false;
  const Int channels = colour == 0 ? 1 : colour == 4 ? 2 : colour == 2 ? 3 : colour == 6 ? 4 : 0;
  if (!channels) return false;
  png.w = Int(w), png.h = Int(h), png.channels = channels, png.bits = bits;
  png.rowBytes = Long(w) * channels * bits / 8;
  const size_t total = size_t(png.rowBytes + 1) * size_t(h);
  // Deflate packs at most 1032 bytes into one: a header asking for more than that could give is
  // refused before anything is allocated for it.
  if (total / 1032 > size_t(size)) return false;
  png.rows.resize(total);

  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_out = png.rows.data();
  size_t produced = 0;
  Bool ended = false, ok = false;
  for (Long pos = 8 + 25;;) {
    if (size - pos < 12) break;
    const UInt length = Be32(data + pos);
    const Byte *type = data + pos + 4;
    if (length > 0x7FFFFFFF || Long(length) > size - pos - 12) break;
    const Byte *body = data + pos + 8;
    pos += 12 + Long(length);
    if (ChunkIs(type, "IDAT")) {
      if (ended) continue; // bytes past the stream's end, as stb_image ignores them
      z.next_in = const_cast<Byte *>(body);
      z.avail_in = length;
      while (z.avail_in) {
        z.avail_out = uInt(total - produced); // at most 16384 rows of 16384 x 8 bytes and a filter byte
        if (!z.avail_out) break;
        const Int r = inflate(&z, Z_NO_FLUSH);
        produced = total - z.avail_out;
        if (r == Z_STREAM_END) {
          ended = true;
          break;
        }
        if (r != Z_OK) break;
      }
      if (!ended && z.avail_in) break; // more pixels than the header says, or a damaged stream
    } else if (ChunkIs(type, "IEND")) {
      ok = ended && produced == total;
      break;
    } else if (ChunkIs(type, "tRNS") || ChunkIs(type, "IHDR") || !(type[0] & 0x20)) {
      break; // a transparency key, a second header or another critical chunk: stb_image's
    }
  }
  inflateEnd(&z);
  return ok && Unfilter(png);
}

// Whether a PNG that stb_image is to read has chunks that lie inside the file up to its end chunk
// and one whole zlib stream that inflates to no more than its header allows (every row at its
// widest, twice over for the interlace passes): stb_image grows its buffers for whatever a damaged
// chunk length or stream claims, up to gigabytes from a few bytes.
Bool PngStreamBounded(const std::vector<Byte> &bytes) {
  const Long size = Long(bytes.size());
  const Byte *data = bytes.data();
  if (size < 8 + 25 || Be32(data + 8) != 13 || !ChunkIs(data + 12, "IHDR")) return false;
  const Byte *hd = data + 16;
  const UInt w = Be32(hd), h = Be32(hd + 4);
  if (w < 1 || h < 1 || w > UInt(MAX_SIDE) || h > UInt(MAX_SIDE)) return false;
  const size_t limit = 2 * (size_t(w) * 8 + 1) * size_t(h);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  Byte sink[1 << 14];
  size_t produced = 0;
  Bool ended = false, bad = false, last = false;
  for (Long pos = 8 + 25; !last && !bad;) {
    const UInt length = size - pos >= 12 ? Be32(data + pos) : 0;
    if (size - pos < 12 || length > 0x7FFFFFFF || Long(length) > size - pos - 12) {
      bad = true;
      break;
    }
    const Bool idat = ChunkIs(data + pos + 4, "IDAT");
    last = ChunkIs(data + pos + 4, "IEND");
    z.next_in = const_cast<Byte *>(data + pos + 8);
    z.avail_in = idat && !ended ? length : 0;
    pos += 12 + Long(length);
    while (z.avail_in && !ended && !bad) {
      z.next_out = sink;
      z.avail_out = sizeof(sink);
      const Int r = inflate(&z, Z_NO_FLUSH);
      produced += sizeof(sink) - z.avail_out;
      ended = r == Z_STREAM_END;
      bad = (r != Z_OK && !ended) || produced > limit;
    }
  }
  inflateEnd(&z);
  return ended && last && !bad;
}

// One 16-bit sample of a PNG row (big-endian).
inline UInt PngSample16(const Byte *row, Int i) { return UInt(row[2 * i]) << 8 | row[2 * i + 1]; }

// The decoded samples of a w x h file of n channels into file_: 16-bit ones keep their 16 bits
// (grey as I16, or straight as F32 when that is asked for, as for a heightmap; the others as
// floats), 8-bit ones as L8, L8A8 or B8G8R8A8. sample(y, i) is sample i of row y; row(y) row y.
// v / 65535 for every 16-bit v, rounded as the division in double precision rounds it.
const Flt *UnitOf16() {
  static const std::vector<Flt> table = [] {
    std::vector<Flt> t(65536);
    for (Int v = 0; v < 65536; v++) t[size_t(v)] = Flt(v / 65535.0);
    return t;
  }();
  return table.data();
}

template <class Sample> Bool From16(Image &file_, Int w, Int h, Int n, Int type, Sample sample) {
  const Bool grey32 = n == 1 && type == F32;
  if (n < 1 || n > 4 || !file_.createTry(w, h, 1, grey32 ? F32 : n == 1 ? I16 : F32_4, IMAGE_SOFT, 1, false)) return false;
  const Flt k = 1.0f / 65535;
  for (Int y = 0; y < h; y++) {
    Byte *dst = file_.data + Long(y) * file_.pitch;
    if (grey32) {
      Flt *f = reinterpret_cast<Flt *>(dst);
      const Flt *unit = UnitOf16();
      for (Int x = 0; x < w; x++) f[x] = unit[sample(y, x)];
      continue;
    }
    if (n == 1) {
      UShort *u = reinterpret_cast<UShort *>(dst);
      for (Int x = 0; x < w; x++) u[x] = UShort(sample(y, x));
      continue;
    }
    Flt *f = reinterpret_cast<Flt *>(dst);
    for (Int x = 0, i = 0; x < w; x++, i += n, f += 4) {
      const Bool grey = n == 2;
      f[0] = sample(y, i) * k, f[1] = sample(y, grey ? i : i + 1) * k, f[2] = sample(y, grey ? i : i + 2) * k;
      f[3] = n == 2 ? sample(y, i + 1) * k : n == 4 ? sample(y, i + 3) * k : 1.0f;
    }
  }
  return true;
}

template <class Row> Bool From8(Image &file_, Int w, Int h, Int n, Row row) {
  if (n < 1 || n > 4 || !file_.createTry(w, h, 1, n == 1 ? L8 : n == 2 ? L8A8 : B8G8R8A8, IMAGE_SOFT, 1, false)) return false;
  for (Int y = 0; y < h; y++) {
    const Byte *src = row(y);
    Byte *dst = file_.data + Long(y) * file_.pitch;
    if (n <= 2) {
      std::memcpy(dst, src, size_t(w) * size_t(n));
    } else {
      for (Int x = 0; x < w; x++, src += n, dst += 4) dst[0] = src[2], dst[1] = src[1], dst[2] = src[0], dst[3] = n == 4 ? src[3] : 255;
    }
  }
  return true;
}

} // namespace

// --- other files ---

Bool Image::importD3DX(const Str &name, Int type, Int mode, Int mips) {
  File f;
  if (!name.length() || !f.read(name)) {
    del();
    return false;
  }
  return importD3DX(f, type, mode, mips);
}

Bool Image::importD3DX(File &file, Int type, Int mode, Int mips) {
  del();
  if (mode < 0) mode = IMAGE_SOFT;
  if (mode != IMAGE_2D && mode != IMAGE_CUBE && mode != IMAGE_SOFT && mode != IMAGE_SURF_SCRATCH && mode != IMAGE_SURF_SYSMEM &&
      mode != IMAGE_SURF)
    return false;
  std::vector<Byte> bytes;
  if (!ReadRest(file, bytes) || bytes.empty()) return false;
  int w = 0, h = 0, n = 0, len = int(bytes.size());
  if (!stbi_info_from_memory(bytes.data(), len, &w, &h, &n) || w < 1 || h < 1 || w > MAX_SIDE || h > MAX_SIDE) return false;
  Image file_;
  PlainPng png;
  if (stbi_is_hdr_from_memory(bytes.data(), len)) {
    float *px = stbi_loadf_from_memory(bytes.data(), len, &w, &h, &n, 4);
    if (!px) return false;
    Bool ok = file_.createTry(w, h, 1, F32_4, IMAGE_SOFT, 1, false);
    if (ok)
      for (Int y = 0; y < h; y++) std::memcpy(file_.data + Long(y) * file_.pitch, px + size_t(y) * w * 4, size_t(w) * 16);
    stbi_image_free(px);
    if (!ok) return false;
  } else if (ReadPlainPng(bytes, png)) {
    const Bool ok = png.bits == 16 ? From16(file_, png.w, png.h, png.channels, type,
                                            [&](Int y, Int i) { return PngSample16(png.row(y), i); })
                                   : From8(file_, png.w, png.h, png.channels, [&](Int y) { return png.row(y); });
    if (!ok) return false;
  } else if (len >= 8 && !std::memcmp(bytes.data(), PNG_SIGNATURE, 8) && !PngStreamBounded(bytes)) {
    return false;
  } else if (stbi_is_16_bit_from_memory(bytes.data(), len)) {
    stbi_us *px = stbi_load_16_from_memory(bytes.data(), len, &w, &h, &n, 0);
    if (!px) return false;
    const Bool ok = From16(file_, w, h, n, type, [&](Int y, Int i) { return UInt(px[size_t(y) * size_t(w) * size_t(n) + size_t(i)]); });
    stbi_image_free(px);
    if (!ok) return false;
  } else {
    Byte *px = stbi_load_from_memory(bytes.data(), len, &w, &h, &n, 0);
    if (!px) return false;
    const Bool ok = From8(file_, w, h, n, [&](Int y) { return px + size_t(y) * size_t(w) * size_t(n); });
    stbi_image_free(px);
    if (!ok) return false;
  }
  Int fileType = file_.type;
  if (type <= 0) type = fileType;
  // Already what was asked for (a heightmap's floats): kept, not copied.
  if (mode == IMAGE_SOFT && type == fileType) {
    swap(*this, file_);
    return true;
  }
  Bool ok = mode == IMAGE_CUBE ? toCube(file_, fileType) && copyTry(*this, -1, -1, -1, type, IMAGE_CUBE, mips < 0 ? 1 : mips, 1, true)
                               : file_.copyTry(*this, -1, -1, -1, type, mode, mode == IMAGE_2D && mips >= 0 ? mips : 1, 1, true);
  if (!ok) del();
  return ok;
}

// --- export ---

namespace {

void AppendBytes(void *context, void *data, int size) {
  std::vector<Byte> &out = *static_cast<std::vector<Byte> *>(context);
  out.insert(out.end(), static_cast<Byte *>(data), static_cast<Byte *>(data) + size);
}

// The DDS pixel format the reader maps back to type: FourCC, or masks (luminance, alpha flags).
Bool DdsFormatOf(Int type, UInt &flags, UInt &fourCC, UInt &bits, UInt masks[4]) {
  flags = fourCC = bits = 0;
  masks[0] = masks[1] = masks[2] = masks[3] = 0;
  if (type == DXT1) return fourCC = FourCC('D', 'X', 'T', '1'), flags = DDPF_FOURCC, true;
  if (type == DXT3) return fourCC = FourCC('D', 'X', 'T', '3'), flags = DDPF_FOURCC, true;
  if (type == DXT5) return fourCC = FourCC('D', 'X', 'T', '5'), flags = DDPF_FOURCC, true;
  for (const DdsFloat &fl : DdsFloats)
    if (fl.type == type) return fourCC = fl.fourCC, flags = DDPF_FOURCC, true;
  for (const DdsRow &r : DdsMasks)
    if (r.type == type) {
      bits = r.bits;
      masks[0] = r.r, masks[1] = r.g, masks[2] = r.b, masks[3] = r.a;
      flags = r.luminance ? DDPF_LUMINANCE : (r.r | r.g | r.b) ? DDPF_RGB : DDPF_ALPHA;
      if (r.a && flags != DDPF_ALPHA) flags |= DDPF_ALPHAPIXELS;
      return true;
    }
  return false;
}

Bool WriteDds(const Image &img, const Str &name) {
  Image work;
  const Image *src = &img;
  UInt pf, fourCC, bits, masks[4];
  Int type = img.type;
  if (img.mode == IMAGE_CUBE || img.mode != IMAGE_SOFT || img.hwType != img.type || !DdsFormatOf(type, pf, fourCC, bits, masks)) {
    if (!DdsFormatOf(type, pf, fourCC, bits, masks)) type = ImageTypeOf(type).highPrecision ? F32_4 : B8G8R8A8;
    Image flat;
    const Image *s = &img;
    if (img.mode == IMAGE_CUBE) {
      if (!flat.fromCube(img, -1, IMAGE_SOFT)) return false;
      s = &flat;
    }
    if (!s->copyTry(work, -1, -1, 1, type, IMAGE_SOFT, 1, 1, false) || work.hwType != type) return false;
    src = &work;
    DdsFormatOf(type, pf, fourCC, bits, masks);
  }
  Int w = src->w, h = src->h;
  Long p = ImagePitchL(w, h, 0, type), rows = ImageBlockRowsL(w, h, 0, type);
  Bool compressed = ImageTypeOf(type).compressed != 0;
  std::vector<Byte> out(size_t(128 + p * rows), 0);
  auto Put32 = [&](size_t at, UInt v) {
    for (Int i = 0; i < 4; i++) out[at + i] = Byte(v >> (8 * i));
  };
  Put32(0, FourCC('D', 'D', 'S', ' '));
  Put32(4, 124);
  Put32(8, 0x1 | 0x2 | 0x4 | 0x1000 | (compressed ? 0x80000 : 0x8)); // caps, height, width, format, linear size or pitch
  Put32(12, UInt(h));
  Put32(16, UInt(w));
  Put32(20, UInt(compressed ? p * rows : p));
  Put32(28, 1);
  Put32(76, 32);
  Put32(80, pf);
  Put32(84, fourCC);
  Put32(88, bits);
  for (Int i = 0; i < 4; i++) Put32(92 + 4 * size_t(i), masks[i]);
  Put32(108, 0x1000); // a texture
  for (Long y = 0; y < rows; y++) std::memcpy(out.data() + 128 + y * p, src->data + y * src->pitch, size_t(p));
  return WriteWhole(name, out.data(), Long(out.size()));
}

} // namespace

Bool Image::exportD3DX(const Str &name, Int fileFormat) const {
  if (fileFormat == 4) return WriteDds(*this, name);
  if (fileFormat < 1 || fileFormat > 3) return false;
  Image work;
  if (!WorkImage(*this, work)) return false;
  const ImageTypeRow &row = ImageTypeOf(work.type);
  // Grey, grey and alpha, RGB or RGBA by the type; JPG carries no alpha.
  Int n = row.channels <= 1 ? 1 : work.type == L8A8 ? 2 : row.alpha ? 4 : 3;
  if (fileFormat == 1 && (n == 2 || n == 4)) n--;
  Int w = work.w, h = work.h;
  std::vector<Byte> px(size_t(w) * h * n);
  for (Int y = 0; y < h; y++)
    for (Int x = 0; x < w; x++) {
      Color c = work.getColor(x, y);
      Byte *p = px.data() + (size_t(y) * w + x) * n;
      if (n <= 2) {
        p[0] = n == 1 && row.channels <= 1 ? Byte(Round(Sat(work.getPixelF(x, y)) * 255)) : c.r;
        if (n == 2) p[1] = c.a;
      } else {
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
        if (n == 4) p[3] = c.a;
      }
    }
  std::vector<Byte> file;
  Int ok = fileFormat == 1 ? stbi_write_jpg_to_func(AppendBytes, &file, w, h, n, px.data(), 90)
           : fileFormat == 2 ? stbi_write_tga_to_func(AppendBytes, &file, w, h, n, px.data())
                             : stbi_write_png_to_func(AppendBytes, &file, w, h, n, px.data(), w * n);
  return ok && WriteWhole(name, file.data(), Long(file.size()));
}

} // namespace KV
