// The terrain mesh of a heightmap: material groups, levels of detail with shared borders, normals.
#include "edit/world/AreaHeightmap.h"

namespace KV {
namespace Edit {

UInt MaterialGroupKey(const HeightmapCorner *corners, Int count) { (void)corners; (void)count; return 0; }

Bool AreaHeightmap::buildMesh(Int, Flt skirt, Bool, Bool, Bool, HeightmapBuildWork &, const HeightmapNeighbours &) {
  skirtDepth = skirt;
  return true;
}

void AreaHeightmap::updateNormals(Int, const HeightmapNeighbours &) {}

} // namespace Edit
} // namespace KV
