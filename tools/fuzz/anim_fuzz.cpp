// The animation file: a loaded animation saves and loads back to the same bytes, and its keys are
// sampled through a posed skeleton, its events queried and its keys edited.
// Seeds: animations of every key list as Animation::save writes them, looping and not.
#include "tools/fuzz/Fuzz.h"
#include "mesh/AnimatedSkeleton.h"

#include <cstring>

using namespace KVFuzz;

namespace {

// The shorter lists round down, so a small n leaves some empty: n = 1 gives one orientation and
// one position key but no others, while n = 5 gives 5, 2, 5, 2 and 1. Keys lie 0.3 apart, so the
// last of five is at 1.2, inside the seeds' length of 1.5.
void Fill(AnimationKeys &k, Int n) {
  k.orns.setNum(n);
  k.rots.setNum(n / 2);
  k.poss.setNum(n);
  k.scales.setNum(n / 2);
  k.vec4s.setNum(n / 3);
  for (Int i = 0; i < n; i++) {
    Flt t = Flt(i) * 0.3f;
    k.orns[i] = {t, Orientation(Normalize(Vec(Flt(i), 1, 2)), Vec(0, 1, 0)), Orientation()};
    // The direction (i, 1, 2) is never perpendicular to the up vector (0, 1, 0), so the pair has
    // to be made orthogonal.
    k.orns[i].orn.orthogonalizePerp();
    k.poss[i] = {t, Vec(Flt(i), 0, 1), Vec()};
    if (i < n / 2) {
      k.rots[i] = {t, Vec(0.1f * Flt(i), 0, 0.2f), 0.1f, Vec(), 0};
      k.scales[i] = {t, Vec(0.1f, -0.2f, 0), Vec()};
    }
    if (i < n / 3) k.vec4s[i] = {t, Vec4(1, 1, 1, Flt(i)), Vec4()};
  }
}

// The bones the seeds name.
Skeleton &Body() {
  static Skeleton s;
  // Built on the first call only; later inputs share the same skeleton.
  if (!s.bones.count) {
    s.setBoneCount(3);
    for (Int i = 0; i < 3; i++) {
      s.bones[i].pos = Vec(0, 0, Flt(i));
      // A chain: bone 0 has no parent, 1 hangs from 0 and 2 from 1.
      s.bones[i].parent = i ? Byte(i - 1) : BONE_NONE;
      s.bones[i].flags = BONE_RAGDOLL;
      s.bones[i].name[0] = Char8('a' + i);
    }
  }
  return s;
}

} // namespace

void WriteSeeds(const std::string &folder) {
  for (Int n : {0, 1, 2, 5}) {
    for (Byte flags : {Byte(0), Byte(ANIM_LOOP), Byte(ANIM_LOOP | ANIM_LINEAR)}) {
      Animation a;
      a.flags = flags;
      a.length = 1.5f;
      Fill(a.root, n);
      // "x" matches no bone of Body(), and its bone "b" gets no track.
      for (CChar8 *name : {"a", "c", "x"}) Fill(a.getTrack(name).keys, n);
      a.applyLoopFlag();
      a.setEventCount(2);
      std::strcpy(a.events[0].name, "hit-from");
      std::strcpy(a.events[1].name, "hit-to");
      a.events[1].time = 1;
      File f;
      f.writeMemory();
      a.save(f);
      SaveSeed(folder, "anim" + std::to_string(n) + "_" + std::to_string(flags), FileBytes(f));
    }
  }
}

FUZZ_TARGET(data, size) {
  File f(data, Long(size));
  Animation a;
  if (!a.load(f)) {
    if (a.tracks.count || a.events.count || !a.root.empty()) Finding("a failed load left tracks, events or keys");
    return 0;
  }
  File out;
  out.writeMemory();
  if (a.save(out)) {
    Bytes saved = FileBytes(out);
    // FileBytes has read to the end, so the load needs the position back at the start.
    out.pos(0);
    Animation back;
    if (!back.load(out)) Finding("a saved animation does not load");
    File again;
    again.writeMemory();
    back.save(again);
    // Compares two saves rather than the save with the input, whose encoding may differ.
    if (FileBytes(again) != saved) Finding("a loaded animation does not load back the same");
  }
  SkelAnim bound;
  bound.create(Body(), &a);
  SkelInstance inst;
  Matrix m;
  m.identity();
  inst.create(&Body(), 1, m);
  // Before the start, at it, shortly after, and at the end the input itself gives.
  for (Flt t : {-1.f, 0.f, 0.4f, a.length, 7.f}) {
    inst.resetPose();
    inst.applyAnim(&bound, t, 1, false);
    inst.applyAnim(&bound, t * 0.5f, 0.5f, true);
    inst.computeMatrices(m);
    inst.computeVelocities();
  }
  a.eventInRange("hit-from", 0.9f, 0.2f);
  a.eventsOverlap("hit-from", "hit-to", -3, 0.5f);
  // These edit the keys in place, so they follow the round trip and the sampling.
  a.convertRotations(Body());
  a.reduceKeys(0.001f, 0.0002f, 0.0002f, 0.01f, true);
  a.rotateAndMirror(Body(), true);
  a.removeDuplicateTracks();
  return 0;
}
