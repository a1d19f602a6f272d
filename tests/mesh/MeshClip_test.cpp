// Clipping geometry and meshes to planes, the split by one plane, and the bundle's box.
#include "math/Ball.h"
#include "math/Triangle.h"
#include "mesh/MeshBundle.h"
#include "mesh/MeshClip.h"
#include "mesh/Polygon.h"

#include "GeometryArea.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace KV {
namespace {

using Test::Area;

MeshGeometry Triangle3(const Vec &a, const Vec &b, const Vec &c) {
  MeshGeometry g;
  g.create(3, 0, 1, 0, VTX_POS);
  g.vtx.pos[0] = a;
  g.vtx.pos[1] = b;
  g.vtx.pos[2] = c;
  g.tri.ind[0] = VecI(0, 1, 2);
  return g;
}

// Every edge of the triangles is shared by exactly two of them, once in each direction.
Bool Closed(const MeshGeometry &g) {
  // The key is a directed edge: triangle (0, 1, 2) enters 0-1, 1-2 and 2-0, and a neighbour wound
  // the same way enters 1-0. Edges are matched by vertex index, not by position, so a mesh must be
  // welded before it is tested here. Quads are not looked at.
  std::map<std::pair<Int, Int>, Int> edges;
  for (Int i = 0; i < g.tri.count; i++) {
    const Int c[3] = {g.tri.ind[i].x, g.tri.ind[i].y, g.tri.ind[i].z};
    for (Int k = 0; k < 3; k++) edges[{c[k], c[(k + 1) % 3]}]++;
  }
  // Only the presence of the reversed edge is tested here; its own count is tested when the loop
  // reaches it.
  for (const auto &e : edges)
    if (e.second != 1 || edges.count({e.first.second, e.first.first}) != 1) return false;
  // A mesh without triangles does not count as closed, so an empty result cannot pass.
  return !edges.empty();
}

// A plane's normal points to the side that is cut away. The unit box used below lies behind both
// planes, which keep x up to 10 and y up to 10.
const Plane kFar[] = {Plane(Vec(10, 0, 0), Vec(1, 0, 0)), Plane(Vec(0, 10, 0), Vec(0, 1, 0))};

TEST(MeshClip, WhollyBehindIsACopyAndWhollyInFrontIsEmpty) {
  MeshGeometry box;
  box.createBox(Box(Vec(0, 0, 0), Vec(1, 1, 1)));
  box.splitQuads(2);
  MeshGeometry out;
  ClipGeometry(box, nullptr, out, kFar, 2, VTX_ALL, 0.000035f);
  ASSERT_EQ(out.vtx.count, box.vtx.count);
  ASSERT_EQ(out.tri.count, box.tri.count);
  // The indexes must match in order, not just in number: geometry that no plane touches keeps its
  // vertex and face order.
  for (Int i = 0; i < box.tri.count; i++) EXPECT_EQ(out.tri.ind[i], box.tri.ind[i]) << i;

  Matrix move;
  move.identity();
  // The moved box spans x from 2 to 3, still behind the plane at 10, so only the positions may
  // change.
  move.pos = Vec(2, 0, 0);
  ClipGeometry(box, &move, out, kFar, 2, VTX_ALL, 0.000035f);
  ASSERT_EQ(out.vtx.count, box.vtx.count);
  EXPECT_FLOAT_EQ(out.vtx.pos[0].x, box.vtx.pos[0].x + 2);

  // The box is wholly in front of the middle plane, x = -1, and behind the other two. One
  // rejecting plane must empty the result wherever it stands in the list.
  const Plane cut[] = {kFar[0], Plane(Vec(-1, 0, 0), Vec(1, 0, 0)), kFar[1]};
  ClipGeometry(box, nullptr, out, cut, 3, VTX_ALL, 0.000035f);
  EXPECT_FALSE(out.is());
  ClipGeometryPositions(box, nullptr, out, cut, 3, -1);
  EXPECT_FALSE(out.is());
}

TEST(MeshClip, CornersCut) {
  MeshGeometry tri = Triangle3(Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0)), out;
  // The plane x = 0.5 takes off the corner (1, 0, 0), a triangle with legs of 0.5 and area 0.125.
  // Four corners are left, which make two triangles.
  const Plane one(Vec(0.5f, 0, 0), Vec(1, 0, 0));
  ClipGeometryPositions(tri, nullptr, out, &one, 1, 0.000035f);
  EXPECT_EQ(out.tri.count, 2);
  EXPECT_EQ(out.vtx.count, 4);
  EXPECT_NEAR(Area(out), 0.5 - 0.125, 1e-6);
  // This plane is the line x + y = 0.5 and cuts off two corners. What stays is (0, 0), (0.5, 0),
  // (0, 0.5), again of area 0.125 but a single triangle.
  const Plane two(Vec(0.25f, 0.25f, 0), Normalize(Vec(1, 1, 0)));
  ClipGeometryPositions(tri, nullptr, out, &two, 1, 0.000035f);
  EXPECT_EQ(out.tri.count, 1);
  EXPECT_NEAR(Area(out), 0.125, 1e-6);
  // Vertex components go through the crossing by interpolation.
  tri.addComponents(VTX_TEX0);
  // Texture coordinates equal to x and y make the check independent of vertex order: the crossing
  // at (0.5, 0.5) must carry (0.5, 0.5), and the uncut corners must agree too.
  tri.vtx.tex0[0] = Vec2(0, 0);
  tri.vtx.tex0[1] = Vec2(1, 0);
  tri.vtx.tex0[2] = Vec2(0, 1);
  ClipGeometry(tri, nullptr, out, &one, 1, VTX_TEX0, 0.000035f);
  ASSERT_TRUE(out.vtx.tex0);
  for (Int v = 0; v < out.vtx.count; v++) {
    EXPECT_NEAR(out.vtx.tex0[v].x, out.vtx.pos[v].x, 1e-6f);
    EXPECT_NEAR(out.vtx.tex0[v].y, out.vtx.pos[v].y, 1e-6f);
  }
}

TEST(MeshClip, CutEdgesAreWelded) {
  MeshGeometry square;
  square.makeGrid(1, 1).splitQuads(2); // two triangles sharing a diagonal
  Box b;
  ASSERT_TRUE(square.computeBox(b));
  const Plane half(b.center(), Vec(1, 0, 0));
  MeshGeometry welded, loose;
  ClipGeometryPositions(square, nullptr, welded, &half, 1, 0.000035f);
  ClipGeometryPositions(square, nullptr, loose, &half, 1, -1);
  EXPECT_NEAR(Area(welded), Area(square) / 2, 1e-6);
  EXPECT_EQ(welded.vtx.count, 5); // the two corners, two side crossings and the diagonal's
  // A negative weld distance turns welding off, so the diagonal's crossing stays once for each of
  // the two triangles that share it.
  EXPECT_GT(loose.vtx.count, welded.vtx.count);
}

// With every component asked for, the vertex flags (which clipped vertexes do not carry) start at 0:
// left as the heap held them, the weld compared garbage and kept duplicates.
TEST(MeshClip, AllComponentsWeldAsPositionsDo) {
  MeshGeometry square;
  square.makeGrid(1, 1, VTX_NRM | VTX_TEX0).splitQuads(2);
  Box b;
  ASSERT_TRUE(square.computeBox(b));
  const Plane half(b.center(), Vec(1, 0, 0));
  for (Int round = 0; round < 4; round++) {
    {
      // The rounds fill 64, 128, 256 and 512 bytes. The inner scope frees the block before the
      // clip allocates, so that its arrays may land on the 0xAB bytes.
      std::vector<Byte> dirty(size_t(64 << round), 0xAB); // freed blocks the next ones may reuse
    }
    MeshGeometry welded;
    ClipGeometry(square, nullptr, welded, &half, 1, ~0u, 0.000035f);
    ASSERT_NE(welded.vtx.flag, nullptr);
    EXPECT_EQ(welded.vtx.count, 5);
    for (Int i = 0; i < welded.vtx.count; i++) EXPECT_EQ(welded.vtx.flag[i], 0);
  }
}

TEST(MeshClip, BallInNineCells) {
  Mesh ball;
  ball.createParts(1);
  ball.parts[0].geometry.createBall(Ball(1, Vec(0, 0, 0)), 0, 24, 16);
  ball.parts[0].setName("skin");
  ball.parts[0].tessellation = 2;
  ball.computeBox();
  const Dbl whole = Area(ball.parts[0].geometry);
  // The outer cuts lie far beyond the ball, so the cells are three by three columns, open along z.
  // Neighbours share a cut with opposite normals: i = 1 keeps x from -0.37 to 0.29, and i = 2
  // starts at 0.29.
  const Flt cuts[] = {-1e9f, -0.37f, 0.29f, 1e9f};
  Matrix scale;
  scale.identity();
  scale.x *= 2;
  scale.y *= 2;
  scale.z *= 2;
  MeshGeometry pieces[9];
  Dbl sum = 0;
  Int n = 0;
  for (Int i = 0; i < 3; i++)
    for (Int j = 0; j < 3; j++) {
      const Plane planes[] = {Plane(Vec(cuts[i], 0, 0), Vec(-1, 0, 0)), Plane(Vec(cuts[i + 1], 0, 0), Vec(1, 0, 0)),
                              Plane(Vec(0, cuts[j], 0), Vec(0, -1, 0)), Plane(Vec(0, cuts[j + 1], 0), Vec(0, 1, 0))};
      Mesh cell;
      ClipMesh(ball, nullptr, cell, planes, 4, VTX_ALL, 0.000035f);
      ASSERT_EQ(cell.parts.count, 1) << i << j;
      EXPECT_STREQ(cell.parts[0].name, "skin");
      sum += Area(cell.parts[0].geometry);
      // The cell ends with this iteration, so its positions and triangles are copied out for the
      // joining below.
      pieces[n++].copy(cell.parts[0].geometry, VTX_POS | TRI_IND);

      Mesh scaled; // a matrix scales the part's tessellation and the result
      ClipMesh(ball, &scale, scaled, planes, 4, VTX_ALL, 0.000035f);
      if (scaled.parts.count) {
        // The matrix doubles each axis, and the part's tessellation of 2 becomes 1: it is divided
        // by the scale.
        EXPECT_FLOAT_EQ(scaled.parts[0].tessellation, 1);
      }
    }
  // The areas add up to the whole ball only if no surface is lost, covered twice or added as a cap
  // over a cut.
  EXPECT_NEAR(sum, whole, 1e-4);
  MeshGeometry joined;
  joined.createMerged(pieces, 9, VTX_POS | TRI_IND, false);
  // The pieces come with vertexes of their own, so edges along the cuts match only after this
  // weld. Closed then shows that both sides of a cut got the same crossing points, without cracks.
  joined.mergeVertexes(VTX_POS, 0.000035f, true);
  EXPECT_TRUE(Closed(joined));
}

// Every array of the part geometries, byte for byte.
void ExpectSameMesh(const Mesh &a, const Mesh &b) {
  // A failed ASSERT leaves only this helper, not the test that called it. The counts and
  // components are compared first because the sizes and null tests below are taken from x alone
  // and used for y as well.
  ASSERT_EQ(a.parts.count, b.parts.count);
  for (Int p = 0; p < a.parts.count; p++) {
    const MeshGeometry &x = a.parts[p].geometry, &y = b.parts[p].geometry;
    ASSERT_EQ(x.components(), y.components());
    ASSERT_EQ(x.vtx.count, y.vtx.count);
    ASSERT_EQ(x.tri.count, y.tri.count);
    EXPECT_EQ(std::memcmp(x.vtx.pos, y.vtx.pos, size_t(x.vtx.count) * sizeof(Vec)), 0);
    if (x.vtx.nrm) {
      EXPECT_EQ(std::memcmp(x.vtx.nrm, y.vtx.nrm, size_t(x.vtx.count) * sizeof(Vec)), 0);
    }
    if (x.vtx.tex0) {
      EXPECT_EQ(std::memcmp(x.vtx.tex0, y.vtx.tex0, size_t(x.vtx.count) * sizeof(Vec2)), 0);
    }
    EXPECT_EQ(std::memcmp(x.tri.ind, y.tri.ind, size_t(x.tri.count) * sizeof(VecI)), 0);
  }
}

TEST(MeshClip, AClipLeavesNothingForTheNext) {
  // A thread keeps its polygon lists between clips: a small clip after a large one and after a
  // split gives what it gives on a thread of its own.
  Mesh large, small;
  large.createParts(1);
  large.parts[0].geometry.createBall(Ball(1, Vec(0, 0, 0)), VTX_NRM | VTX_TEX0, 48, 48);
  large.computeBox();
  small.createParts(1);
  small.parts[0].geometry.createBall(Ball(0.5f, Vec(0.1f, 0, 0)), VTX_NRM | VTX_TEX0, 8, 6);
  small.computeBox();
  // The small ball spans x from -0.4 to 0.6 and y from -0.5 to 0.5, so both planes really cut it.
  const Plane planes[] = {Plane(Vec(0, 0, 0), Vec(1, 0, 0)), Plane(Vec(0, 0.2f, 0), Vec(0, 1, 0))};
  Mesh alone;
  // A new thread starts without lists from earlier clips, which makes this the reference result.
  // The join comes before the result is read.
  std::thread([&] { ClipMesh(small, nullptr, alone, planes, 2, VTX_ALL, 0.000035f); }).join();
  ASSERT_EQ(alone.parts.count, 1);
  Mesh first, front, back, after;
  ClipMesh(large, nullptr, first, planes, 2, VTX_ALL, 0.000035f);
  SplitMesh(large, nullptr, front, back, planes[1], VTX_ALL, 0.000035f);
  // The small clip must come last on this thread, after the large clip and the split have used the
  // lists.
  ClipMesh(small, nullptr, after, planes, 2, VTX_ALL, 0.000035f);
  ExpectSameMesh(after, alone);
}

// Polygons whose records lie in one block, polygons of fewer than three points among them, give
// what the same polygons give as separate lists, welded or not.
TEST(MeshClip, PolygonsFromOneBlockAsFromLists) {
  // Sizes 2, 0 and 1 give no face. They stand between valid polygons, so a reader that skips such
  // a polygon without stepping over its records would take wrong points for the next one.
  const Int sizes[] = {3, 2, 5, 0, 4, 1, 3};
  VertexPolygons lists;
  std::vector<MeshVertex> block;
  Int k = 0;
  for (Int n : sizes) {
    VertexPolygon &p = lists.New();
    for (Int i = 0; i < n; i++, k++) {
      // The empty braces zero the fields not set below, so the flags compared at the end have a
      // defined value.
      MeshVertex v{};
      v.pos = Vec(Flt(k % 5), Flt(k % 3) * 0.5f, Flt(k % 2));
      v.nrm = Vec(0, 0, 1);
      v.tex0 = Vec2(Flt(k % 4), 0);
      // The running number k goes into the red channel, so a record taken out of order shows up in
      // the colour comparison.
      v.color = Color(Byte(k), 0, 0, 255);
      p.add(v);
      block.push_back(v);
    }
  }
  for (Flt weld : {-1.0f, 0.000035f}) {
    MeshGeometry fromLists, fromBlock;
    fromLists.createFromVertexPolygons(lists, VTX_NRM | VTX_TEX0 | VTX_COLOR | VTX_FLAG, weld, true);
    // The block holds no separators: a polygon starts at the sum of the sizes before it, so the
    // sizes must add up to the block's length.
    CreateFromVertexFans(fromBlock, block.data(), sizes, Int(std::size(sizes)), VTX_NRM | VTX_TEX0 | VTX_COLOR | VTX_FLAG,
                         weld);
    ASSERT_EQ(fromBlock.components(), fromLists.components()) << weld;
    ASSERT_EQ(fromBlock.vtx.count, fromLists.vtx.count) << weld;
    ASSERT_EQ(fromBlock.tri.count, fromLists.tri.count) << weld;
    const Int n = fromBlock.vtx.count;
    EXPECT_EQ(std::memcmp(fromBlock.vtx.pos, fromLists.vtx.pos, size_t(n) * sizeof(Vec)), 0) << weld;
    EXPECT_EQ(std::memcmp(fromBlock.vtx.nrm, fromLists.vtx.nrm, size_t(n) * sizeof(Vec)), 0) << weld;
    EXPECT_EQ(std::memcmp(fromBlock.vtx.tex0, fromLists.vtx.tex0, size_t(n) * sizeof(Vec2)), 0) << weld;
    EXPECT_EQ(std::memcmp(fromBlock.vtx.color, fromLists.vtx.color, size_t(n) * sizeof(Color)), 0) << weld;
    EXPECT_EQ(std::memcmp(fromBlock.vtx.flag, fromLists.vtx.flag, size_t(n)), 0) << weld;
    EXPECT_EQ(std::memcmp(fromBlock.tri.ind, fromLists.tri.ind, size_t(fromBlock.tri.count) * sizeof(VecI)), 0) << weld;
  }
}

TEST(MeshClip, SplitMesh) {
  Mesh box;
  box.createParts(1);
  box.parts[0].geometry.createBox(Box(Vec(0, 0, 0), Vec(1, 1, 1)));
  box.computeBox();
  Mesh front, back;
  SplitMesh(box, nullptr, front, back, Plane(Vec(-1, 0, 0), Vec(1, 0, 0)), VTX_ALL, 0.000035f);
  ASSERT_EQ(front.parts.count, 1);
  // An uncut mesh keeps its six quads instead of being turned into triangles.
  EXPECT_EQ(front.parts[0].geometry.quad.count, 6);
  EXPECT_EQ(back.parts.count, 0);
  // The empty side still has its level, just without parts.
  EXPECT_EQ(back.levelCount(), 1);

  // The plane x = z runs through the box's centre and halves the surface of 6 into 3 and 3. The
  // cut stays open: a cap would add about 1.41 to each half.
  const Plane diagonal(Vec(0.5f, 0.5f, 0.5f), Normalize(Vec(1, 0, -1)));
  SplitMesh(box, nullptr, front, back, diagonal, VTX_ALL, 0.000035f);
  ASSERT_EQ(front.parts.count, 1);
  ASSERT_EQ(back.parts.count, 1);
  EXPECT_NEAR(Area(front.parts[0].geometry) + Area(back.parts[0].geometry), 6.0, 1e-5);
  EXPECT_NEAR(Area(front.parts[0].geometry), Area(back.parts[0].geometry), 1e-5);
  EXPECT_LE(front.box.min.x, front.box.max.x);
  EXPECT_NEAR(front.box.max.x, 1, 1e-6f);
  EXPECT_NEAR(back.box.min.x, 0, 1e-6f);
}

TEST(MeshClip, BundleBoxIgnoresEmptyMeshes) {
  MeshBundle bundle;
  EXPECT_FALSE(bundle.computeBox(true));
  bundle.meshes.setNum(3);
  bundle.meshes[0].createParts(1); // a part without vertexes
  bundle.meshes[1].createParts(1);
  bundle.meshes[1].parts[0].geometry.createBox(Box(Vec(1, 1, 1), Vec(2, 2, 2)));
  bundle.meshes[2].createParts(1);
  bundle.meshes[2].parts[0].geometry.createBox(Box(Vec(-1, 0, 0), Vec(0, 1, 1)));
  // This stale box belongs to the mesh without vertexes. If it were joined in, the result would
  // reach from -50 to 50 instead of from (-1, 0, 0) to (2, 2, 2).
  bundle.meshes[0].box = Box(Vec(-50, -50, -50), Vec(50, 50, 50));
  EXPECT_TRUE(bundle.computeBox(true));
  EXPECT_EQ(bundle.box.min, Vec(-1, 0, 0));
  EXPECT_EQ(bundle.box.max, Vec(2, 2, 2));
}

} // namespace
} // namespace KV
