// Mesh geometry: the component arrays, merging, packed indexes, the weld, bone maps and weights,
// normals and tangents, the duplicate search, adjacency, joining and splitting quads.
#include "math/Triangle.h"
#include "math/Ball.h"
#include "mesh/Mesh.h"
#include "mesh/MeshClip.h"
#include "misc/File.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace KV {
namespace {

// A geometry of the given positions and triangles (and quads), nothing else.
MeshGeometry Make(const std::vector<Vec> &pos, const std::vector<VecI> &tris, const std::vector<VecI4> &quads = {}) {
  MeshGeometry g;
  g.create(Int(pos.size()), 0, Int(tris.size()), Int(quads.size()), 0);
  for (size_t i = 0; i < pos.size(); i++) g.vtx.pos[i] = pos[i];
  for (size_t i = 0; i < tris.size(); i++) g.tri.ind[i] = tris[i];
  for (size_t i = 0; i < quads.size(); i++) g.quad.ind[i] = quads[i];
  return g;
}

void ExpectVec(const Vec &a, const Vec &b, Flt eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// --- data model ---

TEST(MeshGeometry, EmptyGroupsHaveNoComponents) {
  MeshGeometry g;
  g.create(0, 0, 0, 0, ~0u);
  EXPECT_EQ(g.components(), 0u);
  g.create(2, 0, 1, 0, VTX_NRM | QUAD_NRM);
  EXPECT_EQ(g.components(), UInt(VTX_POS | VTX_NRM | TRI_IND));
}

TEST(MeshGeometry, DroppingTheLastArrayOfAGroupZeroesItsCount) {
  MeshGeometry g;
  g.create(3, 0, 2, 0, TRI_NRM | TRI_FLAG);
  g.dropComponents(TRI_IND | TRI_FLAG);
  EXPECT_EQ(g.tri.count, 2);
  EXPECT_EQ(g.components(), UInt(VTX_POS | TRI_NRM));
  g.dropComponents(TRI_NRM);
  EXPECT_EQ(g.tri.count, 0);
  EXPECT_EQ(g.vtx.count, 3);
}

TEST(MeshGeometry, ToolsPassOverFacesWithoutCorners) {
  // Counts stay while any array of the group is left: the corner arrays may be gone.
  MeshGeometry g = Make({Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0), Vec(1, 1, 0)}, {VecI(0, 1, 2)}, {VecI4(0, 1, 3, 2)});
  g.addComponents(TRI_FLAG | QUAD_FLAG);
  g.dropComponents(TRI_IND | QUAD_IND);
  ASSERT_EQ(g.tri.count, 1);
  g.computeNormals().computeFaceNormals().computeAdjacency().joinTrianglesToQuads().splitQuads(2);
  g.mergeVertexes(0, EPS, true);
  EXPECT_FALSE(RayHitGeometry(Vec(0.2f, 0.2f, 1), Vec(0, 0, -2), g));
  EXPECT_EQ(g.edge.count, 0);
}

TEST(MeshGeometry, CopyOntoItselfKeepsOnlyTheAskedArrays) {
  MeshGeometry g = Make({Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0)}, {VecI(0, 1, 2)});
  g.addComponents(VTX_NRM | TRI_NRM);
  g.copy(g, VTX_POS | TRI_IND);
  EXPECT_EQ(g.components(), UInt(VTX_POS | TRI_IND));
  EXPECT_EQ(g.vtx.count, 3);
  EXPECT_EQ(g.tri.count, 1);
  EXPECT_EQ(g.tri.ind[0], VecI(0, 1, 2));

  MeshGeometry c;
  c.copy(g, ~0u);
  EXPECT_EQ(c.components(), g.components());
  EXPECT_EQ(std::memcmp(c.vtx.pos, g.vtx.pos, 36), 0);
}

TEST(MeshGeometry, MergeOffsetsIndexesAndGivesSourceIds) {
  MeshGeometries src;
  src.setNum(2);
  src[0] = Make({Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0)}, {VecI(0, 1, 2)});
  src[1] = Make({Vec(0, 0, 1), Vec(1, 0, 1), Vec(1, 1, 1), Vec(0, 1, 1)}, {VecI(0, 1, 2)}, {VecI4(0, 1, 2, 3)});
  src[1].addComponents(VTX_NRM | VTX_DUP);
  for (Int i = 0; i < 4; i++) src[1].vtx.nrm[i] = Vec(0, 0, 1), src[1].vtx.dup[i] = i;

  MeshGeometry m;
  m.createMerged(src.data, 2, ~0u, true);
  EXPECT_EQ(m.vtx.count, 7);
  EXPECT_EQ(m.tri.count, 2);
  EXPECT_EQ(m.quad.count, 1);
  EXPECT_EQ(m.tri.ind[1], VecI(3, 4, 5));
  EXPECT_EQ(m.quad.ind[0], VecI4(3, 4, 5, 6));
  EXPECT_EQ(m.tri.id[0], VecI2(0, 0));
  EXPECT_EQ(m.tri.id[1], VecI2(1, 1));
  EXPECT_EQ(m.quad.id[0], VecI2(1, 1));
  EXPECT_FALSE(m.components() & VTX_DUP); // derived data is never merged
  ExpectVec(m.vtx.nrm[0], Vec(0, 0, 0));  // a source without normals gives zeroes
  ExpectVec(m.vtx.nrm[3], Vec(0, 0, 1));
}

TEST(MeshGeometry, FaceIdsSplitIntoParts) {
  MeshGeometry g = Make({Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0), Vec(5, 5, 5)}, {VecI(0, 1, 2), VecI(1, 3, 2)});
  g.addComponents(TRI_ID);
  g.tri.id[0] = VecI2(0, 0);
  g.tri.id[1] = VecI2(2, 2);
  EXPECT_EQ(g.maxFaceId(), 2);
  EXPECT_TRUE(g.usesFaceId(2));
  EXPECT_FALSE(g.usesFaceId(1));
  Mesh mesh;
  g.toMesh(mesh, ~0u);
  ASSERT_EQ(mesh.parts.count, 3);
  EXPECT_EQ(mesh.parts[0].geometry.vtx.count, 3);
  EXPECT_EQ(mesh.parts[1].geometry.tri.count, 0);
  EXPECT_EQ(mesh.parts[2].geometry.tri.ind[0], VecI(0, 2, 1)); // vertexes 1, 3, 2 packed
  ExpectVec(mesh.box.max, Vec(5, 5, 5));
}

TEST(MeshGeometry, PackedIndexWidthFollowsTheLimit) {
  struct Case {
    Int limit, width;
  };
  const Case cases[] = {{256, 8}, {257, 16}, {65536, 16}, {65537, 24}, {16777217, 32}, {0, 32}, {-5, 32}};
  const Int values[3] = {0, 255, 17};
  for (const Case &c : cases) {
    File f;
    f.writeMemory();
    ASSERT_TRUE(SaveIndexes(f, values, 3, c.limit));
    EXPECT_EQ(f.size(), 1 + 3 * c.width / 8) << c.limit;
    f.pos(0);
    EXPECT_EQ(f.getByte(), c.width) << c.limit;
    f.pos(0);
    Int back[3] = {-1, -1, -1};
    ASSERT_TRUE(LoadIndexes(f, back, 3)) << c.limit;
    EXPECT_EQ(back[1], 255);
    EXPECT_EQ(back[2], 17);
  }
}

TEST(MeshGeometry, PackedIndexesRefuseBadStreams) {
  const Byte wide24[] = {24, 0x01, 0x02, 0x03};
  Int v = 0;
  File f(wide24, sizeof(wide24));
  ASSERT_TRUE(LoadIndexes(f, &v, 1));
  EXPECT_EQ(v, 0x030201);
  const Byte badWidth[] = {12, 0, 0};
  File b(badWidth, sizeof(badWidth));
  EXPECT_FALSE(LoadIndexes(b, &v, 1));
  const Byte shortData[] = {16, 0};
  File s(shortData, sizeof(shortData));
  v = 7;
  EXPECT_FALSE(LoadIndexes(s, &v, 1));
  EXPECT_EQ(v, 7);
}

// --- the weld ---

TEST(MeshGeometry, WeldTurnsAQuadWithTwoEqualCornersIntoATriangle) {
  MeshGeometry g = Make({Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0)}, {}, {VecI4(0, 1, 2, 3)});
  g.addComponents(QUAD_NRM | QUAD_ID);
  g.quad.nrm[0] = Vec(0, 0, 1);
  g.quad.id[0] = VecI2(4, 5);
  g.mergeVertexes(0, 0, false);
  EXPECT_EQ(g.vtx.count, 3);
  EXPECT_EQ(g.quad.count, 0);
  ASSERT_EQ(g.tri.count, 1);
  EXPECT_EQ(g.tri.ind[0], VecI(0, 1, 2)); // corners 0, 1 and 3 in quad order
  ExpectVec(g.tri.nrm[0], Vec(0, 0, 1));
  EXPECT_EQ(g.tri.id[0], VecI2(4, 5));
}

TEST(MeshGeometry, WeldWithoutDuplicatesOnlyDropsDerivedArrays) {
  MeshGeometry g = Make({Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0)}, {VecI(0, 1, 2)});
  g.computeAdjacency();
  ASSERT_TRUE(g.components() & TRI_ADJ_FACE);
  g.mergeVertexes(0, EPS, true);
  EXPECT_EQ(g.components() & UInt(GEOM_DERIVED), 0u);
  EXPECT_EQ(g.vtx.count, 3);
  EXPECT_EQ(g.tri.ind[0], VecI(0, 1, 2));
}

TEST(MeshGeometry, WeldKeepsSeamsWhenTextureCoordinatesAreCompared) {
  MeshGeometry g = Make({Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0), Vec(1, 0, 0), Vec(1, 1, 0)},
                        {VecI(0, 1, 2), VecI(3, 4, 2)});
  g.addComponents(VTX_TEX0);
  for (Int i = 0; i < 5; i++) g.vtx.tex0[i] = Vec2(0, 0);
  g.vtx.tex0[3] = Vec2(0.5f, 0);
  MeshGeometry a;
  a.copy(g);
  a.mergeVertexes(VTX_TEX0, EPS, false);
  EXPECT_EQ(a.vtx.count, 5);
  g.mergeVertexes(0, EPS, false);
  EXPECT_EQ(g.vtx.count, 4);
  EXPECT_EQ(g.tri.ind[1], VecI(1, 3, 2));
}

// --- bones ---

TEST(MeshGeometry, RemapBonesThroughAMap) {
  MeshGeometry g;
  g.create(1, 0, 0, 0, VTX_MATRIX);
  g.vtx.matrix[0] = VecB4{{1, 2, 3, 0}};
  Memc<Byte> map;
  map.add(3);
  map.add(255);
  g.remapBones(map);
  EXPECT_EQ(g.vtx.matrix[0], (VecB4{{4, 0, 0, 0}}));
}

// Bones 0..3 in a line of parents: the distance is the difference of the indexes.
Int LineDistance(const void *, Int a, Int b) { return a > b ? a - b : b - a; }

TEST(MeshGeometry, ReduceBoneWeights) {
  Byte m[4];
  Flt blend;
  Memc<BoneWeight> p;
  ReduceBoneWeights(p, m, blend);
  EXPECT_EQ(m[0] | m[1] | m[2] | m[3], 0);
  EXPECT_EQ(blend, 0);

  p.add({2, 0.3f});
  p.add({1, 0.5f});
  ReduceBoneWeights(p, m, blend);
  EXPECT_EQ(m[0], 1);
  EXPECT_EQ(m[1], 2);
  EXPECT_EQ(m[2] | m[3], 0);
  EXPECT_FLOAT_EQ(blend, 0.625f);

  p.del();
  p.add({4, 0.5f});
  ReduceBoneWeights(p, m, blend);
  EXPECT_EQ(m[0], 4);
  EXPECT_EQ(m[1], 4);
  EXPECT_EQ(blend, 0);

  // With a hierarchy the lightest weight goes to its nearest candidate (not the pair just before it).
  p.del();
  p.add({1, 0.4f});
  p.add({4, 0.35f});
  p.add({3, 0.25f});
  ReduceBoneWeights(p, m, blend, LineDistance, nullptr);
  EXPECT_EQ(m[0], 1); // 0.4 + 0.25: bone 1 was the only candidate
  EXPECT_EQ(m[1], 4);
  EXPECT_FLOAT_EQ(blend, 0.65f);
}

TEST(MeshGeometry, VertexLerp) {
  MeshVertex a{}, b{};
  a.nrm = Vec(1, 0, 0);
  b.nrm = Vec(0, 1, 0);
  a.color = Color(0, 10, 255, 255);
  b.color = Color(255, 11, 0, 255);
  a.matrix = VecB4{{1, 5, 0, 0}};
  b.matrix = VecB4{{3, 2, 0, 0}};
  MeshVertex v;
  v.lerp(a, b, 0.5f);
  ExpectVec(v.nrm, Normalize(Vec(1, 1, 0)));
  EXPECT_EQ(v.color, Color(128, 11, 128, 255)); // halves rounded away from zero
  EXPECT_EQ(v.matrix, (VecB4{{3, 5, 0, 0}}));

  // Restricted to some components: those fields as the whole lerp gives them, the others zero.
  a.pos = Vec(1, 2, 3), a.tex0 = Vec2(0.25f, 1), a.tan = Vec(0, 0, 1), a.size = 2;
  b.pos = Vec(-1, 0, 7), b.tex0 = Vec2(0.5f, 0), b.tan = Vec(0, 1, 0), b.size = 4;
  MeshVertex part;
  part.lerp(a, b, 0.3f, VTX_NRM | VTX_TEX0 | VTX_COLOR);
  v.lerp(a, b, 0.3f);
  EXPECT_EQ(std::memcmp(&part.pos, &v.pos, sizeof(Vec)), 0);
  EXPECT_EQ(std::memcmp(&part.nrm, &v.nrm, sizeof(Vec)), 0);
  EXPECT_EQ(std::memcmp(&part.tex0, &v.tex0, sizeof(Vec2)), 0);
  EXPECT_EQ(part.color, v.color);
  EXPECT_EQ(part.tan, Vec(0, 0, 0));
  EXPECT_EQ(part.matrix, (VecB4{{0, 0, 0, 0}}));
  EXPECT_EQ(part.size, 0);
}

// --- normals and tangents ---

TEST(MeshGeometryNormals, UnitQuadFrame) {
  for (Bool byArea : {true, false}) {
    MeshGeometry g = Make({Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, 1, 0), Vec(0, 1, 0)}, {}, {VecI4(0, 1, 2, 3)});
    g.addComponents(VTX_TEX0);
    for (Int i = 0; i < 4; i++) g.vtx.tex0[i] = Vec2(g.vtx.pos[i].x, g.vtx.pos[i].y);
    g.computeNormals(byArea).computeTangents().computeBinormals();
    for (Int i = 0; i < 4; i++) {
      ExpectVec(g.vtx.nrm[i], Vec(0, 0, 1));
      ExpectVec(g.vtx.tan[i], Vec(1, 0, 0));
      ExpectVec(g.vtx.bin[i], Vec(0, 1, 0));
    }
  }
}

TEST(MeshGeometryNormals, DegenerateFacesAddNothing) {
  MeshGeometry g = Make({Vec(0, 0, 0), Vec(1, 0, 0), Vec(2, 0, 0), Vec(9, 9, 9)}, {VecI(0, 1, 2)});
  g.addComponents(VTX_TEX0);
  for (Int i = 0; i < 4; i++) g.vtx.tex0[i] = Vec2(0, 0);
  g.computeTangents();
  for (Int i = 0; i < 4; i++) ExpectVec(g.vtx.nrm[i], Vec(0, 0, 0)), ExpectVec(g.vtx.tan[i], Vec(0, 0, 0));
  MeshGeometry n = Make({Vec(0, 0, 0)}, {});
  n.computeTangents();
  EXPECT_FALSE(n.components() & VTX_TAN);
}

TEST(MeshGeometryNormals, SeamsShareNormalsOnlyThroughTheDuplicateMap) {
  // Two faces folded along x; the shared edge's vertexes are duplicated (1, 2 and 3, 4).
  MeshGeometry g = Make({Vec(0, 0, -1), Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0)},
                        {VecI(0, 1, 2), VecI(3, 5, 4)});
  g.computeNormals();
  EXPECT_NE(g.vtx.nrm[1], g.vtx.nrm[3]);
  ExpectVec(g.vtx.nrm[1], TriangleNormal(g.vtx.pos[0], g.vtx.pos[1], g.vtx.pos[2]));
  g.findDuplicateVertexes().computeNormals();
  EXPECT_EQ(g.vtx.nrm[1], g.vtx.nrm[3]);
  EXPECT_EQ(g.vtx.nrm[2], g.vtx.nrm[4]);
  ExpectVec(g.vtx.nrm[1], Normalize(Vec(0, 1, -1)));
}

TEST(MeshGeometryNormals, AreaAndAngleWeights) {
  // Vertex 0 is shared by a big face in the xy plane and a small one in the xz plane.
  MeshGeometry g = Make({Vec(0, 0, 0), Vec(4, 0, 0), Vec(0, 4, 0), Vec(0, 0, -1)}, {VecI(0, 1, 2), VecI(0, 3, 1)});
  g.computeNormals(true);
  ExpectVec(g.vtx.nrm[0], Normalize(Vec(0, -4, 16))); // twice the areas: 16 and 4
  g.computeNormals(false); // both corners are right angles: equal weights
  ExpectVec(g.vtx.nrm[0], Normalize(Vec(0, -1, 1)));
}

TEST(MeshGeometryNormals, BoxAndRectangle) {
  MeshGeometry g = Make({Vec(1, -2, 3), Vec(-1, 5, 0)}, {});
  Box b;
  ASSERT_TRUE(g.computeBox(b));
  ExpectVec(b.min, Vec(-1, -2, 0));
  ExpectVec(b.max, Vec(1, 5, 3));
  Rectangle r;
  r.fromGeometryXY(g);
  EXPECT_EQ(r.min.x, -1);
  EXPECT_EQ(r.max.y, 5);
  MeshGeometry e;
  EXPECT_FALSE(e.computeBox(b));
  ExpectVec(Box().fromMesh(e).max, Vec(0, 0, 0));
}

// --- duplicates ---

TEST(MeshGeometryWeld, DuplicatesMapToTheFirstRepresentative) {
  const Flt e = 0.01f;
  // A, M, B one epsilon apart: M joins A, B is too far from A and M is no representative.
  MeshGeometry chain = Make({Vec(0, 0, 0), Vec(e, 0, 0), Vec(2 * e, 0, 0)}, {});
  chain.findDuplicateVertexes(0, e * 1.01f);
  EXPECT_EQ(chain.vtx.dup[0], 0);
  EXPECT_EQ(chain.vtx.dup[1], 0);
  EXPECT_EQ(chain.vtx.dup[2], 2);
  // Three within epsilon of each other: all on the first, never a chain.
  MeshGeometry three = Make({Vec(0, 0, 0), Vec(e * 0.4f, 0, 0), Vec(e * 0.8f, 0, 0)}, {});
  three.findDuplicateVertexes(0, e);
  EXPECT_EQ(three.vtx.dup[1], 0);
  EXPECT_EQ(three.vtx.dup[2], 0);
}

TEST(MeshGeometryWeld, DuplicatesAcrossManyCells) {
  // A grid of points, each repeated: every copy finds its original, whichever cell it falls in.
  std::vector<Vec> pos;
  for (Int i = 0; i < 20; i++)
    for (Int j = 0; j < 20; j++) pos.push_back(Vec(Flt(i), Flt(j), Flt((i * j) % 7)));
  const Int n = Int(pos.size());
  for (Int i = 0; i < n; i++) pos.push_back(pos[i]);
  MeshGeometry g = Make(pos, {});
  g.findDuplicateVertexes(0, 0);
  for (Int i = 0; i < n; i++) {
    EXPECT_EQ(g.vtx.dup[i], i);
    EXPECT_EQ(g.vtx.dup[n + i], i);
  }
}

TEST(MeshGeometryWeld, ExactSearchAgreesWithTheGrid) {
  // Shuffled copies of a few hundred points, +0 and -0 among them: the map is the same whether the
  // positions are compared exactly or within a tolerance far below their spacing.
  std::vector<Vec> pos;
  UInt s = 12345;
  auto next = [&s] { return s = s * 1103515245u + 12345u, Int((s >> 16) % 300); };
  for (Int i = 0; i < 3000; i++) {
    Int k = next();
    pos.push_back(Vec(Flt(k % 10) * 0.25f, Flt(k / 10 % 10) * 0.5f, k % 7 ? Flt(k / 100) : (k % 2 ? -0.0f : 0.0f)));
  }
  MeshGeometry exact = Make(pos, {}), grid = Make(pos, {});
  exact.findDuplicateVertexes(0, 0);
  grid.findDuplicateVertexes(0, 1e-6f);
  EXPECT_EQ(std::memcmp(exact.vtx.dup, grid.vtx.dup, pos.size() * 4), 0);
}

// The search as its rules read, walked plainly: every cell's vertexes in index order, the visited
// neighbours from the last listed to the first and the own cell last, each cell's vertexes from
// its last, representatives only. The grid is the one the weld builds.
std::vector<Int> PlainDuplicates(const MeshGeometry &g, Flt eps) {
  const Int n = g.vtx.count;
  Box box;
  g.computeBox(box);
  BoxGrid grid;
  grid.create(box, n);
  VecI cells = grid.cells;
  for (Int a = 0; a < 3; a++) {
    const Flt size = (&box.max.x)[a] - (&box.min.x)[a];
    if (size / (&cells.x)[a] < eps) (&cells.x)[a] = Max(1, Int(size / eps));
  }
  if (cells != grid.cells) grid.set(box, cells);
  auto index = [&](const VecI &c) { return c.x + c.y * grid.cells.x + c.z * grid.cells.x * grid.cells.y; };
  std::vector<std::vector<Int>> lists(size_t(grid.cells.x * grid.cells.y * grid.cells.z));
  for (Int i = 0; i < n; i++) lists[size_t(index(grid.cell(g.vtx.pos[i])))].push_back(i);
  auto same = [&](Int a, Int b) {
    const Vec &p = g.vtx.pos[a], &q = g.vtx.pos[b];
    if (std::fabs(p.x - q.x) > eps || std::fabs(p.y - q.y) > eps || std::fabs(p.z - q.z) > eps) return false;
    if (g.vtx.nrm && (std::fabs(g.vtx.nrm[a].x - g.vtx.nrm[b].x) > EPS || std::fabs(g.vtx.nrm[a].y - g.vtx.nrm[b].y) > EPS ||
                      std::fabs(g.vtx.nrm[a].z - g.vtx.nrm[b].z) > EPS))
      return false;
    return !g.vtx.tex0 ||
           (std::fabs(g.vtx.tex0[a].x - g.vtx.tex0[b].x) <= EPS && std::fabs(g.vtx.tex0[a].y - g.vtx.tex0[b].y) <= EPS);
  };
  static const Int Near[13][3] = {{-1, 0, 0}, {1, -1, 0}, {0, -1, 0}, {-1, -1, 0}, {1, 1, -1}, {0, 1, -1}, {-1, 1, -1},
                                  {1, 0, -1}, {0, 0, -1}, {-1, 0, -1}, {1, -1, -1}, {0, -1, -1}, {-1, -1, -1}};
  std::vector<Int> dup(static_cast<size_t>(n));
  for (Int i = 0; i < n; i++) dup[size_t(i)] = i;
  for (Int z = 0; z < grid.cells.z; z++)
    for (Int y = 0; y < grid.cells.y; y++)
      for (Int x = 0; x < grid.cells.x; x++) {
        const std::vector<Int> &own = lists[size_t(index(VecI(x, y, z)))];
        for (size_t j = 0; j < own.size(); j++) {
          const Int v = own[j];
          Int found = -1;
          for (Int k = 12; k >= 0 && found < 0; k--) {
            const VecI c(x + Near[k][0], y + Near[k][1], z + Near[k][2]);
            if (c.x < 0 || c.y < 0 || c.z < 0 || c.x >= grid.cells.x || c.y >= grid.cells.y) continue;
            const std::vector<Int> &l = lists[size_t(index(c))];
            for (size_t e = l.size(); e-- > 0 && found < 0;)
              if (dup[size_t(l[e])] == l[e] && same(v, l[e])) found = l[e];
          }
          for (size_t e = j; e-- > 0 && found < 0;)
            if (dup[size_t(own[e])] == own[e] && same(v, own[e])) found = own[e];
          if (found >= 0) dup[size_t(v)] = found;
        }
      }
  return dup;
}

TEST(MeshGeometryWeld, TheSearchAgreesWithThePlainWalkOfTheGrid) {
  // A cut ball's corners before their weld (shared corners repeated, normals and texture
  // coordinates compared), and a jittered cloud of near and chained points.
  Mesh ball, cut;
  ball.createParts(1);
  ball.parts[0].geometry.createBall(Ball(1, Vec(0, 0, 0)), VTX_NRM | VTX_TEX0, 64, 64).splitQuads(2);
  ball.computeBox();
  const Plane planes[] = {Plane(Vec(-0.4f, 0, 0), Vec(-1, 0, 0)), Plane(Vec(0.45f, 0, 0), Vec(1, 0, 0)),
                          Plane(Vec(0, -0.5f, 0), Vec(0, -1, 0)), Plane(Vec(0, 0.35f, 0), Vec(0, 1, 0))};
  ClipMesh(ball, nullptr, cut, planes, 4, VTX_ALL, -1);
  ASSERT_EQ(cut.parts.count, 1);
  MeshGeometry corners;
  corners.copy(cut.parts[0].geometry, ~0u);
  ASSERT_GT(corners.vtx.count, 1000);

  std::vector<Vec> pos;
  UInt s = 99;
  auto next = [&s] { return s = s * 1103515245u + 12345u, Flt((s >> 8) & 0xFFFF) / 65536; };
  for (Int i = 0; i < 4000; i++) {
    const Vec base(Flt(Int(next() * 12)) * 0.02f, Flt(Int(next() * 12)) * 0.02f, Flt(Int(next() * 3)));
    pos.push_back(base + Vec(next(), next(), next()) * 0.015f);
  }
  MeshGeometry cloud = Make(pos, {});
  cloud.addComponents(VTX_TEX0);
  for (Int i = 0; i < cloud.vtx.count; i++) cloud.vtx.tex0[i] = Vec2(Flt(i % 3 == 0), 0);

  struct Case {
    MeshGeometry *g;
    Flt eps;
  };
  for (const Case &c : {Case{&corners, 0.000035f}, Case{&cloud, 0.01f}}) {
    const std::vector<Int> plain = PlainDuplicates(*c.g, c.eps);
    c.g->findDuplicateVertexes(VTX_ALL, c.eps);
    Int merged = 0;
    for (Int i = 0; i < c.g->vtx.count; i++) {
      EXPECT_EQ(c.g->vtx.dup[i], plain[size_t(i)]) << i;
      merged += plain[size_t(i)] != i;
    }
    EXPECT_GT(merged, c.g->vtx.count / 10);
  }
}

// --- adjacency ---

TEST(MeshGeometryWeld, AdjacencyOfTwoOneAndThreeFaces) {
  // Two triangles across the edge 1-2, the others borders.
  MeshGeometry g = Make({Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0), Vec(1, 1, 0)}, {VecI(0, 1, 2), VecI(1, 3, 2)});
  g.computeAdjacency();
  EXPECT_EQ(g.edge.count, 5);
  EXPECT_EQ(g.tri.adjFace[0], VecI(-1, 1, -1));
  EXPECT_EQ(g.tri.adjFace[1], VecI(-1, -1, 0));
  const Int shared = g.tri.adjEdge[0].y;
  EXPECT_EQ(g.tri.adjEdge[1].z, shared);
  EXPECT_EQ(g.edge.adjFace[shared], VecI2(0, 1));
  for (Int i = 0; i < g.edge.count; i++) {
    if (i != shared) {
      EXPECT_EQ(g.edge.adjFace[i].y, -1);
    }
  }

  // Three faces on one edge (0-1): one pair is linked, the third face's side is a border.
  MeshGeometry fin = Make({Vec(0, 0, 0), Vec(0, 0, 1), Vec(1, 0, 0), Vec(-1, 0.1f, 0), Vec(0, 1, 0)},
                          {VecI(0, 1, 2), VecI(1, 0, 3), VecI(1, 0, 4)});
  fin.computeAdjacency();
  Int pairs = 0, borders = 0;
  for (Int i = 0; i < fin.edge.count; i++) (fin.edge.adjFace[i].y >= 0 ? pairs : borders)++;
  EXPECT_EQ(pairs, 1);
  EXPECT_EQ(borders, 9 - 2);
  // Around 0 -> 1, counted from triangle 0's own third vertex, triangle 1 turns furthest.
  EXPECT_EQ(fin.tri.adjFace[0].x, 1);
  EXPECT_EQ(fin.tri.adjFace[1].x, 0);
  EXPECT_EQ(fin.tri.adjFace[2].x, -1);
}

TEST(MeshGeometryWeld, AdjacencyBetweenATriangleAndAQuad) {
  MeshGeometry g = Make({Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, 1, 0), Vec(0, 1, 0), Vec(2, 0, 0)}, {VecI(1, 4, 2)},
                        {VecI4(0, 1, 2, 3)});
  g.computeAdjacency();
  EXPECT_EQ(g.tri.adjFace[0].z, Int(FACE_QUAD));
  EXPECT_EQ(g.quad.adjFace[0].y, 0);
  EXPECT_EQ(g.edge.count, 6);
}

// --- quads ---

TEST(MeshGeometryWeld, JoiningPrefersTheLongerEdgeAndKeepsSeamsAndConvexity) {
  // Triangle 0 could join 1 (across its long edge 1-2) or 2 (across the short edge 0-1).
  MeshGeometry g = Make({Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 3, 0), Vec(1, 3, 0), Vec(0.5f, -0.5f, 0)},
                        {VecI(0, 1, 2), VecI(1, 3, 2), VecI(1, 0, 4)});
  g.joinTrianglesToQuads(0.999f);
  ASSERT_EQ(g.quad.count, 1);
  ASSERT_EQ(g.tri.count, 1);
  EXPECT_EQ(g.quad.ind[0], VecI4(3, 2, 0, 1));
  EXPECT_EQ(g.tri.ind[0], VecI(1, 0, 4));
  EXPECT_EQ(g.components() & ~UInt(EDGE_IND | EDGE_ADJ_FACE), UInt(VTX_POS | TRI_IND | QUAD_IND));

  // The same square with the shared edge's ends duplicated: adjacent, but across a seam.
  MeshGeometry seam = Make({Vec(0, 0, 0), Vec(1, 0, 0), Vec(0, 1, 0), Vec(1, 0, 0), Vec(1, 1, 0), Vec(0, 1, 0)},
                           {VecI(0, 1, 2), VecI(3, 4, 5)});
  seam.findDuplicateVertexes().joinTrianglesToQuads(0.999f);
  EXPECT_EQ(seam.tri.adjFace[0].y, 1);
  EXPECT_EQ(seam.quad.count, 0);

  // A coplanar pair making a dart (non-convex): the ends of the shared edge lie on one side.
  MeshGeometry dart = Make({Vec(0, 0, 0), Vec(2, 0, 0), Vec(0.5f, 0.5f, 0), Vec(0, 2, 0)},
                           {VecI(0, 1, 2), VecI(0, 2, 3)});
  dart.joinTrianglesToQuads(0.999f);
  EXPECT_EQ(dart.quad.count, 0);
}

TEST(MeshGeometryWeld, SplitQuadsByFlatness) {
  MeshGeometry g = Make({Vec(0, 0, 0), Vec(1, 0, 0), Vec(1, 1, 0), Vec(0, 1, 0), Vec(2, 0, 0), Vec(2, 1, 1)}, {},
                        {VecI4(0, 1, 2, 3), VecI4(1, 4, 5, 2)});
  g.addComponents(QUAD_FLAG | QUAD_ID);
  g.quad.flag[0] = 3, g.quad.flag[1] = 5;
  g.quad.id[0] = VecI2(1, 1), g.quad.id[1] = VecI2(2, 2);
  MeshGeometry all;
  all.copy(g);
  g.splitQuads(1.0f);
  ASSERT_EQ(g.quad.count, 1);
  EXPECT_EQ(g.quad.ind[0], VecI4(0, 1, 2, 3));
  EXPECT_EQ(g.quad.flag[0], 3);
  ASSERT_EQ(g.tri.count, 2);
  EXPECT_EQ(g.tri.ind[0], VecI(1, 4, 2));
  EXPECT_EQ(g.tri.ind[1], VecI(2, 4, 5));
  EXPECT_EQ(g.tri.flag[1], 5);
  EXPECT_EQ(g.tri.id[0], VecI2(2, 2));
  all.splitQuads(2);
  EXPECT_EQ(all.quad.count, 0);
  EXPECT_EQ(all.tri.count, 4);
}

} // namespace
} // namespace KV
