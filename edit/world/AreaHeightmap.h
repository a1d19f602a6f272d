// An editor area's terrain: height, colour, material index and weight images of one resolution,
// the material palette, the material groups and the terrain mesh built from them (in area units:
// one unit per area side, heights over the area size).
//
// Threads: one heightmap is worked on by one thread at a time; buildMesh reads its neighbours only
// and keeps its scratch in the caller's work record, one per thread.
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
  Int vertexCount = 0, quadCount = 0; // of the level being built
  Memc<UInt> indices;  // triangles of the level being built
  Memc<Int> vertices;  // per vertex of the level being built: its grid vertex (y * res + x)
};

constexpr Int HEIGHTMAP_RES_MIN = 3, HEIGHTMAP_RES_MAX = 129;
constexpr Int HEIGHTMAP_VERTEX_GROUPS = 24; // material groups one grid vertex may belong to
constexpr Int HEIGHTMAP_LEVELS = 4;         // terrain levels of detail 0..3

// Scratch of the mesh builder, one per thread (the vertex maps of up to a 129 x 129 grid).
struct HeightmapBuildWork {
  struct Slot {
    Int group = -1, index = -1;
  };
  Memc<Slot> slots;  // HEIGHTMAP_VERTEX_GROUPS per grid vertex
  Memc<Byte> filled; // per grid vertex: slots in use
  Memc<Vec> normals, smoothed; // per grid vertex
  ~HeightmapBuildWork() = default;
};

// One corner of a quad or triangle for the group choice: its three palette indices and weights.
struct HeightmapCorner {
  Byte index[3];
  Flt weight[3];
};
// The key of the group drawing a face with these corners: the three heaviest indices by summed
// weight, the lighter ones dropped below 0.055 of the heavier, in decreasing index order.
UInt MaterialGroupKey(const HeightmapCorner *corners, Int count);

// Removes part i of a level, keeping the order of the others.
void RemoveMeshPart(MeshParts &parts, Int i);

// res clamped to 2..129 and rounded to a power of two (doubled above 1.5 times it), plus one.
Int HeightmapResolution(Int res);

struct AreaHeightmap {
  Image height;    // F32, software, res x res
  Image color;     // empty, or R8G8B8 (F32_3 while the colour brush paints it)
  Image matIndex;  // B8G8R8A8: up to three palette indices, packed to the front
  Image matWeight; // F32_3: their weights
  Memc<MaterialRef> palette; // entry 0 the null material; at most 255
  Memc<MaterialGroup> groups;
  Mesh mesh;
  // The skirt depth of the last build, in the caller's units. The mesh parts hold no such value,
  // so the heightmap keeps it for the drawing side.
  Flt skirtDepth = 0;

  Int resolution() const { return height.w; }

  // The "Heightmap" chunk's content. A failed load leaves an empty heightmap.
  Bool save(File &f) const;
  Bool load(File &f);
  void del();

  void setResolution(Int res);
  Int paletteIndex(const MaterialRef &m);
  void removeUnusedMaterial(Int index);
  void removeUnusedGroups();
  void updateBox();

  void create(Int res, Flt height, const MaterialRef &material, Bool flatBorders, const HeightmapNeighbours &n);
  // Levels 0..3 (as many as the grid allows); level L is drawn from the squared distance
  // ((1 << L) * (1.5 for L = 3, else 1))^2 in area units, the unit being the area size.
  Bool buildMesh(Int detail, Flt skirtDepth, Bool colors, Bool removeUnused, Bool makeBuffers,
                 HeightmapBuildWork &work, const HeightmapNeighbours &n);
  // With makeBuffers false the renders are left for makeBuffers (a brush's worker has no device).
  void updateNormals(Int detail, const HeightmapNeighbours &n, Bool makeBuffers = true);
  // Renders of every part with faces made from its geometry, the others removed; the box updated.
  Bool makeBuffers();
  Int levelsFor(Int detail) const; // the mesh levels buildMesh makes for the detail

  Flt heightSample(Int x, Int y) const; // area units; clamped into the grid, 0 without heights

  // Raw samples (no bounds check).
  Flt &h(Int x, Int y) const { return *reinterpret_cast<Flt *>(height.data + Long(y) * height.pitch + Long(x) * 4); }
  Byte *indexAt(Int x, Int y) const { return matIndex.data + Long(y) * matIndex.pitch + Long(x) * 4; }
  Flt *weightAt(Int x, Int y) const {
    return reinterpret_cast<Flt *>(matWeight.data + Long(y) * matWeight.pitch + Long(x) * 12);
  }
  // Whether all images have this resolution and their types (what load and create make).
  Bool valid() const;
};

} // namespace Edit
} // namespace KV
