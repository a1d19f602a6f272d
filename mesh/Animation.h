// Animation: one key track per bone (found by bone name), root keys moving the whole object, named
// events, a length and two flags; its ".anim" file and AnimationStore; SkelAnim, the binding of an
// animation to one skeleton. Sections: records, Animation, SkelAnim, the store.
//
// An animation is written while it loads or is edited, then only read (AnimationStore's lock
// guards the store, not the animation).
#pragma once
#include "mesh/AnimationKeys.h"
#include "mesh/Skeleton.h"

namespace KV {

enum AnimationFlag : Byte {
  ANIM_LINEAR = 0x1, // linear interpolation instead of Hermite curves
  ANIM_LOOP = 0x2,
};

// --- records ---
struct AnimationTrack {
  AnimationKeys keys;
  Char8 name[SKEL_NAME] = {}; // the bone's
};

// Also the file record, 36 bytes.
struct AnimationEvent {
  Char8 name[SKEL_NAME] = {};
  Flt time = 0;
};
static_assert(sizeof(AnimationEvent) == 36, "an event record is 36 bytes");

// --- Animation ---
struct Animation {
  Mems<AnimationTrack> tracks;
  Mems<AnimationEvent> events;
  AnimationKeys root;
  Byte flags = 0;
  Flt length = 0; // seconds

  ~Animation();
  void del();
  Bool loop() const { return (flags & ANIM_LOOP) != 0; }
  Bool linear() const { return (flags & ANIM_LINEAR) != 0; }

  void setTrackCount(Int n);
  void setEventCount(Int n);
  Int trackIndex(CChar8 *name) const;
  AnimationTrack &getTrack(CChar8 *name); // appended when missing, the name cut to 31 characters
  void removeTrack(Int i);
  void removeEmptyTracks();
  void removeDuplicateTracks(); // the first track of each name stays

  // Whether an event of that name lies in [start, start + step); a looping animation wraps start.
  Bool eventInRange(CChar8 *name, Flt start, Flt step) const;
  // Whether [start, start + step] meets [first.time, second.time].
  Bool eventsOverlap(CChar8 *first, CChar8 *second, Flt start, Flt step) const;

  void setLoop(Bool loop);
  void applyLoopFlag(); // tangents for the current loop flag
  void rescaleLength(Flt length, Bool scaleKeys);
  void scalePositions(Flt f);
  void mirrorX();
  void transform(const Matrix3x3 &m, const Skeleton &skeleton, Bool useRootKeys);
  void rotateAndMirror(const Skeleton &skeleton, Bool useRootKeys);
  void convertRotations(const Skeleton &skeleton);
  void reduceKeys(Flt angle, Flt pos, Flt scale, Flt vec4, Bool removeEmpty);

  // ".anim" files, version 5 written. A load that fails leaves the animation empty.
  Bool save(File &f) const;
  Bool save(const Str &name) const; // replaces the file atomically
  Bool load(File &f);
  Bool loadFile(const Str &name);
};

// --- SkelAnim ---
// Lives in its skeleton's cache and holds a counted reference to its animation.
struct SkelAnim {
  Mems<Byte> boneOfTrack; // per track: the skeleton's bone, 255 = none
  Animation *animation = nullptr; // in AnimationStore when the cache made it

  SkelAnim() = default;
  SkelAnim(const SkelAnim &) = delete;
  SkelAnim &operator=(const SkelAnim &) = delete;
  ~SkelAnim();

  void create(const Skeleton &skeleton, Animation *animation);
  Int trackOfBone(Int bone) const;
  // The cache's loader: the animation of the element's name from AnimationStore (a missing file
  // ends the program there), bound to the skeleton user.
  static Bool load(SkelAnim &skelAnim, ResourceElm &elm, Ptr skeleton);

 private:
  Bool counted_ = false; // animation is a counted reference of AnimationStore
  void clear();
};

// --- the store ---
extern ResourceStoreOf<Animation> AnimationStore;

} // namespace KV
