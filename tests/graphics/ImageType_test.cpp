// The image type table, level sizes and Direct3D format numbers; software images: creation rules,
// locking and the creation message.
#include "graphics/Image.h"
#include "misc/App.h"
#include "misc/Str.h"

#include <gtest/gtest.h>

using namespace KV;

namespace {

TEST(ImageType, TableFacts) {
  // Both sides are compared as strings, so the characters count and not the addresses of the
  // literals.
  EXPECT_EQ(std::u16string(ImageTypeInfo[B8G8R8A8].name), u"B8G8R8A8");
  EXPECT_EQ(std::u16string(ImageTypeInfo[IMAGE_NULL].name), u"NULL");
  EXPECT_EQ(std::u16string(ImageTypeInfo[IMAGE_TYPE_EMPTY].name), u"");
  // Only bits per pixel count for compressed types: DXT1 and the mobile codecs have 0 bytes.
  struct Row { Int type; Byte bytePP, bitPP, compressed, highPrecision; UInt format; };
  // Rows with format 0 are types that have no Direct3D number. DXT1 uses 4 bits per pixel, which
  // no whole number of bytes can express, hence its 0, while DXT3 and DXT5 use exactly one byte.
  const Row rows[] = {
      {B8G8R8A8, 4, 32, 0, 0, 21},         {R8G8B8A8, 4, 32, 0, 0, 32},       {R8G8, 2, 16, 0, 0, 60},
      {DXT1, 0, 4, 1, 0, FourCC('D', 'X', 'T', '1')}, {DXT3, 1, 8, 1, 0, FourCC('D', 'X', 'T', '3')},
      {DXT5, 1, 8, 1, 0, FourCC('D', 'X', 'T', '5')}, {PVRTC2, 0, 2, 1, 0, 0}, {PVRTC4, 0, 4, 1, 0, 0},
      {ETC1, 0, 4, 1, 0, 0},                {I16, 2, 16, 0, 1, 81},            {F32_3, 12, 96, 0, 1, 0},
      {R10G10B10A2, 4, 32, 0, 1, 31},      {D24S8, 4, 32, 0, 1, 75},          {INTZ, 4, 32, 0, 1, FourCC('I', 'N', 'T', 'Z')},
      {IMAGE_NULL, 0, 0, 0, 0, FourCC('N', 'U', 'L', 'L')},
  };
  for (const Row &r : rows) {
    const ImageTypeRow &t = ImageTypeInfo[r.type];
    EXPECT_EQ(t.bytePP, r.bytePP) << r.type;
    EXPECT_EQ(t.bitPP, r.bitPP) << r.type;
    EXPECT_EQ(t.compressed, r.compressed) << r.type;
    EXPECT_EQ(t.highPrecision, r.highPrecision) << r.type;
    EXPECT_EQ(ImageTypeToD3D(r.type), r.format) << r.type;
  }
  EXPECT_EQ(ImageTypeToD3D(43), 0u);
  // Formats 21 and 22 both give B8G8R8A8, so the conversion is not one to one: turning the type
  // back into a format gives 21.
  EXPECT_EQ(ImageTypeFromD3D(22), B8G8R8A8); // X8R8G8B8
  EXPECT_EQ(ImageTypeFromD3D(21), B8G8R8A8);
  EXPECT_EQ(ImageTypeFromD3D(FourCC('D', 'X', 'T', '5')), DXT5);
  // Several types convert to 0, so 0 cannot lead back to one of them and gives no type at all.
  EXPECT_EQ(ImageTypeFromD3D(0), IMAGE_TYPE_NONE);
  EXPECT_EQ(ImageTypeFromD3D(12345), IMAGE_TYPE_NONE);
}

TEST(ImageType, LevelSizes) {
  struct Case { Int w, h, mip, type, mipW, mipH, pitch, rows; };
  // Compressed sizes are rounded up to whole blocks. 5x3 in DXT1 becomes 8x4, which is two blocks
  // of 8 bytes in one row. PVRTC2 has a minimum of 16x8, stored as two rows of 16 bytes. Plain
  // types halve per level and stop at 1, so level 9 of 100x60 is 1x1.
  const Case cases[] = {
      {5, 3, 0, DXT1, 8, 4, 16, 1},       {5, 3, 0, DXT5, 8, 4, 32, 1},   {5, 3, 0, PVRTC2, 16, 8, 16, 2},
      {5, 3, 0, PVRTC4, 8, 8, 16, 2},     {100, 60, 1, B8G8R8A8, 50, 30, 200, 30},
      {100, 60, 9, B8G8R8A8, 1, 1, 4, 1}, {1, 1, 3, DXT1, 4, 4, 8, 1},     {256, 16, 4, R8G8B8, 16, 1, 48, 1},
      {6, 6, 0, ETC1, 8, 8, 16, 2},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ImageMipWidth(c.w, c.h, c.mip, c.type), c.mipW) << c.w << "x" << c.h << " type " << c.type;
    EXPECT_EQ(ImageMipHeight(c.w, c.h, c.mip, c.type), c.mipH) << c.w << "x" << c.h << " type " << c.type;
    EXPECT_EQ(ImagePitch(c.w, c.h, c.mip, c.type), c.pitch) << c.w << "x" << c.h << " type " << c.type;
    EXPECT_EQ(ImageBlockRows(c.w, c.h, c.mip, c.type), c.rows) << c.w << "x" << c.h << " type " << c.type;
  }
  // The largest of the three dimensions decides the count: 256 halves eight times before it
  // reaches 1, giving 9 levels. For 3x5x17 the chain is 17, 8, 4, 2, 1.
  EXPECT_EQ(TotalMipMaps(256, 16, 1), 9);
  EXPECT_EQ(TotalMipMaps(1, 1, 1), 1);
  EXPECT_EQ(TotalMipMaps(0, 0, 0), 0);
  EXPECT_EQ(TotalMipMaps(3, 5, 17), 5);
}

// A request and the image it must leave behind. The hw sizes are the stored ones after rounding to
// blocks. A refused request must leave them, the type and the level count at zero.
struct CreateCase {
  Int w, h, d, type, mode, mips;
  Bool ok;
  Int hwType, hwW, hwH, hwD, resultMips;
};

TEST(Image, SoftwareCreation) {
  // Software images end with one level, whether 0, 1 or 3 were asked for. In the size limits,
  // 65536 x 16 bytes x 65536 rows is 2^36 bytes for one slice. The 4096x4096 slice is 67108864
  // bytes and fits an Int, but 200 of them do not.
  const CreateCase cases[] = {
      {0, 0, 0, B8G8R8A8, IMAGE_SOFT, 1, true, 0, 0, 0, 0, 0},  // empty image
      {4, 0, 1, B8G8R8A8, IMAGE_SOFT, 1, false, 0, 0, 0, 0, 0},
      {4, 4, 1, 0, IMAGE_SOFT, 1, true, B8G8R8A8, 4, 4, 1, 1},  // type 0 becomes B8G8R8A8
      {4, 4, 1, 43, IMAGE_SOFT, 1, false, 0, 0, 0, 0, 0},
      {4, 4, 1, -3, IMAGE_SOFT, 1, true, B8G8R8A8, 4, 4, 1, 1},
      {16, 16, 4, B8G8R8A8, IMAGE_SOFT, 1, true, B8G8R8A8, 16, 16, 4, 1},
      {16, 16, 4, B8G8R8A8, IMAGE_2D, 1, false, 0, 0, 0, 0, 0}, // depth above 1 only for soft and 3D
      {16, 16, 4, B8G8R8A8, IMAGE_CUBE, 1, false, 0, 0, 0, 0, 0},
      {5, 3, 1, DXT1, IMAGE_SOFT, 0, true, DXT1, 8, 4, 1, 1},
      {5, 3, 1, PVRTC2, IMAGE_SOFT, 3, true, PVRTC2, 16, 8, 1, 1},
      {5, 3, 1, ETC1, IMAGE_SOFT, 1, true, ETC1, 8, 4, 1, 1},
      // A slice beyond the Int slice pitch fails instead of wrapping to a small block.
      {65536, 65536, 1, F32_4, IMAGE_SOFT, 1, false, 0, 0, 0, 0, 0},
      {0x7FFFFFFF, 1, 1, B8G8R8A8, IMAGE_SOFT, 1, false, 0, 0, 0, 0, 0},
      {4096, 4096, 200, B8G8R8A8, IMAGE_SOFT, 1, false, 0, 0, 0, 0, 0},
  };
  for (const CreateCase &c : cases) {
    Image img;
    EXPECT_EQ(img.createTry(c.w, c.h, c.d, c.type, c.mode, c.mips, true), c.ok) << c.w << "x" << c.h << "x" << c.d << " mode " << c.mode;
    EXPECT_EQ(img.hwType, c.hwType) << c.w << "x" << c.h;
    EXPECT_EQ(img.hwW, c.hwW) << c.w << "x" << c.h;
    EXPECT_EQ(img.hwH, c.hwH) << c.w << "x" << c.h;
    EXPECT_EQ(img.hwD, c.hwD) << c.w << "x" << c.h;
    EXPECT_EQ(img.mips, c.resultMips) << c.w << "x" << c.h;
    // A request of 0x0x0 succeeds and yet owns no memory, so it is checked like a failure.
    if (!c.ok || !c.w) {
      EXPECT_EQ(img.data, nullptr);
      continue;
    }
    // The logical size stays as asked while the stored size is padded: 5x3 in DXT1 keeps w = 5
    // with hwW = 8.
    EXPECT_EQ(img.w, c.w);
    EXPECT_EQ(img.lockW, c.w);
    EXPECT_EQ(img.lockD, c.d);
    EXPECT_NE(img.data, nullptr);
    // The slice size counts rows of blocks, not rows of pixels. For DXT1 at 5x3 this is 16 x 1
    // bytes.
    EXPECT_EQ(img.slicePitch, Int(img.pitch) * ImageBlockRows(img.hwW, img.hwH, 0, img.hwType));
  }
}

TEST(Image, MipCounts) {
  // The count of a texture request: full chain below 1, above full, and for PVRTC above 1.
  struct Case { Int w, h, type, asked, mips; };
  const Case cases[] = {{256, 16, B8G8R8A8, 0, 9}, {256, 16, B8G8R8A8, 3, 3}, {256, 16, B8G8R8A8, 20, 9},
                        {5, 3, PVRTC4, 3, 4}, {5, 3, PVRTC4, 1, 1}, {16, 16, PVRTC2, 2, 5}};
  // The count is tested through the function itself, because a software image would show one level
  // whatever was asked. PVRTC4 at 5x3 is padded to 8x8, so its full chain has 4 levels.
  for (const Case &c : cases) EXPECT_EQ(ImageMipCount(c.w, c.h, 1, c.type, c.asked), c.mips) << c.w << " " << c.asked;
}

TEST(Image, SoftwareLockAndLogicalSize) {
  Image img;
  // A fatal assertion, since the rest of the test depends on this image having data.
  ASSERT_TRUE(img.createTry(6, 6, 1, DXT1, IMAGE_SOFT, 1, false));
  Byte *data = img.data;
  EXPECT_TRUE(img.lock(IMAGE_LOCK_READ));
  EXPECT_TRUE(img.lock()); // always locked
  img.unlock();
  // Unlocking a software image neither frees nor moves its memory, so pointers into it stay valid.
  EXPECT_EQ(img.data, data);
  EXPECT_FALSE(img.lock(IMAGE_LOCK_READ, -1, 0)); // negative levels and faces fail
  EXPECT_FALSE(img.lock(IMAGE_LOCK_READ, 0, -1));
  // The logical size is held between 1 and the stored size. 6x6 in DXT1 is stored as 8x8, so 100
  // becomes 8 and 0 becomes 1, and lockW follows.
  img.setLogicalSize(100, 0, 1);
  EXPECT_EQ(img.w, 8);
  EXPECT_EQ(img.h, 1);
  EXPECT_EQ(img.lockW, 8);

  Image other;
  ASSERT_TRUE(other.createTry(2, 2, 1, R8, IMAGE_SOFT, 1, false));
  // Swapping exchanges the contents including ownership: the old data pointer now belongs to
  // other, and other.del() is what releases it.
  Image::swap(img, other);
  EXPECT_EQ(img.hwType, R8);
  EXPECT_EQ(other.hwType, DXT1);
  EXPECT_EQ(other.data, data);
  other.del();
  EXPECT_EQ(other.data, nullptr);
  EXPECT_EQ(other.type, IMAGE_TYPE_NONE);
}

TEST(Image, CreateMessages) {
  // The type is printed by its table name, and a number outside the table as a question mark.
  // Languages without a translation, German here, get the English text.
  EXPECT_EQ(std::u16string(ImageCreateMessage(4, 5, 1, DXT5, 2, LANG_ENGLISH).text()), u"Can't create texture 4x5x1, type DXT5, mode 2.");
  EXPECT_EQ(std::u16string(ImageCreateMessage(4, 5, 1, DXT5, 2, LANG_POLISH).text()), u"Nie można utworzyć tekstury 4x5x1, typ DXT5, tryb 2.");
  EXPECT_EQ(std::u16string(ImageCreateMessage(1, 1, 1, 99, 0, LANG_GERMAN).text()), u"Can't create texture 1x1x1, type ?, mode 0.");
}

TEST(ImageDeath, CreateEndsTheProgram) {
  // The exit happens in a child process, so the test run itself goes on. The message is matched as
  // a regular expression against the child's standard error. Width 4 with height 0 is refused,
  // unlike an image with all sizes zero.
  EXPECT_EXIT(Image().create(4, 0, 1, B8G8R8A8, IMAGE_SOFT, 1), testing::ExitedWithCode(255), "Can't create texture 4x0x1, type B8G8R8A8, mode 3.");
}

} // namespace
