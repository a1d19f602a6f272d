// The playback of one animation on one object: the bound SkelAnim, the position, the blend weight,
// and the window of the last step, so that named events are tested once a frame. Owned by its
// object, main thread.
#pragma once
#include "mesh/AnimatedSkeleton.h"

namespace KV {

struct AnimationState {
  Flt time = 0;  // seconds
  Flt blend = 0; // 0..1, applied through SmoothCubic
  SkelAnim *skelAnim = nullptr; // null: idle; kept in its skeleton's cache
  Flt prevTime = 0; // at the start of the last step
  Flt step = 0;     // length of the last step

  void reset();
  void bind(const SkelInstance &instance, const Str &animation);
  // Fades in by the frame's game step times blendSpeed; once blended in, time moves by the step
  // times timeSpeed. False when idle or once the time reached the length.
  Bool fadeIn(Flt blendSpeed, Flt timeSpeed);
  // False when idle, or once blend reached 0 (the state is then idle).
  Bool fadeOut(Flt blendSpeed);
  // Fully blended in, and the event fell inside the last step.
  Bool hitEvent(CChar8 *name) const;
  Bool inEventWindow(CChar8 *first, CChar8 *second) const;

  // Version 0 when idle (nothing follows), else 1. A failed load leaves the state unchanged.
  Bool save(File &f) const;
  Bool load(File &f, const SkelInstance &instance);
};

} // namespace KV
