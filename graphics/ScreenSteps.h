// What the screen steps share: the main shader's techniques, values and images by slot, binding a
// work image with its own viewport, and drawing a source read texel for texel.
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
// A half- or quarter-size work image holds the target's picture at its own size: it is bound with
// the view scaled to it (ViewRectOn), which is its viewport and also the share of their sources
// that its quads read, so each step reads and writes the view's part and nothing else.
void BindWork(Image *dest);
// A luminance image is bound whole; its quads read `read` (texture coordinates) of their source.
void BindWhole(Image *dest, const Rectangle &read = Rectangle(0, 0, 1, 1));
// Sources are read through the clamped bilinear sampler, never the default sampler's anisotropic
// taps (they would spread texel-for-texel reads).
void Draw(ShaderTech *t, Image *src);

} // namespace ScreenSteps

} // namespace KV
