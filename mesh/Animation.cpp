// Animation: tracks and events, event queries, whole-animation edits, the ".anim" file; SkelAnim.
#include "mesh/Animation.h"

#include "math/Scalar.h"
#include "misc/FileSystem.h"
#include "misc/Text.h"

#include <cstring>

namespace KV {

namespace {

constexpr Char8 ANIM_MAGIC[4] = {'A', 'N', 'I', 'M'};
constexpr UInt ANIM_VERSION = 5;

// Clears the whole buffer first, because save writes all SKEL_NAME bytes of a name. The copy stops
// one short of the end, so the name stays terminated; a null source gives an empty name.
void SetName(Char8 (&dest)[SKEL_NAME], CChar8 *src) {
  std::memset(dest, 0, sizeof(dest));
  if (!src) return;
  for (Int i = 0; i < SKEL_NAME - 1 && src[i]; i++) dest[i] = src[i];
}

// Elements move as raw bytes (Mems' own rule): the removed one is rotated to the end and dropped.
template <typename T> void RemoveRelocating(Mems<T> &list, Int i) {
  if (i < 0 || i >= list.count) return;
  alignas(T) Byte removed[sizeof(T)];
  std::memcpy(removed, static_cast<void *>(&list[i]), sizeof(T));
  std::memmove(static_cast<void *>(list.data + i), list.data + i + 1, size_t(list.count - i - 1) * sizeof(T));
  // With the removed element's bytes parked in the last slot, setNum drops exactly that element.
  // Removing A from A, B, C leaves B, C, A and then drops A; without this step the drop would hit
  // a second copy of C, whose key lists the moved C still uses.
  std::memcpy(static_cast<void *>(&list[list.count - 1]), removed, sizeof(T));
  list.setNum(list.count - 1);
}

// A looping animation of length 0 plays unlooped: its time wrap would divide by zero.
inline Bool Wraps(const Animation &a) { return a.loop() && a.length > 0; }

// Brings start into one loop, then steps back a loop if it lies past the event, so for event times
// from 0 up the result is never after the event. With length 2, start 3.9 and an event at 0.05,
// 3.9 becomes 1.9 and then -0.1. Length must be above 0, which Wraps checks.
inline Flt WrapStart(Flt start, Flt length, Flt eventTime) {
  start -= length * FloorValue(start / length);
  if (start > eventTime) start -= length;
  return start;
}

template <typename K> Bool GetKeys(File &f, Mems<K> &list, Int n) {
  // Checked before the list grows, so a damaged count fails here instead of allocating for keys
  // the file cannot hold.
  if (Long(n) * Long(sizeof(K)) > f.left()) return false;
  list.setNum(n);
  return f.get(list.data, n * Int(sizeof(K)));
}

// A track of versions 0 to 2: its counts and a 16-character name before the keys.
Bool LoadOldTrack(File &f, AnimationTrack &t, UInt version) {
  UShort orns = 0, rots = 0, poss = 0;
  Bool ok = f.get(&orns, 2);
  // A count the version does not store stays 0 and gives an empty list: version 0 has orientation
  // keys only, version 1 adds positions, version 2 also rotations.
  if (version == 2) ok = ok && f.get(&rots, 2) && f.get(&poss, 2);
  if (version == 1) ok = ok && f.get(&poss, 2);
  ok = ok && f.get(t.name, 16);
  t.name[SKEL_NAME - 1] = 0;
  return ok && GetKeys(f, t.keys.orns, orns) && GetKeys(f, t.keys.rots, rots) && GetKeys(f, t.keys.poss, poss);
}

} // namespace

// --- life ---
Animation::~Animation() {
  events.del();
  root.del();
  tracks.del();
}

void Animation::del() {
  tracks.del();
  events.del();
  root.del();
  flags = 0;
  length = 0;
}

// --- tracks ---
void Animation::setTrackCount(Int n) { tracks.setNum(n); }
void Animation::setEventCount(Int n) { events.setNum(n); }

// Searches from the end, so of several tracks with one name the last is found.
Int Animation::trackIndex(CChar8 *name) const {
  for (Int i = tracks.count - 1; i >= 0; i--)
    if (EqualText(tracks[i].name, name, false)) return i;
  return -1;
}

// The reference points into the track list, so it must not be kept across calls that add or remove
// tracks.
AnimationTrack &Animation::getTrack(CChar8 *name) {
  Int i = trackIndex(name);
  if (i >= 0) return tracks[i];
  tracks.setNum(tracks.count + 1);
  AnimationTrack &t = tracks[tracks.count - 1];
  SetName(t.name, name);
  return t;
}

void Animation::removeTrack(Int i) { RemoveRelocating(tracks, i); }

void Animation::removeEmptyTracks() {
  // Runs backward because a removal shifts the later tracks down, and a forward walk would skip
  // one.
  for (Int i = tracks.count - 1; i >= 0; i--)
    if (tracks[i].keys.empty()) removeTrack(i);
}

void Animation::removeDuplicateTracks() {
  for (Int i = tracks.count - 1; i >= 1; i--)
    for (Int j = 0; j < i; j++)
      if (EqualText(tracks[i].name, tracks[j].name, false)) {
        removeTrack(i);
        // Index i now names another track or none, so the comparison has to stop here.
        break;
      }
}

// --- events ---
Bool Animation::eventInRange(CChar8 *name, Flt start, Flt step) const {
  for (Int i = events.count - 1; i >= 0; i--) {
    const AnimationEvent &e = events[i];
    if (!EqualText(e.name, name, false)) continue;
    // With a loop of length 2, start 1.9, step 0.2 and an event at 0.05, s is -0.1 and the range
    // ends at 0.1, so the event past the seam is found.
    Flt s = Wraps(*this) ? WrapStart(start, length, e.time) : start;
    if (s <= e.time && e.time < s + step) return true;
  }
  return false;
}

Bool Animation::eventsOverlap(CChar8 *first, CChar8 *second, Flt start, Flt step) const {
  const AnimationEvent *a = nullptr, *b = nullptr;
  for (Int i = events.count - 1; i >= 0 && !(a && b); i--) {
    if (!a && EqualText(events[i].name, first, false)) a = &events[i];
    if (!b && EqualText(events[i].name, second, false)) b = &events[i];
  }
  if (!a || !b) return false;
  // Start is wrapped against the second event, so in a loop the end of the step decides. With
  // length 2, events at 0.5 and 1.0 and step 0.1, start 1.9 becomes -0.1 and ends at 0, a miss;
  // start 2.6 becomes 0.6 and overlaps.
  if (Wraps(*this)) start = WrapStart(start, length, b->time);
  return start <= b->time && start + step >= a->time;
}

// --- edits ---
void Animation::setLoop(Bool on) {
  if (on == loop()) return;
  flags ^= ANIM_LOOP;
  applyLoopFlag();
}

// Rebuilds the tangents of all keys, replacing stored ones: the end keys have zero tangents in an
// open animation and reach across the seam in a loop.
void Animation::applyLoopFlag() {
  root.computeTangents(loop());
  for (Int i = 0; i < tracks.count; i++) tracks[i].keys.computeTangents(loop());
}

void Animation::rescaleLength(Flt newLength, Bool scaleKeys) {
  if (scaleKeys) {
    // Going from length 2 to 3 gives 1.5 and moves a key at 1.0 to 1.5. A length of about zero has
    // no usable ratio, so all times become 0.
    Flt f = length > EPS ? newLength / length : 0;
    root.scaleTime(f);
    for (Int i = 0; i < tracks.count; i++) tracks[i].keys.scaleTime(f);
    for (Int i = 0; i < events.count; i++) events[i].time *= f;
  }
  length = newLength;
}

void Animation::scalePositions(Flt f) {
  root.scalePositions(f);
  for (Int i = 0; i < tracks.count; i++) tracks[i].keys.scalePositions(f);
}

void Animation::mirrorX() {
  root.mirrorX();
  for (Int i = 0; i < tracks.count; i++) tracks[i].keys.mirrorX();
}

void Animation::transform(const Matrix3x3 &m, const Skeleton &skeleton, Bool useRootKeys) {
  const Flt scale = m.meanScale();
  // Orientations and rotation axes take the normalized matrix, because scale belongs only in
  // positions; an axis also carries its angle as its length.
  Matrix3x3 n = m;
  n.normalize();
  const Bool hasRoot = root.orns.count > 0;
  if (!hasRoot && useRootKeys) {
    Int roots = 0, keyed = 0;
    for (Int i = 0; i < skeleton.bones.count; i++) {
      const SkeletonBone &b = skeleton.bones[i];
      // A parent index outside the bone list marks a bone without a parent.
      if (b.parent < skeleton.bones.count) continue;
      roots++;
      Int t = trackIndex(b.name);
      if (t >= 0 && tracks[t].keys.orns.count) keyed++;
    }
    // If the only root bone has orientation keys, or there is no root bone, the turn needs no root
    // key and the branch below puts it into the bone tracks. Two root bones, or one without
    // orientation keys, still get a root key.
    if (!roots || (roots == 1 && keyed == 1)) useRootKeys = false;
  }
  for (Int i = 0; i < root.poss.count; i++) root.poss[i].pos.mul3x3(m);
  if (hasRoot || useRootKeys) {
    if (!root.orns.count) {
      // One identity key at time 0 gives the turn something to multiply.
      root.orns.setNum(1);
      OrientKey &k = root.orns[0];
      k.time = 0;
      k.orn.identity();
      k.tan.zero();
    }
    for (Int i = 0; i < root.orns.count; i++) root.orns[i].orn.mul(n);
    // The root keys carry the turn here, so bone positions take only the size change; turning them
    // too would apply it twice.
    for (Int t = 0; t < tracks.count; t++)
      for (Int i = 0; i < tracks[t].keys.poss.count; i++) tracks[t].keys.poss[i].pos *= scale;
  } else {
    for (Int t = 0; t < tracks.count; t++) {
      AnimationKeys &k = tracks[t].keys;
      Int bone = skeleton.boneIndex(tracks[t].name);
      // Child bones get the turn through their root bone, and tracks without a bone in this
      // skeleton have no place in the hierarchy; both are only scaled.
      if (bone < 0 || skeleton.bones[bone].parent < skeleton.bones.count) {
        for (Int i = 0; i < k.poss.count; i++) k.poss[i].pos *= scale;
        continue;
      }
      for (Int i = 0; i < k.orns.count; i++) k.orns[i].orn.mul(n);
      for (Int i = 0; i < k.rots.count; i++) k.rots[i].axis.mulKeepLength(n);
      for (Int i = 0; i < k.poss.count; i++) k.poss[i].pos.mul3x3(m);
    }
  }
  // The loops above changed values but not tangents, so these are rebuilt from the new values.
  applyLoopFlag();
}

void Animation::rotateAndMirror(const Skeleton &skeleton, Bool useRootKeys) {
  Flt s, c;
  SinCos(s, c, -1.5707964f);
  // A quarter turn about the X axis. It goes before the mirroring, which flips the tangents that
  // transform has just rebuilt.
  transform(Matrix3x3(Vec(1, 0, 0), Vec(0, c, s), Vec(0, -s, c)), skeleton, useRootKeys);
  root.mirrorX();
  for (Int i = 0; i < tracks.count; i++) tracks[i].keys.mirrorX();
}

void Animation::convertRotations(const Skeleton &skeleton) {
  SkelAnim bound;
  // A temporary binding made by create is not counted, so its destructor does not release this
  // animation from the store.
  bound.create(skeleton, this);
  root.convertRotations(skeleton, -1, loop());
  for (Int i = 0; i < tracks.count; i++)
    if (bound.boneOfTrack[i] != BONE_NONE) tracks[i].keys.convertRotations(skeleton, bound.boneOfTrack[i], loop());
}

void Animation::reduceKeys(Flt angle, Flt pos, Flt scale, Flt vec4, Bool removeEmpty) {
  root.reduce(angle, pos, scale, vec4);
  for (Int i = 0; i < tracks.count; i++) tracks[i].keys.reduce(angle, pos, scale, vec4);
  // Removing tracks shifts the indices of later ones, so a SkelAnim bound before this needs create
  // again.
  if (removeEmpty) removeEmptyTracks();
}

// --- files ---
Bool Animation::save(File &f) const {
  if (tracks.count > 0xFFFF || events.count > 0xFFFF) return false;
  f.put(ANIM_MAGIC, 4);
  f.putVarUInt(ANIM_VERSION);
  f.put(UShort(tracks.count)).put(UShort(events.count)).put(UShort(flags)).put(length);
  Bool ok = root.save(f);
  for (Int i = 0; i < tracks.count && ok; i++) ok = f.put(tracks[i].name, SKEL_NAME) && tracks[i].keys.save(f);
  for (Int i = 0; i < events.count && ok; i++) ok = f.put(events[i].name, SKEL_NAME) && f.put(&events[i].time, 4);
  return ok;
}

Bool Animation::save(const Str &name) const {
  File f;
  f.writeMemory();
  // The data is built in memory first, so a failed save returns before the existing file is
  // touched.
  if (!save(f)) return false;
  return FileReplace(f, name, nullptr, Str());
}

Bool Animation::load(File &f) {
  del();
  Char8 magic[4];
  UInt version = 0;
  if (!f.get(magic, 4) || std::memcmp(magic, ANIM_MAGIC, 4) != 0 || !f.getVarUInt(version) || version > ANIM_VERSION)
    return false;
  // Versions 0 and 1 have one more byte before the counts; it is discarded.
  if (version <= 1 && !f.skip(1)) return false;
  UShort head[3];
  Flt len;
  if (!f.get(head, 6) || !f.get(&len, 4)) return false;
  // Every track and event takes at least these bytes: counts past what is left are damage.
  static const Int trackBytes[6] = {18, 20, 22, 38, 40, 42}, blockBytes[6] = {0, 0, 0, 6, 8, 10};
  const Long eventBytes = version >= 3 ? 36 : 20;
  // The version was limited above, so it is a valid index here. In version 5, two tracks and one
  // event need at least 2 * 42 + 36 + 10 = 130 bytes.
  if (Long(head[0]) * trackBytes[version] + Long(head[1]) * eventBytes + blockBytes[version] > f.left()) return false;
  flags = Byte(head[2]);
  length = len;
  setTrackCount(head[0]);
  setEventCount(head[1]);
  Bool ok = true;
  if (version == 5) ok = root.loadBlock5(f);
  else if (version == 4) ok = root.loadBlock4(f);
  else if (version == 3) ok = root.loadBlock3(f);
  for (Int i = 0; i < tracks.count && ok; i++) {
    AnimationTrack &t = tracks[i];
    if (version >= 3) {
      ok = f.get(t.name, SKEL_NAME);
      t.name[SKEL_NAME - 1] = 0;
      if (ok) ok = version == 5 ? t.keys.loadBlock5(f) : version == 4 ? t.keys.loadBlock4(f) : t.keys.loadBlock3(f);
    } else {
      ok = LoadOldTrack(f, t, version);
    }
  }
  for (Int i = 0; i < events.count && ok; i++) {
    AnimationEvent &e = events[i];
    ok = f.get(e.name, version >= 3 ? SKEL_NAME : 16) && f.get(&e.time, 4);
    e.name[SKEL_NAME - 1] = 0;
  }
  if (!ok) del();
  return ok;
}

Bool Animation::loadFile(const Str &name) {
  File f;
  if (!f.read(name)) {
    // load is not reached on this path, so the previous contents are dropped here.
    del();
    return false;
  }
  return load(f);
}

// --- SkelAnim ---
SkelAnim::~SkelAnim() { clear(); }

// Gives back the store reference only if load took one; an animation passed straight to create
// stays its caller's.
void SkelAnim::clear() {
  if (counted_) AnimationStore.release(animation);
  counted_ = false;
  animation = nullptr;
  boneOfTrack.del();
}

void SkelAnim::create(const Skeleton &skeleton, Animation *anim) {
  clear();
  animation = anim;
  if (!anim) return;
  boneOfTrack.setNum(anim->tracks.count);
  for (Int i = 0; i < anim->tracks.count; i++) {
    Int bone = skeleton.boneIndex(anim->tracks[i].name);
    // The table is indexed by track and holds bones as bytes, so a missing bone or one past the
    // limit becomes BONE_NONE.
    boneOfTrack[i] = bone >= 0 && bone < SKEL_MAX_BONES ? Byte(bone) : BONE_NONE;
  }
}

Int SkelAnim::trackOfBone(Int bone) const {
  if (bone < 0 || !animation) return -1;
  for (Int i = boneOfTrack.count - 1; i >= 0; i--)
    if (boneOfTrack[i] == bone) return i;
  return -1;
}

Bool SkelAnim::load(SkelAnim &skelAnim, ResourceElm &elm, Ptr skeleton) {
  Animation *anim = AnimationStore.getOrExit(elm.name);
  skelAnim.create(*static_cast<const Skeleton *>(skeleton), anim);
  // Set after create, whose clear resets the flag; set earlier, it would make clear release a null
  // animation and the reference would never be given back.
  skelAnim.counted_ = anim != nullptr;
  return true;
}

} // namespace KV
