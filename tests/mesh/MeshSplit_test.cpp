// Large meshes split by halves: pieces over the face limit are cut across their longest axis in a
// bounded number of passes; small or short pieces stay whole.
#include "mesh/MeshClip.h"

#include <gtest/gtest.h>

namespace KV {
namespace {

// One part of w x d unit squares of two triangles on the ground, x 0..w, z 0..d.
void Grid(Mesh &mesh, Int w, Int d) {
  mesh.createParts(1);
  MeshGeometry &g = mesh.parts[0].geometry;
  g.create((w + 1) * (d + 1), 0, 2 * w * d, 0, VTX_POS | TRI_IND);
  for (Int z = 0; z <= d; z++)
    for (Int x = 0; x <= w; x++) g.vtx.pos[z * (w + 1) + x] = Vec(Flt(x), 0, Flt(z));
  for (Int z = 0; z < d; z++)
    for (Int x = 0; x < w; x++) {
      const Int a = z * (w + 1) + x;
      g.tri.ind[2 * (z * w + x)] = VecI(a, a + w + 1, a + w + 2);
      g.tri.ind[2 * (z * w + x) + 1] = VecI(a, a + w + 2, a + 1);
    }
  mesh.computeBox();
}

Int Faces(const Mems<Mesh> &list) {
  Int n = 0;
  for (Int i = 0; i < list.count; i++) n += list[i].faceCount();
  return n;
}

TEST(MeshSplit, HalvesUntilUnderTheLimit) {
  Mems<Mesh> list;
  list.setNum(1);
  Grid(list[0], 16, 4); // 128 faces, 16 long
  SplitLargeMeshes(list, 40, 4, 3, ~0u, 0.000035f);
  ASSERT_EQ(list.count, 4);
  EXPECT_EQ(Faces(list), 128);
  for (Int i = 0; i < list.count; i++) {
    EXPECT_EQ(list[i].faceCount(), 32) << i;
    list[i].computeBox();
    EXPECT_NEAR(list[i].box.size().x, 4, 1e-4f) << i;
  }
}

TEST(MeshSplit, LimitsOfSizeAndPasses) {
  struct Case {
    Int maxFaces;
    Flt minExtent;
    Int passes, pieces;
  } cases[] = {
      {40, 100, 3, 1}, // too short to split
      {128, 4, 3, 1},  // not over the limit
      {1, 4, 2, 4},    // two passes: at most four pieces
      {1, 4, 3, 8},    // three passes: eight 2 x 4 pieces
  };
  for (const Case &c : cases) {
    Mems<Mesh> list;
    list.setNum(1);
    Grid(list[0], 16, 4);
    SplitLargeMeshes(list, c.maxFaces, c.minExtent, c.passes, ~0u, 0.000035f);
    EXPECT_EQ(list.count, c.pieces) << c.maxFaces << " " << c.passes;
    EXPECT_EQ(Faces(list), 128);
  }
}

} // namespace
} // namespace KV
