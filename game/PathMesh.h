// The navigation mesh of one area: a Detour tile over the area with the Recast compact heightfield
// it was built from, kept packed until an obstacle first needs the tile rebuilt.
// Sections: build configuration, _PathMesh.
//
// Recast and Detour stay inside the path .cpp files; here their types are only named.
// Threads: a mesh in a world belongs to the world's driving thread; load and buildFromArea touch
// no world, so a loader or build thread may run them on a mesh of its own.
#pragma once
#include "math/Vec.h"
#include "misc/Memc.h"

struct rcCompactHeightfield;

namespace KV {

class File;
struct MeshGeometry;
struct PathSettings;
struct PathWorld;
struct Shape;

// --- build configuration ---

// The numbers of the Recast build configuration (cells, voxels, polygon limits).
struct PathBuildConfig {
  Flt cs, ch;
  Int walkableRadius, walkableHeight, walkableClimb, borderSize;
  Int maxEdgeLen;
  Flt maxSimplificationError;
  Int minRegionArea, mergeRegionArea, maxVertsPerPoly;
  Flt detailSampleDist, detailSampleMaxError;
  Int tileSize, width, height;
  Flt walkableSlopeAngle; // degrees
  Flt bmin[3], bmax[3];
};
// All zero, then the sizes derived from cell size cs, cell height ch, agent radius, height and climb.
void SetupPathBuildConfig(PathBuildConfig &cfg, Flt cs, Flt ch, Flt radius, Flt height, Flt climb);
// An area is a whole number of cells: round(areaSize / cellSize), at least 1, of areaSize / cells.
void PathAreaCells(Flt areaSize, Flt cellSize, Int &cells, Flt &cs);

// Polygon flags: walkable polygons of area 1 and 2; obstacles (area 63) and others carry none.
enum PathFlag : Byte { PATH_FLAG_1 = 1, PATH_FLAG_2 = 2 };
constexpr Byte PATH_AREA_OBSTACLE = 63;

// --- _PathMesh ---

struct _PathMesh {
  Int cellX = 0, cellY = 0;           // the area cell the tile covers
  PathWorld *world = nullptr;         // the world the tile is in, or null
  Memc<Byte> navData;                 // Detour tile built without obstacles (the stored tile)
  Memc<Byte> obstacleData;            // tile last built with obstacles; empty when none
  Memc<Byte> packedField;             // compressed heightfield record as loaded; freed once unpacked
  rcCompactHeightfield *field = nullptr; // null until built or unpacked

  _PathMesh() = default;
  _PathMesh(const _PathMesh &) = delete;
  _PathMesh &operator=(const _PathMesh &) = delete;
  ~_PathMesh() { del(); }

  // Whether there is tile data (the validity test of a built mesh).
  Bool is() const { return navData.count > 0; }
  // Out of its world (and the world's rebuild list), everything freed.
  void del();

  // Version 0, the tile size and bytes, and when there is a tile the packed heightfield's size
  // and bytes (compressed here unless the loaded ones are still packed).
  void save(File &f) const;
  // Tile bytes are checked before Detour may see them; the heightfield stays packed and is
  // checked when first unpacked. The mesh is in no world afterwards.
  Bool load(File &f);

  // The world editor's build from an area's collision geometry (faces carry their area byte as
  // the face flag); the mesh ends in no world.
  Bool buildFromArea(const MeshGeometry &geometry, VecI2 cell, const PathSettings &settings);
  // (Re)builds the tile, around the obstacles when count > 0, and puts it back into the world it
  // was in (a mesh in no world stays in none).
  Bool build(const Shape *obstacles, Int count, Flt radius, Flt height, Flt climb);
  // The tile into world at the mesh's cell, without a rebuild.
  Bool addToWorld(PathWorld *world);

  // The compact heightfield record of field (nothing without a field) and its reader, which
  // checks sizes, span ranges and neighbour links before anything trusts them.
  void saveField(File &f) const;
  Bool loadField(File &f);

 private:
  void delField();
  Bool unpackField();
};

// Whether bytes are a tile that Detour can take: magic, version, the counts against the size in
// Detour's layout, and every vertex, neighbour, detail and bounding-volume index inside its array.
Bool PathTileValid(const Byte *data, Int size);

} // namespace KV
