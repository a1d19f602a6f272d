// Animation playback state: binding, fading, events, the saved form.
#include "mesh/AnimationState.h"

#include "misc/Clock.h"

namespace KV {

// Binding looks the animation up in the skeleton instance after clearing the old state. fadeIn,
// meant for each frame, raises blend first and moves time only at full weight, leaving prevTime
// and step as the window the event tests read; fadeOut drops the binding at zero. The saved form
// holds the animation's file name instead of the pointer, so loading needs an instance to bind it
// again.
void AnimationState::reset() { *this = AnimationState(); }

void AnimationState::bind(const SkelInstance &instance, const Str &animation) {
  reset();
  skelAnim = instance.skelAnim(animation);
}

Bool AnimationState::fadeIn(Flt blendSpeed, Flt timeSpeed) {
  if (!skelAnim) return false;
  const Flt dt = Clock.gameDelta;
  blend += dt * blendSpeed;
  if (blend < 1) return true;
  // The frame that reaches full weight already plays: blend 0.9 with dt 0.1 and blendSpeed 2 gives
  // 1.1, is cut to 1, and time moves by 0.1 * timeSpeed.
  blend = 1;
  prevTime = time;
  step = dt * timeSpeed;
  time += step;
  return time < (skelAnim->animation ? skelAnim->animation->length : 0);
}

Bool AnimationState::fadeOut(Flt blendSpeed) {
  if (!skelAnim) return false;
  blend -= Clock.gameDelta * blendSpeed;
  if (blend > 0) return true;
  blend = 0;
  skelAnim = nullptr;
  return false;
}

Bool AnimationState::hitEvent(CChar8 *name) const {
  return skelAnim && blend >= 1 && skelAnim->animation && skelAnim->animation->eventInRange(name, prevTime, step);
}

Bool AnimationState::inEventWindow(CChar8 *first, CChar8 *second) const {
  return skelAnim && blend >= 1 && skelAnim->animation &&
         skelAnim->animation->eventsOverlap(first, second, prevTime, step);
}

Bool AnimationState::save(File &f) const {
  if (!skelAnim) {
    f.putVarUInt(0);
    return true;
  }
  CChar *name = skelAnim->animation ? AnimationStore.fileName(skelAnim->animation) : nullptr;
  f.putVarUInt(1);
  f.putStr(name ? name : u"");
  f.put(blend).put(time).put(prevTime).put(step);
  return true;
}

Bool AnimationState::load(File &f, const SkelInstance &instance) {
  UInt version;
  if (!f.getVarUInt(version)) return false;
  if (version == 0) {
    reset();
    return true;
  }
  if (version != 1) return false;
  Str name;
  Flt v[4];
  // Read into locals first, so a short file returns before a member has changed.
  if (!f.getStr(name) || !f.get(v, Int(sizeof(v)))) return false;
  skelAnim = instance.skelAnim(name);
  blend = v[0];
  time = v[1];
  prevTime = v[2];
  step = v[3];
  return true;
}

} // namespace KV
