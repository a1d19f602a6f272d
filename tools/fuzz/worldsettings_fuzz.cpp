// World and path settings: a record that loads holds values the setters allow and saves a record
// of the same values (a path record also gives a tile configuration without overflow); one that
// fails leaves the defaults. Seeds: the defaults and a changed record of each.
#include "tools/fuzz/Fuzz.h"
#include "game/PathMesh.h"
#include "game/PathSettings.h"
#include "game/WorldSettings.h"

#include <cstring>

using namespace KVFuzz;

template <typename Settings> static Bytes Saved(const Settings &s) {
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
  SaveSeed(folder, "path-defaults", Saved(PathSettings()));
  PathSettings p;
  p.setAreaSize(64).setControllerRadius(0.5f).setCellSize(0.25f).setCellHeight(0.2f);
  SaveSeed(folder, "path-changed", Saved(p));
}

// By value: a setter turns -0 into 0, which is the same setting.
static Bool SamePath(const PathSettings &a, const PathSettings &b) {
  return a.areaSize == b.areaSize && a.controllerRadius == b.controllerRadius &&
         a.controllerHeight == b.controllerHeight && a.maxClimbHeight == b.maxClimbHeight &&
         a.maxSlopeAngle == b.maxSlopeAngle && a.cellSize == b.cellSize && a.cellHeight == b.cellHeight;
}

static void PathRecord(const Byte *data, size_t size) {
  PathSettings s;
  File f(data, Long(size));
  if (!s.load(f)) {
    if (!SamePath(s, PathSettings())) Finding("a failed path load left other values than the defaults");
    return;
  }
  PathSettings clamped = s;
  clamped.setAreaSize(s.areaSize).setControllerRadius(s.controllerRadius).setControllerHeight(s.controllerHeight);
  clamped.setMaxClimbHeight(s.maxClimbHeight).setMaxSlopeAngle(s.maxSlopeAngle).setCellSize(s.cellSize);
  clamped.setCellHeight(s.cellHeight);
  if (!SamePath(clamped, s)) Finding("a loaded path value is outside its setter's range");
  // The tile build's numbers (undefined behaviour shows under the sanitizer).
  Int cells;
  Flt cs;
  PathAreaCells(s.areaSize, s.cellSize, cells, cs);
  PathBuildConfig c;
  SetupPathBuildConfig(c, cs, s.cellHeight, s.controllerRadius, s.controllerHeight, s.maxClimbHeight);
  if (cells < 1 || !(cs > 0) || c.walkableRadius < 0 || c.walkableHeight < 0 || c.walkableClimb < 0)
    Finding("path settings that load give a tile configuration out of range");
  const Bytes saved = Saved(s);
  PathSettings back;
  File g(saved.data(), Long(saved.size()));
  if (!back.load(g) || !SamePath(back, s)) Finding("a saved path record loads other values");
}

FUZZ_TARGET(data, size) {
  PathRecord(data, size);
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
