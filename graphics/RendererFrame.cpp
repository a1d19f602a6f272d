// The renderer's frame: the path and pass setters, the passes of Renderer::render in their fixed
// order, depth linearising and rebuilding and fog (ambient occlusion, edge detection and
// anti-aliasing are graphics/RendererEffectsScene.cpp, the post-processing chain
// graphics/RendererEffects.cpp).
// Sections: setters, shared steps, passes, the frame.
//
// The sky, the water, fur, ambient occlusion, the reflection's drawing and the effects between
// the anti-aliasing and the combine step come with their own subsystems: the frame calls their
// hooks where they belong and skips the steps whose hooks are unset.
#include "graphics/Renderer.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Frustum.h"
#include "graphics/Fur.h"
#include "graphics/InstanceLists.h"
#include "graphics/Light.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/ScreenSteps.h"
#include "graphics/View.h"
#include "misc/App.h"
#include "misc/Clock.h"
#include "misc/EngineLocks.h"

#include <cmath>
#include <utility>

namespace KV {

RendererHookSet RendererHooks;
FogClass Fog;

namespace {

ShaderParam *Param(Int slot) { return MainShader.params.param(slot); }
ShaderTech *Tech(Int slot) { return MainShader.params.tech(slot); }
ShaderImage *ImageSlot(Int slot) { return MainShader.params.image(slot); }
void SetImage(Int slot, Image *image) {
  if (ShaderImage *i = ImageSlot(slot)) i->image = image;
}
void ResetMaterials() {
  if (RendererHooks.resetActiveMaterials) RendererHooks.resetActiveMaterials();
}
void Callback() {
  if (Renderer.drawCallback) Renderer.drawCallback();
}

// The states every geometry pass begins and ends with.
void BeginGeometry() {
  SetClipPlaneMask(Renderer.mirror ? 1 : 0);
  SetWireframe(Renderer.wireframe);
  ApplyTexFilterSettings();
}
void EndGeometry() {
  SetClipPlaneMask(0);
  SetWireframe(false);
  ResetSamplers();
}

Bool Perspective() { return ActiveView.perspective(); }
Bool WaterBeforeLights() { return RendererHooks.waterDeferred && RendererHooks.waterDeferred(); }

// The light target cleared to the ambient colour beside the frame's first depth linearisation,
// for the light pass, which then clears it no more: a frame without lights binds it for nothing.
Bool LightTargetCleared = false;
// Whether the light pass would clear the whole light target to the ambient colour, and nothing
// before the lights reads or draws it (the water drawn before them, a reflection's own passes).
Bool LightClearBeside(const Image &dest) {
  const RendererClass &r = Renderer;
  const DisplaySettings &s = Display.settings;
  if (r.path != RENDER_DEFERRED || r.simple || r.mirror || s.multiSample || ActiveView.partial || WaterBeforeLights()) return false;
  const Vec &a = s.ambientColor;
  const Color ambient = Color::fromVec4(Vec4(a.x, a.y, a.z, 0));
  const Bool dark = ambient.r < 4 && ambient.g < 4 && ambient.b < 4;
  if (s.ambientMode != 0 && !dark && Display.shaderModel != 2) return false; // the occlusion fills it
  const Image &l = r.lightAccum;
  return l.is() && l.w == dest.w && l.h == dest.h && !l.isMultiSampled();
}
void SceneFraction() {
  if (RendererHooks.sceneFraction) RendererHooks.sceneFraction();
}

} // namespace

// --- setters ---

void RendererClass::setPath(Int p) {
  if (p < 0) p = 0;
  if (p > 2) p = 2;
  if (p == RENDER_DEFERRED && D3DDevice && (Display.simultaneousRenderTargets < 4 || !linearDepth.is())) return;
  if (p == pathSetting) return;
  pathSetting = path = p;
  if ((p == RENDER_DEFERRED || reflectionPathSetting == RENDER_DEFERRED) && Display.shaderModel != 0)
    Display.settings.multiSample = 0;
  Display.resetShaders();
}

void RendererClass::setPass(Int p) {
  drawPass = p;
  palettePass = p == PASS_PALETTE0 || p == PASS_PALETTE1;
  solidSlot = Byte(path == RENDER_SIMPLE ? PASS_SIMPLE : mirror ? PASS_SOLID_REFLECTION : PASS_SOLID);
  SetCullMode(0);
  Display.pickModeValue();
  ResetMaterials();
}

Bool RendererClass::velocityUsed() const {
  return Display.settings.motionMode == 2 && pathSetting == RENDER_DEFERRED && MotionBlurActive();
}
Bool RendererClass::volumetricLightsUsable() const { return Display.settings.volumetricLights && Display.shaderModel != 2; }
Bool RendererClass::depthRebuildNeeded() const { return Display.settings.multiSample || Display.settings.superSample; }

void RendererClass::requestReflection(const Vec &planePos, const Vec &planeNormal, Int priority, Bool shadows, Int shift) {
  if (reflectionRequested && reflectionPriority >= priority) return;
  reflectionRequested = true;
  reflectionPriority = priority;
  reflectionPlane.pos = planePos;
  reflectionPlane.normal = planeNormal;
  reflectionShadows = shadows;
  reflectionShift = shift;
}

// --- shared steps ---

void RendererClass::linearizeDepth(Image &dest, Image &depth, Bool multiSampleAware, Bool skipUnchanged, Bool clearScratch) {
  if (!depthReadable || !dest.is()) return;
  SetAlphaMode(0);
  Bool sameSampling = dest.isMultiSampled() == depth.isMultiSampled();
  Image *depthBound = multiSampleAware && sameSampling ? &depth : nullptr;
  const Bool beside = clearScratch && !depthBound && scratch.is() && scratch.w == dest.w && scratch.h == dest.h &&
                      !scratch.isMultiSampled() && !dest.isMultiSampled();
  const Bool light = beside && LightClearBeside(dest);
  setTargets(&dest, beside ? &scratch : nullptr, light ? &lightAccum : nullptr, nullptr, depthBound, true);
  if (beside) {
    scratch.clear(Vec4(0, 0, 0, 0));
    SetColorWrite(0, 1);
  }
  if (light) {
    const Vec &a = Display.settings.ambientColor;
    lightAccum.clear(Vec4(a.x, a.y, a.z, 0));
    SetColorWrite(0, 2);
  }
  Bool p = Perspective();
  ShaderTech *t;
  if (depth.hwType == RAWZ) {
    t = Tech(SLOT_LINEARIZE_RAWZ + (p ? 1 : 0));
  } else {
    Int n = !depth.isMultiSampled() ? 0 : dest.isMultiSampled() ? 2 : 1;
    t = Tech(SLOT_LINEARIZE + 3 * (p ? 1 : 0) + n);
  }
  Bool unchanged = skipUnchanged && linearizedDest == &dest && linearizedDepth == &depth &&
                   D3DDevice->draws == linearizedDraws && D3DDevice->fills == linearizedFills;
  if (t && !unchanged) {
    t->drawQuad(&depth);
    linearizedDest = &dest;
    linearizedDepth = &depth;
    linearizedDraws = D3DDevice->draws;
    linearizedFills = D3DDevice->fills;
  }
  SetImage(SLOT_COL, nullptr);
  SetImage(SLOT_COL_MS, nullptr);
  if (beside) {
    SetColorWrite(0xF, 1);
    scratchClear = true;
  }
  if (light) {
    SetColorWrite(0xF, 2);
    LightTargetCleared = true;
  }
}

void RendererClass::linearizedStillCurrent(ULong draws, ULong fills) {
  if (!D3DDevice || linearizedDraws != draws || linearizedFills != fills) return;
  linearizedDraws = D3DDevice->draws;
  linearizedFills = D3DDevice->fills;
}

void RendererClass::rebuildDepth() {
  ShaderTech *t = Tech(SLOT_REBUILD_DEPTH + (Perspective() ? 1 : 0));
  if (!t || !linearDepth.is()) return;
  Byte previous = SetAlphaMode(0);
  for (Int i = 0; i < 4; i++) SetColorWrite(0, i);
  SetDepthTestLocked(true);
  SetDepthFunc(GPU::CMP_ALWAYS);
  SetDepthWrite(true);
  t->drawQuad(&linearDepth);
  UnlockDepthTest();
  SetDepthFunc(GPU::CMP_LESSEQUAL);
  for (Int i = 0; i < 4; i++) SetColorWrite(0xF, i);
  SetAlphaMode(previous);
}

void FogClass::draw(Bool afterSkyNow) {
  if (afterSkyNow != afterSky) return;
  ShaderParam *colour = Param(SLOT_FOG_COLOR_DENSITY);
  ShaderTech *t = Tech(Display.settings.multiSample ? 225 : SLOT_FOG); // "Fog1" multi-sampled
  if (!on || !Renderer.depthAvailable() || !t) {
    if (colour) colour->setVec4(Vec4(0, 0, 0, 0));
    return;
  }
  if (!afterSky) SetDepthTestReadOnly(false);
  SetAlphaMode(2);
  Flt d = density < 0 ? 0 : density > 0.9999f ? 0.9999f : density;
  if (colour) colour->setVec4(Vec4(color.x, color.y, color.z, d));
  const ULong draws = D3DDevice->draws, fills = D3DDevice->fills;
  t->drawQuad(&Renderer.linearDepth);
  // Before the sky the quad writes no depth (read-only test) and only the colour target.
  if (!afterSky) {
    Renderer.linearizedStillCurrent(draws, fills);
    ResetDepthStates();
  }
}

// --- passes ---

namespace {

// The first pass: the frame's colour target, cleared, and the prepare pass through the callback.
Image *FirstPass() {
  RendererClass &r = Renderer;
  DisplaySettings &s = Display.settings;
  Bool effects = PostEffectsActive();
  Bool direct = r.path != RENDER_DEFERRED && !s.multiSample && !s.superSample && !r.edgeSoftenAvailable() && !effects &&
                (!r.combine || !r.depthAvailable()) && !r.mirror && !r.target;
  Image *first = direct ? r.mainImage : &r.mainColor;
  if (r.mirror && r.displayColor.hwType == r.mainColor.hwType && r.displayColor.w == r.mainColor.w &&
      r.displayColor.h == r.mainColor.h)
    first = &r.displayColor;
  SetAlphaMode(0);
  Bool plainClear = !RendererHooks.skyOn || !RendererHooks.skyOn() || !Perspective() || r.simple;
  Color colour(0, 0, 0, 0);
  Bool sharedTargets = false;
  const Vec4 still(128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 0);
  if (r.path == RENDER_DEFERRED) {
    if (!r.depthReadable && r.linearDepth.is()) {
      r.setTargets(&r.linearDepth, nullptr, nullptr, nullptr, nullptr, true);
      Flt range = ActiveView.range;
      r.linearDepth.clear(Vec4(range, range, range, range));
    }
    // The sky draws no velocity: without "ClearSkyVel" after the solid pass it reads still here.
    if (r.velocityUsed() && !s.motionSkyVel && r.velocity.is()) r.velocity.clear(still);
    // Most frames: the solid pass's targets bound from here, so that the normals' clear and the
    // prepare pass join the solid pass's work (the colour clear reaches the normals first).
    sharedTargets = r.depthReadable && !r.velocityUsed();
    if (sharedTargets) {
      r.setTargets(first, &r.mainNormal, nullptr, nullptr, &r.mainDepth, true);
    } else {
      r.mainNormal.clear(still);
      r.setTargets(first, nullptr, nullptr, nullptr, &r.mainDepth, true);
    }
  } else {
    r.setTargets(first, nullptr, nullptr, nullptr, &r.mainDepth, true);
    if (plainClear && !(r.combine && r.depthAvailable())) colour = Color(r.clearColor.r, r.clearColor.g, r.clearColor.b, 0);
  }
  // The colour and the depth and stencil in one clear.
  UInt flags = plainClear ? UInt(GPU::CLEAR_TARGET) : 0u;
  if (r.depthBound) flags |= UInt(GPU::CLEAR_ZBUFFER) | (r.depthHasStencil ? UInt(GPU::CLEAR_STENCIL) : 0u);
  if (flags)
    D3DDevice->clear(flags, (UInt(colour.a) << 24) | (UInt(colour.r) << 16) | (UInt(colour.g) << 8) | colour.b, 1, 0);
  if (sharedTargets) r.mainNormal.clear(still);

  BeginGeometry();
  SetColorWrite(0, 0);
  if (sharedTargets) SetColorWrite(0, 1);
  r.setPass(PASS_PREPARE);
  if (RendererHooks.submitLights) RendererHooks.submitLights();
  Bool earlyZ = r.path != RENDER_SIMPLE && r.techEarlyZ;
  if (r.path != RENDER_SIMPLE) SetDepthTest(true);
  if (earlyZ) r.techEarlyZ->apply();
  Callback();
  EndGeometry();
  SetColorWrite(0xF, 0);
  if (sharedTargets) SetColorWrite(0xF, 1);
  return first;
}

void ResolveDepth() {
  RendererClass &r = Renderer;
  // Multi-sampled deferred scenes (setPath and the display keep them from happening here) mark
  // the edge pixels in the stencil around the down-sampling of the depth into displayDepth.
  if (r.path == RENDER_DEFERRED && Display.settings.multiSample) {
    ShaderTech *edge = Tech(SLOT_EDGE_MASK), *down = Tech(SLOT_DOWN_SAMPLE_DEPTH);
    SetStencilMode(3);
    r.setTargets(nullptr, nullptr, nullptr, nullptr, &r.mainDepth, true);
    SetStencilRef(64);
    if (edge) edge->drawQuad(&r.mainNormal);
    r.setTargets(nullptr, nullptr, nullptr, nullptr, &r.displayDepth, true);
    SetStencilRef(0);
    SetDepthFunc(8);
    SetDepthTestLocked(true);
    if (down) down->drawQuad(&r.mainDepth);
    UnlockDepthTest();
    SetDepthFunc(4);
    SetStencilRef(64);
    if (edge) edge->drawQuad(&r.mainNormal);
    SetStencilMode(0);
  }
  // The frame's first linearisation: scratch, which the palette and set-colour passes start from
  // cleared, is cleared beside it.
  r.linearizeDepth(r.linearDepth, r.mainDepth, false, false, true);
}

void SolidPass(Image *first) {
  RendererClass &r = Renderer;
  if (r.path == RENDER_FORWARD) {
    DrawLightsForward(first);
    return;
  }
  if (r.path == RENDER_DEFERRED) {
    SetAlphaMode(0);
    // The material shaders write the view z to target 2 and the velocity to target 3.
    r.setTargets(first, &r.mainNormal, !r.depthReadable ? &r.linearDepth : nullptr, r.velocityUsed() ? &r.velocity : nullptr,
                 &r.mainDepth, true);
  } else {
    MoveDirLightFirst();
    if (Lights.count && Lights[0].kind == LIGHT_DIR)
      Lights[0].desc.dir.setParamsCurrent();
    else
      DefaultLightDir.setParamsCurrent();
    r.setTargets(first, nullptr, nullptr, nullptr, &r.mainDepth, true);
    SetAlphaMode(0);
  }
  SetStencilMode(1);
  SetStencilRef(0);
  BeginGeometry();
  r.setPass(PASS_SOLID);
  DrawSolidLists();
  Callback();
  EndGeometry();
  SetStencilMode(0);
  if (r.path == RENDER_DEFERRED && r.velocityUsed() && Display.settings.motionSkyVel)
    if (ShaderTech *t = Tech(SLOT_CLEAR_SKY_VEL)) {
      r.setTargets(&r.velocity, nullptr, nullptr, nullptr, &r.mainDepth, true);
      SetDepthTestReadOnly(true);
      t->drawQuad(nullptr);
      ResetDepthStates();
    }
  ResolveDepth();
}

void OverlayPass(Image *first) {
  RendererClass &r = Renderer;
  if (!r.depthAvailable()) return;
  SetStencilRef(128);
  Bool normals = r.path == RENDER_DEFERRED && Display.settings.bumpMode && Display.mrtPostBlend;
  if (normals) {
    r.setTargets(first, &r.mainNormal, nullptr, nullptr, &r.mainDepth, true);
    SetColorWrite(0x7, 1);
  } else {
    r.setTargets(first, nullptr, nullptr, nullptr, &r.mainDepth, true);
  }
  SetAlphaMode(7);
  BeginGeometry();
  SetDepthWrite(false);
  SetDepthBias(2);
  r.setPass(PASS_OVERLAY);
  DrawOverlayLists();
  Callback();
  EndGeometry();
  SetDepthWrite(true);
  SetDepthBias(0);
  SetColorWrite(0xF, 1);
  SetStencilMode(0);
}

// Returns first; *aoImage gets the ambient-occlusion image, or null.
Image *LightPass(Image *first, Image **aoImage = nullptr) {
  RendererClass &r = Renderer;
  if (aoImage) *aoImage = nullptr;
  if (r.path != RENDER_DEFERRED) return first;
  Image *ao = nullptr;
  const Vec &a = Display.settings.ambientColor;
  // Alpha is the specular light: none from the ambient.
  Color ambient = Color::fromVec4(Vec4(a.x, a.y, a.z, 0));
  Bool dark = ambient.r < 4 && ambient.g < 4 && ambient.b < 4;
  Bool occlusion = Display.settings.ambientMode != 0 && !dark;
  if (!Display.settings.multiSample) {
    if (!occlusion || Display.shaderModel == 2) {
      if (ActiveView.partial) {
        r.setTargets(&r.lightAccum, nullptr, nullptr, nullptr, nullptr, true);
        ClearColor(ambient);
      } else if (!LightTargetCleared) {
        // Bound first, the light target is cleared in the work of the lights that draw into it.
        r.setTargets(&r.lightAccum, nullptr, nullptr, nullptr, &r.mainDepth, true);
        r.lightAccum.clear(Vec4(a.x, a.y, a.z, 0));
      }
    } else {
      ao = r.ambientOcclusion();
    }
  } else if (occlusion) {
    ao = r.ambientOcclusion();
  }
  if (aoImage) *aoImage = ao;
  LightTargetCleared = false;
  r.setTargets(&r.lightAccum, nullptr, nullptr, nullptr, &r.mainDepth, true);
  SetAlphaMode(3);
  BeginGeometry();
  r.setPass(PASS_AMBIENT);
  DrawAmbientLists();
  Callback();
  EndGeometry();
  if (WaterBeforeLights() && !r.mirror && RendererHooks.clearWaterHelper) {
    RendererHooks.clearWaterHelper();
    r.scratchClear = false;
  }
  LimitLights();
  MoveDirLightFirst();
  DrawLightsDeferred();
  SetImage(SLOT_DET1, r.celShadeImage);
  SetDepthTestReadOnly(false);
  // From here the quads test depth without writing it, into the light and colour targets.
  const ULong draws = D3DDevice->draws, fills = D3DDevice->fills;
  if (r.celShadeImage)
    if (ShaderTech *t = Tech(158)) { // "CelShade", in place: it waits for the lights' draws
      SetAlphaMode(0);
      r.setTargets(&r.lightAccum, nullptr, nullptr, nullptr, &r.mainDepth, true);
      if (D3DDevice) D3DDevice->textureBarrier();
      t->drawQuad(&r.lightAccum);
    }
  r.setTargets(first, nullptr, nullptr, nullptr, &r.mainDepth, true);
  SetAlphaMode(0);
  SetImage(SLOT_LUM, &r.lightAccum);
  if (ShaderTech *t = Tech(SLOT_COL_LIGHT + (ActiveView.partial ? 1 : 0))) t->drawQuad(first);
  r.linearizedStillCurrent(draws, fills);
  ResetDepthStates();
  ResetMaterials();
  return first;
}

// Returns the sun-ray mask the clouds bound, or null.
Image *SkyPass(Image *first) {
  RendererClass &r = Renderer;
  r.setTargets(first, nullptr, nullptr, nullptr, &r.mainDepth, true);
  Fog.draw(false);
  Image *mask = RendererHooks.drawSky ? RendererHooks.drawSky() : nullptr;
  Fog.draw(true);
  return mask;
}

// The water step: forward, the plane and the bodies over the lit scene; deferred, the water
// targets laid over it (the scene moves into the other colour target).
Image *WaterPass(Image *first) {
  RendererClass &r = Renderer;
  if (WaterBeforeLights()) {
    r.scratchClear = false; // the water's steps clear scratch to colours of their own
    return RendererHooks.applyWater ? RendererHooks.applyWater(first) : first;
  }
  if (!RendererHooks.drawWaterPlane) return first;
  r.scratchClear = false;
  r.setTargets(first, nullptr, nullptr, nullptr, &r.mainDepth, true);
  RendererHooks.drawWaterPlane();
  return first;
}

void BlendPass(Image *first, Image *occlusion) {
  RendererClass &r = Renderer;
  SceneFraction();
  SetBlendLight();
  // Multi-sampled, the light pass left the occlusion out of the light target: the blended
  // materials that asked for ambient light get it added here.
  if (r.ambientRequested && Display.settings.multiSample && occlusion) {
    r.setTargets(&r.lightAccumShare, nullptr, nullptr, nullptr, nullptr, true);
    SetAlphaMode(3);
    ScreenSteps::Draw(r.copyTechnique(), occlusion);
  }
  SetStencilRef(128);
  r.setTargets(first, nullptr, nullptr, nullptr, &r.mainDepth, true);
  SetAlphaMode(7);
  BeginGeometry();
  SetDepthWrite(false);
  r.setPass(PASS_BLEND);
  Callback();
  DrawBlendList();
  EndGeometry();
  SetDepthWrite(true);
  SetStencilMode(0);
}

void RefreshDepth(Image *mask) {
  RendererClass &r = Renderer;
  if (!r.refreshDepth) return;
  SetDepthTestReadOnly(false);
  // Most frames draw nothing that writes depth after the solid pass's linearisation.
  r.linearizeDepth(r.linearDepth, r.mainDepth, true, true);
  if (mask)
    if (ShaderTech *t = Tech(179)) { // "SunRaysPre": what the blend pass covered leaves the mask
      r.setTargets(mask, nullptr, nullptr, nullptr, &r.mainDepth, true);
      SetColorWrite(0x1, 0);
      SetAlphaMode(4);
      t->drawQuad(&r.linearDepth);
      SetColorWrite(0xF, 0);
    }
  ResetDepthStates();
}

void PalettePass(Image *first, Int layer) {
  RendererClass &r = Renderer;
  Image *palette = r.colorPalette[layer];
  if (Display.settings.multiSample || !palette) {
    ClearPaletteLists(layer);
    return;
  }
  SceneFraction();
  SetStencilRef(128);
  const Bool clear = r.scratchClear; // the other layer left it so
  r.setTargets(&r.scratch, nullptr, nullptr, nullptr, Display.settings.superSample ? &r.mainDepth : &r.displayDepth, true);
  if (!clear) ClearColor(Color(0, 0, 0, 0));
  SetAlphaMode(3);
  BeginGeometry();
  SetDepthWrite(false);
  r.setPass(PASS_PALETTE0 + layer);
  const ULong drawsBefore = D3DDevice->draws, fillsBefore = D3DDevice->fills;
  Callback();
  DrawPaletteLists(layer);
  EndGeometry();
  SetDepthWrite(true);
  Bool drawn = D3DDevice->draws != drawsBefore;
  // Nothing drew or filled since the clear and scratch is still bound: it stays transparent black
  // for the other layer and the set-colour pass.
  r.scratchClear = !drawn && D3DDevice->fills == fillsBefore && r.targets[0] == &r.scratch;
  // Most frames draw nothing here: the cleared image would add nothing back (the palette's
  // column 0 is transparent black), so the full-screen blend is skipped.
  r.setTargets(first, nullptr, nullptr, nullptr, nullptr, true);
  SetAlphaMode(2);
  SetImage(SLOT_COL1, palette);
  if (drawn)
    if (ShaderTech *t = Tech(SLOT_PARTICLE_DRAW)) t->drawQuad(&r.scratch);
  SetStencilMode(0);
  ResetMaterials();
}

void BehindPass(Image *first) {
  RendererClass &r = Renderer;
  SceneFraction();
  r.setTargets(first, nullptr, nullptr, nullptr, &r.mainDepth, true);
  SetAlphaMode(2);
  BeginGeometry();
  SetDepthWrite(false);
  SetDepthFunc(GPU::CMP_GREATER);
  SetDepthTest(true);
  r.setPass(PASS_BEHIND);
  Callback();
  DrawBehindList();
  EndGeometry();
  SetDepthWrite(true);
  SetDepthFunc(GPU::CMP_LESSEQUAL);
}

// The planar reflection: the first, solid, light and sky passes of the mirrored view into the
// reflection's rectangle of displayColor, which the water samples.
void Reflection() {
  RendererClass &r = Renderer;
  DisplaySettings &s = Display.settings;
  r.reflectionDrawn = true;
  const Int path = r.path;
  const Bool eye = r.eyeAdaptation;
  const Bool volumetric = s.volumetricLights, jitter = s.shadowJitter, tess = s.tesselation;
  const Int ambient = s.ambientMode, motion = s.motionMode, shadows = s.shadowMode;
  const Byte soft = s.shadowSoft;
  r.path = r.reflectionPath;
  r.eyeAdaptation = false;
  s.volumetricLights = s.shadowJitter = s.tesselation = false;
  s.ambientMode = s.motionMode = 0;
  s.shadowSoft = 0;
  if (!r.reflectionShadows) s.shadowMode = 0;
  const Matrix camera = CameraMatrix;
  const View view = ActiveView, display = DisplayView;

  RectangleI rect = view.rect;
  if (r.reflectionShift > 0) {
    const Int k = r.reflectionShift, round = (1 << k) - 1;
    rect.min.x >>= k;
    rect.min.y >>= k;
    rect.max.x = (rect.max.x + round) >> k;
    rect.max.y = (rect.max.y + round) >> k;
  }
  r.reflectionRect = rect;
  // The targets bind with the display's view: it takes the reflection's rectangle.
  View &mirrored = DisplayView;
  mirrored.set(rect, display.from, display.range, display.fov, display.mode);
  r.mirror = true;
  mirrored.apply();
  mirrored.setShaderViewport();
  // The mirrored camera turns the faces' winding: the cull table's two directions swap (and the
  // device gets the cached mode again through the other table).
  auto flipCulling = [&r] {
    std::swap(r.cullTable[1], r.cullTable[2]);
    SetCullMode(Byte(~0));
    SetCullMode(0);
  };
  flipCulling();
  const Plane plane(r.reflectionPlane.pos, r.reflectionPlane.normal);
  Matrix m = camera;
  SetCamera(m.mirror(plane), false);
  const Matrix active = ActiveCameraMatrix;
  ActiveCameraMatrix = CameraMatrix; // what the light pass returns to after its shadow views
  mirrored.setProjection(true); // the frustum (mirror-aware) of the mirrored camera
  SetClipPlane(plane);
  ShaderParam *backFlip = FindShaderParam("AllowBackFlip");
  if (backFlip) backFlip->setFlt(1);
  if (RendererHooks.mirrorDrawAreas) RendererHooks.mirrorDrawAreas(true);

  Image *first = FirstPass();
  SolidPass(first);
  if (!r.simple) {
    first = LightPass(first);
    SkyPass(first);
  }

  if (RendererHooks.mirrorDrawAreas) RendererHooks.mirrorDrawAreas(false); // the main frame keeps its areas
  if (backFlip) backFlip->setFlt(-1);
  r.mirror = false;
  flipCulling();
  SetClipPlaneMask(0);
  DisplayView = display;
  view.apply();
  view.setShaderViewport();
  ActiveCameraMatrix = active;
  SetCamera(camera, false);
  if (first != &r.displayColor && r.displayColor.is()) {
    RectangleI src = rect;
    SuperSampleScale(src, r.targetSuperSample);
    first->copyHw(r.displayColor, false, &src, &rect);
  }
  r.path = path;
  r.eyeAdaptation = eye;
  s.volumetricLights = volumetric;
  s.shadowJitter = jitter;
  s.tesselation = tess;
  s.ambientMode = ambient;
  s.motionMode = motion;
  s.shadowMode = shadows;
  s.shadowSoft = soft;
  view.setProjection(true);
  Lights.clear();
  ClearInstanceLists();
}

} // namespace

// --- the frame ---

void RendererClass::resolveDepth() { ResolveDepth(); }

// Pass timing: the step that just ended gets the time since the last mark, the device's work
// included.
static void TimeStep(Int step) {
  RendererClass &r = Renderer;
  if (!r.passTiming) return;
  EndScene();
  BeginScene();
  Flt now = Clock.secondsNow();
  r.stepTimeSum[step] += now - r.stepMark;
  r.stepMark = now;
}

void RendererClass::render(void (*draw)()) {
  if (!DisplayLock.ownedByCaller()) ExitWithError("Renderer::render needs DisplayLock");
  drawCallback = draw;
  Flt range = ActiveView.range;
  // Shadows fade out towards their range.
  shadowRange = range * shadowFraction;
  if (ShaderParam *p = FindShaderParam("ShdRange")) p->setFlt(shadowRange);
  Flt d = shadowRange * shadowFadeFraction, b = shadowRange;
  if (!(b > d + 2e-4f)) b = d + 2e-4f;
  if (ShaderParam *p = FindShaderParam("ShdRangeMulAdd"))
    p->setVec2(d >= range - 2e-4f ? Vec2(0, 0) : Vec2(1 / (b - d), -d / (b - d)));
  // Vertex fog over the squared distance between its start and end.
  Flt fs = fogStart * range, fe = fogEnd * range;
  if (fe < fs + EPS) fe = fs + EPS;
  Flt k = 1 / (fe * fe - fs * fs);
  if (ShaderParam *p = Param(SLOT_VERTEX_FOG_MUL_ADD)) p->setVec2(Vec2(-k, k * fs * fs + 1));
  if (ShaderParam *p = Param(SLOT_VERTEX_FOG_COLOR)) p->setVec(fogColor);
  glowRequested = volumetricRequested = ambientRequested = outlineRequested = false;
  reflectionDrawn = reflectionRequested = false;
  scratchClear = false;
  LightTargetCleared = false;
  Fur.frame();
  if (RendererHooks.prepareFrame) RendererHooks.prepareFrame();
  if (Display.settings.texLod > 0) SetMaxMipLevel(Display.settings.texLod);
  if (passTiming) stepMark = Clock.secondsNow();
  if (reflectionRequested) Reflection();
  TimeStep(STEP_REFLECTION);

  Image *first = FirstPass();
  TimeStep(STEP_FIRST);
  SolidPass(first);
  TimeStep(STEP_SOLID);
  OverlayPass(first);
  TimeStep(STEP_OVERLAY);
  Image *mask = nullptr, *occlusion = nullptr;
  if (!simple) {
    // Edge detection comes with its layer: its step stays idle.
    if (WaterBeforeLights() && RendererHooks.drawWaterPlane) {
      RendererHooks.drawWaterPlane();
      scratchClear = false;
    }
    TimeStep(STEP_WATER_PLANE);
    first = LightPass(first, &occlusion);
    TimeStep(STEP_LIGHT);
    first = WaterPass(first);
    TimeStep(STEP_WATER);
    edgeDetect(first);
    TimeStep(STEP_EDGE_DETECT);
    SetMaxMipLevel(0);
    mask = SkyPass(first);
    TimeStep(STEP_SKY);
  } else {
    SetMaxMipLevel(0);
  }
  BlendPass(first, occlusion);
  RefreshDepth(mask);
  TimeStep(STEP_BLEND);
  PalettePass(first, 0);
  PalettePass(first, 1);
  TimeStep(STEP_PALETTE);
  BehindPass(first);
  TimeStep(STEP_BEHIND);
  if (!simple) {
    first = antiAlias(first);
    TimeStep(STEP_ANTI_ALIAS);
    if (RendererHooks.drawSunRays) RendererHooks.drawSunRays(first, mask);
    TimeStep(STEP_SUN_RAYS);
    volumetricLights(first);
    TimeStep(STEP_VOLUMETRIC);
    if (RendererHooks.underwater) first = RendererHooks.underwater(first);
    TimeStep(STEP_UNDERWATER);
    postProcess(first, true);
    TimeStep(STEP_POST_PROCESS);
  }

  SetAlphaMode(1);
  setPass(PASS_SIMPLE);
  setTargets(mainImage, nullptr, nullptr, nullptr, displayDepth.is() ? &displayDepth : nullptr, true);
  Lights.clear();
  ClearInstanceLists();
  if (RendererHooks.clearFrame) RendererHooks.clearFrame();
  SceneFraction();
}

} // namespace KV
