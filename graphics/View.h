// Where on the bound target the scene is drawn and how it is projected: the view record, its
// application as the device viewport, the "Viewport" shader structure and the projection.
// Main thread; apply, setShaderViewport and setProjection under DisplayLock.
#pragma once
#include "math/Rectangle.h"
#include "math/Vec.h"
#include "misc/Types.h"

namespace KV {

class Image;
struct Matrix4x4;

struct View {
  Bool partial = false; // the rectangle leaves part of the target uncovered
  Flt from = 0.05f, range = 100;
  // Perspective: horizontal and vertical angles (radians); orthographic: width and height.
  Vec2 fov = Vec2(1.3089969f, 1.3089969f);
  Vec2 sinHalf = Vec2(0, 0), cosHalf = Vec2(1, 1), tanHalf = Vec2(0, 0); // tanHalf: the sizes when orthographic
  Vec2 centre = Vec2(0, 0);                                              // of screenRect
  RectangleI rect = RectangleI(0, 0, 0, 0);                              // pixels of the viewW × viewH target
  Rectangle screenRect = Rectangle(0, 0, 0, 0);
  Int mode = 0; // 0 vertical, 1 horizontal, 2 both angles; 3 height, 4 width, 5 both sizes

  Bool perspective() const { return mode < 3; }

  // rect = r clamped to the viewW × viewH target.
  void clampRect(const RectangleI &r);
  void set(const RectangleI &r, Flt from, Flt range, const Vec2 &fov, Int mode);
  // Becomes the applied view: the device viewport (super-sample scaled), "PixelOffset" and the
  // renderer's partial-view flag.
  void apply() const;
  void setShaderViewport() const; // "Viewport"
  // "MatrixProj" (and the renderer's projection); the view frustum too when asked.
  void setProjection(Bool rebuildFrustum) const;
  // The projection of the view: far distance from, scaled by 16 with "Shadows" 2.
  Matrix4x4 projection() const;
  // The 24 floats of "Viewport" for the bound target.
  void shaderViewport(Flt out[24]) const;
};

extern View DisplayView; // requested by the display (shadow passes leave it alone)
extern View ActiveView;  // applied to the device

// The applied view on an image that holds the target's picture at its own size (a half- or
// quarter-size work image): the same share of it, widened to whole texels. On a target-sized image
// without super-sampling it is the view's rectangle itself.
RectangleI ViewRectOn(const Image &image);
// Any rectangle in pixels of the viewW × viewH target on such an image, by the same rule.
RectangleI PixelRectOn(const RectangleI &r, const Image &image);
// The same share as texture coordinates (0..1) of that image.
Rectangle ViewTexRect(const Image &image);

// Per axis: tan(fov / 2), or the orthographic size, over half the view rectangle's extent in
// screen units (ViewScreenScale) or in mouse units (ViewMouseScale). Set with DisplayView.
extern Vec2 ViewScreenScale, ViewMouseScale;

} // namespace KV
