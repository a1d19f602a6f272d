// Pictures of the walking-figure tests: square RGBA shots (top row first) of the simple path,
// compared pixel by pixel within 2/255, and a sheet of the shots above their references written
// for a look.
#pragma once
#include "Golden.h"
#include "graphics/Display.h"
#include "graphics/Renderer.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace KV {
namespace Test {

constexpr Int WalkSize = 128;
using WalkPicture = std::vector<Byte>;

inline const Byte *WalkAt(const WalkPicture &p, Int x, Int y) { return &p[(size_t(y) * WalkSize + x) * 4]; }
inline Bool WalkNear(const Byte *a, const Byte *b) {
  for (Int c = 0; c < 3; c++)
    if (std::abs(Int(a[c]) - Int(b[c])) > 2) return false;
  return true;
}
// Pixels of a with no pixel of b within 2/255 at their place or beside it.
inline Int WalkUnmatched(const WalkPicture &a, const WalkPicture &b) {
  Int bad = 0;
  for (Int y = 0; y < WalkSize; y++)
    for (Int x = 0; x < WalkSize; x++) {
      Bool found = false;
      for (Int dy = -1; dy <= 1 && !found; dy++)
        for (Int dx = -1; dx <= 1 && !found; dx++) {
          Int u = x + dx, v = y + dy;
          found = u >= 0 && u < WalkSize && v >= 0 && v < WalkSize && WalkNear(WalkAt(a, x, y), WalkAt(b, u, v));
        }
      bad += !found;
    }
  return bad;
}
inline Int WalkCovered(const WalkPicture &p) {
  Int n = 0;
  for (size_t i = 0; i < p.size(); i += 4) n += p[i] || p[i + 1] || p[i + 2];
  return n;
}
inline Int WalkDiffering(const WalkPicture &a, const WalkPicture &b) {
  Int n = 0;
  for (size_t i = 0; i < a.size(); i += 4) n += !WalkNear(&a[i], &b[i]);
  return n;
}
// One frame of the simple path drawn by draw, read back.
inline WalkPicture WalkFrame(void (*draw)()) {
  DisplayLockScope lock;
  Renderer.path = Renderer.pathSetting = RENDER_SIMPLE;
  Renderer.render(draw);
  WalkPicture p(size_t(WalkSize) * WalkSize * 4);
  EXPECT_TRUE(D3DDevice->readBackBuffer(0, 0, WalkSize, WalkSize, p.data()));
  return p;
}

// The shots in a row above their references, into the build's test folder.
inline Bool WriteWalkSheet(const WalkPicture *shots, const WalkPicture *references, Int count, const std::string &name) {
  const Int width = WalkSize * count;
  std::vector<Byte> sheet(size_t(width) * WalkSize * 2 * 4);
  for (Int i = 0; i < count; i++)
    for (Int row = 0; row < 2; row++)
      for (Int y = 0; y < WalkSize; y++)
        for (Int x = 0; x < WalkSize; x++) {
          const Byte *s = WalkAt(row ? references[i] : shots[i], x, y);
          Byte *d = &sheet[((size_t(row) * WalkSize + y) * width + i * WalkSize + x) * 4];
          d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
        }
  return SaveRgbaPng(sheet, width, WalkSize * 2, std::string(KV_TEST_OUTPUT) + "/" + name);
}

} // namespace Test
} // namespace KV
