// Polygon operations: geometry from polygons, clipping and splitting by a plane, edge outlines and
// the 2D hull.
#include "math/Triangle.h"
#include "math/Random.h"
#include "mesh/Polygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace KV {
namespace {

// Keeps the points in the given order, doubled ones included, since winding and starting point
// decide the results of several tests.
VecPolygon Poly(std::initializer_list<Vec> pts) {
  VecPolygon p;
  for (const Vec &v : pts) p.add(v);
  return p;
}

VertexPolygon VertexPoly(std::initializer_list<Vec> pts) {
  VertexPolygon p;
  for (const Vec &v : pts) {
    MeshVertex &m = p.New();
    // Clears the components a test doesn't set, so that they are equal in all vertices and can't
    // affect welding or interpolation.
    FillZero(&m, Int(sizeof(m)));
    m.pos = v;
  }
  return p;
}

// Half the length of each raw normal, summed. The sum has no sign, so a flipped or overlapping
// triangle adds to it too; the tests check the facing separately.
Dbl Area(const MeshGeometry &g) {
  Dbl a = 0;
  for (Int i = 0; i < g.tri.count; i++)
    a += TriangleNormalRaw(g.vtx.pos[g.tri.ind[i].x], g.vtx.pos[g.tri.ind[i].y], g.vtx.pos[g.tri.ind[i].z]).length() / 2;
  return a;
}

void ExpectPoints(const VecPolygon &got, std::initializer_list<Vec> want) {
  // A different count ends the helper here, before the loop could index past the points. The order
  // is compared as well, so a hull or clip result that starts at another point fails.
  ASSERT_EQ(got.count, Int(want.size()));
  Int i = 0;
  for (const Vec &w : want) {
    EXPECT_NEAR(got[i].x, w.x, 1e-6f) << i;
    EXPECT_NEAR(got[i].y, w.y, 1e-6f) << i;
    EXPECT_NEAR(got[i].z, w.z, 1e-6f) << i;
    i++;
  }
}

TEST(Polygon, SquareInBothFormsGivesTwoTriangles) {
  for (Bool convex : {true, false}) {
    VecPolygons polys;
    polys.add(Poly({Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, 1, 0), Vec(0, 1, 0)}));
    polys.add(Poly({Vec(5, 5, 5), Vec(6, 6, 6)})); // too short: skipped
    MeshGeometry g;
    // The small number is the weld distance; the tests that need vertex i to stay point i pass -1
    // to turn welding off. The last argument chooses between the fan for convex outlines and ear
    // clipping.
    g.createFromPolygons(polys, 0.000035f, convex);
    EXPECT_EQ(g.vtx.count, 4) << convex;
    EXPECT_EQ(g.tri.count, 2) << convex;
    EXPECT_NEAR(Area(g), 1.0, 1e-6) << convex;
    for (Int i = 0; i < g.tri.count; i++) {
      const VecI &t = g.tri.ind[i];
      EXPECT_GT(TriangleNormal(g.vtx.pos[t.x], g.vtx.pos[t.y], g.vtx.pos[t.z]).z, 0.99f) << convex;
    }
  }
}

TEST(Polygon, FanAroundTheLastPoint) {
  VecPolygons polys;
  polys.add(Poly({Vec(0, 0, 0), Vec(1, 0, 0), Vec(2, 1, 0), Vec(1, 2, 0), Vec(0, 1, 0)}));
  MeshGeometry g;
  g.createFromPolygons(polys, -1, true);
  ASSERT_EQ(g.tri.count, 3);
  // Five points give n - 2 = 3 triangles. Each joins two neighbouring points to the last one,
  // point 4, and they are made from the end of the list to its start.
  const VecI want[] = {VecI(2, 3, 4), VecI(1, 2, 4), VecI(0, 1, 4)};
  for (Int i = 0; i < 3; i++) EXPECT_EQ(g.tri.ind[i], want[i]) << i;
}

TEST(Polygon, EarsOnlyAtTheEndPointsGiveNoTriangles) {
  // A triangle whose sides carry extra points and whose apex is doubled: every corner from 1 to
  // n - 2 is flat, so the only ears are at the first and last points, which are never tried.
  VecPolygons polys;
  polys.add(Poly({Vec(0, 0, 0), Vec(1, 1, 0), Vec(2, 2, 0), Vec(2, 2, 0), Vec(3, 1, 0), Vec(4, 0, 0)}));
  MeshGeometry g;
  g.createFromPolygons(polys, -1, false);
  EXPECT_EQ(g.vtx.count, 6);
  EXPECT_EQ(g.tri.count, 0);
  // With no triangles there must be no index array either, although the six vertices are kept.
  EXPECT_EQ(g.tri.ind, nullptr);
  // The same outline started at the apex: ears inside the list are cut.
  VecPolygons turned;
  // The real corner (4, 0) now has index 2, inside the range that is tried, so cutting can begin.
  // Six points can give at most 6 - 2 = 4 triangles.
  turned.add(Poly({Vec(2, 2, 0), Vec(3, 1, 0), Vec(4, 0, 0), Vec(0, 0, 0), Vec(1, 1, 0), Vec(2, 2, 0)}));
  g.createFromPolygons(turned, -1, false);
  EXPECT_GT(g.tri.count, 0);
  EXPECT_LE(g.tri.count, 4);
}

// Seeded star-shaped polygons (a radius per point at even angles) of 5 to 40 points, either
// winding, turned out of the x/y plane: ear clipping must cut each into triangles that lie inside
// it, face its way and cover exactly its area.
TEST(Polygon, EarClippingCoversStarPolygonsFromInside) {
  RandomGenerator r;
  r.seed(47, 10, 124);
  for (Int round = 0; round < 60; round++) {
    const Int n = r.rangeInt(5, 40);
    const Bool backward = round & 1;
    std::vector<Vec2> flat(static_cast<size_t>(n));
    for (Int i = 0; i < n; i++) {
      // A negative angle step reverses the winding in odd rounds. With at least five points the
      // step is at most 72 degrees, so the outline goes once around the origin and can't cross
      // itself.
      const Flt angle = (backward ? -1 : 1) * 2 * PI * Flt(i) / Flt(n), radius = r.range(0.2f, 1.0f);
      flat[size_t(i)] = Vec2(radius * Cos(angle), radius * Sin(angle));
    }
    Matrix3x3 turn;
    turn.setRotateXY(r.range(-PI, PI), r.range(-PI, PI));
    VecPolygons polys;
    VecPolygon &poly = polys.New();
    for (const Vec2 &f : flat) poly.add(Vec(f.x, f.y, 0) * turn);
    MeshGeometry g;
    g.createFromPolygons(polys, -1, false); // no weld: vertex i is point i
    // The checks below use the mesh's indexes to look up the flat points, which is valid only
    // while there is one vertex per point.
    ASSERT_EQ(g.vtx.count, n);
    Dbl area = 0; // signed, positive counter-clockwise in x/y
    for (Int i = 0; i < n; i++) {
      const Vec2 &a = flat[size_t(i)], &b = flat[size_t((i + 1) % n)];
      // The shoelace sum, with the remainder closing the outline from the last point to the first.
      // Its sign gives the winding, which decides the way the triangles have to face.
      area += (Dbl(a.x) * b.y - Dbl(b.x) * a.y) / 2;
    }
    const Vec facing = Vec(0, 0, area > 0 ? 1.f : -1.f) * turn;
    auto inside = [&](const Vec2 &p) { // crossing count
      Bool in = false;
      for (Int i = 0, j = n - 1; i < n; j = i++) {
        const Vec2 &a = flat[size_t(i)], &b = flat[size_t(j)];
        // An edge counts only when its ends lie on different sides of the point's y, so b.y - a.y
        // is never zero in the division.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
      }
      return in;
    };
    Dbl sum = 0;
    for (Int t = 0; t < g.tri.count; t++) {
      const VecI &c = g.tri.ind[t];
      const Vec &p0 = g.vtx.pos[c.x], &p1 = g.vtx.pos[c.y], &p2 = g.vtx.pos[c.z];
      sum += TriangleNormalRaw(p0, p1, p2).length() / 2;
      EXPECT_GT(Dot(TriangleNormal(p0, p1, p2), facing), 0.99f) << "round " << round << " triangle " << t;
      const Vec2 centre = (flat[size_t(c.x)] + flat[size_t(c.y)] + flat[size_t(c.z)]) / 3;
      EXPECT_TRUE(inside(centre)) << "round " << round << " triangle " << t;
    }
    // Equal area completes the proof: the centres lie inside and the facing is right, so an
    // overlap would make the sum too large and a gap too small. The tolerance scales with the
    // area.
    EXPECT_NEAR(sum, std::fabs(area), 1e-4 * std::fabs(area)) << "round " << round << ", " << n << " points";
  }
}

TEST(Polygon, VertexPolygonsKeepTheAskedComponents) {
  VertexPolygons polys;
  VertexPolygon &p = polys.add(VertexPoly({Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, 1, 0)}));
  for (Int i = 0; i < 3; i++) p[i].tex0 = Vec2(Flt(i), 0);
  polys.add(VertexPoly({Vec(1, 1, 0), Vec(1, 0, 0), Vec(2, 0, 0)}));
  // The second triangle runs the other way, so its coordinates count down: (1, 1) gets 2 and (1,
  // 0) gets 1, as in the first. Six vertices minus two welded ones leave four.
  for (Int i = 0; i < 3; i++) polys[1][i].tex0 = Vec2(Flt(2 - i), 0);
  MeshGeometry g;
  g.createFromVertexPolygons(polys, VTX_TEX0 | TRI_NRM, 0.000035f, true);
  EXPECT_EQ(g.components() & (VTX_TEX0 | TRI_NRM), UInt(VTX_TEX0));
  EXPECT_EQ(g.vtx.count, 4); // (1, 0) and (1, 1) welded: their texture coordinates agree
  EXPECT_EQ(g.tri.count, 2);
}

TEST(Polygon, ClipPolygonCases) {
  const Plane plane(Vec(0, 0, 0), Vec(0, 0, 1));
  VecPolygon out;
  ClipPolygon(Poly({Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0)}), plane, out);
  EXPECT_EQ(out.count, 0); // on the plane counts as outside
  // The side the normal points away from is kept. Each edge, beginning with last to first, adds
  // its starting point if that is inside and then its crossing, which explains the order of the
  // expected points.
  ClipPolygon(Poly({Vec(0, 0, -1), Vec(1, 0, 1), Vec(0, 1, 1)}), plane, out);
  ExpectPoints(out, {Vec(0, 0.5f, 0), Vec(0, 0, -1), Vec(0.5f, 0, 0)}); // from the edge last to first
  ClipPolygon(Poly({Vec(0, 0, 1), Vec(1, 0, -1), Vec(0, 1, -1)}), plane, out);
  ExpectPoints(out, {Vec(0, 1, -1), Vec(0, 0.5f, 0), Vec(0.5f, 0, 0), Vec(1, 0, -1)});
  ClipPolygon(Poly({Vec(3, 3, -2)}), plane, out);
  ExpectPoints(out, {Vec(3, 3, -2)});
  ClipPolygon(Poly({Vec(3, 3, 2)}), plane, out);
  EXPECT_EQ(out.count, 0);
  ClipPolygon(VecPolygon(), plane, out);
  EXPECT_EQ(out.count, 0);

  VertexPolygon vin = VertexPoly({Vec(0, 0, -1), Vec(1, 0, 1), Vec(0, 1, 1)}), vout;
  vin[0].tex0 = Vec2(0, 0);
  vin[1].tex0 = Vec2(1, 0);
  vin[2].tex0 = Vec2(0, 1);
  ClipPolygonVertexes(vin, plane, vout);
  ASSERT_EQ(vout.count, 3);
  // Texture coordinates are interpolated like the position. The first output lies halfway between
  // vertex 2 and vertex 0, the last halfway between vertex 0 and vertex 1.
  EXPECT_NEAR(vout[0].tex0.y, 0.5f, 1e-6f);
  EXPECT_NEAR(vout[2].tex0.x, 0.5f, 1e-6f);
}

TEST(Polygon, SplitSquareThroughTwoCorners) {
  // The diagonal plane x = y through corners 0 and 2.
  const Plane plane(Vec(0, 0, 0), Normalize(Vec(1, -1, 0)));
  VertexPolygon square = VertexPoly({Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, 1, 0), Vec(0, 1, 0)}), front, back;
  SplitPolygonVertexes(square, plane, front, back);
  auto pos = [](const VertexPolygon &p) {
    VecPolygon v;
    for (Int i = 0; i < p.count; i++) v.add(p[i].pos);
    return v;
  };
  // The corners on the plane reach each side only as crossings.
  ExpectPoints(pos(front), {Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, 1, 0)});
  ExpectPoints(pos(back), {Vec(0, 1, 0), Vec(0, 0, 0), Vec(1, 1, 0)});

  // A lone point has no edge to cross and goes whole to its side. It lies on the negative side of
  // the plane, and the outputs still hold the previous result, which the call has to clear.
  VertexPolygon one = VertexPoly({Vec(0, 5, 0)});
  SplitPolygonVertexes(one, plane, front, back);
  EXPECT_EQ(front.count, 0);
  EXPECT_EQ(back.count, 1);
}

TEST(Polygon, ConvexHullOfSquareAndCentre) {
  const Vec pts[] = {Vec(1, 1, 3), Vec(0.5f, 0.5f, 0), Vec(0, 0, 2), Vec(1, 0, 0), Vec(0, 1, 0)};
  Memc<Vec> hull;
  ConvexHull2D(hull, pts, 5);
  // The hull works in x and y and sets z to 0. It starts at the lowest corner and runs clockwise,
  // whatever the order of the input; the centre is dropped.
  ExpectPoints(hull, {Vec(0, 0, 0), Vec(0, 1, 0), Vec(1, 1, 0), Vec(1, 0, 0)});
}

TEST(Polygon, ConvexHullSmallAndCollinearCases) {
  Memc<Vec> hull;
  ConvexHull2D(hull, nullptr, 0);
  EXPECT_EQ(hull.count, 0);
  const Vec one(2, 3, 4);
  ConvexHull2D(hull, &one, 1);
  ExpectPoints(hull, {Vec(2, 3, 0)});
  // Points on every edge, the closing one included, are left out.
  const Vec edges[] = {Vec(0, 0, 0), Vec(0.5f, 0, 0), Vec(1, 0, 0), Vec(1, 0.5f, 0), Vec(1, 1, 0),
                       Vec(0.5f, 1, 0), Vec(0, 1, 0), Vec(0, 0.5f, 0), Vec(0.25f, 0, 0)};
  ConvexHull2D(hull, edges, 9);
  ExpectPoints(hull, {Vec(0, 0, 0), Vec(0, 1, 0), Vec(1, 1, 0), Vec(1, 0, 0)});
}

void MakeSquareOutline(EdgeOutline &o, const Vec *pos, Bool clockwise) {
  o.create(pos, 7);
  // Both lists start at the same corner and visit the square in opposite directions, so the
  // outlines differ in winding alone.
  const Int cw[] = {0, 3, 2, 1}, ccw[] = {0, 1, 2, 3};
  for (Int i = 0; i < 4; i++) o.add(clockwise ? cw[i] : ccw[i], i);
}

TEST(Polygon, OutlineAnglesAndHoles) {
  const Vec pos[] = {Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, 1, 0), Vec(0, 1, 0)};
  EdgeOutline cw, ccw;
  MakeSquareOutline(cw, pos, true);
  MakeSquareOutline(ccw, pos, false);
  EXPECT_FALSE(cw.isHole());
  EXPECT_TRUE(ccw.isHole());
  // isHole() stores its answer: 1 for an outer outline, 2 for a hole, 0 while it is unknown. These
  // checks must therefore come after the calls above.
  EXPECT_EQ(cw.holeState, 1);
  EXPECT_EQ(ccw.holeState, 2);
  // Angles are measured on the right-hand side of the direction of travel. The clockwise square
  // has its inside there and gets 90 degrees per corner, the other one 270.
  for (LinkedListNode *n = cw.nodes.first; n; n = n->next) EXPECT_NEAR(cw.nodes.elm(n).angle, PI / 2, 1e-5f);
  for (LinkedListNode *n = ccw.nodes.first; n; n = n->next) EXPECT_NEAR(ccw.nodes.elm(n).angle, 3 * PI / 2, 1e-5f);

  EdgeOutline empty;
  EXPECT_FALSE(empty.isHole());
  EXPECT_EQ(empty.holeState, 0);

  cw.removeNode(cw.nodes.first); // a triangle (0,1) (1,1) (1,0) is left
  EXPECT_EQ(cw.nodes.count, 3);
  // Removing a node changes the corners on both sides of the gap. Their angles must be brought up
  // to date, from 90 to 45 degrees, around the end of the list as well.
  EXPECT_NEAR(cw.nodes.elm(cw.nodes.first).angle, PI / 4, 1e-5f);
  EXPECT_NEAR(cw.nodes.elm(cw.nodes.last).angle, PI / 4, 1e-5f);
  while (cw.nodes.count) cw.removeNode(cw.nodes.first);
  EXPECT_EQ(cw.holeState, 0);
  EXPECT_FALSE(cw.anglesValid);
}

TEST(Polygon, JoinHoleBridgesBothWays) {
  const Vec pos[] = {Vec(0, 0, 0), Vec(0, 4, 0), Vec(4, 4, 0), Vec(4, 0, 0),
                     Vec(1, 1, 0), Vec(2, 1, 0), Vec(2, 2, 0), Vec(1, 2, 0)};
  EdgeOutline outer, hole;
  outer.create(pos, 1);
  for (Int v : {0, 1, 2, 3}) outer.add(v, v);
  hole.create(pos, 2);
  for (Int v : {4, 5, 6, 7}) hole.add(v, v);
  outer.computeAngles();
  outer.joinHole(hole, outer.nodes.first, hole.nodes.elmAt(1) ? LinkedListNode::ofData(hole.nodes.elmAt(1)) : nullptr);
  std::vector<Int> got;
  for (LinkedListNode *n = outer.nodes.first; n; n = n->next) got.push_back(outer.nodes.elm(n).vertex);
  // The bridge leaves outer point 0 for hole point 5, goes around the hole back to 5 and returns
  // to 0. Both ends appear twice, so 4 + 4 + 2 = 10 nodes.
  EXPECT_EQ(got, (std::vector<Int>{0, 5, 6, 7, 4, 5, 0, 1, 2, 3}));
  EXPECT_TRUE(outer.anglesValid);
  // The stored answer no longer fits the changed outline and is reset, while the angles stay
  // valid. The hole keeps its own four nodes, as they are copied and not moved.
  EXPECT_EQ(outer.holeState, 0);
  EXPECT_EQ(outer.id, 1);
  EXPECT_EQ(hole.nodes.count, 4);
  EXPECT_FALSE(outer.isHole());
}

} // namespace
} // namespace KV
