// Path mesh builds on Recast and Detour: the configuration, the editor's build from geometry with
// the compaction of the eroded field, obstacle marking, and the tile build.
// Sections: configuration, compaction, editor build, obstacles, tile build.
#include "game/PathMesh.h"

#include "game/PathSettings.h"
#include "math/Shape.h"
#include "mesh/MeshGeometry.h"
#include "mesh/Polygon.h"
#include "game/PathWorld.h"
#include "misc/App.h"

#include <DetourAlloc.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>
#include <RecastAlloc.h>

#include <cmath>
#include <cstring>

namespace KV {

// --- configuration ---

namespace {
// Cells as an Int: a huge agent (the setters bound only the low side) saturates instead of
// overflowing, and with the 1e6 cells of a tile the field's side still fits an Int.
constexpr Dbl MAX_WALKABLE_CELLS = 1 << 20;
// The negated comparison sends NaN, infinity and oversized counts to the cap alike. Zero and
// negative input give 0, and a fraction is cut off, so callers round up or down first.
Int CellCount(Dbl cells) {
  if (!(cells < MAX_WALKABLE_CELLS)) return Int(MAX_WALKABLE_CELLS); // NaN too
  return cells > 0 ? Int(cells) : 0;
}
} // namespace

// Converts the agent from world units to cells. Radius and height round up and climb rounds down,
// so rounding never lets an agent through where its real size would not fit. With cs 0.33333334,
// ch 0.1, radius 0.33 and height 2, the radius is ceil(0.99) = 1 cell, the height 20 cells and the
// border 1 + 3 = 4. Both cs and ch must be above zero, as they are divisors.
void SetupPathBuildConfig(PathBuildConfig &cfg, Flt cs, Flt ch, Flt radius, Flt height, Flt climb) {
  std::memset(&cfg, 0, sizeof(cfg));
  cfg.cs = cs;
  cfg.ch = ch;
  // The walkable sizes in Flt: climb 0.7 / 0.1 is 7 there, 6 in double.
  cfg.walkableRadius = CellCount(std::ceil(radius / cs));
  cfg.walkableHeight = CellCount(std::ceil(height / ch));
  cfg.walkableClimb = CellCount(std::floor(climb / ch));
  cfg.borderSize = cfg.walkableRadius + 3;
  // In Dbl: 12 / 0.33333334 is 35.9999993, which float rounds up to 36.
  cfg.maxEdgeLen = CellCount(12.0 / Dbl(cs));
  cfg.maxSimplificationError = 1.3f;
  // Both region limits count cells, not world units. At a cell of a third of a unit, 64 cells are
  // about 7.1 square units and 400 about 44, so a change of cell size shifts what counts as a
  // small region.
  cfg.minRegionArea = 64;
  cfg.mergeRegionArea = 400;
  // Six is also the most vertices Detour accepts in one polygon; a larger number would make
  // dtCreateNavMeshData fail.
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = cs * 6;
  cfg.detailSampleMaxError = ch;
}

// Rounds to a whole number of cells, then stretches the cell so that they fill the area exactly
// and neighbouring tiles meet without a gap. Area 10 with cell 4 gives floor(2.5 + 0.5) = 3 cells
// of 3.33 each. An area smaller than half a cell still gets one cell.
void PathAreaCells(Flt areaSize, Flt cellSize, Int &cells, Flt &cs) {
  const Flt n = std::floor(areaSize / cellSize + 0.5f);
  // Capped where the count still fits an Int (a field that wide is past any memory anyway).
  cells = n >= 1 ? (n < 1e6f ? Int(n) : 1000000) : 1;
  cs = areaSize / Flt(cells);
}

namespace {

// Allocates with Recast's own allocator, because these arrays end up in a compact heightfield
// whose destructor releases them with rcFree. At least one element is requested, so a null result
// means lack of memory and not an empty field.
template <typename T> T *RecastArray(Long count) {
  return static_cast<T *>(rcAlloc(size_t(count > 0 ? count : 1) * sizeof(T), RC_ALLOC_PERM));
}

// --- compaction ---

// Drops the spans that erosion left without an area and links the rest anew, as Recast links a
// fresh field: a neighbour links when the gap both leave is walkable and the step is climbable.
void CompactField(rcCompactHeightfield &c) {
  Int kept = 0;
  for (Int i = 0; i < c.spanCount; i++) kept += c.areas[i] != RC_NULL_AREA;
  // Nothing was dropped, so the existing spans and links still hold and the field stays as it is.
  if (kept == c.spanCount) return;
  rcCompactSpan *spans = RecastArray<rcCompactSpan>(kept);
  unsigned char *areas = RecastArray<unsigned char>(kept);
  unsigned short *dist = c.dist ? RecastArray<unsigned short>(kept) : nullptr;
  if (!spans || !areas || (c.dist && !dist)) ExitWithError("Out of memory");
  const Int cellCount = c.width * c.height;
  Int at = 0;
  for (Int i = 0; i < cellCount; i++) {
    // The cell is rewritten in place, so its old range goes into s and end before index and count
    // change. If cell 0 holds spans 0 and 1, cell 1 holds span 2, and span 1 has no area, the
    // cells become (index 0, count 1) and (index 1, count 1).
    rcCompactCell &cell = c.cells[i];
    const Int first = at;
    for (UInt s = cell.index, end = cell.index + cell.count; s < end; s++) {
      if (c.areas[s] == RC_NULL_AREA) continue;
      spans[at] = c.spans[s];
      areas[at] = c.areas[s];
      if (dist) dist[at] = c.dist[s];
      at++;
    }
    cell.index = UInt(first);
    cell.count = UInt(at - first);
  }
  // Linking needs a second pass: a span may link to a cell that comes later in the order, whose
  // new index and count exist only once the first pass has finished.
  for (Int y = 0; y < c.height; y++)
    for (Int x = 0; x < c.width; x++) {
      const rcCompactCell &cell = c.cells[x + y * c.width];
      for (UInt i = cell.index, end = cell.index + cell.count; i < end; i++) {
        rcCompactSpan &s = spans[i];
        for (Int dir = 0; dir < 4; dir++) {
          // The copied span still carries links counted in the old layers, so each direction is
          // cleared before the bounds check can skip it.
          rcSetCon(s, dir, RC_NOT_CONNECTED);
          const Int nx = x + rcGetDirOffsetX(dir), ny = y + rcGetDirOffsetY(dir);
          if (nx < 0 || ny < 0 || nx >= c.width || ny >= c.height) continue;
          const rcCompactCell &nc = c.cells[nx + ny * c.width];
          for (UInt k = nc.index, kend = nc.index + nc.count; k < kend; k++) {
            const rcCompactSpan &ns = spans[k];
            // The shared opening runs from the higher floor to the lower ceiling. Floors at 10 and
            // 12 with openings of 30 and 40 cells give bot 12 and top 40: 28 cells of headroom and
            // a step of 2, which links for a height of 20 and a climb of 7.
            const Int bot = Max(Int(s.y), Int(ns.y));
            const Int top = Min(Int(s.y) + Int(s.h), Int(ns.y) + Int(ns.h));
            if (top - bot >= c.walkableHeight && std::abs(Int(ns.y) - Int(s.y)) <= c.walkableClimb) {
              // A link stores the neighbour's position within its own cell, not its index in the
              // field. A layer that does not fit the link's few bits stays unconnected, and the
              // search ends at the first fitting span either way.
              const UInt layer = k - nc.index;
              if (layer < UInt(RC_NOT_CONNECTED)) rcSetCon(s, dir, Int(layer));
              break;
            }
          }
        }
      }
    }
  // The old arrays are released only here, after the last read from them. The field then owns the
  // new ones, while its cell array was edited in place and stays.
  rcFree(c.spans);
  rcFree(c.areas);
  rcFree(c.dist);
  c.spans = spans;
  c.areas = areas;
  c.dist = dist;
  c.spanCount = kept;
}

} // namespace

// --- editor build ---

Bool _PathMesh::buildFromArea(const MeshGeometry &geo, VecI2 cell, const PathSettings &s) {
  // Clears the mesh before anything else. The call to build() at the end relies on navData being
  // empty, since with no obstacles it would otherwise keep the old tile and return early.
  del();
  // Triangles with their area bytes; quads (a, b, c, d) as (a, b, d) and (d, b, c).
  const Int nv = geo.vtx.pos ? geo.vtx.count : 0;
  Memc<Int> tris;
  Memc<Byte> areas;
  auto add = [&](Int a, Int b, Int c, const Byte *flag) {
    // The casts turn negative indices into huge ones, so a single comparison rejects both ends of
    // the range. Without vertex positions nv is 0 and every triangle is dropped.
    if (UInt(a) >= UInt(nv) || UInt(b) >= UInt(nv) || UInt(c) >= UInt(nv)) return;
    tris.add(a);
    tris.add(b);
    tris.add(c);
    // Triangles without flags get area 1. A flag of 0 is Recast's null area, so such a triangle is
    // solid but cannot be walked on.
    const Byte area = flag ? *flag : 1;
    areas.add(area > RC_WALKABLE_AREA ? RC_WALKABLE_AREA : area); // Recast keeps 6 bits
  };
  for (Int i = 0; i < geo.tri.count && geo.tri.ind; i++) {
    const VecI &t = geo.tri.ind[i];
    add(t.x, t.y, t.z, geo.tri.flag ? &geo.tri.flag[i] : nullptr);
  }
  for (Int i = 0; i < geo.quad.count && geo.quad.ind; i++) {
    const VecI4 &q = geo.quad.ind[i];
    const Byte *flag = geo.quad.flag ? &geo.quad.flag[i] : nullptr;
    add(q.x, q.y, q.w, flag);
    add(q.w, q.y, q.z, flag);
  }
  const Int nt = areas.count;

  Int cells;
  Flt cs;
  PathAreaCells(s.areaSize, s.cellSize, cells, cs);
  const Flt ch = s.cellHeight;
  PathBuildConfig cfg;
  SetupPathBuildConfig(cfg, cs, ch, s.controllerRadius, s.controllerHeight, s.maxClimbHeight);
  cfg.tileSize = cells;
  // The grid covers the area plus a border on each side: 96 cells with a border of 4 make 104.
  // Geometry in the border is rasterized too, so erosion and contours at the tile's edge see the
  // ground next to it.
  cfg.width = cfg.height = cells + 2 * cfg.borderSize;
  Box box(Vec(0, 0, 0), Vec(0, 0, 0));
  geo.computeBox(box);
  const Flt border = Flt(cfg.borderSize) * cs;
  // With area 32, cell x 1 and a border of 4 cells of a third of a unit, x runs from 30.67 to
  // 65.33, which is the 104 cells of the width.
  cfg.bmin[0] = Flt(cell.x) * s.areaSize - border;
  cfg.bmin[1] = box.min.y;
  cfg.bmin[2] = Flt(cell.y) * s.areaSize - border;
  cfg.bmax[0] = Flt(cell.x + 1) * s.areaSize + border;
  cfg.bmax[1] = box.max.y;
  cfg.bmax[2] = Flt(cell.y + 1) * s.areaSize + border;
  // Recast takes the slope in degrees while the settings hold radians: 0.7853982 becomes 45.
  cfg.walkableSlopeAngle = Flt(Dbl(s.maxSlopeAngle) * 57.29577951308232);

  rcContext ctx(false); // one per build: the world build runs many at once
  rcHeightfield *solid = rcAllocHeightfield();
  if (!solid) ExitWithError("Out of memory");
  const Flt *verts = nv ? &geo.vtx.pos[0].x : nullptr;
  Bool ok = rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cs, ch);
  // Without triangles there is no first element to point at, so the heightfield simply stays
  // empty.
  if (ok && nt) {
    // This call only resets the area of triangles that are too steep and leaves the others alone,
    // so the area bytes gathered above survive into the field.
    rcClearUnwalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nv, &tris[0], nt, &areas[0]);
    ok = rcRasterizeTriangles(&ctx, verts, nv, &tris[0], &areas[0], nt, *solid, cfg.walkableClimb);
  }
  rcCompactHeightfield *chf = nullptr;
  if (ok) {
    // The order of the filters matters: the first one can make spans walkable again, such as low
    // kerbs, and the two after it then remove ledges and places without headroom from that result.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
    chf = rcAllocCompactHeightfield();
    if (!chf) ExitWithError("Out of memory");
    ok = rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf);
  }
  rcFreeHeightField(solid);
  // Erosion takes the agent's radius off the edges of the walkable ground, so the finished
  // polygons can be followed by the agent's centre. It marks spans as null but keeps them, hence
  // the compaction right after.
  if (ok && cfg.walkableRadius) {
    ok = rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf);
    if (ok) CompactField(*chf);
  }
  if (!ok) {
    if (chf) rcFreeCompactHeightfield(chf);
    return false;
  }
  // The mesh owns the eroded field from here on and keeps it without obstacles, so later builds
  // can start from it without the geometry.
  field = chf;
  cellX = cell.x;
  cellY = cell.y;
  return build(nullptr, 0, s.controllerRadius, s.controllerHeight, s.maxClimbHeight);
}

// --- obstacles ---

namespace {

// The convex hull of the points in x and z, each corner moved out along both of its edges'
// normals by grow, so the outline stays convex; verts as Recast reads them (x, y, z).
void GrownHull(const Vec *points, Int count, Flt grow, Memc<Flt> &verts) {
  // The hull works in x and y, so z travels in the y slot until the vertices are written. At least
  // one point is required.
  Memc<Vec> flat, hull;
  for (Int i = 0; i < count; i++) flat.add(Vec(points[i].x, points[i].z, 0));
  ConvexHull2D(hull, &flat[0], count);
  verts.clear();
  const Int n = hull.count;
  if (n < 3) {
    // A hull without area: its box, grown.
    Flt x0 = flat[0].x, x1 = x0, z0 = flat[0].y, z1 = z0;
    for (Int i = 1; i < count; i++) {
      x0 = Min(x0, flat[i].x), x1 = Max(x1, flat[i].x);
      z0 = Min(z0, flat[i].y), z1 = Max(z1, flat[i].y);
    }
    const Flt box[12] = {x0 - grow, 0, z0 - grow, x0 - grow, 0, z1 + grow,
                         x1 + grow, 0, z1 + grow, x1 + grow, 0, z0 - grow};
    for (Flt v : box) verts.add(v);
    return;
  }
  // Twice the signed area, whose sign tells the direction of the walk, so the outward side comes
  // out right for either winding of the hull.
  Flt area = 0;
  for (Int i = 0; i < n; i++) {
    const Vec &a = hull[i], &b = hull[(i + 1) % n];
    area += a.x * b.y - b.x * a.y;
  }
  const Flt side = area < 0 ? 1.0f : -1.0f; // outward is left of a clockwise walk
  auto normal = [&](const Vec &a, const Vec &b) {
    Flt ex = b.x - a.x, ey = b.y - a.y, len = std::sqrt(ex * ex + ey * ey);
    // For two equal points ex and ey are 0 as well, so the normal becomes zero instead of NaN.
    if (len <= 0) len = 1;
    return Vec2(-ey / len * side, ex / len * side);
  };
  // Every corner yields two vertices, one for each edge it belongs to. For the unit square and
  // grow 0.5, corner (0, 0) becomes (-0.5, 0) and (0, -0.5), and the outline has 8 vertices.
  for (Int i = 0; i < n; i++) {
    const Vec &prev = hull[(i + n - 1) % n], &v = hull[i], &next = hull[(i + 1) % n];
    const Vec2 n1 = normal(prev, v), n2 = normal(v, next);
    verts.add(v.x + n1.x * grow), verts.add(0), verts.add(v.y + n1.y * grow);
    verts.add(v.x + n2.x * grow), verts.add(0), verts.add(v.y + n2.y * grow);
  }
}

// The marked range starts one agent height below the points, because floors there lack headroom.
// With the lowest point at 3 and h = 2, a floor at 1.5 is marked, as an agent on it would reach up
// to 3.5.
void MarkHull(rcContext &ctx, rcCompactHeightfield &chf, const Vec *points, Int count, Flt grow, Flt h) {
  Flt lo = points[0].y, hi = lo;
  for (Int i = 1; i < count; i++) lo = Min(lo, points[i].y), hi = Max(hi, points[i].y);
  Memc<Flt> verts;
  GrownHull(points, count, grow, verts);
  rcMarkConvexPolyArea(&ctx, &verts[0], verts.count / 3, lo - h, hi, PATH_AREA_OBSTACLE, chf);
}

void MarkBox(rcContext &ctx, rcCompactHeightfield &chf, const Vec &lo, const Vec &hi) {
  const Flt bmin[3] = {lo.x, lo.y, lo.z}, bmax[3] = {hi.x, hi.y, hi.z};
  rcMarkBoxArea(&ctx, bmin, bmax, PATH_AREA_OBSTACLE, chf);
}

void MarkCylinder(rcContext &ctx, rcCompactHeightfield &chf, const Vec &bottom, Flt radius, Flt height) {
  const Flt pos[3] = {bottom.x, bottom.y, bottom.z};
  rcMarkCylinderArea(&ctx, pos, radius, height, PATH_AREA_OBSTACLE, chf);
}

// r and h are the agent's radius and height; the marked region keeps the agent's centre out.
void MarkObstacle(rcContext &ctx, rcCompactHeightfield &chf, const Shape &s, Flt r, Flt h) {
  // Recast marks a cell when its centre lies inside the outline; the extra quarter cell also takes
  // in centres just beyond the agent's radius.
  const Flt cs = chf.cs, ch = chf.ch, grow = r + cs * 0.25f;
  switch (s.type) {
    case SHAPE_POINT:
      MarkBox(ctx, chf, s.point - Vec(r, ch + h, r), s.point + Vec(r, ch, r));
      break;
    case SHAPE_EDGE: {
      const Vec &a = s.edge.p0, &b = s.edge.p1;
      Flt dx = b.x - a.x, dz = b.z - a.z, len = std::sqrt(dx * dx + dz * dz);
      // A vertical edge has no direction in x and z, so any unit direction will do; the outline
      // becomes a square with sides of 2 * grow.
      if (len > 0) dx /= len, dz /= len;
      else dx = 0, dz = 1;
      dx *= grow, dz *= grow;
      const Flt px = dz, pz = -dx;
      // The outline is the edge lengthened by grow at both ends and widened by grow to both sides.
      // From (0, 0) to (4, 0) with grow 0.5 it spans -0.5 to 4.5 in x and -0.5 to 0.5 in z.
      const Vec quad[4] = {Vec(a.x - dx + px, 0, a.z - dz + pz), Vec(a.x - dx - px, 0, a.z - dz - pz),
                           Vec(b.x + dx - px, 0, b.z + dz - pz), Vec(b.x + dx + px, 0, b.z + dz + pz)};
      Flt verts[12];
      for (Int i = 0; i < 4; i++) verts[i * 3] = quad[i].x, verts[i * 3 + 1] = 0, verts[i * 3 + 2] = quad[i].z;
      rcMarkConvexPolyArea(&ctx, verts, 4, Min(a.y, b.y) - ch - h, Max(a.y, b.y) + ch, PATH_AREA_OBSTACLE, chf);
      break;
    }
    case SHAPE_BOX:
      MarkBox(ctx, chf, s.box.min - Vec(r, h, r), s.box.max + Vec(r, 0, r));
      break;
    case SHAPE_OBOX: {
      Vec corners[8];
      s.obox.corners(corners);
      MarkHull(ctx, chf, corners, 8, grow, h);
      break;
    }
    case SHAPE_BALL:
      MarkCylinder(ctx, chf, s.ball.pos - Vec(0, s.ball.radius + h, 0), cs * 0.5f + s.ball.radius + r,
                   2 * s.ball.radius + h);
      break;
    case SHAPE_CAPSULE:
      MarkCylinder(ctx, chf, s.capsule.pos - Vec(0, s.capsule.height * 0.5f + h, 0),
                   cs * 0.5f + s.capsule.radius + r, s.capsule.height + h);
      break;
    case SHAPE_TUBE:
      MarkCylinder(ctx, chf, s.tube.pos - Vec(0, s.tube.height * 0.5f + h, 0), cs * 0.5f + s.tube.radius + r,
                   s.tube.height + h);
      break;
    case SHAPE_PYRAMID: {
      Vec corners[5];
      s.pyramid.points(corners);
      MarkHull(ctx, chf, corners, 5, grow, h);
      break;
    }
    default: break;
  }
}

// A copy of the field for one build: marking writes the areas and the regions the spans, while
// the cells stay the field's own.
struct WorkingField {
  rcCompactHeightfield chf;
  // Copies only what marking and the region steps read. The distance array is left out because
  // rcBuildDistanceField makes its own, which the destructor then frees with the spans and areas.
  explicit WorkingField(const rcCompactHeightfield &src) {
    chf.width = src.width;
    chf.height = src.height;
    chf.spanCount = src.spanCount;
    chf.walkableHeight = src.walkableHeight;
    chf.walkableClimb = src.walkableClimb;
    chf.borderSize = src.borderSize;
    chf.maxDistance = src.maxDistance;
    chf.maxRegions = src.maxRegions;
    std::memcpy(chf.bmin, src.bmin, sizeof(chf.bmin));
    std::memcpy(chf.bmax, src.bmax, sizeof(chf.bmax));
    chf.cs = src.cs;
    chf.ch = src.ch;
    chf.cells = src.cells;
    chf.spans = RecastArray<rcCompactSpan>(src.spanCount);
    chf.areas = RecastArray<unsigned char>(src.spanCount);
    if (!chf.spans || !chf.areas) ExitWithError("Out of memory");
    std::memcpy(chf.spans, src.spans, size_t(src.spanCount) * sizeof(rcCompactSpan));
    std::memcpy(chf.areas, src.areas, size_t(src.spanCount));
  }
  ~WorkingField() { chf.cells = nullptr; } // the field's: Recast's destructor frees the rest
};

// Holds the Recast object so that the early returns in build() free it too.
struct ContourSet {
  rcContourSet *p = rcAllocContourSet();
  ~ContourSet() { rcFreeContourSet(p); }
};
struct PolyMesh {
  rcPolyMesh *p = rcAllocPolyMesh();
  ~PolyMesh() { rcFreePolyMesh(p); }
};

} // namespace

// --- tile build ---

Bool _PathMesh::build(const Shape *obstacles, Int count, Flt radius, Flt height, Flt climb) {
  // Remembered because takeOut clears the mesh's world. The tile has to leave Detour before
  // obstacleData is freed, as Detour reads the mesh's bytes directly and holds no copy.
  PathWorld *home = world;
  if (world) world->takeOut(*this);
  obstacleData.del();
  if (!obstacles) count = 0;
  // The tile without obstacles is still in navData, so dropping the last obstacle only puts that
  // one back and needs no Recast work.
  if (count <= 0 && navData.count) {
    if (home) addToWorld(home);
    return true;
  }
  if (packedField.count && !unpackField()) {
    del();
    return false;
  }
  if (!field) return false;

  // The radius has to be the one the field was made with, since it decides the border that the
  // region step leaves out. A rebuild therefore passes the sizes stored in the tile's header.
  PathBuildConfig cfg;
  SetupPathBuildConfig(cfg, field->cs, field->ch, radius, height, climb);
  rcContext ctx(false);
  WorkingField work(*field);
  rcCompactHeightfield &chf = work.chf;
  // Obstacles are marked before the distance field and the regions, which are derived from the
  // areas; marks made later would not shape the regions.
  for (Int i = 0; i < count; i++) MarkObstacle(ctx, chf, obstacles[i], radius, height);

  if (!rcBuildDistanceField(&ctx, chf) ||
      !rcBuildRegions(&ctx, chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
    return false;
  ContourSet cset;
  if (!cset.p) ExitWithError("Out of memory");
  if (!rcBuildContours(&ctx, chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset.p, RC_CONTOUR_TESS_WALL_EDGES))
    return false;
  if (!cset.p->nconts) return true; // nothing walkable: no tile
  PolyMesh pmesh;
  if (!pmesh.p) ExitWithError("Out of memory");
  rcPolyMesh &pm = *pmesh.p;
  if (!rcBuildPolyMesh(&ctx, *cset.p, cfg.maxVertsPerPoly, pm) || pm.nverts >= 0xFFFF) return false;

  // The flags are what a search filter tests, while areas are only carried along. An area other
  // than 1 or 2 gets no flag and so passes none of the world's filters.
  for (Int i = 0; i < pm.npolys; i++)
    pm.flags[i] = pm.areas[i] == 1 ? PATH_FLAG_1 : pm.areas[i] == 2 ? PATH_FLAG_2 : 0;
  dtNavMeshCreateParams params;
  std::memset(&params, 0, sizeof(params));
  params.verts = pm.verts;
  params.vertCount = pm.nverts;
  params.polys = pm.polys;
  params.polyAreas = pm.areas;
  params.polyFlags = pm.flags;
  params.polyCount = pm.npolys;
  params.nvp = pm.nvp;
  params.walkableHeight = height;
  params.walkableRadius = radius;
  // Detour compares heights along the edges of neighbouring tiles against this climb. Heights come
  // in steps of ch, so a climb below one step could leave tiles unlinked over a rounding
  // difference.
  params.walkableClimb = Max(climb, field->ch);
  params.tileX = cellX;
  params.tileY = cellY;
  std::memcpy(params.bmin, pm.bmin, sizeof(params.bmin));
  std::memcpy(params.bmax, pm.bmax, sizeof(params.bmax));
  params.cs = field->cs;
  params.ch = field->ch;
  params.buildBvTree = true;
  unsigned char *data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) return false;
  // The two tiles are kept apart: navData holds the one without obstacles and is not overwritten
  // by an obstacle build, which is what makes the early return above possible.
  Memc<Byte> &dest = count > 0 ? obstacleData : navData;
  dest.resize(size);
  std::memcpy(dest.data, data, size_t(size));
  dtFree(data);
  if (home) addToWorld(home);
  return true;
}

} // namespace KV
