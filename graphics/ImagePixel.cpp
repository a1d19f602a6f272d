// Pixel access of the locked level: raw pixels, byte and float colours by type, and the linear
// and cubic samplers. Every call tests its position and dispatches on hwType.
// Sections: addressing, colour packing, raw and single values, colours, sampling.
#include "graphics/Image.h"
#include "graphics/ImageCodecs.h"
#include "math/Scalar.h"
#include "math/ScalarVec.h"

#include <cstring>

namespace KV {

// --- addressing ---

Byte *Image::at(Int x, Int y, Int z) const {
  // Casting to UInt folds the negative test into the upper bound: -1 becomes 4294967295 and fails
  // against the level's width. A lockD below 1 counts as one slice, so z = 0 still passes on a
  // level without depth.
  if (!data || UInt(x) >= UInt(lockW) || UInt(y) >= UInt(lockH) || UInt(z) >= UInt(lockD < 1 ? 1 : lockD)) return nullptr;
  // Valid only where each pixel has its own bytePP bytes, which is why callers turn compressed
  // levels away first. For example x = 3, y = 2, z = 0 with 4-byte pixels lies at 2 * pitch + 12.
  return data + Long(z) * slicePitch + Long(y) * pitch + Long(x) * bytePP;
}

// Assembles the value low byte first, so the result depends on neither host byte order nor
// alignment: bytes 34 12 (hex) give 0x1234. The count must not exceed 4, as a larger shift would
// pass the width of UInt.
static UInt ReadRaw(const Byte *p, Int bytes) {
  UInt v = 0;
  for (Int i = 0; i < bytes; i++) v |= UInt(p[i]) << (8 * i);
  return v;
}
// Mirror of ReadRaw. Bits of v above the stored bytes are dropped, which is why PackColor may fill
// them freely.
static void WriteRaw(Byte *p, Int bytes, UInt v) {
  for (Int i = 0; i < bytes; i++) p[i] = Byte(v >> (8 * i));
}
// Copied with memcpy because p is a plain byte address that need not be aligned for Flt.
static Flt ReadF32(const Byte *p) {
  Flt f;
  std::memcpy(&f, p, 4);
  return f;
}
static void WriteF32(Byte *p, Flt f) { std::memcpy(p, &f, 4); }
static Flt ReadF16(const Byte *p) { return F16To32(UShort(p[0] | p[1] << 8)); }
static void WriteF16(Byte *p, Flt f) {
  UShort h = F32To16(f);
  p[0] = Byte(h);
  p[1] = Byte(h >> 8);
}

// Saturates before scaling, so 0.2 gives 51 and 1.5 gives 255.
static Byte V8(Flt v) { return Byte(Round(Sat(v) * 255)); }
// Scales and rounds first, then clamps the integer: 2.0 becomes 510 and then 255, -0.2 becomes -51
// and then 0.
static Byte C8(Flt v) {
  Int i = Round(v * 255);
  return Byte(i < 0 ? 0 : (i > 255 ? 255 : i));
}
// Scaled in double and clamped: in single precision 1.0 x 4294967295 is 2^32.
static UInt Scale32(Flt v) {
  // Adding 0.5 makes the truncating cast round to nearest. An input of 1.0 gives 4294967295.5,
  // which the next line turns into the maximum.
  Dbl d = Dbl(Sat(v)) * 4294967295.0 + 0.5;
  return d >= 4294967295.0 ? 0xFFFFFFFFu : UInt(d);
}
// The result stays within 0..max, so callers can shift it and OR it into a packed word without
// spilling into the neighbouring field. With max 31, an input of 1 gives 31 and 2.5 also gives 31.
static UInt ScaleBits(Flt v, UInt max) { return UInt(Round(Sat(v) * Flt(max))); }

// --- colour packing ---

static Byte Max3(Byte a, Byte b, Byte c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); }

// Expects v as ReadRaw builds it, with b0 the first byte in memory. Channels a type does not store
// come back as 0 and a missing alpha as 255, except for A8, which is black with its own alpha. A
// type without a case gives transparent black.
Color UnpackColor(UInt v, Int type) {
  Byte b0 = Byte(v), b1 = Byte(v >> 8), b2 = Byte(v >> 16), b3 = Byte(v >> 24);
  switch (type) {
    case B8G8R8A8: return Color(b2, b1, b0, b3);
    case R8G8B8A8:
    case DXT1:
    case DXT3:
    case DXT5:
    case PVRTC2:
    case PVRTC4:
    case ETC1: return Color(b0, b1, b2, b3);
    case R8G8B8: return Color(b0, b1, b2, 255);
    case R8G8: return Color(b0, b1, 0, 255);
    case R8: return Color(b0, 0, 0, 255);
    case A8: return Color(0, 0, 0, b0);
    case L8:
    case I8: return Color(b0, b0, b0, 255);
    case L8A8: return Color(b0, b0, b0, b1);
    // The wide greys keep just their top byte, the same byte PackColor fills: 200 is packed as
    // 0xC800 in I16 and comes back as 200.
    case I16: return Color(b1, b1, b1, 255);
    case I24: return Color(b2, b2, b2, 255);
    case I32: return Color(b3, b3, b3, 255);
    // Fields are shifted up with the low bits left at zero, so a full 4-bit field reads as 240,
    // and a full 5-bit one below as 248. getColor3DF divides by the field maximum instead and
    // gives 1.0 for the same pixel.
    case B4G4R4X4:
    case B4G4R4A4:
      return Color(Byte(((v >> 8) & 15) << 4), Byte(((v >> 4) & 15) << 4), Byte((v & 15) << 4),
                   type == B4G4R4A4 ? Byte(((v >> 12) & 15) << 4) : 255);
    case B5G5R5X1:
    case B5G5R5A1:
      // The single alpha bit becomes 0 or 255; the X variant ignores its top bit and is opaque.
      return Color(Byte(((v >> 10) & 31) << 3), Byte(((v >> 5) & 31) << 3), Byte((v & 31) << 3),
                   type == B5G5R5A1 ? ((v & 0x8000) ? 255 : 0) : 255);
    case B5G6R5: return Color(Byte(((v >> 11) & 31) << 3), Byte(((v >> 5) & 63) << 2), Byte((v & 31) << 3), 255);
    case B8G8R8:
    case B8G8R8X8: return Color(b2, b1, b0, 255);
    // Shifts of 2, 12 and 22 take the upper 8 bits of each 10-bit field. The 2-bit alpha times 85
    // gives 0, 85, 170 or 255.
    case R10G10B10A2: return Color(Byte(v >> 2), Byte(v >> 12), Byte(v >> 22), Byte((v >> 30) * 85));
  }
  return Color(0, 0, 0, 0);
}

// Builds the raw value that pixel3D stores, in the bit layout UnpackColor reads. Narrow fields
// lose their low bits by truncation, so a red of 205 in 5 bits becomes 25 and unpacks as 200.
// Types without a case, the float ones among them, give 0.
UInt PackColor(Int type, const Color &c) {
  switch (type) {
    // Alpha is cast to UInt before the shift by 24, since as a signed Int a value of 128 or more
    // would run into the sign bit.
    case B8G8R8A8: return c.b | c.g << 8 | c.r << 16 | UInt(c.a) << 24;
    case R8G8B8A8:
    case DXT1:
    case DXT3:
    case DXT5:
    case PVRTC2:
    case PVRTC4:
    case ETC1: return c.r | c.g << 8 | c.b << 16 | UInt(c.a) << 24;
    // The bytes these types do not store are 255.
    case R8G8B8: return c.r | c.g << 8 | c.b << 16 | 0xFF000000u;
    case R8G8: return c.r | c.g << 8 | 0xFFFF0000u;
    case R8:
    case I8: return c.r | 0xFFFFFF00u;
    case A8: return c.a | 0xFFFFFF00u;
    // Luminance is the brightest channel, not a weighted average: (10, 200, 30) is stored as 200.
    // I8 and the wider greys take red alone.
    case L8: return Max3(c.r, c.g, c.b) | 0xFFFFFF00u;
    case L8A8: return Max3(c.r, c.g, c.b) | c.a << 8 | 0xFFFF0000u;
    case I16: return UInt(c.r) << 8;
    case I24: return UInt(c.r) << 16;
    case I32: return UInt(c.r) << 24;
    // The four unused bits are written as ones, so the same word read as B4G4R4A4 has its highest
    // alpha.
    case B4G4R4X4: return 0xF000u | (c.r >> 4) << 8 | (c.g >> 4) << 4 | c.b >> 4;
    case B4G4R4A4: return UInt(c.a >> 4) << 12 | (c.r >> 4) << 8 | (c.g >> 4) << 4 | c.b >> 4;
    case B5G5R5X1: return 0x8000u | (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3;
    // Alpha is cut to its top bit: 128 and above set it, 127 and below clear it.
    case B5G5R5A1: return UInt(c.a >> 7) << 15 | (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3;
    case B5G6R5: return UInt(c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3;
    case B8G8R8: return c.b | c.g << 8 | c.r << 16 | 0xFF000000u;
    case B8G8R8X8: return c.b | c.g << 8 | c.r << 16 | 0xFF000000u;
    // Alpha is rounded to the nearest of four steps: 255 gives 892 / 255 = 3, 128 gives 511 / 255
    // = 2, and 42 gives 253 / 255 = 0.
    case R10G10B10A2: return UInt(c.r) << 2 | UInt(c.g) << 12 | UInt(c.b) << 22 | UInt((c.a * 3 + 127) / 255) << 30;
  }
  return 0;
}

// --- raw and single values ---

UInt Image::getPixel3D(Int x, Int y, Int z) const {
  // Pixels wider than 4 bytes do not fit in UInt, and compressed blocks have no address per pixel.
  // Both return 0, as does a position outside the level, so a caller cannot tell these from a
  // stored 0.
  if (bytePP < 1 || bytePP > 4 || compressed()) return 0;
  const Byte *p = at(x, y, z);
  return p ? ReadRaw(p, bytePP) : 0;
}
UInt Image::getPixel(Int x, Int y) const { return getPixel3D(x, y, 0); }

void Image::pixel3D(Int x, Int y, Int z, UInt raw) {
  // The same limits as getPixel3D, but here the write is silently dropped.
  if (bytePP < 1 || bytePP > 4 || compressed()) return;
  if (Byte *p = at(x, y, z)) WriteRaw(p, bytePP, raw);
}
void Image::pixel(Int x, Int y, UInt raw) { pixel3D(x, y, 0, raw); }

Flt Image::getPixel3DF(Int x, Int y, Int z) const {
  // Compressed levels are handled before at(), whose per-pixel offset does not apply to blocks.
  // The value is the red of the decoded texel.
  if (compressed()) return dxtTexel3D(x, y, z).r / 255.0f;
  const Byte *p = at(x, y, z);
  if (!p) return 0;
  // v is used only by the integer and packed cases; wider float pixels leave it 0 and are read
  // through p.
  UInt v = bytePP <= 4 ? ReadRaw(p, bytePP) : 0;
  switch (hwType) {
    // Blue comes first in memory for these types, so red is byte 2. Colour types yield red as
    // their single value, while A8 and the grey types yield their first byte.
    case B8G8R8A8:
    case B8G8R8:
    case B8G8R8X8: return p[2] / 255.0f;
    case R8G8B8A8:
    case R8G8B8:
    case R8G8:
    case R8:
    case A8:
    case L8:
    case L8A8:
    case I8: return p[0] / 255.0f;
    case I16: return Flt(v / 65535.0);
    case I24: return Flt(v / 16777215.0);
    // Divided in double and narrowed afterwards, as a single-precision float cannot hold every
    // 32-bit integer exactly.
    case I32: return Flt(v / 4294967295.0);
    case F16:
    case F16_2:
    case F16_3:
    case F16_4: return ReadF16(p);
    case F32:
    case F32_2:
    case F32_3:
    case F32_4: return ReadF32(p);
    case B4G4R4X4:
    case B4G4R4A4: return ((v >> 8) & 15) / 15.0f;
    case B5G5R5X1:
    case B5G5R5A1: return ((v >> 10) & 31) / 31.0f;
    case B5G6R5: return ((v >> 11) & 31) / 31.0f;
    // Uses the upper 8 of red's 10 bits, whereas getColor3DF uses all 10.
    case R10G10B10A2: return ((v >> 2) & 255) / 255.0f;
    default: return 0;
  }
}
Flt Image::getPixelF(Int x, Int y) const { return getPixel3DF(x, y, 0); }

// Writes one value to every stored channel, alpha and padding bytes included. This is not the
// inverse of color3DF, which places each component separately.
void Image::pixel3DF(Int x, Int y, Int z, Flt v) {
  if (compressed()) return;
  Byte *p = at(x, y, z);
  if (!p) return;
  switch (hwType) {
    case B8G8R8A8:
    case R8G8B8A8:
    // One byte value fills the whole pixel, so channel order does not matter: 0.2 sets all four
    // bytes to 51.
    case B8G8R8X8: std::memset(p, V8(v), 4); break;
    case R8G8B8:
    case B8G8R8: std::memset(p, V8(v), 3); break;
    case R8G8: std::memset(p, V8(v), 2); break;
    case R8:
    case A8:
    case L8:
    case I8: p[0] = V8(v); break;
    case I16: WriteRaw(p, 2, ScaleBits(v, 65535)); break;
    // Scaled in double because 16777215 uses all 24 bits of a float's precision.
    case I24: WriteRaw(p, 3, UInt(Round(Dbl(Sat(v)) * 16777215.0))); break;
    case I32: WriteRaw(p, 4, Scale32(v)); break;
    case F16:
    case F16_2:
    case F16_3:
    case F16_4:
      // bytePP sets the number of channels: 6 bytes for F16_3 give three writes at offsets 0, 2
      // and 4. It must therefore agree with hwType.
      for (Int i = 0; i < bytePP; i += 2) WriteF16(p + i, v);
      break;
    case F32:
    case F32_2:
    case F32_3:
    case F32_4:
      for (Int i = 0; i < bytePP; i += 4) WriteF32(p + i, v);
      break;
    default: break; // L8A8, the packed 16-bit types and R10G10B10A2 ignore single values
  }
}
void Image::pixelF(Int x, Int y, Flt v) { pixel3DF(x, y, 0, v); }

// --- colours ---

Color Image::dxtTexel3D(Int x, Int y, Int z) const {
  Color c(0, 0, 0, 0);
  // Repeats the test from at() because the offset below counts blocks, not pixels. Outside the
  // level the result is transparent black.
  if (!data || UInt(x) >= UInt(lockW) || UInt(y) >= UInt(lockH) || UInt(z) >= UInt(lockD < 1 ? 1 : lockD)) return c;
  // A DXT block covers 4 x 4 texels in 8 bytes for DXT1 and 16 for DXT3 and DXT5.
  Int block = hwType == DXT1 ? 8 : 16;
  // pitch here spans one row of blocks, hence y / 4. In DXT5, x = 6 and y = 9 select the block at
  // 2 * pitch + 16, and the low two bits select texel (2, 1) inside it.
  const Byte *b = data + Long(z) * slicePitch + Long(y / 4) * pitch + Long(x / 4) * block;
  switch (hwType) {
    case DXT1: Dxt1Texel(c, b, x & 3, y & 3); break;
    case DXT3: Dxt3Texel(c, b, x & 3, y & 3); break;
    case DXT5: Dxt5Texel(c, b, x & 3, y & 3); break;
    default: break; // PVRTC and ETC1 have no texel access
  }
  return c;
}
Color Image::dxtTexel(Int x, Int y) const { return dxtTexel3D(x, y, 0); }

Color Image::getColor3D(Int x, Int y, Int z) const {
  // The order of tests matters: blocks must be decoded before anything treats the data as separate
  // pixels.
  if (compressed()) return dxtTexel3D(x, y, z);
  // High precision types go through the float reader, since UnpackColor works on at most 4 bytes
  // and has no float cases.
  if (ImageTypeOf(hwType).highPrecision) return Color::fromVec4(getColor3DF(x, y, z));
  if (bytePP < 1 || bytePP > 4) return Color(0, 0, 0, 0);
  const Byte *p = at(x, y, z);
  return p ? UnpackColor(ReadRaw(p, bytePP), hwType) : Color(0, 0, 0, 0);
}
Color Image::getColor(Int x, Int y) const { return getColor3D(x, y, 0); }

void Image::color3D(Int x, Int y, Int z, const Color &c) {
  // PackColor returns 0 for float types, so these must take the float path. A compressed level
  // stays unchanged on either path, as both writers return early.
  if (ImageTypeOf(hwType).highPrecision) {
    color3DF(x, y, z, c.toVec4());
    return;
  }
  pixel3D(x, y, z, PackColor(hwType, c));
}
void Image::color(Int x, Int y, const Color &c) { color3D(x, y, 0, c); }

// Reads a pixel as x, y, z, w = red, green, blue, alpha. Integer types are scaled to 0..1, float
// types are returned as stored and may lie outside that range. Missing colour channels are 0 and a
// missing alpha is 1, except that A8 has black colour.
Vec4 Image::getColor3DF(Int x, Int y, Int z) const {
  if (compressed()) {
    Color c = dxtTexel3D(x, y, z);
    return Vec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
  }
  const Byte *p = at(x, y, z);
  if (!p) return Vec4(0, 0, 0, 0);
  UInt v = bytePP <= 4 ? ReadRaw(p, bytePP) : 0;
  const Flt k = 1 / 255.0f;
  switch (hwType) {
    case B8G8R8A8: return Vec4(p[2] * k, p[1] * k, p[0] * k, p[3] * k);
    case R8G8B8A8: return Vec4(p[0] * k, p[1] * k, p[2] * k, p[3] * k);
    case R8G8B8: return Vec4(p[0] * k, p[1] * k, p[2] * k, 1);
    case R8G8: return Vec4(p[0] * k, p[1] * k, 0, 1);
    case R8: return Vec4(p[0] * k, 0, 0, 1);
    case A8: return Vec4(0, 0, 0, p[0] * k);
    case L8:
    case I8: return Vec4(p[0] * k, p[0] * k, p[0] * k, 1);
    case L8A8: return Vec4(p[0] * k, p[0] * k, p[0] * k, p[1] * k);
    case I16: {
      Flt i = Flt(v / 65535.0);
      return Vec4(i, i, i, 1);
    }
    case I24: {
      Flt i = Flt(v / 16777215.0);
      return Vec4(i, i, i, 1);
    }
    case I32: {
      Flt i = Flt(v / 4294967295.0);
      return Vec4(i, i, i, 1);
    }
    case F16: return Vec4(ReadF16(p), 0, 0, 1);
    case F32: return Vec4(ReadF32(p), 0, 0, 1);
    case F16_2: return Vec4(ReadF16(p), ReadF16(p + 2), 0, 1);
    case F32_2: return Vec4(ReadF32(p), ReadF32(p + 4), 0, 1);
    case F16_3: return Vec4(ReadF16(p), ReadF16(p + 2), ReadF16(p + 4), 1);
    case F32_3: return Vec4(ReadF32(p), ReadF32(p + 4), ReadF32(p + 8), 1);
    case F16_4: return Vec4(ReadF16(p), ReadF16(p + 2), ReadF16(p + 4), ReadF16(p + 6));
    case F32_4: return Vec4(ReadF32(p), ReadF32(p + 4), ReadF32(p + 8), ReadF32(p + 12));
    // Each field over its maximum, so that resizes through Vec4 keep these types.
    case B4G4R4X4:
    case B4G4R4A4:
      return Vec4(((v >> 8) & 15) / 15.0f, ((v >> 4) & 15) / 15.0f, (v & 15) / 15.0f,
                  hwType == B4G4R4A4 ? ((v >> 12) & 15) / 15.0f : 1.0f);
    case B5G5R5X1:
    case B5G5R5A1:
      return Vec4(((v >> 10) & 31) / 31.0f, ((v >> 5) & 31) / 31.0f, (v & 31) / 31.0f,
                  hwType == B5G5R5A1 ? Flt(v >> 15 & 1) : 1.0f);
    case B5G6R5: return Vec4(((v >> 11) & 31) / 31.0f, ((v >> 5) & 63) / 63.0f, (v & 31) / 31.0f, 1);
    case B8G8R8:
    case B8G8R8X8: return Vec4(p[2] * k, p[1] * k, p[0] * k, 1);
    // Keeps all 10 bits per channel, red lowest; the shift by 30 needs no mask because only the
    // two alpha bits remain.
    case R10G10B10A2:
      return Vec4((v & 1023) / 1023.0f, ((v >> 10) & 1023) / 1023.0f, ((v >> 20) & 1023) / 1023.0f, (v >> 30) / 3.0f);
    default: return Vec4(0, 0, 0, 0);
  }
}
Vec4 Image::getColorF(Int x, Int y) const { return getColor3DF(x, y, 0); }

// Stores the components the type has and drops the rest. Integer channels are limited to 0..1,
// float channels are written unclamped. Compressed levels and positions outside the level are
// ignored.
void Image::color3DF(Int x, Int y, Int z, const Vec4 &c) {
  if (compressed()) return;
  Byte *p = at(x, y, z);
  if (!p) return;
  switch (hwType) {
    case B8G8R8A8: p[0] = C8(c.z), p[1] = C8(c.y), p[2] = C8(c.x), p[3] = C8(c.w); break;
    case R8G8B8A8: p[0] = C8(c.x), p[1] = C8(c.y), p[2] = C8(c.z), p[3] = C8(c.w); break;
    case R8G8B8: p[0] = C8(c.x), p[1] = C8(c.y), p[2] = C8(c.z); break;
    case R8G8: p[0] = C8(c.x), p[1] = C8(c.y); break;
    case R8:
    case I8: p[0] = hwType == R8 ? C8(c.x) : V8(c.x); break;
    case A8: p[0] = V8(c.w); break;
    // The brightest component is stored, as in PackColor, whereas I8 above stores x alone.
    case L8: p[0] = V8(Max(Max(c.x, c.y), c.z)); break;
    case L8A8: p[0] = C8(Max(Max(c.x, c.y), c.z)), p[1] = C8(c.w); break;
    // Goes through pixel3DF for its full-width scaling, so x = 1 gives 65535 in I16. The other
    // components are ignored.
    case I16:
    case I24:
    case I32: pixel3DF(x, y, z, c.x); break;
    case F16: WriteF16(p, c.x); break;
    case F32: WriteF32(p, c.x); break;
    case F16_2: WriteF16(p, c.x), WriteF16(p + 2, c.y); break;
    case F32_2: WriteF32(p, c.x), WriteF32(p + 4, c.y); break;
    case F16_3: WriteF16(p, c.x), WriteF16(p + 2, c.y), WriteF16(p + 4, c.z); break;
    case F32_3: WriteF32(p, c.x), WriteF32(p + 4, c.y), WriteF32(p + 8, c.z); break;
    case F16_4: WriteF16(p, c.x), WriteF16(p + 2, c.y), WriteF16(p + 4, c.z), WriteF16(p + 6, c.w); break;
    case F32_4: WriteF32(p, c.x), WriteF32(p + 4, c.y), WriteF32(p + 8, c.z), WriteF32(p + 12, c.w); break;
    case B4G4R4X4:
    case B4G4R4A4: {
      // The X variant gets all four top bits set, matching PackColor.
      UInt a = hwType == B4G4R4A4 ? ScaleBits(c.w, 15) : 15;
      WriteRaw(p, 2, a << 12 | ScaleBits(c.x, 15) << 8 | ScaleBits(c.y, 15) << 4 | ScaleBits(c.z, 15));
      break;
    }
    case B5G5R5X1:
    case B5G5R5A1: {
      // With a maximum of 1 the alpha is rounded to one bit: 0.6 sets it, 0.4 clears it.
      UInt a = hwType == B5G5R5A1 ? ScaleBits(c.w, 1) : 1;
      WriteRaw(p, 2, a << 15 | ScaleBits(c.x, 31) << 10 | ScaleBits(c.y, 31) << 5 | ScaleBits(c.z, 31));
      break;
    }
    case B5G6R5: WriteRaw(p, 2, ScaleBits(c.x, 31) << 11 | ScaleBits(c.y, 63) << 5 | ScaleBits(c.z, 31)); break;
    case B8G8R8: p[0] = C8(c.z), p[1] = C8(c.y), p[2] = C8(c.x); break;
    case B8G8R8X8: p[0] = C8(c.z), p[1] = C8(c.y), p[2] = C8(c.x), p[3] = 255; break;
    case R10G10B10A2:
      // Red occupies the lowest 10 bits and alpha the top 2, the layout getColor3DF reads. Opaque
      // red (1, 0, 0, 1) is stored as 0xC00003FF.
      WriteRaw(p, 4, ScaleBits(c.w, 3) << 30 | ScaleBits(c.z, 1023) << 20 | ScaleBits(c.y, 1023) << 10 | ScaleBits(c.x, 1023));
      break;
    default: break;
  }
}
void Image::colorF(Int x, Int y, const Vec4 &c) { color3DF(x, y, 0, c); }

// --- sampling ---

// The two neighbours of coordinate c along an axis of n pixels, and the fraction between them.
static void Linear(Flt c, Int n, Bool clamp, Int &i0, Int &i1, Flt &f) {
  // Whole coordinates fall exactly on pixels, without a half-pixel offset: 2.25 lies between
  // pixels 2 and 3 with f = 0.25. Flooring keeps f non-negative left of zero too: -0.25 gives c0 =
  // -1 and f = 0.75.
  Int c0 = Floor(c);
  f = c - FloorValue(c);
  if (clamp) {
    // Past an edge both neighbours become the same border pixel, so the blend returns its value
    // whatever f is.
    i0 = Clamp(c0, 0, n - 1);
    i1 = Clamp(c0 + 1, 0, n - 1);
  } else {
    // n must be positive, which the samplers check before calling. The C++ remainder takes the
    // sign of c0, so it is shifted up when negative: with n = 4, -1 becomes 3 and the second
    // neighbour wraps to 0.
    i0 = c0 % n;
    if (i0 < 0) i0 += n;
    i1 = (i0 + 1) % n;
  }
}
// The four columns (rows, slices) around c for the cubic filter.
static void Cubic(Flt c, Int n, Bool clamp, Int i[4], Flt &f) {
  // The point lies between i[1] and i[2], with one extra tap on each side: 5.25 in 8 pixels gives
  // 4, 5, 6, 7 and f = 0.25.
  Int c0 = Floor(c);
  f = c - FloorValue(c);
  if (clamp) {
    // Border pixels repeat: c = 0 gives 0, 0, 1, 2.
    for (Int k = 0; k < 4; k++) i[k] = Clamp(c0 - 1 + k, 0, n - 1);
  } else {
    // Only the first index can be negative and needs the correction. For c = 0.25 and n = 4 it is
    // -1, so the taps are 3, 0, 1, 2. If n is below 4, some pixels are used more than once.
    Int first = (c0 - 1) % n;
    if (first < 0) first += n;
    for (Int k = 0; k < 4; k++) i[k] = (first + k) % n;
  }
}

Flt Image::pixelFLinear(Flt x, Flt y, Bool clamp) const {
  // An empty level returns before Linear would take a remainder by zero. The other samplers begin
  // with the same kind of guard.
  if (lockW <= 0 || lockH <= 0) return 0;
  Int x0, x1, y0, y1;
  Flt fx, fy;
  Linear(x, lockW, clamp, x0, x1, fx);
  Linear(y, lockH, clamp, y0, y1, fy);
  // Blends along x in both rows, then along y between them. Linear keeps the indices inside the
  // level, so no tap fails its position test and darkens the edges.
  return (1 - fy) * ((1 - fx) * getPixelF(x0, y0) + fx * getPixelF(x1, y0)) +
         fy * ((1 - fx) * getPixelF(x0, y1) + fx * getPixelF(x1, y1));
}

Vec4 Image::colorFLinear(Flt x, Flt y, Bool clamp) const {
  if (lockW <= 0 || lockH <= 0) return Vec4(0, 0, 0, 0);
  Int x0, x1, y0, y1;
  Flt fx, fy;
  Linear(x, lockW, clamp, x0, x1, fx);
  Linear(y, lockH, clamp, y0, y1, fy);
  // All four components are blended alike; colour is not weighted by alpha, so transparent pixels
  // contribute their colour too.
  return (getColorF(x0, y0) * (1 - fx) + getColorF(x1, y0) * fx) * (1 - fy) +
         (getColorF(x0, y1) * (1 - fx) + getColorF(x1, y1) * fx) * fy;
}

Flt Image::pixel3DFLinear(Flt x, Flt y, Flt z, Bool clamp) const {
  // Unlike at(), which takes a lockD below 1 as one slice, the volume samplers return zero for it.
  if (lockW <= 0 || lockH <= 0 || lockD <= 0) return 0;
  Int xs[2], ys[2], zs[2];
  Flt fx, fy, fz;
  Linear(x, lockW, clamp, xs[0], xs[1], fx);
  Linear(y, lockH, clamp, ys[0], ys[1], fy);
  Linear(z, lockD, clamp, zs[0], zs[1], fz);
  // Index 0 weighs the lower neighbour and index 1 the upper. The eight products sum to 1; with
  // every fraction at 0.5 each tap counts for 1/8.
  Flt wx[2] = {1 - fx, fx}, wy[2] = {1 - fy, fy}, wz[2] = {1 - fz, fz}, sum = 0;
  for (Int k = 0; k < 2; k++)
    for (Int j = 0; j < 2; j++)
      for (Int i = 0; i < 2; i++) sum += wx[i] * wy[j] * wz[k] * getPixel3DF(xs[i], ys[j], zs[k]);
  return sum;
}

Vec4 Image::color3DFLinear(Flt x, Flt y, Flt z, Bool clamp) const {
  if (lockW <= 0 || lockH <= 0 || lockD <= 0) return Vec4(0, 0, 0, 0);
  Int xs[2], ys[2], zs[2];
  Flt fx, fy, fz;
  Linear(x, lockW, clamp, xs[0], xs[1], fx);
  Linear(y, lockH, clamp, ys[0], ys[1], fy);
  Linear(z, lockD, clamp, zs[0], zs[1], fz);
  Flt wx[2] = {1 - fx, fx}, wy[2] = {1 - fy, fy}, wz[2] = {1 - fz, fz};
  Vec4 sum(0, 0, 0, 0);
  for (Int k = 0; k < 2; k++)
    for (Int j = 0; j < 2; j++)
      for (Int i = 0; i < 2; i++) sum += getColor3DF(xs[i], ys[j], zs[k]) * (wx[i] * wy[j] * wz[k]);
  return sum;
}

// Filters four rows along x, then the four results along y, 16 taps in all. The curve passes
// through the pixels but can overshoot between them: 0, 1, 1, 0 at the midpoint gives 1.125. The
// result is not clamped, so callers must expect values beyond the stored range.
Flt Image::pixelFCubic(Flt x, Flt y, Bool clamp) const {
  if (lockW <= 0 || lockH <= 0) return 0;
  Int xs[4], ys[4];
  Flt fx, fy, rows[4];
  Cubic(x, lockW, clamp, xs, fx);
  Cubic(y, lockH, clamp, ys, fy);
  // Float heightmaps are sampled in bulk (terrain imports): read in place, as Cubic keeps every
  // tap inside the locked level (clamped or wrapped).
  if (hwType == F32 && data) {
    for (Int j = 0; j < 4; j++) {
      const Byte *r = data + Long(ys[j]) * pitch;
      rows[j] = CatmullRom(ReadF32(r + xs[0] * 4), ReadF32(r + xs[1] * 4), ReadF32(r + xs[2] * 4), ReadF32(r + xs[3] * 4), fx);
    }
    return CatmullRom(rows[0], rows[1], rows[2], rows[3], fy);
  }
  for (Int j = 0; j < 4; j++)
    rows[j] = CatmullRom(getPixelF(xs[0], ys[j]), getPixelF(xs[1], ys[j]), getPixelF(xs[2], ys[j]), getPixelF(xs[3], ys[j]), fx);
  return CatmullRom(rows[0], rows[1], rows[2], rows[3], fy);
}

// The filter runs on whole vectors, so any component, alpha included, can leave 0..1.
Vec4 Image::colorFCubic(Flt x, Flt y, Bool clamp) const {
  if (lockW <= 0 || lockH <= 0) return Vec4(0, 0, 0, 0);
  Int xs[4], ys[4];
  Flt fx, fy;
  Vec4 rows[4];
  Cubic(x, lockW, clamp, xs, fx);
  Cubic(y, lockH, clamp, ys, fy);
  for (Int j = 0; j < 4; j++)
    rows[j] = CatmullRom(getColorF(xs[0], ys[j]), getColorF(xs[1], ys[j]), getColorF(xs[2], ys[j]), getColorF(xs[3], ys[j]), fx);
  return CatmullRom(rows[0], rows[1], rows[2], rows[3], fy);
}

Flt Image::pixel3DFCubic(Flt x, Flt y, Flt z, Bool clamp) const {
  if (lockW <= 0 || lockH <= 0 || lockD <= 0) return 0;
  Int xs[4], ys[4], zs[4];
  // rows is refilled for each slice, and its result is kept in slices before the next pass
  // overwrites it.
  Flt fx, fy, fz, slices[4], rows[4];
  Cubic(x, lockW, clamp, xs, fx);
  Cubic(y, lockH, clamp, ys, fy);
  Cubic(z, lockD, clamp, zs, fz);
  // Each slice is reduced as in pixelFCubic, then the four slice values are filtered along z. That
  // is 64 pixel reads and 21 curve evaluations per sample, each read with its own position test.
  for (Int k = 0; k < 4; k++) {
    for (Int j = 0; j < 4; j++)
      rows[j] = CatmullRom(getPixel3DF(xs[0], ys[j], zs[k]), getPixel3DF(xs[1], ys[j], zs[k]), getPixel3DF(xs[2], ys[j], zs[k]),
                           getPixel3DF(xs[3], ys[j], zs[k]), fx);
    slices[k] = CatmullRom(rows[0], rows[1], rows[2], rows[3], fy);
  }
  return CatmullRom(slices[0], slices[1], slices[2], slices[3], fz);
}

Vec4 Image::color3DFCubic(Flt x, Flt y, Flt z, Bool clamp) const {
  if (lockW <= 0 || lockH <= 0 || lockD <= 0) return Vec4(0, 0, 0, 0);
  Int xs[4], ys[4], zs[4];
  Flt fx, fy, fz;
  Vec4 slices[4], rows[4];
  Cubic(x, lockW, clamp, xs, fx);
  Cubic(y, lockH, clamp, ys, fy);
  Cubic(z, lockD, clamp, zs, fz);
  // Same order as pixel3DFCubic: x, then y, then z. On compressed levels each of the 64 taps
  // decodes its texel anew, as nothing is cached between reads.
  for (Int k = 0; k < 4; k++) {
    for (Int j = 0; j < 4; j++)
      rows[j] = CatmullRom(getColor3DF(xs[0], ys[j], zs[k]), getColor3DF(xs[1], ys[j], zs[k]), getColor3DF(xs[2], ys[j], zs[k]),
                           getColor3DF(xs[3], ys[j], zs[k]), fx);
    slices[k] = CatmullRom(rows[0], rows[1], rows[2], rows[3], fy);
  }
  return CatmullRom(slices[0], slices[1], slices[2], slices[3], fz);
}

} // namespace KV
