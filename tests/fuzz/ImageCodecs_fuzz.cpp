// Fuzz entry of the block decoders: byte 0 picks the type (DXT1, DXT3, DXT5, PVRTC2, PVRTC4,
// ETC1), bytes 1 and 2 the width and height (1..64), the rest fills the blocks of a software image
// of that type, which is then decoded whole and read texel by texel.
#include "graphics/Image.h"
#include "graphics/ImageCodecs.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace KV;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  static const Int types[] = {DXT1, DXT3, DXT5, PVRTC2, PVRTC4, ETC1};
  Int type = types[data[0] % 6], w = 1 + data[1] % 64, h = 1 + data[2] % 64;
  Image src, dest;
  if (!src.createTry(w, h, 1, type, IMAGE_SOFT, 1, false)) return 0;
  size_t n = size - 3 < size_t(src.slicePitch) ? size - 3 : size_t(src.slicePitch);
  std::memcpy(src.data, data + 3, n);
  if (ImageTypeIsDxt(type)) {
    DxtDecodeImage(src, dest);
    for (Int y = 0; y < h; y++)
      for (Int x = 0; x < w; x++) src.getColor(x, y);
  } else if (type == ETC1) {
    Etc1DecodeImage(src, dest);
  } else {
    PvrtcDecodeImage(src, dest);
  }
  return 0;
}
