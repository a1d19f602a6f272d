// The material file: a load succeeds or leaves the fallback values; a loaded material saves, and
// its saved form loads back to the same bytes. Image names find nothing (the image store only
// finds), so a damaged name costs no disk search and ends nothing.
// Seeds: materials as Material::save writes them, and the older versions' layouts.
#include "tools/fuzz/Fuzz.h"
#include "mesh/Material.h"

#include <cstring>

using namespace KVFuzz;

namespace {

Bytes Saved(const Material &m) {
  File f;
  f.writeMemory();
  m.save(f, nullptr);
  return FileBytes(f);
}

void Setup() {
  static Bool done = false;
  if (done) return;
  done = true;
  InitMaterials();
  ImageStore.mode = RESOURCE_FIND;
}

} // namespace

void WriteSeeds(const std::string &folder) {
  Setup();
  Material m;
  m.reset();
  SaveSeed(folder, "fallback", Saved(m));
  m.technique = MTECH_TEST_BLEND_LIGHT_LEAF;
  m.glow = 0.5f;
  m.userShaderName = "skin";
  m.userTypeName = "metal";
  SaveSeed(folder, "labels", Saved(m));
  // Version 0: a skipped byte, eleven values, cull, a technique code and four 80-byte names.
  Bytes v0 = {'M', 'T', 'R', 'L', 0, 0};
  v0.resize(v0.size() + 44 + 2 + 320, 0);
  v0[6 + 44 + 1] = 4;
  SaveSeed(folder, "v0", v0);
  // Version 3: fifteen values, cull, technique and five raw names.
  Bytes v3 = {'M', 'T', 'R', 'L', 3};
  v3.resize(v3.size() + 60 + 2 + 25, 0);
  SaveSeed(folder, "v3", v3);
}

FUZZ_TARGET(data, size) {
  Setup();
  File f(data, Long(size));
  Material m;
  if (!m.load(f, nullptr)) {
    if (std::memcmp(&m.params(), &FallbackMaterial.params(), sizeof(MaterialParams)) || m.technique != MTECH_DEFAULT ||
        m.cull != 1 || m.userShaderName.length())
      Finding("a failed load left values other than the fallback's");
    return 0;
  }
  if (UInt(m.technique) >= UInt(MTECH_NUM)) Finding("a loaded technique outside the table");
  Bytes saved = Saved(m);
  File back(saved.data(), Long(saved.size()));
  Material again;
  if (!again.load(back, nullptr)) Finding("a saved material does not load");
  if (Saved(again) != saved) Finding("a loaded material does not load back the same");
  return 0;
}
