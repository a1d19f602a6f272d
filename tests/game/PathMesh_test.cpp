// Path meshes: the build from area geometry, the saved record, the heightfield record and the
// checks that tile bytes and heightfields pass before Recast and Detour see them.
#include "game/PathMesh.h"
#include "game/PathWorld.h"
#include "misc/File.h"
#include "misc/compress/Compress.h"

#include "PathFixtures.h"

#include <DetourNavMesh.h>
#include <Recast.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace KV;
using namespace KV::Test;

namespace {

// Builds path meshes from the fixture areas, saves them to bytes and loads them back, then damages
// those bytes to see that they are refused or still usable. Most tests start from one walled area
// at cell (0, 0), 32 units wide. The record tests compare whole byte vectors, so a build or
// packing that gave different bytes for the same input would fail them. The tile tests find
// Detour's arrays by walking its layout from the header, and each offset rests on the counts of
// the arrays before it.
typedef std::vector<Byte> Bytes;

const dtMeshHeader &HeaderOf(const Memc<Byte> &data) { return *static_cast<const dtMeshHeader *>(data.data); }
// The polygons of tile bytes, in Detour's layout.
const dtPoly *PolysOf(const Memc<Byte> &data) {
  const dtMeshHeader &h = HeaderOf(data);
  // The header and each array after it are padded to a multiple of 4 bytes. The vertexes come
  // first at 12 bytes each (three floats), and the polygons follow them.
  const Byte *at = static_cast<const Byte *>(data.data) + ((sizeof(dtMeshHeader) + 3) & ~size_t(3));
  return reinterpret_cast<const dtPoly *>(at + ((12 * size_t(h.vertCount) + 3) & ~size_t(3)));
}

Bytes Saved(const _PathMesh &m) {
  File f;
  f.writeMemory();
  m.save(f);
  Bytes out(size_t(f.size()));
  // Writing leaves the position at the end, so it goes back to the start before the bytes are read
  // out.
  f.pos(0);
  f.get(out.data(), Int(out.size()));
  return out;
}

// One walled area at cell (0, 0), built once for the tests that only read it.
const Bytes &WalledBytes() {
  static Bytes bytes = [] {
    _PathMesh m;
    BuildArea(m, WalledArea(0, 0, 32), 0, 0);
    return Saved(m);
  }();
  return bytes;
}

// --- build ---

TEST(PathMeshBuild, FlatAreaWithWall) {
  // The wall stands at x 15.75 to 16.25 and runs from z = 0 to z = 24, which leaves a gap of 8
  // units at the far side.
  AreaGeometry a = WalledArea(0, 0, 32);
  a.floor(0, 28, 32, 32, 0.0f, 2); // a strip of area 2 on the far side (over the floor)
  _PathMesh m;
  ASSERT_TRUE(BuildArea(m, a, 0, 0));
  ASSERT_TRUE(m.is());
  EXPECT_EQ(m.world, nullptr);
  EXPECT_EQ(m.cellX, 0);
  EXPECT_EQ(m.cellY, 0);
  ASSERT_NE(m.field, nullptr);
  EXPECT_EQ(m.field->cs, 1.0f / 3);
  const dtMeshHeader &h = HeaderOf(m.navData);
  EXPECT_EQ(h.x, 0);
  EXPECT_EQ(h.y, 0);
  EXPECT_EQ(h.userId, 0u);
  EXPECT_EQ(h.walkableRadius, 0.33f);
  EXPECT_EQ(h.walkableHeight, 2);
  EXPECT_EQ(h.walkableClimb, 0.7f);
  // The floor reaches from -2 to 34, yet the tile's bounds stop at the cell's own 0 and 32.
  EXPECT_NEAR(h.bmin[0], 0, 1e-4);
  EXPECT_NEAR(h.bmax[2], 32, 1e-4);
  Int areas[3] = {};
  const dtPoly *polys = PolysOf(m.navData);
  for (Int i = 0; i < h.polyCount; i++) {
    const Int area = polys[i].getArea();
    ASSERT_TRUE(area == 1 || area == 2) << area;
    // A polygon's flags carry the same number as its area, 1 or 2.
    EXPECT_EQ(polys[i].flags, area) << i;
    areas[area]++;
  }
  EXPECT_GT(areas[1], 0);
  EXPECT_GT(areas[2], 0);

  PathWorld w;
  ASSERT_TRUE(w.create(32));
  ASSERT_TRUE(m.addToWorld(&w));
  Memc<Vec> path;
  ASSERT_TRUE(w.findPath(Vec(8, 0, 8), Vec(24, 0, 8), path, -1, 1));
  // Both ends lie at z = 8 on opposite sides of the wall. A straight line would cross it, so a
  // valid route needs a corner beyond z = 24.
  Flt farthest = 0;
  for (Int i = 0; i < path.count; i++) farthest = Max(farthest, path[i].z);
  EXPECT_GT(farthest, 24) << "the path goes around the wall's end";
  EXPECT_NEAR(path[path.count - 1].x, 24, 0.01);
}

// A slope too steep to walk is no build error: buildFromArea returns true for both ramps, and only
// is() tells whether a tile came out.
TEST(PathMeshBuild, SteepSlopeIsWalkableNowhere) {
  struct Case { Flt degrees; Bool walkable; };
  for (const Case &c : {Case{60, false}, Case{30, true}}) {
    AreaGeometry a;
    a.ramp(0, 0, 32, 32, c.degrees);
    _PathMesh m;
    ASSERT_TRUE(BuildArea(m, a, 0, 0)) << c.degrees;
    EXPECT_EQ(m.is(), c.walkable) << c.degrees;
  }
}

TEST(PathMeshBuild, ErodedFieldKeepsOnlyWalkableSpansWithLinksInside) {
  _PathMesh m;
  ASSERT_TRUE(BuildArea(m, WalledArea(0, 0, 32), 0, 0));
  const rcCompactHeightfield &c = *m.field;
  Int linked = 0;
  // Erosion has to remove the unwalkable spans themselves, not just mark them with the null area.
  for (Int i = 0; i < c.spanCount; i++) ASSERT_NE(c.areas[i], RC_NULL_AREA);
  for (Int y = 0; y < c.height; y++)
    for (Int x = 0; x < c.width; x++) {
      const rcCompactCell &cell = c.cells[x + y * c.width];
      for (UInt i = cell.index; i < UInt(cell.index + cell.count); i++)
        for (Int dir = 0; dir < 4; dir++) {
          // A link holds a layer, counted from the neighbour cell's first span, not an index into
          // all spans. It must therefore stay below that cell's count, or it would name a span of
          // another column.
          const Int con = rcGetCon(c.spans[i], dir);
          if (con == RC_NOT_CONNECTED) continue;
          const rcCompactCell &n = c.cells[x + rcGetDirOffsetX(dir) + (y + rcGetDirOffsetY(dir)) * c.width];
          ASSERT_LT(UInt(con), n.count);
          linked++;
        }
    }
  // Without this the test would also pass on a field that had lost all its links.
  EXPECT_GT(linked, 0);
}

TEST(PathMeshBuild, EmptyGeometryBuildsNoTile) {
  MeshGeometry geo;
  _PathMesh m;
  EXPECT_TRUE(m.buildFromArea(geo, VecI2(3, 4), PathSettings()));
  EXPECT_FALSE(m.is());
}

// --- record ---

TEST(PathMeshRecord, RoundTripIsByteIdentical) {
  const Bytes &saved = WalledBytes();
  File in(saved.data(), Long(saved.size()));
  _PathMesh m;
  ASSERT_TRUE(m.load(in));
  EXPECT_TRUE(in.end());
  // Loading keeps the heightfield packed and leaves field null; the rebuild below is what unpacks
  // it.
  EXPECT_GT(m.packedField.count, 0);
  EXPECT_EQ(m.field, nullptr);
  EXPECT_EQ(Saved(m), saved);
  // A rebuild around an obstacle unpacks the field; packed again it gives the same record.
  const Shape box(Box(Vec(4, -1, 4), Vec(6, 2, 6)));
  ASSERT_TRUE(m.build(&box, 1, 0.33f, 2, 0.7f));
  EXPECT_EQ(m.packedField.count, 0);
  ASSERT_NE(m.field, nullptr);
  // The rebuilt tile is kept in obstacleData. The record saved next equals the first one, so
  // obstacles don't reach it.
  EXPECT_GT(m.obstacleData.count, 0);
  EXPECT_EQ(Saved(m), saved);
}

TEST(PathMeshRecord, FieldRecordSurvivesUnpacking) {
  _PathMesh built;
  ASSERT_TRUE(BuildArea(built, WalledArea(0, 0, 32), 0, 0));
  File a;
  a.writeMemory();
  built.saveField(a);
  a.pos(0);
  _PathMesh copy;
  ASSERT_TRUE(copy.loadField(a));
  File b;
  b.writeMemory();
  copy.saveField(b);
  ASSERT_EQ(a.size(), b.size());
  Bytes x(size_t(a.size())), y(size_t(b.size()));
  a.pos(0);
  a.get(x.data(), Int(x.size()));
  b.pos(0);
  b.get(y.data(), Int(y.size()));
  EXPECT_EQ(x, y);
}

// An empty tile is a valid record: it loads true with is() false, whereas a record cut short loads
// false.
TEST(PathMeshRecord, EmptyTileWritesFiveBytes) {
  _PathMesh m;
  EXPECT_EQ(Saved(m), (Bytes{0, 0, 0, 0, 0}));
  Bytes five{0, 0, 0, 0, 0};
  File f(five.data(), 5);
  EXPECT_TRUE(m.load(f));
  EXPECT_FALSE(m.is());
}

// A 2 x 2-cell field: three spans, the second column with two floors.
const Bytes HandField = {
    0,                 // version
    2, 2, 3,           // width, height, span count
    20, 7, 4,          // walkable height, climb, border size
    5, 0x81, 0x01,     // maximum distance 5, maximum region 129
    0, 0, 0x80, 0x3F,  0, 0, 0, 0,  0, 0, 0x80, 0xBF, // bounds minimum (1, 0, -1)
    0, 0, 0x00, 0x40,  0, 0, 0x80, 0x3F,  0, 0, 0, 0, // bounds maximum (2, 1, 0)
    0, 0, 0x00, 0x3F,  0xCD, 0xCC, 0xCC, 0x3D,        // cell size 0.5, cell height 0.1
    0, 0, 0, 1,  1, 0, 0, 2,  0, 0, 0, 0,  3, 0, 0, 0, // cells: (0, 1), (1, 2), (0, 0), (3, 0)
    // spans: floor, region, links (x- none, y+ none, x+ layer 0, y- none), height
    10, 0, 1, 0,  0xFF, 0x0F, 0xFC, 30,  // x+ layer 0
    12, 0, 1, 0,  0xC0, 0xFF, 0xFF, 40,  // x- layer 0, back to the first column
    50, 0, 2, 0,  0xFF, 0xFF, 0xFF, 255, // no links
    1, 1, 63,     // areas
    1,            // distances follow
    3, 0, 4, 0, 5, 0};

TEST(PathMeshRecord, HandMadeFieldReadsFieldByField) {
  File f(HandField.data(), Long(HandField.size()));
  _PathMesh m;
  ASSERT_TRUE(m.loadField(f));
  EXPECT_TRUE(f.end());
  const rcCompactHeightfield &c = *m.field;
  EXPECT_EQ(c.width, 2);
  EXPECT_EQ(c.height, 2);
  EXPECT_EQ(c.spanCount, 3);
  EXPECT_EQ(c.walkableHeight, 20);
  EXPECT_EQ(c.walkableClimb, 7);
  EXPECT_EQ(c.borderSize, 4);
  EXPECT_EQ(c.maxDistance, 5);
  // Stored as 0x81, 0x01 with seven bits to a byte, low part first: 1 + (1 << 7) = 129.
  EXPECT_EQ(c.maxRegions, 129);
  EXPECT_EQ(c.bmin[0], 1);
  EXPECT_EQ(c.bmin[2], -1);
  EXPECT_EQ(c.bmax[0], 2);
  EXPECT_EQ(c.bmax[1], 1);
  EXPECT_EQ(c.cs, 0.5f);
  EXPECT_EQ(c.ch, 0.1f);
  EXPECT_EQ(c.cells[1].index, 1u);
  EXPECT_EQ(c.cells[1].count, 2u);
  EXPECT_EQ(c.cells[3].index, 3u);
  // An empty cell may have an index equal to the span count, as here with 3, because its range
  // covers no span.
  EXPECT_EQ(c.cells[3].count, 0u);
  EXPECT_EQ(c.spans[0].y, 10);
  EXPECT_EQ(c.spans[0].reg, 1);
  // Each direction takes six bits of the three link bytes. Span 0 has 0xFC0FFF: bits 12 to 17 are
  // 0, so direction 2 links to layer 0, and bits 0 to 5 are 63, which means not connected.
  EXPECT_EQ(rcGetCon(c.spans[0], 2), 0);
  EXPECT_EQ(rcGetCon(c.spans[0], 0), RC_NOT_CONNECTED);
  EXPECT_EQ(rcGetCon(c.spans[1], 0), 0);
  EXPECT_EQ(c.spans[1].h, 40u);
  EXPECT_EQ(c.spans[2].h, 255u);
  EXPECT_EQ(c.areas[2], 63);
  ASSERT_NE(c.dist, nullptr);
  EXPECT_EQ(c.dist[2], 5);
}

TEST(PathMeshRecord, DamagedFieldIsRefused) {
  struct Case { const char *what; Int at; Byte value; };
  // Positions are bytes into HandField: cells from 42 at 4 bytes each, spans from 58 at 8 each,
  // areas from 82 and the distances flag at 85. Cell 0 = (3, 1) would end at span 4 of 3.
  const Case cases[] = {
      {"version 1", 0, 1},
      {"cell past the spans", 42, 3},                    // cell 0 = (3, 1)
      {"count past the spans", 49, 3},                   // cell 1 = (1, 3)
      {"link to a layer the neighbour lacks", 70, 0xC1}, // span 1 x- layer 1 of a one-span column
      {"link out of the field", 62, 0xC0},               // span 0 x- layer 0 from column x = 0
      {"distances flag 2", 85, 2},
  };
  for (const Case &c : cases) {
    Bytes b = HandField;
    b[size_t(c.at)] = c.value;
    File f(b.data(), Long(b.size()));
    _PathMesh m;
    EXPECT_FALSE(m.loadField(f)) << c.what;
    EXPECT_EQ(m.field, nullptr) << c.what;
  }
  // The whole record is 92 bytes, and each shorter prefix, from none to 91, must be refused.
  for (size_t cut = 0; cut < HandField.size(); cut++) {
    File f(HandField.data(), Long(cut));
    _PathMesh m;
    EXPECT_FALSE(m.loadField(f)) << cut;
  }
}

TEST(PathMeshRecord, EveryTruncationLoadsFalse) {
  const Bytes &saved = WalledBytes();
  // The step is 1 up to byte 63 and then grows with the position, so the start is tried byte by
  // byte and a long record stays quick.
  for (size_t cut = 0; cut < saved.size(); cut += 1 + cut / 64) {
    File f(saved.data(), Long(cut));
    _PathMesh m;
    EXPECT_FALSE(m.load(f)) << cut;
    EXPECT_FALSE(m.is());
  }
}

TEST(PathMeshRecord, ChangedBytesLoadFalseOrWork) {
  const Bytes &saved = WalledBytes();
  PathWorld w;
  ASSERT_TRUE(w.create(32));
  Int refused = 0;
  const Byte flips[] = {0x01, 0x80, 0xFF};
  for (size_t at = 0; at < saved.size(); at += 1 + at / 200) {
    Bytes b = saved;
    // No flip value is zero, so the byte really changes each time.
    b[at] ^= flips[at % 3];
    File f(b.data(), Long(b.size()));
    _PathMesh m;
    if (!m.load(f)) {
      refused++;
      continue;
    }
    // Whatever loads works: it joins a world, routes, and rebuilds around an obstacle.
    m.addToWorld(&w);
    Memc<Vec> path;
    w.findPath(Vec(8, 0, 8), Vec(24, 0, 8), path, -1, 3);
    const Shape box(Box(Vec(4, -1, 4), Vec(6, 2, 6)));
    m.build(&box, 1, 0.33f, 2, 0.7f);
    // Searches again because the tile may now be the one rebuilt around the obstacle.
    w.findPath(Vec(8, 0, 8), Vec(24, 0, 8), path, -1, 3);
    m.del();
  }
  EXPECT_GT(refused, 0);
}

// --- tile check ---

TEST(PathTileCheck, RefusesWhatDetourWouldTrust) {
  _PathMesh m;
  ASSERT_TRUE(BuildArea(m, WalledArea(0, 0, 32), 0, 0));
  // Each case below damages a fresh copy of these bytes, so one fault can't hide another.
  const Bytes good(static_cast<Byte *>(m.navData.data), static_cast<Byte *>(m.navData.data) + m.navData.count);
  ASSERT_TRUE(PathTileValid(good.data(), Int(good.size())));
  const dtMeshHeader &h = HeaderOf(m.navData);
  // Kept as an offset rather than a pointer, so that it applies to the copies as well.
  const size_t polys =
      size_t(reinterpret_cast<const Byte *>(PolysOf(m.navData)) - static_cast<const Byte *>(m.navData.data));
  struct Case { const char *what; size_t at; Int value; };
  // Each field here is a 4-byte integer, as the copy below needs. With 1 << 29 detail vertexes at
  // 12 bytes each, the size is 6442450944, which doesn't fit in 32 bits.
  const Case cases[] = {
      {"magic", offsetof(dtMeshHeader, magic), 0},
      {"version", offsetof(dtMeshHeader, version), 6},
      {"polygon count", offsetof(dtMeshHeader, polyCount), h.polyCount + 1},
      {"vertex count", offsetof(dtMeshHeader, vertCount), -1},
      {"link count", offsetof(dtMeshHeader, maxLinkCount), 0},
      {"detail vertexes", offsetof(dtMeshHeader, detailVertCount), 1 << 29},
      {"off-mesh connections", offsetof(dtMeshHeader, offMeshConCount), 1},
      {"layer", offsetof(dtMeshHeader, layer), 1},
  };
  for (const Case &c : cases) {
    Bytes b = good;
    std::memcpy(&b[c.at], &c.value, 4);
    EXPECT_FALSE(PathTileValid(b.data(), Int(b.size()))) << c.what;
  }
  // First polygon: a vertex past the vertexes, a neighbour past the polygons.
  Bytes b = good;
  // Valid vertex indices end at vertCount - 1, so the count itself is the first one past them.
  const UShort past = UShort(h.vertCount);
  std::memcpy(&b[polys + offsetof(dtPoly, verts)], &past, 2);
  EXPECT_FALSE(PathTileValid(b.data(), Int(b.size())));
  b = good;
  // Detour stores a neighbour as its polygon index plus 1, with 0 for none. polyCount thus still
  // names the last polygon, and polyCount + 1 is the first bad value.
  const UShort nei = UShort(h.polyCount + 1);
  std::memcpy(&b[polys + offsetof(dtPoly, neis)], &nei, 2);
  EXPECT_FALSE(PathTileValid(b.data(), Int(b.size())));
  // A polygon without detail triangles, one whose triangle repeats a corner, one without a boundary
  // edge among its triangles.
  const size_t details = polys + ((sizeof(dtPoly) * size_t(h.polyCount) + 3) & ~size_t(3)) +
                         ((sizeof(dtLink) * size_t(h.maxLinkCount) + 3) & ~size_t(3));
  b = good;
  b[details + offsetof(dtPolyDetail, triCount)] = 0;
  EXPECT_FALSE(PathTileValid(b.data(), Int(b.size())));
  dtPolyDetail first;
  std::memcpy(&first, &good[details], sizeof(first));
  // After the polygons come links, detail meshes, detail vertexes and detail triangles, each
  // padded to 4 bytes. A detail triangle is four bytes: three corners and a byte of edge flags.
  const size_t tris = details + ((sizeof(dtPolyDetail) * size_t(h.detailMeshCount) + 3) & ~size_t(3)) +
                      ((12 * size_t(h.detailVertCount) + 3) & ~size_t(3));
  b = good;
  // Copies corner 0 over corner 1, which leaves a triangle without area.
  b[tris + first.triBase * 4 + 1] = b[tris + first.triBase * 4];
  EXPECT_FALSE(PathTileValid(b.data(), Int(b.size())));
  b = good;
  // Clears the edge flags of all the polygon's triangles, so a search for its nearest boundary
  // edge would find none.
  for (UInt t = 0; t < first.triCount; t++) b[tris + (first.triBase + t) * 4 + 3] = 0; // no boundary edge
  EXPECT_FALSE(PathTileValid(b.data(), Int(b.size())));
  // The bytes are unchanged here and only the stated size is too small: first by 4, then shorter
  // than the header itself.
  EXPECT_FALSE(PathTileValid(good.data(), Int(good.size()) - 4));
  EXPECT_FALSE(PathTileValid(good.data(), 50));
}

} // namespace
