// The keys of one animated bone or of an animation's root: five time-sorted lists (orientations,
// rotations, positions, scales, four-component values), their tangents, sampling, reduction, the
// edits importers use, and their file blocks. Sections: key records, sampling, AnimationKeys.
//
// Plain data, no lock: an animation's keys are written while it loads or is edited, then only read.
#pragma once
#include "math/Matrix.h"
#include "math/ScalarVec.h"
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

// --- sampling, inline: a pose samples them for every bone of every blended animation ---
namespace KeySamplingDetail {

enum KeySegment { SEG_NONE, SEG_KEY, SEG_BETWEEN };

// SEG_KEY: k[s] as stored; SEG_BETWEEN: from k[s] to k[r] at frac. Unsorted times still give
// indexes inside the list.
template <typename K> KeySegment FindSegment(const K *k, Int n, const KeySampling &p, Int &s, Int &r, Flt &frac) {
  if (n <= 0) return SEG_NONE;
  if (n == 1) {
    s = 0;
    return SEG_KEY;
  }
  const Flt t = p.time, first = k[0].time, last = k[n - 1].time;
  if (!p.loop) {
    if (t <= first) {
      s = 0;
      return SEG_KEY;
    }
    if (t >= last) {
      s = n - 1;
      return SEG_KEY;
    }
  } else if (t <= first || t >= last) { // the segment across the end of the loop
    s = n - 1;
    r = 0;
    Flt span = p.length - last + first;
    frac = span == 0 ? 0 : (t >= last ? (t - last) / span : (p.length - last + t) / span);
    return SEG_BETWEEN;
  }
  Int lo = 1, hi = n - 1; // the first key later than t
  while (lo < hi) {
    Int mid = (lo + hi) >> 1;
    if (k[mid].time > t) hi = mid;
    else lo = mid + 1;
  }
  s = lo - 1;
  r = lo;
  Flt d = k[r].time - k[s].time;
  frac = d == 0 ? 0 : (t - k[s].time) / d;
  return SEG_BETWEEN;
}

template <typename V> [[gnu::always_inline]] inline V Blend(const V &a, const V &b, const V &ta, const V &tb, Flt f, Bool linear) {
  if (linear) return a + (b - a) * f;
  return Hermite(a, b, f, ta, tb);
}
inline Flt BlendFlt(Flt a, Flt b, Flt ta, Flt tb, Flt f, Bool linear) {
  if (linear) return a + (b - a) * f;
  Flt f2 = f * f, f3 = f2 * f;
  return a * (1 + 2 * f3 - 3 * f2) + b * (3 * f2 - 2 * f3) + ta * (f3 - 2 * f2 + f) + tb * (f3 - f2);
}

} // namespace KeySamplingDetail

inline Bool AnimationKeys::sample(Orientation &out, const KeySampling &p) const {
  Int s = 0, r = 0;
  Flt f = 0;
  switch (KeySamplingDetail::FindSegment(orns.data, orns.count, p, s, r, f)) {
    case KeySamplingDetail::SEG_NONE: return false;
    case KeySamplingDetail::SEG_KEY: out = orns[s].orn; return true;
    case KeySamplingDetail::SEG_BETWEEN: break;
  }
  const OrientKey &a = orns[s], &b = orns[r];
  out.dir = KeySamplingDetail::Blend(a.orn.dir, b.orn.dir, a.tan.dir, b.tan.dir, f, p.linear);
  out.perp = KeySamplingDetail::Blend(a.orn.perp, b.orn.perp, a.tan.perp, b.tan.perp, f, p.linear);
  out.orthonormalize();
  return true;
}

inline Bool AnimationKeys::sample(Vec &axis, Flt &roll, const KeySampling &p) const {
  Int s = 0, r = 0;
  Flt f = 0;
  switch (KeySamplingDetail::FindSegment(rots.data, rots.count, p, s, r, f)) {
    case KeySamplingDetail::SEG_NONE: return false;
    case KeySamplingDetail::SEG_KEY:
      axis = rots[s].axis;
      roll = rots[s].roll;
      return true;
    case KeySamplingDetail::SEG_BETWEEN: break;
  }
  const RotationKey &a = rots[s], &b = rots[r];
  axis = KeySamplingDetail::Blend(a.axis, b.axis, a.tanAxis, b.tanAxis, f, p.linear);
  roll = KeySamplingDetail::BlendFlt(a.roll, b.roll, a.tanRoll, b.tanRoll, f, p.linear);
  return true;
}

inline Bool AnimationKeys::samplePos(Vec &out, const KeySampling &p) const {
  Int s = 0, r = 0;
  Flt f = 0;
  switch (KeySamplingDetail::FindSegment(poss.data, poss.count, p, s, r, f)) {
    case KeySamplingDetail::SEG_NONE: return false;
    case KeySamplingDetail::SEG_KEY: out = poss[s].pos; return true;
    case KeySamplingDetail::SEG_BETWEEN: break;
  }
  out = KeySamplingDetail::Blend(poss[s].pos, poss[r].pos, poss[s].tan, poss[r].tan, f, p.linear);
  return true;
}

inline Bool AnimationKeys::sampleScale(Vec &out, const KeySampling &p) const {
  Int s = 0, r = 0;
  Flt f = 0;
  switch (KeySamplingDetail::FindSegment(scales.data, scales.count, p, s, r, f)) {
    case KeySamplingDetail::SEG_NONE: return false;
    case KeySamplingDetail::SEG_KEY: out = scales[s].scale; return true;
    case KeySamplingDetail::SEG_BETWEEN: break;
  }
  out = KeySamplingDetail::Blend(scales[s].scale, scales[r].scale, scales[s].tan, scales[r].tan, f, p.linear);
  return true;
}

inline Bool AnimationKeys::sample(Vec4 &out, const KeySampling &p) const {
  Int s = 0, r = 0;
  Flt f = 0;
  switch (KeySamplingDetail::FindSegment(vec4s.data, vec4s.count, p, s, r, f)) {
    case KeySamplingDetail::SEG_NONE: return false;
    case KeySamplingDetail::SEG_KEY: out = vec4s[s].value; return true;
    case KeySamplingDetail::SEG_BETWEEN: break;
  }
  out = KeySamplingDetail::Blend(vec4s[s].value, vec4s[r].value, vec4s[s].tan, vec4s[r].tan, f, p.linear);
  return true;
}

} // namespace KV
