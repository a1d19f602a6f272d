// Image pixel formats: the constant type table, the kinds of image objects, the sizes of mip levels
// and rows, and the mapping between image types and Direct3D format numbers.
// Sections: types, modes, the table, sizes, Direct3D formats.
#pragma once
#include "misc/Types.h"

namespace KV {

// --- types ---

// Each type is named after its memory order from the lowest address (B8G8R8A8 is Direct3D's
// A8R8G8B8 layout). 0 is no type; 26 is an empty row.
enum ImageType : Int {
  IMAGE_TYPE_NONE = 0,
  B8G8R8A8 = 1,
  R8G8B8A8 = 2,
  R8G8B8 = 3,
  R8G8 = 4,
  R8 = 5,
  A8 = 6,
  L8 = 7,
  L8A8 = 8,
  DXT3 = 9,
  DXT5 = 10,
  I8 = 11,
  I16 = 12,
  I24 = 13,
  I32 = 14,
  F16 = 15,
  F32 = 16,
  F16_2 = 17,
  F32_2 = 18,
  F16_3 = 19,
  F32_3 = 20,
  F16_4 = 21,
  F32_4 = 22,
  PVRTC2 = 23,
  PVRTC4 = 24,
  ETC1 = 25,
  IMAGE_TYPE_EMPTY = 26,
  DXT1 = 27,
  B4G4R4X4 = 28,
  B4G4R4A4 = 29,
  B5G5R5X1 = 30,
  B5G5R5A1 = 31,
  B5G6R5 = 32,
  B8G8R8 = 33,
  B8G8R8X8 = 34,
  R10G10B10A2 = 35,
  D24X8 = 36,
  D24S8 = 37,
  D32 = 38,
  RAWZ = 39,
  INTZ = 40,
  DF24 = 41,
  IMAGE_NULL = 42, // "NULL": a target without colour; the plain name is the C macro
  IMAGE_TYPES = 43,
};

// --- modes ---

enum ImageMode : Int {
  IMAGE_2D = 0,           // 2D texture with mip levels, managed pool
  IMAGE_3D = 1,           // volume texture with mip levels
  IMAGE_CUBE = 2,         // cube texture with mip levels
  IMAGE_SOFT = 3,         // memory only: one block, one level, always locked
  IMAGE_RT = 4,           // render-target texture, one level
  IMAGE_SURF_SCRATCH = 5, // plain surfaces of the scratch, system-memory and default pools
  IMAGE_SURF_SYSMEM = 6,
  IMAGE_SURF = 7,
  IMAGE_RT_MS = 8,        // multisampled render-target surface
  IMAGE_RT_CUBE = 9,      // cube render target, one level
  IMAGE_DS = 10,          // depth-stencil surface
  IMAGE_DS_MS = 11,
  IMAGE_DS_TEX = 12,      // depth texture readable by shaders
  IMAGE_SHADOW_MAP = 13,  // made exactly like IMAGE_DS_TEX
};

// --- the table ---

struct ImageTypeRow {
  CChar *name;
  Byte compressed;    // block-compressed
  Byte highPrecision; // more than 8 bits in a channel, or depth
  Byte bytePP, bitPP; // compressed types: only bits per pixel count
  Byte red, green, blue, alpha, depth, stencil;
  Byte channels;
  UInt d3dFormat; // D3DFORMAT number; FOURCC formats hold their four characters little-endian
};
extern const ImageTypeRow ImageTypeInfo[IMAGE_TYPES];

inline Bool ImageTypeIsPvrtc(Int type) { return type == PVRTC2 || type == PVRTC4; }
inline Bool ImageTypeIsDxt(Int type) { return type == DXT1 || type == DXT3 || type == DXT5; }
// The row of a type; types outside the table give the empty row 0.
inline const ImageTypeRow &ImageTypeOf(Int type) { return ImageTypeInfo[UInt(type) < UInt(IMAGE_TYPES) ? type : 0]; }

// --- sizes ---

// Allocated width and height of a level: block-compressed levels are whole blocks (PVRTC levels
// are square powers of two of at least 16x8 or 8x8 pixels).
Int ImageMipWidth(Int w, Int h, Int mip, Int type);
Int ImageMipHeight(Int w, Int h, Int mip, Int type);
// Bytes per row of a level (for compressed types per row of 4-pixel-high blocks).
Int ImagePitch(Int w, Int h, Int mip, Int type);
// Rows of a level (in 4-pixel blocks for compressed types).
Int ImageBlockRows(Int w, Int h, Int mip, Int type);
// The same in 64 bits, for sizes that must be checked before they are used.
Long ImageMipWidthL(Long w, Long h, Int mip, Int type);
Long ImageMipHeightL(Long w, Long h, Int mip, Int type);
Long ImagePitchL(Long w, Long h, Int mip, Int type);
Long ImageBlockRowsL(Long w, Long h, Int mip, Int type);
// Levels of a full chain: the number of significant bits of the largest side.
Int TotalMipMaps(Int w, Int h, Int d);
// The levels an image of this size and type gets for a request: the full chain for a request
// below 1 or above it, and for PVRTC (one level or the full chain of the power-of-two sides).
Int ImageMipCount(Int w, Int h, Int d, Int type, Int mips);

// --- Direct3D formats ---

constexpr UInt D3DFMT_X8R8G8B8 = 22;
constexpr UInt FourCC(char a, char b, char c, char d) {
  return UInt(Byte(a)) | UInt(Byte(b)) << 8 | UInt(Byte(c)) << 16 | UInt(Byte(d)) << 24;
}
UInt ImageTypeToD3D(Int type); // 0 for a type outside the table
// X8R8G8B8 gives B8G8R8A8; otherwise the first row with the format, 0 when none.
ImageType ImageTypeFromD3D(UInt format);

} // namespace KV
