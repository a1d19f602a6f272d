// The drag scale and the ground move of one frame's mouse motion.
#include "edit/world/DragMove.h"
#include "graphics/Camera.h"
#include "graphics/View.h"

namespace KV {
namespace Edit {

Bool DragScale(Flt &scale) {
  if (!DisplayView.perspective()) {
    scale = 1;
    return false;
  }
  scale = CurrentCamera.dist;
  return false;
}

void DragStep(const Vec2 &delta, Flt g, Bool upWhenFlat, Vec &ground, Flt &vertical) {
  const Matrix &cam = CurrentCamera.matrix;
  Vec r(cam.x.x, 0, cam.x.z), f(cam.z.x, 0, cam.z.z);
  r = Normalize(r);
  if (f.length() <= 0 && upWhenFlat) f = cam.y;
  else f = Normalize(f);
  if (Dot(f, cam.y) < 0) f = -f;
  const Flt dx = delta.x * g * ViewScreenScale.x, dy = delta.y * g * ViewScreenScale.y;
  ground = r * dx + f * dy;
  vertical = dy;
}

} // namespace Edit
} // namespace KV
