// Skeleton: names, lookups, building, transforms, structure edits, validation, the ".skel" file.
#include "mesh/Skeleton.h"

#include "math/Box.h"
#include "math/Plane.h"
#include "mesh/Animation.h"
#include "misc/FileSystem.h"
#include "misc/MsgBoxHook.h"
#include "misc/Text.h"

#include <cstring>

namespace KV {

namespace {

// --- names ---
Bool SameName(CChar8 *a, CChar8 *b) { return EqualText(a, b, false); }

// Scans from the end, so an empty list falls straight through to -1, and the index found is the
// highest one with that name.
template <typename T> Int FindName(const Mems<T> &list, CChar8 *name) {
  for (Int i = list.count - 1; i >= 0; i--)
    if (SameName(list[i].name, name)) return i;
  return -1;
}

// Bone and point indexes at or past the count act as none.
inline Byte Normal(Byte index, Int count) { return index < count ? index : BONE_NONE; }

void SetMap(Memc<Byte> *out, const Byte *map, Int n) {
  if (!out) return;
  out->resize(n);
  for (Int i = 0; i < n; i++) (*out)[i] = map[i];
}

// --- file records ---
constexpr Char8 SKEL_MAGIC[4] = {'S', 'K', 'E', 'L'};

// Works on a copy so that the padding can be cleared without touching b. The 36 bytes from dir are
// three vectors and must stay contiguous. The record is 36 + 32 + 4 + 12 = 84 bytes, the figure
// save and load reckon with.
void PutBone(File &f, const SkeletonBone &b) {
  SkeletonBone r = b;
  std::memset(r.padding, 0, sizeof(r.padding));
  f.put(&r.dir, 36);
  f.put(r.name, SKEL_NAME);
  f.putByte(r.parent).putByte(r.flags).put(r.padding, 2);
  f.put(r.length).put(r.width).put(r.extra);
}

// 36 + 32 + 1 + 3 = 72 bytes; the padding comes from a zeroed array, so stray memory never reaches
// the file.
void PutPoint(File &f, const SkeletonPoint &p) {
  f.put(&p.dir, 36);
  f.put(p.name, SKEL_NAME);
  const Byte pad[3] = {};
  f.putByte(p.bone).put(pad, 3);
}

// Version 2: the raw records; 0 and 1: 16-character names, no kept padding.
Bool GetBone(File &f, SkeletonBone &b, Int nameBytes) {
  Byte pad[2];
  Bool ok = f.get(&b.dir, 36) && f.get(b.name, nameBytes) && f.get(b.parent) .get(b.flags).get(pad, 2) &&
            f.get(&b.length, 12);
  // The field read from the file may have no terminator, so one is forced. With 16-byte names,
  // bytes 16 to 31 are not read and keep the zeros of a new bone, which is why load empties the
  // lists first.
  b.name[SKEL_NAME - 1] = 0;
  std::memset(b.padding, 0, sizeof(b.padding));
  return ok;
}

Bool GetPoint(File &f, SkeletonPoint &p, Int nameBytes) {
  Byte pad[3];
  Bool ok = f.get(&p.dir, 36) && f.get(p.name, nameBytes) && f.get(p.bone).get(pad, 3);
  p.name[SKEL_NAME - 1] = 0;
  std::memset(p.padding, 0, sizeof(p.padding));
  return ok;
}

} // namespace

// --- records ---
void SkeletonBone::transform(const Matrix &m) {
  pos.mul(m);
  dir.mul3x3(m);
  perp.mul3x3(m);
  // normalize returns the length dir had before, so scaling moves into the bone length: under a
  // matrix that doubles sizes, dir comes out 2 long and length goes from 0.3 to 0.6. perp is
  // straightened afterwards because it depends on the final dir.
  length *= dir.normalize();
  orthogonalizePerp();
}

// --- life ---
static Bool LoadSkelAnim(SkelAnim &s, ResourceElm &elm, Ptr user) { return SkelAnim::load(s, elm, user); }

Skeleton::Skeleton() : skelAnims(8) { skelAnims.setLoader(LoadSkelAnim, this); }

// Delegates to the default constructor first, so that the loader's user pointer is this skeleton
// and not src.
Skeleton::Skeleton(const Skeleton &src) : Skeleton() { *this = src; }

Skeleton &Skeleton::operator=(const Skeleton &src) {
  if (this == &src) return *this;
  // Cached records were loaded for the old bones, so they go before the bones are replaced.
  skelAnims.del();
  bones = src.bones;
  points = src.points;
  return *this;
}

Skeleton::~Skeleton() {
  skelAnims.del();
  points.del();
  bones.del();
}

void Skeleton::del() {
  skelAnims.del();
  bones.del();
  points.del();
}

// --- lookups ---
Int Skeleton::boneIndex(CChar8 *name) const { return FindName(bones, name); }
Int Skeleton::pointIndex(CChar8 *name) const { return FindName(points, name); }

// The pointer goes into bones, so don't keep it across calls that resize or replace the list, such
// as sortBones or removeBone.
SkeletonBone *Skeleton::boneByName(CChar8 *name) {
  Int i = boneIndex(name);
  return i >= 0 ? &bones[i] : nullptr;
}

// fileName gives null for a skeleton the store doesn't hold; the error text then simply has no
// file part.
Str Skeleton::storeLocation() const {
  CChar *file = SkeletonStore.fileName(this);
  if (!file) return Str();
  return Str(u" \"") + file + u"\"";
}

Int Skeleton::requireBoneIndex(CChar8 *name) const {
  Int i = boneIndex(name);
  if (i < 0) ExitWithError((Str(u"Bone \"") + name + u"\" not found in skeleton" + storeLocation() + u".").text());
  return i;
}

Int Skeleton::requirePointIndex(CChar8 *name) const {
  Int i = pointIndex(name);
  if (i < 0) ExitWithError((Str(u"Point \"") + name + u"\" not found in skeleton" + storeLocation() + u".").text());
  return i;
}

SkeletonBone &Skeleton::boneAt(Int i) {
  if (i < 0) ExitWithError("i<0 inside Mems::operator()(Int i)");
  // Index 255 means none, so the last usable bone index is 254.
  if (i >= SKEL_MAX_BONES) ExitWithError("i>=255 inside Skeleton::boneAt(Int i)");
  if (i >= bones.count) bones.setNum(i + 1);
  return bones[i];
}

// --- building ---
void Skeleton::setBoneCount(Int n) { bones.setNum(Clamp(n, 0, SKEL_MAX_BONES)); }
void Skeleton::setPointCount(Int n) { points.setNum(Max(n, 0)); }

// --- transforms ---
void Skeleton::transform(const Matrix &m) {
  for (Int i = 0; i < bones.count; i++) bones[i].transform(m);
  for (Int i = 0; i < points.count; i++) points[i].mul(m, false);
}

void Skeleton::scale(const Vec &s) {
  for (Int i = 0; i < bones.count; i++) {
    SkeletonBone &b = bones[i];
    b.dir *= s;
    b.perp *= s;
    b.pos *= s;
    // A non-uniform scale changes a bone by its direction: with s = (1, 1, 3), a bone along z gets
    // a dir 3 long and its length goes from 0.3 to 0.9, while one along x keeps its length.
    b.length *= b.dir.normalize();
    b.orthogonalizePerp();
  }
  for (Int i = 0; i < points.count; i++) points[i].scale(s);
}

// Flipping one axis keeps vector lengths and right angles, so bone lengths stay valid and nothing
// needs normalizing. Names, parents and indexes are left alone.
void Skeleton::mirrorX() {
  auto mirror = [](OrientationPos &o) {
    o.dir.x = -o.dir.x;
    o.perp.x = -o.perp.x;
    o.pos.x = -o.pos.x;
  };
  for (Int i = 0; i < bones.count; i++) mirror(bones[i]);
  for (Int i = 0; i < points.count; i++) mirror(points[i]);
}

void Skeleton::swapYZ() {
  auto swap = [](OrientationPos &o) {
    ConvertAxesYZ(o.dir);
    ConvertAxesYZ(o.perp);
    ConvertAxesYZ(o.pos);
  };
  for (Int i = 0; i < bones.count; i++) swap(bones[i]);
  for (Int i = 0; i < points.count; i++) swap(points[i]);
}

// --- structure edits ---
void Skeleton::sortBones(Memc<Byte> *oldToNew) {
  // Example: parents {1, none, 1} are visited as 1, 0, 2, so the map is 0 to 1, 1 to 0, 2 to 2,
  // and the new parents are {none, 0, 0}. Bones in a parent cycle, and those hanging below one,
  // are dropped.
  const Int n = bones.count;
  Byte listed[SKEL_MAX_BONES];
  Bool seen[SKEL_MAX_BONES] = {};
  Int count = 0;
  // Depth first from the roots, children in index order; a cycle is never reached.
  Int stack[SKEL_MAX_BONES + 1], next[SKEL_MAX_BONES + 1], depth = 0;
  // BONE_NONE serves as a virtual root above the real ones; it can't clash with a bone, whose
  // index is at most 254.
  stack[0] = BONE_NONE;
  next[0] = 0;
  while (depth >= 0) {
    Int parent = stack[depth], i = next[depth];
    for (; i < n; i++)
      if (!seen[i] && Normal(bones[i].parent, n) == parent) break;
    if (i >= n) {
      depth--;
      continue;
    }
    // Saves where to resume among this parent's children once the subtree of i is finished.
    next[depth] = i + 1;
    seen[i] = true;
    listed[count++] = Byte(i);
    depth++;
    stack[depth] = i;
    next[depth] = 0;
  }
  Byte map[256];
  // Entries not filled below stay none. That covers dropped bones and entry 255 itself, so a
  // root's parent maps to none again.
  std::memset(map, BONE_NONE, sizeof(map));
  Mems<SkeletonBone> sorted;
  sorted.setNum(count);
  for (Int k = 0; k < count; k++) {
    sorted[k] = bones[listed[k]];
    map[listed[k]] = Byte(k);
  }
  // Parents still hold old indexes here, so they go through Normal with the old count n, not with
  // count.
  for (Int k = 0; k < count; k++) sorted[k].parent = map[Normal(sorted[k].parent, n)];
  bones = sorted;
  for (Int i = 0; i < points.count; i++) points[i].bone = map[Normal(points[i].bone, n)];
  SetMap(oldToNew, map, 256);
}

void Skeleton::removeBone(Int index, Memc<Byte> *oldToNew) {
  const Int n = bones.count;
  Byte map[256];
  for (Int i = 0; i < 256; i++) map[i] = Byte(i);
  if (index < 0 || index >= n) {
    SetMap(oldToNew, map, 256);
    return;
  }
  // Later bones move down by one. Removing bone 2 of 5 maps 3 to 2 and 4 to 3, and entries from 5
  // up to none.
  for (Int i = index; i < 256; i++) map[i] = i < n ? Byte(i - 1) : BONE_NONE;
  Byte parent = Normal(bones[index].parent, n);
  // The removed bone's entry points at its parent's new index, so its children and points pass to
  // that parent, or to none if it was a root or its own parent. This must follow the shift above,
  // as the parent may lie behind the removed bone.
  map[index] = parent == index || parent == BONE_NONE ? BONE_NONE : map[parent];
  Mems<SkeletonBone> kept;
  kept.setNum(n - 1);
  for (Int i = 0, k = 0; i < n; i++)
    if (i != index) kept[k++] = bones[i];
  for (Int k = 0; k < kept.count; k++) kept[k].parent = map[Normal(kept[k].parent, n)];
  bones = kept;
  for (Int i = 0; i < points.count; i++) points[i].bone = map[Normal(points[i].bone, n)];
  SetMap(oldToNew, map, 256);
}

void Skeleton::setAutoBoneLengths() {
  const Int n = bones.count;
  for (Int i = 0; i < n; i++) bones[i].length = 0;
  for (Int i = 0; i < n; i++) {
    Byte p = Normal(bones[i].parent, n);
    if (p == BONE_NONE) continue;
    SkeletonBone &parent = bones[p];
    // The distance is measured along the parent's direction, and the farthest child wins. Lengths
    // start at 0, so a child behind the parent's origin adds nothing.
    Flt d = DistPointPlane(bones[i].pos, parent.pos, parent.dir);
    if (d > parent.length) parent.length = d;
  }
  Flt sum = 0;
  Int lengths = 0;
  for (Int i = 0; i < n; i++)
    if (bones[i].length != 0) {
      sum += bones[i].length;
      lengths++;
    }
  Flt avg;
  if (lengths) avg = sum / lengths;
  else if (n) {
    Box box(bones[0].pos, bones[0].pos);
    for (Int i = 1; i < n; i++) box.include(bones[i].pos);
    // No bone reaches a child, so the size is guessed from the spread of the bone origins, 8% of
    // the box diagonal. A single bone gives 0 and falls to the minimum below.
    avg = box.size().length() * 0.08f;
  } else avg = 0.3f;
  avg = Max(avg, 0.0002f);
  // Lengths 1.0 and 0.02 average 0.51, which puts the limit at 0.0255, so the second counts as
  // unset and is replaced.
  const Flt shortest = Max(avg * 0.05f, 0.0002f);
  for (Int i = 0; i < n; i++) {
    SkeletonBone &b = bones[i];
    if (b.length > shortest) continue;
    Byte p = Normal(b.parent, n);
    // Takes the parent's length as it stands now; in parent-first order it has already been filled
    // in, so a chain of short bones inherits from the top down.
    b.length = p == BONE_NONE ? avg : bones[p].length;
  }
}

// For each ancestor of b, starting with b itself, walks up from a until they meet. None counts as
// a common parent of the roots: two separate roots meet there at distance 2, one step from a.
void Skeleton::boneDistance(Int a, Int b, Int &distance, Int &stepsFromA) const {
  const Int n = bones.count;
  auto normal = [n](Int i) { return i >= 0 && i < n ? i : Int(BONE_NONE); };
  auto parentOf = [&](Int i) { return i == BONE_NONE ? Int(BONE_NONE) : normal(bones[i].parent); };
  a = normal(a);
  Int target = normal(b), j = 0;
  for (Int i = 0;; i++) {
    Int at = a;
    for (j = 0;; j++) {
      if (at == target) {
        distance = i + j;
        stepsFromA = j;
        return;
      }
      // The step limits end the walk when parents form a cycle; the result is then distance 255.
      if (at == BONE_NONE || j > 254) break;
      at = parentOf(at);
    }
    if (target == BONE_NONE || i >= 254) break;
    target = parentOf(target);
  }
  distance = 255;
  stepsFromA = j;
}

void Skeleton::validate() const {
  auto duplicates = [](const auto &list, Str &names) {
    Memc<Int> listed;
    // Compares each element with those before it and lists a name once. For A, B, A, A, index 3
    // matches 2 and lists A; index 2 matches 0, but A is already known.
    for (Int a = list.count - 1; a >= 1; a--)
      for (Int b = a - 1; b >= 0; b--) {
        if (!SameName(list[a].name, list[b].name)) continue;
        Bool known = false;
        for (Int k = 0; k < listed.count && !known; k++) known = SameName(list[listed[k]].name, list[a].name);
        if (!known) {
          if (listed.count) names += u", ";
          names += u"\"";
          names += list[a].name;
          names += u"\"";
          listed.add(a);
        }
        break;
      }
    return listed.count > 0;
  };
  Str boneNames, pointNames;
  Bool bonesTwice = duplicates(bones, boneNames), pointsTwice = duplicates(points, pointNames);
  if (!bonesTwice && !pointsTwice) return;
  Str text(u"Skeleton contains:");
  if (bonesTwice) text += Str(u"\nMultiple bones with the same name (") + boneNames + u")";
  if (pointsTwice) text += Str(u"\nMultiple points with the same name (") + pointNames + u")";
  AddMsgBox(Str(u"Warning"), text);
}

// --- files ---
Bool Skeleton::save(File &f) const {
  // Both counts are stored as 16-bit numbers, and bones must also fit a byte index.
  if (bones.count > SKEL_MAX_BONES || points.count > 0xFFFF) return false;
  const Long start = f.pos();
  f.put(SKEL_MAGIC, 4);
  f.putVarUInt(2);
  f.put(UShort(bones.count)).put(UShort(points.count));
  for (Int i = 0; i < bones.count; i++) PutBone(f, bones[i]);
  // The sum is 4 bytes of magic, 1 of version and 4 of counts, then the records: 2 bones and 1
  // point make 9 + 168 + 72 = 249.
  for (Int i = 0; i < points.count; i++) PutPoint(f, points[i]);
  // A short write leaves the position behind the bytes that were due.
  return f.pos() - start == 9 + Long(bones.count) * 84 + Long(points.count) * 72;
}

Bool Skeleton::save(const Str &name) const {
  File f;
  // Builds the whole file in memory first, so a failure while writing records leaves the existing
  // file as it was.
  f.writeMemory();
  if (!save(f)) return false;
  return FileReplace(f, name, nullptr, Str());
}

Bool Skeleton::load(File &f) {
  del();
  Char8 magic[4];
  UInt version = 0;
  if (!f.get(magic, 4) || std::memcmp(magic, SKEL_MAGIC, 4) != 0 || !f.getVarUInt(version) || version > 2) return false;
  UShort counts[2];
  Bool ok = true;
  // Versions 0 and 1 carry extra bytes that are skipped, before the counts in 0 and after them in
  // 1.
  if (version == 0) ok = f.skip(1);
  ok = ok && f.get(counts, 4);
  if (version == 1) ok = ok && f.skip(2);
  const Int nameBytes = version == 2 ? 32 : 16;
  const Long boneBytes = version == 2 ? 84 : 68, pointBytes = version == 2 ? 72 : 56;
  // Counts past the bytes left, or more bones than an index byte names, are a damaged file.
  ok = ok && counts[0] <= SKEL_MAX_BONES && f.left() >= counts[0] * boneBytes + counts[1] * pointBytes;
  // The lists are sized only after the counts were checked against the bytes left, so a damaged
  // count can't cause a large allocation.
  if (ok) {
    setBoneCount(counts[0]);
    setPointCount(counts[1]);
    for (Int i = 0; i < bones.count && ok; i++) ok = GetBone(f, bones[i], nameBytes);
    for (Int i = 0; i < points.count && ok; i++) ok = GetPoint(f, points[i], nameBytes);
  }
  if (!ok) del();
  return ok;
}

Bool Skeleton::loadFile(const Str &name) {
  File f;
  if (!f.read(name)) {
    // load, which would empty the skeleton, isn't reached here.
    del();
    return false;
  }
  return load(f);
}

} // namespace KV
