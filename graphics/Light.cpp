// The frame's lights: submission, the shadow rule, limiting and owner fades, ordering, the lights'
// shader values. Sections: descriptions, entries, the list.
#include "graphics/Light.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/MainShader.h"
#include "graphics/Renderer.h"
#include "graphics/View.h"
#include "math/Ball.h"
#include "misc/Clock.h"
#include "misc/Sort.h"

#include <cmath>
#include <cstring>

namespace KV {

// Collects the lights of a frame and prepares them for the passes. Submitted descriptions that are
// bright enough, and for point kinds have a screen rectangle, become entries in Lights, their
// shadow decision taken at that moment. LimitLights then cuts the list and scales entries by their
// owners' fades, and MoveDirLightFirst brings a directional light to entry 0; the forward pass
// calls them in that order. The setParams methods upload a camera-space copy and leave the
// description as it was.
Memc<Light> Lights;
Light CurLight;
LightFadeList LightFades;
LightDir DefaultLightDir;

namespace {

ShaderParam *Param(Int slot) { return MainShader.params.param(slot); }
Flt Brightest(const Vec &c) { return Max(c.x, Max(c.y, c.z)); }
// Camera space of cam: the inverse of its orientation (and position for points).
Vec DirInto(const Vec &d, const Matrix &cam) { return Vec(Dot(d, cam.x), Dot(d, cam.y), Dot(d, cam.z)); }
Vec PosInto(const Vec &p, const Matrix &cam) { return DirInto(p - cam.pos, cam); }

} // namespace

// --- descriptions ---

void LightDir::submit(Bool shadow, CPtr owner) const {
  // While extraLight is set, the forward pass runs the draw callback again for each additional
  // light and is still looping over Lights; a submission accepted then would lengthen the list
  // being walked.
  if (Brightest(color) <= LIGHT_MIN || Renderer.extraLight) return;
  Lights.New().setDir(*this, shadow, owner);
}

void LightDir::setParams(const Matrix &cam) const {
  LightDir d = *this;
  d.dir = DirInto(-dir, cam);
  if (ShaderParam *p = Param(SLOT_LIGHT_DIR)) p->setStruct(&d);
}
void LightDir::setParamsCurrent() const { setParams(CameraMatrix); }

Flt LightPoint::range() const { return std::sqrt(power * POINT_RANGE_FACTOR); }

static void SubmitPoint(const LightPoint &l, Flt opacity, CPtr owner, Bool sqr) {
  // Written as a negated comparison so that a NaN product is dropped too. Power 0.001 with
  // brightest channel 0.1 gives 1e-4, below LIGHT_MIN, and no entry is made.
  if (!(l.power * Brightest(l.color) > LIGHT_MIN)) return;
  Rectangle rect;
  if (!BallScreenRect(Ball(sqr ? l.rangeSqr() : l.range(), l.pos), rect)) return;
  if (Renderer.extraLight) return;
  Light &e = Lights.New();
  if (sqr)
    e.setSqr(l, rect, opacity, owner);
  else
    e.setPoint(l, rect, opacity, owner);
}
void LightPoint::submit(Flt opacity, CPtr owner) const { SubmitPoint(*this, opacity, owner, false); }
void LightPoint::submitSqr(Flt opacity, CPtr owner) const { SubmitPoint(*this, opacity, owner, true); }

void LightPoint::setParams(const Matrix &cam, Flt volScale) const {
  LightPoint d = *this;
  d.pos = PosInto(pos, cam);
  d.vol = vol * volScale;
  if (ShaderParam *p = Param(52)) p->setStruct(&d); // "Light_point"
}
void LightPoint::setParamsSqr(const Matrix &cam, Flt volScale) const {
  LightPoint d = *this;
  d.pos = PosInto(pos, cam);
  d.vol = vol * volScale;
  if (ShaderParam *p = Param(53)) p->setStruct(&d); // "Light_sqr"
}

void LightCone::setParams(const Matrix &cam, Flt volScale) const {
  // The clamp keeps both reciprocals finite: falloff 0 becomes 5e-7 and uploads -2000000 and
  // 2000000, while the default 0.5 uploads -2 and 2.
  Flt f = falloff < 5e-7f ? 5e-7f : falloff > 1 ? 1 : falloff;
  const OrientationPos &o = pyramid.frame;
  Vec apex = PosInto(o.pos, cam), x = DirInto(Cross(o.perp, o.dir), cam), y = DirInto(o.perp, cam), z = DirInto(o.dir, cam);
  // The order of these 21 floats is the layout of the shader's 84-byte parameter, so values can't
  // be moved or inserted here alone.
  const Flt v[21] = {-1 / f,   1 / f, vol * volScale, volMax, color.x, color.y, color.z, apex.x, apex.y, apex.z, x.x,
                     x.y,      x.z,   y.x,            y.y,    y.z,     z.x,     z.y,     z.z,    pyramid.height,
                     pyramid.scaleFactor};
  if (ShaderParam *p = Param(54)) p->setStruct(v); // "Light_cone"
}

// --- entries ---

Bool LightCastsShadow(Bool wanted) {
  Int mode = Display.settings.shadowMode;
  if (mode == 0 || !wanted || Renderer.path == RENDER_SIMPLE || !DisplayView.perspective()) return false;
  // On shader model 2, paths other than deferred get shadows in mode 2 only: mode 1 on the forward
  // path returns false.
  if (Display.shaderModel == 2 && Renderer.path != RENDER_DEFERRED && mode != 2) return false;
  return true;
}

// The reset comes first because the lines after it leave the light map fields alone; a reused
// entry would otherwise keep old ones.
void Light::setDir(const LightDir &d, Bool s, CPtr o) {
  *this = Light();
  kind = LIGHT_DIR;
  desc.dir = d;
  rect = DisplayView.screenRect;
  owner = o;
  shadow = LightCastsShadow(s);
  shadowOpacity = shadow ? 1 : 0;
}

static void SetPointKind(Light &l, Int kind, const LightPoint &p, const Rectangle &rect, Flt opacity, CPtr owner) {
  l = Light();
  l.kind = kind;
  l.desc.point = p;
  l.rect = rect;
  l.owner = owner;
  // Opacity 0.005 casts no shadow and stores 0; opacity 1.5 casts one and stores 1.
  l.shadow = LightCastsShadow(opacity > 0.01f);
  l.shadowOpacity = l.shadow ? (opacity > 1 ? 1 : opacity) : 0;
}
void Light::setPoint(const LightPoint &p, const Rectangle &r, Flt opacity, CPtr o) { SetPointKind(*this, LIGHT_POINT, p, r, opacity, o); }
void Light::setSqr(const LightPoint &p, const Rectangle &r, Flt opacity, CPtr o) { SetPointKind(*this, LIGHT_SQR, p, r, opacity, o); }
void Light::setCone(const LightCone &c, const Rectangle &r, Flt opacity, CPtr o) {
  *this = Light();
  kind = LIGHT_CONE;
  desc.cone = c;
  rect = r;
  owner = o;
  shadow = LightCastsShadow(opacity > 0.01f);
  shadowOpacity = shadow ? (opacity > 1 ? 1 : opacity) : 0;
}

Vec Light::pos() const {
  switch (kind) {
    case LIGHT_POINT:
    case LIGHT_SQR: return desc.point.pos;
    case LIGHT_CONE: return desc.cone.pyramid.frame.pos;
  }
  return Vec(0, 0, 0);
}
Flt Light::vol() const {
  switch (kind) {
    case LIGHT_DIR: return desc.dir.vol;
    case LIGHT_POINT:
    case LIGHT_SQR: return desc.point.vol;
    case LIGHT_CONE: return desc.cone.vol;
  }
  return 0;
}
Flt Light::range() const {
  switch (kind) {
    case LIGHT_POINT: return desc.point.range();
    case LIGHT_SQR: return desc.point.rangeSqr();
    case LIGHT_CONE: return desc.cone.pyramid.height;
  }
  return 0;
}

// --- the list ---

namespace {

struct LightKey {
  Flt key;
  Int index;
};
Memc<LightKey> LightKeys;

Int CompareLightKey(CPtr a, CPtr b) {
  Flt x = static_cast<const LightKey *>(a)->key, y = static_cast<const LightKey *>(b)->key;
  return x < y ? -1 : x > y ? 1 : 0;
}

} // namespace

void LimitLights() {
  DisplaySettings &s = Display.settings;
  if (!Lights.count || s.maxLights == 0) return;
  // The cap is written back to the settings. It equals LIGHT_FADES_MAX, so every light left after
  // the cut has room in the fade list.
  if (s.maxLights > 32) s.maxLights = 32;
  Int max = s.maxLights;
  if (Lights.count > max) {
    LightKeys.clear();
    for (Int i = 0; i < Lights.count; i++) {
      const Light &l = Lights[i];
      // Submitted directional lights are brighter than zero, so their keys stay below 1, while the
      // others start at 1. Brightness 0.8 gives 0.2; a point light 3 units away gives 10 and sorts
      // behind it.
      Flt key = l.kind == LIGHT_DIR ? 1 - Brightest(l.desc.dir.color) : Distance2(l.pos(), CurrentCamera.at) + 1;
      LightKeys.add(LightKey{key, i});
    }
    SortRaw(LightKeys.data, LightKeys.count, Int(sizeof(LightKey)), CompareLightKey, false);
    Memc<Light> kept;
    for (Int i = 0; i < max; i++) kept.add(Lights[LightKeys[i].index]);
    Lights = kept;
  }
  // Owners fade in over a third of a second; the list keeps this frame's owners only.
  LightFadeList next;
  Flt step = 3 * Clock.rawDelta;
  for (Int i = Lights.count - 1; i >= 0; i--) {
    Light &l = Lights[i];
    if (!l.owner) continue;
    Flt fade = step;
    // The search reads the previous frame's list, not next, so two lights of one owner get the
    // same fade instead of advancing it twice.
    for (Int k = 0; k < LightFades.count; k++)
      if (LightFades.fades[k].owner == l.owner) {
        fade = LightFades.fades[k].fade + step;
        break;
      }
    fade = fade < 0 ? 0 : fade > 1 ? 1 : fade;
    // Fading a point light's power also shrinks its range, and a cone loses height. The rect stays
    // as submitted, computed for the full size.
    switch (l.kind) {
      case LIGHT_DIR: l.desc.dir.color = l.desc.dir.color * fade; break;
      case LIGHT_POINT:
      case LIGHT_SQR: l.desc.point.power *= fade; break;
      case LIGHT_CONE: l.desc.cone.pyramid.height *= fade; break;
    }
    if (next.count < LIGHT_FADES_MAX) next.fades[next.count++] = LightFade{fade, l.owner};
  }
  LightFades = next;
}

void MoveDirLightFirst() {
  // This is a swap, so the former entry 0 lands at i. Index 0 isn't examined: a directional light
  // found only there is already in place.
  for (Int i = Lights.count - 1; i > 0; i--)
    if (Lights[i].kind == LIGHT_DIR) {
      Light t = Lights[0];
      Lights[0] = Lights[i];
      Lights[i] = t;
      return;
    }
}

void ClearLights() {
  Lights.del();
  LightKeys.del();
}

void InitLightState() {
  // The atlas cells share one diagonal; only the offsets differ per cell (graphics/Shadow.cpp).
  Lights.clear();
  LightFades = LightFadeList();
}

void SetHighlightColor(Color c) { Renderer.highlight = c; }

} // namespace KV
