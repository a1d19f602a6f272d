// Animation keys: segment lookup and interpolation, tangents, reduction, rotation conversion,
// edits, file blocks.
#include "mesh/AnimationKeys.h"

#include "math/ScalarVec.h"
#include "mesh/Skeleton.h"

#include <algorithm>
#include <cstring>

namespace KV {

namespace {

// --- tangents ---
// prev and next of key i, or false for the ends of an open list.
inline Bool Neighbours(Int i, Int n, Bool loop, Int &prev, Int &next) {
  // In a loop, key 0 follows key n - 1 and the last key precedes key 0. A single looping key is
  // its own neighbour on both sides.
  prev = i - 1;
  next = i + 1;
  if (prev < 0) {
    if (!loop) return false;
    prev = n - 1;
  }
  if (next == n) {
    if (!loop) return false;
    next = 0;
  }
  return true;
}

// --- reduction ---
// The reduction walk over a list, compacting in place; dist(a, b) compares against tol.
template <typename K, typename D> void ReduceList(Mems<K> &list, Flt tol, D dist, const K *neutral) {
  K *k = list.data;
  Int n = list.count;
  auto remove = [&](Int i) {
    std::memmove(static_cast<void *>(k + i), k + i + 1, size_t(n - i - 1) * sizeof(K));
    n--;
  };
  // The first and last keys are not candidates here. After a removal the next key has slid into
  // slot i, so i advances only when a key is kept.
  for (Int i = 1; i < n - 1;) {
    Flt e = Max(dist(k[i], k[i - 1]), dist(k[i], k[i + 1]));
    // Looking two keys away keeps slow ramps. For values 0, 1, 2, 3 and tolerance 1, each inner
    // key is within 1 of its direct neighbours but 2 from a key further off, so both stay.
    if (i >= 2) e = Max(e, dist(k[i], k[i - 2]));
    if (i + 2 < n) e = Max(e, dist(k[i], k[i + 2]));
    if (e <= tol) remove(i);
    else i++;
  }
  // An inner key may have been kept only for a second neighbour that was removed later, so it is
  // tested again. These three tests run in falling order, so a constant list can shrink from three
  // keys to one, and to none if it equals the neutral value.
  if (n == 3 && Max(dist(k[0], k[1]), dist(k[1], k[2])) <= tol) remove(1);
  if (n == 2 && dist(k[0], k[1]) <= tol) remove(1);
  if (n == 1 && neutral && dist(k[0], *neutral) <= tol) remove(0);
  list.setNum(n);
}

inline Flt MaxAbsDiff(const Vec &a, const Vec &b) {
  return Max(Abs(a.x - b.x), Max(Abs(a.y - b.y), Abs(a.z - b.z)));
}
inline Flt MaxAbsDiff(const Vec4 &a, const Vec4 &b) {
  return Max(Max(Abs(a.x - b.x), Abs(a.y - b.y)), Max(Abs(a.z - b.z), Abs(a.w - b.w)));
}

template <typename K> void RemoveAt(Mems<K> &list, Int i) {
  if (i < 0 || i >= list.count) return;
  // Keys are plain values that own no memory, so overwriting the removed one is enough.
  std::memmove(static_cast<void *>(list.data + i), list.data + i + 1, size_t(list.count - i - 1) * sizeof(K));
  list.setNum(list.count - 1);
}

template <typename K> void SortList(Mems<K> &list) {
  // The order of keys with equal times is not preserved. Tangents come from neighbours, so they
  // need computeTangents after a change of order.
  std::sort(list.data, list.data + list.count, [](const K &a, const K &b) { return a.time < b.time; });
}

// --- file blocks ---
template <typename K> Bool PutRaw(File &f, const Mems<K> &list) {
  return f.put(list.data, list.count * Int(sizeof(K)));
}
template <typename K> Bool GetRaw(File &f, Mems<K> &list, Int n) {
  // Does not check the size itself; callers compare the byte total with what is left in the file
  // first.
  list.setNum(n);
  return f.get(list.data, n * Int(sizeof(K)));
}

} // namespace

void AnimationKeys::del() {
  orns.del();
  rots.del();
  poss.del();
  scales.del();
  vec4s.del();
}

// --- tangents ---
void AnimationKeys::computeTangents(Bool loop) {
  // Each list is handled separately, since the lists may differ in length and key times.
  Int prev, next;
  for (Int i = 0, n = orns.count; i < n; i++) {
    OrientKey &k = orns[i];
    if (!Neighbours(i, n, loop, prev, next)) {
      k.tan.zero();
      continue;
    }
    k.tan.dir = TangentDir(orns[prev].orn.dir, orns[next].orn.dir);
    k.tan.perp = TangentDir(orns[prev].orn.perp, orns[next].orn.perp);
  }
  for (Int i = 0, n = rots.count; i < n; i++) {
    RotationKey &k = rots[i];
    if (!Neighbours(i, n, loop, prev, next)) {
      k.tanAxis = Vec(0, 0, 0);
      k.tanRoll = 0;
      continue;
    }
    k.tanAxis = Tangent(rots[prev].axis, rots[next].axis);
    // Half the difference of the neighbours: rolls of 0.2 and 0.6 give 0.2. Key times play no
    // part.
    k.tanRoll = (rots[next].roll - rots[prev].roll) * 0.5f;
  }
  for (Int i = 0, n = poss.count; i < n; i++)
    poss[i].tan = Neighbours(i, n, loop, prev, next) ? Tangent(poss[prev].pos, poss[next].pos) : Vec(0, 0, 0);
  for (Int i = 0, n = scales.count; i < n; i++)
    scales[i].tan = Neighbours(i, n, loop, prev, next) ? Tangent(scales[prev].scale, scales[next].scale) : Vec(0, 0, 0);
  for (Int i = 0, n = vec4s.count; i < n; i++)
    vec4s[i].tan = Neighbours(i, n, loop, prev, next) ? Tangent(vec4s[prev].value, vec4s[next].value) : Vec4(0, 0, 0, 0);
}

// --- reduction ---
void AnimationKeys::reduce(Flt angle, Flt pos, Flt scale, Flt vec4) {
  const PositionKey noPos = {0, Vec(0, 0, 0), Vec(0, 0, 0)};
  // Distance2 is a squared distance, so the tolerance is squared to match: 0.1 compares as 0.01.
  ReduceList(poss, pos * pos, [](const PositionKey &a, const PositionKey &b) { return Distance2(a.pos, b.pos); },
             &noPos);
  ReduceList(orns, angle,
             [](const OrientKey &a, const OrientKey &b) {
               // Both directions must be within the angle; a pure roll about dir shows only in
               // perp.
               return Max(AngleBetween(a.orn.dir, b.orn.dir), AngleBetween(a.orn.perp, b.orn.perp));
             },
             static_cast<const OrientKey *>(nullptr));
  const ScaleKey noScale = {0, Vec(0, 0, 0), Vec(0, 0, 0)};
  ReduceList(scales, scale, [](const ScaleKey &a, const ScaleKey &b) { return MaxAbsDiff(a.scale, b.scale); },
             &noScale);
  // The neutral value is one here, matching what a cleared pose holds; for positions and scales it
  // is zero.
  const Vec4Key noVec4 = {0, Vec4(1, 1, 1, 1), Vec4(0, 0, 0, 0)};
  ReduceList(vec4s, vec4, [](const Vec4Key &a, const Vec4Key &b) { return MaxAbsDiff(a.value, b.value); }, &noVec4);
}

// --- rotation conversion ---
void AnimationKeys::convertRotations(const Skeleton &skeleton, Int bone, Bool loop) {
  if (!rots.count) return;
  const Bool root = bone < 0;
  // An unknown bone leaves the rotation keys as they are, because its rest orientation is needed
  // to convert them.
  if (!root && bone >= skeleton.bones.count) return;
  // Orientation keys already in the list are replaced, one for each rotation key.
  orns.setNum(rots.count);
  for (Int i = 0; i < rots.count; i++) {
    const RotationKey &r = rots[i];
    OrientKey &o = orns[i];
    o.time = r.time;
    Vec a = r.axis;
    // The axis holds the angle as its length: (0, 0, 0.5) becomes the unit Z axis and an angle of
    // 0.5.
    Flt angle = a.normalize();
    if (root) {
      Matrix3x3 m;
      // The roll comes first, about the unturned Z axis; the turn then carries it along. Swapped,
      // the roll would no longer be about the object's own direction.
      m.setRotateZ(r.roll).rotate(a, angle);
      o.orn = Orientation(m.z, m.y);
    } else {
      const SkeletonBone &b = skeleton.bones[bone];
      const Bool hasParent = b.parent < skeleton.bones.count;
      Matrix3x3 p;
      if (hasParent) {
        p = Matrix3x3::fromOrientation(skeleton.bones[b.parent]);
        // The key's axis is relative to the parent's rest orientation, while b.dir and b.perp are
        // not, so the axis is moved into their space before they are combined.
        a.mul3x3(p);
      }
      Matrix3x3 m;
      m.setRotate(b.dir, r.roll).rotate(a, angle);
      o.orn = Orientation(b.dir, b.perp);
      o.orn.mul(m);
      // Takes the parent's rest orientation out again, so the stored key is relative to the
      // parent.
      if (hasParent) o.orn.div3x3(p);
    }
    o.tan.zero();
  }
  // With the old keys gone, a second call returns at the first test instead of converting twice.
  rots.del();
  computeTangents(loop);
}

// --- edits ---
void AnimationKeys::scaleTime(Flt f) {
  // Only times change. Tangents are built from key values without times, so they remain valid.
  for (Int i = 0; i < orns.count; i++) orns[i].time *= f;
  for (Int i = 0; i < rots.count; i++) rots[i].time *= f;
  for (Int i = 0; i < poss.count; i++) poss[i].time *= f;
  for (Int i = 0; i < scales.count; i++) scales[i].time *= f;
  for (Int i = 0; i < vec4s.count; i++) vec4s[i].time *= f;
}

void AnimationKeys::scalePositions(Flt f) {
  for (Int i = 0; i < poss.count; i++) {
    poss[i].pos *= f;
    // Tangents are linear in the positions, so scaling them by the same factor avoids a rebuild
    // that would need the loop flag.
    poss[i].tan *= f;
  }
}

void AnimationKeys::mirrorX() {
  for (Int i = 0; i < orns.count; i++) {
    OrientKey &k = orns[i];
    k.orn.dir.x = -k.orn.dir.x;
    k.orn.perp.x = -k.orn.perp.x;
    k.tan.dir.x = -k.tan.dir.x;
    k.tan.perp.x = -k.tan.perp.x;
  }
  for (Int i = 0; i < rots.count; i++) {
    RotationKey &k = rots[i];
    // A mirrored turn runs the other way, so an axis keeps x and negates y and z, unlike a
    // direction, which negates x: (0, 0, 0.5) becomes (0, 0, -0.5). The roll changes sign for the
    // same reason.
    k.axis.y = -k.axis.y;
    k.axis.z = -k.axis.z;
    k.roll = -k.roll;
    k.tanAxis.y = -k.tanAxis.y;
    k.tanAxis.z = -k.tanAxis.z;
    k.tanRoll = -k.tanRoll;
  }
  for (Int i = 0; i < poss.count; i++) {
    poss[i].pos.x = -poss[i].pos.x;
    poss[i].tan.x = -poss[i].tan.x;
  }
}

void AnimationKeys::sortByTime() {
  SortList(orns);
  SortList(rots);
  SortList(poss);
  SortList(scales);
  SortList(vec4s);
}

// Removing a key leaves its neighbours' tangents as they were, so computeTangents has to follow
// where they matter.
void AnimationKeys::removeOrientKey(Int i) { RemoveAt(orns, i); }
void AnimationKeys::removeRotationKey(Int i) { RemoveAt(rots, i); }
void AnimationKeys::removePositionKey(Int i) { RemoveAt(poss, i); }
void AnimationKeys::removeScaleKey(Int i) { RemoveAt(scales, i); }
void AnimationKeys::removeVec4Key(Int i) { RemoveAt(vec4s, i); }

// --- file blocks ---
Bool AnimationKeys::save(File &f) const {
  // The order of counts and lists is the file layout that loadBlock5 reads back. Some counts may
  // already be written when a later one is too large, so the output is unusable after false.
  const Int counts[5] = {orns.count, rots.count, poss.count, scales.count, vec4s.count};
  for (Int c : counts) {
    if (c > 0xFFFF) return false; // the file counts keys in 16 bits
    f.put(UShort(c));
  }
  return PutRaw(f, orns) && PutRaw(f, rots) && PutRaw(f, poss) && PutRaw(f, scales) && PutRaw(f, vec4s);
}

Bool AnimationKeys::loadBlock5(File &f) {
  del();
  UShort n[5];
  if (!f.get(n, Int(sizeof(n)))) return false;
  // The factors are the key sizes in the file: an orientation key is a time, two vectors and their
  // two tangents, 4 + 24 + 24 = 52 bytes.
  Long bytes = Long(n[0]) * 52 + Long(n[1]) * 36 + Long(n[2]) * 28 + Long(n[3]) * 28 + Long(n[4]) * 36;
  if (bytes > f.left() || !GetRaw(f, orns, n[0]) || !GetRaw(f, rots, n[1]) || !GetRaw(f, poss, n[2]) ||
      !GetRaw(f, scales, n[3]) || !GetRaw(f, vec4s, n[4])) {
    // A later list can fail after earlier ones were read; all are dropped so that no partial block
    // remains.
    del();
    return false;
  }
  return true;
}

Bool AnimationKeys::loadBlock4(File &f) {
  del();
  UShort n[4];
  if (!f.get(n, Int(sizeof(n)))) return false;
  Long bytes = Long(n[0]) * 52 + Long(n[1]) * 36 + Long(n[2]) * 28 + Long(n[3]) * 12;
  if (bytes > f.left() || !GetRaw(f, orns, n[0]) || !GetRaw(f, rots, n[1]) || !GetRaw(f, poss, n[2])) {
    del();
    return false;
  }
  scales.setNum(n[3]);
  for (Int i = 0; i < n[3]; i++) {
    Flt v[3];
    if (!f.get(v, Int(sizeof(v)))) {
      del();
      return false;
    }
    scales[i].time = v[0];
    // This version stores one scale and one tangent per key, 12 bytes with the time; each is
    // spread over three axes, so 0.2 becomes (0.2, 0.2, 0.2).
    scales[i].scale = Vec(v[1], v[1], v[1]);
    scales[i].tan = Vec(v[2], v[2], v[2]);
  }
  return true;
}

Bool AnimationKeys::loadBlock3(File &f) {
  del();
  UShort n[3];
  if (!f.get(n, Int(sizeof(n)))) return false;
  // This version has no scale or vec4 keys; those lists stay empty from del.
  Long bytes = Long(n[0]) * 52 + Long(n[1]) * 36 + Long(n[2]) * 28;
  if (bytes > f.left() || !GetRaw(f, orns, n[0]) || !GetRaw(f, rots, n[1]) || !GetRaw(f, poss, n[2])) {
    del();
    return false;
  }
  return true;
}

} // namespace KV
