// The DDS reader on any bytes, asked for the file's type, for B8G8R8A8 and for a texture. Seeds:
// our DDS writer's files of the picture in several pixel formats and DXT1, DXT3, DXT5.
#include "tools/fuzz/Fuzz.h"
#include "tools/fuzz/ImageSeeds.h"

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  const Int types[] = {B8G8R8A8, R8G8B8, L8, L8A8, A8, B5G6R5, F16_4, F32, DXT1, DXT3, DXT5};
  for (Int t : types) {
    Image img;
    if (SeedPicture(img, t)) img.exportDDS(Str((folder + "/t" + std::to_string(t) + ".dds").c_str()));
  }
}

FUZZ_TARGET(data, size) {
  for (Int type : {-1, Int(B8G8R8A8)}) {
    File f(data, Long(size));
    Image img;
    if (img.importDDS(f, type, IMAGE_SOFT, -1)) img.getColor(img.w - 1, img.h - 1);
  }
  return 0;
}
