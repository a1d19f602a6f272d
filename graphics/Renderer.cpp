// Renderer: the screen fade's timing and the targets' bookkeeping.
#include "graphics/Renderer.h"
#include "graphics/Display.h"
#include "math/Rectangle.h"
#include "misc/Clock.h"

#include <cstring>

namespace KV {

RendererClass Renderer;

// --- renderer ---

void RendererClass::startFade(Flt seconds, Bool grabScreen) {
  // The screen copy and the fade image need the device: without one only the timing runs.
  if (seconds <= 0) {
    fadeLength = fadeProgress = 0;
    return;
  }
  fadeLength = seconds;
  fadeProgress = 0;
}

void RendererClass::update() {
  if (fadeLength <= 0) return;
  fadeProgress += Clock.delta / fadeLength;
  if (fadeProgress >= 1) fadeLength = fadeProgress = 0;
}

void RendererClass::drawFade() {}

void RendererClass::clearEffectTargets() {}

Bool RendererClass::createTargets() {
  // Until the renderer's own targets exist, the back buffer is the current target.
  targetWidth = Display.width;
  targetHeight = Display.height;
  targetSuperSample = 0;
  return true;
}

void RendererClass::releaseTargets() {}
void RendererClass::loadEffectImages() {}
void RendererClass::del() {}

void RendererClass::setPath(Int p) {
  pathSetting = path = p < 0 ? 0 : (p > 2 ? 2 : p);
  if (forbidsMultiSample()) Display.settings.multiSample = 0;
}

void SuperSampleScale(RectangleI &r, Int code) {
  static const Int mul[] = {8, 9, 10, 12, 14, 16};
  if (code < 1 || code > 5) return;
  Int m = mul[code];
  r.min.x = r.min.x * m / 8;
  r.min.y = r.min.y * m / 8;
  r.max.x = r.max.x * m / 8;
  r.max.y = r.max.y * m / 8;
}

} // namespace KV
