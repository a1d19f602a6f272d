// View: setting from a rectangle and a field of view, application, "Viewport", projection.
#include "graphics/View.h"

#include "graphics/Display.h"
#include "graphics/Frustum.h"
#include "graphics/Image.h"
#include "graphics/MainShader.h"
#include "graphics/Renderer.h"
#include "math/Matrix.h"

#include <cmath>

namespace KV {

// Turns a pixel rectangle and a field of view into what the device and the main shader need to
// draw there. View::set clamps the rectangle and derives the remaining angle or size, so it comes
// before the other steps. View::apply copies the view into ActiveView and sends the viewport out;
// setShaderViewport and setProjection then compute their parameters from the stored fields. The
// rectangle helpers read ActiveView, so they follow the view applied last. View::rect stays in
// unscaled target pixels, and super-sampling is applied only to copies of it.
View DisplayView, ActiveView;
Vec2 ViewScreenScale = Vec2(0, 0), ViewMouseScale = Vec2(0, 0);

// Before the renderer knows its target the display's size stands in.
static Int ViewW() { return Renderer.viewW > 0 ? Renderer.viewW : Display.width; }
static Int ViewH() { return Renderer.viewH > 0 ? Renderer.viewH : Display.height; }

RectangleI ViewRectOn(const Image &image) { return PixelRectOn(ActiveView.rect, image); }

// Minimum edges round down and maximum edges round up, so a partly covered texel is included. On a
// 960 wide image of a 1920 wide target, x from 101 to 301 becomes 50 to 151. The products are
// taken as Long so that large sizes do not overflow Int.
RectangleI PixelRectOn(const RectangleI &v, const Image &image) {
  Long w = ViewW(), h = ViewH();
  if (w <= 0 || h <= 0) return RectangleI(0, 0, image.w, image.h);
  RectangleI r(Int(v.min.x * Long(image.w) / w), Int(v.min.y * Long(image.h) / h), Int((v.max.x * Long(image.w) + w - 1) / w),
               Int((v.max.y * Long(image.h) + h - 1) / h));
  r.min.x = Clamp(r.min.x, 0, image.w);
  r.min.y = Clamp(r.min.y, 0, image.h);
  // The maximum is clamped against the already clamped minimum, so a rectangle outside the image
  // comes out empty and never inverted.
  r.max.x = Clamp(r.max.x, r.min.x, image.w);
  r.max.y = Clamp(r.max.y, r.min.y, image.h);
  return r;
}

Rectangle ViewTexRect(const Image &image) {
  if (image.w <= 0 || image.h <= 0) return Rectangle(0, 0, 1, 1);
  RectangleI r = ViewRectOn(image);
  return Rectangle(Flt(r.min.x) / image.w, Flt(r.min.y) / image.h, Flt(r.max.x) / image.w, Flt(r.max.y) / image.h);
}

void View::clampRect(const RectangleI &r) {
  Int w = ViewW(), h = ViewH();
  rect = r;
  // The minimum stays on the last pixel at most and the maximum never falls below it; a target of
  // size zero gives 0 for both.
  rect.min.x = Clamp(rect.min.x, 0, w - 1 > 0 ? w - 1 : 0);
  rect.max.x = Clamp(rect.max.x, rect.min.x, w > rect.min.x ? w : rect.min.x);
  rect.min.y = Clamp(rect.min.y, 0, h - 1 > 0 ? h - 1 : 0);
  rect.max.y = Clamp(rect.max.y, rect.min.y, h > rect.min.y ? h : rect.min.y);
}

void View::set(const RectangleI &r, Flt nearZ, Flt farZ, const Vec2 &f, Int fovMode) {
  clampRect(r);
  partial = rect.min.x != 0 || rect.min.y != 0 || rect.max.x != ViewW() || rect.max.y != ViewH();
  from = nearZ;
  range = farZ;
  mode = fovMode;
  screenRect = Renderer.pixelToScreen(rect);
  centre = screenRect.center();
  Flt w = Flt(rect.max.x - rect.min.x), h = Flt(rect.max.y - rect.min.y);
  // A rectangle without height takes the ratio 1, which avoids dividing by zero.
  Flt ratio = h > 0 ? w * Display.pixelAspect / h : 1; // width over height on the screen
  fov = f;
  // The missing angle follows from the tangents of the half angles, not from the angles
  // themselves: at ratio 16:9 a vertical 60 degrees gives about 91.5 horizontally. Orthographic
  // sizes scale directly, so height 9 gives width 16. Modes 2 and 5 keep both values as passed.
  switch (mode) {
    case 0: fov.x = 2 * std::atan(std::tan(f.y / 2) * ratio); break;
    case 1: fov.y = 2 * std::atan(std::tan(f.x / 2) / ratio); break;
    case 3: fov.x = ratio * f.y; break;
    case 4: fov.y = f.x / ratio; break;
    default: break;
  }
  if (perspective()) {
    sinHalf = Vec2(std::sin(fov.x / 2), std::sin(fov.y / 2));
    cosHalf = Vec2(std::cos(fov.x / 2), std::cos(fov.y / 2));
    tanHalf = Vec2(std::tan(fov.x / 2), std::tan(fov.y / 2));
  } else {
    // The sines and cosines keep their former values here, so they mean nothing for an
    // orthographic view.
    tanHalf = fov;
  }
}

void View::apply() const {
  if (this != &ActiveView) ActiveView = *this;
  RectangleI r = rect;
  SuperSampleScale(r, Renderer.targetSuperSample);
  Flt w = Flt(r.max.x - r.min.x), h = Flt(r.max.y - r.min.y);
  if (D3DDevice) {
    GPU::Viewport v;
    v.x = r.min.x;
    v.y = r.min.y;
    v.width = r.max.x - r.min.x;
    v.height = r.max.y - r.min.y;
    D3DDevice->setViewport(v);
  }
  // GL samples pixel centres without Direct3D 9's half-pixel shift: the offset is zero.
  (void)w;
  (void)h;
  if (ShaderParam *p = MainShader.params.param(SLOT_PIXEL_OFFSET)) p->setVec2(Vec2(0, 0));
  Renderer.partialView = partial;
  Renderer.viewport = r;
  Renderer.workTarget = nullptr; // the view's viewport replaces a work image's own
}

void View::shaderViewport(Flt v[24]) const {
  RectangleI r = rect;
  SuperSampleScale(r, Renderer.targetSuperSample);
  // The target size is read at the time of the call, so the target must be bound first.
  Flt W = Flt(Renderer.targetWidth > 0 ? Renderer.targetWidth : 1), H = Flt(Renderer.targetHeight > 0 ? Renderer.targetHeight : 1);
  Flt x0 = Flt(r.min.x), y0 = Flt(r.min.y), x1 = Flt(r.max.x), y1 = Flt(r.max.y);
  Flt sx = (x1 - x0) / W, sy = (y1 - y0) / H, tx = tanHalf.x, ty = tanHalf.y;
  // Safe quotients for an empty rectangle or a zero field: the entries become 0.
  auto div = [](Flt a, Flt b) { return b != 0 ? a / b : 0.0f; };
  v[0] = from;
  v[1] = range;
  // The +0.5 terms are texel centres, which GL samples alike.
  v[2] = (x0 + 0.5f) / W;
  v[3] = (y0 + 0.5f) / H;
  v[4] = (x1 - 0.5f) / W;
  v[5] = (y1 - 0.5f) / H;
  v[6] = (x0 + x1) / 2 / W;
  v[7] = (y0 + y1) / 2 / H;
  v[8] = sx;
  v[9] = sy;
  v[10] = div(sx, tx);
  // Entries 16 to 19 turn a texture coordinate into a position on the plane at depth 1: u * v[16]
  // + v[18] runs from -tx to tx across the rectangle. With W 800, x from 200 to 600 and tx 1,
  // v[16] is 4 and v[18] is -2, so u 0.25 gives -1 and 0.75 gives 1. The y pair is negated because
  // texture rows run downwards.
  v[11] = div(sy, ty);
  v[12] = 2 * tx;
  v[13] = -2 * ty;
  v[14] = -tx;
  v[15] = ty;
  v[16] = div(2 * tx, sx);
  v[17] = div(-2 * ty, sy);
  v[18] = -(div(x0, W * sx) + 0.5f) * 2 * tx;
  v[19] = -(div(y0, H * sy) + 0.5f) * (-2 * ty);
  v[20] = sx / 2;
  v[21] = -sy / 2;
  v[22] = sx / 2 + x0 / W + 0.5f / W;
  v[23] = sy / 2 + y0 / H + 0.5f / H;
}

void View::setShaderViewport() const {
  ShaderParam *p = MainShader.params.param(SLOT_VIEWPORT);
  if (!p) return;
  Flt v[24];
  shaderViewport(v);
  p->setVec4Array(reinterpret_cast<const Vec4 *>(v), 6);
}

Matrix4x4 View::projection() const {
  Matrix4x4 m(Vec4(0, 0, 0, 0), Vec4(0, 0, 0, 0), Vec4(0, 0, 0, 0), Vec4(0, 0, 0, 0));
  Flt f = range * (Display.settings.shadowMode == 2 ? 16 : 1), n = from;
  if (perspective()) {
    m.x.x = tanHalf.x != 0 ? 1 / tanHalf.x : 0;
    m.y.y = tanHalf.y != 0 ? 1 / tanHalf.y : 0;
    m.z.w = 1;
    m.pos.w = 0;
    // Depth n maps to 0 and f to 1 after the division by w, which is the view depth because m.z.w
    // is 1. The two distances must differ.
    m.z.z = f / (f - n);
    m.pos.z = -n * f / (f - n);
  } else {
    // x from -fov.x to fov.x fills the clip range -1 to 1. Depth is divided by f alone, so the
    // near distance has no effect here.
    m.x.x = fov.x != 0 ? 1 / fov.x : 0;
    m.y.y = fov.y != 0 ? 1 / fov.y : 0;
    m.z.w = 0;
    m.pos.w = 1;
    m.z.z = f != 0 ? 1 / f : 0;
    m.pos.z = 0;
  }
  return m;
}

void View::setProjection(Bool rebuildFrustum) const {
  Matrix4x4 m = projection();
  // Two rows are enough: they hold every element that projection() can make non-zero. The
  // renderer's copy below is set even when the shader lacks the parameter.
  if (ShaderParam *p = MainShader.params.param(SLOT_MATRIX_PROJ)) {
    // Orthographic views carry the pixel offset in the translation, zero here.
    Vec4 rows[2] = {Vec4(m.x.x, m.y.y, m.z.z, m.z.w), Vec4(m.pos.x, m.pos.y, m.pos.z, m.pos.w)};
    p->setVec4Array(rows, 2);
  }
  Renderer.projMatrix = m;
  if (rebuildFrustum) Frustum::setFromCamera();
}

} // namespace KV
