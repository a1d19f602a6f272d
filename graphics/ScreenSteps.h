// What the screen steps share: the main shader's techniques, values and images by slot, binding a
// work image whole with its own viewport, and drawing a source read texel for texel.
//
// Main thread, under DisplayLock (the frame).
#pragma once
#include "graphics/MainShader.h"

namespace KV {

class Image;

namespace ScreenSteps {

ShaderTech *Tech(Int slot);
ShaderParam *Param(Int slot);
void SetImage(Int slot, Image *image);
// A work image of the chain (half, quarter, luminance) is bound whole: its texels cover the source
// image's, whatever the view.
void BindWhole(Image *dest);
// Sources are read through the clamped bilinear sampler, never the default sampler's anisotropic
// taps (they would spread texel-for-texel reads).
void Draw(ShaderTech *t, Image *src);

} // namespace ScreenSteps

} // namespace KV
