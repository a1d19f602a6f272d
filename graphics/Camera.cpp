// The camera in effect and the projection to the screen.
#include "graphics/Camera.h"

#include "graphics/Display.h"

#include <cmath>

namespace KV {

Camera CurrentCamera;
Matrix CameraMatrix = Camera().matrix;
Matrix CameraMatrixInv = Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 1));

Camera &Camera::makeActive() {
  CurrentCamera = *this;
  CameraMatrix = matrix;
  matrix.inverse(CameraMatrixInv, true);
  return *this;
}

// Per axis: tan(fov / 2) in perspective views, the orthographic size otherwise, over half the
// view rectangle's extent in screen units.
static Vec2 ViewScreenScale() {
  const Rectangle &r = Display.viewScreenRect;
  Flt hw = r.width() * 0.5f, hh = r.height() * 0.5f;
  Vec2 f = Display.viewFov;
  Bool perspective = Display.settings.fovMode < 3;
  Flt sx = perspective ? std::tan(f.x * 0.5f) : f.x, sy = perspective ? std::tan(f.y * 0.5f) : f.y;
  return Vec2(hw > 0 ? sx / hw : 0, hh > 0 ? sy / hh : 0);
}

Bool ProjectToScreen(const Vec &pos, Vec2 &screen) {
  Vec p = pos * CameraMatrixInv;
  Vec2 scale = ViewScreenScale();
  Bool perspective = Display.settings.fovMode < 3;
  Flt dx = perspective ? scale.x * p.z : scale.x, dy = perspective ? scale.y * p.z : scale.y;
  screen.x = dx != 0 ? p.x / dx : 0;
  screen.y = dy != 0 ? p.y / dy : 0;
  screen += Display.viewScreenRect.center();
  return p.z > Display.settings.viewNear;
}

} // namespace KV
