// Path mesh: life cycle, the saved record, the heightfield record, and the checks that tile bytes
// and heightfields from files pass before Recast or Detour, which trust them, see them.
// Sections: life cycle, tile check, heightfield record, path mesh record.
#include "game/PathMesh.h"

#include "game/PathWorld.h"
#include "misc/App.h"
#include "misc/File.h"
#include "misc/compress/Compress.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <Recast.h>
#include <RecastAlloc.h>

#include <cmath>
#include <cstring>

namespace KV {

// --- life cycle ---

void _PathMesh::delField() {
  // The field and its arrays come from Recast's allocator, so Recast has to free them. The pointer
  // is cleared so that a second call does nothing.
  if (field) rcFreeCompactHeightfield(field);
  field = nullptr;
}

void _PathMesh::del() {
  // The mesh leaves its world while its tile bytes still exist; only then are they freed.
  if (world) world->takeOut(*this);
  world = nullptr;
  navData.del();
  obstacleData.del();
  packedField.del();
  delField();
  cellX = cellY = 0;
}

Bool _PathMesh::addToWorld(PathWorld *w) { return w ? w->setAreaMesh(this, cellX, cellY, false) : false; }

// --- tile check ---

namespace {

// Coordinates past this are not a tile of ours; it keeps Detour's squared distances finite.
constexpr Flt TILE_COORD_LIMIT = 1e9f;

// Coordinates at opposite limits are 2e9 apart; the square, 4e18, is far below the largest Flt of
// about 3.4e38.
Bool CoordsValid(const Flt *v, Long count) {
  for (Long i = 0; i < count; i++)
    if (!(std::fabs(v[i]) <= TILE_COORD_LIMIT)) return false; // NaN fails too
  return true;
}

} // namespace

Bool PathTileValid(const Byte *data, Int size) {
  // The size has to cover the header before the copy below may read it.
  if (!data || size < Int(sizeof(dtMeshHeader))) return false;
  dtMeshHeader h;
  std::memcpy(&h, data, sizeof(h));
  if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION || h.layer != 0) return false;
  // Our tiles have no off-mesh connections; Detour's off-mesh polygons follow the ground ones.
  if (h.polyCount < 0 || h.vertCount < 0 || h.maxLinkCount < 1 || h.detailMeshCount != h.polyCount ||
      h.detailVertCount < 0 || h.detailTriCount < 0 || h.bvNodeCount < 0 || h.offMeshConCount != 0 ||
      h.offMeshBase != h.polyCount)
    return false;
  // The three floats starting at walkableHeight are the agent's height, radius and climb, which
  // lie next to each other in the header.
  if (!CoordsValid(h.bmin, 3) || !CoordsValid(h.bmax, 3) || !CoordsValid(&h.walkableHeight, 3) ||
      !(h.bvQuantFactor > 0) || !CoordsValid(&h.bvQuantFactor, 1))
    return false;

  // Detour's layout (dtNavMesh::addTile): each array 4-aligned, in this order.
  auto align4 = [](Long x) { return (x + 3) & ~Long(3); };
  const Long headerSize = align4(sizeof(dtMeshHeader));
  // The products are formed in Long because the counts come from the file: 2^31 - 1 vertices of 12
  // bytes are far more than an Int holds.
  const Long vertsSize = align4(Long(sizeof(float)) * 3 * h.vertCount);
  const Long polysSize = align4(Long(sizeof(dtPoly)) * h.polyCount);
  const Long linksSize = align4(Long(sizeof(dtLink)) * h.maxLinkCount);
  const Long detailMeshesSize = align4(Long(sizeof(dtPolyDetail)) * h.detailMeshCount);
  const Long detailVertsSize = align4(Long(sizeof(float)) * 3 * h.detailVertCount);
  const Long detailTrisSize = align4(Long(4) * h.detailTriCount);
  const Long bvSize = align4(Long(sizeof(dtBVNode)) * h.bvNodeCount);
  const Long total =
      headerSize + vertsSize + polysSize + linksSize + detailMeshesSize + detailVertsSize + detailTrisSize + bvSize;
  // The size must match exactly, with nothing missing and nothing left over. From here on each
  // array is known to lie inside data, which the loops below depend on.
  if (total != size) return false;

  const Byte *at = data + headerSize;
  // The floats are read in place, so data has to start on a 4-byte boundary; each step from there
  // is a multiple of four.
  const Flt *verts = reinterpret_cast<const Flt *>(at);
  at += vertsSize;
  const Byte *polys = at;
  at += polysSize + linksSize; // links are Detour's to fill
  const Byte *details = at;
  at += detailMeshesSize;
  const Flt *detailVerts = reinterpret_cast<const Flt *>(at);
  at += detailVertsSize;
  const Byte *detailTris = at;
  at += detailTrisSize;
  const Byte *bv = at;

  if (!CoordsValid(verts, Long(h.vertCount) * 3) || !CoordsValid(detailVerts, Long(h.detailVertCount) * 3))
    return false;
  for (Int i = 0; i < h.polyCount; i++) {
    dtPoly p;
    std::memcpy(&p, polys + Long(i) * Long(sizeof(dtPoly)), sizeof(p));
    if (p.vertCount < 3 || p.vertCount > DT_VERTS_PER_POLYGON || p.getType() != DT_POLYTYPE_GROUND) return false;
    for (Int j = 0; j < p.vertCount; j++) {
      if (p.verts[j] >= h.vertCount) return false;
      // Detour stores a neighbour inside the tile as its polygon index plus one, and 0 for a solid
      // edge. With 10 polygons the value 10 is valid and names polygon 9.
      UShort n = p.neis[j];
      if (n & DT_EXT_LINK) {
        // A portal to the tile on side 0, 2, 4 or 6.
        if ((n & ~DT_EXT_LINK) > 6 || (n & 1)) return false;
      } else if (n > h.polyCount) {
        return false;
      }
    }
    dtPolyDetail d;
    std::memcpy(&d, details + Long(i) * Long(sizeof(dtPolyDetail)), sizeof(d));
    // The sums are made in Long, since the bases are 32-bit values from the file: 0xFFFFFFFF + 2
    // would otherwise wrap to 1 and pass.
    if (Long(d.vertBase) + d.vertCount > h.detailVertCount || Long(d.triBase) + d.triCount > h.detailTriCount)
      return false;
    // Detour's closest point walks the detail triangles' edges (those on the polygon's boundary,
    // or any) and reads the nearest: a polygon needs a triangle with a boundary edge, and every
    // triangle three corners, or there is no nearest edge to read.
    const Int corners = p.vertCount + d.vertCount;
    Bool boundary = false;
    for (Int t = 0; t < d.triCount; t++) {
      // A detail triangle is four bytes, three corners and the edge flags. Corners count the
      // polygon's own vertices first and then its detail vertices, so a quad with 2 detail
      // vertices allows 0 to 5.
      const Byte *tri = detailTris + (Long(d.triBase) + t) * 4;
      if (tri[0] >= corners || tri[1] >= corners || tri[2] >= corners || tri[0] == tri[1] || tri[1] == tri[2] ||
          tri[0] == tri[2])
        return false;
      for (Int e = 0; e < 3; e++) boundary |= (dtGetDetailTriEdgeFlags(tri[3], e) & DT_DETAIL_EDGE_BOUNDARY) != 0;
    }
    // A polygon without detail triangles is refused here as well, since the loop never set the
    // flag.
    if (!boundary) return false;
  }
  // A leaf names a polygon; an inner node's escape index stays inside the tree.
  for (Int i = 0; i < h.bvNodeCount; i++) {
    dtBVNode n;
    std::memcpy(&n, bv + Long(i) * Long(sizeof(dtBVNode)), sizeof(n));
    // An inner node holds its jump as a negative number: node 3 with -4 goes on to node 7. Landing
    // exactly on the count is allowed, as that ends the walk. INT32_MIN is refused because its
    // negation doesn't fit in an Int.
    if (n.i >= 0 ? n.i >= h.polyCount : (n.i == INT32_MIN || Long(i) - n.i > h.bvNodeCount)) return false;
  }
  return true;
}

// --- heightfield record ---

namespace {

constexpr UInt FIELD_LIMIT = 0xFFFF; // sizes a real field keeps far below, so no sum overflows

// rcFreeCompactHeightfield frees these arrays, so they have to come from rcAlloc. At least one
// element is requested, so an empty array still gets a pointer and null can only mean out of
// memory.
template <typename T> T *RecastArray(Long count) {
  return static_cast<T *>(rcAlloc(size_t(count > 0 ? count : 1) * sizeof(T), RC_ALLOC_PERM));
}

} // namespace

void _PathMesh::saveField(File &f) const {
  if (!field) return;
  const rcCompactHeightfield &c = *field;
  f.putVarUInt(0);
  f.putVarUInt(UInt(c.width)).putVarUInt(UInt(c.height)).putVarUInt(UInt(c.spanCount));
  f.putVarUInt(UInt(c.walkableHeight)).putVarUInt(UInt(c.walkableClimb)).putVarUInt(UInt(c.borderSize));
  f.putVarUInt(c.maxDistance).putVarUInt(c.maxRegions);
  f.put(c.bmin, 12);
  f.put(c.bmax, 12);
  f.put(c.cs).put(c.ch);
  const Int cells = c.width * c.height;
  Memc<UInt> words;
  // One buffer serves both passes: one word for each cell, then two for each span.
  words.resize(Max(cells, c.spanCount * 2));
  // Packing by hand keeps the file independent of how a compiler lays out Recast's bit fields.
  // Index 5 with count 2 becomes 0x02000005.
  for (Int i = 0; i < cells; i++) words[i] = UInt(c.cells[i].index) | UInt(c.cells[i].count) << 24;
  f.put(words.data, cells * 4);
  for (Int i = 0; i < c.spanCount; i++) {
    const rcCompactSpan &s = c.spans[i];
    // The first word holds the floor height and the region, the second the 24 bits of neighbour
    // links and the span's height.
    words[i * 2] = UInt(s.y) | UInt(s.reg) << 16;
    words[i * 2 + 1] = UInt(s.con) | UInt(s.h) << 24;
  }
  f.put(words.data, c.spanCount * 8);
  f.put(c.areas, c.spanCount);
  // The distance array is optional in a field, so a byte tells the reader whether it follows.
  f.putByte(c.dist ? 1 : 0);
  if (c.dist) f.put(c.dist, c.spanCount * 2);
}

Bool _PathMesh::loadField(File &f) {
  // The old field goes first, so a failure at any later point leaves the mesh without one.
  delField();
  UInt version, v[8];
  if (!f.getVarUInt(version) || version != 0) return false;
  for (UInt &x : v)
    if (!f.getVarUInt(x)) return false;
  // The eight numbers come in saveField's order; the span count has to stay below 2^24 because a
  // cell's index has only 24 bits.
  const UInt width = v[0], height = v[1], spanCount = v[2];
  if (width > FIELD_LIMIT || height > FIELD_LIMIT || v[3] > FIELD_LIMIT || v[4] > FIELD_LIMIT ||
      v[5] > FIELD_LIMIT || v[6] > 0xFFFF || v[7] > 0xFFFF || spanCount >= (1u << 24))
    return false;
  // The size test below adds 32 bytes of bounds, 4 for each cell, 9 for each span (two words and
  // an area byte) and the distance flag. 2 cells with 3 spans need 32 + 8 + 27 + 1 = 68. The
  // distances are not included, so their read is checked separately.
  const Long cells = Long(width) * height;
  // Every byte of the rest is there before anything is allocated.
  if (f.left() < 32 + cells * 4 + Long(spanCount) * 9 + 1) return false;
  // Both corners of the box, three floats each, then the cell size and cell height.
  Flt bounds[8];
  f.get(bounds, 32);
  for (Int i = 0; i < 8; i++)
    if (!(std::fabs(bounds[i]) <= TILE_COORD_LIMIT)) return false;
  if (!(bounds[6] > 0) || !(bounds[7] > 0)) return false;

  rcCompactHeightfield *c = rcAllocCompactHeightfield();
  if (!c) ExitWithError("Out of memory");
  c->width = Int(width);
  c->height = Int(height);
  c->spanCount = Int(spanCount);
  c->walkableHeight = Int(v[3]);
  c->walkableClimb = Int(v[4]);
  c->borderSize = Int(v[5]);
  c->maxDistance = UShort(v[6]);
  c->maxRegions = UShort(v[7]);
  std::memcpy(c->bmin, bounds, 12);
  std::memcpy(c->bmax, bounds + 3, 12);
  c->cs = bounds[6];
  c->ch = bounds[7];
  c->cells = RecastArray<rcCompactCell>(cells);
  c->spans = RecastArray<rcCompactSpan>(spanCount);
  c->areas = RecastArray<unsigned char>(spanCount);
  if (!c->cells || !c->spans || !c->areas) ExitWithError("Out of memory");

  Bool ok = true;
  Memc<UInt> words;
  words.resize(Int(cells > Long(spanCount) * 2 ? cells : Long(spanCount) * 2));
  f.get(words.data, Int(cells * 4));
  for (Long i = 0; i < cells; i++) {
    const UInt w = words[Int(i)], index = w & 0xFFFFFF, count = w >> 24;
    // A bad range only clears ok and the reading goes on; the link check below is then skipped and
    // the field freed at the end. The sum can't wrap, as it stays under 2^24 + 255.
    if (index + count > spanCount) ok = false;
    c->cells[i].index = index;
    c->cells[i].count = count;
  }
  f.get(words.data, Int(spanCount * 8));
  for (UInt i = 0; i < spanCount; i++) {
    rcCompactSpan &s = c->spans[i];
    s.y = UShort(words[Int(i * 2)]);
    s.reg = UShort(words[Int(i * 2)] >> 16);
    s.con = words[Int(i * 2 + 1)] & 0xFFFFFF;
    s.h = words[Int(i * 2 + 1)] >> 24;
  }
  f.get(c->areas, Int(spanCount));
  const Byte hasDist = f.getByte();
  if (hasDist > 1) ok = false;
  if (ok && hasDist) {
    c->dist = RecastArray<unsigned short>(spanCount);
    if (!c->dist) ExitWithError("Out of memory");
    if (!f.get(c->dist, Int(spanCount * 2))) ok = false;
  }
  // Recast indexes a neighbour's column by the link: it must name a span of a column inside.
  for (Int y = 0; ok && y < c->height; y++)
    for (Int x = 0; ok && x < c->width; x++) {
      // This needs all cells loaded and range-checked, because it follows their indices into spans
      // and reads the counts of columns further on.
      const rcCompactCell &cell = c->cells[x + y * c->width];
      for (UInt i = cell.index, end = cell.index + cell.count; ok && i < end; i++)
        for (Int dir = 0; dir < 4; dir++) {
          // A link counts from the first span of the neighbouring column, not from the start of
          // the array: a column of 3 spans allows 0 to 2.
          const Int con = rcGetCon(c->spans[i], dir);
          if (con == RC_NOT_CONNECTED) continue;
          const Int nx = x + rcGetDirOffsetX(dir), ny = y + rcGetDirOffsetY(dir);
          if (nx < 0 || ny < 0 || nx >= c->width || ny >= c->height ||
              UInt(con) >= c->cells[nx + ny * c->width].count) {
            ok = false;
            break;
          }
        }
    }
  if (!ok) {
    rcFreeCompactHeightfield(c);
    return false;
  }
  // The mesh gets the field only after all checks, so it never holds a half-read one.
  field = c;
  return true;
}

Bool _PathMesh::unpackField() {
  // src reads from packedField's own memory, so that has to stay until the record is unpacked; on
  // failure it is kept.
  File src(packedField.data, packedField.count), out;
  out.writeMemory();
  if (!Decompress(src, out)) return false;
  out.pos(0);
  // Bytes left after the record also count as failure. By then loadField has already set the
  // field, hence the delField.
  if (!loadField(out) || !out.end()) {
    delField();
    return false;
  }
  packedField.del();
  return true;
}

// --- path mesh record ---

void _PathMesh::save(File &f) const {
  f.putVarUInt(0);
  f.putUInt(UInt(navData.count));
  f.put(navData.data, navData.count);
  // Without a tile the record ends after the zero size, and load stops at the same point.
  if (!navData.count) return;
  // A heightfield that was never unpacked is written back as it was loaded, without compressing
  // again. With neither form present this writes a size of 0.
  if (packedField.count || !field) {
    f.putUInt(UInt(packedField.count));
    f.put(packedField.data, packedField.count);
    return;
  }
  File record, packed;
  record.writeMemory();
  saveField(record);
  // Saving left the position at the end of the record, so it is rewound before Compress reads it.
  record.pos(0);
  packed.writeMemory();
  if (!Compress(record, packed, COMPRESS_LZMA, 4, false) || packed.size() > FILE_MEM_MAX)
    ExitWithError("_PathMesh::save");
  f.putUInt(UInt(packed.size()));
  packed.pos(0);
  packed.copy(f);
}

Bool _PathMesh::load(File &f) {
  del();
  UInt version;
  if (!f.getVarUInt(version) || version != 0 || f.left() < 4) return false;
  const UInt size = f.getUInt();
  // The size is held against what the file still has before any memory is taken for it.
  if (size > f.left()) return false;
  navData.resize(Int(size));
  f.get(navData.data, Int(size));
  if (size) {
    // A missing size becomes the largest UInt, so it fails the comparison with the bytes left and
    // shares the clean-up below.
    const UInt packed = f.left() >= 4 ? f.getUInt() : ~0u;
    if (!PathTileValid(static_cast<const Byte *>(navData.data), Int(size)) || packed > f.left()) {
      del();
      return false;
    }
    packedField.resize(Int(packed));
    f.get(packedField.data, Int(packed));
    // The cell isn't stored separately; it comes from the tile's header, which PathTileValid has
    // accepted by now.
    const dtMeshHeader *h = static_cast<const dtMeshHeader *>(navData.data);
    cellX = h->x;
    cellY = h->y;
  }
  return true;
}

} // namespace KV
