// The system-memory mesh: adjacency across welded positions, attribute grouping with the table,
// and the vertex-cache optimiser keeping the triangles while cutting FIFO misses.
#include "port/gpu/SystemMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace KV {
namespace {

const GPU::VertexElement PositionOnly[] = {{0, GPU::DECL_FLOAT3, GPU::USAGE_POSITION, 0, 0}};

void SetPos(GPU::SystemMesh &m, Int v, Flt x, Flt y) {
  Flt p[3] = {x, y, 0};
  std::memcpy(m.vertexes() + v * m.stride(), p, 12);
}

TEST(SystemMesh, AdjacencyJoinsEdgesOfEqualPositions) {
  // Two triangles over the square's diagonal; the second has its own copies of the diagonal's ends,
  // off by less than the epsilon.
  GPU::SystemMesh m;
  ASSERT_TRUE(m.create(2, 6, PositionOnly, 1));
  EXPECT_EQ(m.stride(), 12);
  SetPos(m, 0, 0, 0), SetPos(m, 1, 1, 0), SetPos(m, 2, 1, 1);
  SetPos(m, 3, 0.00001f, 0), SetPos(m, 4, 1, 1.00002f), SetPos(m, 5, 0, 1);
  const UInt ind[6] = {0, 1, 2, 3, 4, 5};
  std::memcpy(m.indexes(), ind, sizeof(ind));
  std::vector<UInt> adj;
  ASSERT_TRUE(m.generateAdjacency(0.000035f, adj));
  EXPECT_EQ(adj, (std::vector<UInt>{GPU::NO_FACE, GPU::NO_FACE, 1, 0, GPU::NO_FACE, GPU::NO_FACE}));
  ASSERT_TRUE(m.generateAdjacency(0.000001f, adj));
  EXPECT_EQ(std::count(adj.begin(), adj.end(), GPU::NO_FACE), 6);
}

TEST(SystemMesh, SortingGroupsFacesByAttributeWithoutSplittingVertexes) {
  // A fan of 8 triangles around vertex 0 with alternating attributes: the centre is shared by both.
  GPU::SystemMesh m;
  ASSERT_TRUE(m.create(8, 10, PositionOnly, 1));
  for (Int t = 0; t < 8; t++) {
    const UInt f[3] = {0, UInt(t + 1), UInt(t + 2)};
    std::memcpy(m.indexes() + t * 3, f, 12);
    m.attributes()[t] = UInt(t % 2 ? 3 : 1);
  }
  for (Int v = 0; v < 10; v++) SetPos(m, v, Flt(v), Flt(v * v));
  ASSERT_TRUE(m.optimizeInPlace(true));
  EXPECT_EQ(m.vertexCount(), 10);
  const std::vector<GPU::AttributeRange> &table = m.attributeTable();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].attribute, 1u);
  EXPECT_EQ(table[0].faceStart, 0u);
  EXPECT_EQ(table[0].faceCount, 4u);
  EXPECT_EQ(table[1].attribute, 3u);
  EXPECT_EQ(table[1].faceStart, 4u);
  EXPECT_EQ(table[0].vertexStart, 0u);
  // The vertexes moved with their indexes: every face still has the centre (x 0) first or after a turn.
  for (Int t = 0; t < 8; t++) {
    Int zeros = 0;
    for (Int k = 0; k < 3; k++) {
      Flt x;
      std::memcpy(&x, m.vertexes() + m.indexes()[t * 3 + k] * 12, 4);
      zeros += x == 0;
    }
    EXPECT_EQ(zeros, 1);
  }
  UInt bad[3] = {0, 1, 99};
  std::memcpy(m.indexes(), bad, 12);
  EXPECT_FALSE(m.optimizeInPlace(false));
}

TEST(SystemMesh, OptimiserKeepsTrianglesAndCutsMisses) {
  const Int side = 40;
  std::vector<UInt> ind;
  for (Int y = 0; y + 1 < side; y++)
    for (Int x = 0; x + 1 < side; x++) {
      UInt a = UInt(y * side + x), b = a + 1, c = a + UInt(side), d = c + 1;
      ind.insert(ind.end(), {a, b, d, a, d, c});
    }
  const Int tris = Int(ind.size() / 3);
  for (Int t = tris - 1; t > 0; t--)
    for (Int k = 0; k < 3; k++) std::swap(ind[size_t(t * 3 + k)], ind[size_t((t * 7919) % (t + 1) * 3 + k)]);
  std::vector<UInt> opt = ind;
  GPU::OptimizeVertexCache(opt.data(), tris, side * side);
  auto canonical = [](std::vector<UInt> v) {
    std::vector<std::array<UInt, 3>> out;
    for (size_t i = 0; i < v.size(); i += 3) {
      std::array<UInt, 3> t = {v[i], v[i + 1], v[i + 2]};
      std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
      out.push_back(t);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(canonical(opt), canonical(ind));
  Int before = GPU::CountCacheMisses(ind.data(), Int(ind.size()), side * side, 32);
  Int after = GPU::CountCacheMisses(opt.data(), Int(opt.size()), side * side, 32);
  EXPECT_LT(after * 3, before);
  EXPECT_LT(Dbl(after) / tris, 0.75); // a grid's ideal is 0.5
  // The miss count itself: 0 1 2 0 3 in a cache of 2 misses on 0 the second time.
  const UInt seq[5] = {0, 1, 2, 0, 3};
  EXPECT_EQ(GPU::CountCacheMisses(seq, 5, 4, 2), 5);
  EXPECT_EQ(GPU::CountCacheMisses(seq, 5, 4, 3), 4);
}

} // namespace
} // namespace KV
