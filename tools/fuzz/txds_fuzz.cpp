// The ".txds" reader on any bytes; a loaded style is measured and saved again. Seeds: our writer's
// style without a font name, and a hand-made version-1 file. Styles that name a font are read
// with the font store in its null mode, so a missing font gives the default one.
#include "graphics/Font.h"
#include "graphics/TextStyle.h"
#include "tools/fuzz/Fuzz.h"

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  TextStyle s;
  File f;
  if (s.save(f.writeMemory(), Str())) SaveSeed(folder, "v3.txds", FileBytes(f));
  Bytes v1 = {'T', 'X', 'D', 'S', 1, 2, 255, 230, 0, 0, 0, 255, 255};
  v1.resize(v1.size() + 24, 0);
  v1.insert(v1.end(), {0, 0, 0, 0});
  SaveSeed(folder, "v1.txds", v1);
}

FUZZ_TARGET(data, size) {
  FontStore.mode = RESOURCE_NULL;
  File f(data, Long(size));
  TextStyle s;
  if (s.load(f, Str())) {
    s.textWidth(u"Ab c");
    File out;
    s.save(out.writeMemory(), Str());
  }
  FontStore.del();
  return 0;
}
