// Animation keys: tangents, sampling (before, between and after keys, the loop wrap, linear and
// cubic), reduction, rotation conversion and the per-key edits.
#include "mesh/AnimationKeys.h"

#include "math/ScalarVec.h"

#include "SkelTestUtil.h"

#include <gtest/gtest.h>

using namespace KV;
using namespace KV::Test;

namespace {

void AddPos(AnimationKeys &k, Flt time, const Vec &pos) {
  k.poss.setNum(k.poss.count + 1);
  k.poss[k.poss.count - 1] = {time, pos, Vec(0, 0, 0)};
}
void AddOrient(AnimationKeys &k, Flt time, const Vec &dir, const Vec &perp) {
  k.orns.setNum(k.orns.count + 1);
  OrientKey &o = k.orns[k.orns.count - 1];
  o.time = time;
  o.orn = Orientation(dir, perp);
  o.tan.zero();
}

Flt PosX(const AnimationKeys &k, Flt t, Bool loop, Bool linear, Flt length) {
  Vec v(-99, -99, -99);
  EXPECT_TRUE(k.samplePos(v, {loop, linear, length, t}));
  return v.x;
}

// --- tangents ---

TEST(AnimationKeys, TangentsFollowNeighboursAndVanishAtOpenEnds) {
  AnimationKeys k;
  AddOrient(k, 0, Vec(0, 0, 1), Vec(0, 1, 0));
  AddOrient(k, 1, Vec(0, 1, 0), Vec(0, 0, -1));
  AddOrient(k, 2, Vec(1, 0, 0), Vec(0, 1, 0));
  AddPos(k, 0, Vec(0, 0, 0));
  AddPos(k, 1, Vec(1, 0, 0));
  AddPos(k, 2, Vec(5, 2, 0));
  k.computeTangents(false);
  ExpectNear(k.orns[0].tan.dir, Vec(0, 0, 0), 0);
  ExpectNear(k.orns[2].tan.perp, Vec(0, 0, 0), 0);
  // The dirs of keys 0 and 2 are a right angle apart: (b - a) times (0.5 + 0.31753802 / 4).
  ExpectNear(k.orns[1].tan.dir, Vec(1, 0, -1) * (0.5f + 0.31753802f * 0.25f));
  ExpectNear(k.orns[1].tan.perp, Vec(0, 0, 0)); // equal perps
  ExpectNear(k.poss[1].tan, Vec(2.5f, 1, 0));
  ExpectNear(k.poss[0].tan, Vec(0, 0, 0), 0);
  k.computeTangents(true); // the first key now sees the last one before it
  ExpectNear(k.poss[0].tan, Vec(-2, -1, 0));

  AnimationKeys two;
  AddPos(two, 0, Vec(0, 0, 0));
  AddPos(two, 1, Vec(3, 0, 0));
  two.computeTangents(true); // prev and next are the same key
  ExpectNear(two.poss[0].tan, Vec(0, 0, 0), 0);
  ExpectNear(two.poss[1].tan, Vec(0, 0, 0), 0);
}

// --- sampling ---

TEST(AnimationKeys, SamplingBeforeBetweenAndAfterTheKeys) {
  AnimationKeys k;
  AddPos(k, 1, Vec(0, 0, 0));
  AddPos(k, 2, Vec(2, 0, 0));
  AddPos(k, 4, Vec(4, 0, 0));
  struct Case { Flt t, linear; };
  const Case cases[] = {{0.5f, 0}, {1, 0}, {1.5f, 1}, {3, 3}, {4, 4}, {9, 4}};
  for (const Case &c : cases) EXPECT_FLOAT_EQ(PosX(k, c.t, false, true, 5), c.linear) << c.t;
  k.computeTangents(false); // tangents 0, 2, 0
  const Flt f = 0.5f, f2 = f * f, f3 = f2 * f;
  EXPECT_FLOAT_EQ(PosX(k, 1.5f, false, false, 5), 2 * (3 * f2 - 2 * f3) + 2 * (f3 - f2));
  AnimationKeys none;
  Vec v;
  EXPECT_FALSE(none.samplePos(v, {false, true, 1, 0}));
  AnimationKeys one;
  AddPos(one, 3, Vec(7, 0, 0));
  EXPECT_FLOAT_EQ(PosX(one, 0, true, false, 5), 7);
}

TEST(AnimationKeys, LoopsWrapFromTheLastKeyToTheFirst) {
  AnimationKeys k;
  AddPos(k, 1, Vec(0, 0, 0));
  AddPos(k, 4, Vec(3, 0, 0));
  // Span from 4 across the length 5 to 1: 2 seconds.
  EXPECT_FLOAT_EQ(PosX(k, 4.5f, true, true, 5), 2.25f);
  EXPECT_FLOAT_EQ(PosX(k, 0.5f, true, true, 5), 0.75f);
  EXPECT_FLOAT_EQ(PosX(k, 2.5f, true, true, 5), 1.5f);
  // A first key at 0 sampled at 0 ends the wrap segment: frac 1, its own value.
  AnimationKeys zero;
  AddPos(zero, 0, Vec(10, 0, 0));
  AddPos(zero, 3, Vec(13, 0, 0));
  EXPECT_FLOAT_EQ(PosX(zero, 0, true, true, 5), 10);
  EXPECT_FLOAT_EQ(PosX(zero, 0, true, false, 5), 10);
  // Keys at 0 and at the length: the wrap span is 0, frac 0, the last key's value.
  AnimationKeys span0;
  AddPos(span0, 0, Vec(1, 0, 0));
  AddPos(span0, 5, Vec(6, 0, 0));
  EXPECT_FLOAT_EQ(PosX(span0, 0, true, true, 5), 6);
}

TEST(AnimationKeys, OrientationsBlendAndComeOutOrthonormal) {
  AnimationKeys k;
  AddOrient(k, 0, Vec(0, 0, 1), Vec(0, 1, 0));
  AddOrient(k, 1, Vec(1, 0, 0), Vec(0, 1, 0));
  Orientation o;
  ASSERT_TRUE(k.sample(o, {false, true, 1, 0.5f}));
  ExpectNear(o.dir, Normalize(Vec(1, 0, 1)));
  ExpectNear(o.perp, Vec(0, 1, 0));
  ASSERT_TRUE(k.sample(o, {false, false, 1, 2}));
  ExpectNear(o.dir, Vec(1, 0, 0), 0);
}

// --- reduction ---

TEST(AnimationKeys, ReduceRemovesKeysWithinTolerance) {
  AnimationKeys k;
  for (Int i = 0; i < 10; i++) AddPos(k, Flt(i), Vec(i < 5 ? 1.f : 2.f, 0, 0));
  k.reduce(0, 0, 0, 0); // only keys equal to all compared neighbours (two on each side) go
  const Flt kept[] = {0, 3, 4, 5, 6, 9};
  ASSERT_EQ(k.poss.count, 6);
  for (Int i = 0; i < 6; i++) EXPECT_EQ(k.poss[i].time, kept[i]) << i;

  AnimationKeys zeros;
  for (Int i = 0; i < 5; i++) AddPos(zeros, Flt(i), Vec(0, 0, 0));
  zeros.reduce(0, 0, 0, 0);
  EXPECT_EQ(zeros.poss.count, 0);

  AnimationKeys line; // within 0.01 of each other: the walk leaves the ends, then one
  for (Int i = 0; i < 4; i++) AddPos(line, Flt(i), Vec(0.001f * i, 0, 0));
  line.reduce(0, 0.01f, 0, 0);
  EXPECT_EQ(line.poss.count, 0); // the last one is near zero too

  AnimationKeys single;
  single.scales.setNum(1);
  single.scales[0] = {0, Vec(0.00001f, 0, 0), Vec(0, 0, 0)};
  AddOrient(single, 0, Vec(0, 0, 1), Vec(0, 1, 0));
  single.vec4s.setNum(1);
  single.vec4s[0] = {0, Vec4(1, 1, 1, 1.005f), Vec4(0, 0, 0, 0)};
  single.reduce(10, 0, 0.0002f, 0.01f);
  EXPECT_EQ(single.scales.count, 0);
  EXPECT_EQ(single.vec4s.count, 0);
  EXPECT_EQ(single.orns.count, 1); // a single orientation always stays
}

// --- conversion and edits ---

TEST(AnimationKeys, ZeroRotationsConvertToTheRestOrientationInParentSpace) {
  Skeleton s;
  s.setBoneCount(2);
  s.bones[0].dir = Vec(0, 1, 0);
  s.bones[0].perp = Vec(0, 0, -1);
  s.bones[1].parent = 0;
  s.bones[1].dir = Normalize(Vec(1, 1, 0));
  s.bones[1].perp = Vec(0, 0, 1);
  AnimationKeys k;
  k.rots.setNum(2);
  k.rots[0] = {0, Vec(0, 0, 0), 0, Vec(0, 0, 0), 0};
  k.rots[1] = {1, Vec(0, 0, 0), 0, Vec(0, 0, 0), 0};
  AnimationKeys rootKeys = k;
  k.convertRotations(s, 1, false);
  ASSERT_EQ(k.orns.count, 2);
  EXPECT_EQ(k.rots.count, 0);
  Orientation back = k.orns[1].orn;
  back.mul(Matrix3x3::fromOrientation(s.bones[0])); // parent space to skeleton space
  ExpectNear(back.dir, s.bones[1].dir);
  ExpectNear(back.perp, s.bones[1].perp);
  rootKeys.convertRotations(s, -1, false);
  ExpectNear(rootKeys.orns[0].orn.dir, Vec(0, 0, 1));
  ExpectNear(rootKeys.orns[0].orn.perp, Vec(0, 1, 0));
  AnimationKeys past = AnimationKeys(rootKeys);
  past.rots.setNum(1);
  past.rots[0] = {0, Vec(1, 0, 0), 0, Vec(0, 0, 0), 0};
  past.convertRotations(s, 5, false); // no such bone: kept as they are
  EXPECT_EQ(past.rots.count, 1);
}

TEST(AnimationKeys, EditsMirrorScaleSortAndRemove) {
  AnimationKeys k;
  AddPos(k, 2, Vec(1, 2, 3));
  AddPos(k, 1, Vec(4, 5, 6));
  k.rots.setNum(1);
  k.rots[0] = {0, Vec(1, 2, 3), 0.5f, Vec(1, 1, 1), 1};
  k.sortByTime();
  EXPECT_EQ(k.poss[0].time, 1);
  k.mirrorX();
  ExpectNear(k.poss[0].pos, Vec(-4, 5, 6), 0);
  ExpectNear(k.rots[0].axis, Vec(1, -2, -3), 0);
  EXPECT_EQ(k.rots[0].roll, -0.5f);
  k.scalePositions(2);
  ExpectNear(k.poss[1].pos, Vec(-2, 4, 6), 0);
  k.scaleTime(3);
  EXPECT_EQ(k.poss[1].time, 6);
  k.removePositionKey(5);
  k.removePositionKey(0);
  ASSERT_EQ(k.poss.count, 1);
  EXPECT_EQ(k.poss[0].time, 6);
}

} // namespace
