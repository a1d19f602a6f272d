// Image types: the table, level sizes, Direct3D format numbers.
#include "graphics/ImageType.h"
#include "misc/MemCommon.h"

namespace KV {

// --- the table ---

// name, compressed, high precision, bytes/pixel, bits/pixel, r, g, b, a, depth, stencil, channels, format
const ImageTypeRow ImageTypeInfo[IMAGE_TYPES] = {
    {u"Unknown", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {u"B8G8R8A8", 0, 0, 4, 32, 8, 8, 8, 8, 0, 0, 4, 21},
    {u"R8G8B8A8", 0, 0, 4, 32, 8, 8, 8, 8, 0, 0, 4, 32},
    {u"R8G8B8", 0, 0, 3, 24, 8, 8, 8, 0, 0, 0, 3, 0},
    {u"R8G8", 0, 0, 2, 16, 8, 8, 0, 0, 0, 0, 2, 60},
    {u"R8", 0, 0, 1, 8, 8, 0, 0, 0, 0, 0, 1, 0},
    {u"A8", 0, 0, 1, 8, 0, 0, 0, 8, 0, 0, 1, 28},
    {u"L8", 0, 0, 1, 8, 0, 0, 0, 0, 0, 0, 1, 50},
    {u"L8A8", 0, 0, 2, 16, 0, 0, 0, 8, 0, 0, 2, 51},
    {u"DXT3", 1, 0, 1, 8, 5, 6, 5, 4, 0, 0, 4, FourCC('D', 'X', 'T', '3')},
    {u"DXT5", 1, 0, 1, 8, 5, 6, 5, 8, 0, 0, 4, FourCC('D', 'X', 'T', '5')},
    {u"I8", 0, 0, 1, 8, 8, 0, 0, 0, 0, 0, 1, 0},
    {u"I16", 0, 1, 2, 16, 16, 0, 0, 0, 0, 0, 1, 81},
    {u"I24", 0, 1, 3, 24, 24, 0, 0, 0, 0, 0, 1, 0},
    {u"I32", 0, 1, 4, 32, 32, 0, 0, 0, 0, 0, 1, 0},
    {u"F16", 0, 1, 2, 16, 16, 0, 0, 0, 0, 0, 1, 111},
    {u"F32", 0, 1, 4, 32, 32, 0, 0, 0, 0, 0, 1, 114},
    {u"F16_2", 0, 1, 4, 32, 16, 16, 0, 0, 0, 0, 2, 112},
    {u"F32_2", 0, 1, 8, 64, 32, 32, 0, 0, 0, 0, 2, 115},
    {u"F16_3", 0, 1, 6, 48, 16, 16, 16, 0, 0, 0, 3, 0},
    {u"F32_3", 0, 1, 12, 96, 32, 32, 32, 0, 0, 0, 3, 0},
    {u"F16_4", 0, 1, 8, 64, 16, 16, 16, 16, 0, 0, 4, 113},
    {u"F32_4", 0, 1, 16, 128, 32, 32, 32, 32, 0, 0, 4, 116},
    {u"PVRTC2", 1, 0, 0, 2, 8, 8, 8, 8, 0, 0, 4, 0},
    {u"PVRTC4", 1, 0, 0, 4, 8, 8, 8, 8, 0, 0, 4, 0},
    {u"ETC1", 1, 0, 0, 4, 8, 8, 8, 0, 0, 0, 3, 0},
    {u"", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {u"DXT1", 1, 0, 0, 4, 8, 8, 8, 1, 0, 0, 4, FourCC('D', 'X', 'T', '1')},
    {u"B4G4R4X4", 0, 0, 2, 16, 4, 4, 4, 0, 0, 0, 3, 0},
    {u"B4G4R4A4", 0, 0, 2, 16, 4, 4, 4, 4, 0, 0, 4, 0},
    {u"B5G5R5X1", 0, 0, 2, 16, 5, 5, 5, 0, 0, 0, 3, 0},
    {u"B5G5R5A1", 0, 0, 2, 16, 5, 5, 5, 1, 0, 0, 4, 0},
    {u"B5G6R5", 0, 0, 2, 16, 5, 6, 5, 0, 0, 0, 3, 0},
    {u"B8G8R8", 0, 0, 3, 24, 8, 8, 8, 0, 0, 0, 3, 0},
    {u"B8G8R8X8", 0, 0, 4, 32, 8, 8, 8, 0, 0, 0, 3, 0},
    {u"R10G10B10A2", 0, 1, 4, 32, 10, 10, 10, 2, 0, 0, 4, 31},
    {u"D24X8", 0, 1, 4, 32, 0, 0, 0, 0, 24, 0, 1, 77},
    {u"D24S8", 0, 1, 4, 32, 0, 0, 0, 0, 24, 8, 2, 75},
    {u"D32", 0, 1, 4, 32, 0, 0, 0, 0, 32, 0, 1, 71},
    {u"RAWZ", 0, 1, 4, 32, 0, 0, 0, 0, 24, 8, 2, FourCC('R', 'A', 'W', 'Z')},
    {u"INTZ", 0, 1, 4, 32, 0, 0, 0, 0, 24, 8, 2, FourCC('I', 'N', 'T', 'Z')},
    {u"DF24", 0, 1, 4, 32, 0, 0, 0, 0, 24, 0, 1, FourCC('D', 'F', '2', '4')},
    {u"NULL", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, FourCC('N', 'U', 'L', 'L')},
};

// --- sizes ---

// Sizes are computed in 64 bits: rounding a side near the Int limit up to a power of two or a
// whole block, and the bytes of a row or slice, overflow 32 bits.
static Long ShiftLevel(Long s, Int mip) {
  // Shifting a 64-bit value by a negative count or by 64 and more is undefined, so the level is
  // limited to 0 to 62.
  s >>= (mip < 0 ? 0 : (mip > 62 ? 62 : mip));
  // No level shrinks below one pixel: side 5 at level 3 shifts to 0 and becomes 1.
  return s < 1 ? 1 : s;
}
// Adding 3 and clearing the two low bits rounds up to a whole block: 5 becomes 8, and 8 stays 8.
static Long Up4(Long s) { return (s + 3) & ~Long(3); }
static Long Up8(Long s) { return (s + 7) & ~Long(7); }
// Gives 1 for zero and negative sides. The cap at 2^62 ends the loop before the shift could
// overflow.
static Long Pow2AtLeast(Long s) {
  Long p = 1;
  while (p < s && p < (Long(1) << 62)) p <<= 1;
  return p;
}
// Oversized values stick at the Int maximum instead of wrapping to a negative size.
static Int ToInt(Long v) { return v > 0x7FFFFFFF ? 0x7FFFFFFF : Int(v); }

Long ImageMipWidthL(Long w, Long h, Int mip, Int type) {
  const ImageTypeRow &t = ImageTypeOf(type);
  // The larger side decides both dimensions, and the rounding comes before the level shift: 20 x 9
  // becomes 32 x 32, so level 1 is 16 x 16.
  if (ImageTypeIsPvrtc(type)) w = Pow2AtLeast(w > h ? w : h);
  Long s = ShiftLevel(w, mip);
  // The minimum is two words across, 8 pixels each at 2 bits and 4 pixels each at 4 bits. At level
  // 2 of a 32 x 32 chain the shifted side is 8, yet a PVRTC2 row is still 16 wide.
  if (type == PVRTC2) return Up8(s) > 16 ? Up8(s) : 16;
  if (type == PVRTC4) return Up4(s) > 8 ? Up4(s) : 8;
  return t.compressed ? Up4(s) : s;
}

Long ImageMipHeightL(Long w, Long h, Int mip, Int type) {
  const ImageTypeRow &t = ImageTypeOf(type);
  if (ImageTypeIsPvrtc(type)) h = Pow2AtLeast(w > h ? w : h);
  Long s = ShiftLevel(h, mip);
  // Words are 4 pixels high in both PVRTC types, so one minimum of two words serves both. This
  // must use the same squared side as the width, or levels would stop being square.
  if (ImageTypeIsPvrtc(type)) return Up4(s) > 8 ? Up4(s) : 8;
  return t.compressed ? Up4(s) : s;
}

Long ImagePitchL(Long w, Long h, Int mip, Int type) {
  const ImageTypeRow &t = ImageTypeOf(type);
  Long mw = ImageMipWidthL(w, h, mip, type);
  // A block row covers 4 pixel rows, so its bytes are width * 4 * bits / 8, which is width * bits
  // / 2. DXT1 at width 8 gives 8 * 4 / 2 = 16 bytes, two blocks of 8. bytePP cannot serve here, as
  // it is 0 for several compressed types.
  return t.compressed ? mw * t.bitPP / 2 : mw * t.bytePP;
}

Long ImageBlockRowsL(Long w, Long h, Int mip, Int type) {
  Long mh = ImageMipHeightL(w, h, mip, type);
  // The division leaves no remainder, because compressed heights are already rounded up to a
  // multiple of 4.
  return ImageTypeOf(type).compressed ? mh / 4 : mh;
}

// These narrow wrappers saturate, so a result of 0x7FFFFFFF may mean the true size is larger; the
// 64-bit versions tell the difference.
Int ImageMipWidth(Int w, Int h, Int mip, Int type) { return ToInt(ImageMipWidthL(w, h, mip, type)); }
Int ImageMipHeight(Int w, Int h, Int mip, Int type) { return ToInt(ImageMipHeightL(w, h, mip, type)); }
Int ImagePitch(Int w, Int h, Int mip, Int type) { return ToInt(ImagePitchL(w, h, mip, type)); }
Int ImageBlockRows(Int w, Int h, Int mip, Int type) { return ToInt(ImageBlockRowsL(w, h, mip, type)); }

Int TotalMipMaps(Int w, Int h, Int d) {
  UInt m = UInt(w > h ? w : h);
  if (UInt(d) > m) m = UInt(d);
  // Sides of 5 x 3 x 1 have highest bit 2 and so 3 levels: 5, 2 and 1. When all sides are 0 there
  // are no levels.
  return m ? HighestBitIndex(m) + 1 : 0;
}

Int ImageMipCount(Int w, Int h, Int d, Int type, Int mips) {
  Bool pvrtc = ImageTypeIsPvrtc(type);
  // PVRTC counts from the rounded sides, which can add a level: 20 x 9 counts as 32 x 16 and has 6
  // levels, where other types have 5.
  Int full = pvrtc ? TotalMipMaps(Int(PowerOf2AtLeast(UInt(w))), Int(PowerOf2AtLeast(UInt(h))), d) : TotalMipMaps(w, h, d);
  // For PVRTC a request of 3 levels becomes the full chain, while a request of 1 is kept.
  return mips < 1 || (pvrtc && mips > 1) || mips > full ? full : mips;
}

// --- Direct3D formats ---

UInt ImageTypeToD3D(Int type) { return UInt(type) < UInt(IMAGE_TYPES) ? ImageTypeInfo[type].d3dFormat : 0; }

ImageType ImageTypeFromD3D(UInt format) {
  // This format has no row of its own, so the search below would end without a match.
  if (format == D3DFMT_X8R8G8B8) return B8G8R8A8;
  // Format 0 matches row 0 at once, so types whose row holds 0, such as R8G8B8, cannot be
  // recovered from their format number.
  for (Int i = 0; i < IMAGE_TYPES; i++)
    if (ImageTypeInfo[i].d3dFormat == format) return ImageType(i);
  return IMAGE_TYPE_NONE;
}

} // namespace KV
