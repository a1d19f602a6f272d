// The TGA reader on any bytes, by the file's type and into DXT5. Seeds: our TGA writer's files
// (raw and run-length by stb_image_write) of the picture as grey, RGB and RGBA, and a
// colour-mapped file made here.
#include "tools/fuzz/Fuzz.h"
#include "tools/fuzz/ImageSeeds.h"

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  for (Int t : {Int(L8), Int(R8G8B8), Int(B8G8R8A8)}) {
    Image img;
    if (SeedPicture(img, t)) img.exportTGA(Str((folder + "/t" + std::to_string(t) + ".tga").c_str()));
  }
  // Colour-mapped, 32-bit entries, top-down, one run crossing the row end.
  Bytes mapped = {0, 1, 9, 0, 0, 2, 0, 32, 0, 0, 0, 0, 3, 0, 2, 0, 8, 0x20, 10, 20, 30, 40, 50, 60, 70, 80, 0x83, 1, 0x01, 0, 1};
  SaveSeed(folder, "mapped.tga", mapped);
}

FUZZ_TARGET(data, size) {
  for (Int type : {-1, Int(DXT5)}) {
    File f(data, Long(size));
    Image img;
    if (img.importTGA(f, type, true, -1)) img.getColor(img.w - 1, img.h - 1);
  }
  return 0;
}
