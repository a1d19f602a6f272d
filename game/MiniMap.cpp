// Mini map: settings, tiles on request, dropping tiles far from the centre.
#include "game/MiniMap.h"

#include "misc/File.h"

namespace KV {

// Comparing instead of subtracting keeps far apart coordinates from overflowing.
Int CompareVecI2(const VecI2 &a, const VecI2 &b) {
  if (a.y != b.y) return a.y < b.y ? -1 : 1;
  if (a.x != b.x) return a.x < b.x ? -1 : 1;
  return 0;
}

// The map hands this pointer back to CreateTile, so the object must stay at its address while
// tiles can load.
MiniMap::MiniMap() : tiles(CreateTile, this, 64) {}

Bool MiniMap::CreateTile(Image &image, const VecI2 &cell, Ptr miniMap) {
  const MiniMap &m = *static_cast<MiniMap *>(miniMap);
  // Cell (3, -2) gives folder + "3, -2.gfx".
  Str name = m.folder;
  name += cell.x;
  name += ", ";
  name += cell.y;
  name += ".gfx";
  image.loadFile(name); // a missing tile is an empty image, not a failure
  return true;
}

void MiniMap::del() {
  tiles.del();
  worldFolder.clear();
  folder.clear();
  areasPerImage = secondSetting = imageSize = 0;
}

Bool MiniMap::load(const Str &world) {
  // Goes first, so no tile of the old world remains under a cell of the new one.
  del();
  worldFolder = world;
  while (worldFolder.lastChar() == '/' || worldFolder.lastChar() == '\\')
    worldFolder.truncate(worldFolder.length() - 1);
  folder = worldFolder + "/MiniMap/";
  return loadSettings(folder + "settings");
}

Bool MiniMap::loadSettings(const Str &path) {
  File f;
  UInt version;
  // Read into a local array, so a short file never leaves half of the settings set.
  Int v[3];
  if (f.read(path) && f.getVarUInt(version) && version == 0 && f.get(v, Int(sizeof(v)))) {
    areasPerImage = v[0];
    secondSetting = v[1];
    imageSize = v[2];
    return true;
  }
  areasPerImage = secondSetting = imageSize = 0;
  return false;
}

// Plain division rounds toward zero and would put areas -1 and 1 in one tile. With b = 64, -1
// gives -1, -64 gives -1 and -65 gives -2.
static Int FloorDiv(Int a, Int b) {
  const Int q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

VecI2 MiniMap::tileCell(const VecI2 &area) const {
  if (areasPerImage <= 0) return area;
  return VecI2(FloorDiv(area.x, areasPerImage), FloorDiv(area.y, areasPerImage));
}

void MiniMap::dropTilesOutside(const RectangleI *rect) {
  if (!rect) {
    tiles.del();
    return;
  }
  tiles.lock();
  // Runs backward, so a removal doesn't shift an index still to be visited.
  for (Int i = tiles.elements.count() - 1; i >= 0; i--) {
    const VecI2 &c = tiles.key(i);
    if (c.x < rect->min.x || c.x > rect->max.x || c.y < rect->min.y || c.y > rect->max.y) tiles.removeAt(i);
  }
  tiles.unlock();
}

} // namespace KV
