// The post-processing chain: which steps run and where each draws, eye adaptation, bloom and
// colour adjustment, motion blur, depth of field, the combine step and the dithered output.
// Sections: the plan, the steps, the chain.
//
// Main thread, under DisplayLock (the frame).
#include "graphics/Renderer.h"

#include "graphics/Display.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/ScreenSteps.h"
#include "graphics/ShaderMatrices.h"
#include "graphics/View.h"
#include "misc/Clock.h"

#include <cmath>

namespace KV {

namespace ScreenSteps {

// Returns null when the slot holds no technique; Draw accepts that and draws nothing, so callers
// pass the result straight on.
ShaderTech *Tech(Int slot) { return MainShader.params.tech(slot); }
ShaderParam *Param(Int slot) { return MainShader.params.param(slot); }
// A null image empties the slot, and a slot the shader does not have is passed over.
void SetImage(Int slot, Image *image) {
  if (ShaderImage *i = MainShader.params.image(slot)) i->image = image;
}
namespace {
// Sets the targets first, then the device viewport from the rectangle's corners. The target, the
// read rectangle and the viewport are recorded in Renderer even when there is no device to set.
void BindWithViewport(Image *dest, const RectangleI &viewport, const Rectangle &read) {
  Renderer.setTargets(dest, nullptr, nullptr, nullptr, nullptr, false);
  Renderer.workTarget = dest;
  Renderer.workRead = read;
  Renderer.viewport = viewport;
  if (!D3DDevice) return;
  GPU::Viewport v;
  v.x = viewport.min.x;
  v.y = viewport.min.y;
  v.width = viewport.max.x - viewport.min.x;
  v.height = viewport.max.y - viewport.min.y;
  D3DDevice->setViewport(v);
}
} // namespace
// Draws into the view's share of dest and reads the matching share of the source; BindWhole covers
// all of dest and lets the caller choose what is read.
void BindWork(Image *dest) { BindWithViewport(dest, ViewRectOn(*dest), ViewTexRect(*dest)); }
void BindWhole(Image *dest, const Rectangle &read) { BindWithViewport(dest, RectangleI(0, 0, dest->w, dest->h), read); }
// Both colour slots are forced to linear, clamped sampling for this one quad and then get their
// own samplers back. A null technique returns before any state is touched, leaving the bound
// target as it was.
void Draw(ShaderTech *t, Image *src) {
  if (!t) return;
  SamplerState *saved[2] = {};
  for (Int i = 0; i < 2; i++)
    if (ShaderImage *s = MainShader.params.image(SLOT_COL + i)) {
      saved[i] = s->sampler;
      s->sampler = &SamplerLinearClamp;
    }
  t->drawQuad(src);
  for (Int i = 0; i < 2; i++)
    if (ShaderImage *s = MainShader.params.image(SLOT_COL + i)) s->sampler = saved[i];
}

} // namespace ScreenSteps

using namespace ScreenSteps;

namespace {

Bool HighPrecision(const Image *i) { return i && i->is() && ImageTypeOf(i->hwType).highPrecision; }
// A dithered variant: asked for, from a high-precision picture into one that is not.
Bool Dithered(Bool asked, const Image *src, const Image *dest) { return asked && HighPrecision(src) && !HighPrecision(dest); }
Int Bit(Bool b) { return b ? 1 : 0; }

// Binds dest with the view; a step that draws into its own source waits for the earlier draws.
void BindStep(Image *src, Image *dest) {
  Renderer.setTargets(dest, nullptr, nullptr, nullptr, nullptr, true);
  if (src == dest && D3DDevice) D3DDevice->textureBarrier();
}
} // namespace

// --- the plan ---

namespace {
// An empty chain must rule the step out: toneMap takes its result from image hdrChainCount - 1.
Bool AdaptActive() { return Display.settings.hdr && Renderer.eyeAdaptation && Renderer.hdrChainCount > 0; }
Bool BloomActive() {
  const DisplaySettings &s = Display.settings;
  return std::fabs(s.bloomOriginal - 1) > 2e-4f || s.bloomScale != 0 || s.bloomContrast != 1 || Renderer.glowRequested;
}
Bool DofActive() {
  return Display.settings.dofMode != 0 && Display.settings.dofIntensity > 2e-4f && Renderer.depthAvailable();
}
// Drawing into a caller's target is not dithered, because the last step then does not reach the
// screen image.
Bool DitherActive() { return Display.settings.dither && Display.settings.hpRt && Tech(SLOT_DITHER) && !Renderer.target; }
} // namespace

Bool MotionBlurActive() {
  return Display.settings.motionMode != 0 && ActiveView.perspective() && Renderer.depthAvailable();
}
// FirstPass asks this before choosing the scene's colour target: any effect keeps the scene off
// mainImage. The combine step is not covered here and is tested there separately.
Bool PostEffectsActive() { return AdaptActive() || BloomActive() || MotionBlurActive() || DofActive() || DitherActive(); }

// Walks the steps in order, with c as the picture so far. The last active step writes to
// mainImage, unless a target is set; earlier ones mostly draw in place. With bloom and depth of
// field on, no target and first in mainColor, bloom goes from mainColor to mainColor and depth of
// field from mainColor to mainImage. Nothing is drawn here, but glowRequested may be cleared.
PostProcessPlan PlanPostProcess(Image *first, Bool main) {
  RendererClass &r = Renderer;
  PostProcessPlan p;
  // Has to come before BloomActive, which reads the flag; bloom later picks its technique by it
  // too. Glow needs a picture with an alpha channel.
  if (!(first->is() && ImageTypeOf(first->hwType).alpha > 0) || !r.alphaGlow) r.glowRequested = false;
  p.active[POST_ADAPT] = AdaptActive();
  p.active[POST_BLOOM] = BloomActive();
  p.active[POST_MOTION] = MotionBlurActive();
  p.active[POST_DOF] = DofActive();
  p.active[POST_COMBINE] = r.combine && r.depthAvailable() && main;
  p.dither = DitherActive();
  Bool any = false;
  for (Bool a : p.active) any = any || a;

  Image *back = r.mainImage, *c = first;
  // The steps need a single-sampled source apart from mainImage, since the last of them may write
  // there; postProcess makes the copy.
  if ((first == back || first->isMultiSampled()) && any) {
    p.copyIn = true;
    c = &r.displayColor;
  }
  p.start = c;
  const Bool *a = p.active;
  Bool target = r.target != nullptr;
  if (a[POST_ADAPT]) {
    p.dest[POST_ADAPT] = a[POST_BLOOM] || a[POST_MOTION] || a[POST_DOF] || a[POST_COMBINE] || target ? c : back;
    c = p.dest[POST_ADAPT];
  }
  if (a[POST_BLOOM]) {
    p.dest[POST_BLOOM] = a[POST_MOTION] || a[POST_DOF] || a[POST_COMBINE] || target ? c : back;
    // Depth of field, if it follows, takes over the dithering. A step drawn in place is not
    // dithered, as one image cannot be both high precision and not.
    p.dithered[POST_BLOOM] = Dithered(p.dither && !a[POST_DOF], c, p.dest[POST_BLOOM]);
    c = p.dest[POST_BLOOM];
  }
  if (a[POST_MOTION]) {
    // Motion blur gets a destination other than its source. Without displayColor2, a source in
    // displayColor goes to mainColor, and any other source goes to displayColor.
    Image *d;
    if (!a[POST_DOF] && !a[POST_COMBINE] && !target)
      d = back;
    else if (r.displayColor2.is() && c != &r.displayColor2)
      d = &r.displayColor2;
    else
      d = c == &r.displayColor ? &r.mainColor : &r.displayColor;
    p.dest[POST_MOTION] = d;
    p.dithered[POST_MOTION] = Dithered(p.dither && !a[POST_DOF], c, d);
    c = d;
  }
  if (a[POST_DOF]) {
    p.dest[POST_DOF] = a[POST_COMBINE] || target ? c : back;
    p.dithered[POST_DOF] = Dithered(p.dither, c, p.dest[POST_DOF]);
    c = p.dest[POST_DOF];
  }
  if (a[POST_COMBINE]) {
    p.dest[POST_COMBINE] = target ? c : back;
    c = p.dest[POST_COMBINE];
  }
  p.last = c;
  return p;
}

// --- the steps ---


void RendererClass::toneMap(Image *src, Image *dest) {
  HdrShader.load();
  if (!HdrShader.shader || !hdrChainCount) return;
  SetAlphaMode(0);
  const DisplaySettings &s = Display.settings;
  // The first chain image takes in the view's share of the source, the others the whole image before.
  for (Int i = 0; i < hdrChainCount; i++) {
    BindWhole(&hdrChain[i], i == 0 ? ViewTexRect(*src) : Rectangle(0, 0, 1, 1));
    if (i == 0)
      Draw(HdrShader.ds0[2 * Bit(ActiveView.partial) + Bit(s.eyeAdaptWeight)], src);
    else
      Draw(HdrShader.ds1, &hdrChain[i - 1]);
  }
  // The share k is raised to the frame's delta, so the result does not depend on the frame rate: a
  // rate of 2 gives k = 0.5, and two frames of 0.25 (0.841 each) multiply to the 0.707 of one
  // frame of 0.5. The limits keep k off 0 and 1; a rate of zero or less takes the upper one.
  Flt k = s.eyeAdaptRate > 0 ? 1 / s.eyeAdaptRate : 0.999965f;
  if (k < 3.5e-5f) k = 3.5e-5f;
  if (k > 0.999965f) k = 0.999965f;
  if (ShaderParam *p = Param(SLOT_STEP)) p->setFlt(std::pow(k, Clock.delta));
  // The two luminance images take turns: the previous one is read while the other is drawn, then
  // the new one is bound for the final draw. hdrLumIndex names the newest between frames.
  SetImage(SLOT_LUM, &hdrLum[hdrLumIndex]);
  hdrLumIndex ^= 1;
  BindWhole(&hdrLum[hdrLumIndex]);
  Draw(HdrShader.update, &hdrChain[hdrChainCount - 1]);
  SetImage(SLOT_LUM, &hdrLum[hdrLumIndex]);
  BindStep(src, dest);
  Draw(HdrShader.hdr, src);
  SetImage(SLOT_LUM, &lightAccum);
}

void RendererClass::bloom(Image *src, Image *dest, Bool dither) {
  const DisplaySettings &s = Display.settings;
  Bool half = s.bloomFlag2, soft = s.bloomSoft, maxFilter = s.bloomFlag1;
  // Work swings between b and b2, and each pair of passes ends in b, which the final draw reads.
  Image *b = half ? &half0 : &quarter0, *b2 = half ? &half1 : &quarter1;
  Bool blur = glowRequested || s.bloomScale != 0;
  SetAlphaMode(0);
  BindWork(b);
  // Offsets add up: 4 for glow, 2 for a partial view that is blurred, 1 for half size or no blur.
  // Glow on a whole view at quarter size gives 4; no blur at all gives 1, partial or not.
  Draw(Tech(SLOT_BLOOM_DS + 4 * Bit(glowRequested) + 2 * Bit(blur && ActiveView.partial) + Bit(!blur || half)), src);
  if (blur) {
    if (maxFilter) {
      BindWork(b2);
      Draw(Tech(SLOT_MAX_X), b);
      BindWork(b);
      Draw(Tech(SLOT_MAX_Y), b2);
    }
    Int n = s.bloomBlurs < 1 ? 1 : s.bloomBlurs > 4 ? 4 : s.bloomBlurs;
    for (Int i = 0; i < n; i++) {
      BindWork(b2);
      Draw(Tech(SLOT_BLUR + Bit(soft)), b);     // "BlurX" (H)
      BindWork(b);
      Draw(Tech(SLOT_BLUR + 2 + Bit(soft)), b2); // "BlurY" (H)
    }
  }
  BindStep(src, dest);
  SetImage(SLOT_COL1, b);
  Draw(Tech(SLOT_BLOOM + Bit(dither)), src);
  // Emptied so that b is not still bound for reading when a later step draws into it.
  SetImage(SLOT_COL1, nullptr);
}

void RendererClass::motionBlur(Image *src, Image *dest, Bool dither) {
  MotionBlurShader.load();
  if (!MotionBlurShader.shader) return;
  const DisplaySettings &s = Display.settings;
  ShaderTech *const *n = MotionBlurShader.named;
  Bool partial = ActiveView.partial, vel = velocityUsed();
  SetAlphaMode(0);
  SetImage(SLOT_POS, &linearDepth);
  if (!vel) SetDrawMatrixVel(Vec(0, 0, 0)); // a still world: only the camera moves
  // Overwrites quarter2, which volumetricLights reads: render must run that before the
  // post-processing.
  BindWork(&quarter2);
  // Without velocity there is no source image, and the technique has linearDepth in SLOT_POS to
  // work from.
  Draw(n[(vel ? 3 : 1) + Bit(partial)], vel ? &velocity : nullptr); // "MBlurConvert" (H) (C)
  Int leaks = Display.shaderModel == 2 ? 0 : s.motionLeaks;
  BindWork(&quarter1);
  Draw(n[5 + Bit(leaks > 0)], &quarter2); // "OverlapX" (H)
  BindWork(&quarter0);
  Draw(n[7 + Bit(leaks > 0)], &quarter1); // "OverlapY" (H)
  Image *v = &quarter0;
  // Only these two modes add the third pass; otherwise the result stays in quarter0.
  if (leaks == 2 || leaks == 3) {
    BindWork(&quarter1);
    SetImage(SLOT_COL1, &quarter2);
    Draw(n[9 + 2 * Bit(leaks == 3) + Bit(partial)], &quarter0); // "LeakRemove" (H) (C)
    v = &quarter1;
  }
  SetImage(SLOT_COL1, v);
  BindStep(src, dest);
  // A smooth, dithered blur of a whole view takes index 4 + 0 + 1 = 5.
  Draw(MotionBlurShader.blur[4 * Bit(s.motionSmooth) + 2 * Bit(partial) + Bit(dither)], src);
  SetImage(SLOT_COL1, nullptr);
}

void RendererClass::depthOfField(Image *src, Image *dest, Bool dither) {
  DofShader.load();
  if (!DofShader.shader) return;
  const DisplaySettings &s = Display.settings;
  ShaderTech *const *n = DofShader.named; // DS, DSH, DSC, DSHC, Copy, BX, BY, Dof, DofD, BXH, BYH
  Image *b = s.dofHalfRes ? &half0 : &quarter0, *b2 = s.dofHalfRes ? &half1 : &quarter1;
  Bool partial = ActiveView.partial;
  // At least one round, with no upper limit, unlike bloom's four.
  Int blurs = s.dofBlurs < 1 ? 1 : s.dofBlurs;
  SetAlphaMode(0);
  SetImage(SLOT_POS, &linearDepth);
  Bool hq = s.dofMode == 2 && Display.shaderModel != 2;
  if (!hq) {
    BindWork(b);
    Draw(n[partial ? 2 : 0], src);
  } else {
    BindWork(&quarter2);
    Draw(n[partial ? 3 : 1], src);
    BindWork(b);
    Draw(n[4], &quarter2);
    // Stays bound beside b through the blur rounds, so quarter2 must not be redrawn until they
    // end.
    SetImage(SLOT_COL1, &quarter2);
  }
  for (Int i = 0; i < blurs; i++) {
    BindWork(b2);
    Draw(n[hq ? 9 : 5], b);
    BindWork(b);
    Draw(n[hq ? 10 : 6], b2);
  }
  BindStep(src, dest);
  SetImage(SLOT_COL1, b);
  Draw(n[dither ? 8 : 7], src);
  SetImage(SLOT_COL1, nullptr);
}

void RendererClass::combineOver(Image *src, Image *dest) {
  const DisplaySettings &s = Display.settings;
  // The alpha image is made first, because the combine technique reads it from SLOT_COL1.
  if (s.superSample) {
    setTargets(&alphaTarget, nullptr, nullptr, nullptr, nullptr, true);
    SetAlphaMode(0);
    Draw(Tech(SLOT_COMBINE_SS_ALPHA), &linearDepth);
    SetImage(SLOT_COL1, &alphaTarget);
  }
  setTargets(dest, nullptr, nullptr, nullptr, nullptr, true);
  SetAlphaMode(1);
  SetImage(SLOT_POS, &linearDepth);
  // Blending over the destination's own content needs another image to read from.
  if (dest != src) Draw(Tech(s.multiSample ? SLOT_COMBINE_MS : s.superSample ? SLOT_COMBINE_SS : SLOT_COMBINE), src);
}

// --- the chain ---

void RendererClass::postProcess(Image *first, Bool main) {
  PostProcessPlan p = PlanPostProcess(first, main);
  Image *c = first;
  if (p.copyIn) {
    first->copyHw(displayColor, false);
    c = p.start;
  }
  // The step numbers are the drawing order, and each step's destination is the next one's source,
  // just as the plan assumed.
  for (Int step = 0; step < POST_STEPS; step++) {
    if (!p.active[step]) continue;
    Image *d = p.dest[step];
    switch (step) {
      case POST_ADAPT: toneMap(c, d); break;
      case POST_BLOOM: bloom(c, d, p.dithered[step]); break;
      case POST_MOTION: motionBlur(c, d, p.dithered[step]); break;
      case POST_DOF: depthOfField(c, d, p.dithered[step]); break;
      default: combineOver(c, d); break;
    }
    c = d;
  }
  Image *destination = target ? target : mainImage;
  // The last step already drew into the destination, or nothing was active and the scene was drawn
  // there directly.
  if (c == destination) return;
  if (target) {
    RectangleI view = ActiveView.rect;
    // Only the view's rectangle is copied; the rest of the target keeps its content.
    c->copyHw(*target, false, &view, &view);
    return;
  }
  setTargets(mainImage, nullptr, nullptr, nullptr, nullptr, true);
  SetAlphaMode(0);
  // Dithering is left to this copy when no step has yet brought the picture down from high
  // precision.
  ShaderTech *t = p.dither && HighPrecision(c) ? Tech(SLOT_DITHER) : copyTechnique();
  Draw(t, c);
}

} // namespace KV
