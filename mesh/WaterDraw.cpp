// The water object and the drawing of water inside the renderer's frame (mesh/Water.h).
#include "graphics/Light.h"
#include "mesh/Water.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/DrawBatch.h"
#include "graphics/Frustum.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/ShaderMatrices.h"
#include "graphics/View.h"
#include "mesh/Material.h"
#include "misc/Clock.h"

#include <cmath>

namespace KV {

// Draws the water plane and the bodies within a frame and then blends the water with the scene.
// prepare comes first: it clears the frame's state, finds the water the camera is under, and asks
// for reflections. drawPlane then draws the plane and the bodies, with begin and end switching
// targets around them. In deferred mode the surfaces go into separate targets, which apply later
// lays over the scene; underwater adds the view from below. The bodies are reached through the
// renderer's draw callback, and mode tells WaterBody::draw which of its three jobs is wanted.
WaterClass Water;

namespace {
// A slot the shader parameters lack is skipped, and a null sampler leaves the slot's present one
// in place.
void SetImage(Int slot, Image *image, SamplerState *sampler = nullptr) {
  if (ShaderImage *i = MainShader.params.image(slot)) {
    i->image = image;
    if (sampler) i->sampler = sampler;
  }
}
Bool HasImages(const WaterMaterial &m) { return m.colorMap && m.normalMap; }
// Point and direction into view space.
Vec ViewPoint(const Vec &p) { return p * CameraMatrixInv; }
// Uses the orientation alone, so the camera's position does not shift a direction.
Vec ViewDir(const Vec &d) { return d * CameraMatrixInv.orn(); }
} // namespace

// --- material values ---

void WaterMaterial::setShaderParams() {
  SetImage(SLOT_COL, colorMap.resource());
  SetImage(SLOT_NRM, normalMap.resource());
  SetImage(SLOT_NRM1, heightMap.resource());
  SetImage(SLOT_RFL, reflectionMap.resource());
  // The images above are bound on every call, but the values only when the material changes. Code
  // that overwrites one of these values must clear lastSet, as underwater does after writing
  // "WaterDns".
  if (Water.lastSet != this) {
    Water.lastSet = this;
    if (heightMap) SetShaderVec4("WaterBumpDot", heightMap->hwType == F32 ? Vec4(1, 0, 0, 0) : Vec4(0, 0, 0, 1));
    SetShaderFlt("WaterScaleDif", scaleColor);
    SetShaderFlt("WaterScaleNrm", scaleNormal);
    SetShaderFlt("WaterScaleBump", scaleBump);
    SetShaderFlt("WaterRfr", refract);
    SetShaderFlt("WaterRgh_2", rough * 0.5f);
    // Without a reflection image the fake reflection is switched off, whatever the material asks
    // for.
    SetShaderFlt("WaterRflFake", reflectionMap ? Clamp(reflectFake, 0.0f, 1.0f) : 0);
    SetShaderFlt("WaterSpc", specular);
    SetShaderFlt("WaterWave", wave);
    SetShaderFlt("WaterFresnelPow", fresnelPow);
    SetShaderFlt("WaterFresnelRough", fresnelRough);
    SetShaderVec("WaterFresnelColor", fresnelColor);
    SetShaderVec("WaterCol", color);
    SetShaderVec2("WaterDns", Vec2(Clamp(density, 0.01f, 0.9999f), densityAdd));
    // The planar strengths count only when a reflection was really drawn. They are cached with the
    // other values, so prepare clears lastSet each time to have them judged again.
    Bool planar = Renderer.reflectionDrawn;
    SetShaderFlt("WaterRfl", planar ? reflect : 0);
    SetShaderFlt("WaterRfrRfl", planar ? refractReflect : 0);
  }
  ResetActiveMaterials();
}

// --- the water object ---

WaterClass::~WaterClass() {
  WaterMaterial::del();
  heightImage.del();
}

void WaterClass::setSimple(Bool on) {
  if (on == simple) return;
  simple = on;
  if (!D3DDevice) return;
  // A result of 0 means success. When the reset fails, simple water is forced whichever setting
  // was asked for and the display is reset again; if that fails too, both results go to
  // ExitResetFailed.
  ResetResult first = Display.reset();
  if (first == 0) return;
  simple = true;
  ResetResult second = Display.reset();
  if (second != 0) ExitResetFailed(second, first);
}

void WaterClass::create() {
  grid.del();
  heightImage.del();
  // The references are fetched into locals while the lock is released; the material itself changes
  // only after the lock is held again.
  ImageRef c, n, r;
  {
    DisplayLockStepOut out; // the image store's lock comes before DisplayLock
    c.get(u"water/0.gfx");
    n.get(u"water/0.n.gfx");
    r.get(u"water/reflection.gfx");
  }
  setTextures(c, n, r);
  MeshGeometry g;
  g.makeGrid(80, 130, 0);
  g.scaleMove(Vec(1, -1, 1), Vec(0, 1, 0));
  for (Int i = 0; i < g.vtx.count; i++) {
    Vec &p = g.vtx.pos[i];
    // Vertices on the border of the 0..1 square are pushed away from its centre, so the grid
    // reaches well past it on all sides: 0 becomes -2.5 and 1 becomes 3.5. Both coordinates are
    // scaled, so a left edge vertex at y 0.25 lands at y -1. Inner vertices stay where they are.
    if (p.x <= EPS || p.x >= 1 - EPS || p.y <= EPS || p.y >= 1 - EPS) {
      p.x = (p.x - 0.5f) * 6 + 0.5f;
      p.y = (p.y - 0.5f) * 6 + 0.5f;
    }
  }
  if (D3DDevice) grid.create(g, g.components(), false, false);
}

// The textures stay held here; the destructor releases them through WaterMaterial::del.
void WaterClass::del() {
  grid.del();
  heightImage.del();
}

// Adds up steps instead of computing from the total time, so a change of velocity does not make
// the waves jump.
void WaterClass::update(const Vec2 &vel) { offset = offset + vel * Clock.gameDelta; }

void WaterClass::testUnder(const Plane &surface, WaterMaterial *material) {
  Flt near = ActiveView.from;
  Flt s = DistPointPlaneOf(CameraMatrix.pos, surface);
  // The factor rises from 0 to 1 while the camera sinks through the last 0.1 units above the near
  // distance. With near 0.05, a height of 0.15 gives 0, 0.1 gives 0.5 and 0.05 gives 1. It is not
  // clamped, so deeper water gives larger values.
  Flt f = 1 - (s - near) * 10;
  // The water with the largest factor wins, and on a tie the earlier one stays.
  if (f <= 0.0002f || (under && !(f > underFactor))) return;
  underFactor = f;
  under = material;
  // The stored plane is raised to the height at which the factor starts from 0.
  underPlane = Plane(surface.pos + surface.normal * (near + 0.1f), surface.normal);
}

Bool WaterClass::Band(Flt yA, Flt yB, Flt y0, Flt y1, Flt d, Vec2 &mulAdd) {
  Flt hi = yA > yB ? yA : yB, lo = yA < yB ? yA : yB;
  Flt t, o;
  // With the camera upright the band runs from y0 up to the higher end; otherwise it runs from the
  // lower end up to y1.
  if (d > EPS) {
    if (y0 > hi) return false;
    t = y0;
    o = hi < y1 ? hi : y1;
  } else {
    // Also d exactly at the tolerance: that value took neither case and kept a stale band.
    if (y1 < lo) return false;
    t = lo > y0 ? lo : y0;
    o = y1;
  }
  Flt span = y1 - y0;
  if (!(span != 0)) return false;
  Flt w = (o - y0) / span;
  // The first number is the band's share of the viewport height, the second the share left above
  // it. For y0 -1, y1 1 and ends 0 and 0.5, an upright camera gives 0.75 and 0.25; with d negative
  // the band is 0 to 1 and the result 0.5 and 0.
  mulAdd = Vec2(w - (t - y0) / span, 1 - w);
  return true;
}

namespace {
// The caller sets mode beforehand and puts it back to 0 afterwards, because the bodies drawn by
// the callback read it.
void WorldPass13() {
  Renderer.setPass(PASS_WATER);
  if (Renderer.drawCallback) Renderer.drawCallback();
}
} // namespace

void WaterClass::prepare() {
  RendererClass &r = Renderer;
  lastSet = nullptr;
  planeVisible = false;
  deferredDrawn = false;
  // Fixed for the whole frame here, since begin, drawPlane, end and the bodies must all agree on
  // which targets and techniques are in use.
  deferred = !simple && r.depthAvailable() && r.waterColor.is() && r.path != RENDER_FORWARD && r.path != RENDER_SIMPLE;
  under = nullptr;
  underFactor = 0;
  Flt range = ActiveView.range;
  if (planeOn && HasImages(*this)) {
    Matrix3x3 m;
    m.setFromUp(planeNormal);
    // The plane is endless, so a patch reaching one view range each way is centred below or above
    // the camera and follows it.
    Vec c = ProjectOnPlaneAt(CameraMatrix.pos, planePos, planeNormal);
    testUnder(Plane(planePos, planeNormal), this);
    // Half the wave height is added on either side of the plane, so crests still count as visible
    // when the flat plane is just outside the view.
    OrientedBox b(Box(Vec(-range, -wave / 2, -range), Vec(range, wave / 2, range)), Matrix(m, c));
    if (ViewFrustum.testOrientedBox(b)) {
      planeVisible = true;
      const Vec &X = m.x, &Z = m.z;
      quad.set(c + (Z - X) * range, c + (X + Z) * range, c + (X - Z) * range, c + (-X - Z) * range, &planeNormal);
    }
  }
  // The bodies are tested before anything is decided from underFactor, because one of them may
  // cover the camera more deeply than the plane does.
  mode = 2;
  WorldPass13();
  mode = 0;
  // From a factor of 1 on, the camera is at the near distance or lower; the surfaces are then not
  // drawn and no reflection is requested.
  Bool fullyUnder = under && underFactor >= 1;
  if (planeVisible) {
    if (fullyUnder) {
      planeVisible = false;
    } else {
      // The band of the screen the plane covers, from where the view range at the left and right
      // edges of the screen's vertical centre meets the plane.
      const RectangleI &v = ActiveView.rect;
      Rectangle screen = r.pixelToScreen(v);
      Flt cy = (screen.min.y + screen.max.y) / 2, y0 = screen.min.y, y1 = screen.max.y;
      Flt ys[2];
      Flt xs[2] = {screen.min.x, screen.max.x};
      for (Int i = 0; i < 2; i++) {
        // A point at the end of the view range is dropped onto the plane and projected back; its
        // screen y tells where the plane ends at that side of the screen.
        Vec on = ProjectOnPlaneAt(UnprojectAtDepth(Vec2(xs[i], cy), range), planePos, planeNormal);
        Vec2 s;
        ProjectToScreen(on, s);
        ys[i] = s.y;
      }
      Flt d = Dot(CameraMatrix.y, planeNormal);
      if (!Band(ys[0], ys[1], y0, y1, d, yMulAdd)) planeVisible = false;
    }
    if (planeVisible) {
      if (reflection && reflect > 0.0002f) r.requestReflection(planePos, planeNormal, 1, false, reflectionShift);
      WaterShader.load();
    }
  }
  // Bodies ask for reflections in a pass of their own, left out while a mirror view is itself
  // being drawn.
  if (reflection && reflect > 0.0002f && !r.mirror && !fullyUnder) {
    mode = 1;
    WorldPass13();
    mode = 0;
  }
}

void WaterClass::clearHelper() {
  const Color &c = Renderer.clearColor;
  if (Renderer.scratch.is()) Renderer.scratch.clear(Vec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 0));
}

void WaterClass::bindScene(Image *copy) {
  SetImage(SLOT_COL1, &Renderer.displayColor, &SamplerLinearClamp);
  SetImage(SLOT_COL2, copy, &SamplerLinearClamp);
}
// Lets go of the scene images, so that they can be drawn into again without still being bound for
// reading.
void WaterClass::unbindScene() {
  SetImage(SLOT_COL1, nullptr);
  SetImage(SLOT_COL2, nullptr);
}

namespace {
// Filled by begin and put back by end; they mean something only while begun is true.
Image *SavedColour = nullptr, *SavedDepth = nullptr;

// The water's light: the frame's first light when it is directional, else one shining straight down.
void SetWaterLight() {
  if (Lights.count && Lights[0].kind == LIGHT_DIR)
    Lights[0].desc.dir.setParamsCurrent();
  else
    LightDir().setParamsCurrent();
}
} // namespace

void WaterClass::begin() {
  // The first surface that is really drawn does the setup, and later calls return at once. When
  // nothing is drawn, the targets and states stay untouched and end does nothing.
  if (begun) return;
  begun = true;
  RendererClass &r = Renderer;
  WaterShader.load();
  r.glowRequested = true;
  SetAlphaMode(0);
  SavedColour = r.targets[0];
  SavedDepth = r.depthTarget;
  SetWaterLight();
  if (deferred) {
    deferredDrawn = true;
    if (r.path != RENDER_DEFERRED) r.scratch.clear(Vec4(0, 0, 0, 0));
    // Where no water is drawn the targets read "no water": nothing to lay over the scene, and the
    // scene's own depth for the exchange after the water is applied.
    r.waterColor.clear(Vec4(0, 0, 0, 0));
    // The water's depth target starts as a copy of the scene's linear depth, so pixels without
    // water still hold the right depth when apply swaps the two images.
    Image *depth = r.waterDepth.is() && r.linearDepth.is() ? &r.waterDepth : nullptr;
    if (depth) r.linearDepth.copyHw(*depth, false);
    r.setTargets(&r.waterColor, &r.waterNormal, depth, nullptr, &r.mainDepth, true);
  } else {
    // The shader cannot read the image it is drawing into, so the scene behind the water is copied
    // into whichever of the two images is not the target. Only the view's rectangle is copied.
    Image *copy = SavedColour == &r.mainColor ? &r.mainNormal : &r.mainColor;
    if (SavedColour && copy->is()) {
      RectangleI v = ActiveView.rect;
      SavedColour->copyHw(*copy, true, &v, &v);
    }
    bindScene(copy);
  }
  SetDrawMatrixSingle(Matrix(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), Vec(0, 0, 0)));
  SetWireframe(r.wireframe);
  SetDepthTest(true);
  SetCullMode(1);
  ApplyTexFilterSettings();
  SetStencilMode(5);
  SetStencilRef(32);
  SetShaderFlt("WaterFlow", Clock.gameTime * 3);
  SetShaderVec2("WaterOfs", offset);
  if (r.reflectionDrawn) {
    // The shift becomes the divisor of the reflection's size: 2 gives 4.
    SetShaderFlt("WaterRes", Flt(1 << r.reflectionShift));
    SetShaderVec("WaterPlnPos", ViewPoint(r.reflectionPlane.pos));
    SetShaderVec("WaterPlnNrm", ViewDir(r.reflectionPlane.normal));
    const RectangleI &rc = r.reflectionRect;
    // An image without a size counts as one pixel wide and high, which keeps the divisions below
    // from dividing by zero.
    Flt w = Flt(r.displayColor.w > 0 ? r.displayColor.w : 1), h = Flt(r.displayColor.h > 0 ? r.displayColor.h : 1);
    // The reflection's rectangle in texture coordinates, drawn in by half a pixel at the low side
    // and one and a half at the high side. A rectangle from 0 to 480 in an image 1920 wide gives
    // 0.5/1920 and 478.5/1920.
    SetShaderVec4("WaterClamp", Vec4((rc.min.x + 0.5f) / w, (rc.min.y + 0.5f) / h, (rc.max.x - 1.5f) / w, (rc.max.y - 1.5f) / h));
  } else {
    SetShaderFlt("WaterRes", 1);
    SetShaderVec4("WaterClamp", Vec4(0, 0, 0, 0));
  }
}

void WaterClass::end() {
  if (!begun) return;
  begun = false;
  SetWireframe(false);
  ResetSamplers();
  SetStencilMode(0);
  // Tests the same flag as begin, which binds the scene images only on the path that is not
  // deferred.
  if (!deferred) unbindScene();
  Renderer.setTargets(SavedColour, nullptr, nullptr, nullptr, SavedDepth, true);
}

void WaterClass::drawPlane() {
  RendererClass &r = Renderer;
  // The first light's maps are still in the atlas when it is a shadowed directional light.
  const Bool sunMaps = Lights.count && Lights[0].kind == LIGHT_DIR && Lights[0].shadow && Display.settings.shadowMode == 1;
  // shadows and depthAvail must be set before WorldPass13 below, since WaterBody::draw picks its
  // technique by them. With 2 shadow maps and depth at hand, WaterTechIndex gives 5.
  shadows = Byte(sunMaps ? Display.shadowMapNumActual() : 0);
  depthAvail = r.depthAvailable();
  Bool waves = heightMap && wave > 0.0002f;
  WaterShader.load();
  if (planeVisible) {
    ShaderTech *t = deferred ? (waves ? WaterShader.ocean : WaterShader.lake)
                             : (waves ? WaterShader.oceanL : WaterShader.lakeL)[WaterTechIndex(shadows, depthAvail)];
    if (t) {
      begin();
      setShaderParams();
      // Waves need vertices to move, so they use the screen grid, fitted to the band prepare
      // found; without waves the four corners of the patch are enough.
      if (waves && grid.is()) {
        SetShaderVec("WaterPlnPos", ViewPoint(planePos));
        SetShaderVec("WaterPlnNrm", ViewDir(planeNormal));
        SetShaderVec2("WaterYMulAdd", yMulAdd);
        t->apply();
        grid.setBuffers();
        grid.drawAll();
      } else {
        DrawBatch.shader(t);
        DrawBatch.begin(VTX_3D_FLAT, 0);
        const Vec corners[4] = {quad.p0, quad.p1, quad.p2, quad.p3};
        DrawBatch.quadFromRecord(corners);
        DrawBatch.end();
      }
    }
  }
  if (!(under && underFactor >= 1)) {
    mode = 0;
    WorldPass13();
  }
  // Closes the setup whether the plane or one of the bodies opened it.
  end();
}

// --- the water over the scene, and the view from under it ---

Image *WaterClass::apply(Image *first) {
  RendererClass &r = Renderer;
  // deferredDrawn is set by begin, so a frame in which no water surface was drawn passes its image
  // through unchanged.
  if (!deferredDrawn || !first) return first;
  Bool ms = Display.settings.multiSample != 0;
  // Refraction adds 2 and multisampling 1, so with both on the entry is 3.
  ShaderTech *t = WaterShader.apply[(refract > 0.0002f ? 2 : 0) + (ms ? 1 : 0)];
  if (!t) return first;
  Image *dest = first == &r.mainColor ? &r.mainNormal : &r.mainColor;
  r.setTargets(dest, nullptr, nullptr, nullptr, &r.mainDepth, true);
  SetAlphaMode(0);
  // Forces the global material's values to be written again; they serve for all water on the
  // screen, also where a body with another material was drawn last.
  lastSet = nullptr;
  setShaderParams();
  bindScene(first);
  // These must follow setShaderParams, which binds the material's own normal image to SLOT_NRM.
  SetImage(SLOT_DET, &r.waterDepth);
  SetImage(SLOT_COL3, &r.waterColor);
  SetImage(SLOT_NRM, &r.waterNormal);
  SetImage(SLOT_LUM, &r.scratch);
  if (ms && r.smallDepth.is()) SetImage(SLOT_POS, &r.smallDepth);
  // Every pixel is drawn (the scene passes through where there is no water): the full-screen
  // quad is drawn without the depth test, which the quad's depth would otherwise decide.
  SetDepthTest(false);
  t->drawQuad(first);
  SetDepthTest(true);
  SetImage(SLOT_POS, &r.linearDepth);
  SetImage(SLOT_COL3, nullptr);
  SetImage(SLOT_NRM, nullptr);
  SetImage(SLOT_DET, nullptr);
  // With multisampling the linear depth is worked out again from the main depth, which the water
  // was drawn against; without it, swapping the two images is enough.
  if (ms)
    r.linearizeDepth(r.linearDepth, r.mainDepth, false);
  else if (r.waterDepth.is())
    Image::swap(r.waterDepth, r.linearDepth); // the depth through the water becomes the scene's
  unbindScene();
  lastSet = nullptr;
  return dest;
}

Image *WaterClass::underwater(Image *first) {
  RendererClass &r = Renderer;
  if (!under || !first || !r.depthAvailable()) return first;
  WaterShader.load();
  const WaterMaterial &m = *under;
  // With refraction the scene is read and the result goes into another image; without it the water
  // colour is blended straight onto the given one.
  Bool refracted = m.refractUnder > 0.0002f;
  ShaderTech *t = WaterShader.under[refracted ? 1 : 0];
  if (!t) return first;
  Image *out = first;
  if (refracted) {
    // Picks an image that is not the source: displayColor2 when it exists and is free, then
    // displayColor, then mainColor.
    out = r.displayColor2.is() && first != &r.displayColor2 ? &r.displayColor2
          : first != &r.displayColor                        ? &r.displayColor
                                                            : &r.mainColor;
  }
  // underFactor grows beyond 1 with depth, so it is limited here. The refraction is scaled by it
  // and fades in: 0.01 at a factor of 0.5 gives 0.005.
  Flt f = Clamp(underFactor, 0.0f, 1.0f);
  SetShaderFlt("Step", Flt(Clock.appTime));
  SetShaderVec("WaterPlnPos", ViewPoint(underPlane.pos));
  SetShaderVec("WaterPlnNrm", ViewDir(underPlane.normal));
  SetShaderFlt("WaterUnder", f);
  SetShaderFlt("WaterUnderRfr", m.refractUnder * f);
  SetShaderVec2("WaterDns", Vec2(Clamp(m.densityUnder, 0.0f, 0.9999f), m.densityUnderAdd));
  SetShaderVec("WaterUnderCol0", m.colorUnderSurface);
  SetShaderVec("WaterUnderCol1", m.colorUnderDepths);
  lastSet = nullptr; // "WaterDns" now holds the under-water pair
  r.setTargets(out, nullptr, nullptr, nullptr, nullptr, true);
  SetAlphaMode(refracted ? 0 : 2);
  SetDepthTest(false);
  // Blended over the scene, the technique reads no scene image (the target is that image).
  t->drawQuad(refracted ? first : nullptr);
  SetDepthTest(true);
  SetAlphaMode(0);
  return out;
}

// --- bodies ---

void WaterBody::draw() {
  WaterClass &w = Water;
  const Vec &cam = CameraMatrix.pos;
  switch (w.mode) {
    case 0: {
      // All reasons to skip come before begin, so a body that is out of view or lacks images does
      // not switch the targets.
      if (!ViewFrustum.testBox(box) || !render.is() || !HasImages(*material)) return;
      WaterShader.load();
      ShaderTech *t = w.deferred ? (lake ? WaterShader.lake : WaterShader.river)
                                 : (lake ? WaterShader.lakeL : WaterShader.riverL)[WaterTechIndex(w.shadows, w.depthAvail)];
      if (!t) return;
      w.begin();
      material->setShaderParams();
      t->apply();
      render.setBuffers();
      render.drawAll();
      ResetSamplers();
      return;
    }
    case 1:
      // A single mirror plane fits only a level surface, and it is of use only from above, so
      // sloped bodies and those higher than the camera are left out.
      if (!flat() || box.min.y > cam.y || !ViewFrustum.testBox(box) || !render.is() || !HasImages(*material)) return;
      Renderer.requestReflection(Vec(0, box.max.y, 0), Vec(0, 1, 0), 0, false, w.reflectionShift);
      return;
    case 2: {
      // The probe sits near + 0.1 below the camera, so a body is found as soon as the fade of
      // testUnder can begin. With near 0.05, camera y 10 and the surface at 9.9, the probe is at
      // 9.85, g is 0.05 and the factor becomes 0.5.
      Vec p = cam - Vec(0, ActiveView.from + 0.1f, 0);
      Flt g;
      if (heightAt(p, &g)) w.testUnder(Plane(Vec(p.x, p.y + g, p.z), Vec(0, 1, 0)), material);
      return;
    }
    default: return;
  }
}

} // namespace KV
