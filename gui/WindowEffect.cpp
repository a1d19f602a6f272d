// Window effects: the redirection pair and the ripple.
#include "gui/WindowEffect.h"
#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "graphics/Image.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/ShaderParam.h"
#include "misc/Clock.h"

namespace KV {

RippleEffect::RippleEffect() : time(Clock.appTime) {}

static Image *DepthOfMain() { return Renderer.displayDepth.is() ? &Renderer.displayDepth : nullptr; }

Bool WindowEffectBegin(Bool clear) {
  Image &fx = Renderer.windowEffect;
  if (!fx.is() || !Renderer.mainImage) return false;
  DrawBatch.endQuads(); // into the target they were added for
  if (!clear) {
    // The main image is copied while it is still the target. The quad then writes alpha alone, so
    // the copied colours stay, and the full write mask is back before the caller draws.
    Renderer.mainImage->copyHw(fx, false);
    SetColorWrite(8);
    DrawQuadColor(Vec4(1, 1, 1, 1));
    SetColorWrite(15);
  }
  Renderer.setTarget(&fx, DepthOfMain(), false);
  // The clear acts on the current target, so it comes after setTarget(); earlier it would wipe the
  // main image.
  if (clear) ClearColor(Color(0, 0, 0, 0));
  SetAlphaMode(6);
  return true;
}

// Pending quads are flushed first, since they belong to the effect image and its alpha mode. There
// is a single effect image and the alpha mode is set to 1 rather than restored, so Begin and End
// pairs must not nest, and the returned image holds its content until the next Begin.
Image &WindowEffectEnd() {
  DrawBatch.endQuads();
  SetAlphaMode(1);
  if (Renderer.mainImage) Renderer.setTarget(Renderer.mainImage, DepthOfMain(), false);
  return Renderer.windowEffect;
}

// The effect images are drawn texel for texel: the anisotropic filter of the texture settings
// would spread them (it samples a footprint even at one texel a pixel).
struct TexelSampler {
  TexelSampler() {
    DrawBatch.endQuads(); // drawn with the sampler they were added under
    if (D3DDevice) {
      D3DDevice->setSamplerState(0, GPU::SAMP_MINFILTER, GPU::FILTER_LINEAR);
      D3DDevice->setSamplerState(0, GPU::SAMP_MAXANISOTROPY, 1);
    }
  }
  ~TexelSampler() {
    // Flushed again before the sampler goes back, or the quads of this scope would be drawn with
    // the default filter.
    DrawBatch.endQuads();
    SendDefaultSampler(0);
    if (D3DDevice) D3DDevice->setSamplerState(0, GPU::SAMP_MAXANISOTROPY, UInt(Display.settings.texFilter > 1 ? Display.settings.texFilter : 1));
  }
};

void DrawImagePartInPlace(const Image &image, const Rectangle &area, const Color &colour, const Color &add) {
  if (!image.is()) return;
  TexelSampler texels;
  // The image covers the whole screen, so the corners' screen positions also give their texture
  // coordinates and each texel lands on its own pixel.
  Vec2 a = ScreenToUV(Vec2(area.min.x, area.max.y)), b = ScreenToUV(Vec2(area.max.x, area.min.y));
  image.drawPart(colour, add, area.min.x, area.max.y, area.width(), area.height(), a.x, a.y, b.x, b.y);
}

void RippleEffect::draw(Image &image, const Rectangle *rect) const {
  if (ShaderParam *p = FindShaderParam("Rppl")) p->setStruct(this);
  TexelSampler texels;
  ShaderTech *whole = MainShader.params.tech(SLOT_RIPPLE), *quad = MainShader.params.tech(SLOT_RIPPLE_F);
  if (!rect) {
    if (whole) whole->drawQuad(&image);
    return;
  }
  if (!quad) return;
  // The texture may be larger than the picture in it: 800 texels used of 1024 give u = 0.78125, so
  // the unused border is not sampled.
  Flt u = image.hwW > image.w && image.hwW > 0 ? Flt(image.w) / image.hwW : 1;
  Flt v = image.hwH > image.h && image.hwH > 0 ? Flt(image.h) / image.hwH : 1;
  // The technique takes clip-space corners.
  Flt ex = Display.extent.x > 0 ? Display.extent.x : 1, ey = Display.extent.y > 0 ? Display.extent.y : 1;
  // Screen coordinates run from -extent to extent, so dividing by it gives the range -1 to 1.
  Flt l = rect->min.x / ex, r = rect->max.x / ex, t = rect->max.y / ey, b = rect->min.y / ey;
  DrawBatch.image(&image);
  DrawBatch.shader(quad);
  DrawBatch.begin(VTX_2D_TEX, BATCH_STRIP);
  if (Vtx2DTex *q = static_cast<Vtx2DTex *>(DrawBatch.addVertices(4))) {
    // Strip order: top left, top right, bottom left, bottom right.
    q[0] = {Vec2(l, t), Vec2(0, 0)};
    q[1] = {Vec2(r, t), Vec2(u, 0)};
    q[2] = {Vec2(l, b), Vec2(0, v)};
    q[3] = {Vec2(r, b), Vec2(u, v)};
  }
  DrawBatch.end();
}

} // namespace KV
