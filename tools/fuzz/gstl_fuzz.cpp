// The ".gstl" reader on any bytes; a loaded style is measured and saved again. Missing images give
// none here. Seeds: our writer's version 3, and a hand-made version 0.
#include "gui/GuiStyle.h"
#include "tools/fuzz/Fuzz.h"

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  GuiStyle s;
  s.borderSize = -0.005f;
  s.borderColor = Color(30, 64, 128, 192);
  File f;
  if (s.save(f.writeMemory())) SaveSeed(folder, "v3.gstl", FileBytes(f));
  Bytes v0 = {'G', 'S', 'T', 'L', 0, 170, 1, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0};
  v0.resize(v0.size() + 16, 0);
  for (Int i = 0; i < 4; i++) v0.insert(v0.end(), {0, 0, 0, 0, 0});
  SaveSeed(folder, "v0.gstl", v0);
}

FUZZ_TARGET(data, size) {
  ImageStore.mode = RESOURCE_NULL;
  File f(data, Long(size));
  GuiStyle s;
  if (s.load(f, Str())) {
    s.coverRect(Rectangle(0, 0, 1, 1));
    File out;
    s.save(out.writeMemory());
  }
  return 0;
}
