// The block decoders: byte 0 picks the type (DXT1, DXT3, DXT5, PVRTC2, PVRTC4, ETC1), bytes 1 and
// 2 the width and height (1..64), the rest fills the blocks of a software image of that type, which
// is then decoded whole and, for DXT, read texel by texel. Seeds: ETC1 and PVRTC blocks made by the
// engine's encoders from a gradient, and DXT images of patterned blocks.
#include "tools/fuzz/Fuzz.h"
#include "graphics/Image.h"
#include "graphics/ImageCodecs.h"

#include <cstring>

using namespace KVFuzz;

namespace {

const Int TYPES[] = {DXT1, DXT3, DXT5, PVRTC2, PVRTC4, ETC1};

Bytes Input(Int typeIndex, const Image &blocks) {
  Bytes out = {Byte(typeIndex), Byte(blocks.w - 1), Byte(blocks.h - 1)};
  const Byte *data = blocks.data;
  out.insert(out.end(), data, data + blocks.slicePitch);
  return out;
}

} // namespace

void WriteSeeds(const std::string &folder) {
  const Int w = 16, h = 12;
  Image rgba;
  if (!rgba.createTry(w, h, 1, R8G8B8A8, IMAGE_SOFT, 1, false)) return;
  for (Int y = 0; y < h; y++)
    for (Int x = 0; x < w; x++) rgba.color(x, y, Color(Byte(x * 16), Byte(y * 20), Byte((x + y) * 9), Byte(255 - x * 8)));
  Image etc;
  if (Etc1EncodeImage(rgba, etc, 0, true)) SaveSeed(folder, "etc1", Input(5, etc));
  for (Int t = 0; t < 5; t++) {
    Image blocks;
    if (!blocks.createTry(w, h, 1, TYPES[t], IMAGE_SOFT, 1, false)) continue;
    for (Int i = 0; i < blocks.slicePitch; i++) blocks.data[i] = Byte(i * 37 + t);
    SaveSeed(folder, "blocks" + std::to_string(t), Input(t, blocks));
  }
}

FUZZ_TARGET(data, size) {
  if (size < 3) return 0;
  Int type = TYPES[data[0] % 6], w = 1 + data[1] % 64, h = 1 + data[2] % 64;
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
