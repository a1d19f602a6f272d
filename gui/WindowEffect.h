// Window effects: a fading window or one with an effect draws into the renderer's window-effect
// image, which is then drawn onto the screen at the window's alpha or through the ripple.
// Under DisplayLock, on the drawing thread.
#pragma once
#include "math/Color.h"
#include "math/Rectangle.h"
#include "math/Vec.h"
#include "misc/Types.h"

namespace KV {

struct Image;

// Ten floats handed unchanged to the shader parameter "Rppl".
struct RippleEffect {
  Flt xx = 60, xy = 40, yx = 60, yy = 35;
  Flt time;
  Flt power = 0.005f;
  Flt alphaScale = 0, alphaAdd = 1;
  Vec2 center = Vec2(0.5f, 0.5f);

  RippleEffect(); // time: the application time now
  // The image through the ripple: over the whole screen, or one quad over rect.
  void draw(Image &image, const Rectangle *rect) const;
};
static_assert(sizeof(RippleEffect) == 40, "the shader reads the record as it is");

// clear: drawing goes to the cleared window-effect image; otherwise the main image is copied into
// it first and its alpha made opaque. Either way alpha mode 6 builds a coverage mask. False, and
// nothing changed, without the image (no render targets): the caller draws directly.
Bool WindowEffectBegin(Bool clear);
// Drawing back to the main image; returns the window-effect image.
Image &WindowEffectEnd();
// The part of a back-buffer-sized image under area, drawn in place.
void DrawImagePartInPlace(const Image &image, const Rectangle &area, const Color &colour,
                          const Color &add = Color(0, 0, 0, 0));

} // namespace KV
