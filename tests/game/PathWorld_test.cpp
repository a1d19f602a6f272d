// Path world: tiles joining one navigation mesh, path search, and obstacles re-cutting tiles.
#include "game/PathWorld.h"
#include "game/PathMesh.h"
#include "game/World.h"
#include "misc/File.h"

#include "PathFixtures.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace KV;
using namespace KV::Test;

namespace {

// Flat open areas over the cells of a square, each its own path mesh.
struct Areas {
  // Worlds and tests keep pointers to the meshes, so their addresses must stay put. When the
  // vector grows, only the owning pointers move.
  std::vector<std::unique_ptr<_PathMesh>> meshes;
  // Uses EXPECT because ASSERT returns without a value and cannot stand in a function that returns
  // one. The reference stays valid as long as this Areas object lives.
  _PathMesh &build(Int x, Int y, const AreaGeometry &a, const PathSettings &s = PathSettings()) {
    meshes.emplace_back(new _PathMesh);
    EXPECT_TRUE(BuildArea(*meshes.back(), a, x, y, s)) << x << ", " << y;
    EXPECT_TRUE(meshes.back()->is()) << x << ", " << y;
    return *meshes.back();
  }
  _PathMesh &flat(Int x, Int y, Flt size = 32, const PathSettings &s = PathSettings()) {
    AreaGeometry a;
    AreaFloor(a, x, y, size);
    return build(x, y, a, s);
  }
};

// Null when the cell has no tile. Tests use that to see whether a mesh was really taken in or
// removed.
const dtMeshTile *TileAt(const PathWorld &w, Int x, Int y) { return w.navMesh->getTileAt(x, y, 0); }

// The polygon of the tile over (x, z), or null.
const dtPoly *PolyAt(const dtMeshTile *tile, Flt x, Flt z) {
  // The tile must not be null, as its header is read at once.
  for (Int i = 0; i < tile->header->polyCount; i++) {
    const dtPoly &p = tile->polys[i];
    Int sides = 0;
    for (Int j = 0; j < p.vertCount; j++) {
      const Flt *a = &tile->verts[p.verts[j] * 3], *b = &tile->verts[p.verts[(j + 1) % p.vertCount] * 3];
      // The sign tells on which side of edge a-b the point lies, seen in the x-z plane. Inside a
      // convex polygon all signs agree, whichever way it winds. For the square (0, 0), (2, 0), (2,
      // 2), (0, 2) the point (1, 1) sums to 4, while (3, 1) gives three positive and one negative,
      // so 2, and is outside. A point exactly on an edge adds 0 there and does not count as
      // inside.
      const Flt cross = (b[0] - a[0]) * (z - a[2]) - (b[2] - a[2]) * (x - a[0]);
      sides += cross > 0 ? 1 : cross < 0 ? -1 : 0;
    }
    if (sides == p.vertCount || sides == -p.vertCount) return &p;
  }
  return nullptr;
}

Flt MaxZ(const Memc<Vec> &path) {
  // Lower than any z used here. It is also what an empty path returns.
  Flt z = -1e9f;
  for (Int i = 0; i < path.count; i++) z = Max(z, path[i].z);
  return z;
}

// --- tiles ---

TEST(PathWorld, TilesJoinAcrossNegativeCells) {
  PathWorld w;
  ASSERT_TRUE(w.create(32));
  EXPECT_EQ(w.areaSize, 32);
  Areas areas;
  for (Int y = -1; y <= 0; y++)
    for (Int x = -1; x <= 0; x++) ASSERT_TRUE(w.setAreaMesh(&areas.flat(x, y), x, y, true));
  EXPECT_EQ(w.agentRadius, 0.33f);
  EXPECT_EQ(w.agentHeight, 2);
  Memc<Vec> path;
  // Cell (x, y) covers 32x to 32(x + 1) on both axes, so this route leads from cell (-1, -1) to
  // cell (0, 0) and needs the links between tiles on both sides of zero.
  ASSERT_TRUE(w.findPath(Vec(-16, 0, -16), Vec(16, 0, 16), path, -1, 1));
  ASSERT_GE(path.count, 2);
  EXPECT_NEAR(path[0].x, -16, 0.01);
  EXPECT_NEAR(path[path.count - 1].x, 16, 0.01);
  EXPECT_NEAR(path[path.count - 1].z, 16, 0.01);
  // Each mesh points back to its world. The later tests rely on that pointer being cleared
  // whenever a mesh leaves.
  for (auto &m : areas.meshes) EXPECT_EQ(m->world, &w);
}

TEST(PathWorld, CreateNeedsAPositiveAreaSize) {
  PathWorld w;
  // NaN is neither above nor below zero, so it is refused only if the size is required to be
  // positive.
  for (Flt size : {0.0f, -32.0f, std::numeric_limits<Flt>::quiet_NaN()}) {
    EXPECT_FALSE(w.create(size)) << size;
    EXPECT_EQ(w.navMesh, nullptr);
    EXPECT_EQ(w.areaSize, 0);
  }
  // A refused create leaves the world as it was before, so the same object can still be created.
  EXPECT_TRUE(w.create(32));
}

TEST(PathWorld, RefusesAnotherCellsMesh) {
  PathWorld w;
  ASSERT_TRUE(w.create(32));
  Areas areas;
  _PathMesh &m = areas.flat(0, 0);
  // The mesh was built for cell (0, 0) and its vertices lie there, so it cannot stand in for
  // another cell. The refusal leaves both the mesh and the cell untouched.
  EXPECT_FALSE(w.setAreaMesh(&m, 1, 0, false));
  EXPECT_EQ(m.world, nullptr);
  EXPECT_EQ(TileAt(w, 1, 0), nullptr);
  EXPECT_TRUE(w.setAreaMesh(&m, 0, 0, false));
  EXPECT_TRUE(w.setAreaMesh(&m, 0, 0, false)); // already there
  // The old owner leaves when the cell is emptied or replaced.
  EXPECT_TRUE(w.setAreaMesh(nullptr, 0, 0, true));
  EXPECT_EQ(m.world, nullptr);
  EXPECT_EQ(TileAt(w, 0, 0), nullptr);
}

TEST(PathWorld, FirstTileGivesAgentSize) {
  PathWorld w;
  ASSERT_TRUE(w.create(32));
  Areas areas;
  PathSettings wide;
  wide.setControllerRadius(0.8f).setControllerHeight(3);
  ASSERT_TRUE(areas.flat(0, 0).addToWorld(&w));
  ASSERT_TRUE(areas.flat(1, 0, 32, wide).addToWorld(&w));
  // The second mesh was built for a radius of 0.8 and a height of 3, but the size stays that of
  // the first one. The order in which meshes are added therefore matters.
  EXPECT_EQ(w.agentRadius, 0.33f);
  EXPECT_EQ(w.agentHeight, 2);
}

TEST(PathWorld, TilePastThePoolIsRefusedAndTheRestRoutes) {
  // Small areas, so that 2049 of them build quickly.
  PathSettings s;
  // 4 / 0.25 gives only 16 cells a side for each area.
  s.setAreaSize(4).setCellSize(0.25f).setControllerRadius(0);
  PathWorld w;
  ASSERT_TRUE(w.create(4));
  Areas areas;
  // Fills the pool exactly, in rows of 64: i = 65 lands in cell (1, 1). The next tile is the one
  // too many.
  for (Int i = 0; i < PATH_MAX_TILES; i++)
    ASSERT_TRUE(areas.flat(i % 64, i / 64, 4, s).addToWorld(&w)) << i;
  _PathMesh &extra = areas.flat(-1, 0, 4, s);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(extra.addToWorld(&w));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("-1, 0"), std::string::npos);
  EXPECT_EQ(extra.world, nullptr);
  Memc<Vec> path;
  // From cell (0, 0) to cell (4, 1), as 18 / 4 = 4.5 and 6 / 4 = 1.5. The full world has to go on
  // routing after the refusal.
  ASSERT_TRUE(w.findPath(Vec(1, 0, 1), Vec(18, 0, 6), path, -1, 1));
  EXPECT_NEAR(path[path.count - 1].x, 18, 0.01);
  EXPECT_FALSE(w.findPath(Vec(-3, 0, 1), Vec(1, 0, 1), path, -1, 1)) << "no tile at (-1, 0)";
}

TEST(PathWorld, TileOverThePolygonLimitIsRefused) {
  // 4050 triangles over a 45 x 45 grid of cells, made by Detour from a polygon mesh.
  const Int n = 45;
  std::vector<UShort> verts, polys;
  // 46 x 46 vertices, row by row, so vertex (x, z) has index z * 46 + x.
  for (Int z = 0; z <= n; z++)
    for (Int x = 0; x <= n; x++) verts.insert(verts.end(), {UShort(x), 0, UShort(z)});
  for (Int z = 0; z < n; z++)
    for (Int x = 0; x < n; x++) {
      // a is a corner of the cell and b the one above it in the next row. Cell (0, 0) has a = 0
      // and b = 46, which gives the triangles 0, 46, 47 and 0, 47, 1.
      const UShort a = UShort(z * (n + 1) + x), b = UShort(a + n + 1);
      // Detour expects two entries per corner: the three vertex indices, then the neighbour across
      // each edge. 0xFFFF means no neighbour, which is enough here because nothing is routed over
      // this tile.
      polys.insert(polys.end(), {a, b, UShort(b + 1), 0xFFFF, 0xFFFF, 0xFFFF});
      polys.insert(polys.end(), {a, UShort(b + 1), UShort(a + 1), 0xFFFF, 0xFFFF, 0xFFFF});
    }
  const Int count = Int(polys.size() / 6);
  // Without this the refusal below would prove nothing if the limit were ever raised.
  ASSERT_GT(count, PATH_MAX_POLYS);
  std::vector<UShort> flags(size_t(count), 1);
  std::vector<Byte> areas(size_t(count), 1);
  dtNavMeshCreateParams p = {};
  p.verts = verts.data();
  p.vertCount = Int(verts.size() / 3);
  p.polys = polys.data();
  p.polyFlags = flags.data();
  p.polyAreas = areas.data();
  p.polyCount = count;
  p.nvp = 3;
  // 45 cells of 0.5 make the tile 22.5 wide. The bounds have to agree with the vertex grid and the
  // cell size.
  p.bmax[0] = p.bmax[2] = Flt(n) * 0.5f;
  p.bmax[1] = 1;
  p.cs = 0.5f;
  p.ch = 0.1f;
  p.walkableHeight = 2;
  p.walkableRadius = 0.33f;
  p.walkableClimb = 0.7f;
  p.buildBvTree = true;
  unsigned char *data = nullptr;
  int size = 0;
  ASSERT_TRUE(dtCreateNavMeshData(&p, &data, &size));
  _PathMesh m;
  m.navData.resize(size);
  // Detour allocated the data, so the mesh gets a copy in its own buffer and the original goes
  // back through dtFree.
  std::memcpy(m.navData.data, data, size_t(size));
  dtFree(data);
  // The tile is well formed in itself, so the refusal below comes from its polygon count.
  ASSERT_TRUE(PathTileValid(static_cast<const Byte *>(m.navData.data), size));

  PathWorld w;
  ASSERT_TRUE(w.create(32));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(m.addToWorld(&w));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("4050 polygons"), std::string::npos);
  EXPECT_EQ(m.world, nullptr);
  EXPECT_EQ(TileAt(w, 0, 0), nullptr);
}

TEST(PathWorld, DeleteLeavesMeshesInNoWorld) {
  PathWorld w;
  ASSERT_TRUE(w.create(32));
  Areas areas;
  _PathMesh &m = areas.flat(0, 0);
  ASSERT_TRUE(m.addToWorld(&w));
  w.del();
  EXPECT_EQ(m.world, nullptr);
  EXPECT_EQ(w.areaSize, 0);
  Memc<Vec> path;
  // A deleted world has no navigation mesh. Searching it fails, as does adding a mesh, but
  // emptying a cell succeeds because there is nothing to remove.
  EXPECT_FALSE(w.findPath(Vec(1, 0, 1), Vec(9, 0, 3), path, -1, 1));
  EXPECT_FALSE(w.setAreaMesh(&m, 0, 0, false));
  EXPECT_TRUE(w.setAreaMesh(nullptr, 0, 0, false));
}

TEST(PathWorld, MeshDeletedLeavesItsWorld) {
  PathWorld w;
  ASSERT_TRUE(w.create(32));
  Areas areas;
  _PathMesh &m = areas.flat(0, 0);
  ASSERT_TRUE(m.addToWorld(&w));
  PathObstacle o;
  ASSERT_TRUE(o.set(Shape(Box(Vec(10, 0, 10), Vec(12, 2, 12))), &w));
  // The box lies wholly within cell (0, 0), so one tile waits to be cut again.
  EXPECT_EQ(w.dirty.count, 1);
  // The waiting entry has to go together with the mesh, or the next search would try to cut a tile
  // whose mesh is gone.
  m.del();
  EXPECT_EQ(w.dirty.count, 0);
  EXPECT_EQ(TileAt(w, 0, 0), nullptr);
}

// --- search ---

struct SearchWorld : testing::Test {
  // Declared before the areas and so destroyed after them: the meshes go while their world still
  // exists.
  PathWorld w;
  Areas areas;
  void SetUp() override {
    ASSERT_TRUE(w.create(32));
    // Area 1 with a wall, then a strip of area 2 along the far side.
    AreaGeometry a = WalledArea(0, 0, 32);
    a.floor(0, 28, 32, 32, 0.0f, 2);
    ASSERT_TRUE(areas.build(0, 0, a).addToWorld(&w));
  }
};

TEST_F(SearchWorld, FilterZeroFailsAndThreeTakesBothFlags) {
  Memc<Vec> path;
  // Filter 0 takes no flag at all, so not even a start polygon is found.
  EXPECT_FALSE(w.findPath(Vec(8, 0, 8), Vec(24, 0, 8), path, -1, 0));
  EXPECT_EQ(path.count, 0);
  ASSERT_TRUE(w.findPath(Vec(8, 0, 8), Vec(16, 0, 30), path, -1, 3));
  EXPECT_NEAR(path[path.count - 1].z, 30, 0.01);
  // Filter 1 stops short of the area-2 strip: the closest point of the last polygon it reaches.
  ASSERT_TRUE(w.findPath(Vec(8, 0, 8), Vec(16, 0, 30), path, -1, 1));
  // The search still returned true. Success means that a path was found, not that it reaches the
  // target, so a caller who needs to arrive must compare the last point with the target.
  EXPECT_LT(path[path.count - 1].z, 28.5f);
  // Filter 2 finds no start polygon in area 1.
  EXPECT_FALSE(w.findPath(Vec(8, 0, 8), Vec(16, 0, 30), path, -1, 2));
  // Filter numbers keep their low two bits.
  EXPECT_TRUE(w.findPath(Vec(8, 0, 8), Vec(16, 0, 30), path, -1, 7));
  // 7 & 3 = 3, so the result is that of filter 3 above.
  EXPECT_NEAR(path[path.count - 1].z, 30, 0.01);
}

TEST_F(SearchWorld, MaxPointsOutsideTheRangeAllow2048) {
  Memc<Vec> full;
  ASSERT_TRUE(w.findPath(Vec(8, 0, 8), Vec(24, 0, 8), full, 2048, 1));
  // The wall forces at least one bend. A straight path of two points could not show the effect of
  // the limit of 2 below.
  ASSERT_GE(full.count, 3);
  for (Int maxPoints : {0, -1, 5000}) {
    Memc<Vec> path;
    ASSERT_TRUE(w.findPath(Vec(8, 0, 8), Vec(24, 0, 8), path, maxPoints, 1)) << maxPoints;
    EXPECT_EQ(path.count, full.count) << maxPoints;
  }
  Memc<Vec> two;
  ASSERT_TRUE(w.findPath(Vec(8, 0, 8), Vec(24, 0, 8), two, 2, 1));
  // A path cut off by the limit still counts as found.
  EXPECT_EQ(two.count, 2);
}

TEST_F(SearchWorld, TargetOffTheMeshEndsOnTheReachedPolygon) {
  Memc<Vec> path;
  // The mesh ends a cell inside the area's edge; the target is 1.5 beyond the edge.
  ASSERT_TRUE(w.findPath(Vec(8, 0, 8), Vec(-1.5f, 0, 8), path, -1, 1));
  const Vec &end = path[path.count - 1];
  EXPECT_GE(end.x, 0);
  // Default cells are a third of a unit, so the end lies within about two cells of the edge. Its z
  // stays 8 because the closest point is straight across from the target.
  EXPECT_LT(end.x, 0.7f);
  EXPECT_NEAR(end.z, 8, 0.01);
}

TEST_F(SearchWorld, NoStartPolygonFailsWithNoPoints) {
  Memc<Vec> path;
  // A leftover point from an earlier search, to show that a failure empties the path instead of
  // leaving old points in it.
  path.add(Vec(1, 2, 3));
  EXPECT_FALSE(w.findPath(Vec(100, 0, 100), Vec(8, 0, 8), path, -1, 1));
  EXPECT_EQ(path.count, 0);
  path.add(Vec(1, 2, 3));
  // A target 1.5 off the mesh is still matched to a polygon, but one this far away is not, and
  // then the search fails instead of going part of the way.
  EXPECT_FALSE(w.findPath(Vec(8, 0, 8), Vec(100, 0, 100), path, -1, 1));
  EXPECT_EQ(path.count, 0);
}

// --- obstacles ---

TEST(PathObstacle, RefusesRoundAndFlatKinds) {
  PathWorld w;
  ASSERT_TRUE(w.create(32));
  const Shape refused[] = {Shape(), Shape(Circle()), Shape(Cone(1, 0.5f, 2, Vec(0, 0, 0), Vec(0, 1, 0))),
                           Shape(Torus(1, 0.2f, Vec(0, 0, 0), Vec(0, 1, 0))), Shape(Rectangle()), Shape(Plane())};
  for (const Shape &s : refused) {
    PathObstacle o;
    EXPECT_FALSE(o.set(s, &w)) << s.type;
    // A refused shape leaves no trace: the obstacle belongs to no world and takes no entry in it.
    EXPECT_EQ(o.world, nullptr);
    EXPECT_EQ(w.obstacles.count(), 0);
  }
  PathObstacle game;
  // Without a world argument the obstacle goes into the game's own path world.
  EXPECT_TRUE(game.set(Shape(Vec(1, 2, 3))));
  EXPECT_EQ(game.world, &TheWorld.path);
}

// Two areas side by side, a door-like box standing over their border.
struct ObstacleWorld : testing::Test {
  PathWorld w;
  Areas areas;
  _PathMesh *left = nullptr, *right = nullptr;
  void SetUp() override {
    ASSERT_TRUE(w.create(32));
    // Walls leave a 4-wide gap at the border between the areas, z 14..18.
    AreaGeometry a, b;
    AreaFloor(a, 0, 0, 32);
    AreaFloor(b, 1, 0, 32);
    // Each area is built only from its own geometry, so both need the same boxes. They reach 2 to
    // either side of the border at x = 32, which makes the wall continuous across the two tiles.
    for (AreaGeometry *g : {&a, &b}) {
      g->box(Vec(30, 0, -2), Vec(34, 1.5f, 14));
      g->box(Vec(30, 0, 18), Vec(34, 1.5f, 34));
    }
    left = &areas.build(0, 0, a);
    right = &areas.build(1, 0, b);
    ASSERT_TRUE(left->addToWorld(&w));
    ASSERT_TRUE(right->addToWorld(&w));
  }
  // Start and end are level with the middle of the gap, so an open gap gives a path that ends at x
  // = 48 and a closed one a path that stops before 32.
  Bool route(Memc<Vec> &path) { return w.findPath(Vec(16, 0, 16), Vec(48, 0, 16), path, -1, 1); }
};

TEST_F(ObstacleWorld, BoxOverTwoAreasDirtiesBothAndRecutsThemAtTheNextSearch) {
  Memc<Vec> path;
  ASSERT_TRUE(route(path));
  EXPECT_NEAR(path[path.count - 1].x, 48, 0.01);

  PathObstacle door, again;
  // x 31..33 straddles the border at 32, and z 13..19 is wider than the gap of 14..18, so nothing
  // is left to slip past.
  const Shape box(Box(Vec(31, 0, 13), Vec(33, 2.5f, 19)));
  ASSERT_TRUE(door.set(box, &w));
  ASSERT_TRUE(again.set(box, &w));
  EXPECT_EQ(w.dirty.count, 2) << "each tile once";
  EXPECT_EQ(left->obstacleData.count, 0) << "nothing is rebuilt before the search";

  // Setting an obstacle only notes the tiles it touches. The search cuts them before it looks for
  // a path, so several changes between two searches cost one cut per tile.
  ASSERT_TRUE(route(path));
  EXPECT_EQ(w.dirty.count, 0);
  ASSERT_GT(left->obstacleData.count, 0);
  ASSERT_GT(right->obstacleData.count, 0);
  // The navigation mesh uses the buffer in place, without a copy. The buffer must therefore not be
  // freed or resized while its tile is in the world.
  EXPECT_EQ(TileAt(w, 0, 0)->header, left->obstacleData.data);
  EXPECT_LT(path[path.count - 1].x, 32) << "the door closes the gap";

  // The polygons under the box stay in the tiles, without a flag.
  for (Int x : {0, 1}) {
    const dtPoly *p = PolyAt(TileAt(w, x, 0), x ? 32.5f : 31.5f, 16);
    ASSERT_NE(p, nullptr) << x;
    EXPECT_EQ(p->getArea(), PATH_AREA_OBSTACLE) << x;
    // Every filter works by flags, so a polygon with none is closed to all of them.
    EXPECT_EQ(p->flags, 0) << x;
  }

  // The last one removed restores the stored tiles.
  door.del();
  EXPECT_EQ(w.obstacles.count(), 1);
  // The two boxes are identical, so the gap may open only once both are gone.
  again.del();
  EXPECT_EQ(w.obstacles.count(), 0);
  EXPECT_EQ(w.dirty.count, 2);
  ASSERT_TRUE(route(path));
  EXPECT_NEAR(path[path.count - 1].x, 48, 0.01);
  // With no obstacle left over a tile, its cut copy is released and the stored data is used again.
  EXPECT_EQ(left->obstacleData.count, 0);
  EXPECT_EQ(TileAt(w, 0, 0)->header, left->navData.data);
  EXPECT_EQ(TileAt(w, 1, 0)->header, right->navData.data);
}

TEST_F(ObstacleWorld, ObstacleGoesAroundInOneArea) {
  PathObstacle block;
  // A box across most of the left area, between start and gap, leaves a way round through z > 26.
  ASSERT_TRUE(block.set(Shape(Box(Vec(20, 0, -4), Vec(22, 2, 26))), &w));
  EXPECT_EQ(w.dirty.count, 1);
  Memc<Vec> path;
  ASSERT_TRUE(route(path));
  EXPECT_GT(MaxZ(path), 26);
  EXPECT_NEAR(path[path.count - 1].x, 48, 0.01);
}

TEST_F(ObstacleWorld, EveryKindMarksTheTileUnderIt) {
  // A point and an upright edge cover no ground of their own, yet they too must close the polygon
  // they stand on.
  const Shape kinds[] = {
      Shape(Vec(16, 0, 16)),
      Shape(Edge(Vec(14, 0, 16), Vec(18, 1, 16))),
      Shape(Edge(Vec(16, 0, 16), Vec(16, 2, 16))),
      Shape(Box(Vec(15, 0, 15), Vec(17, 2, 17))),
      Shape(OrientedBox(Box(Vec(-1, 0, -1), Vec(1, 2, 1)), Matrix().identity().setPosition(Vec(16, 0, 16)))),
      Shape(Ball(1, Vec(16, 0.5f, 16))),
      Shape(Capsule(0.5f, 2, Vec(16, 1, 16), Vec(0, 1, 0))),
      Shape(Tube(0.5f, 2, Vec(16, 1, 16), Vec(0, 1, 0))),
      Shape(Pyramid(OrientationPos(Vec(0, 1, 0), Vec(0, 0, 1), Vec(16, 0, 16)), 1, 2)),
  };
  for (const Shape &s : kinds) {
    PathObstacle o;
    ASSERT_TRUE(o.set(s, &w)) << s.type;
    Memc<Vec> path;
    // The start lies under the obstacle itself, so the search has to begin on a nearby polygon
    // that still has its flag. It is also what triggers the cut that the checks below look at.
    ASSERT_TRUE(route(path)) << s.type;
    const dtPoly *p = PolyAt(TileAt(w, 0, 0), 16, 16);
    ASSERT_NE(p, nullptr) << s.type;
    EXPECT_EQ(p->getArea(), PATH_AREA_OBSTACLE) << s.type;
    EXPECT_EQ(p->flags, 0) << s.type;
    // 6 away from the obstacle the tile keeps its flag, so only the ground near it was closed.
    EXPECT_EQ(PolyAt(TileAt(w, 0, 0), 10, 16)->flags, PATH_FLAG_1) << s.type;
  }
}

TEST_F(ObstacleWorld, RebuildWithoutObstaclesLeavesTheFieldPacked) {
  // Saved and loaded: the field is packed until an obstacle needs it.
  File f;
  f.writeMemory();
  left->save(f);
  f.pos(0);
  _PathMesh loaded;
  ASSERT_TRUE(loaded.load(f));
  // Replaces the mesh already in the cell, which then belongs to no world.
  ASSERT_TRUE(w.setAreaMesh(&loaded, 0, 0, true));
  EXPECT_EQ(left->world, nullptr);
  EXPECT_GT(loaded.packedField.count, 0);
  EXPECT_EQ(loaded.field, nullptr);
  PathObstacle far;
  ASSERT_TRUE(far.set(Shape(Box(Vec(50, 0, 2), Vec(52, 2, 4))), &w)); // over the right area only
  Memc<Vec> path;
  ASSERT_TRUE(route(path));
  EXPECT_GT(loaded.packedField.count, 0);
  EXPECT_EQ(loaded.field, nullptr);
  PathObstacle near;
  ASSERT_TRUE(near.set(Shape(Box(Vec(2, 0, 2), Vec(4, 2, 4))), &w));
  ASSERT_TRUE(route(path));
  // Unpacking swaps one form for the other: the packed bytes are dropped once the field exists.
  EXPECT_EQ(loaded.packedField.count, 0);
  EXPECT_NE(loaded.field, nullptr);
  EXPECT_GT(loaded.obstacleData.count, 0);
}

TEST_F(ObstacleWorld, FieldThatDoesNotUnpackEmptiesTheMesh) {
  File f;
  f.writeMemory();
  left->save(f);
  f.pos(0);
  _PathMesh loaded;
  ASSERT_TRUE(loaded.load(f));
  // Only the packed field is damaged. The stored tile is intact, so the load has succeeded and the
  // error shows only when an obstacle needs the field.
  loaded.packedField.resize(loaded.packedField.count / 2);
  PathObstacle near;
  // Set before the mesh goes in, so adding it has to cut the tile at once and meets the damaged
  // field there.
  ASSERT_TRUE(near.set(Shape(Box(Vec(2, 0, 2), Vec(4, 2, 4))), &w));
  EXPECT_FALSE(w.setAreaMesh(&loaded, 0, 0, true));
  EXPECT_FALSE(loaded.is());
  EXPECT_EQ(loaded.world, nullptr);
  // The former mesh does not come back: after the failed replacement the cell is empty.
  EXPECT_EQ(TileAt(w, 0, 0), nullptr);
  Memc<Vec> path;
  EXPECT_TRUE(w.findPath(Vec(40, 0, 16), Vec(48, 0, 16), path, -1, 1)) << "the other area still routes";
}

TEST_F(ObstacleWorld, ObstacleOfADeletedWorldIsForgotten) {
  PathObstacle o;
  ASSERT_TRUE(o.set(Shape(Box(Vec(2, 0, 2), Vec(4, 2, 4))), &w));
  // Deleting the world drops its obstacles while o still exists outside it, so o has to forget its
  // place as well.
  w.del();
  ASSERT_TRUE(w.create(32));
  PathObstacle other;
  ASSERT_TRUE(other.set(Shape(Box(Vec(2, 0, 2), Vec(4, 2, 4))), &w));
  o.del(); // its slot may hold the other one now
  EXPECT_EQ(w.obstacles.count(), 1);
  EXPECT_EQ(o.world, nullptr);
}

} // namespace
