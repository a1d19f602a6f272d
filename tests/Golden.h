// Golden images: drawn RGBA rows (top first) against a PNG in the test's own "golden" folder,
// within a tolerance per channel on all but a share of the pixels. KV_WRITE_GOLDENS=1 writes the
// golden instead; a mismatch leaves "drawn_" and "diff_" pictures in the build's test folder.
#pragma once
#include "graphics/Image.h"
#include "math/Color.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace KV {
namespace Test {

// The "golden" folder beside a test source (pass __FILE__). A compiler cache may hand the compiler
// source paths relative to the build folder, where it runs; tests run elsewhere.
inline std::string GoldenFolder(const std::string &source) {
  const std::string folder = source.substr(0, source.rfind('/')) + "/golden/";
  return folder.empty() || folder[0] == '/' ? folder : std::string(KV_COMPILE_DIR) + "/" + folder;
}

inline Bool SaveRgbaPng(const std::vector<Byte> &px, Int w, Int h, const std::string &path) {
  Image img;
  if (!img.createTry(w, h, 1, R8G8B8A8, IMAGE_SOFT, 1, false)) return false;
  for (Int y = 0; y < h; y++)
    for (Int x = 0; x < w; x++) {
      const Byte *c = &px[(size_t(y) * w + x) * 4];
      img.color(x, y, Color(c[0], c[1], c[2], 255));
    }
  return img.exportPNG(S(path));
}

inline void ExpectGoldenRgba(const std::vector<Byte> &px, Int w, Int h, const std::string &folder, const std::string &name,
                             Int tolerance, Flt maxShare) {
  const std::string path = folder + name;
  if (std::getenv("KV_WRITE_GOLDENS")) {
    ASSERT_TRUE(SaveRgbaPng(px, w, h, path));
    return;
  }
  Image golden;
  ASSERT_TRUE(golden.importD3DX(S(path), R8G8B8A8, IMAGE_SOFT, 1)) << path;
  ASSERT_EQ(golden.w, w);
  ASSERT_EQ(golden.h, h);
  std::vector<Byte> diff(px.size(), 0);
  Int off = 0;
  for (Int y = 0; y < h; y++)
    for (Int x = 0; x < w; x++) {
      const Color g = golden.getColor(x, y);
      const Byte *c = &px[(size_t(y) * w + x) * 4];
      const Int d = std::max({std::abs(c[0] - g.r), std::abs(c[1] - g.g), std::abs(c[2] - g.b)});
      off += d > tolerance;
      Byte *o = &diff[(size_t(y) * w + x) * 4];
      o[0] = o[1] = o[2] = Byte(std::min(255, d * 4));
    }
  EXPECT_LE(off, Int(maxShare * w * h)) << name << ": " << off << " pixels differ";
  if (off > Int(maxShare * w * h)) {
    SaveRgbaPng(px, w, h, std::string(KV_TEST_OUTPUT) + "/drawn_" + name);
    SaveRgbaPng(diff, w, h, std::string(KV_TEST_OUTPUT) + "/diff_" + name);
  }
}

} // namespace Test
} // namespace KV
