// Block codecs: DXT decoding against hand-made blocks and libsquish's decoder, PVRTC decoding of
// hand-made words and encoding through a stand-in compressor, ETC1 decoding and its encoders.
#include "graphics/Image.h"
#include "graphics/ImageCodecs.h"
#include "misc/Memory.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace KV;

namespace {

// --- DXT ---

// A colour block: two RGB565 colours and 16 2-bit indices (pixel (x, y) at bits 8y + 2x).
void ColourBlock(Byte *b, UInt c0, UInt c1, UInt indices) {
  b[0] = Byte(c0), b[1] = Byte(c0 >> 8), b[2] = Byte(c1), b[3] = Byte(c1 >> 8);
  for (Int i = 0; i < 4; i++) b[4 + i] = Byte(indices >> (8 * i));
}
UInt AllIndices(Int i) { return i * 0x55555555u; }
constexpr UInt Rgb565(UInt r, UInt g, UInt b) { return r << 11 | g << 5 | b; }

Color Decoded(const Byte *pixels, Int pitch, Int x, Int y) {
  const Byte *p = pixels + y * pitch + x * 4;
  return Color(p[2], p[1], p[0], p[3]);
}

TEST(Dxt, ChannelExpansionAndModes) {
  Byte b[8], px[64];
  // RGB565 (1, 1, 1) truncates to (8, 4, 8); the maxima are 255.
  ColourBlock(b, Rgb565(1, 1, 1), Rgb565(31, 63, 31), 0x1u << 2 | 0); // texel (1, 0) index 1
  Dxt1DecodeBlock(b, px, 16);
  EXPECT_EQ(Decoded(px, 16, 0, 0), Color(8, 4, 8, 255));
  EXPECT_EQ(Decoded(px, 16, 1, 0), Color(255, 255, 255, 255));
  // colour0 <= colour1: three colours and transparent black.
  const UInt c = Rgb565(20, 40, 10);
  const Color expanded(20 * 255 / 31, 40 * 255 / 63, 10 * 255 / 31, 255);
  ColourBlock(b, c, c, (AllIndices(3) & ~0xFu) | 2); // texel (0, 0) index 2, (1, 0) index 0
  Dxt1DecodeBlock(b, px, 16);
  EXPECT_EQ(Decoded(px, 16, 0, 0), expanded);
  EXPECT_EQ(Decoded(px, 16, 1, 0), expanded);
  EXPECT_EQ(Decoded(px, 16, 3, 3), Color(0, 0, 0, 0));
  // Four-colour mode rounds thirds.
  ColourBlock(b, Rgb565(31, 0, 0), Rgb565(0, 0, 31), AllIndices(2));
  Dxt1DecodeBlock(b, px, 16);
  EXPECT_EQ(Decoded(px, 16, 2, 2), Color(170, 0, 85, 255));
  ColourBlock(b, Rgb565(31, 0, 0), Rgb565(0, 0, 31), AllIndices(3));
  Dxt1DecodeBlock(b, px, 16);
  EXPECT_EQ(Decoded(px, 16, 2, 2), Color(85, 0, 170, 255));

  // DXT3 with equal colours: four entries of that colour, alpha from the 4-bit block.
  Byte b3[16];
  for (Int i = 0; i < 8; i++) b3[i] = Byte(0x10 * i + 0xF - i); // texel (0, 0) alpha 15, (1, 0) 0, ...
  ColourBlock(b3 + 8, c, c, 0xE4E4E4E4); // indices 0, 1, 2, 3 along each row
  Dxt3DecodeBlock(b3, px, 16);
  for (Int x = 0; x < 4; x++) {
    Color e = expanded;
    e.a = Byte(((b3[x / 2] >> (4 * (x & 1))) & 15) * 255 / 15);
    EXPECT_EQ(Decoded(px, 16, x, 0), e) << x;
  }
}

TEST(Dxt, Dxt5AlphaPalettes) {
  Byte b[16], px[64];
  ColourBlock(b + 8, 0xFFFF, 0, 0);
  // Eight-value palette: indices 0..7 along the first 8 texels.
  b[0] = 255, b[1] = 0;
  ULong bits = 0;
  for (Int i = 0; i < 8; i++) bits |= ULong(i) << (3 * i);
  for (Int i = 0; i < 6; i++) b[2 + i] = Byte(bits >> (8 * i));
  Dxt5DecodeBlock(b, px, 16);
  const Byte expected[8] = {255, 0, 219, 182, 146, 109, 73, 36};
  for (Int i = 0; i < 8; i++) EXPECT_EQ(Decoded(px, 16, i % 4, i / 4).a, expected[i]) << i;
  // Equal alphas select the six-value palette: 6 and 7 are 0 and 255.
  b[0] = b[1] = 200;
  Dxt5DecodeBlock(b, px, 16);
  const Byte six[8] = {200, 200, 200, 200, 200, 200, 0, 255};
  for (Int i = 0; i < 8; i++) EXPECT_EQ(Decoded(px, 16, i % 4, i / 4).a, six[i]) << i;
  b[0] = 10, b[1] = 60;
  Dxt5DecodeBlock(b, px, 16);
  EXPECT_EQ(Decoded(px, 16, 2, 0).a, (4 * 10 + 60 + 2) / 5);
}

TEST(Dxt, TexelsEqualBlockDecodersAndSquish) {
  std::mt19937 rng(15);
  Byte block[16], px[64], squishPx[64];
  for (Int n = 0; n < 3000; n++) {
    for (Byte &v : block) v = Byte(rng());
    Int kind = n % 3;
    if (kind == 0 && n % 6 == 0) std::swap(block[0], block[2]); // both orders of the colours
    void (*decode)(const Byte *, Byte *, Int) = kind == 0 ? Dxt1DecodeBlock : kind == 1 ? Dxt3DecodeBlock : Dxt5DecodeBlock;
    void (*texel)(Color &, const Byte *, Int, Int) = kind == 0 ? Dxt1Texel : kind == 1 ? Dxt3Texel : Dxt5Texel;
    decode(block, px, 16);
    squish::Decompress(squishPx, block, kind == 0 ? squish::kDxt1 : kind == 1 ? squish::kDxt3 : squish::kDxt5);
    for (Int y = 0; y < 4; y++)
      for (Int x = 0; x < 4; x++) {
        Color t;
        texel(t, block, x, y);
        ASSERT_EQ(t, Decoded(px, 16, x, y)) << n << " " << x << "," << y;
        const Byte *s = squishPx + (y * 4 + x) * 4; // r, g, b, a
        ASSERT_LE(std::abs(s[0] - t.r), 2) << n;
        ASSERT_LE(std::abs(s[1] - t.g), 2) << n;
        ASSERT_LE(std::abs(s[2] - t.b), 2) << n;
        ASSERT_LE(std::abs(s[3] - t.a), 2) << n;
      }
  }
}

TEST(Dxt, DecodeImage) {
  Image src, dest;
  ASSERT_TRUE(src.createTry(6, 6, 1, DXT1, IMAGE_SOFT, 1, false));
  EXPECT_EQ(src.pitch, 16u);
  for (Int by = 0; by < 2; by++)
    for (Int bx = 0; bx < 2; bx++) ColourBlock(src.data + by * src.pitch + bx * 8, Rgb565(bx * 31, by * 63, 0), 0, 0);
  ASSERT_TRUE(DxtDecodeImage(src, dest));
  EXPECT_EQ(dest.hwType, B8G8R8A8);
  EXPECT_EQ(dest.mode, IMAGE_SOFT);
  EXPECT_EQ(dest.hwW, 8);
  EXPECT_EQ(dest.hwH, 8);
  EXPECT_EQ(dest.w, 6);
  EXPECT_EQ(dest.h, 6);
  EXPECT_EQ(dest.getColor(5, 5), Color(255, 255, 0, 255));
  EXPECT_EQ(dest.getColor(1, 5), Color(0, 255, 0, 255));
  EXPECT_EQ(dest.getColor(5, 1), Color(255, 0, 0, 255));
  EXPECT_EQ(dest.getColor(6, 6), Color(0, 0, 0, 0)); // outside the visible size
  for (Int y = 0; y < 6; y++)
    for (Int x = 0; x < 6; x++) EXPECT_EQ(src.getColor(x, y), dest.getColor(x, y)) << x << "," << y;
  Image notDxt;
  ASSERT_TRUE(notDxt.createTry(4, 4, 1, ETC1, IMAGE_SOFT, 1, false));
  EXPECT_FALSE(DxtDecodeImage(notDxt, dest));
}

// --- PVRTC ---

// A word: modulation then colour, little-endian.
void Word(Byte *w, UInt modulation, UInt colour) {
  for (Int i = 0; i < 4; i++) w[i] = Byte(modulation >> (8 * i)), w[4 + i] = Byte(colour >> (8 * i));
}
constexpr UInt WHITE_B_BLACK_A = 0xFFFF8000; // B opaque white, A opaque black, mode bit 0

TEST(Pvrtc, UniformWords) {
  struct Case { Int bpp; UInt modulation, colour; Byte r, a; };
  const Case cases[] = {
      {4, 0xFFFFFFFF, WHITE_B_BLACK_A, 255, 255},     // modulation 8 everywhere: colour B
      {4, 0x00000000, WHITE_B_BLACK_A, 0, 255},       // colour A
      {4, 0xAAAAAAAA, WHITE_B_BLACK_A | 1, 127, 0},  // punch-through: (A * 4 + B * 4) / 8, alpha 0
      {4, 0x55555555, WHITE_B_BLACK_A, 95, 255},      // value 3: (0 * 5 + 255 * 3) / 8
      {2, 0xFFFFFFFE, WHITE_B_BLACK_A | 1, 255, 255}, // mode 1, stored 3; the rest (8*4 + 2) / 4 = 8
      {2, 0xFFFFFFFF, WHITE_B_BLACK_A, 255, 255},     // one bit per pixel
  };
  for (const Case &c : cases) {
    Int w = c.bpp == 4 ? 8 : 16, h = 8;
    Byte words[32], rgba[16 * 8 * 4];
    for (Int i = 0; i < 4; i++) Word(words + 8 * i, c.modulation, c.colour);
    PvrtcDecompress(words, rgba, w, h, c.bpp);
    for (Int i = 0; i < w * h; i++) {
      ASSERT_EQ(rgba[i * 4], c.r) << c.bpp << " " << std::hex << c.modulation << " pixel " << std::dec << i;
      ASSERT_EQ(rgba[i * 4 + 1], c.r);
      ASSERT_EQ(rgba[i * 4 + 3], c.a) << c.bpp << " " << std::hex << c.modulation;
    }
  }
}

TEST(Pvrtc, WindowsWrapAroundTheImage) {
  // 8x8 at 4 bits: 2x2 words. Only word (0, 0), index 0, has a white B; modulation 8 shows B.
  Byte words[32], rgba[8 * 8 * 4];
  for (Int i = 0; i < 4; i++) Word(words + 8 * i, 0xFFFFFFFF, i == 0 ? WHITE_B_BLACK_A : 0x80008000);
  PvrtcDecompress(words, rgba, 8, 8, 4);
  auto red = [&](Int x, Int y) { return rgba[(y * 8 + x) * 4]; };
  EXPECT_EQ(red(2, 2), 255); // the word's centre
  EXPECT_EQ(red(6, 6), 0);   // the centre of word (1, 1)
  // Pixel (0, 0) is in the window whose P is word (1, 1): all four words weigh the same.
  EXPECT_EQ(red(0, 0), (124 >> 6) + (124 >> 1));
  EXPECT_EQ(red(4, 4), red(0, 0));
  EXPECT_EQ(red(0, 2), red(4, 2)); // left and right of the centre alike, through the wrap
  EXPECT_EQ(red(2, 7), red(2, 5));
  // Sides that are no multiple of the word size decode nothing.
  Byte untouched[16];
  std::memset(untouched, 7, sizeof(untouched));
  PvrtcDecompress(words, untouched, 3, 1, 4);
  EXPECT_EQ(untouched[0], 7);
}

TEST(Pvrtc, DecodeImage) {
  Image src, dest;
  ASSERT_TRUE(src.createTry(5, 3, 1, PVRTC4, IMAGE_SOFT, 1, false));
  ASSERT_EQ(src.slicePitch, 32);
  for (Int i = 0; i < 4; i++) Word(src.data + 8 * i, 0xFFFFFFFF, WHITE_B_BLACK_A);
  ASSERT_TRUE(PvrtcDecodeImage(src, dest));
  EXPECT_EQ(dest.hwType, R8G8B8A8);
  EXPECT_EQ(dest.hwW, 8);
  EXPECT_EQ(dest.hwH, 8);
  EXPECT_EQ(dest.w, 5);
  EXPECT_EQ(dest.h, 3);
  EXPECT_EQ(dest.getColor(4, 2), Color(255, 255, 255, 255));
  EXPECT_FALSE(PvrtcDecodeImage(dest, src));
}

struct FakeCompressor {
  static inline Int calls = 0, wrongSlice = -1;
  static Bool Run(Int width, Int height, const Byte *rgba, Bool two, Byte **data, Int *size) {
    Int slice = calls++;
    Int bytes = width * height * (two ? 2 : 4) / 8;
    if (slice == wrongSlice) bytes -= 8;
    *data = static_cast<Byte *>(AllocBytes(bytes));
    std::memset(*data, rgba[0], size_t(bytes)); // the slice's red marks it
    *size = bytes;
    return true;
  }
};

TEST(Pvrtc, EncodeThroughCompressor) {
  Image src, dest;
  ASSERT_TRUE(src.createTry(8, 8, 2, R8G8B8A8, IMAGE_SOFT, 1, false));
  for (Int y = 0; y < 8; y++)
    for (Int x = 0; x < 8; x++) src.color3D(x, y, 0, Color(10, 0, 0)), src.color3D(x, y, 1, Color(20, 0, 0));
  ASSERT_TRUE(dest.createTry(8, 8, 2, PVRTC4, IMAGE_SOFT, 1, false));
  ASSERT_EQ(PvrtcCompressor, nullptr);
  EXPECT_FALSE(PvrtcEncodeImage(src, dest)); // no compressor linked
  EXPECT_EQ(dest.data[0], 0);

  PvrtcCompressor = FakeCompressor::Run;
  FakeCompressor::calls = 0;
  FakeCompressor::wrongSlice = -1;
  EXPECT_TRUE(PvrtcEncodeImage(src, dest));
  EXPECT_EQ(dest.data[0], 10);
  EXPECT_EQ(dest.data[dest.slicePitch + 31], 20);
  // The last slice goes first; a wrong size there fails the encoding, slice 0 is still copied.
  std::memset(dest.data, 0, size_t(dest.slicePitch) * 2);
  FakeCompressor::calls = 0;
  FakeCompressor::wrongSlice = 0;
  EXPECT_FALSE(PvrtcEncodeImage(src, dest));
  EXPECT_EQ(dest.data[dest.slicePitch], 0);
  EXPECT_EQ(dest.data[0], 10);
  PvrtcCompressor = nullptr;
}

// --- ETC1 ---

TEST(Etc1, DecodeBlocks) {
  Byte rgb[4 * 4 * 3];
  // Individual: left 4-bit (1, 2, 3), right (15, 0, 8); codewords 0 and 7; every index 0 (+small).
  Etc1DecodeBlock(0x00000000, 0x1F203800 | 7 << 2, rgb, 4, 0, 0);
  EXPECT_EQ(rgb[0], 17 + 2);
  EXPECT_EQ(rgb[1], 34 + 2);
  EXPECT_EQ(rgb[2], 51 + 2);
  const Byte *right = rgb + 3 * 3;
  EXPECT_EQ(right[0], 255);    // 255 + 47 clamps
  EXPECT_EQ(right[1], 0 + 47);
  EXPECT_EQ(right[2], 136 + 47);
  // Index bits: pixel (x, y) uses bit x * 4 + y of each half; index 3 is -large.
  Etc1DecodeBlock(0x00010001, 0x88880000, rgb, 4, 0, 0); // pixel (0, 0): index 3; others 0
  EXPECT_EQ(rgb[0], 136 - 8);
  EXPECT_EQ(rgb[3 * 4], 136 + 2); // pixel (0, 1)
  // Differential: base 31 and difference +3 leave 0..31 and wrap: (34 << 3 | 34 >> 2) mod 256 = 24.
  const UInt diff = 31u << 27 | 3u << 24 | 31u << 19 | 3u << 16 | 0u << 11 | 0u << 8 | 2;
  Etc1DecodeBlock(0, diff, rgb, 4, 0, 0);
  EXPECT_EQ(rgb[0], 255); // first colour 255 + 2 clamps
  EXPECT_EQ(rgb[3 * 3 + 0], 24 + 2);
  EXPECT_EQ(rgb[3 * 3 + 2], 0 + 2);
  // Flip: the halves are top and bottom.
  Etc1DecodeBlock(0, 0x0F000000 | 1, rgb, 4, 0, 0);
  EXPECT_EQ(rgb[0], 2);                  // (0, 0): first colour 0
  EXPECT_EQ(rgb[3 * 3], 2);              // (3, 0): still the top half
  EXPECT_EQ(rgb[(2 * 4) * 3], 255 + 0);  // (0, 2): second colour 255, +2 clamps
}

TEST(Etc1, CombinedQuantiser) {
  const Flt a8[3] = {8, 8, 8}, a9[3] = {9, 9, 9};
  Int levels[3];
  Etc1QuantizeCombined(a8, 4, false, levels); // summed squared low errors are 192, not above
  EXPECT_EQ(levels[0], 0);
  EXPECT_EQ(levels[2], 0);
  Etc1QuantizeCombined(a9, 4, false, levels);
  EXPECT_EQ(levels[1], 1);
  const Flt mixed[3] = {100, 50, 200};
  Etc1QuantizeCombined(mixed, 5, true, levels);
  for (Int c = 0; c < 3; c++) {
    Int low = Int(mixed[c] * (31.0f / 255.0f));
    EXPECT_TRUE(levels[c] == low || levels[c] == low + 1) << c;
  }
}

// A 4x4 block of 3-byte pixels: left half one colour, right half another.
std::vector<Byte> HalvesBlock(Byte left, Byte right) {
  std::vector<Byte> rgb(48);
  for (Int y = 0; y < 4; y++)
    for (Int x = 0; x < 4; x++)
      for (Int c = 0; c < 3; c++) rgb[(y * 4 + x) * 3 + c] = x < 2 ? left : right;
  return rgb;
}

TEST(Etc1, IndividualSearchOrder) {
  UInt colour, index;
  // White and black halves: 5-bit differences far outside -7..6, so the medium quality searches
  // 4-bit colours. White stops at the first zero-error colour, (5, 5, 5) with {-183 .. 183};
  // black at (0, 0, 0) with the first row.
  std::vector<Byte> rgb = HalvesBlock(255, 0);
  Etc1EncodeBlockMedium(rgb.data(), 4, 4, 0, 0, colour, index, false);
  EXPECT_EQ(colour, 0x50505000u | 7u << 5);
  EXPECT_EQ(index, 0xFF00FFFFu);
  // 253 needs level 15 and -2.
  rgb = HalvesBlock(253, 0);
  Etc1EncodeBlockMedium(rgb.data(), 4, 4, 0, 0, colour, index, true);
  EXPECT_EQ(colour, 0xF0F0F000u);
  Byte decoded[48];
  Etc1DecodeBlock(index, colour, decoded, 4, 0, 0);
  EXPECT_EQ(std::memcmp(decoded, rgb.data(), 48), 0);
  Etc1EncodeBlockSlow(rgb.data(), 4, 4, 0, 0, colour, index, false);
  Etc1DecodeBlock(index, colour, decoded, 4, 0, 0);
  EXPECT_EQ(std::memcmp(decoded, rgb.data(), 48), 0);
}

TEST(Etc1, AverageMethodLayouts) {
  UInt colour, index;
  Byte scratch[48];
  // Rounded 5-bit averages 12 and 15 differ by 3: differential.
  std::vector<Byte> rgb = HalvesBlock(100, 120);
  Etc1EncodeBlockFast(rgb.data(), scratch, 4, 4, 0, 0, colour, index, false);
  EXPECT_TRUE(colour & 2);
  EXPECT_FALSE(colour & 1); // the left/right split fits best
  // Far apart: individual.
  rgb = HalvesBlock(10, 240);
  Etc1EncodeBlockFast(rgb.data(), scratch, 4, 4, 0, 0, colour, index, true);
  EXPECT_FALSE(colour & 2);
}

Dbl Psnr(const Image &a, const Image &b) {
  Dbl sum = 0;
  Int n = 0;
  for (Int y = 0; y < a.h; y++)
    for (Int x = 0; x < a.w; x++) {
      Color p = a.getColor(x, y), q = b.getColor(x, y);
      sum += Dbl(p.r - q.r) * (p.r - q.r) + Dbl(p.g - q.g) * (p.g - q.g) + Dbl(p.b - q.b) * (p.b - q.b);
      n += 3;
    }
  return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (sum / n));
}

// Smooth gradients with some noise: what ETC1 is made for.
void FillPicture(Image &img) {
  std::mt19937 rng(3);
  for (Int y = 0; y < img.h; y++)
    for (Int x = 0; x < img.w; x++)
      img.color(x, y, Color(Byte(x * 255 / img.w), Byte(y * 255 / img.h), Byte((x + y) * 4 + rng() % 12), Byte(rng())));
}

// Encodes the picture of the size at the quality; dest holds the blocks.
void EncodePicture(Int size, Int quality, Bool perceptual, Image &src, Image &etc) {
  ASSERT_TRUE(src.createTry(size, size, 1, R8G8B8A8, IMAGE_SOFT, 1, false));
  FillPicture(src);
  ASSERT_TRUE(etc.createTry(size, size, 1, ETC1, IMAGE_SOFT, 1, false));
  ASSERT_TRUE(Etc1EncodeImage(src, etc, quality, perceptual));
}

TEST(Etc1, RoundTripsKeepQuality) {
  // Floors a little under what this encoder reaches; the slow quality runs on the smaller picture.
  struct Case { Int size, quality; Bool perceptual; Dbl floor; };
  const Case cases[] = {{32, 0, false, 34.3}, {32, 0, true, 33.8}, {32, 1, false, 34.4}, {32, 1, true, 33.8},
                        {16, 0, false, 28.7}, {16, 2, false, 28.9}, {16, 2, true, 28.4}};
  for (const Case &c : cases) {
    Image src, etc, back;
    EncodePicture(c.size, c.quality, c.perceptual, src, etc);
    ASSERT_TRUE(Etc1DecodeImage(etc, back));
    EXPECT_EQ(back.hwType, R8G8B8);
    EXPECT_GE(Psnr(src, back), c.floor) << "quality " << c.quality << " perceptual " << c.perceptual;
  }
  // Qualities outside 0..2 act as the nearest one.
  Image src, low, clampedLow, high, clampedHigh;
  EncodePicture(8, 0, false, src, low);
  EncodePicture(8, -5, false, src, clampedLow);
  EncodePicture(8, 2, false, src, high);
  EncodePicture(8, 9, false, src, clampedHigh);
  EXPECT_EQ(std::memcmp(low.data, clampedLow.data, size_t(low.slicePitch)), 0);
  EXPECT_EQ(std::memcmp(high.data, clampedHigh.data, size_t(high.slicePitch)), 0);
  EXPECT_NE(std::memcmp(low.data, high.data, size_t(high.slicePitch)), 0);
}

TEST(Etc1, EdgeBlocksRepeatTheLastColumnAndRow) {
  Image src, etc, back;
  ASSERT_TRUE(src.createTry(5, 3, 1, R8G8B8, IMAGE_SOFT, 1, false));
  for (Int y = 0; y < 3; y++)
    for (Int x = 0; x < 5; x++) src.color(x, y, x == 4 ? Color(200, 30, 90) : Color(10, 10, 10));
  ASSERT_TRUE(etc.createTry(5, 3, 1, ETC1, IMAGE_SOFT, 1, false));
  ASSERT_TRUE(Etc1EncodeImage(src, etc, 0, true));
  ASSERT_TRUE(Etc1DecodeImage(etc, back));
  EXPECT_EQ(back.w, 5);
  EXPECT_EQ(back.h, 3);
  EXPECT_EQ(back.hwW, 8);
  // The second block is column 4 repeated: one colour throughout (rows 3 repeat row 2).
  back.setLogicalSize(8, 4, 1);
  Color c = back.getColor(4, 0);
  EXPECT_NEAR(c.r, 200, 6);
  for (Int y = 0; y < 4; y++)
    for (Int x = 4; x < 8; x++) EXPECT_EQ(back.getColor(x, y), c) << x << "," << y;
  EXPECT_FALSE(Etc1EncodeImage(src, back, 0, false)); // dest must be ETC1
  EXPECT_FALSE(Etc1DecodeImage(src, back));
}

} // namespace
