// Area heightmap content: a load answers without reading past the input, and a failed one leaves
// an empty heightmap; a loaded one has res x res maps of its types and indexes inside its palette,
// saves what loads again into the same bytes, and builds its terrain mesh. Materials are dummies
// by name, so no name loads a file.
// Seeds: heightmaps as the editor writes them, with and without a colour map and materials.
#include "tools/fuzz/Fuzz.h"
#include "edit/world/AreaHeightmap.h"
#include "graphics/Display.h"
#include "port/gpu/RecordingDevice.h"

using namespace KVFuzz;
using namespace KV::Edit;

namespace {

void Setup() {
  static Bool done = [] {
    D3DDevice = new GPU::RecordingDevice;
    MaterialStore.mode = RESOURCE_ALL_DUMMY;
    return true;
  }();
  (void)done;
}

Bytes Saved(const AreaHeightmap &hm) {
  File f;
  f.writeMemory();
  if (!hm.save(f)) Finding("a loaded heightmap does not save");
  return FileBytes(f);
}

} // namespace

void WriteSeeds(const std::string &folder) {
  Setup();
  AreaHeightmap plain;
  plain.create(5, 0.25f, MaterialRef(), false, {});
  SaveSeed(folder, "plain", Saved(plain));

  MaterialRef a, b;
  a.get(u"a.mtrl");
  b.get(u"b.mtrl");
  AreaHeightmap rich;
  rich.create(9, 0.1f, a, false, {});
  const Int k = rich.paletteIndex(b);
  for (Int y = 0; y < 9; y++)
    for (Int x = 0; x < 9; x++) {
      rich.h(x, y) = 0.01f * x * y;
      if (x > 4) rich.indexAt(x, y)[1] = Byte(k), rich.weightAt(x, y)[1] = 0.4f;
    }
  rich.color.create(9, 9, 1, R8G8B8, IMAGE_SOFT, 1);
  SaveSeed(folder, "rich", Saved(rich));
}

FUZZ_TARGET(data, size) {
  Setup();
  AreaHeightmap hm;
  File f(data, Long(size));
  if (!hm.load(f)) {
    if (hm.height.is() || hm.matIndex.is() || hm.palette.count) Finding("a failed load left data");
    return 0;
  }
  if (!hm.valid() || hm.palette.count > 255) Finding("a loaded heightmap is not valid");
  for (Int y = 0; y < hm.resolution(); y++)
    for (Int x = 0; x < hm.resolution(); x++)
      for (Int s = 0; s < 4; s++)
        if (hm.indexAt(x, y)[s] >= Max(1, hm.palette.count)) Finding("an index outside the palette");
  const Bytes saved = Saved(hm);
  AreaHeightmap back;
  File g(saved.data(), Long(saved.size()));
  if (!back.load(g) || Saved(back) != saved) Finding("a saved heightmap loads other content");
  // Up to three materials make at most eight groups, so no vertex meets too many.
  if (hm.palette.count <= 4) {
    HeightmapBuildWork work;
    if (!hm.buildMesh(Int(size % 3), 0, size & 1, true, false, work, {})) Finding("a valid heightmap fails to build");
  }
  return 0;
}
