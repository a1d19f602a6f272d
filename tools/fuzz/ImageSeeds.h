// Shared by the image file targets: the picture their seeds are written from, in a few types.
#pragma once
#include "graphics/Image.h"

namespace KVFuzz {

// 7 x 5 (odd sides: padded rows, partial blocks), alpha varying.
inline Bool SeedPicture(KV::Image &img, KV::Int type) {
  using namespace KV;
  Image src;
  if (!src.createTry(7, 5, 1, B8G8R8A8, IMAGE_SOFT, 1, false)) return false;
  for (Int y = 0; y < 5; y++)
    for (Int x = 0; x < 7; x++) src.color(x, y, Color(Byte(x * 36), Byte(y * 50), Byte(200 - x * 20), Byte(255 - y * 40)));
  return src.copyTry(img, -1, -1, -1, type, IMAGE_SOFT, 1, 1, false);
}

} // namespace KVFuzz
