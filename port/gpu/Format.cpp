// Sizes of the device formats, shared by the devices.
#include "port/gpu/Device.h"

namespace KV {
namespace GPU {

// Turns a format and a level's size into tight row pitches and row counts, which multiplied give
// the bytes of one slice.
Bool FormatCompressed(Format f) { return f == FORMAT_DXT1 || f == FORMAT_DXT3 || f == FORMAT_DXT5; }
// A range test: it relies on the enum keeping the depth formats contiguous.
Bool FormatDepth(Format f) { return f >= FORMAT_D24X8 && f <= FORMAT_DF24; }

// Per pixel, but per 4x4 block for DXT; 0 for an unlisted format, which makes its pitch 0 too.
Int FormatBytes(Format f) {
  switch (f) {
    case FORMAT_A8:
    case FORMAT_L8: return 1;
    case FORMAT_V8U8:
    case FORMAT_A8L8:
    case FORMAT_L16:
    case FORMAT_R16F: return 2;
    case FORMAT_A8R8G8B8:
    case FORMAT_X8R8G8B8:
    case FORMAT_A8B8G8R8:
    case FORMAT_R32F:
    case FORMAT_G16R16F:
    case FORMAT_A2B10G10R10:
    case FORMAT_D24X8:
    case FORMAT_D24S8:
    case FORMAT_D32:
    case FORMAT_INTZ:
    case FORMAT_DF24: return 4;
    case FORMAT_G32R32F:
    case FORMAT_A16B16G16R16F:
    case FORMAT_DXT1: return 8;
    case FORMAT_A32B32G32R32F:
    case FORMAT_DXT3:
    case FORMAT_DXT5: return 16;
    default: return 0;
  }
}

// Partial blocks round up: DXT1 at width 5 gives 2 blocks, 16 bytes.
Int LevelPitch(Format f, Int width) {
  if (width < 1) width = 1;
  return FormatCompressed(f) ? (width + 3) / 4 * FormatBytes(f) : width * FormatBytes(f);
}

// Counts rows of blocks for DXT, so height 5 gives 2.
Int LevelRows(Format f, Int height) {
  if (height < 1) height = 1;
  return FormatCompressed(f) ? (height + 3) / 4 : height;
}

} // namespace GPU
} // namespace KV
