// Path settings: defaults, clamps and the record.
#include "game/PathSettings.h"

#include "math/Scalar.h"
#include "misc/File.h"

#include <cmath>

namespace KV {

PathSettings &PathSettings::reset() {
  areaSize = 32;
  controllerRadius = 0.33f;
  controllerHeight = 2;
  maxClimbHeight = 0.7f;
  maxSlopeAngle = 0.7853982f;
  cellSize = 0.33333334f;
  cellHeight = 0.1f;
  return *this;
}

PathSettings &PathSettings::setAreaSize(Flt v) { areaSize = v; return *this; }
PathSettings &PathSettings::setControllerRadius(Flt v) { controllerRadius = Max(v, 0.0f); return *this; }
PathSettings &PathSettings::setControllerHeight(Flt v) { controllerHeight = Max(v, 0.0f); return *this; }
PathSettings &PathSettings::setMaxClimbHeight(Flt v) { maxClimbHeight = Max(v, 0.0f); return *this; }
PathSettings &PathSettings::setMaxSlopeAngle(Flt v) { maxSlopeAngle = Min(Max(v, 0.0f), PI_2); return *this; }
PathSettings &PathSettings::setCellSize(Flt v) { cellSize = v > 0.001f ? v : 0.001f; return *this; }
PathSettings &PathSettings::setCellHeight(Flt v) { cellHeight = v > 0.001f ? v : 0.001f; return *this; }

void PathSettings::save(File &f) const {
  f.putVarUInt(0);
  f.put(areaSize).put(controllerRadius).put(controllerHeight).put(maxClimbHeight);
  f.put(maxSlopeAngle).put(cellSize).put(cellHeight);
}

// The area size is at least what a world's area may be; the rest as their setters leave them.
static constexpr Flt MIN_AREA_SIZE = 3.5e-5f;

Bool PathSettings::load(File &f) {
  UInt version;
  Flt v[7];
  // The tile build divides by these: a record its setters would change (or NaN, infinities) is
  // damaged, not a setting.
  auto valid = [&v] {
    for (Flt x : v)
      if (!std::isfinite(x)) return false;
    return v[0] >= MIN_AREA_SIZE && v[1] >= 0 && v[2] >= 0 && v[3] >= 0 && v[4] >= 0 && v[4] <= PI_2 &&
           v[5] >= 0.001f && v[6] >= 0.001f;
  };
  if (!f.getVarUInt(version) || version != 0 || !f.get(v, Int(sizeof(v))) || !valid()) {
    reset();
    return false;
  }
  areaSize = v[0];
  controllerRadius = v[1];
  controllerHeight = v[2];
  maxClimbHeight = v[3];
  maxSlopeAngle = v[4];
  cellSize = v[5];
  cellHeight = v[6];
  return true;
}

} // namespace KV
