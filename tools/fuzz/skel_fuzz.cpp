// The skeleton file: a loaded skeleton saves and loads back to the same bytes, and its bones go
// through the structure edits and the posing of an instance (damaged parents and point bones).
// Seeds: skeletons as Skeleton::save writes them.
#include "tools/fuzz/Fuzz.h"
#include "mesh/AnimatedSkeleton.h"
#include "misc/MsgBoxHook.h"

#include <cstring>

using namespace KVFuzz;

void WriteSeeds(const std::string &folder) {
  for (Int bones : {0, 1, 4, 12}) {
    Skeleton s;
    s.setBoneCount(bones);
    for (Int i = 0; i < bones; i++) {
      s.bones[i].pos = Vec(0, 0, Flt(i) * 0.5f);
      // Makes a binary tree with parents before children: bones 1 and 2 hang from bone 0, bones 3
      // and 4 from bone 1.
      s.bones[i].parent = i ? Byte((i - 1) / 2) : BONE_NONE;
      s.bones[i].flags = Byte(i & 1);
      s.bones[i].name[0] = Char8('a' + i);
    }
    s.setPointCount(bones / 2 + 1);
    // With no bones there is still one point, and it names bone 0, which does not exist.
    for (Int i = 0; i < s.points.count; i++) s.points[i].bone = Byte(i);
    File f;
    f.writeMemory();
    s.save(f);
    SaveSeed(folder, "skel" + std::to_string(bones), FileBytes(f));
  }
}

FUZZ_TARGET(data, size) {
  File f(data, Long(size));
  Skeleton s;
  if (!s.load(f)) {
    if (s.bones.count || s.points.count) Finding("a failed load left bones or points");
    return 0;
  }
  File out;
  out.writeMemory();
  if (!s.save(out)) Finding("a loaded skeleton does not save");
  Bytes saved = FileBytes(out);
  out.pos(0);
  Skeleton back;
  if (!back.load(out)) Finding("a saved skeleton does not load");
  File again;
  again.writeMemory();
  back.save(again);
  // Compares the two saves, not the input, so a file that loads but is written back differently is
  // no finding.
  if (FileBytes(again) != saved) Finding("a loaded skeleton does not load back the same");

  Int d, j;
  // For an empty skeleton the second index is -1, so the call also runs with bones that are not
  // there.
  s.boneDistance(0, s.bones.count - 1, d, j);
  s.validate();
  SkelInstance inst;
  Matrix m;
  m.identity();
  inst.create(&s, 1, m);
  inst.setChildrenMode(0, 1);
  inst.resetPose();
  inst.computeMatrices(m);
  inst.computeBoneMatrix(m, s.bones.count - 1);
  inst.computeVelocities();
  inst.computeVelocities();
  // The edits work on a copy, since the instance was created with the address of s.
  Skeleton sorted = s;
  sorted.sortBones();
  for (Int i = 0; i < sorted.bones.count; i++)
    if (sorted.bones[i].parent != BONE_NONE && sorted.bones[i].parent >= i) Finding("sorted bones are not parent first");
  sorted.setAutoBoneLengths();
  Memc<Byte> map;
  sorted.removeBone(sorted.bones.count / 2, &map);
  // A bone index is a Byte, so 256 entries cover every value it can hold.
  if (map.count < 256) Finding("a bone map shorter than 256 entries");
  return 0;
}
