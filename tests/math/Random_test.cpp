/*
 * Checks a generator whose whole state is three words: its raw sequence, the integer and float
 * draws built on it, and the order in which a vector draw uses values. The usual method is to copy
 * a seeded generator, call the derived draw on one copy and replay plain draws on the other.
 * Matching results confirm the formula, and matching final states confirm how many values were
 * consumed. Two searched seeds force the first raw value to its lowest or highest, so the ends of
 * float ranges are reached directly.
 */
#include "math/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <type_traits>

using namespace KV;

namespace {

// Taken during static initialisation, before any test draws from the global.
const RandomGenerator InitialGlobal = RandomGen;

// Seeds whose first raw value is 0 and 0xFFFFFFFF (found by searching the third word).
const UInt SEED_FIRST_ZERO = 0xB06BA1F3;
// Both constants work only as the third word, with the first two words zero, and only for the
// first draw.
const UInt SEED_FIRST_ONES = 0xE7D2FC47;

RandomGenerator Seeded(UInt s0, UInt s1, UInt s2) {
  RandomGenerator g;
  g.seed(s0, s1, s2);
  return g;
}

Bool SameState(const RandomGenerator &a, const RandomGenerator &b) {
  return a.s0 == b.s0 && a.s1 == b.s1 && a.s2 == b.s2;
}

} // namespace

static_assert(std::is_trivially_copyable<RandomGenerator>::value && sizeof(RandomGenerator) == 12,
              "the generator is three words that callers save and restore");

TEST(Random, GlobalStartsZero) {
  EXPECT_EQ(InitialGlobal.s0, 0u);
  EXPECT_EQ(InitialGlobal.s1, 0u);
  EXPECT_EQ(InitialGlobal.s2, 0u);
}

// Reference values worked out from the step's definition, outside this code.
TEST(Random, FixedSeedsGiveFixedSequences) {
  // The first and last rows differ only in the third seed word yet end with the same s0 and s1, so
  // the third word does not feed the other two.
  struct Case { UInt seed[3]; UInt values[6]; UInt after[3]; };
  const Case cases[] = {
      {{0, 0, 0},
       {0x07082BD1, 0xA460EA10, 0x0959EAAD, 0x2CBA2EC0, 0x8E2DB7CA, 0x9C6DE5A5},
       {0xDF00D1B3, 0xD61605B3, 0x957B31A5}},
      {{1, 2, 3},
       {0x07082393, 0xA420E432, 0x09198EFC, 0x22891EF3, 0x86354547, 0xBEDBDB8B},
       {0x3D4204A0, 0xD416822F, 0x578F5D04}},
      {{0x12345678, 0x9ABCDEF0, 0xDEADBEEF},
       {0xC0BE3B9A, 0x788C996A, 0x99CBF70B, 0x3BFCEF17, 0xF80988DA, 0x035CD884},
       {0xECE39981, 0x294AC7FD, 0xC6F586F8}},
      {{0, 0, SEED_FIRST_ZERO},
       {0x00000000, 0x430CBEB6, 0xF02BAC5F, 0x10DACFB8, 0x1DC55549, 0xED15A336},
       {0xDF00D1B3, 0xD61605B3, 0xE4037736}},
  };
  for (const Case &c : cases) {
    RandomGenerator g = Seeded(c.seed[0], c.seed[1], c.seed[2]);
    for (UInt v : c.values) EXPECT_EQ(g.next(), v) << std::hex << c.seed[0] << " " << c.seed[1] << " " << c.seed[2];
    EXPECT_EQ(g.s0, c.after[0]);
    EXPECT_EQ(g.s1, c.after[1]);
    EXPECT_EQ(g.s2, c.after[2]);
  }
  // The zero state is valid: the additive constants move it.
  RandomGenerator zero = Seeded(0, 0, 0);
  EXPECT_NE(zero.next(), 0u);
}

// In 32 bits the span max - min + 1 wraps to 0 for each of these ranges: 4 - 5 + 1 = 0, and the
// full Int range has 2^32 values. A modulo by 0 is undefined, so the lower limit is returned
// instead.
TEST(Random, EmptyAndFullSpansReturnWithoutDrawing) {
  RandomGenerator g = Seeded(1, 2, 3);
  const RandomGenerator before = g;
  EXPECT_EQ(g.below(0), 0u);
  EXPECT_EQ(g.rangeInt(0, -1), 0);
  EXPECT_EQ(g.rangeInt(INT_MIN, INT_MAX), INT_MIN);
  EXPECT_EQ(g.rangeInt(5, 4), 5);
  EXPECT_TRUE(SameState(g, before));
}

// The copy raw must be stepped once for each call that draws, or later expectations compare
// different values.
TEST(Random, IntegersAreTheRawValueModuloTheSpan) {
  RandomGenerator g = Seeded(0x12345678, 0x9ABCDEF0, 0xDEADBEEF), raw = g;
  EXPECT_EQ(g.below(10), raw.next() % 10);
  EXPECT_EQ(g.below(1), 0u);
  raw.next();
  // The cast precedes the subtraction because a remainder of 0 minus 3 would wrap in unsigned
  // arithmetic.
  EXPECT_EQ(g.rangeInt(-3, 3), Int(raw.next() % 7) - 3);
  EXPECT_EQ(g.rangeInt(7, 7), 7); // draws one value
  raw.next();
  // spans that do not fit in an Int: computed in unsigned arithmetic
  EXPECT_EQ(g.rangeInt(INT_MIN, INT_MAX - 1), Int(UInt(INT_MIN) + raw.next() % 0xFFFFFFFFu));
  EXPECT_EQ(g.rangeInt(-2000000000, 2000000000), Int(UInt(-2000000000) + raw.next() % 4000000001u));
  EXPECT_TRUE(SameState(g, raw));

  Int seen[7] = {};
  for (Int i = 0; i < 700; i++) {
    Int v = g.rangeInt(-3, 3);
    // This must be an ASSERT: a value out of range has to end the test before it indexes seen.
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 3);
    seen[v + 3]++;
  }
  for (Int n : seen) EXPECT_GT(n, 50);
}

TEST(Random, FloatsReachBothEndsExactly) {
  RandomGenerator zero = Seeded(0, 0, SEED_FIRST_ZERO), ones = Seeded(0, 0, SEED_FIRST_ONES);
  EXPECT_EQ(Seeded(0, 0, SEED_FIRST_ONES).next(), 0xFFFFFFFFu);
  EXPECT_EQ(RandomGenerator(zero).unit(), 0.0f);
  EXPECT_EQ(RandomGenerator(ones).unit(), 1.0f);
  EXPECT_EQ(RandomGenerator(zero).upTo(5.5f), 0.0f);
  EXPECT_EQ(RandomGenerator(ones).upTo(5.5f), 5.5f);
  // Exact ends are hard here: from -1e8 to 0.7 the width rounds to 1e8 in a Flt, so low + width
  // would give 0, not 0.7.
  const Flt ranges[][2] = {{-2, 3}, {0.1f, 3.3f}, {-1e8f, 0.7f}, {1e-3f, 1e7f}};
  for (const auto &r : ranges) {
    EXPECT_EQ(RandomGenerator(zero).range(r[0], r[1]), r[0]);
    EXPECT_EQ(RandomGenerator(ones).range(r[0], r[1]), r[1]);
  }

  RandomGenerator g = Seeded(1, 2, 3);
  Dbl sum = 0;
  for (Int i = 0; i < 10000; i++) {
    Flt u = g.unit();
    ASSERT_GE(u, 0.0f);
    ASSERT_LE(u, 1.0f);
    sum += u;
  }
  EXPECT_NEAR(sum / 10000, 0.5, 0.02);
  RandomGenerator raw = Seeded(1, 2, 3), f = raw;
  EXPECT_EQ(f.unit(), Flt(raw.next() / 4294967295.0));
}

TEST(Random, VectorsDrawZFirst) {
  RandomGenerator zero = Seeded(0, 0, SEED_FIRST_ZERO), ones = Seeded(0, 0, SEED_FIRST_ONES);
  EXPECT_EQ(RandomGenerator(zero).vec().z, 0.0f);
  EXPECT_EQ(RandomGenerator(ones).vec().z, 1.0f);
  EXPECT_EQ(RandomGenerator(zero).vec(-4, 9).z, -4.0f);
  EXPECT_EQ(RandomGenerator(ones).vec(-4, 9).z, 9.0f);

  RandomGenerator g = Seeded(1, 2, 3), reference = g;
  Vec v = g.vec();
  // Declarators are evaluated left to right, so z takes the first draw; as function arguments
  // their order would be unspecified.
  Flt z = reference.unit(), y = reference.unit(), x = reference.unit();
  EXPECT_EQ(v.x, x);
  EXPECT_EQ(v.y, y);
  EXPECT_EQ(v.z, z);
  Vec w = g.vec(-1, 1);
  z = reference.range(-1, 1), y = reference.range(-1, 1), x = reference.range(-1, 1);
  EXPECT_EQ(w.x, x);
  EXPECT_EQ(w.y, y);
  EXPECT_EQ(w.z, z);
  EXPECT_TRUE(SameState(g, reference));
}
