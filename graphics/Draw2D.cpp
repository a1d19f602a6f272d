// 2D drawing: the screen transform of the 2D layer.
#include "graphics/Draw2D.h"
#include "graphics/Display.h"
#include "graphics/MainShader.h"
#include "graphics/ShaderParam.h"

namespace KV {

void UpdateScreenTransform2D() {
  ShaderParam *coords = MainShader.params.param(SLOT_COORDS);
  if (!coords) return;
  Flt scale = Display.settings.guiScale > 0 ? Display.settings.guiScale : 1;
  // Without the half-pixel terms: pixel centres fall on texel centres of pixel-aligned quads.
  coords->setVec4(Vec4(scale / Display.baseExtent.x, scale / Display.baseExtent.y, 0, 0));
}

} // namespace KV
