// Skeleton: the rest pose of a character, bones in parent-first order and attachment points, its
// ".skel" file and SkeletonStore. Sections: records, Skeleton, the store.
//
// A bone, parent or point-bone index is a Byte and 255 means none, so a skeleton holds at most 255
// bones; parent and point indexes at or past the bone count act as none. Names are 32-byte 8-bit
// fields compared without case. A skeleton is written while it loads or is edited (one thread),
// then only read; its SkelAnimCache has the store's own lock, taken before AnimationStore's.
#pragma once
#include "math/Matrix.h"
#include "misc/Memc.h"
#include "misc/Mems.h"
#include "misc/ResourceStore.h"

namespace KV {

struct SkelAnim;

constexpr Byte BONE_NONE = 255;
constexpr Int SKEL_MAX_BONES = 255;
constexpr Int SKEL_NAME = 32;

enum SkeletonBoneFlag : Byte {
  BONE_RAGDOLL = 0x1, // the bone gets a ragdoll body and its own lag motion
};

// --- records ---
// The file record of version 2 has this layout, padding included (written field by field, padding 0).
struct SkeletonBone : OrientationPos {
  Char8 name[SKEL_NAME] = {};
  Byte parent = BONE_NONE;
  Byte flags = 0;
  Byte padding[2] = {};
  Flt length = 0.3f;
  Flt width = 0.2f;
  Flt extra = 0.3f; // stored, loaded and copied; read by no one here

  SkeletonBone() : OrientationPos(Vec(0, 0, 1), Vec(0, 1, 0), Vec(0, 0, 0)) {}
  void transform(const Matrix &m);
  Vec end() const { return pos + dir * length; }
};

struct SkeletonPoint : OrientationPos {
  Char8 name[SKEL_NAME] = {};
  Byte bone = BONE_NONE; // 255: the object itself
  Byte padding[3] = {};

  SkeletonPoint() : OrientationPos(Vec(0, 0, 1), Vec(0, 1, 0), Vec(0, 0, 0)) {}
};

static_assert(sizeof(SkeletonBone) == 84 && sizeof(SkeletonPoint) == 72, "bone and point records are 84 and 72 bytes");

// The SkelAnim records of one skeleton, keyed by animation file name.
typedef ResourceStoreOf<SkelAnim> SkelAnimCache;

// --- Skeleton ---
struct Skeleton {
  Mems<SkeletonBone> bones;  // parent-first after sortBones
  Mems<SkeletonPoint> points;
  SkelAnimCache skelAnims;   // its loader gets this skeleton as user pointer

  Skeleton();
  Skeleton(const Skeleton &src);
  Skeleton &operator=(const Skeleton &src); // the cache is emptied, not copied
  ~Skeleton();
  void del();

  // Lookups, from the last element: with duplicate names the highest index wins.
  Int boneIndex(CChar8 *name) const;
  Int pointIndex(CChar8 *name) const;
  SkeletonBone *boneByName(CChar8 *name);
  // A miss ends the program: "Bone \"name\" not found in skeleton \"file\"." (no file part when
  // the skeleton is not from SkeletonStore).
  Int requireBoneIndex(CChar8 *name) const;
  Int requirePointIndex(CChar8 *name) const;
  SkeletonBone &requireBone(CChar8 *name) { return bones[requireBoneIndex(name)]; }
  SkeletonPoint &requirePoint(CChar8 *name) { return points[requirePointIndex(name)]; }
  // Grows the list up to i + 1 bones (new ones with the defaults); a negative i, or one of 255 or
  // more, ends the program.
  SkeletonBone &boneAt(Int i);

  void setBoneCount(Int n); // negative counts as 0; at most 255
  void setPointCount(Int n);

  // Whole-skeleton transforms.
  void transform(const Matrix &m);
  void scale(const Vec &s);
  void mirrorX();
  void swapYZ();

  // Structure edits; oldToNew receives a map of max(count, 256) entries, 255 for a dropped bone.
  void sortBones(Memc<Byte> *oldToNew = nullptr);
  void removeBone(Int index, Memc<Byte> *oldToNew = nullptr);
  void setAutoBoneLengths();
  // (distance in parent steps over the nearest common ancestor, steps from a).
  void boneDistance(Int a, Int b, Int &distance, Int &stepsFromA) const;
  // Queues a "Warning" box naming duplicated bone and point names.
  void validate() const;

  // ".skel" files. A load that fails leaves the skeleton empty.
  Bool save(File &f) const;
  Bool save(const Str &name) const; // replaces the file atomically
  Bool load(File &f);
  Bool loadFile(const Str &name);

 private:
  Str storeLocation() const; // " \"file\"" for a skeleton of SkeletonStore, else empty
};

// --- the store ---
// Locks: its own (ResourceStore); a skeleton's SkelAnimCache lock before AnimationStore's.
extern ResourceStoreOf<Skeleton> SkeletonStore;

// At shutdown: every animation, then every skeleton.
void ClearAnimationStores();

} // namespace KV
