// The display's settings: setters with their limits, shader parameters, resets on change; the
// screen space (aspect, Gui scale, conversions) and the view.
#include "graphics/Display.h"
#include "graphics/Draw2D.h"
#include "graphics/Renderer.h"
#include "graphics/View.h"
#include "math/Scalar.h"
#include "misc/Clock.h"
#include "misc/App.h"

#include <cmath>

namespace KV {

// Each setter limits a value, stores it in Display.settings and carries it to where it acts: a
// shader parameter, a new pick of techniques or a device reset that falls back when it fails.
// Without a device most changes are just recorded. The screen-space part derives extent from the
// aspect and the Gui scale, and the conversions between screen units, pixels and UV read it with
// the back-buffer size. A changed extent goes through resetView into view, which sets up the
// device and refreshes the level-of-detail factors.
static Flt GuiScaleValue() { return Display.settings.guiScale; }

// --- stored only ---

#define STORED_SETTING(name, Type) \
  DisplayClass &DisplayClass::name(Type v) { \
    settings.name = v; \
    return *this; \
  }
// The macro uses one name for both the method and the settings field, so a setting fits this list
// when the two match and no limit or follow-up is needed.
STORED_SETTING(dither, Bool)
STORED_SETTING(particlesSoft, Bool)
STORED_SETTING(particlesSmooth, Bool)
STORED_SETTING(tesselation, Bool)
STORED_SETTING(volumetricLights, Bool)
STORED_SETTING(shadowJitter, Bool)
STORED_SETTING(ambientJitter, Bool)
STORED_SETTING(ambientNormal, Bool)
STORED_SETTING(ambientHalfRes, Bool)
STORED_SETTING(motionSmooth, Bool)
STORED_SETTING(motionSkyVel, Bool)
STORED_SETTING(grassShadow, Bool)
STORED_SETTING(grassMirror, Bool)
STORED_SETTING(maxLights, Byte)
STORED_SETTING(bloomFlag1, Bool)
STORED_SETTING(bloomFlag2, Bool)
STORED_SETTING(shadowLightFlag, Bool)
#undef STORED_SETTING

DisplayClass &DisplayClass::texMipFilter(Bool on) {
  settings.texMipFilter = on;
  if (D3DDevice) ApplyTexFilterSettings();
  return *this;
}
DisplayClass &DisplayClass::texFilter(Byte a) {
  // The cap applies once there is a device; before that the request is stored as given. It
  // precedes the comparison, so asking again for 16 on a device capped at 8 compares 8 with 8 and
  // changes nothing.
  if (D3DDevice && a > maxAnisotropy) a = maxAnisotropy;
  if (settings.texFilter == a) return *this;
  settings.texFilter = a;
  if (D3DDevice) ApplyTexFilterSettings();
  return *this;
}
DisplayClass &DisplayClass::texLod(Byte v) {
  settings.texLod = v > 16 ? 16 : v;
  return *this;
}
DisplayClass &DisplayClass::shadowSoft(Byte v) {
  settings.shadowSoft = v > 2 ? 2 : v;
  return *this;
}
DisplayClass &DisplayClass::shadowMapNum(Byte v) {
  // This is the wish, 1 to 6; shadowMapNumActual gives the number that suits the shader model and
  // the renderer path.
  settings.shadowMapNum = v < 1 ? 1 : v > 6 ? 6 : v;
  return *this;
}
DisplayClass &DisplayClass::ambientSoft(Byte v) {
  settings.ambientSoft = v > 3 ? 3 : v;
  return *this;
}
DisplayClass &DisplayClass::motionLeaks(Byte v) {
  settings.motionLeaks = v > 3 ? 3 : v;
  return *this;
}
DisplayClass &DisplayClass::shadowMode(Int v) {
  if (v > 2) v = 2;
  // Whether the shadow target exists counts only with a device, so a mode chosen earlier is kept.
  // With a device and no target, the stored mode itself becomes 0.
  if (D3DDevice && !Renderer.shadowTargetExists) v = 0;
  settings.shadowMode = v;
  return *this;
}
DisplayClass &DisplayClass::ambientMode(Int v) {
  settings.ambientMode = v > 4 ? 4 : v;
  return *this;
}
DisplayClass &DisplayClass::motionMode(Int v) {
  settings.motionMode = v > 2 ? 2 : v;
  return *this;
}
DisplayClass &DisplayClass::dofMode(Int v) {
  settings.dofMode = v > 2 ? 2 : v;
  return *this;
}
DisplayClass &DisplayClass::edgeSoften(Int v) {
  settings.edgeSoften = v > 4 ? 4 : v;
  return *this;
}
DisplayClass &DisplayClass::bloomBlurs(Byte v) {
  settings.bloomBlurs = v < 1 ? 1 : v > 4 ? 4 : v;
  return *this;
}

Int DisplayClass::shadowMapNumActual() const {
  Int n = settings.shadowMapNum, top = shaderModel == 2 ? 4 : 6;
  n = n < 1 ? 1 : n > top ? top : n;
  // Path 1 needs an even count, so odd ones round up: 1 to 2, 3 to 4, 5 to 6. Both caps, 4 and 6,
  // are even, so rounding can't exceed them.
  if (Renderer.path == 1) n = (n + 1) & ~1;
  return n;
}

// --- techniques ---

DisplayClass &DisplayClass::texMacro(Bool on) {
  if (settings.texMacro != on) {
    settings.texMacro = on;
    resetShaders();
  }
  return *this;
}
// The limit comes before the comparison, so texDetail(5) while 2 is stored does not re-pick every
// technique for nothing.
#define SHADER_SETTING(name, limit) \
  DisplayClass &DisplayClass::name(Int v) { \
    if (v > limit) v = limit; \
    if (settings.name != v) { \
      settings.name = v; \
      resetShaders(); \
    } \
    return *this; \
  }
SHADER_SETTING(texDetail, 2)
SHADER_SETTING(texReflect, 2)
SHADER_SETTING(bumpMode, 3)
#undef SHADER_SETTING

ResetShadersHookSet ResetShadersHooks;

void DisplayClass::resetShaders(const Material *filter) {
  if (!D3DDevice) return;
  // The previous filter is put back at the end, so a nested call does not lose the outer one. The
  // cloths and world hooks get no argument and can learn the filter from this field alone.
  const Material *outer = resetShadersFilter;
  resetShadersFilter = filter;
  if (ResetShadersHooks.meshes) ResetShadersHooks.meshes(filter);
  if (ResetShadersHooks.cloths) ResetShadersHooks.cloths();
  if (ResetShadersHooks.batchMeshes) ResetShadersHooks.batchMeshes(filter);
  if (ResetShadersHooks.world) ResetShadersHooks.world();
  if (shadersChanged) shadersChanged();
  resetShadersFilter = outer;
}

// --- shader parameters ---

static void SendFlt(CChar8 *name, Flt v) {
  // A parameter that isn't found is skipped; the value remains in the settings for
  // sendShaderParams to send later.
  if (ShaderParam *p = FindShaderParam(name)) p->setFlt(v);
}

// NaN also gives 0, since the comparison is false for it.
static Flt Positive(Flt v) { return v > 0 ? v : 0; }

// Several values are sent in derived form, and the single setters repeat the same formulas. Change
// both places together, or a value will shift when everything is sent again.
void DisplayClass::sendShaderParams() {
  const DisplaySettings &s = settings;
  if (ShaderParam *p = FindShaderParam("AmbColor"))
    p->setColor(Vec4(s.ambientColor.x, s.ambientColor.y, s.ambientColor.z, Renderer.ambientFlag ? 0.0f : 1.0f));
  SendFlt("AmbContrast", s.ambContrast);
  SendFlt("AmbRange", s.ambRange);
  SendFlt("AmbScale", s.ambScale);
  SendFlt("AmbBias", s.ambBias);
  SendFlt("BloomOriginal", s.bloomOriginal);
  SendFlt("BloomScale", s.bloomScale);
  SendFlt("BloomCut", s.bloomCut * s.bloomScale);
  // Used as v * x + y, the pair keeps 0.5 fixed: contrast 2 gives (2, -0.5), and 0.5 * 2 - 0.5 is
  // 0.5 again.
  if (ShaderParam *p = FindShaderParam("BloomContrast")) p->setVec2(Vec2(s.bloomContrast, 0.5f - 0.5f * s.bloomContrast));
  SendFlt("MotionScale_2", s.motionScale / 2);
  SendFlt("DofPower", s.dofPower);
  SendFlt("DofZ", s.dofZ);
  // A zero, negative or NaN range is sent as EPS, while the setting keeps its value.
  SendFlt("DofRange", s.dofRange > EPS ? s.dofRange : EPS);
  SendFlt("HdrExposure", s.hdrExposure);
  SendFlt("HdrContrast", 1 / s.hdrContrast);
  SendFlt("HdrMaxDark", s.hdrMaxDark);
  SendFlt("HdrMaxBright", s.hdrMaxBright);
  SendFlt("TesselationDensity", s.tesselationDensity);
  SendFlt("GrassRangeSqr", s.grassRangeSqr);
}

DisplayClass &DisplayClass::ambientColor(Flt grey) { return ambientColorVec(Vec(grey, grey, grey)); }
DisplayClass &DisplayClass::ambientColorVec(const Vec &c) {
  settings.ambientColor = Vec(Sat(c.x), Sat(c.y), Sat(c.z));
  if (ShaderParam *p = FindShaderParam("AmbColor"))
    p->setColor(Vec4(settings.ambientColor.x, settings.ambientColor.y, settings.ambientColor.z, Renderer.ambientFlag ? 0.0f : 1.0f));
  return *this;
}
DisplayClass &DisplayClass::ambContrast(Flt v) {
  SendFlt("AmbContrast", settings.ambContrast = Positive(v));
  return *this;
}
DisplayClass &DisplayClass::bloomOriginal(Flt v) {
  SendFlt("BloomOriginal", settings.bloomOriginal = Positive(v));
  return *this;
}
DisplayClass &DisplayClass::bloomScale(Flt v) {
  SendFlt("BloomScale", settings.bloomScale = Positive(v));
  // The cut is sent multiplied by the scale, so a new scale must resend it: cut 0.5 at scale 0.8
  // goes out as 0.4.
  SendFlt("BloomCut", settings.bloomCut * settings.bloomScale);
  return *this;
}
DisplayClass &DisplayClass::bloomCut(Flt v) {
  settings.bloomCut = Positive(v);
  SendFlt("BloomCut", settings.bloomCut * settings.bloomScale);
  return *this;
}
DisplayClass &DisplayClass::bloomContrast(Flt v) {
  settings.bloomContrast = Positive(v);
  if (ShaderParam *p = FindShaderParam("BloomContrast"))
    p->setVec2(Vec2(settings.bloomContrast, 0.5f - 0.5f * settings.bloomContrast));
  return *this;
}
DisplayClass &DisplayClass::hdrExposure(Flt v) {
  SendFlt("HdrExposure", settings.hdrExposure = Positive(v));
  return *this;
}
DisplayClass &DisplayClass::grassRange(Flt v) {
  settings.grassRange = Positive(v);
  // The square is stored because sendShaderParams sends it without recomputing; whoever changes
  // grassRange must update both.
  settings.grassRangeSqr = settings.grassRange * settings.grassRange;
  SendFlt("GrassRangeSqr", settings.grassRangeSqr);
  return *this;
}

// --- resets ---

Bool DisplayClass::resetOrRestore(ResetResult first) {
  // The caller has already written the fallback value into the settings, so this second attempt
  // runs with it. ExitResetFailed does not return, so true means the device was reset with the
  // fallback.
  if (!findMode()) return false;
  ResetResult second = reset();
  if (second != RESET_OK) ExitResetFailed(first, second);
  return true;
}

DisplayClass &DisplayClass::sync(Bool on) {
  if (settings.sync == on) return *this;
  settings.sync = on;
  if (D3DDevice && findMode()) {
    ResetResult r = reset();
    // There is no fallback value for sync: a failed reset ends the program, with the one result
    // given as both.
    if (r != RESET_OK) ExitResetFailed(r, r);
  }
  return *this;
}

DisplayClass &DisplayClass::multiSample(Byte v) {
  if (Renderer.forbidsMultiSample() && shaderModel >= 1 && shaderModel <= 4) v = 0;
  if (settings.multiSample == v) return *this;
  settings.multiSample = v;
  // Multisampling and supersampling exclude each other. The other is cleared before the reset, so
  // one reset covers both; switching this one off leaves the other alone.
  if (v) settings.superSample = 0;
  if (!D3DDevice || !findMode()) return *this;
  ResetResult r = reset();
  if (r != RESET_OK) {
    // The fallback is off, not the previous count: if going from 4 to 8 samples fails, the result
    // is 0.
    settings.multiSample = 0;
    resetOrRestore(r);
  }
  return *this;
}

DisplayClass &DisplayClass::superSample(Byte v) {
  if (v > 5) v = 5;
  if (settings.superSample == v) return *this;
  settings.superSample = v;
  if (v) settings.multiSample = 0;
  if (!D3DDevice || !findMode()) return *this;
  ResetResult r = reset();
  if (r != RESET_OK) {
    settings.superSample = 0;
    resetOrRestore(r);
  }
  return *this;
}

DisplayClass &DisplayClass::hpRt(Bool on) {
  // Devices that need equal bit depths across render targets force this off, before the
  // comparison, so a refused request causes no reset.
  if (D3DDevice && mrtEqualBitDepths) on = false;
  if (settings.hpRt == on) return *this;
  settings.hpRt = on;
  if (!D3DDevice) return *this;
  ResetResult r = reset();
  if (r != RESET_OK) {
    settings.hpRt = false;
    resetOrRestore(r);
  }
  return *this;
}

DisplayClass &DisplayClass::shadowMapSize(Int size) {
  // Bounded: a size the device can't create would fail every start.
  if (size > SHADOW_MAP_SIZE_MAX) size = SHADOW_MAP_SIZE_MAX;
  if (settings.shadowMapSize == size) return *this;
  // Unlike the on/off settings, a size has no neutral fallback, so the one used before is kept for
  // the second reset.
  Int previous = settings.shadowMapSize;
  settings.shadowMapSize = size;
  if (!D3DDevice) return *this;
  ResetResult r = reset();
  if (r != RESET_OK) {
    settings.shadowMapSize = previous;
    resetOrRestore(r);
  }
  return *this;
}

DisplayClass &DisplayClass::hdr(Bool on) {
  if (settings.hdr == on) return *this;
  settings.hdr = on;
  if (!D3DDevice) return *this;
  ResetResult r = reset();
  if (r != RESET_OK) {
    settings.hdr = false;
    resetOrRestore(r);
  }
  return *this;
}

// --- screen space ---

static Int DesktopW() { return App.screenWidth > 0 ? App.screenWidth : Display.desktopWidth; }
// The application's size wins when it is set. Both sources can be 0, so callers test the results
// before dividing.
static Int DesktopH() { return App.screenHeight > 0 ? App.screenHeight : Display.desktopHeight; }

DisplayClass &DisplayClass::aspectMode(Flt x) {
  settings.aspect = x > 0 ? x : 0;
  // A request of about zero means automatic: the desktop's own ratio, or 4:3 while its size is
  // unknown. The setting keeps the request, not the ratio found here.
  if (x <= 2e-4f) x = DesktopW() > 0 && DesktopH() > 0 ? Flt(DesktopW()) / DesktopH() : 4.0f / 3;
  // aspectInUse guards the derived values below. With the same aspect nothing is recomputed, even
  // if width, height or full has changed, unless aspectInUse was altered first.
  if (x == aspectInUse || !D3DDevice) return *this;
  aspectInUse = x;
  Flt f = height > 0 ? Flt(width) / height : 1;
  Flt d = DesktopW() > 0 && DesktopH() > 0 ? Flt(DesktopW()) / DesktopH() : f;
  // A window gets its share of the monitor's shape. With x = 16:9 on a 1920x1080 desktop, an
  // 800x600 window gives 1.333 / 1.778 * 1.778 = 1.333 and pixelAspect 1; full screen at 800x600
  // gives 1.778 and pixelAspect 1.333.
  Flt a = full ? x : f / d * x;
  switch (settings.aspectMode) {
    // Mode 1 fixes the half width at 1, mode 2 the shorter side, the default the half height. For
    // a = 0.5 they give (1, 2), (1, 2) and (0.5, 1).
    case 1: baseExtent = Vec2(1, 1 / a); break;
    case 2: baseExtent = a >= 1 ? Vec2(a, 1) : Vec2(1, 1 / a); break;
    default: baseExtent = Vec2(a, 1); break;
  }
  Vec2 old = extent;
  extent = Vec2(baseExtent.x / GuiScaleValue(), baseExtent.y / GuiScaleValue());
  extentRatio = baseExtent.x / baseExtent.y;
  pixelAspect = full ? x / f : x / d;
  resetView(old.x, old.y);
  return *this;
}

// The scale divides the extent, so it must not be 0. At scale 2 the screen spans half as many
// units and anything sized in units looks twice as large.
void SetGuiScale(Flt s) {
  if (Display.settings.guiScale == s) return;
  Display.settings.guiScale = s;
  if (!D3DDevice) return;
  Vec2 old = Display.extent;
  Display.extent = Vec2(Display.baseExtent.x / s, Display.baseExtent.y / s);
  Display.resetView(old.x, old.y);
}

// Screen units have their origin in the centre with y up, from -extent to +extent; UV starts at
// the top left with y down. The centre gives (0.5, 0.5).
Vec2 ScreenToUV(const Vec2 &p) {
  Flt w = Display.extent.x, h = Display.extent.y;
  return Vec2((p.x + w) / (2 * w), (h - p.y) / (2 * h));
}

RectangleI ScreenToPixelRect(const Rectangle &r) {
  Flt w = Display.extent.x, h = Display.extent.y, W = Flt(Display.width), H = Flt(Display.height);
  // Rounds outward, so partly covered pixels are included: pixel edges 0.4 and 400.4 become 0 and
  // 401. As y flips, the rectangle's max.y gives the pixel top.
  return RectangleI(Int(std::floor((r.min.x + w) * W / (2 * w))), Int(std::floor((h - r.max.y) * H / (2 * h))),
                    Int(std::ceil((r.max.x + w) * W / (2 * w))), Int(std::ceil((h - r.min.y) * H / (2 * h))));
}

Rectangle PixelToScreenRect(const RectangleI &r) {
  Flt w = Display.extent.x, h = Display.extent.y, W = Flt(Display.width), H = Flt(Display.height);
  return Rectangle(r.min.x * 2 * w / W - w, -(r.max.y * 2 * h / H - h), r.max.x * 2 * w / W - w, -(r.min.y * 2 * h / H - h));
}

// The screen is twice the extent wide, hence the 2. Sizes need no origin or flip, and the result
// is not rounded: 0.01 units at extent 1 and 800 pixels is 4.
Vec2 ScreenToPixelSize(const Vec2 &s) {
  return Vec2(s.x * Display.width / (2 * Display.extent.x), s.y * Display.height / (2 * Display.extent.y));
}

Vec2 PixelToScreenSize(const VecI2 &p) {
  return Vec2(2 * Display.extent.x * p.x / Display.width, 2 * Display.extent.y * p.y / Display.height);
}

void AlignToPixelX(Flt &x) {
  Flt w = Display.extent.x, W = Flt(Display.width);
  // The small bias settles near-ties towards the left: 10.5 becomes 10.499 and rounds to 10, so
  // float noise can't make it jump between two pixels.
  Int px = Round((x + w) * W / (2 * w) - 0.001f);
  x = px * 2 * w / W - w;
}

void AlignToPixel(Vec2 &p) {
  AlignToPixelX(p.x);
  Flt h = Display.extent.y, H = Flt(Display.height);
  Int py = Round((h - p.y) * H / (2 * h) - 0.001f);
  p.y = h - py * 2 * h / H;
}

void AlignRectToPixels(Rectangle &r) {
  // Snaps the top-left corner and moves the whole rectangle by the same amount. The size is kept,
  // so the right and bottom edges may still fall between pixels.
  Vec2 corner(r.min.x, r.max.y), aligned = corner;
  AlignToPixel(aligned);
  Flt dx = aligned.x - corner.x, dy = aligned.y - corner.y;
  r.min.x += dx;
  r.max.x += dx;
  r.min.y += dy;
  r.max.y += dy;
}

void AnimateShaderTime() {
  static Dbl time = 0; // double: float seconds lose precision after hours of running
  // Time advances on each call, even when the parameter isn't found, so a second call in one frame
  // would double the speed.
  time += Clock.delta;
  Flt t = Flt(time);
  if (ShaderParam *p = FindShaderParam("BendTime")) p->setVec4(Vec4(t * 1.6f + 0.1f, t * 1.2f + 0.5f, t * 1.4f + 0.7f, t * 1.1f + 1.1f));
}

// --- view ---

void DisplayClass::view(const RectangleI &pixels, Flt nearZ, Flt farZ, const Vec2 &fov, Int fovMode) {
  DisplayView.set(pixels, nearZ, farZ, fov, fovMode);
  const View &v = DisplayView;
  // Per axis the tangent (or size) over half the rectangle's extent in screen units; the mouse
  // moves in screen units too.
  Flt hw = v.screenRect.width() * 0.5f, hh = v.screenRect.height() * 0.5f;
  // With half height 1 and tanHalf.y 0.5, one screen unit is a tangent of 0.5. An empty rectangle
  // gives 0 instead of a division by zero.
  ViewScreenScale = Vec2(hw > 0 ? v.tanHalf.x / hw : 0, hh > 0 ? v.tanHalf.y / hh : 0);
  ViewMouseScale = ViewScreenScale;
  if (D3DDevice) {
    DisplayLockScope lock;
    v.apply();
    v.setShaderViewport();
    v.setProjection(true);
  }
  // These are recorded without a device too, since viewRect, viewRange and resetView build the
  // next view from them. They must be stored before sendLod, which reads viewFov and
  // settings.fovMode.
  viewPixels = v.rect;
  viewScreenRect = v.screenRect;
  settings.viewNear = nearZ;
  settings.viewFar = farZ;
  settings.fov = fov;
  settings.fovMode = fovMode;
  viewFov = v.fov;
  viewFovInUse = fovMode == 1 || fovMode == 4 ? v.fov.x : v.fov.y;
  sendLod();
  UpdateScreenTransform2D();
}

void DisplayClass::viewRect(const RectangleI *pixels) {
  RectangleI r = pixels ? *pixels : RectangleI(0, 0, width, height);
  view(r, settings.viewNear, settings.viewFar, settings.fov, settings.fovMode);
}

// Passes view references to fields that view itself overwrites, so view must finish reading its
// arguments before it stores the new values.
void DisplayClass::viewRange(Flt farZ) { view(viewPixels, settings.viewNear, farZ, settings.fov, settings.fovMode); }

void DisplayClass::viewScreen(const Rectangle &screen, Flt nearZ, Flt farZ, const Vec2 *fov, Int fovMode) {
  // A null fov keeps the current angles, but fovMode is still taken from the argument.
  view(ScreenToPixelRect(screen), nearZ, farZ, fov ? *fov : settings.fov, fovMode);
}

void DisplayClass::resetView(Flt oldW, Flt oldH) {
  view(RectangleI(0, 0, width, height), settings.viewNear, settings.viewFar, settings.fov, settings.fovMode);
  // The view is set first, so the callbacks already see the new screen. Old extents of 0 skip
  // them, as there is no earlier layout to convert.
  if (oldW > 0 && oldH > 0) {
    if (GuiHooks.layoutDesktops) GuiHooks.layoutDesktops(oldW, oldH);
    if (screenChanged) screenChanged(oldW, oldH);
  }
}

// --- level of detail ---

DisplayClass &DisplayClass::grassDensityRange(Flt a, Flt b, Flt c) {
  settings.lodA = a > 0 ? a : 0;
  settings.lodB = b > 0 ? b : 0;
  settings.lodC = c > 0 ? c : 0;
  sendLod();
  return *this;
}

DisplayClass &DisplayClass::grassDensityRange2(Flt b) { return grassDensityRange(settings.lodA, b, settings.lodC); }

void DisplayClass::sendLod() {
  Flt a = settings.lodA, b = settings.lodB, c = settings.lodC;
  // The four squares are the base distance a, then with c, with b, and with both. For a = 10, b =
  // 2, c = 0.5 they are 100, 25, 400 and 100.
  lodDistance2[0] = a * a;
  lodDistance2[1] = (c * a) * (c * a);
  lodDistance2[2] = (a * b) * (a * b);
  lodDistance2[3] = (c * a * b) * (c * a * b);
  Flt fy = viewFov.y;
  // Scales by the square of the vertical field of view, so half the angle quarters the factors.
  // Below mode 3 the scale is 1 at 1.309, otherwise at about 0.714.
  Flt s = settings.fovMode < 3 ? (fy * 2.4f / 3.14159265f) * (fy * 2.4f / 3.14159265f) : (fy * 1.4f) * (fy * 1.4f);
  for (Int i = 0; i < 4; i++) lodFactors[i] = lodDistance2[i] * s;
  pickModeValue();
}

void DisplayClass::pickModeValue() {
  // Matches the order in sendLod: pass 10 picks the pair with b, secondSelector the entry with c.
  // lodFactor does not follow either by itself, so call this again after changing one.
  Int i = (Renderer.drawPass == 10 ? 2 : 0) + (Renderer.secondSelector ? 1 : 0);
  lodFactor = lodFactors[i];
}

} // namespace KV
