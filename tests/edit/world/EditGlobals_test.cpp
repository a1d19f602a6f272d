// Lakes, rivers and waypoints of the World Editor: their files against hand-made bytes, round
// trips, damaged files, the water meshes the build cuts, safe waypoint names and the global paks.
#include "edit/world/EditWater.h"
#include "edit/world/EditWaypoint.h"
#include "edit/world/WorldEditor.h"
#include "game/Area.h"
#include "math/Triangle.h"
#include "misc/File.h"

#include "ByteFields.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace KV {
namespace {

using Test::S;
using Test::U;

// Extends the shared byte builder with the parts these records have in common. Each call returns
// the builder itself, so a record is written as one chain in file order.
struct Bytes : Test::ByteFields<Bytes> {
  // The ObjGlobal part: version 1 and the rectangle.
  Bytes &base(Flt a, Flt b, Flt c, Flt d) { return u8(1).rect(a, b, c, d); }
  // The game waypoint's data form: version 0, count, points (position, distance), loop mode.
  Bytes &points(std::initializer_list<Vec> ps, Int loop) {
    // Distances add up along the path, starting at 0. From (1, 2, 3) to (4, 2, 7) the step is
    // sqrt(9 + 16) = 5, so the second point stores 5.
    u8(0).u32(UInt(ps.size()));
    Flt dist = 0;
    const Vec *prev = nullptr;
    for (const Vec &p : ps) {
      if (prev) dist += Distance(*prev, p);
      vec(p.x, p.y, p.z).f32(dist);
      prev = &p;
    }
    return u8(loop);
  }
};

// Ids are equal when all 16 raw bytes are.
Bool Same(const UID &a, const UID &b) { return !std::memcmp(a.b, b.b, 16); }

// Compares exactly, without tolerance, so expected values must be representable as floats.
void ExpectAt(const Vec2 &v, Flt x, Flt y) {
  EXPECT_EQ(v.x, x);
  EXPECT_EQ(v.y, y);
}

std::vector<Byte> Saved(const Edit::ObjGlobal &o) {
  File f;
  f.writeMemory();
  EXPECT_TRUE(o.save(f));
  std::vector<Byte> out(size_t(f.size()));
  // Writing left the position at the end, so it has to go back before the bytes can be read.
  f.pos(0);
  f.get(out.data(), Int(out.size()));
  return out;
}

// size may be smaller than bytes, which gives a cut file without copying it. The id and the time
// are passed in because the record itself holds neither.
template <typename T> Bool LoadFrom(T &o, const std::vector<Byte> &bytes, size_t size, const UID &id, const DateTime &time) {
  File f(bytes.data(), Long(size));
  return o.load(f, id, time);
}

UID SomeId() {
  UID id;
  // Sixteen different bytes, 0x10 to 0x1F, so a shifted or partly copied id shows up.
  for (Int i = 0; i < 16; i++) id.b[i] = Byte(0x10 + i);
  return id;
}

DateTime SomeTime() {
  DateTime t;
  t.year = 2026, t.month = 5, t.day = 4, t.hour = 3, t.minute = 2, t.second = 1;
  return t;
}

// Every cut short form of a fixture fails, whatever the record held before.
template <typename T> void ExpectTruncationsFail(const std::vector<Byte> &bytes) {
  // Runs from no bytes at all to one byte short; the full length is left out because it must load.
  // A new record per length keeps one attempt from affecting the next.
  for (size_t n = 0; n < bytes.size(); n++) {
    T o;
    EXPECT_FALSE(LoadFrom(o, bytes, n, SomeId(), SomeTime())) << "cut at " << n << " of " << bytes.size();
  }
}

// Sets the area size in the shared editor object for one test and puts the old one back on leaving
// the scope, also when a failed ASSERT returns early.
struct AreaSize {
  Flt saved;
  // The initializer reads the old size before the body overwrites it.
  explicit AreaSize(Flt a) : saved(Edit::WorldEditorObj.settings.world.areaSize) { Edit::WorldEditorObj.settings.world.areaSize = a; }
  ~AreaSize() { Edit::WorldEditorObj.settings.world.areaSize = saved; }
};

// --- waypoints ---

TEST(EditWaypoint, Version0TakesItsRectangleFromTheCells) {
  // The cells found from a rectangle depend on this size, so it is fixed before loading.
  AreaSize size(64);
  Bytes b;
  b.u8(0).i32(2).i32(3).i32(4).i32(5).text("road").points({Vec(1, 2, 3), Vec(4, 2, 7)}, 1);
  Edit::Waypoint w;
  ASSERT_TRUE(LoadFrom(w, b.v, b.v.size(), SomeId(), SomeTime()));
  // Version 0 stores cells only, and the rectangle is inset by a quarter of a cell on each side:
  // 2.25 * 64 = 144 and 3.25 * 64 = 208, up to 4.75 * 64 = 304 and 5.75 * 64 = 368. The inset
  // keeps the borders from touching the neighbouring cells.
  ExpectAt(w.rect.min, 144, 208);
  ExpectAt(w.rect.max, 304, 368);
  EXPECT_EQ(w.cells.min, VecI2(2, 3));
  EXPECT_EQ(w.cells.max, VecI2(4, 5));
  EXPECT_TRUE(Same(w.id, SomeId()));
  EXPECT_EQ(CompareDateTime(w.modified, SomeTime()), 0);
  EXPECT_EQ(U(w.name), u"road");
  EXPECT_EQ(w.waypoint.loopMode, 1);
  ASSERT_EQ(w.waypoint.points.count, 2);
  EXPECT_EQ(w.waypoint.points[1].pos, Vec(4, 2, 7));
  EXPECT_FLOAT_EQ(w.waypoint.points[1].distance, 5);

  ExpectTruncationsFail<Edit::Waypoint>(b.v);

  // Saved again it is version 1 and reads back the same.
  Edit::Waypoint again;
  std::vector<Byte> v1 = Saved(w);
  // Saving always writes the newer form, so this path converts the record, and the rectangle must
  // come through exactly.
  EXPECT_EQ(v1[0], 1);
  ASSERT_TRUE(LoadFrom(again, v1, v1.size(), SomeId(), SomeTime()));
  ExpectAt(again.rect.min, w.rect.min.x, w.rect.min.y);
  ExpectAt(again.rect.max, w.rect.max.x, w.rect.max.y);
  EXPECT_EQ(U(again.name), U(w.name));
  EXPECT_EQ(again.waypoint.points.count, 2);
}

TEST(EditWaypoint, Version0AtTheOriginCell) {
  AreaSize size(32);
  Bytes b;
  // An empty name and no points are still a valid record to load, and one cell alone gives a
  // rectangle with an area: 0.25 * 32 = 8 to 0.75 * 32 = 24.
  b.u8(0).i32(0).i32(0).i32(0).i32(0).text("").points({}, 0);
  Edit::Waypoint w;
  ASSERT_TRUE(LoadFrom(w, b.v, b.v.size(), SomeId(), SomeTime()));
  ExpectAt(w.rect.min, 8, 8);
  ExpectAt(w.rect.max, 24, 24);
}

TEST(EditWaypoint, Version1RoundTripsByteForByte) {
  AreaSize size(32);
  Bytes b;
  // The last point has z 0, outside the stored minimum of 1. The rectangle checked below is
  // therefore the one from the file, not one fitted again to the points.
  b.u8(1).base(-3, 1, 40, 9).text("patrol").points({Vec(-3, 0, 1), Vec(40, 1, 9), Vec(0, 0, 0)}, 2);
  Edit::Waypoint w;
  ASSERT_TRUE(LoadFrom(w, b.v, b.v.size(), SomeId(), SomeTime()));
  ExpectAt(w.rect.min, -3, 1);
  ExpectAt(w.rect.max, 40, 9);
  // The cells aren't stored in version 1, so loading has to derive them from the rectangle just as
  // areaRect does.
  RectangleI cells = Edit::WorldEditorObj.areaRect(w.rect);
  EXPECT_EQ(w.cells.min, cells.min);
  EXPECT_EQ(w.cells.max, cells.max);
  EXPECT_EQ(U(w.name), u"patrol");
  EXPECT_EQ(w.waypoint.loopMode, 2);
  EXPECT_EQ(w.waypoint.points.count, 3);
  EXPECT_EQ(Saved(w), b.v);
  ExpectTruncationsFail<Edit::Waypoint>(b.v);
}

TEST(EditWaypoint, DamagedRecordsFail) {
  const Flt nan = std::numeric_limits<Flt>::quiet_NaN();
  struct Case {
    const char *what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"version 2", Bytes().u8(2).base(0, 0, 1, 1).text("a").points({Vec(0, 0, 0)}, 0)});
  // The first byte is the waypoint's own version and the second that of the common part; each is
  // checked by itself.
  cases.push_back({"base version 2", Bytes().u8(1).u8(2).rect(0, 0, 1, 1).text("a").points({Vec(0, 0, 0)}, 0)});
  // The count claims over two thousand million points with one byte left, so loading must fail for
  // want of data.
  cases.push_back({"a point past the bytes", Bytes().u8(1).base(0, 0, 1, 1).text("a").u8(0).u32(0x7FFFFFFF).u8(0)});
  cases.push_back({"a NaN point", Bytes().u8(1).base(0, 0, 1, 1).text("a").points({Vec(nan, 0, 0)}, 0)});
  cases.push_back({"an infinite rectangle",
                   Bytes().u8(1).base(0, 0, std::numeric_limits<Flt>::infinity(), 1).text("a").points({Vec(0, 0, 0)}, 0)});
  for (Case &c : cases) {
    Edit::Waypoint w;
    // A marker that must survive: a failed load may not leave the record half overwritten.
    w.name = u"kept";
    EXPECT_FALSE(LoadFrom(w, c.bytes.v, c.bytes.v.size(), SomeId(), SomeTime())) << c.what;
    EXPECT_EQ(U(w.name), u"kept") << c.what;
  }
}

TEST(EditWaypoint, NewBoundsValidityAndCopy) {
  AreaSize size(32);
  Edit::Waypoint w;
  EXPECT_EQ(U(w.name), U(w.id.asText()));
  // The default name is the id as text, two characters for each of its 16 bytes.
  EXPECT_EQ(w.name.length(), 32);
  EXPECT_FALSE(w.valid());
  // Without points there is nothing to enclose, and the bounds become zero instead of staying at
  // some extreme start value.
  w.updateBounds();
  ExpectAt(w.rect.min, 0, 0);
  ExpectAt(w.rect.max, 0, 0);

  w.waypoint.points.setNum(2);
  // Both distances are given as 0 on purpose; changed() has to work them out again along with the
  // bounds.
  w.waypoint.points[0] = {Vec(10, 5, 70), 0};
  w.waypoint.points[1] = {Vec(-20, 0, 66), 0};
  w.changed();
  EXPECT_TRUE(w.valid());
  // The rectangle's second axis is the world's z, so the heights 5 and 0 play no part.
  ExpectAt(w.rect.min, -20, 66);
  ExpectAt(w.rect.max, 10, 70);
  // Cells round down, not towards zero: -20 / 32 gives -1, while 10 / 32 gives 0 and both 66 / 32
  // and 70 / 32 give 2.
  EXPECT_EQ(w.cells.min, VecI2(-1, 2));
  EXPECT_EQ(w.cells.max, VecI2(0, 2));
  EXPECT_NEAR(w.waypoint.points[1].distance, Distance(Vec(10, 5, 70), Vec(-20, 0, 66)), 1e-4f);

  Edit::Waypoint c;
  w.moved = true;
  w.waypoint.loopMode = 1;
  Edit::Waypoint::Copy(c, w);
  // A copy stands for the same waypoint and takes over its id, unlike a newly made one.
  EXPECT_TRUE(Same(c.id, w.id));
  EXPECT_EQ(U(c.name), U(w.name));
  EXPECT_TRUE(c.moved);
  EXPECT_EQ(c.waypoint.loopMode, 1);
  EXPECT_EQ(c.waypoint.points.count, 2);
  ExpectAt(c.rect.max, w.rect.max.x, w.rect.max.y);
}

TEST(EditWaypoint, NamesThatStandAsOneFileName) {
  const struct {
    const char16_t *name;
    Bool safe;
  } cases[] = {
      {u"../x", false}, {u"a/b", false}, {u"", false},     {u".", false},       {u"..", false},
      {u"a:b", false},  {u"a\\b", false}, {u"a\tb", false}, {u"a\x7F", false},  {u"ok_name", true},
      {u"...", true},   {u".hidden", true}, {u"road 2", true}, {u"\u00e9t\u00e9", true},
  };
  // Only "." and ".." are refused for their dots; three dots or a leading dot pass. Separators,
  // the colon and control characters, 0x7F among them, are refused, while letters beyond ASCII are
  // allowed.
  for (const auto &c : cases) EXPECT_EQ(Edit::WaypointNameSafe(Str(c.name)), c.safe) << Str(c.name).length();
}

// --- lakes ---

Bytes LakeFixture() {
  Bytes b;
  // After the common part come version 0, the depth, one outline with its 3 points, and the
  // material's name, empty for none.
  b.base(0, 0, 10, 10).u8(0).f32(2.5f).i32(1).i32(3).vec(0, 4, 0).vec(10, 4, 0).vec(0, 4, 10).text("");
  return b;
}

TEST(EditLake, HandMadeRecordLoadsAndSavesTheSameBytes) {
  Bytes b = LakeFixture();
  Edit::Lake lake;
  ASSERT_TRUE(LoadFrom(lake, b.v, b.v.size(), SomeId(), SomeTime()));
  EXPECT_FLOAT_EQ(lake.depth, 2.5f);
  ASSERT_EQ(lake.polys.count, 1);
  ASSERT_EQ(lake.polys[0].count, 3);
  EXPECT_EQ(lake.polys[0][1], Vec(10, 4, 0));
  EXPECT_EQ(lake.material, nullptr);
  EXPECT_TRUE(Same(lake.id, SomeId()));
  // Equal bytes mean that the version, the rectangle and the empty name were all written in the
  // same place and form.
  EXPECT_EQ(Saved(lake), b.v);
  ExpectTruncationsFail<Edit::Lake>(b.v);
}

TEST(EditLake, AMaterialThatCannotLoadKeepsItsName) {
  Bytes b;
  // Zero outlines are allowed in a file, though they leave the lake invalid.
  b.base(0, 0, 1, 1).u8(0).f32(1).i32(0).text("no such/water.wmtl");
  Edit::Lake lake;
  ASSERT_TRUE(LoadFrom(lake, b.v, b.v.size(), SomeId(), SomeTime()));
  EXPECT_EQ(lake.material, nullptr);
  EXPECT_FALSE(lake.valid());
  // The pointer is null, so the name has to be kept beside it. Otherwise saving while the material
  // is absent would erase the reference for good.
  EXPECT_EQ(Saved(lake), b.v);
}

TEST(EditLake, DamagedRecordsFail) {
  const Flt nan = std::numeric_limits<Flt>::quiet_NaN();
  struct Case {
    const char *what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"version 1", Bytes().base(0, 0, 1, 1).u8(1).f32(1).i32(0).text("")});
  cases.push_back({"base version 2", Bytes().u8(2).rect(0, 0, 1, 1).u8(0).f32(1).i32(0).text("")});
  cases.push_back({"NaN depth", Bytes().base(0, 0, 1, 1).u8(0).f32(nan).i32(0).text("")});
  cases.push_back({"outlines past the bytes", Bytes().base(0, 0, 1, 1).u8(0).f32(1).i32(0x7FFFFFFF).text("")});
  // As an unsigned number -1 would be a huge count, so the sign matters as well as the upper
  // limit.
  cases.push_back({"a negative count", Bytes().base(0, 0, 1, 1).u8(0).f32(1).i32(-1).text("")});
  // At three 4-byte floats a point, 0x10000000 points need 3221225472 bytes. That doesn't fit a
  // signed 32-bit size, so a check done in such a type would wrap.
  cases.push_back({"points past the bytes", Bytes().base(0, 0, 1, 1).u8(0).f32(1).i32(1).i32(0x10000000).text("")});
  cases.push_back({"an infinite point",
                   Bytes().base(0, 0, 1, 1).u8(0).f32(1).i32(1).i32(1).vec(0, std::numeric_limits<Flt>::infinity(), 0).text("")});
  for (Case &c : cases) {
    Edit::Lake lake;
    // The depth stands before the outlines in the record, so finding 7 afterwards shows that
    // values read before the failure are not kept.
    lake.depth = 7;
    EXPECT_FALSE(LoadFrom(lake, c.bytes.v, c.bytes.v.size(), SomeId(), SomeTime())) << c.what;
    EXPECT_EQ(lake.depth, 7) << c.what;
    EXPECT_EQ(lake.polys.count, 0) << c.what;
  }
}

TEST(EditLake, BoundsAndCopy) {
  AreaSize size(32);
  Edit::Lake lake;
  EXPECT_FALSE(lake.valid());
  lake.polys.New() = Memc<Vec>();
  lake.polys[0].add(Vec(5, 1, -40));
  lake.polys[0].add(Vec(70, 3, 2));
  lake.polys.New().add(Vec(-1, 0, 0));
  lake.changed();
  EXPECT_TRUE(lake.valid());
  // The bounds cover both outlines: -1 comes from the second one, the other three sides from the
  // first.
  ExpectAt(lake.rect.min, -1, -40);
  ExpectAt(lake.rect.max, 70, 2);
  // With cells of 32, x runs from -1 to 70 / 32 = 2, and z from -40 / 32, rounded down to -2, to
  // 0.
  EXPECT_EQ(lake.cells.min, VecI2(-1, -2));
  EXPECT_EQ(lake.cells.max, VecI2(2, 0));

  lake.depth = 9;
  lake.buildBody();
  ASSERT_NE(lake.body, nullptr);
  Edit::Lake copy;
  // The target gets a body first, so the null afterwards shows that Copy removes it and doesn't
  // merely leave it out.
  copy.buildBody();
  Edit::Lake::Copy(copy, lake);
  EXPECT_EQ(copy.body, nullptr); // snapshots hold no water
  EXPECT_EQ(copy.depth, 9);
  EXPECT_EQ(copy.polys.count, 2);
  EXPECT_EQ(copy.polys[0][1], Vec(70, 3, 2));
  EXPECT_TRUE(Same(copy.id, lake.id));
}

// --- water meshes ---

Flt UpArea(const MeshGeometry &g, Bool &allUp) {
  Flt area = 0;
  allUp = true;
  auto face = [&](const Vec &a, const Vec &b, const Vec &c) {
    Vec n = TriangleNormalRaw(a, b, c);
    // Written as a negated test so that a NaN normal counts as wrong too, as does a face with no
    // area.
    if (!(n.y > 0)) allUp = false;
    // The raw normal is as long as twice the triangle's area, hence the half. The area is measured
    // along the slope, not on the ground plane.
    area += n.length() * 0.5f;
  };
  for (Int i = 0; i < g.tri.count; i++) {
    const VecI &t = g.tri.ind[i];
    face(g.vtx.pos[t.x], g.vtx.pos[t.y], g.vtx.pos[t.z]);
  }
  for (Int i = 0; i < g.quad.count; i++) {
    const VecI4 &q = g.quad.ind[i];
    // A quad is measured as two triangles along its y-w diagonal, both in the quad's own winding.
    face(g.vtx.pos[q.x], g.vtx.pos[q.y], g.vtx.pos[q.w]);
    face(g.vtx.pos[q.w], g.vtx.pos[q.y], g.vtx.pos[q.z]);
  }
  return area;
}

Memc<Vec> Square(Flt x0, Flt z0, Flt x1, Flt z1, Flt y, Bool reversed) {
  Memc<Vec> p;
  p.add(Vec(x0, y, z0));
  p.add(Vec(x1, y, z0));
  p.add(Vec(x1, y, z1));
  p.add(Vec(x0, y, z1));
  // Swapping the second and fourth corners runs round the same square the other way.
  if (reversed) std::swap(p[1], p[3]);
  return p;
}

TEST(EditLakeMesh, OutlinesFillFacingUpWhicheverWayTheyRun) {
  for (Bool reversed : {false, true}) {
    Edit::Lake lake;
    lake.polys.add(Square(0, 0, 10, 10, 4, reversed));
    MeshGeometry g;
    ASSERT_TRUE(lake.buildMesh(g)) << reversed;
    Bool up;
    // 10 by 10 gives 100 for either direction, and the faces must point up in both, so the winding
    // of the outline can't matter.
    EXPECT_NEAR(UpArea(g, up), 100, 1e-3f) << reversed;
    EXPECT_TRUE(up) << reversed;
    EXPECT_EQ(g.tri.count, 2);
    for (Int i = 0; i < g.vtx.count; i++) EXPECT_EQ(g.vtx.pos[i].y, 4);
  }
}

TEST(EditLakeMesh, AnIslandStaysDryAndTwoPointOutlinesAddNothing) {
  Edit::Lake lake;
  lake.polys.add(Square(0, 0, 10, 10, 0, false));
  lake.polys.add(Square(4, 4, 6, 6, 0, false)); // drawn the same way as the shore: still an island
  Memc<Vec> line;
  line.add(Vec(50, 0, 50));
  line.add(Vec(60, 0, 50));
  lake.polys.add(line);
  MeshGeometry g;
  ASSERT_TRUE(lake.buildMesh(g));
  Bool up;
  // The shore's 100 less the island's 2 by 2 leaves 96. Were the inner square filled as well, the
  // sum would be 104.
  EXPECT_NEAR(UpArea(g, up), 96, 1e-3f);
  EXPECT_TRUE(up);
  Box box;
  ASSERT_TRUE(g.computeBox(box));
  EXPECT_EQ(box.max.x, 10); // the two-point line made no vertex

  Edit::Lake empty;
  empty.polys.add(line);
  EXPECT_FALSE(empty.buildMesh(g));
  // g still held the lake from above, so a failed build has to clear the geometry it is given.
  EXPECT_FALSE(g.is());

  // Finite but far enough to overflow the triangulator's grid: no water rather than garbage.
  Edit::Lake far;
  // Each coordinate fits a float, but the width of 6e38 is above the largest float, about 3.4e38,
  // and becomes infinite.
  far.polys.add(Square(-3e38f, 0, 3e38f, 10, 0, false));
  EXPECT_FALSE(far.buildMesh(g));
}

TEST(EditLakeMesh, TheWaterBodyAndTheAreaWaterListTakeIt) {
  Edit::Lake lake;
  lake.depth = 2;
  lake.polys.add(Square(0, 0, 10, 10, 4, false));
  lake.buildBody();
  ASSERT_NE(lake.body, nullptr);
  EXPECT_TRUE(lake.body->lake);
  EXPECT_EQ(lake.body->depth, 2);
  Flt below = 0;
  EXPECT_TRUE(lake.body->heightAt(Vec(3, 3, 6), &below));
  // The surface lies at y 4 and the point at y 3, so it is 1 below.
  EXPECT_NEAR(below, 1, 1e-5f);
  // x 12 is outside the square, so there is no water over the point at any depth.
  EXPECT_FALSE(lake.body->heightAt(Vec(12, 3, 6), &below));

  // What the build writes into an area's "Water" chunk reads back.
  Memc<WaterBody> list;
  MeshGeometry g;
  ASSERT_TRUE(lake.buildMesh(g));
  list.New().create(g, true, lake.depth, nullptr);
  File f;
  f.writeMemory();
  ASSERT_TRUE(SaveWaterList(f, list));
  // The list was just written to the same file, so reading has to start from the beginning again.
  f.pos(0);
  Memc<WaterBody> back;
  ASSERT_TRUE(LoadWaterList(f, back));
  ASSERT_EQ(back.count, 1);
  EXPECT_EQ(back[0].geometry.tri.count, 2);
  EXPECT_TRUE(back[0].lake);
}

// --- rivers ---

Bytes RiverFixture() {
  Bytes b;
  b.base(-1, -1, 11, 1).u8(0).f32(1.5f);
  // Three vertexes, each a radius followed by a position.
  b.i32(3).f32(1).vec(0, 0, 0).f32(1).vec(10, 0, 0).f32(2).vec(10, -1, 10);
  // Two edges as pairs of vertex indexes, 0 to 1 and 1 to 2, then an empty material name.
  b.i32(2).i32(0).i32(1).i32(1).i32(2).text("");
  return b;
}

TEST(EditRiver, HandMadeRecordLoadsAndSavesTheSameBytes) {
  Bytes b = RiverFixture();
  Edit::River river;
  ASSERT_TRUE(LoadFrom(river, b.v, b.v.size(), SomeId(), SomeTime()));
  EXPECT_FLOAT_EQ(river.depth, 1.5f);
  ASSERT_EQ(river.vtxs.count, 3);
  EXPECT_EQ(river.vtxs[2].radius, 2);
  EXPECT_EQ(river.vtxs[2].pos, Vec(10, -1, 10));
  ASSERT_EQ(river.edges.count, 2);
  EXPECT_EQ(river.edges[1].from, 1);
  EXPECT_EQ(river.edges[1].to, 2);
  // The last vertex has z 10 while the stored rectangle ends at 1, so equal bytes also show that
  // loading keeps the rectangle as it is.
  EXPECT_EQ(Saved(river), b.v);
  ExpectTruncationsFail<Edit::River>(b.v);
}

TEST(EditRiver, DamagedRecordsFail) {
  const Flt nan = std::numeric_limits<Flt>::quiet_NaN();
  struct Case {
    const char *what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"version 1", Bytes().base(0, 0, 1, 1).u8(1).f32(1).i32(0).i32(0).text("")});
  // One vertex means 0 is the only valid index, and this edge ends at 1. Accepting it would let
  // the mesh build read past the vertexes.
  cases.push_back({"an edge past the vertexes", Bytes().base(0, 0, 1, 1).u8(0).f32(1).i32(1).f32(1).vec(0, 0, 0).i32(1).i32(0).i32(1).text("")});
  cases.push_back({"a negative edge index", Bytes().base(0, 0, 1, 1).u8(0).f32(1).i32(1).f32(1).vec(0, 0, 0).i32(1).i32(-1).i32(0).text("")});
  cases.push_back({"vertexes past the bytes", Bytes().base(0, 0, 1, 1).u8(0).f32(1).i32(0x01000000).i32(0).text("")});
  cases.push_back({"a NaN radius", Bytes().base(0, 0, 1, 1).u8(0).f32(1).i32(1).f32(nan).vec(0, 0, 0).i32(0).text("")});
  for (Case &c : cases) {
    Edit::River river;
    EXPECT_FALSE(LoadFrom(river, c.bytes.v, c.bytes.v.size(), SomeId(), SomeTime())) << c.what;
    // In both edge cases the vertex itself is read correctly before the failure and must still not
    // stay in the river.
    EXPECT_EQ(river.vtxs.count, 0) << c.what;
  }
}

TEST(EditRiverMesh, ABandAsWideAsTheRadiiFacingUp) {
  Edit::River river;
  river.vtxs.New() = {1, Vec(0, 2, 0)};
  river.vtxs.New() = {1, Vec(10, 2, 0)};
  river.edges.New() = {0, 1};
  MeshGeometry g;
  ASSERT_TRUE(river.buildMesh(g));
  Bool up;
  // The edge is 10 long and the band reaches 1 to each side: 10 * 2 = 20. The ends add nothing
  // beyond the vertexes.
  EXPECT_NEAR(UpArea(g, up), 20, 1e-3f);
  EXPECT_TRUE(up);
  Box box;
  ASSERT_TRUE(g.computeBox(box));
  EXPECT_NEAR(box.min.z, -1, 1e-5f);
  EXPECT_NEAR(box.max.z, 1, 1e-5f);
  EXPECT_EQ(box.min.y, 2);
  EXPECT_EQ(box.max.y, 2);
  EXPECT_TRUE(g.vtx.tex0 != nullptr);

  // A bend that falls: the sloped quads are split, every face still up.
  river.vtxs.New() = {2, Vec(10, 0, 10)};
  river.edges.New() = {1, 2};
  ASSERT_TRUE(river.buildMesh(g));
  UpArea(g, up);
  EXPECT_TRUE(up);
  EXPECT_GT(g.tri.count, 0);

  Edit::River wide;
  Edit::River::Copy(wide, river);
  // A finite radius can still be too large to build from, and the whole mesh is refused.
  wide.vtxs[0].radius = 1e30f;
  EXPECT_FALSE(wide.buildMesh(g));

  Edit::River still;
  still.vtxs.New() = {1, Vec(0, 0, 0)};
  EXPECT_FALSE(still.buildMesh(g));
  // One vertex without edges gives no mesh, yet the body is made all the same with empty geometry.
  // Code that uses it can't take a body as proof of water.
  still.buildBody();
  ASSERT_NE(still.body, nullptr);
  EXPECT_FALSE(still.body->lake);
  EXPECT_FALSE(still.body->geometry.is());
}

TEST(EditRiver, BoundsAndCopy) {
  AreaSize size(32);
  Edit::River river;
  EXPECT_FALSE(river.valid());
  river.vtxs.New() = {3, Vec(-5, 0, 33)};
  river.vtxs.New() = {1, Vec(40, 7, 1)};
  river.edges.New() = {0, 1};
  river.changed();
  // Only the vertex positions count: the first has radius 3, but the minimum x is -5, not -8.
  ExpectAt(river.rect.min, -5, 1);
  ExpectAt(river.rect.max, 40, 33);
  // With cells of 32, x from -5 to 40 gives -1 to 1, and z from 1 to 33 gives 0 to 1.
  EXPECT_EQ(river.cells.min, VecI2(-1, 0));
  EXPECT_EQ(river.cells.max, VecI2(1, 1));
  Edit::River copy;
  Edit::River::Copy(copy, river);
  EXPECT_EQ(copy.vtxs.count, 2);
  EXPECT_EQ(copy.edges.count, 1);
  EXPECT_EQ(copy.vtxs[0].radius, 3);
  EXPECT_EQ(copy.body, nullptr);
}

// --- the editor's global types ---

TEST(EditGlobals, TypesRegisterOnce) {
  Edit::WorldEditor &we = Edit::WorldEditorObj;
  we.registerGlobalTypes();
  // The second call must find the types already there; a repeated entry would raise a count below
  // to 2.
  we.registerGlobalTypes();
  Int lakes = 0, rivers = 0, waypoints = 0;
  for (Int i = 0; i < we.globalTypes.count(); i++) {
    const Edit::GlobalType &t = we.globalTypes.elm(i);
    if (U(t.name) == u"Lakes") {
      lakes++;
      // The type points at the editor's own container, so work done through the type acts on the
      // same lakes.
      EXPECT_EQ(t.objects, &we.lakes);
    }
    if (U(t.name) == u"Rivers") {
      rivers++;
      EXPECT_EQ(t.objects, &we.rivers);
    }
    if (U(t.name) == u"Waypoints") {
      waypoints++;
      EXPECT_EQ(t.objects, &we.waypoints);
    }
  }
  EXPECT_EQ(lakes, 1);
  EXPECT_EQ(rivers, 1);
  EXPECT_EQ(waypoints, 1);
}

Edit::GlobalType *TypeNamed(const char16_t *name) {
  Edit::WorldEditor &we = Edit::WorldEditorObj;
  // Registering again is harmless, so a test can ask for a type without depending on another test
  // having run first.
  we.registerGlobalTypes();
  for (Int i = 0; i < we.globalTypes.count(); i++)
    if (U(we.globalTypes.elm(i).name) == name) return &we.globalTypes.elm(i);
  return nullptr;
}

TEST(EditGlobals, ThePaksKeepIdsTimesAndContent) {
  KV::Test::TempDir dir("kv_globals");
  Edit::WorldEditor &we = Edit::WorldEditorObj;
  Edit::GlobalType *lakes = TypeNamed(u"Lakes"), *rivers = TypeNamed(u"Rivers"), *waypoints = TypeNamed(u"Waypoints");
  ASSERT_TRUE(lakes && rivers && waypoints);
  // The editor object is shared by the tests, and leftovers would upset the counts of 1 below.
  lakes->delAll();
  rivers->delAll();
  waypoints->delAll();

  Edit::Lake &lake = we.lakes.add();
  lake.polys.add(Square(0, 0, 10, 10, 1, false));
  lake.depth = 4;
  lake.changed();
  // Set after changed(), so that nothing done there can replace the fixed time.
  lake.modified = SomeTime();
  Edit::River &river = we.rivers.add();
  river.vtxs.New() = {2, Vec(0, 0, 0)};
  river.vtxs.New() = {2, Vec(5, 0, 0)};
  river.edges.New() = {0, 1};
  river.changed();
  Edit::Waypoint &wp = we.waypoints.add();
  wp.name = u"start";
  wp.waypoint.points.setNum(1);
  wp.waypoint.points[0] = {Vec(1, 2, 3), 0};
  wp.changed();
  // Copied by value, because delAll destroys the objects these references lead to.
  const UID lakeId = lake.id, riverId = river.id, wpId = wp.id;
  const DateTime wpTime = wp.modified;

  const Str folder = S(dir.path);
  for (Edit::GlobalType *t : {lakes, rivers, waypoints}) we.saveGlobals(*t, folder);
  // Emptied between saving and loading, so whatever is found afterwards was read from the folder.
  for (Edit::GlobalType *t : {lakes, rivers, waypoints}) t->delAll();
  EXPECT_EQ(we.lakes.count(), 0);
  for (Edit::GlobalType *t : {lakes, rivers, waypoints}) EXPECT_TRUE(we.loadGlobals(*t, folder)) << t->name.length();

  ASSERT_EQ(we.lakes.count(), 1);
  const Edit::Lake &l = we.lakes.elm(0);
  EXPECT_TRUE(Same(l.id, lakeId));
  // The time comes back from the pak and is not the moment of loading.
  EXPECT_EQ(CompareDateTime(l.modified, SomeTime()), 0);
  EXPECT_EQ(l.depth, 4);
  ASSERT_EQ(l.polys.count, 1);
  EXPECT_EQ(l.polys[0].count, 4);
  ASSERT_EQ(we.rivers.count(), 1);
  EXPECT_TRUE(Same(we.rivers.elm(0).id, riverId));
  EXPECT_EQ(we.rivers.elm(0).edges.count, 1);
  ASSERT_EQ(we.waypoints.count(), 1);
  const Edit::Waypoint &w = we.waypoints.elm(0);
  EXPECT_TRUE(Same(w.id, wpId));
  EXPECT_EQ(CompareDateTime(w.modified, wpTime), 0);
  EXPECT_EQ(U(w.name), u"start");
  EXPECT_EQ(w.waypoint.points[0].pos, Vec(1, 2, 3));
  // Leaves the shared lists empty for the tests that follow.
  for (Edit::GlobalType *t : {lakes, rivers, waypoints}) t->delAll();
}

} // namespace
} // namespace KV
