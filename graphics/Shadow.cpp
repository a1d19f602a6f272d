// Shadow maps and shadow volumes. Sections: settings, views, directional lights, point lights and
// cones, stencil shadows and the blur.
#include "graphics/Shadow.h"

#include "graphics/Camera.h"
#include "graphics/Display.h"
#include "graphics/Frustum.h"
#include "graphics/InstanceLists.h"
#include "graphics/Light.h"
#include "graphics/MainShader.h"
#include "graphics/RenderState.h"
#include "graphics/Renderer.h"
#include "graphics/View.h"

#include <cmath>

namespace KV {

ShadowSettingsClass ShadowSettings;
const Int ShadowSplitCells[6] = {4, 5, 0, 1, 2, 3};

namespace {

ShaderParam *Param(Int slot) { return MainShader.params.param(slot); }
ShaderTech *Tech(Int slot) { return MainShader.params.tech(slot); }
void SetImage(Int slot, Image *image) {
  if (ShaderImage *i = MainShader.params.image(slot)) i->image = image;
}
constexpr Int SLOT_SHD_STENCIL_VEC = 93, SLOT_SHD_STENCIL_RANGE = 94, SLOT_SHD_JITTER_DIR = 95, SLOT_SHD_JITTER = 96,
              SLOT_SHD_STEP = 100, SLOT_SHD_MATRIX = 106, SLOT_SHD_MATRIX4 = 107, SLOT_SHD_MATRIX6 = 108;

Int MapSize() { return Display.settings.shadowMapSize; }
// Texels by which point-light faces and cones lower what they compare.
constexpr Flt ShadowTexelOffsets = 1.0f;
Bool Model2() { return Display.shaderModel == 2; }

// The view and projection RenderShadowView used last.
Matrix LastView;
Matrix4x4 LastProjection;

// The scissor over a rectangle (screen units of the bound target), whatever target is bound: the
// renderer clips only the back buffer by itself. Null switches it off again.
Bool ClipWantedBefore = false;
void Scissor(const Rectangle *r) {
  if (r) {
    ClipWantedBefore = Display.stateCache.clipWanted;
    SetClip(true);
    SetClipRect(r);
  } else {
    SetClipRect(nullptr);
    SetClip(ClipWantedBefore);
  }
}
// The same over pixels of the bound target.
void ScissorPixels(const RectangleI &p) {
  Flt w = Display.extent.x, h = Display.extent.y;
  Flt tw = Flt(Renderer.targetWidth), th = Flt(Renderer.targetHeight);
  Rectangle r(p.min.x * 2 * w / tw - w, h - p.max.y * 2 * h / th, p.max.x * 2 * w / tw - w, h - p.min.y * 2 * h / th);
  Scissor(&r);
}

void BindAtlas() {
  RendererClass &r = Renderer;
  r.setTargets(r.shadowColor.is() ? &r.shadowColor : nullptr, nullptr, nullptr, nullptr, &r.shadowDepth, false);
  // Shadow views are given in pixels of the atlas, not of the display.
  r.viewW = r.shadowDepth.w;
  r.viewH = r.shadowDepth.h;
}

// Rows of the 4 × 4 product's x, y and depth outputs, as "ShdMatrix6" and "ShdMatrix4" hold them;
// the shader divides by w where the projection has one.
Matrix OutputRows(const Matrix4x4 &m) {
  return Matrix(Vec(m.x.x, m.x.y, m.x.z), Vec(m.y.x, m.y.y, m.y.z), Vec(m.z.x, m.z.y, m.z.z), Vec(m.pos.x, m.pos.y, m.pos.z));
}
Matrix4x4 Mul(const Matrix4x4 &a, const Matrix4x4 &b) {
  Matrix4x4 r;
  a.mul(b, r);
  return r;
}
// The x and y outputs scaled (the part of the cell a face uses).
Matrix4x4 ScaleXY(Flt s) { return Matrix4x4(Vec4(s, 0, 0, 0), Vec4(0, s, 0, 0), Vec4(0, 0, 1, 0), Vec4(0, 0, 0, 1)); }
Matrix4x4 AtlasOffsets(Flt x, Flt y) {
  return Matrix4x4(Vec4(0.25f, 0, 0, 0), Vec4(0, -1.0f / 6, 0, 0), Vec4(0, 0, 1, 0), Vec4(x, y, 0, 1));
}
// The last perspective shadow view's projection with its depth lowered by about a texel's
// depth at every distance: the rasterised depth bias (mode 1) is slope-scaled only, so a face or
// cone that sees a receiver head-on would otherwise compare it with its own depth. The depth is
// f/(f - n) - n f / ((f - n) w): lowering the second term by a share t of itself lowers a point at
// distance w by t·w, the side of a texel there when t is 2 / side (the face's side in texels).
Matrix4x4 OffsetProjection(Int side) {
  Matrix4x4 p = LastProjection;
  p.pos.z *= 1 + ShadowTexelOffsets * 2.0f / Flt(side > 0 ? side : 1);
  return p;
}
// Camera space to the view of the last shadow view.
Matrix CameraToView() {
  Matrix inv, r;
  LastView.inverse(inv, true);
  ActiveCameraMatrix.mul(inv, r);
  return r;
}

// The e of point lights and cones: the light's screen size against the screen's.
Flt ScreenShare() {
  const Rectangle &r = CurLight.rect;
  Flt side = Max(r.width(), r.height()), screen = 2 * Min(Display.extent.x, Display.extent.y);
  Flt e = screen > 0 ? side / screen : 1;
  return Clamp(e, 0.0f, 1.0f);
}

void SetJitter(Int side) {
  Flt j = Display.settings.shadowJitter && side > 0 ? 8.192f / side : 0;
  if (ShaderParam *p = Param(SLOT_SHD_JITTER)) p->setVec2(Vec2(j, -j / 2));
}

void Resolve(Int slot, const Rectangle *rect) {
  RendererClass &r = Renderer;
  RestoreMainView();
  SetDepthTestReadOnly(false);
  SetImage(SLOT_SHD_MAP1, r.cloudsMap.is() ? &r.cloudsMap : nullptr);
  r.setTargets(&r.alphaTarget, nullptr, nullptr, nullptr, &r.mainDepth, true);
  SetColorWrite(5);
  ShaderTech *t = Tech(slot);
  if (t) t->drawQuad(nullptr, rect);
  if (t && WaterLit()) {
    // The water surface's own term, in green and alpha, from the water's depth.
    SetColorWrite(10);
    SetImage(SLOT_POS, &r.waterDepth);
    t->drawQuad(nullptr, rect);
    SetImage(SLOT_POS, &r.linearDepth);
  }
  SetColorWrite(15);
  if (Display.settings.shadowSoft) BlurShadowBuffer(rect);
  ResetDepthStates();
}

} // namespace

Bool ShadowCloudsIncluded = false;

// --- settings ---

Flt DefaultSplitFraction(Int i, Int n) {
  Flt c = n > 0 ? Flt(i) / n : 0;
  return 0.035f * c + c * (std::pow(c, 2.3f) - 0.035f * c);
}
Flt ShadowSplitFraction(Int i, Int n) {
  if (i <= 0) return 0;
  if (i >= n) return 1;
  return ShadowSettings.split ? ShadowSettings.split(i, n) : DefaultSplitFraction(i, n);
}

// --- views ---

void RestoreMainView() {
  RendererClass &r = Renderer;
  r.viewW = Display.width ? Display.width : r.targetWidth;
  r.viewH = Display.height ? Display.height : r.targetHeight;
  DisplayView.setProjection(false);
  SetCamera(ActiveCameraMatrix, false);
  ViewFrustum = CameraFrustum;
}

Matrix4x4 ShadowAtlasMatrix(Int cell) {
  if (cell < 0) return AtlasOffsets(0.5f, 1.0f / 3);
  return AtlasOffsets(cell % 2 ? 0.75f : 0.25f, Flt(cell / 2) / 3 + 1.0f / 6);
}

Bool RenderShadowView(Int border, Int cell, const Matrix &light, UInt flags, Flt from, Flt range, const Vec2 &fov, Int fovMode,
                      Flt back) {
  Int S = MapSize();
  RectangleI rect = cell < 0 ? RectangleI(0, 0, 2 * S, 2 * S) : RectangleI((cell % 2) * S, (cell / 2) * S, (cell % 2 + 1) * S, (cell / 2 + 1) * S);
  rect = RectangleI(rect.min.x + border, rect.min.y + border, rect.max.x - border, rect.max.y - border);
  Bool dir = fovMode == 5;
  Matrix view = light;
  // A directional view sits a little further back: about a texel of the view before it.
  if (dir) view.pos -= view.z * (Max(ActiveView.fov.x, ActiveView.fov.y) / S + back);
  View v;
  v.set(rect, from, range, fov, fovMode);
  v.apply();
  v.setShaderViewport();
  v.setProjection(false);
  LastView = view;
  LastProjection = v.projection();
  SetCamera(view, true);
  if ((flags & SHADOW_VIEW_TEST) && !CameraFrustum.intersects(ViewFrustum)) return false;
  if (!dir) {
    ScissorPixels(rect);
    ClearDepthStencil(0);
    Scissor(nullptr);
  }
  if (ShaderParam *p = Param(SLOT_SHD_MATRIX)) p->setMatrix(CameraToView());
  SetDepthBias(1);
  SetDepthTest(true);
  SetDepthWrite(true);
  ApplyTexFilterSettings();
  if (Renderer.drawCallback) Renderer.drawCallback();
  DrawShadowLists();
  ResetSamplers();
  SetDepthBias(0);
  RendererClass &r = Renderer;
  if ((flags & SHADOW_VIEW_CLOUDS) && r.cloudsMap.is() && RendererHooks.drawCloudsMap) {
    // The same view into the clouds' map: its cells have their own size, in the same layout.
    Int C = r.cloudsMap.w / 2;
    RectangleI c = cell < 0 ? RectangleI(0, 0, 2 * C, 2 * C) : RectangleI((cell % 2) * C, (cell / 2) * C, (cell % 2 + 1) * C, (cell / 2 + 1) * C);
    r.setTargets(&r.cloudsMap, nullptr, nullptr, nullptr, nullptr, false);
    r.viewW = r.cloudsMap.w;
    r.viewH = r.cloudsMap.h;
    View cv;
    cv.set(c, from, range, fov, fovMode);
    cv.apply();
    cv.setShaderViewport();
    cv.setProjection(false);
    SetDepthTest(false);
    SetAlphaMode(0);
    RendererHooks.drawCloudsMap();
    SetDepthTest(true);
    BindAtlas();
  }
  return true;
}

// --- directional lights ---

Bool ShadowMapsDir(Int *count, const LightDir &light, Bool resolve) {
  RendererClass &r = Renderer;
  if (count) *count = 0;
  if (Display.settings.shadowMode == 2) {
    const Matrix &c = ActiveCameraMatrix;
    StencilShadows(Vec(Dot(light.dir, c.x), Dot(light.dir, c.y), Dot(light.dir, c.z)));
    return true;
  }
  Int previousPass = r.drawPass;
  r.setPass(PASS_SHADOW_MAP);
  SetAlphaMode(0);
  BindAtlas();
  if (!Model2()) ClearDepthStencil(0);
  // The clouds' map of each split, when the clouds shade the light (their shadow's opacity is 1).
  Bool clouds = !Model2() && r.cloudsMap.is() && RendererHooks.cloudsCastShadows && RendererHooks.cloudsCastShadows();
  ShadowCloudsIncluded = clouds;
  UInt viewFlags = clouds ? UInt(SHADOW_VIEW_CLOUDS) : 0u;
  Int n = Display.shadowMapNumActual(), S = MapSize();
  if (count) *count = n;
  Flt R = r.shadowRange, frac = r.shadowFraction, viewRange = DisplayView.range;
  Matrix axes;
  // The light's axes: z along its travel, y the up closest to the world's.
  Vec z = light.dir;
  z.normalize();
  Vec up = std::fabs(z.y) < 0.99f ? Vec(0, 1, 0) : Vec(1, 0, 0);
  up -= z * Dot(up, z);
  up.normalize();
  axes.setPositionDirs(Vec(0, 0, 0), z, up);
  const Frustum &cam = CameraFrustum;
  // The tanHalf of the display's view, for the depth terms' lowering.
  Flt E = 1.3032253f * Min(DisplayView.tanHalf.x, DisplayView.tanHalf.y) / (R > 0 ? R : 1);
  for (Int i = 0; i < n; i++) {
    Flt a = ShadowSplitFraction(i, n) * frac, b = ShadowSplitFraction(i + 1, n) * frac;
    if (ShaderParam *p = Param(SLOT_SHD_STEP + i)) p->setFlt(b * viewRange);
    Vec corners[8];
    if (cam.pointCount == 5) {
      for (Int k = 0; k < 4; k++) {
        Vec edge = cam.points[k + 1] - cam.points[0];
        corners[k] = cam.points[0] + edge * a;
        corners[k + 4] = cam.points[0] + edge * b;
      }
    } else {
      for (Int k = 0; k < 4; k++) {
        Vec edge = cam.points[k + 4] - cam.points[k];
        corners[k] = cam.points[k] + edge * a;
        corners[k + 4] = cam.points[k] + edge * b;
      }
    }
    Vec lo(3e38f, 3e38f, 3e38f), hi(-3e38f, -3e38f, -3e38f);
    for (const Vec &p : corners) {
      Vec q(Dot(p, axes.x), Dot(p, axes.y), Dot(p, axes.z));
      lo = Vec(Min(lo.x, q.x), Min(lo.y, q.y), Min(lo.z, q.z));
      hi = Vec(Max(hi.x, q.x), Max(hi.y, q.y), Max(hi.z, q.z));
    }
    if (Display.settings.shadowLightFlag) {
      // A square that does not change size as the camera turns.
      Flt d = Max((corners[6] - corners[4]).length(), (corners[6] - corners[0]).length()) / 2;
      Vec2 c((lo.x + hi.x) / 2, (lo.y + hi.y) / 2);
      lo.x = c.x - d, hi.x = c.x + d, lo.y = c.y - d, hi.y = c.y + d;
    }
    // Whole texels, so that the map does not shimmer as the camera moves.
    for (Int k = 0; k < 3; k++) {
      Flt &mn = (&lo.x)[k], &mx = (&hi.x)[k];
      Flt texel = (mx - mn) / S;
      if (texel > 0) {
        mn = std::floor(mn / texel) * texel;
        mx = std::floor(mx / texel) * texel;
      }
    }
    Vec half = (hi - lo) * 0.5f, centre = (hi + lo) * 0.5f;
    static Flt jitter = 0;
    if (i == 0 && !Model2()) {
      jitter = Display.settings.shadowJitter ? 2.5f * Max(half.x, half.y) / S : 0;
      if (ShaderParam *p = Param(SLOT_SHD_JITTER_DIR)) p->setVec2(Vec2(jitter, -jitter / 2));
    }
    Matrix view = axes;
    view.pos = axes.x * centre.x + axes.y * centre.y + axes.z * (hi.z - 8 * R);
    RenderShadowView(0, ShadowSplitCells[i], view, viewFlags, 0, 8 * R, Vec2(half.x, half.y), 5, jitter);
    Matrix4x4 m = Mul(Mul(Matrix4x4::fromMatrix(CameraToView()), LastProjection), ShadowAtlasMatrix(ShadowSplitCells[i]));
    // Depth lowered with the view distance: the maps' texels grow with it.
    m.z.z -= E * 3.75e-4f;
    m.pos.z -= E * 5.875e-4f;
    if (ShaderParam *p = Param(SLOT_SHD_MATRIX6 + i)) p->setMatrix(OutputRows(m));
  }
  r.setPass(previousPass);
  if (clouds) SetImage(SLOT_SHD_MAP1, &r.cloudsMap); // the shafts read it too
  if (resolve) {
    Resolve(238 + 4 * (n - 1) + 2 * (ShadowCloudsIncluded ? 1 : 0), nullptr);
    VolumetricDir(n, light, ShadowCloudsIncluded);
  }
  return false;
}

// --- point lights and cones ---

Bool ShadowMapsPoint(const Vec &pos, Flt range, Bool resolve) {
  RendererClass &r = Renderer;
  const Matrix &c = ActiveCameraMatrix;
  if (Display.settings.shadowMode == 2) {
    Vec d = pos - c.pos;
    StencilShadows(Vec(Dot(d, c.x), Dot(d, c.y), Dot(d, c.z)));
    return true;
  }
  Int previousPass = r.drawPass;
  r.setPass(PASS_SHADOW_MAP);
  SetAlphaMode(0);
  BindAtlas();
  Int S = MapSize(), b = 0;
  if (!Model2()) {
    Flt m = ScreenShare() * ShadowSettings.localScale * S / 2;
    b = S / 2 - Int(std::lround(m));
    b = b < 0 ? 0 : b > S / 2 - 1 ? S / 2 - 1 : b;
  }
  Int s = S - 2 * b;
  Flt fov = Model2() ? PI_2 : 2 * std::atan(1 + 2.0f / s);
  UInt flags = CameraFrustum.testPoint(pos) ? 0u : UInt(SHADOW_VIEW_TEST);
  struct Face {
    Int cell;
    Vec dir, up;
  };
  static const Face faces[6] = {{4, Vec(0, 0, 1), Vec(0, 1, 0)},  {5, Vec(0, 0, -1), Vec(0, 1, 0)}, {1, Vec(-1, 0, 0), Vec(0, 1, 0)},
                                {0, Vec(1, 0, 0), Vec(0, 1, 0)},  {3, Vec(0, -1, 0), Vec(0, 0, 1)}, {2, Vec(0, 1, 0), Vec(0, 0, -1)}};
  Matrix rel = c;
  rel.pos -= pos;
  for (const Face &f : faces) {
    Matrix view;
    view.setPositionDirs(pos, f.dir, f.up);
    RenderShadowView(b, f.cell, view, flags, 0.05f, range, Vec2(fov, fov), 2, 0);
    if (Model2()) continue;
    Matrix local = view, inv, toFace;
    local.pos = Vec(0, 0, 0);
    local.inverse(inv, true);
    rel.mul(inv, toFace);
    Matrix4x4 m = Mul(Mul(Mul(Matrix4x4::fromMatrix(toFace), OffsetProjection(s)), ScaleXY(Flt(s) / S)), ShadowAtlasMatrix(f.cell));
    if (ShaderParam *p = Param(SLOT_SHD_MATRIX6 + f.cell)) p->setMatrix(OutputRows(m));
  }
  if (ShaderParam *p = Param(SLOT_SHD_MATRIX)) p->setMatrix(rel);
  SetJitter(s);
  r.setPass(previousPass);
  if (resolve) {
    Resolve(262, &CurLight.rect);
    if (CurLight.kind == LIGHT_SQR)
      VolumetricSqr(CurLight.desc.point);
    else
      VolumetricPoint(CurLight.desc.point);
  }
  return false;
}

Bool ShadowMapsCone(const LightCone &light, Bool resolve) {
  RendererClass &r = Renderer;
  const Matrix &c = ActiveCameraMatrix;
  const OrientationPos &o = light.pyramid.frame;
  if (Display.settings.shadowMode == 2) {
    Vec d = o.pos - c.pos;
    StencilShadows(Vec(Dot(d, c.x), Dot(d, c.y), Dot(d, c.z)));
    return true;
  }
  Int previousPass = r.drawPass;
  r.setPass(PASS_SHADOW_MAP);
  SetAlphaMode(0);
  BindAtlas();
  Int S = MapSize(), b = 0, s = S;
  if (!Model2()) {
    Flt m = ScreenShare() * ShadowSettings.coneScale * 0.5f * ShadowSettings.localScale * S;
    b = S - Int(std::lround(m));
    b = b < 0 ? 0 : b > S - 1 ? S - 1 : b;
    s = 2 * S - 2 * b;
  }
  Flt scale = light.pyramid.scaleFactor;
  Matrix view(Cross(o.perp, o.dir), o.perp, o.dir, o.pos);
  Flt fov = 2 * std::atan(scale);
  RenderShadowView(b, Model2() ? 0 : -1, view, 0, 0.05f, light.pyramid.height, Vec2(fov, fov), 2, 0);
  Matrix toLight = CameraToView();
  Matrix4x4 m = Mul(Mul(Matrix4x4::fromMatrix(toLight), OffsetProjection(s)), ScaleXY(Flt(s) / S));
  Flt inv = scale != 0 ? 1 / scale : 0;
  toLight.x.x *= inv, toLight.y.x *= inv, toLight.z.x *= inv, toLight.pos.x *= inv;
  toLight.x.y *= inv, toLight.y.y *= inv, toLight.z.y *= inv, toLight.pos.y *= inv;
  if (ShaderParam *p = Param(SLOT_SHD_MATRIX)) p->setMatrix(toLight);
  if (!Model2())
    if (ShaderParam *p = Param(SLOT_SHD_MATRIX4)) p->setMatrix(OutputRows(Mul(m, ShadowAtlasMatrix(-1))));
  SetJitter(s);
  r.setPass(previousPass);
  if (resolve) {
    Resolve(264, &CurLight.rect);
    VolumetricCone(light);
  }
  return false;
}

// --- stencil shadows and the blur ---

void StencilShadows(const Vec &lightVec) {
  RendererClass &r = Renderer;
  SetAlphaMode(0);
  Bool buffer = Display.settings.shadowSoft && r.path == RENDER_DEFERRED && !Display.settings.multiSample;
  Image *targets[4] = {r.targets[0], r.targets[1], r.targets[2], r.targets[3]}, *depth = r.depthTarget;
  Bool flag = r.targetFlag;
  if (buffer) r.setTargets(&r.alphaTarget, nullptr, nullptr, nullptr, &r.mainDepth, true);
  Rectangle rect = CurLight.kind == LIGHT_DIR ? DisplayView.screenRect : CurLight.rect;
  SetDepthTest(true);
  SetDepthWrite(false);
  SetStencilMode(7);
  SetStencilRef(0);
  Scissor(&rect);
  // Without the buffer only the stencil is cleared: the target holds the light gathered so far.
  if (buffer)
    D3DDevice->clear(UInt(GPU::CLEAR_TARGET) | UInt(GPU::CLEAR_STENCIL), 0, 1, 0);
  else
    D3DDevice->clear(GPU::CLEAR_STENCIL, 0, 1, 0);
  if (ShaderParam *p = Param(SLOT_SHD_STENCIL_VEC)) p->setVec(lightVec);
  if (ShaderParam *p = Param(SLOT_SHD_STENCIL_RANGE)) p->setVec2(Vec2(16 * ActiveView.range - 0.2f, 0));
  Int previousPass = r.drawPass;
  r.setPass(PASS_STENCIL_SHADOW);
  DisplayView.setProjection(true);
  // The volumes only count in the stencil.
  SetColorWrite(0);
  if (r.drawCallback) r.drawCallback();
  SetColorWrite(15);
  r.setPass(previousPass);
  DisplayView.setProjection(true);
  SetDepthWrite(true);
  SetStencilMode(8);
  Scissor(nullptr);
  if (buffer) {
    DrawQuadColor(Vec4(1, 1, 1, 1), &rect);
    SetStencilMode(0);
    BlurShadowBuffer(&rect);
    r.setTargets(targets[0], targets[1], targets[2], targets[3], depth, flag);
  }
}

void BlurShadowBuffer(const Rectangle *rect) {
  // The resolve wrote the term into red and blue: the blur reads blue and writes red.
  // With the water's term, from alpha into green as well.
  UInt w = WaterLit() ? 1 : 0;
  SetColorWrite(w ? 3 : 1);
  UInt h = Display.settings.shadowSoft >= 2 ? 1 : 0;
  if (ShaderTech *t = Tech(270 + 2 * Int(h) + Int(w))) t->drawQuad(&Renderer.alphaTarget, rect);
  SetColorWrite(15);
}

} // namespace KV
