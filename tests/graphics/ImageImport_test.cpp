// Foreign image files: DDS, TGA, BMP and PSD files made by ImageMagick at test time load with their
// pixels; hand-made bytes for the readers' rules and mended faults; BMP, PNG, JPG, TGA and DDS
// exports read back by ImageMagick and by our readers; extensions; A8 to PNG; a failed export that
// keeps the old file; straight PNGs of every sample form and row filter, by hand and by
// ImageMagick, with the forms left to stb_image beside them; every single-byte change and cut of
// small files loads or fails cleanly.
#include "graphics/Image.h"
#include "misc/File.h"

#include "DisplayFixture.h"
#include "TestUtil.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using namespace KV;
using KV::Test::Bytes;
using KV::Test::S;

namespace {

// magick() puts this path in front of each command. Where the tool is not installed the shell
// reports failure, so the tests that need it fail at their ASSERT_TRUE(magick(...)); they are not
// skipped.
const char *MAGICK = "/usr/bin/convert-im6.q16";

class ImageImport : public RecordedDisplay {
 protected:
  KV::Test::TempDir dir{"kvimg"};
  std::string at(const std::string &name) const { return dir / name; }

  // ImageMagick's convert with these arguments; true when it succeeded.
  Bool magick(const std::string &args) const {
    // The arguments go through the shell unquoted, so a space in a file name would split it in
    // two. Error text is thrown away; a failure shows only in the return value.
    std::string cmd = std::string(MAGICK) + " " + args + " 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
  }
  // The pixels of a file as ImageMagick reads them, RGBA bytes.
  Bytes magickPixels(const std::string &file, Int w, Int h) const {
    // Each call overwrites the same scratch file. When convert fails the function returns before
    // reading, so the pixels of an earlier call can't be taken for this one's.
    std::string raw = at("read.rgba");
    // -auto-orient applies the origin mark of the file, so the rows arrive top-down as getColor
    // counts them; -depth 8 gives one byte a channel.
    if (!magick(file + " -auto-orient -depth 8 rgba:" + raw)) return {};
    Bytes b = readFile(raw);
    // A wrong size gives an empty result, which callers test for. A file of two 8 x 8 pictures
    // would write 512 bytes where 256 are wanted, and so counts as unreadable.
    return b.size() == size_t(w * h * 4) ? b : Bytes();
  }
  // A file that can't be opened gives empty Bytes, not an error; the damage test checks for that
  // before it uses them.
  static Bytes readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The stream closes on return, so the bytes are out of its buffer before a reader opens the
  // path.
  static void writeFile(const std::string &path, const Bytes &b) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
  }
};

// The source picture: 8 x 8, 64 different colours, alpha falling by row; flat blocks optional.
Color Source(Int x, Int y, Bool flatBlocks) {
  // Clearing the low two bits makes each 4 x 4 block one colour, which matches the blocks of DXT:
  // Source(5, 2, true) becomes x = 4, y = 0 and gives (136, 4, 191, 255). Block compression then
  // has no gradient to lose.
  if (flatBlocks) x &= 4, y &= 4;
  // No channel wraps for x and y from 0 to 7: red ends at 232, green at 228, blue goes down to 87
  // and alpha to 115. Red alone tells the column and green the row, so swapped or mirrored pixels
  // show up.
  return Color(Byte(x * 32 + 8), Byte(y * 32 + 4), Byte(255 - x * 16 - y * 8), Byte(255 - y * 20));
}

// Writes the source as a PAM file, a text header followed by raw bytes, so ImageMagick gets exact
// values without any of our own writers being involved.
void WritePam(const std::string &path, Bool flat, Bool alpha) {
  // DEPTH must agree with the bytes written for each pixel below, 4 with alpha and 3 without, or
  // convert would read the pixels shifted.
  std::string head = "P7\nWIDTH 8\nHEIGHT 8\nDEPTH " + std::string(alpha ? "4" : "3") + "\nMAXVAL 255\nTUPLTYPE " +
                     (alpha ? "RGB_ALPHA" : "RGB") + "\nENDHDR\n";
  std::ofstream out(path, std::ios::binary);
  out << head;
  for (Int y = 0; y < 8; y++)
    for (Int x = 0; x < 8; x++) {
      Color c = Source(x, y, flat);
      out.put(char(c.r)).put(char(c.g)).put(char(c.b));
      if (alpha) out.put(char(c.a));
    }
}

// The largest channel difference between img's level 0 and the source (alpha only when checked).
Int MaxDiff(const Image &image, Bool flat, Bool alpha) {
  Image img;
  // Converting to B8G8R8A8 first lets one loop compare compressed, grey and 24-bit images alike.
  // Channel differences end at 255, so 1000 fails any tolerance used here when the conversion
  // itself fails.
  if (!image.copyTry(img, -1, -1, -1, B8G8R8A8, IMAGE_SOFT, 1, 1, false)) return 1000;
  Int worst = 0;
  for (Int y = 0; y < 8; y++)
    for (Int x = 0; x < 8; x++) {
      Color a = img.getColor(x, y), b = Source(x, y, flat);
      worst = Max(worst, Max(Abs(a.r - b.r), Max(Abs(a.g - b.g), Abs(a.b - b.b))));
      if (alpha) worst = Max(worst, Abs(a.a - b.a));
    }
  return worst;
}

// Each case runs one of three PAM sources through convert into a foreign format, loads the result
// with importAny and compares it with Source(), so the expected values never come from our own
// writers.
TEST_F(ImageImport, FilesMadeByImageMagickLoadWithTheirPixels) {
  WritePam(at("src.pam"), false, true);
  WritePam(at("flat.pam"), true, true);
  WritePam(at("rgb.pam"), false, false);
  // input and flat must agree, since flat tells MaxDiff which source to expect. alpha is false
  // where the input or the arguments drop alpha. Tolerance is 0 for forms that keep the bytes and
  // larger for block compression, CMYK and Lab.
  struct Case {
    const char *what, *input, *args, *file;
    Int type;   // expected hwType, 0: not checked
    Bool flat, alpha;
    Int tolerance;
  };
  const Case cases[] = {
      {"DDS DXT1", "flat.pam", "-alpha off -define dds:compression=dxt1", "a.dds", B8G8R8A8, true, false, 8},
      {"DDS DXT5", "flat.pam", "-define dds:compression=dxt5", "c.dds", DXT5, true, true, 8},
      {"DDS masks", "src.pam", "-define dds:compression=none", "d.dds", B8G8R8A8, false, true, 0},
      {"DDS masks without alpha", "rgb.pam", "-define dds:compression=none", "e.dds", B8G8R8A8, false, false, 0},
      // ImageMagick writes its rows in the order they lie and only marks the origin: TopLeft is a
      // top-down file, a flipped picture marked BottomLeft a bottom-up one.
      {"TGA raw top-down", "src.pam", "-compress None -orient TopLeft", "a.tga", B8G8R8A8, false, true, 0},
      {"TGA raw bottom-up", "src.pam", "-flip -compress None -orient BottomLeft", "e.tga", B8G8R8A8, false, true, 0},
      {"TGA RLE top-down", "src.pam", "-compress RLE -orient TopLeft", "b.tga", B8G8R8A8, false, true, 0},
      {"TGA RLE bottom-up", "rgb.pam", "-flip -compress RLE -orient BottomLeft", "c.tga", R8G8B8, false, false, 0},
      {"TGA colour-mapped", "rgb.pam", "-type Palette -orient TopLeft", "d.tga", R8G8B8, false, false, 0},
      {"TGA colour-mapped RLE", "rgb.pam", "-type Palette -compress RLE -orient TopLeft", "f.tga", R8G8B8, false, false, 0},
      {"BMP 8", "rgb.pam", "-type Palette -compress None BMP3:", "a.bmp", R8G8B8, false, false, 0},
      {"BMP 24", "rgb.pam", "-type TrueColor BMP3:", "b.bmp", R8G8B8, false, false, 0},
      {"BMP 32, 124-byte header", "src.pam", "-type TrueColorAlpha BMP:", "c.bmp", B8G8R8A8, false, true, 0},
      {"BMP 24, 124-byte header", "rgb.pam", "-type TrueColor BMP:", "d.bmp", R8G8B8, false, false, 0},
      {"PSD RGB raw", "src.pam", "-compress None", "a.psd", B8G8R8A8, false, true, 0},
      {"PSD RGB RLE", "rgb.pam", "-compress RLE", "b.psd", R8G8B8, false, false, 0},
      {"PSD CMYK", "rgb.pam", "-colorspace CMYK -compress RLE", "c.psd", R8G8B8, false, false, 2},
      {"PSD CMYK raw", "rgb.pam", "-colorspace CMYK -compress None", "d.psd", R8G8B8, false, false, 2},
      {"PSD Lab", "rgb.pam", "-colorspace Lab -compress None", "e.psd", R8G8B8, false, false, 4},
      {"PSD Lab RLE", "rgb.pam", "-colorspace Lab -compress RLE", "f.psd", R8G8B8, false, false, 4},
  };
  for (const Case &c : cases) {
    std::string args = c.args, out = at(c.file);
    // A trailing "FORMAT:" prefixes the output name.
    std::string prefix;
    // For "-type TrueColor BMP3:" the last word is "BMP3:", so args shrinks to "-type TrueColor"
    // and the output becomes "BMP3:<path>". For "-compress None" the last word has no colon and
    // args stays whole.
    size_t colon = args.rfind(' ');
    std::string last = colon == std::string::npos ? args : args.substr(colon + 1);
    if (!last.empty() && last.back() == ':') {
      prefix = last;
      args = colon == std::string::npos ? "" : args.substr(0, colon);
    }
    ASSERT_TRUE(magick(at(c.input) + " " + args + " " + prefix + out)) << c.what;
    Image img;
    ASSERT_TRUE(img.importAny(S(out), -1, -1, -1)) << c.what;
    if (c.type) {
      EXPECT_EQ(img.hwType, c.type) << c.what;
    }
    ASSERT_EQ(img.w, 8) << c.what;
    EXPECT_LE(MaxDiff(img, c.flat, c.alpha), c.tolerance) << c.what;
  }
  // ImageMagick writes no DXT3: ours is read by it and by us.
  {
    // Going through copyTry and exportDDS tests our DXT3 encoder and writer, and ImageMagick's
    // decoder then serves as an independent judge of the file.
    Image src(8, 8, 1, B8G8R8A8, IMAGE_SOFT, 1), dxt3;
    for (Int y = 0; y < 8; y++)
      for (Int x = 0; x < 8; x++) src.color(x, y, Source(x, y, true));
    ASSERT_TRUE(src.copyTry(dxt3, -1, -1, -1, DXT3, IMAGE_SOFT, 1, 1, false));
    ASSERT_TRUE(dxt3.exportDDS(S(at("3.dds"))));
    Bytes seen = magickPixels(at("3.dds"), 8, 8);
    ASSERT_EQ(seen.size(), 256u);
    Image back;
    ASSERT_TRUE(back.importDDS(S(at("3.dds")), -1, IMAGE_SOFT, -1));
    // The blocks are still compressed after the import, so the getColor calls below decode DXT3
    // themselves.
    EXPECT_EQ(back.hwType, DXT3);
    for (Int i = 0; i < 64; i++) {
      Color c = back.getColor(i % 8, i / 8);
      // Red may differ by 2 because decoders round the expanded 5-bit colours differently. Alpha
      // is stored directly in 4 bits, so both decoders must agree exactly.
      EXPECT_LE(Abs(c.r - seen[size_t(i * 4)]), 2) << i;
      EXPECT_LE(Abs(c.a - seen[size_t(i * 4 + 3)]), 0) << i;
    }
    // A 4-bit alpha moves in steps of 255 / 15 = 17. The lower blocks have alpha 175, whose
    // nearest step is 10 * 17 = 170, so one whole step of error covers rounding either way.
    EXPECT_LE(MaxDiff(back, true, true), 17); // DXT3 keeps 4 bits of alpha
  }
  // Grey PSDs raw and run-length: the grey of the picture as ImageMagick made it.
  for (const char *compress : {"None", "RLE"}) {
    // The grey weights are ImageMagick's own, so the expected values are read back from the file
    // it wrote and not computed from Source().
    ASSERT_TRUE(magick(at("rgb.pam") + " -colorspace Gray -compress " + compress + " " + at("g.psd")));
    // Without the index, a PSD with a layer would give more than one picture and magickPixels
    // would return nothing. The shell leaves the brackets alone as long as no file name matches
    // them as a pattern.
    Bytes grey = magickPixels(at("g.psd") + "[0]", 8, 8); // the merged picture, not its layer
    Image img;
    ASSERT_TRUE(img.importPSD(S(at("g.psd")))) << compress;
    EXPECT_EQ(img.type, L8);
    ASSERT_EQ(grey.size(), 256u);
    for (Int i = 0; i < 64; i++) EXPECT_EQ(img.getPixel(i % 8, i / 8), grey[size_t(i * 4)]) << compress << " " << i;
  }
}

// --- hand-made files ---

void Put16(Bytes &b, UInt v) { b.push_back(Byte(v)), b.push_back(Byte(v >> 8)); }
// Low half first makes the value little-endian: 0x1000 is written as 00 10 00 00.
void Put32(Bytes &b, UInt v) { Put16(b, v & 0xFFFF), Put16(b, v >> 16); }

// Builds the 128 bytes before the pixels: the 4-byte mark and a 124-byte header. The caller
// appends the pixel data, so a call used alone is a file without pixels.
Bytes Dds(Int w, Int h, UInt pfFlags, UInt fourCC, UInt bits, UInt r, UInt g, UInt b, UInt a, UInt caps2 = 0, UInt pitch = 0) {
  Bytes d;
  Put32(d, FourCC('D', 'D', 'S', ' '));
  Put32(d, 124);
  Put32(d, 0x100F);
  // The format stores height before width, the reverse of this function's parameters.
  Put32(d, UInt(h));
  Put32(d, UInt(w));
  Put32(d, pitch);
  Put32(d, 0);
  Put32(d, 1);
  // These 11 unused words keep the pixel format block at byte 76, where a reader looks for it: 4 +
  // 7 * 4 + 11 * 4.
  for (Int i = 0; i < 11; i++) Put32(d, 0);
  // The block gives its own size: this word and the seven that follow make 8 * 4 = 32 bytes.
  Put32(d, 32);
  for (UInt v : {pfFlags, fourCC, bits, r, g, b, a}) Put32(d, v);
  Put32(d, 0x1000);
  Put32(d, caps2);
  for (Int i = 0; i < 3; i++) Put32(d, 0);
  return d;
}

// Reads from memory, so a test can hand over any bytes without a disk file. b outlives f, which is
// gone when the call returns.
Bool LoadDds(Image &img, const Bytes &b, Int type = -1, Int mode = -1) {
  File f(b.data(), Long(b.size()));
  return img.importDDS(f, type, mode, -1);
}

TEST_F(ImageImport, DdsHeaders) {
  Bytes dxt = Dds(4, 4, 0x4, FourCC('D', 'X', 'T', '2'), 0, 0, 0, 0, 0);
  // A 4 x 4 picture is exactly one block, and the DXT2 and DXT3 layout takes 16 bytes for it. DXT2
  // differs only in meaning premultiplied colour, so it loads as DXT3.
  dxt.insert(dxt.end(), 16, 0xFF);
  Image img;
  ASSERT_TRUE(LoadDds(img, dxt));
  EXPECT_EQ(img.type, DXT3);
  EXPECT_EQ(img.mode, IMAGE_2D); // a compressed type chooses a texture

  Bytes dxt1 = Dds(4, 4, 0x4, FourCC('D', 'X', 'T', '1'), 0, 0, 0, 0, 0);
  // The first four bytes are the two end colours, both 0xFFFF or white; the zero bytes are the
  // pixel indexes, which all pick the first colour. The block is therefore solid opaque white.
  for (Int i = 0; i < 8; i++) dxt1.push_back(i < 4 ? 0xFF : 0);
  ASSERT_TRUE(LoadDds(img, dxt1));
  EXPECT_EQ(img.type, B8G8R8A8); // a wanted type past ETC1's number becomes B8G8R8A8
  EXPECT_EQ(img.getColor(2, 2), Color(255, 255, 255, 255));
  // The same bytes with an explicit type show that the caller's choice overrides the default
  // conversion to B8G8R8A8.
  ASSERT_TRUE(LoadDds(img, dxt1, DXT3, IMAGE_SOFT));
  EXPECT_EQ(img.hwType, DXT3);

  // X8R8G8B8, and a stored pitch too small: the rows come from the width.
  Bytes x8 = Dds(2, 1, 0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 1);
  // Bytes lie blue, green, red, unused, so the second pixel 40, 50, 60, 0 reads as Color(60, 50,
  // 40). A row needs 8 bytes although the header's pitch says 1.
  for (Byte v : {10, 20, 30, 0, 40, 50, 60, 0}) x8.push_back(v);
  ASSERT_TRUE(LoadDds(img, x8, -1, IMAGE_SOFT)); // read as B8G8R8X8, then made B8G8R8A8 with alpha 255
  EXPECT_EQ(img.hwType, B8G8R8A8);
  EXPECT_EQ(img.getColor(1, 0), Color(60, 50, 40, 255));

  struct Refused {
    const char *what;
    Bytes bytes;
  };
  // One byte short of the 8 that the row needs, so it tests the exact limit and not just a grossly
  // short file.
  Bytes cut = x8;
  cut.pop_back();
  const Refused refused[] = {
      {"DX10", Dds(4, 4, 0x4, FourCC('D', 'X', '1', '0'), 0, 0, 0, 0, 0)},
      {"cube", Dds(4, 4, 0x4, FourCC('D', 'X', 'T', '5'), 0, 0, 0, 0, 0, 0x200)},
      {"volume", Dds(4, 4, 0x4, FourCC('D', 'X', 'T', '5'), 0, 0, 0, 0, 0, 0x200000)},
      {"odd masks", Dds(1, 1, 0x40, 0, 32, 0xFF, 0xFF, 0xFF, 0)},
      {"cut", cut},
      {"huge", Dds(16385, 1, 0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0)},
  };
  // img still holds the picture of the last good load when the loop starts, so the is() check also
  // shows that a refused file does not leave the old picture behind.
  for (const Refused &r : refused) {
    EXPECT_FALSE(LoadDds(img, r.bytes)) << r.what;
    EXPECT_FALSE(img.is()) << r.what;
  }
}

// Builds the 18-byte header; a map and pixels are appended by the caller. In descriptor, 0x20
// marks the first row as the top one and 0 as the bottom one. The map flag follows from mapLength,
// so the two can't disagree.
Bytes TgaHeader(Int type, Int w, Int h, Int depth, Int descriptor, Int mapLength = 0, Int mapEntry = 0) {
  Bytes b = {0, Byte(mapLength ? 1 : 0), Byte(type)};
  Put16(b, 0);
  Put16(b, UInt(mapLength));
  b.push_back(Byte(mapEntry));
  Put16(b, 0), Put16(b, 0), Put16(b, UInt(w)), Put16(b, UInt(h));
  b.push_back(Byte(depth)), b.push_back(Byte(descriptor));
  return b;
}

Bool LoadTga(Image &img, const Bytes &b) {
  File f(b.data(), Long(b.size()));
  return img.importTGA(f, -1, true, -1);
}

TEST_F(ImageImport, TgaRules) {
  Image img;
  // 16 bits: 0x7FFF is (248, 248, 248).
  Bytes t16 = TgaHeader(2, 1, 1, 16, 0x20);
  // Each colour has 5 bits, here 31, and 31 * 8 = 248: the low bits are not filled in. Alpha is
  // 255 although the top bit of the value is 0.
  Put16(t16, 0x7FFF);
  ASSERT_TRUE(LoadTga(img, t16));
  EXPECT_EQ(img.getColor(0, 0), Color(248, 248, 248, 255));

  // Bottom-up grey with a run crossing the row end: rows 1 then 0.
  Bytes rle = TgaHeader(11, 3, 2, 8, 0);
  // A count byte with the top bit set is a run of its low seven bits plus one, so 0x83 repeats 7
  // four times; 0x01 means two literal pixels. Three of the sevens fill image row 1 and the fourth
  // starts row 0.
  for (Byte v : {0x83, 7, 0x01, 8, 9}) rle.push_back(v); // 4 x 7, then 8, 9
  ASSERT_TRUE(LoadTga(img, rle));
  EXPECT_EQ(img.type, L8);
  EXPECT_EQ(img.getPixel(0, 1), 7u);
  EXPECT_EQ(img.getPixel(2, 1), 7u);
  EXPECT_EQ(img.getPixel(0, 0), 7u);
  EXPECT_EQ(img.getPixel(1, 0), 8u);
  EXPECT_EQ(img.getPixel(2, 0), 9u);

  // Fixed: a run past the last pixel read beyond the image; it is dropped.
  Bytes over = TgaHeader(10, 2, 1, 24, 0x20);
  for (Byte v : {0xFF, 1, 2, 3}) over.push_back(v); // 128 pixels for 2
  ASSERT_TRUE(LoadTga(img, over));
  EXPECT_EQ(img.getColor(1, 0), Color(3, 2, 1, 255));

  // Fixed: the colour map is skipped by its entry size and read for colour-mapped pixels.
  Bytes mapped = TgaHeader(1, 2, 1, 8, 0x20, 2, 32);
  // Two map entries of 4 bytes in blue, green, red, alpha order, then the indexes 1 and 0. Pixel 0
  // thus takes the second entry, 50, 60, 70, 80, and becomes Color(70, 60, 50, 80).
  for (Byte v : {10, 20, 30, 40, 50, 60, 70, 80, 1, 0}) mapped.push_back(v);
  ASSERT_TRUE(LoadTga(img, mapped));
  EXPECT_EQ(img.type, B8G8R8A8);
  EXPECT_EQ(img.getColor(0, 0), Color(70, 60, 50, 80));
  EXPECT_EQ(img.getColor(1, 0), Color(30, 20, 10, 40));

  // In order: an unknown type, a width of 0, a depth of 12 bits, a 300-entry map with no bytes
  // behind the header, and a 2 x 2 picture with no pixels.
  const Bytes refused[] = {TgaHeader(4, 1, 1, 8, 0), TgaHeader(2, 0, 1, 24, 0), TgaHeader(2, 1, 1, 12, 0),
                           TgaHeader(2, 1, 1, 8, 0, 300, 24), TgaHeader(2, 2, 2, 24, 0)};
  for (const Bytes &b : refused) EXPECT_FALSE(LoadTga(img, b));
  EXPECT_FALSE(img.is());
}

Bytes BmpFile(Int w, Int h, Int bits, Int infoSize, Int paletteEntries, const Bytes &pixels, UInt compression = 0) {
  Bytes b = {'B', 'M'};
  // Pixels start after both headers and the palette, so a 124-byte header with 3 entries gives 14
  // + 124 + 12 = 150. A reader that assumed a full 256-entry palette would start far too late.
  UInt offset = UInt(14 + infoSize + paletteEntries * 4);
  Put32(b, offset + UInt(pixels.size()));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, UInt(infoSize));
  Put32(b, UInt(w));
  // A negative height survives the cast as its two's complement bits: -1 is written as FF FF FF
  // FF, which marks a top-down picture.
  Put32(b, UInt(h));
  Put16(b, 1);
  Put16(b, UInt(bits));
  Put32(b, compression);
  Put32(b, UInt(pixels.size()));
  Put32(b, 2834), Put32(b, 2834);
  Put32(b, UInt(paletteEntries)), Put32(b, 0);
  while (b.size() < size_t(14 + infoSize)) b.push_back(0);
  // Entries lie blue, green, red, unused, so index 1 is the bytes 10, 20, 30, 0 and reads as
  // Color(30, 20, 10).
  for (Int i = 0; i < paletteEntries; i++) b.insert(b.end(), {Byte(i * 10), Byte(i * 20), Byte(i * 30), 0});
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

Bool LoadBmp(Image &img, const Bytes &b) {
  File f(b.data(), Long(b.size()));
  return img.importBMP(f);
}

TEST_F(ImageImport, BmpRules) {
  Image img;
  // 8 bits, width 5: 3 padding bytes a row; a short palette of 3 entries before a 124-byte header's pixels.
  Bytes p8 = {0, 1, 2, 1, 0, 9, 9, 9, 2, 2, 2, 2, 2, 9, 9, 9};
  // Rows of 5 bytes are padded to 8. The padding is 9, an index past the 3 palette entries, so a
  // reader that took padding for pixels would show it.
  ASSERT_TRUE(LoadBmp(img, BmpFile(5, 2, 8, 124, 3, p8)));
  EXPECT_EQ(img.getColor(1, 1), Color(30, 20, 10, 255)); // bottom row first: file row 0 is image row 1
  EXPECT_EQ(img.getColor(4, 0), Color(60, 40, 20, 255));
  // 24 bits, width 5: 1 padding byte; a negative height is top-down.
  Bytes p24;
  // Five pixels of 3 bytes make 15, and the byte pushed after the loop brings the row to 16, a
  // multiple of 4. Blue carries the column, so a shifted row is noticed.
  for (Int i = 0; i < 5; i++) p24.insert(p24.end(), {Byte(i), 100, 200});
  p24.push_back(0);
  ASSERT_TRUE(LoadBmp(img, BmpFile(5, -1, 24, 40, 0, p24)));
  EXPECT_EQ(img.getColor(3, 0), Color(200, 100, 3, 255));
  // 32 bits keep the fourth byte as alpha.
  ASSERT_TRUE(LoadBmp(img, BmpFile(1, 1, 32, 40, 0, {1, 2, 3, 4})));
  EXPECT_EQ(img.getColor(0, 0), Color(3, 2, 1, 4));

  struct Refused {
    const char *what;
    Bytes bytes;
  };
  // The cut case gives 20 bytes where four rows of 12 need 48. The others fail on what the header
  // says: its compression, depth, height or size.
  const Refused refused[] = {
      {"RLE8", BmpFile(1, 1, 8, 40, 1, {0, 0, 0, 0}, 1)},
      {"16 bits", BmpFile(1, 1, 16, 40, 0, {0, 0, 0, 0})},
      {"bit fields of 24 bits", BmpFile(1, 1, 24, 56, 0, {0, 0, 0, 0}, 3)},
      {"height 0", BmpFile(1, 0, 24, 40, 0, {})},
      {"cut rows", BmpFile(4, 4, 24, 40, 0, Bytes(20, 0))},
      {"core header", BmpFile(1, 1, 24, 12, 0, {0, 0, 0, 0})},
  };
  for (const Refused &r : refused) {
    EXPECT_FALSE(LoadBmp(img, r.bytes)) << r.what;
    EXPECT_FALSE(img.is()) << r.what;
  }
}

// Everything is big-endian here, unlike the DDS, TGA and BMP builders. data is planar: all samples
// of the first channel, then all of the second, and so on.
Bytes Psd(Int channels, Int w, Int h, Int depth, Int mode, Int compression, const Bytes &data) {
  Bytes b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, Byte(channels)};
  for (Int v : {h, w}) b.insert(b.end(), {Byte(v >> 24), Byte(v >> 16), Byte(v >> 8), Byte(v)});
  b.insert(b.end(), {0, Byte(depth), 0, Byte(mode)});
  // Three section lengths of 0, for the colour mode data, the image resources and the layers, so
  // the merged picture follows at once.
  for (Int i = 0; i < 3; i++) b.insert(b.end(), {0, 0, 0, 0});
  b.insert(b.end(), {0, Byte(compression)});
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bool LoadPsd(Image &img, const Bytes &b) {
  File f(b.data(), Long(b.size()));
  return img.importPSD(f);
}

TEST_F(ImageImport, PsdRules) {
  Image img;
  // Planes of two samples each: C, M and Y are 255, 255 and K is 255, 0. The pixels differ only in
  // K.
  ASSERT_TRUE(LoadPsd(img, Psd(4, 2, 1, 8, 4, 0, {255, 255, 255, 255, 255, 255, 255, 0})));
  EXPECT_EQ(img.getColor(0, 0), Color(255, 255, 255, 255)); // all inks "full" (stored inverted): white
  EXPECT_EQ(img.getColor(1, 0), Color(0, 0, 0, 255));       // K stored 0: black
  // In Lab, L stored as 255 is full lightness and 128 is the neutral middle of a and b, so the
  // pixel is white; the limit of 253 leaves room for rounding.
  ASSERT_TRUE(LoadPsd(img, Psd(3, 1, 1, 8, 9, 0, {255, 128, 128})));
  Color white = img.getColor(0, 0);
  EXPECT_GE(white.r, 253);
  EXPECT_GE(white.g, 253);
  EXPECT_GE(white.b, 253);
  // 16-bit grey keeps its value; run-length RGB of 8 bits with a literal and a repeat.
  ASSERT_TRUE(LoadPsd(img, Psd(1, 1, 1, 16, 1, 0, {0x12, 0x34})));
  EXPECT_EQ(img.type, I16);
  EXPECT_EQ(img.getPixel(0, 0), 0x1234u);
  // After the six bytes of row lengths come the packets: 0x01 copies the two bytes 5 and 6, and
  // 0xFF repeats the next byte 257 - 255 = 2 times. The planes are therefore red 5, 6, green 7, 7
  // and blue 8, 8.
  Bytes rle = {0, 2, 0, 2, 0, 2, 0x01, 5, 6, 0xFF, 7, 0xFF, 8};
  ASSERT_TRUE(LoadPsd(img, Psd(3, 2, 1, 8, 3, 1, rle)));
  EXPECT_EQ(img.getColor(0, 0), Color(5, 7, 8, 255));
  EXPECT_EQ(img.getColor(1, 0), Color(6, 7, 8, 255));

  struct Refused {
    const char *what;
    Bytes bytes;
  };
  const Refused refused[] = {
      {"RGB of 2 channels", Psd(2, 1, 1, 8, 3, 0, {1, 2})},       // fixed: read a third plane past the data
      {"CMYK of 3 channels", Psd(3, 1, 1, 8, 4, 0, {1, 2, 3})},
      {"depth 1", Psd(1, 8, 1, 1, 1, 0, {0xFF})},
      {"deep run-length", Psd(1, 1, 1, 16, 1, 1, {0, 2, 1, 1, 2})},
      {"indexed", Psd(1, 1, 1, 8, 2, 0, {0})},
      {"cut", Psd(3, 2, 2, 8, 3, 0, {1, 2, 3})},
      {"compression 2", Psd(1, 1, 1, 8, 1, 2, {0})},
  };
  for (const Refused &r : refused) {
    EXPECT_FALSE(LoadPsd(img, r.bytes)) << r.what;
    EXPECT_FALSE(img.is()) << r.what;
  }
}

// --- export ---

TEST_F(ImageImport, BmpExportSizes) {
  struct Case {
    Int type;
    Int w, h;
    size_t size;
    Byte bits;
  };
  // The sizes are worked out by hand. L8 needs 14 + 40 + 256 * 4 = 1078 bytes before its pixels
  // and pads rows of 5 to 8; 24-bit rows of 15 bytes become 16; 32-bit rows of 12 need no padding.
  const Case cases[] = {{L8, 5, 3, 1078 + 8 * 3, 8}, {B8G8R8, 5, 3, 54 + 16 * 3, 24}, {B8G8R8A8, 3, 2, 54 + 12 * 2, 32}};
  for (const Case &c : cases) {
    Image img(c.w, c.h, 1, c.type, IMAGE_SOFT, 1);
    img.color(1, 1, Color(90, 80, 70, 60));
    std::string path = at("e.bmp");
    ASSERT_TRUE(img.exportBMP(S(path))) << c.type;
    Bytes b = readFile(path);
    EXPECT_EQ(b.size(), c.size) << c.type;
    // Byte 28 is the low byte of the bit depth field: 14 bytes of file header, then size, width,
    // height and planes take another 14.
    EXPECT_EQ(b[28], c.bits) << c.type;
    Image back;
    ASSERT_TRUE(back.importBMP(S(path))) << c.type;
    // Expected values come from img.getColor, since L8 turns the colour into grey. Only the 32-bit
    // type keeps the alpha of 60; the others must come back opaque.
    EXPECT_EQ(back.getColor(1, 1), img.getColor(1, 1).a == 60 ? img.getColor(1, 1) : Color(img.getColor(1, 1).r, img.getColor(1, 1).g, img.getColor(1, 1).b, 255))
        << c.type;
    Bytes seen = magickPixels(path, c.w, c.h);
    ASSERT_FALSE(seen.empty()) << c.type;
    EXPECT_EQ(seen[size_t((1 * c.w + 1) * 4)], img.getColor(1, 1).r) << c.type;
  }
}

TEST_F(ImageImport, ExportsReadBackByImageMagickAndOurReaders) {
  Image img(8, 8, 1, B8G8R8A8, IMAGE_SOFT, 1);
  for (Int y = 0; y < 8; y++)
    for (Int x = 0; x < 8; x++) img.color(x, y, Source(x, y, true));
  struct Case {
    const char *name;
    Int tolerance;
    Bool alpha;
  };
  // All three formats store 8-bit channels without loss, so the file must match exactly both for
  // ImageMagick and for importAny.
  const Case cases[] = {{"a.png", 0, true}, {"a.tga", 0, true}, {"a.dds", 0, true}};
  for (const Case &c : cases) {
    std::string path = at(c.name);
    ASSERT_TRUE(img.exportByExt(S(path))) << c.name;
    Bytes seen = magickPixels(path, 8, 8);
    ASSERT_EQ(seen.size(), 256u) << c.name;
    Int worst = 0;
    for (Int i = 0; i < 64; i++) {
      Color s = Source(i % 8, i / 8, true);
      const Byte *p = seen.data() + i * 4;
      worst = Max(worst, Max(Abs(p[0] - s.r), Max(Abs(p[1] - s.g), Abs(p[2] - s.b))));
      if (c.alpha) worst = Max(worst, Abs(p[3] - s.a));
    }
    EXPECT_LE(worst, c.tolerance) << c.name;
    Image back;
    ASSERT_TRUE(back.importAny(S(path), -1, -1, -1)) << c.name;
    EXPECT_LE(MaxDiff(back, true, c.alpha), c.tolerance) << c.name;
  }
  // JPG, quality 90, in capitals: a smooth picture comes back within 10 steps a channel.
  Image smooth(16, 16, 1, R8G8B8, IMAGE_SOFT, 1);
  // Steps of 8 or 4 a pixel, with no channel wrapping (red ends at 160, green at 180, blue at
  // 140), since a sharp jump would cost JPG far more than the allowed error.
  for (Int y = 0; y < 16; y++)
    for (Int x = 0; x < 16; x++) smooth.color(x, y, Color(Byte(x * 8 + 40), Byte(y * 8 + 60), Byte(200 - x * 4), 255));
  ASSERT_TRUE(smooth.exportByExt(S(at("A.JPG"))));
  Bytes jpg = magickPixels(at("A.JPG"), 16, 16);
  ASSERT_EQ(jpg.size(), 1024u);
  Image jpgBack;
  ASSERT_TRUE(jpgBack.importAny(S(at("A.JPG")), -1, -1, -1));
  Int worstJpg = 0;
  for (Int i = 0; i < 256; i++) {
    Color s = smooth.getColor(i % 16, i / 16), ours = jpgBack.getColor(i % 16, i / 16);
    for (Int c = 0; c < 3; c++) {
      Int want = c == 0 ? s.r : c == 1 ? s.g : s.b, got = c == 0 ? ours.r : c == 1 ? ours.g : ours.b;
      // ImageMagick's decoding and ours are both held to the original, not to each other, so a
      // fault in the writer can't hide behind two readers that agree.
      worstJpg = Max(worstJpg, Max(Abs(jpg[size_t(i * 4 + c)] - want), Abs(got - want)));
    }
  }
  EXPECT_LE(worstJpg, 10);
  EXPECT_FALSE(img.exportByExt(S(at("a.gif"))));
  EXPECT_FALSE(img.exportByExt(S(at("noext"))));

  // A8 becomes the grey of its alpha.
  Image a8(2, 1, 1, A8, IMAGE_SOFT, 1);
  a8.pixel(0, 0, 40);
  a8.pixel(1, 0, 200);
  ASSERT_TRUE(a8.exportPNG(S(at("a8.png"))));
  Bytes grey = magickPixels(at("a8.png"), 2, 1);
  ASSERT_EQ(grey.size(), 8u);
  EXPECT_EQ(grey[0], 40);
  EXPECT_EQ(grey[4], 200);
  EXPECT_EQ(grey[7], 255);

  // A failed export leaves the old file whole.
  Image none;
  // The old file is the a.png from the first case above, so that case has to run before this. An
  // empty image gives the writers nothing to write, under either format.
  EXPECT_FALSE(none.exportPNG(S(at("a.png"))));
  EXPECT_FALSE(none.exportBMP(S(at("a.png"))));
  // 256 bytes means that the file still decodes as an 8 x 8 picture, which a truncated or replaced
  // file would not.
  EXPECT_EQ(magickPixels(at("a.png"), 8, 8).size(), 256u);
}

// --- PNG ---

void PutBe32(Bytes &b, UInt v) {
  for (Int s = 24; s >= 0; s -= 8) b.push_back(Byte(v >> s));
}
// The length counts the body alone, while the checksum covers the type and the body. That is why
// typed joins the two before crc32 runs.
void PngChunk(Bytes &png, const char *type, const Bytes &body) {
  PutBe32(png, UInt(body.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  png.insert(png.end(), typed.begin(), typed.end());
  PutBe32(png, UInt(crc32(0, typed.data(), uInt(typed.size()))));
}
// Picks whichever of left, up and upper left lies nearest to a + b - c, with ties going to a, then
// b. For 10, 20, 15 the estimate is 15, so c wins. The tie order must match the decoder's or rows
// come back wrong.
Byte PaethOf(Int a, Int b, Int c) {
  Int p = a + b - c, pa = Abs(p - a), pb = Abs(p - b), pc = Abs(p - c);
  return Byte(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}
// A w x h PNG of colour type colour and depth bits from raw big-endian rows, row y filtered with
// filter y % 5 (None, Sub, Up, Average, Paeth) and the stream cut into IDATs of 7 bytes.
Bytes MakePng(Int w, Int h, Int colour, Int bits, const std::vector<Bytes> &raw, const Bytes &extraChunk = {},
              const char *extraType = nullptr, Int interlace = 0) {
  const Int channels = colour == 0 ? 1 : colour == 4 ? 2 : colour == 2 ? 3 : colour == 3 ? 1 : 4;
  // Filters look back one whole pixel, counted in bytes: 8 for 16-bit RGBA, 1 for 8-bit grey, and
  // never less than 1.
  const Int bpp = Max(1, channels * bits / 8);
  Bytes filtered;
  for (Int y = 0; y < h; y++) {
    const Bytes &cur = raw[size_t(y)];
    // The row above the first one counts as zeros, as PNG defines it.
    const Bytes up = y ? raw[size_t(y - 1)] : Bytes(cur.size(), 0);
    const Int filter = y % 5;
    filtered.push_back(Byte(filter));
    for (size_t i = 0; i < cur.size(); i++) {
      // The neighbours come from the raw rows, not the filtered ones, because a decoder has
      // already restored them when it needs them.
      const Int a = i >= size_t(bpp) ? cur[i - size_t(bpp)] : 0, b = up[i], c = i >= size_t(bpp) ? up[i - size_t(bpp)] : 0;
      const Int pred = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? PaethOf(a, b, c) : 0;
      // The difference wraps modulo 256: 5 - 10 is stored as 251, and the decoder's addition wraps
      // back to 5.
      filtered.push_back(Byte(cur[i] - pred));
    }
  }
  // n starts as the largest size the stream could need; compress2 replaces it with the real size,
  // and the resize drops the rest.
  uLongf n = compressBound(uLong(filtered.size()));
  Bytes z(n);
  // gtest's ASSERT macros need a function that returns void, so a failure here is recorded and the
  // function goes on.
  EXPECT_EQ(compress2(z.data(), &n, filtered.data(), uLong(filtered.size()), 9), Z_OK);
  z.resize(n);
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, ihdr;
  PutBe32(ihdr, UInt(w));
  PutBe32(ihdr, UInt(h));
  for (Int v : {bits, colour, 0, 0, interlace}) ihdr.push_back(Byte(v));
  PngChunk(png, "IHDR", ihdr);
  // The extra chunk stands before the pixel data, where PNG requires tRNS to be.
  if (extraType) PngChunk(png, extraType, extraChunk);
  // Seven bytes a chunk cut the zlib stream at arbitrary places, so a reader must join the IDATs
  // before or while it inflates.
  for (size_t i = 0; i < z.size(); i += 7) PngChunk(png, "IDAT", Bytes(z.begin() + long(i), z.begin() + long(i + 7 < z.size() ? i + 7 : z.size())));
  PngChunk(png, "IEND", {});
  return png;
}

// Every straight form reads with its samples exactly, through every row filter; a 16-bit grey
// asked for as F32 gives v / 65535.
TEST_F(ImageImport, StraightPngsKeepEverySample) {
  // Six rows pass through all five filters and come back to the first. A width of 5 also gives
  // rows whose byte length is not a multiple of 4 in most forms.
  const Int W = 5, H = 6;
  struct Case {
    Int colour, bits, want;
  };
  const Case cases[] = {{0, 8, L8}, {4, 8, L8A8}, {2, 8, B8G8R8A8}, {6, 8, B8G8R8A8},
                        {0, 16, I16}, {4, 16, F32_4}, {2, 16, F32_4}, {6, 16, F32_4}};
  for (const Case &c : cases) {
    const Int n = c.colour == 0 ? 1 : c.colour == 4 ? 2 : c.colour == 2 ? 3 : 4, bytes = c.bits / 8;
    // A multiplicative hash in unsigned arithmetic, which wraps harmlessly; the top 8 or 16 bits
    // are kept because they mix best. It depends only on x, y and k, so the writer and the checks
    // get the same samples without a table.
    auto sample = [&](Int x, Int y, Int k) { return UInt((x * 7919 + y * 104729 + k * 31337) * 2654435761u >> (c.bits == 8 ? 24 : 16)); };
    std::vector<Bytes> raw;
    for (Int y = 0; y < H; y++) {
      Bytes row;
      for (Int x = 0; x < W; x++)
        for (Int k = 0; k < n; k++) {
          const UInt v = sample(x, y, k);
          if (bytes == 2) row.push_back(Byte(v >> 8));
          row.push_back(Byte(v));
        }
      raw.push_back(row);
    }
    const Bytes file = MakePng(W, H, c.colour, c.bits, raw);
    const std::string what = "colour " + std::to_string(c.colour) + " bits " + std::to_string(c.bits);
    for (Int asked : {-1, Int(F32)}) {
      // Only 16-bit grey is loaded a second time as F32; the other forms are read with the default
      // type alone.
      if (asked == F32 && !(c.colour == 0 && c.bits == 16)) continue;
      File f(file.data(), Long(file.size()));
      Image img;
      ASSERT_TRUE(img.importD3DX(f, asked, IMAGE_SOFT, -1)) << what;
      ASSERT_EQ(img.w, W);
      ASSERT_EQ(img.h, H);
      EXPECT_EQ(img.type, asked == F32 ? Int(F32) : c.want) << what;
      for (Int y = 0; y < H; y++)
        for (Int x = 0; x < W; x++) {
          const Byte *p = img.data + Long(y) * img.pitch;
          if (asked == F32) {
            // The comparison is exact, so the formula matters: this division is done in double and
            // rounded once, while the F32_4 branch multiplies by a float 1 / 65535. The two can
            // differ in the last bit.
            EXPECT_EQ(reinterpret_cast<const Flt *>(p)[x], Flt(sample(x, y, 0) / 65535.0)) << x << "," << y;
          } else if (c.want == I16) {
            EXPECT_EQ(reinterpret_cast<const UShort *>(p)[x], sample(x, y, 0)) << x << "," << y;
          } else if (c.want == F32_4) {
            const Flt *f = reinterpret_cast<const Flt *>(p) + x * 4;
            // Alpha is the second sample of grey with alpha, the fourth of RGBA, and 65535 for
            // RGB, which has none. Grey is repeated into all three colours on the next line.
            const UInt a = n == 2 ? sample(x, y, 1) : n == 4 ? sample(x, y, 3) : 65535;
            const UInt rgb[3] = {sample(x, y, 0), sample(x, y, n >= 3 ? 1 : 0), sample(x, y, n >= 3 ? 2 : 0)};
            for (Int k = 0; k < 3; k++) EXPECT_EQ(f[k], rgb[k] * (1.0f / 65535)) << what << " " << x << "," << y;
            EXPECT_EQ(f[3], a * (1.0f / 65535)) << what << " " << x << "," << y;
          } else if (n <= 2) {
            for (Int k = 0; k < n; k++) EXPECT_EQ(p[x * n + k], sample(x, y, k)) << what << " " << x << "," << y;
          } else {
            // getColor hides that B8G8R8A8 stores blue first while the PNG stores red first.
            const Color got = img.getColor(x, y);
            EXPECT_EQ(got, Color(Byte(sample(x, y, 0)), Byte(sample(x, y, 1)), Byte(sample(x, y, 2)),
                                 Byte(n == 4 ? sample(x, y, 3) : 255)))
                << what << " " << x << "," << y;
          }
        }
    }
  }
}

// Steps of 1031 * 37 = 38147 modulo 65536 jump about, so high and low bytes both vary. The step is
// odd, so no value repeats within the 256 samples used; GreySample(0) is 259, stored as 01 03.
UInt GreySample(Int i) { return UInt((i * 1031 + 7) * 37 % 65536); }

// ImageMagick's 16-bit PNGs (its own filters) read with their samples; interlaced and palette files,
// and a grey one with a transparency key, read as before (the key gives an alpha channel).
TEST_F(ImageImport, PngsOfOtherWritersAndForms) {
  // A 16-bit grey ramp through ImageMagick, whose encoder picks its own row filters.
  {
    // The enclosing block closes the stream, which flushes it, before convert opens the file. The
    // c.pam block below relies on the same.
    std::ofstream out(at("g.pam"), std::ios::binary);
    out << "P7\nWIDTH 8\nHEIGHT 8\nDEPTH 1\nMAXVAL 65535\nTUPLTYPE GRAYSCALE\nENDHDR\n";
    // PAM samples with a maximum above 255 take two bytes, high byte first.
    for (Int i = 0; i < 64; i++) out.put(char(GreySample(i) >> 8)).put(char(GreySample(i)));
  }
  ASSERT_TRUE(magick(at("g.pam") + " -depth 16 " + at("g16.png")));
  Image g;
  ASSERT_TRUE(g.importD3DX(S(at("g16.png")), -1, IMAGE_SOFT, -1));
  ASSERT_EQ(g.type, I16);
  for (Int i = 0; i < 64; i++)
    EXPECT_EQ(reinterpret_cast<const UShort *>(g.data + Long(i / 8) * g.pitch)[i % 8], GreySample(i)) << i;
  // 16-bit RGBA, straight (read here) and interlaced (read by stb_image): the same floats.
  {
    std::ofstream out(at("c.pam"), std::ios::binary);
    out << "P7\nWIDTH 8\nHEIGHT 8\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (Int i = 0; i < 256; i++) out.put(char(GreySample(i) >> 8)).put(char(GreySample(i)));
  }
  ASSERT_TRUE(magick(at("c.pam") + " -depth 16 " + at("c16.png")));
  ASSERT_TRUE(magick(at("c.pam") + " -depth 16 -interlace PNG " + at("c16i.png")));
  Image straight, interlaced;
  ASSERT_TRUE(straight.importD3DX(S(at("c16.png")), -1, IMAGE_SOFT, -1));
  ASSERT_TRUE(interlaced.importD3DX(S(at("c16i.png")), -1, IMAGE_SOFT, -1));
  ASSERT_EQ(straight.type, F32_4);
  ASSERT_EQ(interlaced.type, F32_4);
  // Equal bytes mean that our reader and stb_image turn the same 16-bit samples into identical
  // floats, so the result does not depend on how the file is interlaced.
  EXPECT_EQ(std::memcmp(straight.data, interlaced.data, size_t(straight.pitch) * 8), 0);
  // A row holds 8 pixels of 4 floats, so sample i lies in row i / 32 at float i % 32.
  for (Int i = 0; i < 256; i++)
    EXPECT_EQ(reinterpret_cast<const Flt *>(straight.data + Long(i / 32) * straight.pitch)[i % 32], GreySample(i) * (1.0f / 65535)) << i;
  WritePam(at("src.pam"), false, true);
  // 64 colours fit a palette of 256 entries, so nothing is merged and the check below can ask for
  // a difference of 0.
  ASSERT_TRUE(magick(at("src.pam") + " -alpha off -type Palette PNG8:" + at("p.png")));
  Image palette;
  ASSERT_TRUE(palette.importD3DX(S(at("p.png")), -1, IMAGE_SOFT, -1));
  EXPECT_LE(MaxDiff(palette, false, false), 0);
  // Grey 8 x 1 with the key 3: that sample's alpha is 0, the others' 255.
  std::vector<Bytes> row = {{1, 2, 3, 4, 5, 6, 7, 8}};
  // For grey, tRNS holds one 16-bit big-endian value even at 8 bits a sample, so 0, 3 is the key
  // 3, which is the sample at x = 2.
  const Bytes keyed = MakePng(8, 1, 0, 8, row, {0, 3}, "tRNS");
  Image k;
  File f(keyed.data(), Long(keyed.size()));
  ASSERT_TRUE(k.importD3DX(f, -1, IMAGE_SOFT, -1));
  EXPECT_EQ(k.type, L8A8);
  EXPECT_EQ(k.getColor(2, 0).a, 0);
  EXPECT_EQ(k.getColor(3, 0).a, 255);
}

// --- damage ---

// Every single-byte change and every cut of a small file of each reader loads or fails cleanly
// (the sanitizer build makes reads past a buffer fail).
TEST_F(ImageImport, DamagedFilesLoadOrFailCleanly) {
  Image src(5, 3, 1, B8G8R8A8, IMAGE_SOFT, 1);
  for (Int y = 0; y < 3; y++)
    for (Int x = 0; x < 5; x++) src.color(x, y, Color(Byte(x * 50), Byte(y * 80), 7, Byte(200 + x)));
  ASSERT_TRUE(src.exportDDS(S(at("s.dds"))));
  ASSERT_TRUE(src.exportTGA(S(at("s.tga"))));
  ASSERT_TRUE(src.exportBMP(S(at("s.bmp"))));
  ASSERT_TRUE(src.saveFile(S(at("s.gfx"))));
  // The run-length PSD and TGA are converted from s.bmp, so exportBMP has to come first.
  ASSERT_TRUE(magick(at("s.bmp") + " -compress RLE " + at("s.psd")));
  ASSERT_TRUE(magick(at("s.bmp") + " -compress RLE " + at("r.tga")));
  Image dxt;
  // 5 x 3 is not a multiple of the 4 x 4 block, so the file holds 2 x 1 blocks that stick out past
  // the picture, an edge the reader must handle.
  ASSERT_TRUE(src.copyTry(dxt, -1, -1, -1, DXT5, IMAGE_SOFT, 1, 1, false));
  ASSERT_TRUE(dxt.exportDDS(S(at("x.dds"))));
  ASSERT_TRUE(src.exportPNG(S(at("s.png"))));
  {
    std::vector<Bytes> rows;
    // Four 16-bit samples make the 8 bytes of a row. The three rows go through the None, Sub and
    // Up filters.
    for (Int y = 0; y < 3; y++) rows.push_back(Bytes{Byte(y), 0x10, 0x80, Byte(y * 9), 0xFF, 0x01, 0x23, Byte(y)});
    writeFile(at("g.png"), MakePng(4, 3, 0, 16, rows));
  }
  struct Reader {
    const char *file;
    // Lambdas that capture nothing convert to this plain pointer, which gives readers with
    // different parameters one common form.
    Bool (*load)(Image &, File &);
  };
  const Reader readers[] = {
      {"s.dds", [](Image &i, File &f) { return i.importDDS(f, -1, -1, -1); }},
      {"x.dds", [](Image &i, File &f) { return i.importDDS(f, -1, -1, -1); }},
      {"s.tga", [](Image &i, File &f) { return i.importTGA(f, -1, true, -1); }},
      {"r.tga", [](Image &i, File &f) { return i.importTGA(f, -1, true, -1); }},
      {"s.bmp", [](Image &i, File &f) { return i.importBMP(f); }},
      {"s.psd", [](Image &i, File &f) { return i.importPSD(f); }},
      {"s.gfx", [](Image &i, File &f) { return i.load(f); }},
      {"s.png", [](Image &i, File &f) { return i.importD3DX(f, -1, -1, -1); }},
      {"g.png", [](Image &i, File &f) { return i.importD3DX(f, F32, IMAGE_SOFT, -1); }},
  };
  for (const Reader &r : readers) {
    Bytes good = readFile(at(r.file));
    ASSERT_FALSE(good.empty()) << r.file;
    {
      // The undamaged file must load first. Otherwise a reader that refused everything would pass
      // both loops below.
      Image img;
      File f(good.data(), Long(good.size()));
      ASSERT_TRUE(r.load(img, f)) << r.file;
    }
    for (size_t i = 0; i < good.size(); i++)
      for (Byte flip : {Byte(0x01), Byte(0x80), Byte(0xFF)}) {
        // A fresh copy each time keeps the damage to one byte: its lowest bit, its highest bit, or
        // all eight bits.
        Bytes bad = good;
        bad[i] ^= flip;
        Image img;
        File f(bad.data(), Long(bad.size()));
        // Success is accepted without further checks, since many changes only alter a pixel. A
        // failure must leave the image empty, not half filled.
        if (!r.load(img, f)) {
          EXPECT_FALSE(img.is()) << r.file << " byte " << i;
        }
      }
    // Starts with an empty file and ends one byte short of the whole. Each cut gets its own buffer
    // of exactly n bytes, so a read past the end leaves the buffer and the sanitizer can see it.
    for (size_t n = 0; n < good.size(); n++) {
      Bytes cut(good.begin(), good.begin() + long(n));
      Image img;
      File f(cut.data(), Long(cut.size()));
      if (!r.load(img, f)) {
        EXPECT_FALSE(img.is()) << r.file << " cut " << n;
      }
    }
  }
}

} // namespace
