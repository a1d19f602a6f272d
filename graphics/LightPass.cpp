// The lights' passes: the deferred quads over the G-buffer, the forward re-draws of the solid pass
// with the technique of the light's kind, the blend pass's light, and the volumetric shafts.
// Sections: common start, deferred, forward, volumetric.
#include "graphics/Light.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Frustum.h"
#include "graphics/InstanceLists.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/ScreenSteps.h"
#include "graphics/Shadow.h"
#include "graphics/View.h"
#include "math/Box.h"

namespace KV {

namespace {

ShaderParam *Param(Int slot) { return MainShader.params.param(slot); }
ShaderTech *Tech(Int slot) { return MainShader.params.tech(slot); }
void SetImage(Int slot, Image *image) {
  if (ShaderImage *i = MainShader.params.image(slot)) i->image = image;
}
constexpr Int SLOT_LIGHT_MAP_SCALE = 71, SLOT_LIGHT_MAP_COL_ADD = 72, SLOT_LIGHT_MAP_SPECULAR = 73, SLOT_SHD_OPACITY = 99;

// --- common start ---

// The light's values and its shadows; true when the shadow is in the stencil. maps: the number of
// shadow maps drawn (0 without).
Bool StartLight(const Light &l, Bool resolve, Int &maps) {
  maps = 0;
  if (ShaderParam *p = Param(SLOT_SHD_OPACITY)) p->setVec2(Vec2(l.shadowOpacity, 1 - l.shadowOpacity));
  CurLight = l;
  const Matrix &cam = ActiveCameraMatrix;
  switch (l.kind) {
    case LIGHT_DIR: l.desc.dir.setParams(cam); break;
    case LIGHT_POINT: l.desc.point.setParams(cam, l.shadowOpacity); break;
    case LIGHT_SQR: l.desc.point.setParamsSqr(cam, l.shadowOpacity); break;
    case LIGHT_CONE: l.desc.cone.setParams(cam, l.shadowOpacity); break;
  }
  if (!l.shadow) return false;
  Bool stencil = false;
  switch (l.kind) {
    case LIGHT_DIR: stencil = ShadowMapsDir(&maps, l.desc.dir, resolve); break;
    case LIGHT_POINT:
    case LIGHT_SQR: stencil = ShadowMapsPoint(l.pos(), l.range(), resolve); break;
    case LIGHT_CONE: stencil = ShadowMapsCone(l.desc.cone, resolve); break;
  }
  if (stencil) maps = 0;
  else if (l.kind != LIGHT_DIR) maps = 1;
  return stencil;
}

// Slot of the deferred technique: kinds 1..3 at 274 + 8(kind - 1) + 4S, cones at 298 + 8S + 4I.
Int DeferredSlot(Int kind, Bool s, Bool image) {
  if (kind == LIGHT_CONE) return 298 + (s ? 8 : 0) + (image ? 4 : 0);
  return 274 + 8 * (kind - 1) + (s ? 4 : 0);
}

} // namespace

Bool WaterLit() { return RendererHooks.waterDrawn && RendererHooks.waterDrawn() && !Renderer.mirror && Renderer.waterDepth.is(); }

// --- deferred ---

void Light::drawDeferred() {
  RendererClass &r = Renderer;
  Int maps = 0;
  Bool stencil = StartLight(*this, true, maps);
  const DisplaySettings &set = Display.settings;
  // The term comes from the shadow buffer with maps, or with blurred stencil shadows.
  Bool s = shadow && (set.shadowMode == 1 || (set.shadowSoft && !set.multiSample));
  RestoreMainView();
  r.setTargets(&r.lightAccum, nullptr, nullptr, nullptr, &r.mainDepth, true);
  SetAlphaMode(3);
  SetDepthTestReadOnly(false);
  SetImage(SLOT_NRM, &r.mainNormal);
  Bool image = kind == LIGHT_CONE && lightMap;
  if (image) {
    if (ShaderParam *p = Param(SLOT_LIGHT_MAP_SCALE)) p->setFlt(lightMapScale);
    if (ShaderParam *p = Param(SLOT_LIGHT_MAP_COL_ADD)) p->setVec(Vec(lightMapColor.r / 255.0f, lightMapColor.g / 255.0f, lightMapColor.b / 255.0f));
    if (ShaderParam *p = Param(SLOT_LIGHT_MAP_SPECULAR)) p->setFlt(lightMapSpecular);
    SetImage(SLOT_COL1, lightMap);
  }
  // The stencil's shadow holds while the quad is drawn (mode 8 is still set).
  const Rectangle *area = kind == LIGHT_DIR ? nullptr : &rect;
  const ULong draws = D3DDevice->draws, fills = D3DDevice->fills;
  if (ShaderTech *t = Tech(DeferredSlot(kind, s, image))) t->drawQuad(&r.alphaTarget, area);
  r.linearizedStillCurrent(draws, fills); // the quad adds light under a read-only depth test
  if (WaterLit()) {
    // The water's surface gathers the light in the helper image, only where the water marked the stencil.
    ResetDepthStates();
    SetDepthTest(false);
    SetAlphaMode(3);
    r.setTargets(&r.scratch, nullptr, nullptr, nullptr, &r.mainDepth, true);
    SetStencilMode(6);
    SetStencilRef(32);
    SetImage(SLOT_NRM, &r.waterNormal);
    SetImage(SLOT_POS, &r.waterDepth);
    if (ShaderTech *t = Tech(DeferredSlot(kind, s, image) + 1)) t->drawQuad(&r.alphaTarget, area);
    SetImage(SLOT_POS, &r.linearDepth);
    SetStencilMode(0);
    SetDepthTest(true);
  }
  if (image) SetImage(SLOT_COL1, nullptr);
  ResetDepthStates();
  if (stencil) SetStencilMode(0);
}

void DrawLightsDeferred() {
  // Each light is drawn from a copy: the callback of its shadow passes may append to the list.
  for (Int i = Lights.count - 1; i >= 0; i--) {
    Light l = Lights[i];
    l.drawDeferred();
  }
  RestoreMainView();
  Renderer.setTargets(&Renderer.lightAccum, nullptr, nullptr, nullptr, &Renderer.mainDepth, true);
  if (RendererHooks.resetActiveMaterials) RendererHooks.resetActiveMaterials();
}

// --- forward ---

Int ForwardLightMode(Int kind, Int maps) {
  switch (kind) {
    case LIGHT_DIR: return maps <= 0 ? 8 : 4 * (maps > 6 ? 6 : maps) + 8;
    case LIGHT_POINT: return maps > 0 ? 40 : 36;
    case LIGHT_SQR: return maps > 0 ? 48 : 44;
    case LIGHT_CONE: return maps > 0 ? 56 : 52;
  }
  return 4;
}

Int ForwardMainLight() {
  Int n = Lights.count;
  if (!n) return -1;
  if (Display.settings.shadowMode == 2) {
    for (Int i = n - 1; i >= 0; i--)
      if (Lights[i].kind == LIGHT_DIR && !Lights[i].shadow) return i;
    return -1;
  }
  if (Lights[0].kind == LIGHT_DIR && Lights[0].shadow) {
    if (n == 1) return 0;
    for (Int i = n - 1; i > 0; i--)
      if (Lights[i].kind == LIGHT_DIR && Lights[i].shadow) return i;
    for (Int i = 1; i < n; i++)
      if (Lights[i].shadow) return -1;
    return 0;
  }
  for (Int i = n - 1; i >= 0; i--)
    if (Lights[i].kind == LIGHT_DIR) return i;
  return -1;
}

void Light::drawForward(Image *target) {
  RendererClass &r = Renderer;
  Int maps = 0;
  // Stencil shadows count in the scene's depth buffer: the depth resolve bound another target.
  r.setTargets(target, nullptr, nullptr, nullptr, &r.mainDepth, true);
  Bool stencil = StartLight(*this, false, maps);
  RestoreMainView();
  r.lightMode = ForwardLightMode(kind, maps);
  r.setTargets(target, nullptr, nullptr, nullptr, &r.mainDepth, true);
  // The shadows drew without blending; the additional lights add.
  if (r.extraLight) SetAlphaMode(5);
  if (r.extraLight) {
    // The instance lists again, for what this light reaches.
    switch (kind) {
      case LIGHT_POINT:
      case LIGHT_SQR: {
        Vec p = pos();
        Flt d = range();
        ViewFrustum.setFromBox(Box(p - Vec(d, d, d), p + Vec(d, d, d)));
        break;
      }
      case LIGHT_CONE: ViewFrustum.setFromPyramid(desc.cone.pyramid); break;
      default: ViewFrustum = CameraFrustum; break;
    }
    r.setPass(PASS_PREPARE);
    r.noListFiling = true;
    if (r.drawCallback) r.drawCallback();
    r.noListFiling = false;
  }
  SetClipPlaneMask(r.mirror ? 1 : 0);
  SetWireframe(r.wireframe);
  ApplyTexFilterSettings();
  r.setPass(PASS_SOLID);
  DrawSolidLists();
  if (r.drawCallback) r.drawCallback();
  SetClipPlaneMask(0);
  SetWireframe(false);
  ResetSamplers();
  if (!r.extraLight) r.resolveDepth();
  if (!shadow) return;
  if (stencil) {
    SetStencilMode(0);
    return;
  }
  switch (kind) {
    case LIGHT_DIR: VolumetricDir(maps, desc.dir, ShadowCloudsIncluded); break;
    case LIGHT_POINT: VolumetricPoint(desc.point); break;
    case LIGHT_SQR: VolumetricSqr(desc.point); break;
    case LIGHT_CONE: VolumetricCone(desc.cone); break;
  }
}

void DrawLightsForward(Image *target) {
  RendererClass &r = Renderer;
  LimitLights();
  MoveDirLightFirst();
  Int main = ForwardMainLight();
  r.setTargets(target, nullptr, nullptr, nullptr, &r.mainDepth, true);
  SetAlphaMode(0);
  SetStencilMode(1);
  SetStencilRef(0);
  if (main < 0) {
    r.lightMode = 4;
    SetClipPlaneMask(r.mirror ? 1 : 0);
    SetWireframe(r.wireframe);
    ApplyTexFilterSettings();
    r.setPass(PASS_SOLID);
    DrawSolidLists();
    if (r.drawCallback) r.drawCallback();
    SetClipPlaneMask(0);
    SetWireframe(false);
    ResetSamplers();
    r.resolveDepth();
  } else {
    Light l = Lights[main];
    l.drawForward(target);
  }
  SetStencilMode(0);
  r.extraLight = true;
  SetAlphaMode(5);
  Vec ambient = Display.settings.ambientColor;
  Display.ambientColorVec(Vec(0, 0, 0));
  for (Int i = 0; i < Lights.count; i++)
    if (i != main) {
      Light l = Lights[i];
      l.drawForward(target);
    }
  r.extraLight = false;
  Display.ambientColorVec(ambient);
  SetAlphaMode(0);
  Frustum::setFromCamera();
}

void SetBlendLight() {
  RendererClass &r = Renderer;
  if (Lights.count && Lights[0].kind == LIGHT_DIR) {
    Lights[0].desc.dir.setParamsCurrent();
    r.blendShadowMaps = Display.settings.shadowMode == 1 && Lights[0].shadow ? 4 * Display.shadowMapNumActual() : 0;
  } else {
    DefaultLightDir.setParamsCurrent();
    r.blendShadowMaps = 0;
  }
}

// --- volumetric ---

namespace {

// quarter2 as the target, bound as the screen steps bind their work images (the view's share of
// it), cleared on its first use in the frame; additive.
Bool BeginVolumetric(Flt vol) {
  RendererClass &r = Renderer;
  if (!r.volumetricLightsUsable() || !(vol > LIGHT_MIN) || !r.quarter2.is()) return false;
  VolLightsShader.load();
  SetAlphaMode(3);
  ScreenSteps::BindWork(&r.quarter2);
  if (!r.volumetricRequested) {
    ClearColor(Color(0, 0, 0, 0));
    r.volumetricRequested = true;
  }
  SetDepthTest(false);
  return true;
}
void EndVolumetric() {
  RestoreMainView();
  SetDepthTest(true);
}
void VolumetricPointKind(const LightPoint &light, Bool sqr) {
  if (!BeginVolumetric(light.vol)) return;
  if (VolLightsShader.pointRange) VolLightsShader.pointRange->setFlt(sqr ? light.rangeSqr() : light.range());
  ShaderTech *t = sqr ? VolLightsShader.sqr : VolLightsShader.point;
  if (t) t->drawQuad(nullptr, &CurLight.rect);
  EndVolumetric();
}

} // namespace

void VolumetricDir(Int maps, const LightDir &light, Bool clouds) {
  if (maps <= 0 || !BeginVolumetric(light.vol)) return;
  if (ShaderTech *t = VolLightsShader.dir[2 * ((maps > 6 ? 6 : maps) - 1) + (clouds ? 1 : 0)]) t->drawQuad(nullptr);
  EndVolumetric();
}
void VolumetricPoint(const LightPoint &light) { VolumetricPointKind(light, false); }
void VolumetricSqr(const LightPoint &light) { VolumetricPointKind(light, true); }
void VolumetricCone(const LightCone &light) {
  if (!BeginVolumetric(light.vol)) return;
  if (VolLightsShader.pointRange) VolLightsShader.pointRange->setFlt(light.pyramid.height);
  if (VolLightsShader.cone) VolLightsShader.cone->drawQuad(nullptr, &CurLight.rect);
  EndVolumetric();
}

} // namespace KV
