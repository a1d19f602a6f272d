// A world's mini map: the folder "MiniMap" in the world folder with a "settings" file (version 0
// and three Int) and one image per tile of areasPerImage x areasPerImage areas, named by the tile
// cell ("x, y.gfx"). Tiles load on first request and are dropped far from the streaming centre.
//
// Threads: the settings and folders belong to the world's driving thread; the tile map guards
// itself with its own lock (requests from other threads wait while tiles are dropped).
#pragma once
#include "graphics/Image.h"
#include "math/Rectangle.h"
#include "misc/Map.h"

namespace KV {

Int CompareVecI2(const VecI2 &a, const VecI2 &b); // y, then x

struct MiniMap {
  Int areasPerImage = 0; // 0: no mini map (no tiles)
  Int secondSetting = 0; // stored with the settings; not used by the world
  Int imageSize = 0;     // tile side in pixels
  Str worldFolder;       // without a trailing separator
  Str folder;            // worldFolder + "/MiniMap/"
  Map<VecI2, Image, CompareVecI2> tiles; // by tile cell; a missing file gives an empty image

  MiniMap();
  MiniMap(const MiniMap &) = delete;
  MiniMap &operator=(const MiniMap &) = delete;

  // Forgets the old map, then reads folder + "settings"; false (settings 0) without one.
  Bool load(const Str &worldFolder);
  Bool loadSettings(const Str &path);
  void del();

  // The tile cell of an area cell (floor division); the cell itself without a mini map.
  VecI2 tileCell(const VecI2 &area) const;
  // The tiles outside rect (inclusive) go; without a rectangle all of them.
  void dropTilesOutside(const RectangleI *rect);
  Image *tile(const VecI2 &cell) { return tiles(cell); } // loaded on first request

  static Bool CreateTile(Image &image, const VecI2 &cell, Ptr miniMap);
};

} // namespace KV
