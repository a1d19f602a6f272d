// The anti-aliasing area map "gfx/fx/MLAA Area Map.gfx": for an edge run between two pixel rows
// (or columns), how much of each side the other side's colour covers under the silhouette line
// that the run's two ends suggest.
#pragma once
#include <string>

namespace KV {

// Runs are searched up to MLAA_MAX_DISTANCE - 1 pixels each way; the map is 4 × 4 cells of
// MLAA_MAX_DISTANCE² texels: texel (e1 · D + d1, e2 · D + d2).
constexpr int MLAA_MAX_DISTANCE = 16;
constexpr int MLAA_AREA_MAP_SIZE = 4 * MLAA_MAX_DISTANCE;

// End codes: 0 no crossing edge, 1 a crossing edge on side A (the row above, the column to the
// left), 2 on side B (the pixel's own), 3 both (no direction: that end stays on the edge).
// d1, d2: the run's length before and after the pixel. Gives the share of the pixel's side B that
// side A's colour covers (b) and the share of the side-A pixel that B's colour covers (a).
struct MlaaAreas {
  float b = 0, a = 0;
};
MlaaAreas MlaaArea(int e1, int e2, int d1, int d2);

// r = b, g = a, 0..255; blue 0, alpha 255.
bool BuildMlaaAreaMap(const std::string &out_dir);

} // namespace KV
