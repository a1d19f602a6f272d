// Renderer: the screen fade's timing and the targets' bookkeeping.
#include "graphics/Renderer.h"
#include "graphics/Display.h"
#include "graphics/MainShader.h"
#include "math/Rectangle.h"
#include "math/Scalar.h"
#include "misc/Clock.h"

#include <cstring>

namespace KV {

RendererClass Renderer;

// --- renderer ---

void RendererClass::startFade(Flt seconds, Bool grabScreen) {
  // The screen copy and the fade image need the device: without one only the timing runs.
  if (seconds <= 0) {
    fadeLength = fadeProgress = 0;
    return;
  }
  fadeLength = seconds;
  fadeProgress = 0;
}

void RendererClass::update() {
  if (fadeLength <= 0) return;
  fadeProgress += Clock.delta / fadeLength;
  if (fadeProgress >= 1) fadeLength = fadeProgress = 0;
}

void RendererClass::drawFade() {}

void RendererClass::clearEffectTargets() {}

Bool RendererClass::createTargets() {
  // Until the renderer's own targets exist, the back buffer is the current target.
  DisplayLockScope lock;
  for (Image *&t : targets) t = nullptr;
  depthTarget = nullptr;
  targetWidth = Display.width;
  targetHeight = Display.height;
  targetSuperSample = 0;
  if (!D3DDevice) return true;
  if (!mainImage) mainImage = new Image;
  if (!mainImage->fromBackBuffer()) return false;
  setTargets(mainImage, nullptr, nullptr, nullptr, nullptr, false);
  return true;
}

void RendererClass::releaseTargets() {
  DisplayLockScope lock;
  // The device sets the back buffer again when it resets; the remembered targets go.
  if (D3DDevice) {
    for (Int i = 1; i < 4; i++)
      if (targets[i]) D3DDevice->setRenderTarget(i, nullptr);
    if (targets[0] && targets[0] != mainImage && mainImage && mainImage->surface) D3DDevice->setRenderTarget(0, mainImage->surface);
    if (depthTarget) D3DDevice->setDepthStencil(nullptr);
  }
  for (Image *&t : targets) t = nullptr;
  depthTarget = nullptr;
  delete mainImage;
  mainImage = nullptr;
}

void RendererClass::loadEffectImages() {}
void RendererClass::del() { releaseTargets(); }

void RendererClass::setTargets(Image *rt0, Image *rt1, Image *rt2, Image *rt3, Image *depth, Bool flag) {
  Image *rt[4] = {rt0, rt1, rt2, rt3};
  Bool changed = false;
  DisplayLockScope lock;
  for (Int i = 0; i < 4; i++)
    if (rt[i] != targets[i]) {
      if (D3DDevice) D3DDevice->setRenderTarget(i, rt[i] ? rt[i]->surface : nullptr);
      targets[i] = rt[i];
      changed = true;
    }
  if (depth != depthTarget) {
    if (D3DDevice) D3DDevice->setDepthStencil(depth ? depth->surface : nullptr);
    depthTarget = depth;
    changed = true;
  }
  targetFlag = flag;
  depthBound = depth != nullptr;
  depthHasStencil = depth && ImageTypeOf(depth->hwType).stencil > 0;
  if (!changed) return;
  if (Image *sized = rt0 ? rt0 : depth) {
    targetWidth = sized->w;
    targetHeight = sized->h;
    targetSuperSample = sized->superSample;
    if (ShaderParam *p = MainShader.params.param(SLOT_PIX_SIZE))
      p->setVec2(Vec2(targetWidth > 0 ? 1.0f / targetWidth : 0.0f, targetHeight > 0 ? 1.0f / targetHeight : 0.0f));
  }
}

ShaderTech *RendererClass::copyTechnique() const { return MainShader.params.tech(SLOT_DRAW); }

void RendererClass::setPath(Int p) {
  pathSetting = path = p < 0 ? 0 : (p > 2 ? 2 : p);
  if (forbidsMultiSample()) Display.settings.multiSample = 0;
}

// --- screen and pixels ---

static Flt PixelsW() { return Flt(Renderer.viewW > 0 ? Renderer.viewW : Display.width); }
static Flt PixelsH() { return Flt(Renderer.viewH > 0 ? Renderer.viewH : Display.height); }

RectangleI RendererClass::screenToPixel(const Rectangle &r) const {
  Flt sw = Display.extent.x, sh = Display.extent.y, W = PixelsW(), H = PixelsH();
  return RectangleI(Floor((r.min.x + sw) * W / (2 * sw)), Floor((sh - r.max.y) * H / (2 * sh)),
                    Ceil((r.max.x + sw) * W / (2 * sw)), Ceil((sh - r.min.y) * H / (2 * sh)));
}

RectangleI RendererClass::screenToPixelInner(const Rectangle &r) const {
  Flt sw = Display.extent.x, sh = Display.extent.y, W = PixelsW(), H = PixelsH();
  return RectangleI(Int((r.min.x + sw) * W / (2 * sw) + 0.999f), Int((sh - r.max.y) * H / (2 * sh) + 0.999f),
                    Int((r.max.x + sw) * W / (2 * sw) + 0.001f), Int((sh - r.min.y) * H / (2 * sh) + 0.001f));
}

Rectangle RendererClass::pixelToScreen(const RectangleI &r) const {
  Flt sw = Display.extent.x, sh = Display.extent.y, W = PixelsW(), H = PixelsH();
  return Rectangle(r.min.x * 2 * sw / W - sw, -(r.max.y * 2 * sh / H - sh), r.max.x * 2 * sw / W - sw,
                   -(r.min.y * 2 * sh / H - sh));
}

void SuperSampleScale(RectangleI &r, Int code) {
  static const Int mul[] = {8, 9, 10, 12, 14, 16};
  if (code < 1 || code > 5) return;
  Int m = mul[code];
  r.min.x = r.min.x * m / 8;
  r.min.y = r.min.y * m / 8;
  r.max.x = r.max.x * m / 8;
  r.max.y = r.max.y * m / 8;
}

} // namespace KV
