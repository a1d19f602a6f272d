// The geometry's constructions that take a skeleton or a posed instance: the same answers as the
// forms that take their matrices and distances directly.
#include "math/Ball.h"
#include "math/Box.h"
#include "math/Random.h"
#include "mesh/AnimatedSkeleton.h"
#include "mesh/Mesh.h"
#include "mesh/MeshGeometry.h"

#include "SkelTestUtil.h"

#include <gtest/gtest.h>

namespace KV {
namespace {

TEST(MeshSkeleton, ReduceBoneWeightsByTheSkeletonsDistances) {
  Skeleton chain;
  KV::Test::MakeChain(chain, 4, 1);
  auto reduce = [](const Skeleton *skel, Byte m[4]) {
    Memc<BoneWeight> p;
    p.add({1, 0.4f});
    p.add({4, 0.35f});
    p.add({3, 0.25f});
    Flt blend;
    ReduceBoneWeights(p, m, blend, skel);
    return blend;
  };
  Byte m[4];
  EXPECT_FLOAT_EQ(reduce(&chain, m), 0.65f); // the lightest went to bone 1, its only candidate
  EXPECT_EQ(m[0], 1);
  EXPECT_EQ(m[1], 4);
  EXPECT_FLOAT_EQ(reduce(nullptr, m), 0.4f / 0.75f); // without a skeleton it is dropped
}

TEST(MeshSkeleton, PosedConstructionsReadTheInstancesMatrices) {
  Skeleton chain;
  KV::Test::MakeChain(chain, 2, 1);
  Matrix initial;
  initial.setScalePosition(2, Vec(1, 0, 0));
  SkelInstance skel;
  skel.create(&chain, 1, initial);
  skel.root.matrix = initial;
  skel.bones[0].matrix.setPosition(Vec(0, 5, 0));
  skel.bones[1].matrix.setPosition(Vec(0, 0, 7));

  const Box box(Vec(0, 0, 0), Vec(1, 1, 1));
  Ball a, b;
  a.fromBoxMatrix(box, skel);
  b.fromBoxMatrix(box, initial);
  EXPECT_EQ(a.radius, b.radius);
  EXPECT_EQ(a.pos, b.pos);

  Mesh mesh;
  mesh.createParts(1);
  MeshGeometry &g = mesh.parts[0].geometry;
  g.createBox(box);
  g.addComponents(VTX_MATRIX | VTX_BLEND);
  for (Int i = 0; i < g.vtx.count; i++) g.vtx.matrix[i] = VecB4{{Byte(1 + i % 2), 0, 0, 0}}, g.vtx.blend[i] = 1;
  Matrix bones[2] = {skel.bones[0].matrix, skel.bones[1].matrix};
  RandomGenerator r1, r2, r3, r4;
  r1.seed(4, 5, 6);
  r2.seed(4, 5, 6);
  r3.seed(4, 5, 6);
  r4.seed(4, 5, 6);
  for (Int i = 0; i < 50; i++) {
    EXPECT_EQ(r1.pointOnMesh(mesh, &skel), r2.pointOnMesh(mesh, bones, 2, initial)) << i;
    EXPECT_EQ(r3.pointOnMesh(mesh, nullptr), r4.pointOnMesh(mesh)) << i;
  }
}

} // namespace
} // namespace KV
