// World settings: defaults, clamps, the file and the text.
#include "game/WorldSettings.h"

#include "math/Scalar.h"
#include "misc/File.h"
#include "misc/FileSystem.h"

#include <cmath>

namespace KV {

// Keeps a world's settings inside their allowed ranges and moves them to and from a small binary
// record. The setters clamp what they are given, while load refuses a bad record and falls back to
// the defaults, so both end in an area size that cell can divide by. save and load must keep the
// same field order.
static constexpr Flt MIN_AREA_SIZE = 3.5e-5f;

// The largest power of two p <= n, or 2p when n is past 1.5 p.
static Int RoundToPow2(Int n) {
  // For n = 96 the last test is 192 > 192, so 64 is returned; for n = 97 it is 194 > 192 and gives
  // 128.
  Int p = 1;
  while (p * 2 <= n) p *= 2;
  return n * 2 > p * 3 ? p * 2 : p;
}

WorldSettings &WorldSettings::reset() {
  areaSize = 32;
  heightmapRes = 65;
  pathRes = 32;
  return *this;
}

WorldSettings &WorldSettings::setAreaSize(Flt v) {
  areaSize = v > MIN_AREA_SIZE ? v : MIN_AREA_SIZE; // NaN too
  return *this;
}
WorldSettings &WorldSettings::setHeightmapRes(Int n) {
  // Inputs of 128 and 129 both round to 128 and store 129, so a stored 129 survives being set
  // again.
  heightmapRes = RoundToPow2(Min(Max(n, 1), 129)) + 1;
  return *this;
}
WorldSettings &WorldSettings::setPathRes(Int n) {
  pathRes = Min(Max(n, 1), 128);
  return *this;
}

Bool WorldSettings::operator==(const WorldSettings &o) const {
  return Equal(areaSize, o.areaSize, MIN_AREA_SIZE) && heightmapRes == o.heightmapRes && pathRes == o.pathRes;
}

VecI2 WorldSettings::cell(Flt x, Flt z) const {
  // Floor rather than truncation: with a size of 32, x = -1 falls in cell -1 instead of sharing
  // cell 0 with x = 1.
  return VecI2(Floor(Dbl(x) / areaSize), Floor(Dbl(z) / areaSize));
}

void WorldSettings::save(File &f) const {
  f.putVarUInt(0);
  f.put(areaSize).putInt(heightmapRes).putInt(pathRes);
}

static Bool ValidHeightmapRes(Int n) {
  if (n < 2 || n > 129) return false;
  const Int p = n - 1;
  return (p & (p - 1)) == 0;
}

Bool WorldSettings::load(File &f) {
  // Everything is read into locals first, so no member takes a value from a record that fails a
  // later check.
  UInt version;
  Flt size;
  Int hm, path;
  // A size of 0 or NaN would divide every cell by zero; the other values bound grids and images.
  if (f.getVarUInt(version) && version == 0 && f.get(&size, 4) && f.get(&hm, 4) && f.get(&path, 4) &&
      std::isfinite(size) && size >= MIN_AREA_SIZE && ValidHeightmapRes(hm) && path >= 1 && path <= 128) {
    areaSize = size;
    heightmapRes = hm;
    pathRes = path;
    return true;
  }
  reset();
  return false;
}

Bool WorldSettings::saveFile(const Str &path) const {
  File f;
  f.writeMemory();
  save(f);
  f.pos(0);
  return FileReplace(f, path, nullptr, Str());
}

Bool WorldSettings::loadFile(const Str &path) {
  File f;
  if (!f.read(path)) {
    reset();
    return false;
  }
  return load(f);
}

Str WorldSettings::asText() const {
  Str s("Area Size: ");
  s += areaSize;
  s += "\nHeightmap Resolution: ";
  s += heightmapRes - 1;
  s += "\n2D Path Resolution: ";
  s += pathRes;
  return s;
}

Bool SaveWorldSettings(const Str &world, const WorldSettings &settings) {
  if (!FolderCreate(world + "/Game/Area")) return false;
  return settings.saveFile(world + "/Game/Settings");
}

} // namespace KV
