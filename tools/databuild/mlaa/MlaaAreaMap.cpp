// The anti-aliasing area map (tools/databuild/mlaa/MlaaAreaMap.h).
#include "tools/databuild/mlaa/MlaaAreaMap.h"

#include "graphics/Image.h"
#include "misc/File.h"
#include "misc/FileSystem.h"
#include "port/os/Utf8.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace KV {

namespace {

// Height of an end toward side A: +½ where the crossing edge is on A, −½ on B, 0 otherwise.
float EndHeight(int code) { return code == 1 ? 0.5f : code == 2 ? -0.5f : 0.0f; }

// ∫ over [x0, x1] of max(±f, 0) for the line f through (ax, ah) and (bx, bh).
void Integrate(float ax, float ah, float bx, float bh, float x0, float x1, float &up, float &down) {
  x0 = std::max(x0, std::min(ax, bx));
  x1 = std::min(x1, std::max(ax, bx));
  if (x1 <= x0 || bx == ax) return;
  auto f = [&](float x) { return ah + (bh - ah) * (x - ax) / (bx - ax); };
  float f0 = f(x0), f1 = f(x1);
  if ((f0 >= 0) == (f1 >= 0)) {
    float area = 0.5f * (f0 + f1) * (x1 - x0);
    (area >= 0 ? up : down) += std::fabs(area);
    return;
  }
  // The line crosses the edge inside the span: two triangles.
  float xc = x0 + (x1 - x0) * f0 / (f0 - f1);
  float a0 = 0.5f * f0 * (xc - x0), a1 = 0.5f * f1 * (x1 - xc);
  (a0 >= 0 ? up : down) += std::fabs(a0);
  (a1 >= 0 ? up : down) += std::fabs(a1);
}

} // namespace

MlaaAreas MlaaArea(int e1, int e2, int d1, int d2) {
  // The run covers [-d1, d2 + 1] along the edge, the pixel [0, 1].
  float left = float(-d1), right = float(d2 + 1), mid = 0.5f * (left + right);
  float hl = EndHeight(e1), hr = EndHeight(e2);
  float up = 0, down = 0;
  if (hl != 0 && hr != 0 && (hl > 0) != (hr > 0)) {
    Integrate(left, hl, right, hr, 0, 1, up, down); // a step: one line across the run
  } else if (hl != 0 && hr != 0) {
    Integrate(left, hl, mid, 0, 0, 1, up, down); // a notch: down to the edge at the middle and back
    Integrate(mid, 0, right, hr, 0, 1, up, down);
  } else if (hl != 0) {
    Integrate(left, hl, right, 0, 0, 1, up, down); // a corner: from the crossing to the far end
  } else if (hr != 0) {
    Integrate(left, 0, right, hr, 0, 1, up, down);
  }
  // Above the edge (toward A) the line gives A's pixel to B's colour; below, the other way.
  MlaaAreas r;
  r.a = up;
  r.b = down;
  return r;
}

bool BuildMlaaAreaMap(const std::string &out_dir) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::path(out_dir) / "gfx" / "fx";
  if (!std::filesystem::create_directories(dir, ec) && ec) return false;
  Image img;
  if (!img.createTry(MLAA_AREA_MAP_SIZE, MLAA_AREA_MAP_SIZE, 1, B8G8R8A8, IMAGE_SOFT, 1, false)) return false;
  const int D = MLAA_MAX_DISTANCE;
  auto byte = [](float v) { return Byte(std::lround(std::min(std::max(v, 0.0f), 1.0f) * 255)); };
  for (int y = 0; y < MLAA_AREA_MAP_SIZE; y++)
    for (int x = 0; x < MLAA_AREA_MAP_SIZE; x++) {
      MlaaAreas a = MlaaArea(x / D, y / D, x % D, y % D);
      img.color(x, y, Color(byte(a.b), byte(a.a), 0, 255));
    }
  File f;
  f.writeMemory();
  std::string name = (dir / "MLAA Area Map.gfx").string();
  return img.save(f) && FileReplace(f, Str(OS::TextFromUtf8(name.c_str()).c_str()), nullptr, Str());
}

} // namespace KV
