// Path settings: defaults, clamps and the record.
#include "game/PathSettings.h"

#include "math/Scalar.h"
#include "misc/File.h"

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

Bool PathSettings::load(File &f) {
  UInt version;
  Flt v[7];
  if (!f.getVarUInt(version) || version != 0 || !f.get(v, Int(sizeof(v)))) {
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
