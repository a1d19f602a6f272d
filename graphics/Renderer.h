// The renderer as far as the frame and the display drive it: the screen fade, the timing of
// presentations, the render path, the current render targets and the back-buffer image, the
// plain copy technique, the cull table and the camera matrices the clip plane needs.
#pragma once
#include "graphics/Image.h"
#include "graphics/ShaderParam.h"
#include "misc/Types.h"
#include "math/Matrix.h"
#include "math/Rectangle.h"
#include "math/Vec.h"

namespace KV {

// --- renderer ---

struct RendererClass {
  // Screen fade: progress runs from 0 to 1 over fadeLength seconds; no fade while fadeLength is 0.
  Flt fadeLength = 0, fadeProgress = 0;
  // Pass timing: the frame draw adds each presentation's seconds while it is on.
  Bool passTiming = false;
  Flt presentTimeSum = 0;
  Int presentCount = 0;

  // Render paths: 0 deferred, 1 forward.
  Int pathSetting = 0, path = 0, reflectionPath = 0;
  Int drawPass = 0; // 10 is the shadow-map pass
  Bool mirror = false;
  Bool secondSelector = false; // picks the second level-of-detail factor
  Bool ambientFlag = false;    // "AmbColor" gets w = 0 while set
  // Device cull modes: entry 0 no culling, 1 and 2 the current pass's and the mirrored direction.
  UInt cullTable[3] = {1, 3, 2};
  // The current render target: pixel size and super-sampling code; the depth image bound.
  Int targetWidth = 0, targetHeight = 0, targetSuperSample = 0;
  Bool depthBound = false, depthHasStencil = false;
  Bool shadowTargetExists = true;
  // The targets set last (null: none) and the flag that came with them. Main thread, under
  // DisplayLock.
  Image *targets[4] = {}, *depthTarget = nullptr;
  Bool targetFlag = false;
  // Size in which view rectangles are given for the bound target (the display's while it is
  // not 0); whether the applied view leaves part of the target uncovered.
  Int viewW = 0, viewH = 0;
  Bool partialView = false;
  // The planar reflection's plane while mirror is set (a Plane's fields; math/Plane.h stays out
  // of this widely included header).
  struct {
    Vec pos = Vec(0, 0, 0), normal = Vec(0, 1, 0);
  } reflectionPlane;
  Image *mainImage = nullptr; // the back buffer, an IMAGE_SURF image while the targets exist

  // Camera matrices the clip plane is brought into clip space with.
  Matrix viewMatrix = Matrix(Matrix3x3(Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)), Vec(0, 0, 0));
  Matrix4x4 projMatrix = Matrix4x4(Vec4(1, 0, 0, 0), Vec4(0, 1, 0, 0), Vec4(0, 0, 1, 0), Vec4(0, 0, 0, 1));

  // Starts a fade of seconds (0 or less cancels it); grabScreen copies the screen at once.
  void startFade(Flt seconds, Bool grabScreen);
  // Once per frame before the frame update: advances the fade.
  void update();
  // Draws the fade over the finished frame.
  void drawFade();
  // Fills the effect images with the clear colour (a new state became active).
  void clearEffectTargets();

  // Under DisplayLock: the targets for the display's size; false when one can't be created.
  Bool createTargets();
  void releaseTargets();
  void loadEffectImages();
  void del();
  // Sets the device's targets that differ to the images' surfaces and remembers them; when any
  // changed, the target size and super-sampling come from rt0 (else depth) and the pixel-size
  // constant follows.
  void setTargets(Image *rt0, Image *rt1, Image *rt2, Image *rt3, Image *depth, Bool flag);
  // Draws a texture's colour unchanged: the main shader's "Draw" for now.
  ShaderTech *copyTechnique() const;

  // Screen units (y up, the display's extents) and pixels of the viewW × viewH target (y down).
  // screenToPixel rounds outwards, screenToPixelInner inwards.
  RectangleI screenToPixel(const Rectangle &r) const;
  RectangleI screenToPixelInner(const Rectangle &r) const;
  Rectangle pixelToScreen(const RectangleI &r) const;

  // Render path 0..2; multi-sampling is switched off through the display when the path needs it.
  void setPath(Int path);
  // Deferred main or reflection path: no multi-sampled back buffer.
  Bool forbidsMultiSample() const { return path == 0 || reflectionPath == 0; }
};
extern RendererClass Renderer;

// Scales a pixel rectangle of a super-sampled target: codes 1..4 by 9/8, 10/8, 12/8, 14/8, code 5 by 2.
void SuperSampleScale(RectangleI &rect, Int code);

} // namespace KV
