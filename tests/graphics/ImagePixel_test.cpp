// Pixel access by type (raw, byte and float forms) and the linear and cubic samplers.
#include "graphics/Image.h"
#include "math/Scalar.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace KV;

namespace {

// A 2x2x2 software image of the type, every byte zero.
struct Soft : Image {
  // EXPECT_TRUE is used because gtest's fatal assertions cannot stand in a constructor; a failed
  // creation is recorded and the test body still runs.
  explicit Soft(Int type, Int w = 2, Int h = 2, Int d = 1) { EXPECT_TRUE(createTry(w, h, d, type, IMAGE_SOFT, 1, false)); }
};

// Copies the bytes with memcpy, since reading a float through an integer pointer would break the
// aliasing rules. The last test uses it to compare a stored 1.0f with the raw pixel.
UInt FltBitsOf(Flt f) {
  UInt u;
  std::memcpy(&u, &f, 4);
  return u;
}

// One row per image type. Every row writes the same colour, so back differs from it only where the
// type drops a channel or low bits, or merges channels. A missing colour channel reads 0 and a
// missing alpha reads 255.
struct ByteCase {
  Int type;
  UInt raw;      // the bytes (up to 4) color() leaves, little-endian
  Color back;    // what getColor() reads
  Bool checkRaw; // false where the bytes are float or wider than 4
};

TEST(ImagePixel, ByteColourByType) {
  // Four different values, so a swapped channel shows in the result. 50 also loses bits in the
  // narrow fields: 50 >> 4 is 3 and reads back as 48. For B5G6R5 the raw value is 25 << 11 | 25 <<
  // 5 | 6, which is 0xCB26.
  const Color c(200, 100, 50, 64);
  const ByteCase cases[] = {
      {B8G8R8A8, 0x40C86432, Color(200, 100, 50, 64), true},
      {R8G8B8A8, 0x403264C8, Color(200, 100, 50, 64), true},
      {R8G8B8, 0x3264C8, Color(200, 100, 50, 255), true},
      {R8G8, 0x64C8, Color(200, 100, 0, 255), true},
      {R8, 200, Color(200, 0, 0, 255), true},
      {A8, 64, Color(0, 0, 0, 64), true},
      {L8, 200, Color(200, 200, 200, 255), true},
      {L8A8, 0x40C8, Color(200, 200, 200, 64), true},
      {I8, 200, Color(200, 200, 200, 255), true},
      {I16, 51400, Color(200, 200, 200, 255), true},
      {I24, 0, Color(200, 200, 200, 255), false},
      {I32, 0, Color(200, 200, 200, 255), false},
      {F16, 0, Color(200, 0, 0, 255), false},
      {F32, 0, Color(200, 0, 0, 255), false},
      {F16_2, 0, Color(200, 100, 0, 255), false},
      {F32_2, 0, Color(200, 100, 0, 255), false},
      {F16_3, 0, Color(200, 100, 50, 255), false},
      {F32_3, 0, Color(200, 100, 50, 255), false},
      {F16_4, 0, Color(200, 100, 50, 64), false},
      {F32_4, 0, Color(200, 100, 50, 64), false},
      {B4G4R4X4, 0xFC63, Color(192, 96, 48, 255), true},
      {B4G4R4A4, 0x4C63, Color(192, 96, 48, 64), true},
      {B5G5R5X1, 0xE586, Color(200, 96, 48, 255), true},
      {B5G5R5A1, 0x6586, Color(200, 96, 48, 0), true},
      {B5G6R5, 0xCB26, Color(200, 100, 48, 255), true},
      {B8G8R8, 0xC86432, Color(200, 100, 50, 255), true},
      {B8G8R8X8, 0xFFC86432, Color(200, 100, 50, 255), true},
      // High precision goes through the float form, which these now have.
      {R10G10B10A2, 1u << 30 | 201u << 20 | 401u << 10 | 802u, Color(200, 100, 50, 85), true},
      {D24S8, 0, Color(0, 0, 0, 0), true},
      {INTZ, 0, Color(0, 0, 0, 0), true},
      {IMAGE_TYPE_EMPTY, 0, Color(0, 0, 0, 0), true},
  };
  for (const ByteCase &k : cases) {
    Soft img(k.type);
    // Writes the last pixel of the 2x2 image, so both the column offset and the row pitch must be
    // right. Pixel (0, 0) stays untouched for the check at the end of the loop.
    img.color(1, 1, c);
    // Rows with checkRaw false carry a raw value of 0 that is not compared; only the colour read
    // back counts for them.
    if (k.checkRaw) {
      EXPECT_EQ(img.getPixel(1, 1), k.raw) << "type " << k.type;
    }
    EXPECT_EQ(img.getColor(1, 1), k.back) << "type " << k.type;
    // Invalid positions read as nothing and ignore writes.
    for (VecI2 p : {VecI2(-1, 0), VecI2(0, -1), VecI2(2, 0), VecI2(0, 2)}) {
      // Each position is one step outside a different edge. With 2 as the size, index 2 is the
      // first invalid one.
      img.color(p.x, p.y, c);
      EXPECT_EQ(img.getColor(p.x, p.y), Color(0, 0, 0, 0)) << "type " << k.type;
      EXPECT_EQ(img.getPixel(p.x, p.y), 0u);
      EXPECT_EQ(img.getPixelF(p.x, p.y), 0.0f);
    }
    EXPECT_EQ(img.getPixel(0, 0), 0u) << "type " << k.type; // nothing else written
  }
}

TEST(ImagePixel, PartExamples) {
  Soft bgra(B8G8R8A8);
  bgra.color(0, 0, Color(255, 128, 0, 64));
  // Compares memory byte by byte, so this fixes the stored order as blue, green, red, alpha. The
  // length is given to memcmp because the expected bytes begin with a zero, which would end a C
  // string.
  EXPECT_EQ(std::memcmp(bgra.data, "\x00\x80\xFF\x40", 4), 0);
  Soft rgb565(B5G6R5);
  rgb565.color(0, 0, Color(255, 128, 0, 64));
  // 255 >> 3 is 31 and 128 >> 2 is 32, so the pixel is 31 << 11 | 32 << 5, or 0xFC00. Reading
  // shifts back without filling the low bits, which is why red returns as 248 and not 255.
  EXPECT_EQ(rgb565.getPixel(0, 0), 0xFC00u);
  EXPECT_EQ(rgb565.getColor(0, 0), Color(248, 128, 0, 255));

  Soft i16(I16), i32(I32), f32(F32), r8(R8);
  i16.pixelF(0, 0, 1.0f);
  EXPECT_EQ(i16.getPixel(0, 0), 65535u);
  EXPECT_EQ(i16.getPixelF(0, 0), 1.0f);
  i32.pixelF(0, 0, 1.0f); // in single precision 1.0 x 4294967295 overflowed to 0
  EXPECT_EQ(i32.getPixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(i32.getPixelF(0, 0), 1.0f);
  f32.pixelF(0, 0, 1.5f);
  EXPECT_EQ(f32.getPixelF(0, 0), 1.5f);
  // Byte channels clamp to 1 before scaling, so 1.5 stores 255, while the float image above keeps
  // 1.5 unchanged.
  r8.pixelF(0, 0, 1.5f);
  EXPECT_EQ(r8.getPixel(0, 0), 255u);
}

// Expected results of writing 0.5 with pixelF. Types with several plain channels get the value in
// each stored channel, so B8G8R8A8 holds 0x80 four times. L8A8 and the packed types in this table
// are left at zero.
struct FloatCase {
  Int type;
  UInt raw; // bytes pixelF(0.5) leaves
  Flt back; // getPixelF
};

TEST(ImagePixel, SingleValueByType) {
  // 0.5 x 255 is 127.5 and rounds up to 128, so the value read back is slightly above 0.5. The
  // wider integers round the same way: 0.5 x 65535 is 32767.5 and becomes 32768.
  const Flt b128 = 128 / 255.0f;
  const FloatCase cases[] = {
      {B8G8R8A8, 0x80808080, b128}, {R8G8B8A8, 0x80808080, b128}, {B8G8R8X8, 0x80808080, b128},
      {R8G8B8, 0x808080, b128},     {B8G8R8, 0x808080, b128},     {R8G8, 0x8080, b128},
      {R8, 0x80, b128},             {A8, 0x80, b128},             {L8, 0x80, b128},
      {I8, 0x80, b128},             {L8A8, 0, 0},                 {I16, 32768, Flt(32768 / 65535.0)},
      {I24, 8388608, Flt(8388608 / 16777215.0)}, {I32, 2147483648u, Flt(2147483648.0 / 4294967295.0)},
      {F16, 0x3800, 0.5f},          {F16_2, 0x38003800, 0.5f},    {F32, 0x3F000000, 0.5f},
      {B4G4R4A4, 0, 0},             {B5G6R5, 0, 0},               {R10G10B10A2, 0, 0},
  };
  for (const FloatCase &k : cases) {
    Soft img(k.type);
    // Column 0 of the second row is used, so an error in the row pitch would move the write to
    // another pixel.
    img.pixelF(0, 1, 0.5f);
    EXPECT_EQ(img.getPixel(0, 1), k.raw) << "type " << k.type;
    EXPECT_FLOAT_EQ(img.getPixelF(0, 1), k.back) << "type " << k.type;
  }
  // The packed types read their red field over its maximum.
  struct Packed { Int type; UInt raw; Flt back; };
  // 0x0500 puts 5 in the four-bit red field, which reads as 5 / 15. 0x0800 is 1 << 11, the lowest
  // red bit of B5G6R5, and reads as 1 / 31.
  const Packed packed[] = {{B4G4R4X4, 0x0F00, 1}, {B4G4R4A4, 0x0500, 5 / 15.0f}, {B5G5R5A1, 0x7C00, 1},
                           {B5G6R5, 0x0800, 1 / 31.0f}, {R10G10B10A2, 0x3FC, 1}};
  for (const Packed &k : packed) {
    Soft img(k.type);
    // The raw setter fills the pixel here, because pixelF wrote nothing to the packed types in the
    // table above.
    img.pixel(0, 0, k.raw);
    EXPECT_FLOAT_EQ(img.getPixelF(0, 0), k.back) << "type " << k.type;
  }
  Soft f32x4(F32_4), f16x3(F16_3);
  f32x4.pixelF(1, 0, 2.0f);
  EXPECT_EQ(f32x4.getColorF(1, 0).w, 2.0f); // all four channels, no clamp
  f16x3.pixelF(1, 0, -1.0f);
  EXPECT_EQ(f16x3.getColorF(1, 0).z, -1.0f);
  EXPECT_EQ(f32x4.getPixel(1, 0), 0u); // no raw form above 4 bytes
}

// The input is stored per row because the F32_4 row needs values outside 0 to 1, to show that
// float channels are not clamped.
struct Vec4Case {
  Int type;
  Vec4 in, back;
};

TEST(ImagePixel, FloatColourByType) {
  const Vec4 c(1.0f, 0.5f, 0.25f, 0.75f);
  // The input channels as a byte type returns them: 127.5 rounds to 128, 63.75 to 64 and 191.25 to
  // 191. Red is 1 and survives exactly.
  const Flt h = 128 / 255.0f, q = 64 / 255.0f, t = 191 / 255.0f;
  const Vec4Case cases[] = {
      {B8G8R8A8, c, Vec4(1, h, q, t)},     {R8G8B8A8, c, Vec4(1, h, q, t)}, {R8G8B8, c, Vec4(1, h, q, 1)},
      {R8G8, c, Vec4(1, h, 0, 1)},         {R8, c, Vec4(1, 0, 0, 1)},       {A8, c, Vec4(0, 0, 0, t)},
      {L8, c, Vec4(1, 1, 1, 1)},           {L8A8, c, Vec4(1, 1, 1, t)},     {I8, c, Vec4(1, 1, 1, 1)},
      {I16, c, Vec4(1, 1, 1, 1)},          {F16, c, Vec4(1, 0, 0, 1)},      {F32_2, c, Vec4(1, 0.5f, 0, 1)},
      {F32_3, c, Vec4(1, 0.5f, 0.25f, 1)}, {F16_4, c, c},                   {F32_4, Vec4(2, -1, 0.5f, 9), Vec4(2, -1, 0.5f, 9)},
      {B8G8R8, c, Vec4(1, h, q, 1)},       {B8G8R8X8, c, Vec4(1, h, q, 1)},
      // Each field over its maximum; colorF rounds the clamped value times the maximum.
      {B4G4R4X4, c, Vec4(1, 8 / 15.0f, 4 / 15.0f, 1)}, {B4G4R4A4, c, Vec4(1, 8 / 15.0f, 4 / 15.0f, 11 / 15.0f)},
      {B5G5R5X1, c, Vec4(1, 16 / 31.0f, 8 / 31.0f, 1)}, {B5G5R5A1, c, Vec4(1, 16 / 31.0f, 8 / 31.0f, 1)},
      {B5G6R5, c, Vec4(1, 32 / 63.0f, 8 / 31.0f, 1)},   {R10G10B10A2, c, Vec4(1, 512 / 1023.0f, 256 / 1023.0f, 2 / 3.0f)},
      {D32, c, Vec4(0, 0, 0, 0)},
  };
  // Colours are written in float form and read back in float form. The narrow fields round here,
  // where color() with bytes shifts: an alpha of 0.75 sets the single bit of B5G5R5A1, and 0.5 x
  // 15 gives 8. D32 takes no colour and reads as zero.
  for (const Vec4Case &k : cases) {
    Soft img(k.type);
    img.colorF(1, 0, k.in);
    Vec4 got = img.getColorF(1, 0);
    // Each component is compared with a small tolerance, since the expected quotients and the
    // library's own scaling may differ in the last bits.
    EXPECT_NEAR(got.x, k.back.x, 1e-6) << "type " << k.type;
    EXPECT_NEAR(got.y, k.back.y, 1e-6) << "type " << k.type;
    EXPECT_NEAR(got.z, k.back.z, 1e-6) << "type " << k.type;
    EXPECT_NEAR(got.w, k.back.w, 1e-6) << "type " << k.type;
  }
  Soft x8(B8G8R8X8);
  x8.colorF(0, 0, Vec4(0, 0, 0, 0));
  EXPECT_EQ(x8.data[3], 255); // colorF writes 255 into X; pixelF writes the value
  x8.pixelF(0, 0, 0);
  EXPECT_EQ(x8.data[3], 0);
}

TEST(ImagePixel, PackAndUnpack) {
  EXPECT_EQ(PackColor(R8G8B8, Color(1, 2, 3, 4)), 0xFF030201u); // bytes not stored are 255
  // The luminance byte is 9, the largest of 1, 9 and 3, and alpha 4 goes in the byte above it.
  EXPECT_EQ(PackColor(L8A8, Color(1, 9, 3, 4)), 0xFFFF0409u);
  EXPECT_EQ(PackColor(A8, Color(1, 2, 3, 4)), 0xFFFFFF04u);
  // I32 keeps the value in its top byte. Unpacking below reads the same byte, so 0xAABBCCDD gives
  // 0xAA in all three colour channels.
  EXPECT_EQ(PackColor(I32, Color(7, 2, 3, 4)), 0x07000000u);
  EXPECT_EQ(PackColor(DXT1, Color(1, 2, 3, 4)), 0x04030201u);
  // The ten-bit fields are filled by a shift: 255 << 2 is 0x3FC. This differs from color(), which
  // scales through the float form, so the two need not give the same raw value.
  EXPECT_EQ(PackColor(R10G10B10A2, Color(255, 0, 0, 255)), 0xC00003FCu);
  EXPECT_EQ(UnpackColor(0xC00003FC, R10G10B10A2), Color(255, 0, 0, 255));
  // The alpha field holds 15, and 15 << 4 is 240, so a full four-bit alpha does not unpack to 255.
  // The single alpha bit of B5G5R5A1 does unpack to 255.
  EXPECT_EQ(UnpackColor(0xF000, B4G4R4A4), Color(0, 0, 0, 240)); // shifts, not scaling
  EXPECT_EQ(UnpackColor(0x1F, B5G6R5), Color(0, 0, 248, 255));
  EXPECT_EQ(UnpackColor(0x8000, B5G5R5A1), Color(0, 0, 0, 255));
  EXPECT_EQ(UnpackColor(0xAABBCCDD, I32), Color(0xAA, 0xAA, 0xAA, 255));
  EXPECT_EQ(UnpackColor(0x12345678, F32), Color(0, 0, 0, 0));
  EXPECT_EQ(UnpackColor(0x12345678, 26), Color(0, 0, 0, 0));
}

TEST(ImagePixel, CompressedAndUnlocked) {
  // One 4x4 block fills this image. Each index byte covers one row with two bits per texel, lowest
  // bits first, so clearing bits 2 and 3 of the third byte changes only x = 1, y = 2.
  Soft dxt(DXT1, 4, 4);
  // colour0 white, colour1 black, every index 1: black; index 0 for texel (1, 2).
  const Byte block[8] = {0xFF, 0xFF, 0x00, 0x00, 0x55, 0x55, 0x55 & ~(3 << 2), 0x55};
  std::memcpy(dxt.data, block, 8);
  // The raw getter gives 0 for a compressed type, while the colour getters decode the block.
  EXPECT_EQ(dxt.getPixel(0, 0), 0u);
  EXPECT_EQ(dxt.getColor(0, 0), Color(0, 0, 0, 255));
  EXPECT_EQ(dxt.getColor(1, 2), Color(255, 255, 255, 255));
  EXPECT_FLOAT_EQ(dxt.getPixelF(1, 2), 1.0f);
  dxt.color(0, 0, Color(1, 2, 3, 4)); // nothing
  EXPECT_EQ(std::memcmp(dxt.data, block, 8), 0);
  Soft etc(ETC1, 4, 4), pvr(PVRTC4, 8, 8);
  // The data is filled with ones so that the zero colours below cannot come from zeroed memory.
  // One ETC1 block takes 8 bytes, and an 8x8 PVRTC4 image takes 8 x 8 x 4 / 8 = 32.
  std::memset(etc.data, 0xFF, 8);
  std::memset(pvr.data, 0xFF, 32);
  EXPECT_EQ(etc.getColor(0, 0), Color(0, 0, 0, 0));
  EXPECT_EQ(pvr.getColor(0, 0), Color(0, 0, 0, 0));
  // An image that was never created has no pixels, so the getters and samplers must return zero
  // for it, whether they clamp or wrap.
  Image none;
  EXPECT_EQ(none.getColor(0, 0), Color(0, 0, 0, 0));
  EXPECT_EQ(none.pixelFLinear(0, 0, true), 0.0f);
  EXPECT_EQ(none.colorFCubic(0, 0, false).w, 0.0f);
  EXPECT_EQ(none.pixel3DFCubic(0, 0, 0, false), 0.0f);
}

TEST(ImageSampling, LinearClampAndWrap) {
  Soft img(F32, 4, 2);
  const Flt values[2][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}};
  for (Int y = 0; y < 2; y++)
    for (Int x = 0; x < 4; x++) img.pixelF(x, y, values[y][x]);
  // Whole coordinates fall exactly on pixels, so 0.5 is halfway between columns 0 and 1. The last
  // argument selects clamping when true and wrapping when false.
  EXPECT_FLOAT_EQ(img.pixelFLinear(0.5f, 0, true), 0.5f);
  EXPECT_FLOAT_EQ(img.pixelFLinear(3.5f, 0, true), 3.0f);   // the last pixel
  EXPECT_FLOAT_EQ(img.pixelFLinear(3.5f, 0, false), 1.5f);  // the mean of last and first
  EXPECT_FLOAT_EQ(img.pixelFLinear(-0.5f, 0, false), 1.5f); // negative positions wrap too
  // Far outside on both axes, clamping settles on pixel (0, 0).
  EXPECT_FLOAT_EQ(img.pixelFLinear(-3, -7, true), 0.0f);
  EXPECT_FLOAT_EQ(img.pixelFLinear(1.25f, 0.5f, true), (1.25f + 5.25f) / 2);
  EXPECT_FLOAT_EQ(img.pixelFLinear(1, 1.5f, false), 3.0f); // rows 1 and 0
  Vec4 c = img.colorFLinear(2.5f, 0.25f, true);
  // Row 0 gives 2.5 and row 1 gives 6.5 at this column; y = 0.25 weights them 0.75 and 0.25, which
  // makes 3.5.
  EXPECT_FLOAT_EQ(c.x, 0.75f * 2.5f + 0.25f * 6.5f);
  EXPECT_FLOAT_EQ(c.w, 1.0f);
}

TEST(ImageSampling, CubicKeepsPixelsAndOvershoots) {
  // The pattern written below jumps between neighbours, so any weight leaking in from another
  // pixel would change a sample taken exactly on one. The loops include the borders, where part of
  // the four-sample neighbourhood lies outside the image.
  Soft img(F32, 6, 6);
  for (Int y = 0; y < 6; y++)
    for (Int x = 0; x < 6; x++) img.pixelF(x, y, Flt((x * 7 + y * 3) % 5));
  for (Int y = 0; y < 6; y++)
    for (Int x = 0; x < 6; x++) {
      EXPECT_FLOAT_EQ(img.pixelFCubic(Flt(x), Flt(y), true), img.getPixelF(x, y)) << x << "," << y;
      EXPECT_FLOAT_EQ(img.pixelFCubic(Flt(x), Flt(y), false), img.getPixelF(x, y)) << x << "," << y;
      EXPECT_FLOAT_EQ(img.colorFCubic(Flt(x), Flt(y), false).x, img.getPixelF(x, y));
    }
  // A step 0 0 1 1 overshoots below 0 before it and above 1 after it (no clamping of the result).
  Soft step(F32, 4, 1);
  // Columns 0 and 1 keep the zeros of the new image. With a height of 1, each row the cubic filter
  // asks for resolves to the same row.
  step.pixelF(2, 0, 1);
  step.pixelF(3, 0, 1);
  Flt s = step.pixelFCubic(1.5f, 0, true);
  EXPECT_FLOAT_EQ(s, CatmullRom(0.0f, 0.0f, 1.0f, 1.0f, 0.5f));
  // The four columns used are -1, clamped to 0, then 0, 1 and 2, holding 0, 0, 0 and 1. At t =
  // 0.75 the curve gives about -0.07.
  EXPECT_LT(step.pixelFCubic(0.75f, 0, true), 0.0f);
  // Wrapped: the columns before 0 come from the right edge.
  EXPECT_FLOAT_EQ(step.pixelFCubic(0.5f, 0, false), CatmullRom(1.0f, 0.0f, 0.0f, 1.0f, 0.5f));
}

TEST(ImageSampling, ThreeDimensional) {
  Soft vol(F32, 2, 2, 2);
  for (Int z = 0; z < 2; z++)
    for (Int y = 0; y < 2; y++)
      for (Int x = 0; x < 2; x++) vol.pixel3DF(x, y, z, Flt(x + 2 * y + 4 * z));
  EXPECT_FLOAT_EQ(vol.getPixel3DF(1, 1, 1), 7.0f);
  EXPECT_FLOAT_EQ(vol.getPixel3DF(0, 0, 2), 0.0f); // z out of range
  EXPECT_FLOAT_EQ(vol.pixel3DFLinear(0.5f, 0.5f, 0.5f, true), 3.5f);
  EXPECT_FLOAT_EQ(vol.pixel3DFLinear(0, 0, 1.5f, false), 2.0f); // slices 1 and 0
  EXPECT_FLOAT_EQ(vol.color3DFLinear(1, 0, 0.25f, true).x, 2.0f);
  EXPECT_FLOAT_EQ(vol.pixel3DFCubic(1, 1, 0, true), 3.0f);
  EXPECT_FLOAT_EQ(vol.color3DFCubic(0, 1, 1, false).x, 6.0f);
  // Byte colours are scaled on the way into a float image, so red 255 is stored as 1.0f. The type
  // holds only red; the alpha of 255 read back is the default.
  vol.color3D(0, 0, 1, Color(255, 0, 0, 255));
  EXPECT_EQ(vol.getColor3D(0, 0, 1), Color(255, 0, 0, 255));
  EXPECT_EQ(vol.getPixel3D(0, 0, 1), FltBitsOf(1.0f));
}

} // namespace
