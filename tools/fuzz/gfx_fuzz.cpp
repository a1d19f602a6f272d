// The ".gfx" reader on any bytes; a loaded image is saved again. Seeds: our writer's files of the
// picture as B8G8R8A8, R8G8B8, F16_4, DXT1, DXT5, a deep software image and a version-2 file.
#include "tools/fuzz/Fuzz.h"
#include "tools/fuzz/ImageSeeds.h"

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  for (Int t : {Int(B8G8R8A8), Int(R8G8B8), Int(F16_4), Int(DXT1), Int(DXT5)}) {
    Image img;
    File f;
    if (SeedPicture(img, t) && img.save(f.writeMemory())) SaveSeed(folder, "t" + std::to_string(t) + ".gfx", FileBytes(f));
  }
  Image deep;
  File f;
  if (deep.createTry(3, 2, 2, L8, IMAGE_SOFT, 1, false) && deep.save(f.writeMemory())) SaveSeed(folder, "deep.gfx", FileBytes(f));
  Bytes v2 = {'G', 'F', 'X', 0, 2, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 3, IMAGE_SOFT, 1, 10, 20, 30, 40, 50, 60};
  SaveSeed(folder, "v2.gfx", v2);
}

FUZZ_TARGET(data, size) {
  File f(data, Long(size));
  Image img;
  if (img.load(f)) {
    File out;
    img.save(out.writeMemory());
  }
  return 0;
}
