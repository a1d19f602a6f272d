// ".gfx" files: round trips of every type with pixels in each mode, hand-made files of versions
// 0 to 3, refused versions, magics, modes and types, what substituted and PVRTC images store, a
// failed save that keeps the old file; the image store by name in two cases; a cube of six files.
#include "graphics/Image.h"
#include "misc/File.h"

#include "DisplayFixture.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

using namespace KV;
using KV::Test::Bytes;

namespace {

class GfxFile : public RecordedDisplay {};

Bytes SaveBytes(const Image &img) {
  File f;
  f.writeMemory();
  if (!img.save(f)) return {};
  Bytes out(size_t(f.size()));
  f.pos(0);
  f.get(out.data(), Int(out.size()));
  return out;
}

Bool LoadBytes(Image &img, const Bytes &b) {
  File f(b.data(), Long(b.size()));
  return img.load(f);
}

// Every level and face filled with bytes from a seed.
void FillLevels(Image &img, UInt seed) {
  std::mt19937 rng(seed);
  Int faces = img.mode == IMAGE_CUBE ? 6 : 1;
  for (Int m = 0; m < img.mips; m++)
    for (Int f = 0; f < faces; f++) {
      ASSERT_TRUE(img.lock(IMAGE_LOCK_WRITE, m, f));
      for (Int i = 0; i < img.slicePitch * Max(1, img.lockD); i++) img.data[i] = Byte(rng());
      img.unlock();
    }
}

void Append(Bytes &b, std::initializer_list<Int> bytes) {
  for (Int v : bytes) b.push_back(Byte(v));
}
void AppendInt(Bytes &b, Int v) {
  for (Int i = 0; i < 4; i++) b.push_back(Byte(UInt(v) >> (8 * i)));
}

TEST_F(GfxFile, EveryTypeWithPixelsRoundTripsInEveryMode) {
  const Int modes[] = {IMAGE_2D, IMAGE_3D, IMAGE_CUBE, IMAGE_SOFT};
  for (Int type = 1; type < D24X8; type++) {
    if (type == IMAGE_TYPE_EMPTY) continue;
    for (Int mode : modes) {
      Image img;
      Int d = mode == IMAGE_3D || mode == IMAGE_SOFT ? 2 : 1;
      if (!img.createTry(8, 8, d, type, mode, 0, true)) continue; // a type the mode can't hold
      FillLevels(img, UInt(type * 7 + mode));
      Bytes first = SaveBytes(img);
      ASSERT_FALSE(first.empty()) << type << " " << mode;
      Image back;
      ASSERT_TRUE(LoadBytes(back, first)) << type << " " << mode << " size " << first.size() << " mips " << Int(img.mips) << " d " << img.d;
      EXPECT_EQ(back.w, 8);
      EXPECT_EQ(back.d, img.d);
      EXPECT_EQ(back.mode, img.mode);
      EXPECT_EQ(back.mips, img.mips);
      // Lossy codecs encode again what a substitute holds: only exact holders must give the same file.
      if (img.hwType == img.type || !ImageTypeOf(type).compressed) {
        EXPECT_EQ(SaveBytes(back), first) << type << " " << mode;
      }
    }
  }
}

// Version 3 header: magic, version, w, h, d, type, mode, mips.
Bytes Header3(Int w, Int h, Int d, Int type, Int mode, Int mips) {
  Bytes b;
  Append(b, {'G', 'F', 'X', 0, 3});
  AppendInt(b, w);
  AppendInt(b, h);
  AppendInt(b, d);
  Append(b, {type, mode, mips});
  return b;
}

TEST_F(GfxFile, HandMadeFilesOfEachVersion) {
  // Version 3: a 5x3 DXT1 image is one block row of two blocks, 16 bytes.
  Bytes v3 = Header3(5, 3, 1, DXT1, IMAGE_SOFT, 1);
  for (Int i = 0; i < 16; i++) v3.push_back(Byte(i == 0 || i == 1 ? 0xFF : i == 8 || i == 9 ? 0xFF : 0)); // white, white
  Image img;
  ASSERT_TRUE(LoadBytes(img, v3));
  EXPECT_EQ(img.hwType, DXT1);
  EXPECT_EQ(img.getColor(4, 2), Color(255, 255, 255, 255));
  EXPECT_EQ(SaveBytes(img), v3);
  v3.pop_back();
  EXPECT_FALSE(LoadBytes(img, v3)); // a cut level
  EXPECT_FALSE(img.is());

  // Version 2: soft R8G8B8 pixels are stored blue first.
  Bytes v2;
  Append(v2, {'G', 'F', 'X', 0, 2, 0});
  AppendInt(v2, 2);
  AppendInt(v2, 1);
  AppendInt(v2, 1);
  Append(v2, {0, 3, IMAGE_SOFT, 1, 10, 20, 30, 40, 50, 60});
  ASSERT_TRUE(LoadBytes(img, v2));
  EXPECT_EQ(img.type, R8G8B8);
  EXPECT_EQ(img.getColor(0, 0), Color(30, 20, 10, 255));
  EXPECT_EQ(img.getColor(1, 0), Color(60, 50, 40, 255));
  // Version 3 keeps the order.
  Bytes same = Header3(2, 1, 1, R8G8B8, IMAGE_SOFT, 1);
  Append(same, {10, 20, 30, 40, 50, 60});
  ASSERT_TRUE(LoadBytes(img, same));
  EXPECT_EQ(img.getColor(0, 0), Color(10, 20, 30, 255));

  // Version 1: a cube stored with d = 6 is a cube of depth 1; old type 9 is L8, rows W bytes.
  Bytes v1;
  Append(v1, {'G', 'F', 'X', 0, 1, 0});
  AppendInt(v1, 2);
  AppendInt(v1, 2);
  AppendInt(v1, 6);
  Append(v1, {0, 9, IMAGE_CUBE, 1});
  for (Int f = 0; f < 6; f++) Append(v1, {f * 10, 1, 2, 3});
  ASSERT_TRUE(LoadBytes(img, v1));
  EXPECT_EQ(img.mode, IMAGE_CUBE);
  EXPECT_EQ(img.d, 1);
  EXPECT_EQ(img.type, L8);
  Image face;
  ASSERT_TRUE(img.extractMipMap(face, L8, IMAGE_SOFT, 0, 4));
  EXPECT_EQ(face.getPixel(0, 0), 40u);

  // Version 0: mode byte 1 is a software image; old type 14 is DXT5 with rows of 16 bytes.
  Bytes v0;
  Append(v0, {'G', 'F', 'X', 0, 0, 0});
  AppendInt(v0, 4);
  AppendInt(v0, 4);
  Append(v0, {0, 14, 1, 1});
  Append(v0, {77, 77, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
  ASSERT_TRUE(LoadBytes(img, v0));
  EXPECT_EQ(img.mode, IMAGE_SOFT);
  EXPECT_EQ(img.type, DXT5);
  EXPECT_EQ(img.getColor(3, 3), Color(255, 255, 255, 77));
}

TEST_F(GfxFile, RefusedFilesLeaveAnEmptyImage) {
  Bytes good = Header3(1, 1, 1, L8, IMAGE_SOFT, 1);
  good.push_back(9);
  Image img;
  ASSERT_TRUE(LoadBytes(img, good));
  for (Int i = 0; i < 4; i++) {
    Bytes bad = good;
    bad[size_t(i)] ^= 0x20;
    EXPECT_FALSE(LoadBytes(img, bad)) << i;
    EXPECT_FALSE(img.is());
  }
  struct Case {
    const char *what;
    size_t at;
    Byte value;
  };
  const Case cases[] = {{"version 4", 4, 4}, {"mode 4", 18, 4}, {"empty type", 17, IMAGE_TYPE_EMPTY},
                        {"depth type", 17, D24S8}, {"no type", 17, 0}, {"side too large", 8, 0x7F}};
  for (const Case &c : cases) {
    Bytes bad = good;
    bad[c.at] = c.value;
    EXPECT_FALSE(LoadBytes(img, bad)) << c.what;
    EXPECT_FALSE(img.is()) << c.what;
  }
  // A 16384 x 16384 header without its data fails before allocating a gigabyte.
  Bytes huge = Header3(16384, 16384, 1, B8G8R8A8, IMAGE_SOFT, 1);
  EXPECT_FALSE(LoadBytes(img, huge));
}

TEST_F(GfxFile, SubstitutedAndPvrtcImagesStoreTheirType) {
  Image rgb;
  ASSERT_TRUE(rgb.createTry(2, 2, 1, R8G8B8, IMAGE_2D, 1, true));
  ASSERT_EQ(rgb.hwType, B8G8R8A8);
  ASSERT_TRUE(rgb.lock(IMAGE_LOCK_WRITE));
  rgb.color(1, 1, Color(1, 2, 3, 255));
  rgb.unlock();
  Bytes b = SaveBytes(rgb);
  ASSERT_EQ(b.size(), 20u + 2 * 2 * 3);
  EXPECT_EQ(b[17], R8G8B8);
  EXPECT_EQ(b[20 + 9], 1);
  EXPECT_EQ(b[20 + 11], 3);

  Image pvr;
  ASSERT_TRUE(pvr.createTry(8, 8, 1, PVRTC4, IMAGE_2D, 1, true));
  ASSERT_EQ(pvr.hwType, B8G8R8A8);
  b = SaveBytes(pvr);
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(b[17], B8G8R8A8);
  EXPECT_EQ(b.size(), 20u + 8 * 8 * 4);
}

TEST_F(GfxFile, APvrtcImageHeldInAnotherTypeReadsBackWholeAndInStep) {
  // 3 x 1 PVRTC has the chain of 4 x 1 (3 levels); held as B8G8R8A8 only 2 levels are read back.
  Image pvr;
  ASSERT_TRUE(pvr.createTry(3, 1, 1, PVRTC4, IMAGE_2D, 0, true));
  ASSERT_EQ(pvr.hwType, B8G8R8A8);
  ASSERT_EQ(pvr.mips, 3);
  FillLevels(pvr, 5);
  Image next(1, 1, 1, L8, IMAGE_SOFT, 1);
  next.pixel(0, 0, 77);
  // Two images in one file, as a font's pages are.
  File f;
  f.writeMemory();
  ASSERT_TRUE(pvr.save(f));
  ASSERT_TRUE(next.save(f));
  f.pos(0);
  Image first, second;
  ASSERT_TRUE(first.load(f));
  EXPECT_EQ(first.type, B8G8R8A8);
  EXPECT_EQ(first.mips, 2);
  for (Int m = 0; m < first.mips; m++) {
    Image a, b;
    ASSERT_TRUE(pvr.extractMipMap(a, B8G8R8A8, IMAGE_SOFT, m, 0));
    ASSERT_TRUE(first.extractMipMap(b, B8G8R8A8, IMAGE_SOFT, m, 0));
    for (Int x = 0; x < a.w; x++) EXPECT_EQ(b.getColor(x, 0), a.getColor(x, 0)) << m << " " << x;
  }
  ASSERT_TRUE(second.load(f));
  EXPECT_EQ(second.w, 1);
  EXPECT_EQ(second.getPixel(0, 0), 77u);
  EXPECT_EQ(f.left(), 0);
}

TEST_F(GfxFile, ACubeMustBeSquare) {
  // Version 3, 1 x 2 x 1, L8, cube, one level: six faces of two one-byte rows.
  Bytes b = Header3(1, 2, 1, L8, IMAGE_CUBE, 1);
  for (Int i = 0; i < 12; i++) b.push_back(Byte(i));
  Image img;
  EXPECT_FALSE(LoadBytes(img, b));
  EXPECT_FALSE(img.is());
  EXPECT_FALSE(img.createTry(1, 2, 1, L8, IMAGE_CUBE, 1, true));
  EXPECT_FALSE(img.createTry(4, 2, 1, B8G8R8A8, IMAGE_RT_CUBE, 1, false));
  // The square cube of the same bytes' first face loads.
  Bytes square = Header3(1, 1, 1, L8, IMAGE_CUBE, 1);
  for (Int i = 0; i < 6; i++) square.push_back(Byte(i * 10));
  ASSERT_TRUE(LoadBytes(img, square));
  Image face;
  ASSERT_TRUE(img.extractMipMap(face, L8, IMAGE_SOFT, 0, 5));
  EXPECT_EQ(face.getPixel(0, 0), 50u);
}

TEST_F(GfxFile, AFailedSaveKeepsTheOldFile) {
  KV::Test::TempDir dir;
  Str path = KV::Test::S(dir / "a.gfx");
  Image img(2, 2, 1, L8, IMAGE_SOFT, 1);
  ASSERT_TRUE(img.saveFile(path));
  Image target;
  ASSERT_TRUE(target.createTry(4, 4, 1, B8G8R8A8, IMAGE_RT, 1, false)); // not a mode files hold
  EXPECT_FALSE(target.saveFile(path));
  Image back;
  ASSERT_TRUE(back.loadFile(path));
  EXPECT_EQ(back.w, 2);
  EXPECT_EQ(KV::Test::FolderNames(dir.path), std::vector<std::string>{"a.gfx"});
}

TEST_F(GfxFile, TheStoreHoldsOneImageForANameInTwoCases) {
  KV::Test::TempDir dir;
  Image img(3, 1, 1, L8, IMAGE_SOFT, 1);
  ASSERT_TRUE(img.saveFile(KV::Test::S(dir / "Pic.gfx")));
  {
    ImageRef a, b;
    a.get(KV::Test::S(dir / "Pic.gfx"));
    b.get(KV::Test::S(dir / "pIC.GFX"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a.resource(), b.resource());
    EXPECT_EQ(a->w, 3);
  }
  ImageStore.del();
}

TEST_F(GfxFile, ImportCubeOfSixFiles) {
  KV::Test::TempDir dir;
  CubeFiles files;
  for (Int i = 0; i < 6; i++) {
    Image face(4, 4, 1, B8G8R8A8, IMAGE_SOFT, 1);
    for (Int y = 0; y < 4; y++)
      for (Int x = 0; x < 4; x++) face.color(x, y, Color(Byte(i * 40), Byte(x), Byte(y), 255));
    files.names[i] = KV::Test::S(dir / ("f" + std::to_string(i) + ".gfx"));
    ASSERT_TRUE(face.saveFile(files.names[i]));
  }
  files.mips = 0;
  Image cube;
  ASSERT_TRUE(cube.importCube(files));
  EXPECT_EQ(cube.mode, IMAGE_CUBE);
  EXPECT_EQ(cube.mips, 3);
  for (Int f = 0; f < 6; f++) {
    Image face;
    ASSERT_TRUE(cube.extractMipMap(face, B8G8R8A8, IMAGE_SOFT, 0, f));
    EXPECT_EQ(face.getColor(2, 3), Color(Byte(f * 40), 2, 3, 255)) << f;
  }
  files.names[3] = KV::Test::S(dir / "missing.gfx");
  EXPECT_FALSE(cube.importCube(files));
  EXPECT_FALSE(cube.is());
}

} // namespace
