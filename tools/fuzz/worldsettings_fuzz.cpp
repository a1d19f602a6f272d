// World settings: a record that loads holds values the setters allow and saves a record of the
// same values; one that fails leaves the defaults. Seeds: the defaults and a changed record.
#include "tools/fuzz/Fuzz.h"
#include "game/WorldSettings.h"

#include <cstring>

using namespace KVFuzz;

static Bytes Saved(const WorldSettings &s) {
  File f;
  f.writeMemory();
  s.save(f);
  f.pos(0);
  return FileBytes(f);
}

void WriteSeeds(const std::string &folder) {
  SaveSeed(folder, "defaults", Saved(WorldSettings()));
  WorldSettings s;
  s.setAreaSize(64).setHeightmapRes(33).setPathRes(16);
  SaveSeed(folder, "changed", Saved(s));
}

FUZZ_TARGET(data, size) {
  WorldSettings s;
  File f(data, Long(size));
  if (!s.load(f)) {
    if (!(s == WorldSettings()) || s.areaSize != 32) Finding("a failed load left other values than the defaults");
    return 0;
  }
  WorldSettings clamped = s;
  clamped.setAreaSize(s.areaSize).setHeightmapRes(s.heightmapRes - 1).setPathRes(s.pathRes);
  if (std::memcmp(&clamped, &s, sizeof(s)) != 0) Finding("a loaded value is outside its setter's range");
  // The version is a variable-length number, which a file may spell longer: compare values.
  const Bytes saved = Saved(s);
  WorldSettings back;
  File g(saved.data(), Long(saved.size()));
  if (!back.load(g) || std::memcmp(&back, &s, sizeof(s)) != 0) Finding("a saved record loads other values");
  return 0;
}
