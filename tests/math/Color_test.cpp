/*
 * Checks that floats turn into colour bytes by one rounding rule, and that blends and hue
 * functions give bytes that follow from it. A half rounds up, so a channel of 0.5 becomes 127.5
 * and then 128, a value that recurs in the tables below. Byte results are compared exactly through
 * ExpectColor, while HSB results in floats go through a tolerance. Round trips cover byte to float
 * and RGB to HSB, there and back.
 */
#include "math/Color.h"
#include "math/Random.h"

#include <gtest/gtest.h>

#include <limits>

using namespace KV;

namespace {

void ExpectColor(const Color &c, Int r, Int g, Int b, Int a) {
  EXPECT_EQ(c.r, r);
  EXPECT_EQ(c.g, g);
  EXPECT_EQ(c.b, b);
  EXPECT_EQ(c.a, a);
}

void ExpectNear(const Vec &v, const Vec &want, Flt eps) {
  EXPECT_NEAR(v.x, want.x, eps);
  EXPECT_NEAR(v.y, want.y, eps);
  EXPECT_NEAR(v.z, want.z, eps);
}

} // namespace

// --- bytes and floats ---

TEST(ColorConvert, BytesRoundHalvesAwayFromZeroThenClamp) {
  struct Case { Flt v; Int byte; };
  // -0.5 rounds to -1 and only then is limited to 0. NaN has to give 0 too, though it fails every
  // ordered comparison.
  const Case cases[] = {{127.5f, 128}, {127.49f, 127}, {-0.4f, 0}, {-0.5f, 0}, {-300, 0}, {254.5f, 255},
                        {255.4f, 255}, {255.5f, 255}, {1e30f, 255}, {std::numeric_limits<Flt>::quiet_NaN(), 0}};
  for (const Case &c : cases) EXPECT_EQ(ColorByte(c.v), c.byte) << c.v;
}

TEST(ColorConvert, FloatsAreLimitedBeforeScaling) {
  ExpectColor(Color::fromVec(Vec(0.5f, 1.2f, -1)), 128, 255, 0, 255);
  ExpectColor(Color::fromVec4(Vec4(0, 0.25f, 1, 0.5f)), 0, 64, 255, 128);
  Vec v = Color(255, 0, 51).toVec();
  // The comparison is exact, so toVec has to multiply by this same constant; a division by 255
  // could differ in the last bit.
  EXPECT_EQ(v.x, 255 * 0.003921569f);
  EXPECT_EQ(v.y, 0);
  EXPECT_EQ(v.z, 51 * 0.003921569f);
  EXPECT_EQ(Color(0, 0, 0, 128).toVec4().w, 128 * 0.003921569f);
  // Every byte comes back through its float.
  for (Int i = 0; i < 256; i++) {
    // The xor maps 0..255 onto itself in another order, so alpha also takes every byte value, out
    // of step with the other channels.
    Color c(Byte(i), Byte(255 - i), Byte(i), Byte(i ^ 0x5A));
    EXPECT_EQ(Color::fromVec4(c.toVec4()), c) << i;
  }
}

TEST(ColorConvert, ThreeWayOrderByRGBA) {
  EXPECT_EQ(Compare(Color(1, 2, 3, 4), Color(1, 2, 3, 4)), 0);
  EXPECT_EQ(Compare(Color(1, 2, 3, 4), Color(1, 2, 3, 5)), -1);
  EXPECT_EQ(Compare(Color(2, 0, 0, 0), Color(1, 255, 255, 255)), 1);
  // Read as a signed byte, 200 would be -56 and sort below 100.
  EXPECT_EQ(Compare(Color(200, 0, 0, 0), Color(100, 0, 0, 0)), 1); // unsigned bytes
}

// --- blends ---

TEST(ColorBlend, ScalingRoundsFirstAndLimitsAfter) {
  const Color c(100, 200, 3, 90);
  ExpectColor(ColorMul(c, 2), 200, 255, 6, 90);
  ExpectColor(ColorMul(c, -1), 0, 0, 0, 90);
  ExpectColor(ColorMul(c, 0.5f), 50, 100, 2, 90); // 1.5 rounds up
  ExpectColor(ColorMulRGBA(c, 0.5f), 50, 100, 2, 45);
  ExpectColor(ColorAlpha(c, 0.5f), 100, 200, 3, 45);
  ExpectColor(ColorAlpha(c, 10), 100, 200, 3, 255);
  ExpectColor(ColorInvert(c), 155, 55, 252, 90);
  ExpectColor(WhiteAlpha(0.5f), 255, 255, 255, 128);
  ExpectColor(WhiteAlpha(-1), 255, 255, 255, 0);
  ExpectColor(GreyColor(0.5f), 128, 128, 128, 255);
  ExpectColor(GreyColor(1.5f), 255, 255, 255, 255);
}

TEST(ColorBlend, LerpAndMixOfAllFourChannels) {
  const Color a(0, 100, 255, 0), b(255, 200, 0, 255), c(10, 20, 30, 40);
  EXPECT_EQ(ColorLerp(a, b, 0), a);
  EXPECT_EQ(ColorLerp(a, b, 1), b);
  ExpectColor(ColorLerp(a, b, 0.5f), 128, 150, 128, 128);
  // Red goes to 0 + 2 * 255 = 510 and is cut to 255; blue goes to 255 - 510 = -255 and is cut to
  // 0.
  ExpectColor(ColorLerp(a, b, 2), 255, 255, 0, 255); // limited after rounding
  EXPECT_EQ(ColorMix3(a, b, c, Vec(0, 0, 1)), c);
  // Red is 0 * 0.5 + 255 * 0.25 + 10 * 0.25 = 66.25, so 66; alpha is 63.75 + 10 = 73.75, so 74.
  ExpectColor(ColorMix3(a, b, c, Vec(0.5f, 0.25f, 0.25f)), 66, 105, 135, 74);
}

// --- hue, saturation and brightness ---

TEST(ColorHue, HuesGoRoundInTurns) {
  struct Case { Flt hue; Int r, g, b; };
  // Hue 1/12 lies halfway from red to yellow, so green is 127.5, rounded to 128. Hue -0.25 wraps
  // to 0.75.
  const Case cases[] = {{0, 255, 0, 0},          {1, 255, 0, 0},        {-1.0f / 6, 255, 0, 255},
                        {1.0f / 6, 255, 255, 0}, {0.5f, 0, 255, 255},   {2.0f / 3, 0, 0, 255},
                        {1.0f / 12, 255, 128, 0}, {0.75f, 128, 0, 255}, {-0.25f, 128, 0, 255}};
  for (const Case &c : cases) ExpectColor(HueColor(c.hue), c.r, c.g, c.b, 255);
}

TEST(ColorHue, HsbColorScalesTheHueBySaturationAndBrightness) {
  ExpectColor(HsbColor(0, 1, 1), 255, 0, 0, 255);
  ExpectColor(HsbColor(2.0f / 3, 1, 1), 0, 0, 255, 255);
  ExpectColor(HsbColor(0.3f, 0, 0.5f), 128, 128, 128, 255);
  // Brightness halves the floats before they are rounded: green is 0.5 * 0.5 * 255 = 63.75, so 64.
  ExpectColor(HsbColor(1.0f / 12, 1, 0.5f), 128, 64, 0, 255);
  ExpectColor(HsbColor(0.5f, 0.5f, 1), 128, 255, 255, 255);
}

TEST(ColorHue, RgbToHsbTable) {
  struct Case { Vec rgb, hsb; };
  // Hue is undefined for greys and comes back as 0. Black also has no defined saturation and
  // reports 1, unlike the other grey, which reports 0.
  const Case cases[] = {{{0, 0, 0}, {0, 1, 0}},       {{0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}},
                        {{1, 0, 1}, {5.0f / 6, 1, 1}}, {{1, 0, 0}, {0, 1, 1}},
                        {{0, 1, 0}, {1.0f / 3, 1, 1}}, {{0, 0, 0.5f}, {2.0f / 3, 1, 0.5f}},
                        {{1, 0.5f, 0.5f}, {0, 0.5f, 1}}};
  for (const Case &c : cases) ExpectNear(RgbToHsb(c.rgb), c.hsb, 1e-6f);
}

TEST(ColorHue, HsbRoundTripOverRandomColours) {
  RandomGenerator g;
  g.seed(0xC0105, 0xBEEF, 0x1234567);
  for (Int i = 0; i < 1000; i++) {
    Vec rgb = g.vec();
    Vec back = HsbToRgb(RgbToHsb(rgb));
    ASSERT_NEAR(back.x, rgb.x, 1e-5f) << i;
    ASSERT_NEAR(back.y, rgb.y, 1e-5f) << i;
    ASSERT_NEAR(back.z, rgb.z, 1e-5f) << i;
  }
  Vec black = HsbToRgb(RgbToHsb(Vec(0, 0, 0)));
  EXPECT_TRUE(black == Vec(0, 0, 0));
  ExpectNear(HsbToRgb(Vec(1.0f / 6, 1, 1)), Vec(1, 1, 0), 1e-6f);
}
