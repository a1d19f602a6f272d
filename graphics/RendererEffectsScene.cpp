// The screen steps inside the scene's passes: ambient occlusion in the light pass, edge detection
// after the water, and the anti-aliasing step after the behind pass (edge softening, FXAA, MLAA,
// the set-colour pass, the super-sample resolve and the outline), and the volumetric lights.
// Sections: helpers, ambient occlusion, edge detection, anti-aliasing, volumetric lights.
//
// Main thread, under DisplayLock (the frame).
#include "graphics/Renderer.h"

#include "graphics/Display.h"
#include "graphics/InstanceLists.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/ScreenSteps.h"
#include "graphics/View.h"

namespace KV {

// --- helpers ---

using namespace ScreenSteps;

namespace {

enum : Int {
  SLOT_CEL_SHADE = 158, SLOT_EDGE_DETECT = 159, SLOT_EDGE_DETECT_A = 160, SLOT_EDGE_SOFTEN = 333, SLOT_EDGE_SOFTEN_F = 334,
  SLOT_FXAA = 336, SLOT_MLAA_EDGE = 337, SLOT_MLAA_BLEND = 338, SLOT_MLAA = 339,
};

Bool EdgesBlend(Int mode) { return mode == 1 || mode == 2; }

} // namespace

Int AOTechIndex(const DisplaySettings &s) {
  Int q = s.ambientMode < 1 ? 0 : s.ambientMode > 4 ? 3 : s.ambientMode - 1;
  return 4 * q + 2 * (s.ambientJitter ? 1 : 0) + (s.ambientNormal ? 1 : 0);
}
Int AOBlurIndex(const DisplaySettings &s) { return s.ambientSoft >= 1 && s.ambientSoft <= 3 ? s.ambientSoft - 1 : -1; }

// --- ambient occlusion ---

Image *RendererClass::ambientOcclusion() {
  AOShader.load();
  if (!AOShader.shader) return nullptr;
  const DisplaySettings &s = Display.settings;
  SetAlphaMode(0);
  Bool half = s.ambientHalfRes;
  RectangleI view = ActiveView.rect;
  Image *nrm = &mainNormal;
  if (s.superSample) {
    if (half && smallDepth.is()) {
      RectangleI small = RectangleShift(view, 1);
      linearDepth.copyHw(smallDepth, false, &view, &small, true);
    }
    if (s.ambientNormal && displayColor2.is()) {
      mainNormal.copyHw(displayColor2, false, &view, &view, true);
      nrm = &displayColor2;
    }
  }
  SetImage(SLOT_NRM, nrm);
  if (AOShader.nrmSize) AOShader.nrmSize->setVec2(Vec2(nrm->hwW > 0 ? 1.0f / nrm->hwW : 0, nrm->hwH > 0 ? 1.0f / nrm->hwH : 0));
  Vec2 pixMul(1, 1);
  if (!half && (s.superSample == 3 || s.superSample == 4) && targetWidth > 0 && targetHeight > 0)
    pixMul = Vec2(Flt(viewW) / targetWidth, Flt(viewH) / targetHeight);
  if (AOShader.pixMul) AOShader.pixMul->setVec2(pixMul);
  ShaderTech *ao = AOShader.ao[AOTechIndex(s)];
  Int b = AOBlurIndex(s);
  ShaderTech *blur = b >= 0 ? AOShader.blur[b] : nullptr;

  Image *occlusion;
  if (half) {
    Image *pos = s.superSample && smallDepth.is() ? &smallDepth : &linearDepth;
    SetImage(SLOT_POS, pos);
    BindWork(blur ? &half0 : &half1);
    Draw(ao, pos);
    if (blur) {
      BindWork(&half1);
      Draw(blur, &half0);
    }
    occlusion = &half1;
    if (!s.multiSample) {
      // Blending stays off: the occlusion replaces the light target's content where there is geometry.
      setTargets(&lightAccum, nullptr, nullptr, nullptr, &mainDepth, true);
      SetDepthTestReadOnly(false);
      Draw(copyTechnique(), &half1);
    }
    SetImage(SLOT_POS, &linearDepth);
  } else {
    SetDepthTestReadOnly(false);
    Bool ms = s.multiSample != 0;
    occlusion = ms ? &displayColor2 : &lightAccum;
    Image *depth = ms ? &displayDepth : &mainDepth;
    if (ms && !displayColor2.is()) {
      occlusion = nullptr; // made only with super-sampling
    } else if (blur) {
      setTargets(&scratch, nullptr, nullptr, nullptr, depth, true);
      Draw(ao, &linearDepth);
      setTargets(occlusion, nullptr, nullptr, nullptr, depth, true);
      Draw(blur, &scratch);
    } else {
      setTargets(occlusion, nullptr, nullptr, nullptr, depth, true);
      Draw(ao, &linearDepth);
    }
  }
  ResetDepthStates();
  return occlusion;
}

// --- edge detection ---

void RendererClass::edgeDetect(Image *first) {
  Int mode = Display.settings.edgeDetect;
  if (!EdgesBlend(mode) || mirror || !depthAvailable()) return;
  ShaderTech *edges = Tech(SLOT_EDGE_DETECT), *soft = Tech(SLOT_EDGE_DETECT_A);
  if (!edges || !soft) return;
  if (mode == 1) {
    setTargets(first, nullptr, nullptr, nullptr, &mainDepth, true);
    SetDepthTestReadOnly(false);
    SetAlphaMode(4);
    Draw(edges, &linearDepth);
  } else {
    Bool ss = Display.settings.superSample != 0;
    Image *image = ss ? &displayColor : &alphaTarget;
    setTargets(image, nullptr, nullptr, nullptr, ss ? nullptr : &displayDepth, true);
    SetDepthTestReadOnly(false);
    SetAlphaMode(0);
    if (!ss) ClearColor(Color(255, 255, 255, 255)); // no edge where the depth test skips the sky
    Draw(edges, &linearDepth);
    setTargets(first, nullptr, nullptr, nullptr, &mainDepth, true);
    SetAlphaMode(4);
    Draw(soft, image);
  }
  ResetDepthStates();
}

// --- anti-aliasing ---

Bool RendererClass::edgeSoftenAvailable() const {
  const DisplaySettings &s = Display.settings;
  if (s.multiSample) return false;
  switch (s.edgeSoften) {
    case 1:
    case 2:
      return Tech(s.edgeSoften == 1 ? SLOT_EDGE_SOFTEN : SLOT_EDGE_SOFTEN_F) && s.edgeSoftenAmount > 2e-4f && depthAvailable();
    case 3: return Tech(SLOT_FXAA) != nullptr;
    case 4: return Tech(SLOT_MLAA_EDGE) && Tech(SLOT_MLAA_BLEND) && Tech(SLOT_MLAA) && mlaaAreaMap;
    default: return false;
  }
}

Image *RendererClass::antiAlias(Image *first) {
  const DisplaySettings &s = Display.settings;
  if (edgeSoftenAvailable()) {
    SetAlphaMode(0);
    Image *r = first == &mainColor ? &mainNormal : &mainColor;
    if (s.edgeSoften == 3) {
      setTargets(r, nullptr, nullptr, nullptr, nullptr, true);
      Draw(Tech(SLOT_FXAA), first);
    } else if (s.edgeSoften == 4) {
      Image *e = s.superSample || lightAccum.bytePP < displayColor.bytePP ? &lightAccum : &displayColor;
      SetStencilMode(3);
      setTargets(e, nullptr, nullptr, nullptr, &mainDepth, true);
      SetStencilRef(64);
      ClearColor(Color(0, 0, 0, 0));
      Draw(Tech(SLOT_MLAA_EDGE), first); // marks the pixels beside an edge
      SetImage(SLOT_COL1, mlaaAreaMap);
      SetStencilMode(4);
      setTargets(&scratch, nullptr, nullptr, nullptr, &mainDepth, true);
      ClearColor(Color(0, 0, 0, 0));
      // The area map is read texel by texel (texelFetch): its sampler does not matter.
      Draw(Tech(SLOT_MLAA_BLEND), e);
      SetImage(SLOT_COL1, &scratch);
      // The copy is drawn texel for texel: pixels beside no edge keep first's colour.
      SetStencilMode(0);
      setTargets(r, nullptr, nullptr, nullptr, nullptr, true);
      Draw(copyTechnique(), first);
      SetStencilMode(4);
      setTargets(r, nullptr, nullptr, nullptr, &mainDepth, true);
      Draw(Tech(SLOT_MLAA), first);
      SetStencilMode(0);
      SetImage(SLOT_COL1, nullptr);
    } else {
      setTargets(r, nullptr, nullptr, nullptr, nullptr, true);
      SetImage(SLOT_POS, &linearDepth);
      if (ShaderParam *p = Param(SLOT_STEP)) p->setFlt(s.edgeSoftenAmount);
      Draw(Tech(s.edgeSoften == 1 ? SLOT_EDGE_SOFTEN : SLOT_EDGE_SOFTEN_F), first);
    }
    first = r;
  }

  // The set-colour pass: objects that outline themselves draw their colour into scratch, which the
  // outline step reads.
  Bool outline = Tech(SLOT_OUTLINE) && Tech(SLOT_OUTLINE_SS);
  if (outline) {
    // Most frames: the palette pass left it cleared, and nothing bound it since.
    const Bool clear = scratchClear;
    setTargets(&scratch, nullptr, nullptr, nullptr, &mainDepth, true);
    if (!clear) ClearColor(Color(0, 0, 0, 0));
    SetAlphaMode(0);
    setPass(PASS_SET_COLOR);
    DrawSetColorList();
    if (drawCallback) drawCallback();
  }

  if (s.superSample && first != &displayColor) {
    RectangleI view = ActiveView.rect;
    first->copyHw(displayColor, false, &view, &view, true);
    first = &displayColor;
  }

  ShaderTech *t = Tech(s.superSample && depthAvailable() ? SLOT_OUTLINE_SS : SLOT_OUTLINE);
  if (outlineRequested && t) {
    if (ShaderParam *h = Param(SLOT_HIGHLIGHT)) h->setVec4(Vec4(0, 0, 0, 0));
    setTargets(first, nullptr, nullptr, nullptr, nullptr, true);
    SetDepthBias(0);
    ResetSamplers();
    SetAlphaMode(2);
    SetImage(SLOT_COL1, &scratch);
    // The outline reads only scratch (as "Col" and "Col1"): first, its destination, is not sampled.
    Draw(t, &scratch);
    SetImage(SLOT_COL1, nullptr);
  }
  return first;
}

// --- volumetric lights ---

void RendererClass::volumetricLights(Image *first) {
  if (!volumetricRequested) return;
  VolLightsShader.load();
  const DisplaySettings &s = Display.settings;
  ShaderTech *t = s.volAdd ? VolLightsShader.volumetricA : VolLightsShader.volumetric;
  if (!t) return;
  setTargets(first, nullptr, nullptr, nullptr, nullptr, true);
  if (ShaderParam *p = FindShaderParam("VolMax")) p->setVec(Vec(s.volMax, s.volMax, s.volMax));
  SetAlphaMode(s.volAdd ? 3 : 2);
  // quarter2 is a quarter of the size: bilinear and clamped, so that its texels spread smoothly and
  // the shafts at one edge of the view never bleed in at the other.
  ResetSamplers();
  Draw(t, &quarter2);
}

} // namespace KV
