// The sky, the sky bodies and the sun's rays (mesh/Sky.h).
#include "mesh/Sky.h"

#include "graphics/Light.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Frustum.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/ShaderMatrices.h"
#include "graphics/View.h"
#include "math/Ball.h"
#include "mesh/Clouds.h"
#include "mesh/Material.h"
#include "mesh/Water.h"

#include <cfloat>
#include <cmath>

namespace KV {

SkyClass Sky;
SunClass Sun;
Memc<Astro> Astros;
// Master switch for the sun and the bodies in Astros alike: their lights, their images and the
// sun's rays.
Bool AstrosOn = true;

namespace {

// Null when the shader has no such parameter; callers test for it.
ShaderParam *P(CChar8 *name) { return FindShaderParam(name); }
void SetImage(Int slot, Image *image) {
  if (ShaderImage *i = MainShader.params.image(slot)) i->image = image;
}
// Counted references of the image store (images from elsewhere are held uncounted).
void Hold(Image *&slot, Image *image) {
  if (slot == image) return;
  ImageStore.addRef(image);
  Image *old = slot;
  slot = image;
  ImageStore.release(old);
}

// From this fraction of the view range on, the sky is drawn as a plain background instead of being
// blended with the scene. It also keeps setSceneFraction from dividing by zero at a fraction of 1.
constexpr Flt BACKGROUND_FRAC = 0.9998f;

} // namespace

// --- sky ---

void SkyClass::setHorizonColor(const Vec4 &c) {
  // Unchanged colours are not uploaded again, so writing horizonColor directly would leave the
  // shader behind; reset relies on this by storing an impossible colour first.
  if (c.x == horizonColor.x && c.y == horizonColor.y && c.z == horizonColor.z && c.w == horizonColor.w) return;
  horizonColor = c;
  SetShaderVec4("SkyHorCol", c);
}
void SkyClass::setSkyColor(const Vec4 &c) {
  if (c.x == skyColor.x && c.y == skyColor.y && c.z == skyColor.z && c.w == skyColor.w) return;
  skyColor = c;
  SetShaderVec4("SkySkyCol", c);
}
void SkyClass::setStartFraction(Flt f) { frac = Clamp(f, 2e-4f, 1.0f); }
void SkyClass::setDensity(Flt d) {
  d = Clamp(d, FLT_MIN, 1.0f);
  if (d == density) return;
  density = d;
  SetShaderFlt("SkyDnsExp", d);
  // Density 1 has its own case because the quotient would divide by zero. Density 0.5 gives k = 2,
  // so the shader gets the pair (-2, 2).
  Flt k = d == 1 ? 0 : 1 / (1 - d);
  SetShaderVec2("SkyDnsMulAdd", Vec2(-k, k));
}
void SkyClass::setHorizonExp(Flt e) {
  horizonExp = e;
  SetShaderFlt("SkyHorExp", e);
}
void SkyClass::setBoxBlend(Flt b) {
  boxBlend = b;
  SetShaderFlt("SkyBoxBlend", b);
}
void SkyClass::setStarOrn(const Matrix3x3 &m) {
  starOrn = m;
  if (ShaderParam *p = P("SkyStarOrn")) p->setMatrix3(m);
}

// An empty first sky box is what selects the atmosphere in technique and draw.
void SkyClass::useAtmosphere() {
  on = true;
  Hold(skyBox[0], nullptr);
  Hold(skyBox[1], nullptr);
}
void SkyClass::useSkyBox(Image *box) {
  on = true;
  Hold(skyBox[0], box);
  // A leftover second box would select the blended two-box technique.
  Hold(skyBox[1], nullptr);
}
void SkyClass::useSkyBox(Image *a, Image *b) {
  on = true;
  Hold(skyBox[0], a);
  Hold(skyBox[1], b);
}
void SkyClass::setStarMap(Image *image) { Hold(starMap, image); }

// Leaves the sky off until one of the use methods turns it on. Held sky boxes and the star map are
// kept.
void SkyClass::reset() {
  on = false;
  flag1 = true;
  frac = 0.8f;
  // Colours and density set whatever they held, so that the shader values follow.
  horizonColor = Vec4(-1, -1, -1, -1);
  skyColor = Vec4(-1, -1, -1, -1);
  density = 0.5f;
  setColors(Vec4(0.4f, 0.48f, 0.64f, 1.0f), Vec4(0.27f, 0.34f, 0.49f, 0.9f));
  setDensity(1);
  setHorizonExp(4);
  setBoxBlend(0.5f);
  setStarOrn(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)));
  ball.del();
  // The mesh needs a device; the values above are set without one too. The ball has radius 1
  // because draw scales it to the radius wanted.
  if (D3DDevice) {
    MeshGeometry g;
    g.createBall(Ball(1, Vec(0, 0, 0)), 0, 20, 9);
    ball.create(g, g.components(), true, false);
  }
}

void SkyClass::del() {
  ball.del();
  Hold(skyBox[0], nullptr);
  Hold(skyBox[1], nullptr);
  Hold(starMap, nullptr);
}

void SkyClass::setSceneFraction() {
  ShaderParam *p = P("SkyFracMulAdd");
  if (!p) return;
  if (!on || !ActiveView.perspective() || Renderer.simple) {
    // Multiplying by 0 and adding 1 gives 1 at every distance, so the scene doesn't fade.
    p->setVec2(Vec2(0, 1));
    return;
  }
  Flt b = frac;
  if (!Renderer.depthAvailable() || b >= BACKGROUND_FRAC) b = BACKGROUND_FRAC;
  Flt range = ActiveView.range;
  // Scene weight over distance, from 1 at the start fraction to 0 at full range. With fraction 0.8
  // and range 1000 the pair is (-0.005, 5): distance 800 gives 1, distance 1000 gives 0.
  p->setVec2(Vec2(1 / ((b - 1) * range), 1 / (1 - b)));
}

Bool SkyClass::densityFlag() const { return std::fabs(density - 1) > 2e-4f; }
// Stars need a map and a sky that lets them through: with both alphas at 0.992 or above they are
// skipped.
Bool SkyClass::starsFlag() const { return starMap && (horizonColor.w < 0.992f || skyColor.w < 0.992f); }

// Slots are computed, so their order in the shader's table must match. Background with two boxes
// and clouds is 182 + 2 + 1 = 185; a blended atmosphere with flag1 set, stars, density 1 and no
// multi-sampling is 200 + 6 = 206. Clouds have variants for the background only, density and
// multi-sampling for the blended sky only.
ShaderTech *SkyClass::technique(Bool *background) const {
  Bool bg = !Renderer.depthAvailable() || frac >= BACKGROUND_FRAC;
  if (background) *background = bg;
  Bool clouds = Clouds.layered.drawnInSky();
  // Multi-sampled depth is not readable here: modes 1 and 2 have no techniques.
  UInt ms = Display.settings.multiSample ? (Renderer.path == RENDER_DEFERRED ? 1 : 2) : 0;
  Int slot;
  if (skyBox[0]) {
    UInt n = skyBox[1] ? 2 : 1;
    slot = bg ? 182 + 2 * Int(n - 1) + (clouds ? 1 : 0) : 186 + 3 * Int(n - 1) + Int(ms);
  } else {
    UInt v = flag1 ? 0 : 1, s = starsFlag() ? 1 : 0, d = densityFlag() ? 1 : 0;
    slot = bg ? Int(192 + 4 * v + 2 * s + (clouds ? 1 : 0)) : Int(200 + 12 * v + 6 * s + 3 * d + ms);
  }
  return MainShader.params.tech(slot);
}

void SkyClass::draw() {
  // Cleared first, so a draw that returns early doesn't leave the previous technique behind.
  lastTech = nullptr;
  if (!on || !ActiveView.perspective() || Renderer.simple) return;
  Bool background;
  ShaderTech *t = technique(&background);
  if (!t) return;
  Bool clouds = Clouds.layered.drawnInSky();
  if (clouds) Clouds.layered.setShaderParams();
  if (skyBox[0]) {
    SetImage(SLOT_RFL, skyBox[0]);
    SetImage(SLOT_CUB, skyBox[1]);
  } else {
    SetImage(SLOT_RFL, starsFlag() ? starMap : nullptr);
  }
  Flt range = ActiveView.range, from = ActiveView.from;
  // The counterpart of setSceneFraction in the same parameter: with fraction 0.8 and range 1000 it
  // is (0.005, -4), 0 at distance 800 and 1 at 1000. Whatever draws next with another fade must
  // set it again, as AstrosDraw does.
  SetShaderVec2("SkyFracMulAdd", Vec2(1 / ((1 - frac) * range), -frac / (1 - frac)));
  // Without a visible sun the highlight is zeroed, so no bright spot remains from an earlier
  // frame.
  Bool sun = AstrosOn && Sun.draw && Sun.image;
  SetShaderVec2("SkySunHighlight", sun ? Sun.highlight : Vec2(0, 0));
  if (ShaderParam *p = P("SkySunPos")) p->setVec(sun ? Sun.pos : Vec(0, 0, 0));

  Image *colour = Renderer.targets[0], *depth = Renderer.depthTarget;
  UInt ms = Display.settings.multiSample ? (Renderer.path == RENDER_DEFERRED ? 1 : 2) : 0;
  Flt radius;
  if (background) {
    radius = range;
  } else {
    radius = frac * range;
    // The ball normally sits where the fade starts, so nearer geometry hides it by depth. That
    // fails when it comes too close to the near plane, with multi-sampled deferred depth, or when
    // range / from is too large, as 20000 / 0.05 = 400000. The ball is then drawn at full range
    // without a depth target.
    if (radius <= from + 1 || ms == 1 || (from > 0 && range / from > 200000)) {
      radius = range;
      Renderer.setTarget(colour, nullptr, true);
    }
  }
  lastTech = t;
  lastRadius = radius;
  lastBackground = background;
  // Centred on the camera, so the sky never gets nearer as the camera moves.
  Matrix m(Vec(radius, 0, 0), Vec(0, radius, 0), Vec(0, 0, radius), CameraMatrix.pos);
  SetDrawMatrixSingle(m);
  SetAlphaMode(background ? 0 : 2);
  SetDepthWrite(false);
  SetCullMode(0); // seen from inside, whatever the water left
  t->apply();
  ball.setBuffers();
  ball.drawAll();
  ResetSamplers();
  SetDepthWrite(true);
  // Puts the depth target back in case it was taken off above.
  Renderer.setTarget(colour, depth, true);
  ResetActiveMaterials();
}

// --- sky bodies ---

Astro &Astro::operator=(const Astro &o) {
  if (this == &o) return *this;
  draw = o.draw;
  blend = o.blend;
  glow = o.glow;
  size = o.size;
  pos = o.pos;
  imageColor = o.imageColor;
  // The image goes through setImage to keep the reference counts right; a plain copy would release
  // it once too often.
  setImage(o.image);
  lightColor = o.lightColor;
  lightVol = o.lightVol;
  lightVolExponent = o.lightVolExponent;
  lightVolSteam = o.lightVolSteam;
  return *this;
}
Astro::~Astro() { setImage(nullptr); }
void Astro::setImage(Image *i) { Hold(image, i); }

void Astro::submitLight() const {
  if (!draw || !image) return;
  LightDir l;
  // pos points from the viewer towards the body, and the light travels the other way.
  l.dir = -pos;
  l.color = lightColor;
  l.vol = lightVol;
  l.volExp = lightVolExponent;
  l.volMax = lightVolSteam;
  l.submit(true, this);
}

Bool Astro::drawBody() const {
  if (!draw || !image) return false;
  Flt range = ActiveView.range;
  // Placed just inside the far end of the view range. As the size grows with the range too, the
  // body looks equally large at any range.
  Vec at = CameraMatrix.pos + pos * (range - 0.01f);
  Flt half = size * range;
  // A square's corner lies half * sqrt(2) from its centre: size 0.1 at range 1000 gives half 100
  // and a test radius of about 141.4.
  if (!ViewFrustum.testBall(Ball(half * 1.414213562373095f, at))) return false;
  if (glow) Renderer.glowRequested = true;
  if (ShaderParam *p = MainShader.params.param(SLOT_HIGHLIGHT)) p->setColor(Color(0, 0, 0, glow));
  image->drawBillboard(imageColor, half, half, at, blend ? 7 : 8);
  ResetActiveMaterials();
  return true;
}

void AstrosSubmitLights() {
  if (!AstrosOn) return;
  Sun.submitLight();
  for (Int i = 0; i < Astros.count; i++)
    if (Astros[i].draw && Astros[i].image) Astros[i].submitLight();
}

void AstrosDraw() {
  if (!AstrosOn) return;
  // Billboards get world positions, so the camera-centred ball matrix left by the sky must be
  // replaced.
  SetDrawMatrixSingle(Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0)));
  // Overrides the fade Sky.draw left in this parameter; the bodies sit at the far end of the
  // range.
  SetShaderVec2("SkyFracMulAdd", Vec2(0, 1));
  SetDepthWrite(false);
  Sun.drawBody();
  for (Int i = 0; i < Astros.count; i++) Astros[i].drawBody();
  SetDepthWrite(true);
}

// Runs once per frame from HookPrepare, before the rays are drawn: raysVisible and setRaysParams
// use the state and screen position stored here. State 0 means no rays, 1 rays from depth, 2 rays
// from a mask, which needs mode 2 and more than one render target.
void SunClass::updateRaysState() {
  raysState = 0;
  if (!AstrosOn || !draw || !image || raysMode == 0 || !Renderer.depthAvailable()) return;
  Bool front = ProjectToScreen(CameraMatrix.pos + pos * ActiveView.range, raysScreenPos);
  if (!front || !ActiveView.perspective()) return;
  raysState = raysMode == 2 && Display.mrtPostBlend && Display.simultaneousRenderTargets > 1 ? 2 : 1;
}

namespace {
Flt FogRaysFactor() {
  if (!Fog.on || !Fog.afterSky) return 1;
  Flt d = Clamp(Fog.density, 0.0f, 1.0f);
  // The share of light left after fog over the whole range: density 0.01 leaves about 0.37 at
  // range 100 and almost nothing at 1000, where raysVisible drops the rays.
  return std::pow(1 - d, ActiveView.range);
}
} // namespace

Bool SunClass::raysVisible() const {
  if (raysState == 0) return false;
  return !(Fog.on && Fog.afterSky && FogRaysFactor() <= 0.01f);
}

Bool SunClass::setRaysParams(Image *src) {
  if (!draw || !image || raysState == 0) return false;
  Vec view = pos * CameraMatrixInv.orn();
  // Fades the rays out as the sun nears the edge of the front half space: z of 0.18 or more gives
  // full strength, 0.09 gives half, 0 or less none.
  Flt a = Clamp(view.z * 5.5555553f, 0.0f, 1.0f);
  Vec colour = raysColor * (a * FogRaysFactor());
  // Packed as the shader reads it: uv, the view direction, the colour (the last register spare).
  struct {
    Vec2 uv;
    Vec dir, color;
    Flt spare[4];
  } s = {ScreenToUV(raysScreenPos), view, colour, {0, 0, 0, 0}};
  static_assert(sizeof(s) == 48, "the Sun constant's registers");
  if (ShaderParam *p = MainShader.params.param(SLOT_SUN)) p->setStruct(&s);
  // Without a mask image, state 2 falls back to the rays made from linear depth.
  Bool masked = raysState == 2 && src;
  ShaderTech *t = MainShader.params.tech(masked ? 180 : 181); // "SunRaysH", "SunRays"
  if (t) t->drawQuad(masked ? src : &Renderer.linearDepth);
  return true;
}

void SunClass::drawRays(Image *dest, Image *src) {
  if (!raysVisible() || !dest) return;
  RendererClass &r = Renderer;
  Image *target = raysRes == 0 ? &r.quarter0 : raysRes == 1 ? &r.half0 : dest;
  // The smaller targets may not exist; the rays are then drawn straight into dest.
  if (!target->is()) target = dest;
  SetDrawMatrixSingle(Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0)));
  r.setTarget(target, nullptr, true);
  if (target != dest) ClearColor(Color(0, 0, 0, 0));
  SetAlphaMode(3);
  // setRaysParams also draws the rays, so when they went straight into dest nothing is left to
  // copy.
  if (!setRaysParams(src) || target == dest) return;
  // Blurs from quarter0 to quarter1 and back, so the result ends in the image the final copy
  // reads. Blending is off meanwhile and is set again for that copy.
  if (raysSoft && target == &r.quarter0 && r.quarter1.is()) {
    SetAlphaMode(0);
    if (ShaderTech *bx = MainShader.params.tech(SLOT_BLUR)) {
      r.setTarget(&r.quarter1, nullptr, true);
      bx->drawQuad(&r.quarter0);
    }
    if (ShaderTech *by = MainShader.params.tech(SLOT_BLUR + 2)) {
      r.setTarget(&r.quarter0, nullptr, true);
      by->drawQuad(&r.quarter1);
    }
  }
  r.setTarget(dest, nullptr, true);
  SetAlphaMode(3);
  // Soft rays from half0 are blurred on the way (the high-quality blur stands for "SunRaysSoft").
  ShaderTech *copy = raysSoft && raysRes == 1 ? MainShader.params.tech(SLOT_BLUR + 1) : r.copyTechnique();
  if (copy) copy->drawQuad(target);
}

// --- the renderer's hooks ---

namespace {

void (*OuterCreate)() = nullptr;
void (*OuterSubmitLights)() = nullptr;
void (*OuterDel)() = nullptr;
void (*OuterPrepare)() = nullptr;

// Hooks installed again around each other can chain back to this one: it runs once a call.
Bool InCreate = false;
void HookCreate() {
  if (InCreate) return;
  InCreate = true;
  // The outer hook runs first, so the sky, clouds and water are created after whatever was
  // installed earlier. HookDel goes the other way round.
  if (OuterCreate) OuterCreate();
  InCreate = false;
  Sky.reset();
  Clouds.layered.create();
  Water.create();
}
void HookDel() {
  Sky.del();
  Clouds.layered.del();
  Water.del();
  if (OuterDel) OuterDel();
}
void HookSubmitLights() {
  if (OuterSubmitLights) OuterSubmitLights();
  AstrosSubmitLights();
}
Image *HookDrawSky() {
  Sky.draw();
  // Mirror views get the sky alone, without bodies or clouds.
  if (Renderer.mirror) return nullptr;
  AstrosDraw();
  return Clouds.draw();
}
void HookRays(Image *dest, Image *mask) { Sun.drawRays(dest, mask); }
void HookPrepare() {
  if (OuterPrepare) OuterPrepare();
  Sun.updateRaysState();
  Water.prepare();
}
Bool HookSkyOn() { return Sky.on; }
void HookSceneFraction() { Sky.setSceneFraction(); }

} // namespace

void InstallSkyHooks() {
  RendererHookSet &h = RendererHooks;
  static Bool installed = false; // once: others may have chained over these hooks since
  if (installed) return;
  installed = true;
  // Create, del, submitLights and prepareFrame keep the earlier hook and call it; the other hooks
  // are replaced outright.
  OuterCreate = h.create;
  h.create = HookCreate;
  OuterDel = h.del;
  h.del = HookDel;
  OuterSubmitLights = h.submitLights;
  h.submitLights = HookSubmitLights;
  h.drawSky = HookDrawSky;
  h.skyOn = HookSkyOn;
  h.sceneFraction = HookSceneFraction;
  h.drawSunRays = HookRays;
  OuterPrepare = h.prepareFrame;
  h.prepareFrame = HookPrepare;
  h.drawWaterPlane = [] { Water.drawPlane(); };
  h.waterDeferred = [] { return Water.deferred; };
  h.waterDrawn = [] { return Water.deferredDrawn; };
  h.cloudsCastShadows = [] { return Clouds.volumetric.image && Clouds.volumetric.image->type != IMAGE_TYPE_NONE; };
  h.drawCloudsMap = [] { Clouds.volumetric.drawMap(); };
  h.clearWaterHelper = [] { Water.clearHelper(); };
  h.applyWater = [](Image *first) { return Water.apply(first); };
  h.underwater = [](Image *first) { return Water.underwater(first); };
}

} // namespace KV
