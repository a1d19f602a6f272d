// An editor area's terrain: height, colour, material index and weight images of one resolution,
// the material palette, the material groups and the terrain mesh built from them (in area units:
// one unit per area side, heights over the area size).
//
// Threads: one heightmap is worked on by one thread at a time; buildMesh reads its neighbours only.
#pragma once
#include "graphics/Image.h"
#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "misc/Memc.h"

namespace KV {

class File;

namespace Edit {

struct AreaHeightmap;

// The eight neighbours' heightmaps (null where none), in this order.
struct HeightmapNeighbours {
  const AreaHeightmap *left = nullptr, *right = nullptr, *down = nullptr, *up = nullptr;
  const AreaHeightmap *leftDown = nullptr, *leftUp = nullptr, *rightDown = nullptr, *rightUp = nullptr;
};

// A set of up to three palette indices drawn by one mesh part.
struct MaterialGroup {
  UInt key = 0;        // bytes 0..2: the indices in decreasing order, zeros last
  Bool used = false;
  Int vertexCount = 0, quadCount = 0;
  Memc<UInt> indices;  // built triangles
};

// Scratch of the mesh builder, one per thread (the vertex maps of a 129 x 129 grid).
struct HeightmapBuildWork {
  struct Slot {
    Int group = -1, index = -1;
  };
  Memc<Slot> slots; // 24 per grid vertex
  ~HeightmapBuildWork() = default;
};

struct AreaHeightmap {
  Image height;    // F32, software, res x res
  Image color;     // empty, or R8G8B8
  Image matIndex;  // B8G8R8A8: up to three palette indices, packed to the front
  Image matWeight; // F32_3: their weights
  Memc<MaterialRef> palette; // entry 0 the null material; at most 255
  Memc<MaterialGroup> groups;
  Mesh mesh;

  Int resolution() const { return height.w; }

  Bool save(File &f) const;
  Bool load(File &f);

  void setResolution(Int res);
  Int paletteIndex(const MaterialRef &m);
  void removeUnusedMaterial(Int index);
  void removeUnusedGroups();
  void updateBox();

  void create(Int res, Flt height, const MaterialRef &material, Bool flatBorders, const HeightmapNeighbours &n);
  Bool buildMesh(Int detail, Flt skirtDepth, Bool colors, Bool removeUnused, Bool makeBuffers,
                 HeightmapBuildWork &work, const HeightmapNeighbours &n);
  void updateNormals(Int detail, const HeightmapNeighbours &n);

  Flt heightSample(Int x, Int y) const; // area units
};

} // namespace Edit
} // namespace KV
