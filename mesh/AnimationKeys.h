// The keys of one animated bone or of an animation's root: five time-sorted lists (orientations,
// rotations, positions, scales, four-component values), their tangents, sampling, reduction, the
// edits importers use, and their file blocks. Sections: key records, sampling, AnimationKeys.
//
// Plain data, no lock: an animation's keys are written while it loads or is edited, then only read.
#pragma once
#include "math/Matrix.h"
#include "misc/File.h"
#include "misc/Mems.h"

namespace KV {

struct Skeleton;

// --- key records ---
// Their memory images are their file records: floats only, no padding.
struct OrientKey {
  Flt time;
  Orientation orn, tan; // tan: tangents of dir and of perp
};
struct RotationKey {
  Flt time;
  Vec axis; // unit axis times the angle in radians
  Flt roll; // radians about the bone's rest direction
  Vec tanAxis;
  Flt tanRoll;
};
struct PositionKey {
  Flt time;
  Vec pos, tan; // offset from the rest position
};
struct ScaleKey {
  Flt time;
  Vec scale, tan; // factor 1 + s for s >= 0, 1 / (1 - s) below
};
struct Vec4Key {
  Flt time;
  Vec4 value, tan;
};
static_assert(sizeof(OrientKey) == 52 && sizeof(RotationKey) == 36 && sizeof(PositionKey) == 28 &&
                  sizeof(ScaleKey) == 28 && sizeof(Vec4Key) == 36,
              "key records are their file records");

// --- sampling ---
// One list sampled at time (already wrapped into [0, length) when looping).
struct KeySampling {
  Bool loop = false, linear = false;
  Flt length = 0, time = 0;
};

// --- AnimationKeys ---
struct AnimationKeys {
  Mems<OrientKey> orns;
  Mems<RotationKey> rots;
  Mems<PositionKey> poss;
  Mems<ScaleKey> scales;
  Mems<Vec4Key> vec4s;

  Bool empty() const { return !orns.count && !rots.count && !poss.count && !scales.count && !vec4s.count; }
  void del();

  // Each false when the list has no keys (out unchanged).
  Bool sample(Orientation &out, const KeySampling &s) const;
  Bool sample(Vec &axis, Flt &roll, const KeySampling &s) const; // rotations
  Bool samplePos(Vec &out, const KeySampling &s) const;
  Bool sampleScale(Vec &out, const KeySampling &s) const;
  Bool sample(Vec4 &out, const KeySampling &s) const;

  void computeTangents(Bool loop);
  void reduce(Flt angle, Flt pos, Flt scale, Flt vec4);
  // Rotation keys into orientation keys (bone -1: the root keys), posing as the rotations did.
  void convertRotations(const Skeleton &skeleton, Int bone, Bool loop);
  void scaleTime(Flt f);
  void scalePositions(Flt f);
  void mirrorX();
  void sortByTime();

  void removeOrientKey(Int i);
  void removeRotationKey(Int i);
  void removePositionKey(Int i);
  void removeScaleKey(Int i);
  void removeVec4Key(Int i);
  void setPositionCount(Int n) { poss.setNum(n); }

  // File blocks: the current one (five counts, then the five raw arrays), and the older ones.
  // A reader fails on a count whose keys are not all in the file, leaving the keys empty.
  Bool save(File &f) const;
  Bool loadBlock5(File &f);
  Bool loadBlock4(File &f); // no Vec4 keys; uniform scale keys
  Bool loadBlock3(File &f); // orientations, rotations and positions only
};

} // namespace KV
