// The BMP reader on any bytes. Seeds: our BMP writer's files of the picture in 8, 24 and 32 bits.
#include "tools/fuzz/Fuzz.h"
#include "tools/fuzz/ImageSeeds.h"

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  for (Int t : {Int(L8), Int(B8G8R8), Int(B8G8R8A8)}) {
    Image img;
    if (SeedPicture(img, t)) img.exportBMP(Str((folder + "/t" + std::to_string(t) + ".bmp").c_str()));
  }
}

FUZZ_TARGET(data, size) {
  File f(data, Long(size));
  Image img;
  if (img.importBMP(f)) img.getColor(img.w - 1, img.h - 1);
  return 0;
}
