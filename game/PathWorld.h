// The run-time navigation of the loaded world: one Detour navigation mesh with a tile per loaded
// area, its query and four filters, and the obstacle shapes that re-cut the tiles under them.
// Sections: PathWorld, PathObstacle.
//
// Threads: a path world and its obstacles belong to the world's driving thread (world update,
// characters, doors); nothing here takes a lock.
#pragma once
#include "math/Shape.h"
#include "misc/Memc.h"
#include "misc/Memv.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

namespace KV {

struct _PathMesh;

// Detour's references have 32 bits: 11 for the tile, 11 for the polygon, 10 for the salt.
constexpr Int PATH_MAX_TILES = 2048;
constexpr Int PATH_MAX_POLYS = 2048;
constexpr Int PATH_MAX_CORRIDOR = 2048; // polygons of a corridor, and points of a path
constexpr Int PATH_QUERY_NODES = 4096;

// --- PathWorld ---

struct PathWorld {
  Flt areaSize = 0;    // width of one tile; 0 when not created
  Flt agentRadius = 0; // obstacle boxes grow by it in x and z; from the first tile added
  Flt agentHeight = 0; // obstacle boxes reach down by it; from the first tile added
  dtNavMesh *navMesh = nullptr;
  dtNavMeshQuery *query = nullptr;
  dtQueryFilter *filters = nullptr; // 4: filter k admits polygons whose flags share a bit with k
  Memc<_PathMesh *> dirty;          // tiles to rebuild before the next search, each once
  MemvOf<Shape> obstacles;          // the registered obstacle shapes

  PathWorld() : obstacles(16) {}
  PathWorld(const PathWorld &) = delete;
  PathWorld &operator=(const PathWorld &) = delete;
  ~PathWorld() { del(); }

  // False for an area size that is not positive and when Detour refuses the mesh or query
  // parameters (the state stays deleted).
  Bool create(Flt areaSize);
  void del();

  // The tile of mesh at cell (x, y), replacing the one there; null leaves the cell empty. False
  // for a mesh of another cell and for a tile the mesh cannot take (over PATH_MAX_POLYS
  // polygons, or no tile left of PATH_MAX_TILES), which also leave the cell empty.
  Bool setAreaMesh(_PathMesh *mesh, Int cellX, Int cellY, Bool rebuild);

  // Rebuilds the dirty tiles, then the straight path from `from` to `to` into points (the start
  // first). maxPoints <= 0 or >= PATH_MAX_CORRIDOR allows PATH_MAX_CORRIDOR; the start polygon is
  // searched with filter AND 3, the end polygon with filter 3. False leaves points empty.
  Bool findPath(const Vec &from, const Vec &to, Memc<Vec> &points, Int maxPoints, Int filter);

  // For _PathMesh and PathObstacle: the mesh out of this world and its rebuild list; the tiles
  // under a shape into the rebuild list; the mesh's tile rebuilt around the obstacles over it.
  void takeOut(_PathMesh &mesh);
  void markDirty(const Shape &shape);
  void rebuild(_PathMesh &mesh);

  UInt generation = 0; // counts del(), so that an obstacle of an emptied list is not looked up

 private:
  Memc<_PathMesh *> owners; // each tile's mesh by tile index: tiles carry no pointer
  Memc<UInt> corridor;      // scratch of findPath
  Memc<Flt> straight;
  Memc<Shape> collected; // scratch of rebuild

  Bool obstacleBox(const Shape &shape, Box &box) const;
  _PathMesh *ownerAt(Int cellX, Int cellY) const;
  void removeTile(Int cellX, Int cellY);
};

// --- PathObstacle ---

// A shape registered in a world (doors hold one). Empty, or registered in one world.
struct PathObstacle {
  PathWorld *world = nullptr;
  Shape *shape = nullptr; // its copy inside world->obstacles
  UInt generation = 0;

  PathObstacle() = default;
  PathObstacle(const PathObstacle &) = delete;
  PathObstacle &operator=(const PathObstacle &) = delete;
  ~PathObstacle() { del(); }

  // Replaces the registration. Point, Edge, Box, OrientedBox, Ball, Capsule, Tube and Pyramid
  // register (their tiles become dirty); other kinds are refused and leave the obstacle empty.
  // Without a world: the game world's.
  Bool set(const Shape &shape);
  Bool set(const Shape &shape, PathWorld *world);
  void del();
};

} // namespace KV
