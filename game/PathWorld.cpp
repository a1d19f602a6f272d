// Path world: creation, tiles joining and leaving, obstacles and the dirty tiles, path search.
// Sections: creation, tiles, obstacles, search, PathObstacle.
#include "game/PathWorld.h"

#include "game/PathMesh.h"
#include "game/World.h"
#include "misc/App.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace KV {

static_assert(sizeof(dtPolyRef) == sizeof(UInt), "Detour's polygon references have 32 bits here");

// Detour's public tile lookup is the const one.
static const dtMeshTile *TileAt(const dtNavMesh *mesh, Int i) { return mesh->getTile(i); }
// A tile's bytes begin with Detour's header, so the array must hold a built tile and must not be
// empty.
static const dtMeshHeader *Header(const Memc<Byte> &data) {
  return reinterpret_cast<const dtMeshHeader *>(data.data);
}

// --- creation ---

Bool PathWorld::create(Flt size) {
  // Starts from an empty world and returns to one on each failure below, so navMesh is set
  // afterwards only if the query is ready too.
  del();
  // Detour divides positions by the tile width and trusts it to be one.
  if (!(size > 0) || !std::isfinite(size)) return false;
  // The index of a filter is its mask of accepted polygon flags. Filter 3 accepts either of the
  // two lowest bits, while filter 0 shares no bit with any polygon and finds nothing.
  filters = new dtQueryFilter[4];
  for (Int k = 0; k < 4; k++) {
    filters[k].setIncludeFlags(UShort(k));
    filters[k].setExcludeFlags(0);
  }
  navMesh = dtAllocNavMesh();
  if (!navMesh) ExitWithError("Out of Memory");
  dtNavMeshParams params;
  std::memset(&params, 0, sizeof(params));
  params.tileWidth = size;
  params.tileHeight = size;
  params.maxTiles = PATH_MAX_TILES;
  params.maxPolys = PATH_MAX_POLYS;
  if (dtStatusFailed(navMesh->init(&params))) {
    del();
    return false;
  }
  query = dtAllocNavMeshQuery();
  if (!query) ExitWithError("Out of Memory");
  if (dtStatusFailed(query->init(navMesh, PATH_QUERY_NODES))) {
    del();
    return false;
  }
  owners.clear();
  // One entry per Detour tile slot, so the position of a tile in Detour's array is also the index
  // of its mesh.
  owners.resizeZeroed(PATH_MAX_TILES);
  corridor.resize(PATH_MAX_CORRIDOR);
  straight.resize(PATH_MAX_CORRIDOR * 3);
  areaSize = size;
  return true;
}

void PathWorld::del() {
  // The meshes outlive the world's tiles, so their back pointers are cleared while the owners are
  // still known.
  for (Int i = 0; i < owners.count; i++)
    if (owners[i]) owners[i]->world = nullptr;
  owners.del();
  areaSize = agentRadius = agentHeight = 0;
  dirty.del();
  obstacles.del();
  // PathObstacle handles remember this number; after the change they no longer touch their shapes,
  // which have just been freed.
  generation++;
  // The query refers to the mesh, so it goes first.
  dtFreeNavMeshQuery(query);
  query = nullptr;
  dtFreeNavMesh(navMesh); // the tiles' bytes stay their meshes'
  navMesh = nullptr;
  delete[] filters;
  filters = nullptr;
}

// --- tiles ---

_PathMesh *PathWorld::ownerAt(Int cellX, Int cellY) const {
  // Detour keeps its tiles in one array, so the distance from the first tile is the slot number.
  // The caller checks that navMesh exists.
  const dtMeshTile *tile = navMesh->getTileAt(cellX, cellY, 0);
  return tile ? owners[Int(tile - TileAt(navMesh, 0))] : nullptr;
}

void PathWorld::removeTile(Int cellX, Int cellY) {
  const dtMeshTile *tile = navMesh->getTileAt(cellX, cellY, 0);
  if (!tile) return;
  _PathMesh *&owner = owners[Int(tile - TileAt(navMesh, 0))];
  // The owner is detached and taken off the dirty list, or a later search would rebuild a mesh
  // that is no longer here.
  if (owner) {
    owner->world = nullptr;
    for (Int i = dirty.count - 1; i >= 0; i--)
      if (dirty[i] == owner) dirty.removeAt(i, true);
  }
  owner = nullptr;
  navMesh->removeTile(navMesh->getTileRef(tile), nullptr, nullptr);
}

void PathWorld::takeOut(_PathMesh &mesh) {
  // The cell may by now belong to another mesh, so the tile is removed only if it is this mesh's
  // own.
  if (navMesh && ownerAt(mesh.cellX, mesh.cellY) == &mesh) removeTile(mesh.cellX, mesh.cellY);
  for (Int i = dirty.count - 1; i >= 0; i--)
    if (dirty[i] == &mesh) dirty.removeAt(i, true);
  if (mesh.world == this) mesh.world = nullptr;
}

Bool PathWorld::setAreaMesh(_PathMesh *mesh, Int cellX, Int cellY, Bool rebuildIt) {
  // Without a world, clearing a cell succeeds trivially and placing a mesh fails.
  if (!navMesh) return !mesh;
  if (mesh && ownerAt(cellX, cellY) == mesh) return true;
  removeTile(cellX, cellY);
  if (!mesh || !mesh->navData.count) return true;
  // The cell is baked into the tile's header and vertices, so a mesh cannot be placed anywhere
  // else. The old tile of the cell is gone by this point.
  if (mesh->cellX != cellX || mesh->cellY != cellY) return false;
  // A mesh is in one world at most.
  if (mesh->world) mesh->world->takeOut(*mesh);
  const dtMeshHeader *header = Header(mesh->navData);
  // The first mesh sets the agent for the whole world, and del() resets it. Obstacle boxes are
  // grown by these sizes.
  if (agentRadius == 0) {
    agentRadius = header->walkableRadius;
    agentHeight = header->walkableHeight;
  }
  if (rebuildIt) {
    // The mesh is in no world at this moment, so build() only makes the data and the tile is added
    // once, below.
    rebuild(*mesh);
    if (!mesh->navData.count) return false; // its heightfield did not unpack: the mesh is empty now
  }
  // Chosen after the rebuild, which may have replaced or emptied either array.
  Memc<Byte> &data = mesh->obstacleData.count ? mesh->obstacleData : mesh->navData;
  const Int polys = Header(data)->polyCount;
  if (polys > PATH_MAX_POLYS) {
    std::fprintf(stderr, "path: the tile of area %d, %d has %d polygons, over %d: no navigation there\n", cellX,
                 cellY, polys, PATH_MAX_POLYS);
    return false;
  }
  dtTileRef ref = 0;
  // The flags are 0, so Detour does not take over the bytes: they stay the mesh's and must neither
  // move nor be freed while the tile is in.
  if (dtStatusFailed(navMesh->addTile(static_cast<Byte *>(data.data), data.count, 0, 0, &ref))) {
    std::fprintf(stderr, "path: no room for the tile of area %d, %d (%d tiles at most): no navigation there\n",
                 cellX, cellY, PATH_MAX_TILES);
    return false;
  }
  owners[Int(navMesh->decodePolyIdTile(ref))] = mesh;
  mesh->world = this;
  return true;
}

// --- obstacles ---

// The shape's box grown by the agent: radius in x and z, height downward. False for a box that
// is not finite, which lies over no tile.
Bool PathWorld::obstacleBox(const Shape &shape, Box &box) const {
  box.fromShape(shape);
  box.extendX(agentRadius).extendZ(agentRadius);
  box.min.y -= agentHeight;
  const Flt v[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
  for (Flt x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

// Box of the tile in use, which is the obstacle version when there is one.
static Box TileBox(const _PathMesh &mesh) {
  const Memc<Byte> &data = mesh.obstacleData.count ? mesh.obstacleData : mesh.navData;
  const dtMeshHeader *h = Header(data);
  return Box(Vec(h->bmin[0], h->bmin[1], h->bmin[2]), Vec(h->bmax[0], h->bmax[1], h->bmax[2]));
}

// Only notes the tiles a shape touches; the rebuilding waits for the next findPath, so several
// changes to one tile can cost a single build.
void PathWorld::markDirty(const Shape &shape) {
  Box box;
  if (!navMesh || !areaSize || !obstacleBox(shape, box)) return;
  // Floor rather than a cast, so negative positions land in the right cell: -5 / 32 is -0.16 and
  // gives -1, where a cast would give 0.
  const Dbl x0 = std::floor(Dbl(box.min.x) / areaSize), x1 = std::floor(Dbl(box.max.x) / areaSize);
  const Dbl z0 = std::floor(Dbl(box.min.z) / areaSize), z1 = std::floor(Dbl(box.max.z) / areaSize);
  auto consider = [&](const dtMeshTile *tile) {
    _PathMesh *mesh = owners[Int(tile - TileAt(navMesh, 0))];
    if (mesh && Cuts(TileBox(*mesh), box)) dirty.include(mesh);
  };
  // A box over more cells than there can be tiles: the tiles are fewer to look at.
  const Dbl reach = Dbl(1 << 30);
  // The test is made in Dbl, before any cast to Int, so a huge box cannot overflow the loop bounds
  // below.
  if ((x1 - x0 + 1) * (z1 - z0 + 1) > PATH_MAX_TILES || std::fabs(x0) > reach || std::fabs(x1) > reach ||
      std::fabs(z0) > reach || std::fabs(z1) > reach) {
    for (Int i = 0; i < PATH_MAX_TILES; i++) {
      const dtMeshTile *tile = TileAt(navMesh, i);
      if (tile->header) consider(tile);
    }
    return;
  }
  for (Int z = Int(z0); z <= Int(z1); z++)
    for (Int x = Int(x0); x <= Int(x1); x++)
      if (const dtMeshTile *tile = navMesh->getTileAt(x, z, 0)) consider(tile);
}

void PathWorld::rebuild(_PathMesh &mesh) {
  if (!mesh.navData.count) return;
  const dtMeshHeader *h = Header(mesh.navData);
  const Box tile(Vec(h->bmin[0], h->bmin[1], h->bmin[2]), Vec(h->bmax[0], h->bmax[1], h->bmax[2]));
  collected.clear();
  // All obstacles of the world are tested again, not just the changed one, since the build starts
  // from the field without obstacles.
  for (Int i = 0; i < obstacles.count(); i++) {
    Box box;
    if (obstacleBox(obstacles.elm(i), box) && Cuts(tile, box)) collected.add(obstacles.elm(i));
  }
  mesh.build(collected.count ? &collected[0] : nullptr, collected.count, h->walkableRadius, h->walkableHeight,
             h->walkableClimb);
}

// --- search ---

Bool PathWorld::findPath(const Vec &from, const Vec &to, Memc<Vec> &points, Int maxPoints, Int filter) {
  points.clear();
  if (!query) return false;
  while (dirty.count) {
    _PathMesh *mesh = dirty[dirty.count - 1];
    // Taken off the list before the rebuild, because build() takes the mesh out of the world and
    // that edits the same list.
    dirty.removeAt(dirty.count - 1);
    rebuild(*mesh);
  }
  // Detour finds tiles by the floor of a position: it must be a number.
  const Flt coords[6] = {from.x, from.y, from.z, to.x, to.y, to.z};
  // Written as a negation so that NaN is refused along with infinities and far positions.
  for (Flt c : coords)
    if (!(std::fabs(c) <= 1e9f)) return false;
  static const Flt extents[3] = {2, 16, 2};
  const dtQueryFilter &f = filters[filter & 3];
  dtPolyRef start = 0, end = 0;
  Flt startPt[3], endPt[3];
  query->findNearestPoly(&from.x, extents, &f, &start, startPt);
  // The goal is looked up with filter 3, so it may lie on ground the chosen filter excludes; the
  // search then leads as near to it as it can.
  query->findNearestPoly(&to.x, extents, &filters[3], &end, endPt);
  if (!start || !end) return false;
  dtPolyRef *path = &corridor[0];
  Int count = 0;
  query->findPath(start, end, &from.x, &to.x, &f, path, &count, PATH_MAX_CORRIDOR);
  if (count <= 0) return false;
  Flt target[3] = {to.x, to.y, to.z};
  // The corridor stops short of the goal's polygon, so the target moves to the closest point on
  // the last polygon reached.
  if (path[count - 1] != end) query->closestPointOnPoly(path[count - 1], &to.x, target, nullptr);
  // Zero, negative or too large limits mean the full buffer, which has room for PATH_MAX_CORRIDOR
  // points.
  if (maxPoints <= 0 || maxPoints >= PATH_MAX_CORRIDOR) maxPoints = PATH_MAX_CORRIDOR;
  Int n = 0;
  if (dtStatusFailed(query->findStraightPath(&from.x, target, path, count, &straight[0], nullptr, nullptr, &n,
                                             maxPoints)))
    return false;
  points.resize(n);
  std::memcpy(points.data, &straight[0], size_t(n) * sizeof(Vec));
  return true;
}

// --- PathObstacle ---

Bool PathObstacle::set(const Shape &s) { return set(s, &TheWorld.path); }

Bool PathObstacle::set(const Shape &s, PathWorld *w) {
  del();
  // These are the shapes MarkObstacle can mark. Any other is refused, and the handle stays empty
  // because the previous obstacle was already released.
  switch (s.type) {
    case SHAPE_POINT: case SHAPE_EDGE: case SHAPE_BOX: case SHAPE_OBOX:
    case SHAPE_BALL: case SHAPE_CAPSULE: case SHAPE_TUBE: case SHAPE_PYRAMID: break;
    default: return false;
  }
  if (!w) return false;
  Shape &copy = w->obstacles.add();
  copy = s;
  world = w;
  // The address of the world's copy serves as the handle's identity, so stored shapes must not
  // move while they are in the list.
  shape = &copy;
  generation = w->generation;
  w->markDirty(copy);
  return true;
}

void PathObstacle::del() {
  // A different generation means the world dropped its obstacles and the shape pointer is stale.
  // The PathWorld object itself must still exist, as it is read here.
  if (world && world->generation == generation) {
    // Looked up by address among the live ones: a removed slot may hold another obstacle now.
    for (Int i = 0; i < world->obstacles.count(); i++)
      if (&world->obstacles.elm(i) == shape) {
        // Marked before the removal, while the shape can still be read; the tiles it covered are
        // then rebuilt without it.
        world->markDirty(*shape);
        world->obstacles.removeAt(i, true);
        break;
      }
  }
  world = nullptr;
  shape = nullptr;
}

} // namespace KV
