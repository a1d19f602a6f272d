// Deterministic mixed test data for the codecs: 64 KiB blocks of text, image-like pixels and
// random bytes in turn, so every part of a buffer mixes the three.
#pragma once
#include <cstdint>
#include <vector>

namespace KVTest {

inline std::vector<uint8_t> MixedData(size_t size, uint32_t seed = 1) {
  static const char *const words[] = {"the", "mesh", "of", "a", "world", "area", "loads", "from", "disk", "while",
                                      "shadow", "maps", "render", "and", "sound", "streams", "play", "goblin"};
  uint32_t x = seed * 2654435761u + 1;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  std::vector<uint8_t> out;
  out.reserve(size);
  for (size_t block = 0; out.size() < size; block++) {
    size_t end = out.size() + 65536 < size ? out.size() + 65536 : size;
    switch (block % 3) {
      case 0: // text
        while (out.size() < end) {
          for (const char *w = words[next() % 18]; *w && out.size() < end; w++) out.push_back(uint8_t(*w));
          if (out.size() < end) out.push_back(next() % 11 ? ' ' : '\n');
        }
        break;
      case 1: // 8-bit image 256 wide: flat 16-pixel bands on the left, soft noise on the right
        for (size_t px = 0; out.size() < end; px++) {
          size_t u = px % 256, v = (px / 256) % 256;
          out.push_back(uint8_t((u / 16) * 16 + v / 4 + (u >= 128 ? next() % 3 : 0)));
        }
        break;
      default: // random
        while (out.size() < end) out.push_back(uint8_t(next() >> 24));
        break;
    }
  }
  return out;
}

} // namespace KVTest
