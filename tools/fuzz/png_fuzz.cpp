// The PNG reader on any bytes (the straight forms read with zlib, the others left to stb_image),
// as a file's own type and as a heightmap's floats. Seeds: our PNG writer's files of the picture
// as grey, grey and alpha and RGBA, and a 16-bit grey file with every row filter made here.
#include "tools/fuzz/Fuzz.h"
#include "tools/fuzz/ImageSeeds.h"

#include <zlib.h>

using namespace KVFuzz;

namespace {

void PutBe32(Bytes &b, UInt v) {
  for (Int s = 24; s >= 0; s -= 8) b.push_back(Byte(v >> s));
}

void Chunk(Bytes &png, const char *type, const Bytes &body) {
  PutBe32(png, UInt(body.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  png.insert(png.end(), typed.begin(), typed.end());
  PutBe32(png, UInt(crc32(0, typed.data(), uInt(typed.size()))));
}

// 6 x 5 grey samples of 16 bits; row y's filter byte is y (None, Sub, Up, Average, Paeth): the
// bytes are not filtered, so each row's values are whatever the filter makes of them.
Bytes Grey16() {
  Bytes rows;
  for (Int y = 0; y < 5; y++) {
    rows.push_back(Byte(y));
    for (Int x = 0; x < 12; x++) rows.push_back(Byte(x * 21 + y * 7));
  }
  uLongf n = compressBound(uLong(rows.size()));
  Bytes z(n);
  if (compress2(z.data(), &n, rows.data(), uLong(rows.size()), 9) != Z_OK) return {};
  z.resize(n);
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, ihdr;
  PutBe32(ihdr, 6);
  PutBe32(ihdr, 5);
  for (Byte v : {16, 0, 0, 0, 0}) ihdr.push_back(v);
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  return png;
}

} // namespace

void WriteSeeds(const std::string &folder) {
  for (Int t : {Int(L8), Int(L8A8), Int(B8G8R8A8)}) {
    Image img;
    if (SeedPicture(img, t)) img.exportPNG(Str((folder + "/t" + std::to_string(t) + ".png").c_str()));
  }
  SaveSeed(folder, "grey16.png", Grey16());
}

FUZZ_TARGET(data, size) {
  for (Int type : {-1, Int(F32)}) {
    File f(data, Long(size));
    Image img;
    if (img.importD3DX(f, type, IMAGE_SOFT, -1)) img.getColor(img.w - 1, img.h - 1);
  }
  return 0;
}
